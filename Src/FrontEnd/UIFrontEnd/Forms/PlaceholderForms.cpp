#include "Src/FrontEnd/UIFrontEnd/Forms/PlaceholderForms.h"

#include <string>

#include "Engine/UI/ScreenManager.h"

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
