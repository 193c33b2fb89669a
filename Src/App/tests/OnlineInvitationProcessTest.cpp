// An invitation into a party match between two games through the online
// service program and its relay on loopback: two accounts made
// beforehand, and two games running scripts/online_invite.lua: walker
// befriends rook, hosts a party match through the party service and
// invites rook; the invitation reaches rook through the notification
// channel, rook accepts it and joins the invited match through the party
// service, and both see both players in the party's slots.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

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

// Starts a relay, the service and two games from one shell script, then compares what the two
// games traced about the same party match. The match ID is taken from the host's trace and built
// into the lines expected of both games, so a friend seated in some other match fails. The slot
// lines are drawn from each trace in order by a helper and compared as whole lists.
std::vector<std::string> InvitedSlotLines(const GameRun& run)
{
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        // rfind with position 0 can match at the very start alone, so this is a prefix test; a
        // line with the same text further in is left out.
        if (line.rfind("SFE -- Online: party slot ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(OnlineInvitationProcess, AFriendInvitedIntoAPartyAcceptsAndBothAreSeated)
{
    GameProcess game;
    const stdfs::path dir = game.Folder();
    // The relay's port is chosen before the script is built because the same number goes into two
    // commands, the relay's own and the service's --relay option. 0 means that no port was found,
    // and the walk cannot start without one.
    const int relayPort = FreeLoopbackUdpPort();
    ASSERT_NE(relayPort, 0);
    std::ofstream(dir / "walker.pw") << "the walker's phrase\n";
    std::ofstream(dir / "rook.pw") << "the rook's phrase\n";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path relayOut = dir / "relay_output.txt";
    const stdfs::path hostOut = dir / "host_output.txt";
    const stdfs::path friendOut = dir / "friend_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    auto options = [](const char* account, const char* role) {
        return std::string("-dev -novsync -onlineService http://127.0.0.1:$port -onlineAccount ") + account +
               " -onlinePasswordFile " + account + ".pw -onlineRole " + role + " -Init scripts/online_invite.lua";
    };
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n" << kNoExitLeakScan << "\n";
    // The order counts: the slot checks at the end expect walker as 1 and rook as 2.
    for (const char* account : {"walker", "rook"}) {
        script << two_games::AddOnlineAccount(GRAVETIDE_ONLINE_PROGRAM, account);
    }
    // The trap is set right after the relay starts, so that a script which exits early does not
    // leave it running. The loop then gives the relay about ten seconds to print that it is
    // listening, before the service that names it starts. The two games start with no wait between
    // them, so scripts/online_invite.lua has to cope with either one logging in first.
    script << Quoted(GRAVETIDE_RELAY_PROGRAM) << " " << relayPort << " > " << Quoted(relayOut.string())
           << " 2>&1 &\nrelay=$!\n"
           << "trap 'kill $relay 2>/dev/null; wait $relay 2>/dev/null' EXIT\n"
           << "for i in $(seq 100); do grep -q listening " << Quoted(relayOut.string())
           << " 2>/dev/null && break; sleep 0.1; done\n"
           << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM,
                                            "--data online --port 0 --relay 127.0.0.1:" + std::to_string(relayPort),
                                            serviceOut, serviceErr)
           << two_games::StartGame(dir, options("walker", "host"), hostOut, "host")
           << two_games::StartGame(dir, options("rook", "friend"), friendOut, "friend")
           << two_games::AwaitGame("host", 1200, rc) << two_games::AwaitGame("friend", 1200, rc)
           << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    // Read in the order of the AwaitGame calls, then the service; a code that was not written
    // stays -1 and fails its check.
    int hostCode = -1, friendCode = -1, serviceCode = -1;
    std::ifstream(rc) >> hostCode >> friendCode >> serviceCode;
    GameRun host;
    host.output = ReadText(hostOut);
    GameRun invited;
    invited.output = ReadText(friendOut);
    // Kept apart from the joined text because the last check searches the service's output alone.
    const std::string serviceLog = ReadText(serviceOut) + ReadText(serviceErr);
    const std::string all = host.output + "\n---- the friend:\n" + invited.output + "\n---- the service:\n" +
                            serviceLog + "\n---- the relay:\n" + ReadText(relayOut);
    EXPECT_EQ(hostCode, 0) << all;
    EXPECT_EQ(friendCode, 0) << all;
    EXPECT_EQ(serviceCode, 0) << all;

    std::smatch hosted;
    // Asserted, since each line expected below is built from this ID. The space after the digits
    // makes the pattern take the whole number: "hosts match 12 " gives "12".
    ASSERT_TRUE(std::regex_search(host.output, hosted, std::regex("party service hosts match ([0-9]+) "))) << all;
    const std::string id = hosted[1];
    EXPECT_TRUE(host.HasLine("SFE -- Online: invited 'rook' into party match " + id)) << all;
    EXPECT_TRUE(invited.HasLine("SFE -- Online: 'walker' invites this machine into party match " + id)) << all;
    EXPECT_TRUE(host.HasLine("SFE -- Online: 'rook' answered the invitation into party match " + id + " with 1"))
        << all;
    EXPECT_TRUE(invited.HasLine("SFE -- Online: the party service seats this machine in invited match " + id)) << all;
    // The two games trace the same line but for its ending, which shows that walker hosts the
    // match and rook has joined it.
    EXPECT_TRUE(host.HasLine("SFE -- Online: party match " + id + " seats 2 players (hosting)")) << all;
    EXPECT_TRUE(invited.HasLine("SFE -- Online: party match " + id + " seats 2 players (joined)")) << all;
    const std::vector<std::string> slots = InvitedSlotLines(host);
    // The size must hold before slots[0] and slots[1] are read; a failure here ends the test.
    ASSERT_EQ(slots.size(), 2u) << all;
    // Whole lines are compared in order, so a seat that differs in place or in text between the
    // two games fails. The name checks below can therefore look at the host's list alone.
    EXPECT_EQ(InvitedSlotLines(invited), slots) << all;
    EXPECT_NE(slots[0].find("'walker' (1)"), std::string::npos) << all;
    EXPECT_NE(slots[1].find("'rook' (2)"), std::string::npos) << all;
    // The invitation's password never reaches a log (the match has none,
    // and no line carries the field).
    EXPECT_EQ(serviceLog.find("gatheringpassword"), std::string::npos) << all;
}

} // namespace

#endif
