// Two processes of the real executable play one network game over
// loopback, driven by the sample scripts: scripts/host.lua hosts on a free
// port, scripts/join.lua joins it by address, and both play the game to its
// end in lockstep. Each runs in its own copy of the sample data (or both in
// one, as two terminals in one folder would); a time-out kills both, so a hang fails the test instead of blocking the run. Both
// recordings hold the same frames with the same checksums, and each replays
// to the same winner as the game; a line of chat typed on one machine (its
// input file) shows on both, and the host's player answers the lag dialog
// of a stalled joiner with the pointer (its input file). A join to a port
// where nobody hosts ends with a non-zero code and its reason.
#include "Src/App/tests/GameRecordings.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/LoopbackPort.h"
#include "Src/GameObj/RecordedGame.h"
#include "Src/GameObj/ReplayFile.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

using namespace two_games;

namespace stdfs = std::filesystem;

std::vector<std::string> LinesEndingWith(const GameRun& run, const std::string& suffix)
{
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            lines.push_back(line);
    }
    return lines;
}

// Replays the recording kept under `title` in that run folder; with
// `drawn` false, its frames go undrawn (-norender: no screen updates or
// draws them, 40 % of a replay's time), for a replay whose result alone is
// checked.
GameRun Replay(const GameProcess& game, const std::string& title, bool drawn = true)
{
    std::ofstream(game.Folder() / "replay.lua") << "function SCRIPT_Before() SendConsole('app_fixedframerate(8)') "
                                                << "SetGamePlayback('" << title << "') return true end\n"
                                                << "function SCRIPT_Connect() end\n"
                                                << "function SCRIPT_After() return false end\n";
    std::vector<std::string> options{"-dev", "-novsync"};
    if (!drawn) options.push_back("-norender");
    options.insert(options.end(), {"-Init", "replay.lua"});
    return game.Run(options, false, 120);
}

// Shell lines that wait until both games play their mission (or either
// ended).
std::string WaitUntilBothPlay(const GameProcess& host, const GameProcess& joiner)
{
    std::ostringstream script;
    script << "for i in $(seq 1200); do\n"
           << "  grep -q '^GAME -- Starting mission' " << Quoted(HostOutput(host).string())
           << " 2>/dev/null && grep -q '^GAME -- Starting mission' " << Quoted(JoinOutput(joiner).string())
           << " 2>/dev/null && break\n"
           << "  kill -0 $host 2>/dev/null && kill -0 $join 2>/dev/null || break; sleep 0.1\n"
           << "done\n";
    return script.str();
}

std::vector<std::string> HostOptions(int port)
{
    return {"-dev", "-novsync", "-port", std::to_string(port), "-Init", "scripts/host.lua"};
}

std::vector<std::string> JoinOptions(int port)
{
    return {"-dev", "-novsync", "-joinaddress", "127.0.0.1:" + std::to_string(port), "-Init", "scripts/join.lua"};
}

// The README's two terminals in one run folder: each game records into a
// temporary file of its own and keeps its replay under a name of its own,
// even when both end in the same second.
TEST(NetworkGameProcess, AHostAndAJoinerInOneRunFolderPlayOneGameToItsEndAndBothRecordingsAgree)
{
    GameProcess folder;
    const GameProcess& host = folder;
    const GameProcess& joiner = folder;
    const int port = FreeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const auto [hosted, joined] = RunHostAndJoiner(
        host, {"-dev", "-novsync", "-port", std::to_string(port), "-Init", "scripts/host.lua"}, joiner,
        {"-dev", "-novsync", "-joinaddress", address, "-Init", "scripts/join.lua", "-input", "input/network_chat.txt"},
        150);
    ASSERT_EQ(hosted.exitCode, 0) << hosted.output << "\n---- the joiner:\n" << joined.output;
    ASSERT_EQ(joined.exitCode, 0) << joined.output << "\n---- the host:\n" << hosted.output;
    EXPECT_FALSE(LinesStartingWith(hosted, "SFE -- Hosting 'Four Rivers by address' at ").empty()) << hosted.output;
    EXPECT_TRUE(joined.HasLine("SFE -- Looking for game with ip '" + address + "'")) << joined.output;
    for (const GameRun* run : {&hosted, &joined}) {
        EXPECT_TRUE(run->HasLine("GAME -- Starting mission...")) << run->output;
        EXPECT_TRUE(run->HasLine("GAME -- Ending mission (Game over)")) << run->output;
        EXPECT_TRUE(LinesStartingWith(*run, "GAME -- Sync error").empty()) << run->output;
        EXPECT_TRUE(LinesStartingWith(*run, "GAME -- Data sync error").empty()) << run->output;
        // Every message on the game's channel is one the game reads.
        EXPECT_TRUE(LinesStartingWith(*run, "GameNetMessage::StreamMessageIn - Error reading").empty()) << run->output;
    }
    // The line the joiner typed shows in both machines' chat, once each
    // (the joiner names itself by its profile, the host by its seat).
    auto typed = [](const GameRun& run) {
        std::vector<std::string> lines;
        for (const std::string& line : LinesStartingWith(run, "GAME -- Chat line: ")) {
            if (line.ends_with(": gl hf")) lines.push_back(line);
        }
        return lines;
    };
    EXPECT_EQ(typed(joined).size(), 1u) << joined.output;
    EXPECT_EQ(typed(hosted).size(), 1u) << hosted.output;
    EXPECT_TRUE(joined.HasLine("APP -- Input file 'input/network_chat.txt': 8 of 8 lines replayed, 0 skipped"))
        << joined.output;

    // The computer and the joiner's side win on both machines.
    const std::vector<std::string> winners = LinesStartingWith(hosted, "GAME -- Game over: player ");
    ASSERT_FALSE(winners.empty()) << hosted.output;
    EXPECT_EQ(LinesStartingWith(joined, "GAME -- Game over: player "), winners) << joined.output;

    ExpectSameRecordings(host, joiner);
    const std::vector<stdfs::path> kept = KeptRecordings(folder);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(HoldsWideText(kept[0], "Network host"), HoldsWideText(kept[1], "Network host"));
    EXPECT_NE(HoldsWideText(kept[0], "Network join"), HoldsWideText(kept[1], "Network join"));
    EXPECT_TRUE(stdfs::exists(folder.Folder() / "playback" / "temp.rec"));
    EXPECT_TRUE(stdfs::exists(folder.Folder() / "playback" / "temp.2.rec"));

    // Each recording replays to the game's result: the host's undrawn, the
    // joiner's on the screens, as a player watches a replay (the one replay
    // of the process tests that draws its frames).
    struct Recording {
        const GameProcess* game;
        const char* title;
        bool drawn;
    };
    const Recording recordings[] = {{&host, "Network host", false}, {&joiner, "Network join", true}};
    for (const auto& [game, title, drawn] : recordings) {
        SCOPED_TRACE(title);
        const GameRun replayed = Replay(*game, title, drawn);
        ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
        EXPECT_TRUE(LinesStartingWith(replayed, "GAME -- Sync error").empty()) << replayed.output;
        EXPECT_EQ(LinesStartingWith(replayed, "GAME -- Game over: player "), winners) << replayed.output;
    }
}

TEST(NetworkGameProcess, AJoinerStoppedPastARoutesSilenceResumesAndBothFinishAlike)
{
    // Stopped as a suspended process is (SIGSTOP), past the 10 s that
    // silence a route (a second past it: the host's upkeep runs many times
    // a second) and short of the 45 s a silent peer is kept.
    constexpr int kStallSeconds = 11;
    GameProcess host;
    GameProcess joiner;
    const int port = FreeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    const std::string stall = WaitUntilBothPlay(host, joiner) + "kill -STOP $join; sleep " +
                              std::to_string(kStallSeconds) + "; kill -CONT $join\n";
    // The host's player answers the lag dialog with the pointer (the
    // sample input file): No on the stalled joiner's row, then Hide.
    std::vector<std::string> hostOptions = HostOptions(port);
    hostOptions.insert(hostOptions.end(), {"-input", "input/lag_vote.txt"});
    const auto [hosted, joined] = RunHostAndJoiner(host, hostOptions, joiner, JoinOptions(port), 180, stall);
    ASSERT_EQ(hosted.exitCode, 0) << hosted.output << "\n---- the joiner:\n" << joined.output;
    ASSERT_EQ(joined.exitCode, 0) << joined.output << "\n---- the host:\n" << hosted.output;
    EXPECT_NE(hosted.output.find("to peerID:2 is silent, no longer used"), std::string::npos)
        << "the stall silenced the route\n"
        << hosted.output;
    // The host's lag dialog opens while the joiner holds the game up and
    // lists it. (How long it stays open depends on the lag, counted in the
    // fixed frame time, which passes the vote threshold here.)
    const size_t opened = hosted.output.find("GAME -- Player lag dialog opened");
    const size_t listed = hosted.output.find("GAME -- Player lag dialog lists peer ");
    EXPECT_NE(opened, std::string::npos) << hosted.output;
    EXPECT_TRUE(opened < listed && listed != std::string::npos) << hosted.output;
    // Its row's No and the dialog's Hide take the player's clicks: the vote
    // to keep the joiner goes out, and the dialog stays hidden for the rest
    // of the stall; the joiner stays in the game.
    const size_t voted = hosted.output.find("GAME -- Player lag dialog: keep vote sent on peer ");
    const size_t hidden = hosted.output.find("GAME -- Player lag dialog hidden by the player");
    EXPECT_TRUE(listed < voted && voted != std::string::npos) << hosted.output;
    EXPECT_TRUE(voted < hidden && hidden != std::string::npos) << hosted.output;
    EXPECT_TRUE(hosted.HasLine("APP -- Input file 'input/lag_vote.txt': 3 of 3 lines replayed, 0 skipped"))
        << hosted.output;
    for (const GameRun* run : {&hosted, &joined}) {
        EXPECT_TRUE(run->HasLine("GAME -- Ending mission (Game over)")) << run->output;
        EXPECT_TRUE(LinesStartingWith(*run, "GAME -- Sync error").empty()) << run->output;
    }
    const std::vector<std::string> winners = LinesStartingWith(hosted, "GAME -- Game over: player ");
    ASSERT_FALSE(winners.empty()) << hosted.output;
    EXPECT_EQ(LinesStartingWith(joined, "GAME -- Game over: player "), winners) << joined.output;
    ExpectSameRecordings(host, joiner);
}

TEST(NetworkGameProcess, AKilledMachineIsNoticedByTheOtherWithinTwoSeconds)
{
    struct Case {
        const char* name;
        bool killHost;
        const char* noticed; // the survivor's line, once it dropped the other
    };
    const Case cases[] = {
        {"the joiner is killed", false, "GAME -- Remote peer 00000002 disconnected at frame "},
        {"the host is killed", true, "GAME -- Remote peer 00000001 disconnected at frame "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GameProcess host;
        GameProcess joiner;
        const int port = FreeLoopbackUdpPort();
        ASSERT_NE(port, 0);
        const GameProcess& survivor = test.killHost ? joiner : host;
        const stdfs::path noticedFile = survivor.Folder() / "noticed_ms.txt";
        std::ostringstream kill;
        kill << WaitUntilBothPlay(host, joiner) << "kill -KILL " << (test.killHost ? "$host" : "$join") << "\n"
             << "t0=$(date +%s%N)\n"
             << "for i in $(seq 1000); do grep -q " << Quoted(std::string("^") + test.noticed) << " "
             << Quoted((test.killHost ? JoinOutput(joiner) : HostOutput(host)).string())
             << " && break; sleep 0.01; done\n"
             << "echo $(( ($(date +%s%N) - t0) / 1000000 )) > " << Quoted(noticedFile.string()) << "\n";
        const auto [hosted, joined] =
            RunHostAndJoiner(host, HostOptions(port), joiner, JoinOptions(port), 120, kill.str());
        const GameRun& left = test.killHost ? joined : hosted;
        int noticedMs = -1;
        std::ifstream(noticedFile) >> noticedMs;
        const std::vector<std::string> noticed = LinesStartingWith(left, test.noticed);
        ASSERT_EQ(noticed.size(), 1u) << left.output;
        EXPECT_NE(noticed[0].find("(disconnected)"), std::string::npos) << "dropped, not a departure: " << noticed[0];
        EXPECT_GE(noticedMs, 0);
        EXPECT_LE(noticedMs, 2000) << left.output;
        // The survivor plays on without it and ends as usual.
        EXPECT_EQ(left.exitCode, 0) << left.output;
        EXPECT_TRUE(left.HasLine("GAME -- Ending mission (Game over)")) << left.output;
    }
}

// A joiner whose unit data differ from the host's (its warrior walks
// faster) is found when both have loaded and dropped with a data error: it
// ends at once with its sync-error code, leaving the match, and the host
// plays on without it to the game's end. Neither waits for its time-out.
TEST(NetworkGameProcess, AJoinerWithOtherGameDataIsDroppedBeforePlayAndBothEnd)
{
    GameProcess host;
    GameProcess joiner;
    const stdfs::path warrior = joiner.Folder() / "Zubr" / "Data" / "attrib" / "ebps" / "zubr_warrior.mgd";
    std::string unit = ReadText(warrior);
    const size_t speed = unit.find("speed = ");
    ASSERT_NE(speed, std::string::npos) << unit;
    unit.insert(speed + 8, "2 * ");
    std::ofstream(warrior) << unit;
    const int port = FreeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    const auto [hosted, joined] = RunHostAndJoiner(
        host, {"-dev", "-novsync", "-port", std::to_string(port), "-Init", "scripts/host.lua"}, joiner,
        {"-dev", "-novsync", "-joinaddress", "127.0.0.1:" + std::to_string(port), "-Init", "scripts/join.lua"}, 60);
    const std::string both = hosted.output + "\n---- the joiner:\n" + joined.output;
    ASSERT_EQ(LinesStartingWith(hosted, "GAME -- Data sync error detected, remote peer (").size(), 1u) << both;
    ASSERT_EQ(LinesStartingWith(joined, "GAME -- Data sync error detected, local player - Checksum: ").size(), 1u)
        << both;
    // -24 (a sync error stopped the game), seen as its low 8 bits.
    EXPECT_EQ(joined.exitCode, 232) << both;
    EXPECT_TRUE(
        joined.HasLine("SFE -- the game did not end as asked: a sync error stopped the game (scripts/join.lua)"))
        << both;
    EXPECT_EQ(hosted.exitCode, 0) << both;
    EXPECT_TRUE(hosted.HasLine("GAME -- Ending mission (Game over)")) << both;
}

#if defined(GRAVETIDE_RELAY_PROGRAM)
// The README's game through the relay server: both machines are given the
// server and the match number, the joiner reaches the host through the
// server alone (its join arrives there without an address), and both play
// the game to its end.
TEST(NetworkGameProcess, AHostAndAJoinerPlayOneGameThroughTheRelayServer)
{
    GameProcess host;
    GameProcess joiner;
    const int port = FreeLoopbackUdpPort();
    // The relay listens on TCP; a port the system just gave for UDP is
    // free for TCP as well unless something else took it meanwhile.
    const int relayPort = FreeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    ASSERT_NE(relayPort, 0);
    const std::string relay = "127.0.0.1:" + std::to_string(relayPort);
    const stdfs::path relayOut = host.Folder() / "relay_output.txt";
    // The server runs until the script ends (the trap stops it).
    std::ostringstream prelude;
    prelude << Quoted(GRAVETIDE_RELAY_PROGRAM) << " " << relayPort << " > " << Quoted(relayOut.string())
            << " 2>&1 &\nrelay=$!\ntrap 'kill $relay 2>/dev/null; wait $relay 2>/dev/null' EXIT\n"
            << "for i in $(seq 100); do grep -q listening " << Quoted(relayOut.string())
            << " 2>/dev/null && break; sleep 0.1; done\n";
    const auto [hosted, joined] =
        RunHostAndJoiner(host,
                         {"-dev", "-novsync", "-port", std::to_string(port), "-relay", relay, "-relaymatch", "7",
                          "-Init", "scripts/host.lua"},
                         joiner,
                         {"-dev", "-novsync", "-joinaddress", "127.0.0.1:" + std::to_string(port), "-relay", relay,
                          "-relaymatch", "7", "-Init", "scripts/join.lua"},
                         150, "", prelude.str());
    const std::string both = hosted.output + "\n---- the joiner:\n" + joined.output;
    EXPECT_EQ(ReadText(relayOut), "gravetide_relay listening on " + relay + "\n");
    ASSERT_EQ(hosted.exitCode, 0) << both;
    ASSERT_EQ(joined.exitCode, 0) << both;
    for (const GameRun* run : {&hosted, &joined}) {
        EXPECT_EQ(LinesEndingWith(*run, "MatchService: match 7 through the relay server " + relay).size(), 1u)
            << run->output;
        EXPECT_TRUE(run->HasLine("GAME -- Ending mission (Game over)")) << run->output;
        EXPECT_TRUE(LinesStartingWith(*run, "GAME -- Sync error").empty()) << run->output;
    }
    EXPECT_FALSE(LinesEndingWith(hosted, "generating NewPeerAcceptedEventEx for peer 2@noaddr/relay").empty())
        << hosted.output;
    EXPECT_EQ(LinesStartingWith(joined, "GAME -- Game over: player "),
              LinesStartingWith(hosted, "GAME -- Game over: player "));
}
#endif

#if defined(GRAVETIDE_ONLINE_PROGRAM)
// One game played online as the README gives it: the relay program and the
// online service beside it (naming that relay), a host that logs in and has
// the service host its match (scripts/host.lua with an account), and a
// joiner that logs in, finds the match through the service, is admitted
// and joins through the relay alone (scripts/join.lua with an account).
// Both play the sample game to its end in lockstep.
// The match ID a line of the form "<prefix><id> ..." names; empty without one.
std::string MatchIdAfter(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> lines = LinesStartingWith(run, prefix);
    if (lines.size() != 1) return {};
    const std::string rest = lines[0].substr(prefix.size());
    return rest.substr(0, rest.find(' '));
}

TEST(NetworkGameProcess, TheOnlineServiceHostsAndAdmitsAndBothPlayOneGameThroughItsRelay)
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
    const auto [hosted, joined] = two_games::RunHostAndJoiner(
        host,
        {"-dev", "-novsync", "-port", std::to_string(port), "-onlineService", service, "-onlineAccount", "walker",
         "-onlinePasswordFile", "walker.pw", "-Init", "scripts/host.lua"},
        joiner,
        {"-dev", "-novsync", "-onlineService", service, "-onlineAccount", "watcher", "-onlinePasswordFile",
         "watcher.pw", "-Init", "scripts/join.lua"},
        180, "", prelude);
    const std::string both =
        hosted.output + "\n---- the joiner:\n" + joined.output + "\n---- the service:\n" + servers.Log();
    ASSERT_EQ(hosted.exitCode, 0) << both;
    ASSERT_EQ(joined.exitCode, 0) << both;
    const std::string match = MatchIdAfter(hosted, "SFE -- Online: the service hosts match ");
    ASSERT_FALSE(match.empty()) << hosted.output;
    EXPECT_EQ(MatchIdAfter(joined, "SFE -- Online: the service admits this machine to match "), match) << both;
    for (const GameRun* run : {&hosted, &joined}) {
        EXPECT_EQ(LinesEndingWith(*run, "MatchService: the next match, " + match +
                                            ", goes through the online service's relay")
                      .size(),
                  1u)
            << run->output;
        EXPECT_TRUE(run->HasLine("GAME -- Ending mission (Game over)")) << run->output;
        EXPECT_TRUE(LinesStartingWith(*run, "GAME -- Sync error").empty()) << run->output;
    }
    // The joiner reached the host through the relay alone.
    EXPECT_FALSE(LinesEndingWith(hosted, "generating NewPeerAcceptedEventEx for peer 2@noaddr/relay").empty())
        << hosted.output;
    EXPECT_EQ(LinesStartingWith(joined, "GAME -- Game over: player "),
              LinesStartingWith(hosted, "GAME -- Game over: player "));
    // Both recorded the same game, frame by frame.
    ExpectSameRecordings(host, joiner);
}

#endif

TEST(NetworkGameProcess, AJoinWhereNobodyHostsEndsWithANonZeroCodeAndItsReason)
{
    GameProcess joiner;
    const int port = FreeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const GameRun run =
        joiner.Run({"-dev", "-novsync", "-joinaddress", address, "-Init", "scripts/join.lua"}, false, 90);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.HasLine("SFE -- quitting failed to connect")) << run.output;
    EXPECT_TRUE(run.HasLine("SFE -- no game could be joined at '" + address + "'")) << run.output;
    EXPECT_TRUE(KeptRecordings(joiner).empty());
}

} // namespace

#endif
