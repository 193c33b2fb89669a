#pragma once
// The player profiles screen ("PlayerProfile", entry 27 of the front end's
// table): the player chooses, creates and deletes the local profiles of the
// profile manager (GetPlayerProfileMan) and returns to the main menu.
//
// The list shows one row per profile in the manager's order (item names
// "profile_<index>"); it is rebuilt on each activation and after each create
// or delete, keeping the selected name, else the current profile, else the
// first row selected. "titlePlayerProfile" shows the name that Accept would
// choose. Accept (the button, a double click, Enter or Escape) makes the
// selected profile current and opens "MainMenu"; without a selection it only
// shows a message, so the player cannot leave without a profile. Delete asks
// first. Creating never makes the new profile current or selected; a profile
// the manager cannot make on disk is told in the message box.
//
// Registered with the screen manager: it binds in OnCreate. Without a
// profile manager the list stays empty and nothing is created or deleted.
// Main thread only.
#include <cstdint>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class PlayerProfileForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "PlayerProfile";
    // The longest profile name the edit box takes.
    static constexpr size_t kMaxNameCharacters = 20;

    PlayerProfileForm();
    // Unbinds the screen's handlers and unloads it.
    ~PlayerProfileForm() override;

    void OnCreate(UI::Screen* screen) override;

    void Refresh();
    void OnAccept();
    void OnCreateProfile();
    void OnDelete();
    // The screen's input handler: Enter and Escape accept; never consumed.
    bool OnInput(const Plat::InputEvent& event);

private:
    void OnSelChanged(int32_t index);
    void OnEditComplete(bool cancelled);
    void OnDeleteAnswer(int32_t result, int32_t index);

    UI::TextListBox m_profiles;
    UI::EditText m_newName;
    UI::Button m_accept;
    UI::Button m_delete;
    UI::Button m_create;
    UI::TextLabel m_title;
};
