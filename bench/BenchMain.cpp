// The benchmark program's entry. The same as the library's own main, but a
// benchmark without its own MinTime or iteration count runs for 0.2 s of
// measured time, not the library's 0.5 s, unless --benchmark_min_time is
// given: every benchmark here is a pair timed against its reference in the
// same iterations, whose ratio settles well within that, and the whole
// program's default run stays short enough to be run often. A pair whose
// reference is many times slower than our side still costs several times
// its minimum: such pairs set a MinTime of their own.
//
// Without --benchmark_filter the run leaves out the OpenGL driver's
// skirmish (two real games through the software rasteriser: over two
// minutes on one core, more than the rest of the run); a filter that names
// it runs it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

char g_defaultMinTime[] = "--benchmark_min_time=0.2";
char g_defaultFilter[] = "--benchmark_filter=-BM_SkirmishFramesOpenGlVsNull";

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    bool minTimeGiven = false, filterGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) minTimeGiven = true;
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0) filterGiven = true;
    }
    if (!minTimeGiven && !args.empty()) args.insert(args.begin() + 1, g_defaultMinTime);
    if (!filterGiven && !args.empty()) args.insert(args.begin() + 1, g_defaultFilter);
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
