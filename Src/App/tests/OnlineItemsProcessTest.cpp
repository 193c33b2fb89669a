// A player's items as the README gives them: the online service program on
// loopback with an items file, an account made beforehand and an item
// granted to it before it signs in, and one game running
// scripts/online_items.lua: it reads its inventory (the first item), holds
// its long poll while the service grants a second item, and sees that item
// arrive through the poll and in its inventory.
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

TEST(OnlineItemsProcess, AGrantedItemArrivesThroughTheLongPollAndShowsInTheInventory)
{
    GameProcess game;
    const stdfs::path dir = game.Folder();
    std::ofstream(dir / "walker.pw") << "the walker's phrase\n";
    std::ofstream(dir / "items.txt") << "category\t1\tWar Gear\t0\tArms and armour.\n"
                                        "location\t1\t0\t10\n"
                                        "item\t101\t1\t1\tIron Warblade\tA plain blade.\tiron_warblade\t10\n"
                                        "item\t202\t1\t1\tEmber Standard\tA red standard.\tbanner_ember\t20\n";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path gameOut = dir / "game_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    const stdfs::path commands = dir / "service_input";
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n"
           << kNoExitLeakScan << "\n"
           << "mkfifo " << Quoted(commands.string()) << " || exit 98\n"
           << Quoted(GRAVETIDE_ONLINE_PROGRAM)
           << " --data online --add-account walker --password-file walker.pw --pbkdf2-iterations 1000"
              " 2> add_account.txt || exit 97\n"
           << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM, "--data online --port 0 --items-file items.txt",
                                            serviceOut, serviceErr, commands.string(),
                                            "exec 3> " + Quoted(commands.string()) + "\n")
           << "echo 'grant walker 101' >&3\n"
           << "for i in $(seq 100); do grep -q '^granted .* to walker' " << Quoted(serviceOut.string())
           << " && break; sleep 0.1; done\n"
           << two_games::StartGame(dir,
                                   "-dev -novsync -onlineService http://127.0.0.1:$port -onlinePasswordFile walker.pw"
                                   " -onlinePollSeconds 60 -Init scripts/online_items.lua",
                                   gameOut, "game")
           << "for i in $(seq 900); do grep -q '^SFE -- Online: polling' " << Quoted(gameOut.string())
           << " && break; kill -0 $game 2>/dev/null || break; sleep 0.1; done\n"
           << "echo 'grant walker 202' >&3\n"
           << two_games::AwaitGame("game", 900, rc) << "exec 3>&-\n"
           << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    int gameCode = -1, serviceCode = -1;
    std::ifstream(rc) >> gameCode >> serviceCode;
    GameRun run;
    run.output = ReadText(gameOut);
    const std::string all = run.output + "\n---- the service:\n" + ReadText(serviceOut) + ReadText(serviceErr);
    EXPECT_EQ(gameCode, 0) << all;
    EXPECT_EQ(serviceCode, 0) << all;
    // Item IDs start past 32 bits: 2^32 + 1 is the first.
    const std::array<std::string, 8> steps = {
        "SFE -- Online: selected profile 'walker'\n",
        "SFE -- Online: inventory: 1 items\n",
        "SFE -- Online: item 4294967297 of definition 101 'Iron Warblade'\n",
        "SFE -- Online: polling\n",
        "SFE -- Online: item 4294967298 of definition 202 'Ember Standard' arrived\n",
        "SFE -- Online: inventory: 2 items\n",
        "SFE -- Online: logged out\n",
        "SFE -- the script quits (scripts/online_items.lua)\n",
    };
    EXPECT_EQ(run.FirstOutOfOrder(steps), "") << all;
}

} // namespace

#endif
