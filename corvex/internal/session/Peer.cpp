#include "corvex/internal/session/Peer.h"

#include "corvex/internal/session/ZlibStreams.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/ProxyManager.h"
#include "corvex/internal/session/Relay.h"

namespace Corvex {

using SessionMessage::LobbyRelayMessage;
using SessionMessage::Message;
using SessionMessage::PeerMessage;
using SessionMessage::ProxyMessage;
using SessionMessage::RouteCheckMessage;

namespace {

// Peer flags of the header that an introduction may not carry: sequenced,
// bit 3, acknowledging and fragment (it is the first word between two
// machines, so it can be none of these).
constexpr uint8_t kIntroductionRefusedFlags = 0x02 | 0x08 | 0x10 | 0x20;

// Below this size zlib's own framing (about a dozen bytes) leaves nothing to
// gain, and the attempt costs more than sending the bytes.
constexpr uint32_t kSmallestCompressed = 64;

// Replaces `body` by its zlib compression (level 1: speed over size, as
// game traffic wants) when that saves bytes; false when it stays as it is.
bool Compress(shared_ptr<Packet>& body)
{
    if (body->GetSize() < kSmallestCompressed) return false;
    // Only a result shorter than the body is kept, so room for the body
    // less one byte is enough: a longer result fails the deflate.
    thread_local std::vector<uint8_t> buffer(Packet::kMaxSize);
    size_t length = 0;
    if (!DeflateLevel1(body->GetData(0), body->GetSize(), buffer.data(), body->GetSize() - 1, length)) return false;
    DefaultPacketAllocator allocator;
    shared_ptr<Packet> packet = allocator.AllocatePacket();
    if (!packet || !packet->Write(0, buffer.data(), static_cast<uint32_t>(length))) return false;
    body = std::move(packet);
    return true;
}

shared_ptr<Packet> Encode(Message& message)
{
    DefaultPacketAllocator allocator;
    shared_ptr<Packet> packet = allocator.AllocatePacket();
    if (packet && !message.Write(packet)) packet = shared_ptr<Packet>();
    return packet;
}

} // namespace

// --- routes ------------------------------------------------------------------

Peer::Route::Route(Peer& peer, const shared_ptr<Address>& address) : m_peer(peer), m_address(address)
{
    TakeRecordBytes(true);
    Transport* transport = peer.m_session != nullptr ? peer.m_session->GetPeerTransport() : nullptr;
    if (transport != nullptr) transport->OpenConnection(address, this);
}

Peer::Route::~Route() = default;

void Peer::Route::ProcessIncoming(const Transport::IncomingPacket& packet)
{
    // The transport's clock of this receive pass: one read for every
    // datagram of the pass.
    const Transport* transport = GetListenTransport();
    m_lastHeard = transport != nullptr ? transport->GetReceiveTimeMS() : GetTimeMS();
    m_peer.ReceiveEnvelope(packet.packet, this, m_lastHeard);
}

void Peer::Route::ProcessIncomingRecord(const uint8_t* data, uint32_t length, uint64_t receivedMS)
{
    m_lastHeard = receivedMS;
    m_peer.ReceiveRecord(data, length, *this, receivedMS);
}

void Peer::Route::ProcessUnreachable()
{
    // Only a route that was heard at this address: a refusal from an
    // address the peer never answered at (a stale one of its list, say)
    // says nothing of the program we play with.
    if (m_establishedOrder == 0 || m_refused) return;
    const bool wasUsed = m_established && !m_dead;
    m_refused = true;
    m_dead = true;
    m_established = false;
    if (!m_peer.m_gone) {
        NetworkLog("Peer::Route - route %u %s to peerID:%u was refused: its port is closed%s", unsigned(GetRouteId()),
                   AddressText(m_address.get()).c_str(), unsigned(m_peer.m_id), wasUsed ? "" : " (already silent)");
    }
    m_peer.m_gone = true;
}

// --- life ----------------------------------------------------------------------

// A new peer counts as just heard from: it has the full silence allowance
// to be reached before it is reported lost.
Peer::Peer(PeerSessionLink* session) : m_session(session), m_reliability(*this), m_lastHeard(GetTimeMS()) {}

Peer::~Peer()
{
    ClearIntroductions();
    for (Route* route : m_routes) delete route;
    m_routes.Clear();
}

void Peer::SetLocal(bool local)
{
    m_local = local;
    Transport* transport = m_session != nullptr ? m_session->GetPeerTransport() : nullptr;
    if (transport != nullptr) transport->SetTakesIntroductions(this, local);
}

void Peer::ClearIntroductions()
{
    for (NewConnectionMessage* introduction : m_introductions) delete introduction;
    m_introductions.Clear();
}

Peer::Route* Peer::CreateRoute(const shared_ptr<Address>& address)
{
    if (!address) return nullptr;
    void* block = SessionMalloc(sizeof(Route));
    if (block == nullptr) return nullptr;
    Route* route = ::new (block) Route(*this, address);
    if (route->GetRouteId() == Transport::kNoConnection || !m_routes.PushBack(route)) {
        delete route;
        return nullptr;
    }
    route->m_lastHeard = GetTimeMS();
    RebuildAddressList();
    return route;
}

void Peer::RebuildAddressList()
{
    // ";" between the addresses: two texts run together could not be read
    // back apart.
    m_addressList.Clear();
    for (const Route* route : m_routes) {
        if (!m_addressList.IsEmpty()) m_addressList += ";";
        m_addressList += AddressText(route->m_address.get());
    }
}

void Peer::AcceptRoute(Peer* peer, uint8_t connectionId, const shared_ptr<Address>& address)
{
    const basic_string<char> text = AddressText(address.get());
    if (peer == nullptr) return;
    Route* route = nullptr;
    for (Route* candidate : peer->m_routes) {
        if (address && *candidate->m_address == *address) route = candidate;
    }
    if (route == nullptr && address) route = peer->CreateRoute(address);
    if (route == nullptr || peer->m_dying) {
        NetworkLog("Peer::AcceptRoute - refused route %u<>%u %s for peerID:%u", 0u, unsigned(connectionId),
                   text.c_str(), unsigned(peer->m_id));
        return;
    }
    if (!route->m_established || route->m_dead) route->m_establishedOrder = ++peer->m_routeEstablishments;
    route->m_established = true;
    route->m_dead = false;
    // Heard again at an address: whatever refused us before, it answers.
    route->m_refused = false;
    peer->m_gone = false;
    route->m_lastHeard = GetTimeMS();
    NetworkLog(peer->m_pending ? "Peer::AcceptRoute - pending route %u<>%u %s for peerID:%u"
                               : "Peer::AcceptRoute - accepted route %u<>%u %s for peerID:%u",
               unsigned(route->GetRouteId()), unsigned(connectionId), text.c_str(), unsigned(peer->m_id));
    if (peer->m_session != nullptr) peer->m_session->CheckAddressSuccess(*address);
}

// --- paths ---------------------------------------------------------------------

bool Peer::RelayConnected() const
{
    ILobbyRelay* relay = m_session != nullptr ? m_session->GetPeerRelay() : nullptr;
    return relay != nullptr && relay->IsConnected();
}

Peer::Route* Peer::BestRoute() const
{
    // A route's ping is measured only after a round trip on it, so a new
    // route reads 0, which must not look like the fastest.
    Route* best = nullptr;
    uint16_t bestPing = 0;
    for (Route* route : m_routes) {
        if (!route->m_established || route->m_dead || route->GetRouteId() == Transport::kNoConnection) continue;
        const uint16_t ping = route->GetMedianPingMS();
        bool better = best == nullptr;
        if (!better && (ping != 0) != (bestPing != 0)) {
            better = ping != 0;
        } else if (!better && ping != 0) {
            better = ping < bestPing;
        } else if (!better) {
            better = route->m_establishedOrder < best->m_establishedOrder;
        }
        if (better) {
            best = route;
            bestPing = ping;
        }
    }
    return best;
}

Peer::Path Peer::ChoosePath(bool direct, ProxyManager* proxyManager) const
{
    const bool relayUsed = m_session != nullptr && m_session->UsesRelay() && m_session->GetPeerRelay() != nullptr;
    if (!relayUsed) {
        if (Route* route = BestRoute()) return Path{PathKind::Route, route};
    }
    if (m_session != nullptr && m_session->GetPeerRelay() != nullptr && (relayUsed || direct)) {
        return Path{PathKind::Relay, nullptr};
    }
    if (direct) {
        // Not yet established: the first route is the best guess.
        for (Route* route : m_routes) {
            if (route->GetRouteId() != Transport::kNoConnection) return Path{PathKind::Route, route};
        }
        return Path{};
    }
    if (proxyManager == nullptr) return Path{};
    return Path{PathKind::Proxy, nullptr};
}

// --- sending -------------------------------------------------------------------

bool Peer::Send(bool direct, Peer* peer, Message& message, bool unreliable, bool unordered, bool uncompressed,
                ProxyManager* proxyManager, uint32_t)
{
    if (peer == nullptr) return false;
    if (peer->m_dying) {
        NetworkLog("Peer::Send peer %u is marked for deletion (skipping)", unsigned(peer->m_id));
        return false;
    }
    // The body of an acknowledged message takes the next one, buffer and all.
    shared_ptr<Packet> body = peer->m_reliability.TakeSpareBody();
    if (body) {
        if (!message.Write(body)) return false;
    } else {
        body = Encode(message);
        if (!body) return false;
    }
    const bool compressed = !uncompressed && Compress(body);
    return peer->SendEncoded(direct, std::move(body), compressed, unreliable, unordered, proxyManager);
}

bool Peer::SendEncoded(bool direct, shared_ptr<Packet> body, bool compressed, bool unreliable, bool unordered,
                       ProxyManager* proxyManager)
{
    const Path path = ChoosePath(direct, proxyManager);
    if (path.kind == PathKind::None) {
        if (!direct && proxyManager == nullptr && BestRoute() == nullptr) {
            NetworkLog("Peer::Send isProxy but proxymanager is null");
        }
        return false;
    }
    const uint64_t now = GetTimeMS();
    m_sendDirect = direct;
    m_sendProxyManager = proxyManager;
    m_sendPath = path; // what the envelopes of this message take
    m_sendPathKnown = true;
    const uint32_t size = body->GetSize();
    bool sent = true;
    bool refused = false;
    if (!unreliable) {
        // Fragments are cut so that one still fits a datagram when the host
        // forwards it inside a proxy message. Over the relay (a stream) the
        // message goes whole.
        const uint32_t fragmentSize = GetLargestPayload() - kEnvelopeOverhead - ProxyManager::kProxyOverhead;
        const bool relay = m_session != nullptr && m_session->GetPeerRelay() != nullptr;
        const uint8_t flags =
            static_cast<uint8_t>((unordered ? 0 : kPeerSequenced) | (compressed ? kPeerCompressed : 0));
        if (relay || size <= fragmentSize) {
            refused = !m_reliability.SendReliable(std::move(body), flags, now);
        } else if (!m_reliability.Admit((size + fragmentSize - 1) / fragmentSize, size)) {
            refused = true; // the series is refused whole, before its first fragment
        } else {
            DefaultPacketAllocator allocator;
            for (uint32_t offset = 0; offset < size && sent; offset += fragmentSize) {
                const uint32_t length = std::min(fragmentSize, size - offset);
                shared_ptr<Packet> fragment = allocator.AllocatePacket();
                if (!fragment || !fragment->Write(0, body->GetData(offset), length)) {
                    sent = false; // the heap is exhausted; what went out is resent and then dropped whole
                    break;
                }
                const bool last = offset + length == size;
                m_reliability.SendReliable(fragment,
                                           static_cast<uint8_t>((compressed ? kPeerCompressed : 0) | kPeerSequenced |
                                                                kPeerFragment | (last ? kPeerLastFragment : 0)),
                                           now);
            }
        }
    } else if (path.kind != PathKind::Relay && size + kEnvelopeOverhead > GetLargestPayload()) {
        NetworkLog("Peer::Send dropping an unreliable message of %u bytes for peer %u (larger than a datagram)", size,
                   unsigned(m_id));
        sent = false;
    } else {
        m_reliability.SendUnreliable(body, !unordered, compressed, now);
    }
    m_sendDirect = false;
    m_sendProxyManager = nullptr;
    m_sendPathKnown = false;
    if (refused) {
        LogRefusedSend(now);
        sent = false;
    }
    return sent;
}

void Peer::LogRefusedSend(uint64_t now)
{
    // A peer that does not acknowledge refuses every message the game sends
    // it until it is dropped: one line a second says how many.
    ++m_refusedSinceLog;
    if (m_refusalLoggedAt != 0 && now - m_refusalLoggedAt < kRefusalLogMS) return;
    NetworkLog("Peer::Send - the queue to peerID:%u is full (%u envelopes, %u bytes wait behind the window): %u "
               "message(s) refused",
               unsigned(m_id), m_reliability.GetWaitingCount(), m_reliability.GetWaitingBytes(), m_refusedSinceLog);
    m_refusalLoggedAt = now;
    m_refusedSinceLog = 0;
}

shared_ptr<Packet> Peer::Envelope(const PeerHeader& header, const shared_ptr<Packet>& body) const
{
    PeerMessage envelope;
    header.Encode(envelope.header);
    envelope.m_subPacket = body;
    return Encode(envelope);
}

void Peer::Transmit(const PeerHeader& header, const shared_ptr<Packet>& body, bool)
{
    const Path path = m_sendPathKnown ? m_sendPath : ChoosePath(m_sendDirect, m_sendProxyManager);
    switch (path.kind) {
    case PathKind::None: return; // a reliable envelope is resent once a path exists
    case PathKind::Route: {
        // The envelope's type and header go in front of the body as the
        // transport packs the datagram: no packet of the whole is built.
        uint8_t prefix[kEnvelopeOverhead];
        prefix[0] = static_cast<uint8_t>(SessionMessage::kPeer);
        header.Encode(prefix + 1);
        Transport* transport = m_session->GetPeerTransport();
        if (transport != nullptr && transport->Send(path.route->GetRouteId(), prefix, kEnvelopeOverhead, body)) {
            SessionMessage::CountWritten(SessionMessage::kPeer);
        }
        return;
    }
    case PathKind::Relay: {
        LobbyRelayMessage relayed;
        relayed.destinationPeer = m_id;
        Peer* local = m_session->GetLocalPeer();
        relayed.sourcePeer = local != nullptr ? local->m_id : 0;
        relayed.m_subPacket = Envelope(header, body);
        shared_ptr<Packet> packet = relayed.m_subPacket ? Encode(relayed) : shared_ptr<Packet>();
        if (packet && m_session->GetPeerRelay()->Send(packet->GetData(0), packet->GetSize())) {
            // The relay writes what it holds at its session's tick; the
            // session has it written sooner.
            m_session->OnPeerRelaySend();
        }
        return;
    }
    case PathKind::Proxy: {
        shared_ptr<PeerMessage> envelope = NewOnSessionHeap<PeerMessage>();
        if (!envelope) return;
        header.Encode(envelope->header);
        envelope->m_subPacket = body;
        m_sendProxyManager->Add(m_id, envelope);
        return;
    }
    }
}

bool Peer::SendProxy(ProxyMessage& message)
{
    if (m_dying) {
        NetworkLog("Peer::SendProxy peer %u is marked for deletion (skipping)", unsigned(m_id));
        return false;
    }
    shared_ptr<Packet> body = Encode(message);
    return body && SendEncoded(true, std::move(body), false, true, true, nullptr);
}

void Peer::SendOnRoute(Route& route, Message& message)
{
    Transport* transport = m_session != nullptr ? m_session->GetPeerTransport() : nullptr;
    shared_ptr<Packet> body = Encode(message);
    shared_ptr<Packet> packet = body ? Envelope(PeerHeader(), body) : shared_ptr<Packet>();
    if (transport != nullptr && packet) transport->Send(route.GetRouteId(), packet);
}

void Peer::SendRouteCheck(Route& route, uint16_t relayCount)
{
    Peer* local = m_session != nullptr ? m_session->GetLocalPeer() : nullptr;
    if (local == nullptr) return;
    RouteCheckMessage check;
    check.sessionId = m_session->GetSessionId();
    check.peerId = local->m_id;
    check.relayCount = relayCount;
    ++route.m_checksSent;
    SendOnRoute(route, check);
}

void Peer::ProbeAddress(const Address& address)
{
    Transport* transport = m_session != nullptr ? m_session->GetPeerTransport() : nullptr;
    if (transport == nullptr) return;
    RouteCheckMessage check;
    check.sessionId = m_session->GetSessionId();
    check.peerId = m_id;
    shared_ptr<Packet> body = Encode(check);
    shared_ptr<Packet> packet = body ? Envelope(PeerHeader(), body) : shared_ptr<Packet>();
    if (packet) transport->SendToAddress(address, packet->GetData(0), packet->GetSize());
}

void Peer::AcknowledgeMessages(const uint32_t* numbers, uint32_t count)
{
    m_reliability.Acknowledge(numbers, count, GetTimeMS());
}

// --- upkeep --------------------------------------------------------------------

void Peer::Upkeep(ProxyManager* proxyManager)
{
    const uint64_t now = GetTimeMS();
    for (Route* route : m_routes) {
        if (route->m_established && !route->m_dead && now - route->m_lastHeard > kRouteSilenceMS) {
            route->m_dead = true;
            route->m_established = false;
            NetworkLog("Peer::Upkeep - route %u %s to peerID:%u is silent, no longer used",
                       unsigned(route->GetRouteId()), AddressText(route->m_address.get()).c_str(), unsigned(m_id));
        }
        if (!m_local && now - route->m_lastCheck >= kRouteCheckIntervalMS) {
            route->m_lastCheck = now;
            SendRouteCheck(*route, 0);
        }
    }
    m_sendProxyManager = proxyManager;
    // While the relay reconnects nothing of ours reaches a peer behind it,
    // and its silence is the relay's: that time does not count against it.
    // Nor does a silence of the peer's own: a machine that stopped (a
    // suspended process) is judged by how long it is silent, and resumes
    // within that; what fails here is a peer that is heard but never
    // acknowledges.
    ILobbyRelay* relay = m_session != nullptr ? m_session->GetPeerRelay() : nullptr;
    const bool heard = m_lastHeard >= now || now - m_lastHeard <= kRouteSilenceMS;
    m_reliability.Upkeep(now, heard && (relay == nullptr || !relay->IsReconnecting()));
    m_sendProxyManager = nullptr;
    if (!m_local && !m_failed && m_reliability.IsStalled()) {
        m_failed = true;
        NetworkLog("Peer::Upkeep - peerID:%u failed: reliable message %u unacknowledged for %u ms after %u sends",
                   unsigned(m_id), m_reliability.GetOldestUnacknowledged(),
                   unsigned(m_reliability.GetOldestWaitMS(now)), m_reliability.GetOldestSends());
    }

    if (!m_local && RelayConnected() && IsIndirect() && now - m_reliability.GetLastSendTime() >= kNudgeAfterMS) {
        SessionMessage::NudgeMessage nudge;
        Send(true, this, nudge, true, true, true, nullptr, 0);
    }
    if (!m_proxied.IsEmpty()) {
        NetworkArray<shared_ptr<Packet>> proxied(std::move(m_proxied));
        m_proxied.Clear();
        for (const shared_ptr<Packet>& packet : proxied) ReceiveFromRelay(packet);
    }
}

void Peer::QueueProxiedPacket(const shared_ptr<Packet>& packet)
{
    if (packet) m_proxied.PushBack(packet);
}

// --- receiving -----------------------------------------------------------------

void Peer::ReceiveFromRelay(const shared_ptr<Packet>& packet)
{
    if (!packet || packet->IsEmpty()) return;
    m_lastHeard = GetTimeMS();
    if (*packet->GetData(0) == SessionMessage::kPeer) {
        if (packet->GetSize() < kEnvelopeOverhead) {
            NetworkLog("Dropping a packet that is [%i] bytes as we expect all to have [%i] byte long peer header",
                       int(packet->GetSize()), int(PeerMessage::kHeaderSize));
            return;
        }
        ReceiveEnvelope(packet, nullptr, m_lastHeard);
        return;
    }
    // Game data, multi-game data, observe answers and proxy messages come
    // from the relay bare.
    DefaultPacketAllocator allocator;
    shared_ptr<Message> message = SessionMessage::CreateFromPacket(packet, allocator);
    if (message && message->type != SessionMessage::kNudge) m_received.PushBack(message);
}

void Peer::ReceiveEnvelope(const shared_ptr<Packet>& packet, Route* route, uint64_t now)
{
    m_lastHeard = now;
    if (route != nullptr) {
        // A message from the transport is this peer's alone: the body moves
        // to the front of the same packet instead of into a view of it (an
        // envelope without a body leaves the packet empty).
        if (!packet || packet->GetSize() < kEnvelopeOverhead || *packet->GetData(0) != SessionMessage::kPeer) {
            ++m_droppedEnvelopes;
            return;
        }
        SessionMessage::CountRead(SessionMessage::kPeer);
        const PeerHeader header = PeerHeader::Decode(packet->GetData(1));
        const uint32_t bodySize = packet->GetSize() - kEnvelopeOverhead;
        const bool moved =
            bodySize > 0 ? packet->Write(0, packet->GetData(kEnvelopeOverhead), bodySize) : packet->Resize(0);
        if (!moved) {
            ++m_droppedEnvelopes;
            return;
        }
        ReceiveBody(header, packet, route, now);
        return;
    }
    PeerMessage envelope;
    DefaultPacketAllocator allocator;
    if (!envelope.Read(packet, allocator)) {
        ++m_droppedEnvelopes;
        return;
    }
    ReceiveBody(PeerHeader::Decode(envelope.header), envelope.m_subPacket, route, now);
}

void Peer::ReceiveRecord(const uint8_t* data, uint32_t length, Route& route, uint64_t now)
{
    m_lastHeard = now;
    if (length < kEnvelopeOverhead || data[0] != SessionMessage::kPeer) {
        ++m_droppedEnvelopes;
        return;
    }
    SessionMessage::CountRead(SessionMessage::kPeer);
    const PeerHeader header = PeerHeader::Decode(data + 1);
    // Only the body is copied, into the last envelope's packet when nobody
    // holds it any more (a count of 1: no other thread can be reading it).
    // (Made at once: an empty handle would cost a count block.)
    const bool spare = m_spareBody && m_spareBody.use_count() == 1;
    DefaultPacketAllocator allocator;
    shared_ptr<Packet> body = spare ? std::move(m_spareBody) : allocator.AllocatePacket();
    if (!body) {
        ++m_droppedEnvelopes;
        return;
    }
    if (spare) body->Clear();
    if (length > kEnvelopeOverhead && !body->Write(0, data + kEnvelopeOverhead, length - kEnvelopeOverhead)) {
        ++m_droppedEnvelopes;
        return;
    }
    ReceiveBody(header, body, &route, now);
    m_spareBody = std::move(body);
}

void Peer::ReceiveBody(const PeerHeader& header, const shared_ptr<Packet>& body, Route* route, uint64_t now)
{
    // The list's room is kept between envelopes (a busy peer would allocate
    // one per envelope otherwise).
    std::vector<PeerReliability::Delivery> deliveries;
    deliveries.swap(m_deliveryScratch);
    deliveries.clear();
    m_reliability.Receive(header, body, now, deliveries);
    for (const PeerReliability::Delivery& delivery : deliveries) Deliver(delivery, route);
    deliveries.clear();
    m_deliveryScratch.swap(deliveries);
}

void Peer::Deliver(const PeerReliability::Delivery& delivery, Route* route)
{
    DefaultPacketAllocator allocator;
    if ((delivery.flags & kPeerCompressed) != 0) {
        PeerMessage holder; // made only here: an empty handle costs a count block
        holder.header[0] = kPeerCompressed;
        holder.m_subPacket = delivery.body;
        if (!holder.UncompressSubpacket(allocator.AllocatePacket()) || !holder.m_subPacket) {
            ++m_droppedEnvelopes;
            return;
        }
        DecodeAndTake(holder.m_subPacket, allocator, route);
        return;
    }
    DecodeAndTake(delivery.body, allocator, route);
}

void Peer::DecodeAndTake(const shared_ptr<Packet>& body, PacketAllocator& allocator, Route* route)
{
    if (!SpareTakes(body)) {
        TakeMessage(Decode(body, allocator), route);
        return;
    }
    // Handed on as the member itself: no handle of it is made for the call.
    if (m_spareMessage->Read(body, allocator)) {
        TakeMessage(m_spareMessage, route);
        return;
    }
    NetworkLog("Fail creating message from packet, messageType was: %d", int(SessionMessage::kGameData));
    ++m_droppedEnvelopes;
}

bool Peer::SpareTakes(const shared_ptr<Packet>& body) const
{
    // Game data is most of a match's traffic. Its message goes to the
    // session, which lets go of it within a tick; from then on this peer's
    // handle is the only one (a count of 1: no other thread can be reading
    // it), and the next game data is read into it, payload room and all,
    // instead of into a new message and payload.
    return m_spareMessage && body && !body->IsEmpty() && *body->GetData(0) == SessionMessage::kGameData &&
           m_spareMessage.use_count() == 1;
}

shared_ptr<Message> Peer::Decode(const shared_ptr<Packet>& body, PacketAllocator& allocator)
{
    shared_ptr<Message> message = SessionMessage::CreateFromPacket(body, allocator);
    if (message && message->type == SessionMessage::kGameData) m_spareMessage = message;
    return message;
}

void Peer::TakeMessage(const shared_ptr<Message>& message, Route* route)
{
    if (!message) {
        ++m_droppedEnvelopes;
        return;
    }
    if (message->type == SessionMessage::kRouteCheck) {
        HandleRouteCheck(static_cast<const RouteCheckMessage&>(*message), route);
        return;
    }
    if (message->type == SessionMessage::kNudge) return; // it only says the peer is there
    m_received.PushBack(message);
}

void Peer::HandleRouteCheck(const RouteCheckMessage& check, Route* route)
{
    if (route == nullptr || m_session == nullptr || check.sessionId != m_session->GetSessionId() ||
        check.peerId != m_id) {
        return;
    }
    ++route->m_checksReceived;
    if (!route->m_established || route->m_dead) AcceptRoute(this, route->GetRouteId(), route->m_address);
    const uint16_t answer = static_cast<uint16_t>(check.relayCount + 1);
    if (answer < kRouteCheckRelayLimit) SendRouteCheck(*route, answer);
}

bool Peer::ProcessNewIncoming(const Transport::IncomingPacket& packet)
{
    if (!m_local) return false;
    DefaultPacketAllocator allocator;
    PeerMessage envelope;
    if (!envelope.Read(packet.packet, allocator)) return false;
    const uint8_t flags = envelope.GetFlags();
    if ((flags & kIntroductionRefusedFlags) != 0) {
        NetworkLog("Peer::ProcessNewIncoming ignoring unhandleable introduction message, flagBits = %u",
                   unsigned(flags));
        return false;
    }
    if (!envelope.UncompressSubpacket(allocator.AllocatePacket()) || !envelope.m_subPacket) return false;
    shared_ptr<Message> message = SessionMessage::CreateFromPacket(envelope.m_subPacket, allocator);
    if (!message) return false;
    const bool wanted =
        message->type == SessionMessage::kRouteCheck || (message->type == SessionMessage::kRequestJoin && m_host);
    if (!wanted) return false;
    void* block = SessionMalloc(sizeof(NewConnectionMessage));
    if (block == nullptr) return false;
    NewConnectionMessage* introduction = ::new (block) NewConnectionMessage();
    introduction->connectionId = packet.connectionId;
    introduction->details = packet.details;
    introduction->message = message;
    if (!m_introductions.PushBack(introduction)) {
        delete introduction;
        return false;
    }
    return true;
}

// --- state ---------------------------------------------------------------------

bool Peer::IsGone() const
{
    if (m_gone) return true;
    // Whatever it sent before its connection closed came ahead of the
    // server's notice on the stream: anything later is from a resumed place.
    return m_relayClosed && m_lastHeard <= m_relayClosedAt && GetTimeMS() - m_relayClosedAt > kRelayResumeMS;
}

void Peer::SetRelayConnectionClosed(bool closed)
{
    m_relayClosed = closed;
    m_relayClosedAt = GetTimeMS();
}

int32_t Peer::GetReachability() const
{
    if (m_failed) return 0;
    if (BestRoute() != nullptr) return 4;
    ILobbyRelay* relay = m_session != nullptr ? m_session->GetPeerRelay() : nullptr;
    const bool relayConnected = relay != nullptr && relay->IsConnected();
    if (m_local) return relayConnected ? 1 : 4;
    // Its program is gone: nothing will answer, whatever the way.
    if (IsGone()) return 0;
    if (relayConnected && !m_session->UsesRelay()) return 3;
    // Through the relay or the host, or silent for now: alive while it was
    // heard from lately.
    if (GetTimeMS() - m_lastHeard <= kIndirectSilenceMS) return 2;
    return 0;
}

bool Peer::IsIndirect() const
{
    return BestRoute() == nullptr || (m_session != nullptr && m_session->UsesRelay());
}

uint16_t Peer::GetConnectionValue() const
{
    uint16_t value = 0;
    for (const Route* route : m_routes) {
        if (route->m_established && !route->m_dead) value = std::max(value, route->GetMedianPingMS());
    }
    return value;
}

uint16_t Peer::GetLargestPayload() const
{
    uint16_t largest = Transport::kLargestPayload;
    for (const Route* route : m_routes) {
        const uint16_t payload = route->GetLargestPayload();
        if (payload != 0) largest = std::min(largest, payload);
    }
    return largest;
}

void Peer::LogStatus() const
{
    const PeerReliability::Statistics& statistics = m_reliability.GetStatistics();
    const double retryPercent =
        statistics.sentReliable != 0 ? 100.0 * double(statistics.resent) / double(statistics.sentReliable) : 0.0;
    const unsigned ack = m_reliability.GetNextExpected() - 1;
    const char* local = m_local ? "*" : "";
    const char* host = m_host ? "H " : "";
    if (m_routes.IsEmpty()) {
        const bool relay = m_session != nullptr && m_session->GetPeerRelay() != nullptr;
        const char* kind = m_local ? "LOCL" : (relay ? "RELY" : (m_pending ? "DISC" : "PROX"));
        NetworkLog("%s%sPeerID %u %s ack=%3u (%3ums~%u) unack=%3u, retry=%3u, highwaterOOS=%u @%s %.2f%%, pending=%d, "
                   "dead=%d, RS#=%d/%d, stall=%ums, failed=%d, refused=%u",
                   local, host, unsigned(m_id), kind, ack, m_reliability.GetResendMS(),
                   m_reliability.GetSmoothedRoundTripMS(), m_reliability.GetUnacknowledgedCount(), statistics.resent,
                   statistics.highwaterOutOfSequence, "noaddr", retryPercent, int(m_pending), int(m_dying), 0, 0,
                   statistics.longestUnacknowledgedMS, int(m_failed), statistics.refusedSends);
        return;
    }
    for (const Route* route : m_routes) {
        const char* kind = route->m_dead ? "DISC" : (m_local ? "LOCL" : "CONN");
        NetworkLog("%s%sPeerID %u %s ack=%3u (%3ums~%u) unack=%3u, retry=%3u, highwaterOOS=%u @%s (ping=%dms) %.2f%%, "
                   "pending=%d, dead=%d, RS#=%d/%d, stall=%ums, failed=%d, refused=%u",
                   local, host, unsigned(m_id), kind, ack, m_reliability.GetResendMS(),
                   m_reliability.GetSmoothedRoundTripMS(), m_reliability.GetUnacknowledgedCount(), statistics.resent,
                   statistics.highwaterOutOfSequence, AddressText(route->m_address.get()).c_str(),
                   int(route->GetMedianPingMS()), retryPercent, int(!route->m_established), int(route->m_dead),
                   int(route->m_checksSent), int(route->m_checksReceived), statistics.longestUnacknowledgedMS,
                   int(m_failed), statistics.refusedSends);
    }
}

} // namespace Corvex
