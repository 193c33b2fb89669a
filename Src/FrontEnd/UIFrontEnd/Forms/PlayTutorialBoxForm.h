#pragma once
// The tutorial box ("PlayTutorialBox", entry 50 of the front end's table):
// the player picks the race to play the tutorial with. Each opening lists
// the mod's races afresh and preselects the mod's tutorial race; "btnOk"
// starts the tutorial with the chosen race, "btnCancel" closes the box.
#include <string>

#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

class PlayTutorialBoxForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "PlayTutorialBox";

    // The screen must exist (the front end loads or creates it first).
    PlayTutorialBoxForm();
    // Unbinds its screen's handlers and unloads it.
    ~PlayTutorialBoxForm() override;

    // The race list rebuilt, as on each opening: (race name, display name,
    // race index) per race, the tutorial race selected.
    void RebuildRaceList();

private:
    void OnOk();

    UI::Button m_ok;
    UI::Button m_cancel;
    UI::TextComboBox m_races;
};
