#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"

#include <cstdint>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/FrontEndMode.h"
#include "Src/FrontEnd/FrontEndScene.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreateGameBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/Lobby/Lobby.h"
#include "Engine/Steam/steam_api.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace {

constexpr const char* kMenuOnlineLobbyScreen = "GamespyLobby";
constexpr const char* kMenuLanJoinScreen = "LanJoinMenu";
constexpr const char* kMenuDirectConnectScreen = "DirectConnectPopup";
constexpr const char* kMenuMessageBoxScreen = "MessageBox";
constexpr const char* kMenuMainMenuScreen = "MainMenu";
constexpr const char* kMenuConnectingScreen = "GamespyConnectingPopUp";
// Online log-in needed.
constexpr uint32_t kMenuLoginTitle = 1908;
constexpr uint32_t kMenuLoginText = 22023;
// Online play not built yet.
constexpr uint32_t kOnlineUnavailableTitle = 23340;
constexpr uint32_t kOnlineUnavailableText = 23341;
constexpr int32_t kMenuButtonOk = 4;

// Logged in, with no log-in or log-out under way.
bool MenuIsLoggedIn(const Corvex::AccountInterface& account)
{
    return account.IsLoggedIn() && !account.IsLoggingIn() && !account.IsLoggingOut();
}

} // namespace

Lobby* GetMultiplayerLobby()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetLobby() : nullptr;
}

bool PostToMultiplayerLobby(const LobbyInputEvent& event)
{
    Lobby* lobby = GetMultiplayerLobby();
    if (lobby == nullptr) {
        dbTracef("FE -- no lobby for request %d", static_cast<int>(event.GetCode()));
        return false;
    }
    lobby->HandleInputEvent(event);
    return true;
}

bool IsMultiplayerFormBuilt(const char* screenName)
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    FrontEndForm* form = frontEnd != nullptr ? frontEnd->FindForm(screenName) : nullptr;
    return form != nullptr;
}

void ReturnWithOnlineUnavailable()
{
    dbTracef("FE -- online play is not available here");
    // Clearing comes first, since done later it would take down the two menus activated below. The
    // message is shown last, once the menus it belongs over have been activated.
    DeactivateAllScreensAndFlush();
    ActivateScreenByName(kMenuMainMenuScreen, 0);
    ActivateScreenByName(MultiplayerMenu::kScreenName, 0);
    ShowMessageBoxLoc(kOnlineUnavailableTitle, kOnlineUnavailableText, kMenuButtonOk);
}

MultiplayerMenu::MultiplayerMenu()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    // Without the screen the form still exists, but no handler is bound.
    if (screen == nullptr) return;
    m_lan.Bind(screen, "btnLAN");
    m_online.Bind(screen, "btnOnline");
    m_directHost.Bind(screen, "btnDirectHost");
    m_directJoin.Bind(screen, "btnDirectJoin");
    m_back.Bind(screen, "btnBack");
    m_lan.BindButtonClicked([this](const std::string&) { OnLan(); });
    m_online.BindButtonClicked([this](const std::string&) { OnOnline(); });
    m_directHost.BindButtonClicked([this](const std::string&) { OnDirectHost(); });
    m_directJoin.BindButtonClicked([this](const std::string&) { OnDirectJoin(); });
    m_back.BindButtonClicked([this](const std::string&) { OnBack(); });
    // The LAN and direct buttons stay shown: they are the only roads to a
    // network game that needs no online account.
    m_lan.SetVisible(true);
    m_directHost.SetVisible(true);
    m_directJoin.SetVisible(true);
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

MultiplayerMenu::~MultiplayerMenu()
{
    UnbindAndUnloadScreen(kScreenName);
}

bool MultiplayerMenu::IsActive()
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    const MultiplayerMenu* menu = frontEnd != nullptr ? frontEnd->GetFormAs<MultiplayerMenu>() : nullptr;
    return menu != nullptr && menu->IsMenuActive();
}

void MultiplayerMenu::SetDirectButtonEnabled(bool which, bool enabled)
{
    // A call while the menu is closed is dropped, not remembered. OnActivate enables both buttons
    // at each opening, so a button that must be off has to be switched off again after every
    // opening.
    if (!m_active) return;
    (which ? m_directJoin : m_directHost).SetEnabled(enabled);
}

void MultiplayerMenu::OnActivate(bool active)
{
    // Stored before the early return, so that closing the menu also stops SetDirectButtonEnabled
    // from acting.
    m_active = active;
    if (!active) return;
    if (UIFrontEnd::FromApp() != nullptr) UpdateFrontEndSceneRace();
    // A direct game needs no online account: both direct buttons start
    // usable; the application may still switch them (SetDirectButtonEnabled).
    m_directHost.SetEnabled(true);
    m_directJoin.SetEnabled(true);
}

bool MultiplayerMenu::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    // Escape over the message box is the box's answer.
    if (UI::ScreenManager::i().IsScreenActive(kMenuMessageBoxScreen)) return false;
    OnBack();
    return true;
}

void MultiplayerMenu::OnLan()
{
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return;
    // The LAN lobby is asked for before the join form opens, so the form does not come up ahead of
    // it.
    app->CreateLobby(Lobby::kLAN);
    DeactivateAllScreensAndFlush();
    ActivateScreenByName(kMenuLanJoinScreen, 0);
}

void MultiplayerMenu::OnOnline()
{
    if (!IsMultiplayerFormBuilt(kMenuOnlineLobbyScreen)) {
        ReturnWithOnlineUnavailable();
        return;
    }
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    if (account != nullptr && MenuIsLoggedIn(*account)) {
        DeactivateAllScreensAndFlush();
        ActivateScreenByName(kMenuOnlineLobbyScreen, 0);
        return;
    }
    // Without the platform's client there is no platform log-in to start:
    // the player signs on with a nickname and password instead, through
    // the connecting popup and the log-on form.
    if (SteamUser() == nullptr && IsMultiplayerFormBuilt(kMenuConnectingScreen)) {
        DeactivateAllScreensAndFlush();
        ActivateScreenByName(kMenuMainMenuScreen, 0);
        // The main menu beneath the popup put the mode back to its own; the
        // player is on the road to the online lobby, which a game started
        // from there returns to.
        SetFrontEndMode(FEM_Multiplayer);
        ActivateScreenByName(kMenuConnectingScreen, 0);
        return;
    }
    if (account != nullptr) account->PlatformLogin(0);
    ShowMessageBoxLoc(kMenuLoginTitle, kMenuLoginText, kMenuButtonOk);
}

void MultiplayerMenu::OnDirectHost()
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    ApplicationServices* app = ApplicationServices::Instance();
    CreateGameBox* box = frontEnd != nullptr ? frontEnd->GetFormAs<CreateGameBox>() : nullptr;
    DirectConnectionSetupForm* setup = frontEnd != nullptr ? frontEnd->GetFormAs<DirectConnectionSetupForm>() : nullptr;
    // All three are checked before anything changes, so a click that cannot host leaves the
    // present lobby alone.
    if (app == nullptr || box == nullptr || setup == nullptr) {
        dbTracef("FE -- no create-game box or direct-connection set-up to host with");
        return;
    }
    // The set-up hosts through the lobby of its own kind, whatever lobby an
    // earlier road left behind.
    app->CreateLobby(Lobby::kDirectConnection);
    // Handed over before the box opens, so the box knows its set-up form from the start. Unlike
    // OnLan, this road deactivates no screen.
    box->SetSetupForm(setup);
    ActivateScreenByName(CreateGameBox::kScreenName, 0);
}

void MultiplayerMenu::OnDirectJoin()
{
    // No lobby is made on this road, in contrast to OnLan and OnDirectHost; the click only opens
    // the prompt.
    ActivateScreenByName(kMenuDirectConnectScreen, 0);
}

void MultiplayerMenu::OnBack()
{
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(kMenuMainMenuScreen, 0);
}
