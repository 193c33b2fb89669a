// Two games meet in the internet lobby: the relay program and the online
// service beside it, two accounts made beforehand, and two games running
// scripts/online_lobby.lua. Both log in and enter the lobby's room; the
// host has the service host a game, the joiner finds it in the lobby's
// game list with the options and win conditions the host advertised, is
// admitted and joins through the relay; both play the game to its end and
// report it, and then each one's statistics handler shows both players'
// records.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/LoopbackPort.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM) && \
    defined(GRAVETIDE_RELAY_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using namespace two_games;

// What follows `prefix` on the run's one line that starts with it; empty
// without exactly one such line.
std::string LobbyWalkRest(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> lines = LinesStartingWith(run, prefix);
    return lines.size() == 1 ? lines[0].substr(prefix.size()) : std::string();
}

TEST(OnlineLobbyProcess, TwoPlayersMeetInTheLobbyPlayOneGameAndSeeBothRecords)
{
    GameProcess host;
    GameProcess joiner;
    const int port = FreeLoopbackUdpPort();
    const RelayAndService servers(host.Folder());
    ASSERT_NE(port, 0);
    ASSERT_TRUE(servers.HasPorts());
    std::ofstream(host.Folder() / "walker.pw") << "the walker's phrase\n";
    std::ofstream(joiner.Folder() / "watcher.pw") << "the watcher's phrase\n";
    const std::string service = servers.Address();
    const std::string prelude = servers.Prelude({{"walker", host.Folder()}, {"watcher", joiner.Folder()}});
    const auto [hosted, joined] = RunHostAndJoiner(
        host,
        {"-dev", "-novsync", "-port", std::to_string(port), "-onlineService", service, "-onlineAccount", "walker",
         "-onlinePasswordFile", "walker.pw", "-onlineRole", "host", "-onlineOpponent", "watcher", "-Init",
         "scripts/online_lobby.lua"},
        joiner,
        {"-dev", "-novsync", "-onlineService", service, "-onlineAccount", "watcher", "-onlinePasswordFile",
         "watcher.pw", "-onlineRole", "join", "-onlineOpponent", "walker", "-Init", "scripts/online_lobby.lua"},
        180, "", prelude);
    const std::string both =
        hosted.output + "\n---- the joiner:\n" + joined.output + "\n---- the service:\n" + servers.Log();
    ASSERT_EQ(hosted.exitCode, 0) << both;
    ASSERT_EQ(joined.exitCode, 0) << both;
    for (const GameRun* run : {&hosted, &joined}) {
        EXPECT_TRUE(run->HasLine("SFE -- Lobby: entered room 1")) << run->output;
        EXPECT_TRUE(run->HasLine("GAME -- Ending mission (Game over)")) << run->output;
        EXPECT_TRUE(LinesStartingWith(*run, "GAME -- Sync error").empty()) << run->output;
    }
    EXPECT_TRUE(hosted.HasLine("SFE -- Lobby: in the internet lobby as 'walker'")) << hosted.output;
    EXPECT_TRUE(joined.HasLine("SFE -- Lobby: in the internet lobby as 'watcher'")) << joined.output;

    // The joiner's game list shows the options the host advertised.
    std::string match;
    {
        const std::string hostedLine = LobbyWalkRest(hosted, "SFE -- Online: the service hosts match ");
        match = hostedLine.substr(0, hostedLine.find(' '));
    }
    ASSERT_FALSE(match.empty()) << hosted.output;
    const std::string advertised = LobbyWalkRest(hosted, "SFE -- Online: match " + match + " advertises ");
    EXPECT_EQ(advertised.rfind("options ", 0), 0u) << hosted.output;
    EXPECT_EQ(advertised.find("options none"), std::string::npos) << hosted.output;
    EXPECT_EQ(LobbyWalkRest(joined, "SFE -- Lobby: game 'Four Rivers in the lobby' on 'zubr_four_rivers', 1 of 4 "
                                    "places taken, "),
              advertised)
        << joined.output;
    EXPECT_EQ(LinesStartingWith(joined, "SFE -- Online: the service admits this machine to match " + match).size(), 1u)
        << joined.output;
    EXPECT_EQ(LinesStartingWith(joined, "GAME -- Game over: player "),
              LinesStartingWith(hosted, "GAME -- Game over: player "));

    // The host marked the match started, so the service counted both
    // players' reports of it.
    EXPECT_TRUE(hosted.HasLine("SFE -- Online: match " + match + " now in state 1")) << hosted.output;
    const std::string serviceLog = servers.Log();
    EXPECT_NE(serviceLog.find("ONLINE -- match " + match + " counted from 2 of 2 reports"), std::string::npos)
        << serviceLog;

    // Afterwards both see both records through the statistics handler.
    for (const GameRun* run : {&hosted, &joined}) {
        for (const char* name : {"walker", "watcher"}) {
            bool seen = false;
            for (const std::string& line : LinesStartingWith(*run, "SFE -- Lobby: statistics of ")) {
                seen = seen || line.find(std::string(" '") + name + "': rating ") != std::string::npos;
            }
            EXPECT_TRUE(seen) << name << "\n" << run->output;
        }
    }
}

} // namespace

#endif
