/*
 * Unloads a placeholder form's screen, by the name kept at construction, when the form is
 * destroyed.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/PlaceholderForms.h"

#include <string>

#include "Engine/UI/ScreenManager.h"

LoadedPlaceholderForm::LoadedPlaceholderForm(const char* screenName) : m_screenName(screenName) {}

LoadedPlaceholderForm::~LoadedPlaceholderForm()
{
    UI::ScreenManager::i().UnloadScreen(m_screenName.c_str());
}
