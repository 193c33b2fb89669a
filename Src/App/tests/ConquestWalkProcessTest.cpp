// A player plays the sample campaign map in the real executable from the
// main menu to its victory with the pointer on the screens' Flash movies
// (Data/input/conquest_walk.txt, the mod "zubr_conquest"): a new campaign, the herd chosen, the meadow taken in a
// battle, a campaign save and its load, a warrior bought for the meadow's
// garrison, the rival's attack on it resolved at once, the rival's home
// taken in a second battle, its story, the victory, war gear bought, and
// the campaign's end.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(ConquestWalkProcess, TheSampleCampaignIsPlayedFromTheMainMenuToItsVictory)
{
    GameProcess game;
    const GameRun run = game.Run({"-nogtool", "-dev", "-novsync", "-forceactive", "-modname", "zubr_conquest", "-input",
                                  "input/conquest_walk.txt"},
                                 false, 300);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/conquest_walk.txt")) << run.output;
    const char* const battle = "GAME -- Beginning skirmish mission 'zubr_border_camp' (1 Computers)";
    const char* const won = "GAME -- Game over: player 1000 won";
    const std::string order[] = {
        "GAME -- Using player profile Conqueror", "'MetaMapMainMenu/NewCampaign' shown",
        "'MetaMapSelectDifficultyLevel/Easy' shown", "'MetaMapRaceSelection/Start' shown",
        "'MetaMapMapView/EndTurn' shown", "'MetaMapTutorialMessageBox/No' shown", "'MetaMapMapView/Attack' shown",
        "'MetaMapReinforcement/Attack' shown", battle, won, "'MetaMapVictoryScreen/Continue' shown",
        "'MetaMapMainMenu/SaveCampaign' shown", "'MetaMapSaveGame/txtSaveGameName' shown",
        "'MetaMapSaveGame/Load' shown", "'MetaMapReinforcement/Add.Units0' shown", "'MetaMapAutoResolve/Resolve' shown",
        "'MetaMapVictoryScreen/Continue' shown",
        // The rival's home can only be reached from
        // the meadow: the garrison held it.
        battle, won, "'MetaMapCampaignNugget/Continue' shown", "'MetaMapVictoryScreen/Continue' shown",
        "'MetaMapWarGearSelection/Item1' shown", "MOVIE -- Opening movie 'movies:zubr_herd_end.lua'",
        "MOVIE -- Opening movie 'movies:credits.lua'", "MOVIE -- Opening movie 'movies:zubr_campaign_end.lua'",
        "'MainMenu/btnQuit' shown", "GAME -- Shutdown quit", "[APP STOP]"};
    EXPECT_EQ(run.FirstOutOfOrder(order), "") << "missing or out of order\n" << run.output;
    EXPECT_FALSE(run.HasLine("CAMPAIGN SCREEN -- the campaign could not be saved")) << run.output;
    // Every movie was read whole and played what the screens asked of it.
    EXPECT_EQ(run.output.find("UI -- Flash movie"), std::string::npos) << run.output;

    // The walk reaches the movies only through the pointer: no line speaks
    // to a movie by name.
    const std::string walk = ReadBytes(std::filesystem::path(GRAVETIDE_DATA_DIR) / "input/conquest_walk.txt");
    for (const char* line : {" swf click ", " swf event ", " swf answer "})
        EXPECT_EQ(walk.find(line), std::string::npos) << line;

    // The race chosen is the profile's, and the save named in the dialog is
    // in the mod's folder of the profile.
    const std::filesystem::path profile = game.Folder() / "Profiles/Profile1";
    const std::string config = ReadBytes(profile / "playercfg.lua");
    EXPECT_NE(config.find("race = \"zubr_herd\""), std::string::npos) << config;
    const std::string save = ReadBytes(profile / "zubr_conquest/Singleplayer/SaveGames/savegame0.cmp");
    EXPECT_NE(save.find(std::string("M\0e\0a\0d\0o\0w\0", 12)), std::string::npos) << "the name typed into the dialog";
}

} // namespace

#endif
