// The match messages of channel 253: the receive path with its checks,
// the handling of each kind and the bodies of the requests to the host.
//
// Whatever arrives here comes from another machine. Beyond the checks of
// the receive path, the host applies a ready or slot request only to a
// player of the station that sent it, and a chat line is credited to the
// sending station's player whatever its payload names: a station speaks
// for its own players, never for another's.
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/MatchMessages.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/ChatText.h"
#include "corvex/internal/core/WorldwideStatsService.h"

namespace Corvex {
namespace {

// The cast is unchecked: it holds only while the instance behind NetworkManager is a
// NetworkManagerInternal. A null instance stays null through the cast, so callers test the result
// before they use it.
NetworkManagerInternal* ManagerForMessages()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// Returns a pointer into the match's own station list, or null for an ID the list lacks. It is
// good only until that list is edited or the match info is replaced, so look the station up again
// after a step that can do either.
const StationInfo* FindListedStation(const MatchInfo& match, int64_t stationId)
{
    for (const StationInfo& station : match.stations) {
        if (station.stationId == stationId) return &station;
    }
    return nullptr;
}

// The station's name for a log line; empty for a station the session does
// not list.
const char16_t* LoggedStationName(const MatchInfo& match, int64_t stationId)
{
    const StationInfo* station = FindListedStation(match, stationId);
    // The text is borrowed from the station entry, not copied, which is enough for the single log
    // call it is passed to.
    return station != nullptr ? station->wideText.c_str() : u"";
}

// The ownership test behind the rule that a station speaks for its own players: chat and the ready
// and slot requests all rest on it.
bool StationHoldsPlayer(const StationInfo& station, int64_t profileId)
{
    for (const PlayerInfo& player : station.players) {
        if (player.profile.profileId == profileId) return true;
    }
    return false;
}

// Fills a profile that arrived without its alias from the by-ID profile
// cache; one the cache cannot supply keeps its ID.
void FillFromProfileCache(ProfileInfo& profile)
{
    // A profile ID of -1 stands for nobody and has nothing to look up. A profile that already has
    // its alias is left alone, so fresher data from the message is not overwritten by the cache.
    if (profile.profileId == -1 || !profile.alias.IsEmpty()) return;
    NetworkManagerInternal* manager = ManagerForMessages();
    if (manager == nullptr) return;
    // The lookup goes into a local so that a result other than kValid leaves the caller's profile
    // as it arrived. On a valid entry the whole profile is replaced, not just the alias.
    ProfileInfo cached;
    if (PeekProfileByID(manager->GetAccountService().GetProfileInfoByIDCache(), profile.profileId, cached) ==
        CacheEntry::kValid)
        profile = cached;
}

// Fills a slot's occupant that arrived without its alias from the player
// of that profile the match's stations hold (whose profiles travel whole),
// else from the by-ID profile cache.
void FillFromStationsOrProfileCache(const MatchInfo& match, ProfileInfo& profile)
{
    // The same guard as in FillFromProfileCache, repeated here because the walk over the stations
    // comes first and would otherwise replace a profile that is already complete.
    if (profile.profileId == -1 || !profile.alias.IsEmpty()) return;
    for (const StationInfo& station : match.stations) {
        for (const PlayerInfo& player : station.players) {
            // A matching player whose own alias is empty is passed over too, since copying it
            // would gain nothing; the search goes on and ends at the cache.
            if (player.profile.profileId != profile.profileId || player.profile.alias.IsEmpty()) continue;
            profile = player.profile;
            return;
        }
    }
    FillFromProfileCache(profile);
}

} // namespace

void WorldwidePartyService::OnMessageEvent(const Event& event)
{
    // The category test is what permits the downcast on the next line, so it has to come first.
    // Messages on other channels are left to their own listeners.
    if (event.GetCategory() != EC_Message) return;
    const auto& messages = static_cast<const MessageEvent&>(event);
    if (messages.channel != PartyMessageChannel) return;
    for (const MessageInfo& info : messages.messages) {
        MatchMessageRecord record;
        record.sender = info.sender;
        record.sessionId = info.sessionId;
        record.body = info.data;
        ReceiveMatchMessage(record);
    }
}

// The checks run from cheap to specific, and each relies on the one before: a body must exist
// before its kind can be read, and the session must be known before its host can be. For example,
// in a session hosted by station 10, a from-host kind sent by station 30 is dropped at the host
// check, and a to-host kind that reaches station 20 is dropped at the next one. Only a message
// that passes them all reaches HandleMatchMessage.
void WorldwidePartyService::ReceiveMatchMessage(const MatchMessageRecord& message)
{
    if (message.body.IsEmpty()) {
        NetworkLog("WorldwidePartyService::OnMessageEvent - Rejecting corrupt packet");
        return;
    }
    // The first byte of the body is its kind; the empty test above keeps this read within bounds.
    const int32_t kind = message.body[0];
    PartyInternalInfo* session = FindSession(message.sessionId);
    if (session == nullptr) {
        NetworkLog("WorldwidePartyService::OnMessageEvent - session [%ws] not found, ignore msg type %d",
                   FormatID64(static_cast<uint64_t>(message.sessionId)).c_str(), kind);
        return;
    }
    // Without a link both IDs read as 0, so a from-host kind sent by a station with any other ID
    // is refused.
    const int64_t hostId = session->link ? session->link->GetHostPeerID() : 0;
    const int64_t localId = session->link ? session->link->GetLocalPeerID() : 0;
    const MatchInfo& match = session->matchInfo;
    if (IsFromHostKind(kind) && message.sender != hostId) {
        NetworkLog("Rejecting packet type %d from bogus host %I64X %ws (real host is %d %ws)", kind, message.sender,
                   LoggedStationName(match, message.sender), static_cast<int32_t>(hostId),
                   LoggedStationName(match, hostId));
        return;
    }
    if (IsToHostKind(kind) && localId != hostId) {
        NetworkLog("Rejecting packet type %d to host (real host is %I64X %ws) - we're %08x:%08x %ws and not the host",
                   kind, hostId, LoggedStationName(match, hostId), static_cast<uint32_t>(uint64_t(localId) >> 32),
                   static_cast<uint32_t>(localId), LoggedStationName(match, localId));
        return;
    }
    // A station's own ID on an incoming message is refused for every kind, so local changes must
    // take effect by another path than a message sent to oneself.
    if (message.sender == localId) {
        NetworkLog("Rejecting packet type %d that claims to come from ourself", kind);
        return;
    }
    HandleMatchMessage(message);
}

// Hands the message to the handler of its kind. The body and session tests are made again here
// because most handlers use the result of FindSession without testing it; a new path to those
// handlers must give the same guarantee. The handlers reject a body they cannot read before they
// change anything.
void WorldwidePartyService::HandleMatchMessage(const MatchMessageRecord& message)
{
    if (message.body.IsEmpty() || FindSession(message.sessionId) == nullptr) return;
    const MatchMessage body(message.body.begin(), message.body.Count());
    switch (body.GetKind()) {
    case MMT_MatchInfo_To_Player: return OnMatchInfoToPlayer(message, body);
    case MMT_ChatMessage: return OnSessionChat(message, body);
    case MMT_PlayerReadyRequest_To_Host: return OnPlayerReadyRequest(message, body);
    case MMT_PlayerSlotRequest_To_Host: return OnPlayerSlotRequest(message, body);
    case MMT_PlayerSwapSlotRequest_To_Player: return OnSwapSlotRequest(message, body);
    case MMT_MatchInfoAck_To_Host: return OnMatchInfoAck(message, body);
    case MMT_PlayerSwapSlotReply_To_Host: return OnSwapSlotAnswer(message, body);
    case MMT_PlayerSwapSlotReply_To_Player: return OnSwapSlotReply(message, body);
    case MMT_PingToHost_To_Host: return OnPingToHost(message, body);
    case MMT_JoinCommandRequest_To_Player: return OnJoinCommandRequest(message, body);
    case MMT_JoinCommandReply_To_Host: return OnJoinCommandReply(message, body);
    default: return; // kind 9 has no effect; 12 and above are dropped
    }
}

// Replaces this station's copy of the match info with the host's, announces the differences and
// then acknowledges the change. The order matters: the old copy is taken first because
// CompareMatchInfo needs both states, and the acknowledgement goes out only after the new state is
// in place.
void WorldwidePartyService::OnMatchInfoToPlayer(const MatchMessageRecord& message, const MatchMessage& body)
{
    PartyInternalInfo* session = FindSession(message.sessionId);
    // A full copy rather than a reference, since session->matchInfo is overwritten below while the
    // old state is still needed.
    const MatchInfo previous = session->matchInfo;
    MatchInfo received;
    if (!body.ReadMatchInfo(received)) {
        NetworkLog("corrupt matchInfo rejected %u from host", static_cast<uint32_t>(previous.changeNumber));
        return;
    }
    // The host's numbers only grow; an older match info that arrives after
    // a newer one would take the station back, so it is dropped (and not
    // acknowledged: the station holds a newer one).
    if (received.changeNumber < previous.changeNumber) {
        NetworkLog("Ignored matchInfo %u from host, holding %u", static_cast<uint32_t>(received.changeNumber),
                   static_cast<uint32_t>(previous.changeNumber));
        return;
    }
    // What only this station keeps stays with it.
    received.password = previous.password;
    received.automatchPollId = previous.automatchPollId;
    session->matchInfo = std::move(received);
    // Done after the move, because the search for missing aliases reads the stations of the match
    // info now held.
    for (SlotInfo& slot : session->matchInfo.advertisement.slots)
        FillFromStationsOrProfileCache(session->matchInfo, slot.occupant);
    // Kept in a local so that the acknowledgement names the change applied here, even if listeners
    // called during the comparison alter the session.
    const int32_t change = session->matchInfo.changeNumber;
    NetworkLog("Accepted matchInfo updated %u from host", static_cast<uint32_t>(change));
    CompareMatchInfo(message.sessionId, previous);
    // CompareMatchInfo dispatches events, and a listener may end the session, so the earlier
    // pointer is not used again. If the session is gone, no acknowledgement is sent.
    session = FindSession(message.sessionId);
    if (session == nullptr) return;
    MatchMessage ack;
    ack.WriteMatchInfoAck(GetLocalStationID(message.sessionId), static_cast<uint32_t>(change));
    SendToHost(*session, ack.data);
}

// Settles who spoke before anything is shown. If the sending station holds players 100 and 101, a
// line naming 101 is credited to 101, and a line naming 555 is credited to 100, the station's
// first player. A station that is not listed, or that has no players, leaves the sender at -1 and
// the line is dropped.
void WorldwidePartyService::OnSessionChat(const MatchMessageRecord& message, const MatchMessage& body)
{
    SessionChatLine line;
    if (!body.ReadChat(line)) {
        NetworkLog("Corrupt ChatMessage rejected.");
        return;
    }
    PartyInternalInfo* session = FindSession(message.sessionId);
    // The sender is the sending station's player: the payload may only
    // choose among that station's own players.
    const StationInfo* station = FindListedStation(session->matchInfo, message.sender);
    int64_t sender = -1;
    if (station != nullptr) {
        if (StationHoldsPlayer(*station, line.senderProfileID)) {
            sender = line.senderProfileID;
        } else if (!station->players.IsEmpty()) {
            sender = station->players[0].profile.profileId;
        }
    }
    if (sender == -1) {
        NetworkLog("Rejected ChatMessage from station %I64X, which has no player", message.sender);
        return;
    }
    if (sender != line.senderProfileID) {
        NetworkLog("ChatMessage from station %I64X named profile %I64d, taken as its player %I64d", message.sender,
                   line.senderProfileID, sender);
    }
    // The ignore list is asked about the player settled on above, not the one the payload named;
    // otherwise an ignored player could get through by naming somebody else.
    if (IsProfileIgnored(sender)) return;
    ChatSessionChatMessageNotifyEvent event;
    event.senderProfileID = sender;
    event.chatKind = line.chatKind;
    event.sessionID = message.sessionId;
    // The event carries the text as SanitizeIncomingText returns it, so listeners do not see the
    // raw text from the payload.
    event.text = SanitizeIncomingText(line.text);
    GetEventDispatcher().Dispatch(event);
}

// Answers whether a request may be applied: the sender must be listed in the session and hold the
// profile the request names. A station holding only player 100 cannot change the ready mark or
// slot of player 200.
bool WorldwidePartyService::IsRequestFromOwnStation(const PartyInternalInfo& session, int64_t sender,
                                                    int64_t profileId) const
{
    // -1: the host's own request, made by this station's game.
    if (sender == -1) return true;
    const StationInfo* station = FindListedStation(session.matchInfo, sender);
    return station != nullptr && StationHoldsPlayer(*station, profileId);
}

// Sets the ready mark on the slot the player occupies and commits it through MatchInfoChanged,
// from where the next broadcast takes it to the other stations. A player who sits in no slot is
// passed over silently, with no commit.
void WorldwidePartyService::OnPlayerReadyRequest(const MatchMessageRecord& message, const MatchMessage& body)
{
    PlayerReadyRequest request;
    if (!body.ReadReadyRequest(request)) {
        NetworkLog("corrupt PlayerReadyRequest rejected");
        return;
    }
    PartyInternalInfo* session = FindSession(message.sessionId);
    // Ready marks count only while the match is being set up, so a request that arrives after the
    // start changes nothing.
    if (session->matchInfo.advertisement.state != MS_Setup) {
        NetworkLog("Rejected PlayerReadyRequest, state is not MS_Setup");
        return;
    }
    if (!IsRequestFromOwnStation(*session, message.sender, request.profileID)) {
        NetworkLog("Rejected PlayerReadyRequest from station %I64X for profile %I64d of another station",
                   message.sender, request.profileID);
        return;
    }
    for (SlotInfo& slot : session->matchInfo.advertisement.slots) {
        if (slot.occupant.profileId != request.profileID) continue;
        // A repeated request with the same value ends here, so it neither raises the change number
        // nor causes a broadcast.
        if (slot.boolFlag == request.ready) return;
        slot.boolFlag = request.ready;
        MatchInfoChanged(message.sessionId);
        return;
    }
}

// Ownership is checked here and the change is made in ApplySlotRequest, which does not check the
// sender itself. Any other caller of that method has to settle the sender's right first.
void WorldwidePartyService::OnPlayerSlotRequest(const MatchMessageRecord& message, const MatchMessage& body)
{
    PlayerSlotRequest request;
    if (!body.ReadSlotRequest(request)) {
        NetworkLog("corrupt PlayerSlotRequest rejected");
        return;
    }
    PartyInternalInfo* session = FindSession(message.sessionId);
    if (!IsRequestFromOwnStation(*session, message.sender, request.profileID)) {
        NetworkLog("Rejected PlayerSlotRequest from station %I64X for profile %I64d of another station", message.sender,
                   request.profileID);
        return;
    }
    ApplySlotRequest(message.sessionId, request);
}

void WorldwidePartyService::OnSwapSlotRequest(const MatchMessageRecord& message, const MatchMessage& body)
{
    PartySwapSlotRequestEvent::Info request;
    if (!body.ReadSwapRequest(request)) {
        NetworkLog("corrupt PlayerSlotRequest rejected");
        return;
    }
    NetworkLog("Received swap slot request from %ws", request.sourceProfile.alias.c_str());
    FillFromProfileCache(request.sourceProfile);
    FillFromProfileCache(request.targetProfile);
    // The session is taken from the message that was received, not from the payload, so the event
    // names the session the request really came through.
    request.sessionID = message.sessionId;
    request.result = 0;
    GetEventDispatcher().Dispatch(PartySwapSlotRequestEvent(request));
}

// Records how far the sending station has followed the host's changes, then announces it. The
// entry updated is chosen by the message's sender, not by the station ID in the payload.
void WorldwidePartyService::OnMatchInfoAck(const MatchMessageRecord& message, const MatchMessage& body)
{
    MatchInfoAck ack;
    if (!body.ReadMatchInfoAck(ack)) {
        NetworkLog("corrupt MatchInfoAck rejected");
        return;
    }
    PartyInternalInfo* session = FindSession(message.sessionId);
    StationInfo* station = nullptr;
    for (StationInfo& candidate : session->matchInfo.stations) {
        if (candidate.stationId == message.sender) station = &candidate;
    }
    const auto change = static_cast<int32_t>(ack.changeNumber);
    // A station may have left the list while its acknowledgement was on the way; there is then no
    // record to update and no event is sent.
    if (station == nullptr) {
        NetworkLog("Unknown Station %ws acknowledged matchinfo change #%d",
                   FormatID64(static_cast<uint64_t>(ack.stationID)).c_str(), change);
        return;
    }
    const auto stationId = static_cast<uint64_t>(station->stationId);
    NetworkLog("Station [%u:%u] acknowledged matchinfo change #%d", static_cast<uint32_t>(stationId >> 32),
               static_cast<uint32_t>(stationId), change);
    // An acknowledgement that arrives after a later one does not take the
    // station's record back.
    if (change > station->matchValue) station->matchValue = change;
    PartyMatchInfoAckEvent event(message.sessionId);
    event.info.stationID = ack.stationID;
    event.info.changeNumber = change;
    GetEventDispatcher().Dispatch(event);
}

void WorldwidePartyService::OnSwapSlotAnswer(const MatchMessageRecord& message, const MatchMessage& body)
{
    SwapSlotAnswer answer;
    if (!body.ReadSwapAnswer(answer)) {
        NetworkLog("corrupt OnMMT_PlayerSwapSlotReply_To_Host rejected");
        return;
    }
    ApplySwapSlotAnswer(message.sessionId, message.sender, answer);
}

void WorldwidePartyService::OnSwapSlotReply(const MatchMessageRecord& message, const MatchMessage& body)
{
    PartySwapSlotReplyEvent::Info reply;
    if (!body.ReadSwapReply(reply)) {
        NetworkLog("corrupt OnMMT_PlayerSwapSlotReply_To_Player rejected");
        return;
    }
    NetworkLog("OnMMT_PlayerSwapSlotReply_To_Player: got reply of %u to request %u",
               static_cast<uint32_t>(reply.answer), static_cast<uint32_t>(reply.request.swapRequestID));
    // As with the request, the session comes from the message rather than from the payload.
    reply.request.sessionID = message.sessionId;
    // Only kAccepted gives 0, the value for success; every other answer gives 1.
    reply.result = reply.answer == PartySwapSlotReplyEvent::kAccepted ? 0 : 1;
    GetEventDispatcher().Dispatch(PartySwapSlotReplyEvent(reply));
}

// Stores the ping a station measured to the host, copies it to the slots of that station's players
// and commits. Only the host does this, because only the host edits the match info.
void WorldwidePartyService::OnPingToHost(const MatchMessageRecord& message, const MatchMessage& body)
{
    if (!IsHost(message.sessionId)) return;
    uint16_t ping = 0;
    if (!body.ReadPing(ping)) return;
    PartyInternalInfo* session = FindSession(message.sessionId);
    MatchInfo& match = session->matchInfo;
    for (StationInfo& station : match.stations) {
        if (station.stationId != message.sender) continue;
        // An unchanged ping stops here, before the slots are rewritten, so a steady connection
        // causes no commits.
        if (station.value16 == ping) return;
        station.value16 = ping;
    }
    for (SlotInfo& slot : match.advertisement.slots) {
        // A slot knows only its occupant's profile, so the station is found through its players. A
        // slot whose occupant no station holds gets 0.
        const StationInfo* station = nullptr;
        for (const StationInfo& candidate : match.stations) {
            if (StationHoldsPlayer(candidate, slot.occupant.profileId)) {
                station = &candidate;
                break;
            }
        }
        // The slot's field is signed while the ping is not, so values above 32767 appear negative:
        // 40000 is stored as -25536. Cast back to uint16_t before comparing or showing it.
        slot.value16 = station != nullptr ? static_cast<int16_t>(station->value16) : 0;
    }
    // The commit also runs RefreshSlotPings, which writes other ping fields of the slot and leaves
    // value16 as set here.
    MatchInfoChanged(message.sessionId);
}

// Carries out the host's instruction about a match: join it, or take note of how the host's own
// join went. The two outcome types are reported for the players of the station that sent the
// message.
void WorldwidePartyService::OnJoinCommandRequest(const MatchMessageRecord& message, const MatchMessage& body)
{
    JoinCommand command;
    if (!body.ReadJoinCommand(command)) {
        NetworkLog("corrupt MMT_JoinCommandRequest_To_Player rejected");
        return;
    }
    NetworkLog("MMT_JoinCommandRequest_To_Player accepted");
    const int64_t matchId = command.advertisement.matchId;
    switch (command.type) {
    case JoinCommand::kJoin: {
        // Without a connected party session the join is not tried. The host is told so at once, so
        // that it does not wait for a result from this station.
        if (!IsConnected(message.sessionId)) {
            MatchMessage reply;
            reply.WriteJoinReply(matchId, kJoinReplyPartyNotConnected);
            SendToHostBySessionID(reply.data, message.sessionId);
            return;
        }
        NetworkManagerInternal* manager = ManagerForMessages();
        if (manager == nullptr) return;
        NetworkArray<SlotReservationInfo> reservations;
        reservations.PushBack(command.reservation);
        AdvertisementInterface& advertisements = manager->GetAdvertisementInterface();
        // An empty password means the match is joined without one; the two cases go to different
        // calls of the advertisement interface.
        if (!command.password.IsEmpty()) {
            advertisements.JoinWithPassword(command.advertisement, command.password, reservations, message.sessionId);
        } else {
            advertisements.Join(command.advertisement, reservations, message.sessionId);
        }
        return;
    }
    case JoinCommand::kHostFailed: return ReportStationJoinResults(message, matchId, kJoinResultLeaderFailed);
    case JoinCommand::kHostSucceeded: return ReportStationJoinResults(message, matchId, 0);
    default: return;
    }
}

void WorldwidePartyService::OnJoinCommandReply(const MatchMessageRecord& message, const MatchMessage& body)
{
    JoinCommandReply reply;
    if (!body.ReadJoinReply(reply)) {
        NetworkLog("corrupt MMT_JoinCommandReply_To_Host rejected");
        return;
    }
    NetworkLog("MMT_JoinCommandReply_To_Host accepted");
    // Success and failure take the same way: the code the station sent is passed on unchanged.
    ReportStationJoinResults(message, reply.advertisementID, reply.result);
}

// Reports one result for every player of the sending station, since a station joins or fails as a
// whole. With players 100 and 101 and result 0, OnMemberJoinResult runs twice, once for each. A
// sender that is not listed reports nothing.
void WorldwidePartyService::ReportStationJoinResults(const MatchMessageRecord& message, int64_t matchId, int32_t result)
{
    PartyInternalInfo* session = FindSession(message.sessionId);
    NetworkManagerInternal* manager = ManagerForMessages();
    if (session == nullptr || manager == nullptr) return;
    const StationInfo* station = FindListedStation(session->matchInfo, message.sender);
    if (station == nullptr) return;
    // The IDs are copied out first so that the loop of calls does not walk the session's station
    // list, which the advertisement service's work might change.
    NetworkArray<int64_t> profiles;
    for (const PlayerInfo& player : station->players) profiles.PushBack(player.profile.profileId);
    for (int64_t profileId : profiles) {
        manager->GetAdvertisementService().OnMemberJoinResult(profileId, matchId, result);
    }
}

// Looks the profile up in the local player's ignored list. Where that cannot be decided, with no
// manager, no signed-in profile or no lists, the answer is false and the chat line is shown.
bool WorldwidePartyService::IsProfileIgnored(int64_t profileId) const
{
    constexpr uint32_t kIgnoredList = 1; // RT_Ignored
    NetworkManagerInternal* manager = ManagerForMessages();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountService().GetLocalProfile(local) || local.profile.profileId == -1)
        return false;
    const auto* lists = manager->GetRelationshipService().FindRelationshipLists(local.profile.profileId);
    if (lists == nullptr) return false;
    for (const RelationshipInfo& record : (*lists)[kIgnoredList]) {
        if (record.profile.profileId == profileId) return true;
    }
    return false;
}

// Writes the wished slot and settings into the player's entry under its station and commits. The
// advertisement's slots are not touched here. A profile no station holds changes nothing and
// raises no change number.
void WorldwidePartyService::ApplySlotRequest(int64_t sessionId, const PlayerSlotRequest& request)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    for (StationInfo& station : session->matchInfo.stations) {
        for (PlayerInfo& player : station.players) {
            if (player.profile.profileId != request.profileID) continue;
            player.unsignedValue = static_cast<uint32_t>(request.slotIndex);
            player.nestedValues[0] = request.settings.team;
            player.nestedValues[1] = request.settings.secondSetting;
            player.nestedValues[2] = request.settings.race;
            player.bytes = request.settings.data;
            MatchInfoChanged(sessionId);
            return;
        }
    }
}

void WorldwidePartyService::ApplySwapSlotAnswer(int64_t sessionId, int64_t sender, const SwapSlotAnswer& answer)
{
    (void)sessionId;
    NetworkLog("WorldwidePartyService::ApplySwapSlotAnswer - answer %u to request %u from station %I64X kept for the "
               "seating",
               static_cast<uint32_t>(answer.answer), answer.requestID, sender);
}

// Like the other Build methods, fills the body with the message's bytes whether or not the write
// succeeded, so the caller must go by the returned value before sending it. The receiving side
// reads this form in OnPlayerReadyRequest.
bool WorldwidePartyService::BuildPlayerReadyRequest(int64_t profileId, bool ready, NetworkArray<uint8_t>& body)
{
    MatchMessage message;
    const bool written = message.WriteReadyRequest(profileId, ready);
    body = message.data;
    return written;
}

// Gathers the loose settings into the SlotSettings form that OnPlayerSlotRequest reads back on the
// host.
bool WorldwidePartyService::BuildPlayerSlotRequest(int64_t profileId, int32_t slotIndex, int32_t team,
                                                   int32_t secondSetting, int32_t race,
                                                   const NetworkArray<uint8_t>& settings, NetworkArray<uint8_t>& body)
{
    SlotSettings slotSettings;
    slotSettings.team = team;
    slotSettings.secondSetting = secondSetting;
    slotSettings.race = race;
    slotSettings.data = settings;
    MatchMessage message;
    const bool written = message.WriteSlotRequest(profileId, slotIndex, slotSettings);
    body = message.data;
    return written;
}

bool WorldwidePartyService::BuildPlayerSwapSlotReply(int32_t requestId, uint8_t result, int32_t team,
                                                     int32_t secondSetting, int32_t race,
                                                     const NetworkArray<uint8_t>& settings, NetworkArray<uint8_t>& body)
{
    SlotSettings slotSettings;
    slotSettings.team = team;
    slotSettings.secondSetting = secondSetting;
    slotSettings.race = race;
    slotSettings.data = settings;
    MatchMessage message;
    // The request ID travels unsigned with its bits unchanged, so the host must compare it as the
    // same 32 bits.
    const bool written = message.WriteSwapAnswer(static_cast<uint32_t>(requestId), result, slotSettings);
    body = message.data;
    return written;
}

bool WorldwidePartyService::BuildPingToHost(uint16_t ping, NetworkArray<uint8_t>& body)
{
    MatchMessage message;
    const bool written = message.WritePing(ping);
    body = message.data;
    return written;
}

} // namespace Corvex
