// A started match observed through the online service program and its
// relay on loopback: two accounts made beforehand and two games running
// scripts/observe.lua. The host advertises a match and marks it started;
// the observer finds it among the started matches, is admitted by the
// service as its observer and brings the relay up, then stops where the
// party service would host its observer session (not there yet) and says
// so; the test then lets the host leave.
#include <gtest/gtest.h>

#include "Engine/TestSupport/LoopbackPort.h"
#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM) && \
    defined(GRAVETIDE_RELAY_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

// The test puts the whole run into one shell script and judges it afterwards from the files the
// script leaves. The order carries the meaning: the host must report state 1 before the observer
// starts, and it gets its `notify` only after the observer has exited, so the match stays up while
// it is being looked for.
TEST(OnlineObserveProcess, AnObserverFindsTheStartedMatchAndTheServiceAdmitsItThroughTheRelay)
{
    GameProcess game;
    const stdfs::path dir = game.Folder();
    std::ofstream(dir / "walker.pw") << "the walker's phrase\n";
    std::ofstream(dir / "rook.pw") << "the rook's phrase\n";
    // The port is chosen before anything runs because the same number goes to the relay's command
    // line, the service's `--relay` option and the log line expected of the observer.
    const int relayPort = FreeLoopbackUdpPort();
    ASSERT_NE(relayPort, 0);
    const std::string relay = "127.0.0.1:" + std::to_string(relayPort);
    const stdfs::path relayOut = dir / "relay_output.txt";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path hostOut = dir / "host_output.txt";
    const stdfs::path observerOut = dir / "observer_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    const stdfs::path commands = dir / "service_input";
    // `$port` stays literal here and is expanded by the shell, so these options work only in a
    // game started after the service. The account name also names the password file: `rook` reads
    // `rook.pw`.
    auto options = [](const char* account, const char* role) {
        return std::string("-dev -novsync -onlineService http://127.0.0.1:$port -onlineAccount ") + account +
               " -onlinePasswordFile " + account + ".pw -onlineRole " + role + " -Init scripts/observe.lua";
    };
    // The wait for the host makes up to 900 tries 0.1 seconds apart, about 90 seconds, and ends
    // early once `kill -0` finds the host gone.
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n"
           << kNoExitLeakScan << "\n"
           << "mkfifo " << Quoted(commands.string()) << " || exit 98\n";
    // Both accounts must exist before the games log in, since this service is started without
    // `--create-accounts-on-login`.
    for (const char* account : {"walker", "rook"}) {
        script << two_games::AddOnlineAccount(GRAVETIDE_ONLINE_PROGRAM, account);
    }
    // The relay runs until the script ends (the trap stops it).
    script << Quoted(GRAVETIDE_RELAY_PROGRAM) << " " << relayPort << " > " << Quoted(relayOut.string())
           << " 2>&1 &\nrelay=$!\ntrap 'kill $relay 2>/dev/null; wait $relay 2>/dev/null' EXIT\n"
           << "for i in $(seq 100); do grep -q listening " << Quoted(relayOut.string())
           << " 2>/dev/null && break; sleep 0.1; done\n"
           << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM, "--data online --port 0 --relay " + relay,
                                            serviceOut, serviceErr, commands.string(),
                                            "exec 3> " + Quoted(commands.string()) + "\n")
           << two_games::StartGame(dir, options("walker", "host"), hostOut, "host")
           << "for i in $(seq 900); do grep -q 'now in state 1' " << Quoted(hostOut.string())
           << " && break; kill -0 $host 2>/dev/null || break; sleep 0.1; done\n"
           << two_games::StartGame(dir, options("rook", "observer"), observerOut, "observer")
           << two_games::AwaitGame("observer", 900, rc) << "echo 'notify walker 1 done' >&3\n"
           << two_games::AwaitGame("host", 900, rc) << "exec 3>&-\n"
           << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    int observerCode = -1, hostCode = -1, serviceCode = -1;
    // The codes are read in the order the script awaits the programs: observer, host, service. One
    // missing from the file leaves its variable at -1, which fails the checks below.
    std::ifstream(rc) >> observerCode >> hostCode >> serviceCode;
    GameRun host;
    host.output = ReadText(hostOut);
    GameRun observer;
    observer.output = ReadText(observerOut);
    const std::string all = host.output + "\n---- the observer:\n" + observer.output + "\n---- the service:\n" +
                            ReadText(serviceOut) + ReadText(serviceErr);
    EXPECT_EQ(observerCode, 0) << all;
    EXPECT_EQ(hostCode, 0) << all;
    EXPECT_EQ(serviceCode, 0) << all;

    // The match number is known only from the host's log. The match results point into
    // `host.output`, so that string must stay unchanged until `id` has its copy.
    std::smatch advertised;
    ASSERT_TRUE(std::regex_search(host.output, advertised, std::regex("advertised match ([0-9]+) "))) << all;
    const std::string id = advertised[1];
    // The notification entry stops before the message body, so any notification satisfies it; the
    // newline after `state 1` keeps a state such as 10 from matching.
    const std::array<std::string, 4> hostSteps = {
        "SFE -- Online: match " + id + " now in state 1\n",
        "SFE -- Online: notification received: ",
        "SFE -- Online: left match " + id + "\n",
        "SFE -- Online: logged out\n",
    };
    EXPECT_EQ(host.FirstOutOfOrder(hostSteps), "") << all;
    // The observer's options never name the relay, so finding its address in this log shows that
    // it came by way of the service.
    const std::array<std::string, 6> observerSteps = {
        "SFE -- Online: selected profile 'rook'\n",
        "SFE -- Online: match " + id + " 'Observed match' has started: asking the service to observe it\n",
        "SFE -- Online: the service lets this machine observe match " + id + " through the relay at " + relay + "\n",
        "SFE -- Online: observing match " + id + " stops at its observer session: no party session hosts one yet\n",
        "SFE -- Online: logged out\n",
        "SFE -- the script quits (scripts/observe.lua)\n",
    };
    EXPECT_EQ(observer.FirstOutOfOrder(observerSteps), "") << all;
}

} // namespace

#endif
