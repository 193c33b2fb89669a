// The real executable's normal start without a front-end script: the menu
// front end walks the start-up screens (no movie plays), the load screen
// loads the mod and the main menu comes up; Ctrl+C then still ends the
// program through the orderly shutdown with exit code 0.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

TEST(FrontEndStartProcess, ANormalStartReachesTheMainMenuAndCtrlCEndsWithZero)
{
    GameProcess game;
    const GameRun run = game.Run({"-nogtool", "-dev", "-forceactive"}, true, 120, "FE -- Main menu shown.");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string order[] = {"GAME -- Beginning FE", "FE -- Loading front end.", "FE -- Main menu shown.",
                                 "GAME -- Ending FE", "[APP STOP]"};
    for (const std::string& line : order) EXPECT_TRUE(run.HasLine(line)) << line << "\n" << run.output;
    EXPECT_EQ(run.FirstOutOfOrder(order, "\n"), "") << "out of order";
    EXPECT_FALSE(run.HasLine("FE -- Failed to load post-mod UI forms")) << run.output;
}

// A player's walk through the front end (Data/input/frontend_walk.txt):
// Escape skips the start-up movie, the main menu's Quit button asks the
// quit question and No closes it; asked again, Yes ends the program with
// exit code 0. Every line of the file is replayed: each of its
// waits saw its widget shown.
TEST(FrontEndStartProcess, APlayerSkipsTheMovieAndQuitsThroughTheQuitQuestion)
{
    GameProcess game;
    const GameRun run = game.Run({"-nogtool", "-dev", "-forceactive", "-input", "input/frontend_walk.txt"}, false, 120);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/frontend_walk.txt")) << run.output;
    const std::string order[] = {"GAME -- Beginning FE", "FE -- Loading front end.", "FE -- Main menu shown.",
                                 "GAME -- Ending FE",    "GAME -- Shutdown quit",    "[APP STOP]"};
    EXPECT_EQ(run.FirstOutOfOrder(order, "\n"), "") << "missing or out of order\n" << run.output;
}

// A player's first visit to the menus (Data/input/menu_walk.txt): a
// profile is made on the profile screen, an option changed and accepted,
// the credits opened and left, and the skirmish button's tutorial offer
// taken; in the tutorial's battle an option is changed through the pause
// dialog, and the battle is left through its question. The next
// start keeps the profile and the option.
TEST(FrontEndStartProcess, APlayersFirstVisitMakesAProfileKeepsAnOptionAndPlaysTheTutorial)
{
    GameProcess game;
    const GameRun run = game.Run({"-nogtool", "-dev", "-forceactive", "-input", "input/menu_walk.txt"}, false, 180);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/menu_walk.txt")) << run.output;
    const std::string order[] = {"GAME -- Using player profile Walker",
                                 "PLAT -- Input file line 23: 'OptionsPopup/btn_Accept' shown",
                                 "PLAT -- Input file line 29: 'Credits/textDisplay' shown",
                                 "FE -- auto starting tutorial with map Data:Scenarios/MP/zubr_crossing",
                                 "GAME -- Beginning skirmish mission 'zubr_crossing' (1 Computers)",
                                 "PLAT -- Input file line 48: 'OptionsPopup/btn_Accept' shown",
                                 "GAME -- Ending mission",
                                 "[APP STOP]"};
    EXPECT_EQ(run.FirstOutOfOrder(order), "") << "missing or out of order\n" << run.output;
    EXPECT_FALSE(run.HasLine("LUA -- Failed to load 'movies:credits.lua': the file cannot be opened")) << run.output;

    // Persistent bodies went from none to high in the menus, unit occlusion
    // on in the battle's options: Local.ini holds both, and holds them still
    // after the next start, which takes the same profile.
    auto stored = [&game](const std::string& key) {
        std::ifstream ini(game.Folder() / "Local.ini");
        for (std::string line; std::getline(ini, line);) {
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        }
        return std::string("(none)");
    };
    EXPECT_EQ(stored("persistent_bodies"), "3");
    EXPECT_EQ(stored("unit_occlusion"), "1");
    const GameRun again =
        game.Run({"-nogtool", "-dev", "-forceactive", "-nomovies"}, true, 120, "FE -- Main menu shown.");
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(again.HasLine("GAME -- Using player profile Walker")) << again.output;
    EXPECT_EQ(stored("persistent_bodies"), "3");
    EXPECT_EQ(stored("unit_occlusion"), "1");
}

// The tutorial offer declined (Data/input/skirmish_offer_walk.txt): No
// takes the skirmish road, whose set-up screen answers Escape and its Back
// button by returning to the main menu; the offer is made once. Every wait
// of the file saw its widget uncovered, and the program ends through the
// quit question with 0.
TEST(FrontEndStartProcess, DecliningTheTutorialLeadsToASkirmishSetUpThatLeadsBack)
{
    GameProcess game;
    const GameRun run =
        game.Run({"-nogtool", "-dev", "-forceactive", "-input", "input/skirmish_offer_walk.txt"}, false, 120);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/skirmish_offer_walk.txt")) << run.output;
    const std::string order[] = {"GAME -- Using player profile Walker",
                                 "PLAT -- Input file line 22: 'MessageBox/btnNo' shown",
                                 "PLAT -- Input file line 24: 'SkirmishGameSetup/btnCancel' shown",
                                 "PLAT -- Input file line 29: 'MainMenu/btnQuickBattle' shown",
                                 "PLAT -- Input file line 35: 'MainMenu/btnQuit' shown",
                                 "GAME -- Shutdown quit"};
    EXPECT_EQ(run.FirstOutOfOrder(order), "") << "missing or out of order\n" << run.output;
}

// A first visit whose profile cannot be made (Data/input/
// profile_refused_walk.txt, with a file where the "Profiles" folder would
// be): the log says why, the message box tells the player, Ok leaves the
// profile screen up, and alt+f4 and Yes end the program with 0.
TEST(FrontEndStartProcess, AProfileThatCannotBeMadeIsToldAndThePlayerStaysOnTheProfileScreen)
{
    GameProcess game;
    std::ofstream(game.Folder() / "Profiles") << "not a folder";
    const GameRun run =
        game.Run({"-nogtool", "-dev", "-forceactive", "-input", "input/profile_refused_walk.txt"}, false, 120);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/profile_refused_walk.txt")) << run.output;
    const std::string refused = "GAME -- Failed to create player profile Walker: cannot make the folder '" +
                                (game.Folder() / "Profiles" / "Profile1").string() + "': Not a directory";
    const std::string order[] = {refused, "PLAT -- Input file line 16: 'MessageBox/btnOk' shown",
                                 "PLAT -- Input file line 18: 'PlayerProfile/btnAccept' shown",
                                 "GAME -- Shutdown quit"};
    EXPECT_EQ(run.FirstOutOfOrder(order), "") << "missing or out of order\n" << run.output;
    EXPECT_FALSE(run.HasLine("GAME -- Using player profile Walker")) << run.output;
}

} // namespace

#endif
