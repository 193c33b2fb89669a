/*
 * Lists the peers that lag in a match and passes the local player's votes on them to the tracker.
 * UpdateVisibility opens or closes the screen as the tracker answers, and each activation change
 * empties the list. The screen's update then runs OnUpdate, which walks the tracker's records and
 * adds, refreshes or removes a row for each peer. A row's buttons lead to OnVote. An index found
 * in m_rows is also used for the list box, so both must be changed together.
 */
#include "Src/GameObj/GUI/PlayerLagForm.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/GameObj/LagTracker.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cmath>
#include <utility>

namespace {

std::u16string LagNumberText(int32_t number)
{
    char16_t digits[16] = {};
    // A failed conversion gives an empty text, not whatever was left in the buffer.
    if (!Localizer::ConvertNumber2Localized("%d", number, digits)) digits[0] = 0;
    return digits;
}

// Counts the complaints with a non-zero vote, which is what OnVote sends for a kick; votes of 1, 0
// and 1 give 2.
int32_t KickVotes(const LagRecord& record)
{
    int32_t votes = 0;
    for (const LagComplaint& complaint : record.complaints) {
        if (complaint.vote != 0) ++votes;
    }
    return votes;
}

} // namespace

PlayerLagForm::PlayerLagForm(UI::Screen* screen, Hooks hooks) : m_screen(screen), m_hooks(std::move(hooks))
{
    m_btnHide.Bind(screen, "btnHide");
    m_list.Bind(screen, kListName);
    if (m_screen) {
        m_screen->BindUpdate([this](UI::Screen*, float, bool, bool) { OnUpdate(); });
        m_screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    }
    m_btnHide.BindButtonClicked([this](const std::string&) { OnHide(); });
}

PlayerLagForm::~PlayerLagForm()
{
    // The screen's handlers capture this, so they are unbound before the rows go; a screen already
    // unloaded is not touched.
    if (m_screen && UI::ScreenManager::i().IsLoaded(m_screen)) m_screen->UnbindAll();
    m_rows.clear();
}

// The name holds the row's present index, so it goes out of date once an earlier row is removed;
// ask for it again after each change.
std::string PlayerLagForm::RowWidgetName(uint64_t peer, const char* part) const
{
    const int32_t index = RowIndex(peer);
    if (index < 0 || part == nullptr) return {};
    return UI::CustomListBox::SubItemName(kListName, index, part);
}

void PlayerLagForm::UpdateVisibility()
{
    LagTracker* complaints = m_hooks.lagComplaints ? m_hooks.lagComplaints() : nullptr;
    if (complaints == nullptr) return;
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // The tracker is told whether the player has hidden the dialog, so that choice counts in its
    // answer. Comparing the answer with the screen's state makes the calls below happen only on a
    // change, not at each call.
    const bool show = complaints->ShouldShowLagDialog(m_hiddenByUser);
    const bool active = screens.IsScreenActive(kScreenName);
    if (show && !active) {
        dbTracef("GAME -- Player lag dialog opened");
        screens.ActivateScreen(kScreenName, 0);
    } else if (!show && active) {
        dbTracef("GAME -- Player lag dialog closed");
        screens.DeactivateScreen(kScreenName);
    }
}

void PlayerLagForm::OnHide()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    if (screens.IsScreenActive(kScreenName)) screens.DeactivateScreen(kScreenName);
    if (!m_hiddenByUser) dbTracef("GAME -- Player lag dialog hidden by the player");
    m_hiddenByUser = true;
}

void PlayerLagForm::OnActivate(bool active)
{
    (void)active;
    // Both opening and closing start from an empty list; OnUpdate fills it again from the records.
    DeleteAllRows();
}

void PlayerLagForm::OnUpdate()
{
    LagTracker* complaints = m_hooks.lagComplaints ? m_hooks.lagComplaints() : nullptr;
    if (complaints == nullptr || !(m_hooks.inMatch && m_hooks.inMatch())) return;
    const float threshold = LagTracker::kTotalLagThreshold;
    for (const LagRecord& record : complaints->GetRecords()) {
        // A peer is listed while it lags now or once its total has reached the threshold. One that
        // recovers below the threshold loses its row, while one at or above it stays even with a
        // current lag of 0.
        if (!(record.currentLag > 0.0f || threshold <= record.totalLag)) {
            RemoveRow(record.peerId);
            continue;
        }
        Row* found = FindRowToChange(record.peerId);
        Row& row = found ? *found : AddRow(record.peerId);
        const float remaining = std::max(threshold - record.totalLag, 0.0f);
        if (m_hooks.playerName) {
            // Without a name the row keeps the text it had, which is empty for a new row.
            if (const std::optional<std::u16string> name = m_hooks.playerName(record.peerId))
                row.lblPlayerName.SetText(*name);
        }
        if (remaining > 0.0f) {
            // Rounded up, so 2.3 seconds left reads 3 and 0.2 reads 1; the countdown does not show
            // 0 while time remains.
            const auto seconds = static_cast<int32_t>(std::ceil(remaining));
            row.lblWaiting.SetText(Localizer::FormatText(kWaitingText, LagNumberText(seconds)).text);
            row.lblWaiting.SetVisible(true);
        } else {
            row.lblVotes.SetText(Localizer::FormatText(kVotesText, LagNumberText(KickVotes(record))).text);
            row.lblVotes.SetVisible(true);
            if (!complaints->HasComplained(record.peerId)) {
                row.lblKickLag.SetVisible(true);
                row.btnYes.SetVisible(true);
                row.btnNo.SetVisible(true);
            }
        }
    }
}

void PlayerLagForm::OnVote(uint64_t peer, bool kick)
{
    LagTracker* complaints = m_hooks.lagComplaints ? m_hooks.lagComplaints() : nullptr;
    if (complaints == nullptr) return;
    // The whole id: the tracker sends the vote unless the local player has
    // voted on that peer already.
    const bool before = complaints->HasComplained(peer);
    complaints->Complain(peer, kick ? 1 : 0);
    // Traced only when this call turned the answer from no to yes, so further clicks on the same
    // peer add no line.
    if (!before && complaints->HasComplained(peer))
        dbTracef("GAME -- Player lag dialog: %s vote sent on peer %" PRIx64, kick ? "drop" : "keep", peer);
}

PlayerLagForm::Row* PlayerLagForm::FindRowToChange(uint64_t peer)
{
    for (const auto& row : m_rows) {
        if (row->peerId == peer) return row.get();
    }
    return nullptr;
}

const PlayerLagForm::Row* PlayerLagForm::FindRow(uint64_t peer) const
{
    return const_cast<PlayerLagForm*>(this)->FindRowToChange(peer);
}

int32_t PlayerLagForm::RowIndex(uint64_t peer) const
{
    // A linear search by the whole id; -1 tells the callers that the peer has no row.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->peerId == peer) return static_cast<int32_t>(i);
    }
    return -1;
}

PlayerLagForm::Row& PlayerLagForm::AddRow(uint64_t peer)
{
    // The item's data is the peer's low half, for whoever reads the list;
    // the form itself finds rows by the whole id.
    const int32_t index = m_list.AddItem(kRowTemplate, false);
    if (index != UI::CustomListBox::LBI_Null)
        m_list.SetItemData(index, static_cast<int32_t>(static_cast<uint32_t>(peer)));
    // The row is allocated on its own because its item keeps pointers to the proxies inside it;
    // growing m_rows moves the owning pointer, not the row.
    auto row = std::make_unique<Row>();
    row->peerId = peer;
    const std::pair<UI::WidgetProxy*, const char*> parts[] = {
        {&row->lblPlayerName, "lblPlayerName"}, {&row->lblWaiting, "lblWaiting"}, {&row->lblVotes, "lblVotes"},
        {&row->lblKickLag, "lblKickLag"},       {&row->btnYes, "btnYes"},         {&row->btnNo, "btnNo"},
    };
    for (const auto& [proxy, part] : parts) row->item.RegisterProxy(part, proxy);
    // The proxies reach the row's own widgets, laid out by the screen file;
    // the buttons' handlers can go on only once they are bound.
    if (index != UI::CustomListBox::LBI_Null) m_list.BindCustomItem(index, &row->item);
    // The handlers capture the peer's id, not the row or its index, so they stay right when
    // earlier rows are removed.
    row->btnYes.BindButtonClicked([this, peer](const std::string&) { OnVote(peer, true); });
    row->btnNo.BindButtonClicked([this, peer](const std::string&) { OnVote(peer, false); });
    // A row made again starts with its countdown, votes and buttons hidden.
    UI::WidgetProxy* const hidden[] = {&row->lblWaiting, &row->lblVotes, &row->lblKickLag, &row->btnYes, &row->btnNo};
    for (UI::WidgetProxy* proxy : hidden) proxy->SetVisible(false);
    row->lblPlayerName.SetText(u"");
    dbTracef("GAME -- Player lag dialog lists peer %" PRIx64, peer);
    m_rows.push_back(std::move(row));
    return *m_rows.back();
}

void PlayerLagForm::RemoveRow(uint64_t peer)
{
    const int32_t index = RowIndex(peer);
    // OnUpdate calls this at each update for peers that do not lag, most often without a row, so
    // an unknown peer is simply ignored.
    if (index < 0) return;
    // The row's widgets go with its item; the rows after it are renamed to
    // their new places, their proxies staying bound.
    m_list.DeleteItem(index);
    // Erased at the same index as the list item: with three rows, removing index 1 moves the last
    // one to index 1 in both.
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
}

void PlayerLagForm::DeleteAllRows()
{
    // As in RemoveRow, the list items go first, while the rows' proxies still exist.
    m_list.DeleteAllItems();
    m_rows.clear();
}
