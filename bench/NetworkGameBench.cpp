// The network game against the same game played on one machine: two
// processes of the real executable play the sample network game over
// loopback (scripts/host.lua and scripts/join.lua, headless, a fixed frame
// rate without vertical sync), then a third replays the host's recording:
// the same map, seed, sides, frames and commands, simulated locally (its
// computer players do not think, so the reference is if anything cheaper
// than a live local game).
//
// Each side is timed over its game only, from "Starting mission" to
// "Ending mission" in its log (start-up, the lobby and the leaving are not
// the game's), in wall time and in CPU time of all the process's threads
// (the network thread's too). The iteration time is the network game's wall
// time (the later of the two machines' ends after the earlier start);
// vs_local_wall and vs_local_cpu are the local game's time over the network
// game's (both machines' CPU summed): above 0.5 and 0.33 the network game is
// within 2x the wall and 3x the CPU of the local one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/TestSupport/LoopbackPort.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// CPU time of every thread of a process so far, in seconds (0 once it is
// gone).
double ProcessCpuSeconds(pid_t pid)
{
    double total = 0.0;
    std::error_code error;
    for (const auto& task : stdfs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        uint64_t nanoseconds = 0;
        if (stat >> nanoseconds) total += static_cast<double>(nanoseconds) / 1e9;
    }
    return total;
}

// One process of the game in its own run folder, its output read line by
// line; the game's start and end are noted as they appear.
class GameRun {
public:
    GameRun(const stdfs::path& folder, const std::vector<std::string>& options)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipeFds[1], 1);
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            const std::string config = (folder / "config").string();
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            std::vector<char*> argv;
            std::string exe = GRAVETIDE_EXE;
            argv.push_back(exe.data());
            std::vector<std::string> copies = options;
            for (std::string& option : copies) argv.push_back(option.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        m_fd = pipeFds[0];
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~GameRun()
    {
        if (m_fd >= 0) ::close(m_fd);
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    int Fd() const { return m_fd; }
    bool Open() const { return m_fd >= 0; }
    // Reads what is there; false once the output has ended.
    bool Read()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got > 0) {
                m_pending.append(buffer, static_cast<size_t>(got));
                for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
                    OnLine(m_pending.substr(0, end));
                    m_pending.erase(0, end + 1);
                }
                continue;
            }
            if (got == 0) {
                ::close(m_fd);
                m_fd = -1;
                return false;
            }
            return true; // nothing more for now
        }
    }
    int Wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Saw(const std::string& text) const { return m_text.find(text) != std::string::npos; }

    Clock::time_point gameStart{}, gameEnd{};
    double cpuAtStart = 0.0, cpuAtEnd = 0.0;
    bool started = false, ended = false;

private:
    void OnLine(const std::string& line)
    {
        if (!started && line.rfind("GAME -- Starting mission", 0) == 0) {
            gameStart = Clock::now();
            cpuAtStart = ProcessCpuSeconds(m_pid);
            started = true;
        } else if (started && !ended && line.rfind("GAME -- Ending mission", 0) == 0) {
            gameEnd = Clock::now();
            cpuAtEnd = ProcessCpuSeconds(m_pid);
            ended = true;
        }
        if (line.rfind("SFE -- Hosting", 0) == 0) m_text += line + "\n";
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_reaped = false;
    std::string m_pending;
    std::string m_text;
};

// Reads every open run's output until all have ended or `until` says so.
template <typename Until>
bool Pump(std::vector<GameRun*> runs, Until until, int seconds)
{
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < limit) {
        if (until()) return true;
        std::vector<pollfd> fds;
        for (GameRun* run : runs) {
            if (run->Open()) fds.push_back({run->Fd(), POLLIN, 0});
        }
        if (fds.empty()) return until();
        ::poll(fds.data(), fds.size(), 50);
        for (GameRun* run : runs) {
            if (run->Open()) run->Read();
        }
    }
    return false;
}

struct Folders {
    stdfs::path root, host, join;
    Folders()
    {
        root = stdfs::temp_directory_path() / ("gravetide_netbench_" + std::to_string(::getpid()));
        stdfs::remove_all(root);
        stdfs::create_directories(root);
        host = root / "host";
        join = root / "join";
        stdfs::copy(GRAVETIDE_DATA_DIR, host, stdfs::copy_options::recursive);
        stdfs::copy(GRAVETIDE_DATA_DIR, join, stdfs::copy_options::recursive);
        // The replay plays the host's recording in the host's folder.
        std::ofstream(host / "scripts" / "bench_replay_host.lua")
            << "function SCRIPT_Before()\n  SendConsole(\"app_fixedframerate(8)\")\n"
               "  SetGamePlayback(\"Network host\")\n  return true\nend\n"
               "function SCRIPT_Connect() end\nfunction SCRIPT_GameStart() end\n"
               "function SCRIPT_After() return false end\n";
    }
    ~Folders() { stdfs::remove_all(root); }
    // Only this iteration's recording is there to replay.
    void ClearRecordings() const
    {
        for (const stdfs::path& folder : {host, join}) {
            std::error_code error;
            for (const auto& entry : stdfs::directory_iterator(folder / "playback", error)) {
                if (entry.path().extension() == ".rec") stdfs::remove(entry.path(), error);
            }
        }
    }
};

void BM_NetworkGameVsLocal(benchmark::State& state)
{
    const Folders folders;
    double networkWall = 0.0, networkCpu = 0.0, localWall = 0.0, localCpu = 0.0;
    for (auto _ : state) {
        folders.ClearRecordings();
        const std::string port = std::to_string(FreeLoopbackUdpPort());
        GameRun host(folders.host, {"-dev", "-novsync", "-port", port, "-Init", "scripts/host.lua"});
        if (!Pump(
                {&host}, [&] { return host.Saw("SFE -- Hosting"); }, 30)) {
            state.SkipWithError("the host did not start hosting");
            return;
        }
        GameRun join(folders.join,
                     {"-dev", "-novsync", "-joinaddress", "127.0.0.1:" + port, "-Init", "scripts/join.lua"});
        Pump(
            {&host, &join}, [&] { return !host.Open() && !join.Open(); }, 120);
        const int hostCode = host.Wait();
        const int joinCode = join.Wait();
        if (hostCode != 0 || joinCode != 0 || !host.ended || !join.ended) {
            state.SkipWithError("the network game did not play to its end");
            return;
        }
        const Clock::time_point start = std::min(host.gameStart, join.gameStart);
        const Clock::time_point end = std::max(host.gameEnd, join.gameEnd);
        const double wall = std::chrono::duration<double>(end - start).count();
        networkWall += wall;
        networkCpu += (host.cpuAtEnd - host.cpuAtStart) + (join.cpuAtEnd - join.cpuAtStart);

        GameRun local(folders.host, {"-dev", "-novsync", "-Init", "scripts/bench_replay_host.lua"});
        Pump(
            {&local}, [&] { return !local.Open(); }, 120);
        if (local.Wait() != 0 || !local.ended) {
            state.SkipWithError("the replay did not play to its end");
            return;
        }
        localWall += std::chrono::duration<double>(local.gameEnd - local.gameStart).count();
        localCpu += local.cpuAtEnd - local.cpuAtStart;
        state.SetIterationTime(wall);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["net_wall_ms"] = 1e3 * networkWall / n;
    state.counters["net_cpu_ms"] = 1e3 * networkCpu / n;
    state.counters["local_wall_ms"] = 1e3 * localWall / n;
    state.counters["local_cpu_ms"] = 1e3 * localCpu / n;
    if (networkWall > 0.0) state.counters["vs_local_wall"] = localWall / networkWall;
    if (networkCpu > 0.0) state.counters["vs_local_cpu"] = localCpu / networkCpu;
}
BENCHMARK(BM_NetworkGameVsLocal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

#endif
