#pragma once
// Stand-in forms for the entries of the front end's table whose menus are
// not built yet: each makes its screen exist, so that the screens can be
// opened by name, and binds nothing on it.
#include <string>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

// A form whose screen the front end made with LoadOrCreateScreen.
class LoadedPlaceholderForm final : public FrontEndForm {
public:
    explicit LoadedPlaceholderForm(const char* screenName);
    // Unloads its screen.
    ~LoadedPlaceholderForm() override;

private:
    std::string m_screenName;
};

// A stand-in for a menu the main menu opens (the skirmish set-up, the
// multiplayer menu): a player who got there is never stuck. Escape (unless
// the message box is up) and the screen's "btnCancel" or "btnBack", when its
// screen file has one, close the screen and open "MainMenu"; nothing else is
// bound. The front end made the screen with LoadOrCreateScreen.
class BackToMainMenuPlaceholderForm final : public FrontEndForm {
public:
    explicit BackToMainMenuPlaceholderForm(const char* screenName);
    // Unbinds its screen's handlers and unloads it.
    ~BackToMainMenuPlaceholderForm() override;

    // The screen's input handler: true when it left for the main menu.
    bool OnInput(const Plat::InputEvent& event);

private:
    void BackToMainMenu();

    std::string m_screenName;
    Plat::ComboKey m_escape;
    UI::Button m_back;
};

// A form the front end registers with UI::ScreenManager::CreateScreen.
class RegisteredPlaceholderForm : public ScreenImpl {
public:
    explicit RegisteredPlaceholderForm(const char* screenName);
    // Unbinds and unloads its screen.
    ~RegisteredPlaceholderForm() override;

    void OnCreate(UI::Screen* screen) override;

protected:
    UI::Screen* m_screen = nullptr;

private:
    std::string m_screenName;
};
