// A party match between two games through the online service program and
// its relay on loopback: two accounts made beforehand, and two games
// running scripts/online_party.lua: the host hosts a party match through
// the party service, the joiner finds it and joins through the party
// service, the host's slot manager seats it, and both trace the same
// seating: the host in its slot on the host's station, the joiner in the
// other on its own. Then the host renames the match, both are ready and
// the host starts the match, each change reaching the joiner. With
// "-onlinePartyGame 1" both then play the game to its end over the party's
// session and record the same frames.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/GameRecordings.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Engine/TestSupport/LoopbackPort.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM) && \
    defined(GRAVETIDE_RELAY_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

// The "party slot" lines of a run, in order.
std::vector<std::string> PartySlotLines(const GameRun& run)
{
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("SFE -- Online: party slot ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The "GAME -- Game over: player ..." lines of a run, in order.
std::vector<std::string> GameOverLines(const GameRun& run)
{
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("GAME -- Game over: player ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The two games' walk through the service and its relay: the host and
// the joiner each with `extra` options; their outputs, exit codes and
// everything the servers said.
struct PartyWalk {
    GameRun host;
    GameRun joiner;
    GameRun second; // the second joiner of a match of three
    int hostCode = -1;
    int joinCode = -1;
    int secondCode = -1;
    int serviceCode = -1;
    std::string all;
};

// With `players` 3 a second joiner ("crow") comes; with `killHost` the
// host is killed (SIGKILL) a few seconds into the game.
PartyWalk RunPartyWalk(const GameProcess& game, const std::string& extra, int players = 2, bool killHost = false)
{
    PartyWalk walk;
    const stdfs::path dir = game.Folder();
    const int relayPort = FreeLoopbackUdpPort();
    EXPECT_NE(relayPort, 0);
    std::ofstream(dir / "walker.pw") << "the walker's phrase\n";
    std::ofstream(dir / "rook.pw") << "the rook's phrase\n";
    std::ofstream(dir / "crow.pw") << "the crow's phrase\n";
    const stdfs::path secondOut = dir / "second_output.txt";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path relayOut = dir / "relay_output.txt";
    const stdfs::path hostOut = dir / "host_output.txt";
    const stdfs::path joinOut = dir / "join_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    const std::string all = extra + " -onlinePartyPlayers " + std::to_string(players);
    auto options = [&all](const char* account, const char* role) {
        return std::string("-dev -novsync -onlineService http://127.0.0.1:$port -onlineAccount ") + account +
               " -onlinePasswordFile " + account + ".pw -onlineRole " + role + " -Init scripts/online_party.lua" + all;
    };
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n" << kNoExitLeakScan << "\n";
    for (const char* account : {"walker", "rook", "crow"}) {
        script << two_games::AddOnlineAccount(GRAVETIDE_ONLINE_PROGRAM, account);
    }
    script << Quoted(GRAVETIDE_RELAY_PROGRAM) << " " << relayPort << " > " << Quoted(relayOut.string())
           << " 2>&1 &\nrelay=$!\n"
           << "trap 'kill $relay 2>/dev/null; wait $relay 2>/dev/null' EXIT\n"
           << "for i in $(seq 100); do grep -q listening " << Quoted(relayOut.string())
           << " 2>/dev/null && break; sleep 0.1; done\n"
           << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM,
                                            "--data online --port 0 --relay 127.0.0.1:" + std::to_string(relayPort) +
                                                (killHost ? " --count-after 1" : ""),
                                            serviceOut, serviceErr)
           << two_games::StartGame(dir, options("walker", "host"), hostOut, "host")
           << "for i in $(seq 900); do grep -q 'party service hosts match' " << Quoted(hostOut.string())
           << " && break; kill -0 $host 2>/dev/null || break; sleep 0.1; done\n"
           << two_games::StartGame(dir, options("rook", "join"), joinOut, "join");
    if (players > 2) script << two_games::StartGame(dir, options("crow", "join"), secondOut, "second");
    if (killHost) {
        // Once its game runs and the service holds the match as started.
        script << "for i in $(seq 1200); do grep -q '^GAME -- Starting mission' " << Quoted(hostOut.string())
               << " && grep -q 'advertisement [0-9]* started' " << Quoted(serviceOut.string()) << " "
               << Quoted(serviceErr.string()) << " && break; kill -0 $host 2>/dev/null || break; sleep 0.1; done\n"
               << "kill -KILL $host\n";
    }
    script << two_games::AwaitGame("host", 1200, rc) << two_games::AwaitGame("join", 1200, rc);
    if (players > 2) script << two_games::AwaitGame("second", 1200, rc);
    // A match a player never reports is counted once the wait is over.
    if (killHost) {
        script << "for i in $(seq 50); do grep -q 'counted from' " << Quoted(serviceOut.string()) << " "
               << Quoted(serviceErr.string()) << " && break; sleep 0.1; done\n";
    }
    script << two_games::StopOnlineService(rc);
    EXPECT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    std::ifstream codes(rc);
    codes >> walk.hostCode >> walk.joinCode;
    if (players > 2) codes >> walk.secondCode;
    codes >> walk.serviceCode;
    walk.host.output = ReadText(hostOut);
    walk.joiner.output = ReadText(joinOut);
    walk.second.output = players > 2 ? ReadText(secondOut) : std::string();
    walk.all = walk.host.output + "\n---- the joiner:\n" + walk.joiner.output + "\n---- the second joiner:\n" +
               walk.second.output + "\n---- the service:\n" + ReadText(serviceOut) + ReadText(serviceErr) +
               "\n---- the relay:\n" + ReadText(relayOut);
    return walk;
}

TEST(OnlinePartyProcess, TheJoinerIsSeatedByTheHostsSlotManagerAndBothSeeTheSameSlots)
{
    GameProcess game;
    const PartyWalk walk = RunPartyWalk(game, "");
    const GameRun& host = walk.host;
    const GameRun& joiner = walk.joiner;
    const std::string& all = walk.all;
    EXPECT_EQ(walk.hostCode, 0) << all;
    EXPECT_EQ(walk.joinCode, 0) << all;
    EXPECT_EQ(walk.serviceCode, 0) << all;

    std::smatch hosted;
    ASSERT_TRUE(std::regex_search(host.output, hosted, std::regex("party service hosts match ([0-9]+) "))) << all;
    const std::string id = hosted[1];
    EXPECT_TRUE(joiner.HasLine("SFE -- Online: the party service seats this machine in match " + id + " 'Party match'"))
        << all;
    EXPECT_TRUE(host.HasLine("SFE -- Online: party match " + id + " seats 2 players (hosting)")) << all;
    EXPECT_TRUE(joiner.HasLine("SFE -- Online: party match " + id + " seats 2 players (joined)")) << all;
    // Both see the host (profile 1) and the joiner (profile 2) seated, each
    // on a station of its own.
    const std::vector<std::string> slots = PartySlotLines(host);
    ASSERT_EQ(slots.size(), 2u) << all;
    EXPECT_EQ(PartySlotLines(joiner), slots) << all;
    std::smatch first;
    std::smatch second;
    ASSERT_TRUE(std::regex_match(slots[0], first,
                                 std::regex(R"(SFE -- Online: party slot 0: 'walker' \(1\) on station ([0-9]+))")))
        << all;
    ASSERT_TRUE(std::regex_match(slots[1], second,
                                 std::regex(R"(SFE -- Online: party slot 1: 'rook' \(2\) on station ([0-9]+))")))
        << all;
    EXPECT_NE(first[1], second[1]) << all;
    // The host's new name reached the joiner; the host's swap of the two
    // players' slots, and its swap back, reached the joiner; the joiner's
    // ready request reached the host, whose match info then showed both
    // ready at both; the host's start reached the joiner.
    for (const auto& [run, role, swappedTo, back] :
         {std::tuple{&host, "hosting", "1", "0"}, std::tuple{&joiner, "joined", "0", "1"}}) {
        EXPECT_TRUE(
            run->HasLine("SFE -- Online: party match " + id + " is now named 'Party match at dusk' (" + role + ")"))
            << all;
        for (const char* slot : {swappedTo, back}) {
            EXPECT_TRUE(run->HasLine("SFE -- Online: party match " + id + ": this machine's player sits in slot " +
                                     slot + " (" + role + ")"))
                << all;
        }
        EXPECT_TRUE(run->HasLine("SFE -- Online: party match " + id + ": all 2 players ready (" + role + ")")) << all;
        EXPECT_TRUE(run->HasLine("SFE -- Online: party match " + id + " started (" + role + ")")) << all;
    }
}

// After the party's start both play the game over the party's session: the
// host's lobby seats the joiner, both play to the game's end in lockstep
// (the party session's host bundling their commands) and record the same
// frames.
TEST(OnlinePartyProcess, BothPlayTheGameToItsEndOverThePartysSession)
{
    GameProcess game;
    const PartyWalk walk = RunPartyWalk(game, " -onlinePartyGame 1");
    const std::string& all = walk.all;
    ASSERT_EQ(walk.hostCode, 0) << all;
    ASSERT_EQ(walk.joinCode, 0) << all;
    EXPECT_EQ(walk.serviceCode, 0) << all;
    for (const GameRun* run : {&walk.host, &walk.joiner}) {
        EXPECT_TRUE(run->HasLine("GAME -- Ending mission (Game over)")) << all;
        EXPECT_EQ(run->output.find("GAME -- Sync error"), std::string::npos) << all;
        // No second session: the match layer never hosted or joined one.
        EXPECT_EQ(run->output.find("goes through the online service's relay"), std::string::npos) << all;
    }
    two_games::ExpectSameRecordings(game, game, "Party host", "Party join");
}

// Three in one party match play the game; the host is killed during it.
// A joiner becomes the party's host, the service's advertisement follows
// it, and the two left (on opposite sides) play the game to its end alike.
TEST(OnlinePartyProcess, AKilledHostsJoinersPlayOnUnderANewHost)
{
    GameProcess game;
    const PartyWalk walk = RunPartyWalk(game, " -onlinePartyGame 1", 3, true);
    const std::string& all = walk.all;
    EXPECT_EQ(walk.hostCode, 137) << all;
    ASSERT_EQ(walk.joinCode, 0) << all;
    ASSERT_EQ(walk.secondCode, 0) << all;
    EXPECT_EQ(walk.serviceCode, 0) << all;
    for (const GameRun* run : {&walk.joiner, &walk.second}) {
        EXPECT_TRUE(run->HasLine("GAME -- Ending mission (Game over)")) << all;
        EXPECT_EQ(run->output.find("GAME -- Sync error"), std::string::npos) << all;
        EXPECT_NE(run->output.find("PartySessionSync: following host "), std::string::npos) << all;
    }
    // The two left saw the same end.
    EXPECT_EQ(GameOverLines(walk.joiner), GameOverLines(walk.second)) << all;
    EXPECT_FALSE(GameOverLines(walk.joiner).empty()) << all;
    // One joiner's party service took the host's part, and the service's
    // advertisement names it as host.
    const std::string migrated = "Hosting has migrated to us";
    EXPECT_NE((walk.joiner.output.find(migrated) != std::string::npos) +
                  (walk.second.output.find(migrated) != std::string::npos),
              0)
        << all;
    // Both reported the match to the service, which keeps their reports
    // and, its wait over, counts the match for all three.
    for (const char* profile : {"2", "3"}) {
        EXPECT_TRUE(
            std::regex_search(all, std::regex(std::string("reporting match [0-9]+: kept from profile ") + profile)))
            << all;
    }
    EXPECT_TRUE(std::regex_search(all, std::regex("match [0-9]+ recorded with 3 players"))) << all;
    EXPECT_TRUE(std::regex_search(all, std::regex("match [0-9]+ counted from 2 of 3 reports"))) << all;
    EXPECT_TRUE(std::regex_search(all, std::regex("/game/party/updateHost \\(session [0-9]+\\): profile [23] hosts "
                                                  "advertisement [0-9]+")))
        << all;
}

} // namespace

#endif
