// What the advertisement service's host, join, observe and publication
// work asks of a party session's peer session, and the session events its
// pump hands back.
#include "corvex/internal/core/WorldwidePartyService.h"

#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/MatchMessages.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

// The sessions themselves stay; only their links go. Afterwards the methods here that need a link
// return false or do nothing.
void WorldwidePartyService::DropSessionLinks()
{
    m_linkMaker = nullptr;
    for (const shared_ptr<PartyInternalInfo>& session : sessions) session->link.Reset();
}

// False stands alike for an unknown session, a session without a link and a link that refused; a
// caller that needs the reason must check beforehand.
bool WorldwidePartyService::HostSession(int64_t sessionId, const NetworkArray<uint8_t>& customData)
{
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr && session->link && session->link->Host(customData);
}

// The relay is passed by reference, so when the session, the link or the relay itself is missing,
// the caller's pointer is left as it was.
bool WorldwidePartyService::UseSessionRelay(int64_t sessionId, OwningPtr<MatchRelayLink>& relay)
{
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr && session->link && relay && session->link->UseRelay(relay);
}

bool WorldwidePartyService::ConnectSession(int64_t sessionId, const NarrowString& connectionUrl,
                                           const NetworkArray<uint8_t>& customData)
{
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr && session->link && session->link->Connect(connectionUrl, customData);
}

// An unknown session or one without a link is passed over silently, so the call can be made during
// a teardown without checking first.
void WorldwidePartyService::ResetSession(int64_t sessionId, const char* text)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session != nullptr && session->link) session->link->Reset(text);
}

void WorldwidePartyService::DisconnectSession(int64_t sessionId, int32_t code, const char* text)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session != nullptr && session->link) session->link->Disconnect(code, text);
}

void WorldwidePartyService::KickStation(int64_t sessionId, int64_t stationId, int32_t reason, const char* text)
{
    Kick(sessionId, stationId, reason, text);
}

// This is the same session data MatchInfoChanged writes while the session is visible on the LAN
// and connected, so a later commit can replace these bytes.
void WorldwidePartyService::SetBroadcastData(int64_t sessionId, const NetworkArray<uint8_t>& bytes)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session != nullptr && session->link) session->link->SetSessionData(bytes);
}

void WorldwidePartyService::SetBroadcasting(int64_t sessionId, bool broadcasting)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session != nullptr && session->link) session->link->SetLANVisible(broadcasting);
}

// Takes ownership of the relay in every case: for an unknown session it is released when the call
// returns.
bool WorldwidePartyService::AttachObserverRelay(int64_t sessionId, OwningPtr<MatchRelayLink> relay, int64_t matchId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    session->observeRequestedMatchId = matchId;
    if (session->link) return session->link->StartObserving(std::move(relay), matchId);
    // With no link yet, the relay waits in the session beside the match ID stored above. True then
    // means that it was kept, not that observing has started.
    session->observerRelay = std::move(relay);
    return true;
}

// On false the caller's ping is not written, so a value set beforehand remains as the default.
// Pings are held by profile, not by station.
bool WorldwidePartyService::GetStationPing(int64_t sessionId, int64_t profileId, int16_t& ping) const
{
    const PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return false;
    const auto found = session->stationPings.find(profileId);
    if (found == session->stationPings.end()) return false;
    ping = found->second;
    return true;
}

void WorldwidePartyService::SetPublishedChangeNumber(int64_t matchId, int32_t changeNumber)
{
    // The match ID serves as the session ID here, since the publication state lives inside the
    // session. An unknown ID is ignored.
    if (PublicationState* publication = FindPublication(matchId)) publication->publishedChangeNumber = changeNumber;
}

// The pointer leads into the session's own record and must not be kept beyond the session's life.
WorldwidePartyService::PublicationState* WorldwidePartyService::FindPublication(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr ? &session->publication : nullptr;
}

const WorldwidePartyService::PublicationState* WorldwidePartyService::FindPublication(int64_t sessionId) const
{
    const PartyInternalInfo* session = FindSession(sessionId);
    return session != nullptr ? &session->publication : nullptr;
}

// Events queued on the session come before those of the link, oldest first, so the link is asked
// only once the queue is empty. An empty pointer means there is nothing to handle.
OwningPtr<PartySessionEvent> WorldwidePartyService::GetEvent(int64_t sessionId)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return OwningPtr<PartySessionEvent>();
    if (!session->events.empty()) {
        // Ownership is moved out before the entry is popped; the other way round, the event would
        // be destroyed with its entry.
        OwningPtr<PartySessionEvent> event = std::move(session->events.front());
        session->events.pop_front();
        return event;
    }
    return session->link ? session->link->GetEvent() : OwningPtr<PartySessionEvent>();
}

// Routes one event to the handler of its kind. The event belongs to this call and is released when
// it returns, so a handler must copy what it wants to keep.
void WorldwidePartyService::HandleSessionEvent(int64_t sessionId, OwningPtr<PartySessionEvent> event)
{
    if (!event) return;
    // Noted before the handling and for every kind, including those the switch passes over.
    m_handledEvents.emplace_back(sessionId, event->kind);
    switch (event->kind) {
    case PartySessionEvent::kNewPeer: {
        PeerRecord peer;
        peer.peerId = event->peerId;
        peer.local = event->peerLocal;
        peer.host = event->peerHost;
        peer.customData = event->bytes;
        OnStationJoined(sessionId, peer);
        break;
    }
    case PartySessionEvent::kPeerGone: OnStationLeft(sessionId, event->peerId, event->reasonCode); break;
    case PartySessionEvent::kHostMigration: OnHostMigration(sessionId, *event); break;
    default: break; // game data travels through the message channels
    }
}

// --- Least forms of neighbouring work ---

bool WorldwidePartyService::CreatePeerAddInfo(const WideString& password, int64_t matchId, int64_t localProfileId,
                                              bool gameMatch, const NetworkArray<SlotReservationInfo>& reservations,
                                              NetworkArray<uint8_t>& buffer)
{
    // Emptied first so that bytes from an earlier use of the buffer do not mix with this one.
    buffer.Clear();
    // A station that already plays a match reporting statistics may not
    // take part in a second one: the host refuses it when this one reports.
    const NetworkArray<JoinProfileValues> rankings;
    const NetworkArray<JoinProfileValues> pings;
    JoinCustomData join;
    return BuildJoinCustomData(matchId, password, localProfileId, gameMatch, reservations, rankings, pings, join,
                               buffer);
}

// Sends one member's station a command that OnJoinCommandRequest carries out there. The type
// decides whether that station joins the match or only hears how the host fared.
bool WorldwidePartyService::SendJoinCommand(int64_t partyId, const PlayerInfo& member, int32_t type,
                                            const WideString& password, const MatchAdvertisementInfo& advertisement,
                                            const SlotReservationInfo& reservation)
{
    PartyInternalInfo* session = FindSession(partyId);
    if (session == nullptr) return false;
    JoinCommand command;
    command.type = type;
    command.password = password;
    command.advertisement = advertisement;
    command.reservation = reservation;
    MatchMessage message;
    // A command that cannot be written whole is not sent at all; the false result is the caller's
    // only sign besides the log.
    if (!message.WriteJoinCommand(command)) {
        NetworkLog("WorldwidePartyService::SendJoinCommand - the join command for %lld does not fit its form",
                   static_cast<long long>(member.profile.profileId));
        return false;
    }
    // The command goes to the member's station, not to the member, so players sharing a station
    // share the address.
    return SendToStation(*session, message.data, member.stationId);
}

// The answer to a join command. It names the match and the result but no player:
// OnJoinCommandReply on the host applies it to all players of the station that sent it.
bool WorldwidePartyService::SendJoinReply(int64_t partyId, int64_t matchId, int32_t result)
{
    MatchMessage message;
    if (!message.WriteJoinReply(matchId, result)) return false;
    return SendToHostBySessionID(message.data, partyId);
}

void WorldwidePartyService::AssociatePlatformLobby(int64_t matchId)
{
    leastForms.platformLobbies.push_back(matchId);
    SetLobbySession(matchId);
}

} // namespace Corvex
