/*
 * Opens, closes and tags screens by name through the one UI::ScreenManager, and fills two labels
 * with a thought line and title art. The manager queues activations, so the helpers that load,
 * activate or deactivate end with Flush and the change is in effect when they return;
 * UnbindAndUnloadScreen does not flush. The custom-data functions go through WithScreen, which
 * looks the screen up afresh at each call, so no screen pointer is kept here.
 */
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

#include <string>

#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Engine/UI/Widget.h"
#include "Engine/Util/Random.h"
#include "Src/FrontEnd/FrontEndMode.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/ModInfo.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/Lobby/Lobby.h"

namespace {
// The thought lines' localised ids.
constexpr int kFirstThought = 31000;
constexpr int kLastThought = 31100;
constexpr const char* kDefaultTitleArt = "art/ui/textures/title_emberfall";
} // namespace

UI::Screen* LoadOrCreateScreen(const char* name)
{
    if (name == nullptr || *name == '\0') return nullptr;
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.LoadScreen(name);
    if (screen == nullptr) {
        screen = screens.LoadNewScreen();
        // A screen that does not take the name could not be found by it later, so the caller gets
        // null.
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

void UnbindAndUnloadScreen(const char* name)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // The handlers go first, while the screen can still be found; after the unload there would be
    // nothing left to unbind them from.
    if (UI::Screen* screen = screens.FindScreen(name)) screen->UnbindAll();
    screens.UnloadScreen(name);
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
    // Null text is stored as an empty string, which is still a set value; ClearScreenCustomData is
    // the call that removes it.
    return WithScreen(name, [text](UI::Screen& s) { s.SetCustomData(text != nullptr ? text : ""); });
}

bool ClearScreenCustomData(const char* name)
{
    return WithScreen(name, [](UI::Screen& s) { s.ClearCustomData(); });
}

void ActivateMainMenuOrLobby()
{
    // The multiplayer mode covers the LAN and direct roads too, which have
    // no lobby screen to come back to: only the online lobby's games return
    // there.
    ApplicationServices* app = ApplicationServices::Instance();
    const Lobby* lobby = app != nullptr ? app->GetLobby() : nullptr;
    const bool online = GetFrontEndMode() == FEM_Multiplayer && lobby != nullptr && lobby->GetType() == Lobby::kGameSpy;
    ActivateScreenByName(online ? "GamespyLobby" : "MainMenu", 0);
}

void SetRandomThoughtText(UI::TextLabel& label)
{
    // The line depends on the clock's minute only, so every menu opened in
    // the same minute shows the same thought.
    static Random random(4);
    Plat::DateTime now;
    Plat::Time::TimeNow(now);
    // Seeding anew at each call makes earlier draws irrelevant. With dayOfWeek 3, day 14, 10:20
    // the seed is 3 * 14 * 10 * 20 = 8400; it is 0 whenever the hour or the minute is 0.
    random.SetSeed(static_cast<uint32_t>(now.dayOfWeek) * now.day * now.hour * now.minute);
    const int id = random.GetRange(kFirstThought, kLastThought);
    label.SetText(Localizer::GetString(static_cast<uint32_t>(id)));
}

void SetModTitleArt(UI::ArtLabel& label)
{
    std::string path = kDefaultTitleArt;
    const ModInterface* mods = ModInterface::Instance();
    const ModInfo* mod = mods != nullptr ? mods->GetCurrentModInfo() : nullptr;
    // The mod's path is relative to "data:" and replaces the default only if it names a file.
    if (mod != nullptr && mod->TextureFE[0] != '\0') {
        const std::string own = std::string("data:") + mod->TextureFE;
        if (FilePath::GetFileType(own.c_str()) == FilePath::Type_File) path = own;
    }
    // The normal and hover textures are emptied, so the art exists only in the state that
    // SetEnabled(false) selects.
    label.SetTexture("", UI::kTextureNormal);
    label.SetTexture("", UI::kTextureHover);
    label.SetTexture(path.c_str(), UI::kTextureDisabled);
    label.SetEnabled(false);
}
