/*
 * Fills the tutorial box's race list on each opening and starts the tutorial with the chosen race.
 * Each row carries its race index as item data, which is what OnOk hands on. The constructor binds
 * to a screen that must already exist.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayTutorialBoxForm.h"

#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Engine/Loc/LocString.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "math/StringHash.h"

namespace {

// The race the tutorial is played with unless the player picks another:
// the rules name no tutorial race of their own, so it is their first race.
std::string TutorialRaceName(RaceInterface& races)
{
    // No races, or a race without a name, gives an empty string, because a std::string must not be
    // built from a null pointer.
    const char* name = races.GetRaceCount() > 0 ? races.GetRaceName(0) : nullptr;
    return name != nullptr ? name : "";
}

} // namespace

PlayTutorialBoxForm::PlayTutorialBoxForm()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    // Without the screen no widget is bound and no handler set.
    if (screen == nullptr) return;
    m_ok.Bind(screen, "btnOk");
    m_cancel.Bind(screen, "btnCancel");
    m_races.Bind(screen, "comboRace");
    screen->BindActivate([this](UI::Screen*, bool active) {
        if (active) RebuildRaceList();
    });
    m_ok.BindButtonClicked([this](const std::string&) { OnOk(); });
    m_cancel.BindButtonClicked([](const std::string&) { UI::ScreenManager::i().DeactivateScreen(kScreenName); });
}

PlayTutorialBoxForm::~PlayTutorialBoxForm()
{
    UnbindAndUnloadScreen(kScreenName);
}

void PlayTutorialBoxForm::RebuildRaceList()
{
    m_races.DeleteAllItems();
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    if (races == nullptr) return;
    const std::string preferred = TutorialRaceName(*races);
    int32_t selected = 0;
    const int32_t count = races->GetRaceCount();
    for (int32_t i = 0; i < count; ++i) {
        const char* name = races->GetRaceName(i);
        LocString display;
        races->GetRaceDisplayName(i, display);
        const int32_t index = m_races.AddItem(name != nullptr ? name : "", display.text, i, false);
        // The comparison ignores case. If no name matches, selected stays 0 and the first row is
        // preselected.
        if (name != nullptr && StrEqualsNoCase(name, preferred.c_str())) selected = index;
    }
    if (m_races.GetItemCount() > 0) m_races.SelectItem(selected);
}

void PlayTutorialBoxForm::OnOk()
{
    const int32_t selected = m_races.GetSelectedIndex();
    // With nothing selected, as in an empty list, OK does nothing and the box stays open.
    if (selected == UI::TextListBox::LBI_Null) return;
    AutoStartTutorial(m_races.GetItemData(selected));
}
