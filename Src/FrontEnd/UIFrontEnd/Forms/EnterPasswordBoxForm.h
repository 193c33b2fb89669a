#pragma once
// The password prompt ("EnterPasswordBox", entry 35 of the front end's
// table), shown when a join form joins a game that has a password. Each
// opening shows an empty field. OK (or Enter) closes the box and hands the
// typed password to the join form, which joins with it; Cancel (or Escape)
// only closes it, so the lobby hears nothing. The field takes at most 50
// characters, as a host's password does.
//
// The form binds its widgets when the front end makes it (the screen must
// exist: the front end loads or creates it); the destructor unbinds the
// screen's handlers and unloads it. Main thread only.
#include <cstddef>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

class GameJoinForm;

class EnterPasswordBox final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "EnterPasswordBox";
    static constexpr size_t kPasswordLength = 50;

    EnterPasswordBox();
    ~EnterPasswordBox() override;

    // The join form to answer (not owned: the front end's); set before the
    // box is opened.
    void SetJoinForm(GameJoinForm* joinForm) { m_joinForm = joinForm; }

    // The screen's handlers.
    void OnActivate(bool active);
    // Enter and Escape are used (true); other input is not.
    bool OnInput(const Plat::InputEvent& event);

private:
    void OnOk();
    void OnCancel();

    UI::Button m_ok;
    UI::Button m_cancel;
    UI::EditText m_password;
    GameJoinForm* m_joinForm = nullptr;
};
