// The menu front end's table of forms, its return after a game, the campaign
// continuation, the music by race and the tutorial box.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/FrontEndMode.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/AppLoadScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MovieScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MainMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayTutorialBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/QuitPopUpForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/tests/CampaignTestSupport.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

namespace {

// The application as the menu front end sees it.
class ShellApp : public RecordingApplication {
public:
    // The tests describe the game just played by writing into info and end, and the code under
    // test reads them through these two getters.
    GameInfo* GetAppGameInfo() override { return &info; }
    GameEndState* GetAppGameEndState() override { return &end; }
    void LoadPlaylist(int32_t playlist, const char* file) override
    {
        // Loading and clearing go into one list, so their order can be checked. Loading gives "0
        // Data:SoundPlaylistFE.lua", clearing gives "0 cleared".
        playlists.push_back(std::to_string(playlist) + " " + file);
    }
    void ClearPlaylist(int32_t playlist) override { playlists.push_back(std::to_string(playlist) + " cleared"); }
    void ResetGameSound() override { ++soundResets; }
    // The front end under test, so GetMessageBox finds its box.
    FrontEnd* GetFrontEnd() const override { return frontEnd; }

    // Not owned. AppFrontEnd sets and clears it.
    FrontEnd* frontEnd = nullptr;
    GameInfo info;
    GameEndState end;
    std::vector<std::string> playlists;
    int soundResets = 0;
};

// The application's front end for as long as the scope lasts.
class AppFrontEnd {
public:
    // Tests declare this after the front end, so it is destroyed first and the application lets go
    // of the pointer before the front end itself is gone.
    AppFrontEnd(ShellApp& app, FrontEnd& frontEnd) : m_app(app) { m_app.frontEnd = &frontEnd; }
    ~AppFrontEnd() { m_app.frontEnd = nullptr; }
    // A copy would clear the application's pointer when it is destroyed, while the first object is
    // still in use.
    AppFrontEnd(const AppFrontEnd&) = delete;
    AppFrontEnd& operator=(const AppFrontEnd&) = delete;

private:
    ShellApp& m_app;
};

// A working folder with the single-player scenarios m0 .. m2 and "loose",
// the campaign "chain" of m0, m1, m2 (m2 its last mission) and the texts of
// the end messages.
class Shell : public CampaignFolderTest {
protected:
    void SetUp() override
    {
        CampaignFolderTest::SetUp();
        // The road through the menus is process-wide: each test starts on none.
        SetFrontEndMode(FEM_None);
        // Just the program's name, so the options the test program was started with have no
        // influence.
        const char* args[] = {"gravetide"};
        Plat::Options::SetCommandLine(1, args);
        Plat::Options::Setup();
        for (const char* s : {"m0", "m1", "m2", "loose"}) WriteScenario(s);
        Write("data/Scenarios/SP/chain.CAMP", Header() + Missions(3, ", last_mission = true"));
        // The text of an end code has the id 1813 + code: code 8 gives 1821 and code 11 gives
        // 1824. The id 1820 is the title they share.
        Write("loc/english/t.loc", "1820\tNotice\n1821\tEnd 8\n1822\tEnd 9\n1823\tEnd 10\n1824\tEnd 11\n");
        ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/english").string().c_str()).empty());
        // Comes after the scenarios and the campaign file are written. "chain" is campaign 0 in
        // this list.
        CreateCampaignList("zubr");
        services.profileConfig = &profile;
        GameInfoServices::Set(&services);
    }
    void TearDown() override
    {
        // The services and the profile are members of this fixture, so the global pointer to them
        // is withdrawn before they are destroyed.
        GameInfoServices::Set(nullptr);
        UI::ScreenManager::i().UnloadAllScreens();
        CampaignFolderTest::TearDown();
    }
    // The front end with its menus up after a restart of the program.
    void BringUpMenus(UIFrontEnd& fe)
    {
        // Begins only when nothing has been started and no step waits, so the helper works both on
        // a new front end and after a test's own Begin.
        if (fe.GetState() == UIFrontEnd::kIdle && fe.GetPendingStep() == FELS_None) {
            ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
        }
        // Stops after five frames, so menus that do not come up lead to a failure and not to an
        // endless loop.
        for (int i = 0; i < 5 && fe.GetState() != UIFrontEnd::kMenus; ++i) Frame(fe);
        ASSERT_EQ(fe.GetState(), UIFrontEnd::kMenus);
    }
    static void Frame(UIFrontEnd& fe)
    {
        // The front end takes its step first and the screens are updated after it, so one frame
        // includes screens opened by that step.
        fe.Update(true, 0.016f);
        UI::ScreenManager::i().Update(0.016f);
    }
    ScenarioInfo Scenario(const char* name) { return GetWorldManager().FindScenarioByFileName(name, false); }
    // Leaves the game description as it stands after playing this mission. The outcome is set
    // separately in app.end.
    void PlayedMission(const char* name) { app.info.SetupSinglePlayerMission(Scenario(name), false, 0); }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }

    ShellApp app;
    FakeServices services;
    LuaConfig profile;
};

TEST(FormTable, NamesAndEntryNumbersAreEachUsedOnceAndLeadToEachOther)
{
    size_t count = 0;
    const UIFrontEnd::FormMaker* table = UIFrontEnd::GetFormTable(count);
    ASSERT_GT(count, 0u);
    std::set<std::string> names;
    std::set<int> entries;
    for (size_t i = 0; i < count; ++i) {
        const UIFrontEnd::FormMaker& maker = table[i];
        SCOPED_TRACE(maker.screenName);
        // Inserting into a set reports false for a value already present, which is how a repeated
        // name or number is found.
        EXPECT_TRUE(names.insert(maker.screenName).second);
        EXPECT_TRUE(entries.insert(maker.entry).second);
        EXPECT_GE(maker.entry, 0);
        EXPECT_LT(maker.entry, UIFrontEnd::kFormCount);
        EXPECT_NE(maker.make, nullptr);
        // Addresses are compared: both lookups have to lead to this very row of the table.
        EXPECT_EQ(UIFrontEnd::FindFormMaker(maker.screenName), &maker);
        EXPECT_EQ(UIFrontEnd::FindFormMaker(maker.entry), &maker);
        EXPECT_EQ(UIFrontEnd::EntryOf(maker.screenName), maker.entry);
    }
    // The post-mod forms are the table after the two pre-mod ones.
    size_t postMod = 0;
    EXPECT_EQ(UIFrontEnd::GetPostModFormMakers(postMod), table + 2);
    EXPECT_EQ(postMod, count - 2);
    EXPECT_EQ(UIFrontEnd::FindFormMaker("NoSuchScreen"), nullptr);
    EXPECT_EQ(UIFrontEnd::EntryOf("NoSuchScreen"), -1);
    EXPECT_EQ(UIFrontEnd::EntryOf(""), -1);
    // 56 and 57 are numbers without a form, while -1 and kFormCount lie just outside the range.
    for (int spare : {-1, 56, 57, UIFrontEnd::kFormCount}) EXPECT_EQ(UIFrontEnd::FindFormMaker(spare), nullptr);

    // The numbers callers ask for stay with their screens.
    const std::pair<int, const char*> known[] = {
        {0, "MainMenu"},
        {1, "CampaignMenu"},
        {2, "TOLMCampaignMenu"},
        {3, "TOLMCampaignMovie"},
        {4, "TolmCampaignMenuPopup"},
        {7, "MetaMapCommander"},
        {16, "MetaMapMapHistory"},
        {18, "MetaMapWarGearSelection"},
        {19, "MetaMapSelectDifficultyLevel"},
        {20, "MetaMapLoad"},
        {23, "QuitPopUp"},
        {27, "PlayerProfile"},
        {31, "GamespyLobby"},
        {34, "MessageBox"},
        {43, "UnitCustomization"},
        {45, "MovieScreen"},
        {46, "AppLoadScreen"},
        {47, "MultiplayerMenu"},
        {48, "ArmyPresetColors"},
        {49, "BriefingScreen"},
        {50, "PlayTutorialBox"},
        {51, "Credits"},
        {58, "OptionsPopup"},
        {59, "LoadGamePopup"},
    };
    for (const auto& [entry, name] : known) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UIFrontEnd::EntryOf(name), entry);
    }
}

TEST_F(Shell, AFormIsFoundAlikeByItsScreenNameAndByItsEntry)
{
    UIFrontEnd fe;
    const AppFrontEnd current(app, fe);
    ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
    // The front end has already begun, so this only runs frames until the menus are up.
    BringUpMenus(fe);
    size_t count = 0;
    const UIFrontEnd::FormMaker* table = UIFrontEnd::GetFormTable(count);
    // Runs over the whole table, so the two forms made before the mod have to be present in the
    // menus as well.
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(table[i].screenName);
        EXPECT_NE(fe.FindForm(table[i].screenName), nullptr);
        EXPECT_EQ(fe.FindForm(table[i].screenName), fe.GetForm(table[i].entry));
    }
    EXPECT_EQ(fe.FindForm("NoSuchScreen"), nullptr);
    // The form's type alone leads to the same object as the entry found through its screen name.
    EXPECT_EQ(fe.GetFormAs<QuitForm>(), fe.GetFormAs<QuitForm>(UIFrontEnd::EntryOf(QuitForm::kScreenName)));
    EXPECT_NE(fe.GetFormAs<UIMessageBox>(UIFrontEnd::kMessageBoxScreen), nullptr);
    fe.End(FEER_Quit);
}

TEST_F(Shell, EveryEntryIsMadeInItsOrderAndTheSpareEntriesStayEmpty)
{
    size_t count = 0;
    const UIFrontEnd::FormMaker* makers = UIFrontEnd::GetPostModFormMakers(count);
    std::vector<int> order;
    for (size_t i = 0; i < count; ++i) order.push_back(makers[i].entry);
    // The order of creation is not the order of the numbers: the message box, 34, comes first. The
    // 1 + 32 + 13 + 8 + 2 numbers make 56 forms. Missing are 45 and 46, the movie and load screens
    // that already exist, and the spare 56 and 57.
    std::vector<int> expected = {34};
    for (int e = 0; e <= 31; ++e) expected.push_back(e);
    for (int e : {33, 32, 36, 37, 38, 39, 35, 40, 43, 44, 47, 41, 42}) expected.push_back(e);
    for (int e = 48; e <= 55; ++e) expected.push_back(e);
    for (int e : {58, 59}) expected.push_back(e);
    EXPECT_EQ(order, expected);

    UIFrontEnd fe;

    const AppFrontEnd current(app, fe);
    ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
    // Before the mod only the movie and load screens exist.
    EXPECT_NE(fe.GetFormAs<MovieScreenForm>(), nullptr);
    EXPECT_NE(fe.GetFormAs<AppLoadScreenForm>(), nullptr);
    EXPECT_EQ(fe.FindForm(MainMenuForm::kScreenName), nullptr);
    BringUpMenus(fe);
    for (int e = 0; e < UIFrontEnd::kFormCount; ++e) {
        SCOPED_TRACE(e);
        // Compared in both directions: each of the two spare entries must be empty and no other
        // may be.
        EXPECT_EQ(fe.GetForm(e) == nullptr, e == 56 || e == 57);
    }
    // Each form made after the mod also has to have its screen, under the same name as in the
    // table.
    for (size_t i = 0; i < count; ++i) {
        EXPECT_NE(UI::ScreenManager::i().FindScreen(makers[i].screenName), nullptr) << makers[i].screenName;
    }
    EXPECT_NE(fe.GetFormAs<MainMenuForm>(0), nullptr);
    EXPECT_NE(fe.GetFormAs<QuitForm>(23), nullptr);
    EXPECT_NE(fe.GetFormAs<PlayTutorialBoxForm>(50), nullptr);
    EXPECT_TRUE(Active("MainMenu"));
    EXPECT_FALSE(Active("AppLoadScreen"));

    fe.End(FEER_Play);
    // Ending the front end empties every entry and unloads the screens, then the sound checks
    // below confirm one reset and a cleared playlist as the last request.
    for (int e = 0; e < UIFrontEnd::kFormCount; ++e) EXPECT_EQ(fe.GetForm(e), nullptr) << e;
    EXPECT_EQ(UI::ScreenManager::i().FindScreen("MainMenu"), nullptr);
    EXPECT_EQ(app.soundResets, 1);
    EXPECT_EQ(app.playlists.back(), "0 cleared");
}

TEST_F(Shell, OnlyOneStepRunsPerUpdateAndItIsClearedAfter)
{
    UIFrontEnd fe;
    const AppFrontEnd current(app, fe);
    ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
    // Puts the wanted step in place of whatever Begin left waiting, so the next update goes
    // straight to creating the menus.
    fe.SetPendingStep(FELS_CreatePostModForms);
    fe.Update(true, 0.016f);
    EXPECT_EQ(fe.GetState(), UIFrontEnd::kMenus);
    EXPECT_EQ(fe.GetPendingStep(), FELS_None);
    fe.SetPendingStep(FELS_ShowLoadScreen);
    fe.Update(true, 0.016f);
    EXPECT_EQ(fe.GetState(), UIFrontEnd::kLoadScreen);
    EXPECT_EQ(fe.GetPendingStep(), FELS_None);
    // With no step waiting, a further update leaves the state as it is.
    fe.Update(true, 0.016f);
    EXPECT_EQ(fe.GetState(), UIFrontEnd::kLoadScreen);
    // One call in total, although the front end was updated three times.
    EXPECT_EQ(app.versionChecksumCalls, 1);
    fe.End(FEER_Quit);
}

TEST_F(Shell, AfterAGameTheEndDecidesWhereThePlayerReturns)
{
    struct Case {
        const char* name;
        GameType type;
        bool mapBattle;
        bool confirmed;
        int32_t code;
        const char* active;      // the screen the player sees
        const char16_t* message; // the end message shown, "" for none
    };
    // Where a message is expected, the player lands in the main menu. With code 0 the kind of game
    // decides: a map battle returns to the map's load screen and a confirmed win of the last
    // mission leads to the credits. Code 9 for a mission left shows no message.
    const Case cases[] = {
        {"a mission left", GameType::SinglePlayer, false, false, 9, "MainMenu", u""},
        {"a skirmish not started", GameType::Skirmish, false, false, 8, "MainMenu", u"End 8"},
        {"a map battle that failed", GameType::SinglePlayer, true, false, 11, "MainMenu", u"End 11"},
        {"a confirmed mission ended by code 10", GameType::SinglePlayer, false, true, 10, "MainMenu", u"End 10"},
        {"a map battle", GameType::SinglePlayer, true, false, 0, "MetaMapLoad", u""},
        {"a skirmish without scores", GameType::Skirmish, false, false, 0, "MainMenu", u""},
        {"the last mission won", GameType::SinglePlayer, false, true, 0, "Credits", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // m2 ends the campaign, so a confirmed win has no next mission to go to. Type and battle
        // flag are set after this call, so that the values of the case are the ones that stand.
        PlayedMission("m2");
        app.info.SetGameType(c.type);
        app.info.SetCampaignBattle(c.mapBattle);
        app.end.SetConfirmed(c.confirmed);
        app.end.SetWon(true);
        app.end.reason = c.code;
        // The front end is new for each case, but the game description and the end state are
        // shared, which is why each case sets all of their fields it depends on.
        UIFrontEnd fe;
        const AppFrontEnd current(app, fe);
        ASSERT_TRUE(fe.Begin(FESM_AfterGame, nullptr));
        Frame(fe);
        EXPECT_TRUE(Active(c.active));
        ASSERT_NE(GetMessageBox(), nullptr); // the menus' own box
        // An empty expected text stands for no message, so its first character tells whether the
        // box should be up.
        EXPECT_EQ(GetMessageBox()->IsShown(), *c.message != u'\0');
        if (*c.message != u'\0') {
            EXPECT_EQ(GetMessageBox()->GetTitle(), u"Notice");
            EXPECT_EQ(GetMessageBox()->GetMessage(), c.message);
        }
        EXPECT_EQ(app.gameStartRequests, 0);
        EXPECT_EQ(app.playlists.front(), "0 Data:SoundPlaylistFE.lua"); // the profile has no race
        fe.End(FEER_Quit);
        // The check above reads the first entry of the list, so the entries of this case must not
        // remain for the next.
        app.playlists.clear();
    }
}

// A recording or saved game that cannot be read starts nothing: the menus
// come up with the message of a game that could not start.
TEST_F(Shell, AnUnreadableRecordingOrSaveStaysInTheMenusWithTheMessage)
{
    WriteBytes("damaged.rec", {'G', 'R', 'E', 'C', 0xFF, 0x00, 0x13});
    // The cases below keep plain pointers into these strings, so both have to live as long as the
    // table.
    const std::string damaged = (m_dir / "damaged.rec").string();
    const std::string missing = (m_dir / "missing.rec").string();
    struct Case {
        const char* name;
        int32_t mode;
        const void* data;
    };
    const Case cases[] = {
        {"a damaged recording", FESM_Playback, damaged.c_str()},
        {"a missing recording", FESM_Playback, missing.c_str()},
        {"no recording name", FESM_Playback, nullptr},
        {"no saved game", FESM_LoadGame, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed first, so the 11 expected below can only have been set by Begin.
        app.end.reason = 0;
        UIFrontEnd fe;
        const AppFrontEnd current(app, fe);
        // Begin still succeeds. The unreadable input turns the start into a return from a game
        // with code 11, and the usual path for end codes then shows the message.
        ASSERT_TRUE(fe.Begin(c.mode, c.data));
        EXPECT_EQ(app.end.reason, 11);
        EXPECT_EQ(fe.GetStartMode(), FESM_AfterGame);
        Frame(fe);
        EXPECT_EQ(fe.GetState(), UIFrontEnd::kMenus);
        EXPECT_TRUE(Active("MainMenu"));
        ASSERT_NE(GetMessageBox(), nullptr);
        EXPECT_TRUE(GetMessageBox()->IsShown());
        // Code 11 leads to text 1824, as 1813 + 11.
        EXPECT_EQ(GetMessageBox()->GetMessage(), u"End 11");
        EXPECT_EQ(app.gameStartRequests, 0);
        fe.End(FEER_Quit);
    }
}

// A game loaded from a save restarts on the scenario it was made from; one
// whose scenario is gone starts nothing.
TEST_F(Shell, ARestartOfASavedGameBeginsItsScenarioAfresh)
{
    const struct {
        const char* original;
        bool starts;
    } cases[] = {{"data:Scenarios/SP/m1", true}, {"data:Scenarios/SP/gone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.original);
        app.gameStartRequests = 0;
        PlayedMission("m0");
        // A copy of the mission's description is turned into that of a saved game. The played
        // mission is m0 and the recorded original m1, so ending up on m1 shows that the original
        // path was followed.
        ScenarioInfo save = app.info.GetScenarioInfo();
        save.SetPath("data:Saves/quick");
        save.SetFileKind(ScenarioInfo::Kind_SavedGame);
        save.SetOriginalScenarioPath(c.original);
        app.info.CopyScenarioInfo(save);
        EXPECT_EQ(PrepareRestartFromFrontEnd(), c.starts);
        EXPECT_EQ(app.gameStartRequests, c.starts ? 1 : 0);
        // When the original scenario is missing, the description still names the save.
        EXPECT_STREQ(app.info.GetScenarioInfo().GetFileName(), c.starts ? "m1" : "quick");
    }
}

TEST_F(Shell, TheNextCampaignMissionFollowsTheScriptThenTheCampaign)
{
    struct Case {
        const char* name;
        const char* played;
        bool won;
        // "M2" in capitals finds the scenario m2, so case does not matter in this name.
        const char* next; // named by the mission script
        int32_t campaign, mission;
    };
    // After a win the script's choice goes first and the campaign's next mission second. After a
    // defeat the played mission is repeated whatever the script names. Both results are -1 where
    // there is nothing to go on to.
    const Case cases[] = {
        {"won, the script names the next", "m0", true, "M2", 0, 2},
        {"won, the campaign's next", "m0", true, "", 0, 1},
        {"won the last mission", "m2", true, "", -1, -1},
        {"lost: the same again", "m1", false, "", 0, 1},
        {"lost: the script's choice ignored", "m1", false, "m2", 0, 1},
        {"won, the script names one of no campaign", "m0", true, "loose", -1, -1},
        {"a mission of no campaign", "loose", true, "", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayedMission(c.played);
        app.end.SetWon(c.won);
        app.end.SetNextMission(c.next);
        // 7 is not an expected result in any case, so both numbers have to be written even when
        // the function returns false.
        int32_t campaign = 7, mission = 7;
        EXPECT_EQ(FindNextCampaignMission(campaign, mission), c.campaign >= 0);
        EXPECT_EQ(campaign, c.campaign);
        EXPECT_EQ(mission, c.mission);
    }
}

TEST_F(Shell, ContinuingTheCampaignStartsTheNextMissionAndRemembersTheCampaign)
{
    PlayedMission("m0");
    // Set for the mission played. It has to carry over to the next one and also end up in the
    // profile.
    app.info.SetDifficulty(2);
    app.end.SetWon(true);
    app.end.SetConfirmed(true);
    UIFrontEnd fe;
    const AppFrontEnd current(app, fe);
    ASSERT_TRUE(fe.Begin(FESM_AfterGame, nullptr));
    Frame(fe);
    // The mission's briefing comes first; its start button starts it.
    EXPECT_EQ(app.gameStartRequests, 0);
    ASSERT_TRUE(Active("BriefingScreen"));
    ASSERT_TRUE(UI::ScreenManager::i().ClickButton("BriefingScreen", "btnStart"));
    // The one start request comes from the briefing's button, and the description has moved on
    // from m0 to m1.
    EXPECT_EQ(app.gameStartRequests, 1);
    EXPECT_STREQ(app.info.GetScenarioInfo().GetFileName(), "m1");
    EXPECT_EQ(app.info.GetGameType(), GameType::SinglePlayer);
    EXPECT_EQ(app.info.GetDifficulty(), 2);
    EXPECT_FALSE(app.info.IsCampaignBattle());
    std::string last;
    // Between push and pop the profile reads inside this table. The pop is needed before
    // sp_difficulty is read, because that value lies outside it.
    profile.PushTable("player_preferences");
    EXPECT_TRUE(profile.GetString("last_campaign", last));
    profile.PopTable();
    EXPECT_EQ(last, GetCampaignList()->GetCampaign(0).GetKey());
    EXPECT_EQ(profile.GetNumber("sp_difficulty"), 2.0);
    // No menu screen may stay up once the mission has been requested.
    EXPECT_TRUE(UI::ScreenManager::i().GetActiveScreenNames().empty());
    fe.End(FEER_Play);
}

TEST_F(Shell, TheMusicFollowsTheProfilesRace)
{
    const char* races[][2] = {
        {"skarrow_race", "Data:SoundPlaylistFE_Skarrow.lua"},
        {"ithrel_race", "Data:SoundPlaylistFE_Ithrel.lua"},
        {"tessar_race", "Data:SoundPlaylistFE_Tessar.lua"},
        {"ossuan_race", "Data:SoundPlaylistFE_Ossuan.lua"},
        {"gorrak_race", "Data:SoundPlaylistFE_Gorrak.lua"},
        {"valkorin_race", "Data:SoundPlaylistFE_Valkorin.lua"},
        {"qelar_race", "Data:SoundPlaylistFE_Qelar.lua"},
        {"veylin_race", "Data:SoundPlaylistFE_Veylin.lua"},
        {"hollow_kin_race", "Data:SoundPlaylistFE_Hollow_Kin.lua"},
        {"Veylin_race", "Data:SoundPlaylistFE.lua"}, // keys compare exactly
        {"herd", "Data:SoundPlaylistFE.lua"},
        {"", "Data:SoundPlaylistFE.lua"},
    };
    for (const auto& r : races) {
        SCOPED_TRACE(r[0]);
        // The mapping is tested first by itself, then through the race stored in the profile.
        EXPECT_EQ(GetFrontEndPlaylistForRace(r[0]), r[1]);
        // The table has to be popped again before the playlist is asked for, so that the lookup
        // starts from the top of the profile.
        profile.PushTable("player_preferences");
        profile.SetString("race", r[0]);
        profile.PopTable();
        EXPECT_EQ(GetFrontEndPlaylist(), r[1]);
    }
    // A missing profile is not the same as an empty race: the empty race gives the general
    // playlist, no profile gives the Veylin one.
    services.profileConfig = nullptr; // no profile: the default race's music
    EXPECT_EQ(GetFrontEndPlaylist(), "Data:SoundPlaylistFE_Veylin.lua");
}

TEST_F(Shell, TheTutorialBoxPreselectsTheTutorialRaceAtEachOpening)
{
    // Two entries differ only in case. All four are listed, and the selection of index 2 instead
    // of 0 shows which of the two is preferred.
    services.rules.races = {"herd", "march", "HERD", "court"};
    UIFrontEnd fe;
    const AppFrontEnd current(app, fe);
    BringUpMenus(fe);
    UI::ScreenManager& screens = UI::ScreenManager::i();
    ASSERT_NE(screens.FindWidget("PlayTutorialBox", "comboRace"), nullptr);
    UI::TextComboBox races(screens.FindScreen("PlayTutorialBox"), "comboRace");
    // The second opening follows a changed selection, so finding index 2 again means that the box
    // selects anew each time.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        screens.ActivateScreen("PlayTutorialBox", 0);
        screens.Flush();
        ASSERT_EQ(races.GetItemCount(), 4);
        // The item's data is the race's index in the rules.
        EXPECT_EQ(races.GetItemData(3), 3);
        EXPECT_EQ(races.GetSelectedIndex(), 2); // the last of the tutorial race's name
        races.SelectItem(1);                    // the player's choice is not kept
        EXPECT_TRUE(screens.FindScreen("PlayTutorialBox")->ClickButton("btnCancel"));
        screens.Flush();
        EXPECT_FALSE(Active("PlayTutorialBox"));
    }
    // Without any multiplayer map Ok starts nothing and the box stays, but
    // the tutorial counts as played.
    screens.ActivateScreen("PlayTutorialBox", 0);
    screens.Flush();
    EXPECT_TRUE(screens.FindScreen("PlayTutorialBox")->ClickButton("btnOk"));
    screens.Flush();
    EXPECT_TRUE(Active("PlayTutorialBox"));
    EXPECT_EQ(app.gameStartRequests, 0);
    // The flag lies in its own table of the profile and is written even though no game was
    // started.
    profile.PushTable("Tutorial_");
    EXPECT_TRUE(profile.GetBoolean("HasPlayedTutorial"));
    profile.PopTable();
    fe.End(FEER_Quit);
}

TEST_F(Shell, TheThoughtLineStaysWithinAMinuteAndTheTitleArtFallsBack)
{
    std::string table;
    // 101 lines, 31000 to 31100, each containing its own id, so that different choices give
    // different texts.
    for (int id = 31000; id <= 31100; ++id) table += std::to_string(id) + "\tthought " + std::to_string(id) + "\n";
    Write("loc/thoughts/t.loc", table);
    ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/thoughts").string().c_str()).empty());
    UI::Screen* screen = UI::ScreenManager::i().CreateScreen("Decor", nullptr);
    UI::TextLabel first(screen, "txtThought");
    UI::TextLabel second(screen, "txtThought2");
    // 1,800,000,000 seconds are exactly 30,000,000 minutes, so the clock starts on a minute
    // boundary.
    int64_t now = 1'800'000'000'000'000; // microseconds, the start of a minute
    // The clock reads now by reference, so changing the variable moves the time. It is taken away
    // again below, before the variable goes out of scope.
    Plat::Time::SetWallClock([&now] { return now; });
    for (int minute = 0; minute < 3; ++minute) {
        SCOPED_TRACE(minute);
        SetRandomThoughtText(first);
        now += 50'000'000; // 50 s later: the same minute
        SetRandomThoughtText(second);
        // rfind with position 0 looks only at the beginning, so a result of 0 means that the text
        // starts with these characters.
        EXPECT_EQ(first.GetText().rfind(u"thought 3", 0), 0u);
        EXPECT_EQ(second.GetText(), first.GetText());
        // 50 s and 10 s make a full minute, so the next pass begins exactly on the next one.
        now += 10'000'000;
    }
    Plat::Time::SetWallClock({});

    UI::ArtLabel title(screen, "artTitle");
    // Gives the label a texture beforehand, so the empty normal texture below shows that the old
    // one was removed.
    title.SetTexture("old");
    SetModTitleArt(title); // no mod: the game's own title
    EXPECT_EQ(title.GetTexture(UI::kTextureNormal), "");
    EXPECT_EQ(title.GetTexture(UI::kTextureHover), "");
    // The title is set as the texture of the disabled state, and the label is disabled to match.
    EXPECT_EQ(title.GetTexture(UI::kTextureDisabled), "art/ui/textures/title_emberfall");
    EXPECT_FALSE(title.GetEnabled());
}

} // namespace
