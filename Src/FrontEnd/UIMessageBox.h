#pragma once
// The shared message box: a title, a message and up to two buttons (Yes and
// No) on the widget-library screen "MessageBox", over whatever screen is
// shown. The front end's menus and the running game (its end box and the
// confirmations of abort, restart and quit) all use the one box.
//
// Showing the box loads and activates its screen (again after a game
// unloaded every screen) and keeps the callback; pressing a button hides the
// box and then calls the callback with the button's result, once. Hiding the
// box otherwise (Hide, or showing it anew) drops the callback unanswered.
//
// The application makes the one box when the widget library is up
// (CreateMessageBox) and deletes it before the library goes; GetMessageBox
// is null outside that time. Main thread only.
#include "Engine/UI/Widget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class UIMessageBox {
public:
    static constexpr const char* kScreenName = "MessageBox";
    // Button mask bits, and the results the callback gets.
    enum : int32_t { Button_Yes = 1, Button_No = 2 };
    enum : int32_t { Result_Yes = 1, Result_No = 2 };
    using Callback = std::function<void(int32_t result)>;

    UIMessageBox();
    ~UIMessageBox();
    UIMessageBox(const UIMessageBox&) = delete;
    UIMessageBox& operator=(const UIMessageBox&) = delete;

    // The texts of the next Show: localised strings by id, or a text as it
    // stands.
    void SetTitleLoc(uint32_t id);
    void SetMessageLoc(uint32_t id);
    void SetMessage(const std::u16string& text);
    // Shows the box with the buttons of the mask (3: Yes and No); an earlier
    // box still shown is replaced without its answer.
    void Show(Callback callback, int32_t buttonMask);
    // Hides the box; its callback is not called.
    void Hide();
    bool IsShown() const { return m_shown; }
    const std::u16string& GetTitle() const { return m_title; }
    const std::u16string& GetMessage() const { return m_message; }

private:
    void OnButton(int32_t result);

    std::u16string m_title;
    std::u16string m_message;
    Callback m_callback;
    bool m_shown = false;
    UI::WidgetProxy m_titleLabel;
    UI::WidgetProxy m_messageLabel;
    UI::Button m_yes;
    UI::Button m_no;
};

// The application's one box, or null.
UIMessageBox* GetMessageBox();
void CreateMessageBox();
void DestroyMessageBox();
