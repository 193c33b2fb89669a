// The road from the server's instruction into the automatch match: the
// named host hosts, every other matched client joins, and each reports the
// outcome back.
#include <algorithm>
#include <string>
#include <vector>

#include "corvex/internal/core/AccountUtilities.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"
#include "corvex/internal/core/WorldwideStatsService.h"
#include "Engine/Win/Format.h"

namespace Corvex {

// Fills the list round-robin, so 2 teams of 3 give the teams 0, 1, 0, 1, 0, 1. It is the initial
// slotLayoutCallback, so OnHostAutomatch uses it until SetSlotLayoutCallback installs another. The
// match type plays no part here; the parameter is there because a layout callback receives it.
void DefaultSlotLayout(int32_t teamCount, int32_t teamSize, int32_t matchType, NetworkArray<SlotInfo>& slots)
{
    (void)matchType;
    // Cleared before the sizes are checked, so bad sizes leave the caller with an empty list
    // rather than its old slots.
    slots.Clear();
    // Both sizes need the test: -2 teams of -3 would multiply to 6 and the loop would build slots
    // from a negative team count.
    if (teamCount <= 0 || teamSize <= 0) return;
    for (int32_t i = 0; i < teamCount * teamSize; ++i) {
        SlotInfo slot;
        slot.Clear();
        slot.team = i % teamCount;
        slots.PushBack(slot);
    }
}

// Only the team decides. With two teams in the default layout, a player whose settings name team 1
// may take slots 1, 3 and 5, but not 0, 2 or 4. The base class's own test is not called from here.
bool AutomatchSlotBehavior::CanTakeSlot(const NetworkArray<SlotInfo>& slots, int32_t slotIndex,
                                        const SlotSettings& settings)
{
    // The range is checked before the list is indexed; on an empty list every index is refused.
    if (slotIndex < 0 || static_cast<uint32_t>(slotIndex) >= slots.Count()) return false;
    return slots[static_cast<uint32_t>(slotIndex)].team == settings.team;
}

WideString WorldwideAutomatchService::GetAutomatchPassword()
{
    const NarrowString text = AccountHelper::GetClientSetting(kAutomatchPasswordSetting, "");
    WideString password;
    text.ToWide(password);
    return password;
}

// Reads the password afresh on each call. Without one it returns -1 before the neighbours are
// reached, so no host job is started.
int32_t WorldwideAutomatchService::HostAutomatchMatch(const WideString& mapName, int64_t pollId, int32_t matchType,
                                                      const NarrowString& options,
                                                      const NetworkArray<SlotReservationInfo>& reservations,
                                                      const NetworkArray<SlotInfo>& slots, int64_t partySession)
{
    const WideString password = GetAutomatchPassword();
    if (password.IsEmpty()) {
        // Logs the name of the setting, not its value, which must stay out of the log.
        NetworkLog("AutomatchInternal - no automatch password configured (%s), not hosting", kAutomatchPasswordSetting);
        return -1;
    }
    // Each hosted match gets its own slot behavior, and its ownership goes along with the call.
    return Near().HostAutomatch(mapName, pollId, matchType, options, reservations, slots, password, partySession,
                                OwningPtr<SlotBehavior>(new AutomatchSlotBehavior()));
}

namespace {

// Returns a sorted copy, so two ID lists compare equal whatever order they arrived in: {7, 3}
// matches {3, 7}. Duplicates are kept, so {3, 3} differs from {3}.
std::vector<int64_t> AutomatchSortedIds(const NetworkArray<int64_t>& ids)
{
    std::vector<int64_t> out(ids.begin(), ids.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Writes the high 32 bits, then the low 32 bits, both unsigned: 4294967298 becomes [1:2] and -1
// becomes [4294967295:4294967295].
std::u16string AutomatchHalvesInDecimal(int64_t id)
{
    const uint64_t bits = static_cast<uint64_t>(id);
    return Win::FormatWide(u"[%u:%u]", static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits));
}

// The format may take one or two wide strings; with a single %ws the second argument is passed but
// not used. The result is a std::string, so it outlives the local buffer.
std::string AutomatchLeaveText(const char* format, const char16_t* first, const char16_t* second)
{
    char buffer[1024];
    Win::SNPrintf(buffer, sizeof buffer, format, first, second);
    return buffer;
}

} // namespace

// Checks the state step by step and changes the service's own search data only once all checks
// have passed. Returns true when this client is already the host or the host step has been called,
// and false when the instruction was not followed.
bool WorldwideAutomatchService::OnHostAutomatch(const NetworkArray<int64_t>& automatchPollIds, int32_t team,
                                                int32_t secondSetting, int32_t thirdSetting, const WideString& mapName,
                                                int64_t searchId, int32_t teamCount, int32_t teamSize)
{
    if (!Near().HasLocalStation(partySessionId)) {
        NetworkLog("WorldwideAutomatchService::OnHostAutomatch - unable to get local station information, giving up");
        return false;
    }
    NetworkLog("AutomatchInternal - Server told us to host searchID [%I64i]", searchId);
    // An instruction that arrives without a running process is answered with SendStopPolling, not
    // just dropped.
    if (automatchPollId == -1 || !isPolling) {
        NetworkLog("WorldwideAutomatchService::OnHostAutomatch - we are not automatching. We should not have "
                   "recieved this");
        SendStopPolling();
        return false;
    }
    const bool connecting = Near().IsHostingOrJoining();
    const bool connected = Near().IsConnected();
    const bool host = Near().IsHost();
    const bool disconnecting = Near().IsDisconnecting();
    // Tested ahead of the poll comparison, so a connect that is still under way is not torn down
    // by a repeated instruction.
    if (connecting) {
        NetworkLog("WorldwideAutomatchService::OnHostAutomatch - connect is already in progress, ignoring");
        return false;
    }
    if (disconnecting) {
        NetworkLog("WorldwideAutomatchService::OnHostAutomatch - in the middle of a disconnect, ignoring");
        return false;
    }
    const int64_t local = LocalProfileId();
    if (local == -1) {
        NetworkLog("WorldwideAutomatchService::OnHostAutomatch - unable to get the local profile, giving up");
        return false;
    }
    // A current match counts as the right one only if it was formed from the same set of polls. If
    // not, the client leaves it and returns false; hosting then needs another instruction after
    // the disconnect.
    if (connected && AutomatchSortedIds(automatchPollIds) != AutomatchSortedIds(automatchPolls)) {
        const std::string text = AutomatchLeaveText(
            host ? "AutomatchInternal - profileID=%ws, already in a game (mid=%ws) as the host.  Disconnecting now."
                 : "AutomatchInternal - profileID=%ws, already in a game (mid=%ws) but not the host.  Disconnecting "
                   "now.",
            FormatID64(local).c_str(), FormatID64(Near().GetSessionID()).c_str());
        Near().DisconnectWithReason(kAutomatchReasonWrongMatch, text.c_str());
        NetworkLog("WorldwideAutomatchService::OnHostAutomatch - disconnecting as we had the wrong AutomatchPolls");
        return false;
    }
    // Comes after the mismatch test, so a busy automatcher does not keep the client in a wrong
    // match.
    if (IsAutomatcherBusy(true)) {
        NetworkLog("WorldwideAutomatchService::OnHostAutomatch - automatcher is busy, ignoring");
        return false;
    }
    // A connected host that gets this far has matching polls, so a repeated instruction does not
    // host a second time.
    if (Near().IsHost()) {
        NetworkLog("WorldwideAutomatchService::OnHostAutomatch - already host, nothing to do");
        return true;
    }
    NetworkLog("WorldwideAutomatchService::OnHostAutomatch - host request validated, attempting");
    AutomatchRequestInfo request;
    // The match type and options come from the request found by the search ID. The lookup runs
    // before anything is stored, so a failure leaves matchedSearchId and automatchPolls as they
    // were.
    if (!GetRequestInfoBySearchID(searchId, request)) {
        NetworkLog("WorldwideAutomatchService::OnHostAutomatch - automatch request data not found! this should never "
                   "happen, fix it! matchedSearchID %I64i",
                   searchId);
        return false;
    }
    NetworkLog("WorldwideAutomatchService::OnHostAutomatch - trying to host matchtype %d", request.matchType);
    matchedSearchId = searchId;
    // The list is emptied before the new IDs are copied, so the caller must not pass
    // automatchPolls itself as the argument.
    automatchPolls.Clear();
    for (int64_t id : AutomatchSortedIds(automatchPollIds)) automatchPolls.PushBack(id);
    NetworkArray<SlotInfo> slots;
    slotLayoutCallback(teamCount, teamSize, request.matchType, slots);
    NetworkArray<SlotReservationInfo> reservations;
    SlotReservationInfo reservation;
    // Only the local player is reserved here, on the team the server named.
    reservation.profileID = local;
    reservation.team = team;
    reservation.setting = secondSetting;
    reservation.race = thirdSetting;
    reservation.statGroupID = -1;
    reservations.PushBack(reservation);
    HostAutomatchMatch(mapName, automatchPollId, request.matchType, request.options, reservations, slots,
                       partySessionId);
    return true;
}

// Returns true when the client is already in the right match or a join has been requested. False
// covers both refusals and waiting for the host; either way, joining takes a later instruction.
bool WorldwideAutomatchService::OnJoinAutomatch(int64_t hostProfileId, int64_t matchId, int32_t team,
                                                int32_t secondSetting, int32_t thirdSetting, const WideString& hostURL,
                                                int64_t searchId)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr || !manager->GetAccountService().IsLoggedIn()) {
        NetworkLog("AutomatchInternal - OnJoinAutomatch - we're no longer logged in");
        return false;
    }
    if (automatchPollId == -1 || !isPolling) {
        NetworkLog("AutomatchInternal - OnJoinAutomatch - we're not polling at the moment, we should not have "
                   "received this message");
        SendStopPolling();
        return false;
    }
    if (Near().IsHostingOrJoining()) {
        NetworkLog("AutomatchInternal - OnJoinAutomatch - connect is in progress, ignoring");
        return false;
    }
    if (Near().IsDisconnecting()) {
        NetworkLog("AutomatchInternal - OnJoinAutomatch - disconnect is in progress, ignoring");
        return false;
    }
    if (IsAutomatcherBusy(true)) {
        NetworkLog("AutomatchInternal - OnJoinAutomatch - automatcher is busy, ignoring");
        return false;
    }
    std::u16string url(hostURL.c_str(), hostURL.Length());
    NetworkLog("AutomatchInternal - OnJoinAutomatch - Server told us join mid=%ws, uid=%ws - host url=%ws",
               FormatID64(matchId).c_str(), FormatID64(hostProfileId).c_str(), url.c_str());
    // A zero ID means the host has no match to offer yet. Returning here leaves matchedSearchId
    // and any current match untouched.
    if (hostProfileId == 0 || matchId == 0) {
        NetworkLog("AutomatchInternal - OnJoinAutomatch - server told us match settings, waiting for host to finish "
                   "hosting");
        return false;
    }
    // Stored before the remaining checks, so it is kept even when the client first has to leave a
    // match or wait for the host.
    matchedSearchId = searchId;
    if (Near().IsConnected()) {
        MatchInfo match;
        Near().GetMatchInfo(match);
        // The match ID is compared first, then the host. Told to join match 50 hosted by 7, a
        // client in match 50 under host 9 leaves with reason 125, and one in match 51 leaves with
        // 126.
        if (match.advertisement.matchId == matchId) {
            if (match.advertisement.hostProfileId == hostProfileId) {
                NetworkLog("AutomatchInternal - OnJoinAutomatch - already in that game and host user is correct "
                           "nothing to do (hurray!)");
                return true;
            }
            const std::string text = AutomatchLeaveText(
                "AutomatchInternal - unexpected host %ws (should be hostProfileID=%ws), disconnecting",
                FormatID64(match.advertisement.hostProfileId).c_str(), FormatID64(hostProfileId).c_str());
            Near().DisconnectWithReason(kAutomatchReasonWrongHost, text.c_str());
            return false;
        }
        const std::string text =
            AutomatchLeaveText("AutomatchInternal - already in a game (mid=%ws), wrong one - disconnecting",
                               AutomatchHalvesInDecimal(match.advertisement.matchId).c_str(), u"");
        Near().DisconnectWithReason(kAutomatchReasonWrongMatch, text.c_str());
        return false;
    }
    // The URL serves only as a sign that the host has launched; it is not passed on to the join.
    // It is tested after the connected case, so a client already in the right match does not need
    // it.
    if (hostURL.IsEmpty()) {
        NetworkLog("AutomatchInternal - OnJoinAutomatch - waiting for host to launch.");
        return false;
    }
    NetworkLog("AutomatchInternal - join request validated, attempting");
    MatchAdvertisementInfo advertisement;
    advertisement.Reset();
    advertisement.matchId = matchId;
    advertisement.hostProfileId = hostProfileId;
    advertisement.name = WideString(u"AUTOMATCH");
    advertisement.passworded = true;
    // Kind 0 is the only one OnJoinComplete reports to the server; it ignores the rest.
    advertisement.kind = 0;
    advertisement.sessionType = 0;
    NetworkArray<SlotReservationInfo> reservations;
    SlotReservationInfo reservation;
    reservation.profileID = LocalProfileId();
    reservation.team = team;
    reservation.setting = secondSetting;
    reservation.race = thirdSetting;
    reservation.statGroupID = -1;
    reservations.PushBack(reservation);
    Near().JoinAutomatch(advertisement, reservations, GetAutomatchPassword(), partySessionId);
    return true;
}

// The outcome is recorded first, even when no report follows. A report needs a poll ID, active
// polling and no pending stop.
void WorldwideAutomatchService::OnHostComplete(bool succeeded)
{
    m_hostOutcomes.push_back(succeeded);
    if (automatchPollId == -1 || stopPollPending) {
        NetworkLog("WorldwideAutomatchService::OnHostComplete - automatcher is no longer active - stopPollPending %d "
                   "automatchPollID %I64u",
                   stopPollPending ? 1 : 0, static_cast<uint64_t>(automatchPollId));
        return;
    }
    if (!isPolling) {
        NetworkLog("WorldwideAutomatchService::OnHostComplete - we're not polling at the moment, ignoring");
        return;
    }
    // A failed host attempt is reported too, with -1 as its match ID; the session ID is read only
    // on success.
    int64_t matchId = -1;
    if (succeeded) {
        NetworkLog("WorldwideAutomatchService::OnHostComplete - reporting success (%d) code to server", 1);
        matchId = Near().GetSessionID();
    }
    SendUpdateStatus(matchId, succeeded);
}

// Every outcome is recorded, including those of matches that are not reported. Unlike
// OnHostComplete, a failure is sent with the advertisement's match ID, not -1.
void WorldwideAutomatchService::OnJoinComplete(const MatchAdvertisementInfo& advertisement, bool succeeded)
{
    joinsCompleted.emplace_back(advertisement.matchId, succeeded);
    if (advertisement.kind != 0) {
        NetworkLog("WorldwideAutomatchService::OnJoinComplete - match is not a online game - ignoring");
        return;
    }
    if (automatchPollId == -1 || stopPollPending) {
        NetworkLog("WorldwideAutomatchService::OnJoinComplete - automatcher is no longer active - ignoring");
        return;
    }
    if (!isPolling) {
        NetworkLog("WorldwideAutomatchService::OnJoinComplete - we're not polling at the moment, ignoring");
        return;
    }
    NetworkLog("WorldwideAutomatchService::OnJoinComplete - reporting success code to server");
    SendUpdateStatus(advertisement.matchId, succeeded);
}

} // namespace Corvex
