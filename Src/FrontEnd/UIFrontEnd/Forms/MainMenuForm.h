#pragma once
// The main menu ("MainMenu", entry 0 of the front end's table): the hub of
// the front end. It shows the build text, a thought line, the mod's title
// art and the profile's name, and its buttons lead to skirmish, the
// campaign, multiplayer, the army painter, mods, options, credits, profiles
// and the quit popup (Escape opens the quit popup too). Screens whose forms
// are not built yet are simply activated.
//
// Before the first skirmish, campaign or multiplayer visit of a profile it
// offers the tutorial once per button: the profile's table "Tutorial_<mod>"
// keeps one key per button ("HasClickedSkirmish", "HasClickedCampaign",
// "HasClickedMulti"), set as soon as the question is asked, and
// "HasPlayedTutorial", which silences every button. Yes starts the
// tutorial, No takes the button's road.
//
// It keeps the front-end music in step with the profile's race: the race
// is remembered when the player leaves for the profile screen or the army
// painter, and the music restarts on return only when the race changed.
//
// On creation it may open the online service's single-sign-on page in the
// platform's web page (SignOnWebPage), at most "CX_SSO_NUM_TIMES_SHOWN"
// times (Local.ini "cx_sso_num_times_shown" counts them) unless the login
// asked for it always. The page's address carries the login's token and is
// never logged.
//
// Registered with the screen manager: binds in OnCreate; the destructor
// unbinds and unloads "MainMenu". Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class ConfigFile;
class FrontEndSceneWidget;

namespace TeamColour {
class UserChoice;
} // namespace TeamColour

// The platform's web page (the overlay of the platform's client). No page
// is registered by default: the sign-on page is then not shown (and not
// counted). Not owned; main thread.
class SignOnWebPage {
public:
    virtual ~SignOnWebPage() = default;
    // Opens the address; false when no page could be opened.
    virtual bool OpenWebPage(const std::string& address) = 0;

    static SignOnWebPage* Get();
    // Null unregisters.
    static void Set(SignOnWebPage* page);
};

class MainMenuForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "MainMenu";
    // The custom widget the front end's 3D scene draws into, behind the
    // buttons; the scene is attached while the menu shows.
    static constexpr const char* kSceneWidget = "sceneBackground";
    // Localised texts.
    static constexpr uint32_t kBuildText = 1850;
    static constexpr uint32_t kBuildLabelText = 1853;
    // The notice that the mod asked for did not load.
    static constexpr uint32_t kModFallbackTitle = 23135;
    static constexpr uint32_t kModFallbackMessage = 23136;
    static constexpr uint32_t kTutorialTitle = 23111;
    static constexpr uint32_t kTutorialMessage = 23112;
    // Local.ini's count of sign-on pages shown and the online setting that
    // bounds it.
    static constexpr const char* kSsoShownKey = "cx_sso_num_times_shown";
    static constexpr const char* kSsoLimitSetting = "CX_SSO_NUM_TIMES_SHOWN";
    static constexpr int32_t kSsoDefaultLimit = 2;

    MainMenuForm();
    // Unbinds the screen's handlers and unloads it.
    ~MainMenuForm() override;

    void OnCreate(UI::Screen* screen) override;

    // The army painter's completion: the profile takes the scheme's race and
    // army, the music follows a changed race, and the menu comes back. The
    // scheme is owned by the call (null: only the menu comes back).
    static void OnArmyPainterClosed(std::unique_ptr<TeamColour::UserChoice> scheme);

    // The campaign screen for a mod that requires these mods: the first of
    // "zubr" (the campaign map, "MetaMapLoad") and "tolm"
    // ("TOLMCampaignMenu") in the list, any letter case; else
    // "CampaignMenu".
    static const char* ChooseCampaignScreen(const std::vector<std::string>& requiredMods);

    // The sign-on step: when the login asked for the page (show or always
    // flag) and it was shown fewer than `limit` times (or always is set),
    // `buildAddress` makes the address, the page opens it, the count in
    // `localIni` goes up by one, the file is saved and both flags are
    // cleared. Otherwise the flags stay. True when the page opened.
    static bool ShowSignOnPageIfDue(ConfigFile& localIni, int32_t limit,
                                    const std::function<bool(std::string& address)>& buildAddress, SignOnWebPage* page);

    // The demo battles; false when nothing started (the scenario is missing
    // or the prepared game is not valid for the mod).
    static bool StartDemoBattle1();
    static bool StartDemoBattle2();

    // The race remembered before the player left for the profile screen or
    // the army painter ("" until then); process-wide.
    static const std::string& GetRememberedRace();
    static void SetRememberedRace(const std::string& race);

private:
    void OnActivate(bool active);
    void OnUpdate();
    bool OnInput(const Plat::InputEvent& event);
    void UpdateBuildText();
    // Runs `path` at once, or after the tutorial question (see the top).
    void OfferTutorial(const char* key, std::function<void()> path);
    void ShowSignOnPage();

    UI::TextLabel m_buildNumber;
    UI::TextLabel m_thought;
    UI::ArtLabel m_title;
    UI::Button m_quit;
    UI::Button m_quickBattle;
    UI::Button m_singlePlayer;
    UI::Button m_multiplayer;
    UI::Button m_paint;
    UI::Button m_mod;
    UI::Button m_options;
    UI::Button m_credits;
    UI::Button m_profileName;
    UI::Button m_tutorial;
    UI::Button m_battle1;
    UI::Button m_battle2;
    Plat::ComboKey m_escape;
    std::unique_ptr<FrontEndSceneWidget> m_scene;
};
