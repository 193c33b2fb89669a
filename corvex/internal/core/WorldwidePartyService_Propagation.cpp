// The host's commit of match-info changes and their broadcast, and the
// stations' evaluation of a received match info.
//
// Only the host edits a session's match info. Each commit raises its
// change number; the broadcast step sends the whole match info to the
// other stations at most once per 125 ms (changes in between travel
// together) and announces it to the local game; the other stations apply
// what they receive (the match messages' kind 0) and announce it through
// the same step.
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/MatchMessages.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {
namespace {

NetworkManagerInternal* ManagerForPropagation()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// A link still connecting counts as up, so changes made while the connection is being built are
// sent and compared too. A session without a link is down.
bool IsPeerSessionUp(WorldwidePartyService::PartyInternalInfo& session)
{
    if (!session.link) return false;
    const int32_t state = session.link->GetState();
    return state == PartySessionLink::STATE_CONNECTED || state == PartySessionLink::STATE_CONNECTING;
}

// 0 unknown, 0xFFFF unreachable, anything else a measured time.
int32_t PingClass(int16_t ping)
{
    // Seen as unsigned, so that the stored -1 is recognised as 0xFFFF: 0 gives 0, -1 gives 1 and
    // 45 gives 2.
    const auto value = static_cast<uint16_t>(ping);
    return value == 0 ? 0 : (value == 0xFFFF ? 1 : 2);
}

bool HeldSlot(const MatchInfo& match, int64_t profileId)
{
    // Without this test, -1 would match any slot whose occupant is nobody.
    if (profileId == -1) return false;
    for (const SlotInfo& slot : match.advertisement.slots) {
        if (slot.occupant.profileId == profileId) return true;
    }
    return false;
}

} // namespace

// Commits an edit the caller has already made to the match info. Nothing is sent from here:
// raising the change number is the signal, and BroadcastStep later compares it with the last
// number it handled. With 4 handled and three commits in quick succession, the number is 7 and one
// broadcast carries all three. On a station that is not the host it does nothing.
void WorldwidePartyService::MatchInfoChanged(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsHost(sessionId)) return;
    // Runs before the number is raised and the session data is packed, so the fresh pings belong
    // to this change.
    RefreshSlotPings(sessionId);
    MatchInfo& match = session->matchInfo;
    ++match.changeNumber;
    // While the session is visible on the LAN, the data its link carries is rebuilt with each
    // commit. If UpdateAdvertisementInfo fails, the link keeps the bytes it had.
    if (session->link && session->link->IsLANVisible() &&
        session->link->GetState() == PartySessionLink::STATE_CONNECTED) {
        if (NetworkManagerInternal* manager = ManagerForPropagation()) {
            NetworkArray<uint8_t> bytes;
            if (manager->GetAdvertisementService().UpdateAdvertisementInfo(bytes, match))
                session->link->SetSessionData(bytes);
        }
    }
    const int64_t hostId = session->link ? session->link->GetHostPeerID() : 0;
    for (StationInfo& station : match.stations) {
        station.firstFlag = station.stationId == hostId ? 1 : 0;
        if (station.stationId == hostId) {
            // The host gets no acknowledgement from itself, as the receive path refuses its own
            // messages, so its entry is brought up to date here. The other entries move on in
            // OnMatchInfoAck.
            station.matchValue = match.changeNumber;
            break;
        }
    }
}

// Copies the advertisement service's cached pings into the slots. The result tells whether some
// ping changed its class, not whether a value changed: 40 to 60 is no change of class, 0 to 60 is
// one.
bool WorldwidePartyService::RefreshSlotPings(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    NetworkManagerInternal* manager = ManagerForPropagation();
    bool classChanged = false;
    for (SlotInfo& slot : session->matchInfo.advertisement.slots) {
        const int64_t profileId = slot.occupant.profileId;
        int16_t ping = 0;
        // Empty slots, this machine's own players and players without a cached ping all count as
        // not cached, and their values are cleared so that no ping of a former occupant remains.
        const bool cached = profileId != -1 && manager != nullptr &&
                            !manager->GetAccountService().IsLocalProfileID(profileId) &&
                            manager->GetAdvertisementService().GetCachedPing(profileId, ping);
        if (!cached) {
            slot.firstValue16 = 0;
            slot.lastValue16 = 0;
            slot.flag = 0;
            continue;
        }
        // The comparison has to come before the assignment below, which overwrites the old value.
        if (PingClass(slot.firstValue16) != PingClass(ping)) classChanged = true;
        slot.firstValue16 = ping;
    }
    if (classChanged && manager != nullptr) {
        ProfileInfoByIDCache& profiles = manager->GetAccountService().GetProfileInfoByIDCache();
        for (SlotInfo& slot : session->matchInfo.advertisement.slots) {
            ProfileInfo cached;
            // Only a valid cache entry replaces the occupant; otherwise the slot keeps the profile
            // it has.
            if (slot.IsOccupied() && PeekProfileByID(profiles, slot.occupant.profileId, cached) == CacheEntry::kValid)
                slot.occupant = cached;
        }
    }
    return classChanged;
}

// False means only that the spacing has not yet passed and the caller must try again. True also
// covers the cases with nothing to send: not the host, no session, no live link or no stations.
bool WorldwidePartyService::SendMatchInfoChange(int64_t sessionId)
{
    if (!IsHost(sessionId)) return true;
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsPeerSessionUp(*session) || session->matchInfo.stations.IsEmpty()) return true;
    const auto now = static_cast<uint32_t>(GetTimeMS());
    // The unsigned difference stays right when the clock wraps: from 4294967290 to 10 it gives 16.
    if (now - session->lastMatchInfoSendTime < kMatchInfoSendSpacingMS) return false;
    session->lastMatchInfoSendTime = now;
    NetworkLog("Sending matchinfo change #%d", session->matchInfo.changeNumber);
    MatchMessage message;
    message.WriteMatchInfo(session->matchInfo);
    Broadcast(*session, message.data);
    // Removed players travel once, with this broadcast.
    session->matchInfo.removedPlayers.Clear();
    return true;
}

// Handles the changes since the last step. A send that is held back returns before
// lastBroadcastChange moves, so the change is still pending at the next call.
void WorldwidePartyService::BroadcastStep(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || session->lastBroadcastChange >= session->matchInfo.changeNumber) return;
    if (!SendMatchInfoChange(sessionId)) return;
    session->lastBroadcastChange = session->matchInfo.changeNumber;
    // Only the host compares here; the other stations did so in OnMatchInfoToPlayer, and a second
    // run would go over the same change twice.
    if (IsHost(sessionId)) CompareMatchInfo(sessionId, session->previousMatchInfo);
    session = FindSession(sessionId);
    if (session == nullptr) return;
    PartyMatchInfoUpdatedEvent::Info info;
    info.result = 0;
    info.sessionID = sessionId;
    info.previousMatchInfo = session->previousMatchInfo;
    info.matchInfo = session->matchInfo;
    // Moved forward before the event goes out, so a listener that commits a new change or calls
    // back in finds this one already closed. The session is not used after the dispatch.
    session->previousMatchInfo = session->matchInfo;
    GetEventDispatcher().Dispatch(PartyMatchInfoUpdatedEvent(info));
}

// Turns the difference between two match infos into events. The other stations learn of added and
// removed players here; the check for the start of the match is made on the host as well.
void WorldwidePartyService::CompareMatchInfo(int64_t sessionId, const MatchInfo& previous)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsPeerSessionUp(*session)) return;
    MatchInfo& match = session->matchInfo;
    if (!IsHost(sessionId)) {
        const int64_t hostId = session->link->GetHostPeerID();
        const int64_t localId = session->link->GetLocalPeerID();
        // The index is set again from the slot's place in the list, whatever value arrived with
        // it.
        for (uint32_t i = 0; i < match.advertisement.slots.Count(); ++i) {
            match.advertisement.slots[i].slotIndex = static_cast<int32_t>(i);
        }
        NetworkArray<PlayerInfo> added;
        for (StationInfo& station : match.stations) {
            station.firstFlag = station.stationId == hostId ? 1 : 0;
            station.secondFlag = station.stationId == localId ? 1 : 0;
            for (const PlayerInfo& player : station.players) {
                for (SlotInfo& slot : match.advertisement.slots) {
                    if (slot.occupant.profileId != player.profile.profileId) continue;
                    slot.trailingValue64 = player.value64;
                    slot.trailingValue32 = player.value32;
                }
                // New means not seated in a slot of the previous match info. Such players are
                // collected and announced only after the walk, so that a listener cannot change
                // the stations while they are being read.
                if (!HeldSlot(previous, player.profile.profileId)) added.PushBack(player);
            }
        }
        for (const PlayerInfo& player : added) {
            PartyAddPlayerEvent event(sessionId);
            event.profileId = player.profile.profileId;
            event.alias.assign(player.profile.alias.c_str(), player.profile.alias.Length());
            event.peerId = static_cast<uint64_t>(player.stationId);
            event.host = player.stationId == hostId;
            GetEventDispatcher().Dispatch(event);
        }
        // The list is copied and emptied before the events go out, so each removal is announced
        // from this match info once.
        NetworkArray<RemovePlayerInfo> removed = match.removedPlayers;
        match.removedPlayers.Clear();
        for (RemovePlayerInfo& record : removed) {
            // A player who held no slot in the previous match info is not announced as removed.
            if (!HeldSlot(previous, record.profile.profileId)) continue;
            record.byteValue = record.value64 == localId ? 1 : 0;
            GetEventDispatcher().Dispatch(MakePartyRemovePlayerEvent(sessionId, record));
        }
        session = FindSession(sessionId);
        if (session == nullptr) return;
    }
    const MatchInfo& now = session->matchInfo;
    // Fires on the step out of MS_Setup. Once the previous state is no longer MS_Setup, later
    // changes do not start the match again.
    if (previous.advertisement.state == MS_Setup && now.advertisement.state != MS_Setup) OnGameStarted(sessionId);
}

void WorldwidePartyService::OnGameStarted(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    NetworkManagerInternal* manager = ManagerForPropagation();
    if (manager != nullptr) manager->GetAutomatchService().OnStartComplete();
    const MatchAdvertisementInfo& advertisement = session->matchInfo.advertisement;
    for (uint32_t i = 0; i < advertisement.slots.Count(); ++i) {
        const SlotInfo& slot = advertisement.slots[i];
        if (!slot.IsOccupied()) continue;
        const auto id = static_cast<uint64_t>(slot.occupant.profileId);
        NetworkLog("Match Started - [%08x:%08x %ws], slot = %2d, ranking = %4d", static_cast<uint32_t>(id >> 32),
                   static_cast<uint32_t>(id), slot.occupant.alias.c_str(), static_cast<int32_t>(i),
                   slot.trailingValue32);
    }
    // A report is owed only by a match that reports statistics and is not offline; it stays in
    // pendingReports under the session's ID.
    if (advertisement.sessionType == SRT_ReportStats && advertisement.kind != MatchService_Offline)
        AddPendingReport(sessionId);
}

void WorldwidePartyService::AddPendingReport(int64_t matchId)
{
    // One report per match: a second call for the same ID leaves the list as it is.
    if (HasPendingReport(matchId)) return;
    PendingReport report;
    report.matchId = matchId;
    pendingReports.push_back(report);
}

bool WorldwidePartyService::HasPendingReport(int64_t matchId) const
{
    for (const PendingReport& report : pendingReports) {
        if (report.matchId == matchId) return true;
    }
    return false;
}

} // namespace Corvex
