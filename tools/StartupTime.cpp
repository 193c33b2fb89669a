// StartupTime: how long the real executable takes from process start to its
// frame loop, and to a clean exit after the close request.
//
//   StartupTime <game executable> <sample data folder> [runs] [game options...]
//
// Each run plays on a fresh copy of the data folder (the game's working
// folder, with its registry file there too, so no user settings are read or
// written), reads the game's log from its terminal output, and sends SIGINT
// (Ctrl+C) as soon as "[APP RUN]" appears. Reported per run and as the
// median over the runs (default 7, game options default to -nogtool):
//   run    process start to "[APP RUN]" (devices and front end are made)
//   frame  process start to the first frame of the loop: its message pump
//          takes the close request and logs "PLAT -- Close requested by
//          signal" before anything else of the frame runs
//   exit   process start to the exit after the SIGINT (what the first
//          frames do, then the orderly shutdown). The front end's first
//          update pauses 3 s before its start-up movies, close request or
//          not, so a normal start exits after some 3.1 s; with -nomovies
//          (pass it with the game options) the exit shows the shutdown.
//   spawn  the same fork/exec of /bin/true, the floor of any process start
// Exit code 0 when every run ended with exit code 0.
#include <poll.h>
#include <signal.h>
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

constexpr int kTimeoutSeconds = 60;
constexpr const char* kRunMarker = "[APP RUN]";
constexpr const char* kFrameMarker = "PLAT -- Close requested by signal";

struct RunTimes {
    double run = -1.0; // no marker seen
    double frame = -1.0;
    double exit = -1.0;
    int exitCode = -1;
    std::string output; // kept for the message of a failed run
};

// Starts `arguments` (the program first) in `folder` with its terminal
// output on a pipe; with `interrupt`, sends SIGINT when the marker line
// arrives. Negative times when the marker never came or the run timed out.
RunTimes Spawn(const std::vector<std::string>& arguments, const stdfs::path& folder, bool interrupt)
{
    RunTimes times;
    const gamerun::Spawned spawned = gamerun::Spawn(arguments, folder);
    if (spawned.pid < 0) return times;
    const pid_t pid = spawned.pid;
    const Clock::time_point start = spawned.start;
    const int output = spawned.output;

    std::string pending;
    bool killed = false;
    for (;;) {
        pollfd watch{output, POLLIN, 0};
        const double left = kTimeoutSeconds - SecondsSince(start);
        if (left <= 0.0 || ::poll(&watch, 1, static_cast<int>(left * 1000.0) + 1) == 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(output, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break; // every writer closed: the process ended
        times.output.append(buffer, static_cast<size_t>(got));
        if (times.frame >= 0.0) continue;
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
            std::string line = pending.substr(0, eol);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line == kRunMarker && times.run < 0.0) {
                times.run = SecondsSince(start);
                if (interrupt) ::kill(pid, SIGINT);
            } else if (line == kFrameMarker && times.run >= 0.0) {
                times.frame = SecondsSince(start);
            }
        }
    }
    ::close(output);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    times.exit = killed ? -1.0 : SecondsSince(start);
    times.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <game executable> <sample data folder> [runs] [game options...]\n", argv[0]);
        return 2;
    }
    const stdfs::path executable = stdfs::absolute(argv[1]);
    const stdfs::path data = stdfs::absolute(argv[2]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    std::vector<std::string> command{executable.string()};
    for (int i = 4; i < argc; ++i) command.emplace_back(argv[i]);
    if (command.size() == 1) command.emplace_back("-nogtool");

    std::vector<double> runTimes;
    std::vector<double> frameTimes;
    std::vector<double> exitTimes;
    std::vector<double> spawnTimes;
    bool allClean = true;
    for (int i = 0; i < runs; ++i) {
        const stdfs::path folder = gamerun::CopyToFreshFolder(data, "gt_startup");
        if (folder.empty()) return 2;
        const RunTimes game = Spawn(command, folder, true);
        const RunTimes floor = Spawn({"/bin/true"}, folder, false);
        std::error_code error;
        stdfs::remove_all(folder, error);

        std::printf("run %d: [APP RUN] %.3f s, first frame %.3f s, exit %.3f s (code %d), spawn %.4f s\n", i + 1,
                    game.run, game.frame, game.exit, game.exitCode, floor.exit);
        if (game.run < 0.0 || game.frame < 0.0 || game.exit < 0.0 || game.exitCode != 0) {
            allClean = false;
            std::fprintf(stderr, "run %d did not end cleanly; its output:\n%s\n", i + 1, game.output.c_str());
            continue;
        }
        runTimes.push_back(game.run);
        frameTimes.push_back(game.frame);
        exitTimes.push_back(game.exit);
        spawnTimes.push_back(floor.exit);
    }
    std::printf("median of %zu clean runs: [APP RUN] %.3f s, first frame %.3f s, exit after SIGINT %.3f s, "
                "spawn floor %.4f s\n",
                runTimes.size(), Median(runTimes), Median(frameTimes), Median(exitTimes), Median(spawnTimes));
    return allClean ? 0 : 1;
}
