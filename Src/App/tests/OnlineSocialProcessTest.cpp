// Friends, presence and a clan between two games through the online
// service program on loopback: two accounts made beforehand, and two games
// running scripts/online_social.lua: walker asks rook to be friends, rook
// accepts, starts a game (presence 3) that walker sees, founds a clan and
// invites walker, who joins it.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

// Builds one shell script that adds both accounts, starts the service and then both games, waits
// for the games and stops the service. The games run side by side because each waits on what the
// other does. Nothing is checked while they run: exit codes and printed lines come back through
// files in the run folder, which are read once the script has ended.
TEST(OnlineSocialProcess, TwoGamesBefriendSeeAPresenceChangeAndShareAClan)
{
    GameProcess game;
    const stdfs::path dir = game.Folder();
    // The options name these files as the account plus ".pw" without a folder, so the names must
    // match the accounts, and the games find them from the run folder.
    std::ofstream(dir / "walker.pw") << "the walker's phrase\n";
    std::ofstream(dir / "rook.pw") << "the rook's phrase\n";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path askerOut = dir / "asker_output.txt";
    const stdfs::path founderOut = dir / "founder_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    // $port stays as text here; the shell fills it in when the script runs, so the service has to
    // be started before any game.
    auto options = [](const char* account, const char* role) {
        return std::string("-dev -novsync -onlineService http://127.0.0.1:$port -onlineAccount ") + account +
               " -onlinePasswordFile " + account + ".pw -onlineRole " + role + " -Init scripts/online_social.lua";
    };
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n" << kNoExitLeakScan << "\n";
    for (const char* account : {"walker", "rook"}) {
        script << two_games::AddOnlineAccount(GRAVETIDE_ONLINE_PROGRAM, account);
    }
    // Port 0 lets the system pick a free port. Both games are started before either is awaited,
    // under separate names; awaiting the asker first would leave it without its partner.
    script << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM, "--data online --port 0", serviceOut, serviceErr)
           << two_games::StartGame(dir, options("walker", "asker"), askerOut, "asker")
           << two_games::StartGame(dir, options("rook", "founder"), founderOut, "founder")
           << two_games::AwaitGame("asker", 900, rc) << two_games::AwaitGame("founder", 900, rc)
           << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    int askerCode = -1, founderCode = -1, serviceCode = -1;
    // The order is that of the two waits and the stop above. A code that was never written stays
    // -1 and fails its check.
    std::ifstream(rc) >> askerCode >> founderCode >> serviceCode;
    GameRun asker;
    asker.output = ReadText(askerOut);
    GameRun founder;
    founder.output = ReadText(founderOut);
    const std::string all = asker.output + "\n---- the founder:\n" + founder.output + "\n---- the service:\n" +
                            ReadText(serviceOut) + ReadText(serviceErr);
    EXPECT_EQ(askerCode, 0) << all;
    EXPECT_EQ(founderCode, 0) << all;
    EXPECT_EQ(serviceCode, 0) << all;
    // Order is checked within one game's output only, not between the two. The 2 members are the
    // founder and the walker who joins.
    const std::vector<std::string> askerSteps = {
        "SFE -- Online: asked 'rook' to be friends (0)\n",
        "SFE -- Online: friend 'rook' shows presence 3\n",
        "SFE -- Online: joined clan 'Tide' with 2 members (0)\n",
        "SFE -- Online: logged out\n",
    };
    EXPECT_EQ(asker.FirstOutOfOrder(askerSteps), "") << all;
    const std::vector<std::string> founderSteps = {
        "SFE -- Online: accepted the friend request of 'walker' (0)\n",
        "SFE -- Online: presence set to 3 (0)\n",
        "SFE -- Online: founded clan 'Tide' (0)\n",
        "SFE -- Online: invited 'walker' into the clan (0)\n",
        "SFE -- Online: logged out\n",
    };
    EXPECT_EQ(founder.FirstOutOfOrder(founderSteps), "") << all;
}

} // namespace

#endif
