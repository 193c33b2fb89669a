// The game's current match: every operation goes to the party service with
// the current session ID; without a current match each gives the answer
// of MatchInterface's defaults.
#include <utility>

#include "corvex/internal/core/InvitationEvents.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/MatchMessages.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/SlotBehavior.h"

namespace Corvex {

namespace {

// Looks the party service up afresh on each call and returns null without a manager, so no pointer
// to it is kept here. Callers test both this and m_sessionId before forwarding.
WorldwidePartyService* MatchParty()
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    return manager != nullptr ? &manager->GetPartyService() : nullptr;
}

// While the advertisement service hosts (or joins) a match that reports its
// statistics: that match becomes the current one once it is up.
bool IsMakingStatsMatch(bool hostOnly)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr) return false;
    const WorldwideAdvertisementService& adverts = manager->GetAdvertisementService();
    // The join test counts only when hostOnly is false. While such a match is being joined and
    // none is hosted, IsHost's call gets false and IsHostingOrJoining's gets true.
    return adverts.IsHostingSessionType(SRT_ReportStats, nullptr) ||
           (!hostOnly && adverts.IsJoiningSessionType(SRT_ReportStats, nullptr));
}

} // namespace

// The defaults of a match interface without a current match: the
// behaviour is deleted when it was handed over with its ownership.
void MatchInterface::SetSlotBehavior(OwningPtr<SlotBehavior> behavior)
{
    behavior.Reset();
}

void MatchInterface::SetUpdateSlotRankBehavior(OwningPtr<UpdateSlotRankBehavior> behavior)
{
    behavior.Reset();
}

bool MatchInternal::GetMatchInfo(MatchInfo& out) const
{
    out.Reset();
    WorldwidePartyService* party = MatchParty();
    // The chain stops at the first failed test, so out stays reset unless the party service is
    // reached.
    return m_sessionId != -1 && party != nullptr && party->GetMatchInfo(m_sessionId, out);
}

uint64_t MatchInternal::GetLocalPeerId() const
{
    WorldwidePartyService* party = MatchParty();
    // Station IDs double as peer IDs: station 2 is peer 2, and the -1 for no station becomes the
    // all-bits-set value for no peer.
    const int64_t station = m_sessionId != -1 && party != nullptr ? party->GetLocalStationID(m_sessionId) : -1;
    return station != -1 ? static_cast<uint64_t>(station) : ~uint64_t{0};
}

void MatchInternal::Disconnect(uint8_t reason, const char* text)
{
    // Without a current match nothing is logged, but the call below still runs because it also
    // cancels match invitations.
    if (m_sessionId != -1)
        NetworkLog("MatchInternal::Disconnect - reason %d (%s)", int(reason) + 1000, text ? text : "");
    // The 8-bit reason moves into the range 1000 to 1255, so a reason of 5 travels as 1005.
    DisconnectWithReason(int32_t(reason) + 1000, text);
}

void MatchInternal::DisconnectWithReason(int32_t reason, const char* text)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr) return;
    // Comes before the session test so that match invitations are cancelled even when no match is
    // current.
    manager->GetInvitationService().CancelInvitationsOfType(kInvitationTypeMatch);
    if (m_sessionId == -1) return;
    WorldwidePartyService& party = manager->GetPartyService();
    if (!party.HasSession(m_sessionId)) {
        // The party no longer knows the match: nothing is left to leave, and
        // a current ID that names no session would answer for a gone match.
        m_sessionId = -1;
        m_sessionActive = false;
        return;
    }
    // Unlike the branch above, nothing here clears m_sessionId, so IsDisconnecting and the other
    // queries can still ask the service about the session while it closes.
    party.Disconnect(m_sessionId, reason, text != nullptr ? text : "");
}

// Reports work that has not yet produced a current match, so m_sessionId is not consulted and the
// answer can be true while IsConnected is false.
bool MatchInternal::IsHostingOrJoining() const
{
    return IsMakingStatsMatch(false);
}

bool MatchInternal::IsConnected() const
{
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->IsConnected(m_sessionId);
}

bool MatchInternal::IsDisconnecting() const
{
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->IsDisconnecting(m_sessionId);
}

bool MatchInternal::IsHost() const
{
    // Hosting a statistics match answers true before its session ID is known here, and does so
    // whatever role this machine has in the session that m_sessionId names.
    if (IsMakingStatsMatch(true)) return true;
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->IsHost(m_sessionId);
}

bool MatchInternal::IsJoinable() const
{
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->IsJoinable(m_sessionId);
}

// Like the other setters that return nothing, this drops the request silently without a manager or
// a current match. The value is not remembered for a later match, so it must be set again then.
void MatchInternal::SetJoinable(bool joinable)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetJoinable(m_sessionId, joinable);
}

void MatchInternal::SetVisible(bool visible)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetVisible(m_sessionId, visible);
}

bool MatchInternal::IsVisible() const
{
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->IsVisible(m_sessionId);
}

void MatchInternal::SetMatchState(int32_t state)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetMatchState(m_sessionId, state);
}

int32_t MatchInternal::GetMatchState() const
{
    WorldwidePartyService* party = MatchParty();
    // An ID left over from a session the party has dropped reads as MS_None and never reaches the
    // service's state query.
    if (m_sessionId == -1 || party == nullptr || !party->HasSession(m_sessionId)) return MS_None;
    return party->GetMatchState(m_sessionId);
}

bool MatchInternal::GetPlayers(NetworkArray<PlayerInfo>& out)
{
    // Cleared first, so a caller that reuses the array does not see an earlier call's players when
    // no match is current. The player and station lookups below do the same.
    out.Clear();
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->GetPlayers(m_sessionId, out);
}

bool MatchInternal::GetPlayer(int64_t profileId, PlayerInfo& out)
{
    out.Clear();
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->GetPlayer(m_sessionId, profileId, out);
}

bool MatchInternal::GetStation(int64_t stationId, StationInfo& out)
{
    out.Clear();
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->GetStation(m_sessionId, stationId, out);
}

bool MatchInternal::GetStationOfPlayer(int64_t profileId, StationInfo& out)
{
    out.Clear();
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->GetStationOfPlayer(m_sessionId, profileId, out);
}

bool MatchInternal::GetLocalStation(StationInfo& out)
{
    out.Clear();
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->GetLocalStation(m_sessionId, out);
}

int64_t MatchInternal::GetLocalStationID()
{
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr ? party->GetLocalStationID(m_sessionId) : -1;
}

int64_t MatchInternal::GetHostStationID()
{
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr ? party->GetHostStationID(m_sessionId) : -1;
}

void MatchInternal::RequestSlot(int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting, int32_t race)
{
    // Uses the service's overload without settings bytes; RequestSlotWithData uses the one that
    // takes them. Neither returns a value, so the caller learns nothing here about whether the
    // slot was granted.
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->RequestSlot(m_sessionId, profileId, slotIndex, team, secondSetting, race);
}

void MatchInternal::RequestSlotWithData(int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting,
                                        int32_t race, const NetworkArray<uint8_t>& settings)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->RequestSlot(m_sessionId, profileId, slotIndex, team, secondSetting, race, settings);
}

void MatchInternal::SetReady(int64_t profileId, bool ready)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetPlayerReady(m_sessionId, profileId, ready);
}

void MatchInternal::AnswerSwapRequest(int32_t requestId, uint8_t answer)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->ReplySwapSlot(m_sessionId, requestId, answer);
}

void MatchInternal::AnswerSwapRequestWithSettings(int32_t requestId, uint8_t answer, int32_t team,
                                                  int32_t secondSetting, int32_t race,
                                                  const NetworkArray<uint8_t>& settings)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->ReplySwapSlot(m_sessionId, requestId, answer, team, secondSetting, race, settings);
}

void MatchInternal::ReportPingToHost(uint16_t ping)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SendPingToHost(m_sessionId, ping);
}

void MatchInternal::SetMatchType(int32_t type)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetMatchType(m_sessionId, type);
}

void MatchInternal::SetMapName(const WideString& mapName)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetMapName(m_sessionId, mapName);
}

void MatchInternal::SetOptions(const NarrowString& options)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetOptions(m_sessionId, options);
}

void MatchInternal::SetDescription(const WideString& description)
{
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetDescription(m_sessionId, description);
}

int32_t MatchInternal::SetSlotState(int32_t slotIndex, int32_t state, int32_t team, int32_t secondSetting, int32_t race,
                                    uint8_t rank, const NetworkArray<uint8_t>* settings)
{
    WorldwidePartyService* party = MatchParty();
    // Having no match to act on is answered with 1; otherwise the service's value is returned
    // unchanged.
    if (party == nullptr || m_sessionId == -1) return 1;
    return party->SetSlotState(m_sessionId, slotIndex, state, team, secondSetting, race, rank, settings);
}

bool MatchInternal::SwapSlots(int32_t slotA, int32_t slotB)
{
    WorldwidePartyService* party = MatchParty();
    return party != nullptr && m_sessionId != -1 && party->SwapSlots(m_sessionId, slotA, slotB);
}

void MatchInternal::SetSlotBehavior(OwningPtr<SlotBehavior> behavior)
{
    // Ownership moves to the party service only when this call is made. Without a match the
    // pointer is not moved and an owned behaviour goes with the parameter, so the caller must hand
    // over a new one once a match is current.
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetSlotBehavior(m_sessionId, std::move(behavior));
}

void MatchInternal::SetUpdateSlotRankBehavior(OwningPtr<UpdateSlotRankBehavior> behavior)
{
    // Follows the ownership rule of SetSlotBehavior.
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->SetUpdateSlotRankBehavior(m_sessionId, std::move(behavior));
}

void MatchInternal::Kick(int64_t stationId, uint8_t reason, const char* text)
{
    // Kick reasons take the range 2000 to 2255, apart from Disconnect's 1000 to 1255, so one
    // reason value tells the two cases apart. Kick reason 3 becomes 2003.
    if (WorldwidePartyService* party = MatchParty(); party != nullptr && m_sessionId != -1)
        party->Kick(m_sessionId, stationId, int32_t(reason) + 2000, text != nullptr ? text : "");
}

bool MatchInternal::ReportMatchResults(const NetworkArray<PlayerResult>& results)
{
    WorldwidePartyService* party = MatchParty();
    // A leftover ID counts as no match, so results for a session the party has dropped are
    // refused.
    if (party == nullptr || m_sessionId == -1 || !party->HasSession(m_sessionId)) return false;
    return party->ReportMatchResults(m_sessionId, results);
}

uint64_t MatchInternal::GetHostPeerId() const
{
    WorldwidePartyService* party = MatchParty();
    const int64_t station = m_sessionId != -1 && party != nullptr ? party->GetHostStationID(m_sessionId) : -1;
    return station != -1 ? static_cast<uint64_t>(station) : ~uint64_t{0};
}

bool MatchInternal::GetMatchPlayers(std::vector<PlayerInfo>& out) const
{
    out.clear();
    WorldwidePartyService* party = MatchParty();
    // The service fills a NetworkArray, so the players are gathered there and copied to the vector
    // on success only; on failure out is left empty.
    NetworkArray<PlayerInfo> players;
    if (m_sessionId == -1 || party == nullptr || !party->GetPlayers(m_sessionId, players)) return false;
    out.assign(players.begin(), players.end());
    return true;
}

bool MatchInternal::GetStationInfo(int64_t stationId, StationInfo& out) const
{
    out.Clear();
    WorldwidePartyService* party = MatchParty();
    return m_sessionId != -1 && party != nullptr && party->GetStation(m_sessionId, stationId, out);
}

bool MatchInternal::IsPartyMatchInPlay() const
{
    WorldwidePartyService* party = MatchParty();
    // Being connected is not enough: a connected session in a state other than MS_InGame does not
    // count. HostMatch and JoinMatchAt both depend on this.
    return m_sessionId != -1 && party != nullptr && party->HasSession(m_sessionId) && party->IsConnected(m_sessionId) &&
           party->GetMatchState(m_sessionId) == MS_InGame;
}

namespace {

// Delivers the event at the next DispatchEvents, never inside the call.
void MatchPost(NetworkManagerInternal& manager, Event* event)
{
    // The driver owns the job and the job owns the event, so a caller must finish filling the
    // event before posting it and leave it alone afterwards.
    manager.GetServiceDriver().AddOwnedJob(
        OwningPtr<AsyncJob>(new PostEventAsync("MatchInternal", OwningPtr<Event>(event))));
}

} // namespace

// Opens no new session. The party match already in play is reported as the hosted game by a
// success event, followed by an arrival event for each player on another station. Returning true
// means the events were queued.
bool MatchInternal::HostMatch(const HostRequest& request)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    // IsPartyMatchInPlay has checked the session ID and the service's knowledge of it, so the code
    // below uses m_sessionId without testing it again.
    if (manager == nullptr || !IsPartyMatchInPlay() || !IsHost()) {
        NetworkLog("MatchInternal::HostMatch refused: no started party match hosted here");
        return false;
    }
    WorldwidePartyService& party = manager->GetPartyService();
    const int64_t localStation = party.GetLocalStationID(m_sessionId);
    auto* hosted = new AdvertisementHostEvent();
    // The record starts as failed (1), so success has to be set explicitly.
    hosted->info.result = 0;
    hosted->info.profileId = request.profileId;
    hosted->info.matchId = m_sessionId;
    hosted->info.gameName = request.gameName;
    // The game hosted on the started match is a game match reporting its
    // statistics, not a new party session.
    hosted->info.matchInfo.advertisement.matchId = m_sessionId;
    hosted->info.matchInfo.advertisement.sessionType = SRT_ReportStats;
    // Queued ahead of the arrivals, so the host result stands before the players in the driver's
    // queue.
    MatchPost(*manager, hosted);
    NetworkArray<PlayerInfo> players;
    party.GetPlayers(m_sessionId, players);
    for (const PlayerInfo& player : players) {
        // A player without a station has no peer to announce, and players on the local station are
        // already here. With local station 1 and players on stations 1, 2 and -1, only the one on
        // station 2 gets an event.
        if (player.stationId == -1 || player.stationId == localStation) continue;
        auto* arrival = new PartyAddPlayerEvent(m_sessionId);
        // The event carries the player twice: whole in info.player, and again in the flat fields
        // with a standard string and a 64-bit peer ID.
        arrival->info.player = player;
        arrival->profileId = player.profile.profileId;
        arrival->alias.assign(player.profile.alias.c_str(), player.profile.alias.Length());
        arrival->peerId = static_cast<uint64_t>(player.stationId);
        arrival->gameVersion = m_localGameVersion;
        MatchPost(*manager, arrival);
    }
    return true;
}

// The member's counterpart of HostMatch: the match is already joined, so nothing is connected and
// a success result is posted. The password and the observer flag have no effect, and the address
// is only carried in the event.
bool MatchInternal::JoinMatchAt(const char* address, const std::u16string& password, bool observer)
{
    (void)password;
    (void)observer;
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    // IsHost is also true while a statistics match is being hosted, so a join is refused then too.
    if (manager == nullptr || !IsPartyMatchInPlay() || IsHost()) {
        NetworkLog("MatchInternal::JoinMatchAt refused: no started party match joined here");
        return false;
    }
    WorldwidePartyService& party = manager->GetPartyService();
    StationInfo local;
    auto* joined = new AdvertisementJoinEvent();
    joined->info.result = AdvertisementJoinEvent::R_Success;
    joined->info.matchId = m_sessionId;
    // A std::string must not be given a null pointer, so null becomes empty text.
    joined->info.address = address != nullptr ? address : "";
    joined->info.advertisement.sessionType = SRT_ReportStats;
    // The first player on the local station names the profile. When the lookup fails or the
    // station has no players, profileId keeps its default of -1 and the event is posted all the
    // same.
    if (party.GetLocalStation(m_sessionId, local) && !local.players.IsEmpty())
        joined->info.profileId = local.players[0].profile.profileId;
    MatchPost(*manager, joined);
    return true;
}

bool MatchInternal::KickPeer(uint64_t peerId, uint8_t reason, const char* text)
{
    WorldwidePartyService* party = MatchParty();
    // Asks the service about this session's host rather than calling IsHost, which would also
    // accept a statistics match still being set up.
    if (party == nullptr || m_sessionId == -1 || !party->IsHost(m_sessionId)) return false;
    // The peer ID converts back to the station ID it came from. The true returned below means the
    // kick was handed to the service, not that the peer has gone.
    party->Kick(m_sessionId, static_cast<int64_t>(peerId), int32_t(reason) + 2000, text != nullptr ? text : "");
    return true;
}

WorldwidePartyService::PartyInternalInfo* MatchInternal::FindCurrentSession() const
{
    WorldwidePartyService* party = MatchParty();
    return party != nullptr && m_sessionId != -1 ? party->FindSession(m_sessionId) : nullptr;
}

MatchInfo* MatchInternal::GetCurrentMatchInfo() const
{
    WorldwidePartyService::PartyInternalInfo* session = FindCurrentSession();
    // Points into the session record itself, not at a copy, so a change made through it alters the
    // record, and the pointer is good only while that record exists.
    return session != nullptr ? &session->matchInfo : nullptr;
}

bool MatchInternal::CanJoinByInvitation(int64_t matchId, int64_t profileId, const WideString& password) const
{
    WorldwidePartyService* party = MatchParty();
    // Nothing is compared here: the current session ID and the caller's matchId both go to the
    // service, which gives the answer. Without a current match the answer is false whatever the
    // password.
    return party != nullptr && m_sessionId != -1 && party->CheckInvitation(m_sessionId, matchId, profileId, password);
}

bool MatchInternal::SendSessionChatToPlayer(int64_t profileId, int32_t chatKind, const std::u16string& text)
{
    WorldwidePartyService* party = MatchParty();
    return party != nullptr && m_sessionId != -1 &&
           party->SendSessionChat(m_sessionId, profileId, chatKind,
                                  WideString(text.data(), static_cast<uint32_t>(text.size())));
}

bool MatchInternal::SendSessionChatToAll(int32_t chatKind, const std::u16string& text)
{
    WorldwidePartyService* party = MatchParty();
    // The -1 takes the place of a recipient's profile ID to address everyone, so
    // SendSessionChatToPlayer given -1 makes the same call.
    return party != nullptr && m_sessionId != -1 &&
           party->SendSessionChat(m_sessionId, -1, chatKind,
                                  WideString(text.data(), static_cast<uint32_t>(text.size())));
}

} // namespace Corvex
