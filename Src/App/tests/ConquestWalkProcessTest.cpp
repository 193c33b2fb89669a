// A player plays the sample campaign map in the real executable from the
// main menu to its victory (Data/input/conquest_walk.txt, the mod
// "zubr_conquest"): a new campaign, the herd chosen, the meadow taken in a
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
        "GAME -- Using player profile Conqueror", "'MetaMapRaceSelection/Swf' shown", "'MetaMapMapView/Swf' shown",
        battle, won, "'MetaMapVictoryScreen/Swf' shown", "'MetaMapSaveGame/txtSaveGameName' shown",
        "'MetaMapReinforcement/Swf' shown", "'MetaMapAutoResolve/Swf' shown", "'MetaMapVictoryScreen/Swf' shown",
        // The rival's home can only be reached from
        // the meadow: the garrison held it.
        battle, won, "'MetaMapCampaignNugget/Swf' shown", "'MetaMapVictoryScreen/Swf' shown",
        "'MetaMapWarGearSelection/Swf' shown", "MOVIE -- Opening movie 'movies:zubr_herd_end.lua'",
        "MOVIE -- Opening movie 'movies:credits.lua'", "MOVIE -- Opening movie 'movies:zubr_campaign_end.lua'",
        "'MainMenu/btnQuit' shown", "GAME -- Shutdown quit", "[APP STOP]"};
    EXPECT_EQ(run.FirstOutOfOrder(order), "") << "missing or out of order\n" << run.output;
    EXPECT_FALSE(run.HasLine("CAMPAIGN SCREEN -- the campaign could not be saved")) << run.output;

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
