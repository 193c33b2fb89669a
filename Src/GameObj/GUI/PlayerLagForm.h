#pragma once
// The player-lag dialog ("PlayerLag") of a network game: a row for each
// peer that holds the game up, with a countdown to the vote and then the
// vote count and, until the local player voted, Yes (drop it) and No.
//
// The dialog opens and closes itself from the game's lag complaints
// (UpdateVisibility, once a frame from the game UI): open while some peer
// at the vote threshold awaits the local player's vote or, unless the user
// hid the dialog (btnHide, for the rest of the game), while some peer has
// stalled for 2 s or more. Each opening and closing starts the rows afresh.
//
// A peer's row shows while it stalls or once its lag reached the vote
// threshold (45 s); before that it counts down (string 1900 with the whole
// seconds left), after it shows the votes on it (string 1901). Rows and
// votes are keyed on the peer's whole 64-bit id: the online client's ids
// carry a high half, and a vote sent with it cut off would name nobody.
//
// The layout is the screen file's ("PlayerLag"): the list "lstBoxInfo" is a
// custom list whose rows are made from its template kRowTemplate, each
// with the sub-items lblPlayerName, lblWaiting, lblVotes, lblKickLag, btnYes
// and btnNo; a row's proxies are bound to its item (BindCustomItem), so
// they are widgets with a place on the screen and take clicks. A row's
// widgets are named "lstBoxInfo/<row>/<part>" (RowWidgetName), for tests
// and input files to press.
//
// The complaints and the game description are reached through the hooks
// (filled by GameUI from the running game); an empty hook means none.
// Main thread only.
#include "Engine/UI/Widget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LagTracker;
namespace UI {
class Screen;
}

class PlayerLagForm {
public:
    static constexpr const char* kScreenName = "PlayerLag";
    static constexpr const char* kListName = "lstBoxInfo";
    static constexpr const char* kRowTemplate = "lagRow";
    static constexpr uint32_t kWaitingText = 1900;
    static constexpr uint32_t kVotesText = 1901;

    struct Hooks {
        // The running game's lag complaints, or null.
        std::function<LagTracker*()> lagComplaints;
        // Whether the local machine is in a match (a network session).
        std::function<bool()> inMatch;
        // The name of the player slot of a peer, when it has one.
        std::function<std::optional<std::u16string>(uint64_t peer)> playerName;
    };

    struct Row {
        uint64_t peerId = 0;
        // Its proxies by sub-item name, for the list to bind to the row.
        UI::CustomListBoxItem item;
        UI::TextLabel lblPlayerName;
        UI::TextLabel lblWaiting;
        UI::TextLabel lblVotes;
        UI::TextLabel lblKickLag;
        UI::Button btnYes;
        UI::Button btnNo;
    };

    // Binds btnHide, the list and the handlers on the loaded screen (not
    // owned).
    PlayerLagForm(UI::Screen* screen, Hooks hooks);
    ~PlayerLagForm();
    PlayerLagForm(const PlayerLagForm&) = delete;
    PlayerLagForm& operator=(const PlayerLagForm&) = delete;

    void UpdateVisibility();
    void OnUpdate();
    void OnHide();
    void OnActivate(bool active);
    void OnVote(uint64_t peer, bool kick);

    bool IsHiddenByUser() const { return m_hiddenByUser; }
    const std::vector<std::unique_ptr<Row>>& GetRows() const { return m_rows; }
    const Row* FindRow(uint64_t peer) const;
    // The name of the widget of a peer's row's part as the list names it
    // now ("lstBoxInfo/<row>/<part>"); empty when the peer has no row.
    std::string RowWidgetName(uint64_t peer, const char* part) const;

private:
    Row* FindRowToChange(uint64_t peer);
    // The row's index in the list (the rows are kept in list order); -1
    // for none.
    int32_t RowIndex(uint64_t peer) const;
    Row& AddRow(uint64_t peer);
    void RemoveRow(uint64_t peer);
    void DeleteAllRows();

    UI::Screen* m_screen;
    Hooks m_hooks;
    UI::Button m_btnHide;
    UI::CustomListBox m_list;
    std::vector<std::unique_ptr<Row>> m_rows; // in list order
    bool m_hiddenByUser = false;
};
