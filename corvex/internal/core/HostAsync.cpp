/*
 * Carries one match from request to running session, one state per Run call; a step returns true
 * to be called again. Until the web host has finished, the job's own m_matchInfo describes the
 * match; after that the party service's record does, and the steps look it up afresh by m_matchId.
 * Session outcomes and members' answers arrive from outside in operationInfo and memberResults,
 * which the waiting steps poll. Once the guard or a step ends the job, Complete settles the
 * result, cleans up and reports it.
 */
#include "corvex/internal/core/HostAsync.h"

#include <utility>

#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

namespace Corvex {

namespace {

// Dereferences the instance without a check, so the manager must exist. Run tests for that before
// it calls a step.
NetworkManagerInternal& HostingManager()
{
    return *static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// Used for two decisions: whether a failed host leaves the match record alone, and whether a party
// member's refusal is tolerated.
bool IsBusyElsewhere(int32_t result)
{
    return result == JoinResult::R_Joining || result == JoinResult::R_Hosting || result == JoinResult::R_InMatch;
}

// The failures after which the match record stays: the job never made it,
// or it belongs to a host or join that is still going on.
bool KeepsMatchRecord(int32_t result)
{
    return result == JoinResult::R_Success || result == JoinResult::R_Disconnecting || IsBusyElsewhere(result);
}

} // namespace

HostAsync::HostAsync(WorldwideAdvertisementService& service, const MatchInfo& match,
                     const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId, int64_t automatchPartyId,
                     bool registerPlatformLobby, OwningPtr<SlotBehavior> slotBehavior)
    : ConnectJob(kJobName, partyId, automatchPartyId), m_service(service), m_matchInfo(match),
      m_reservations(reservations), m_slotBehavior(std::move(slotBehavior)),
      m_registerPlatformLobby(registerPlatformLobby)
{
    localProfileID = match.advertisement.hostProfileId;
    // The last reservation of the local profile is the player's own.
    for (uint32_t i = m_reservations.Count(); i-- > 0;) {
        // With reservations for profiles 7, 9, 7 and local profile 7 the backward walk stops at
        // index 2. Without a match the index stays -1, and StepStart fails with R_NoSlotAvailable.
        if (m_reservations[i].profileID == localProfileID) {
            m_ownReservation = static_cast<int32_t>(i);
            break;
        }
    }
    WorldwidePartyService& party = HostingManager().GetPartyService();
    // The members are listed only for the party's host. For others the list gets nothing here, so
    // no join command or final word goes out from it.
    if (partyID != -1 && party.IsHost(partyID)) party.GetPlayers(partyID, members);
}

HostAsync::~HostAsync() = default;

int32_t HostAsync::GetSessionType() const
{
    // m_matchInfo has been reset once the match is hosted, so the type must come from the party's
    // record; -1 means that record is gone.
    if (m_hosted) {
        const MatchInfo* record = HostingManager().GetPartyService().FindMatchInfo(m_matchId);
        return record != nullptr ? record->advertisement.sessionType : -1;
    }
    return m_matchInfo.advertisement.sessionType;
}

bool HostAsync::Run()
{
    // The manager's shutdown may still step the job after the services
    // went; there is nothing left to host with.
    if (NetworkManager::Instance() == nullptr) return false;
    const int32_t guard =
        RunGuard(HostingManager().GetPartyService(), GetWallSeconds(),
                 "%s : Host async job did not complete within %d seconds, aborting.",
                 "%s : We cannot host with party, because we are not connected to the party, aborting.");
    // Any other guard value is itself the join result to report. This can happen in any state,
    // even while the web job still runs, which is why Complete deletes a leftover sub job.
    if (guard != kGuardPassed) return Complete(guard);
    switch (m_state) {
    case kStart: return StepStart();
    case kWebHost: return StepWebHost();
    case kWaitSession: return StepWaitSession();
    case kWaitMembers: return StepWaitMembers();
    default: return StepFinish();
    }
}

// Runs again on every step while the job waits its turn, so the login and session checks can still
// fail a job that has been queued for some time.
bool HostAsync::StepStart()
{
    NetworkManagerInternal& manager = HostingManager();
    const int32_t kind = m_matchInfo.advertisement.kind;
    // Kind 2 is offline hosting and needs no login; kind 0 (online) and the LAN kind do.
    if (!manager.GetAccountInterface().HasSelectedProfile() && kind != 2) {
        NetworkLog("Not logged in, host failure");
        return Complete(JoinResult::R_NotLoggedIn);
    }
    // Only one match of session type 0 may be current, so just this type is checked against other
    // jobs and the match service's session. Other types skip the block.
    if (m_matchInfo.advertisement.sessionType == 0) {
        WorldwidePartyService& party = manager.GetPartyService();
        const int64_t current = manager.GetMatchService().GetSessionID();
        // The old session is still closing: wait instead of failing. The guard's time limit bounds
        // the wait.
        if (current != -1 && party.IsDisconnecting(current)) return true;
        if (m_service.IsHostingSessionType(0, this)) {
            NetworkLog("currently midway through hosting (in another job), host failure");
            return Complete(JoinResult::R_Hosting);
        }
        if (m_service.IsJoiningSessionType(0, nullptr)) {
            NetworkLog("host failure - join is currently in progress");
            return Complete(JoinResult::R_Joining);
        }
        // A connected current session refuses the new host. One that is no longer connected is a
        // leftover and is reset, so that it does not stand in the way.
        if (current != -1) {
            if (party.IsConnected(current)) {
                NetworkLog("host failure - we are already hosting a stats generating match");
                return Complete(JoinResult::R_InMatch);
            }
            party.ResetSession(current, "WorldwideAdvertisementService::ResetSession()");
        }
    }
    // Guards the index used below to pass the player's own reservation to the web job.
    if (m_ownReservation < 0 || static_cast<uint32_t>(m_ownReservation) >= m_reservations.Count())
        return Complete(JoinResult::R_NoSlotAvailable);
    if (!m_service.IsActiveConnect(GetJobID())) {
        NetworkLog("%s: This AsyncJob is not the active connect, waiting...", kJobName);
        return true;
    }
    NetworkLog(kind == 0 ? "starting online hosting" : kind == 2 ? "starting offline hosting" : "starting LAN hosting");
    m_webReservations.Clear();
    for (const SlotReservationInfo& reservation : m_reservations) {
        AdvertisementPlayer player;
        player.profileId = reservation.profileID;
        player.statGroupId = reservation.statGroupID;
        m_webReservations.PushBack(player);
    }
    // The web job writes the match ID into m_matchInfo and opens m_relay, so this job has to
    // outlive it. The last argument falls back to the automatch party: party -1 and automatch
    // party 60 pass 60.
    OwningPtr<AsyncJob> web = m_service.MakeHostWebJob(m_matchInfo, m_webReservations,
                                                       m_reservations[static_cast<uint32_t>(m_ownReservation)], m_relay,
                                                       partyID != -1 ? partyID : automatchPartyID);
    if (!web) {
        NetworkLog("%s: online hosting failed", kJobName);
        return Complete(JoinResult::R_ServerCallFailed);
    }
    m_subJobId = GetDriver()->AddOwnedJob(std::move(web));
    m_state = kWebHost;
    return true;
}

bool HostAsync::StepWebHost()
{
    // The end of the web job shows only in its absence from the driver. Whether it succeeded is
    // read from the match ID it left: -1 means failure for an online match.
    if (GetDriver()->JobExists(m_subJobId)) return true;
    m_subJobId = -1;
    const int32_t kind = m_matchInfo.advertisement.kind;
    // A LAN or local match gets its ID without a call, so it cannot fail.
    if (kind != 1 && kind != 2 && m_matchInfo.advertisement.matchId == -1) {
        NetworkLog("%s: online hosting failed", kJobName);
        return Complete(JoinResult::R_ServerCallFailed);
    }
    m_matchId = m_matchInfo.advertisement.matchId;
    NetworkManagerInternal& manager = HostingManager();
    WorldwidePartyService& party = manager.GetPartyService();
    // From here the party service holds the match. The record it returns is used within this step
    // only; later steps find it again by ID, since it may have been removed in between.
    MatchInfo* record = party.CreateMatchInfo(m_matchInfo, true);
    if (record == nullptr) {
        NetworkLog("%s: CreateMatchInfo() failure - this is VERY bad, returning R_NetworkNotReady", kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    party.OnJoinAdvertisementSuccess(m_matchId);
    // A match of type 0 becomes the match service's current session. A session that turned up
    // there while the web call ran is reset first, before its ID is overwritten.
    if (record->advertisement.sessionType == 0) {
        MatchInternal& match = manager.GetMatchService();
        if (match.GetSessionID() != -1)
            party.ResetSession(match.GetSessionID(), "WorldwideAdvertisementService::ResetSession()");
        match.SetSessionID(m_matchId);
    }
    // Switches GetConnectMatchID and GetSessionType over to the hosted match. The two lines belong
    // together: with m_matchInfo reset and the flag unset, both would answer from an empty match.
    m_hosted = true;
    m_matchInfo.Reset();
    NetworkArray<uint8_t> buffer;
    if (!party.CreatePeerAddInfo(record->password, m_matchId, localProfileID, true, m_reservations, buffer))
        return Complete(JoinResult::R_ConnectFailed);
    // The periodic update would otherwise publish the change the host
    // call has just sent.
    if (record->advertisement.kind != 1 && record->advertisement.kind != 2)
        party.SetPublishedChangeNumber(m_matchId, record->changeNumber);
    NetworkLog("starting local hosting");
    if (!party.HasSession(m_matchId)) {
        NetworkLog("%s: host failure - saved information not valid ServiceCallInProgress, returning R_NetworkNotReady",
                   kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    // The match's traffic goes through the relay the service named.
    if (m_relay) party.UseSessionRelay(m_matchId, m_relay);
    // Success here means only that hosting has started. The connection's outcome comes later
    // through operationInfo, which StepWaitSession reads.
    if (!party.HostSession(m_matchId, buffer)) {
        NetworkLog("%s: host failure - session.Host() call failed, returning R_NetworkNotReady", kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    m_state = kWaitSession;
    return true;
}

// A join command carries the password, the full advertisement and the member's seat. If a member
// has several seats the last one is sent; with none, the reservation holds just the profile ID.
bool HostAsync::SendJoinCommand(const PlayerInfo& member, int32_t type, const MatchInfo& match) const
{
    SlotReservationInfo reservation;
    reservation.profileID = member.profile.profileId;
    if (type == kJoinCommandJoin) {
        for (const SlotReservationInfo& seat : m_reservations)
            if (seat.profileID == member.profile.profileId) reservation = seat;
        return HostingManager().GetPartyService().SendJoinCommand(partyID, member, type, match.password,
                                                                  match.advertisement, reservation);
    }
    // The final word carries the match ID alone.
    MatchAdvertisementInfo only;
    only.matchId = m_matchId;
    return HostingManager().GetPartyService().SendJoinCommand(partyID, member, type, WideString(), only, reservation);
}

bool HostAsync::StepWaitSession()
{
    // No outcome yet. Nothing in this step limits the wait; the guard in Run does.
    if (operationInfo.code == ConnectionOperationInfo::kUnknown) return true;
    if (operationInfo.code != ConnectionOperationInfo::kConnected) return Complete(JoinResult::R_ConnectFailed);
    WorldwidePartyService& party = HostingManager().GetPartyService();
    MatchInfo* record = party.FindMatchInfo(m_matchId);
    if (!party.HasSession(m_matchId) || record == nullptr) {
        NetworkLog("%s: host failure - saved information not valid SessionCallInProgress, returning R_NetworkNotReady",
                   kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    NetworkLog("hosting - Session is connected");
    if (m_registerPlatformLobby) party.AssociatePlatformLobby(m_matchId);
    record->advertisement.state = 0;
    // Asked again here, because the party's host may have changed since the constructor listed the
    // members.
    if (partyID != -1 && party.IsHost(partyID)) {
        // Answers left from earlier are dropped before the commands go out, so StepWaitMembers
        // sees only replies that come after this.
        memberResults.Clear();
        // The list includes the local player, so a party of one has nobody to command and goes
        // straight to kFinish.
        if (members.Count() >= 2) {
            for (const PlayerInfo& member : members) {
                const int64_t profileId = member.profile.profileId;
                if (profileId == localProfileID) continue;
                // One command that cannot be sent ends the whole host, and the event names that
                // member's profile.
                if (!SendJoinCommand(member, kJoinCommandJoin, *record))
                    return Complete(JoinResult::R_ConnectFailed, profileId);
                pendingMembers.PushBack(profileId);
            }
            if (!pendingMembers.IsEmpty()) {
                m_state = kWaitMembers;
                return true;
            }
        }
    }
    m_state = kFinish;
    return true;
}

bool HostAsync::StepWaitMembers()
{
    if (memberResults.IsEmpty()) return true;
    WorldwidePartyService& party = HostingManager().GetPartyService();
    for (const MemberJoinResult& entry : memberResults) {
        RemovePending(entry.profileID);
        int32_t result = entry.result;
        // A member who is already joining, hosting or in a match does not stop the host: they are
        // kicked from the party, if still found there, and their answer counts as success.
        if (IsBusyElsewhere(result)) {
            PlayerInfo busy;
            if (party.GetPlayer(partyID, entry.profileID, busy))
                party.KickStation(partyID, busy.stationId, kRefusedMemberReason,
                                  "Refused to join during host with party");
            result = JoinResult::R_Success;
        }
        // Any other refusal fails the host for everyone, with the refusing member's profile in the
        // event.
        if (result != JoinResult::R_Success) return Complete(result, entry.profileID);
        // With 7 and 9 pending, an answer from 7 alone leaves the state as it is; the answer from
        // 9 moves on to kFinish. `entry` refers into the list being cleared, so the return must
        // follow without touching it again.
        if (pendingMembers.IsEmpty()) {
            memberResults.Clear();
            m_state = kFinish;
            return true;
        }
    }
    memberResults.Clear();
    return true;
}

bool HostAsync::StepFinish()
{
    WorldwidePartyService& party = HostingManager().GetPartyService();
    const MatchInfo* record = party.FindMatchInfo(m_matchId);
    if (!party.HasSession(m_matchId) || record == nullptr) {
        NetworkLog("%s: host failure - saved information not valid SessionCallInProgress, returning R_NetworkNotReady",
                   kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    // Only a LAN match (kind 1) is announced by broadcast. Its data is set before broadcasting is
    // turned on, and other kinds have broadcasting turned off explicitly.
    const bool lan = record->advertisement.kind == 1;
    if (lan) {
        NetworkArray<uint8_t> bytes;
        if (m_service.UpdateAdvertisementInfo(bytes, *record)) party.SetBroadcastData(m_matchId, bytes);
    }
    party.SetBroadcasting(m_matchId, lan);
    return Complete(JoinResult::R_Success);
}

// The one place where the outcome is reported. `profileId` is the player the result concerns: the
// local one by default, or the member who made the host fail.
bool HostAsync::Complete(int32_t result, int64_t profileId)
{
    NetworkManagerInternal& manager = HostingManager();
    WorldwidePartyService& party = manager.GetPartyService();
    NetworkLog("HostAsync - completed with HostResult = %d", result);
    // The web job works on this job's fields, so it must not run on after this job ends.
    if (m_subJobId != -1 && GetDriver() != nullptr && GetDriver()->JobExists(m_subJobId)) {
        NetworkLog("Killing host service sub job because it was still running when the host completed");
        GetDriver()->DeleteJob(m_subJobId);
    }
    m_subJobId = -1;
    bool destroy = !KeepsMatchRecord(result);
    // Success without a session is downgraded: the current match is left, and listeners, party and
    // automatch service all see a failure.
    if (result == JoinResult::R_Success && !party.HasSession(m_matchId)) {
        NetworkLog("Host success but there is no sessionID, returning R_NetworkNotReady");
        manager.GetMatchService().Disconnect(kNoSessionLeaveReason,
                                             "Host success but there is no sessionID, returning R_NetworkNotReady");
        result = JoinResult::R_NetworkNotReady;
        destroy = true;
    }
    if (destroy && party.HasSession(m_matchId) && party.FindMatchInfo(m_matchId) != nullptr)
        party.DestroyMatchInfo(m_matchId);
    // Whether to destroy the record was decided above on the job's own result. The event, its text
    // and the party's final word use the value returned here.
    result = operationInfo.ToJoinResult(result);

    AdvertisementHostEvent event;
    event.info.jobId = GetJobID();
    event.info.result = result;
    event.info.resultText = JoinResultToString(result);
    const MatchInfo* record = result == JoinResult::R_Success ? party.FindMatchInfo(m_matchId) : nullptr;
    // Without a record the job's own copy is sent: the requested match if the host failed early,
    // but the reset one if it failed after the web host finished.
    event.info.matchInfo = record != nullptr ? *record : m_matchInfo;
    // The session has checked joiners against the password by now; the
    // game's copy never carries it.
    event.info.matchInfo.password.Clear();
    event.info.matchId = event.info.matchInfo.advertisement.matchId;
    event.info.profileId = profileId;
    event.info.partyId = partyID;

    // Members who were told to join also need to hear how it ended. A final word that cannot be
    // sent changes nothing, as the result is already settled.
    if (partyID != -1) {
        const int32_t type = result == JoinResult::R_Success ? kJoinCommandSucceeded : kJoinCommandFailed;
        for (const PlayerInfo& member : members)
            if (member.profile.profileId != localProfileID) SendJoinCommand(member, type, event.info.matchInfo);
    }
    // Listeners run inside Dispatch and may start another host or join, so the job is marked
    // finished first. The automatch service hears the outcome only after they have returned.
    SetFinished(true);
    manager.GetEventDispatcher().Dispatch(event);
    manager.GetAutomatchService().OnHostComplete(result == JoinResult::R_Success);
    return false;
}

} // namespace Corvex
