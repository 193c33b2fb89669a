// A game of two a side found by automatch among four games, through the
// online service program and its relay on loopback: four accounts made
// beforehand, and four games running scripts/online_automatch.lua. Each
// searches a match of two a side for a party of its own player; the
// service pairs the four searches and names one host, which hosts the
// match; the other three join it, all are readied, the host starts the
// match and hosts the game's lobby on it, and the four play the game to
// its end in lockstep through the relay.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/GameRecordings.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/TestSupport/LoopbackPort.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM) && \
    defined(GRAVETIDE_RELAY_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

constexpr std::array<const char*, 4> kAutomatchAccounts = {"walker", "rook", "crow", "wren"};

// The lines of a run that start with `prefix`, in order.
std::vector<std::string> AutomatchLinesStarting(const GameRun& run, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

struct AutomatchWalk {
    std::array<GameRun, 4> games;
    std::array<int, 4> codes = {-1, -1, -1, -1};
    int serviceCode = -1;
    std::string all;
};

// The games' walk: the first `players` accounts' games started at once,
// each with its own account and `extra` options.
AutomatchWalk RunAutomatchWalk(const GameProcess& game, size_t players = 4, const std::string& extra = "")
{
    AutomatchWalk walk;
    const stdfs::path dir = game.Folder();
    const int relayPort = FreeLoopbackUdpPort();
    EXPECT_NE(relayPort, 0);
    for (const char* account : kAutomatchAccounts) {
        std::ofstream(dir / (std::string(account) + ".pw")) << "the " << account << "'s phrase\n";
    }
    std::ofstream(dir / "automatch.pw") << "the automatch's own phrase\n";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path relayOut = dir / "relay_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n" << kNoExitLeakScan << "\n";
    for (const char* account : kAutomatchAccounts) {
        script << two_games::AddOnlineAccount(GRAVETIDE_ONLINE_PROGRAM, account);
    }
    script << Quoted(GRAVETIDE_RELAY_PROGRAM) << " " << relayPort << " > " << Quoted(relayOut.string())
           << " 2>&1 &\nrelay=$!\n"
           << "trap 'kill $relay 2>/dev/null; wait $relay 2>/dev/null' EXIT\n"
           << "for i in $(seq 100); do grep -q listening " << Quoted(relayOut.string())
           << " 2>/dev/null && break; sleep 0.1; done\n"
           << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM,
                                            "--data online --port 0 --relay 127.0.0.1:" + std::to_string(relayPort) +
                                                " --automatch-password-file automatch.pw"
                                                " --automatch-maps zubr_four_rivers",
                                            serviceOut, serviceErr);
    for (size_t i = 0; i < players; ++i) {
        const std::string account = kAutomatchAccounts[i];
        script << two_games::StartGame(dir,
                                       "-dev -novsync -onlineService http://127.0.0.1:$port -onlineAccount " + account +
                                           " -onlinePasswordFile " + account +
                                           ".pw -Init scripts/online_automatch.lua" + extra,
                                       dir / (account + "_output.txt"), "game" + std::to_string(i));
    }
    for (size_t i = 0; i < players; ++i) {
        script << two_games::AwaitGame("game" + std::to_string(i), 3000, rc);
    }
    script << two_games::StopOnlineService(rc);
    EXPECT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    std::ifstream codes(rc);
    for (size_t i = 0; i < players; ++i) codes >> walk.codes[i];
    codes >> walk.serviceCode;
    for (size_t i = 0; i < players; ++i) {
        walk.games[i].output = ReadText(dir / (std::string(kAutomatchAccounts[i]) + "_output.txt"));
        walk.all += "---- " + std::string(kAutomatchAccounts[i]) + ":\n" + walk.games[i].output + "\n";
    }
    walk.all += "---- the service:\n" + ReadText(serviceOut) + ReadText(serviceErr) + "\n---- the relay:\n" +
                ReadText(relayOut);
    return walk;
}

TEST(OnlineAutomatchProcess, FourPlayersFoundByAutomatchPlayTwoASideToTheSameEnd)
{
    GameProcess game;
    const AutomatchWalk walk = RunAutomatchWalk(game);
    const std::string& all = walk.all;
    for (int code : walk.codes) {
        ASSERT_EQ(code, 0) << all;
    }
    EXPECT_EQ(walk.serviceCode, 0) << all;

    // One hosts, three join, and all see the same match of four on the
    // service's map, two a side.
    int hosting = 0;
    std::string matchLine;
    std::vector<std::string> seats;
    for (const GameRun& run : walk.games) {
        std::smatch found;
        ASSERT_TRUE(std::regex_search(run.output, found,
                                      std::regex("SFE -- Online: automatch match ([0-9]+) on 'zubr_four_rivers' "
                                                 "seats 4 players \\((hosting|joined)\\)")))
            << all;
        hosting += found[2] == "hosting";
        if (matchLine.empty()) matchLine = found[1];
        EXPECT_EQ(found[1], matchLine) << all;
        const std::vector<std::string> slots = AutomatchLinesStarting(run, "SFE -- Online: automatch slot ");
        if (seats.empty()) seats = slots;
        EXPECT_EQ(slots, seats) << all;
    }
    EXPECT_EQ(hosting, 1) << all;
    ASSERT_EQ(seats.size(), 4u) << all;
    int teamOne = 0;
    for (const std::string& seat : seats) teamOne += seat.back() == '1';
    EXPECT_EQ(teamOne, 2) << all;

    // All four played to the game's end in lockstep and saw the same end.
    const std::vector<std::string> ends = AutomatchLinesStarting(walk.games[0], "GAME -- Game over: player ");
    EXPECT_FALSE(ends.empty()) << all;
    for (const GameRun& run : walk.games) {
        EXPECT_TRUE(run.HasLine("GAME -- Ending mission (Game over)")) << all;
        EXPECT_EQ(run.output.find("GAME -- Sync error"), std::string::npos) << all;
        EXPECT_EQ(AutomatchLinesStarting(run, "GAME -- Game over: player "), ends) << all;
    }
    const std::vector<stdfs::path> kept = KeptRecordings(game);
    ASSERT_EQ(kept.size(), 4u) << all;
    const auto first = RecordedChecksums(kept[0]);
    EXPECT_FALSE(first.empty());
    for (const stdfs::path& recording : kept) {
        EXPECT_EQ(RecordedChecksums(recording), first) << recording;
    }
}

// A search stopped before anyone else searches leaves the automatch idle,
// and the player logs out and quits without a game.
TEST(OnlineAutomatchProcess, AStoppedSearchEndsWithoutAMatch)
{
    GameProcess game;
    const AutomatchWalk walk = RunAutomatchWalk(game, 1, " -onlineAutomatchStop 1");
    const std::string& all = walk.all;
    EXPECT_EQ(walk.codes[0], 0) << all;
    EXPECT_EQ(walk.serviceCode, 0) << all;
    const GameRun& run = walk.games[0];
    EXPECT_TRUE(std::regex_search(run.output, std::regex("SFE -- Online: automatch poll [0-9]+ searches for match "
                                                         "type 2")))
        << all;
    EXPECT_TRUE(run.HasLine("SFE -- Online: the automatch stopped")) << all;
    EXPECT_EQ(run.output.find("SFE -- Online: automatch match "), std::string::npos) << all;
    EXPECT_EQ(run.output.find("GAME -- Beginning multi-player mission"), std::string::npos) << all;
}

} // namespace

#endif
