#include "Src/FrontEnd/UIFrontEnd/Forms/PlaceholderForms.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include <string>

#include "Engine/UI/ScreenManager.h"

namespace {
constexpr const char* kQuitPopUpScreen = "QuitPopUp";
constexpr const char* kTutorialBoxScreen = "PlayTutorialBox";
} // namespace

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

MainMenuPlaceholderForm::MainMenuPlaceholderForm() : RegisteredPlaceholderForm(kScreenName) {}

void MainMenuPlaceholderForm::OnCreate(UI::Screen* screen)
{
    RegisteredPlaceholderForm::OnCreate(screen);
    if (screen == nullptr) return;
    // Handlers run inside the widget library's dispatch: the popups are
    // queued and come up at the next flush.
    screen->BindActivate([](UI::Screen*, bool active) {
        if (active) dbTracef("FE -- Main menu shown.");
    });
    screen->BindInput([](UI::Screen*, const Plat::InputEvent& event) {
        if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
        UI::ScreenManager::i().ActivateScreen(kQuitPopUpScreen, 0);
        return true;
    });
    if (m_quit.Bind(screen, "btnQuit")) {
        m_quit.BindButtonClicked(
            [](const std::string&) { UI::ScreenManager::i().ActivateScreen(kQuitPopUpScreen, 0); });
    }
    if (m_tutorial.Bind(screen, "btnTutorial")) {
        m_tutorial.BindButtonClicked(
            [](const std::string&) { UI::ScreenManager::i().ActivateScreen(kTutorialBoxScreen, 0); });
    }
}
