#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

#include "Src/FrontEnd/FrontEndMode.h"

UI::Screen* LoadOrCreateScreen(const char* name)
{
    if (name == nullptr || *name == '\0') return nullptr;
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.LoadScreen(name);
    if (screen == nullptr) {
        screen = screens.LoadNewScreen();
        if (screen != nullptr && !screen->SetName(name)) screen = nullptr;
    }
    screens.Flush();
    return screen;
}

int32_t ActivateScreenByName(const char* name, int32_t activationType)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.ActivateScreen(name, activationType);
    screens.Flush();
    return 0;
}

int32_t DeactivateScreenByName(const char* name)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.DeactivateScreen(name);
    screens.Flush();
    return 0;
}

void DeactivateAllScreensAndFlush()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.DeactivateAllScreens();
    screens.Flush();
}

namespace {
template <class Fn>
bool WithScreen(const char* name, Fn fn)
{
    UI::Screen* screen = name != nullptr ? UI::ScreenManager::i().FindScreen(name) : nullptr;
    if (screen == nullptr) return false;
    fn(*screen);
    return true;
}
} // namespace

bool SetScreenCustomData(const char* name, int32_t value)
{
    return WithScreen(name, [value](UI::Screen& s) { s.SetCustomData(value); });
}

bool SetScreenCustomDataText(const char* name, const char* text)
{
    return WithScreen(name, [text](UI::Screen& s) { s.SetCustomData(text != nullptr ? text : ""); });
}

bool ClearScreenCustomData(const char* name)
{
    return WithScreen(name, [](UI::Screen& s) { s.ClearCustomData(); });
}

void ActivateMainMenuOrLobby()
{
    ActivateScreenByName(GetFrontEndMode() == FEM_Multiplayer ? "GamespyLobby" : "MainMenu", 0);
}

// Placeholders until the thought line and the title art are built.
void SetRandomThoughtText(UI::TextLabel& label)
{
    (void)label;
}

void SetModTitleArt(UI::ArtLabel& label)
{
    (void)label;
}
