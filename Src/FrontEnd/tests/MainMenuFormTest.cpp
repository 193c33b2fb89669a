// The main menu: its popups, the campaign screen it picks, the tutorial
// offer once per button and profile, the music by race, the single-sign-on
// page's counter and the demo battles on the sample mod.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Options.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/ConfigFile.h"
#include "Src/Lobby/SsoLogin.h"
#include "Src/FrontEnd/FrontEndMode.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MainMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/Lobby/Presence.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/tests/CampaignTestSupport.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

namespace {

class MenuApp : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &info; }
    void LoadPlaylist(int32_t playlist, const char* file) override
    {
        music.push_back(std::to_string(playlist) + " " + file);
    }
    void StartPlaylist(int32_t playlist) override { music.push_back(std::to_string(playlist) + " started"); }
    void ClearPlaylist(int32_t playlist) override { music.push_back(std::to_string(playlist) + " cleared"); }
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    bool GetModLoadFailed() const override { return modLoadFailed; }
    void ClearModLoadFailed() override { modLoadFailed = false; }

    FrontEnd* frontEnd = nullptr;
    bool modLoadFailed = false;
    GameInfo info;
    std::vector<std::string> music;
};

// The menus of a menu front end up, on a profile of fake rules.
class MainMenu : public CampaignFolderTest {
protected:
    void SetUp() override
    {
        CampaignFolderTest::SetUp();
        const char* args[] = {"gravetide"};
        Plat::Options::SetCommandLine(1, args);
        Plat::Options::Setup();
        services.profileConfig = &profile;
        GameInfoServices::Set(&services);
        MainMenuForm::SetRememberedRace("");
        // The road through the menus is process-wide: each test starts on none.
        SetFrontEndMode(FEM_None);
        app.frontEnd = &fe;
        ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
        for (int i = 0; i < 5 && fe.GetState() != UIFrontEnd::kMenus; ++i) Frame();
        ASSERT_EQ(fe.GetState(), UIFrontEnd::kMenus);
        ASSERT_TRUE(Active("MainMenu"));
        app.music.clear();
    }
    void TearDown() override
    {
        fe.End(FEER_Quit);
        app.frontEnd = nullptr;
        MainMenuForm::SetRememberedRace("");
        GameInfoServices::Set(nullptr);
        UI::ScreenManager::i().UnloadAllScreens();
        CampaignFolderTest::TearDown();
    }
    void Frame()
    {
        fe.Update(true, 0.016f);
        UI::ScreenManager::i().Update(0.016f);
    }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    static void Click(const char* screen, const char* button)
    {
        UI::ScreenManager& screens = UI::ScreenManager::i();
        ASSERT_TRUE(screens.ClickButton(screen, button)) << screen << "/" << button;
        screens.Flush();
    }
    // Back to the main menu alone, as after leaving another screen.
    static void BackToMenu()
    {
        DeactivateAllScreensAndFlush();
        ActivateScreenByName("MainMenu", 0);
    }
    bool TutorialKey(const char* key)
    {
        profile.PushTable("Tutorial_");
        bool value = false;
        const bool present = LCGetBool(profile, key, value);
        profile.PopTable();
        return present && value;
    }
    void SetRace(const char* race)
    {
        profile.PushTable("player_preferences");
        profile.SetString("race", race);
        profile.PopTable();
    }

    MenuApp app;
    FakeServices services;
    LuaConfig profile;
    UIFrontEnd fe;
};

TEST(MainMenuCampaign, TheFirstRequiredCampaignModChoosesTheScreen)
{
    struct Case {
        std::vector<std::string> required;
        const char* screen;
    };
    const Case cases[] = {
        {{"zubr"}, "MetaMapLoad"},
        {{"ZUBR"}, "MetaMapLoad"},
        {{"tolm"}, "TOLMCampaignMenu"},
        {{"other", "Tolm", "zubr"}, "TOLMCampaignMenu"},
        {{"zubr", "tolm"}, "MetaMapLoad"},
        {{"other"}, "CampaignMenu"},
        {{}, "CampaignMenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.required));
        EXPECT_STREQ(MainMenuForm::ChooseCampaignScreen(c.required), c.screen);
    }
}

TEST_F(MainMenu, EscapeQuitAndThePopupOpenTheirScreens)
{
    struct Case {
        const char* what;
        const char* opens;
    };
    // (The tutorial button is hidden and disabled: it takes no click.)
    const Case cases[] = {{"escape", "QuitPopUp"},
                          {"btnQuit", "QuitPopUp"},
                          {"popup", "QuitPopUp"},
                          {"btnMod", "ModMenu"},
                          {"btnOptions", "OptionsPopup"}};
    UI::ScreenManager& screens = UI::ScreenManager::i();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackToMenu();
        ASSERT_FALSE(Active(c.opens));
        const std::string what = c.what;
        if (what == "escape") {
            Plat::InputEvent other;
            other.kind = Plat::InputEventKind::Press;
            other.key = Plat::InputKey::Enter;
            EXPECT_FALSE(screens.FindScreen("MainMenu")->NotifyInput(other));
            Plat::InputEvent escape = other;
            escape.key = Plat::InputKey::Escape;
            EXPECT_TRUE(screens.FindScreen("MainMenu")->NotifyInput(escape));
        } else if (what == "popup") {
            fe.ShowQuitPopup();
        } else {
            EXPECT_TRUE(screens.FindScreen("MainMenu")->ClickButton(c.what));
        }
        screens.Flush();
        EXPECT_TRUE(Active(c.opens));
        EXPECT_TRUE(Active("MainMenu")); // the popups open over the menu
    }
}

TEST_F(MainMenu, ActivationHidesTheHiddenButtonsAndShowsTheProfileAndBuild)
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen("MainMenu");
    ASSERT_NE(screen, nullptr);
    for (const char* name : {"btnTutorial", "btnBattle1", "btnBattle2"}) {
        UI::Button button(screen, name);
        EXPECT_FALSE(button.GetVisible()) << name;
    }
    UI::Button profileName(screen, "btnProfileName");
    EXPECT_EQ(profileName.GetText(), u"Tester");
    EXPECT_EQ(GetFrontEndMode(), FEM_MainMenu);

    // The build line: its label, the program's and the mod's names and
    // versions (no mod here), then the build number in the fifth place.
    Write("loc/english/t.loc", "1850\t%1% %2%|%3% %4% (%5%)\n1853\tVersion\n");
    ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/english").string().c_str()).empty());
    SetPresenceLoadingGame();
    BackToMenu();
    UI::TextLabel build(screen, "txtBuildNumber");
    EXPECT_EQ(build.GetText(), u"Version 1.3.3107442|  (3107442)");
    EXPECT_EQ(GetPresenceCurrently(), "In Menu");
}

TEST_F(MainMenu, AModThatDidNotLoadIsToldOnceOverTheMenu)
{
    Frame();
    EXPECT_FALSE(Active("MessageBox"));
    app.modLoadFailed = true;
    Frame();
    UI::ScreenManager::i().Flush();
    EXPECT_TRUE(Active("MessageBox"));
    EXPECT_FALSE(app.modLoadFailed);
    Click("MessageBox", "btnOk");
    Frame();
    EXPECT_FALSE(Active("MessageBox"));
}

TEST_F(MainMenu, TheTutorialIsOfferedOncePerButtonAndNeverAfterItWasPlayed)
{
    services.rules.tutorialScenario = "tutorial_map";
    UIMessageBox* box = GetMessageBox();
    ASSERT_NE(box, nullptr);

    // Skirmish: asked, No takes the skirmish road; the key stays set.
    Click("MainMenu", "btnQuickBattle");
    EXPECT_TRUE(box->IsShown());
    EXPECT_FALSE(Active("SkirmishGameSetup"));
    EXPECT_TRUE(TutorialKey("HasClickedSkirmish"));
    Click("MessageBox", "btnNo");
    EXPECT_TRUE(Active("SkirmishGameSetup"));
    EXPECT_FALSE(Active("MainMenu"));
    EXPECT_EQ(GetFrontEndMode(), FEM_Skirmish);

    // The second skirmish visit is not asked.
    BackToMenu();
    Click("MainMenu", "btnQuickBattle");
    EXPECT_FALSE(box->IsShown());
    EXPECT_TRUE(Active("SkirmishGameSetup"));

    // Multiplayer: asked, Yes plays the tutorial (and not the road); from
    // then on no button asks.
    BackToMenu();
    Click("MainMenu", "btnMultiplayer");
    EXPECT_TRUE(box->IsShown());
    Click("MessageBox", "btnYes");
    EXPECT_FALSE(Active("MultiplayerMenu"));
    EXPECT_TRUE(TutorialKey("HasClickedMulti"));
    EXPECT_TRUE(TutorialKey("HasPlayedTutorial"));

    BackToMenu();
    Click("MainMenu", "btnSinglePlayer");
    EXPECT_FALSE(box->IsShown());
    EXPECT_FALSE(TutorialKey("HasClickedCampaign"));
    EXPECT_TRUE(Active("CampaignMenu"));
    EXPECT_EQ(GetFrontEndMode(), FEM_None);
}

// The roads the offer's No takes lead to menus that are stand-ins so far:
// each answers Escape (not while the box is up) by returning to the main
// menu, so the player is never stuck there (their back buttons: the menu
// walk's process test, on the sample screens).
TEST_F(MainMenu, EscapeLeadsFromTheOffersRoadsBackToTheMainMenu)
{
    services.rules.tutorialScenario = "tutorial_map";
    UI::ScreenManager& screens = UI::ScreenManager::i();
    auto press = [&screens](int32_t key) {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.key = key;
        event.state = 1;
        return screens.HandleInput(event);
    };
    struct Case {
        const char* button;
        const char* opens;
    };
    const Case cases[] = {{"btnQuickBattle", "SkirmishGameSetup"}, {"btnMultiplayer", "MultiplayerMenu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        BackToMenu();
        Click("MainMenu", c.button);
        // Escape over the offer answers it (No), and the road is taken.
        ASSERT_TRUE(GetMessageBox()->IsShown());
        EXPECT_TRUE(press(Plat::InputKey::Escape));
        screens.Flush();
        ASSERT_TRUE(Active(c.opens));
        EXPECT_FALSE(GetMessageBox()->IsShown());

        // While a box is up, Escape is the box's.
        GetMessageBox()->ShowButtons(UIMessageBox::Button_Ok);
        screens.Flush();
        EXPECT_FALSE(press(Plat::InputKey::Escape));
        EXPECT_TRUE(Active(c.opens));
        GetMessageBox()->Hide();
        screens.Flush();

        EXPECT_TRUE(press(Plat::InputKey::Escape));
        screens.Flush();
        EXPECT_FALSE(Active(c.opens));
        ASSERT_FALSE(screens.GetActiveScreenNames().empty());
        EXPECT_EQ(screens.GetActiveScreenNames().back(), "MainMenu");
    }
}

TEST_F(MainMenu, RulesWithoutATutorialNeverOfferIt)
{
    services.rules.tutorialScenario.clear();
    struct Case {
        const char* button;
        const char* opens;
    };
    const Case cases[] = {{"btnQuickBattle", "SkirmishGameSetup"},
                          {"btnSinglePlayer", "CampaignMenu"},
                          {"btnMultiplayer", "MultiplayerMenu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        BackToMenu();
        Click("MainMenu", c.button);
        EXPECT_FALSE(GetMessageBox()->IsShown());
        EXPECT_TRUE(Active(c.opens));
    }
    for (const char* key : {"HasClickedSkirmish", "HasClickedCampaign", "HasClickedMulti"}) {
        EXPECT_FALSE(TutorialKey(key)) << key;
    }
}

TEST_F(MainMenu, TheMusicRestartsOnlyWhenTheRaceChanged)
{
    SetRace("veylin_race");
    const std::vector<std::string> restart = {"0 cleared", "0 Data:SoundPlaylistFE_Skarrow.lua", "0 started"};
    // Back from the profile screen with the same race: the music plays on.
    Click("MainMenu", "btnProfileName");
    EXPECT_TRUE(Active("PlayerProfile"));
    EXPECT_EQ(MainMenuForm::GetRememberedRace(), "veylin_race");
    BackToMenu();
    EXPECT_TRUE(app.music.empty());

    // With another race: that race's playlist.
    Click("MainMenu", "btnProfileName");
    SetRace("skarrow_race");
    BackToMenu();
    EXPECT_EQ(app.music, restart);

    // The army painter's completion: the scheme's race and army go into
    // the profile; the music changes only with the race.
    app.music.clear();
    for (const char* race : {"skarrow_race", "ithrel_race"}) {
        SCOPED_TRACE(race);
        Click("MainMenu", "btnPaint");
        EXPECT_FALSE(Active("MainMenu"));
        auto scheme = std::make_unique<TeamColour::UserChoice>();
        scheme->GetLocalInfo().SetAssociatedRace(race);
        scheme->GetUnitCustomization().SetForceName(u"Red Host");
        MainMenuForm::OnArmyPainterClosed(std::move(scheme));
        EXPECT_TRUE(Active("MainMenu"));
        profile.PushTable("player_preferences");
        std::string stored;
        EXPECT_TRUE(profile.GetString("race", stored));
        char16_t force[32] = {};
        EXPECT_TRUE(LCGetWString(profile, "force_name", force, 32));
        profile.PopTable();
        EXPECT_EQ(stored, race);
        EXPECT_EQ(std::u16string(force), u"Red Host");
    }
    const std::vector<std::string> toIthrel = {"0 cleared", "0 Data:SoundPlaylistFE_Ithrel.lua", "0 started"};
    EXPECT_EQ(app.music, toIthrel);
}

// A web page that records what it was asked to open.
class RecordingPage final : public SignOnWebPage {
public:
    bool OpenWebPage(const std::string& address) override
    {
        opened.push_back(address);
        return opens;
    }
    std::vector<std::string> opened;
    bool opens = true;
};

TEST(MainMenuSignOn, ThePageOpensAtMostTheAllowedTimesUnlessAlwaysAsked)
{
    const auto address = [](std::string& out) {
        out = "https://web.service.test/sso.html?auth=secret";
        return true;
    };
    struct Case {
        const char* name;
        int32_t accountState;           // 1 always, 3 never, else show
        std::optional<int> shownBefore; // none: no count in the file
        int32_t limit;
        bool pageOpens;
        bool opened;
        int shownAfter;
    };
    const Case cases[] = {
        {"first time", 0, std::nullopt, 2, true, true, 1},
        {"second time", 0, 1, 2, true, true, 2},
        {"limit reached", 0, 2, 2, true, false, 2},
        {"always beyond the limit", 1, 5, 2, true, true, 6},
        {"account that never shows", 3, std::nullopt, 2, true, false, -1},
        // Local.ini is the player's to edit.
        {"a negative count", 0, -7, 2, true, true, 1},
        {"the largest count, always", 1, std::numeric_limits<int>::max(), 2, true, true,
         std::numeric_limits<int>::max()},
        {"page that does not open", 0, 0, 2, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSsoLogin();
        SetSsoLogin("secret", "steam", c.accountState);
        ConfigFile ini;
        if (c.shownBefore) ini.SetInt(MainMenuForm::kSsoShownKey, *c.shownBefore);
        RecordingPage page;
        page.opens = c.pageOpens;
        EXPECT_EQ(MainMenuForm::ShowSignOnPageIfDue(ini, c.limit, address, &page), c.opened);
        int shown = -1;
        if (!ini.GetInt(MainMenuForm::kSsoShownKey, shown)) shown = -1;
        EXPECT_EQ(shown, c.shownAfter);
        if (c.opened) {
            ASSERT_EQ(page.opened.size(), 1u);
            EXPECT_EQ(page.opened[0].rfind("https://", 0), 0u);
        }
        // The flags are cleared only when the page was shown.
        EXPECT_EQ(GetSsoShowFlag() || GetSsoAlwaysFlag(), !c.opened && c.accountState != 3);
    }
    // Without a web page nothing opens and nothing is counted.
    ResetSsoLogin();
    SetSsoLogin("secret", "steam", 0);
    ConfigFile ini;
    EXPECT_FALSE(MainMenuForm::ShowSignOnPageIfDue(ini, 2, address, nullptr));
    int shown = 0;
    EXPECT_FALSE(ini.GetInt(MainMenuForm::kSsoShownKey, shown));
    ResetSsoLogin();
}

class DemoApp : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &info; }
    GameInfo info;
};

class DemoBattles : public SampleModFrontEndTest {
protected:
    DemoApp app;
};

TEST_F(DemoBattles, TheSampleModLacksTheirMapsSoNothingStartsAndTheScreensStay)
{
    ASSERT_NE(LoadOrCreateScreen("MainMenu"), nullptr);
    ActivateScreenByName("MainMenu", 0);
    EXPECT_FALSE(MainMenuForm::StartDemoBattle1());
    EXPECT_FALSE(MainMenuForm::StartDemoBattle2());
    EXPECT_EQ(app.gameStartRequests, 0);
    EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive("MainMenu"));
    EXPECT_EQ(app.info.GetGameType(), GameType::None);
    UI::ScreenManager::i().UnloadAllScreens();
}

} // namespace
