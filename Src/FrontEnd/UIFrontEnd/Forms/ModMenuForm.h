#pragma once
// The mod menu ("ModMenu", entry 21 of the front end's table): the player
// picks the mod the game runs. Each opening lists the mod manager's mods
// that may be chosen, in its order (item names the mods' names, texts their
// display names), and selects the running mod. Choosing another mod asks
// first; Yes restarts the program with it (ApplicationServices::
// RestartWithMod, after this frame). Choosing the running mod, in any
// letter case, does nothing. "btnBack" and Escape close the menu.
//
// Registered with the screen manager: it binds in OnCreate. Main thread
// only.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class ModMenuForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "ModMenu";

    ModMenuForm();
    // Unbinds the screen's handlers and unloads it.
    ~ModMenuForm() override;

    void OnCreate(UI::Screen* screen) override;

    void Refresh();
    // The screen's input handler: Escape closes the menu (consumed).
    bool OnInput(const Plat::InputEvent& event);

private:
    void Choose(int32_t index);
    static void Close();

    UI::TextListBox m_mods;
    UI::Button m_activate;
    UI::Button m_back;
    UI::ArtLabel m_logo;
    std::vector<std::string> m_names; // the mod of each row
};
