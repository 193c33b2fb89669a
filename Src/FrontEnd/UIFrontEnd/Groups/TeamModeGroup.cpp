// The team mode group: the combo and team count buttons drawn from the game
// description, and the host's choices reported as (mode, teams).
#include "Src/FrontEnd/UIFrontEnd/Groups/TeamModeGroup.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/GameSetup/GameInfo.h"

namespace {

// The team count of each radio button, in button order.
constexpr int32_t kTeamButtonCounts[3] = {2, 3, 4};

// Finds the item by its data, not its position. When no item carries the mode, the selection is
// cleared instead of keeping the old one.
void SelectTeamModeItem(UI::TextComboBox& combo, int32_t mode)
{
    for (int32_t i = 0; i < combo.GetItemCount(); ++i) {
        if (combo.GetItemData(i) == mode) {
            combo.SelectItem(i);
            return;
        }
    }
    combo.SelectItem(UI::TextListBox::LBI_Null);
}

// The most teams a scenario allows: half its seats from six seats on, else two.
int32_t HighestTeamCount(uint32_t maxPlayers)
{
    // Integer division: 8 seats allow 4 teams, 6 or 7 allow 3, and 5 or fewer allow 2.
    return maxPlayers > 5 ? static_cast<int32_t>(maxPlayers / 2) : 2;
}

} // namespace

TeamModeGroup::TeamModeGroup(const char* screenName, const char* labelName, const char* comboName,
                             const char* twoTeamsName, const char* threeTeamsName, const char* fourTeamsName)
{
    UI::Screen* screen = UI::ScreenManager::i().LoadScreen(screenName);
    Bind(screen, labelName);
    m_combo.Bind(screen, comboName);
    const char* names[3] = {twoTeamsName, threeTeamsName, fourTeamsName};
    for (size_t k = 0; k < m_teamButtons.size(); ++k) {
        UI::RadioButton& button = m_teamButtons[k];
        button.Bind(screen, names[k]);
        // The button carries its own team count, which Refresh compares and OnTeamCountClicked
        // reports.
        button.SetCustomData(kTeamButtonCounts[k]);
        button.BindRadioButtonClicked(
            [this, &button](const std::string&, int32_t, bool checked) { OnTeamCountClicked(button, checked); });
    }
    m_combo.DeleteAllItems();
    for (int32_t mode = 0; mode < 4; ++mode) {
        m_combo.AddItem("", Localizer::GetString(kModeTexts[mode]).text, mode, false);
    }
    m_combo.BindListBoxSelChanged([this](int32_t index) { OnModeSelected(index); });
    // The qualified call hides the label itself. The class's own SetVisible reaches just the combo
    // and the buttons, so showing the group later does not bring the label back.
    UI::TextLabel::SetVisible(false);
    SetVisible(false);
}

void TeamModeGroup::SetVisible(bool visible)
{
    m_combo.SetVisible(visible);
    for (UI::RadioButton& button : m_teamButtons) button.SetVisible(visible);
}

void TeamModeGroup::Refresh(const GameInfo& game, RaceInterface* rules, bool locked)
{
    (void)rules;
    // Both handlers return at once while this is set, so a redraw is not reported as a choice of
    // the host.
    m_updating = true;
    const int32_t mode = static_cast<int32_t>(game.GetTeamType());
    if (mode == kModeAutoTeams || mode == kModeRandomTeams) {
        const int32_t highest = HighestTeamCount(game.GetScenarioInfo().GetMaxPlayers());
        const int32_t teams = static_cast<int32_t>(game.GetNumTeams());
        for (UI::RadioButton& button : m_teamButtons) {
            const int32_t count = button.GetCustomData();
            button.SetChecked(teams == count);
            // With 6 seats and 3 teams, the three-team button is checked, two and three can be
            // clicked, and four is disabled.
            button.SetEnabled(!locked && count <= highest);
        }
        SelectTeamModeItem(m_combo, mode);
    } else {
        for (UI::RadioButton& button : m_teamButtons) {
            button.SetChecked(false);
            button.SetEnabled(false);
        }
        // Any mode value other than the three handled by name is shown as chosen teams.
        SelectTeamModeItem(m_combo, mode == kModeFreeForAll ? kModeFreeForAll : kModeChosenTeams);
    }
    m_combo.SetEnabled(!locked);
    m_updating = false;
}

void TeamModeGroup::OnModeSelected(int32_t index)
{
    if (m_updating || index == UI::TextListBox::LBI_Null) return;
    int32_t mode = kModeUnknown;
    int32_t teams = 0;
    // The two modes that divide players into a set number of teams start at two, and the other
    // modes report zero. An item of no known mode is still reported, as kModeUnknown with zero
    // teams.
    switch (m_combo.GetItemData(index)) {
    case kModeAutoTeams: mode = kModeAutoTeams, teams = 2; break;
    case kModeFreeForAll: mode = kModeFreeForAll; break;
    case kModeChosenTeams: mode = kModeChosenTeams; break;
    case kModeRandomTeams: mode = kModeRandomTeams, teams = 2; break;
    default: break;
    }
    if (m_changed) m_changed(mode, teams);
}

void TeamModeGroup::OnTeamCountClicked(const UI::RadioButton& button, bool checked)
{
    // Only a button that becomes checked counts as a choice.
    if (m_updating || !checked) return;
    const int32_t selected = m_combo.GetSelectedIndex();
    // A click on a count keeps random teams if the combo shows that mode, and otherwise means
    // automatic teams. The three-team button thus reports (3, 3) under random teams and (0, 3)
    // under automatic teams.
    const bool random = selected != UI::TextListBox::LBI_Null && m_combo.GetItemData(selected) == kModeRandomTeams;
    if (m_changed) m_changed(random ? kModeRandomTeams : kModeAutoTeams, button.GetCustomData());
}
