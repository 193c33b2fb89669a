#pragma once
// The player list of the game set-up screens: one row per seat of the game
// description, showing each seat and letting this machine edit what it may
// (an open or computer seat's kind, its own team, race and colour scheme,
// standard colours and the ready flag), with per-row buttons for the colour
// editor, the statistics and kicking.
//
// The group never writes the game description: an edit changes the row's
// own copy of the seat and is reported with the seat index; the owning form
// decides, writes the description and calls Refresh or RefreshPlayer to
// redraw. Events made while the group itself changes widgets, or while it
// is not active, report nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/UI/Widget.h"
#include "Src/GameSetup/GameInfo.h"

class RaceInterface;

// Seat kinds as the list groups them.
bool IsHumanOrObserverSlot(const GameInfoPlayer& player);
bool IsComputerSlot(const GameInfoPlayer& player);
bool IsPlayingSlot(const GameInfoPlayer& player);
bool IsEmptySlot(const GameInfoPlayer& player);

// The fill rectangle of an art label's colour (0 to 4) for the art labels
// that show a team colour's five colours; false and -1 for any other name
// or index.
bool TeamColourRectangleIds(const char* artLabelName, uint32_t colourIndex, int32_t& out);

// One row: its own copy of the seat and the row's sub-widgets, registered
// under their names in the list's row template.
class PlayerSlotItem : public UI::CustomListBoxItem {
public:
    PlayerSlotItem();
    PlayerSlotItem(const PlayerSlotItem&) = delete;
    PlayerSlotItem& operator=(const PlayerSlotItem&) = delete;

    GameInfoPlayer player;
    UI::TextLabel lblPlayerName;
    UI::TextComboBox cmbSlotModeName;
    UI::TextComboBox cmbTeam;
    UI::TextLabel lblTeam;
    UI::TextComboBox cmbRace;
    UI::TextLabel lblRaceName;
    UI::TextLabel lblRandom;
    UI::TextComboBox cmbColour;
    UI::TextLabel lblColorScheme;
    UI::Button btnEditCustomization;
    UI::CheckButton chkTeamColorToggle;
    UI::ArtLabel artTeamColor;
    UI::CheckButton chkReady;
    UI::Button btnStats;
    UI::Button btnKick;
    UI::ArtLabel lblObserver;
};

class PlayerListGroup : public UI::GenericWidget {
public:
    static constexpr size_t kRowCount = 8;
    // The row template of the list's screen file.
    static constexpr const char* kRowTemplate = "playerRow";
    // The slot-mode combo's item values (the form maps them to seat types).
    static constexpr int32_t kSlotModeComputer = 0;
    static constexpr int32_t kSlotModeClosed = 1;
    static constexpr int32_t kSlotModeOpen = 2;
    static constexpr int32_t kSlotModeOpenObserver = 3;
    // The value OnSlotModeChanged shows the observer mark for.
    static constexpr int32_t kSlotModeObserverMark = 4;
    // The race combo's random entry.
    static constexpr const char* kRandomRaceName = "RandomRace";
    // The colour-set name of the standard colours.
    static constexpr const char* kStandardColours = "ui_skirmish";
    // Localised texts.
    static constexpr uint32_t kTextComputer = 23052;
    static constexpr uint32_t kTextClosed = 23051;
    static constexpr uint32_t kTextOpen = 23050;
    static constexpr uint32_t kTextOpenObserver = 23053;
    static constexpr uint32_t kTextTeamItem = 23170;
    static constexpr uint32_t kTextRaceItem = 23171;
    static constexpr uint32_t kTextTeamLabel = 23107;
    static constexpr uint32_t kTextRandomRace = 23108;

    using PlayerCallback = std::function<void(uint32_t slot, const GameInfoPlayer& player)>;
    using SlotModeCallback = std::function<void(uint32_t slot, int32_t mode)>;
    using SlotCallback = std::function<void(uint32_t slot)>;

    // What Refresh shows and allows.
    struct DisplayFlags {
        bool showTeams = true;
        bool showReady = true;
        bool showStats = true;
        bool showKick = true;
        bool allowOpenSlots = true;
        bool allowObserverSlots = true;
        bool editable = true; // this machine may edit its own rows now
        bool host = true;     // this machine owns the game
    };

    PlayerListGroup(const char* screenName, const char* groupName, const char* listName);
    ~PlayerListGroup() override;
    PlayerListGroup(const PlayerListGroup&) = delete;
    PlayerListGroup& operator=(const PlayerListGroup&) = delete;

    // Rebuilds the list: one item per seat of the game (at most eight).
    void Refresh(const GameInfo& game, RaceInterface* races, const DisplayFlags& flags);
    // Redraws one row; an index outside the rows leaves everything as it is.
    void RefreshPlayer(const GameInfoPlayer* player, uint32_t slot, RaceInterface* races);
    void ShowPlayer(const GameInfoPlayer& player, uint32_t slot, RaceInterface* races);
    // Deletes every list item; the rows stay.
    void ClearRows();
    // Shows the group in every case; events report only while active.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    bool IsUpdating() const { return m_updating; }
    const DisplayFlags& GetFlags() const { return m_flags; }

    void BindPlayerChanged(const PlayerCallback& callback) { m_playerChanged = callback; }
    void BindTeamColourToggled(const PlayerCallback& callback) { m_teamColourToggled = callback; }
    void BindSlotModeChanged(const SlotModeCallback& callback) { m_slotModeChanged = callback; }
    void BindEditCustomization(const SlotCallback& callback) { m_editCustomization = callback; }
    void BindShowStats(const SlotCallback& callback) { m_showStats = callback; }
    void BindKick(const SlotCallback& callback) { m_kick = callback; }

    // The row of a seat index (null at or above kRowCount).
    const PlayerSlotItem* GetRow(uint32_t slot) const;

    // Whether this machine edits the seat: a local human or a computer,
    // and an observer whose user id is the game's local user.
    bool IsLocalPlayerSlot(const GameInfoPlayer& player) const;

private:
    // Forwards one widget event of a row to a handler with the row index.
    struct RowAdaptor {
        using Handler = void (PlayerListGroup::*)(uint32_t row, int32_t value);
        PlayerListGroup* group;
        Handler handler;
        uint32_t row;
        void operator()(int32_t value) const { (group->*handler)(row, value); }
    };
    using AdaptorRef = std::shared_ptr<RowAdaptor>;

    // Hooks the row's widget events to its adaptors (after its widgets were
    // bound to a list item: handlers go with the item's widgets).
    void HookRow(uint32_t row);
    void FillTeamCombo(UI::TextComboBox& combo);
    void FillRaceCombo(UI::TextComboBox& combo, RaceInterface* races);
    void FillSlotModeCombo(UI::TextComboBox& combo, uint32_t slot, uint32_t maxPlayers);
    void FillColourSchemeCombo(UI::TextComboBox& combo, const std::string& race);
    void PaintTeamColour(PlayerSlotItem& row, const TeamColour::UserChoice& choice);
    bool Listening() const { return !m_updating && m_active; }

    void OnSlotModeChanged(uint32_t row, int32_t index);
    void OnTeamChanged(uint32_t row, int32_t index);
    void OnRaceChanged(uint32_t row, int32_t index);
    void OnColourSchemeChanged(uint32_t row, int32_t index);
    void OnEditCustomizationClicked(uint32_t row, int32_t unused);
    void OnStatsClicked(uint32_t row, int32_t unused);
    void OnKickClicked(uint32_t row, int32_t unused);
    void OnTeamColourToggled(uint32_t row, int32_t checked);
    void OnReadyClicked(uint32_t row, int32_t checked);

    UI::CustomListBox m_list;
    std::vector<std::unique_ptr<PlayerSlotItem>> m_rows;
    PlayerCallback m_playerChanged;
    PlayerCallback m_teamColourToggled;
    SlotModeCallback m_slotModeChanged;
    SlotCallback m_editCustomization;
    SlotCallback m_showStats;
    SlotCallback m_kick;
    DisplayFlags m_flags;
    // The game's local user at the last Refresh (observer seats).
    uint64_t m_localUserId = GameInfo::kNoUserId;
    // The race combo's item names in item order (the random entry last).
    std::vector<std::string> m_raceItemNames;
    bool m_updating = false;
    bool m_active = false;
    std::vector<AdaptorRef> m_listAdaptors;   // four per row
    std::vector<AdaptorRef> m_buttonAdaptors; // three per row
    std::vector<AdaptorRef> m_checkAdaptors;  // two per row
};
