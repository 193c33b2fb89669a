#include "corvex/internal/core/HostAsync.h"

#include <utility>

#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

namespace Corvex {

namespace {

NetworkManagerInternal& HostingManager()
{
    return *static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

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
    : AsyncJob(kJobName), m_service(service), m_matchInfo(match), m_localProfileId(match.advertisement.hostProfileId),
      m_reservations(reservations), m_slotBehavior(std::move(slotBehavior)), m_partyId(partyId),
      m_automatchPartyId(automatchPartyId), m_registerPlatformLobby(registerPlatformLobby)
{
    // The last reservation of the local profile is the player's own.
    for (uint32_t i = m_reservations.Count(); i-- > 0;) {
        if (m_reservations[i].profileID == m_localProfileId) {
            m_ownReservation = static_cast<int32_t>(i);
            break;
        }
    }
    WorldwidePartyService& party = HostingManager().GetPartyService();
    if (m_partyId != -1 && party.IsPartyHost(m_partyId)) party.GetPartyPlayers(m_partyId, m_members);
}

HostAsync::~HostAsync() = default;

int32_t HostAsync::GetSessionType() const
{
    if (m_hosted) {
        const MatchInfo* record = HostingManager().GetPartyService().GetMatchInfo(m_matchId);
        return record != nullptr ? record->advertisement.sessionType : -1;
    }
    return m_matchInfo.advertisement.sessionType;
}

bool HostAsync::Run()
{
    // The manager's shutdown may still step the job after the services
    // went; there is nothing left to host with.
    if (NetworkManager::Instance() == nullptr) return false;
    if (!Guard()) return false;
    switch (m_state) {
    case kStart: return StepStart();
    case kWebHost: return StepWebHost();
    case kWaitSession: return StepWaitSession();
    case kWaitMembers: return StepWaitMembers();
    default: return StepFinish();
    }
}

bool HostAsync::Guard()
{
    const int64_t now = GetWallSeconds();
    if (m_startTime == 0) m_startTime = now;
    if (IsConnectJobExpired(m_startTime, now)) {
        NetworkLog("%s : Host async job did not complete within %d seconds, aborting.", kJobName,
                   static_cast<int32_t>(kConnectJobTimeLimitSeconds));
        return Complete(JoinResult::R_Timeout);
    }
    WorldwidePartyService& party = HostingManager().GetPartyService();
    const auto notConnected = [this] {
        NetworkLog("%s : We cannot host with party, because we are not connected to the party, aborting.", kJobName);
        return Complete(JoinResult::R_Disconnecting);
    };
    if (m_partyId != -1) {
        if (!party.IsPartyConnected(m_partyId)) return notConnected();
        if (party.IsPartyHost(m_partyId)) {
            // Members the party no longer lists are no longer waited for.
            NetworkArray<PlayerInfo> listed;
            party.GetPartyPlayers(m_partyId, listed);
            const auto isListed = [&listed](int64_t profileId) {
                for (const PlayerInfo& player : listed)
                    if (player.profile.profileId == profileId) return true;
                return false;
            };
            for (uint32_t i = m_members.Count(); i-- > 0;)
                if (!isListed(m_members[i].profile.profileId)) m_members.Erase(&m_members[i], &m_members[i] + 1);
            for (uint32_t i = m_pendingMembers.Count(); i-- > 0;)
                if (!isListed(m_pendingMembers[i]))
                    m_pendingMembers.Erase(&m_pendingMembers[i], &m_pendingMembers[i] + 1);
        }
    }
    if (m_automatchPartyId != -1 && !party.IsPartyConnected(m_automatchPartyId)) return notConnected();
    return true;
}

bool HostAsync::IsActiveConnect() const
{
    const AsyncJobDriver* driver = GetDriver();
    if (driver == nullptr) return true;
    NetworkArray<AsyncJobInfo> infos;
    driver->GetJobInfos(infos);
    for (const AsyncJobInfo& info : infos) {
        const AsyncJob* job = driver->FindJob(info.jobId);
        if (job == nullptr || job->IsFinished()) continue;
        if (job->GetName() == "HostAsync" || job->GetName() == "JoinAsync") return job == this;
    }
    return true;
}

bool HostAsync::StepStart()
{
    NetworkManagerInternal& manager = HostingManager();
    const int32_t kind = m_matchInfo.advertisement.kind;
    if (!manager.GetAccountInterface().HasSelectedProfile() && kind != 2) {
        NetworkLog("Not logged in, host failure");
        return Complete(JoinResult::R_NotLoggedIn);
    }
    if (m_matchInfo.advertisement.sessionType == 0) {
        WorldwidePartyService& party = manager.GetPartyService();
        const int64_t current = manager.GetMatchService().GetSessionID();
        WorldwidePartyService::HostedSession* session = party.GetSession(current);
        if (session != nullptr && session->disconnecting) return true;
        NetworkArray<AsyncJob*> hosts;
        GetDriver()->GetJobs(hosts, kJobName, false);
        for (const AsyncJob* job : hosts) {
            if (job != this && static_cast<const HostAsync*>(job)->GetSessionType() == 0) {
                NetworkLog("currently midway through hosting (in another job), host failure");
                return Complete(JoinResult::R_Hosting);
            }
        }
        // The join jobs come with their own session type query; until then
        // every running join counts as one for a game match.
        if (GetDriver()->IsRunning("JoinAsync")) {
            NetworkLog("host failure - join is currently in progress");
            return Complete(JoinResult::R_Joining);
        }
        if (current != -1 && session != nullptr) {
            if (session->connected) {
                NetworkLog("host failure - we are already hosting a stats generating match");
                return Complete(JoinResult::R_InMatch);
            }
            // What is left of a match that never connected gives way.
            ++session->resets;
        }
    }
    if (m_ownReservation < 0 || static_cast<uint32_t>(m_ownReservation) >= m_reservations.Count())
        return Complete(JoinResult::R_NoSlotAvailable);
    if (!IsActiveConnect()) {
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
    OwningPtr<AsyncJob> web = m_service.MakeHostWebJob(m_matchInfo, m_webReservations,
                                                       m_reservations[static_cast<uint32_t>(m_ownReservation)],
                                                       m_partyId != -1 ? m_partyId : m_automatchPartyId);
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
    MatchInfo* record = party.CreateMatchInfo(m_matchInfo, true, std::move(m_slotBehavior));
    if (record == nullptr) {
        NetworkLog("%s: CreateMatchInfo() failure - this is VERY bad, returning R_NetworkNotReady", kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    party.OnJoinAdvertisementSuccess(m_matchId);
    if (record->advertisement.sessionType == 0) {
        MatchInternal& match = manager.GetMatchService();
        if (WorldwidePartyService::HostedSession* current = party.GetSession(match.GetSessionID())) ++current->resets;
        match.SetSessionID(m_matchId);
    }
    m_hosted = true;
    m_matchInfo.Reset();
    if (!party.CreatePeerAddInfo(m_matchId, m_localProfileId, true)) return Complete(JoinResult::R_ConnectFailed);
    // The periodic update would otherwise publish the change the host
    // call has just sent.
    if (record->advertisement.kind != 1 && record->advertisement.kind != 2) {
        party.SetPublishedChangeNumber(m_matchId, record->changeNumber);
        if (WorldwidePartyService::HostedSession* session = party.GetSession(m_matchId))
            session->publishedChangeNumber = record->changeNumber;
    }
    NetworkLog("starting local hosting");
    WorldwidePartyService::HostedSession* session = party.GetSession(m_matchId);
    if (session == nullptr) {
        NetworkLog("%s: host failure - saved information not valid ServiceCallInProgress, returning R_NetworkNotReady",
                   kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    if (session->hostFails) {
        NetworkLog("%s: host failure - session.Host() call failed, returning R_NetworkNotReady", kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    session->hostCalled = true;
    m_state = kWaitSession;
    return true;
}

bool HostAsync::StepWaitSession()
{
    if (m_operationInfo.code == ConnectionOperationInfo::kUnknown) return true;
    if (m_operationInfo.code != ConnectionOperationInfo::kConnected) return Complete(JoinResult::R_ConnectFailed);
    WorldwidePartyService& party = HostingManager().GetPartyService();
    WorldwidePartyService::HostedSession* session = party.GetSession(m_matchId);
    if (session == nullptr) {
        NetworkLog("%s: host failure - saved information not valid SessionCallInProgress, returning R_NetworkNotReady",
                   kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    NetworkLog("hosting - Session is connected");
    if (m_registerPlatformLobby) party.AssociatePlatformLobby(m_matchId);
    session->match.advertisement.state = 0;
    if (m_partyId != -1 && party.IsPartyHost(m_partyId)) {
        m_memberResults.Clear();
        if (m_members.Count() >= 2) {
            for (const PlayerInfo& member : m_members) {
                const int64_t profileId = member.profile.profileId;
                if (profileId == m_localProfileId) continue;
                if (!party.SendJoinCommand(m_partyId, profileId, 0, m_matchId))
                    return Complete(JoinResult::R_ConnectFailed, profileId);
                m_pendingMembers.PushBack(profileId);
            }
            if (!m_pendingMembers.IsEmpty()) {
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
    if (m_memberResults.IsEmpty()) return true;
    WorldwidePartyService& party = HostingManager().GetPartyService();
    NetworkArray<PlayerInfo> listed;
    party.GetPartyPlayers(m_partyId, listed);
    for (const MemberJoinResult& entry : m_memberResults) {
        for (uint32_t i = m_pendingMembers.Count(); i-- > 0;)
            if (m_pendingMembers[i] == entry.profileID)
                m_pendingMembers.Erase(&m_pendingMembers[i], &m_pendingMembers[i] + 1);
        int32_t result = entry.result;
        if (IsBusyElsewhere(result)) {
            for (const PlayerInfo& player : listed) {
                if (player.profile.profileId != entry.profileID) continue;
                NetworkLog("Refused to join during host with party");
                party.KickStation(m_partyId, entry.profileID, kRefusedMemberReason);
                break;
            }
            result = JoinResult::R_Success;
        }
        if (result != JoinResult::R_Success) return Complete(result, entry.profileID);
        if (m_pendingMembers.IsEmpty()) {
            m_memberResults.Clear();
            m_state = kFinish;
            return true;
        }
    }
    m_memberResults.Clear();
    return true;
}

bool HostAsync::StepFinish()
{
    NetworkManagerInternal& manager = HostingManager();
    WorldwidePartyService::HostedSession* session = manager.GetPartyService().GetSession(m_matchId);
    if (session == nullptr) {
        NetworkLog("%s: host failure - saved information not valid SessionCallInProgress, returning R_NetworkNotReady",
                   kJobName);
        return Complete(JoinResult::R_NetworkNotReady);
    }
    const bool lan = session->match.advertisement.kind == 1;
    if (lan) m_service.UpdateAdvertisementInfo(session->broadcastData, session->match);
    session->broadcasting = lan;
    return Complete(JoinResult::R_Success);
}

bool HostAsync::Complete(int32_t result, int64_t profileId)
{
    NetworkManagerInternal& manager = HostingManager();
    WorldwidePartyService& party = manager.GetPartyService();
    NetworkLog("HostAsync - completed with HostResult = %d", result);
    if (m_subJobId != -1 && GetDriver() != nullptr && GetDriver()->JobExists(m_subJobId)) {
        NetworkLog("Killing host service sub job because it was still running when the host completed");
        GetDriver()->DeleteJob(m_subJobId);
    }
    m_subJobId = -1;
    bool destroy = !KeepsMatchRecord(result);
    if (result == JoinResult::R_Success && !party.HasSession(m_matchId)) {
        NetworkLog("Host success but there is no sessionID, returning R_NetworkNotReady");
        manager.GetMatchService().Disconnect(kNoSessionLeaveReason,
                                             "Host success but there is no sessionID, returning R_NetworkNotReady");
        result = JoinResult::R_NetworkNotReady;
        destroy = true;
    }
    if (destroy && party.GetSession(m_matchId) != nullptr && party.GetMatchInfo(m_matchId) != nullptr)
        party.DestroyMatchInfo(m_matchId);
    result = m_operationInfo.ToJoinResult(result);

    AdvertisementHostEvent event;
    event.info.jobId = GetJobID();
    event.info.result = result;
    event.info.resultText = JoinResultToString(result);
    const MatchInfo* record = result == JoinResult::R_Success ? party.GetMatchInfo(m_matchId) : nullptr;
    event.info.matchInfo = record != nullptr ? *record : m_matchInfo;
    // The session has checked joiners against the password by now; the
    // game's copy never carries it.
    event.info.matchInfo.password.Clear();
    event.info.matchId = event.info.matchInfo.advertisement.matchId;
    event.info.profileId = profileId;
    event.info.partyId = m_partyId;

    if (m_partyId != -1) {
        const uint8_t type = result == JoinResult::R_Success ? 2 : 1;
        for (const PlayerInfo& member : m_members)
            if (member.profile.profileId != m_localProfileId)
                party.SendJoinCommand(m_partyId, member.profile.profileId, type, m_matchId);
    }
    SetFinished(true);
    manager.GetEventDispatcher().Dispatch(event);
    manager.GetAutomatchService().OnHostComplete(result == JoinResult::R_Success);
    return false;
}

} // namespace Corvex
