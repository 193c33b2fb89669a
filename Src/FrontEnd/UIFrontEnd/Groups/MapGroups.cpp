/*
 * Lists the multiplayer scenarios for the host to choose from, and prints the details of one
 * scenario into labels. MapListGroup::Show keeps the scenarios in m_scenarios and gives each list
 * item its index there as data; ScenarioOfItem turns an item back into its scenario for the
 * handlers. m_updating and m_shown mute selection and activation events while code fills or
 * empties the list. Callbacks receive a copy, because a callback that calls Show or Hide clears
 * m_scenarios.
 */
#include "Src/FrontEnd/UIFrontEnd/Groups/MapGroups.h"

#include <cstdint>
#include <string>

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/WorldManager.h"

namespace {

constexpr uint32_t kMapInfoNoMapText = 23004;

// A null name gives null without asking the manager, so the constructors need a single test.
UI::Screen* MapGroupScreen(const char* name)
{
    return name ? UI::ScreenManager::i().FindScreen(name) : nullptr;
}

std::u16string MapGroupNumber(int32_t number)
{
    char16_t buffer[16];
    Localizer::ConvertNumber2Localized("%d", number, buffer);
    return buffer;
}

} // namespace

MapInfoGroup::MapInfoGroup(const char* screen, const char* nameLabel, const char* descriptionList,
                           const char* maxPlayersLabel, const char* mapSizeLabel, const char* picture)
{
    UI::Screen* s = MapGroupScreen(screen);
    if (!s) return;
    Bind(s, nameLabel);
    m_description.Bind(s, descriptionList);
    m_maxPlayers.Bind(s, maxPlayersLabel);
    m_mapSize.Bind(s, mapSizeLabel);
    m_picture.Bind(s, picture);
}

void MapInfoGroup::Show(const ScenarioInfo& scenario)
{
    // Emptied in both cases, since the empty branch adds no item and would otherwise keep the
    // previous text.
    m_description.DeleteAllItems();
    if (scenario.Differs(ScenarioInfo::Empty())) {
        SetText(std::u16string(scenario.GetName()));
        m_description.AddItem("", scenario.GetDescription(), 0, false);
        // Player counts and sizes of real maps are small; a corrupt header
        // shows as the largest number rather than a negative one.
        const uint32_t players = scenario.GetMaxPlayers();
        // For example, 4294967295 shows as 2147483647, where the bare cast would give -1.
        m_maxPlayers.SetText(MapGroupNumber(players > INT32_MAX ? INT32_MAX : static_cast<int32_t>(players)));
        m_mapSize.SetText(MapGroupNumber(scenario.GetMapSize()));
        m_picture.SetTexture(scenario.GetIconPath().c_str());
    } else {
        SetText(Localizer::GetString(kMapInfoNoMapText));
        m_maxPlayers.SetText(std::u16string());
        m_mapSize.SetText(std::u16string());
        m_picture.SetTexture("");
    }
}

MapListGroup::MapListGroup(const char* screen, const char* group, const char* list, const char* acceptButton,
                           const char* cancelButton)
{
    UI::Screen* s = MapGroupScreen(screen);
    if (s) {
        Bind(s, group);
        m_list.Bind(s, list);
        m_acceptButton.Bind(s, acceptButton);
        m_cancelButton.Bind(s, cancelButton);
        m_list.BindListBoxSelChanged([this](int32_t index) { OnSelChanged(index); });
        m_list.BindListBoxItemActivated([this](int32_t index) { OnItemActivated(index); });
        m_acceptButton.BindButtonClicked([this](const std::string&) { OnAcceptClicked(); });
        m_cancelButton.BindButtonClicked([this](const std::string&) { OnCancelClicked(); });
    }
    // Runs without a screen too, so the group starts out not shown.
    Hide();
}

bool MapListGroup::CompareScenarios(const ScenarioInfo& a, const ScenarioInfo& b)
{
    if (a.GetMaxPlayers() != b.GetMaxPlayers()) return a.GetMaxPlayers() < b.GetMaxPlayers();
    return Localizer::CompareSort(a.GetName(), b.GetName()) < 0;
}

// The pointer leads into m_scenarios and dies when Show or Hide clears it. Item position and
// vector index differ once the list is sorted, hence the two range checks.
const ScenarioInfo* MapListGroup::ScenarioOfItem(int32_t index) const
{
    if (index < 0 || index >= m_list.GetItemCount()) return nullptr;
    const int32_t at = m_list.GetItemData(index);
    if (at < 0 || static_cast<size_t>(at) >= m_scenarios.size()) return nullptr;
    return &m_scenarios[static_cast<size_t>(at)];
}

void MapListGroup::Show(const ScenarioInfo* current)
{
    // Selecting from code below must not reach m_selChanged through OnSelChanged; the report at
    // the end is the only one.
    m_updating = true;
    m_scenarios.clear();
    GetWorldManager().ListMultiplayerScenarios(m_scenarios);
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_scenarios.size(); ++i) {
        m_list.AddItem(m_scenarios[i].GetFileName(), m_scenarios[i].GetName(), static_cast<int32_t>(i), false);
    }
    // The sort hands over item data, which are indices into m_scenarios; the vector keeps its
    // order. If scenario 0 is for 8 players and scenario 1 for 2, the items end up carrying 1, 0.
    m_list.SortItemsByData([this](int32_t a, int32_t b) {
        return CompareScenarios(m_scenarios[static_cast<size_t>(a)], m_scenarios[static_cast<size_t>(b)]);
    });
    // Matched by file name. An empty list stays at LBI_Null, and the callback then gets null.
    int32_t selected = current ? m_list.FindItem(current->GetFileName()) : UI::TextListBox::LBI_Null;
    if (selected == UI::TextListBox::LBI_Null && m_list.GetItemCount() > 0) selected = 0;
    m_list.SelectItem(selected);
    SetVisible(true);
    m_updating = false;
    if (m_selChanged) {
        // A copy: the callback may show or hide the list again.
        const ScenarioInfo* chosen = ScenarioOfItem(m_list.GetSelectedIndex());
        if (chosen) {
            const ScenarioInfo copy = *chosen;
            m_selChanged(&copy);
        } else {
            m_selChanged(nullptr);
        }
    }
    m_shown = true;
}

void MapListGroup::Hide()
{
    m_updating = true;
    m_list.DeleteAllItems();
    m_scenarios.clear();
    SetVisible(false);
    m_updating = false;
    m_shown = false;
}

void MapListGroup::OnSelChanged(int32_t index)
{
    if (m_updating || !m_shown || !m_selChanged) return;
    const ScenarioInfo* chosen = ScenarioOfItem(index);
    if (!chosen) return;
    const ScenarioInfo copy = *chosen;
    m_selChanged(&copy);
}

// Accepts the activated item itself, whereas the accept button takes the selected one.
void MapListGroup::OnItemActivated(int32_t index)
{
    if (m_updating || !m_shown || !m_accept) return;
    const ScenarioInfo* chosen = ScenarioOfItem(index);
    if (!chosen) return;
    const ScenarioInfo copy = *chosen;
    m_accept(copy);
}

void MapListGroup::OnAcceptClicked()
{
    if (!m_shown || !m_accept) return;
    const ScenarioInfo* chosen = ScenarioOfItem(m_list.GetSelectedIndex());
    if (!chosen) return;
    const ScenarioInfo copy = *chosen;
    m_accept(copy);
}

void MapListGroup::OnCancelClicked()
{
    if (m_shown && m_cancel) m_cancel();
}
