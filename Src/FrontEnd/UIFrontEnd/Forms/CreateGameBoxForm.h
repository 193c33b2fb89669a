#pragma once
// The create-game box ("CreateGameBox", entry 25 of the front end's table):
// a host names a new game and may give it a password. On activation the
// name is the local player's default game name and the password is empty;
// OK (or Enter) refuses a name of only blanks with a message and stays,
// otherwise hands both texts to the set-up form it was given
// (SetSetupForm), which then hosts, and opens that form's screen alone;
// Cancel (or Escape) closes the box. The name takes at most 25 characters,
// the password 50.
//
// Registered with the screen manager (CreateScreen): binds in OnCreate. The
// destructor unbinds the screen's handlers and unloads it. Main thread only.
#include <cstddef>
#include <string>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class GameSetupForm;

class CreateGameBox final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "CreateGameBox";
    static constexpr size_t kGameNameLength = 25;
    static constexpr size_t kPasswordLength = 50;

    CreateGameBox();
    ~CreateGameBox() override;

    void OnCreate(UI::Screen* screen) override;

    // The set-up form that hosts the game (not owned: the front end's, it
    // outlives the box); set by whoever opens the box.
    void SetSetupForm(GameSetupForm* setupForm) { m_setupForm = setupForm; }
    GameSetupForm* GetSetupForm() const { return m_setupForm; }

    // The screen's handlers.
    void OnActivate(bool active);
    // Enter and Escape are used (true); other input is not.
    bool OnInput(const Plat::InputEvent& event);

private:
    void OnOk();
    void OnCancel();

    UI::Button m_ok;
    UI::Button m_cancel;
    UI::EditText m_gameName;
    UI::EditText m_password;
    GameSetupForm* m_setupForm = nullptr;
};
