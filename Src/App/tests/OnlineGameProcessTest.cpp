// One game played online as the README gives it: the relay program and the
// online service beside it (naming that relay), a host that logs in and has
// the service host its match (scripts/host.lua with an account), and a
// joiner that logs in, finds the match through the service, is admitted
// and joins through the relay alone (scripts/join.lua with an account).
// Both play the sample game to its end in lockstep.
#include <gtest/gtest.h>

#include "Engine/TestSupport/LoopbackPort.h"
#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM) && \
    defined(GRAVETIDE_RELAY_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

// The match ID a line of the form "<prefix><id> ..." names; empty without one.
std::string MatchIdAfter(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> lines = LinesStartingWith(run, prefix);
    if (lines.size() != 1) return {};
    const std::string rest = lines[0].substr(prefix.size());
    return rest.substr(0, rest.find(' '));
}

TEST(OnlineGameProcess, TheServiceHostsAndAdmitsAndBothPlayOneGameThroughItsRelay)
{
    GameProcess host;
    GameProcess joiner;
    const int port = FreeLoopbackUdpPort();
    const int relayPort = FreeLoopbackUdpPort();
    const int servicePort = FreeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    ASSERT_NE(relayPort, 0);
    ASSERT_NE(servicePort, 0);
    std::ofstream(host.Folder() / "walker.pw") << "the walker's phrase\n";
    std::ofstream(joiner.Folder() / "watcher.pw") << "the watcher's phrase\n";
    const stdfs::path data = host.Folder() / "online";
    const stdfs::path relayOut = host.Folder() / "relay_output.txt";
    const stdfs::path serviceOut = host.Folder() / "service_output.txt";
    const stdfs::path serviceErr = host.Folder() / "service_log.txt";
    const std::string service = "http://127.0.0.1:" + std::to_string(servicePort);
    std::ostringstream prelude;
    for (const auto& [name, folder] : {std::pair{"walker", host.Folder()}, std::pair{"watcher", joiner.Folder()}}) {
        prelude << Quoted(GRAVETIDE_ONLINE_PROGRAM) << " --data " << Quoted(data.string()) << " --add-account " << name
                << " --password-file " << Quoted((folder / (std::string(name) + ".pw")).string())
                << " --pbkdf2-iterations 1000 2>> " << Quoted((host.Folder() / "add_accounts.txt").string())
                << " || exit 97\n";
    }
    // Both servers run until the script ends (the trap stops them).
    prelude << Quoted(GRAVETIDE_RELAY_PROGRAM) << " " << relayPort << " > " << Quoted(relayOut.string())
            << " 2>&1 &\nrelay=$!\n"
            << Quoted(GRAVETIDE_ONLINE_PROGRAM) << " --data " << Quoted(data.string()) << " --port " << servicePort
            << " --relay 127.0.0.1:" << relayPort << " < /dev/null > " << Quoted(serviceOut.string()) << " 2> "
            << Quoted(serviceErr.string()) << " &\nservice=$!\n"
            << "trap 'kill $relay $service 2>/dev/null; wait $relay $service 2>/dev/null' EXIT\n"
            << "for i in $(seq 100); do grep -q listening " << Quoted(relayOut.string()) << " 2>/dev/null && grep -q "
            << "listening " << Quoted(serviceOut.string()) << " 2>/dev/null && break; sleep 0.1; done\n";
    const auto [hosted, joined] = two_games::RunHostAndJoiner(
        host,
        {"-dev", "-novsync", "-port", std::to_string(port), "-onlineService", service, "-onlineAccount", "walker",
         "-onlinePasswordFile", "walker.pw", "-Init", "scripts/host.lua"},
        joiner,
        {"-dev", "-novsync", "-onlineService", service, "-onlineAccount", "watcher", "-onlinePasswordFile",
         "watcher.pw", "-Init", "scripts/join.lua"},
        180, "", prelude.str());
    const std::string both = hosted.output + "\n---- the joiner:\n" + joined.output + "\n---- the service:\n" +
                             ReadText(serviceOut) + ReadText(serviceErr);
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
}

} // namespace

#endif
