#pragma once
// The form base and the small helpers every front-end form uses to open and
// close screens of the widget library by name.
//
// A form registered with UI::ScreenManager::CreateScreen derives from
// ScreenImpl and binds its widgets and screen handlers in OnCreate; the
// other forms make their screen exist with LoadOrCreateScreen first and bind
// in their constructors. Every form's destructor unbinds its screen's
// handlers and unloads it.
//
// Main thread only.
#include <cstdint>

#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

namespace UI {
class ArtLabel;
class TextLabel;
} // namespace UI

class ScreenImpl : public FrontEndForm, public UI::ScreenImpl {
public:
    ~ScreenImpl() override = default;
};

// LoadScreen; when there is no such screen, a new empty one of that name.
// Then Flush. The screen, or null for an empty name.
UI::Screen* LoadOrCreateScreen(const char* name);
// ActivateScreen (DeactivateScreen), then Flush. Both return 0.
int32_t ActivateScreenByName(const char* name, int32_t activationType);
int32_t DeactivateScreenByName(const char* name);
void DeactivateAllScreensAndFlush();
// What a registered form's destructor does: unbinds the screen's handlers
// and unloads it (nothing when there is no such screen).
void UnbindAndUnloadScreen(const char* name);
// The screen's custom data; false when there is no screen of that name.
bool SetScreenCustomData(const char* name, int32_t value);
bool SetScreenCustomDataText(const char* name, const char* text);
bool ClearScreenCustomData(const char* name);
// "GamespyLobby" in the online front-end mode (2) while the lobby in use
// is the online one, else "MainMenu" (activation type 0), then Flush.
void ActivateMainMenuOrLobby();
// A random localised thought line (ids 31000 to 31100), the same within one
// minute of the clock.
void SetRandomThoughtText(UI::TextLabel& label);
// The active mod's title art (its "TextureFE" when that file exists, else
// "art/ui/textures/title_emberfall"), shown as the label's disabled state.
void SetModTitleArt(UI::ArtLabel& label);
