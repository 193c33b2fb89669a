/*
 * Joins a match as a job that moves one state at a time: check that a join is allowed, ask the web
 * service, connect the session, wait for the match information, then wait for the party. A step
 * returns true while the job goes on and ends it by returning what Complete returns, which is
 * false. In a party, the host joins first and then commands its members to join, while a member
 * reports to the host and waits for the host's final word. Complete is the one way out of Run: it
 * cleans up, informs the party and dispatches the join event.
 */
#include "corvex/internal/core/JoinAsync.h"

#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

namespace Corvex {
namespace {

constexpr const char* kJoinJobName = "JoinAsync";

// Unpacks the request for the service. Every pointer but the flag and the party ID is
// dereferenced, so RunStart must set them all.
OwningPtr<AsyncJob> AskTheService(WorldwideAdvertisementService& service, const WebJoinRequest& request)
{
    return service.CreateJoinAsync(*request.advertisement, request.passwordGiven, *request.password, *request.webResult,
                                   *request.connectionURL, *request.hostAddresses, *request.connections, *request.relay,
                                   *request.webReservations, *request.ownReservation, request.partyID);
}

// Shared by all joins; a change affects those that have not yet left kStart.
JoinAsync::WebJoinFactory g_webJoinFactory = &AskTheService;

NetworkManagerInternal& JoinManager()
{
    // The cast is unchecked: the instance must exist and be a NetworkManagerInternal before a
    // JoinAsync is constructed, since the constructor already calls this.
    return *static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

} // namespace

// Passing null restores the default that asks the real service.
void JoinAsync::SetWebJoinFactory(WebJoinFactory factory)
{
    g_webJoinFactory = factory != nullptr ? factory : &AskTheService;
}

JoinAsync::JoinAsync(WorldwideAdvertisementService& service, const MatchAdvertisementInfo& advertisement,
                     const NetworkArray<SlotReservationInfo>& reservations, bool passwordGiven,
                     const WideString& password, int64_t partyId, int64_t automatchPartyId)
    : ConnectJob(kJoinJobName, partyId, automatchPartyId), m_service(service), m_advertisement(advertisement),
      m_passwordGiven(passwordGiven), m_password(password), m_reservations(reservations)
{
    NetworkManagerInternal& manager = JoinManager();
    LocalProfileInfo local;
    if (manager.GetAccountInterface().GetLocalProfile(local)) localProfileID = local.profile.profileId;
    // Counts down without letting the unsigned index wrap inside the loop: with 3 reservations it
    // visits 2, 1, 0, and with none it does not run. If the local profile appears twice, the later
    // entry wins.
    for (uint32_t i = m_reservations.Count(); i-- > 0;) {
        if (m_reservations[i].profileID == localProfileID) {
            m_ownReservation = static_cast<int32_t>(i);
            break;
        }
    }
    WorldwidePartyService& party = manager.GetPartyService();
    // Only a party host loads the member list, because only the host sends join commands to it.
    if (partyID != -1 && party.IsHost(partyID)) party.GetPlayers(partyID, members);
}

bool JoinAsync::Run()
{
    WorldwidePartyService& party = JoinManager().GetPartyService();
    // The guard runs before every step, so a timeout or a lost party ends the job in whichever
    // state it is. Any value but kGuardPassed is itself the join result handed to Complete.
    const int32_t guard =
        RunGuard(party, GetWallSeconds(), "%s : Join async job did not complete within %d seconds, aborting.",
                 "%s : We cannot join with party, because we are not connected to the party, aborting.");
    if (guard != kGuardPassed) return Complete(guard);
    switch (m_state) {
    case kStart: return RunStart();
    case kWebJoin: return RunWebJoin();
    case kConnect: return RunConnect();
    case kWaitForSession: return RunWaitForSession();
    case kWaitForMembers: return RunWaitForMembers();
    default: return Complete(JoinResult::R_ExtendedError);
    }
}

// Refuses the join before anything is created, so a failure here has no sub job to undo. While
// another connect is active the job stays in kStart, and all the checks above that point run again
// on the next Run.
bool JoinAsync::RunStart()
{
    NetworkManagerInternal& manager = JoinManager();
    WorldwidePartyService& party = manager.GetPartyService();
    const int64_t matchId = m_advertisement.matchId;
    NetworkLog("%s: Starting AsyncJob...", kJoinJobName);
    if (!manager.GetAccountInterface().HasSelectedProfile()) {
        NetworkLog("Not logged in, join failure");
        return Complete(JoinResult::R_NotLoggedIn);
    }
    if (party.IsDisconnecting(matchId)) {
        NetworkLog("join failure - in the middle of a disconnect from that game");
        return Complete(JoinResult::R_Disconnecting);
    }
    if (m_service.IsJoiningMatch(matchId, this) || m_service.IsHostingMatch(matchId, this)) {
        NetworkLog("join failure - we're already connecting to that game");
        return Complete(JoinResult::R_Joining);
    }
    // This job connects the match, so the derived state reads connecting.
    if (party.IsSessionConnected(matchId)) {
        NetworkLog("join failure - we're already in that one.");
        return Complete(JoinResult::R_InMatch);
    }
    // Also protects the indexing of m_reservations below; a negative index means the constructor
    // found no slot for the local profile.
    if (m_ownReservation < 0 || static_cast<uint32_t>(m_ownReservation) >= m_reservations.Count()) {
        NetworkLog("join failure - we don't have a slot reservation");
        return Complete(JoinResult::R_NoSlotAvailable);
    }
    if (!m_service.IsActiveConnect(GetJobID())) {
        NetworkLog("%s: This AsyncJob is not the active connect, waiting...", kJoinJobName);
        return true;
    }
    m_webReservations.Clear();
    for (const SlotReservationInfo& reservation : m_reservations) {
        AdvertisementPlayer player;
        player.profileId = reservation.profileID;
        player.statGroupId = reservation.statGroupID;
        m_webReservations.PushBack(player);
    }
    // The request points at this job's own members, including the outputs that RunWebJoin reads
    // later. They must stay in place while the sub job exists, which is why Complete deletes a
    // running sub job.
    WebJoinRequest request;
    request.advertisement = &m_advertisement;
    request.passwordGiven = m_passwordGiven;
    request.password = &m_password;
    request.webResult = &m_webResult;
    request.connectionURL = &m_connectionURL;
    request.hostAddresses = &m_hostAddresses;
    request.connections = &m_connections;
    request.relay = &m_relay;
    request.webReservations = &m_webReservations;
    request.ownReservation = &m_reservations[static_cast<uint32_t>(m_ownReservation)];
    // The real party goes first: partyID 7 with automatchPartyID 9 sends 7, partyID -1 sends 9,
    // and if both are -1 it sends -1.
    request.partyID = partyID != -1 ? partyID : automatchPartyID;
    m_subJobID = manager.GetCallDriver().AddOwnedJob(g_webJoinFactory(m_service, request));
    m_state = kWebJoin;
    return true;
}

bool JoinAsync::RunWebJoin()
{
    NetworkManagerInternal& manager = JoinManager();
    // The sub job counts as finished once the driver no longer knows its ID; only then are its
    // outputs examined.
    if (m_subJobID != -1 && manager.GetCallDriver().JobExists(m_subJobID)) return true;
    m_subJobID = -1;
    if (m_webResult == kWebJoinSuccess) {
        NetworkLog("OnlineJoinAsync success");
    } else {
        NetworkLog("OnlineJoinAsync failure");
        // A web result other than success ends the job only if it maps to a failing join result;
        // one that maps to R_Success goes on like a success.
        const int32_t refused = JoinResultFromWebResult(m_webResult);
        if (refused != JoinResult::R_Success) return Complete(refused);
    }
    // Either a connection URL or a relay is enough to go on; only the lack of both counts as an
    // expired match.
    if (m_connectionURL.IsEmpty() && m_relay.Get() == nullptr) {
        NetworkLog("OnlineJoinAsync failed - empty url (game expired?)");
        return Complete(JoinResult::R_MatchExpired);
    }
    // Stored before the advertisement is copied into the match record, so the record and the later
    // ConnectSession call use the same URL.
    m_advertisement.connectionUrl = m_connectionURL;
    MatchInfo match;
    match.advertisement = m_advertisement;
    WorldwidePartyService& party = manager.GetPartyService();
    MatchInfo* record = party.CreateMatchInfo(match, false);
    if (record == nullptr) {
        NetworkLog("%s: CreateMatchInfo() failure - this is VERY bad, returning R_NetworkNotReady", kJoinJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    if (manager.GetAutomatchService().IsPolling()) record->arbitrated = true;
    party.OnJoinAdvertisementSuccess(m_advertisement.matchId);
    m_state = kConnect;
    return true;
}

// Tells whether this join may become the game match. A current session that is connected or
// disconnecting rules it out, and so does another join or hosting of session type 0, the type
// RunWaitForSession installs as the match service's session. With no current session (-1) only the
// second test applies.
bool JoinAsync::ComputeGameMatch() const
{
    NetworkManagerInternal& manager = JoinManager();
    const WorldwidePartyService& party = manager.GetPartyService();
    const int64_t current = manager.GetMatchService().GetSessionID();
    if (current != -1 && (party.IsDisconnecting(current) || party.IsConnected(current))) return false;
    return !m_service.IsJoiningSessionType(0, this) && !m_service.IsHostingSessionType(0, nullptr);
}

bool JoinAsync::RunConnect()
{
    WorldwidePartyService& party = JoinManager().GetPartyService();
    const int64_t matchId = m_advertisement.matchId;
    // Runs are separate steps, so the session may have gone since the match record was created.
    if (!party.HasSession(matchId)) {
        NetworkLog("JoinAsync Session not created.");
        return Complete(JoinResult::R_ConnectFailed);
    }
    NetworkArray<uint8_t> buffer;
    if (!party.CreatePeerAddInfo(m_password, matchId, localProfileID, ComputeGameMatch(), m_reservations, buffer)) {
        NetworkLog("Create CreatePeerAddInfo failed.");
        return Complete(JoinResult::R_ConnectFailed);
    }
    // The relay has to be in place before ConnectSession starts the connection.
    if (m_relay) party.UseSessionRelay(matchId, m_relay);
    if (!party.ConnectSession(matchId, m_advertisement.connectionUrl, buffer)) {
        return Complete(JoinResult::R_ConnectFailed);
    }
    m_state = kWaitForSession;
    return true;
}

// Waits first for the outcome of the connection, then for the local player and the host's match
// information to appear. Returning true keeps the state, so both are polled on each Run.
bool JoinAsync::RunWaitForSession()
{
    NetworkManagerInternal& manager = JoinManager();
    WorldwidePartyService& party = manager.GetPartyService();
    // kUnknown means no outcome has been reported yet; any other code except kConnected is a
    // failure.
    if (operationInfo.code == ConnectionOperationInfo::kUnknown) return true;
    if (operationInfo.code != ConnectionOperationInfo::kConnected) return Complete(JoinResult::R_ConnectFailed);
    const int64_t matchId = m_advertisement.matchId;
    PlayerInfo own;
    const MatchInfo* record = party.GetMatchInfo(matchId);
    // The host's match information has not arrived while the record still
    // has the placeholder session type.
    if (!party.GetPlayer(matchId, localProfileID, own) || record == nullptr || record->advertisement.sessionType == 2) {
        return true;
    }
    // From here the host's version replaces the one the join began with, so the lobby, session
    // type and final event follow what the host sent.
    m_advertisement = record->advertisement;
    if (m_advertisement.platformLobbyId != -1) party.AssociatePlatformLobby(matchId);
    if (m_advertisement.sessionType == 0) {
        MatchInternal& match = manager.GetMatchService();
        // The old session is reset before SetSessionID overwrites the ID needed to find it.
        if (match.GetSessionID() != -1) {
            party.ResetSession(match.GetSessionID(), "WorldwideAdvertisementService::ResetSession()");
        }
        match.SetSessionID(matchId);
    }
    if (partyID == -1) return Complete(JoinResult::R_Success);
    // Drops results gathered before this point, so RunWaitForMembers sees only those that come
    // after it.
    memberResults.Clear();
    if (!IsPartyHost()) {
        party.SendJoinReply(partyID, matchId, JoinResult::R_Success);
        m_state = kWaitForMembers;
        return true;
    }
    // A host alone in its party has nobody to command and is done.
    if (members.Count() < 2) return Complete(JoinResult::R_Success);
    for (const PlayerInfo& member : members) {
        if (member.profile.profileId == localProfileID) continue;
        // A member without a held slot still gets a reservation, carrying just its profile ID.
        SlotReservationInfo reservation;
        reservation.profileID = member.profile.profileId;
        for (const SlotReservationInfo& held : m_reservations) {
            if (held.profileID == member.profile.profileId) reservation = held;
        }
        // One command that cannot be sent fails the join for the whole party; Complete then sends
        // the failed command to every other member, including those already asked to join.
        if (!party.SendJoinCommand(partyID, member, kJoinCommandJoin, m_password, m_advertisement, reservation)) {
            return Complete(JoinResult::R_ConnectFailed, member.profile.profileId);
        }
        pendingMembers.PushBack(member.profile.profileId);
    }
    if (pendingMembers.IsEmpty()) return Complete(JoinResult::R_Success);
    m_state = kWaitForMembers;
    return true;
}

// A member ends with whatever result the host's station sends. The host ticks members off
// pendingMembers and succeeds when none is left, or fails on the first real failure.
bool JoinAsync::RunWaitForMembers()
{
    WorldwidePartyService& party = JoinManager().GetPartyService();
    if (memberResults.IsEmpty()) return true;
    const bool host = IsPartyHost();
    // Each entry is looked at once; those that end the job leave the rest.
    const NetworkArray<MemberJoinResult> entries = memberResults;
    // Emptied before the copy is processed, so a result added during the loop waits for the next
    // Run instead of being lost.
    memberResults.Clear();
    for (const MemberJoinResult& entry : entries) {
        if (!host) {
            // Only the party host's station has the final word.
            if (!party.IsHostStationPlayer(partyID, entry.profileID)) {
                NetworkLog("%s: ignoring a join result for %lld that the party host did not send", kJoinJobName,
                           static_cast<long long>(entry.profileID));
                continue;
            }
            return Complete(entry.result, entry.profileID);
        }
        // Since an answer removes its sender from the pending list, a second answer from the same
        // member is ignored here too.
        if (!IsPending(entry.profileID)) {
            NetworkLog("%s: ignoring a join result for %lld, who was not asked to join", kJoinJobName,
                       static_cast<long long>(entry.profileID));
            continue;
        }
        RemovePending(entry.profileID);
        int32_t result = entry.result;
        // A member busy with a match is kicked from the party instead of failing the join. With 20
        // and 30 pending, R_InMatch from 20 kicks it and counts as success, and R_Success from 30
        // then completes the join.
        if (result == JoinResult::R_Joining || result == JoinResult::R_Hosting || result == JoinResult::R_InMatch) {
            PlayerInfo busy;
            if (party.GetPlayer(partyID, entry.profileID, busy)) {
                party.KickStation(partyID, busy.stationId, 115, "Refused to join during join with party");
            }
            result = JoinResult::R_Success;
        }
        if (result != JoinResult::R_Success) return Complete(result, entry.profileID);
        if (pendingMembers.IsEmpty()) return Complete(JoinResult::R_Success);
    }
    return true;
}

// Asked afresh on each call and not remembered, so a change of party host takes effect at the next
// step.
bool JoinAsync::IsPartyHost() const
{
    return partyID != -1 && JoinManager().GetPartyService().IsHost(partyID);
}

void JoinAsync::SendFinalCommand(int32_t type)
{
    for (const PlayerInfo& member : members) {
        if (member.profile.profileId != localProfileID) SendJoinCommand(member, type);
    }
}

void JoinAsync::SendJoinCommand(const PlayerInfo& member, int32_t type) const
{
    // Filled with the profile ID alone, as the final command does not look up the member's slot.
    SlotReservationInfo reservation;
    reservation.profileID = member.profile.profileId;
    // The final word carries the match, not its password.
    JoinManager().GetPartyService().SendJoinCommand(partyID, member, type, WideString(), m_advertisement, reservation);
}

// Ends the job, whatever the state. The order matters: stop the sub job, settle the session, fix
// the final result, then tell the party, the listeners and the automatch service. It returns false
// so that a step can return it directly. The profile ID names the player the result concerns.
bool JoinAsync::Complete(int32_t result, int64_t profileId)
{
    NetworkManagerInternal& manager = JoinManager();
    WorldwidePartyService& party = manager.GetPartyService();
    AsyncJobDriver& driver = manager.GetCallDriver();
    const int64_t matchId = m_advertisement.matchId;
    NetworkLog("JoinAsync - completed with JoinResult = %d", result);
    if (m_subJobID != -1 && driver.JobExists(m_subJobID)) {
        NetworkLog("Killing join service sub job because it was still running when the join completed");
        driver.DeleteJob(m_subJobID);
    }
    m_subJobID = -1;
    MatchInfo* record = party.FindMatchInfo(matchId);
    // Besides success, these results mean the match is already being joined, hosted, played or
    // left. Its session is not this job's to close: after R_InMatch, for example, a disconnect
    // would drop the player from the match in progress.
    const bool keepsSession = result == JoinResult::R_Success || result == JoinResult::R_Disconnecting ||
                              result == JoinResult::R_Joining || result == JoinResult::R_Hosting ||
                              result == JoinResult::R_InMatch;
    if (!keepsSession) {
        if (party.HasSession(matchId)) party.DisconnectSession(matchId, 129, "Join Failed");
        if (record != nullptr) {
            party.PeerRemoveAll(matchId, 129, "Join Failed");
            // Cleared because the record must not be used once the match's peers have been
            // removed.
            record = nullptr;
        }
    }
    // The operation info may turn the result into another one. The session was settled by the
    // result passed in; everything below uses the converted one.
    result = operationInfo.ToJoinResult(result);
    const char* text = JoinResultToString(result);
    NetworkLog("JoinAsync - completed with JoinResult = %d:%s", result, text);
    if (result == JoinResult::R_Success && record != nullptr) record->password = m_password;
    if (partyID != -1) {
        // The host gives every member the final word, while a member reports only to the party.
        if (IsPartyHost()) {
            SendFinalCommand(result == JoinResult::R_Success ? kJoinCommandSucceeded : kJoinCommandFailed);
        } else {
            party.SendJoinReply(partyID, matchId, result);
        }
    }
    AdvertisementJoinEvent event;
    event.info.jobId = GetJobID();
    event.info.result = result;
    event.info.resultText = text;
    event.info.advertisement = m_advertisement;
    // Listeners get a match ID only on success; after a failure it is -1, though the advertisement
    // still describes the match.
    event.info.matchId = result == JoinResult::R_Success ? matchId : -1;
    event.info.profileId = profileId;
    event.info.partyID = partyID;
    event.info.passwordGiven = m_passwordGiven;
    event.info.address = m_advertisement.connectionUrl.c_str();
    manager.GetEventDispatcher().Dispatch(event);
    manager.GetAutomatchService().OnJoinComplete(m_advertisement, result == JoinResult::R_Success);
    NetworkLog("%s: AsyncJob Complete...", kJoinJobName);
    // The match password has been checked; nothing keeps it past the match
    // record.
    m_password.Clear();
    return false;
}

} // namespace Corvex
