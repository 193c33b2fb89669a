// The headless online walk as the README gives it: the online service
// program on loopback with a fresh store and one account made beforehand
// ("watcher"), and two games running scripts/online_login.lua against it in
// turn. The first ("walker", made at its first login) logs in with its
// password from a file, selects its profile, stores the profile's metadata,
// finds the watcher by name and by ID, holds a long poll until the service
// queues a notification from its standard input, logs out and quits; the
// second logs in as the watcher, finds the walker and reads the metadata
// the walker stored, and logs out.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

constexpr const char* kPassword = "walker's pass phrase 7";
constexpr const char* kWatcherPassword = "the watcher's other phrase";

TEST(OnlineLoginProcess, TwoPlayersSelectTheirProfilesFindEachOtherAndTheSecondSeesTheFirstsMetadata)
{
    GameProcess game;
    const stdfs::path dir = game.Folder();
    std::ofstream(dir / "walker.pw") << kPassword << "\n";
    std::ofstream(dir / "watcher.pw") << kWatcherPassword << "\n";
    const stdfs::path watcherOut = dir / "watcher_output.txt";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path gameOut = dir / "game_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    const stdfs::path commands = dir / "service_input";
    // The service reads its commands from a pipe the script holds open; the
    // game gets the port the service printed, and the notification goes in
    // once the game says it polls.
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n"
           << kNoExitLeakScan << "\n"
           << "mkfifo " << Quoted(commands.string()) << " || exit 98\n"
           << Quoted(GRAVETIDE_ONLINE_PROGRAM)
           << " --data online --add-account watcher --password-file watcher.pw --pbkdf2-iterations 1000"
              " 2> add_account.txt || exit 97\n"
           << two_games::StartOnlineService(
                  GRAVETIDE_ONLINE_PROGRAM, "--data online --port 0 --create-accounts-on-login --poll-hold 20",
                  serviceOut, serviceErr, commands.string(), "exec 3> " + Quoted(commands.string()) + "\n")
           << two_games::StartGame(dir,
                                   "-dev -novsync -onlineService http://127.0.0.1:$port -onlinePasswordFile walker.pw"
                                   " -onlineMetadata 'banner=ember red' -onlineOther watcher"
                                   " -Init scripts/online_login.lua",
                                   gameOut, "game")
           << "for i in $(seq 900); do grep -q '^SFE -- Online: polling' " << Quoted(gameOut.string())
           << " && break; kill -0 $game 2>/dev/null || break; sleep 0.1; done\n"
           << "echo 'notify walker 7 hello from the service' >&3\n"
           << two_games::AwaitGame("game", 900, rc)
           << two_games::StartGame(dir,
                                   "-dev -novsync -onlineService http://127.0.0.1:$port -onlineAccount watcher"
                                   " -onlinePasswordFile watcher.pw -onlineOther walker -onlinePollSeconds 0"
                                   " -Init scripts/online_login.lua",
                                   watcherOut, "watcher")
           << two_games::AwaitGame("watcher", 900, rc) << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    int gameCode = -1, watcherCode = -1, serviceCode = -1;
    std::ifstream(rc) >> gameCode >> watcherCode >> serviceCode;
    GameRun run;
    run.output = ReadText(gameOut);
    GameRun watcher;
    watcher.output = ReadText(watcherOut);
    const std::string service = ReadText(serviceErr);
    const std::string both = run.output + "\n---- the watcher:\n" + watcher.output + "\n---- the service:\n" +
                             ReadText(serviceOut) + service;
    EXPECT_EQ(gameCode, 0) << both;
    EXPECT_EQ(watcherCode, 0) << both;
    EXPECT_EQ(serviceCode, 0) << both;
    // The watcher's account was made first: its profile ID is 1.
    const std::array<std::string, 11> steps = {
        "SFE -- Online: logging in as 'walker'\n",
        "SFE -- Online: logged in as 'walker'\n",
        "SFE -- Online: selected profile 'walker'\n",
        "SFE -- Online: profile metadata set\n",
        "SFE -- Online: profile 'watcher' has ID 1\n",
        "SFE -- Online: profile 1 is 'watcher'\n",
        "SFE -- Online: profile 1 carries ''\n",
        "SFE -- Online: polling\n",
        "SFE -- Online: notification received: [1,\"ExtensionMessage\",2,[7,\"hello from the service\"]]\n",
        "SFE -- Online: logged out\n",
        "SFE -- the script quits (scripts/online_login.lua)\n",
    };
    EXPECT_EQ(run.FirstOutOfOrder(steps), "") << both;
    const std::array<std::string, 7> watcherSteps = {
        "SFE -- Online: logged in as 'watcher'\n",
        "SFE -- Online: selected profile 'watcher'\n",
        "SFE -- Online: profile 'walker' has ID 2\n",
        "SFE -- Online: profile 2 is 'walker'\n",
        "SFE -- Online: profile 2 carries 'banner=ember red'\n",
        "SFE -- Online: logged out\n",
        "SFE -- the script quits (scripts/online_login.lua)\n",
    };
    EXPECT_EQ(watcher.FirstOutOfOrder(watcherSteps), "") << both;
    EXPECT_NE(ReadText(serviceOut).find("notified walker\n"), std::string::npos) << both;
    for (const char* line : {"account 'walker' made at its first login", "login of account 'walker' from 127.0.0.1",
                             "queued ExtensionMessage 1 for account 'walker'", "logout of account 'walker'"}) {
        EXPECT_NE(service.find(line), std::string::npos) << line << "\n" << both;
    }
    // No session read follows a logout.
    EXPECT_EQ(service.find("no live session"), std::string::npos) << both;
    // The passwords stay in their files.
    EXPECT_EQ(both.find(kPassword), std::string::npos) << both;
    EXPECT_EQ(both.find(kWatcherPassword), std::string::npos) << both;
}

} // namespace

#endif
