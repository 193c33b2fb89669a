// Sending game data, the relay's queue of sync messages with their
// checksums, reconnection and observing, and packets from the relay.
#include <cinttypes>
#include <cstring>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/KeptArray.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/SessionManager.h"

namespace Corvex {

namespace {

shared_ptr<Packet> EncodeMessage(SessionMessage::Message& message)
{
    DefaultPacketAllocator allocator;
    shared_ptr<Packet> packet = allocator.AllocatePacket();
    if (packet && !message.Write(packet)) packet = shared_ptr<Packet>();
    return packet;
}

bool SendToRelay(ILobbyRelay& relay, SessionMessage::Message& message)
{
    shared_ptr<Packet> packet = EncodeMessage(message);
    return packet && relay.Send(packet->GetData(0), packet->GetSize());
}

} // namespace

bool Session::SendData(int32_t sendMode, uint8_t targetPeerId, uint8_t channel, const void* data, uint16_t length)
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    if (m_localPeer == nullptr) {
        NetworkLog("Session::SendData local peer is missing, not sending");
        return false;
    }
    if (m_localPeer->IsDying()) {
        NetworkLog("Session::SendData local peer is marked for death, not sending");
        return false;
    }
    if (targetPeerId != 0 && targetPeerId == m_localPeer->GetId()) {
        NetworkLog("Session::SendData sending data to yourself is nonsensical");
    }
    // The message and the list of its peers are the session's, kept from
    // send to send (under the session's lock) so that a send allocates
    // nothing once they have grown.
    SessionMessage::GameDataMessage& message = m_sendMessage;
    message.channel = channel;
    if (!SessionMessage::PackGameData(data, data != nullptr ? length : 0, message.payload)) return false;

    NetworkArray<Peer*>& targets = m_sendTargets;
    targets.Clear();
    if (targetPeerId != 0) {
        Peer* peer = FindPeer(targetPeerId);
        if (peer == nullptr) {
            NetworkLog("Session::SendData - Send PeerID %u, peer does not exist, skipping send.",
                       unsigned(targetPeerId));
            return false;
        }
        if (peer->IsDying()) {
            NetworkLog("Session::SendData PeerID %u is marked for death, skipping send", unsigned(targetPeerId));
            return false;
        }
        targets.PushBack(peer);
    } else {
        const bool relayToSelf = m_relay && m_relay->CarriesGameData() && m_peers.Count() == 1;
        for (Peer* peer : m_peers) {
            if (peer->GetId() == m_localPeer->GetId() && !relayToSelf) continue;
            if (peer->IsPending()) {
                NetworkLog("Session::SendData PeerID %u IsPending, skipping send", unsigned(peer->GetId()));
                continue;
            }
            if (peer->IsDying()) {
                NetworkLog("Session::SendData PeerID %u is marked for death, skipping send", unsigned(peer->GetId()));
                continue;
            }
            targets.PushBack(peer);
        }
    }
    uint32_t indirect = 0;
    for (Peer* peer : targets) {
        if (peer->IsIndirect()) ++indirect;
    }
    if (indirect > 0 && targets.Count() > 1) ++indirect;
    const bool unreliable = sendMode == 2 || sendMode == 3;
    const bool unordered = sendMode == 1 || sendMode == 3;
    bool sent = false;
    bool refused = false;
    for (Peer* peer : targets) {
        if (peer->IsPending()) continue;
        if (peer->IsDying()) {
            NetworkLog("Session::SendData PeerID %u is marked for death, skipping send", unsigned(peer->GetId()));
            continue;
        }
        const bool direct = !m_relay && (peer->IsHost() || m_localPeer->IsHost());
        // A peer whose send queue is full refuses the message whole: the
        // caller learns it (the peer logs it, at most once a second).
        const uint32_t refusedBefore = peer->GetReliability().GetStatistics().refusedSends;
        if (!Peer::Send(direct, peer, message, unreliable, unordered, true, m_proxyManager.Get(), indirect) &&
            peer->GetReliability().GetStatistics().refusedSends != refusedBefore) {
            refused = true;
        }
        sent = true;
    }
    return sent && !refused;
}

bool Session::QueueSyncMessageToRelay(const NetworkMessage& message)
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    if (message.GetChannel() != 254) {
        NetworkLog("Session::QueueSyncMessageToRelay wrong channel, not sending");
        return false;
    }
    if (m_observer) {
        NetworkLog("Session::QueueSyncMessageToRelay observers can't send sync messages");
        return false;
    }
    if (m_localPeer == nullptr) {
        NetworkLog("Session::QueueSyncMessageToRelay local peer is missing, not sending");
        return false;
    }
    if (m_localPeer->IsDying()) {
        NetworkLog("Session::QueueSyncMessageToRelay local peer is marked for death, not sending");
        return false;
    }
    if (!m_relay) return false;
    RelayQueueEntry entry;
    entry.message = NewOnSessionHeap<SessionMessage::GameDataMessage>();
    if (!entry.message) return false;
    entry.message->channel = 254;
    if (!SessionMessage::PackGameData(message.data.begin(), message.data.Count(), entry.message->payload)) return false;
    entry.checksums = m_pendingChecksums;
    m_pendingChecksums.Clear();
    if (!m_relayQueue.PushBack(entry)) return false;
    // Every machine's lockstep tick waits for this message's echo: it leaves
    // at the manager's next chance (below), not at its next periodic tick.
    if (m_manager != nullptr) m_manager->OnRelayMessageQueued();
    return true;
}

void Session::OnPeerRelaySend()
{
    if (m_manager != nullptr) m_manager->OnRelayMessageQueued();
}

bool Session::QueueChecksumMessageToRelay(const NetworkMessage& message)
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    if (message.GetChannel() != CheckSumMessage::kChannel) {
        NetworkLog("Session::QueueChecksumMessageToRelay wrong channel, not sending");
        return false;
    }
    if (m_observer) {
        NetworkLog("Session::QueueChecksumMessageToRelay observers can't send checksum messages");
        return false;
    }
    if (m_localPeer == nullptr) {
        NetworkLog("Session::QueueChecksumMessageToRelay local peer is missing, not sending");
        return false;
    }
    if (m_localPeer->IsDying()) {
        NetworkLog("Session::QueueChecksumMessageToRelay local peer is marked for death, not sending");
        return false;
    }
    if (!m_relay || message.data.Count() < CheckSumMessage::kReportSize) return false;
    uint8_t kind = message.data[0];
    if (kind > 2) {
        NetworkLog("Enum changed on the server ChecksumMessageType");
        kind = 2;
    }
    if (kind != 0) return false;
    ChecksumInfo info;
    CheckSumMessage report(message.data);
    if (!report.GetFrameChecksum(info)) return false;
    return m_pendingChecksums.PushBack(info);
}

bool Session::SendQueuedMessagesToRelay()
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    if (m_localPeer == nullptr) {
        NetworkLog("Session::SendQueuedMessagesToRelay local peer is missing, not sending");
        return false;
    }
    if (m_observer) {
        NetworkLog("Session::SendQueuedMessagesToRelay observers can't send sync messages");
        return false;
    }
    if (m_localPeer->IsDying()) {
        NetworkLog("Session::SendQueuedMessagesToRelay local peer is marked for death, not sending");
        return false;
    }
    if (!m_relay) return false;
    if (m_reconnecting) {
        NetworkLog("We should send [%u] of our [%u] queued messages, but not doing that this frame as we're "
                   "reconnecting",
                   unsigned(m_relayQueue.Count() - uint32_t(m_unechoedCount)), unsigned(m_relayQueue.Count()));
        return false;
    }
    // A message counts as sent only when the relay took it; one it refused
    // stays next in line, so nothing later overtakes it.
    for (uint32_t sent = 0; sent < kRelayMessagesPerProcess && uint32_t(m_unechoedCount) < m_relayQueue.Count();
         ++sent) {
        RelayQueueEntry& entry = m_relayQueue[uint32_t(m_unechoedCount)];
        shared_ptr<Packet> packet = entry.message ? EncodeMessage(*entry.message) : shared_ptr<Packet>();
        if (!packet) {
            NetworkLog("Session::SendQueuedMessagesToRelay could not encode a queued message, keeping it");
            break;
        }
        bool taken = false;
        if (!entry.checksums.IsEmpty()) {
            SessionMessage::GameDataAndChecksumMessage carrier;
            carrier.checksums = entry.checksums;
            carrier.m_subPacket = packet;
            taken = SendToRelay(*m_relay, carrier);
            if (taken) m_lastChecksumSend = static_cast<uint32_t>(GetTimeMS());
        } else {
            taken = m_relay->Send(packet->GetData(0), packet->GetSize());
        }
        if (!taken) break;
        ++m_unechoedCount;
        ++m_sentCount;
    }
    return true;
}

bool Session::StartObserving(OwningPtr<ILobbyRelay> relay, int64_t sessionId)
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    if (!relay) return false;
    m_observer = true;
    m_relay = std::move(relay);
    m_relay->SetListener(this);
    SessionMessage::StartObserveRequestMessage request;
    request.sessionId = sessionId;
    SendToRelay(*m_relay, request);
    return true;
}

void Session::StopObserving()
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    if (!m_relay) return;
    SessionMessage::StopObserveMessage stop;
    SendToRelay(*m_relay, stop);
}

void Session::ActivateObserver()
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    if (!m_relay) return;
    SessionMessage::ActivateObserverMessage activate;
    SendToRelay(*m_relay, activate);
}

void Session::OnRelayReconnectBegin()
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    m_reconnecting = true;
    NetworkLog("Beginning Reconnect");
}

void Session::OnRelayReconnectComplete(uint32_t received)
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    NetworkLog("Reconnect complete");
    m_reconnecting = false;
    NetworkLog("We have sent the server [%i] game messages and it has received [%i].", int(m_sentCount), int(received));
    int32_t lost = m_sentCount - int32_t(received);
    NetworkLog("We are waiting to get [%i] back from the server and will resend [%i] of those", int(m_unechoedCount),
               int(lost));
    // Only messages still waiting for their echo can be resent; a count
    // from the server beyond what we sent rewinds nothing.
    if (lost < 0) lost = 0;
    if (lost > m_unechoedCount) lost = m_unechoedCount;
    m_sentCount -= lost;
    m_unechoedCount -= lost;
    // A bind frame is sent once, outside the relay queue, so the drop may
    // have swallowed one: bind every accepted joiner again before its
    // answers are resent, or the server drops them for a place without an
    // id. The server ignores a bind it already holds.
    if (m_localPeer != nullptr && m_localPeer->IsHost()) {
        for (Peer* peer : m_peers) {
            if (peer != m_localPeer && !peer->IsPending() && peer->GetId() != 0) {
                SendRelayBind(m_relay.Get(), peer->GetId(), peer->GetUid());
            }
        }
    }
}

uint32_t Session::GetRelayMessagesReceived()
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    return uint32_t(m_receivedCount);
}

bool Session::TakeRelayEcho(const NetworkArray<uint8_t>& echoed)
{
    // The server echoes our messages in the order it took them, so the
    // echo normally matches the front. A corrupt echo matches nothing and
    // removes nothing; an echo of a later message removes only that one:
    // the messages before it keep waiting (and are resent after a
    // reconnection when the server lacks them).
    const uint32_t waiting =
        uint32_t(m_unechoedCount) < m_relayQueue.Count() ? uint32_t(m_unechoedCount) : m_relayQueue.Count();
    KeptArray<uint8_t> kept(m_echoScratch); // its block kept from echo to echo
    NetworkArray<uint8_t>& data = kept.Get();
    for (uint32_t i = 0; i < waiting; ++i) {
        const RelayQueueEntry& entry = m_relayQueue[i];
        data.Clear();
        if (!entry.message || !SessionMessage::UnpackGameData(entry.message->payload, data)) continue;
        if (data.Count() != echoed.Count() ||
            (data.Count() != 0 && std::memcmp(data.begin(), echoed.begin(), data.Count()) != 0)) {
            continue;
        }
        if (i != 0) NetworkLog("Session relay echo out of order: matches queued message %u", unsigned(i));
        m_relayQueue.Erase(m_relayQueue.begin() + i, m_relayQueue.begin() + i + 1);
        --m_unechoedCount;
        return true;
    }
    NetworkLog("Session relay echo matches none of our %u unechoed messages, keeping them", unsigned(waiting));
    return false;
}

void Session::HandleMultiGameData(Peer* sender, const SessionMessage::MultiGameDataMessage& message)
{
    // The server writes a bundle's senders, and its bundles come on the
    // local peer's relay path. One that a peer sent (in an envelope) names
    // senders of its own choosing: it would pass anyone's data, or confirm
    // our sync messages, for them.
    if (sender != m_localPeer) {
        NetworkLog("Session::ProcessPeerMessages dropping SYNCDATA from peer %u: only the relay server sends it",
                   sender != nullptr ? unsigned(sender->GetId()) : 0u);
        return;
    }
    ++m_receivedCount;
    auto* event = new MultiGameDataReceivedEvent(m_sessionId);
    message.GetMessages(event->entries);
    const uint64_t now = GetTimeMS();
    for (const auto& entry : event->entries) {
        if (!m_observer && !entry.empty && m_localPeer != nullptr && entry.senderId == m_localPeer->GetId()) {
            TakeRelayEcho(entry.data);
        }
        if (Peer* from = FindPeer(entry.senderId)) from->SetLastHeardTime(now);
    }
    event->peer = MakePeerInfo(sender);
    event->channel = message.channel;
    QueueEvent(event);
}

void Session::OnRelayPacket(const shared_ptr<Packet>& packet)
{
    HandleRelayPacket(packet);
}

// A frame from the server itself. It writes the bundles (their senders
// included) and observe answers, and stamps what it forwards from a place;
// everything peers send each other comes inside a `rely`. A peer envelope
// or a proxy message never comes bare: it would carry no stamp, so only an
// id inside it could say whom it is from.
bool Session::HandleRelayPacket(const shared_ptr<Packet>& packet)
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    if (m_localPeer == nullptr || !packet || packet->GetSize() == 0) return false;
    const uint8_t type = *packet->GetData(0);
    switch (type) {
    case SessionMessage::kMultiGameData:
    case SessionMessage::kStartObserveResponse: m_localPeer->ReceiveFromRelay(packet); return true;
    case SessionMessage::kLobbyRelay: {
        DefaultPacketAllocator allocator;
        SessionMessage::LobbyRelayMessage relayed;
        if (!relayed.Read(packet, allocator)) {
            NetworkLog("!!!corrupt packet received!!!");
            return false;
        }
        return HandleRelayedPacket(relayed.sourcePeer, relayed.destinationPeer, relayed.m_subPacket);
    }
    case RelayFrame::kPlaceType: {
        // The server's word on a place's connection: only about another
        // peer of ours, and only in the frame's exact form.
        if (packet->GetSize() != RelayFrame::kPlaceSize) return false;
        const uint8_t* frame = packet->GetData(0);
        Peer* peer = FindPeer(frame[1]);
        if (peer == nullptr || peer == m_localPeer || frame[2] > RelayFrame::kPlaceResumed) return false;
        const bool closed = frame[2] == RelayFrame::kPlaceClosed;
        NetworkLog(closed ? "Session::OnRelayPacket - the relay connection of peer %u closed"
                          : "Session::OnRelayPacket - the relay connection of peer %u resumed",
                   unsigned(peer->GetId()));
        peer->SetRelayConnectionClosed(closed);
        return true;
    }
    case SessionMessage::kGameData:
    case SessionMessage::kPeer:
    case SessionMessage::kProxy:
        NetworkLog("Session::OnRelayPacket dropping a bare message of type %d: the relay server never sends one",
                   int(type));
        return false;
    default: NetworkLog("!!!Unknown message type %d received!!!", int(type)); return false;
    }
}

Peer* Session::FindStampedPeer(uint8_t stamp) const
{
    if (stamp == 0) return nullptr;
    if (Peer* peer = FindPeer(stamp)) return peer;
    Peer* host = GetHostPeer();
    if (host != nullptr && host->GetId() == 0 && stamp == kOpeningHostPeerId) return host;
    return nullptr;
}

bool Session::HandleRelayedPacket(uint8_t stampedSource, uint8_t destination, const shared_ptr<Packet>& packet)
{
    if (m_localPeer == nullptr || !packet || packet->GetSize() == 0) return false;
    const uint8_t type = *packet->GetData(0);
    if (type != SessionMessage::kPeer && type != SessionMessage::kProxy) {
        // Bundles, observe answers and relay frames are the server's own:
        // one a place wrapped would carry senders or a stamp it wrote itself.
        NetworkLog("Session::OnRelayPacket dropping a message of type %d relayed from peer %u: only the server "
                   "sends those",
                   int(type), unsigned(stampedSource));
        return false;
    }
    // A proxy message is judged as sent by the stamped peer: the source id
    // inside is only a claim, which the proxy rules check against it.
    Peer* from = FindStampedPeer(stampedSource);

    // Of envelopes, join requests and refusals are looked at here; the rest
    // goes to the stamped peer. An uncompressed body shows its type in its
    // first byte, so the game data that makes up most envelopes skips
    // decoding.
    uint8_t inner = 0;
    uint32_t number = 0;
    if (type == SessionMessage::kPeer) {
        bool known = false;
        if (packet->GetSize() > Peer::kEnvelopeOverhead &&
            (*packet->GetData(1) & SessionMessage::PeerMessage::kCompressed) == 0) {
            inner = *packet->GetData(Peer::kEnvelopeOverhead);
            known = true;
        }
        if (!known || inner == SessionMessage::kRequestJoin || inner == SessionMessage::kRequestJoinDenied) {
            DefaultPacketAllocator allocator;
            SessionMessage::PeerMessage envelope;
            if (envelope.Read(packet, allocator) && envelope.m_subPacket) {
                number = envelope.GetMessageNumber();
                if (envelope.UncompressSubpacket(allocator.AllocatePacket()) && envelope.m_subPacket &&
                    !envelope.m_subPacket->IsEmpty()) {
                    inner = *envelope.m_subPacket->GetData(0);
                }
            }
        }
    }

    if (inner == SessionMessage::kRequestJoin) {
        // Our own join request back from the server (the host sends its own
        // to itself) acknowledges it; from any other place a join request
        // acknowledges nothing of ours.
        if (stampedSource != 0 && stampedSource == m_localPeer->GetId()) {
            if (Peer* host = GetHostPeer()) host->AcknowledgeMessages(&number, 1);
        }
        if (!m_localPeer->IsHost()) return false;
        // Whoever asks: the join rules decide. A joiner's place has no id yet.
        Transport::IncomingPacket incoming;
        incoming.connectionId = 0;
        incoming.packet = packet;
        m_localPeer->ProcessNewIncoming(incoming);
        return true;
    }
    if (inner == SessionMessage::kRequestJoinDenied && (from == nullptr || !from->IsHost())) {
        NetworkLog("Session::OnRelayPacket ignoring a join refusal relayed from peer %u: only the host refuses",
                   unsigned(stampedSource));
        return false;
    }
    // Only join requests go to 0 (the host, for a joiner that does not know
    // its id yet); the peer layer resends the rest once the id is known.
    if (destination == 0) return false;
    if (from == nullptr) {
        if (type == SessionMessage::kProxy) {
            NetworkLog("Sending PeerID %u no longer exist, sessionID=%I64X", unsigned(stampedSource),
                       uint64_t(m_sessionId));
        }
        return false;
    }
    from->ReceiveFromRelay(packet);
    return true;
}

} // namespace Corvex
