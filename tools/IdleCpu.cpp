// IdleCpu: how much of a core the real executable uses while it idles in
// the front end (or in a paused skirmish), headless, paced by the display
// device as it is by default, against the same run with -novsync, where the
// frame loop waits for the refresh itself while nothing moves (without that
// wait the run draws as fast as it can: a whole core).
//
//   IdleCpu <game executable> <sample data folder> [seconds] [runs] [--paused] [game options...]
//
// Each run plays on a fresh copy of the data folder (the game's working
// folder, with its registry file there too), waits for the front end to be
// up ("FE -- Loading front end." after "[APP RUN]") and a settling time,
// then measures the process's CPU time (user and
// system, all its threads: utime + stime of /proc/<pid>/stat) and the wall
// time over `seconds` (default 5) of idling, and ends the game with SIGINT.
// The whole run's CPU time from wait4's resource usage is printed too.
// With --paused the idle spell is a paused skirmish instead: an input file
// written into the run folder (kPausedWalk) makes a profile, starts the
// quick battle, and pauses it with Escape once the world view shows; the
// measure starts a settling time after the file's last line found the
// pause dialog, when the file has no lines left. Its game options default to
// -nogtool -forceactive, and "-input <file>" is added.
// Runs alternate between the two variants; reported per run and as the
// median over the runs (default 3) of
//   paced     CPU time / wall time with the given options (default -nogtool)
//   novsync   the same with -novsync added
//   ratio     paced / novsync (about 1 when an idle -novsync run waits for
//             the refresh as the paced one does; 0.02 to 0.03 when it spins)
// Exit code 0 when every run ended with exit code 0.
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
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/GameRunSupport.h"

namespace {

using gamerun::Clock;
using gamerun::Median;
using gamerun::SecondsSince;
namespace stdfs = std::filesystem;

constexpr int kTimeoutSeconds = 60;
constexpr double kSettleSeconds = 1.0;
// The front end is loaded a few seconds after the frame loop starts.
constexpr const char* kRunMarker = "[APP RUN]";
constexpr const char* kFrontEndMarker = "FE -- Loading front end.";
// The input file's last line has found the pause dialog.
constexpr const char* kPausedMarker = "'PauseDialog/btnQuit' shown at frame";
constexpr const char* kPausedWalkFile = "idle_paused_walk.txt";

// The skirmish walk's road to the battle (Data/input/skirmish_walk.txt,
// without its changes to the set-up), paused as soon as the battle shows.
constexpr const char* kPausedWalk = R"(0 wait @MovieScreen/ctmMovie
+10 key escape
+0 wait @PlayerProfile/editNewProfileName
+10 click left @PlayerProfile/editNewProfileName
+5 type Idler
+5 click left @PlayerProfile/btnCreate
+10 click left @PlayerProfile/btnAccept
+0 wait @MainMenu/btnQuickBattle
+10 click left @MainMenu/btnQuickBattle
+0 wait @MessageBox/btnNo
+10 click left @MessageBox/btnNo
+0 wait @SkirmishGameSetup/btnAccept
+10 click left @SkirmishGameSetup/btnAccept
+0 wait @SkirmishGameSetup/btnStart
+10 click left @SkirmishGameSetup/btnStart
+0 wait @GameLoadScreen/btnStart
+10 key enter
+0 wait @GameScreen/WorldView
+10 key escape
+0 wait @PauseDialog/btnQuit
)";

Clock::duration Seconds(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// User plus system CPU seconds of a running process (all its threads), or
// a negative value when it cannot be read.
double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces: count fields after
    // its closing parenthesis. utime and stime are fields 14 and 15.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (index == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct IdleRun {
    double cpu = -1.0;  // CPU seconds over the idle window
    double wall = -1.0; // seconds of the idle window
    double totalCpu = -1.0;
    int exitCode = -1;
    std::string output; // kept for the message of a failed run

    double Share() const { return wall > 0.0 ? cpu / wall : -1.0; }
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

// The line after kRunMarker that shows the idle spell has begun.
IdleRun Measure(const std::vector<std::string>& arguments, const stdfs::path& folder, double seconds,
                const char* idleMarker)
{
    IdleRun run;
    const gamerun::Spawned spawned = gamerun::Spawn(arguments, folder);
    if (spawned.pid < 0) return run;
    const pid_t pid = spawned.pid;
    const Clock::time_point start = spawned.start;
    const int output = spawned.output;

    auto frontEndUp = [&run, idleMarker] {
        const size_t loop = run.output.find(kRunMarker);
        return loop != std::string::npos && run.output.find(idleMarker, loop) != std::string::npos;
    };
    bool open = true;
    while (open && !frontEndUp() && SecondsSince(start) < kTimeoutSeconds)
        open = Drain(output, run.output, Clock::now() + std::chrono::milliseconds(50));
    if (open && frontEndUp()) {
        open = Drain(output, run.output, Clock::now() + Seconds(kSettleSeconds));
        const double cpu0 = ProcessCpuSeconds(pid);
        const Clock::time_point t0 = Clock::now();
        if (open) open = Drain(output, run.output, t0 + Seconds(seconds));
        const double cpu1 = ProcessCpuSeconds(pid);
        if (open && cpu0 >= 0.0 && cpu1 >= 0.0) {
            run.wall = SecondsSince(t0);
            run.cpu = cpu1 - cpu0;
        }
        ::kill(pid, SIGINT);
    } else {
        ::kill(pid, SIGKILL);
    }
    while (Drain(output, run.output, Clock::now() + std::chrono::seconds(1)) &&
           SecondsSince(start) < 2 * kTimeoutSeconds) {}
    ::close(output);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    run.totalCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// One run of `command` on a fresh copy of `data`; prints its line.
bool RunOnce(const std::vector<std::string>& command, const stdfs::path& data, double seconds, bool paused,
             const char* label, int index, std::vector<double>& shares)
{
    const stdfs::path folder = gamerun::CopyToFreshFolder(data, "gt_idle");
    if (folder.empty()) return false;
    if (paused && !(std::ofstream(folder / kPausedWalkFile) << kPausedWalk)) {
        std::fprintf(stderr, "cannot write %s\n", (folder / kPausedWalkFile).c_str());
        std::error_code error;
        stdfs::remove_all(folder, error);
        return false;
    }
    const IdleRun run = Measure(command, folder, seconds, paused ? kPausedMarker : kFrontEndMarker);
    std::error_code error;
    stdfs::remove_all(folder, error);
    std::printf("run %d %-8s: %.3f s CPU over %.3f s idle = %.1f%% of a core (whole run %.3f s CPU, code %d)\n", index,
                label, run.cpu, run.wall, 100.0 * run.Share(), run.totalCpu, run.exitCode);
    if (run.Share() < 0.0 || run.exitCode != 0) {
        std::fprintf(stderr, "run %d (%s) did not end cleanly; its output:\n%s\n", index, label, run.output.c_str());
        return false;
    }
    shares.push_back(run.Share());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <game executable> <sample data folder> [seconds] [runs] [--paused] [game options...]\n",
                     argv[0]);
        return 2;
    }
    const stdfs::path executable = stdfs::absolute(argv[1]);
    const stdfs::path data = stdfs::absolute(argv[2]);
    const double seconds = argc > 3 ? std::max(0.5, std::atof(argv[3])) : 5.0;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    int first = 5;
    const bool paused = argc > first && std::string(argv[first]) == "--paused";
    if (paused) ++first;
    std::vector<std::string> paced{executable.string()};
    for (int i = first; i < argc; ++i) paced.emplace_back(argv[i]);
    if (paced.size() == 1) paced.emplace_back("-nogtool");
    if (paused && argc <= first) paced.emplace_back("-forceactive");
    if (paused) {
        paced.emplace_back("-input");
        paced.emplace_back(kPausedWalkFile);
    }
    std::vector<std::string> spinning = paced;
    spinning.emplace_back("-novsync");

    std::vector<double> pacedShares;
    std::vector<double> spinningShares;
    bool allClean = true;
    for (int i = 1; i <= runs; ++i) {
        allClean = RunOnce(paced, data, seconds, paused, "paced", i, pacedShares) && allClean;
        allClean = RunOnce(spinning, data, seconds, paused, "novsync", i, spinningShares) && allClean;
    }
    const double pacedMedian = Median(pacedShares);
    const double spinningMedian = Median(spinningShares);
    std::printf("%s, median of %zu/%zu clean runs: paced %.1f%% of a core, novsync %.1f%% of a core, ratio %.3f\n",
                paused ? "paused game" : "front end", pacedShares.size(), spinningShares.size(), 100.0 * pacedMedian,
                100.0 * spinningMedian, spinningMedian > 0.0 ? pacedMedian / spinningMedian : 0.0);
    return allClean ? 0 : 1;
}
