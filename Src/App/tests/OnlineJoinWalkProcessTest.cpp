// A new player joins an online game by the menus: the relay program and the
// online service beside it, a host account made beforehand whose game runs
// scripts/online_lobby.lua (it has the service host a game with a
// password), and a second game, without profiles, replaying
// input/online_join_walk.txt: it makes an account, finds the host's game in
// the lobby's game list, joins it by its password through the service's
// admission and the relay, plays it to its end and sees the post-game
// summary with the statistics uploaded, which the service counts; back in
// the online lobby the player's own statistics count the game. The host's
// side falls first: its game ends with that defeat, and it leaves at once,
// played to its end.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/TestSupport/LoopbackPort.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM) && \
    defined(GRAVETIDE_RELAY_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using namespace two_games;

constexpr const char* kJoinWalkGamePassword = "river crossing";

TEST(OnlineJoinWalkProcess, ANewPlayerJoinsAGameByItsPasswordPlaysItToItsEndAndTheServiceCountsIt)
{
    GameProcess host;
    GameProcess joiner;
    const int port = FreeLoopbackUdpPort();
    const RelayAndService servers(host.Folder());
    ASSERT_NE(port, 0);
    ASSERT_TRUE(servers.HasPorts());
    std::ofstream(host.Folder() / "walker.pw") << "the walker's phrase\n";
    const std::string service = servers.Address();
    const std::string prelude = servers.Prelude({{"walker", host.Folder()}}, "--pbkdf2-iterations 1000");
    const auto [hosted, joined] = RunHostAndJoiner(host,
                                                   {"-dev",
                                                    "-novsync",
                                                    "-port",
                                                    std::to_string(port),
                                                    "-onlineService",
                                                    service,
                                                    "-onlineAccount",
                                                    "walker",
                                                    "-onlinePasswordFile",
                                                    "walker.pw",
                                                    "-onlineRole",
                                                    "host",
                                                    "-onlineOpponent",
                                                    "Newcomer",
                                                    "-onlineWaitSeconds",
                                                    "120",
                                                    "-matchpassword",
                                                    kJoinWalkGamePassword,
                                                    "-Init",
                                                    "scripts/online_lobby.lua"},
                                                   joiner,
                                                   {"-nogtool", "-dev", "-forceactive", "-novsync", "-onlineService",
                                                    service, "-input", "input/online_join_walk.txt"},
                                                   180, "", prelude);
    const std::string serviceLog = servers.Log();
    const std::string both =
        hosted.output + "\n---- the joiner:\n" + joined.output + "\n---- the service:\n" + serviceLog;
    EXPECT_EQ(joined.exitCode, 0) << both;
    EXPECT_EQ(hosted.exitCode, 0) << both;
    EXPECT_TRUE(hosted.HasLine("GAME -- Ending mission (Defeat)")) << hosted.output;
    EXPECT_TRUE(ReplayedWholeInputFile(joined, "input/online_join_walk.txt")) << both;
    const std::string road[] = {
        "'GameSpyJoinMenu/lstBoxGames/0/lblGameName' shown",
        "'EnterPasswordBox/btnOK' shown",
        "Lobby - The service admits this machine to match ",
        "'GameSpyGameSetup/lstBoxPlayers/1/chkReady' shown",
        "LOBBY -- Statistics of match ",
        "GAME -- Ending mission (Game over)",
        "'PostGameSummaryScreen/txtGamespyStats' shown",
        // Back in the online lobby: the player's statistics count the game.
        "'GamespyLobby/lstPlayers/0/btnPlayerStats' shown",
        "FE -- Statistics of 'Newcomer': 1 games, 0 wins, 0 draws",
        "'GamespyLobby/btnExit' shown",
        "GAME -- Shutdown quit",
    };
    EXPECT_EQ(joined.FirstOutOfOrder(road), "") << both;
    EXPECT_TRUE(LinesStartingWith(joined, "GAME -- Sync error").empty()) << joined.output;
    // The host marked the match started, so the service counted both
    // players' reports of it.
    const std::string matchLine = "SFE -- Online: the service hosts match ";
    const std::vector<std::string> hostedLines = LinesStartingWith(hosted, matchLine);
    ASSERT_EQ(hostedLines.size(), 1u) << hosted.output;
    const std::string match =
        hostedLines[0].substr(matchLine.size(), hostedLines[0].find(' ', matchLine.size()) - matchLine.size());
    EXPECT_NE(serviceLog.find("ONLINE -- match " + match + " counted from 2 of 2 reports"), std::string::npos)
        << serviceLog;
    // The password went to the service and the host, never into a log.
    EXPECT_EQ(both.find(kJoinWalkGamePassword), std::string::npos) << both;
}

} // namespace

#endif
