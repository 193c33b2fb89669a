// The campaign race selection on the sample campaign (the herd, army 0, and
// the column, army 1; no "valkorin_race"), driven through its Flash movie
// with a player profile of the test, up to the army movie and the campaign
// map.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Cross/RenderAnim/LightManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Gfx/Movie.h"
#include "Engine/Plat/Options.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Simulation/CameraManager.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/MetaMapRaceSelectionWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapRaceSelectionForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/CampaignScreensTestSupport.h"
#include "Src/FrontEnd/tests/FakeMoviePlayer.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/FrontEnd/tests/SceneTestSupport.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/Lobby/Presence.h"

namespace race_selection_test {

using RaceForm = ::MetaMapRaceSelection;
constexpr const char* kScreen = RaceForm::kScreenName;
constexpr const char* kMapView = "MetaMapMapView";
constexpr const char* kMainMenu = "MetaMapMainMenu";
// The same number names an army of the campaign and its model in the race widget; the tests
// compare both with these constants, so the order of armies and of models must agree.
constexpr int32_t kHerd = 0;
constexpr int32_t kColumn = 1;

// Hands the fixture's front end to code that asks the application for it. The pointer is null
// until SetUp sets it and null again after TearDown, so it never names a front end that is gone.
class RaceSelectionApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    FrontEnd* frontEnd = nullptr;
};

// Inside this namespace the fixture hides the form class of the same name, which is why the form
// is reached through the alias RaceForm. A test enters the screen, sends button commands through
// the movie, advances time with Frame, and then reads the outcome from the movie's recorded calls,
// the form, the race widget, the campaign and the stored preferences.
class MetaMapRaceSelection : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base's SetUp only returns from that function, so it has to be
        // asked for before going on; the steps below need what the base sets up.
        SampleModFrontEndTest::SetUp();
        if (HasFatalFailure()) return;
        // The race models load with their motion trees on a device.
        m_device.Open();
        // Both managers exist before any screen is loaded and are destroyed only after the screens
        // are unloaded, in the reverse order of their creation.
        ra::CameraManager::Create();
        LightManager::Create(4);
        app.frontEnd = &frontEnd;
        // Options are global to the process; starting from none keeps an earlier "-nomovies" from
        // deciding which way Start goes.
        SetOptions({});
        // The factory captures this fixture and its movie log, so TearDown has to replace it
        // before the fixture goes away.
        MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMoviePlayer>(movies, 1.0f); });
        campaigntest::RegisterForm<MetaMapMovie>(frontEnd);
        campaigntest::RegisterForm<RaceForm>(frontEnd);
        // The screens it opens that are built elsewhere: empty ones here.
        for (const char* name : {kMapView, kMainMenu}) ASSERT_NE(LoadOrCreateScreen(name), nullptr);
        ASSERT_NE(MetaMapCampaign(), nullptr);
    }
    void TearDown() override
    {
        // The screens are ended while the application still names the front end; only then is the
        // pointer cleared, and the screens are unloaded before the managers they were loaded with
        // are destroyed.
        campaigntest::EndCampaignScreens(frontEnd);
        app.frontEnd = nullptr;
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
        SetOptions({});
        LightManager::Destroy();
        ra::CameraManager::Destroy();
        // The warehouse (stopped with the mod) frees its shaders through the device.
        SampleModFrontEndTest::TearDown();
        m_device.Close();
    }
    static void SetOptions(std::vector<const char*> args)
    {
        // The first argument of a command line is the program's name, so the options begin at
        // index 1: {"-nomovies"} becomes two arguments. The vector is taken by value, so the
        // insertion doesn't touch the caller's.
        args.insert(args.begin(), "gravetide");
        Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
        Plat::Options::Setup();
    }
    // The current profile (made on first use), its "player_preferences"
    // emptied.
    static LuaConfig& Profile()
    {
        PlayerProfileMan& profiles = *GetPlayerProfileMan();
        // Creating and selecting happen only when needed, so a test may call this once per row.
        // After UnloadProfile there is no current profile, and the next call selects the first
        // entry again. The checks are EXPECTs because an ASSERT can't be used in a function that
        // returns a value.
        if (!profiles.HasProfileNamed(u"Tester")) {
            EXPECT_TRUE(profiles.CreateProfile(u"Tester"));
        }
        if (!profiles.HasCurrentProfile()) {
            EXPECT_TRUE(profiles.SetCurrentProfile(&profiles.GetProfileEntry(0)));
        }
        LuaConfig& config = profiles.GetCurrentProfile()->GetConfig();
        // Clearing drops what an earlier row stored. Pushing and popping with nothing set in
        // between then leaves an empty table, so a missing race is a missing key and not a missing
        // table.
        config.ClearVariable("player_preferences");
        config.PushTable("player_preferences");
        config.PopTable();
        return config;
    }
    // Runs the callback with "player_preferences" pushed, so the keys it sets are relative to that
    // table. The callback must pop whatever it pushes itself, or the pop here would close the
    // wrong table.
    template <class Set>
    static void Preferences(LuaConfig& config, Set set)
    {
        config.PushTable("player_preferences");
        set(config);
        config.PopTable();
    }
    // The race key: "<nil>" when missing, "<other>" when not a text.
    static std::string StoredRace(LuaConfig& config)
    {
        config.PushTable("player_preferences");
        // The type is asked before the value, which keeps four outcomes apart: a missing key, a
        // value of another kind, an empty text and a race. The row with no race relies on it: it
        // expects "" after entering, not "<nil>".
        std::string race = "<nil>";
        if (config.GetType("race") == LuaConfig::TypeString) {
            config.GetString("race", race);
        } else if (config.GetType("race") != LuaConfig::TypeNil) {
            race = "<other>";
        }
        config.PopTable();
        return race;
    }
    static std::u16string StoredForce(LuaConfig& config)
    {
        config.PushTable("player_preferences");
        std::u16string force;
        LCGetWString(config, "force_name", force);
        config.PopTable();
        return force;
    }
    // Needs the form registered, as SetUp does; the pointer is dereferenced unchecked.
    RaceForm& Form() { return *frontEnd.GetFormAs<RaceForm>(); }
    MetaMapRaceSelectionWidget& Races() { return *Form().GetRaceWidget(); }
    CampaignInterface& Campaign() { return *MetaMapCampaign(); }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    static void Frame(float dt) { UI::ScreenManager::i().Update(dt); }
    static UI::SwfMovie& Movie() { return *UI::ScreenManager::i().FindSwfMovie(kScreen, "Swf"); }
    static bool Click(const char* button)
    {
        return UI::ScreenManager::i().SendSwfCommand(kScreen, "Swf", UI::SwfMovie::kButtonClicked, button);
    }
    static bool Event(const char* event) { return UI::ScreenManager::i().SendSwfCommand(kScreen, "Swf", event, ""); }
    // The calls since the last look, as "method" or "method arguments".
    static std::vector<std::string> TakeCalls()
    {
        // Reading also empties the movie's list, so two looks in a row never report the same call.
        // A call without arguments gets no trailing blank: "_root.OnScreenEnter", but
        // "_root.SelectRace iron_march".
        std::vector<std::string> out;
        for (const UI::SwfCall& call : Movie().GetCalls())
            out.push_back(call.arguments.empty() ? call.method : call.method + " " + call.arguments);
        Movie().ClearCalls();
        return out;
    }
    // Reads the texture from the screen's own label instead of asking the form, so a selection
    // that never reached the screen is noticed.
    static std::string Picture()
    {
        return UI::ArtLabel(UI::ScreenManager::i().FindScreen(kScreen), "artSelectedRace").GetTexture();
    }
    static int32_t MapCustomData() { return UI::ScreenManager::i().FindScreen(kMapView)->GetCustomDataInt(); }
    // A failed ASSERT here leaves only this function; the calling test runs on.
    void Enter()
    {
        ActivateScreenByName(kScreen, 0);
        ASSERT_TRUE(Active(kScreen));
    }

    scenetest::RecordingDevice m_device;
    RaceSelectionApp app;
    UIFrontEnd frontEnd;
    MovieLog movies;
};

// ---- entering -----------------------------------------------------------------

TEST_F(MetaMapRaceSelection, EnteringSelectsTheProfilesRaceOrAnArmyOfTheCampaign)
{
    ASSERT_EQ(Races().GetModelCount(), Campaign().GetArmyCount()) << "the models load with the screen";
    // How the profile holds its race: none, a text, or a value of another
    // kind.
    enum class Held { NoProfile, Missing, Text, Boolean };
    struct Case {
        const char* name;
        // Decides which key is written before entering; Missing writes nothing and leaves the
        // emptied table.
        Held held;
        // Used only with Held::Text, null in the other rows.
        const char* race;
        int32_t army;
        const char* shown; // the race handed to the movie
        // The race key after entering. Null goes with NoProfile, whose row skips this check
        // because there is no config to read.
        const char* storedAfter;
    };
    // Traced for "tessar_race": no army has it, nor the fallback "valkorin_race", so army 0 is
    // selected and the movie gets "zubr_herd", while the profile keeps "tessar_race". For
    // "IRON_MARCH" the match ignores case, and the movie is handed the profile's spelling, not the
    // campaign's.
    const Case cases[] = {
        {"the profile's race", Held::Text, "iron_march", kColumn, "iron_march", "iron_march"},
        {"a race in another case", Held::Text, "IRON_MARCH", kColumn, "IRON_MARCH", "IRON_MARCH"},
        // Neither that race nor "valkorin_race" leads an army here.
        {"a race of no army", Held::Text, "tessar_race", kHerd, "zubr_herd", "tessar_race"},
        {"the fallback race itself", Held::Text, "valkorin_race", kHerd, "zubr_herd", "valkorin_race"},
        {"no race: written back empty", Held::Missing, nullptr, kHerd, "zubr_herd", ""},
        {"a race that is no text: left as it is", Held::Boolean, nullptr, kHerd, "zubr_herd", "<other>"},
        {"no profile", Held::NoProfile, nullptr, kHerd, "zubr_herd", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null for the row without a profile and so also tells the end of the loop whether
        // there is anything to read back.
        LuaConfig* config = nullptr;
        if (c.held == Held::NoProfile) {
            GetPlayerProfileMan()->UnloadProfile();
        } else {
            config = &Profile();
            Preferences(*config, [&c](LuaConfig& prefs) {
                if (c.held == Held::Text) prefs.SetString("race", c.race);
                if (c.held == Held::Boolean) prefs.SetBoolean("race", true);
            });
        }
        Enter();
        // The whole list is compared: the movie has to enter before it is told the race, and no
        // further call may be mixed in.
        EXPECT_EQ(TakeCalls(),
                  (std::vector<std::string>{"_root.OnScreenEnter", std::string("_root.SelectRace ") + c.shown}));
        EXPECT_EQ(GetPresenceCampaign(), "Race Selection");
        EXPECT_EQ(Form().GetSelectedArmy(), c.army);
        EXPECT_EQ(Picture(), Campaign().GetArmyPicture(c.army));
        EXPECT_TRUE(Races().IsActive());
        EXPECT_EQ(Races().GetSelectedModel(), c.army);
        if (config != nullptr) {
            EXPECT_EQ(StoredRace(*config), c.storedAfter);
        }
        DeactivateScreenByName(kScreen);
        EXPECT_EQ(Form().GetSelectedArmy(), -1) << "deactivation clears the selection";
    }
}

TEST_F(MetaMapRaceSelection, TheArmiesButtonsSelectTheirRaceOnce)
{
    Enter();
    // Opened after entering, so it holds only what is traced from the clicks on.
    db::CaptureSink log;
    ASSERT_TRUE(Click("iron_march"));
    EXPECT_EQ(Form().GetSelectedArmy(), kColumn);
    EXPECT_EQ(Picture(), "army_iron_march");
    EXPECT_EQ(Races().GetSelectedModel(), kColumn);

    // The race already shown: nothing is redone (the picture stays as it is).
    UI::ArtLabel(UI::ScreenManager::i().FindScreen(kScreen), "artSelectedRace").SetTexture("marker");
    // The label was just given a texture no army uses. Had the second click gone through the
    // selection again, the army's picture would have replaced "marker".
    ASSERT_TRUE(Click("iron_march"));
    EXPECT_EQ(Picture(), "marker");

    // Entering again binds the buttons again, not twice over.
    DeactivateScreenByName(kScreen);
    Enter();
    // The second entry begins at the herd although the column was clicked before, so a click alone
    // doesn't carry over to the next entry. It also makes the following click a real change of
    // army and not a repeated one.
    EXPECT_EQ(Form().GetSelectedArmy(), kHerd);
    ASSERT_TRUE(Click("iron_march"));
    EXPECT_EQ(Form().GetSelectedArmy(), kColumn);

    // A race of no army of the campaign has no button: the movie's command
    // is only traced.
    Click("valkorin_race");
    EXPECT_EQ(Form().GetSelectedArmy(), kColumn);
    EXPECT_TRUE(log.Contains("Scaleform: Unrecognized Command: 'ButtonClicked', arguments: 'valkorin_race'"));
}

// ---- leaving ------------------------------------------------------------------

TEST_F(MetaMapRaceSelection, StartBeginsTheCampaignAndOpensTheMapAfterTheExitTime)
{
    // Both ways share one fixture, so each round resets what it later checks and ends its
    // campaign.
    for (bool noMovies : {true, false}) {
        SCOPED_TRACE(noMovies ? "nomovies" : "with the army movie");
        SetOptions(noMovies ? std::vector<const char*>{"-nomovies"} : std::vector<const char*>{});
        LuaConfig& config = Profile();
        // Values that differ from the expected ones, so that the checks below can only pass if
        // Start overwrites both.
        Preferences(config, [](LuaConfig& prefs) {
            prefs.SetString("race", "zubr_herd");
            LCSetWString(prefs, "force_name", u"Old Force");
        });
        SetRaceSelectionDifficulty(2);
        // The map is expected to hold 1 at the end; without this reset the second round would find
        // the 1 of the first.
        SetScreenCustomData(kMapView, 0);
        movies.opened.clear();
        Enter();
        ASSERT_TRUE(Click("iron_march"));
        // Drops the calls of entering and selecting, so the next look holds only what Start
        // causes.
        TakeCalls();

        ASSERT_TRUE(Click("Start"));
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"_root.OnScreenExit"});
        // No frame has run since the click: the preferences, the campaign and the model's exit
        // flag all change at the press itself, and only the change of screens waits.
        EXPECT_EQ(StoredRace(config), "iron_march");
        EXPECT_EQ(StoredForce(config), u"Iron Column");
        ASSERT_TRUE(Campaign().HasCampaign());
        EXPECT_EQ(Campaign().GetPlayerArmy(), kColumn);
        EXPECT_EQ(Campaign().GetPlayerMapValue4(), 2) << "the difficulty handed in";
        EXPECT_TRUE(scenetest::BoolVariable(*Races().GetModel(kColumn), "Screen_Exit"));

        // The movie's exit event does not cut the race model's exit short.
        Event("OnScreenExitEnd");
        const float exitTime = Campaign().GetArmyExitTime(kColumn);
        // With an exit time T, this frame ends at T - 0.1 and the next at T + 0.1, so the change
        // of screens is pinned between the two without resting on an exact comparison of floats.
        Frame(exitTime - 0.1f);
        EXPECT_TRUE(Active(kScreen));
        EXPECT_FALSE(Active(kMapView));
        Frame(0.2f);
        EXPECT_FALSE(Races().IsActive());
        if (!noMovies) {
            ASSERT_TRUE(Active(MetaMapMovie::kScreenName));
            EXPECT_EQ(movies.opened, std::vector<std::string>{"movies:iron_march_intro.lua"});
            EXPECT_FALSE(Active(kMapView));
            // Bounded to 20 frames of 0.1, two seconds in all, so an army movie that never ends
            // fails the checks below instead of hanging the test.
            for (int i = 0; i < 20 && Active(MetaMapMovie::kScreenName); ++i) Frame(0.1f);
        } else {
            EXPECT_TRUE(movies.opened.empty());
        }
        EXPECT_TRUE(Active(kMapView));
        EXPECT_FALSE(Active(kScreen));
        EXPECT_FALSE(Active(MetaMapMovie::kScreenName));
        EXPECT_EQ(MapCustomData(), 1) << "the map plays its arrival";
        DeactivateAllScreensAndFlush();
        // The next round expects Start to begin a campaign, which proves something only if none is
        // left running.
        Campaign().EndCampaign();
    }
}

TEST_F(MetaMapRaceSelection, BackReturnsToTheCampaignMenuAndStartThenDoesNothing)
{
    struct Case {
        const char* name;
        // Whether the movie sends its exit event; without it the screen must leave by itself once
        // the pending action's time is up.
        bool exitEvent;
        bool startAfterBack;
    };
    const Case cases[] = {
        {"the movie reports the exit", true, false},
        {"the movie never reports", false, false},
        {"Start during the exit", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter();
        TakeCalls();
        ASSERT_TRUE(Click("Back"));
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"_root.OnScreenExit"});
        // Back clears the selection at the press, while the screen is still playing its exit. That
        // is what makes a late Start harmless in the third row.
        EXPECT_EQ(Form().GetSelectedArmy(), -1);
        if (c.startAfterBack) {
            // No army is selected any more: nothing is started or stored.
            ASSERT_TRUE(Click("Start"));
            EXPECT_FALSE(Campaign().HasCampaign());
            EXPECT_TRUE(TakeCalls().empty());
        }
        if (c.exitEvent) {
            Event("OnScreenExitEnd");
        } else {
            // A movie that never sends its exit event: one that only records.
            Movie().SetPlayer(nullptr);
            // Together the two frames cross the limit: 0.1 before it the screen is still there,
            // 0.1 after it the main menu has taken over.
            Frame(MetaMapBase::kPendingActionSeconds - 0.1f);
            EXPECT_TRUE(Active(kScreen));
            Frame(0.2f);
        }
        EXPECT_TRUE(Active(kMainMenu));
        EXPECT_FALSE(Active(kScreen));
        EXPECT_FALSE(Races().IsActive());
        EXPECT_FALSE(Campaign().HasCampaign());
        // The next row enters again, so no screen of this one may stay active.
        DeactivateAllScreensAndFlush();
    }
}

} // namespace race_selection_test
