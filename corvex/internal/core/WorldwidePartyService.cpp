// The party service's sessions, its step, the connection state, the
// getters and the host's edits of the match info.
#include "corvex/internal/core/WorldwidePartyService.h"

#include <cinttypes>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAccountService.h"

namespace Corvex {

namespace {

// The slot states that count as seated (taken, or held for a player).
bool IsSeatedState(int32_t state)
{
    return state == 0 || state == 3 || state == 4 || state == 5;
}

// The slot's rank byte (`byteValue`) and rank value (`secondValue32`) as the
// session's rank behaviour computes them; the race is `rankCondition`.
void UpdateSlotRank(WorldwidePartyService::PartyInternalInfo& session, SlotInfo& slot)
{
    if (!session.updateSlotRankBehavior) return;
    UserStats stats;
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager != nullptr && slot.occupant.profileId != -1) {
        manager->GetLeaderboardInterface().GetUserStats(slot.occupant.profileId, stats);
    }
    session.updateSlotRankBehavior->UpdateSlotRank(slot, stats, slot.byteValue, slot.secondValue32);
}

} // namespace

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
    // The platform lobby is asked for at once; without the platform none is.
    CreatePlatformLobby();
}

WorldwidePartyService::~WorldwidePartyService()
{
    while (!sessions.IsEmpty()) {
        const int64_t first = sessions[0]->sessionId;
        const uint32_t before = sessions.Count();
        PeerRemoveAll(first, 116, "~WorldwidePartyService()");
        if (sessions.Count() == before) sessions.Erase(sessions.begin(), sessions.begin() + 1);
    }
    m_messages.DestroyChannel(PartyMessageChannel);
}

// --- Sessions ---

WorldwidePartyService::PartyInternalInfo* WorldwidePartyService::FindSession(int64_t sessionId) const
{
    for (const shared_ptr<PartyInternalInfo>& session : sessions) {
        if (session && session->sessionId == sessionId) return session.get();
    }
    return nullptr;
}

MatchInfo* WorldwidePartyService::CreateMatchInfo(const MatchInfo& match, bool mayPublish,
                                                  OwningPtr<SlotBehavior> behavior)
{
    const int64_t sessionId = match.advertisement.matchId;
    if (FindSession(sessionId) != nullptr) {
        // Two sessions under one ID would make every look-up ambiguous.
        NetworkLog("CreateMatchInfo - sessionID %" PRIu64 " exists already", static_cast<uint64_t>(sessionId));
        return nullptr;
    }
    shared_ptr<PartyInternalInfo> session(new PartyInternalInfo);
    session->matchInfo = match;
    session->lastBroadcastChange = 0;
    session->previousMatchInfo.Reset();
    session->needLeave = false;
    session->joinable = true;
    session->sessionId = sessionId;
    session->slotBehavior = std::move(behavior);
    session->publication.createdAsHost = mayPublish;
    if (m_linkMaker) session->link = m_linkMaker(sessionId);
    if (session->link) session->link->SetConnectionCallback(&m_joinValidation);
    if (!sessions.PushBack(session)) return nullptr;
    NetworkLog("Created Matchinfo for sessionID %" PRIu64, static_cast<uint64_t>(sessionId));
    return &session->matchInfo;
}

void WorldwidePartyService::DestroyMatchInfo(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (session->matchInfo.advertisement.sessionType == SRT_ReportStats && manager != nullptr)
        manager->GetMatchService().SetSessionID(-1);
    LeaveSessionInternal(sessionId);
    NetworkLog("Destroyed Matchinfo");
    session->lastBroadcastChange = 0;
    session->removedPlayers.Clear();
    for (uint32_t i = 0; i < sessions.Count(); ++i) {
        if (sessions[i].get() == session) {
            sessions.Erase(sessions.begin() + i, sessions.begin() + i + 1);
            break;
        }
    }
    if (manager != nullptr) manager->GetAutomatchService().OnDestroyPartyNotification(sessionId);
}

void WorldwidePartyService::OnJoinAdvertisementSuccess(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    NetworkLog("OnJoinAdvertisementSuccess - joined online match, server leave notification required");
    session->needLeave = true;
}

int32_t WorldwidePartyService::LeaveSessionInternal(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return -1;
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (session->needLeave && manager != nullptr) {
        OwningPtr<AsyncJob> job = manager->GetAdvertisementService().CreateLeaveAsync(session->matchInfo.advertisement);
        session->needLeave = false;
        return job ? manager->GetCallDriver().AddOwnedJob(std::move(job)) : -1;
    }
    NetworkLog("LeaveSessionInternal - no action taken, needLeave=%d, service=%d", session->needLeave ? 1 : 0,
               session->matchInfo.advertisement.kind);
    return -1;
}

void WorldwidePartyService::CollectSessionIDs(NetworkArray<int64_t>& ids) const
{
    ids.Clear();
    for (const shared_ptr<PartyInternalInfo>& session : sessions) ids.PushBack(session->sessionId);
}

// --- The connection state, derived ---

bool WorldwidePartyService::HasSession(int64_t sessionId) const
{
    return FindSession(sessionId) != nullptr;
}

bool WorldwidePartyService::IsConnectingAny() const
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    return manager != nullptr && (manager->GetAdvertisementService().IsJoinInProgress() ||
                                  manager->GetAdvertisementService().IsHostInProgress());
}

bool WorldwidePartyService::IsConnecting(int64_t sessionId) const
{
    if (sessionId == -1) return false;
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    return manager != nullptr && (manager->GetAdvertisementService().IsJoiningMatch(sessionId, nullptr) ||
                                  manager->GetAdvertisementService().IsHostingMatch(sessionId, nullptr));
}

bool WorldwidePartyService::IsConnected(int64_t sessionId) const
{
    if (sessionId == -1 || IsConnecting(sessionId) || IsDisconnecting(sessionId)) return false;
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr && session->link && session->link->GetState() == PartySessionLink::STATE_CONNECTED;
}

bool WorldwidePartyService::IsSessionConnected(int64_t sessionId) const
{
    if (sessionId == -1 || IsDisconnecting(sessionId)) return false;
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr && session->link && session->link->GetState() == PartySessionLink::STATE_CONNECTED;
}

bool WorldwidePartyService::IsDisconnectingAny() const
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    return manager != nullptr && manager->GetCallDriver().IsRunning("DisconnectAsync");
}

bool WorldwidePartyService::IsDisconnecting(int64_t sessionId) const
{
    if (sessionId == -1) return false;
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr) return false;
    NetworkArray<AsyncJob*> jobs;
    manager->GetCallDriver().GetJobs(jobs, "DisconnectAsync", false);
    for (AsyncJob* job : jobs) {
        const auto* disconnect = dynamic_cast<const PartyDisconnectJob*>(job);
        if (disconnect != nullptr && disconnect->GetSessionID() == sessionId) return true;
    }
    return false;
}

bool WorldwidePartyService::IsDisconnected(int64_t sessionId) const
{
    if (sessionId == -1) return true;
    if (IsConnecting(sessionId) || IsConnected(sessionId)) return false;
    return !IsDisconnecting(sessionId);
}

bool WorldwidePartyService::IsIdle(int64_t sessionId) const
{
    return HasSession(sessionId) && !IsConnecting(sessionId) && !IsConnected(sessionId) && !IsDisconnecting(sessionId);
}

bool WorldwidePartyService::IsHost(int64_t sessionId) const
{
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr && session->link && session->link->IsLocalPeerHost();
}

// --- Getters ---

const MatchInfo* WorldwidePartyService::GetMatchInfo(int64_t sessionId) const
{
    const PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr ? &session->matchInfo : nullptr;
}

MatchInfo* WorldwidePartyService::FindMatchInfo(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr ? &session->matchInfo : nullptr;
}

void WorldwidePartyService::RefreshSlots(PartyInternalInfo& session)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr) return;
    SlotManager::UpdateSlots(session.matchInfo.advertisement.slots, manager->GetAccountService());
    manager->GetAdvertisementService().EstimateSlotPings(session.matchInfo.advertisement);
}

bool WorldwidePartyService::GetMatchInfo(int64_t sessionId, MatchInfo& out)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    RefreshSlots(*session);
    out = session->matchInfo;
    return true;
}

void WorldwidePartyService::GetMatchInfos(NetworkArray<MatchInfo>& out)
{
    out.Clear();
    NetworkArray<int64_t> ids;
    CollectSessionIDs(ids);
    for (int64_t id : ids) {
        MatchInfo match;
        if (GetMatchInfo(id, match)) out.PushBack(match);
    }
}

SlotInfo* WorldwidePartyService::FindSlotOf(PartyInternalInfo& session, int64_t profileId)
{
    if (profileId == -1) return nullptr;
    for (SlotInfo& slot : session.matchInfo.advertisement.slots) {
        if (slot.occupant.profileId == profileId) return &slot;
    }
    return nullptr;
}

bool WorldwidePartyService::GetPlayers(int64_t sessionId, NetworkArray<PlayerInfo>& out)
{
    out.Clear();
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    RefreshSlots(*session);
    for (const StationInfo& station : session->matchInfo.stations) {
        for (const PlayerInfo& player : station.players) {
            const SlotInfo* slot = FindSlotOf(*session, player.profile.profileId);
            if (slot == nullptr) continue;
            PlayerInfo copy = player;
            copy.slot = *slot;
            out.PushBack(copy);
        }
    }
    return true;
}

bool WorldwidePartyService::GetPlayer(int64_t sessionId, int64_t profileId, PlayerInfo& out)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || profileId == -1) return false;
    for (const StationInfo& station : session->matchInfo.stations) {
        for (const PlayerInfo& player : station.players) {
            if (player.profile.profileId != profileId) continue;
            out = player;
            const SlotInfo* slot = FindSlotOf(*session, profileId);
            if (slot != nullptr) out.slot = *slot;
            return slot != nullptr;
        }
    }
    return false;
}

bool WorldwidePartyService::IsHostStationPlayer(int64_t sessionId, int64_t profileId)
{
    StationInfo station;
    return GetStationOfPlayer(sessionId, profileId, station) && station.stationId == GetHostStationID(sessionId);
}

void WorldwidePartyService::FillStation(PartyInternalInfo& session, const StationInfo& station, StationInfo& out)
{
    out = station;
    for (PlayerInfo& player : out.players) {
        if (const SlotInfo* slot = FindSlotOf(session, player.profile.profileId)) player.slot = *slot;
    }
}

bool WorldwidePartyService::GetStation(int64_t sessionId, int64_t stationId, StationInfo& out)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    for (const StationInfo& station : session->matchInfo.stations) {
        if (station.stationId == stationId) return FillStation(*session, station, out), true;
    }
    return false;
}

bool WorldwidePartyService::GetStationOfPlayer(int64_t sessionId, int64_t profileId, StationInfo& out)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    for (const StationInfo& station : session->matchInfo.stations) {
        for (const PlayerInfo& player : station.players) {
            if (player.profile.profileId == profileId) return FillStation(*session, station, out), true;
        }
    }
    return false;
}

bool WorldwidePartyService::GetLocalStation(int64_t sessionId, StationInfo& out)
{
    return GetStation(sessionId, GetLocalStationID(sessionId), out);
}

int64_t WorldwidePartyService::GetLocalStationID(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr && session->link ? int64_t(session->link->GetLocalPeerID()) : -1;
}

int64_t WorldwidePartyService::GetHostStationID(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr && session->link ? int64_t(session->link->GetHostPeerID()) : -1;
}

int32_t WorldwidePartyService::GetMatchState(int64_t sessionId) const
{
    const PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr ? session->matchInfo.advertisement.state : MS_None;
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
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    if (session->matchInfo.advertisement.kind != MatchService_Online)
        return session->link && session->link->IsLANVisible();
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    return manager != nullptr && manager->GetAdvertisementService().IsMatchVisible(sessionId);
}

bool WorldwidePartyService::CheckInvitation(int64_t sessionId, int64_t advertisementId, int64_t profileId,
                                            const WideString& password)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    PlayerInfo player;
    StationInfo station;
    if (profileId != -1 && GetStationOfPlayer(sessionId, profileId, station)) return false;
    (void)player;
    return advertisementId == session->matchInfo.advertisement.matchId && password == session->matchInfo.password;
}

// --- The host's edits ---

void WorldwidePartyService::SetMatchState(int64_t sessionId, int32_t state)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsHost(sessionId) || !IsConnected(sessionId)) return;
    MatchAdvertisementInfo& advertisement = session->matchInfo.advertisement;
    if (advertisement.state == state) {
        NetworkLog("WorldwidePartyService::SetMatchState - state %d unchanged ignoring", state);
        return;
    }
    advertisement.state = state;
    MatchInfoChanged(sessionId);
    if (advertisement.kind != MatchService_Online) {
        NetworkLog("WorldwidePartyService::SetMatchState - state %d not an online game, no server call necessary",
                   state);
        return;
    }
    if (state != MS_InGame) return;
    NetworkLog("WorldwidePartyService::SetMatchState - state %d - updating server", state);
    if (session->matchInfo.automatchPollId == -1) OnPartyPeerUpdate(sessionId, session->matchInfo);
    if (NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance()) {
        OwningPtr<AsyncJob> job = manager->GetAdvertisementService().CreateUpdateStateAsync(advertisement);
        if (job) manager->GetCallDriver().AddOwnedJob(std::move(job));
    }
}

bool WorldwidePartyService::SetMatchType(int64_t sessionId, int32_t type)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsHost(sessionId)) return false;
    if (session->matchInfo.matchType == type) return true;
    NetworkLog("WorldwidePartyService::SetMatchType - new type %d - updating server", type);
    session->matchInfo.matchType = type;
    MatchInfoChanged(sessionId);
    // The ranks follow the profiles' statistics for the new type.
    for (SlotInfo& slot : session->matchInfo.advertisement.slots) UpdateSlotRank(*session, slot);
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager != nullptr && !manager->GetAdvertisementService().IsMatchVisible(sessionId))
        session->publication.dirty = true;
    return true;
}

bool WorldwidePartyService::SetMapName(int64_t sessionId, const WideString& mapName)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsHost(sessionId)) return false;
    session->matchInfo.advertisement.mapName = mapName;
    MatchInfoChanged(sessionId);
    return true;
}

bool WorldwidePartyService::SetOptions(int64_t sessionId, const NarrowString& options)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsHost(sessionId)) return false;
    session->matchInfo.advertisement.options = options;
    MatchInfoChanged(sessionId);
    return true;
}

bool WorldwidePartyService::SetDescription(int64_t sessionId, const WideString& description)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsHost(sessionId)) return false;
    session->matchInfo.advertisement.name = description;
    MatchInfoChanged(sessionId);
    return true;
}

void WorldwidePartyService::SetVisible(int64_t sessionId, bool visible)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) {
        NetworkLog("SetVisible: unknown sessionID");
        return;
    }
    if (!IsHost(sessionId)) {
        NetworkLog("SetVisible called while !IsHost");
        return;
    }
    if (!IsConnected(sessionId)) {
        NetworkLog("SetVisible called while !IsConnected");
        return;
    }
    const int32_t service = session->matchInfo.advertisement.kind;
    if (session->link) session->link->SetLANVisible(visible && service == MatchService_LAN);
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (service == MatchService_Online && manager != nullptr)
        manager->GetAdvertisementService().SetMatchVisible(sessionId, visible);
}

int32_t WorldwidePartyService::SetSlotState(int64_t sessionId, int32_t slotIndex, int32_t state, int32_t team,
                                            int32_t secondSetting, int32_t race, uint8_t rank,
                                            const NetworkArray<uint8_t>* bytes)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || slotIndex < 0 || uint32_t(slotIndex) >= session->matchInfo.advertisement.slots.Count())
        return 1;
    NetworkArray<SlotInfo>& slots = session->matchInfo.advertisement.slots;
    SlotInfo& slot = slots[uint32_t(slotIndex)];
    if (!IsHost(sessionId)) return slot.state;
    uint32_t seated = 0;
    for (const SlotInfo& each : slots) seated += IsSeatedState(each.state) ? 1 : 0;
    // A match keeps at least one seat: with none left, the slot becomes one;
    // the last one does not give itself up.
    if (seated == 0 && !IsSeatedState(state)) {
        slot.state = 0;
        return 0;
    }
    if (IsSeatedState(slot.state) && seated == 1 && !IsSeatedState(state)) return slot.state;
    const SlotInfo previous = slot;
    slot.state = state;
    slot.byteValue = rank;
    UpdateSlotRank(*session, slot);
    if (team != -1) slot.team = team;
    if (secondSetting != -1) slot.value32 = secondSetting;
    if (race != -1) slot.rankCondition = race;
    if (bytes != nullptr) slot.blob = *bytes;
    UpdateSlotInfo(sessionId, &previous);
    MatchInfoChanged(sessionId);
    return state;
}

bool WorldwidePartyService::SwapSlots(int64_t sessionId, int32_t slotA, int32_t slotB)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsHost(sessionId)) return false;
    NetworkArray<SlotInfo>& slots = session->matchInfo.advertisement.slots;
    if (slotA < 0 || slotB < 0 || uint32_t(slotA) >= slots.Count() || uint32_t(slotB) >= slots.Count()) return false;
    // The occupants change places; each slot keeps its own position.
    SlotInfo& a = slots[uint32_t(slotA)];
    SlotInfo& b = slots[uint32_t(slotB)];
    std::swap(a, b);
    std::swap(a.slotIndex, b.slotIndex);
    UpdateSlotInfo(sessionId, nullptr);
    MatchInfoChanged(sessionId);
    return true;
}

void WorldwidePartyService::SetSlotBehavior(int64_t sessionId, OwningPtr<SlotBehavior> behavior)
{
    if (PartyInternalInfo* session = FindSession(sessionId)) session->slotBehavior = std::move(behavior);
}

void WorldwidePartyService::SetUpdateSlotRankBehavior(int64_t sessionId, OwningPtr<UpdateSlotRankBehavior> behavior)
{
    if (PartyInternalInfo* session = FindSession(sessionId)) session->updateSlotRankBehavior = std::move(behavior);
}

// --- Requests to the host ---

void WorldwidePartyService::RouteToHost(int64_t sessionId, const NetworkArray<uint8_t>& body, bool senderIsLocalPeer)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    if (IsHost(sessionId)) {
        MatchMessageRecord message;
        message.sender = senderIsLocalPeer ? GetLocalStationID(sessionId) : -1;
        message.sessionId = sessionId;
        message.body = body;
        HandleMatchMessage(message);
        return;
    }
    SendToHost(*session, body);
}

void WorldwidePartyService::RequestSlot(int64_t sessionId, int64_t profileId, int32_t slotIndex, int32_t team,
                                        int32_t secondSetting, int32_t race)
{
    RequestSlot(sessionId, profileId, slotIndex, team, secondSetting, race, NetworkArray<uint8_t>());
}

void WorldwidePartyService::RequestSlot(int64_t sessionId, int64_t profileId, int32_t slotIndex, int32_t team,
                                        int32_t secondSetting, int32_t race, const NetworkArray<uint8_t>& settings)
{
    NetworkArray<uint8_t> body;
    if (BuildPlayerSlotRequest(profileId, slotIndex, team, secondSetting, race, settings, body))
        RouteToHost(sessionId, body, false);
}

void WorldwidePartyService::SetPlayerReady(int64_t sessionId, int64_t profileId, bool ready)
{
    NetworkArray<uint8_t> body;
    if (BuildPlayerReadyRequest(profileId, ready, body)) RouteToHost(sessionId, body, false);
}

void WorldwidePartyService::ReplySwapSlot(int64_t sessionId, int32_t requestId, uint8_t result)
{
    ReplySwapSlot(sessionId, requestId, result, -1, -1, -1, NetworkArray<uint8_t>());
}

void WorldwidePartyService::ReplySwapSlot(int64_t sessionId, int32_t requestId, uint8_t result, int32_t team,
                                          int32_t secondSetting, int32_t race, const NetworkArray<uint8_t>& settings)
{
    NetworkArray<uint8_t> body;
    if (BuildPlayerSwapSlotReply(requestId, result, team, secondSetting, race, settings, body))
        RouteToHost(sessionId, body, false);
}

void WorldwidePartyService::SendPingToHost(int64_t sessionId, uint16_t ping)
{
    NetworkArray<uint8_t> body;
    if (BuildPingToHost(ping, body)) RouteToHost(sessionId, body, true);
}

// --- Observers ---

void WorldwidePartyService::StopObserving(int64_t advertisementId, int64_t sessionId, uint8_t reason, const char* text)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    if (session->link) session->link->SendStopObserving();
    // The advertisement service's stop-observe call is made by its own
    // observe work; the session goes the way of every disconnect.
    (void)advertisementId;
    Disconnect(sessionId, reason, text);
}

void WorldwidePartyService::ActivateObserver(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session != nullptr && session->link) session->link->SendActivateObserver();
}

// --- The step ---

bool WorldwidePartyService::Run()
{
    const bool process = !UseSessionThread();
    for (uint32_t i = 0; i < sessions.Count();) {
        shared_ptr<PartyInternalInfo> session = sessions[i];
        const int64_t id = session->sessionId;
        if (process && session->link) session->link->Process();
        // A new change number, announced once SendMatchInfoChange lets it through.
        BroadcastStep(id);
        if (IsDisconnected(id)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "SessionID : %" PRId64
                          " - We're in a disconnected state, removing all peers and destroy matchinfo",
                          id);
            NetworkLog("%s", text);
            PeerRemoveAll(id, 119, text);
            if (FindSession(id) == session.get())
                ++i; // not removed: go on
            else
                i = 0; // the walk starts again at the first session
            continue;
        }
        if (IsConnected(id) && IsHost(id)) {
            const NetworkArray<StationInfo> stations = session->matchInfo.stations;
            for (const StationInfo& station : stations) {
                bool known = false;
                for (const PeerRecord& peer : session->peers)
                    known = known || int64_t(peer.peerId) == station.stationId;
                if (!known)
                    PeerRemove(id, station.stationId, 120,
                               "I'm the host and I detected a dangling peer, this is only valid during host migration");
            }
            if (RefreshSlotPings(id)) MatchInfoChanged(id);
        }
        ++i;
    }
    ExpirePendingReports();
    return true;
}

bool WorldwidePartyService::ValidateCustomData(int64_t sessionId, const NetworkArray<uint8_t>& customData,
                                               PartySessionReason& reason)
{
    NetworkLog("ValidateCustomData: called with %d bytes of custom data", int32_t(customData.Count()));
    NetworkArray<char> bytes;
    bytes.Resize(customData.Count(), 0);
    for (uint32_t i = 0; i < customData.Count(); ++i) bytes[i] = char(customData[i]);
    BinaryStream::ReadStream stream(bytes);
    JoinCustomData join;
    if (!join.ReadBinary(stream)) {
        reason.code = 113;
        reason.text = "stream failure - corrupt data";
        return false;
    }
    return ValidateJoinCustomData(join, sessionId, reason);
}

// --- Sends on channel 253 ---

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
    if (sessionId == -1) {
        NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
        sessionId = manager != nullptr ? manager->GetMatchInterface().GetSessionID() : -1;
    }
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !session->link || session->link->GetState() == PartySessionLink::STATE_DISCONNECTED)
        return false;
    return SendToHost(*session, body);
}

bool WorldwidePartyService::SendSessionChat(int64_t sessionId, int64_t targetProfileId, int32_t chatKind,
                                            const WideString& text)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || chatKind < 0 || chatKind > 255) return false;
    SessionChatLine line;
    LocalProfileInfo local;
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager != nullptr && manager->GetAccountService().GetLocalProfile(local))
        line.senderProfileID = local.profile.profileId;
    line.chatKind = static_cast<uint8_t>(chatKind);
    line.text = text;
    MatchMessage message;
    if (!message.WriteChat(line)) return false;
    if (targetProfileId == -1) return Broadcast(*session, message.data);
    StationInfo station;
    if (!GetStationOfPlayer(sessionId, targetProfileId, station)) return false;
    return SendToStation(*session, message.data, station.stationId);
}

} // namespace Corvex
