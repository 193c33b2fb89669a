#pragma once
// The stand-in form for the entries of the front end's table whose menus
// are not built yet (the online forms): it makes its screen exist, so that
// the screen can be opened by name, and binds nothing on it. The paths that
// lead to such a screen check for it and show a message instead
// (IsMultiplayerFormBuilt).
#include <string>

#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

// A form whose screen the front end made with LoadOrCreateScreen.
class LoadedPlaceholderForm final : public FrontEndForm {
public:
    explicit LoadedPlaceholderForm(const char* screenName);
    // Unloads its screen.
    ~LoadedPlaceholderForm() override;

private:
    std::string m_screenName;
};
