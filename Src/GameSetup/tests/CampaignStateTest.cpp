/*
 * Follows a campaign's progress from creating a state folder through unlocking and completing
 * missions to saving and selecting it again. The fixture puts a five-mission campaign and its
 * scenario files on disk, builds the global campaign list from them and lets a CampaignState read
 * the still empty state folders. Tests then look at the progress values of the selected state:
 * "scenario", "maxmission" and "unlockedmissionsstr", a text with one letter per mission, U for
 * unlocked and L for locked.
 */
#include "Src/GameSetup/CampaignState.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/tests/CampaignTestSupport.h"

namespace {

class CampaignStates : public CampaignFolderTest {
protected:
    void SetUp() override
    {
        CampaignFolderTest::SetUp();
        MakeFolder("player");
        FilePath::AddAlias("player", "current profile", 101,
                           FilePathHD::Create((m_dir / "player").string().c_str(), 3));
        Write("data/Scenarios/SP/five.CAMP", Header() + Missions(5, ", last_mission = true"));
        for (int i = 0; i < 5; ++i) WriteScenario(std::string("m").append(std::to_string(i)));
        // The campaign and scenario files must be written by now, because building the list reads
        // them.
        CreateCampaignList("zubr");
        m_state = std::make_unique<CampaignState>();
        m_state->RefreshStates();
    }
    void TearDown() override
    {
        // The state goes first, while the campaign list and the folders it worked with still
        // exist.
        m_state.reset();
        CampaignFolderTest::TearDown();
    }
    uint32_t Value(const char* key)
    {
        // No test expects 99, so a key that could not be read does not pass for 0.
        uint32_t v = 99;
        LCGetULong(m_state->GetProgress(), key, v);
        return v;
    }
    // The default of 6 shows the five missions and one place beyond, which should stay locked.
    std::string Unlocked(size_t count = 6)
    {
        std::string text;
        LCGetString(m_state->GetProgress(), "unlockedmissionsstr", text);
        return text.substr(0, count);
    }
    void SelectNew(const char16_t* name = u"Run")
    {
        const int32_t index = m_state->CreateState(name, "five");
        ASSERT_GE(index, 0);
        m_state->SelectState(index);
    }
    std::unique_ptr<CampaignState> m_state;
};

TEST_F(CampaignStates, FoldersAreNumberedAfterTheLargest)
{
    EXPECT_EQ(m_state->CreateState(u"First", "five"), 0);
    EXPECT_EQ(m_state->CreateState(u"FIRST", "five"), 1); // names compare exactly
    // A name already taken is refused with -1, and no folder number is used up.
    EXPECT_EQ(m_state->CreateState(u"First", "five"), -1);
    EXPECT_STREQ(m_state->GetState(0).folder, "player:singleplayer/campaign/state1/");
    EXPECT_TRUE(Exists("player/singleplayer/campaign/state2/campaignstate.lua"));

    std::filesystem::remove_all(m_dir / "player/singleplayer/campaign/state1");
    Write("player/singleplayer/campaign/state7/other.txt", "no progress file");
    Write("player/singleplayer/campaign/stateX/campaignstate.lua", "statename = 'x' campaignid = 'five'");
    m_state->RefreshStates();
    ASSERT_EQ(m_state->GetStateCount(), 1u);
    EXPECT_EQ(std::u16string(m_state->GetState(0).stateName), u"FIRST");
    // The largest numbered folder with a progress file is state2, so the new one is state3. The
    // gap at 1 is not filled, state7 has no campaignstate.lua and stateX has no number. The index
    // is 1 because one state is listed before it.
    EXPECT_EQ(m_state->CreateState(u"Third", "five"), 1);
    EXPECT_STREQ(m_state->GetState(1).folder, "player:singleplayer/campaign/state3/");
}

TEST_F(CampaignStates, UnlockJumpAndPositionsPastTheText)
{
    SelectNew();
    ASSERT_NE(m_state->GetCurrentCampaign(), nullptr);
    EXPECT_TRUE(m_state->IsMissionUnlocked(0));
    EXPECT_FALSE(m_state->IsMissionUnlocked(1));

    ScenarioInfo scenario;
    ASSERT_TRUE(m_state->JumpToMission(3, scenario));
    EXPECT_STREQ(scenario.GetFileName(), "m3");
    // Jumping to mission 3 unlocks everything up to it, so places 0 to 3 are U.
    EXPECT_EQ(Unlocked(), "UUUULL");
    EXPECT_EQ(Value("maxmission"), 3u);
    EXPECT_EQ(m_state->GetCurrentMission(), 3u);
    // Although it fails, the jump has raised "maxmission" to 7 in memory; the repair below depends
    // on that.
    EXPECT_FALSE(m_state->JumpToMission(7, scenario)); // no such mission: changes stay unsaved

    const std::string before = Unlocked(64);
    // Positions from 64 on lie past the text and must change nothing. UINT32_MAX, asked for below,
    // would wrap to 0 if one were added to it.
    m_state->UnlockMissions(64, false);
    m_state->UnlockMissions(1000, false);
    EXPECT_EQ(Unlocked(64), before);
    EXPECT_FALSE(m_state->IsMissionUnlocked(64));
    EXPECT_FALSE(m_state->IsMissionUnlocked(UINT32_MAX));

    // A damaged text is repaired from "maxmission".
    LCSetString(m_state->GetProgress(), "unlockedmissionsstr", "LL");
    EXPECT_TRUE(m_state->IsMissionUnlocked(7)); // at most "maxmission" (7)
    // The repair rebuilds the text from "maxmission": places 0 to 7 are U and place 8 is L.
    EXPECT_EQ(Unlocked(9), "UUUUUUUUL");
}

TEST_F(CampaignStates, CompletingMissions)
{
    struct Case {
        const char* name;
        GameType type;
        bool won;
        const char* played;
        const char* next;
        uint32_t scenario;
        std::string unlocked;
    };
    // A won single-player game unlocks just the next mission: after m2, "scenario" is 3 and
    // "ULLLLL" becomes "ULLULL". After the last mission it stays at 4. A named next mission takes
    // precedence, and an unknown name falls back to the following mission. A scenario that is no
    // mission has the same result as winning mission 0. Lost games and skirmishes change nothing.
    const Case cases[] = {
        {"mission 2 of 5", GameType::SinglePlayer, true, "m2", nullptr, 3, "ULLULL"},
        {"the last mission", GameType::SinglePlayer, true, "m4", nullptr, 4, "ULLLUL"},
        {"named next mission", GameType::SinglePlayer, true, "m2", "M1", 1, "UULLLL"},
        {"named mission unknown", GameType::SinglePlayer, true, "m2", "nowhere", 3, "ULLULL"},
        {"scenario of no mission", GameType::SinglePlayer, true, "elsewhere", nullptr, 1, "UULLLL"},
        {"lost", GameType::SinglePlayer, false, "m2", nullptr, 0, "ULLLLL"},
        {"skirmish", GameType::Skirmish, true, "m2", nullptr, 0, "ULLLLL"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives "Runa", "Runb" and so on, since CreateState refuses a name that exists.
        std::u16string name = u"Run" + std::u16string(1, char16_t(u'a' + n++));
        SelectNew(name.c_str());
        LCSetString(m_state->GetProgress(), "mostrecentsave", "save1");
        // Sets the starting text "ULLLLL" that the expected results build on.
        m_state->UnlockMissions(0, false);
        GameInfo game;
        game.SetGameType(c.type);
        ScenarioInfo scenario;
        scenario.SetPath((std::string("Data:Scenarios/SP/") + c.played).c_str());
        game.CopyScenarioInfo(scenario);
        GameEndState end;
        end.SetWon(c.won);
        if (c.next) end.SetNextMission(c.next);
        m_state->CompleteMission(game, end);
        EXPECT_EQ(Value("scenario"), c.scenario);
        EXPECT_EQ(Unlocked(), c.unlocked);
    }
}

TEST_F(CampaignStates, DeselectSavesThenResets)
{
    SelectNew();
    ScenarioInfo scenario;
    ASSERT_TRUE(m_state->JumpToMission(2, scenario));
    m_state->DeselectState();
    EXPECT_EQ(m_state->GetCurrentIndex(), -1);
    // The progress can still be read with no state selected, and then holds the starting values.
    EXPECT_EQ(Value("scenario"), 0u);
    EXPECT_EQ(Value("maxmission"), 0u);
    EXPECT_EQ(Unlocked(), "ULLLLL");
    EXPECT_FALSE(FilePath::HasAliasNamed("campaign"));
    const std::string saved = Read("player/singleplayer/campaign/state1/campaignstate.lua");
    EXPECT_NE(saved.find("maxmission = 2"), std::string::npos) << saved;

    // A state file without the keys starts at mission 0.
    const int32_t fresh = m_state->CreateState(u"Fresh", "five");
    m_state->SelectState(fresh);
    EXPECT_EQ(m_state->GetCurrentMission(), 0u);
    // Selecting the first state again must bring back the mission 2 saved by DeselectState, not
    // keep the 0 of the fresh state.
    m_state->SelectState(0);
    EXPECT_EQ(m_state->GetCurrentMission(), 2u);
    EXPECT_TRUE(m_state->IsMissionUnlocked(2));
}

} // namespace
