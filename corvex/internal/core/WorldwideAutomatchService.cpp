/*
 * Drives a party's search for a match from the first request to a completion event. StartPolling
 * or a leader's notification opens the process, and Process then advances it step by step: it
 * polls, follows the reply into hosting or joining, and readies up once connected. The stages
 * share isPolling, automatchPollId, stopPollPending and partySessionId, and their order of
 * clearing matters because several checks read them. Success, stop and error all end in
 * OnPollComplete, which posts the result. The party, match and advertisement services are reached
 * through Near(), so they can be replaced with SetNeighbours.
 */
#include "corvex/internal/core/WorldwideAutomatchService.h"

#include <algorithm>
#include <cstdarg>
#include <map>
#include <string>

#include "corvex/internal/core/AccountUtilities.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAutomatchJobs.h"
#include "corvex/internal/core/WorldwideGetSingleCacheEventAsyncT.h"
#include "corvex/internal/core/WorldwideStatsService.h"
#include "Engine/Win/Format.h"

namespace Corvex {
namespace {

NetworkManagerInternal* AutomatchManager()
{
    return NetworkManagerInternal::InternalInstance();
}

// The calendar time in seconds as the service stores it: the low 32 bits,
// zero-extended.
int64_t AutomatchNow()
{
    return static_cast<int64_t>(static_cast<uint32_t>(GetWallSeconds()));
}

// A stored time of 0 reads as very long ago, so after a Reset neither the first poll nor the first
// ready check has to wait.
int64_t AutomatchSecondsSince(int64_t stored)
{
    return AutomatchNow() - stored;
}

// "[%u:%u]": the high and low halves of the ID in decimal.
std::u16string AutomatchDecimalHalves(int64_t id)
{
    // Going through unsigned keeps the shift from spreading the sign: -1 gives 4294967295 for both
    // halves.
    const uint64_t bits = static_cast<uint64_t>(id);
    return Win::FormatWide(u"[%u:%u]", static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits));
}

// The texts a match is left with are formatted into 1,024 bytes.
std::string AutomatchReasonText(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    Win::VSNPrintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The text is copied into the returned string, so it outlives the buffer; callers keep that
    // string in a local while its c_str() is in use.
    return buffer;
}

// Answers the service's questions from the live manager. The manager is looked up again on each
// call and no pointer is kept, so without one the queries fall back to false, -1 or an empty
// record and the commands do nothing.
class ManagerAutomatchNeighbours final : public AutomatchNeighbours {
public:
    bool HasLocalStation(int64_t partySessionId) override
    {
        // The station's contents are dropped; only whether the lookup succeeds matters.
        StationInfo station;
        return Party() != nullptr && Party()->GetLocalStation(partySessionId, station);
    }
    bool IsPartyHost(int64_t partySessionId) const override
    {
        return Party() != nullptr && Party()->IsHost(partySessionId);
    }
    bool IsPartyJoinable(int64_t partySessionId) const override
    {
        return Party() != nullptr && Party()->IsJoinable(partySessionId);
    }
    void SetPartyJoinable(int64_t partySessionId, bool joinable) override
    {
        if (Party() != nullptr) Party()->SetJoinable(partySessionId, joinable);
    }
    void DisconnectParty(int64_t sessionId, int32_t reason, const char* text) override
    {
        // The reason is narrowed to one byte, so reason codes have to lie between 0 and 255.
        if (Party() != nullptr) Party()->Disconnect(sessionId, static_cast<uint8_t>(reason), text);
    }
    bool IsConnected() const override
    {
        // A session ID of -1 means there is no match, so the party service is not asked about it.
        const int64_t session = GetSessionID();
        return session != -1 && Party() != nullptr && Party()->IsConnected(session);
    }
    bool IsHostingOrJoining() const override
    {
        NetworkManagerInternal* manager = AutomatchManager();
        if (manager == nullptr) return false;
        return manager->GetAdvertisementService().IsHostInProgress() ||
               manager->GetAdvertisementService().IsJoinInProgress();
    }
    bool IsDisconnecting() const override { return Party() != nullptr && Party()->IsDisconnectingAny(); }
    bool IsHost() const override
    {
        const int64_t session = GetSessionID();
        return session != -1 && Party() != nullptr && Party()->IsHost(session);
    }
    // Idle needs all three to be false. A session that is still being set up or torn down is
    // neither connected nor idle, and Process waits it out before it reports a stop as complete.
    bool IsIdle() const override { return !IsConnected() && !IsHostingOrJoining() && !IsDisconnecting(); }
    int64_t GetSessionID() const override
    {
        NetworkManagerInternal* manager = AutomatchManager();
        return manager != nullptr ? manager->GetMatchService().GetSessionID() : -1;
    }
    uint64_t GetLocalPeerId() const override
    {
        // The automatch's own match, not the game's view of it: before the
        // match starts the game's match is the match layer's.
        NetworkManagerInternal* manager = AutomatchManager();
        return manager != nullptr ? manager->GetMatchService().GetLocalPeerId() : ~uint64_t{0};
    }
    bool GetMatchInfo(MatchInfo& out) const override
    {
        // Reset first, so that a failed lookup leaves an empty record and callers that ignore the
        // return value see no slots from an earlier match.
        out.Reset();
        const int64_t session = GetSessionID();
        return session != -1 && Party() != nullptr && Party()->GetMatchInfo(session, out);
    }
    // True once the player's station has reached the given change of the match: for change 7, a
    // station value of 6 is too old, while 7 or 8 will do. A player without a station has
    // acknowledged nothing.
    bool HasAcknowledged(int64_t profileId, int32_t changeNumber) const override
    {
        StationInfo station;
        const int64_t session = GetSessionID();
        return Party() != nullptr && Party()->GetStationOfPlayer(session, profileId, station) &&
               station.matchValue >= changeNumber;
    }
    void RequestSlotWithData(int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting,
                             int32_t thirdSetting, const NetworkArray<uint8_t>& data) override
    {
        if (Party() != nullptr)
            Party()->RequestSlot(GetSessionID(), profileId, slotIndex, team, secondSetting, thirdSetting, data);
    }
    void SetReady(int64_t profileId, bool ready) override
    {
        if (Party() != nullptr) Party()->SetPlayerReady(GetSessionID(), profileId, ready);
    }
    void DisconnectWithReason(int32_t reason, const char* text) override
    {
        // Invitations are withdrawn before the session is left. DisconnectParty alone does not do
        // this, which is why OnPollError makes both calls itself.
        CancelInvitationsOfType(1);
        DisconnectParty(GetSessionID(), reason, text);
    }
    void CancelInvitationsOfType(int32_t type) override
    {
        NetworkManagerInternal* manager = AutomatchManager();
        if (manager != nullptr) manager->GetInvitationService().CancelInvitationsOfType(type);
    }
    int32_t HostAutomatch(const WideString& mapName, int64_t automatchPollId, int32_t matchType,
                          const NarrowString& options, const NetworkArray<SlotReservationInfo>& reservations,
                          const NetworkArray<SlotInfo>& slots, const WideString& password, int64_t partySessionId,
                          OwningPtr<SlotBehavior> behavior) override
    {
        NetworkManagerInternal* manager = AutomatchManager();
        if (manager == nullptr) return -1;
        // The slot behavior is moved on, so the caller no longer owns it after this call; without
        // a manager it is destroyed with the parameter.
        return manager->GetAdvertisementService().HostAutomatch(mapName, automatchPollId, matchType, options,
                                                                reservations, slots, password, partySessionId,
                                                                std::move(behavior));
    }
    int32_t JoinAutomatch(const MatchAdvertisementInfo& advertisement,
                          const NetworkArray<SlotReservationInfo>& reservations, const WideString& password,
                          int64_t partySessionId) override
    {
        NetworkManagerInternal* manager = AutomatchManager();
        if (manager == nullptr) return -1;
        return manager->GetAdvertisementService().JoinAutomatch(password, advertisement, reservations, partySessionId);
    }
    void GetModDescription(VersionAndDataChecksums& out) const override
    {
        out.Reset();
        NetworkManagerInternal* manager = AutomatchManager();
        if (manager != nullptr) manager->GetAdvertisementService().GetOwnVersionAndDataChecksums(out);
    }

private:
    // Null when there is no manager, so each use tests the result before calling through it.
    static WorldwidePartyService* Party()
    {
        NetworkManagerInternal* manager = AutomatchManager();
        return manager != nullptr ? &manager->GetPartyService() : nullptr;
    }
};

} // namespace

std::unique_ptr<AutomatchNeighbours> MakeManagerAutomatchNeighbours()
{
    return std::make_unique<ManagerAutomatchNeighbours>();
}

// The neighbours exist before Reset runs, since Reset can reach them through OnPollError. The
// driver is kept by reference and used again in the destructor, so it has to outlive this service.
WorldwideAutomatchService::WorldwideAutomatchService(AsyncJobDriver& cacheDriver)
    : AsyncJob("AutomatchInternal"), m_cacheDriver(cacheDriver), m_neighbours(MakeManagerAutomatchNeighbours())
{
    NetworkLog("AutomatchInternal: Instantiating");
    Reset();
    m_resets = 0; // only the resets asked from outside are counted
    mapCache.SetAutomatchService(this);
    m_cacheDriver.AddJob(&mapCache, false);
}

WorldwideAutomatchService::~WorldwideAutomatchService()
{
    NetworkLog("AutomatchInternal: Fade to black");
    // The map cache is a member, so the driver must let go of it before it is destroyed.
    m_cacheDriver.RemoveJob(&mapCache);
}

void WorldwideAutomatchService::SetNeighbours(std::unique_ptr<AutomatchNeighbours> neighbours)
{
    // Null brings back the manager's neighbours, so m_neighbours is never left empty.
    m_neighbours = neighbours != nullptr ? std::move(neighbours) : MakeManagerAutomatchNeighbours();
}

bool WorldwideAutomatchService::Run()
{
    Process();
    return true;
}

// Returns -1 without a manager or a local profile. The same value marks "no host" in a reply, so
// compare the two only after ruling out -1.
int64_t WorldwideAutomatchService::LocalProfileId() const
{
    NetworkManagerInternal* manager = AutomatchManager();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountService().GetLocalProfile(local)) return -1;
    return local.profile.profileId;
}

void WorldwideAutomatchService::Dispatch(const Event& event)
{
    PostEvent(event);
}

bool WorldwideAutomatchService::IsBusy(const char* name, bool log) const
{
    NetworkManagerInternal* manager = AutomatchManager();
    if (manager == nullptr || !manager->GetAccountService().HasSelectedProfile()) return false;
    // While a reply is being followed, its job is passed along so that the driver can leave it
    // out. Otherwise the poll that brought the match would count as a reason to be busy.
    if (!manager->GetCallDriver().IsRunning(name, m_replyingJob)) return false;
    if (log) NetworkLog("WorldwideAutomatchService::IsBusy - Returning busy because we're running %s", name);
    return true;
}

// Holds Process back while one of the four calls is running or a match is being hosted or joined.
bool WorldwideAutomatchService::IsAutomatcherBusy(bool log) const
{
    NetworkManagerInternal* manager = AutomatchManager();
    if (manager == nullptr || !manager->GetAccountService().HasSelectedProfile()) return false;
    // These have to equal the names the job constructors pass to their base class; a job renamed
    // in only one place would no longer be noticed here.
    for (const char* name : {"StartPollingAsync", "StopPollingAsync", "AutomatchPollAsync", "UpdateStatusAsync"}) {
        if (IsBusy(name, log)) return true;
    }
    return Near().IsHostingOrJoining();
}

bool WorldwideAutomatchService::IsActive() const
{
    NetworkManagerInternal* manager = AutomatchManager();
    if (manager == nullptr || !manager->GetAccountService().HasSelectedProfile()) return false;
    // The poll ID alone is not enough: it is -1 until the start reply arrives, and again after a
    // stop notification while the process is still winding down.
    return automatchPollId != -1 || manager->GetCallDriver().IsRunning("StartPollingAsync") ||
           manager->GetCallDriver().IsRunning("AutomatchPollAsync") || isPolling;
}

// Depends on partySessionId, so callers must set it before asking and must ask before clearing it.
bool WorldwideAutomatchService::IsPartyLeader() const
{
    NetworkManagerInternal* manager = AutomatchManager();
    if (manager == nullptr || !manager->GetAccountService().HasSelectedProfile()) return false;
    return partySessionId != -1 && Near().IsPartyHost(partySessionId);
}

bool WorldwideAutomatchService::GetPollInfo(AutomatchPollEvent::Info& out) const
{
    out.Reset();
    out.result = -1;
    if (!IsActive() || pollInfo.searchInfos.IsEmpty()) return false;
    out = pollInfo;
    // Unsigned subtraction stays right when the 32-bit millisecond clock wraps: a start at
    // 4294967290 and a time of 10 give 16 ms.
    out.elapsedMS = static_cast<uint32_t>(GetTimeMS()) - pollStartTimeMS;
    return true;
}

// Checks that a search may begin, then queues the start call and marks the process as running. A
// true result only means the call was queued; success or failure of the start arrives later
// through OnStartAsync.
bool WorldwideAutomatchService::StartPolling(int64_t partySession, const NetworkArray<AutomatchRequestInfo>& searches)
{
    if (LocalProfileId() == -1) {
        NetworkLog("WorldwideAutomatchService::StartPolling, but disconnected");
        return false;
    }
    for (uint32_t i = 0; i < searches.Count(); ++i) {
        for (uint32_t j = 0; j < searches[i].raceInfos.Count(); ++j) {
            // One race info without a profile rejects the whole start, before any state has
            // changed.
            if (searches[i].raceInfos[j].profileId == -1) {
                NetworkLog("WorldwideAutomatchService::StartPolling - requests at %d, raceinfo at %d is invalid", i, j);
                return false;
            }
        }
    }
    if (isPolling) {
        NetworkLog("WorldwideAutomatchService::StartPolling - Automatch id=%d already polling",
                   static_cast<int32_t>(automatchPollId));
        return false;
    }
    if (automatchPollId != -1) {
        NetworkLog("WorldwideAutomatchService::StartPolling - Automatch id=%d already active",
                   static_cast<int32_t>(automatchPollId));
        return false;
    }
    if (Near().IsConnected()) {
        MatchInfo match;
        Near().GetMatchInfo(match);
        NetworkLog("AutomatchInternal - already in a game (mid=%ws) according to IsConnected, ignoring",
                   AutomatchDecimalHalves(match.advertisement.matchId).c_str());
        return false;
    }
    if (Near().IsHostingOrJoining()) {
        NetworkLog("WorldwideAutomatchService::StartPolling - already starting a game according to IsConnecting, "
                   "ignoring");
        return false;
    }
    if (Near().IsDisconnecting()) {
        NetworkLog("WorldwideAutomatchService::StartPolling - in the middle of a disconnect, ignoring");
        return false;
    }
    // Set before the check because IsPartyLeader reads this member, not the parameter.
    partySessionId = partySession;
    if (!IsPartyLeader()) {
        NetworkLog("WorldwideAutomatchService::StartPolling - Not the party leader, ignoring");
        return false;
    }
    // Kept beyond the call: UpdatePollInfoRequestInfo compares its count with the searches in
    // later replies.
    requests = searches;
    NetworkManagerInternal* manager = AutomatchManager();
    VersionAndDataChecksums build;
    Near().GetModDescription(build);
    HttpURLBuilder builder;
    BuildStartPollingRequest(requests, partySessionId, build, builder);
    // The manager is not null here, because LocalProfileId returned an ID above and can do so only
    // through a manager.
    manager->GetCallDriver().AddOwnedJob(
        OwningPtr<AsyncJob>(new WorldwideStartPollingAsync(*this, AutomatchPollEvent::Info(), builder, requests)));
    NetworkLog("WorldwideAutomatchService::StartPolling - queued CreateAutomatch");
    // Set before the reply is in, since OnStartAsync drops a reply that finds no running process.
    // The poll ID is still -1 now, and the running start job keeps Process from polling with it.
    isPolling = true;
    pollStartTimeMS = static_cast<uint32_t>(GetTimeMS());
    stopPollPending = false;
    Near().CancelInvitationsOfType(2);
    // Read before the next line closes the party; the other way round, OnPollComplete would
    // restore false every time.
    savedPartyJoinable = Near().IsPartyJoinable(partySessionId);
    Near().SetPartyJoinable(partySessionId, false);
    return true;
}

void WorldwideAutomatchService::OnStartAsync(AutomatchStartPollingEvent& event)
{
    if (!isPolling) return; // the process ended meanwhile
    if (event.info.result != 0) {
        // No stop call is sent, because a failed start leaves no poll to stop.
        OnPollError(event.info.result, false);
        NetworkLog("WorldwideAutomatchService::OnStartAsync - unable to start automatch (server failure?)");
        return;
    }
    automatchPollId = event.info.automatchPollId;
    pollInfo = event.info;
    Dispatch(event);
    NetworkLog("AutomatchInternal - started automatch id = %ws", FormatID64(automatchPollId).c_str());
}

// Hosts if the reply names the local player as host, otherwise joins the named host's match.
// Callers must have checked that hostProfileId is not -1.
void WorldwideAutomatchService::FollowInstruction(const AutomatchPollEvent::Info& reply, const AsyncJob* from)
{
    // The reply's own job is still on the driver while it is followed.
    const AsyncJob* previous = m_replyingJob;
    // The earlier value is put back at the end, so the exemption in IsBusy lasts only while this
    // reply is followed.
    m_replyingJob = from;
    if (reply.hostProfileId == LocalProfileId()) {
        OnHostAutomatch(reply.automatchPolls, reply.slotTeam, reply.slotSetting2, reply.slotSetting3, reply.mapName,
                        reply.matchedSearchId, reply.teamCount, reply.teamSize);
    } else {
        OnJoinAutomatch(reply.hostProfileId, reply.matchId, reply.slotTeam, reply.slotSetting2, reply.slotSetting3,
                        reply.hostURL, reply.matchedSearchId);
    }
    m_replyingJob = previous;
}

// One step of the process. Losing the profile resets everything; otherwise a running call blocks
// the step, a pending stop comes before all other work, a due poll comes next, and readying up
// happens only in a step without a poll.
void WorldwideAutomatchService::Process()
{
    NetworkManagerInternal* manager = AutomatchManager();
    if (manager == nullptr || !manager->GetAccountService().HasSelectedProfile()) {
        Reset();
        return;
    }
    const int64_t t1 = AutomatchSecondsSince(lastPollTime);
    const int64_t t2 = AutomatchSecondsSince(lastReadyCheckTime);
    if (IsAutomatcherBusy(false)) return;
    // A stop takes several steps. The leader first tells the server, and the successful reply
    // clears the poll ID, so the next step moves on to leaving the match. Once nothing is
    // connected or in transition, the process completes with result 2. Members skip the server
    // call.
    if (stopPollPending) {
        if (automatchPollId != -1 && IsPartyLeader()) {
            SendStopPolling();
            return;
        }
        if (Near().IsConnected()) {
            const std::string text = AutomatchReasonText("Got m_stopPollPending, disconnecting from matchID: %ws",
                                                         FormatID64(Near().GetSessionID()).c_str());
            Near().DisconnectWithReason(kAutomatchReasonStopped, text.c_str());
        }
        if (Near().IsIdle()) {
            stopPollPending = false;
            OnPollComplete(2);
        }
        return;
    }
    if (!isPolling) return;
    // Times are whole seconds, so a poll goes out 11 seconds after the last one, not at 10.
    // Members poll as well as the leader, with the ID from their notification.
    if (t1 > 10) {
        if (Near().IsHostingOrJoining() || Near().IsDisconnecting()) return;
        manager->GetCallDriver().AddOwnedJob(
            OwningPtr<AsyncJob>(new WorldwidePollAutomatchAsync(*this, automatchPollId)));
        lastPollTime = AutomatchNow();
        return;
    }
    if (Near().IsConnected()) ReadyUp(t2);
}

// Compares three counts over the match's slots. With four slots in state 0 and three players
// present, a ready local player steps back; with four present, the player sends its data and
// readies up; with all four ready, the process completes. Actions and the waiting log are spaced
// by t2, at least 4 seconds since the last one.
void WorldwideAutomatchService::ReadyUp(int64_t t2)
{
    MatchInfo match;
    Near().GetMatchInfo(match);
    const int64_t local = LocalProfileId();
    const bool host = Near().IsHost();
    uint32_t required = 0;
    uint32_t present = 0;
    uint32_t ready = 0;
    SlotInfo localSlot;
    int32_t localIndex = -1;
    const NetworkArray<SlotInfo>& slots = match.advertisement.slots;
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        const SlotInfo& slot = slots[i];
        if (slot.state == 0) ++required;
        if (!slot.IsOccupied()) continue;
        ++present;
        const int64_t occupant = slot.occupant.profileId;
        // The host counts a player as ready only when that player's station has caught up with the
        // current change number, so a flag set against an older state of the match does not start
        // the game. Others go by the flag alone.
        if (slot.boolFlag && (!host || Near().HasAcknowledged(occupant, match.changeNumber))) ++ready;
        if (occupant == local) {
            localSlot = slot;
            localIndex = static_cast<int32_t>(i);
        }
    }
    if (present < required) {
        if (localSlot.boolFlag && t2 >= 4) {
            NetworkLog("WorldwideAutomatchService::Process - Not enough players in the game, and I'm ready, thats not "
                       "right");
            // Withdraws readiness because a player has left or has not arrived; the local player
            // readies up again once the match is full.
            Near().SetReady(local, false);
            lastReadyCheckTime = AutomatchNow();
        }
        return;
    }
    if (!localSlot.boolFlag && t2 >= 4) {
        // The sizes are compared first, since std::equal with three iterators would read past the
        // end of a shorter blob.
        const bool sameData = localSlot.blob.Count() == slotSettingsData.Count() &&
                              std::equal(slotSettingsData.begin(), slotSettingsData.end(), localSlot.blob.begin());
        if (!sameData) {
            NetworkLog("WorldwideAutomatchService::Process - Got into game successfully, %u players present, got "
                       "correct slot settings - setting metadata",
                       present);
            // The slot's present team and settings are sent back as they are, so only the data
            // changes.
            Near().RequestSlotWithData(local, localIndex, localSlot.team, localSlot.value32, localSlot.rankCondition,
                                       slotSettingsData);
        } else {
            NetworkLog("WorldwideAutomatchService::Process - Got into game successfully, %u players present, got "
                       "correct slot settings - readying up",
                       present);
        }
        Near().SetReady(local, true);
        lastReadyCheckTime = AutomatchNow();
        return;
    }
    if (ready >= required) {
        // OnPollComplete does not clear the poll ID, and StartPolling refuses to run while one is
        // set, so it has to go here.
        automatchPollId = -1;
        OnPollComplete(0);
    } else if (t2 >= 4) {
        NetworkLog("WorldwideAutomatchService::Process - Waiting, only %u players ready", ready);
        lastReadyCheckTime = AutomatchNow();
    }
}

// Takes in a poll's reply in two parts. The first updates the stored info and posts the event, and
// runs only during a process; the second checks the reply against the current match and follows
// it, whether or not the process is still running.
void WorldwideAutomatchService::OnPollAsync(AutomatchPollEvent& event, const AsyncJob* from)
{
    const AutomatchPollEvent::Info& reply = event.info;
    if (isPolling) {
        if (reply.result != 0) {
            NetworkLog("AutomatchInternal - OnPollAsync failure, automatch id = %ws",
                       FormatID64(automatchPollId).c_str());
            OnPollError(reply.result, true);
        } else {
            UpdatePollInfoRequestInfo(reply);
            // reply refers to event.info and so reads the merged info from here on; the merge
            // changes only the request data, and the host fields used below stay the same.
            event.info = pollInfo;
            Dispatch(event);
        }
    }
    // No host in the reply while connected means the current match is not the one the server has
    // for this poll, so it is left.
    if (reply.hostProfileId == -1 && Near().IsConnected()) {
        MatchInfo match;
        const int64_t host = Near().GetMatchInfo(match) ? match.advertisement.hostProfileId : -1;
        const std::string text = AutomatchReasonText(
            "The automatch poll returned with a match without a host, even though we're in one hosted by %I64i", host);
        Near().DisconnectWithReason(kAutomatchReasonWrongMatch, text.c_str());
    }
    // Comes last so that pollInfo already holds this reply's searches when the matched one is
    // looked up.
    if (reply.hostProfileId != -1) FollowInstruction(reply, from);
}

// Carries the leader's request data over from the stored searches, as poll replies come without
// it. With searches 11 and 12 stored and only 12 in the reply, 12 keeps its request. pollInfo is
// then replaced whole, so 11 is dropped.
void WorldwideAutomatchService::UpdatePollInfoRequestInfo(const AutomatchPollEvent::Info& reply)
{
    AutomatchPollEvent::Info merged = reply;
    if (IsPartyLeader()) {
        // By search ID in every case: a reply that names the matched search
        // alone still hosts that search's request, not an empty one.
        uint32_t consumed = 0;
        for (AutomatchSearchInfo& search : merged.searchInfos) {
            for (const AutomatchSearchInfo& stored : pollInfo.searchInfos) {
                if (stored.searchId != search.searchId) continue;
                search.request = stored.request;
                ++consumed;
            }
        }
        // Mismatches are only logged and the merged info is used anyway. In the example above, two
        // requests against one search logs the size difference.
        if (requests.Count() != merged.searchInfos.Count()) {
            NetworkLog("UpdatePollInfoRequestInfo - requests size %d, search size %d mismatch?", requests.Count(),
                       merged.searchInfos.Count());
        } else if (consumed != requests.Count()) {
            NetworkLog("%s requests size %d, consumedCount %d mismatch?", "AutomatchInternal", requests.Count(),
                       consumed);
        }
    }
    pollInfo = merged;
}

// Returns false and leaves out untouched if no stored search has the ID.
bool WorldwideAutomatchService::GetRequestInfoBySearchID(int64_t searchId, AutomatchRequestInfo& out) const
{
    for (const AutomatchSearchInfo& search : pollInfo.searchInfos) {
        if (search.searchId != searchId) continue;
        out = search.request;
        // A member never had the leader's request data: the server's own
        // match type of the search stands in.
        if (out.matchType == -1) out.matchType = search.matchType;
        NetworkLog("GetRequestInfoBySearchID - matchType %d", out.matchType);
        return true;
    }
    return false;
}

// Only asks for the stop; Process carries it out. The request is refused for members, and also
// once the local player's slot is marked ready in a connected match, because the other players may
// already be counting on it.
void WorldwideAutomatchService::StopPolling()
{
    if (!isPolling) {
        NetworkLog("AutomatchInternal - Stop polling called while inactive");
        return;
    }
    if (!IsPartyLeader()) {
        NetworkLog("WorldwideAutomatchService::StopPolling - Not the party leader, ignoring StopPolling");
        return;
    }
    if (Near().IsConnected()) {
        const int64_t local = LocalProfileId();
        MatchInfo match;
        Near().GetMatchInfo(match);
        for (const SlotInfo& slot : match.advertisement.slots) {
            if (slot.occupant.profileId == local && slot.boolFlag) {
                NetworkLog("AutomatchInternal - StopPolling - unable to stop polling, negotiating game start");
                return;
            }
        }
        const std::string text = AutomatchReasonText("AutomatchInternal - StopPolling - stopping while connected by "
                                                     "user %ws",
                                                     FormatID64(local).c_str());
        Near().DisconnectWithReason(kAutomatchReasonStopped, text.c_str());
    }
    NetworkLog("AutomatchInternal - StopPolling() called, delisting ourselves, nobody find me anymore!");
    stopPollPending = true;
}

// The job remembers the poll ID as it is at this moment, for the comparison in OnStopPollingReply.
void WorldwideAutomatchService::SendStopPolling()
{
    NetworkManagerInternal* manager = AutomatchManager();
    if (manager == nullptr) return;
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new WorldwideStopPollingAsync(*this, automatchPollId)));
}

void WorldwideAutomatchService::OnStopPollingReply(const AutomatchStopPollingEvent::Info& info)
{
    // A late reply must not end a newer search: if the stop was sent for poll 7 and poll 8 is
    // current, nothing changes.
    if (info.result == 0 && info.automatchPollId == automatchPollId) automatchPollId = -1;
}

// Reports under the current poll ID, so it has to be called before that ID is cleared.
void WorldwideAutomatchService::SendUpdateStatus(int64_t matchId, bool succeeded)
{
    NetworkManagerInternal* manager = AutomatchManager();
    if (manager == nullptr) return;
    manager->GetCallDriver().AddOwnedJob(
        OwningPtr<AsyncJob>(new WorldwideAutomatchUpdateStatusAsync(*this, automatchPollId, matchId, succeeded)));
}

void WorldwideAutomatchService::OnUpdateStatusAsync(const AutomatchUpdateStatusEvent::Info& info)
{
    if (!isPolling || info.result == 0) return;
    NetworkLog("WorldwideAutomatchService::OnUpdateStatusAsync - failed to update status, aborting");
    // The failure ends the search with result 1, whatever code the server gave.
    OnPollError(1, true);
}

// Ends the process and posts the completion event. Result 0 is success and 2 a requested stop;
// other values are errors. Without a running process it only restores the party's joinability.
void WorldwideAutomatchService::OnPollComplete(int32_t result)
{
    // Has to precede the clearing of partySessionId below, without which IsPartyLeader would be
    // false and the party would stay closed.
    if (IsPartyLeader()) Near().SetPartyJoinable(partySessionId, savedPartyJoinable);
    if (!isPolling) return;
    AutomatchPollCompleteEvent event;
    event.info = pollInfo;
    event.info.result = result;
    // Cleared before the event is posted, so that a listener finds the process already over.
    isPolling = false;
    pollStartTimeMS = 0;
    partySessionId = -1;
    if (result == 0) {
        AutomatchRequestInfo request;
        GetRequestInfoBySearchID(matchedSearchId, request);
        NetworkLog("WorldwideAutomatchService::OnPollComplete - I am peer %u, ihost:%u, islocal:%u, option %s",
                   static_cast<uint32_t>(Near().GetLocalPeerId()), Near().IsHost() ? 1u : 0u, 1u,
                   request.options.c_str());
        // These checks use the match's session, not partySessionId, so they still work after it
        // was cleared. If the match was lost in the meantime, success is reported as result 1.
        if (Near().IsConnected()) {
            NetworkLog("WorldwideAutomatchService::OnPollComplete - All players in session and ready, automatch "
                       "process complete");
            MatchInfo match;
            Near().GetMatchInfo(match);
            event.info.mapName = match.advertisement.mapName;
        } else {
            NetworkLog("WorldwideAutomatchService::OnPollComplete - Not connected suppressing success, automatch "
                       "process complete");
            event.info.result = 1;
        }
    } else {
        NetworkLog("WorldwideAutomatchService::OnPollComplete - automatch process complete with result = %d", result);
    }
    Dispatch(event);
}

// Abandons the search: leaves the match if there is one, clears the poll and completes with the
// given result.
void WorldwideAutomatchService::OnPollError(int32_t result, bool sendStop)
{
    // Formatted first, while the poll ID is still there to be named.
    const std::string text =
        AutomatchReasonText("WorldwideAutomatchService::OnPollError. pollID=%ws", FormatID64(automatchPollId).c_str());
    Near().CancelInvitationsOfType(1);
    const int64_t session = Near().GetSessionID();
    if (session != -1) Near().DisconnectParty(session, kAutomatchReasonError, text.c_str());
    // Cleared before the stop call is sent, so that call's job carries -1 and its reply cannot
    // clear the ID of a later search.
    automatchPollId = -1;
    stopPollPending = false;
    if (sendStop) SendStopPolling();
    OnPollComplete(result);
}

void WorldwideAutomatchService::Reset()
{
    ++m_resets;
    // A running search is ended properly first, with its completion event, since OnPollError and
    // OnPollComplete still need the fields that are cleared below.
    if (isPolling) OnPollError(1, true);
    partySessionId = -1;
    automatchPollId = -1;
    isPolling = false;
    pollStartTimeMS = 0;
    stopPollPending = false;
    lastPollTime = 0;
    lastReadyCheckTime = 0;
    savedPartyJoinable = false;
    matchedSearchId = -1;
    automatchPolls.Clear();
    pollInfo.Reset();
    pollInfo.result = -1;
}

// Ends the process as a success if the game starts before ReadyUp has seen enough ready players.
// The start is counted even when no search is running.
void WorldwideAutomatchService::OnStartComplete()
{
    ++startsCompleted;
    NetworkLog("WorldwideAutomatchService::OnStartComplete - detected successful game start");
    if (!isPolling) return;
    NetworkLog("WorldwideAutomatchService::OnStartComplete - forcing pollcomplete event");
    automatchPollId = -1;
    OnPollComplete(0);
}

void WorldwideAutomatchService::OnStartPollingNotification(int64_t pollId, int64_t partySession)
{
    // The leader knows already: it asked.
    const int64_t previous = partySessionId;
    // Swapped in briefly so that IsPartyLeader judges the party in the notification, then put back
    // so that an ignored notification changes nothing.
    partySessionId = partySession;
    const bool leader = IsPartyLeader();
    partySessionId = previous;
    // Leading the party already stored here is also a reason to ignore it, so a leader's own
    // search is not overwritten.
    if (leader || (partySessionId != -1 && IsPartyLeader())) return;
    stopPollPending = false;
    isPolling = true;
    pollStartTimeMS = static_cast<uint32_t>(GetTimeMS());
    automatchPollId = pollId;
    partySessionId = partySession;
    AutomatchStartPollingEvent event;
    event.info.result = 0;
    event.info.automatchPollId = pollId;
    Dispatch(event);
}

void WorldwideAutomatchService::OnStopPollingNotification()
{
    if (!isPolling) return;
    // With the ID gone, Process skips the stop call and goes straight to leaving the match and
    // completing with result 2.
    automatchPollId = -1;
    stopPollPending = true;
}

void WorldwideAutomatchService::OnDestroyPartyNotification(int64_t partyId)
{
    NetworkLog("OnDestroyPartyNotification - partyID = %ws, prevID = %ws", FormatID64(partyId).c_str(),
               FormatID64(partySessionId).c_str());
    if (partyId != partySessionId) return;
    // Cleared before Reset so that IsPartyLeader is false and OnPollComplete does not try to
    // reopen a party that is gone. If a search was running, its completion event is posted before
    // the destroy event.
    partySessionId = -1;
    Reset();
    AutomatchDestroyPartyEvent event;
    event.info.result = 0;
    Dispatch(event);
}

// Fills the caller's array and returns the same array. It is empty as long as the cache has no
// entry under key 0, the only key used here.
NetworkArray<AutomatchMap>& WorldwideAutomatchService::GetMaps(NetworkArray<AutomatchMap>& maps)
{
    maps.Clear();
    auto* entry = static_cast<AutomatchMapCache::Entry*>(mapCache.GetEntry(0));
    if (entry != nullptr) maps = entry->info.maps;
    return maps;
}

// Null restores the default layout. The return value is the argument itself, so it is null in that
// case and not the callback now in use.
SlotLayoutCallback WorldwideAutomatchService::SetSlotLayoutCallback(SlotLayoutCallback callback)
{
    slotLayoutCallback = callback != nullptr ? callback : &DefaultSlotLayout;
    return callback;
}

// Builds the job but does not start it: the caller receives it in out and has to put it on a
// driver. The keys move into the job, which keeps a reference to mapCache and so must not outlive
// this service.
OwningPtr<AsyncJob>& WorldwideAutomatchService::CreateMapFetchJob(OwningPtr<AsyncJob>& out, OwningPtr<CacheKeyMap> keys)
{
    HttpURLBuilder request;
    request.SetPath(kAutomatchGetMapsPath);
    out = OwningPtr<AsyncJob>(
        new WorldwideGetSingleCacheEventAsyncT<AutomatchMapCache, WorldwideCallContext::kGuardProfile>(
            request, mapCache, std::move(keys)));
    return out;
}

} // namespace Corvex
