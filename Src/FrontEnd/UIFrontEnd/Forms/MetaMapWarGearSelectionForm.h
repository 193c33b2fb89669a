#pragma once
// The campaign's war gear screen, "MetaMapWarGearSelection": up to
// kSlotCount war gear items in the movie's item slots, at most
// GetMaxWarGear of them owned or marked (the states and the model's
// preview are MetaMapWarGearBase's). "Continue" buys what is marked and
// closes through the exit animation; the completion of ShowWarGearScreen
// then runs with 1.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <string>

#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearBase.h"

class MetaMapWarGearSelection final : public MetaMapWarGearBase {
public:
    static constexpr const char* kScreenName = "MetaMapWarGearSelection";
    static constexpr int32_t kTutorial = 5;

    MetaMapWarGearSelection();
    ~MetaMapWarGearSelection() override;

    void OnCreate(UI::Screen* screen) override;

    // The movie's selected item ("_root.GetSelectedWargearID"), -1 when it
    // names none.
    int32_t GetSelectedId();

private:
    void OnEnter() override;
    void Refresh();
    void UpdateAddRemoveButton(int32_t id);
    void OnHighlighted();
    void OnAddRemove();
    void OnContinue();
    void OnUnrecognizedCommand(const std::string& command, const std::string& arguments);
    void Close();
};

// Hands the completion to the war gear screen and activates it. Without the
// screen (no front end or no such form) the warning "CAMPAIGN SCREEN -- no
// form for screen MetaMapWarGearSelection" and the completion runs at once
// with 1, so the caller's flow goes on; false then.
bool ShowWarGearScreen(MetaMapWarGearSelection::Completion completion);
