// A player's campaign from the menus (Data/input/campaign_walk.txt), in the
// real executable: a profile, the campaign menu's start of the tutorial
// campaign, its briefing, the first battle saved through the pause dialog
// and left, the save loaded from the campaign menu and the battle played on
// from it to its end, and the quit question.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

size_t CountLines(const std::string& output, const std::string& line)
{
    size_t count = 0;
    for (size_t at = output.find(line + "\n"); at != std::string::npos; at = output.find(line + "\n", at + 1)) {
        if (at == 0 || output[at - 1] == '\n') ++count;
    }
    return count;
}

TEST(CampaignWalkProcess, TheTutorialCampaignIsSavedLeftLoadedAndPlayedToItsEnd)
{
    GameProcess game;
    const GameRun run = game.Run({"-nogtool", "-dev", "-forceactive", "-input", "input/campaign_walk.txt"}, false, 300);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/campaign_walk.txt")) << run.output;
    const std::string order[] = {"GAME -- Using player profile Walker",
                                 "PLAT -- Input file line 25: 'BriefingScreen/btnStart' shown",
                                 "GAME -- Beginning single player mission 'zubr_first_steps' (1 Computers)",
                                 "ZARV -- Tutorial: objective: hold the ford",
                                 "PLAT -- Input file line 37: 'LoadGamePopup/editTxtGameName' shown",
                                 "GAME -- Ending mission (Abort)",
                                 "APP -- Game Load",
                                 "GAME -- Beginning single player mission 'savegame0' (1 Computers)",
                                 "ZARV -- Tutorial: objective done: the ford is held",
                                 "GAME -- Game over: player 1001 won",
                                 "GAME -- Ending mission (Game over)",
                                 "GAME -- Shutdown quit",
                                 "[APP STOP]"};
    EXPECT_EQ(run.FirstOutOfOrder(order), "") << "missing or out of order\n" << run.output;
    // The loaded battle went on from the save: its opening ran once, in the
    // first start.
    EXPECT_EQ(CountLines(run.output, "ZARV -- Tutorial: opening"), 1u) << run.output;
    EXPECT_EQ(CountLines(run.output, "LOC -- Missing string 1786"), 0u) << run.output;
    // The player's save and the mission's own autosave, in the campaign's
    // progress folder of the profile.
    const std::filesystem::path saves = game.Folder() / "Profiles/Profile1/zubr/singleplayer/campaign/state1";
    EXPECT_TRUE(std::filesystem::exists(saves / "savegame1.sav")) << run.output;
    std::ifstream save(saves / "savegame0.sav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(save)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("Ford"), std::string::npos) << "the name typed into the save popup";
}

} // namespace

#endif
