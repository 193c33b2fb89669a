// A skirmish as a player sets it up and plays it (Data/input/skirmish_walk.txt):
// the tutorial offer declined, the four-place map chosen on the set-up
// screen, one seat closed (two computer players), free for all, the race
// changed; the start button starts the battle, a minute is played, the pause
// dialog leaves it, the post-game summary leads back to the main menu and the
// quit question ends the program with exit code 0.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

TEST(SkirmishWalkProcess, ASkirmishSetUpOnItsScreenIsPlayedAndLeftBackToTheMainMenu)
{
    GameProcess game;
    const GameRun run = game.Run({"-nogtool", "-dev", "-forceactive", "-input", "input/skirmish_walk.txt"}, false, 300);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/skirmish_walk.txt")) << run.output;
    const std::string order[] = {"GAME -- Using player profile Walker",
                                 "'SkirmishGameSetup/btnAccept' shown",
                                 "'SkirmishGameSetup/btnStart' shown",
                                 "GAME -- Beginning skirmish mission 'zubr_four_rivers' (2 Computers)",
                                 "'GameScreen/WorldView' shown",
                                 "'PauseDialog/btnQuit' shown",
                                 "GAME -- Ending mission (Abort)",
                                 "'PostGameSummaryScreen/btn_mainMenu' shown",
                                 "'MainMenu/btnQuit' shown",
                                 "GAME -- Shutdown quit",
                                 "[APP STOP]"};
    EXPECT_EQ(run.FirstOutOfOrder(order), "") << "missing or out of order\n" << run.output;

    // The start kept the set-up's choices in the profile: the race picked
    // in the player list, with its army's colour scheme.
    std::ifstream file(game.Folder() / "Profiles" / "Profile1" / "playercfg.lua");
    std::stringstream config;
    config << file.rdbuf();
    EXPECT_NE(config.str().find("race = \"iron_march\""), std::string::npos) << config.str();
    EXPECT_NE(config.str().find("force_name = \"Iron Legion\""), std::string::npos) << config.str();
    EXPECT_NE(config.str().find("team_type = 1"), std::string::npos) << config.str();
}

} // namespace

#endif
