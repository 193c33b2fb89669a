/*
 * Shows one player's statistics record, delivered by a lobby event, as a title and a list of label
 * and value rows. The constructor binds the widgets and handlers; activation registers the form
 * with the current lobby, and deactivation removes it. OnLobbyEvent picks out the statistics
 * answer and hands its record to Fill, which rebuilds the list. The lobby can be replaced while
 * the form is registered, so the remembered pointer is compared with the current lobby before it
 * is used.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayerStatsForm.h"

#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/Lobby/GameSpyPlayerStats.h"
#include "Src/Lobby/LobbyEvents.h"

namespace {

// The rows' label texts: favourite race, games, wins, win percentage, best
// value, draws.
constexpr uint32_t kPlayerStatsLabels[PlayerStatsForm::kRows] = {23151, 23152, 23159, 23153, 23154, 23155};

// The longest value, -2147483648, takes 11 characters plus the terminator, which leaves room in
// the buffer for four more.
std::u16string PlayerStatsNumber(int32_t value)
{
    char16_t buffer[16] = {};
    Localizer::ConvertNumber2Localized("%d", value, buffer);
    return buffer;
}

// Maps the record's internal race name to the display name by way of the race index. Without a
// race interface the row's value stays empty.
std::u16string PlayerStatsRaceName(const std::string& race)
{
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    if (races == nullptr) return {};
    LocString display;
    races->GetRaceDisplayName(races->FindRaceByName(race.c_str()), display);
    return display.text;
}

} // namespace

// Without the screen nothing is bound.
PlayerStatsForm::PlayerStatsForm()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_ok.Bind(screen, "btnOK");
    m_title.Bind(screen, "titlePlayerProfile");
    m_stats.Bind(screen, "listBoxStats");
    m_logo.Bind(screen, "artGameSpyLogo");
    // These two labels belong to the list's shared row object, not to one item. They are
    // registered once here, and Fill aims them at each new item in turn.
    if (UI::CustomListBoxItemOld* row = m_stats.GetOldCustomItem(); row != nullptr) {
        row->RegisterSubItemInternal("lblStatName", &m_rowName);
        row->RegisterSubItemInternal("lblStat", &m_rowValue);
    }
    m_logo.SetVisible(false);
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    m_ok.BindButtonClicked([this](const std::string&) { Close(); });
    m_stats.BindListBoxItemActivated([](int32_t) {});
}

PlayerStatsForm::~PlayerStatsForm()
{
    // The remembered pointer is only compared, and is used only if that lobby is still the current
    // one; a replaced lobby must not be touched.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UnbindAndUnloadScreen(kScreenName);
}

// The product is formed in 64 bits, since 30,000,000 wins * 100 would overflow int32_t. The
// division drops the fraction: 2 wins in 3 games give 66.
int32_t PlayerStatsForm::WinPercentage(int32_t wins, int32_t games)
{
    if (games <= 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(wins) * 100 / games);
}

void PlayerStatsForm::OnActivate(bool active)
{
    Lobby* lobby = GetMultiplayerLobby();
    if (!active) {
        // A lobby replaced meanwhile took its listeners with it.
        if (m_listeningTo != nullptr && m_listeningTo == lobby) m_listeningTo->RemoveListener(this);
        m_listeningTo = nullptr;
        return;
    }
    if (lobby == nullptr) return;
    lobby->AddListener(this);
    m_listeningTo = lobby;
}

// Key releases and other keys return false and leave the screen open.
bool PlayerStatsForm::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    Close();
    return true;
}

void PlayerStatsForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    // The cast below is valid only for this event code, so the test must stay ahead of it.
    if (event.GetCode() != LOE_PlayerCompleteStats) return;
    Fill(static_cast<const LobbyOutputEvent_PlayerCompleteStats&>(event).statistics);
}

void PlayerStatsForm::Fill(const GameSpyPlayerStats* stats)
{
    if (stats == nullptr) {
        Close();
        return;
    }
    m_title.SetText(stats->firstName);
    // The name is the service's text of another player: escaped for the log.
    dbTracef("FE -- Statistics of '%s': %d games, %d wins, %d draws", db::EscapeForLog(stats->firstName).c_str(),
             stats->games, stats->wins, stats->draws);
    // Old rows go first, so a second answer does not append to the previous player's figures.
    m_stats.DeleteAllItems();
    UI::CustomListBoxItemOld* row = m_stats.GetOldCustomItem();
    if (row == nullptr) return;
    // Same order as kPlayerStatsLabels, since one index picks both label and value; a new row
    // needs an entry in both and a higher kRows.
    const std::u16string values[kRows] = {
        PlayerStatsRaceName(stats->raceName), PlayerStatsNumber(stats->games),
        PlayerStatsNumber(stats->wins),       PlayerStatsNumber(WinPercentage(stats->wins, stats->games)),
        PlayerStatsNumber(stats->best),       PlayerStatsNumber(stats->draws),
    };
    for (int32_t i = 0; i < kRows; ++i) {
        // If the list cannot add a row, filling stops and the rows already added stay.
        const int32_t index = m_stats.AddItem(kStatsRow, false);
        if (index == UI::CustomListBox::LBI_Null) return;
        (void)m_stats.SetItemData(index, i);
        // Must precede the SetText calls: it selects the item that the shared labels write to, and
        // without it the new row's texts would not go to that item.
        row->SetItemIndex(index);
        m_rowName.SetText(Localizer::GetString(kPlayerStatsLabels[i]));
        m_rowValue.SetText(values[i]);
    }
}

void PlayerStatsForm::Close()
{
    DeactivateScreenByName(kScreenName);
}
