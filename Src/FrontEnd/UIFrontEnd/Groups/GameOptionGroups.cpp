/*
 * Shows a game's options and win conditions in two ways: a read-only view, and an editor that
 * returns its result through a callback. Both take names and order from the rules object and
 * current settings from a GameInfo. The view packs the options the game holds into the first rows,
 * while the editor ties each row to the catalogue option of the same index. In the editor the
 * widgets themselves hold the pending choices: Open fills them and then applies the game's
 * settings, and accepting reads them back.
 */
#include "Src/FrontEnd/UIFrontEnd/Groups/GameOptionGroups.h"

#include <algorithm>
#include <cstdio>

#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"

namespace {

constexpr const char* kReadWinConditionItem = "wc";

UI::Screen* OptionGroupScreen(const char* name)
{
    return name ? UI::ScreenManager::i().FindScreen(name) : nullptr;
}

// Joins prefix and number, so "row" and 3 give "row3". A null prefix counts as empty, and a name
// too long for the buffer is cut, not overrun.
std::string OptionRowWidgetName(const char* prefix, uint32_t number)
{
    char name[160];
    std::snprintf(name, sizeof name, "%s%u", prefix ? prefix : "", number);
    return name;
}

std::u16string OptionNameOf(RaceInterface& rules, int32_t id)
{
    LocString text;
    rules.GetOptionName(id, text);
    return text.text;
}

std::u16string ChoiceTextOf(RaceInterface& rules, int32_t id, uint32_t choice)
{
    LocString text;
    rules.GetChoiceText(id, choice, text);
    return text.text;
}

// Takes the catalogue index, not the win condition's ID. The two are different numbers, and the
// loops below use both.
std::u16string WinConditionNameOf(RaceInterface& rules, int32_t index)
{
    LocString text;
    rules.GetWinConditionDisplayName(index, text);
    return text.text;
}

// The pointer leads into the given vector, so the caller must keep that vector alive and unchanged
// while using it.
const GameOption* FindGameOption(const std::vector<GameOption>& options, int32_t id)
{
    const auto it = std::find_if(options.begin(), options.end(), [id](const GameOption& o) { return o.id == id; });
    return it == options.end() ? nullptr : &*it;
}

bool HoldsWinCondition(const std::vector<int32_t>& ids, int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

OptionTextRow::OptionTextRow(UI::Screen* screen, const char* namePrefix, const char* valuePrefix, uint32_t number)
{
    // Without a screen the labels stay unbound, but the row still exists, so the groups can build
    // their full set.
    if (!screen) return;
    m_name.Bind(screen, OptionRowWidgetName(namePrefix, number).c_str());
    m_value.Bind(screen, OptionRowWidgetName(valuePrefix, number).c_str());
}

// Name and value get the same tooltip, and both are shown again, since an earlier refresh may have
// hidden the row.
void OptionTextRow::Set(const std::u16string& name, const std::u16string& value, const char* toolTipName,
                        const std::u16string& toolTip)
{
    m_name.SetText(name);
    m_name.SetToolTip(toolTipName, toolTip);
    m_name.SetVisible(true);
    m_value.SetText(value);
    m_value.SetToolTip(toolTipName, toolTip);
    m_value.SetVisible(true);
}

// Leaves visibility and tooltips as they are; ShowOptions resets those itself for unused rows.
void OptionTextRow::ClearTexts()
{
    m_name.SetText(std::u16string());
    m_value.SetText(std::u16string());
}

void OptionTextRow::SetVisible(bool visible)
{
    m_name.SetVisible(visible);
    m_value.SetVisible(visible);
}

OptionChoiceRow::OptionChoiceRow(UI::Screen* screen, const char* namePrefix, const char* comboPrefix, uint32_t number)
{
    if (!screen) return;
    m_name.Bind(screen, OptionRowWidgetName(namePrefix, number).c_str());
    m_choices.Bind(screen, OptionRowWidgetName(comboPrefix, number).c_str());
}

void OptionChoiceRow::SetVisible(bool visible)
{
    m_name.SetVisible(visible);
    m_choices.SetVisible(visible);
}

GameOptionsReadGroup::GameOptionsReadGroup(const char* screen, const char* group, const char* namePrefix,
                                           const char* valuePrefix, const char* rowToolTip, const char* list,
                                           const char* listToolTip)
    : m_rowToolTip(rowToolTip ? rowToolTip : ""), m_listToolTip(listToolTip ? listToolTip : "")
{
    UI::Screen* s = OptionGroupScreen(screen);
    if (s) {
        Bind(s, group);
        m_list.Bind(s, list);
    }
    // Widget numbers start at 1, so m_rows[0] is bound to the widgets numbered 1.
    for (uint32_t n = 1; n <= kGameOptionRowCount; ++n) {
        m_rows.push_back(std::make_unique<OptionTextRow>(s, namePrefix, valuePrefix, n));
    }
}

void GameOptionsReadGroup::Refresh(const GameInfo& game, RaceInterface& rules)
{
    ShowWinConditions(game, rules);
    ShowOptions(game, rules);
}

// Walks the catalogue, not the game's own list, so the items appear in catalogue order. A
// condition the game holds but the rules do not know is left out.
void GameOptionsReadGroup::ShowWinConditions(const GameInfo& game, RaceInterface& rules)
{
    m_list.DeleteAllItems();
    const std::vector<int32_t> held = game.GetWinConditions();
    const int32_t count = rules.GetWinConditionCount();
    for (int32_t i = 0; i < count; ++i) {
        if (!HoldsWinCondition(held, rules.GetWinConditionID(i))) continue;
        const int32_t item = m_list.AddItem(kReadWinConditionItem, WinConditionNameOf(rules, i), 0, false);
        // The catalogue has no tooltip texts: the tooltip widget shows the
        // item by name only.
        m_list.SetItemToolTip(item, std::u16string());
    }
}

// Packs the held options without gaps. With catalogue IDs 5, 6 and 7 and a game holding 7 and 5,
// row 0 shows 5 and row 1 shows 7. The row index therefore says nothing about the catalogue index.
void GameOptionsReadGroup::ShowOptions(const GameInfo& game, RaceInterface& rules)
{
    const std::vector<GameOption> held = game.GetOptions();
    size_t row = 0;
    const int32_t count = rules.GetOptionCount();
    for (int32_t i = 0; i < count && row < m_rows.size(); ++i) {
        const int32_t id = rules.GetOptionID(i);
        const GameOption* option = FindGameOption(held, id);
        if (!option) continue;
        m_rows[row]->Set(OptionNameOf(rules, id), ChoiceTextOf(rules, id, option->choice), m_rowToolTip.c_str(),
                         std::u16string());
        ++row;
    }
    // Rows left over may still show an earlier game, so their texts and tooltips are emptied
    // before they are hidden.
    for (; row < m_rows.size(); ++row) {
        m_rows[row]->ClearTexts();
        m_rows[row]->NameLabel().SetToolTip("", std::u16string());
        m_rows[row]->ValueLabel().SetToolTip("", std::u16string());
        m_rows[row]->SetVisible(false);
    }
}

GameOptionsEditGroup::GameOptionsEditGroup(const char* screen, const char* group, const char* namePrefix,
                                           const char* comboPrefix, const char* rowToolTip, const char* list,
                                           const char* checkBox, const char* listToolTip, const char* acceptButton,
                                           const char* defaultButton)
    : m_rowToolTip(rowToolTip ? rowToolTip : ""), m_listToolTip(listToolTip ? listToolTip : "")
{
    UI::Screen* s = OptionGroupScreen(screen);
    if (s) {
        Bind(s, group);
        m_list.Bind(s, list);
        m_acceptButton.Bind(s, acceptButton);
        m_defaultButton.Bind(s, defaultButton);
        m_acceptButton.BindButtonClicked([this](const std::string&) { OnAcceptClicked(); });
        m_defaultButton.BindButtonClicked([this](const std::string&) { OnSetDefaultClicked(); });
    }
    for (uint32_t n = 1; n <= kGameOptionRowCount; ++n) {
        m_rows.push_back(std::make_unique<OptionChoiceRow>(s, namePrefix, comboPrefix, n));
    }
    // One check box object serves the whole list: binding m_item to an item makes m_check address
    // that item's box. Each loop must bind before it touches m_check.
    m_item.RegisterProxy(checkBox ? checkBox : "", &m_check);
    // The group starts closed. This comes after the rows are built because Close hides each of
    // them.
    Close();
}

void GameOptionsEditGroup::FillWinConditions(RaceInterface& rules)
{
    m_list.DeleteAllItems();
    const int32_t count = rules.GetWinConditionCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t item = m_list.AddItem(kWinConditionRow, false);
        if (!m_list.BindCustomItem(item, &m_item)) continue;
        // The item carries the ID, which is what GameInfo holds, while the name and the forced
        // flag are asked for by index.
        m_list.SetItemData(item, rules.GetWinConditionID(i));
        m_check.SetText(WinConditionNameOf(rules, i));
        m_check.SetToolTip(m_listToolTip.c_str(), std::u16string());
        // Forced conditions are always in the game: the host cannot clear them.
        m_check.SetEnabled(!rules.IsWinConditionForced(i));
    }
    // Releases the last item, so that later use of m_check cannot change that row by accident.
    m_check.Unbind();
}

void GameOptionsEditGroup::FillOptions(RaceInterface& rules)
{
    const int32_t count = rules.GetOptionCount();
    for (size_t r = 0; r < m_rows.size(); ++r) {
        OptionChoiceRow& row = *m_rows[r];
        if (static_cast<int32_t>(r) >= count) {
            // 0 stands for no option. SelectChoices and OnAcceptClicked pass over such rows, so
            // the entries a hidden box may still have do not count.
            row.Choices().SetCustomData(0);
            row.SetVisible(false);
            continue;
        }
        const int32_t id = rules.GetOptionID(static_cast<int32_t>(r));
        row.Choices().SetCustomData(id);
        row.NameLabel().SetText(OptionNameOf(rules, id));
        row.Choices().DeleteAllItems();
        const int32_t choices = rules.GetChoiceCount(id);
        // Choices are added in order from 0, and the code below relies on list index and choice
        // number being the same. Sorting or filtering the entries would select and report wrong
        // choices.
        for (int32_t c = 0; c < choices; ++c) {
            row.Choices().AddItem("", ChoiceTextOf(rules, id, static_cast<uint32_t>(c)), c, false);
        }
        row.NameLabel().SetToolTip(m_rowToolTip.c_str(), std::u16string());
        row.Choices().SetToolTip(m_rowToolTip.c_str(), std::u16string());
        row.SetVisible(true);
        // Starts from the first choice, which stays selected when the game holds no usable value
        // for this option.
        if (row.Choices().GetItemCount() > 0) row.Choices().SelectItem(0);
    }
}

// Sets every box it can bind, on or off, so marks from earlier settings do not remain. Items
// without an ID are skipped.
void GameOptionsEditGroup::CheckWinConditions(const GameInfo& game)
{
    const std::vector<int32_t> held = game.GetWinConditions();
    const int32_t count = m_list.GetItemCount();
    for (int32_t item = 0; item < count; ++item) {
        const int32_t id = m_list.GetItemData(item);
        if (id == 0 || !m_list.BindCustomItem(item, &m_item)) continue;
        m_check.SetChecked(HoldsWinCondition(held, id));
    }
    m_check.Unbind();
}

// Changes only the rows for which the game holds an option. The others keep their selection: the
// first choice after Open, or the host's last pick after the defaults button.
void GameOptionsEditGroup::SelectChoices(const GameInfo& game)
{
    const std::vector<GameOption> held = game.GetOptions();
    for (const auto& row : m_rows) {
        const int32_t id = row->GetOptionId();
        if (id == 0) continue;
        const GameOption* option = FindGameOption(held, id);
        // A choice number past the end of the list is ignored. With three entries, 0 to 2 are
        // accepted.
        if (option && option->choice < static_cast<uint32_t>(row->Choices().GetItemCount())) {
            row->Choices().SelectItem(static_cast<int32_t>(option->choice));
        }
    }
}

// The order matters: filling rebuilds the items and resets the selections, so the game's settings
// must be applied afterwards. The group becomes visible only when complete.
void GameOptionsEditGroup::Open(const GameInfo& game, RaceInterface& rules)
{
    FillWinConditions(rules);
    FillOptions(rules);
    CheckWinConditions(game);
    SelectChoices(game);
    SetVisible(true);
    m_open = true;
}

// Drops the win condition items and hides the rows. Pending edits are not reported; the next Open
// builds them anew from its game.
void GameOptionsEditGroup::Close()
{
    SetVisible(false);
    m_list.DeleteAllItems();
    for (const auto& row : m_rows) row->SetVisible(false);
    m_open = false;
}

// Collects what the widgets show at this moment and passes it on without closing the group. Rows
// without an option or a selection are left out. Forced conditions are reported by their check
// mark like the others.
void GameOptionsEditGroup::OnAcceptClicked()
{
    if (!m_open) return;
    std::vector<GameOption> options;
    for (const auto& row : m_rows) {
        const int32_t id = row->GetOptionId();
        const int32_t selected = row->Choices().GetSelectedIndex();
        if (id != 0 && selected >= 0) options.push_back({id, static_cast<uint32_t>(selected)});
    }
    std::vector<int32_t> winConditions;
    const int32_t count = m_list.GetItemCount();
    for (int32_t item = 0; item < count; ++item) {
        if (m_list.BindCustomItem(item, &m_item) && m_check.GetChecked()) {
            winConditions.push_back(m_list.GetItemData(item));
        }
    }
    // Unbound before the callback, which may close or refill the list.
    m_check.Unbind();
    if (m_accept) m_accept(options, winConditions);
}

// Applies the defaults of a temporary GameInfo to the widgets only. Nothing reaches the game until
// the host accepts.
void GameOptionsEditGroup::OnSetDefaultClicked()
{
    GameInfo defaults;
    defaults.SetDefaultOptions();
    defaults.SetDefaultWinConditions();
    CheckWinConditions(defaults);
    SelectChoices(defaults);
}
