#pragma once
// The connecting popup ("GamespyConnectingPopUp", entry 24 of the front
// end's table): waits until the online lobby system has connected. On
// activation it makes the online lobby (kind 1) and listens to it; it keeps
// the lobby's connection result, but acts on it only once 3 seconds of
// frame time have passed since the activation, so the popup never flashes:
// result 0 opens the log-on popup ("GamespyLoginPopup"; while that form is
// not built, the multiplayer menu with a message instead), 1 and 2 go back
// to the multiplayer menu over the main menu with the failure's message,
// any other result leaves the popup up. Cancel (or Escape, unless the
// message box is up) goes back to the multiplayer menu.
//
// Registered with the screen manager (CreateScreen): binds in OnCreate. It
// listens to the lobby only while its screen is active. The destructor
// unbinds the screen's handlers and unloads it. Main thread only.
#include <cstdint>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/Lobby/Lobby.h"

class EnterMultiplayerForm final : public Lobby::LobbyListener, public ScreenImpl {
public:
    static constexpr const char* kScreenName = "GamespyConnectingPopUp";
    // The least time the popup shows before it acts on a result.
    static constexpr float kMinimumSeconds = 3.0f;

    EnterMultiplayerForm();
    ~EnterMultiplayerForm() override;

    void OnCreate(UI::Screen* screen) override;
    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    // The screen's handlers.
    void OnActivate(bool active);
    void OnUpdate(float seconds);
    bool OnInput(const Plat::InputEvent& event);

private:
    void OnCancel();

    UI::Button m_cancel;
    float m_elapsed = 0.0f;
    uint8_t m_received = 0;
    int32_t m_result = 0;
    Lobby* m_listeningTo = nullptr; // the lobby this form registered with
};
