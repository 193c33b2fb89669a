#pragma once
// The one question box of the program: a title, a message and up to four
// buttons (Yes, No, Ok, Cancel) on the widget-library screen named by
// GetScreenName ("MessageBox"), with one result callback. The front end owns
// one (its table's entry 34) and the running game's in-game screen another;
// callers reach whichever exists through GetMessageBox (the front end's
// Src/FrontEnd/UIMessageBox.h).
//
// Show stores the callback in place of an earlier one (which is dropped
// without being called), shows the buttons of the mask and activates the
// screen: at the next flush for a mask with buttons, at once for mask 0. A
// click calls the callback with the button's result and then hides the box,
// so a box shown again from inside its own callback is hidden at once. Enter
// answers Ok (else Yes), Escape Cancel (else No), each only when that button
// shows. Hide drops the callback and deactivates the screen (no flush).
//
// The message ("lblMsg") breaks into lines at the label's width; the title
// is one line.
//
// The box binds its widgets when it is made and again whenever its screen
// was unloaded and loaded anew (a game unloads every screen at its end).
// Main thread only.
#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"

#include <cstdint>
#include <functional>
#include <string>

class UIMessageBox {
public:
    // Button mask bits, and the results the callback gets.
    enum : int32_t { Button_Yes = 1, Button_No = 2, Button_Ok = 4, Button_Cancel = 8 };
    enum : int32_t { Result_Yes = 1, Result_No = 2, Result_Ok = 4, Result_Cancel = 8 };
    using Callback = std::function<void(int32_t result)>;

    UIMessageBox();
    // Drops the callback, unbinds its screen's input handler and unloads the
    // screen it bound (never a newer screen of the same name).
    virtual ~UIMessageBox();
    UIMessageBox(const UIMessageBox&) = delete;
    UIMessageBox& operator=(const UIMessageBox&) = delete;

    virtual const char* GetScreenName() const { return "MessageBox"; }

    // "lblTitle" and "lblMsg": a text as it stands, or a localised string.
    void SetTitle(const std::u16string& text);
    void SetTitleLoc(uint32_t id);
    void SetMessage(const std::u16string& text);
    void SetMessageLoc(uint32_t id);
    void Show(Callback callback, int32_t buttonMask);
    // Show with no callback (any stored one is dropped).
    void ShowButtons(int32_t buttonMask);
    void Hide();

    // Whether its screen is active (as of the last flush).
    bool IsShown() const;
    std::u16string GetTitle() const { return m_title.GetText(); }
    std::u16string GetMessage() const { return m_message.GetText(); }
    // The screen's input handler: true when it used the event.
    bool OnInput(const Plat::InputEvent& event);

private:
    // Binds the proxies and the input handler to the screen of its name
    // unless they are bound to it already.
    void EnsureBound();
    void OnResult(int32_t result);

    UI::Button m_buttons[4]; // Yes, No, Ok, Cancel: bit 1 << index
    UI::TextLabel m_title;
    UI::TextLabel m_message;
    Callback m_callback;
    UI::Screen* m_screen = nullptr; // valid while m_buttons[0] is bound
};
