#pragma once
// The join form's game widgets: GameListGroup lists the games the lobby
// announces (name, map, player count, lock mark, ping), kept in step as
// games appear, change and vanish, sorted by name either way; and
// GameDetailsGroup shows the selected game's win conditions, version, mod
// and options.
//
// Games are known by their full 64-bit identity. A list row carries a
// 32-bit key of the list's own, given to the game when it is first added:
// two games whose identities share their low halves are two rows, and a
// game whose identity has a high half updates and leaves like any other.
//
// Main thread only. Built and destroyed with the join form; the screen
// named at construction must exist (otherwise every call does nothing).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/UI/Widget.h"
#include "Src/Lobby/LobbyGameDescription.h"

class OptionTextRow;
class RaceInterface;

// Derives from the list box.
class GameListGroup : public UI::CustomListBox {
public:
    // None (null) when nothing is selected.
    using SelChangedCallback = std::function<void(const LobbyGameDescription* game)>;
    using ActivateCallback = std::function<void(const LobbyGameDescription& game)>;
    // The list's row template in the screen file, with the sub-items
    // "lblGameName", "lblMapNameGame", "txtNumPlayers" (texts),
    // "lblLockedGame" (art) and "lblPing" (text).
    static constexpr const char* kGameRow = "gameRow";

    GameListGroup(const char* screen, const char* list, bool showPing);

    void AddOrUpdateGame(const LobbyGameDescription& game);
    // Nothing when no listed game has that identity.
    void RemoveGame(uint64_t id);
    void Clear();
    // The stored description of the selected row; null for none.
    const LobbyGameDescription* GetSelectedGame() const;
    void SetSortAscending(bool ascending);
    bool IsSortAscending() const { return m_ascending; }
    void BindSelChanged(SelChangedCallback callback) { m_selChanged = std::move(callback); }
    void BindActivate(ActivateCallback callback) { m_activate = std::move(callback); }

    size_t GetGameCount() const { return m_games.size(); }

private:
    struct ListedGame {
        LobbyGameDescription game;
        int32_t key = 0; // the row's item data
    };

    void UpdateRow(const ListedGame& listed);
    void SortRows();
    // In the current direction.
    bool CompareGameNames(int32_t keyA, int32_t keyB) const;
    const ListedGame* FindByKey(int32_t key) const;
    ListedGame* FindById(uint64_t id);
    int32_t NextKey();
    void OnSelChanged(int32_t index);
    void OnItemActivated(int32_t index);

    UI::CustomListBoxItem m_template;
    UI::TextLabel m_name;
    UI::TextLabel m_map;
    UI::TextLabel m_players;
    UI::ArtLabel m_locked;
    UI::TextLabel m_ping;
    bool m_showPing = false;
    std::vector<ListedGame> m_games; // in arrival order
    int32_t m_lastKey = 0;
    bool m_ascending = true;
    SelChangedCallback m_selChanged;
    ActivateCallback m_activate;
    bool m_updating = false;
};

class GameDetailsGroup {
public:
    GameDetailsGroup(const char* screen, const char* winConditionList, const char* infoList, const char* namePrefix,
                     const char* valuePrefix);
    ~GameDetailsGroup();
    GameDetailsGroup(const GameDetailsGroup&) = delete;
    GameDetailsGroup& operator=(const GameDetailsGroup&) = delete;

    // Clear, then the game's details (nothing more for null).
    void Show(const LobbyGameDescription* game, RaceInterface& rules);
    // Empties both lists and the texts of all ten rows.
    void Clear();

private:
    UI::TextListBox m_winConditions;
    UI::TextListBox m_info;
    std::vector<std::unique_ptr<OptionTextRow>> m_rows;
};
