// The expansion's campaign forms on two campaigns of a temporary data
// folder: which side the menu preselects from the progress, the scene's
// highlight, the difficulty stored at once, the first visit of a side
// through its intro, the intro's ends, the mission popup and its Escape,
// and a side whose progress cannot be begun.
#include "Src/FrontEnd/UIFrontEnd/Forms/TOLMCampaignMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TOLMCampaignMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignMenuPopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignCalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Src/FrontEnd/tests/FakeMoviePlayer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/LoadGamePopupForm.h"
#include "Src/FrontEnd/CampaignFrontEndScene.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/CampaignFrontEndSceneWidget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/tests/CampaignTestSupport.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

namespace {

// These names come from the forms themselves, so the screen files copied in SetUp, the table
// entries and the lookups all agree with them.
constexpr const char* kMenu = TolmCampaignMenuForm::kScreenName;
constexpr const char* kMovie = TolmCampaignMovieForm::kScreenName;
constexpr const char* kPopup = TolmCampaignBox::kScreenName;

// The application as the forms reach it: it hands out the game description and the front end, and
// notes which playlists are stopped.
class TolmMenuApp final : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &info; }
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    void StopPlaylist(int32_t playlist) override { stoppedPlaylists.push_back(playlist); }
    float GetEffectiveSoundVolume(int32_t group) const override
    {
        // Effects 0.25, voice 0.75 and other groups 0.5: three different values, so the volume a
        // movie is opened with tells which group it came from.
        return group == kSoundSfx ? 0.25f : group == kSoundVoice ? 0.75f : 0.5f;
    }
    GameInfo info;
    // Not owned. It points at the fixture's front end from SetUp until TearDown clears it.
    FrontEnd* frontEnd = nullptr;
    std::vector<int32_t> stoppedPlaylists;
};

// The arguments of one startMission call. The campaign is an index into the campaign list, and the
// defaulted comparison lets a test compare whole vectors of starts.
struct TolmStart {
    int32_t campaign;
    int32_t mission;
    int32_t difficulty;
    bool operator==(const TolmStart&) const = default;
};

// The forms act through calls that are replaced here by recorders. A test drives the screens and
// then reads starts, saved, selected, unlocked and movies to see what the forms asked for.
class TolmForms : public CampaignFolderTest {
protected:
    void SetUp() override
    {
        CampaignFolderTest::SetUp();
        MakeFolder("player");
        // New progress is written below this alias. One test removes it by its name, "current
        // profile", to make beginning a campaign fail.
        FilePath::AddAlias("player", "current profile", 101,
                           FilePathHD::Create((m_dir / "player").string().c_str(), 3));
        // The file's stem is the campaign's key, "tolm_order", while its Name, "Order", is what
        // the progress is filed under. The two campaigns have different mission counts, three and
        // two.
        Write("data/Scenarios/SP/tolm_order.CAMP", Campaign("Order", "order") + Missions(3));
        Write("data/Scenarios/SP/tolm_disorder.CAMP", Campaign("Disorder", "disorder") + Missions(2));
        for (const char* scenario : {"m0", "m1", "m2"}) WriteScenario(scenario);
        MakeFolder("data/art/ui/screens");
        for (const char* screen : {kMenu, kMovie, kPopup}) {
            const std::string file = std::string(screen) + ".lua";
            // The forms run on the real screen files, copied into the temporary data folder, so
            // the widget names used below are checked against them.
            std::filesystem::copy_file(std::filesystem::path(GRAVETIDE_DATA_DIR) / "Engine/Data/art/ui/screens" / file,
                                       m_dir / "data/art/ui/screens" / file);
        }
        // The campaign and scenario files have to be on disk by now, because the list is created
        // from them here and the fixture does not read them again.
        CreateCampaignList("tolm");
        CreateCampaignState();
        GetCampaignState()->RefreshStates();
        services.profileConfig = &profile;
        GameInfoServices::Set(&services);
        // Each movie opened gets a new fake player, and all of them report to the same log.
        MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMoviePlayer>(movies, 1.0f); });
        TolmCampaignCalls calls;
        calls.startMission = [this](int32_t c, int32_t m, int32_t d) { starts.push_back({c, m, d}); };
        // Returns null, so no campaign is handed back to the form. Only the index is kept for the
        // test.
        calls.savePreferences = [this](int32_t c) -> const ::Campaign* {
            saved.push_back(c);
            return nullptr;
        };
        // This records the request without carrying it out, so the current progress stays as it
        // was when the popup asks for another campaign.
        calls.selectState = [this](int32_t c) { selected.push_back(c); };
        calls.unlockAll = [this](const ::Campaign& c) { unlocked.emplace_back(c.GetKey()); };
        SetTolmCampaignCalls(std::move(calls));

        app.frontEnd = &fe;
        auto* table = fe.GetScreenTable();
        // The table is filled by hand because fe.Begin() is not called in these tests. GetFormAs
        // finds the forms through this table.
        table[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)] = MakeFrontEndMessageBox();
        UI::ScreenManager& screens = UI::ScreenManager::i();
        // The menu's way back leads to this screen. It only has to exist and be activated, so it
        // gets no form.
        LoadOrCreateScreen("MainMenu");
        table[UIFrontEnd::EntryOf(kMenu)] = Register<TolmCampaignMenuForm>(kMenu);
        table[UIFrontEnd::EntryOf(kMovie)] = Register<TolmCampaignMovieForm>(kMovie);
        table[UIFrontEnd::EntryOf(kPopup)] = Register<TolmCampaignBox>(kPopup);
        table[UIFrontEnd::EntryOf(LoadSaveForm::kScreenName)] = std::make_unique<LoadSaveForm>();
        screens.Flush();
    }
    void TearDown() override
    {
        // Screens close while the forms, the recorded calls and the movie factory still exist,
        // since leaving a screen may use them: going back from the popup, for one, saves the
        // preferences.
        DeactivateAllScreensAndFlush();
        for (const char* screen : {kMenu, kMovie, kPopup, UIFrontEnd::kMessageBoxScreen, LoadSaveForm::kScreenName}) {
            fe.GetScreenTable()[UIFrontEnd::EntryOf(screen)].reset();
        }
        app.frontEnd = nullptr;
        // The calls, the player factory and the services all refer to members of this fixture and
        // are held outside it, so they are withdrawn before it is destroyed.
        SetTolmCampaignCalls({});
        MovieWidget::SetPlayerFactory({});
        GameInfoServices::Set(nullptr);
        UI::ScreenManager::i().UnloadAllScreens();
        DestroyCampaignState();
        CampaignFolderTest::TearDown();
    }
    template <class Form>
    static std::unique_ptr<FrontEndForm> Register(const char* screen)
    {
        // The screen gets a plain pointer while ownership passes to the table through the returned
        // pointer; the form's address stays the same through that move. The check is not fatal
        // because a fatal one cannot be used in a function that returns a value.
        auto form = std::make_unique<Form>();
        EXPECT_NE(UI::ScreenManager::i().CreateScreen(screen, form.get()), nullptr) << screen;
        return form;
    }
    // Builds the head of a campaign file, to which the caller appends the missions. The stem
    // "order" gives the movie order_intro, the icon order_icon and the text 'The order story'.
    // Inside this class the function hides the global type of the same name, which is why the type
    // is written ::Campaign here.
    static std::string Campaign(const std::string& name, const std::string& stem)
    {
        return "Name = '" + name + "'\nModName = 'tolm'\nMissionVideoFolder = 'v'\nCampaignIntro = { movie = '" + stem +
               "_intro', icon = '" + stem + "_icon', description = 'The " + stem + " story' }\n";
    }
    static int32_t IndexOf(const char* key) { return GetCampaignList()->IndexOf(key); }
    // Begins a side's progress as an earlier visit would have.
    static void Begin(const char* key)
    {
        const ::Campaign& campaign = *GetCampaignList()->FindByName(key);
        // Progress is created under the campaign's Name with its key as the id, and a negative
        // result means failure. Creating it does not make it current, which is what MakeCurrent is
        // for. A failed assertion leaves only this helper, not the calling test.
        ASSERT_GE(GetCampaignState()->CreateState(campaign.GetName().c_str(), key), 0);
    }
    static void MakeCurrent(const char* key)
    {
        const ::Campaign& campaign = *GetCampaignList()->FindByName(key);
        // Looks the progress up by the name Begin gave it, so Begin has to come first.
        GetCampaignState()->SelectState(GetCampaignState()->FindStateByName(campaign.GetName().c_str()));
    }
    static std::string CurrentCampaign()
    {
        const CampaignStateEntry* entry = GetCampaignState()->GetCurrentEntry();
        // Empty when no progress is current, so the tests can compare against "" for that case.
        return entry != nullptr ? entry->campaignId : "";
    }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    static const UI::Widget& Widget(const char* screen, const char* name)
    {
        const UI::Widget* widget = UI::ScreenManager::i().FindWidget(screen, name);
        // A reference cannot stand for a missing widget and a fatal assertion does not fit a
        // function with a result. The exception is reported by the test framework as a failure
        // that names the widget.
        if (widget == nullptr) throw std::runtime_error(std::string("no widget ") + screen + "/" + name);
        return *widget;
    }
    static void Click(const char* screen, const char* button)
    {
        ASSERT_TRUE(UI::ScreenManager::i().ClickButton(screen, button)) << screen << "/" << button;
        // Completes pending screen changes, so the checks after a click see the screens as they
        // end up.
        UI::ScreenManager::i().Flush();
    }
    static Plat::InputEvent EscapeEvent()
    {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.key = Plat::InputKey::Escape;
        return event;
    }
    static bool Escape(const char* screen)
    {
        // The event goes straight to the named screen, even one lying beneath another, and the
        // result tells whether that screen used it.
        const bool used = UI::ScreenManager::i().FindScreen(screen)->NotifyInput(EscapeEvent());
        UI::ScreenManager::i().Flush();
        return used;
    }
    static void Frame() { UI::ScreenManager::i().Update(0.1f); }
    void OpenMenu()
    {
        // Closing everything first makes the menu open anew, which is when it reads the progress
        // and the stored difficulty.
        DeactivateAllScreensAndFlush();
        ActivateScreenByName(kMenu, 0);
        ASSERT_TRUE(Active(kMenu));
    }
    CampaignFrontEndSceneWidget& Scene() { return *fe.GetFormAs<TolmCampaignMenuForm>()->GetScene(); }
    int32_t StoredDifficulty()
    {
        // Outside the valid difficulties 0 to 2, so an absent key cannot pass for a stored value.
        int32_t value = -99;
        LCGetInt(profile, TolmCampaignMenuForm::kDifficultyKey, value);
        return value;
    }

    TolmMenuApp app;
    FakeServices services;
    LuaConfig profile;
    UIFrontEnd fe;
    // Both the log and the control of the fake players: a test that sets opens to false gets a
    // movie that cannot start.
    MovieLog movies;
    std::vector<TolmStart> starts;
    std::vector<int32_t> saved;
    std::vector<int32_t> selected;
    std::vector<std::string> unlocked;
};

TEST_F(TolmForms, TheProgressOfEachSideChoosesWhichButtonsShow)
{
    struct Case {
        const char* what;
        std::vector<const char*> begun;
        const char* current; // null: none
        int32_t side;        // 0 none, 1 first, 2 second
    };
    // A single begun side is chosen even when it is not current. With both begun the current one
    // decides, and if neither is current no side is preselected.
    const Case cases[] = {
        {"no progress", {}, nullptr, 0},
        {"first only", {"tolm_order"}, nullptr, 1},
        {"second only", {"tolm_disorder"}, nullptr, 2},
        {"both, first current", {"tolm_order", "tolm_disorder"}, "tolm_order", 1},
        {"both, second current", {"tolm_order", "tolm_disorder"}, "tolm_disorder", 2},
        {"both, none current", {"tolm_order", "tolm_disorder"}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // (Deselecting saves the state: the folder goes afterwards.)
        GetCampaignState()->DeselectState();
        std::filesystem::remove_all(m_dir / "player/singleplayer");
        GetCampaignState()->RefreshStates();
        // The progress has to be in place before the menu opens, because the choice of side is
        // made at the opening.
        for (const char* key : c.begun) Begin(key);
        if (c.current != nullptr) MakeCurrent(c.current);
        OpenMenu();
        EXPECT_NE(Scene().GetScene(), nullptr) << "the scene is loaded while the menu shows";
        EXPECT_EQ(Scene().GetHighlightedSide(), c.side);
        // A side preselected from the progress counts as highlighted but not as pointed at.
        EXPECT_FALSE(Scene().IsHighlightHover());
        // The side shown has its group of buttons visible and its own side button disabled. For
        // side 1 that is grpButtonsOrder visible, btnOrder disabled and btnDisorder still enabled.
        EXPECT_EQ(Widget(kMenu, "grpButtonsOrder").visible, c.side == 1);
        EXPECT_EQ(Widget(kMenu, "grpButtonsDisorder").visible, c.side == 2);
        EXPECT_EQ(Widget(kMenu, "btnOrder").enabled, c.side != 1);
        EXPECT_EQ(Widget(kMenu, "btnDisorder").enabled, c.side != 2);
        EXPECT_FALSE(Widget(kMenu, "btnCheat").visible);
        // The side shown is the one whose progress is current; without a
        // side nothing was made current.
        const char* const keys[] = {"", "tolm_order", "tolm_disorder"};
        // In the case "first only" nothing was current beforehand, so finding tolm_order here
        // means the menu made it current. Both cases without a side have no current progress
        // either and expect "".
        EXPECT_EQ(CurrentCampaign(), c.side != 0 ? keys[c.side] : (c.current ? c.current : ""));
        EXPECT_TRUE(Active(kMenu)) << "a begun side opens no intro";
    }
    EXPECT_TRUE(starts.empty());
}

TEST_F(TolmForms, PointingAtASideHighlightsItAndLeavingClearsIt)
{
    // No progress has been begun, so the menu opens without a side and each highlight below comes
    // from pointing.
    OpenMenu();
    UI::ScreenManager& screens = UI::ScreenManager::i();
    struct Step {
        const char* over;
        int32_t side;
        bool selected;
    };
    // The third and fourth steps go from one side directly to the other, with nothing neutral in
    // between.
    const Step steps[] = {{"btnOrder", 1, true},
                          {"cmbDifficultyLabel", 0, false},
                          {"btnDisorder", 2, true},
                          {"btnOrder", 1, true},
                          {"btnBacktoMain", 0, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.over);
        ASSERT_TRUE(screens.HoverWidget(kMenu, step.over));
        Frame();
        EXPECT_EQ(Scene().GetHighlightedSide(), step.side);
        EXPECT_EQ(Scene().IsHighlightHover(), step.selected);
    }
    // Leaving the menu releases the scene.
    DeactivateScreenByName(kMenu);
    // The form stays in the table after the menu closes, so its scene widget can still be asked.
    // What it has let go of is the loaded scene.
    EXPECT_EQ(Scene().GetScene(), nullptr);
}

TEST_F(TolmForms, TheDifficultyComesFromTheProfileAndIsStoredAtOnce)
{
    struct Case {
        const char* what;
        int32_t stored; // -99: absent
        int32_t shown;
    };
    // Only 0 to 2 are taken over: a stored 3 or -1 shows entry 0, as an absent value does.
    const Case cases[] = {{"absent", -99, 0}, {"one", 1, 1}, {"two", 2, 2}, {"too high", 3, 0}, {"negative", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new profile for each case, so that no value is left from the case before. The services
        // point at this local object, hence the switch back to the member at the end of the loop
        // body, before it is destroyed.
        LuaConfig fresh;
        services.profileConfig = &fresh;
        if (c.stored != -99) LCSetInt(fresh, TolmCampaignMenuForm::kDifficultyKey, c.stored);
        OpenMenu();
        const UI::Widget& list = Widget(kMenu, "cmbDifficulty");
        ASSERT_EQ(list.items.size(), 3u);
        EXPECT_EQ(list.selected, c.shown);
        EXPECT_EQ(list.items[2].data, 2);
        services.profileConfig = &profile;
    }
    OpenMenu();
    // Two picks in a row show that each one is written, the second over the first.
    ASSERT_TRUE(UI::ScreenManager::i().SelectItem(kMenu, "cmbDifficulty", 2));
    EXPECT_EQ(StoredDifficulty(), 2) << "written before the menu is left";
    ASSERT_TRUE(UI::ScreenManager::i().SelectItem(kMenu, "cmbDifficulty", 1));
    EXPECT_EQ(StoredDifficulty(), 1);
}

TEST_F(TolmForms, TheFirstVisitOfASidePlaysItsIntroThenStartsItsFirstMission)
{
    // This value travels through the menu and the movie form and comes out as the third number of
    // the recorded start.
    LCSetInt(profile, TolmCampaignMenuForm::kDifficultyKey, 2);
    OpenMenu();
    // One click on a side without progress does it all: the progress is created and made current,
    // the menu closes and the movie opens.
    Click(kMenu, "btnDisorder");
    EXPECT_EQ(CurrentCampaign(), "tolm_disorder") << "its progress is begun and current";
    EXPECT_FALSE(Active(kMenu));
    ASSERT_TRUE(Active(kMovie));
    EXPECT_EQ(movies.opened, std::vector<std::string>{"movies:disorder_intro.lua"});
    // Effects are at 0.25 and voice at 0.75, so the larger is 0.75; the 0.5 of the other groups
    // would show a wrong choice.
    EXPECT_EQ(movies.parameters, std::vector<float>{0.75f}) << "the louder of effects and voice";
    EXPECT_EQ(app.stoppedPlaylists, std::vector<int32_t>{0});
    // Text, icon and movie name all come from the CampaignIntro block that Campaign() wrote for
    // the stem "disorder".
    EXPECT_EQ(Widget(kMovie, "textCampaign").text, u"The disorder story");
    EXPECT_EQ(Widget(kMovie, "iconCampaign").textures[UI::kTextureNormal], "DATA:Art/UI/Textures/disorder_icon");
    EXPECT_TRUE(fe.GetFormAs<TolmCampaignMovieForm>()->IsPlaying());

    // At most 30 updates of 0.1 s, that is three seconds, so a movie that does not end makes the
    // test fail instead of hang.
    for (int frame = 0; frame < 30 && Active(kMovie); ++frame) Frame();
    EXPECT_FALSE(Active(kMovie));
    EXPECT_EQ(starts, (std::vector<TolmStart>{{IndexOf("tolm_disorder"), 0, 2}}));
    EXPECT_EQ(movies.closed, 1);
}

TEST_F(TolmForms, EscapeOrAMovieThatCannotStartStartsTheMissionAtOnce)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "no movie");
        starts.clear();
        // Clears the whole log including opens, so it has to come before opens is set.
        movies = {};
        movies.opens = escape;
        // The movie opens as soon as the screen is activated, so the form must know its campaign,
        // mission and difficulty before that.
        fe.GetFormAs<TolmCampaignMovieForm>()->Setup(IndexOf("tolm_order"), 0, 1);
        DeactivateAllScreensAndFlush();
        ActivateScreenByName(kMovie, 0);
        ASSERT_EQ(movies.opened.size(), 1u);
        EXPECT_EQ(fe.GetFormAs<TolmCampaignMovieForm>()->IsPlaying(), escape);
        if (escape) {
            EXPECT_TRUE(Escape(kMovie));
        } else {
            EXPECT_TRUE(starts.empty()) << "not before the next update";
            Frame();
        }
        EXPECT_FALSE(Active(kMovie));
        EXPECT_EQ(starts, (std::vector<TolmStart>{{IndexOf("tolm_order"), 0, 1}}));
        EXPECT_FALSE(fe.GetFormAs<TolmCampaignMovieForm>()->IsPlaying());
        // One more update after the end, to catch a form that would start the mission a second
        // time.
        Frame();
        EXPECT_EQ(starts.size(), 1u) << "the mission starts once";
    }
}

TEST_F(TolmForms, TheMenusButtonsOpenTheirScreens)
{
    // With progress begun for this side its group of buttons is visible, which the two btnOrder...
    // cases need.
    Begin("tolm_order");
    struct Case {
        const char* button; // "escape" for the key
        const char* opens;
        // True for the screens that open over the menu, false where the main menu takes its place.
        bool menuStays;
    };
    const Case cases[] = {{"btnOrderStartCampaign", kPopup, true},
                          {"btnOrderLoadSaved", LoadSaveForm::kScreenName, true},
                          {"btnCheat", kPopup, true},
                          {"btnBacktoMain", "MainMenu", false},
                          {"escape", "MainMenu", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        OpenMenu();
        unlocked.clear();
        if (std::string(c.button) == "escape") {
            EXPECT_TRUE(Escape(kMenu));
        } else {
            // The button is normally hidden, so it is shown here to be clicked. In the other cases
            // this changes nothing.
            UI::ScreenManager::i().FindWidget(kMenu, "btnCheat")->visible = true;
            Click(kMenu, c.button);
        }
        EXPECT_TRUE(Active(c.opens));
        EXPECT_EQ(Active(kMenu), c.menuStays);
        if (std::string(c.button) == "btnCheat") {
            // Both campaigns are unlocked, in list order, yet the progress current before the
            // click is still current after it.
            EXPECT_EQ(unlocked, (std::vector<std::string>{"tolm_order", "tolm_disorder"}));
            EXPECT_EQ(CurrentCampaign(), "tolm_order");
        }
    }
    // With the popup over the menu, the menu leaves Escape to it.
    OpenMenu();
    ActivateScreenByName(kPopup, 0);
    EXPECT_FALSE(Escape(kMenu));
    EXPECT_TRUE(Active(kMenu));
}

TEST_F(TolmForms, ContinueStartsTheCurrentMissionAtTheChosenDifficulty)
{
    Begin("tolm_order");
    MakeCurrent("tolm_order");
    // Written into the current progress, so MakeCurrent has to come before it. The value is the
    // mission's index: 2 is the third mission and returns as the second number of the start.
    LCSetInt(GetCampaignState()->GetProgress(), "scenario", 2);
    LCSetInt(profile, TolmCampaignMenuForm::kDifficultyKey, 1);
    OpenMenu();
    Click(kMenu, "btnOrderContinueCampaign");
    EXPECT_EQ(starts, (std::vector<TolmStart>{{IndexOf("tolm_order"), 2, 1}}));
}

TEST_F(TolmForms, ASideWhoseProgressCannotBeBegunIsReportedAndTheMenuStays)
{
    // The menu opens while the folder is still there, so the only step that can fail is beginning
    // the new progress.
    OpenMenu();
    // No profile folder to write the new progress to.
    ASSERT_TRUE(FilePath::RemoveAlias("player", "current profile"));
    Click(kMenu, "btnOrder");
    const UIMessageBox* box = fe.GetFormAs<UIMessageBox>(UIFrontEnd::kMessageBoxScreen);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsShown());
    EXPECT_TRUE(Active(kMenu));
    EXPECT_FALSE(Active(kMovie));
    // No half-begun progress is left as the current one.
    EXPECT_EQ(GetCampaignState()->GetCurrentIndex(), -1);
    EXPECT_TRUE(movies.opened.empty());
    EXPECT_TRUE(starts.empty());
}

TEST_F(TolmForms, ThePopupListsUnlockedMissionsAndStartsTheChosenOne)
{
    Begin("tolm_order");
    MakeCurrent("tolm_order");
    // The campaign has three missions, so a list of two shows that the locked third one is left
    // out.
    GetCampaignState()->UnlockMissions(1, true);
    // The current mission of the progress is the one the popup preselects.
    LCSetInt(GetCampaignState()->GetProgress(), "scenario", 1);
    LCSetInt(profile, TolmCampaignMenuForm::kDifficultyKey, 2);
    OpenMenu();
    ActivateScreenByName(kPopup, 0);
    const UI::Widget& campaigns = Widget(kPopup, "cmbCampaigns");
    ASSERT_EQ(campaigns.items.size(), 2u);
    EXPECT_EQ(campaigns.selected, IndexOf("tolm_order"));
    const UI::Widget& missions = Widget(kPopup, "lstBoxMissions");
    ASSERT_EQ(missions.items.size(), 2u) << "missions 0 and 1 are unlocked";
    EXPECT_EQ(missions.items[1].name, "m1");
    EXPECT_EQ(missions.selected, 1);
    EXPECT_EQ(Widget(kPopup, "cmbDifficulty").selected, 2) << "from the profile, through the game description";
    // The popup also writes the difficulty into the application's game description.
    EXPECT_EQ(app.info.GetDifficulty(), 2);
    EXPECT_FALSE(Widget(kPopup, "btnCheat").visible);

    Click(kPopup, "btnStart");
    // The button starts the selected mission 1, while activating a list entry starts that entry,
    // here 0. Starts are merely recorded, so the popup is still open for the second one.
    ASSERT_TRUE(UI::ScreenManager::i().ActivateItem(kPopup, "lstBoxMissions", 0));
    EXPECT_EQ(starts, (std::vector<TolmStart>{{IndexOf("tolm_order"), 1, 2}, {IndexOf("tolm_order"), 0, 2}}));

    ASSERT_TRUE(UI::ScreenManager::i().SelectItem(kPopup, "cmbCampaigns", IndexOf("tolm_disorder")));
    // The opening made the selected campaign's progress current, the
    // change the other's.
    EXPECT_EQ(selected, (std::vector<int32_t>{IndexOf("tolm_order"), IndexOf("tolm_disorder")}));

    Click(kPopup, "btnBack");
    EXPECT_FALSE(Active(kPopup));
    EXPECT_TRUE(Active(kMenu));
    // Going back saves the campaign chosen last in the popup, not the one it opened with.
    EXPECT_EQ(saved, std::vector<int32_t>{IndexOf("tolm_disorder")});
}

TEST_F(TolmForms, EscapeInThePopupWaitsForTheMessageBox)
{
    OpenMenu();
    ActivateScreenByName(kPopup, 0);
    ShowMessageBoxLoc(TolmCampaignMenuForm::kNoProgressTitle, TolmCampaignMenuForm::kNoProgressMessage,
                      UIMessageBox::Button_Ok);
    UI::ScreenManager::i().Flush();
    ASSERT_TRUE(Active("MessageBox"));
    // While the message box is up the popup leaves the key unused and stays open.
    EXPECT_FALSE(Escape(kPopup));
    EXPECT_TRUE(Active(kPopup));

    HideMessageBox();
    UI::ScreenManager::i().Flush();
    Plat::InputEvent other = EscapeEvent();
    // A release of the key must not close the popup; only the press does.
    other.kind = Plat::InputEventKind::Release;
    EXPECT_FALSE(UI::ScreenManager::i().FindScreen(kPopup)->NotifyInput(other));
    EXPECT_TRUE(Escape(kPopup));
    EXPECT_FALSE(Active(kPopup));
    EXPECT_TRUE(Active(kMenu)) << "the menu stays beneath";
}

} // namespace
