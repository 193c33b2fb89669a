// The network game against the same game played on one machine: two
// processes of the real executable play the sample network game over
// loopback (scripts/host.lua and scripts/join.lua, headless, a fixed frame
// rate without vertical sync), then a third plays the same game live as a
// local skirmish: the same map, seed and sides, the host's human on seat 0
// (team 1), the computer on seat 2 (team 0), and the joiner's seat 1 and the
// open seat 3 left empty, so their parties stand without orders on team 0
// as the joiner's idle human and the open seat do in the network game. A
// fourth replays the host's recording (the network game's own frames and
// commands, its computer players not thinking) as a second reference.
//
// The two games are the same sides playing the same way, but not the same
// frames: in lockstep a command leaves with a tick and runs some frames
// after the computer gave it, so the computer's plans land later and the
// network game lasts longer (about 1,290 frames against the local game's
// 1,040; both end with team 0's win). The ratios therefore compare the cost
// of a frame: vs_local_wall and vs_local_cpu are the local game's time per
// frame over the network game's, above 0.5 and 0.33 the network game is
// within 2x the wall and 3x the CPU of the local one per frame.
// vs_replay_wall and vs_replay_cpu compare the whole game with its replay.
//
// Each side is timed over its game only, from "Starting mission" to
// "Ending mission" in its log (start-up, the lobby and the leaving are not
// the game's), in wall time and in CPU time of all the process's threads
// (the network thread's too). The iteration time is the network game's wall
// time (the later of the two machines' ends after the earlier start); its
// CPU time is both machines' CPU summed. Frames are the count each
// recording's head keeps.
//
// Figures (release, 3 iterations, a shared and loaded machine, so only
// the figures of one run compare; paired runs beside the executable
// without the changes named below, in the same minutes): the local game 8
// to 11 ms wall and 8 to 10 ms CPU for 1,038 frames; the network game 31
// to 58 ms wall (83 to 171 before) and 60 to 80 ms CPU (132 to 152) for
// 1,287 frames; vs_local_wall 0.23 to 0.33 (0.07 to 0.155 before),
// vs_local_cpu 0.15 to 0.17 (0.04 to 0.10): better, still short of the
// goals (0.5 and 0.33). What changed:
// - the main thread's sends leave on its own thread, a game update's tick
//   and checksum in one flush and a pump's bundles in another, instead of
//   an eventfd wake-up of the network thread per send;
// - while the game runs, the main thread takes the sockets' input itself
//   at every DispatchEvents and while it waits for the other machine, and
//   the network thread does not watch the sockets: a datagram wakes no
//   thread while the frames run, and the one that ends a lockstep wait
//   wakes the waiter itself; an event wakes the main thread only while it
//   waits. The joiner's context switches over a whole run went from about
//   2,100 to 160, its system calls in the game to about four a frame: the
//   datagram it sends, the ones it reads and the empty reads that end a
//   receive pass (game socket, and the host's broadcast socket), plus the
//   lobby's LAN listener, read once every application frame.
// The machines run about 12 frames ahead of each other (the command
// delay's 15 ticks) and then wait a round trip for the other's ticks.
// What is left is mostly the loopback send: sendto is about a fifth of the
// joiner's processor time in the game (the kernel delivers the datagram
// into the receiver's socket inside the sender's call), the receive
// passes' reads and the waits another tenth (perf, in the game's window).
// Counted since (callgrind over the game's frames): the joiner's own code
// runs no more instructions a frame than the local game's (about 286,000
// against 316,000; the network's part of it, about 8 %, is the session's
// bookkeeping, the frame checksum and the bundles), yet it takes about a
// third more processor time a frame. The difference is the system calls
// of the datagrams, about four a frame and machine: a loopback sendto
// costs about 5 us alone, and the same send and receive added to the
// local game's frames (two and a half pairs a frame) cost it about 40 us
// a frame, most of it counted as the game's own time, not the kernel's
// (the caches and predictors that the kernel's work displaced). So what the network game costs
// beyond the local one goes with the number of system calls a frame, not
// with the code around them. The joiner's game socket is now read
// without the look at it that preceded every receive pass (one socket: the
// look cost what its empty read costs, and a frame nearly always brings a
// datagram): one call a frame fewer. Interleaved runs of the same game
// (the same sides and the same ratios as here, eight runs each in blocks
// of four, on cores that other builds shared): vs_local_wall 0.63 (0.45 to
// 0.77) before and 0.60 (0.43 to 0.76) after, vs_local_cpu 0.34 (0.25 to
// 0.39) before and 0.34 (0.24 to 0.39) after: the call saved is below what
// the machine's load lets a run show.
// Since: socket calls on each machine's main thread in the game (strace,
// the same 1,287 frames): the host 3.96 -> 2.00 a frame, the joiner 3.38 ->
// 2.11. The host's dispatch no longer looks at both of its sockets every
// frame (the broadcast socket, where LAN discovery arrives, is read by the
// network thread's periodic passes and by the waits), and a pass that
// drains starts with the batch read, whose short count ends the pass
// without an empty read. What is left a frame is one send and one read
// each. On this machine an empty read or a look at two sockets costs 1.2
// to 1.8 us and a loopback send and its read about 6 us, against a local
// frame of about 110 us now (the visuals are registered): the calls saved
// are 1 to 2 % of a machine's frame. With both processes on one core
// (taskset -c 14) the wall time is the CPU time, so vs_local_wall then
// reads as vs_local_cpu; the wall goal needs two free cores.
// Since: the main thread's reads at DispatchEvents and its deferred flushes
// are paced, at most one each half millisecond while a game takes its own
// input (SessionManager's pacing; a wait still reads at once and flushes
// what was held first). Counted over the game's frames (callgrind, the same
// 1,287 frames) the code runs as many instructions a frame as before (the
// host 348,000 -> 328,000, the joiner 314,000 -> 317,000, the local game
// 330,000), so the network game's extra cost is the system calls and what
// they displace: socket calls a frame on each machine's main thread (perf
// trace of the game's frames) the host 2.0 -> 0.75, the joiner 2.1-2.3 ->
// 0.85. Interleaved runs of this benchmark (nine each, cores 10-11, other
// builds on the machine): vs_local_cpu 0.32 (0.24 to 0.38) before and
// 0.36 (0.30 to 0.43) after, vs_local_wall 0.62 (0.44 to 0.75) and 0.63
// (0.56 to 0.73), the network game's CPU (both machines) 442 ms (418 to
// 538) and 402 ms (350 to 460). The local game's own time moves by a third
// from run to run on a loaded machine, which is most of the ratios' spread.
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
    // The game's "Game over: player ... won" lines, in their order.
    const std::string& Winners() const { return m_winners; }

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
        if (line.rfind("GAME -- Game over: player", 0) == 0) m_winners += line + "\n";
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_reaped = false;
    std::string m_pending;
    std::string m_text;
    std::string m_winners;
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
    stdfs::path root, host, join, local;
    Folders()
    {
        root = stdfs::temp_directory_path() / ("gravetide_netbench_" + std::to_string(::getpid()));
        stdfs::remove_all(root);
        stdfs::create_directories(root);
        host = root / "host";
        join = root / "join";
        local = root / "local";
        for (const stdfs::path& folder : {host, join, local})
            stdfs::copy(GRAVETIDE_DATA_DIR, folder, stdfs::copy_options::recursive);
        // The network game's sides as a local skirmish (scripts/host.lua's
        // seats; the joiner's seat and seat 3 stay empty).
        std::ofstream(local / "scripts" / "bench_local.lua")
            << "function SCRIPT_Before()\n  SendConsole(\"app_fixedframerate(8)\")\n"
               "  SetGameSkirmishMP(\"zubr_four_rivers\")\n  SetRandomSeed(20261218)\n"
               "  SetFreeForAll(false)\n  Record(\"Local game\")\n  return true\nend\n"
               "function SCRIPT_Connect()\n  local me = GetPlayerLocalIndex()\n"
               "  SetPlayerRace(me, \"zubr_herd\")\n  SetPlayerTeam(me, 1)\n  SetPlayerReady(me)\n"
               "  SetPlayerToAI(2)\n  SetPlayerTeam(2, 0)\nend\n"
               "function SCRIPT_GameStart() end\nfunction SCRIPT_After() return false end\n";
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
        for (const stdfs::path& folder : {host, join, local}) {
            std::error_code error;
            for (const auto& entry : stdfs::directory_iterator(folder / "playback", error)) {
                if (entry.path().extension() == ".rec") stdfs::remove(entry.path(), error);
            }
        }
    }
};

// The frame count in a recording's head: the i32 of the data chunk inside
// the first folder chunk ("PostGameInfo"), after the 36-byte version and mod
// name, the folder's 20-byte header with its 12-byte name and the data
// chunk's 20-byte header (RecordedGame.h, Chunky.h). -1 when unreadable.
int32_t RecordedFrames(const stdfs::path& folder)
{
    constexpr std::streamoff kFrameCountAt = 36 + 20 + 12 + 20;
    std::ifstream file(folder / "playback" / "temp.rec", std::ios::binary);
    unsigned char bytes[4];
    if (!file.seekg(kFrameCountAt) || !file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// One game's time: wall from its start to its end, CPU of its processes.
struct Played {
    double wall = 0.0, cpu = 0.0;
    int32_t frames = 0;
};

// Plays a game of one process to its end; false when it did not.
bool PlayAlone(const stdfs::path& folder, const char* script, Played& out, std::string& winners)
{
    GameRun run(folder, {"-dev", "-novsync", "-Init", script});
    Pump(
        {&run}, [&] { return !run.Open(); }, 120);
    if (run.Wait() != 0 || !run.ended) return false;
    out.wall += std::chrono::duration<double>(run.gameEnd - run.gameStart).count();
    out.cpu += run.cpuAtEnd - run.cpuAtStart;
    out.frames += RecordedFrames(folder);
    winners = run.Winners();
    return true;
}

void BM_NetworkGameVsLocal(benchmark::State& state)
{
    const Folders folders;
    Played network, local, replay;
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
        const int32_t frames = RecordedFrames(folders.host);
        if (frames <= 0 || RecordedFrames(folders.join) != frames || host.Winners() != join.Winners()) {
            state.SkipWithError("the two machines did not play the same game");
            return;
        }
        network.wall += wall;
        network.cpu += (host.cpuAtEnd - host.cpuAtStart) + (join.cpuAtEnd - join.cpuAtStart);
        network.frames += frames;

        std::string localWinners, replayWinners;
        if (!PlayAlone(folders.local, "scripts/bench_local.lua", local, localWinners) ||
            localWinners != host.Winners()) {
            state.SkipWithError("the local game did not play to its end, or another side won");
            return;
        }
        if (!PlayAlone(folders.host, "scripts/bench_replay_host.lua", replay, replayWinners)) {
            state.SkipWithError("the replay did not play to its end");
            return;
        }
        state.SetIterationTime(wall);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["net_wall_ms"] = 1e3 * network.wall / n;
    state.counters["net_cpu_ms"] = 1e3 * network.cpu / n;
    state.counters["net_frames"] = network.frames / n;
    state.counters["local_wall_ms"] = 1e3 * local.wall / n;
    state.counters["local_cpu_ms"] = 1e3 * local.cpu / n;
    state.counters["local_frames"] = local.frames / n;
    state.counters["replay_wall_ms"] = 1e3 * replay.wall / n;
    state.counters["replay_cpu_ms"] = 1e3 * replay.cpu / n;
    // Per frame: the local game's frames are not the network game's.
    if (network.wall > 0.0 && local.frames > 0) {
        state.counters["vs_local_wall"] = (local.wall / local.frames) / (network.wall / network.frames);
    }
    if (network.cpu > 0.0 && local.frames > 0) {
        state.counters["vs_local_cpu"] = (local.cpu / local.frames) / (network.cpu / network.frames);
    }
    if (network.wall > 0.0) state.counters["vs_replay_wall"] = replay.wall / network.wall;
    if (network.cpu > 0.0) state.counters["vs_replay_cpu"] = replay.cpu / network.cpu;
}
BENCHMARK(BM_NetworkGameVsLocal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

#endif
