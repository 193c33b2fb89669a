// PeakMemory: the peak resident memory of the real executable in the two
// runs a player meets most, headless on the null device.
//
//   PeakMemory <game executable> <sample data folder> [runs] [front end seconds] [limit MiB]
//
// Each run plays on a fresh copy of the data folder (the game's working
// folder, with its registry file there too). The jobs, in turns:
//   main      -dev -novsync -Init scripts/skirmish.lua: the skirmish of two
//             computer players played to its end (it must end with 0)
//   frontend  -dev -forceactive: the menu front end, ended with SIGINT
//             (Ctrl+C) `front end seconds` (default 8) after it is loaded
//             ("FE -- Loading front end." after "[APP RUN]"), which covers
//             its start-up movies
// The peak is the process's own high-water mark of resident memory, from
// wait4's resource usage (ru_maxrss): code pages touched, static data, heap,
// thread stacks and every library mapped, as the system counts it.
// Reported per run and as the median over the runs (default 3) of each job,
// in MiB. Exit code 0 when every run ended with exit code 0 and, with a
// limit given, both medians are under it; 1 otherwise.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/GameRunSupport.h"

namespace {

using gamerun::Clock;
using gamerun::Median;
using gamerun::SecondsSince;
namespace stdfs = std::filesystem;

constexpr int kTimeoutSeconds = 120;
constexpr const char* kRunMarker = "[APP RUN]";
constexpr const char* kFrontEndMarker = "FE -- Loading front end.";

struct Job {
    const char* label;
    std::vector<std::string> options;
    bool interruptAfterFrontEnd; // else it ends by itself
};

struct PeakRun {
    double peakMiB = -1.0;
    int exitCode = -1;
    std::string output; // kept for the message of a failed run
};

// Reads what is ready on the pipe (at most until `until`) into `output`;
// false once every writer closed it.
bool Drain(int fd, std::string& output, Clock::time_point until)
{
    for (;;) {
        const double left = std::chrono::duration<double>(until - Clock::now()).count();
        if (left <= 0.0) return true;
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left * 1000.0) + 1);
        if (ready == 0) return true;
        if (ready < 0 && errno == EINTR) continue;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        output.append(buffer, static_cast<size_t>(got));
    }
}

PeakRun Measure(const std::vector<std::string>& arguments, const stdfs::path& folder, const Job& job,
                double frontEndSeconds)
{
    PeakRun run;
    const gamerun::Spawned spawned = gamerun::Spawn(arguments, folder);
    if (spawned.pid < 0) return run;
    auto frontEndUp = [&run] {
        const size_t loop = run.output.find(kRunMarker);
        return loop != std::string::npos && run.output.find(kFrontEndMarker, loop) != std::string::npos;
    };
    bool open = true;
    if (job.interruptAfterFrontEnd) {
        while (open && !frontEndUp() && SecondsSince(spawned.start) < kTimeoutSeconds)
            open = Drain(spawned.output, run.output, Clock::now() + std::chrono::milliseconds(50));
        if (open && frontEndUp()) {
            const auto wait =
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frontEndSeconds));
            open = Drain(spawned.output, run.output, Clock::now() + wait);
            if (open) ::kill(spawned.pid, SIGINT);
        }
    }
    while (open && SecondsSince(spawned.start) < kTimeoutSeconds)
        open = Drain(spawned.output, run.output, Clock::now() + std::chrono::seconds(1));
    if (open) ::kill(spawned.pid, SIGKILL); // timed out
    ::close(spawned.output);
    int status = 0;
    rusage usage{};
    while (::wait4(spawned.pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
    return run;
}

// One run of `job` on a fresh copy of `data`; prints its line.
bool RunOnce(const stdfs::path& executable, const stdfs::path& data, const Job& job, double frontEndSeconds, int index,
             std::vector<double>& peaks)
{
    const stdfs::path folder = gamerun::CopyToFreshFolder(data, "gt_peak");
    if (folder.empty()) return false;
    std::vector<std::string> arguments{executable.string()};
    arguments.insert(arguments.end(), job.options.begin(), job.options.end());
    const PeakRun run = Measure(arguments, folder, job, frontEndSeconds);
    std::error_code error;
    stdfs::remove_all(folder, error);
    std::printf("run %d %-8s: peak %.1f MiB resident (code %d)\n", index, job.label, run.peakMiB, run.exitCode);
    if (run.exitCode != 0) {
        std::fprintf(stderr, "run %d (%s) did not end cleanly; its output:\n%s\n", index, job.label,
                     run.output.c_str());
        return false;
    }
    peaks.push_back(run.peakMiB);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <game executable> <sample data folder> [runs] [front end seconds] [limit MiB]\n",
                     argv[0]);
        return 2;
    }
    const stdfs::path executable = stdfs::absolute(argv[1]);
    const stdfs::path data = stdfs::absolute(argv[2]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const double frontEndSeconds = argc > 4 ? std::max(0.0, std::atof(argv[4])) : 8.0;
    const double limit = argc > 5 ? std::atof(argv[5]) : 0.0;

    const Job jobs[] = {
        {"main", {"-dev", "-novsync", "-Init", "scripts/skirmish.lua"}, false},
        {"frontend", {"-dev", "-forceactive"}, true},
    };
    std::vector<double> peaks[2];
    bool allClean = true;
    for (int i = 1; i <= runs; ++i) {
        for (size_t j = 0; j < 2; ++j)
            allClean = RunOnce(executable, data, jobs[j], frontEndSeconds, i, peaks[j]) && allClean;
    }
    bool underLimit = true;
    std::printf("median of clean runs:");
    for (size_t j = 0; j < 2; ++j) {
        const double median = Median(peaks[j]);
        std::printf(" %s %.1f MiB (%zu/%d)", jobs[j].label, median, peaks[j].size(), runs);
        if (limit > 0.0 && !(median > 0.0 && median < limit)) underLimit = false;
    }
    if (limit > 0.0) std::printf(", limit %.1f MiB: %s", limit, underLimit ? "under" : "OVER");
    std::printf("\n");
    return allClean && underLimit ? 0 : 1;
}
