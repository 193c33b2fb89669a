/*
 * Adapts one peer session to the party's link interface. Outgoing calls narrow or check their
 * arguments and go on to m_session, while a relay given to UseRelay waits in m_nextRelay until
 * Host or Connect moves it out. In the other direction, join questions come back through
 * m_acceptor to AcceptPeer, and GetEvent pulls session events one at a time and turns them into
 * party records. Received game data and host migrations reach the manager's message channels from
 * inside GetEvent, so they move on only as the caller keeps polling it.
 */
#include "corvex/internal/session/PartySessionLinkImpl.h"

#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/SessionEvents.h"
#include "corvex/internal/session/SessionManager.h"

namespace Corvex {

PartySessionLinkImpl::PartySessionLinkImpl(SessionManager* manager, int64_t sessionId)
    : m_manager(manager), m_sessionId(sessionId), m_session(manager)
{
    // The session keeps using this pointer later; m_acceptor is declared before m_session, so it
    // is built first and destroyed last.
    m_session.Initialize(&m_acceptor);
}

PartySessionLinkImpl::~PartySessionLinkImpl() = default;

void PartySessionLinkImpl::Disconnect(int32_t code, const char* text)
{
    m_session.Disconnect(SessionOperationInfo(code, text));
}

bool PartySessionLinkImpl::KickOut(int32_t code, const char* text, uint8_t peerId)
{
    return m_session.KickOut(SessionOperationInfo(code, text), peerId);
}

bool PartySessionLinkImpl::Host(const NetworkArray<uint8_t>& customData)
{
    return m_session.Host(m_sessionId, "", customData, std::move(m_nextRelay));
}

bool PartySessionLinkImpl::Connect(const NarrowString& hostUrl, const NetworkArray<uint8_t>& customData)
{
    NetworkArray<basic_string<char>> serviceAddresses;
    // Through a relay the host is reached by the match alone.
    const char* url = m_nextRelay ? "" : hostUrl.c_str();
    // The choice of url has to come before this move, since it tests m_nextRelay.
    return m_session.Connect(m_sessionId, url, serviceAddresses, customData, std::move(m_nextRelay));
}

bool PartySessionLinkImpl::UseRelay(OwningPtr<MatchRelayLink>& relay)
{
    auto* battle = dynamic_cast<BattleServerRelay*>(relay.Get());
    // A null or foreign relay is refused before Release, so the caller still holds it.
    if (battle == nullptr) return false;
    // Ownership leaves `relay` before the new pointer takes the same object; otherwise two owners
    // would delete it.
    relay.Release();
    m_nextRelay = OwningPtr<ILobbyRelay>(battle);
    return true;
}

void PartySessionLinkImpl::SetSessionData(const NetworkArray<uint8_t>& bytes)
{
    // Longer data is cut to its first 65535 bytes. Without the clamp the 16-bit cast would wrap:
    // 70000 bytes would be passed as 4464.
    m_session.SetSessionData(bytes.begin(), uint16_t(bytes.Count() > 0xFFFF ? 0xFFFF : bytes.Count()));
}

bool PartySessionLinkImpl::StartObserving(OwningPtr<MatchRelayLink> relay, int64_t matchId)
{
    // The match relays this layer makes are battle-server relays; another
    // link cannot carry a session.
    auto* battle = dynamic_cast<BattleServerRelay*>(relay.Get());
    // The relay came by value, so a refusal does not hand it back as UseRelay does. One that is
    // merely borrowed is refused too, because the session is given ownership.
    if (battle == nullptr || !relay.Owns()) return false;
    relay.Release();
    return m_session.StartObserving(OwningPtr<ILobbyRelay>(battle), matchId);
}

bool PartySessionLinkImpl::Send(uint8_t target, uint8_t channel, const NetworkArray<uint8_t>& body)
{
    // Oversized bodies are refused, not cut: a length of 65536 would become 0 in the cast below.
    if (body.Count() > 0xFFFF) return false;
    return m_session.SendData(0, target, channel, body.begin(), uint16_t(body.Count()));
}

bool PartySessionLinkImpl::SendToStation(uint8_t channel, const NetworkArray<uint8_t>& body, int64_t stationId)
{
    // Peer 0 would mean every peer to the session; a station is one peer.
    if (stationId <= 0 || stationId > 0xFF) return false;
    // The range check keeps this cast exact; unchecked, 257 would turn into peer 1 and 256 into
    // peer 0.
    return Send(uint8_t(stationId), channel, body);
}

bool PartySessionLinkImpl::Broadcast(uint8_t channel, const NetworkArray<uint8_t>& body)
{
    return Send(0, channel, body);
}

bool PartySessionLinkImpl::SendToHost(uint8_t channel, const NetworkArray<uint8_t>& body)
{
    const uint8_t host = m_session.GetHostPeerID();
    // Host id 0 must stop here, as passing it to Send would address every peer instead of one.
    if (host == 0) return false;
    return Send(host, channel, body);
}

bool PartySessionLinkImpl::AcceptPeer(int64_t sessionId, const NetworkArray<uint8_t>& customData,
                                      SessionOperationInfo& reason)
{
    // With no callback set, every join is accepted.
    if (m_callback == nullptr) return true;
    PartySessionReason refusal;
    if (m_callback->ValidateCustomData(sessionId, customData, refusal)) return true;
    // `reason` is written only on refusal; an accepted join leaves it as the caller had it.
    reason = SessionOperationInfo(refusal.code, refusal.text.c_str());
    return false;
}

OwningPtr<PartySessionEvent> PartySessionLinkImpl::GetEvent()
{
    OwningPtr<SessionEvent> event = m_session.GetEvent();
    // An empty result means that no event was waiting, unlike a kIgnored record, which stands for
    // an event that was consumed.
    if (!event) return OwningPtr<PartySessionEvent>();
    OwningPtr<PartySessionEvent> out(new PartySessionEvent);
    out->sessionId = event->sessionId;
    // The type tag alone decides which event class the casts below assume, so each case must match
    // the class made for that tag.
    switch (event->type) {
    case SessionEvent::kNewPeerAccepted: {
        const auto& peer = static_cast<const NewPeerAcceptedEventEx&>(*event);
        out->kind = PartySessionEvent::kNewPeer;
        out->peerId = peer.peer.id;
        out->peerLocal = peer.peer.local;
        out->peerHost = peer.peer.host;
        out->bytes = peer.customData;
        break;
    }
    case SessionEvent::kPeerDisconnection: {
        const auto& gone = static_cast<const PeerDisconnectionEvent&>(*event);
        out->kind = PartySessionEvent::kPeerGone;
        out->peerId = gone.peer.id;
        out->peerLocal = gone.peer.local;
        out->peerHost = gone.peer.host;
        out->reasonCode = gone.reason.code;
        out->reasonText = gone.reason.text.c_str();
        break;
    }
    // This event goes both ways: the caller gets a record with the new and the previous host, and
    // the message channels get the original event.
    case SessionEvent::kPeerHostMigration: {
        const auto& migration = static_cast<const PeerHostMigrationEvent&>(*event);
        out->kind = PartySessionEvent::kHostMigration;
        out->peerId = migration.newHost.id;
        out->previousPeerId = migration.oldHost.id;
        // The game's lockstep follows the new host in the order of the data.
        if (m_manager != nullptr && m_manager->GetMessages() != nullptr)
            m_manager->GetMessages()->OnSessionEvent(*event);
        break;
    }
    case SessionEvent::kConnection: {
        const auto& connection = static_cast<const ConnectionEvent&>(*event);
        out->kind = PartySessionEvent::kConnection;
        out->operation.code = connection.result.code;
        out->operation.text = connection.result.text.c_str();
        break;
    }
    case SessionEvent::kGameDataReceived:
    case SessionEvent::kMultiGameDataReceived:
        // The session's data goes to the message channels (the party's
        // match messages among them).
        if (m_manager != nullptr && m_manager->GetMessages() != nullptr)
            m_manager->GetMessages()->OnSessionEvent(*event);
        // The payload is not copied into the record. A non-empty kIgnored record lets a caller
        // that polls until empty go on to the events behind this one.
        out->kind = PartySessionEvent::kIgnored;
        break;
    default: out->kind = PartySessionEvent::kIgnored; break;
    }
    return out;
}

PartySessionLinkMaker MakePartySessionLinkMaker(SessionManager* manager)
{
    // The manager is captured as a bare pointer, so it must outlive the maker and the links made
    // with it.
    return [manager](int64_t sessionId) {
        return OwningPtr<PartySessionLink>(new PartySessionLinkImpl(manager, sessionId));
    };
}

} // namespace Corvex
