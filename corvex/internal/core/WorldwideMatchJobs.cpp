#include "corvex/internal/core/WorldwideMatchJobs.h"

#include "Engine/Plat/System.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/EventDispatcher.h"

namespace Corvex {
namespace {

constexpr int32_t kMatchKindLAN = 1;
constexpr int32_t kMatchKindLocal = 2;

NetworkManagerInternal* MatchJobManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

uint32_t MatchJobNowMS()
{
    return static_cast<uint32_t>(GetTimeMS());
}

// The statistics group of the players-list entry of the local profile; -1
// without a local profile or such an entry.
int64_t LocalStatGroup(const NetworkArray<AdvertisementPlayer>& players)
{
    NetworkManagerInternal* manager = MatchJobManager();
    if (manager == nullptr) return -1;
    LocalProfileInfo local;
    if (!manager->GetAccountInterface().GetLocalProfile(local)) return -1;
    for (uint32_t i = 0; i < players.Count(); ++i) {
        if (players[i].profileId == local.profile.profileId) return players[i].statGroupId;
    }
    return -1;
}

void MergeMatchMembers(const NetworkArray<WWMatchMember>& members, NetworkArray<AdvertisementPlayer>& players)
{
    for (uint32_t m = 0; m < members.Count(); ++m) {
        for (uint32_t p = 0; p < players.Count(); ++p) {
            if (players[p].profileId != members[m].profileId) continue;
            players[p].statGroupId = members[m].statGroupId;
            players[p].value = members[m].memberValue;
        }
    }
}

void WriteJoinVersionParams(HttpURLBuilder& request)
{
    VersionAndDataChecksums own;
    if (NetworkManagerInternal* manager = MatchJobManager())
        manager->GetAdvertisementService().GetOwnVersionAndDataChecksums(own);
    request.SetParam("modname", own.modName);
    request.SetParam("modversion", own.modVersion);
    request.SetParam("moddllfile", own.modDLLFile);
    request.SetParamInt("moddllchecksum", static_cast<int32_t>(own.modDLLChecksum));
    request.SetParamInt("datachecksum", static_cast<int32_t>(own.dataChecksum));
    request.SetParamInt("appbinarychecksum", static_cast<int32_t>(own.appBinaryChecksum));
    request.SetParamInt("cheatsenabled", own.cheatsEnabled ? 1 : 0);
}

// Makes the link into the holder; true when it is up at once.
bool OpenMatchRelay(const NarrowString& host, uint16_t port, int64_t matchId, OwningPtr<MatchRelayLink>& holder)
{
    NetworkManagerInternal* manager = MatchJobManager();
    if (manager == nullptr) {
        holder.Reset();
        return false;
    }
    holder = manager->GetAdvertisementService().CreateBattleServerRelay(host, port, matchId);
    return holder && holder->IsConnected();
}

enum class RelayWait { kUp, kFailed, kWaiting };

RelayWait WaitForMatchRelay(OwningPtr<MatchRelayLink>& holder, uint32_t relayStart)
{
    if (holder && holder->IsConnected()) return RelayWait::kUp;
    if (MatchJobNowMS() - relayStart > kRelayWaitMS) return RelayWait::kFailed;
    if (holder) holder->Process();
    return RelayWait::kWaiting;
}

} // namespace

bool MapJoinServerResult(int32_t serverResult, int32_t& webResult)
{
    switch (serverResult) {
    case 0: webResult = JoinWebResult::kSuccess; return true;
    case 1: webResult = JoinWebResult::kServerCallFailed; return true;
    case 2: webResult = JoinWebResult::kMatchExpired; return true;
    case 3: webResult = JoinWebResult::kRelayFailed; return true;
    case 15: webResult = JoinWebResult::kInvalidRace; return true;
    default: break;
    }
    if (serverResult >= 5 && serverResult <= 12) {
        webResult = serverResult;
        return true;
    }
    return false;
}

int64_t LanMatchIdFromDraws(uint32_t first, uint32_t second)
{
    const uint64_t high = first != 0 ? first : second;
    const uint64_t low = first != 0 ? second : 0;
    return static_cast<int64_t>(high << 32 | low);
}

// --- WorldwideHostAsync ------------------------------------------------------

WorldwideHostAsync::WorldwideHostAsync(MatchInfo& match, NetworkArray<AdvertisementPlayer>& players,
                                       const SlotReservationInfo& localPlayer, OwningPtr<MatchRelayLink>& relayHolder,
                                       int64_t partyId)
    : AsyncJob("WorldwideHostAsync"), WorldwideAsyncJob("WorldwideHostAsync", WorldwideCallContext::kGuardProfile, -1),
      m_match(&match), m_localPlayer(&localPlayer), m_players(&players), m_relayHolder(&relayHolder), m_partyId(partyId)
{}

bool WorldwideHostAsync::Run()
{
    MatchAdvertisementInfo& advertisement = m_match->advertisement;
    if (advertisement.kind == kMatchKindLAN) {
        uint32_t draws[2] = {0, 0};
        if (!Plat::System::GetCryptoRandom(draws, sizeof(draws))) {
            // A guessable ID would let another machine take the match's place.
            NetworkLog("WorldwideHostAsync - no random match ID");
            advertisement.matchId = -1;
            return false;
        }
        advertisement.matchId = LanMatchIdFromDraws(draws[0], draws[1]);
        return false;
    }
    if (advertisement.kind == kMatchKindLocal) {
        NetworkManagerInternal* manager = MatchJobManager();
        advertisement.matchId = manager != nullptr ? manager->GetAdvertisementService().NextLocalMatchId() : -1;
        return false;
    }
    WorldwideCallContext& call = GetCallContext();
    switch (m_step) {
    case 0: {
        HttpURLBuilder& request = call.GetRequest();
        request.SetPath("/game/advertisement/host");
        if (NetworkManagerInternal* manager = MatchJobManager())
            manager->GetAdvertisementService().WriteAdvertisementParams(*m_match, request);
        request.SetParamInt64("statgroup", LocalStatGroup(*m_players));
        request.SetParamInt("race", m_localPlayer->race);
        request.SetParamInt("team", m_localPlayer->team);
        request.SetParamInt64("party", m_partyId);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    case 1: {
        if (call.IsPending()) return true;
        if (!ReadReply(m_reply) || m_reply.result != 0 || m_reply.members.IsEmpty()) {
            advertisement.matchId = -1;
            NetworkLog("WorldwideHostAsync - failed with reason %d", m_reply.result);
            return false;
        }
        advertisement.matchId = m_reply.advertisementId;
        MergeMatchMembers(m_reply.members, *m_players);
        if (OpenMatchRelay(m_reply.relayHost, m_reply.relayPort, advertisement.matchId, *m_relayHolder)) return false;
        m_step = 2;
        m_relayStart = MatchJobNowMS();
        return true;
    }
    default:
        switch (WaitForMatchRelay(*m_relayHolder, m_relayStart)) {
        case RelayWait::kUp: return false;
        case RelayWait::kFailed: advertisement.matchId = -1; return false;
        case RelayWait::kWaiting: return true;
        }
        return true;
    }
}

// --- WorldwideJoinAsync ------------------------------------------------------

WorldwideJoinAsync::WorldwideJoinAsync(const MatchAdvertisementInfo& advertisement, bool passwordGiven,
                                       const WideString& password, int32_t& webResult, NarrowString& addressText,
                                       NetworkArray<NarrowString>& addressList,
                                       NetworkArray<NarrowString>& connectionList,
                                       OwningPtr<MatchRelayLink>& relayHolder,
                                       NetworkArray<AdvertisementPlayer>& players,
                                       const SlotReservationInfo& localPlayer, int64_t partyId)
    : AsyncJob("WorldwideJoinAsync"), WorldwideAsyncJob("WorldwideJoinAsync", WorldwideCallContext::kGuardProfile, -1),
      m_advertisement(&advertisement), m_passwordGiven(passwordGiven), m_password(password),
      m_localPlayer(&localPlayer), m_partyId(partyId), m_players(&players), m_webResult(&webResult),
      m_relayHolder(&relayHolder), m_addressText(&addressText)
{
    webResult = JoinWebResult::kServerCallFailed;
    addressText.Clear();
    addressList.Clear();
    connectionList.Clear();
}

bool WorldwideJoinAsync::Run()
{
    if (m_advertisement->kind == kMatchKindLAN) {
        m_addressText->Append(m_advertisement->connectionUrl.c_str(),
                              static_cast<uint32_t>(m_advertisement->connectionUrl.Length()));
        *m_webResult = JoinWebResult::kSuccess;
        return false;
    }
    WorldwideCallContext& call = GetCallContext();
    switch (m_step) {
    case 0: {
        HttpURLBuilder& request = call.GetRequest();
        request.SetPath("/game/advertisement/join");
        request.SetParamInt64("advertisementid", m_advertisement->matchId);
        request.SetParamWString("password", m_password);
        request.SetParamInt64("statgroup", LocalStatGroup(*m_players));
        request.SetParamInt("race", m_localPlayer->race);
        request.SetParamInt("team", m_localPlayer->team);
        request.SetParamInt64("party", m_partyId);
        WriteJoinVersionParams(request);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    case 1: {
        if (call.IsPending()) return true;
        if (!ReadReply(m_reply)) {
            *m_webResult = JoinWebResult::kServerCallFailed;
            return false;
        }
        if (m_reply.result != 0 || m_reply.members.IsEmpty()) {
            NetworkLog("%s - failed with reason %d", "WorldwideJoinAsync", m_reply.result);
            MapJoinServerResult(m_reply.result, *m_webResult);
            return false;
        }
        *m_webResult = JoinWebResult::kSuccess;
        MergeMatchMembers(m_reply.members, *m_players);
        if (OpenMatchRelay(m_reply.relayHost, m_reply.relayPort, m_advertisement->matchId, *m_relayHolder))
            return false;
        m_step = 2;
        m_relayStart = MatchJobNowMS();
        return true;
    }
    default:
        switch (WaitForMatchRelay(*m_relayHolder, m_relayStart)) {
        case RelayWait::kUp: return false;
        case RelayWait::kFailed: *m_webResult = JoinWebResult::kRelayFailed; return false;
        case RelayWait::kWaiting: return true;
        }
        return true;
    }
}

// --- WorldwideStartObservingAsync ---------------------------------------------

WorldwideStartObservingAsync::WorldwideStartObservingAsync(const MatchAdvertisementInfo& advertisement,
                                                           const WideString& password)
    : AsyncJob("WorldwideStartObservingAsync"),
      WorldwideAsyncJob("WorldwideStartObservingAsync", WorldwideCallContext::kGuardProfile, GetJobID()),
      m_advertisement(advertisement), m_password(password), m_startTime(MatchJobNowMS())
{
    m_event.info.jobId = GetJobID();
    m_event.info.advertisement = advertisement;
    m_observerHost = [](const MatchInfo& match) {
        NetworkManagerInternal* manager = MatchJobManager();
        return manager != nullptr ? manager->GetAdvertisementService().Host(match, -1) : -1;
    };
}

MatchInfo WorldwideStartObservingAsync::ObserverMatch(const MatchAdvertisementInfo& advertisement)
{
    MatchInfo match;
    match.advertisement.kind = kMatchKindLocal;
    match.advertisement.name = u"Observer";
    match.advertisement.mapName = advertisement.mapName;
    match.advertisement.options = advertisement.options;
    match.advertisement.sessionType = 1;
    match.matchType = -2;
    for (const SlotInfo& from : advertisement.slots) {
        SlotInfo slot = from; // the settings and data bytes, not the player
        slot.occupant = ProfileInfo();
        slot.reservationProfileId = -1;
        slot.reservationValue = -1;
        slot.reservationTime = 0;
        match.advertisement.slots.PushBack(slot);
    }
    return match;
}

bool WorldwideStartObservingAsync::Run()
{
    AdvertisementStartObservingEvent::Info& info = m_event.info;
    if (MatchJobNowMS() - m_startTime > kObserveLimitMS) {
        NetworkLog("WorldwideStartObservingAsync did not complete within %d MS, aborting.",
                   static_cast<int32_t>(kObserveLimitMS));
        info.result = AdvertisementStartObservingEvent::kTimedOut;
        return Finish();
    }
    WorldwideCallContext& call = GetCallContext();
    switch (m_step) {
    case 0: {
        HttpURLBuilder& request = call.GetRequest();
        request.SetPath("/game/advertisement/startObserving");
        request.SetParamInt64("advertisementid", m_advertisement.matchId);
        request.SetParamWString("password", m_password);
        WriteJoinVersionParams(request);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    case 1:
        if (call.IsPending()) return true;
        // The reply's read keeps the request that was copied at construction.
        if (!ReadReply(info) || info.result != 0) return Finish();
        m_step = OpenMatchRelay(info.relayHost, info.relayPort, m_advertisement.matchId, m_relay) ? 3 : 2;
        if (m_step == 2) m_relayStart = MatchJobNowMS();
        return true;
    case 2:
        switch (WaitForMatchRelay(m_relay, m_relayStart)) {
        case RelayWait::kUp: m_step = 3; return true;
        case RelayWait::kFailed: info.result = AdvertisementStartObservingEvent::kRelayNotUp; return Finish();
        case RelayWait::kWaiting: return true;
        }
        return true;
    case 3: {
        NetworkManagerInternal* manager = MatchJobManager();
        LocalProfileInfo local;
        if (manager == nullptr || !manager->GetAccountInterface().GetLocalProfile(local)) {
            info.result = -1;
            info.resultCode = AdvertisementStartObservingEvent::kNoLocalProfile;
            return Finish();
        }
        m_hostJobId = m_observerHost ? m_observerHost(ObserverMatch(m_advertisement)) : -1;
        if (m_hostJobId == -1) {
            info.result = -1;
            info.resultCode = AdvertisementStartObservingEvent::kHostRefused;
            return Finish();
        }
        m_step = 4;
        return true;
    }
    case 4: {
        NetworkManagerInternal* manager = MatchJobManager();
        if (manager == nullptr) return Finish();
        if (manager->GetCallDriver().FindJob(m_hostJobId) != nullptr) return true;
        if (m_observedMatchId != -1 && manager->GetPartyService().AttachObserverRelay(
                                           m_observedMatchId, std::move(m_relay), m_advertisement.matchId)) {
            m_step = 5;
            return true;
        }
        info.result = AdvertisementStartObservingEvent::kNoSession;
        return Finish();
    }
    default:
        if (m_connection.code == ConnectionOperationInfo::kUnknown) return true;
        if (m_connection.code != ConnectionOperationInfo::kConnected)
            info.result = AdvertisementStartObservingEvent::kConnectionFailed;
        return Finish();
    }
}

bool WorldwideStartObservingAsync::Finish()
{
    AdvertisementStartObservingEvent::Info& info = m_event.info;
    NetworkLog("WorldwideStartObservingAsync - completed with result %d, extended error %d", info.result,
               info.resultCode);
    NetworkManagerInternal* manager = MatchJobManager();
    const MatchInfo* session =
        manager != nullptr ? manager->GetPartyService().GetMatchInfo(m_observedMatchId) : nullptr;
    if (info.result == 0) {
        if (session != nullptr) {
            info.observedAdvertisement = session->advertisement;
        } else {
            info.result = AdvertisementStartObservingEvent::kNoSession;
        }
    } else if (session != nullptr) {
        manager->GetPartyService().DestroyMatchInfo(m_observedMatchId);
    }
    if (manager != nullptr) manager->GetEventDispatcher().Dispatch(m_event);
    return false;
}

void WorldwideStartObservingAsync::OnOperationInfo(const ConnectionOperationInfo& info)
{
    NetworkLog("WorldwideStartObservingAsync - got operation info %d:%s", info.code, info.text.c_str());
    m_connection = info;
}

void WorldwideStartObservingAsync::OnHostResult(int32_t hostJobId, int32_t hostResult, int64_t matchId,
                                                int32_t extendedError)
{
    if (hostJobId == -1 || hostJobId != m_hostJobId) return;
    m_event.info.hostResult = hostResult;
    if (hostResult == 0) m_observedMatchId = matchId;
    if (hostResult == -1) m_event.info.resultCode = extendedError;
}

void WorldwideStartObservingAsync::OnEvent(const Event& event)
{
    if (event.GetCode() != EventCodes::AdvertisementHostEvent) return;
    if (const auto* host = dynamic_cast<const AdvertisementHostEvent*>(&event))
        OnHostResult(host->info.jobId, host->info.result, host->info.matchId, host->info.resultCode);
}

} // namespace Corvex
