/*
 * Keeps a list box of lobby games in step with a vector of their descriptions, and shows one
 * game's details in a second group of widgets. A row and its stored game are tied by a key kept as
 * the row's item data, so the link holds when sorting moves the row. Selection and activation go
 * from row index to key to stored game, and pass a copy to the bound callback. While rows are
 * being added or deleted, m_updating mutes those callbacks, and the methods then report the
 * resulting selection themselves.
 */
#include "Src/FrontEnd/UIFrontEnd/Groups/GameListGroups.h"

#include <algorithm>
#include <cstdint>

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/FrontEnd/UIFrontEnd/Groups/GameOptionGroups.h"

namespace {

constexpr uint32_t kGamePlayersText = 23046;          // players / places
constexpr uint32_t kGamePlayersObserversText = 23047; // players / places, open observer places
constexpr uint32_t kGameNoPingText = 1682;

std::u16string GameListNumber(int32_t number)
{
    char16_t buffer[16];
    Localizer::ConvertNumber2Localized("%d", number, buffer);
    return buffer;
}

} // namespace

GameListGroup::GameListGroup(const char* screen, const char* list, bool showPing) : m_showPing(showPing)
{
    // The proxies are registered once on the template. UpdateRow binds the template to a row, and
    // the same five members then address that row's widgets.
    m_template.RegisterProxy("lblGameName", &m_name);
    m_template.RegisterProxy("lblMapNameGame", &m_map);
    m_template.RegisterProxy("txtNumPlayers", &m_players);
    m_template.RegisterProxy("lblLockedGame", &m_locked);
    m_template.RegisterProxy("lblPing", &m_ping);
    UI::Screen* s = screen ? UI::ScreenManager::i().FindScreen(screen) : nullptr;
    // Without the screen or the list, the list box events stay unconnected.
    if (!s || !Bind(s, list)) return;
    BindListBoxItemActivated([this](int32_t index) { OnItemActivated(index); });
    BindListBoxSelChanged([this](int32_t index) { OnSelChanged(index); });
}

int32_t GameListGroup::NextKey()
{
    // Keys are never 0 (no data) and never reused while a game holds one.
    for (;;) {
        // Wraps to 1 before the increment could overflow. After a wrap, older games may still hold
        // low keys, hence the search.
        m_lastKey = m_lastKey == INT32_MAX ? 1 : m_lastKey + 1;
        if (!FindByKey(m_lastKey)) return m_lastKey;
    }
}

const GameListGroup::ListedGame* GameListGroup::FindByKey(int32_t key) const
{
    const auto it = std::find_if(m_games.begin(), m_games.end(), [key](const ListedGame& g) { return g.key == key; });
    return it == m_games.end() ? nullptr : &*it;
}

// The pointer leads into m_games and is good only until a game is added or removed.
GameListGroup::ListedGame* GameListGroup::FindById(uint64_t id)
{
    const auto it =
        std::find_if(m_games.begin(), m_games.end(), [id](const ListedGame& g) { return g.game.GetId() == id; });
    return it == m_games.end() ? nullptr : &*it;
}

// Finds the row through the key, so the row's item data must be set before this is called.
void GameListGroup::UpdateRow(const ListedGame& listed)
{
    const int32_t index = FindItemData(listed.key);
    if (index == LBI_Null || !BindCustomItem(index, &m_template)) return;
    const LobbyGameDescription& game = listed.game;
    m_name.SetText(game.GetGameName());
    m_map.SetText(game.GetScenarioName());
    const int32_t observerPlaces = game.GetObserverPlaces();
    const int32_t observers = game.GetObserversPresent();
    // Places taken and maximum places both include observers, so these are subtracted to count
    // players. With 8 places, 2 of them for observers, and 5 taken, 1 by an observer, the row
    // shows 4 of 6 and 1 open observer place.
    const std::u16string players = GameListNumber(game.GetPlacesTaken() - observers);
    const std::u16string places = GameListNumber(game.GetMaxPlaces() - observerPlaces);
    if (observerPlaces == observers) {
        m_players.SetText(Localizer::FormatText(kGamePlayersText, players, places));
    } else {
        m_players.SetText(Localizer::FormatText(kGamePlayersObserversText, players, places,
                                                GameListNumber(observerPlaces - observers)));
    }
    if (m_showPing) {
        const int32_t ping = game.GetHostValue();
        // A value below 1 counts as no measurement and shows a fixed text instead of a number.
        m_ping.SetText(ping < 1 ? Localizer::GetString(kGameNoPingText).text : GameListNumber(ping));
        m_ping.SetVisible(true);
    } else {
        m_ping.SetVisible(false);
    }
    m_locked.SetVisible(game.HasPassword());
}

bool GameListGroup::CompareGameNames(int32_t keyA, int32_t keyB) const
{
    // The rows show the stored names, so the stored games give the order.
    const ListedGame* a = FindByKey(keyA);
    const ListedGame* b = FindByKey(keyB);
    // A key without a stored game compares as an empty name.
    const std::u16string nameA = a ? a->game.GetGameName() : std::u16string();
    const std::u16string nameB = b ? b->game.GetGameName() : std::u16string();
    const bool below = Localizer::CompareSort(nameA, nameB) < 0;
    return m_ascending ? below : !below;
}

void GameListGroup::SortRows()
{
    SortItems([this](int32_t a, int32_t b) { return CompareGameNames(a, b); });
}

// The identity decides between a new row and an update in place. An update keeps the game's key,
// and if its row is selected the callback runs again so that the form shows the new details.
void GameListGroup::AddOrUpdateGame(const LobbyGameDescription& game)
{
    ListedGame* listed = FindById(game.GetId());
    m_updating = true;
    if (!listed) {
        ListedGame added{game, NextKey()};
        m_games.push_back(added);
        const int32_t index = AddItem(kGameRow, false);
        // The key goes in first because UpdateRow looks the row up by it. The index is not used
        // after SortRows, which may move the row.
        SetItemData(index, added.key);
        UpdateRow(added);
        SortRows();
        // Cleared before the selection below, as OnSelChanged returns at once while it is set.
        m_updating = false;
        // The first game is selected at once, and the form shows it.
        if (GetItemCount() == 1) {
            SelectItem(0);
            OnSelChanged(0);
        }
        return;
    }
    listed->game = game;
    UpdateRow(*listed);
    m_updating = false;
    const int32_t selected = GetSelectedIndex();
    if (selected != LBI_Null && GetItemData(selected) == listed->key && m_selChanged) {
        // The pointer leads into m_games, which the callback may change through this group, so it
        // gets a copy.
        const LobbyGameDescription copy = listed->game;
        m_selChanged(&copy);
    }
}

void GameListGroup::RemoveGame(uint64_t id)
{
    const ListedGame* listed = FindById(id);
    if (!listed) return;
    const int32_t index = FindItemData(listed->key);
    if (index == LBI_Null) return;
    // Read before the deletion, while the index still refers to the same rows as the one found
    // above.
    const int32_t selected = GetSelectedIndex();
    m_updating = true;
    DeleteItem(index);
    m_games.erase(m_games.begin() + (listed - m_games.data()));
    m_updating = false;
    // Removing a row that was not selected leaves the selected game as it was, so nothing is
    // reported.
    if (selected != index) return;
    const int32_t count = GetItemCount();
    if (count == 0) {
        // The selected game is gone: the form clears what it showed of it.
        SelectItem(LBI_Null);
        OnSelChanged(LBI_Null);
        return;
    }
    // The row that moved up into the gap is selected, or the new last row. Removing index 4 of
    // five rows leaves four, and min(4, 3) selects 3.
    const int32_t next = std::min(index, count - 1);
    SelectItem(next);
    OnSelChanged(next);
}

// Empties the rows and the stored games and returns to ascending order, without calling the
// selection callback. m_lastKey runs on, so new games do not start again at the first key.
void GameListGroup::Clear()
{
    m_updating = true;
    DeleteAllItems();
    m_updating = false;
    m_games.clear();
    m_ascending = true;
}

// The result points into m_games: use it before the next add, remove or clear, or copy it.
const LobbyGameDescription* GameListGroup::GetSelectedGame() const
{
    const int32_t selected = GetSelectedIndex();
    if (selected == LBI_Null) return nullptr;
    const ListedGame* listed = FindByKey(GetItemData(selected));
    return listed ? &listed->game : nullptr;
}

void GameListGroup::SetSortAscending(bool ascending)
{
    if (ascending == m_ascending) return;
    m_ascending = ascending;
    SortRows();
}

// Reports a null game both for no selection and for a row whose key has no stored game.
void GameListGroup::OnSelChanged(int32_t index)
{
    if (m_updating || !m_selChanged) return;
    const ListedGame* listed = index == LBI_Null ? nullptr : FindByKey(GetItemData(index));
    if (!listed) {
        m_selChanged(nullptr);
        return;
    }
    // A copy: the callback may change the list.
    const LobbyGameDescription copy = listed->game;
    m_selChanged(&copy);
}

void GameListGroup::OnItemActivated(int32_t index)
{
    if (m_updating || !m_activate) return;
    const ListedGame* listed = FindByKey(GetItemData(index));
    if (!listed) return;
    const LobbyGameDescription copy = listed->game;
    m_activate(copy);
}

GameDetailsGroup::GameDetailsGroup(const char* screen, const char* winConditionList, const char* infoList,
                                   const char* namePrefix, const char* valuePrefix)
{
    UI::Screen* s = screen ? UI::ScreenManager::i().FindScreen(screen) : nullptr;
    if (s) {
        m_winConditions.Bind(s, winConditionList);
        m_info.Bind(s, infoList);
    }
    // Rows are made even without a screen, so m_rows has its full length either way. Widget
    // numbers start at 1, vector indices at 0.
    for (uint32_t n = 1; n <= kGameOptionRowCount; ++n) {
        m_rows.push_back(std::make_unique<OptionTextRow>(s, namePrefix, valuePrefix, n));
    }
}

// Defined here because the header only declares OptionTextRow, and destroying the unique_ptr
// elements needs the complete type.
GameDetailsGroup::~GameDetailsGroup() = default;

void GameDetailsGroup::Clear()
{
    m_winConditions.DeleteAllItems();
    m_info.DeleteAllItems();
    for (const auto& row : m_rows) row->ClearTexts();
}

void GameDetailsGroup::Show(const LobbyGameDescription* game, RaceInterface& rules)
{
    Clear();
    if (!game) return;
    std::vector<std::pair<int32_t, LocString>> winConditions;
    game->GetWinConditions(winConditions);
    for (const auto& entry : winConditions) m_winConditions.AddItem("", entry.second.text, 0, false);
    m_info.AddItem("version", game->GetVersionText().text, 0, false);
    m_info.AddItem("modname", game->GetModName().text, 0, false);
    m_info.AddItem("modversion", game->GetModVersion().text, 0, false);
    std::vector<GameOption> options;
    game->GetOptions(options);
    // Options fill the rows in the order the game gives them, and those beyond the last row are
    // not shown. Version and mod texts come from the game itself, option texts from the rules.
    for (size_t i = 0; i < options.size() && i < m_rows.size(); ++i) {
        LocString name;
        LocString value;
        rules.GetOptionName(options[i].id, name);
        rules.GetChoiceText(options[i].id, options[i].choice, value);
        m_rows[i]->NameLabel().SetText(name.text);
        m_rows[i]->ValueLabel().SetText(value.text);
    }
}
