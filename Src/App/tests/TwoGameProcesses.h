#pragma once
// Two processes of the real executable, a host and a joiner, each in its
// own run folder (or both in one), started and waited for together: a
// time-out kills both, so a hang fails the test instead of blocking the run.
#include "Src/App/tests/GameProcess.h"

#include "Engine/TestSupport/LoopbackPort.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace two_games {

namespace stdfs = std::filesystem;

inline std::string ReadText(const stdfs::path& path)
{
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

inline std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Where the host's and the joiner's output go (named apart: both may run
// in one folder).
inline stdfs::path HostOutput(const GameProcess& host)
{
    return host.Folder() / "host_output.txt";
}

inline stdfs::path JoinOutput(const GameProcess& joiner)
{
    return joiner.Folder() / "join_output.txt";
}

// Runs `prelude` (shell lines run before the games start), starts the
// host, then (once the host's log has a line `hostReady` matches, a grep
// pattern: by default the line that says where it is reached; or once it
// ended) the joiner, each in its own run folder; runs `meddle` (shell lines that
// may use $host and $join, the two processes), waits for both, and kills
// what still runs after `seconds`.
inline std::pair<GameRun, GameRun>
RunHostAndJoiner(const GameProcess& host, const std::vector<std::string>& hostOptions, const GameProcess& joiner,
                 const std::vector<std::string>& joinOptions, int seconds, const std::string& meddle = "",
                 const std::string& prelude = "", const std::string& hostReady = "^SFE -- Hosting")
{
    const stdfs::path hostOut = HostOutput(host);
    const stdfs::path joinOut = JoinOutput(joiner);
    const stdfs::path hostRc = host.Folder() / "host_exit_code.txt";
    const stdfs::path joinRc = joiner.Folder() / "join_exit_code.txt";
    const int polls = seconds * 10;
    auto start = [](const GameProcess& game, const std::vector<std::string>& options, const stdfs::path& out,
                    const char* pidName) {
        std::ostringstream line;
        line << "(cd " << Quoted(game.Folder().string()) << " && " << kNoExitLeakScan
             << " && XDG_CONFIG_HOME=" << Quoted((game.Folder() / "config").string()) << " exec "
             << Quoted(GRAVETIDE_EXE);
        for (const std::string& option : options) line << " " << Quoted(option);
        line << " > " << Quoted(out.string()) << " 2>&1) &\n" << pidName << "=$!\n";
        return line.str();
    };
    std::ostringstream script;
    script << prelude;
    script << start(host, hostOptions, hostOut, "host");
    // The joiner starts once the host listens (or gave up).
    script << "for i in $(seq " << polls << "); do grep -q " << Quoted(hostReady) << " " << Quoted(hostOut.string())
           << " 2>/dev/null && break; kill -0 $host 2>/dev/null || break; sleep 0.1; done\n";
    script << start(joiner, joinOptions, joinOut, "join");
    script << meddle;
    script << "for i in $(seq " << polls << "); do\n"
           << "  kill -0 $host 2>/dev/null || kill -0 $join 2>/dev/null || break; sleep 0.1\n"
           << "done\n"
           << "kill -0 $host 2>/dev/null && kill -KILL $host\n"
           << "kill -0 $join 2>/dev/null && kill -KILL $join\n"
           << "wait $host; echo $? > " << Quoted(hostRc.string()) << "\n"
           << "wait $join; echo $? > " << Quoted(joinRc.string()) << "\n";
    const stdfs::path scriptFile = host.Folder() / "run_both.sh";
    std::ofstream(scriptFile) << script.str();
    // The shell's own notices (a process the test killed) stay in the
    // folder rather than on the terminal.
    const std::string command =
        "bash " + Quoted(scriptFile.string()) + " 2> " + Quoted((host.Folder() / "run_both_errors.txt").string());
    std::pair<GameRun, GameRun> runs;
    if (std::system(command.c_str()) != 0) return runs;
    std::ifstream(hostRc) >> runs.first.exitCode;
    std::ifstream(joinRc) >> runs.second.exitCode;
    runs.first.output = ReadText(hostOut);
    runs.second.output = ReadText(joinOut);
    return runs;
}

// Shell lines that start the online service program in the background
// with `options` (its standard input from `input`: a pipe the script
// holds, or /dev/null), its output and log in `out` and `err`, and wait up
// to 10 s for the port it prints: $service is the process, $port the port.
// `afterStart` runs between the start and the wait (the writing end of a
// pipe the service reads opened there, say).
// The script line that adds an account to the service's data folder
// "online" before the service starts, its password read from
// "<account>.pw" (an exit with 97 when that fails).
inline std::string AddOnlineAccount(const std::string& program, const std::string& account)
{
    return Quoted(program) + " --data online --add-account " + account + " --password-file " + account +
           ".pw --pbkdf2-iterations 1000 2>> add_accounts.txt || exit 97\n";
}

inline std::string StartOnlineService(const std::string& program, const std::string& options, const stdfs::path& out,
                                      const stdfs::path& err, const std::string& input = "/dev/null",
                                      const std::string& afterStart = std::string())
{
    std::ostringstream lines;
    lines << Quoted(program) << " " << options << " < " << Quoted(input) << " > " << Quoted(out.string()) << " 2> "
          << Quoted(err.string()) << " &\n"
          << "service=$!\n"
          << afterStart << "port=\n"
          << "for i in $(seq 100); do port=$(sed -n 's/^gravetide_online listening on "
             "127\\.0\\.0\\.1:\\([0-9]*\\)$/\\1/p' "
          << Quoted(out.string()) << "); [ -n \"$port\" ] && break; sleep 0.1; done\n";
    return lines.str();
}

// Shell lines that start the game in the background with `options`, its
// settings in `dir`/config and its output in `out`: $<var> is the process.
inline std::string StartGame(const stdfs::path& dir, const std::string& options, const stdfs::path& out,
                             const std::string& var)
{
    return "XDG_CONFIG_HOME=" + Quoted((dir / "config").string()) + " " + Quoted(GRAVETIDE_EXE) + " " + options +
           " > " + Quoted(out.string()) + " 2>&1 &\n" + var + "=$!\n";
}

// Shell lines that stop the online service $service and append its exit
// code to `rc`.
inline std::string StopOnlineService(const stdfs::path& rc)
{
    return "kill -TERM $service; wait $service; echo $? >> " + Quoted(rc.string()) + "\n";
}

// Writes the walk's shell script into `dir` and runs it; empty when it
// ran to its end, else what the shell said.
inline std::string RunWalkScript(const stdfs::path& dir, const std::string& script)
{
    std::ofstream(dir / "online_walk.sh") << script;
    const std::string command = "bash " + Quoted((dir / "online_walk.sh").string()) + " 2> " +
                                Quoted((dir / "online_walk_errors.txt").string());
    if (std::system(command.c_str()) == 0) return {};
    const std::string said = ReadText(dir / "online_walk_errors.txt");
    return said.empty() ? std::string("the walk's script failed") : said;
}

// Shell lines that wait up to `tenths` tenths of a second for the game
// $<var>, kill it if it still runs, and append its exit code to `rc`.
inline std::string AwaitGame(const std::string& var, int tenths, const stdfs::path& rc)
{
    return "for i in $(seq " + std::to_string(tenths) + "); do kill -0 $" + var +
           " 2>/dev/null || break; sleep 0.1; done\n" + "kill -0 $" + var + " 2>/dev/null && kill -KILL $" + var +
           "\n" + "wait $" + var + "; echo $? >> " + Quoted(rc.string()) + "\n";
}

#if defined(GRAVETIDE_ONLINE_PROGRAM) && defined(GRAVETIDE_RELAY_PROGRAM)
// The relay and the online service of a host-and-joiner walk: free
// loopback ports, their data and output in the host's folder, and the
// shell prelude that adds the walk's accounts, starts both before the
// games, waits until both listen and stops them when the script ends.
struct RelayAndService {
    explicit RelayAndService(const stdfs::path& hostFolder)
        : relayPort(FreeLoopbackUdpPort()), servicePort(FreeLoopbackUdpPort()), folder(hostFolder)
    {}
    bool HasPorts() const { return relayPort != 0 && servicePort != 0; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(servicePort); }
    std::string Log() const { return ReadText(ServiceOut()) + ReadText(folder / "service_log.txt"); }
    // `accounts`: each account's name and the folder of its "<name>.pw";
    // `serviceOptions` go to the service after its port and relay.
    std::string Prelude(const std::vector<std::pair<std::string, stdfs::path>>& accounts,
                        const std::string& serviceOptions = std::string()) const
    {
        const std::string data = Quoted((folder / "online").string());
        const std::string relayOut = Quoted((folder / "relay_output.txt").string());
        std::ostringstream lines;
        for (const auto& [name, pwFolder] : accounts) {
            lines << Quoted(GRAVETIDE_ONLINE_PROGRAM) << " --data " << data << " --add-account " << name
                  << " --password-file " << Quoted((pwFolder / (name + ".pw")).string())
                  << " --pbkdf2-iterations 1000 2>> " << Quoted((folder / "add_accounts.txt").string())
                  << " || exit 97\n";
        }
        lines << Quoted(GRAVETIDE_RELAY_PROGRAM) << " " << relayPort << " > " << relayOut << " 2>&1 &\nrelay=$!\n"
              << Quoted(GRAVETIDE_ONLINE_PROGRAM) << " --data " << data << " --port " << servicePort
              << " --relay 127.0.0.1:" << relayPort << (serviceOptions.empty() ? "" : " ") << serviceOptions
              << " < /dev/null > " << Quoted(ServiceOut().string()) << " 2> "
              << Quoted((folder / "service_log.txt").string()) << " &\nservice=$!\n"
              << "trap 'kill $relay $service 2>/dev/null; wait $relay $service 2>/dev/null' EXIT\n"
              << "for i in $(seq 100); do grep -q listening " << relayOut << " 2>/dev/null && grep -q "
              << "listening " << Quoted(ServiceOut().string()) << " 2>/dev/null && break; sleep 0.1; done\n";
        return lines.str();
    }
    stdfs::path ServiceOut() const { return folder / "service_output.txt"; }

    int relayPort;
    int servicePort;
    stdfs::path folder;
};
#endif

} // namespace two_games

#endif
