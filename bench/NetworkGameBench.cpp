// The network game against the same game played on one machine, as the
// players wait for them: each process of the real executable from its
// start to its exit. Two processes play the sample network game over
// loopback (scripts/host.lua and scripts/join.lua, headless, a fixed frame
// rate without vertical sync); the joiner starts once the host's log says
// it hosts ("SFE -- Hosting"), as a second player joins a game that is
// there. A third process plays the same game live as a local skirmish: the
// same map, seed and seats, the host's human on seat 0 (team 1), the
// joiner's seat 1 (team 0, the joiner's race) held by an idle computer
// (SetPlayerToIdleAI: a computer at AI level 0, which gives no orders, as
// the joiner's human gives none), the computer on seat 2 (team 0) and seat
// 3 open, its party standing on team 0 in both games. Both games make the
// same parties in the same places, the computer raises the same warriors
// and sends them the same way (past the fixed view of the headless camera,
// where their idle and walk motions start the same ring pulses and dust
// puffs), and the same side wins.
//
// What differs is the lockstep itself: a command leaves with a tick and
// runs some frames after the computer gave it (the ticks of the frames
// before the first command frame), where the local game runs it in the
// next frame. The computer's plans land later and the network game lasts
// more frames: 1,234 in the recordings' heads against the local game's
// 1,159, both ending as the host's last unit falls (players 1001 to 1003
// win). That is a cost of the network game and is counted as one; the
// per-frame figures below leave it out.
//
// Until the joiner's seat was held in the local game, the seat stood empty
// there: the game makes parties for the seats that take part, in order, so
// the computer of seat 2 played the second party (from its place on the
// map) instead of the third. Its warriors never came into the camera's
// view: the local game made no effects and ran no model animation (no
// animator in view) while each machine of the network game did, some 35 M
// instructions of 609 M under callgrind, and it ended after 1,000 frames.
// Under callgrind now, the local game's 718 M instructions against the
// host's 812 M and the joiner's 809 M: the effects' update 19.1 M in each
// of the three, their creation 5.2 M, their drawing 12.8 M, the motions'
// events 8.6 M, the animators' update 6.4 M locally and 6.7 M and 6.8 M
// on the machines (more frames).
//
// The network game's wall time runs from the host's start to the later of
// the two exits (what the host's player waits through: start-up, hosting,
// the joiner's arrival, the load handshake, the game, the leaving); its CPU
// time is both processes' user and system time from wait4. The local
// game's are its one process's. The ratios are network / local:
//   wall_ratio  goal <= 2    cpu_ratio  goal <= 3
// The iteration time is the network game's wall time.
//
// The per-frame figures compare the games alone, from "Starting mission" to
// "Ending mission" in each log (CPU of all of a process's threads from
// /proc over that window), each divided by its own game's frames.
//   frame_wall_ratio, frame_cpu_ratio: the network game's time per frame
//   over the local game's (both machines' CPU summed for the network game).
//
// Cores: each process runs on its own core, picked from the benchmark's own
// affinity (run it under `taskset -c A,B,...`): the host on the first, the
// joiner on the second, the local game on the first again (the host's, so
// both sides of a ratio run on the same core). With a single allowed core
// all three share it and the wall ratio reads like the CPU ratio. The
// network game and the local one take turns first from iteration to
// iteration, so a change in the machine's load falls on both.
//
// Figures (release, taskset -c 12,13 on a shared machine at a load of 7 to
// 15, --benchmark_repetitions=5 with random interleaving, medians): the
// local game about 230 to 290 ms wall and 190 to 250 ms CPU; the network
// game 1,060 to 1,500 ms wall and 850 to 1,070 ms CPU before the changes
// below (wall_ratio 2.8 to 4.7, cpu_ratio 4.3 to 5.4), 470 to 510 ms wall
// and 570 to 670 ms CPU after (wall_ratio 1.76 to 1.93, cpu_ratio 2.6 to
// 2.7). The per-frame ratios did not move beyond the machine's noise
// (frame_wall_ratio about 2, frame_cpu_ratio about 3.6 to 3.8). What the
// players waited through:
// - the scripted front end's lobby waits slept 100 ms before each look: the
//   lobby system's connection (there at the first think), the host's
//   result and the join's result cost 100 + 200 ms on the host and 200 ms
//   on the joiner. They now look first and wait for the sessions' next
//   event, a pass at most; each takes a few milliseconds.
// - after SCRIPT_Before the network lobby ran its frames empty while it
//   waited for the joiner and the start (without vertical sync a whole core
//   of the host's: about 0.15 to 0.25 s of CPU a game). A frame there now
//   waits up to 10 ms for a session event. So does a loaded machine that
//   waits for the others to finish loading.
// - the leave at the game's end waited about 40 ms for the acknowledgements
//   of its last messages: under main-thread input only the network thread's
//   periodic passes read them. The leaving thread now reads them itself.
// What is left is mostly two start-ups one after the other (the joiner
// starts once the host hosts; about 0.2 s each) beside the local game's one,
// and the second machine's game: both machines play every frame.
// Later (release, taskset -c 12,13 on a machine some 75% busy, interleaved
// with the build before the change, three runs each): a machine whose
// frame came due before the others' data for it stalled, was drawn as the
// last frame and drew the next one again: the host drew 1,324 frames and
// the joiner 1,472 for the game's 1,234. The frame now waits for the data
// before its update (1,248 and 1,236 drawn). cpu_ratio 3.20, 3.06, 2.79
// before, 3.15, 2.77, 2.51 after (lower in each pair; the machine's load
// moves the local game's CPU between 103 and 153 ms); instructions of both
// processes under callgrind 1,677 M before, 1,580 M after, against the
// local game's 590 M. What the network adds beyond the second machine's
// game is now about a twentieth of each process: the session events'
// dispatch (the match's bundles, the socket reads, the online client's
// jobs) and the sync commands and checksums.
// With the joiner's seat held in the local game (release, taskset -c 12,13,
// five runs interleaved with the pair before; medians): cpu_ratio 2.44
// (2.44, 2.10, 2.14, 2.71, 2.50) against 2.70 before (3.31, 2.67, 2.70,
// 2.85, 2.60), frame_cpu_ratio 2.81 against 3.56, frame_wall_ratio 1.51
// against 1.94; the local game's CPU 226 ms against 196, the network
// game's 528 and 532. wall_ratio 1.11 and 1.10: both sides' wall time
// then held the online client's first call back until half a second after
// the process started (the local game lasted about 0.56 s, its CPU a fifth
// of a second). With the first call sent at once and the logout at exit
// refused without waiting (five runs after those): local wall 253 to 256
// ms, network 400 to 424 ms, wall_ratio 1.59 (1.60, 1.58, 1.66, 1.59,
// 1.59), cpu_ratio 2.79 (2.70, 2.62, 2.79, 2.79, 2.97; the local game's CPU
// 160 to 176 ms on the machine's load then). With the long poll's rest
// ended by the stop at exit (it slept 75 ms between its steps), five runs
// after those: local wall 179 to 228 ms, network 316 to 363 ms, wall_ratio
// 1.74 (1.59, 1.58, 1.77, 1.74, 1.74), cpu_ratio 2.64 (2.56, 2.36, 2.64,
// 2.78, 2.72).
// What each network process runs beyond the local game (callgrind, the
// runs above: host 812 M, joiner 809 M, local 718 M instructions): a
// third is the 75 more frames of the same game (the view's handlers 19 M,
// the fog of war 11 M); the rest is the network's own, on the host the
// sync commands it sends and the bundles it makes of them for the joiner
// (SimulationController::BuildSyncCmd into MatchService::OnDirectSync and
// SendBundles, 20 M), the session events' dispatch (17 M; the joiner's 22
// M, the bundles it receives), the session thread's socket reads (11 M)
// and the handshake cookies' HMAC (6 M).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The cores this benchmark may run on, in order (at least one).
std::vector<int> AllowedCores()
{
    std::vector<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &set)) cores.push_back(core);
        }
    }
    if (cores.empty()) cores.push_back(0);
    return cores;
}

// One process of the game in its own run folder, pinned to one core, its
// output read line by line; the game's start and end are noted as they
// appear, and the whole process's wall and CPU time once it is reaped.
class GameRun {
public:
    GameRun(const stdfs::path& folder, const std::vector<std::string>& options, int core,
            const std::string& program = GRAVETIDE_EXE)
    {
        // Everything the child needs is made before the fork.
        std::string exe = program;
        std::vector<std::string> copies = options;
        std::vector<char*> argv;
        argv.push_back(exe.data());
        for (std::string& option : copies) argv.push_back(option.data());
        argv.push_back(nullptr);
        const std::string config = "XDG_CONFIG_HOME=" + (folder / "config").string();
        std::vector<char*> env;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::string_view(*variable).rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(*variable);
        }
        env.push_back(const_cast<char*>(config.c_str()));
        env.push_back(nullptr);
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(core, &cpus);

        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        m_start = Clock::now();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::sched_setaffinity(0, sizeof cpus, &cpus);
            ::dup2(pipeFds[1], 1);
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            ::execve(exe.c_str(), argv.data(), env.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        if (m_pid < 0) {
            ::close(pipeFds[0]);
            return;
        }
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
    pid_t Pid() const { return m_pid; }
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
    // Reaps the process: its exit code (-1 when it did not exit), and its
    // whole time.
    int Wait()
    {
        if (m_pid <= 0) return -1;
        int status = 0;
        rusage usage{};
        ::wait4(m_pid, &status, 0, &usage);
        exitTime = Clock::now();
        cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Saw(const std::string& text) const { return m_text.find(text) != std::string::npos; }
    // The game's "Game over: player ... won" lines, in their order.
    const std::string& Winners() const { return m_winners; }
    Clock::time_point StartTime() const { return m_start; }

    Clock::time_point gameStart{}, gameEnd{}, exitTime{};
    double cpuAtStart = 0.0, cpuAtEnd = 0.0, cpu = 0.0;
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
        if (line.rfind("SFE -- Hosting", 0) == 0 || line.rfind("SFE -- Online: ", 0) == 0 ||
            line.find(" listening on ") != std::string::npos)
            m_text += line + "\n";
        if (line.rfind("GAME -- Game over: player", 0) == 0) m_winners += line + "\n";
    }

    Clock::time_point m_start{};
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
        // The network game's seats as a local skirmish: scripts/host.lua's,
        // and the joiner's seat 1 (scripts/join.lua's race and team) held by
        // an idle computer, as the joiner's human who gives no orders holds
        // it; seat 3 stays open in both.
        std::ofstream(local / "scripts" / "bench_local.lua")
            << "function SCRIPT_Before()\n  SendConsole(\"app_fixedframerate(8)\")\n"
               "  SetGameSkirmishMP(\"zubr_four_rivers\")\n  SetRandomSeed(20261218)\n"
               "  SetFreeForAll(false)\n  Record(\"Local game\")\n  return true\nend\n"
               "function SCRIPT_Connect()\n  local me = GetPlayerLocalIndex()\n"
               "  SetPlayerRace(me, \"zubr_herd\")\n  SetPlayerTeam(me, 1)\n  SetPlayerReady(me)\n"
               "  SetPlayerToIdleAI(1)\n  SetPlayerRace(1, \"iron_march\")\n  SetPlayerTeam(1, 0)\n"
               "  SetPlayerToAI(2)\n  SetPlayerTeam(2, 0)\nend\n"
               "function SCRIPT_GameStart() end\nfunction SCRIPT_After() return false end\n";
    }
    ~Folders() { stdfs::remove_all(root); }
    // Each iteration starts from the same folders: no recording of the
    // last one is left to be found.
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

// Sums of one side's runs.
struct Played {
    double wall = 0.0, cpu = 0.0;         // whole processes
    double gameWall = 0.0, gameCpu = 0.0; // "Starting mission" to "Ending mission"
    int64_t frames = 0;
};

double Between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Plays the network game once; an empty text when it played to its end,
// else what went wrong.
std::string PlayNetwork(const Folders& folders, int hostCore, int joinCore, Played& out, std::string& winners)
{
    const std::string port = std::to_string(FreeLoopbackUdpPort());
    GameRun host(folders.host, {"-dev", "-novsync", "-port", port, "-Init", "scripts/host.lua"}, hostCore);
    if (!Pump(
            {&host}, [&] { return host.Saw("SFE -- Hosting"); }, 30)) {
        return "the host did not start hosting";
    }
    GameRun join(folders.join, {"-dev", "-novsync", "-joinaddress", "127.0.0.1:" + port, "-Init", "scripts/join.lua"},
                 joinCore);
    Pump(
        {&host, &join}, [&] { return !host.Open() && !join.Open(); }, 120);
    const int hostCode = host.Wait();
    const int joinCode = join.Wait();
    if (hostCode != 0 || joinCode != 0 || !host.ended || !join.ended) return "the network game did not play to its end";
    const int32_t frames = RecordedFrames(folders.host);
    if (frames <= 0 || RecordedFrames(folders.join) != frames || host.Winners() != join.Winners()) {
        return "the two machines did not play the same game";
    }
    out.wall += Between(host.StartTime(), std::max(host.exitTime, join.exitTime));
    out.cpu += host.cpu + join.cpu;
    out.gameWall += Between(std::min(host.gameStart, join.gameStart), std::max(host.gameEnd, join.gameEnd));
    out.gameCpu += (host.cpuAtEnd - host.cpuAtStart) + (join.cpuAtEnd - join.cpuAtStart);
    out.frames += frames;
    winners = host.Winners();
    return {};
}

// Plays the local game once; false when it did not play to its end.
bool PlayLocal(const Folders& folders, int core, Played& out, std::string& winners)
{
    GameRun run(folders.local, {"-dev", "-novsync", "-Init", "scripts/bench_local.lua"}, core);
    Pump(
        {&run}, [&] { return !run.Open(); }, 120);
    if (run.Wait() != 0 || !run.ended) return false;
    out.wall += Between(run.StartTime(), run.exitTime);
    out.cpu += run.cpu;
    out.gameWall += Between(run.gameStart, run.gameEnd);
    out.gameCpu += run.cpuAtEnd - run.cpuAtStart;
    out.frames += RecordedFrames(folders.local);
    winners = run.Winners();
    return true;
}

void BM_NetworkGameVsLocal(benchmark::State& state)
{
    const Folders folders;
    const std::vector<int> cores = AllowedCores();
    const int hostCore = cores[0];
    const int joinCore = cores.size() > 1 ? cores[1] : cores[0];
    Played network, local;
    int64_t iteration = 0;
    for (auto _ : state) {
        folders.ClearRecordings();
        Played net, alone;
        std::string netWinners, localWinners;
        std::string failure;
        bool localPlayed = true;
        // The two sides take turns first.
        if (iteration % 2 == 1) localPlayed = PlayLocal(folders, hostCore, alone, localWinners);
        if (localPlayed) failure = PlayNetwork(folders, hostCore, joinCore, net, netWinners);
        if (localPlayed && failure.empty() && iteration % 2 == 0)
            localPlayed = PlayLocal(folders, hostCore, alone, localWinners);
        ++iteration;
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        if (!localPlayed || localWinners != netWinners) {
            state.SkipWithError("the local game did not play to its end, or another side won");
            return;
        }
        for (auto [sum, one] : {std::pair{&network, &net}, std::pair{&local, &alone}}) {
            sum->wall += one->wall;
            sum->cpu += one->cpu;
            sum->gameWall += one->gameWall;
            sum->gameCpu += one->gameCpu;
            sum->frames += one->frames;
        }
        state.SetIterationTime(net.wall);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["net_wall_ms"] = 1e3 * network.wall / n;
    state.counters["net_cpu_ms"] = 1e3 * network.cpu / n;
    state.counters["local_wall_ms"] = 1e3 * local.wall / n;
    state.counters["local_cpu_ms"] = 1e3 * local.cpu / n;
    state.counters["net_frames"] = static_cast<double>(network.frames) / n;
    state.counters["local_frames"] = static_cast<double>(local.frames) / n;
    if (local.wall > 0.0) state.counters["wall_ratio"] = network.wall / local.wall;
    if (local.cpu > 0.0) state.counters["cpu_ratio"] = network.cpu / local.cpu;
    // Per frame: the local game's frames are not the network game's.
    if (local.gameWall > 0.0 && network.frames > 0) {
        state.counters["frame_wall_ratio"] = (network.gameWall / static_cast<double>(network.frames)) /
                                             (local.gameWall / static_cast<double>(local.frames));
    }
    if (local.gameCpu > 0.0 && network.frames > 0) {
        state.counters["frame_cpu_ratio"] = (network.gameCpu / static_cast<double>(network.frames)) /
                                            (local.gameCpu / static_cast<double>(local.frames));
    }
}
BENCHMARK(BM_NetworkGameVsLocal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

#if defined(GRAVETIDE_RELAY_PROGRAM) && defined(GRAVETIDE_ONLINE_PROGRAM)
// The online game against the same game over direct peer sessions: the
// online pair logs in to the online service, the host has the service host
// its match and the joiner finds it there, is admitted and reaches the host
// through the service's relay alone (scripts/host.lua and scripts/join.lua
// given accounts); the direct pair is BM_NetworkGameVsLocal's network game.
// Both pairs start the joiner once the host's log says it hosts, and both
// are timed from the host's start to the later exit, as above. The relay
// and the service are started fresh for each online game (no match of the
// last one is left listed) before its clock starts: a player finds them
// running. Their CPU over the game is counted apart (servers_cpu_ms).
//   wall_ratio  goal <= 1.5    (online / direct)
//   game_wall_ratio: the games alone, "Starting mission" to "Ending
//   mission", the relay's share.
// The iteration time is the online game's wall time.
//
// Figures (release, taskset -c 12,13,14 on a shared machine at a load of 10
// to 17, 3 iterations): before the changes below the online game took 17.7
// s wall against the direct game's 1.36 s (wall_ratio 13), its game alone
// 6.9 s against 0.29 s; after, 8.3 s against 0.79 s (wall_ratio 10.6) and
// 0.24 s against 0.21 s (game_wall_ratio 1.17; cpu_ratio 1.5). Where it went:
// - a relay's frames were read, and what a session handed its relay was
//   written, only in the sessions' ticks, which the network thread runs
//   every other 10 ms pass: each lockstep tick waited up to 20 ms for the
//   others' messages. A wait for events now watches the relays' sockets and
//   reads them at once, and what a session hands its relay leaves at the
//   closing of the sender's scope, before a wait, or with the network
//   thread woken (SessionManager::OnRelayMessageQueued).
// - the scripted front end looked at its online calls once per 100 ms pass:
//   every step of a login, a profile selection, a hosting and a join cost up
//   to a pass. It now pumps the client every 2 ms of a pass.
// What is left is the online client's own pacing: it sends one web call at
// a time, 500 ms apart at the least, and the host makes six before it hosts
// (the platform login the start-up tries, the login, the telemetry the
// login sends, the profile selection, the host and its update) and the
// joiner about seven before it joins: some 6 to 7 s of the 8.3.
struct OnlineServers {
    stdfs::path data;
    std::string service;
    std::unique_ptr<GameRun> relay, online;
    double cpuAtStart = 0.0;

    // Starts both on fresh ports; false when either did not say it listens.
    bool Start(const stdfs::path& root, int core)
    {
        const std::string relayPort = std::to_string(FreeLoopbackUdpPort());
        const std::string servicePort = std::to_string(FreeLoopbackUdpPort());
        service = "http://127.0.0.1:" + servicePort;
        relay = std::make_unique<GameRun>(root, std::vector<std::string>{relayPort}, core, GRAVETIDE_RELAY_PROGRAM);
        online = std::make_unique<GameRun>(root,
                                           std::vector<std::string>{"--data", data.string(), "--port", servicePort,
                                                                    "--relay", "127.0.0.1:" + relayPort},
                                           core, GRAVETIDE_ONLINE_PROGRAM);
        GameRun* r = relay.get();
        GameRun* o = online.get();
        if (!Pump(
                {r, o},
                [&] { return r->Saw("gravetide_relay listening on ") && o->Saw("gravetide_online listening on "); },
                30)) {
            return false;
        }
        cpuAtStart = ProcessCpuSeconds(r->Pid()) + ProcessCpuSeconds(o->Pid());
        return true;
    }
    double CpuSinceStart() const
    {
        return ProcessCpuSeconds(relay->Pid()) + ProcessCpuSeconds(online->Pid()) - cpuAtStart;
    }
};

struct OnlineFolders : Folders {
    stdfs::path data;
    OnlineFolders()
    {
        data = root / "online";
        // The accounts are made once; a game's logins find them there.
        for (const auto& [name, folder] : {std::pair{"walker", host}, std::pair{"watcher", join}}) {
            const stdfs::path password = folder / (std::string(name) + ".pw");
            std::ofstream(password) << "the " << name << "'s phrase\n";
            GameRun add(root,
                        {"--data", data.string(), "--add-account", name, "--password-file", password.string(),
                         "--pbkdf2-iterations", "1000"},
                        AllowedCores()[0], GRAVETIDE_ONLINE_PROGRAM);
            Pump(
                {&add}, [&] { return !add.Open(); }, 30);
            if (add.Wait() != 0) ready = false;
        }
    }
    bool ready = true;
};

// Plays the online game once; an empty text when it played to its end,
// else what went wrong.
std::string PlayOnline(const OnlineFolders& folders, const std::vector<int>& cores, Played& out, double& serversCpu,
                       std::string& winners)
{
    const int hostCore = cores[0];
    const int joinCore = cores.size() > 1 ? cores[1] : cores[0];
    OnlineServers servers;
    servers.data = folders.data;
    if (!servers.Start(folders.root, cores.size() > 2 ? cores[2] : hostCore))
        return "the relay or the online service did not start";
    const std::string port = std::to_string(FreeLoopbackUdpPort());
    GameRun host(folders.host,
                 {"-dev", "-novsync", "-port", port, "-onlineService", servers.service, "-onlineAccount", "walker",
                  "-onlinePasswordFile", "walker.pw", "-Init", "scripts/host.lua"},
                 hostCore);
    std::vector<GameRun*> runs{servers.relay.get(), servers.online.get(), &host};
    if (!Pump(
            runs, [&] { return host.Saw("SFE -- Hosting") || !host.Open(); }, 30) ||
        !host.Saw("SFE -- Online: the service hosts match ")) {
        return "the service did not host the match";
    }
    GameRun join(folders.join,
                 {"-dev", "-novsync", "-onlineService", servers.service, "-onlineAccount", "watcher",
                  "-onlinePasswordFile", "watcher.pw", "-Init", "scripts/join.lua"},
                 joinCore);
    runs.push_back(&join);
    Pump(
        runs, [&] { return !host.Open() && !join.Open(); }, 120);
    const int hostCode = host.Wait();
    const int joinCode = join.Wait();
    serversCpu += servers.CpuSinceStart();
    if (hostCode != 0 || joinCode != 0 || !host.ended || !join.ended) return "the online game did not play to its end";
    if (!join.Saw("SFE -- Online: the service admits this machine to match ")) return "the joiner was not admitted";
    const int32_t frames = RecordedFrames(folders.host);
    if (frames <= 0 || RecordedFrames(folders.join) != frames || host.Winners() != join.Winners()) {
        return "the two machines did not play the same game";
    }
    out.wall += Between(host.StartTime(), std::max(host.exitTime, join.exitTime));
    out.cpu += host.cpu + join.cpu;
    out.gameWall += Between(std::min(host.gameStart, join.gameStart), std::max(host.gameEnd, join.gameEnd));
    out.gameCpu += (host.cpuAtEnd - host.cpuAtStart) + (join.cpuAtEnd - join.cpuAtStart);
    out.frames += frames;
    winners = host.Winners();
    return {};
}

void BM_OnlineGameVsDirect(benchmark::State& state)
{
    const OnlineFolders folders;
    if (!folders.ready) {
        state.SkipWithError("the online service did not make the accounts");
        return;
    }
    const std::vector<int> cores = AllowedCores();
    const int hostCore = cores[0];
    const int joinCore = cores.size() > 1 ? cores[1] : cores[0];
    Played online, direct;
    double serversCpu = 0.0;
    int64_t iteration = 0;
    for (auto _ : state) {
        folders.ClearRecordings();
        Played net, peer;
        std::string onlineWinners, directWinners;
        std::string failure;
        // The two sides take turns first.
        if (iteration % 2 == 1) failure = PlayNetwork(folders, hostCore, joinCore, peer, directWinners);
        if (failure.empty()) {
            folders.ClearRecordings();
            failure = PlayOnline(folders, cores, net, serversCpu, onlineWinners);
        }
        if (failure.empty() && iteration % 2 == 0) {
            folders.ClearRecordings();
            failure = PlayNetwork(folders, hostCore, joinCore, peer, directWinners);
        }
        ++iteration;
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        if (onlineWinners != directWinners) {
            state.SkipWithError("the online and the direct game did not end with the same side's win");
            return;
        }
        for (auto [sum, one] : {std::pair{&online, &net}, std::pair{&direct, &peer}}) {
            sum->wall += one->wall;
            sum->cpu += one->cpu;
            sum->gameWall += one->gameWall;
            sum->gameCpu += one->gameCpu;
            sum->frames += one->frames;
        }
        state.SetIterationTime(net.wall);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["online_wall_ms"] = 1e3 * online.wall / n;
    state.counters["online_cpu_ms"] = 1e3 * online.cpu / n;
    state.counters["servers_cpu_ms"] = 1e3 * serversCpu / n;
    state.counters["direct_wall_ms"] = 1e3 * direct.wall / n;
    state.counters["direct_cpu_ms"] = 1e3 * direct.cpu / n;
    state.counters["online_game_ms"] = 1e3 * online.gameWall / n;
    state.counters["direct_game_ms"] = 1e3 * direct.gameWall / n;
    state.counters["online_frames"] = static_cast<double>(online.frames) / n;
    state.counters["direct_frames"] = static_cast<double>(direct.frames) / n;
    if (direct.wall > 0.0) state.counters["wall_ratio"] = online.wall / direct.wall;
    if (direct.cpu > 0.0) state.counters["cpu_ratio"] = online.cpu / direct.cpu;
    // The games alone, "Starting mission" to "Ending mission": the relay's
    // share without the service's calls before the game.
    if (direct.gameWall > 0.0) state.counters["game_wall_ratio"] = online.gameWall / direct.gameWall;
}
BENCHMARK(BM_OnlineGameVsDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace

#endif
