// Disconnects, kicks, peer removal and host migration of party sessions,
// and the null reports of matches left without an end-of-game report.
//
// A game disconnect travels as 1000 + the game's reason and a kick as
// 2000 + the game's reason; codes below 1000 are the client's own and the
// peer session's. Every removed player is announced to the local game
// (PartyRemovePlayerEvent) and, by the host, to the other stations with the
// next match-info broadcast.
#include <utility>

#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

namespace {

NetworkManagerInternal* DisconnectManager()
{
    return NetworkManagerInternal::InternalInstance();
}

// CONNECTING counts as up, so a disconnect that comes during a connect still takes the whole leave
// and drop path, and the wait for the drop lasts until neither state holds.
bool IsLinkUp(const WorldwidePartyService::PartyInternalInfo& session)
{
    if (!session.link) return false;
    const int32_t state = session.link->GetState();
    return state == PartySessionLink::STATE_CONNECTED || state == PartySessionLink::STATE_CONNECTING;
}

// A profile's record refreshed from the profile cache when the cache holds it.
ProfileInfo DisconnectCachedProfile(const ProfileInfo& profile)
{
    NetworkManagerInternal* manager = DisconnectManager();
    if (manager == nullptr || profile.profileId == -1) return profile;
    ProfileInfo cached;
    if (PeekProfileByID(manager->GetAccountService().GetProfileInfoByIDCache(), profile.profileId, cached) ==
        CacheEntry::kValid)
        return cached;
    return profile;
}

} // namespace

// Splits a removal code into a kind and the reason stored with it: 2005 gives Kicked with 5, 1007
// gives Disconnected with 7, 121 gives Internal with 121. An unlisted code such as 50 stays Other
// and keeps its number.
void ClassifyPeerRemoval(int32_t code, int32_t& kind, int32_t& reasonField)
{
    kind = RemovalKind_Other;
    reasonField = code;
    if (code == 109) kind = RemovalKind_Dropped;
    // The range takes in the codes this service raises itself: 118 from OnSignInChanged, and 121
    // and 122 from OnHostMigration.
    if (code == 1 || code == 2 || (code >= 116 && code <= 130)) kind = RemovalKind_Internal;
    // This test has to come before the one for 1000, which a kick code also passes: 2005 would
    // become a disconnect with reason 1005.
    if (code >= 2000) {
        kind = RemovalKind_Kicked;
        reasonField = code - 2000;
    } else if (code >= 1000) {
        kind = RemovalKind_Disconnected;
        reasonField = code - 1000;
    }
}

// Yields a kind alone, because Kick stores the code unreduced in its record. 2005 is Kicked, 115
// is Refused and 7 is Other.
int32_t ClassifyKick(int32_t code)
{
    if (code >= 2000) return RemovalKind_Kicked;
    return code == 115 ? RemovalKind_Refused : RemovalKind_Other;
}

PartyRemovePlayerEvent MakePartyRemovePlayerEvent(int64_t sessionId, const RemovePlayerInfo& record)
{
    PartyRemovePlayerEvent event(sessionId);
    event.info.player = record;
    event.peerId = static_cast<uint64_t>(record.value64);
    event.isLocal = record.byteValue != 0;
    event.profileId = record.profile.profileId;
    event.alias.assign(record.profile.alias.c_str(), record.profile.alias.Length());
    // Refused counts as a kick for the departure only; its kickReason stays 0 and its reasonCode
    // is the stored code, 115 from ClassifyKick.
    const bool kicked = record.enumeration == RemovalKind_Kicked || record.enumeration == RemovalKind_Refused;
    event.departure = kicked ? PartyRemovePlayerEvent::kKicked
                      : record.enumeration == RemovalKind_Internal || record.enumeration == RemovalKind_Dropped
                          ? PartyRemovePlayerEvent::kLost
                          : PartyRemovePlayerEvent::kLeft;
    // A kick's record keeps the raw code (2000 + reason); a peer removal's
    // record holds the game's reason alone.
    if (record.enumeration == RemovalKind_Kicked) {
        // Both forms end up the same: a stored 2005 and a stored 5 each give kickReason 5 and
        // reasonCode 2005.
        const bool raw = record.value32 >= 2000;
        event.kickReason = raw ? record.value32 - 2000 : record.value32;
        event.reasonCode = raw ? record.value32 : 2000 + record.value32;
    } else {
        event.kickReason = 0;
        event.reasonCode = record.enumeration == RemovalKind_Disconnected ? 1000 + record.value32 : record.value32;
    }
    return event;
}

// --- The game's and the service's disconnects ---

void WorldwidePartyService::Disconnect(int64_t sessionId, uint8_t reason, const char* text)
{
    // The int32_t argument picks the other overload. Reasons 0 to 255 become 1000 to 1255, clear
    // of the kick range.
    Disconnect(sessionId, int32_t(1000 + reason), text);
}

void WorldwidePartyService::Kick(int64_t sessionId, int64_t stationId, uint8_t reason, const char* text)
{
    Kick(sessionId, stationId, int32_t(2000 + reason), text);
}

// When a manager runs, this returns before the disconnect is done: a queued DisconnectAsync
// leaves, drops the link and removes the peers over several runs. Invitations are cancelled and a
// pending report is armed even for an unknown session.
void WorldwidePartyService::Disconnect(int64_t sessionId, int32_t reason, const char* text)
{
    if (text == nullptr) text = "";
    NetworkManagerInternal* manager = DisconnectManager();
    if (manager != nullptr) manager->GetInvitationService().CancelInvitationsOfGathering(sessionId);
    PartyInternalInfo* session = FindSession(sessionId);
    // Codes below 1000 do not end an offline match; the game's own codes do. The return comes
    // before the loop below, so an ignored disconnect arms no pending report.
    if (reason < 1000 && session != nullptr && session->matchInfo.advertisement.kind == MatchService_Offline) {
        NetworkLog("SessionID : %I64x - Ignoring Disconnect with reasonID %d - %s, because match is offline", sessionId,
                   reason, text);
        return;
    }
    for (PendingReport& report : pendingReports) {
        if (report.matchId != sessionId) continue;
        // 0 means "not armed": a clock that reads 0 still arms it.
        const auto now = static_cast<uint32_t>(GetTimeMS());
        // Despite its name the field holds the time of the disconnect; ExpirePendingReports
        // applies the delay when it compares.
        report.deadline = now != 0 ? now : 1;
        break;
    }
    if (session == nullptr) {
        NetworkLog("SessionID : %I64x - Disconnect called on unknown session", sessionId);
        return;
    }
    NetworkLog("SessionID : %I64x - Disconnect called with reasonID %d - %s", sessionId, reason, text);
    if (manager == nullptr) {
        // Nothing drives jobs without a manager: the peer session drops now.
        DisconnectSession(sessionId, reason, text);
        PeerRemoveAll(sessionId, reason, text);
        return;
    }
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new DisconnectAsync(*this, sessionId, reason, text)));
}

// The text may sit in a caller's local buffer, as in OnHostMigration, and the job runs after that
// call has returned, so m_text has to hold its own characters.
DisconnectAsync::DisconnectAsync(WorldwidePartyService& party, int64_t sessionId, int32_t reason, const char* text)
    : PartyDisconnectJob(sessionId), m_party(party), m_reason(reason), m_text(text != nullptr ? text : "")
{}

// Does one step per call: true asks for another run, false ends the job. The order is leave, wait
// for the leave job, drop the link, wait for the drop, remove the peers. The session is looked up
// on each run because it may have gone in between.
bool DisconnectAsync::Run()
{
    const int64_t sessionId = GetSessionID();
    WorldwidePartyService::PartyInternalInfo* session = m_party.FindSession(sessionId);
    switch (m_step) {
    case kStepLeave: return RunLeave();
    case kStepWaitForLeave:
        // Waits while the driver still holds the leave job. A LAN match starts none, so its link
        // is dropped on the first run of this step.
        if (m_leaveJobId != -1 && GetDriver() != nullptr && GetDriver()->JobExists(m_leaveJobId)) return true;
        m_party.DisconnectSession(sessionId, m_reason, m_text.c_str());
        m_step = kStepWaitForDrop;
        return true;
    case kStepWaitForDrop:
        if (session != nullptr && IsLinkUp(*session)) return true;
        m_party.PeerRemoveAll(sessionId, m_reason, m_text.c_str());
        return false;
    default: return false;
    }
}

// Until m_step is advanced at the end, a return of true leads to all of these checks being made
// again on the next run.
bool DisconnectAsync::RunLeave()
{
    const int64_t sessionId = GetSessionID();
    if (sessionId != -1 && GetDriver() != nullptr) {
        NetworkArray<AsyncJob*> jobs;
        GetDriver()->GetJobs(jobs, "DisconnectAsync", false);
        // The first disconnect of the session goes on; a later one ends.
        for (AsyncJob* job : jobs) {
            // Only jobs listed before this one count. With jobs A and B for one session, A meets
            // itself first and goes on, while B meets A and ends.
            if (job == this) break;
            const auto* other = dynamic_cast<const PartyDisconnectJob*>(job);
            if (other != nullptr && other->GetSessionID() == sessionId) {
                NetworkLog("Disconnect process already running");
                return false;
            }
        }
    }
    WorldwidePartyService::PartyInternalInfo* session = m_party.FindSession(sessionId);
    if (session == nullptr || !IsLinkUp(*session)) {
        NetworkLog("Disconnect process - nothing to do");
        if (session != nullptr) {
            NetworkLog("Session state is [%i], but party has sessionID[%I64x].",
                       session->link ? session->link->GetState() : int32_t(PartySessionLink::STATE_INVALID), sessionId);
            m_party.PeerRemoveAll(sessionId, m_reason, m_text.c_str());
        }
        return false;
    }
    NetworkManagerInternal* manager = DisconnectManager();
    // While the match is still being hosted or joined the job stays in this step, so the leave
    // starts only after that has ended.
    if (manager != nullptr && (manager->GetAdvertisementService().IsHostingMatch(sessionId, nullptr) ||
                               manager->GetAdvertisementService().IsJoiningMatch(sessionId, nullptr)))
        return true;
    if (m_party.IsHost(sessionId)) {
        m_party.SetJoinable(sessionId, false);
        m_party.SetVisible(sessionId, false);
    }
    if (session->matchInfo.advertisement.kind != MatchService_LAN)
        m_leaveJobId = m_party.LeaveSessionInternal(sessionId);
    m_step = kStepWaitForLeave;
    return true;
}

// --- The host's kick ---

void WorldwidePartyService::Kick(int64_t sessionId, int64_t stationId, int32_t reason, const char* text)
{
    if (text == nullptr) text = "";
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    if (!IsHost(sessionId)) {
        NetworkLog("Ignoring attempt by non-host to kick station %I64d", stationId);
        return;
    }
    const StationInfo* station = nullptr;
    for (const StationInfo& each : session->matchInfo.stations) {
        if (each.stationId == stationId) station = &each;
    }
    if (station == nullptr) {
        NetworkLog("Ignoring attempt to kick unknown station %I64d", stationId);
        return;
    }
    const int64_t localId = GetLocalStationID(sessionId);
    if (stationId == localId) {
        NetworkLog("Ignoring attempt to kick local station %I64d", stationId);
        return;
    }
    // A copy, since station points into the session's station list and the handlers run by
    // Dispatch may change or remove the session during the loop.
    const StationInfo kicked = *station;
    for (const PlayerInfo& player : kicked.players) {
        RemovePlayerInfo record;
        record.narrowText = kicked.narrowText;
        record.value64 = stationId;
        record.profile = DisconnectCachedProfile(player.profile);
        record.enumeration = ClassifyKick(reason);
        record.value32 = reason;
        record.secondNarrowText = text;
        record.byteValue = 0;
        // The record goes into two lists. This one is part of the match info; the session's own
        // list is what PeerRemove searches later, so that a kicked player is not announced again
        // when the peer drops.
        session->matchInfo.removedPlayers.PushBack(record);
        GetEventDispatcher().Dispatch(MakePartyRemovePlayerEvent(sessionId, record));
        // A handler may have ended the session, so the pointer is fetched again. If the session is
        // gone, no KickOut is sent either.
        session = FindSession(sessionId);
        if (session == nullptr) return;
        session->removedPlayers.PushBack(record);
    }
    // The code goes to the peer as the caller gave it: a game kick already
    // carries its 2000.
    if (session->link && stationId >= 0 && stationId <= 0xFF)
        session->link->KickOut(reason, text, static_cast<uint8_t>(stationId));
}

// --- The peer session's removals ---

void WorldwidePartyService::PeerRemove(int64_t sessionId, int64_t stationId, int32_t reason, const char* text)
{
    if (text == nullptr) text = "";
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    bool found = false;
    for (uint32_t i = 0; i < session->peers.Count(); ++i) {
        if (stationId < 0 || stationId > 0xFF || int64_t(session->peers[i].peerId) != stationId) continue;
        const PeerRecord gone = session->peers[i];
        session->peers.Erase(session->peers.begin() + i, session->peers.begin() + i + 1);
        OnPartyPeerRemove(sessionId, gone);
        found = true;
        break;
    }
    session = FindSession(sessionId);
    if (session == nullptr) return;
    if (!found) NetworkLog("peer %I64d not found in peer list, could be host migration or failed connect", stationId);
    bool hostRemains = false;
    // The departed peer is already off the list here. If it was the host, no host flag remains and
    // this station handles the removal itself, even as a guest; otherwise only the host goes on.
    for (const PeerRecord& peer : session->peers) hostRemains = hostRemains || peer.host != 0;
    // Another station hosts: it announces the removal.
    if (hostRemains && !IsHost(sessionId)) return;
    NetworkArray<StationInfo>& stations = session->matchInfo.stations;
    uint32_t index = 0;
    while (index < stations.Count() && stations[index].stationId != stationId) ++index;
    if (index == stations.Count()) {
        NetworkLog("station %I64d not found in station list, could be failed connect", stationId);
        return;
    }
    // The copy keeps the players for the loop below, while the station leaves the list before the
    // events go out, so handlers no longer find it there.
    const StationInfo removed = stations[index];
    stations.Erase(stations.begin() + index, stations.begin() + index + 1);
    UpdateSlotInfo(sessionId, nullptr);
    const int64_t localId = GetLocalStationID(sessionId);
    for (const PlayerInfo& player : removed.players) {
        session = FindSession(sessionId);
        if (session == nullptr) return;
        bool announced = false;
        for (const RemovePlayerInfo& earlier : session->removedPlayers)
            announced = announced || earlier.profile.profileId == player.profile.profileId;
        if (announced) continue;
        RemovePlayerInfo record;
        record.narrowText = removed.narrowText;
        record.value64 = stationId;
        record.profile = player.profile;
        // Unlike in Kick, the prefix is taken off before storing: 1007 is kept as Disconnected
        // with 7.
        ClassifyPeerRemoval(reason, record.enumeration, record.value32);
        record.secondNarrowText = text;
        record.byteValue = stationId == localId ? 1 : 0;
        NetworkLog("peerremove - peerIDRemoved=%ws, reasonID=%d, reason debug hint - %s",
                   player.profile.alias.c_str() != nullptr ? player.profile.alias.c_str() : u"", reason, text);
        session->matchInfo.removedPlayers.PushBack(record);
        GetEventDispatcher().Dispatch(MakePartyRemovePlayerEvent(sessionId, record));
    }
    MatchInfoChanged(sessionId);
}

// Empties the local session: ResetSession first, then one PeerRemove per peer, then
// DestroyMatchInfo. That order matters, as PeerRemove takes the players it announces from the
// match info.
void WorldwidePartyService::PeerRemoveAll(int64_t sessionId, int32_t reason, const char* text)
{
    NetworkLog("PeerRemoveAll - flushing local session peer data");
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    ResetSession(sessionId, "WorldwidePartyService::PeerRemoveAll");
    // Peer 0 is taken on each round because its removal moves the rest up: three peers take three
    // rounds. A removal may also end the session.
    while ((session = FindSession(sessionId)) != nullptr && !session->peers.IsEmpty()) {
        const uint32_t before = session->peers.Count();
        PeerRemove(sessionId, session->peers[0].peerId, reason, text);
        session = FindSession(sessionId);
        if (session != nullptr && session->peers.Count() == before) // never loop on a peer that stays
            session->peers.Erase(session->peers.begin(), session->peers.begin() + 1);
    }
    DestroyMatchInfo(sessionId);
}

// --- Host migration ---

void WorldwidePartyService::OnHostMigration(OwningPtr<PartySessionEvent> event)
{
    if (event) OnHostMigration(event->sessionId, *event);
}

// Follows a change of host. Events for a session that is unknown, not connected or disconnecting
// are dropped. Only the machine that became host rewrites the match info. The game hears of the
// migration last, and not at all if the new host's own station proves unusable.
void WorldwidePartyService::OnHostMigration(int64_t sessionId, const PartySessionEvent& event)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) {
        NetworkLog("WorldwidePartyService::OnHostMigration - [%I64d] Got a queued migration event for a nonexistent "
                   "session, ignoring",
                   sessionId);
        return;
    }
    if (!session->link || session->link->GetState() != PartySessionLink::STATE_CONNECTED) {
        NetworkLog("WorldwidePartyService::OnHostMigration - [%I64d] Got a queued migration event out of game, "
                   "ignoring",
                   sessionId);
        return;
    }
    if (IsDisconnecting(sessionId)) {
        NetworkLog("WorldwidePartyService::OnHostMigration - [%I64d] Got a queued migration event while "
                   "disconnecting, ignoring",
                   sessionId);
        return;
    }
    const int64_t localId = GetLocalStationID(sessionId);
    if (int64_t(event.previousPeerId) == localId)
        NetworkLog("WorldwidePartyService::OnHostMigration - [%I64d] Somebody is claiming we're no longer host, how "
                   "can this be",
                   sessionId);
    // The peer records follow the session's new host, so that a later
    // removal knows who announces it.
    for (PeerRecord& peer : session->peers) peer.host = peer.peerId == event.peerId ? 1 : 0;
    const int64_t newHostId = int64_t(event.peerId);
    PartyHostMigrationEvent::Info info;
    info.sessionID = sessionId;
    info.previousHostStationID = int64_t(event.previousPeerId);
    info.newHostStationID = newHostId;
    StationInfo newHost;
    const bool known = GetStation(sessionId, newHostId, newHost);
    if (session->link->IsLocalPeerHost()) {
        NetworkLog("WorldwidePartyService::OnHostMigration - [%I64d] Hosting has migrated to us, updating match info",
                   sessionId);
        char text[200];
        if (!known) {
            std::snprintf(text, sizeof text,
                          "WorldwidePartyService::OnHostMigration - [%lld] migration to unknown station %d, "
                          "disconnecting",
                          static_cast<long long>(sessionId), static_cast<int32_t>(newHostId));
            NetworkLog("%s", text);
            Disconnect(sessionId, int32_t(121), text);
            return;
        }
        // The host profile below is read from players[0], so an empty station must not get that
        // far. ClassifyPeerRemoval counts both 121 and 122 as Internal, which the game sees as
        // kLost.
        if (newHost.players.IsEmpty()) {
            std::snprintf(text, sizeof text,
                          "WorldwidePartyService::OnHostMigration - [%lld] no players on station %lld, disconnecting",
                          static_cast<long long>(sessionId), static_cast<long long>(newHostId));
            NetworkLog("%s", text);
            Disconnect(sessionId, int32_t(122), text);
            return;
        }
        session->matchInfo.advertisement.hostProfileId = newHost.players[0].profile.profileId;
        UpdateSlotInfo(sessionId, nullptr);
        MatchInfoChanged(sessionId);
        UpdateHost(session->matchInfo.advertisement.matchId);
    }
    // The result is set to 0 only with a known station; otherwise the event still goes out, with
    // the IDs but no station record.
    if (known) {
        info.result = 0;
        info.newHostStation = newHost;
    }
    PartyHostMigrationEvent migrated(info);
    migrated.newHostPeerId = static_cast<uint64_t>(newHostId);
    migrated.stationId = newHostId;
    GetEventDispatcher().Dispatch(migrated);
}

// Ends the sessions that are not yet disconnected. As 118 is below 1000, Disconnect ignores it for
// offline matches, and those go on.
void WorldwidePartyService::OnSignInChanged()
{
    // The IDs are collected first because, without a manager, Disconnect removes peers and match
    // info at once, which must not disturb the walk.
    NetworkArray<int64_t> ids;
    CollectSessionIDs(ids);
    for (int64_t id : ids) {
        if (!IsDisconnected(id)) Disconnect(id, int32_t(118), "WorldwidePartyService::OnSignInChanged");
    }
}

// --- Null reports ---

void WorldwidePartyService::ExpirePendingReports()
{
    const uint64_t now = GetTimeMS();
    // The subtraction below is unsigned; early on it would wrap to a huge value and make each
    // armed entry look overdue.
    if (now <= kNullReportDelayMS) return;
    const uint64_t due = now - kNullReportDelayMS;
    for (auto it = pendingReports.begin(); it != pendingReports.end();) {
        // The report removes its entry: the walk reads the next one first.
        const auto next = std::next(it);
        // A deadline of 0 marks an entry not yet armed by Disconnect. With now 500 ms past the
        // delay, due is 500: an entry armed at 400 is filed, and one armed at 500 waits for a
        // later call.
        if (it->deadline != 0 && it->deadline < due) {
            const int64_t matchId = it->matchId;
            NetworkLog("Match %I64d was left dangling without and end of game report, auto-filing a null report",
                       matchId);
            ReportMatchResults(matchId, NetworkArray<PlayerResult>());
        }
        it = next;
    }
}

} // namespace Corvex
