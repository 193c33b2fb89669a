// The tutorial's start on the sample mod: its multiplayer map, the chosen
// race and the computer opponent.
#include <gtest/gtest.h>

#include "Engine/Script/LuaConfig.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/PlayerProfile.h"

namespace {

// AutoStartTutorial is reached through the application, so returning `info` here lets the test
// read back the game setup that the start filled in.
class TutorialApp : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &info; }
    GameInfo info;
};

class TutorialStart : public SampleModFrontEndTest {
protected:
    TutorialApp app;
};

TEST_F(TutorialStart, TheTutorialStartsOnTheModsMapWithTheChosenRace)
{
    // A current profile has to be in place before the start: the local player's name and the
    // played flag checked below both belong to it.
    PlayerProfileMan& profiles = *GetPlayerProfileMan();
    ASSERT_TRUE(profiles.CreateProfile(u"Tester"));
    ASSERT_TRUE(profiles.SetCurrentProfile(&profiles.GetProfileEntry(0)));
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    ASSERT_NE(races, nullptr);
    // The last race, not index 0: with several races, a start that ignored its argument and took
    // the first one would fail the race check.
    const int32_t race = races->GetRaceCount() - 1;

    ASSERT_TRUE(AutoStartTutorial(race));
    EXPECT_EQ(app.gameStartRequests, 1);
    EXPECT_EQ(app.info.GetGameType(), GameType::Skirmish);
    ASSERT_EQ(app.info.GetPlayerCount(), 2u);
    const GameInfoPlayer& local = app.info.GetPlayer(0);
    EXPECT_EQ(local.type, PlayerType::Human);
    EXPECT_EQ(local.name, u"Tester");
    EXPECT_EQ(local.race, races->GetRaceName(race));
    EXPECT_FALSE(local.randomRace);
    EXPECT_EQ(app.info.GetPlayer(1).type, PlayerType::AI);
    // Checks only that some map path was filled in, without tying the test to one map.
    EXPECT_NE(app.info.GetScenarioInfo().GetPath()[0], '\0');
    LuaConfig& config = profiles.GetCurrentProfile()->GetConfig();
    // GetBoolean looks inside the pushed table, and PopTable puts the config back as it was.
    config.PushTable("Tutorial_zubr");
    EXPECT_TRUE(config.GetBoolean("HasPlayedTutorial"));
    config.PopTable();
}

} // namespace
