#pragma once
// Stand-in forms for the entries of the front end's table whose menus are
// not built yet: each makes its screen exist, so that the screens can be
// opened by name, and binds nothing on it.
#include <string>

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
