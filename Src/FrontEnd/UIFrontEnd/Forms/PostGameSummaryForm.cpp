/*
 * Shows a finished game's score table, medals, win condition and length, and leads on to the menu
 * or lobby, a restart or the saving of a replay. Bind connects widgets and handlers once. Opening
 * the screen fetches the scores, fills tabs and medals and joins the lobby's listeners; closing it
 * leaves the lobby and releases the scores. Picking a tab rebuilds the whole table. Each of the
 * two lists writes through one set of row widgets, which SetItemIndex must aim at a row before its
 * values are set.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/PostGameSummaryForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/LoadGamePopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/ModPostGameScores.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/LobbyEvents.h"

namespace {

// The position in the array is the tab's index, which Bind also stores in the button as custom
// data.
constexpr const char* kTabButtons[PostGameSummaryForm::kTabs] = {"btn_tab_1", "btn_tab_2", "btn_tab_3", "btn_tab_4"};
constexpr const char* kCells[PostGameSummaryForm::kColumns] = {
    "txt_column_1", "txt_column_2", "txt_column_3", "txt_column_4", "txt_column_5", "txt_column_6", "txt_column_7"};
// The second set of cells, one for each of kCells at the same index. A best value is shown in this
// cell and the plain one is hidden.
constexpr const char* kBestCells[PostGameSummaryForm::kColumns] = {"htxt_column_1", "htxt_column_2", "htxt_column_3",
                                                                   "htxt_column_4", "htxt_column_5", "htxt_column_6",
                                                                   "htxt_column_7"};
constexpr const char* kToolTipName = "tooltip";
constexpr const char* kMessageBoxScreen = "MessageBox";

// Numbers through the localisation library's conversion, in a buffer of the
// given size: a text that does not fit is left empty.
template <size_t N>
std::u16string SummaryNumber(const char* format, int32_t value)
{
    char16_t buffer[N] = {};
    Localizer::ConvertNumber2Localized(format, value, buffer);
    return buffer;
}

ApplicationServices* SummaryApp()
{
    return ApplicationServices::Instance();
}

Lobby* SummaryLobby()
{
    ApplicationServices* app = SummaryApp();
    return app != nullptr ? app->GetLobby() : nullptr;
}

// Without an application or game info the type is None, which counts as neither a skirmish nor a
// single-player game in the checks below.
GameType SummaryGameType()
{
    ApplicationServices* app = SummaryApp();
    const GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    return info != nullptr ? info->GetGameType() : GameType::None;
}

} // namespace

PostGameSummaryForm::PostGameSummaryForm() : PostGameSummaryForm(MakeModPostGameSummarySource()) {}

// The source is owned by the form and supplies both scores and medals. The screen must exist by
// now, since Bind is called just this once.
PostGameSummaryForm::PostGameSummaryForm(std::unique_ptr<PostGameSummarySource> source)
    : m_source(std::move(source)), m_escape(Plat::Input::GetComboKeyFromName("escape"))
{
    Bind();
}

PostGameSummaryForm::~PostGameSummaryForm()
{
    // A form destroyed while its screen is open has had no closing OnActivate, so the lobby and
    // the scores are let go here. The scores go back before the member that owns their source is
    // destroyed.
    StopListening();
    if (m_scores != nullptr && m_source != nullptr) m_source->ReleaseScores();
    m_scores = nullptr;
    UnbindAndUnloadScreen(kScreenName);
}

void PostGameSummaryForm::Bind()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    // Without the screen nothing is bound, and no handler of this form is set.
    if (screen == nullptr) return;
    for (int32_t i = 0; i < kTabs; ++i) {
        UI::RadioButton& tab = m_tabButtons[static_cast<size_t>(i)];
        tab.Bind(screen, kTabButtons[i]);
        tab.SetCustomData(i);
    }
    m_stats.Bind(screen, "lstBox_stats");
    m_medals.Bind(screen, "lstBox_medals");
    m_gamespyStats.Bind(screen, "txtGamespyStats");
    m_winCondition.Bind(screen, "lblWinCondition");
    m_gameTime.Bind(screen, "txt_gameTime");
    m_mainMenu.Bind(screen, "btn_mainMenu");
    m_saveReplay.Bind(screen, "btn_saveReplay");
    m_restart.Bind(screen, "btnRestart");

    // The members registered here stand for the sub-items of whichever row SetItemIndex last
    // chose, so FillScoreTable needs no widgets of its own for each player.
    if (UI::CustomListBoxItemOld* row = m_stats.GetOldCustomItem(); row != nullptr) {
        row->RegisterSubItemInternal("txt_playerName", &m_rowName);
        row->RegisterSubItemInternal("lblWin", &m_rowWin);
        for (int32_t c = 0; c < kColumns; ++c) {
            row->RegisterSubItemInternal(kCells[c], &m_rowCells[static_cast<size_t>(c)]);
            row->RegisterSubItemInternal(kBestCells[c], &m_rowBestCells[static_cast<size_t>(c)]);
        }
    }
    if (UI::CustomListBoxItemOld* row = m_medals.GetOldCustomItem(); row != nullptr) {
        row->RegisterSubItemInternal("lblMedalIcon", &m_medalIcon);
        row->RegisterSubItemInternal("lblMedalDesc", &m_medalDesc);
    }

    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    for (int32_t i = 0; i < kTabs; ++i) {
        // The index is captured by value, because the loop variable is gone by the time a button
        // is clicked.
        m_tabButtons[static_cast<size_t>(i)].BindRadioButtonClicked(
            [this, i](const std::string&, int32_t, bool checked) { OnTabClicked(i, checked); });
    }
    m_mainMenu.BindButtonClicked([this](const std::string&) { OnMainMenu(); });
    m_restart.BindButtonClicked([this](const std::string&) { OnRestart(); });
    m_saveReplay.BindButtonClicked([this](const std::string&) { OnSaveReplay(); });
}

void PostGameSummaryForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    // The label is hidden at each opening and appears once the lobby reports the upload; other
    // events are ignored.
    if (event.GetCode() == LOE_GameDataUploaded) m_gamespyStats.SetVisible(true);
}

// Builds the texture name from the last two digits of the id: 4900007 leaves 7, printed as 07,
// which gives "medal_4900007". The name repeats the id just for 4900000 to 4900099, as a larger
// remainder would print more than two digits.
std::string PostGameSummaryForm::MedalTexture(uint32_t medalId)
{
    char name[64] = {};
    std::snprintf(name, sizeof name, "art/ui/textures/medal_49000%02u", medalId - 4900000u);
    return name;
}

// Both comparisons are false for a value that is not a number, so it ends as 0 like a negative
// one. The upper limit keeps the conversion within int32_t, whose largest value is 2147483647; a
// longer time also gives 0.
void PostGameSummaryForm::SplitGameTime(float seconds, int32_t& minutes, int32_t& restSeconds)
{
    // Whole seconds: a length the rules report as a fraction, negative or
    // not a number shows as what it has completed.
    const int32_t whole = seconds > 0.0f && seconds < 2.0e9f ? static_cast<int32_t>(seconds) : 0;
    // For 125.7 seconds whole is 125, giving 2 minutes and 5 seconds. There are no hours: 3725
    // seconds give 62 minutes and 5 seconds.
    minutes = whole / 60;
    restSeconds = whole % 60;
}

void PostGameSummaryForm::OnActivate(bool active)
{
    if (!active) {
        StopListening();
        if (m_scores != nullptr) {
            // The pointer is cleared along with the release, so that the destructor does not
            // release the scores a second time.
            m_scores = nullptr;
            m_source->ReleaseScores();
        }
        return;
    }
    m_scores = m_source->GetScores();
    if (m_scores == nullptr) dbTracef("FE -- Post-game summary without scores");
    // Without scores there are no tabs, so all the tab buttons are hidden, yet the rest of the
    // screen is still filled in.
    const int32_t tabCount = m_scores != nullptr ? m_scores->GetTabCount() : 0;
    for (int32_t i = 0; i < kTabs; ++i) {
        UI::RadioButton& tab = m_tabButtons[static_cast<size_t>(i)];
        if (i < tabCount) {
            LocString title;
            m_scores->GetTabTitle(title, i);
            tab.SetText(title);
            tab.SetVisible(true);
        } else {
            tab.SetVisible(false);
        }
    }
    // Each opening starts on the first tab. This must follow GetScores, since the table is filled
    // from m_scores.
    SelectTab(0);
    FillMedals();

    m_gamespyStats.SetVisible(false);
    ApplicationServices* app = SummaryApp();
    const GameEndState* end = app != nullptr ? app->GetAppGameEndState() : nullptr;
    // A replay can be saved only if the game's end state reports a recording.
    m_saveReplay.SetEnabled(end != nullptr && end->IsRecordingAvailable());

    if (Lobby* lobby = SummaryLobby(); lobby != nullptr) {
        // The form joins before it sends the event, so that it already hears whatever the lobby
        // raises while handling it. The upload label was hidden earlier for the same reason:
        // hiding it afterwards could undo OnLobbyEvent.
        lobby->AddListener(this);
        m_listeningTo = lobby;
        lobby->HandleInputEvent(LobbyInputEvent_Back2FE());
    }
}

void PostGameSummaryForm::StopListening()
{
    if (m_listeningTo == nullptr) return;
    // The lobby the form joined, if it is still the application's: a lobby
    // replaced meanwhile took its listeners with it.
    if (SummaryLobby() == m_listeningTo) m_listeningTo->RemoveListener(this);
    // Forgotten in either case, so a second call, such as the destructor's after a normal closing,
    // does nothing.
    m_listeningTo = nullptr;
}

// Reports the event as consumed only when Escape leaves the summary; other input passes on.
bool PostGameSummaryForm::OnInput(const Plat::InputEvent& event)
{
    // Escape over the message box is the box's answer.
    if (!Plat::Input::IsComboKeyPressed(m_escape, event) || UI::ScreenManager::i().IsScreenActive(kMessageBoxScreen))
        return false;
    OnMainMenu();
    return true;
}

void PostGameSummaryForm::OnTabClicked(int32_t buttonIndex, bool checked)
{
    // A button that reports being switched off is ignored, so one change of tab fills the table
    // once.
    if (!checked) return;
    const int32_t index = m_tabButtons[static_cast<size_t>(buttonIndex)].GetCustomData();
    // The button's custom data must still be the index Bind gave it; otherwise the click is
    // dropped.
    if (index < 0 || index >= kTabs || index != buttonIndex) return;
    SelectTab(index);
}

void PostGameSummaryForm::SelectTab(int32_t index)
{
    if (index < 0 || index >= kTabs) return;
    m_tab = index;
    m_tabButtons[static_cast<size_t>(index)].SetChecked(true);
    FillScoreTable(index);

    m_saveReplay.SetVisible(true);
    m_mainMenu.SetVisible(true);
    // The same button leads to the lobby or the main menu, so its text and tooltip are chosen anew
    // with each tab.
    if (GSPeerSim::GetOnlineLobbyState() == GSPeerSim::kInOnlineLobby) {
        m_mainMenu.SetText(Localizer::GetString(kOnlineLobbyText));
        m_mainMenu.SetToolTip(kToolTipName, Localizer::GetString(kOnlineLobbyToolTip).text);
    } else {
        m_mainMenu.SetText(Localizer::GetString(kMainMenuText));
        m_mainMenu.SetToolTip(kToolTipName, Localizer::GetString(kMainMenuToolTip).text);
    }
    // Playing again is offered for skirmish games alone.
    m_restart.SetVisible(SummaryGameType() == GameType::Skirmish);
    ShowWinConditionAndTime();
}

void PostGameSummaryForm::ShowWinConditionAndTime()
{
    m_winCondition.SetVisible(true);
    // A single-player game keeps whatever text the label already has. For other types, missing
    // scores or an empty condition fall back to a fixed text.
    if (SummaryGameType() != GameType::SinglePlayer) {
        LocString condition;
        if (m_scores != nullptr) m_scores->GetWinCondition(condition);
        if (condition.empty()) condition = Localizer::GetString(kNoWinConditionText);
        m_winCondition.SetText(condition);
    }
    int32_t minutes = 0;
    int32_t seconds = 0;
    SplitGameTime(m_scores != nullptr ? m_scores->GetGameTime() : 0.0f, minutes, seconds);
    m_gameTime.SetVisible(true);
    m_gameTime.SetText(
        Localizer::FormatText(kGameTimeText, SummaryNumber<8>("%02d", minutes), SummaryNumber<8>("%02d", seconds)));
}

// A value is best when no player's value beats it, so ties all count: with 10, 10 and 7 under the
// highest rule both tens are marked. Every rule other than kNoBest and kHighestBest is read as
// lowest is best. The scores must not be null, which FillScoreTable has checked before calling.
bool PostGameSummaryForm::IsBestValue(int32_t tab, int32_t column, int32_t value)
{
    const int32_t rule = m_scores->GetBestRule(tab, column);
    if (rule == PostGameScores::kNoBest) return false;
    const int32_t count = m_scores->GetPlayerCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t other = m_scores->GetNumber(tab, column, m_scores->GetPlayerAt(i));
        if (rule == PostGameScores::kHighestBest ? other > value : other < value) return false;
    }
    return true;
}

void PostGameSummaryForm::FillScoreTable(int32_t tab)
{
    // The old rows go first, so even an early return below leaves no rows of another tab.
    m_stats.DeleteAllItems();
    UI::CustomListBoxItemOld* row = m_stats.GetOldCustomItem();
    if (row == nullptr) return;

    // The header: the columns' titles in the plain cells.
    const int32_t header = m_stats.AddItem(kStatsRow, false);
    if (header == UI::CustomListBox::LBI_Null) return;
    // From here on the shared row widgets write to the header row.
    row->SetItemIndex(header);
    m_rowName.SetText(std::u16string());
    m_rowWin.SetVisible(false);
    for (int32_t c = 0; c < kColumns; ++c) {
        LocString title;
        if (m_scores != nullptr && m_scores->HasColumn(tab, c)) m_scores->GetColumnTitle(title, tab, c);
        // A column this tab lacks gets an empty title, so the other columns keep their places.
        m_rowCells[static_cast<size_t>(c)].SetText(title);
        m_rowBestCells[static_cast<size_t>(c)].SetVisible(false);
    }
    // Without scores the table is just a header with empty titles.
    if (m_scores == nullptr) return;

    std::vector<int32_t> players;
    // A negative count is treated as no players.
    const int32_t count = std::max(m_scores->GetPlayerCount(), 0);
    for (int32_t i = 0; i < count; ++i) players.push_back(m_scores->GetPlayerAt(i));
    // Stable: players the rules do not order keep the interface's order.
    std::stable_sort(players.begin(), players.end(),
                     [this](int32_t a, int32_t b) { return m_scores->GetPlayerOrder(a, b); });

    for (const int32_t player : players) {
        const int32_t index = m_stats.AddItem(kStatsRow, false);
        if (index == UI::CustomListBox::LBI_Null) return;
        // Must come before the values are set, or they would land in the row filled before.
        row->SetItemIndex(index);
        LocString name;
        m_scores->GetPlayerName(name, player);
        m_rowName.SetText(name);
        m_rowWin.SetVisible(m_scores->GetPlayerResult(player) == PostGameScores::kWinner);
        for (int32_t c = 0; c < kColumns; ++c) {
            UI::TextLabel& cell = m_rowCells[static_cast<size_t>(c)];
            UI::TextLabel& best = m_rowBestCells[static_cast<size_t>(c)];
            // Both cells are put back to the plain state first; the number case below swaps them
            // for a best value.
            best.SetVisible(false);
            cell.SetVisible(true);
            if (!m_scores->HasColumn(tab, c)) {
                cell.SetText(std::u16string());
                continue;
            }
            LocString text;
            switch (m_scores->GetColumnKind(tab, c)) {
            case PostGameScores::kNumber: {
                const int32_t value = m_scores->GetNumber(tab, c, player);
                // Sixteen characters hold any int32_t, as the longest, -2147483648, takes eleven
                // and the terminator one.
                const std::u16string number = SummaryNumber<16>("%d", value);
                cell.SetText(number);
                best.SetText(number);
                if (IsBestValue(tab, c, value)) {
                    cell.SetVisible(false);
                    best.SetVisible(true);
                }
                // Goes straight to the next column; the SetText after the switch would replace the
                // number with the empty text.
                continue;
            }
            case PostGameScores::kText: m_scores->GetText(text, tab, c, player); break;
            case PostGameScores::kSecondText: m_scores->GetSecondText(text, tab, c, player); break;
            default: break;
            }
            cell.SetText(text);
        }
    }
}

void PostGameSummaryForm::FillMedals()
{
    const PostGameMedals* record = m_source->GetMedals();
    // No medal record hides the list, while a record without medals leaves it visible and empty.
    if (record == nullptr) {
        m_medals.SetVisible(false);
        return;
    }
    m_medals.SetVisible(true);
    m_medals.DeleteAllItems();
    UI::CustomListBoxItemOld* row = m_medals.GetOldCustomItem();
    if (row == nullptr) return;
    for (uint32_t id = kFirstMedal; id <= kLastMedal; ++id) {
        const uint32_t bit = id - kFirstMedal;
        // The medals are bits in 32-bit words, counted from kFirstMedal. The medal 37 places after
        // it is bit 5 of the second word, since 37 / 32 is 1 and 37 % 32 is 5.
        const uint32_t mask = record->masks[bit / 32];
        if ((mask & (1u << (bit % 32))) == 0) continue;
        const int32_t index = m_medals.AddItem(kMedalRow, false);
        if (index == UI::CustomListBox::LBI_Null) return;
        row->SetItemIndex(index);
        m_medalIcon.SetTexture(MedalTexture(id).c_str());
        m_medalIcon.SetVisible(true);
        // The medal's id is also the id of its localised text.
        m_medalDesc.SetText(Localizer::GetString(id));
    }
}

void PostGameSummaryForm::OnMainMenu()
{
    DeactivateScreenByName(kScreenName);
    ActivateMainMenuOrLobby();
}

void PostGameSummaryForm::OnRestart()
{
    DeactivateScreenByName(kScreenName);
    // The summary is closed before the restart is tried, so a failure has to open another screen.
    if (!PrepareRestartFromFrontEnd()) {
        // Nothing to play again: the player is not left on no screen.
        dbTracef("FE -- Post-game summary: the last game cannot be restarted");
        ActivateMainMenuOrLobby();
    }
}

void PostGameSummaryForm::OnSaveReplay()
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    auto* popup = frontEnd != nullptr ? frontEnd->GetFormAs<LoadSaveForm>() : nullptr;
    if (popup == nullptr) return;
    // The callback ignores its arguments and closes the popup whatever was answered. It captures
    // nothing, so it does not depend on this form still existing.
    popup->ShowSave(LoadSaveForm::Kind_Recorded,
                    [](int32_t, const std::string&) { DeactivateScreenByName(LoadSaveForm::kScreenName); });
}
