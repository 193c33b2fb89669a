#pragma once
// The multiplayer menu ("MultiplayerMenu", entry 47 of the front end's
// table): the door to network play. "btnLAN" makes the LAN lobby and opens
// its join form ("LanJoinMenu"); "btnDirectJoin" opens the prompt for a
// host's address ("DirectConnectPopup"); "btnDirectHost" makes the
// direct-connection lobby and opens the create-game box for the
// direct-connection set-up form, which this machine then hosts;
// "btnOnline" goes to the online lobby once that form is built (until then
// it says so and stays); "btnBack" and Escape (unless the message box is
// up) go back to the main menu.
//
// Also the small helpers the multiplayer forms share: the application's
// lobby, and whether an entry of the front end's table holds its real form.
//
// The form binds its widgets when the front end makes it (the screen must
// exist: the front end loads or creates it); the destructor unbinds the
// screen's handlers and unloads it. Main thread only.
#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

class Lobby;
class LobbyInputEvent;

class MultiplayerMenu final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "MultiplayerMenu";

    MultiplayerMenu();
    ~MultiplayerMenu() override;

    // While the menu is active: `which` true sets "btnDirectJoin" usable or
    // not, false "btnDirectHost"; otherwise nothing.
    void SetDirectButtonEnabled(bool which, bool enabled);
    bool IsMenuActive() const { return m_active; }
    // The front end's menu is active (false without a menu front end).
    static bool IsActive();

    // The screen's handlers.
    void OnActivate(bool active);
    // True when it used the event (Escape).
    bool OnInput(const Plat::InputEvent& event);

private:
    void OnLan();
    void OnOnline();
    void OnDirectHost();
    void OnDirectJoin();
    void OnBack();

    UI::TextLabel m_label; // bound to nothing
    UI::Button m_lan;
    UI::Button m_online;
    UI::Button m_directHost;
    UI::Button m_directJoin;
    UI::Button m_back;
    bool m_active = false;
};

// The application's lobby; null without an application or a lobby.
Lobby* GetMultiplayerLobby();
// Hands the request to the application's lobby; false (traced) without one.
bool PostToMultiplayerLobby(const LobbyInputEvent& event);
// True when the front end's table holds a form for the screen.
bool IsMultiplayerFormBuilt(const char* screenName);
// Where a road to an online form ends while that form is missing: the
// multiplayer menu over the main menu, and a message saying that online
// play is not there yet.
void ReturnWithOnlineUnavailable();
