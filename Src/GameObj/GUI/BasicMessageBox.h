#pragma once
// The in-game message box: a title, a message and the buttons of a mask
// (1 Yes, 2 No, 4 Ok, 8 Cancel) on the widget-library screen named by
// GetScreenName ("MessageBox"), over the game's screens. The pause dialog
// shows its notices in it (a save asked for while a mission-script event
// runs).
//
// It keeps the widget names of the application's shared box on the same
// screen ("txtTitle", "txtMessage", "btnYes", "btnNo", with "btnOk" and
// "btnCancel"), and answers a press only while it shows a box itself, so
// the two never answer each other's boxes. Showing binds afresh (the game
// unloads every screen at its end) and activates the screen; a press hides
// the box and calls the callback once with the pressed button's bit;
// Hide, or a new Show, drops the callback unanswered. Main thread only.
#include "Engine/UI/Widget.h"

#include <cstdint>
#include <functional>
#include <string>

class BasicMessageBox {
public:
    enum : int32_t { Button_Yes = 1, Button_No = 2, Button_Ok = 4, Button_Cancel = 8 };
    using Callback = std::function<void(int32_t button)>;

    BasicMessageBox() = default;
    virtual ~BasicMessageBox();
    BasicMessageBox(const BasicMessageBox&) = delete;
    BasicMessageBox& operator=(const BasicMessageBox&) = delete;

    virtual const char* GetScreenName() const { return "MessageBox"; }

    // Localised title and message by id.
    void ShowMessageBoxLoc(uint32_t titleId, uint32_t messageId, int32_t buttonMask, Callback callback = {});
    void Show(const std::u16string& title, const std::u16string& message, int32_t buttonMask, Callback callback);
    void Hide();
    bool IsShown() const { return m_shown; }

private:
    void OnButton(int32_t button);

    bool m_shown = false;
    Callback m_callback;
    UI::TextLabel m_title;
    UI::TextLabel m_message;
    UI::Button m_buttons[4]; // Yes, No, Ok, Cancel: bit 1 << index
};
