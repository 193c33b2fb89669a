#pragma once
// The direct-connection prompt ("DirectConnectPopup", entry 42 of the front
// end's table): joins a game by its host's address. On activation it makes
// the direct-connection lobby (kind 2), listens to it, signs on with the
// local player's name and empties both fields. OK reads the address (a
// dotted IPv4 address, at most 15 characters; anything else is refused
// with a message and the prompt stays) and the password (at most 50), shows
// the joining message, whose Cancel leaves the game again, and asks the
// lobby to join the host at that address (on this machine's "-port", else
// the default game port). Cancel (or Escape, unless the message box is up)
// closes the prompt.
//
// The lobby's answers: a lost connection returns to the main menu with its
// reason; a refused join shows the result's text; being removed shows the
// reason; the game's description (LOE_GameUpdate with state 0) sets the
// local player's slot up and opens the direct-connection set-up form
// ("DirectConnectionGameSetup") as a joining machine.
//
// The form binds its widgets when the front end makes it (the screen must
// exist: the front end loads or creates it) and listens to the lobby only
// while its screen is active; the destructor unbinds the screen's handlers
// and unloads it. Main thread only.
#include <cstddef>
#include <cstdint>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/Lobby/Lobby.h"

class EnterDirectConnectionGameBox final : public Lobby::LobbyListener, public FrontEndForm {
public:
    static constexpr const char* kScreenName = "DirectConnectPopup";
    static constexpr size_t kAddressLength = 15;
    static constexpr size_t kPasswordLength = 50;

    EnterDirectConnectionGameBox();
    ~EnterDirectConnectionGameBox() override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    // The screen's handlers.
    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);

    // The port a typed address is joined at: this machine's "-port" when it
    // is given and not 0 (the machines of one game share a port), else the
    // default game port.
    static uint16_t JoinPort();

private:
    void OnOk();
    void OnCancel();
    void EnterSetup();

    UI::Button m_ok;
    UI::Button m_cancel;
    UI::EditText m_address;
    UI::EditText m_password;
    Lobby* m_listeningTo = nullptr; // the lobby this form registered with
};
