#pragma once
// The player statistics form ("PlayerStats", entry 36 of the front end's
// table): one player's online figures. The online lobby form opens the
// screen and asks the lobby for the player's complete statistics; this form
// listens to the lobby while its screen is active and fills itself from the
// answer (LOE_PlayerCompleteStats): the player's name as title and six rows
// (favourite race, games, wins, win percentage, best value, draws). An
// answer without a record closes the screen; each answer replaces the rows.
// OK, and Escape, close the screen.
//
// The form binds its widgets when the front end makes it; the destructor
// unbinds the screen's handlers and unloads it. Main thread only.
#include <cstdint>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/Lobby/Lobby.h"

class GameSpyPlayerStats;

class PlayerStatsForm final : public Lobby::LobbyListener, public FrontEndForm {
public:
    static constexpr const char* kScreenName = "PlayerStats";
    static constexpr const char* kStatsRow = "statRow";
    static constexpr int32_t kRows = 6;

    PlayerStatsForm();
    ~PlayerStatsForm() override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    // The screen's handlers.
    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);

    // The win percentage a row shows: wins * 100 / games, 0 without games.
    static int32_t WinPercentage(int32_t wins, int32_t games);

private:
    void Fill(const GameSpyPlayerStats* stats);
    void Close();

    UI::Button m_ok;
    UI::TextLabel m_title;
    UI::CustomListBox m_stats;
    UI::ArtLabel m_logo;
    UI::TextLabel m_rowName;
    UI::TextLabel m_rowValue;
    Lobby* m_listeningTo = nullptr; // the lobby this form registered with
};
