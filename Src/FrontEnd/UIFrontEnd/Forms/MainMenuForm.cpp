/*
 * Connects the main menu's buttons to the screens they open and refreshes the menu whenever it is
 * shown. OnCreate binds the widgets and handlers; OnActivate then renews the build text, profile
 * name, scene and music. Quick battle, single player and multiplayer first pass through
 * OfferTutorial, which may ask about the tutorial before it runs the button's own path. A
 * remembered race, shared through static functions, tells whether the music must restart after the
 * profile screen or the army painter. The sign-on page and two ready-made demo battles are also
 * started from here.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MainMenuForm.h"

#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/OptionsPopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreditsForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/ModMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayTutorialBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayerProfileForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/QuitPopUpForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"
#include "Engine/Sound/SoundManagerInterface.h"

#include <cstring>
#include <limits>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/ConfigFile.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "corvex/internal/core/AccountUtilities.h"
#include "corvex/internal/core/NetworkManager.h"
#include "Src/Lobby/Presence.h"
#include "Src/Lobby/SsoLogin.h"
#include "math/StringHash.h"
#include "Src/FrontEnd/FrontEndMode.h"
#include "Src/FrontEnd/FrontEndScene.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/FrontEndSceneWidget.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/PlayerProfile.h"

namespace {

constexpr const char* kMenuSkirmishGameSetup = "SkirmishGameSetup";
constexpr const char* kMenuMultiplayerMenu = "MultiplayerMenu";
constexpr const char* kMenuUnitCustomization = "UnitCustomization";
constexpr const char* kMenuPreferences = "player_preferences";
// Narrow values shown in the build text are cut to this many characters.
constexpr size_t kMenuBuildValueMax = 64;

// The maps are looked up by file name, and a demo battle does not start if its map is not found.
constexpr const char* kMenuDemoBattle1Map = "4P_Skerries";
constexpr const char* kMenuDemoBattle2Map = "Stronghold_Valkorins";
constexpr const char* kMenuDemoArmy1 = "Ashen Veil Circle";
constexpr const char* kMenuDemoArmy2 = "Crimson Wardens";

// Nothing here deletes the page, so its owner must keep it alive until another page or null is
// set. Null means there is no page to show.
SignOnWebPage* g_menuwebPage = nullptr;

// The race remembered across the player's visits to the profile screen and
// the army painter (shared with the army painter's completion).
std::string& MenuRememberedRace()
{
    // Created on the first call, so it does not depend on the order in which other statics are set
    // up. Empty means no race is remembered yet.
    static std::string race;
    return race;
}

// Null when there is no mod interface or no current mod, so callers must test the result.
const ModInfo* MenuCurrentMod()
{
    ModInterface* mods = ModInterface::Instance();
    return mods != nullptr ? mods->GetCurrentModInfo() : nullptr;
}

std::u16string MenuWiden(const char* text)
{
    std::u16string out;
    if (text == nullptr) return out;
    // The values are ASCII (versions, names); each byte becomes one unit.
    for (size_t i = 0; text[i] != '\0' && out.size() < kMenuBuildValueMax; ++i) {
        // The step through unsigned char matters where char is signed: byte 0xE9 becomes 0x00E9
        // rather than 0xFFE9.
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    }
    return out;
}

// Without a profile the race is an empty string.
std::string MenuProfileRace()
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    return config ? ReadProfileRace(*config) : std::string();
}

void MenuRestartFrontEndMusic()
{
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return;
    app->ClearPlaylist(se::SoundManagerInterface::kMusicPlaylist);
    // The name is asked for again at each restart and not kept from the last one.
    const std::string playlist = GetFrontEndPlaylist();
    app->LoadPlaylist(se::SoundManagerInterface::kMusicPlaylist, playlist.c_str());
    app->StartPlaylist(se::SoundManagerInterface::kMusicPlaylist);
}

// A boolean of the profile table entered; a missing one gets the default
// written.
bool MenuGetBoolWithDefault(LuaConfig& config, const char* key, bool fallback)
{
    bool value = fallback;
    if (!LCGetBool(config, key, value)) {
        // The failed read may have changed `value`, so the default is set again before it is
        // returned.
        value = fallback;
        config.SetBoolean(key, fallback);
    }
    return value;
}

// Races whose name contains `part`: the first or the last index, 0 when none.
int32_t MenuFindRaceContaining(RaceInterface& races, const char* part, bool last)
{
    // With the names "a_kin", "b" and "c_kin", the part "_kin" gives index 0 for the first match
    // and 2 for the last. A result of 0 can therefore also mean that nothing matched.
    int32_t found = -1;
    for (int32_t i = 0; i < races.GetRaceCount(); ++i) {
        const char* name = races.GetRaceName(i);
        if (name == nullptr || std::strstr(name, part) == nullptr) continue;
        found = i;
        if (!last) break;
    }
    return found < 0 ? 0 : found;
}

// The index must not be negative, which MenuFindRaceContaining ensures. If the rules have no
// races, index 0 is already past the end and the name is empty.
const char* MenuRaceName(RaceInterface& races, int32_t index)
{
    const char* name = index < races.GetRaceCount() ? races.GetRaceName(index) : nullptr;
    return name != nullptr ? name : "";
}

bool MenuLaunchDemo(GameInfo& info, int32_t battle)
{
    // Checked before the screens are closed, so a refused battle leaves the menu standing.
    if (!info.IsValidForMod()) return false;
    DeactivateAllScreensAndFlush();
    dbTracef("DEMO -- auto starting battle %d with map %s", battle, info.GetScenarioInfo().GetPath());
    if (ApplicationServices* app = ApplicationServices::Instance()) app->RequestGameStart();
    return true;
}

} // namespace

SignOnWebPage* SignOnWebPage::Get()
{
    return g_menuwebPage;
}

void SignOnWebPage::Set(SignOnWebPage* page)
{
    g_menuwebPage = page;
}

MainMenuForm::MainMenuForm() = default;

MainMenuForm::~MainMenuForm()
{
    // The scene widget was made on this screen, so it is released before the screen is unloaded.
    m_scene.reset();
    UnbindAndUnloadScreen(kScreenName);
}

void MainMenuForm::OnCreate(UI::Screen* screen)
{
    if (screen == nullptr) return;
    m_scene = std::make_unique<FrontEndSceneWidget>(screen, kSceneWidget);
    m_scene->BindSceneRender();
    m_buildNumber.Bind(screen, "txtBuildNumber");
    m_thought.Bind(screen, "txtThought");
    m_title.Bind(screen, "artTitle");
    m_quit.Bind(screen, "btnQuit");
    m_quickBattle.Bind(screen, "btnQuickBattle");
    m_singlePlayer.Bind(screen, "btnSinglePlayer");
    m_multiplayer.Bind(screen, "btnMultiplayer");
    m_paint.Bind(screen, "btnPaint");
    m_mod.Bind(screen, "btnMod");
    m_options.Bind(screen, "btnOptions");
    m_credits.Bind(screen, "btnCredits");
    m_profileName.Bind(screen, "btnProfileName");
    m_tutorial.Bind(screen, "btnTutorial");
    m_battle1.Bind(screen, "btnBattle1");
    m_battle2.Bind(screen, "btnBattle2");
    // The key name is looked up once here; OnInput then only compares events with the result.
    m_escape = Plat::Input::GetComboKeyFromName("escape");

    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    // The scene advances by the frame time before OnUpdate, which may open a message box.
    screen->BindUpdate([this](UI::Screen*, float frameTime, bool, bool) {
        if (m_scene) m_scene->Update(frameTime);
        OnUpdate();
    });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });

    // The handlers below that capture `screens` refer to the manager itself, not to a local
    // object, so they can still run after OnCreate has returned.
    UI::ScreenManager& screens = UI::ScreenManager::i();
    m_quit.BindButtonClicked([](const std::string&) { ActivateScreenByName(QuitForm::kScreenName, 0); });
    m_quickBattle.BindButtonClicked([this](const std::string&) {
        // The inner function is the button's own path. It captures nothing from the form, so it
        // can also run later, from the answer to the tutorial question.
        OfferTutorial("HasClickedSkirmish", [] {
            SetFrontEndMode(FEM_Skirmish);
            DeactivateScreenByName(kScreenName);
            ActivateScreenByName(kMenuSkirmishGameSetup, 0);
        });
    });
    m_singlePlayer.BindButtonClicked([this](const std::string&) {
        OfferTutorial("HasClickedCampaign", [] {
            SetFrontEndMode(FEM_None);
            DeactivateScreenByName(kScreenName);
            const ModInfo* mod = MenuCurrentMod();
            // Without a mod the list of required mods is empty, which leads to the ordinary
            // campaign menu.
            ActivateScreenByName(ChooseCampaignScreen(mod != nullptr ? mod->RequiredMods : std::vector<std::string>()),
                                 0);
        });
    });
    m_multiplayer.BindButtonClicked([this](const std::string&) {
        OfferTutorial("HasClickedMulti", [] {
            SetFrontEndMode(FEM_Multiplayer);
            // Unlike the quick battle and single-player paths, this one does not deactivate the
            // main menu first.
            ActivateScreenByName(kMenuMultiplayerMenu, 0);
        });
    });
    m_paint.BindButtonClicked([](const std::string&) {
        DeactivateScreenByName(kScreenName);
        // The army painter opens on the profile's army and hands its
        // scheme to OnArmyPainterClosed.
        SetRememberedRace(MenuProfileRace());
        LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
        // Without a profile the painter is asked to open with an empty force name.
        const std::u16string force = config ? ReadProfileForceName(*config) : std::u16string();
        if (!UnitCustomizationForm::Open(force, &MainMenuForm::OnArmyPainterClosed))
            ActivateScreenByName(kMenuUnitCustomization, 0);
    });
    m_mod.BindButtonClicked([](const std::string&) { ActivateScreenByName(ModMenuForm::kScreenName, 0); });
    m_options.BindButtonClicked([&screens](const std::string&) {
        // The options are opened outside a game: every row shows.
        if (UIFrontEnd* frontEnd = UIFrontEnd::FromApp()) {
            // The flag is set on the form before its screen is activated.
            if (auto* options = frontEnd->GetFormAs<OptionsForm>()) options->SetInGame(false);
        }
        screens.ActivateScreen(OptionsForm::kScreenName, 0);
    });
    m_credits.BindButtonClicked([&screens](const std::string&) {
        DeactivateScreenByName(kScreenName);
        screens.ActivateScreen(CreditsForm::kScreenName, 0);
    });
    m_profileName.BindButtonClicked([&screens](const std::string&) {
        // Notes the race as it is before the visit; if the profile holds another one when the menu
        // is next shown, OnActivate restarts the music.
        SetRememberedRace(MenuProfileRace());
        screens.ActivateScreen(PlayerProfileForm::kScreenName, 0);
    });
    m_tutorial.BindButtonClicked([](const std::string&) { ActivateScreenByName(PlayTutorialBoxForm::kScreenName, 0); });
    // The result is dropped: a battle that cannot start just leaves the menu on show.
    m_battle1.BindButtonClicked([](const std::string&) { StartDemoBattle1(); });
    m_battle2.BindButtonClicked([](const std::string&) { StartDemoBattle2(); });

    // Set when the screen is created and not at each showing, so coming back to the menu does not
    // change the thought.
    SetRandomThoughtText(m_thought);
    SetModTitleArt(m_title);
    ShowSignOnPage();
}

void MainMenuForm::OnActivate(bool active)
{
    if (!active) {
        // Pairs with the Attach below: the widget holds the front end's scene only while the menu
        // is active.
        if (m_scene) m_scene->Detach();
        return;
    }
    dbTracef("FE -- Main menu shown.");
    SetPresenceInMenu();
    UpdateBuildText();
    // The demo and tutorial buttons stay hidden: they are reached from
    // elsewhere (the tutorial offer) or not at all.
    for (UI::Button* hidden : {&m_tutorial, &m_battle1, &m_battle2}) {
        hidden->SetVisible(false);
        hidden->SetEnabled(false);
    }
    m_profileName.SetText(GameInfoServices::Get().GetCurrentProfileName());
    if (UIFrontEnd* frontEnd = UIFrontEnd::FromApp()) {
        if (m_scene) m_scene->Attach(frontEnd->GetFrontEndScene());
        UpdateFrontEndSceneRace();
    }
    const std::string race = MenuProfileRace();
    // A reference to the shared string, so the assignment below updates what the next showing
    // compares with.
    std::string& remembered = MenuRememberedRace();
    // On the first showing nothing is remembered and the music is left alone. With "a" remembered
    // and "b" in the profile the music restarts once; "b" is then remembered, so the next showing
    // leaves it playing.
    if (!remembered.empty() && remembered != race) MenuRestartFrontEndMusic();
    remembered = race;
    SetFrontEndMode(FEM_MainMenu);
}

void MainMenuForm::OnUpdate()
{
    ApplicationServices* app = ApplicationServices::Instance();
    // The flag is polled on each frame and cleared after the message, so one failed mod load is
    // told once.
    if (app == nullptr || !app->GetModLoadFailed()) return;
    ShowMessageBoxLoc(kModFallbackTitle, kModFallbackMessage, UIMessageBox::Button_Ok);
    app->ClearModLoadFailed();
}

bool MainMenuForm::OnInput(const Plat::InputEvent& event)
{
    // Escape opens the same quit question as the button, and only that key is reported as handled.
    if (!Plat::Input::IsComboKeyPressed(m_escape, event)) return false;
    ActivateScreenByName(QuitForm::kScreenName, 0);
    return true;
}

void MainMenuForm::UpdateBuildText()
{
    const ModInfo* mod = MenuCurrentMod();
    const LocString label = Localizer::GetString(kBuildLabelText);
    const std::u16string version = MenuWiden(AppConfig::GetVersionString());
    // Without a mod its name and version are empty, but the text is still formatted with all four
    // values.
    const std::u16string modName = mod != nullptr ? std::u16string(mod->UIName) : std::u16string();
    const std::u16string modVersion = MenuWiden(mod != nullptr ? mod->ModVersion : "");
    LocString text = Localizer::FormatText(kBuildText, label, version, modName, modVersion);
    // The fifth value, the build number, has no argument slot of its own.
    const std::u16string marker = u"%5%";
    const std::u16string build = MenuWiden(kBuildNumber);
    // The search goes on behind the inserted text, so a build value that itself held the marker
    // could not loop for ever. In "v %5%" with build "123" the marker is at 2, the text becomes "v
    // 123", and the search resumes at 5 and ends.
    for (size_t at = text.text.find(marker); at != std::u16string::npos; at = text.text.find(marker, at)) {
        text.text.replace(at, marker.size(), build);
        at += build.size();
    }
    m_buildNumber.SetText(text);
}

const char* MainMenuForm::ChooseCampaignScreen(const std::vector<std::string>& requiredMods)
{
    // The first known name in list order decides and unknown names are passed over: "other"
    // followed by "ZUBR" gives "MetaMapLoad".
    for (const std::string& name : requiredMods) {
        if (StrEqualsNoCase(name.c_str(), "zubr")) return "MetaMapLoad";
        if (StrEqualsNoCase(name.c_str(), "tolm")) return "TOLMCampaignMenu";
    }
    return "CampaignMenu";
}

// Runs `path` at once or asks about the tutorial first. The question comes at most once for each
// mod and key, because the key is stored in the profile when the box is shown.
void MainMenuForm::OfferTutorial(const char* key, std::function<void()> path)
{
    GameInfoServices& services = GameInfoServices::Get();
    RaceInterface* races = services.GetRaceInterface();
    const char* tutorial = races != nullptr ? races->GetTutorialScenarioName() : nullptr;
    LuaConfig* config = services.GetCurrentProfileConfig();
    UIMessageBox* box = GetMessageBox();
    // No tutorial, no profile to remember the answer in, or no box to ask
    // with: the button's road at once.
    if (tutorial == nullptr || tutorial[0] == '\0' || config == nullptr || box == nullptr) {
        path();
        return;
    }
    const ModInfo* mod = MenuCurrentMod();
    // A mod named "abc" gets the table "Tutorial_abc", so its answers are kept apart from those of
    // other mods.
    const std::string table = std::string("Tutorial_") + (mod != nullptr ? mod->Name : "");
    // From here on, each way out must leave the table again with PopTable.
    config->PushTable(table.c_str());
    // Both values are read before either is tested, so both defaults are written on the first
    // visit.
    const bool played = MenuGetBoolWithDefault(*config, "HasPlayedTutorial", false);
    const bool clicked = MenuGetBoolWithDefault(*config, key, false);
    if (played || clicked) {
        // The table is left before the path runs, so the screens it opens find the config at its
        // former level.
        config->PopTable();
        path();
        return;
    }
    box->SetTitleLoc(kTutorialTitle);
    box->SetMessage(Localizer::FormatText(kTutorialMessage, mod != nullptr ? mod->UIName : u"").text);
    box->Show(
        [path](int32_t result) {
            if (result == UIMessageBox::Result_Yes) {
                // The rules name no tutorial race of their own: their first.
                AutoStartTutorial(0);
            } else if (result == UIMessageBox::Result_No) {
                path();
            }
        },
        UIMessageBox::Button_Yes | UIMessageBox::Button_No);
    // Stored whatever the answer will be: the next click on the same button goes straight to its
    // path.
    config->SetBoolean(key, true);
    config->PopTable();
}

bool MainMenuForm::ShowSignOnPageIfDue(ConfigFile& localIni, int32_t limit,
                                       const std::function<bool(std::string& address)>& buildAddress,
                                       SignOnWebPage* page)
{
    // One of the two flags must be set for the page to be considered at all. The always flag also
    // lifts the limit below.
    if (!GetSsoShowFlag() && !GetSsoAlwaysFlag()) return false;
    int shown = 0;
    // Local.ini is the player's to edit: a negative count is none, and the
    // count stops at the largest number rather than wrapping.
    if (!localIni.GetInt(kSsoShownKey, shown) || shown < 0) shown = 0;
    // With a limit of 3, counts 0 to 2 let the page open and a count of 3 stops it, unless the
    // always flag is set.
    if (shown >= limit && !GetSsoAlwaysFlag()) return false;
    std::string address;
    // The page is tested first, so no address is built when there is nothing to show it.
    if (page == nullptr || !buildAddress(address) || address.empty()) {
        // The address carries the login's token: it is never logged.
        dbTracef("FE -- single-sign-on page not shown");
        return false;
    }
    if (!page->OpenWebPage(address)) {
        dbTracef("FE -- single-sign-on page could not be opened");
        return false;
    }
    // Counted only once the page has opened. The returns above leave the count and both flags as
    // they were, so a later call can try again.
    localIni.SetInt(kSsoShownKey, shown < std::numeric_limits<int>::max() ? shown + 1 : shown);
    // Written out at once, so the count does not depend on a later save of the file.
    localIni.Save();
    ClearSsoShowFlag();
    ClearSsoAlwaysFlag();
    return true;
}

void MainMenuForm::ShowSignOnPage()
{
    ConfigFile* ini = AppConfig::GetLocalIni();
    if (ini == nullptr) return;
    // The limit comes from the client settings, with a built-in default given for the lookup.
    const int32_t limit = AccountHelper::GetClientSettingInt(kSsoLimitSetting, kSsoDefaultLimit);
    ShowSignOnPageIfDue(
        *ini, limit,
        [](std::string& address) {
            // The service's own https host, or nothing.
            Corvex::NarrowString built;
            if (!Corvex::AccountHelper::BuildSsoUrl(GetSsoAuthText().c_str(), GetSsoAccountType().c_str(), built)) {
                return false;
            }
            address = built.c_str();
            return true;
        },
        SignOnWebPage::Get());
}

void MainMenuForm::OnArmyPainterClosed(std::unique_ptr<TeamColour::UserChoice> scheme)
{
    // A null scheme means there is nothing to store, so only the menu is shown again.
    if (scheme != nullptr) {
        const std::string race = scheme->GetLocalInfo().GetAssociatedRace();
        // Remembered before the menu is activated again. When the profile then holds the same
        // race, OnActivate sees no change and does not restart the music a second time.
        SetRememberedRace(race);
        std::string oldRace;
        if (LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig()) {
            // Read before the new race is written, or the comparison below would never see a
            // change. Without a profile the old race stays empty.
            oldRace = ReadProfileRace(*config);
            config->PushTable(kMenuPreferences);
            config->SetString("race", race);
            LCSetWString(*config, "force_name", scheme->GetUnitCustomization().GetForceName());
            config->PopTable();
        }
        if (oldRace != race) MenuRestartFrontEndMusic();
    }
    // Needed in both cases, because the paint button took the main menu down before opening the
    // painter.
    ActivateScreenByName(kScreenName, 0);
}

bool MainMenuForm::StartDemoBattle1()
{
    ApplicationServices* app = ApplicationServices::Instance();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    if (info == nullptr || races == nullptr) return false;
    const ScenarioInfo scenario = GetWorldManager().FindScenarioByFileName(kMenuDemoBattle1Map, true);
    // Without its map the battle would start on no map at all (the rules'
    // check does not look at the map): nothing starts, and the description
    // being set up stays as it was.
    if (scenario.IsEmpty()) {
        dbTracef("DEMO -- map %s not found; battle 1 not started", kMenuDemoBattle1Map);
        return false;
    }
    info->Clear();
    info->SetGameType(GameType::Skirmish);
    // The seed is the low 32 bits of the cycle counter, so it differs from start to start.
    info->SetRandomSeed(static_cast<uint32_t>(Plat::Time::GetCycle()));
    info->CopyScenarioInfo(scenario);
    info->SetGameName(scenario.GetName());
    // The last matching race is taken for each side; if none matches, index 0 is used.
    const int32_t first = MenuFindRaceContaining(*races, "hollow_kin", true);
    const int32_t second = MenuFindRaceContaining(*races, "valkorin", true);
    info->SetPlayerCount(scenario.GetMaxPlayers());
    info->SetTeamType(TeamType::AutoTeams, 2);
    // The map sets the number of players. With fewer than two, neither side is set up here and the
    // rules' check decides.
    if (info->GetPlayerCount() >= 2) {
        info->ResetPlayer(0, PlayerType::Human);
        GameInfoPlayer& local = info->GetPlayer(0);
        local.name = GameInfoServices::Get().GetCurrentProfileName();
        local.ready = true;
        local.race = MenuRaceName(*races, first);
        info->SetPlayerMetaMapText(0, kMenuDemoArmy1);
        info->ResetPlayer(1, PlayerType::AI);
        GameInfoPlayer& computer = info->GetPlayer(1);
        computer.race = MenuRaceName(*races, second);
        // Asked after player 0 has been reset, so the search works on the new line-up.
        computer.SetTeam(static_cast<uint32_t>(info->FindFreeTeam()));
        computer.aiDifficulty = 1;
        computer.ready = true;
        info->SetPlayerMetaMapText(1, kMenuDemoArmy2);
        info->NameComputerPlayers();
        // Loading the profile's preferences may replace the race, so the demo's choice is kept
        // aside and put back afterwards.
        const std::string keep = local.race;
        info->LoadPlayerPreferences(0, true, false);
        info->GetPlayer(0).race = keep;
    }
    info->SetDefaultWinConditions();
    info->SetDefaultOptions();
    std::vector<int32_t> wins;
    for (int32_t i = 0; i < races->GetWinConditionCount(); ++i) {
        const char* name = races->GetWinConditionName(i);
        if (name == nullptr) continue;
        for (const char* wanted : {"Annihilate", "ControlArea", "StrategicObjective"}) {
            // Names must match exactly, and those the rules lack are left out. The IDs follow the
            // rules' order: "ControlArea" listed before "Annihilate" gives its ID first.
            if (std::strcmp(name, wanted) == 0) wins.push_back(races->GetWinConditionID(i));
        }
    }
    // Comes after SetDefaultWinConditions so that the demo's own list is the one set last.
    info->SetWinConditions(wins);
    return MenuLaunchDemo(*info, 1);
}

bool MainMenuForm::StartDemoBattle2()
{
    ApplicationServices* app = ApplicationServices::Instance();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    if (info == nullptr) return false;
    std::vector<ScenarioInfo> missions;
    GetWorldManager().ListSinglePlayerScenarios(missions);
    const ScenarioInfo* mission = nullptr;
    for (const ScenarioInfo& candidate : missions) {
        if (StrEqualsNoCase(candidate.GetFileName(), kMenuDemoBattle2Map)) {
            // Points into `missions`, which must not be changed or destroyed while the mission is
            // in use.
            mission = &candidate;
            break;
        }
    }
    if (mission == nullptr) {
        dbWarningf(DB_CODE("GAME"),
                   "Unknown mission file '%s' specified for demo battle 2 - ensure it exists and is in the right "
                   "directory.",
                   kMenuDemoBattle2Map);
        return false;
    }
    info->Clear();
    // The game type and campaign flag are set after this call, so they hold whatever the setup
    // itself chose.
    if (!info->SetupSinglePlayerMission(*mission, false, 0)) return false;
    info->SetGameType(GameType::SinglePlayer);
    // LoadSaveCampaignMapRunning asks the game description for this flag, so during this battle
    // the load popup lists the campaign-map saves.
    info->SetCampaignBattle(true);
    // Player 0 is touched only if the mission has players.
    if (info->GetPlayerCount() > 0) {
        info->SetPlayerMetaMapRatios(0, 0.0f, 0.0f);
        info->SetPlayerMetaMapScale(0, 1.0f);
        info->SetPlayerMetaMapValues(0, 0, 0, 0, 0);
        info->SetPlayerMetaMapText(0, kMenuDemoArmy1);
    }
    return MenuLaunchDemo(*info, 2);
}

// Gives a reference to the shared string, so a later SetRememberedRace shows through it. Copy it
// to keep the old value.
const std::string& MainMenuForm::GetRememberedRace()
{
    return MenuRememberedRace();
}

void MainMenuForm::SetRememberedRace(const std::string& race)
{
    MenuRememberedRace() = race;
}
