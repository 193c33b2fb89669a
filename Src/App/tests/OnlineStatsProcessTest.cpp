// The statistics of a finished game as the README gives them: the online
// service program on loopback with two accounts made beforehand and a match
// recorded on its standard input, and two games running
// scripts/online_stats.lua against it in turn: the winner posts its report
// of the match, the loser posts its own and, the match now counted, reads
// the one-against-one leaderboard and both players' ratings.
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

// Runs the service with a named pipe as its standard input, so that the script can record a match
// while the service is running. The script waits for the service to confirm the match, then runs
// the winner's game to its end before the loser's starts. That order matters: only after the
// second report can the loser read ratings that count the match. Exit codes and outputs are read
// from files afterwards.
TEST(OnlineStatsProcess, BothPlayersReportsReachTheLeaderboardAndTheirRatings)
{
    GameProcess game;
    const stdfs::path dir = game.Folder();
    std::ofstream(dir / "walker.pw") << "the walker's phrase\n";
    std::ofstream(dir / "rook.pw") << "the rook's phrase\n";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path winnerOut = dir / "winner_output.txt";
    const stdfs::path loserOut = dir / "loser_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    const stdfs::path commands = dir / "service_input";
    // Returns the script text that starts one game and waits for it, so two calls in a row never
    // overlap and can share the name "pid". The extra options are joined straight onto the other
    // player's name and must therefore begin with a space.
    auto player = [&](const char* account, const char* outcome, const char* other, const char* extra,
                      const stdfs::path& out) {
        std::ostringstream options;
        options << "-dev -novsync -onlineService http://127.0.0.1:$port -onlineAccount " << account
                << " -onlinePasswordFile " << account << ".pw -onlineMatch 77 -onlineOutcome " << outcome
                << " -onlineOther " << other << extra << " -Init scripts/online_stats.lua";
        return two_games::StartGame(dir, options.str(), out, "pid") + two_games::AwaitGame("pid", 900, rc);
    };
    std::ostringstream script;
    // The pipe must exist before the service is started with it as input; the separate exit
    // numbers tell a failed cd (99) from a failed mkfifo (98).
    script << "cd " << Quoted(dir.string()) << " || exit 99\n"
           << kNoExitLeakScan << "\n"
           << "mkfifo " << Quoted(commands.string()) << " || exit 98\n";
    // The order of adding matters: walker becomes 1 and rook 2, the numbers used in the match line
    // below and in the ID the winner's game prints.
    for (const char* account : {"walker", "rook"}) {
        script << two_games::AddOnlineAccount(GRAVETIDE_ONLINE_PROGRAM, account);
    }
    // Descriptor 3 holds the pipe's writing end open for the whole run, so the service meets no
    // end of input after the first line; it is closed just before the service is stopped. The wait
    // for "matched 77" looks up to 100 times, 0.1 s apart, about ten seconds in all, and then goes
    // on even if the line never came, leaving the later checks to fail.
    script << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM, "--data online --port 0", serviceOut, serviceErr,
                                            commands.string(), "exec 3> " + Quoted(commands.string()) + "\n")
           << "echo 'match 77 1 2' >&3\n"
           << "for i in $(seq 100); do grep -q '^matched 77' " << Quoted(serviceOut.string())
           << " && break; sleep 0.1; done\n"
           << player("walker", "won", "rook", "", winnerOut)
           << player("rook", "lost", "walker", " -onlineReadStats 1", loserOut) << "exec 3>&-\n"
           << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    int winnerCode = -1, loserCode = -1, serviceCode = -1;
    // Codes come in the order the script waited: winner, loser, service. Changing the order of the
    // script means changing this line too.
    std::ifstream(rc) >> winnerCode >> loserCode >> serviceCode;
    GameRun winner;
    winner.output = ReadText(winnerOut);
    GameRun loser;
    loser.output = ReadText(loserOut);
    const std::string all = winner.output + "\n---- the loser:\n" + loser.output + "\n---- the service:\n" +
                            ReadText(serviceOut) + ReadText(serviceErr);
    EXPECT_EQ(winnerCode, 0) << all;
    EXPECT_EQ(loserCode, 0) << all;
    EXPECT_EQ(serviceCode, 0) << all;
    // The ID 2 shows that the other player's name was looked up at the service, as the options
    // give the name alone.
    const std::array<std::string, 4> winnerSteps = {
        "SFE -- Online: selected profile 'walker'\n",
        "SFE -- Online: profile 'rook' has ID 2\n",
        "SFE -- Online: match 77 reported (won)\n",
        "SFE -- Online: logged out\n",
    };
    EXPECT_EQ(winner.FirstOutOfOrder(winnerSteps), "") << all;
    // Plain Elo from 1500 each: the winner gains 32 * (1 - 0.5).
    const std::array<std::string, 7> loserSteps = {
        "SFE -- Online: match 77 reported (lost)\n",
        "SFE -- Online: leaderboard 1: 2 rows\n",
        "SFE -- Online: place 1 'walker' rating 1516 (1 won, 0 lost, 1 games)\n",
        "SFE -- Online: place 2 'rook' rating 1484 (0 won, 1 lost, 1 games)\n",
        "SFE -- Online: 'rook' has rating 1484 in leaderboard 1 (0 won, 1 lost, 1 games)\n",
        "SFE -- Online: 'walker' has rating 1516 in leaderboard 1 (1 won, 0 lost, 1 games)\n",
        "SFE -- the script quits (scripts/online_stats.lua)\n",
    };
    EXPECT_EQ(loser.FirstOutOfOrder(loserSteps), "") << all;
}

} // namespace

#endif
