// The party service's sessions, its step, the connection state, the
// getters and the host's edits of the match info.
#include "corvex/internal/core/WorldwidePartyService.h"

#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

WorldwidePartyService::PartyInternalInfo::PartyInternalInfo()
    : updateSlotRankBehavior(new DefaultUpdateSlotRankBehavior)
{
    matchInfo.Reset();
    previousMatchInfo.Reset();
}

WorldwidePartyService::PartyInternalInfo::~PartyInternalInfo() = default;

WorldwidePartyService::WorldwidePartyService(MessageInterface& messages, EventDispatcher& dispatcher)
    : MessageListener(dispatcher), AsyncJob("PartyInternal"), m_messages(messages), m_dispatcher(dispatcher)
{
    m_messages.CreateChannel(PartyMessageChannel, true, true);
}

WorldwidePartyService::~WorldwidePartyService()
{
    m_messages.DestroyChannel(PartyMessageChannel);
}

WorldwidePartyService::PartyInternalInfo* WorldwidePartyService::FindSession(int64_t sessionId) const
{
    for (const shared_ptr<PartyInternalInfo>& session : sessions) {
        if (session && session->sessionId == sessionId) return session.get();
    }
    return nullptr;
}

bool WorldwidePartyService::HasSession(int64_t sessionId) const
{
    return Holds(joinStandIn.sessions, sessionId);
}

bool WorldwidePartyService::GetMatchInfo(int64_t sessionId, MatchInfo& out)
{
    const MatchInfo* match = GetMatchInfo(sessionId);
    if (match == nullptr) return false;
    out = *match;
    return true;
}

void WorldwidePartyService::GetMatchInfos(NetworkArray<MatchInfo>& out)
{
    out.Clear();
    for (int64_t id : joinStandIn.sessions) {
        MatchInfo match;
        if (GetMatchInfo(id, match)) out.PushBack(match);
    }
}

bool WorldwidePartyService::GetPlayers(int64_t sessionId, NetworkArray<PlayerInfo>& out)
{
    out.Clear();
    const auto found = joinStandIn.players.find(sessionId);
    if (found == joinStandIn.players.end()) return false;
    for (const PlayerInfo& player : found->second) out.PushBack(player);
    return true;
}

bool WorldwidePartyService::GetPlayer(int64_t sessionId, int64_t profileId, PlayerInfo& out)
{
    const auto found = joinStandIn.players.find(sessionId);
    if (found == joinStandIn.players.end()) return false;
    for (const PlayerInfo& player : found->second) {
        if (player.profile.profileId == profileId) return out = player, true;
    }
    return false;
}

bool WorldwidePartyService::IsHostStationPlayer(int64_t sessionId, int64_t profileId)
{
    PlayerInfo player;
    const auto host = joinStandIn.hostStations.find(sessionId);
    return host != joinStandIn.hostStations.end() && GetPlayer(sessionId, profileId, player) &&
           player.stationId == host->second;
}

bool WorldwidePartyService::GetStation(int64_t sessionId, int64_t stationId, StationInfo& out)
{
    (void)sessionId, (void)stationId, (void)out;
    return false;
}

bool WorldwidePartyService::GetStationOfPlayer(int64_t sessionId, int64_t profileId, StationInfo& out)
{
    (void)sessionId, (void)profileId, (void)out;
    return false;
}

bool WorldwidePartyService::GetLocalStation(int64_t sessionId, StationInfo& out)
{
    return GetStation(sessionId, GetLocalStationID(sessionId), out);
}

int64_t WorldwidePartyService::GetLocalStationID(int64_t sessionId)
{
    (void)sessionId;
    return -1;
}

int64_t WorldwidePartyService::GetHostStationID(int64_t sessionId)
{
    (void)sessionId;
    return -1;
}

void WorldwidePartyService::RequestSlot(int64_t sessionId, int64_t profileId, int32_t slotIndex, int32_t team,
                                        int32_t secondSetting, int32_t race)
{
    RequestSlot(sessionId, profileId, slotIndex, team, secondSetting, race, NetworkArray<uint8_t>());
}

void WorldwidePartyService::RequestSlot(int64_t sessionId, int64_t profileId, int32_t slotIndex, int32_t team,
                                        int32_t secondSetting, int32_t race, const NetworkArray<uint8_t>& settings)
{
    (void)sessionId, (void)profileId, (void)slotIndex, (void)team, (void)secondSetting, (void)race, (void)settings;
}

void WorldwidePartyService::SetPlayerReady(int64_t sessionId, int64_t profileId, bool ready)
{
    (void)sessionId, (void)profileId, (void)ready;
}

void WorldwidePartyService::ReplySwapSlot(int64_t sessionId, int32_t requestId, uint8_t result)
{
    ReplySwapSlot(sessionId, requestId, result, -1, -1, -1, NetworkArray<uint8_t>());
}

void WorldwidePartyService::ReplySwapSlot(int64_t sessionId, int32_t requestId, uint8_t result, int32_t team,
                                          int32_t secondSetting, int32_t race, const NetworkArray<uint8_t>& settings)
{
    (void)sessionId, (void)requestId, (void)result, (void)team, (void)secondSetting, (void)race, (void)settings;
}

void WorldwidePartyService::SendPingToHost(int64_t sessionId, uint16_t ping)
{
    (void)sessionId, (void)ping;
}

bool WorldwidePartyService::SetMatchType(int64_t sessionId, int32_t type)
{
    (void)sessionId, (void)type;
    return false;
}

bool WorldwidePartyService::SetMapName(int64_t sessionId, const WideString& mapName)
{
    (void)sessionId, (void)mapName;
    return false;
}

bool WorldwidePartyService::SetOptions(int64_t sessionId, const NarrowString& options)
{
    (void)sessionId, (void)options;
    return false;
}

bool WorldwidePartyService::SetDescription(int64_t sessionId, const WideString& description)
{
    (void)sessionId, (void)description;
    return false;
}

int32_t WorldwidePartyService::SetSlotState(int64_t sessionId, int32_t slotIndex, int32_t state, int32_t team,
                                            int32_t secondSetting, int32_t race, uint8_t rank,
                                            const NetworkArray<uint8_t>* bytes)
{
    (void)sessionId, (void)slotIndex, (void)state, (void)team, (void)secondSetting, (void)race, (void)rank, (void)bytes;
    return 1;
}

bool WorldwidePartyService::SwapSlots(int64_t sessionId, int32_t slotA, int32_t slotB)
{
    (void)sessionId, (void)slotA, (void)slotB;
    return false;
}

void WorldwidePartyService::SetSlotBehavior(int64_t sessionId, OwningPtr<SlotBehavior> behavior)
{
    if (PartyInternalInfo* session = FindSession(sessionId)) session->slotBehavior = std::move(behavior);
}

void WorldwidePartyService::SetUpdateSlotRankBehavior(int64_t sessionId, OwningPtr<UpdateSlotRankBehavior> behavior)
{
    if (PartyInternalInfo* session = FindSession(sessionId)) session->updateSlotRankBehavior = std::move(behavior);
}

void WorldwidePartyService::StopObserving(int64_t advertisementId, int64_t sessionId, uint8_t reason, const char* text)
{
    (void)advertisementId, (void)sessionId, (void)reason, (void)text;
}

void WorldwidePartyService::ActivateObserver(int64_t sessionId)
{
    (void)sessionId;
}

bool WorldwidePartyService::IsDisconnected(int64_t sessionId) const
{
    if (sessionId == -1) return true;
    if (IsConnecting(sessionId) || IsConnected(sessionId)) return false;
    return !IsDisconnecting(sessionId);
}

bool WorldwidePartyService::IsConnectingAny() const
{
    return false;
}

bool WorldwidePartyService::IsConnecting(int64_t sessionId) const
{
    (void)sessionId;
    return false;
}

bool WorldwidePartyService::IsConnected(int64_t sessionId) const
{
    return sessionId != -1 && Holds(joinStandIn.connected, sessionId);
}

bool WorldwidePartyService::IsDisconnectingAny() const
{
    return !joinStandIn.disconnecting.empty();
}

bool WorldwidePartyService::IsDisconnecting(int64_t sessionId) const
{
    return Holds(joinStandIn.disconnecting, sessionId);
}

bool WorldwidePartyService::IsHost(int64_t sessionId) const
{
    return Holds(joinStandIn.hosted, sessionId);
}

void WorldwidePartyService::SetVisible(int64_t sessionId, bool visible)
{
    (void)sessionId, (void)visible;
}

void WorldwidePartyService::SetJoinable(int64_t sessionId, bool joinable)
{
    if (PartyInternalInfo* session = FindSession(sessionId)) session->joinable = joinable;
}

bool WorldwidePartyService::IsJoinable(int64_t sessionId) const
{
    const PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr && session->joinable;
}

bool WorldwidePartyService::IsVisible(int64_t sessionId) const
{
    (void)sessionId;
    return false;
}

bool WorldwidePartyService::Run()
{
    return true;
}

bool WorldwidePartyService::ValidateCustomData(int64_t sessionId, const NetworkArray<uint8_t>& customData,
                                               PartySessionReason& reason)
{
    (void)sessionId, (void)customData, (void)reason;
    return true;
}

MatchInfo* WorldwidePartyService::CreateMatchInfo(const MatchInfo& match, bool mayPublish,
                                                  OwningPtr<SlotBehavior> behavior)
{
    (void)mayPublish, (void)behavior;
    if (joinStandIn.createMatchInfoFails) return nullptr;
    MatchInfo& made = joinStandIn.matchInfos[match.advertisement.matchId];
    made = match;
    if (!HasSession(match.advertisement.matchId)) joinStandIn.sessions.push_back(match.advertisement.matchId);
    return &made;
}

void WorldwidePartyService::DestroyMatchInfo(int64_t sessionId)
{
    joinStandIn.matchInfos.erase(sessionId);
    m_sessionRecords.erase(sessionId);
    auto& ids = joinStandIn.sessions;
    for (auto at = ids.begin(); at != ids.end(); ++at) {
        if (*at == sessionId) {
            ids.erase(at);
            break;
        }
    }
}

void WorldwidePartyService::OnJoinAdvertisementSuccess(int64_t sessionId)
{
    joinStandIn.joinedAdvertisements.push_back(sessionId);
}

int32_t WorldwidePartyService::LeaveSessionInternal(int64_t sessionId)
{
    (void)sessionId;
    return -1;
}

void WorldwidePartyService::SetMatchState(int64_t sessionId, int32_t state)
{
    (void)sessionId, (void)state;
}

int32_t WorldwidePartyService::GetMatchState(int64_t sessionId) const
{
    const PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr ? session->matchInfo.advertisement.state : MS_None;
}

bool WorldwidePartyService::CheckInvitation(int64_t sessionId, int64_t advertisementId, int64_t profileId,
                                            const WideString& password)
{
    (void)sessionId, (void)advertisementId, (void)profileId, (void)password;
    return false;
}

void WorldwidePartyService::CollectSessionIDs(NetworkArray<int64_t>& ids) const
{
    ids.Clear();
    for (const shared_ptr<PartyInternalInfo>& session : sessions) ids.PushBack(session->sessionId);
}

void WorldwidePartyService::UpdateSlotInfo(int64_t sessionId, const SlotInfo* previous)
{
    (void)sessionId, (void)previous;
}

bool WorldwidePartyService::SendToStation(PartyInternalInfo& session, const NetworkArray<uint8_t>& body,
                                          int64_t stationId)
{
    return session.link && session.link->SendToStation(PartyMessageChannel, body, stationId);
}

bool WorldwidePartyService::Broadcast(PartyInternalInfo& session, const NetworkArray<uint8_t>& body)
{
    return session.link && session.link->Broadcast(PartyMessageChannel, body);
}

bool WorldwidePartyService::SendToHost(PartyInternalInfo& session, const NetworkArray<uint8_t>& body)
{
    return session.link && session.link->SendToHost(PartyMessageChannel, body);
}

bool WorldwidePartyService::SendToHostBySessionID(const NetworkArray<uint8_t>& body, int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !session->link || session->link->GetState() == PartySessionLink::STATE_DISCONNECTED)
        return false;
    return SendToHost(*session, body);
}

} // namespace Corvex
