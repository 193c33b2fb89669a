#include "corvex/internal/session/Session.h"

#include <cinttypes>
#include <cstring>

#include "corvex/internal/core/NetworkClock.h"
#include "Engine/Debug/LogText.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/SessionManager.h"
#include "corvex/internal/session/Transport.h"

namespace Corvex {

// Tells the relay server which joiner a join answer is for: a joiner names
// the uid of its request (peer id 0), the host binds that joiner to the id
// it gave (README.md, "Relay"). The server routes to a place only once it
// has an id, and a joiner learns its id only from the answer. Not file-local:
// the relay and peer files bind again after a drop or a repeated request.
void SendRelayBind(ILobbyRelay* relay, uint8_t peerId, uint64_t uid)
{
    if (relay == nullptr) return;
    uint8_t bind[RelayFrame::kBindSize];
    RelayFrame::MakeBind(bind, peerId, uid);
    relay->Send(bind, sizeof bind);
}

namespace {

// Scoped lock on the session's mutex.
class SessionLock {
public:
    explicit SessionLock(NetworkMutex* mutex) : m_lock(*mutex) {}

private:
    NetworkMutex::ScopedLock m_lock;
};

} // namespace

Session::Session(SessionManager* manager) : m_manager(manager) {}

Session::~Session()
{
    SessionLock lock(GetMutex());
    DeleteAllPeers();
    DeleteAllEvents();
    m_platformAssistant.Reset();
    m_relay.Reset();
    if (m_registered && m_manager != nullptr) {
        m_manager->UnregisterSession(this);
        m_registered = false;
    }
}

NetworkMutex* Session::GetMutex() const
{
    // A session that never found a manager still needs a lock of its own.
    static NetworkMutex s_unregistered;
    return m_manager != nullptr ? &m_manager->GetMutex() : &s_unregistered;
}

// --- life --------------------------------------------------------------------

bool Session::Initialize(ConnectionCallback* callback)
{
    NetworkLog("Session::Initialize - info, initializing session object, using threads.");
    if (m_manager == nullptr) m_manager = SessionManager::GetInstance();
    SessionLock lock(GetMutex());
    if (m_transportHolder) return false;
    if (m_manager == nullptr || !m_manager->RegisterSession(this)) return false;
    m_registered = true;
    m_connectionCallback = callback;
    if (!m_platformAssistant) m_platformAssistant = OwningPtr<PlatformAssistant>(new PlatformAssistant(GetTransport()));
    if (!m_proxyManager) m_proxyManager = OwningPtr<ProxyManager>(new ProxyManager());
    ResetState();
    return true;
}

void Session::ResetState()
{
    DeleteAllPeers();
    m_visible = false;
    m_lastPeerId = 0;
    m_sessionData.Clear();
    m_tearDown = false;
    m_connectStart = 0;
    m_lastStatusDump = 0;
    m_state = STATE_DISCONNECTED;
    DeleteAllEvents();
    if (m_platformAssistant) m_platformAssistant->Notify(m_addressText);
    m_addressText.Clear();
    m_sessionId = -1;
    m_serviceAddresses.Clear();
    m_lastAddressCheckRun = 0;
    m_addressChecks.Clear();
    SessionMessage::ResetMessageCounts();
    m_relayQueue.Clear();
    m_unechoedCount = 0;
    m_sentCount = 0;
    m_receivedCount = 0;
    m_reconnecting = false;
    m_joinVerdicts.Clear();
    m_usedJoinNonces.Clear();
    m_joinSources.Clear();
    m_joinWindowProofs = 0;
    m_joinHasNonce = false;
    m_joinWildcard = false;
    m_connectAddresses.Clear();
}

void Session::DeleteAllPeers()
{
    NetworkArray<Peer*> peers(std::move(m_peers));
    m_peers.Clear();
    m_localPeer = nullptr;
    for (Peer* peer : peers) delete peer;
}

void Session::DeleteAllEvents()
{
    NetworkArray<SessionEvent*> events(std::move(m_events));
    m_events.Clear();
    for (SessionEvent* event : events) delete event;
}

void Session::QueueEvent(SessionEvent* event)
{
    if (event == nullptr) return;
    if (!m_events.PushBack(event)) {
        delete event;
        return;
    }
    // A main thread waiting for events (WaitForSessionEvents) wakes now.
    if (m_manager != nullptr) m_manager->NotifyEventQueued();
}

void Session::QueueConnectionEvent(int32_t code, const char* text)
{
    auto* event = new ConnectionEvent(m_sessionId);
    event->result = SessionOperationInfo(code, text);
    QueueEvent(event);
}

void Session::WireRelay()
{
    if (!m_relay) return;
    m_relay->SetListener(this);
    m_relay->SetReceivedCountCallback(ILobbyRelay::CountQuery(this, &Session::GetRelayMessagesReceived));
    if (m_relay->ReconnectionsEnabled()) {
        m_relay->SetReconnectBeginCallback(ILobbyRelay::Callback<>(this, &Session::OnRelayReconnectBegin));
        m_relay->SetReconnectCompleteCallback(
            ILobbyRelay::Callback<uint32_t>(this, &Session::OnRelayReconnectComplete));
    }
}

// --- hosting and joining -------------------------------------------------------

bool Session::Host(int64_t sessionId, const char* hostAddress, const NetworkArray<uint8_t>& customData,
                   OwningPtr<ILobbyRelay> relay)
{
    SessionLock lock(GetMutex());
    if (m_localPeer != nullptr) {
        NetworkLog("Session::Host failed, not in a disconnected state");
        return false;
    }
    ResetState();
    m_visible = false;
    m_state = STATE_CONNECTING;
    m_sessionId = sessionId;
    m_lastPeerId = 0;
    CreateLocalPeer(true, customData);
    m_localPeer->SetId(GetNextPeerID());

    m_addressText = hostAddress != nullptr ? hostAddress : "";
    if (!m_platformAssistant || !m_platformAssistant->AllowHost(m_addressText)) {
        NetworkLog("Host(%s) - platform returned failure", TextOrEmpty(m_addressText));
        delete m_localPeer;
        m_localPeer = nullptr;
        m_addressText.Clear();
        // Not left connecting for ever: the owner learns that hosting failed.
        m_state = STATE_DISCONNECTED;
        QueueConnectionEvent(kHostRefused, "Host refused by the platform");
        return false;
    }

    // The host's own route names its loopback address: a joiner on this
    // machine reaches it there, and one elsewhere leaves a loopback entry of
    // the host's list out (it reaches the host at the address it joined).
    if (Transport* transport = GetTransport()) {
        if (shared_ptr<Address> own = transport->GetOwnAddressFor(Address(0x7F000001u, 0))) {
            basic_string<char> text;
            own->ToString(text);
            shared_ptr<Address> address = transport->GetAddressFromText(text.c_str());
            if (address) m_localPeer->CreateRoute(address);
        }
    }
    m_peers.PushBack(m_localPeer);

    m_relay = std::move(relay);
    if (m_relay) {
        WireRelay();
        SessionMessage::RequestJoinMessage join;
        join.customData = customData;
        join.sessionId = m_sessionId;
        join.peerUid = m_localPeer->GetUid();
        Peer::Send(false, m_localPeer, join, false, true, false, m_proxyManager.Get(), 0);
    }

    auto* event = new NewPeerAcceptedEventEx(m_sessionId);
    event->peer = MakePeerInfo(m_localPeer);
    event->customData = customData;
    QueueEvent(event);
    NetworkLog("Session::Host sid = %I64X, hostURL = %s, local addresses = %s", uint64_t(m_sessionId),
               TextOrEmpty(m_addressText), TextOrEmpty(m_localPeer->GetAddressListText()));
    return true;
}

void Session::ParseAddressList(const char* text, NetworkArray<shared_ptr<Address>>& out) const
{
    Transport* transport = GetTransport();
    if (text == nullptr) return;
    const char* start = text;
    for (const char* at = text;; ++at) {
        if (*at == ';' || *at == '\0') {
            if (at > start) {
                basic_string<char> piece(start, static_cast<uint32_t>(at - start));
                shared_ptr<Address> address = transport != nullptr ? transport->GetAddressFromText(piece.c_str())
                                                                   : AddressFromText(piece.c_str());
                if (address) out.PushBack(address);
            }
            if (*at == '\0') break;
            start = at + 1;
        }
    }
}

bool Session::Connect(int64_t sessionId, const char* hostUrl, const NetworkArray<basic_string<char>>& serviceAddresses,
                      const NetworkArray<uint8_t>& customData, OwningPtr<ILobbyRelay> relay)
{
    SessionLock lock(GetMutex());
    if (m_localPeer != nullptr) {
        NetworkLog("Session::Connect failed, not in a disconnected state");
        return false;
    }
    ResetState();
    m_sessionId = sessionId;
    m_state = STATE_CONNECTING;
    CreateLocalPeer(false, customData);

    Peer* hostPeer = new Peer(this);
    hostPeer->SetPending(true);
    hostPeer->SetHost(true);
    m_addressText = hostUrl != nullptr ? hostUrl : "";
    NetworkArray<shared_ptr<Address>> addresses;
    ParseAddressList(m_addressText.c_str(), addresses);

    shared_ptr<Address> localRoute;
    shared_ptr<Address> secondAddress;
    const bool prepared =
        (relay || !addresses.IsEmpty()) && m_platformAssistant &&
        m_platformAssistant->PrepareConnect(hostPeer, m_localPeer, addresses, localRoute, secondAddress);
    if (!prepared) {
        m_state = STATE_DISCONNECTED;
        NetworkLog("Session::Connect to %s failed", TextOrEmpty(m_addressText));
        delete m_localPeer;
        m_localPeer = nullptr;
        delete hostPeer;
        return false;
    }

    m_serviceAddresses = serviceAddresses;
    m_relay = std::move(relay);
    WireRelay();

    if (localRoute) m_localPeer->CreateRoute(localRoute);
    for (const shared_ptr<Address>& address : addresses) hostPeer->CreateRoute(address);
    // The host is heard only where we asked for it (and, once it has told
    // us, at the addresses of its own list); its challenge only from there
    // or the relay.
    m_connectAddresses = addresses;
    m_joinWildcard = sessionId == kAnySessionId;
    SetHostKnownAddresses(hostPeer, NetworkArray<shared_ptr<Address>>());
    m_peers.PushBack(m_localPeer);
    m_peers.PushBack(hostPeer);

    NetworkLog("Session::Connect sid = %I64X, hostURL = %s, local addresses = %s", uint64_t(m_sessionId),
               TextOrEmpty(m_addressText), TextOrEmpty(m_localPeer->GetAddressListText()));
    SendJoinRequest(hostPeer);
    m_connectStart = GetWallSeconds();
    return true;
}

void Session::SendJoinRequest(Peer* hostPeer)
{
    if (hostPeer == nullptr || m_localPeer == nullptr) return;
    SessionMessage::RequestJoinMessage join;
    join.customData = m_localPeer->GetCustomData();
    // The session's join ticket (version, password proof) follows the
    // game's custom data; the host takes it off again.
    // The proof answers the host's last challenge. Before one came, only a
    // joiner with a relay proves anything (over the zero nonce, which only
    // a relayed request may use): a direct request is challenged first.
    JoinTicket ticket;
    ticket.version = m_joinVersion;
    if (m_joinHasNonce) std::memcpy(ticket.nonce, m_joinNonce, sizeof(ticket.nonce));
    if ((m_joinHasNonce || m_relay) && !m_joinWildcard) {
        ticket.hasProof = ComputeJoinProof(TextOrEmpty(m_joinPassword), m_sessionId, m_localPeer->GetUid(),
                                           ticket.nonce, ticket.proof);
    }
    AppendJoinTicket(join.customData, ticket);
    join.addresses = m_localPeer->GetAddressListText();
    join.sessionId = m_sessionId;
    join.peerUid = m_localPeer->GetUid();
    // Direct: the host cannot be reached through the host. Unreliable: the
    // request arrives as an introduction, outside the reliable series of a
    // peer the host does not know yet, so its number could never be
    // acknowledged; Process repeats it until the host answers.
    SendRelayBind(m_relay.Get(), 0, join.peerUid);
    Peer::Send(true, hostPeer, join, true, true, false, m_proxyManager.Get(), 0);
    m_lastJoinSend = static_cast<uint32_t>(GetTimeMS());
}

bool Session::TakeJoinChallenge(Peer* sender, const SessionMessage::RequestJoinDeniedMessage& deny)
{
    // Only while this machine joins, and only from the host it joins: the
    // host peer's messages come from the connection Connect opened to the
    // host's address or from the relay's stamped host.
    if (m_localPeer == nullptr || m_localPeer->IsHost() || m_localPeer->GetId() != 0 || m_state != STATE_CONNECTING ||
        sender == nullptr || sender != GetHostPeer() || !sender->IsPending()) {
        NetworkLog("Session - ignoring a join challenge from peer %u: not the host we are joining",
                   unsigned(sender != nullptr ? sender->GetId() : 0));
        return false;
    }
    const uint8_t* bytes = deny.customData.begin();
    if (deny.customData.Count() != kChallengeSize || bytes[0] != kChallengeVersion ||
        (deny.peerUid != 0 && deny.peerUid != m_localPeer->GetUid())) {
        NetworkLog("Session - ignoring a malformed join challenge");
        return false;
    }
    uint64_t id = 0;
    for (uint32_t i = 0; i < 8; ++i) id |= uint64_t(bytes[1 + i]) << (8 * i);
    const int64_t sessionId = static_cast<int64_t>(id);
    if (m_joinWildcard) {
        if (sessionId == kAnySessionId || sessionId == -1) return false;
        NetworkLog("Session - joining session %I64X (the host's id, from its challenge)", id);
        m_sessionId = sessionId;
        m_joinWildcard = false;
    } else if (sessionId != m_sessionId) {
        NetworkLog("Session - ignoring a join challenge for sid %I64X, we join %I64X", id, uint64_t(m_sessionId));
        return false;
    }
    const bool same = m_joinHasNonce && std::memcmp(m_joinNonce, bytes + 9, sizeof(m_joinNonce)) == 0;
    std::memcpy(m_joinNonce, bytes + 9, sizeof(m_joinNonce));
    m_joinHasNonce = true;
    // Answered at once; a repeated challenge waits for the repeat timer.
    if (!same) SendJoinRequest(sender);
    return true;
}

void Session::SetHostKnownAddresses(Peer* host, const NetworkArray<shared_ptr<Address>>& listed)
{
    if (host == nullptr) return;
    NetworkArray<shared_ptr<Address>> known = m_connectAddresses;
    for (const shared_ptr<Address>& address : listed) {
        bool seen = false;
        for (const shared_ptr<Address>& kept : known) seen = seen || *kept == *address;
        if (!seen) known.PushBack(address);
    }
    host->SetKnownAddresses(known);
}

// --- leaving -------------------------------------------------------------------

void Session::Disconnect(const SessionOperationInfo& reason)
{
    SessionLock lock(GetMutex());
    if (m_localPeer == nullptr) {
        NetworkLog("Session::Disconnect already dropped, nonexistent local peer");
        return;
    }
    if (m_localPeer->GetId() == 0) {
        NetworkLog("Session::Disconnect dropping out before we're connected");
        QueueConnectionEvent(reason.code, TextOrEmpty(reason.text));
        DeleteAllPeers();
        m_state = STATE_DISCONNECTED;
        return;
    }
    // The notices go on each peer's reliable series, behind everything sent
    // before them. Where envelopes of that series are still unacknowledged
    // (a full window, or a loss not yet resent), the notice would wait for
    // them, and this session sends nothing after this pass: those peers get
    // it outside the series as well.
    NetworkArray<uint8_t> behind;
    for (Peer* peer : m_peers) {
        if (peer == m_localPeer || peer->IsPending() || peer->IsDying()) continue;
        if (peer->GetReliability().GetUnacknowledgedCount() > 0) behind.PushBack(peer->GetId());
    }
    for (int i = 0; i < 2; ++i) {
        if (m_localPeer->IsHost()) {
            SendRemovePeer(m_localPeer->GetId(), reason.code, TextOrEmpty(reason.text));
        } else {
            SendDropout(reason.code, TextOrEmpty(reason.text));
        }
    }
    SendDepartureOutsideWindow(behind, reason.code, TextOrEmpty(reason.text));
    if (m_relay) ProcessOutgoingProxyMessages();
    if (Transport* transport = GetTransport()) transport->Process();
    if (m_relay) m_relay->Flush();
    ResetMigration();
    if (!m_localPeer->IsHost()) SelectNewSessionHost(m_localPeer->GetId());
    // By id: a removal may not change the list, but keeps it safe if it did.
    NetworkArray<uint8_t> others;
    for (Peer* peer : m_peers) {
        if (peer != m_localPeer && !peer->IsPending()) others.PushBack(peer->GetId());
    }
    for (uint8_t id : others) {
        SchedulePeerRemove(id, reason.code, TextOrEmpty(reason.text));
        NetworkLog("Session disconnect is marking PeerID %u for death", unsigned(id));
    }
    SchedulePeerRemove(m_localPeer->GetId(), reason.code, TextOrEmpty(reason.text));
}

void Session::Reset(const char* reason)
{
    SessionLock lock(GetMutex());
    NetworkLog("Session::Reset with reason %s", reason != nullptr ? reason : "");
    ResetState();
}

bool Session::KickOut(const SessionOperationInfo& reason, uint8_t peerId)
{
    SessionLock lock(GetMutex());
    if (m_localPeer == nullptr) {
        NetworkLog("Session::KickOut unable to kick, nonexistent local peer");
        return false;
    }
    if (FindPeer(peerId) == nullptr) {
        NetworkLog("Session::KickOut unable to kick nonexistent peer");
        return false;
    }
    SendRemovePeer(peerId, reason.code, TextOrEmpty(reason.text));
    SchedulePeerRemove(peerId, reason.code, TextOrEmpty(reason.text));
    return true;
}

// --- state ---------------------------------------------------------------------

const char* Session::GetStateName(int32_t state)
{
    switch (state) {
    case STATE_INVALID: return "STATE_INVALID";
    case STATE_DISCONNECTED: return "STATE_DISCONNECTED";
    case STATE_CONNECTING: return "STATE_CONNECTING";
    case STATE_CONNECTED: return "STATE_CONNECTED";
    default: return "unknown";
    }
}

const char* Session::GetMigrateStateName(int32_t state)
{
    switch (state) {
    case MIGRATE_IDLE: return "IDLE";
    case MIGRATE_MIGRATING: return "MIGRATING";
    case MIGRATE_HOST_WAITING: return "HOST_WAITING";
    default: return "unknown";
    }
}

int32_t Session::GetState()
{
    SessionLock lock(GetMutex());
    if (m_state != m_lastReportedState) {
        NetworkLog("Session::GetState - info, session [%I64d]'s state changed to [%d:%s].", m_sessionId, int(m_state),
                   GetStateName(m_state));
        m_lastReportedState = m_state;
    }
    return m_state;
}

void Session::Process()
{
    SessionLock lock(GetMutex());
    // The relay writes in its Process; what the rest of the pass sends
    // (acknowledgements, resends) goes out at its end, not a pass later.
    ILobbyRelay::ScopedFlush relayFlush(m_relay);
    if (m_relay) {
        if (!m_observer) {
            const uint32_t now = static_cast<uint32_t>(GetTimeMS());
            if (!m_pendingChecksums.IsEmpty() &&
                now - static_cast<uint32_t>(m_lastChecksumSend) > kChecksumKeepAliveMS) {
                EmptyGameMessage empty;
                QueueSyncMessageToRelay(empty);
            }
            SendQueuedMessagesToRelay();
        }
        m_relay->Process();
    }

    PollTransportEvents();

    if (m_localPeer == nullptr || m_localPeer->IsDying()) return;
    ProcessMigration();
    if (m_localPeer == nullptr || m_localPeer->IsDying()) return;
    const int64_t now = GetWallSeconds();
    if (m_state == STATE_CONNECTING) {
        Peer* host = GetHostPeer();
        if (host != nullptr && !host->IsPending()) {
            m_state = STATE_CONNECTED;
            QueueConnectionEvent(SessionOperationInfo::kSuccess, "SessionOperationInfo::SUCCESS");
        }
        if (!m_localPeer->IsHost() && m_state != STATE_CONNECTED && m_localPeer->GetId() == 0 &&
            static_cast<uint32_t>(GetTimeMS()) - m_lastJoinSend >= kJoinRepeatMS) {
            SendJoinRequest(host);
        }
        if (!m_localPeer->IsHost() && m_state != STATE_CONNECTED && now - m_connectStart > kConnectTimeoutSeconds) {
            QueueConnectionEvent(SessionOperationInfo::kTimeout, "SessionOperationInfo::TIMEOUT");
            m_tearDown = true;
        }
        return;
    }
    if (m_state != STATE_CONNECTED) return;
    if (now - m_lastStatusDump > kStatusDumpSeconds) {
        m_localPeer->LogStatus();
        for (Peer* peer : m_peers) {
            if (peer != m_localPeer && !peer->IsDying()) peer->LogStatus();
        }
        SessionMessage::LogMessageCounts();
        SessionMessage::ResetMessageCounts();
        m_lastStatusDump = now;
    }
    if (m_localPeer->IsHost()) {
        NetworkArray<uint8_t> lost;
        for (Peer* peer : m_peers) {
            if (peer->IsPending() || peer->IsDying() || peer->GetReachability() != 0) continue;
            if (peer == m_localPeer) {
                NetworkLog("Lost connection to Relay, and am host, forcing Disconnect");
                Disconnect(SessionOperationInfo(SessionOperationInfo::kLost, "No longer connected to relay"));
                return;
            }
            lost.PushBack(peer->GetId());
        }
        for (uint8_t id : lost) {
            SendRemovePeer(id, SessionOperationInfo::kLost, "No longer connected to host");
            SchedulePeerRemove(id, SessionOperationInfo::kLost, "No longer connected to host");
        }
    } else if (Peer* host = GetHostPeer()) {
        // A connected client without a host peer (the migration normally
        // prevents it) skips the check.
        if (!host->IsDying() && host->GetReachability() == 0) {
            SchedulePeerRemove(host->GetId(), SessionOperationInfo::kLost, "Lost connection to Host");
        }
    }
}

// --- events --------------------------------------------------------------------

OwningPtr<SessionEvent> Session::GetEvent()
{
    SessionLock lock(GetMutex());
    if (m_migrateState != MIGRATE_IDLE || m_events.IsEmpty()) return OwningPtr<SessionEvent>();
    SessionEvent* front = m_events[0];
    m_events.Erase(m_events.begin(), m_events.begin() + 1);
    OwningPtr<SessionEvent> event(front);
    switch (front->type) {
    case SessionEvent::kNewPeerAccepted:
        if (!AcceptOrRefuse(static_cast<NewPeerAcceptedEventEx&>(*front))) return OwningPtr<SessionEvent>();
        break;
    case SessionEvent::kPeerDisconnection: DestroyFromEvent(static_cast<const PeerDisconnectionEvent&>(*front)); break;
    case SessionEvent::kConnection: {
        const auto& connection = static_cast<const ConnectionEvent&>(*front);
        // A refusal's text is the host's own.
        NetworkLog("Session Connection Event - ReasonID: %d ReasonDebug: %s", int(connection.result.code),
                   db::EscapeForLog(TextOrEmpty(connection.result.text)).c_str());
        break;
    }
    default: break;
    }
    return event;
}

Peer* Session::FindEventPeer(const SessionPeerInfo& info) const
{
    // By id and uid: a joiner denied for want of an id shares id 0 with
    // other such joiners.
    for (Peer* peer : m_peers) {
        if (peer->GetId() == info.id && peer->GetUid() == info.uid) return peer;
    }
    return nullptr;
}

bool Session::AcceptOrRefuse(NewPeerAcceptedEventEx& event)
{
    const bool host = m_localPeer != nullptr && m_localPeer->IsHost();
    Peer* peer = host ? FindEventPeer(event.peer) : FindPeer(event.peer.id);
    if (host && peer == nullptr) {
        // Gone before the owner saw it (a migration destroys pending peers):
        // nothing to accept or refuse, and nothing for the owner.
        NetworkLog("Session::GetEvent could not find Peer %u in pending peer list, why?", unsigned(event.peer.id));
        return false;
    }

    SessionOperationInfo reason;
    bool accepted = true;
    if (host && peer != m_localPeer) accepted = CheckJoinRules(*peer, event, reason);
    if (accepted && m_connectionCallback != nullptr) {
        accepted = m_connectionCallback->AcceptPeer(m_sessionId, event.customData, reason);
    }

    if (host) {
        if (!accepted) {
            SessionMessage::RequestJoinDeniedMessage deny;
            deny.customData = event.customData;
            deny.reason = reason.code;
            deny.debugText = reason.text;
            NetworkLog("Session denying join, reason %d reasonDebug %s", int(reason.code), TextOrEmpty(reason.text));
            if (peer != m_localPeer) SendRelayBind(m_relay.Get(), peer->GetId(), peer->GetUid());
            Peer::Send(true, peer, deny, true, true, false, m_proxyManager.Get(), 0);
            if (peer != m_localPeer) DestroyPeer(peer);
            return false;
        }
        basic_string<char> routes;
        for (uint32_t i = 0; i < peer->GetRouteCount(); ++i) {
            if (i > 0) routes += ";";
            routes += AddressText(peer->GetRoute(i)->GetAddress().get());
        }
        NetworkLog("Host accepted Peer %u into the match at address list=%s, routes=%s", unsigned(peer->GetId()),
                   TextOrEmpty(peer->GetAddressListText()), TextOrEmpty(routes));
        const bool relayCarries = m_relay && m_relay->CarriesGameData();
        if (peer != m_localPeer) SendRelayBind(m_relay.Get(), peer->GetId(), peer->GetUid());
        for (Peer* target : m_peers) {
            if (target->IsPending()) continue;
            if (!target->IsHost() || (target == peer && relayCarries)) SendAddPeer(peer, target);
        }
        if (peer != m_localPeer) {
            SendAddPeer(peer, peer);
            for (Peer* other : m_peers) {
                if (other != peer && !other->IsPending()) SendAddPeer(other, peer);
            }
        }
        peer->SetPending(false);
        // Its listed addresses are probed now that it is in, not before:
        // a stranger's list makes this host send nothing anywhere.
        if (peer != m_localPeer) {
            for (const shared_ptr<Address>& address : peer->GetKnownAddresses()) {
                bool route = false;
                for (uint32_t i = 0; i < peer->GetRouteCount(); ++i) {
                    const shared_ptr<Address>& held = peer->GetRoute(i)->GetAddress();
                    route = route || (held && *held == *address);
                }
                if (!route) CheckAddress(address);
            }
        }
        return true;
    }

    if (!accepted) return false;
    if (peer == nullptr) {
        NetworkLog("Session::GetEvent could not find Peer %u in pending peer list, why?", unsigned(event.peer.id));
        return true;
    }
    peer->SetPending(false);
    basic_string<char> routes;
    for (uint32_t i = 0; i < peer->GetRouteCount(); ++i) {
        if (i > 0) routes += ";";
        routes += AddressText(peer->GetRoute(i)->GetAddress().get());
    }
    NetworkLog("Client accepted Peer %u into the match at address list = %s, routes = %s", unsigned(peer->GetId()),
               TextOrEmpty(peer->GetAddressListText()), TextOrEmpty(routes));
    if (peer == m_localPeer) {
        NetworkLog("Session::GetEvent - probing service provided NAT'd routes");
        for (const basic_string<char>& text : m_serviceAddresses) {
            NetworkArray<shared_ptr<Address>> addresses;
            ParseAddressList(text.c_str(), addresses);
            for (const shared_ptr<Address>& address : addresses) CheckAddress(address);
        }
    } else if (!peer->GetAddressListText().IsEmpty()) {
        SendRouteCheck(peer, 0);
    }
    return true;
}

void Session::DestroyFromEvent(const PeerDisconnectionEvent& event)
{
    // A departure's text can be the leaver's or the host's own.
    const std::string reasonText = db::EscapeForLog(TextOrEmpty(event.reason.text));
    NetworkLog("Session Destroy Peer Event - ReasonID: %d ReasonDebug: %s", int(event.reason.code), reasonText.c_str());
    if (Peer* peer = FindPeer(event.peer.id)) {
        NetworkLog("Session::GetEvent DestroyPeer success Peer %u removed, reasonCode %u, reasonDebug %s",
                   unsigned(event.peer.id), unsigned(event.reason.code), reasonText.c_str());
        DestroyPeer(peer);
    } else {
        NetworkLog("Session::GetEvent DestroyPeer error Peer %u not found, possibly already removed?",
                   unsigned(event.peer.id));
    }
    if (event.peer.local) {
        m_localPeer = nullptr;
        m_state = STATE_DISCONNECTED;
        DeleteAllPeers();
        DeleteAllEvents();
    }
}

// --- accessors -----------------------------------------------------------------

int64_t Session::GetSessionID()
{
    SessionLock lock(GetMutex());
    return m_sessionId;
}

uint8_t Session::GetLocalPeerID()
{
    SessionLock lock(GetMutex());
    return m_localPeer != nullptr ? m_localPeer->GetId() : 0;
}

uint8_t Session::GetHostPeerID()
{
    SessionLock lock(GetMutex());
    Peer* host = GetHostPeer();
    return host != nullptr ? host->GetId() : 0;
}

bool Session::IsHost()
{
    SessionLock lock(GetMutex());
    return m_localPeer != nullptr && m_localPeer->IsHost();
}

bool Session::UsesRelay()
{
    return m_relay && m_relay->CarriesGameData();
}

void Session::SetVisible(bool visible)
{
    SessionLock lock(GetMutex());
    m_visible = visible;
}

bool Session::IsVisible()
{
    SessionLock lock(GetMutex());
    return m_visible;
}

void Session::SetSessionData(const void* data, uint16_t length)
{
    SessionLock lock(GetMutex());
    const char* bytes = static_cast<const char*>(data);
    if (bytes == nullptr) length = 0;
    m_sessionData.Assign(bytes, bytes + length);
}

uint16_t Session::GetPeerConnectionValue(uint8_t peerId)
{
    SessionLock lock(GetMutex());
    Peer* peer = FindPeer(peerId);
    return peer != nullptr ? peer->GetConnectionValue() : 0;
}

void Session::SetPlatformAssistant(OwningPtr<PlatformAssistant> assistant)
{
    SessionLock lock(GetMutex());
    m_platformAssistant = std::move(assistant);
}

uint32_t Session::GetPeerCount()
{
    SessionLock lock(GetMutex());
    return m_peers.Count();
}

uint32_t Session::GetUnacknowledgedCount()
{
    SessionLock lock(GetMutex());
    uint32_t count = 0;
    for (const Peer* peer : m_peers) {
        // A peer on its way out (it left, or was removed) acknowledges
        // nothing more: waiting on it would only run out the clock.
        if (peer != nullptr && peer != m_localPeer && !peer->IsDying())
            count += peer->GetReliability().GetUnacknowledgedCount();
    }
    return count;
}

uint32_t Session::GetQueuedEventCount()
{
    SessionLock lock(GetMutex());
    return m_events.Count();
}

int32_t Session::GetMigrateState()
{
    SessionLock lock(GetMutex());
    return m_migrateState;
}

} // namespace Corvex
