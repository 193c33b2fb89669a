#pragma once
// The post-game summary ("PostGameSummaryScreen", entry 44 of the front
// end's table): what the front end shows after a skirmish or a network
// game. Up to four tabs of score tables (one row per player, a winner mark,
// up to seven columns, the best value of a column highlighted), the win
// condition, the game's length, the local player's medals, and the ways on:
// back to the main menu (or the online lobby), the same skirmish again, and
// saving the game's recording.
//
// The form computes no scores. Every title, column and value comes from the
// score record of the finished game (PostGameScores), which its source
// hands out when the screen opens and takes back when it closes, so each
// opening shows the game that just ended. The front end's source reads the
// game-rules library's score interface through the mod manager
// (ModPostGameScores.h); tests give a record of their own.
//
// "btn_mainMenu" and Escape (unless the message box is up) close the
// screen and open the main menu or the online lobby; "btnRestart" closes it
// and sets the last game up again; "btn_saveReplay" opens the load and save
// popup on the recorded games for saving. While a lobby exists and the
// screen is active the form listens to it: the game's statistics reaching
// the online service show "txtGamespyStats".
//
// The screen must exist before the form is made (the front end loads or
// creates it); the destructor unbinds its handlers and unloads it. Main
// thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/Loc/LocString.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/Lobby/Lobby.h"

// The finished game's scores as the summary reads them. A player is an
// integer id; tabs and columns are indexes from 0.
class PostGameScores {
public:
    // Column kinds.
    static constexpr int32_t kNumber = 0;
    static constexpr int32_t kText = 1;
    static constexpr int32_t kSecondText = 2;
    // Best rules: no highlight, the highest value is best; any other rule
    // means the lowest is.
    static constexpr int32_t kNoBest = 0;
    static constexpr int32_t kHighestBest = 1;
    static constexpr int32_t kLowestBest = 2;
    // The player result that marks a winner.
    static constexpr int32_t kWinner = 5;

    virtual ~PostGameScores() = default;

    virtual float GetGameTime() = 0; // seconds
    // May be empty.
    virtual void GetWinCondition(LocString& out) = 0;
    virtual int32_t GetPlayerCount() = 0;
    virtual int32_t GetPlayerAt(int32_t index) = 0;
    virtual int32_t GetPlayerResult(int32_t player) = 0;
    virtual void GetPlayerName(LocString& out, int32_t player) = 0;
    // True when a comes before b in the table.
    virtual bool GetPlayerOrder(int32_t a, int32_t b) = 0;
    virtual int32_t GetTabCount() = 0;
    virtual void GetTabTitle(LocString& out, int32_t tab) = 0;
    virtual bool HasColumn(int32_t tab, int32_t column) = 0;
    virtual void GetColumnTitle(LocString& out, int32_t tab, int32_t column) = 0;
    virtual int32_t GetColumnKind(int32_t tab, int32_t column) = 0;
    virtual int32_t GetBestRule(int32_t tab, int32_t column) = 0;
    virtual int32_t GetNumber(int32_t tab, int32_t column, int32_t player) = 0;
    virtual void GetText(LocString& out, int32_t tab, int32_t column, int32_t player) = 0;
    virtual void GetSecondText(LocString& out, int32_t tab, int32_t column, int32_t player) = 0;
};

// The local player's medals of the finished game: ids 4900002 to 4900033
// are bits 0 to 31 of the first mask, 4900034 to 4900038 bits 0 to 4 of
// the second.
struct PostGameMedals {
    std::array<uint32_t, 2> masks{};
};

// Where the summary takes its record from.
class PostGameSummarySource {
public:
    virtual ~PostGameSummarySource() = default;
    // The finished game's scores, owned by the source until ReleaseScores;
    // null when there are none (the tables then stay empty).
    virtual PostGameScores* GetScores() = 0;
    virtual void ReleaseScores() = 0;
    // The medal record; null when the application keeps none.
    virtual const PostGameMedals* GetMedals() = 0;
};

class PostGameSummaryForm final : public FrontEndForm, public Lobby::LobbyListener {
public:
    static constexpr const char* kScreenName = "PostGameSummaryScreen";
    static constexpr int32_t kTabs = 4;
    static constexpr int32_t kColumns = 7;
    static constexpr const char* kStatsRow = "statsRow";
    static constexpr const char* kMedalRow = "medalRow";
    // Localised texts.
    static constexpr uint32_t kGameTimeText = 23106; // %1% minutes, %2% seconds
    static constexpr uint32_t kNoWinConditionText = 23125;
    static constexpr uint32_t kMainMenuText = 23130;
    static constexpr uint32_t kMainMenuToolTip = 23137;
    static constexpr uint32_t kOnlineLobbyText = 23132;
    static constexpr uint32_t kOnlineLobbyToolTip = 23139;
    static constexpr uint32_t kFirstMedal = 4900002;
    static constexpr uint32_t kLastMedal = 4900038;

    // The front end's form, on the mod manager's scores
    // (MakeModPostGameSummarySource).
    PostGameSummaryForm();
    // The screen must exist; `source` must not be null.
    explicit PostGameSummaryForm(std::unique_ptr<PostGameSummarySource> source);
    // Leaves the lobby's listeners, unbinds the screen's handlers and
    // unloads it.
    ~PostGameSummaryForm() override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    // The medal's texture name: "art/ui/textures/medal_49000NN".
    static std::string MedalTexture(uint32_t medalId);
    // "%1% ... %2%" of the game time: whole minutes (not capped at 59) and
    // the remaining seconds, two digits each at least.
    static void SplitGameTime(float seconds, int32_t& minutes, int32_t& restSeconds);

    void SelectTab(int32_t index);
    int32_t GetSelectedTab() const { return m_tab; }

private:
    void Bind();
    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    void OnTabClicked(int32_t buttonIndex, bool checked);
    void FillScoreTable(int32_t tab);
    bool IsBestValue(int32_t tab, int32_t column, int32_t value);
    void FillMedals();
    void ShowWinConditionAndTime();
    void OnMainMenu();
    void OnRestart();
    void OnSaveReplay();
    void StopListening();

    std::unique_ptr<PostGameSummarySource> m_source;
    PostGameScores* m_scores = nullptr; // the source's, during an opening
    Lobby* m_listeningTo = nullptr;     // the application's, while active
    int32_t m_tab = 0;
    Plat::ComboKey m_escape;

    std::array<UI::RadioButton, kTabs> m_tabButtons;
    UI::CustomListBox m_stats;
    UI::CustomListBox m_medals;
    UI::TextLabel m_gamespyStats;
    UI::TextLabel m_winCondition;
    UI::TextLabel m_gameTime;
    UI::Button m_mainMenu;
    UI::Button m_saveReplay;
    UI::Button m_restart;

    // Parts of the row the table is writing (bound afresh per row).
    UI::TextLabel m_rowName;
    UI::ArtLabel m_rowWin;
    std::array<UI::TextLabel, kColumns> m_rowCells;
    std::array<UI::TextLabel, kColumns> m_rowBestCells;
    UI::ArtLabel m_medalIcon;
    UI::TextLabel m_medalDesc;
};
