// The campaign menu: the campaign and difficulty it opens on, the missions
// and buttons each campaign's progress shows, the road from a mission to
// its briefing or its battle, what leaving stores, Escape, and a progress
// state that cannot be made.
#include "Src/FrontEnd/UIFrontEnd/Forms/CampaignMenuForm.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/BriefingScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/tests/CampaignTestSupport.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

namespace {

// Runs the campaign menu with its real screens, forms, campaign list and progress states, while
// the application only records game starts and the profile is a LuaConfig in memory. The fixture
// writes three campaign files and puts both forms into the front end's table; a test then makes
// the progress store, opens the menu, acts through the ScreenManager and checks widgets, game info
// and profile. The profile is read when the menu opens and written when it is left, so the order
// of closing, clearing and opening matters. The last test uses the bundled data instead of the
// fixture.
class CampaignMenuApp final : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &info; }
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    // Null until SetUp points it at the fixture's front end, and null again before that front end
    // is destroyed.
    FrontEnd* frontEnd = nullptr;
    // Receives the difficulty, game type and scenario the menu prepares for a mission.
    GameInfo info;
};

// Campaigns "alpha" (m0, m1 skipping its briefing, ghost without a
// scenario) and "beta" (m0, m1) of the mod, and "gamma" of another mod.
class CampaignMenu : public CampaignFolderTest {
protected:
    void SetUp() override
    {
        CampaignFolderTest::SetUp();
        // No scenario is written for 'ghost', so alpha's third mission is listed but cannot be
        // prepared.
        for (const char* s : {"m0", "m1"}) WriteScenario(s);
        Write("data/Scenarios/SP/alpha.CAMP",
              Header() + "Missions = {\n"
                         "  { name = 'A0', mission_file = 'm0', skiptonextmission = false },\n"
                         "  { name = 'A1', mission_file = 'm1', skiptonextmission = false, "
                         "skip_briefing = true },\n"
                         "  { name = 'A2', mission_file = 'ghost', skiptonextmission = false },\n"
                         "}\n");
        Write("data/Scenarios/SP/beta.CAMP", "Name = 'Beta'\nModName = 'zubr'\nMissionVideoFolder = 'v'\n"
                                             "CampaignIntro = { movie = 'm', icon = 'i' }\n" +
                                                 Missions(2));
        Write("data/Scenarios/SP/gamma.CAMP", Header("other") + Missions(1));
        CreateCampaignList("zubr");
        // Gamma belongs to another mod and is left out. Alpha is then campaign 0 and beta campaign
        // 1, and the tests rely on these indices.
        ASSERT_EQ(GetCampaignList()->GetCount(), 2u);
        // Makes the in-memory profile the one the menu reads its last campaign and difficulty from
        // and stores them in.
        services.profileConfig = &profile;
        GameInfoServices::Set(&services);
        app.frontEnd = &fe;
        // The middle difficulty, so that a change in either direction shows.
        app.info.SetDifficulty(1);
        // Back and Escape lead to this screen.
        LoadOrCreateScreen("MainMenu");
        ASSERT_NE(LoadOrCreateScreen(BriefingScreenForm::kScreenName), nullptr);
        // The briefing form sits in the front end's table, where the form can be looked up by type
        // to see which campaign and mission the menu gave it.
        fe.GetScreenTable()[UIFrontEnd::EntryOf(BriefingScreenForm::kScreenName)] =
            std::make_unique<BriefingScreenForm>();
        auto form = std::make_unique<CampaignMenuForm>();
        // The screen is created with a plain pointer to the form. Moving the unique_ptr into the
        // table afterwards hands over ownership without moving the form itself, so that pointer
        // stays good.
        ASSERT_NE(UI::ScreenManager::i().CreateScreen(CampaignMenuForm::kScreenName, form.get()), nullptr);
        fe.GetScreenTable()[UIFrontEnd::EntryOf(CampaignMenuForm::kScreenName)] = std::move(form);
    }
    void TearDown() override
    {
        // The forms go first, while the progress state, the services and the screens they work
        // with still exist.
        fe.GetScreenTable()[UIFrontEnd::EntryOf(CampaignMenuForm::kScreenName)].reset();
        fe.GetScreenTable()[UIFrontEnd::EntryOf(BriefingScreenForm::kScreenName)].reset();
        DestroyCampaignState();
        app.frontEnd = nullptr;
        GameInfoServices::Set(nullptr);
        UI::ScreenManager::i().UnloadAllScreens();
        CampaignFolderTest::TearDown();
    }
    // The progress store of a profile folder that can be written (or, with
    // `writable` false, of none: no state can be made).
    void MakeProgressStore(bool writable = true)
    {
        if (writable) {
            MakeFolder("player");
            // The alias maps the player folder to a real directory under the test's own, which is
            // what lets a progress state be saved there.
            FilePath::AddAlias("player", "current profile", 101,
                               FilePathHD::Create((m_dir / "player").string().c_str(), 3));
        }
        // The store object is made in both cases; without the folder it exists, but creating a
        // state in it fails.
        CreateCampaignState();
        GetCampaignState()->RefreshStates();
    }
    // Beta's progress moved on to its second mission.
    void AdvanceBeta()
    {
        CampaignState& states = *GetCampaignState();
        const int32_t index = states.CreateState(u"Beta", "beta");
        ASSERT_GE(index, 0);
        // JumpToMission acts on the selected state, so beta has to be selected first.
        states.SelectState(index);
        // JumpToMission needs a scenario to fill; the result is not used.
        ScenarioInfo scratch;
        states.JumpToMission(1, scratch);
        // Nothing is left selected, so a current campaign seen later must have been chosen by the
        // menu.
        states.DeselectState();
    }
    void SetLastCampaign(const char* key)
    {
        // The campaign key lives inside this table while sp_difficulty lies at the top level. Each
        // push needs its pop, or later reads would look in the wrong table.
        profile.PushTable("player_preferences");
        profile.SetString("last_campaign", key);
        profile.PopTable();
    }
    static void Open()
    {
        // Forces a real reopening. If the menu was open, leaving it first stores its campaign and
        // the game's difficulty, and the new opening reads them back.
        DeactivateAllScreensAndFlush();
        ActivateScreenByName(CampaignMenuForm::kScreenName, 0);
    }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    static UI::Screen* Menu() { return UI::ScreenManager::i().FindScreen(CampaignMenuForm::kScreenName); }
    static UI::TextListBox List(const char* name) { return UI::TextListBox(Menu(), name); }
    static UI::TextComboBox Combo(const char* name) { return UI::TextComboBox(Menu(), name); }
    void ClearProfile()
    {
        // Removes both things the menu stores, so that a case starts as with a new profile.
        profile.ClearVariable("player_preferences");
        profile.ClearVariable("sp_difficulty");
    }
    static bool Shown(const char* button) { return UI::Button(Menu(), button).GetVisible(); }
    static bool Escape()
    {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.state = 1;
        event.key = Plat::InputKey::Escape;
        // Tells whether the screen used the key. The flush that follows carries out the screen
        // change, so callers can check the active screens at once.
        const bool used = Menu()->NotifyInput(event);
        UI::ScreenManager::i().Flush();
        return used;
    }
    BriefingScreenForm& Briefing() { return *fe.GetFormAs<BriefingScreenForm>(); }

    CampaignMenuApp app;
    FakeServices services;
    LuaConfig profile;
    UIFrontEnd fe;
};

TEST_F(CampaignMenu, TheProfileChoosesTheCampaignAndItsProgressBecomesCurrent)
{
    MakeProgressStore();
    struct Case {
        const char* last; // null: no key
        int32_t campaign;
    };
    // A missing key and a campaign that is not in the list both fall back to the first one. The
    // key is matched without regard to case, so "BETA" finds campaign 1.
    const Case cases[] = {{nullptr, 0}, {"gamma", 0}, {"beta", 1}, {"BETA", 1}, {"alpha", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last != nullptr ? c.last : "(none)");
        // Closed first: leaving writes the profile.
        DeactivateAllScreensAndFlush();
        ClearProfile();
        if (c.last != nullptr) SetLastCampaign(c.last);
        Open();
        ASSERT_TRUE(Active(CampaignMenuForm::kScreenName));
        EXPECT_EQ(Combo("cmbCampaigns").GetItemCount(), 2);
        EXPECT_EQ(Combo("cmbCampaigns").GetSelectedIndex(), c.campaign);
        // Compares addresses: the state must refer to the list's own campaign, not to an equal
        // copy.
        EXPECT_EQ(GetCampaignState()->GetCurrentCampaign(), &GetCampaignList()->GetCampaign(uint32_t(c.campaign)));
    }
}

TEST_F(CampaignMenu, TheStoredDifficultyReachesTheGameAndSelectsTheNearestRow)
{
    MakeProgressStore();
    struct Case {
        const char* name;
        double stored; // NaN: no key
        int32_t difficulty, row;
    };
    // A negative value is ignored and the game keeps the 1 set before opening. 7 reaches the game
    // as it is, and only the row is held to the last one, 2.
    const Case cases[] = {
        {"none", std::numeric_limits<double>::quiet_NaN(), 1, 1},
        {"negative: unchanged", -1, 1, 1},
        {"lowest", 0, 0, 0},
        {"highest", 2, 2, 2},
        {"too large: the nearest row", 7, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeactivateAllScreensAndFlush();
        ClearProfile();
        app.info.SetDifficulty(1);
        // NaN is the one value that differs from itself, so the "none" case writes no key.
        if (c.stored == c.stored) profile.SetNumber("sp_difficulty", c.stored);
        Open();
        EXPECT_EQ(app.info.GetDifficulty(), c.difficulty);
        const UI::TextComboBox difficulty = Combo("cmbDifficulty");
        ASSERT_EQ(difficulty.GetItemCount(), 3);
        EXPECT_EQ(difficulty.GetSelectedIndex(), c.row);
        // Row and stored difficulty agree, so a row's data can be used as the difficulty directly.
        for (int32_t d = 0; d < 3; ++d) EXPECT_EQ(difficulty.GetItemData(d), d);
    }
    // The text number is 1690 plus the difficulty, so 2 gives 1692; beyond the three difficulties
    // the result is 0.
    EXPECT_EQ(CampaignMenuForm::DifficultyTooltip(0), 1690u);
    EXPECT_EQ(CampaignMenuForm::DifficultyTooltip(2), 1692u);
    EXPECT_EQ(CampaignMenuForm::DifficultyTooltip(3), 0u);
}

TEST_F(CampaignMenu, StartShowsAtTheFirstMissionAndContinueLaterUntilTheMenuOpensAgain)
{
    MakeProgressStore();
    // Done before the menu opens, so beta already has progress when it is selected later.
    AdvanceBeta();
    Open(); // on alpha, at its first mission
    EXPECT_TRUE(Shown("btnStartCampaign"));
    EXPECT_FALSE(Shown("btnContinueCampaign"));
    // Only missions reached so far are listed: alpha stands at mission 0 and shows one row.
    EXPECT_EQ(List("lstBoxMissions").GetItemCount(), 1);
    EXPECT_EQ(List("lstBoxMissions").GetSelectedIndex(), 0);

    // Beta's missions and progress, but the buttons stay as they were.
    ASSERT_TRUE(UI::ScreenManager::i().SelectItem(CampaignMenuForm::kScreenName, "cmbCampaigns", 1));
    EXPECT_EQ(GetCampaignState()->GetCurrentCampaign(), &GetCampaignList()->GetCampaign(1));
    // Beta stands at mission index 1, which gives two rows with the latest one selected.
    EXPECT_EQ(List("lstBoxMissions").GetItemCount(), 2);
    EXPECT_EQ(List("lstBoxMissions").GetSelectedIndex(), 1);
    EXPECT_TRUE(Shown("btnStartCampaign"));
    EXPECT_FALSE(Shown("btnContinueCampaign"));

    // Leaving remembered beta: it opens on beta, past its first mission.
    Open();
    EXPECT_EQ(Combo("cmbCampaigns").GetSelectedIndex(), 1);
    EXPECT_FALSE(Shown("btnStartCampaign"));
    EXPECT_TRUE(Shown("btnContinueCampaign"));
    ASSERT_TRUE(UI::ScreenManager::i().ClickButton(CampaignMenuForm::kScreenName, "btnContinueCampaign"));
    UI::ScreenManager::i().Flush();
    EXPECT_TRUE(Active(BriefingScreenForm::kScreenName));
    // Continue hands over the campaign and the mission reached, both as zero-based indices.
    EXPECT_EQ(Briefing().GetCampaignIndex(), 1);
    EXPECT_EQ(Briefing().GetMissionIndex(), 1);
}

TEST_F(CampaignMenu, AMissionOpensItsBriefingOrStartsAtOnceOrStaysWhenItsScenarioIsMissing)
{
    MakeProgressStore();
    Open();
    // Unlocking does not refresh the open menu's list here; each case opens the menu again and
    // then finds all three missions.
    ASSERT_TRUE(UnlockAllCampaignMissions(GetCampaignList()->GetCampaign(0)));
    struct Case {
        int32_t row;
        const char* scenario; // null: nothing prepared
        bool briefing;
        int starts;
    };
    // Mission 0 goes to its briefing, mission 1 has skip_briefing and starts the game at once, and
    // mission 2 has no scenario and does neither.
    const Case cases[] = {{0, "m0", true, 0}, {1, "m1", false, 1}, {2, nullptr, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Open();
        ASSERT_EQ(List("lstBoxMissions").GetItemCount(), 3);
        ASSERT_TRUE(UI::ScreenManager::i().SelectItem(CampaignMenuForm::kScreenName, "cmbDifficulty", 2));
        // The list now says 2 and the game 1, so a 2 in the game afterwards can only have come
        // from the list when the mission was prepared.
        app.info.SetDifficulty(1);
        app.gameStartRequests = 0;
        // Made anew for each case, so that a message found in it belongs to this mission.
        db::CaptureSink log;
        ASSERT_TRUE(UI::ScreenManager::i().ActivateItem(CampaignMenuForm::kScreenName, "lstBoxMissions", c.row));
        UI::ScreenManager::i().Flush();
        EXPECT_EQ(app.gameStartRequests, c.starts);
        EXPECT_EQ(Active(BriefingScreenForm::kScreenName), c.briefing);
        if (c.scenario == nullptr) {
            EXPECT_TRUE(log.Contains("GAME -- Could not find mission ghost in campaign 0"));
            EXPECT_TRUE(Active(CampaignMenuForm::kScreenName));
            // The failed mission must not have passed the list's difficulty on to the game.
            EXPECT_EQ(app.info.GetDifficulty(), 1);
            continue;
        }
        EXPECT_FALSE(Active(CampaignMenuForm::kScreenName));
        // The scenario is in place whether the briefing comes first or the game starts directly.
        EXPECT_STREQ(app.info.GetScenarioInfo().GetFileName(), c.scenario);
        EXPECT_EQ(app.info.GetGameType(), GameType::SinglePlayer);
        EXPECT_FALSE(app.info.IsCampaignBattle());
        EXPECT_EQ(app.info.GetDifficulty(), 2);
        if (c.briefing) {
            EXPECT_EQ(Briefing().GetCampaignIndex(), 0);
            EXPECT_EQ(Briefing().GetMissionIndex(), c.row);
        }
    }
}

TEST_F(CampaignMenu, LeavingStoresTheCampaignAndTheGamesDifficultyNotTheListsChoice)
{
    MakeProgressStore();
    SetLastCampaign("beta");
    Open();
    // Changes the list only. Without starting a mission the choice does not reach the game, which
    // stays at 1.
    ASSERT_TRUE(UI::ScreenManager::i().SelectItem(CampaignMenuForm::kScreenName, "cmbDifficulty", 2));
    // The campaign, unlike the difficulty, is stored as chosen in the list: alpha replaces beta.
    ASSERT_TRUE(UI::ScreenManager::i().SelectItem(CampaignMenuForm::kScreenName, "cmbCampaigns", 0));
    ASSERT_TRUE(UI::ScreenManager::i().ClickButton(CampaignMenuForm::kScreenName, "btnBack"));
    UI::ScreenManager::i().Flush();
    EXPECT_TRUE(Active("MainMenu"));
    EXPECT_FALSE(Active(CampaignMenuForm::kScreenName));
    EXPECT_EQ(profile.GetNumber("sp_difficulty"), 1.0);
    std::string last;
    profile.PushTable("player_preferences");
    EXPECT_TRUE(LCGetString(profile, "last_campaign", last));
    profile.PopTable();
    EXPECT_EQ(last, "alpha");
}

TEST_F(CampaignMenu, EscapeLeavesOnlyWhileTheMenuIsOnTop)
{
    MakeProgressStore();
    LoadOrCreateScreen("Popup");
    // The popup case comes first; the next Open closes both screens, so the second case has the
    // menu alone.
    for (bool popup : {true, false}) {
        SCOPED_TRACE(popup);
        Open();
        if (popup) ActivateScreenByName("Popup", 0);
        // Under the popup the key is reported as unused and the menu stays; on top it is used and
        // leads to the main menu.
        EXPECT_EQ(Escape(), !popup);
        EXPECT_EQ(Active(CampaignMenuForm::kScreenName), popup);
        EXPECT_EQ(Active("MainMenu"), !popup);
    }
}

TEST_F(CampaignMenu, AProgressThatCannotBeMadeShowsANoticeAndTheMenuStays)
{
    MakeProgressStore(false);
    db::CaptureSink log;
    Open();
    EXPECT_TRUE(Active(CampaignMenuForm::kScreenName));
    // No message box is loaded in this test, so the notice shows up as this log line, with the
    // numbers of its title and message.
    EXPECT_TRUE(log.Contains("FE -- No message box to show (title 1820, message 23160)"));
    // -1 means that no state is selected.
    EXPECT_EQ(GetCampaignState()->GetCurrentIndex(), -1);
    EXPECT_EQ(List("lstBoxMissions").GetItemCount(), 0);
    EXPECT_FALSE(Shown("btnStartCampaign"));
    EXPECT_FALSE(Shown("btnContinueCampaign"));
    // The helpers fail as well when called directly, and the check after them shows that they
    // leave no half-made selection behind.
    EXPECT_FALSE(SelectCampaignState(1));
    EXPECT_FALSE(UnlockAllCampaignMissions(GetCampaignList()->GetCampaign(1)));
    EXPECT_EQ(GetCampaignState()->GetCurrentIndex(), -1);
}

TEST_F(CampaignMenu, UnlockingACampaignLeavesTheCurrentProgressCurrent)
{
    MakeProgressStore();
    Open(); // alpha current
    const CampaignState& states = *GetCampaignState();
    const int32_t alpha = states.GetCurrentIndex();
    ASSERT_GE(alpha, 0);
    // Beta has no state yet, so unlocking has to make one and work on it, and then make alpha
    // current again.
    ASSERT_TRUE(UnlockAllCampaignMissions(GetCampaignList()->GetCampaign(1)));
    EXPECT_EQ(states.GetCurrentIndex(), alpha);
    ASSERT_TRUE(UI::ScreenManager::i().SelectItem(CampaignMenuForm::kScreenName, "cmbCampaigns", 1));
    EXPECT_EQ(List("lstBoxMissions").GetItemCount(), 2);
    // Unlocked means standing at the last mission: index 1 of beta's two.
    EXPECT_EQ(states.GetCurrentMission(), 1u);
}

TEST_F(CampaignMenu, WithoutCampaignsTheControlsAreOffAndNothingIsStored)
{
    // SetUp already built a list for "zubr"; it is replaced by one for a mod that none of the
    // campaign files names.
    DestroyCampaignList();
    CreateCampaignList("nomod");
    MakeProgressStore();
    Open();
    for (const char* off : {"cmbCampaigns", "cmbDifficulty"}) EXPECT_FALSE(Combo(off).GetEnabled()) << off;
    for (const char* off : {"btnStart", "btnLoadSaved", "btnCheat"}) {
        EXPECT_FALSE(UI::Button(Menu(), off).GetEnabled()) << off;
    }
    EXPECT_FALSE(Shown("btnStartCampaign"));
    EXPECT_FALSE(Shown("btnContinueCampaign"));
    DeactivateAllScreensAndFlush();
    int32_t stored = 0;
    // The read fails because the key is absent: leaving an empty menu must not write a difficulty.
    EXPECT_FALSE(LCGetInt(profile, "sp_difficulty", stored));
}

// The bundled screens and texts: every widget the two forms bind is of the
// kind the file gives it, placed (so it takes clicks), and the difficulty
// rows and a fact read their texts.
TEST(CampaignMenuBundled, TheScreensBindAndTheTextsAreThere)
{
    ASSERT_TRUE(
        FilePath::AddAlias("data", "campaignbundled", 100, FilePathHD::Create(GRAVETIDE_DATA_DIR "/Engine/Data", 1)));
    const auto loc = Localizer::ResLoadFolder(GRAVETIDE_DATA_DIR "/Engine/Locale/english");
    {
        // The inner block ends the life of the form, the application and the log before the texts
        // and the data alias they were used with are taken away.
        CampaignMenuApp app;
        // Catches messages from the moment the screens are loaded, so it must exist before either
        // form binds its widgets.
        db::CaptureSink log;
        UI::ScreenManager& screens = UI::ScreenManager::i();
        ASSERT_NE(LoadOrCreateScreen(BriefingScreenForm::kScreenName), nullptr);
        // Not used further: making the form binds its widgets, and a widget of the wrong kind
        // would leave a line in the log.
        const BriefingScreenForm briefing;
        CampaignMenuForm menu;
        ASSERT_NE(screens.CreateScreen(CampaignMenuForm::kScreenName, &menu), nullptr);
        ActivateScreenByName(CampaignMenuForm::kScreenName, 0);
        for (const std::string& line : log.Texts()) EXPECT_EQ(line.find("of another kind"), std::string::npos) << line;
        for (const char* button : {"btnBack", "btnStart", "btnLoadSaved", "btnStartCampaign", "btnContinueCampaign",
                                   "cmbCampaigns", "cmbDifficulty", "lstBoxMissions"}) {
            // A widget without a place has no rectangle, and the result is then empty.
            EXPECT_TRUE(screens.GetWidgetRect(CampaignMenuForm::kScreenName, button).has_value()) << button;
        }
        for (const char* button : {"btnStart", "btnBack", "btnReplay", "listboxInformation"}) {
            EXPECT_TRUE(screens.GetWidgetRect(BriefingScreenForm::kScreenName, button).has_value()) << button;
        }
        const UI::TextComboBox difficulty(screens.FindScreen(CampaignMenuForm::kScreenName), "cmbDifficulty");
        ASSERT_EQ(difficulty.GetItemCount(), 3);
        for (int32_t d = 0; d < 3; ++d) {
            EXPECT_FALSE(difficulty.GetItemText(d).empty()) << d;
            EXPECT_FALSE(difficulty.GetItemToolTip(d).empty()) << d;
        }
        // The fact must appear in the formatted text, which fails if the bundled format lacks its
        // placeholder.
        EXPECT_EQ(Localizer::FormatText(BriefingScreenForm::kFactFormatText, u"x").text.find(u"x") !=
                      std::u16string::npos,
                  true);
        EXPECT_TRUE(Localizer::HasString(CampaignMenuForm::kStateFailedMessage));
    }
    Localizer::ResUnload(loc);
    FilePath::RemoveAlias("data", "campaignbundled");
}

} // namespace
