// The road from the main menu to a game and back, as a player walks it
// (Data/input/summary_walk.txt): the tutorial's battle, offered by the
// skirmish button, is left through the pause dialog; the post-game summary
// shows, its Main Menu button opens the main menu again, and the quit
// question ends the program with exit code 0.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

TEST(PostGameSummaryProcess, LeavingTheTutorialsBattleShowsTheSummaryWhichLeadsBackToTheMainMenu)
{
    GameProcess game;
    const GameRun run = game.Run({"-nogtool", "-dev", "-forceactive", "-input", "input/summary_walk.txt"}, false, 180);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/summary_walk.txt")) << run.output;
    const std::string order[] = {"GAME -- Using player profile Walker",
                                 "GAME -- Beginning skirmish mission 'zubr_crossing' (1 Computers)",
                                 "PLAT -- Input file line 33: 'MessageBox/btnYes' shown",
                                 "GAME -- Ending mission",
                                 "PLAT -- Input file line 37: 'PostGameSummaryScreen/btn_mainMenu' shown",
                                 "PLAT -- Input file line 41: 'MainMenu/btnQuit' shown",
                                 "PLAT -- Input file line 43: 'QuitPopUp/btnYes' shown",
                                 "GAME -- Shutdown quit",
                                 "[APP STOP]"};
    EXPECT_EQ(run.FirstOutOfOrder(order), "") << "missing or out of order\n" << run.output;
    EXPECT_FALSE(run.HasLine("FE -- Post-game summary without scores")) << run.output;
}

} // namespace

#endif
