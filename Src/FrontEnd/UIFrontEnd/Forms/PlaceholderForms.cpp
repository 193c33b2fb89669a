#include "Src/FrontEnd/UIFrontEnd/Forms/PlaceholderForms.h"

#include <string>

#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MainMenuForm.h"

LoadedPlaceholderForm::LoadedPlaceholderForm(const char* screenName) : m_screenName(screenName) {}

LoadedPlaceholderForm::~LoadedPlaceholderForm()
{
    UI::ScreenManager::i().UnloadScreen(m_screenName.c_str());
}

RegisteredPlaceholderForm::RegisteredPlaceholderForm(const char* screenName) : m_screenName(screenName) {}

RegisteredPlaceholderForm::~RegisteredPlaceholderForm()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    if (UI::Screen* screen = screens.FindScreen(m_screenName.c_str())) screen->UnbindAll();
    screens.UnloadScreen(m_screenName.c_str());
}

void RegisteredPlaceholderForm::OnCreate(UI::Screen* screen)
{
    m_screen = screen;
}

BackToMainMenuPlaceholderForm::BackToMainMenuPlaceholderForm(const char* screenName)
    : m_screenName(screenName), m_escape(Plat::Input::GetComboKeyFromName("escape"))
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(screenName);
    if (screen == nullptr) return;
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    // Only a button the screen file placed: a proxy would make a widget
    // nobody can click.
    for (const char* name : {"btnCancel", "btnBack"}) {
        if (screen->FindWidget(name) == nullptr) continue;
        m_back.Bind(screen, name);
        m_back.BindButtonClicked([this](const std::string&) { BackToMainMenu(); });
        break;
    }
}

BackToMainMenuPlaceholderForm::~BackToMainMenuPlaceholderForm()
{
    UnbindAndUnloadScreen(m_screenName.c_str());
}

bool BackToMainMenuPlaceholderForm::OnInput(const Plat::InputEvent& event)
{
    // Escape over the message box is the box's answer.
    if (!Plat::Input::IsComboKeyPressed(m_escape, event) || UI::ScreenManager::i().IsScreenActive("MessageBox"))
        return false;
    BackToMainMenu();
    return true;
}

void BackToMainMenuPlaceholderForm::BackToMainMenu()
{
    DeactivateScreenByName(m_screenName.c_str());
    ActivateScreenByName(MainMenuForm::kScreenName, 0);
}
