// Joining stations: the join data a station builds, its validation on the
// stations the session asks, the admission and removal of stations, and
// the host's side of slot requests and swaps.
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/MatchMessages.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PartyStatsCaches.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/SlotRequests.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

namespace {

// Builds, checks and applies the data a joining station brings, and lets the host run the slot
// work that follows. The small classes below wrap one session's record for the length of a single
// operation, so that the slot manager, the join checks and the slot-request steps work on the live
// match info and call back into the service to set slots, kick or send. The host holds the
// authority: it stores stations, seats players and answers requests, while on other stations those
// entry points return early. A join passes from validation to OnStationJoined, which must list the
// station before slots are reserved and reassigned.
NetworkManagerInternal* StationsManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// Gives -1 when there is no manager or no local profile. LocalProfileIDs leaves that value out of
// its list.
int64_t SignedInProfileID()
{
    NetworkManagerInternal* manager = StationsManager();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountService().GetLocalProfile(local)) return -1;
    return local.profile.profileId;
}

// The seating's view of one session of the party.
class StationSlotSession final : public SlotSession {
public:
    // Holds references only, so it must not outlive the session record; the methods below build
    // one on the stack for each operation.
    StationSlotSession(WorldwidePartyService& party, WorldwidePartyService::PartyInternalInfo& session)
        : m_party(party), m_session(session)
    {}

    MatchInfo& Match() override { return m_session.matchInfo; }
    const MatchInfo& Match() const override { return m_session.matchInfo; }
    bool IsHost() const override { return m_party.IsHost(m_session.sessionId); }
    int64_t HostStationID() const override
    {
        // Without a link the host is unknown and reads as -1, the same value that stands for "no
        // profile" elsewhere here.
        return m_session.link ? static_cast<int64_t>(m_session.link->GetHostPeerID()) : -1;
    }
    UpdateSlotRankBehavior& RankBehavior() override
    {
        // Made on first use and kept in the session, not in this object, so the next short-lived
        // view finds the same behavior, and one that was set beforehand is left in place.
        if (!m_session.updateSlotRankBehavior)
            m_session.updateSlotRankBehavior = OwningPtr<UpdateSlotRankBehavior>(new DefaultUpdateSlotRankBehavior);
        return *m_session.updateSlotRankBehavior;
    }
    bool GetCachedProfile(int64_t profileId, ProfileInfo& out) const override
    {
        NetworkManagerInternal* manager = StationsManager();
        if (manager == nullptr) return false;
        // Only a valid entry counts as known; any other answer of the cache is reported as no
        // profile.
        return LookupProfileByIDInCache(manager->GetAccountService().GetProfileInfoByIDCache(), profileId, out) ==
               CacheEntry::kValid;
    }
    bool GetPlayerStats(int64_t profileId, UserStats& out) override
    {
        NetworkManagerInternal* manager = StationsManager();
        return manager != nullptr && manager->GetLeaderboardService().GetUserStats(profileId, out);
    }
    uint32_t NowSeconds() const override { return static_cast<uint32_t>(GetWallSeconds()); }
    void SetSlotState(int32_t slotIndex, int32_t state, uint8_t rankByte) override
    {
        m_party.SetSlotState(m_session.sessionId, slotIndex, state, -1, -1, -1, rankByte, nullptr);
    }
    void KickStation(int64_t stationId, int32_t reason, const char* text) override
    {
        m_party.Kick(m_session.sessionId, stationId, reason, text);
    }

private:
    WorldwidePartyService& m_party;
    WorldwidePartyService::PartyInternalInfo& m_session;
};

// What the host's join checks ask of its session.
class StationJoinCheck final : public JoinCheck {
public:
    StationJoinCheck(StationSlotSession& seating, SlotManager& slots) : m_seating(seating), m_slots(slots) {}

    bool CanPlaceReservations(const NetworkArray<SlotReservationInfo>& reservations) override
    {
        return m_slots.CanPlaceReservations(m_seating, reservations);
    }
    bool HoldsSlot(int64_t profileId) override
    {
        SlotInfo held;
        SlotManager::GetSlotInfoByProfileID(m_seating, profileId, held);
        // The -1 test keeps a player without a profile ID from counting as seated, whatever the
        // lookup left in `held`.
        return profileId != -1 && held.IsOccupied();
    }
    // On the signed-in profile's ignore list, as the relationship service
    // holds it; nobody is while its lists are not known.
    bool IsIgnored(int64_t profileId) override
    {
        NetworkManagerInternal* manager = StationsManager();
        if (manager == nullptr) return false;
        const auto* lists = manager->GetRelationshipService().FindRelationshipLists(SignedInProfileID());
        if (lists == nullptr) return false;
        for (const RelationshipInfo& record : (*lists)[kIgnoredRelationship]) {
            if (record.profile.profileId == profileId) return true;
        }
        return false;
    }

private:
    static constexpr uint32_t kIgnoredRelationship = 1; // RT_Ignored
    StationSlotSession& m_seating;
    SlotManager& m_slots;
};

// The slot-request steps over one session.
class StationSlotRequests final : public SlotRequestParty {
public:
    StationSlotRequests(WorldwidePartyService& party, WorldwidePartyService::PartyInternalInfo& session)
        : m_party(party), m_session(session), m_seating(party, session)
    {}

    SlotSession& Session() override { return m_seating; }
    SlotManager& Slots() override { return m_session.slotManager; }
    // The counter belongs to the service, so all its sessions draw from one sequence: at 4, the
    // next request gets 5 and the one after it 6, whichever session asks.
    int32_t NextSwapRequestID() override { return ++m_party.swapRequestCounter; }
    void DeliverSwapRequest(int64_t stationId, const SlotManager::SwapRequest& request) override
    {
        MatchMessage message;
        // A request that cannot be written is dropped here; the caller gets no sign of it.
        if (message.WriteSwapRequest(request)) Deliver(stationId, message);
    }
    void DeliverSwapReply(int64_t stationId, const PartySwapSlotReplyEvent::Info& reply) override
    {
        MatchMessage message;
        if (message.WriteSwapReply(reply)) Deliver(stationId, message);
    }
    void MatchInfoChanged() override { m_party.MatchInfoChanged(m_session.sessionId); }

private:
    // The host's own station handles the message at once, as a message from
    // the host; any other station is sent it.
    void Deliver(int64_t stationId, const MatchMessage& message)
    {
        // Without a link this is -1, which no real peer ID equals, so the message goes on to
        // SendToStation.
        const int64_t local = m_session.link ? static_cast<int64_t>(m_session.link->GetLocalPeerID()) : -1;
        if (stationId == local) {
            MatchMessageRecord record;
            record.sessionId = m_session.sessionId;
            record.body = message.data;
            // This runs inside the call, before the slot step that sent the message goes on, so
            // that step must expect any change the handler makes to the session to be in place
            // already.
            m_party.HandleMatchMessage(record);
            return;
        }
        m_party.SendToStation(m_session, message.data, stationId);
    }

    WorldwidePartyService& m_party;
    WorldwidePartyService::PartyInternalInfo& m_session;
    StationSlotSession m_seating;
};

// The profiles of the local station of the session, and the signed-in one.
void LocalProfileIDs(const WorldwidePartyService::PartyInternalInfo& session, NetworkArray<int64_t>& out)
{
    out.Clear();
    const int64_t local = session.link ? static_cast<int64_t>(session.link->GetLocalPeerID()) : -1;
    for (const StationInfo& station : session.matchInfo.stations) {
        if (station.stationId != local) continue;
        for (const PlayerInfo& player : station.players) out.PushBack(player.profile.profileId);
    }
    const int64_t signedIn = SignedInProfileID();
    // Added without a search for an earlier entry, so the list may hold an ID twice: a local
    // station with player 42, signed in as 42, gives 42, 42. When the match info does not list the
    // local station, this is the only entry.
    if (signedIn != -1) out.PushBack(signedIn);
}

} // namespace

bool WorldwidePartyService::BuildJoinCustomData(int64_t sessionId, const WideString& password, int64_t profileId,
                                                bool statsMatchPermission,
                                                const NetworkArray<SlotReservationInfo>& reservations,
                                                const NetworkArray<JoinProfileValues>& rankings,
                                                const NetworkArray<JoinProfileValues>& pings, JoinCustomData& out,
                                                NetworkArray<uint8_t>& bytes)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    JoinBuildInput input;
    // Without a link this is 0, not the -1 used elsewhere here. OnStationJoined sets the station's
    // ID from the peer record in any case.
    input.localPeerId = session->link ? session->link->GetLocalPeerID() : 0;
    input.stationName = GetStationName();
    input.password = password;
    input.statisticsMatchPermission = statsMatchPermission;
    input.reservations = &reservations;
    input.rankings = &rankings;
    input.pings = &pings;

    // These live outside the block below because `input` keeps pointers to `stats` and `group`,
    // which must stay valid until FillJoinCustomData has run.
    ProfileInfo profile;
    UserStats stats;
    PartyStats group;
    if (NetworkManagerInternal* manager = StationsManager()) {
        LookupProfileByIDInCache(manager->GetAccountService().GetProfileInfoByIDCache(), profileId, profile);
        WorldwideLeaderboardService& leaderboard = manager->GetLeaderboardService();
        for (const SlotReservationInfo& reservation : reservations) {
            // Stops at the first reservation of this profile that names a stat group. For profile
            // 7 and the pairs (7, -1), (9, 30), (7, 31), the first two are passed over and group
            // 31 is asked for. If that lookup fails, no later reservation is tried and the join
            // goes out without group statistics.
            if (reservation.profileID != profileId || reservation.statGroupID == -1) continue;
            if (leaderboard.GetPartyStats(reservation.statGroupID, group)) input.groupStatistics = &group;
            break;
        }
        if (leaderboard.GetUserStats(profileId, stats)) input.statistics = &stats;
    }
    // Set after the cache lookup, so the join data carries the right ID even when the cache had no
    // profile to give.
    profile.profileId = profileId;
    input.profile = profile;
    FillJoinCustomData(input, out);
    return out.ToBytes(bytes);
}

bool WorldwidePartyService::ValidateJoinCustomData(const JoinCustomData& join, int64_t sessionId,
                                                   PartySessionReason& reason)
{
    PartyInternalInfo* session = FindSession(sessionId);
    // An unknown session is refused without a log line, and `reason` keeps what the caller put in
    // it.
    if (session == nullptr) return false;
    const MatchAdvertisementInfo& advertisement = session->matchInfo.advertisement;
    StationSlotSession seating(*this, *session);
    // Refers to `seating`, which therefore has to be declared first and outlive it.
    StationJoinCheck check(seating, session->slotManager);
    JoinMatchFacts facts;
    facts.password = &session->matchInfo.password;
    facts.statsReportType = advertisement.sessionType;
    facts.joinable = session->joinable;
    facts.automatch = session->matchInfo.arbitrated;
    JoinCacheTargets caches;
    if (NetworkManagerInternal* manager = StationsManager()) {
        caches.profiles = &manager->GetAccountService().GetProfileInfoByIDCache();
        caches.groupStatistics = &manager->GetLeaderboardService().GetPartyCaches().GetPartyStatsCache();
        caches.pings = &manager->GetAdvertisementService().GetPingCache();
    }
    NetworkArray<int64_t> local;
    LocalProfileIDs(*session, local);
    const bool host = IsHost(sessionId);
    if (ValidateJoin(join, advertisement.kind == MatchService_Offline, host, facts, check, local, caches, reason))
        return true;
    NetworkLog("WorldwidePartyService::ValidateJoinCustomData - refused %d: %s", reason.code, reason.text.c_str());
    return false;
}

void WorldwidePartyService::OnStationJoined(int64_t sessionId, const PeerRecord& peer)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    // Recorded before the join data is read, so a peer with corrupt data is still listed until
    // OnStationLeft erases it, though it gets no station, slot or event.
    session->peers.PushBack(peer);

    JoinCustomData join;
    if (!join.FromBytes(peer.customData)) {
        NetworkLog("WorldwidePartyService::OnStationJoined - corrupt join data from peer %u",
                   static_cast<uint32_t>(peer.peerId));
        return;
    }
    const int64_t stationId = peer.peerId;
    // Identity comes from the peer record and overwrites whatever the join data claimed. The
    // players get the same ID, so that they lead back to this station.
    join.station.stationId = stationId;
    join.station.firstFlag = peer.host;
    join.station.secondFlag = peer.local;
    for (PlayerInfo& player : join.station.players) player.stationId = stationId;

    const bool host = IsHost(sessionId);
    NetworkManagerInternal* manager = StationsManager();
    // The players' profiles reach this station's caches only where the
    // host admitted them; other stations learn them from the host's match
    // info and the service.
    if (host && manager != nullptr) {
        for (const PlayerInfo& player : join.station.players)
            UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), player.profile);
    }

    if (host) {
        NetworkArray<StationInfo>& stations = session->matchInfo.stations;
        bool replaced = false;
        // A station already listed under this ID is overwritten in place, so a second join from
        // peer 3 still leaves one station 3.
        for (StationInfo& station : stations) {
            if (station.stationId != stationId) continue;
            station = join.station;
            replaced = true;
        }
        if (!replaced) stations.PushBack(join.station);
        // The reservations are made in the name of the station's first player, or of -1 when it
        // brings none.
        const int64_t reserving = join.station.players.IsEmpty() ? -1 : join.station.players[0].profile.profileId;
        StationSlotSession seating(*this, *session);
        // The order matters: the reservations are placed first, the reassignment then seats
        // players around them, and only after that is the match info announced as changed.
        session->slotManager.ReserveSlots(seating, reserving, join.reservations);
        UpdateSlotInfo(sessionId, nullptr);
        MatchInfoChanged(sessionId);
    }

    StationInfo stored;
    // The reassignment may have altered the station, so the session's current copy replaces the
    // one from the join data. If the station is not found there, the joined copy is used.
    if (GetStation(sessionId, stationId, stored)) join.station = stored;
    // Offline matches make no service call. OnPartyPeerAdd tests for the host itself, so on other
    // stations the call ends there.
    if (session->matchInfo.advertisement.kind != MatchService_Offline) OnPartyPeerAdd(sessionId, join);

    if (!host) return;
    NetworkArray<SlotInfo>& slots = session->matchInfo.advertisement.slots;
    for (const PlayerInfo& player : join.station.players) {
        for (SlotInfo& slot : slots) {
            // Matching by occupant works only now that the reassignment has seated the players; a
            // player without a slot changes nothing here.
            if (slot.occupant.profileId != player.profile.profileId) continue;
            slot.trailingValue64 = player.value64;
            slot.trailingValue32 = player.value32;
        }
        PlayerInfo current = player;
        GetPlayer(sessionId, player.profile.profileId, current);
        PartyAddPlayerEvent event(sessionId);
        event.profileId = current.profile.profileId;
        // The string's assign must not be given a null pointer, so an alias without text is passed
        // as an empty literal.
        event.alias.assign(current.profile.alias.c_str() != nullptr ? current.profile.alias.c_str() : u"",
                           current.profile.alias.Length());
        event.peerId = static_cast<uint64_t>(stationId);
        // Tells about the station, not the player: with two players and one reservation, both
        // events say true.
        event.hasReservation = !join.reservations.IsEmpty();
        m_dispatcher.Dispatch(event);
    }
}

void WorldwidePartyService::OnStationLeft(int64_t sessionId, uint8_t peerId, int32_t reason)
{
    PeerRemove(sessionId, peerId, reason, "");
    // The peer's record goes with it, so that a later peer given the same
    // ID is not taken for this one.
    if (PartyInternalInfo* session = FindSession(sessionId)) {
        NetworkArray<PeerRecord>& peers = session->peers;
        for (uint32_t i = 0; i < peers.Count();) {
            if (peers[i].peerId == peerId) {
                // Erasing moves the next record into position i, so i stays put. Removing 5 from
                // 3, 5, 5, 7 erases twice at index 1 and then steps past 7.
                peers.Erase(peers.begin() + i, peers.begin() + i + 1);
            } else {
                ++i;
            }
        }
    }
}

// The host's reassignment after any change of slots or stations: the slot
// manager seats, reseats and kicks over this session. `previous` (the slot
// as it was) adds nothing the slot manager does not read from the slots.
void WorldwidePartyService::UpdateSlotInfo(int64_t sessionId, const SlotInfo* previous)
{
    (void)previous;
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsHost(sessionId)) return;
    StationSlotSession seating(*this, *session);
    session->slotManager.UpdateSlotInfo(seating);
}

void WorldwidePartyService::OnPartyPeerAddAnswered(int64_t matchId, const JoinCustomData& join, int32_t result)
{
    // The answer comes after the join, when the session may have ended or the host changed, so
    // both are tested again. Any result other than kPeerAddNotAMember leaves the station in the
    // match.
    if (result != kPeerAddNotAMember || FindSession(matchId) == nullptr || !IsHost(matchId)) return;
    NetworkLog("WorldwidePartyService::OnPartyPeerAddAnswered - the service does not know the player of station %d "
               "as a member of the match, kicking it",
               static_cast<int32_t>(join.station.stationId));
    Kick(matchId, join.station.stationId, kProfileNotConfirmedKick, "profile not confirmed by the service");
}

void WorldwidePartyService::OnPlayerSlotRequest(int64_t sessionId, int64_t profileId, int32_t slotIndex,
                                                const SlotSettings& settings)
{
    PartyInternalInfo* session = FindSession(sessionId);
    // A request that reaches a station which is not the host is dropped without an answer.
    if (session == nullptr || !IsHost(sessionId)) return;
    StationSlotRequests requests(*this, *session);
    HandleSlotRequest(requests, profileId, slotIndex, settings);
}

void WorldwidePartyService::OnPlayerSwapSlotReply(int64_t sessionId, int32_t requestId, int32_t answer,
                                                  const SlotSettings& settings)
{
    PartyInternalInfo* session = FindSession(sessionId);
    // The reply's settings are handed on only by the host, since its slot manager is the one that
    // decides the swap.
    if (session == nullptr || !IsHost(sessionId)) return;
    StationSlotRequests requests(*this, *session);
    HandleSwapSlotReply(requests, requestId, answer, settings);
}

bool WorldwidePartyService::ProcessSwapRequest(int64_t sessionId, int32_t requestId, const SlotSettings& settings)
{
    PartyInternalInfo* session = FindSession(sessionId);
    // This false looks the same to the caller as a false from the swap step itself.
    if (session == nullptr || !IsHost(sessionId)) return false;
    StationSlotRequests requests(*this, *session);
    // The namespace is needed: inside this method the plain name finds the member, which hides the
    // free function and takes other arguments.
    return Corvex::ProcessSwapRequest(requests, requestId, settings);
}

} // namespace Corvex
