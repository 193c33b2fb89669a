// Sending game data, the relay's queue of sync messages with their
// checksums, reconnection and observing, and packets from the relay.
#include <cinttypes>
#include <cstring>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Session.h"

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
    SessionMessage::GameDataMessage message;
    message.channel = channel;
    if (!SessionMessage::PackGameData(data, data != nullptr ? length : 0, message.payload)) return false;

    NetworkArray<Peer*> targets;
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
    for (Peer* peer : targets) {
        if (peer->IsPending()) continue;
        if (peer->IsDying()) {
            NetworkLog("Session::SendData PeerID %u is marked for death, skipping send", unsigned(peer->GetId()));
            continue;
        }
        const bool direct = !m_relay && (peer->IsHost() || m_localPeer->IsHost());
        Peer::Send(direct, peer, message, unreliable, unordered, true, m_proxyManager.Get(), indirect);
        sent = true;
    }
    return sent;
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
    return m_relayQueue.PushBack(entry);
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
    NetworkArray<uint8_t> data;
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

bool Session::HandleRelayPacket(const shared_ptr<Packet>& packet)
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    if (m_localPeer == nullptr || !packet || packet->GetSize() == 0) return false;
    DefaultPacketAllocator allocator;
    const uint8_t type = *packet->GetData(0);
    switch (type) {
    case SessionMessage::kGameData:
    case SessionMessage::kMultiGameData:
    case SessionMessage::kStartObserveResponse: m_localPeer->ReceiveFromRelay(packet); return true;
    case SessionMessage::kPeer: {
        // Only join requests and their refusals are taken here; everything
        // else goes on to the peer that sent it. An uncompressed body shows
        // its type in its first byte, so the game data that makes up most
        // envelopes skips decoding the message only to hand it on.
        if (packet->GetSize() > Peer::kEnvelopeOverhead &&
            (*packet->GetData(1) & SessionMessage::PeerMessage::kCompressed) == 0) {
            const uint8_t inner = *packet->GetData(Peer::kEnvelopeOverhead);
            if (inner != SessionMessage::kRequestJoin && inner != SessionMessage::kRequestJoinDenied) return false;
        }
        SessionMessage::PeerMessage envelope;
        if (!envelope.Read(packet, allocator) || !envelope.m_subPacket) return false;
        const uint32_t number = envelope.GetMessageNumber();
        if (!envelope.UncompressSubpacket(allocator.AllocatePacket()) || !envelope.m_subPacket) return false;
        shared_ptr<SessionMessage::Message> inner = SessionMessage::CreateFromPacket(envelope.m_subPacket, allocator);
        if (!inner) return false;
        Peer* host = GetHostPeer();
        if (inner->type == SessionMessage::kRequestJoin) {
            if (host != nullptr) {
                host->AcknowledgeMessages(&number, 1);
                if (m_localPeer->IsHost()) {
                    Transport::IncomingPacket incoming;
                    incoming.connectionId = 0;
                    incoming.packet = packet;
                    m_localPeer->ProcessNewIncoming(incoming);
                }
            }
            return true;
        }
        if (inner->type == SessionMessage::kRequestJoinDenied) {
            if (host != nullptr) host->ReceiveFromRelay(packet);
            return true;
        }
        return false;
    }
    case SessionMessage::kProxy: {
        SessionMessage::ProxyMessage proxy;
        if (!proxy.Read(packet, allocator)) return false;
        Peer* source = proxy.sourcePeer != 0 ? FindPeer(proxy.sourcePeer) : nullptr;
        if (source != nullptr) {
            source->ReceiveFromRelay(packet);
            return true;
        }
        NetworkLog("Sending PeerID %u no longer exist, sessionID=%" PRIX64, unsigned(proxy.sourcePeer),
                   uint64_t(m_sessionId));
        return false;
    }
    case SessionMessage::kLobbyRelay: {
        SessionMessage::LobbyRelayMessage relayed;
        if (!relayed.Read(packet, allocator)) {
            NetworkLog("!!!corrupt packet received!!!");
            return false;
        }
        if (HandleRelayPacket(relayed.m_subPacket)) return true;
        const uint8_t hostId = GetHostPeerID();
        if (relayed.destinationPeer == 0 || (relayed.sourcePeer == 0 && hostId != 0)) return false;
        Peer* receiver = relayed.sourcePeer != 0 && hostId != 0 ? FindPeer(relayed.sourcePeer) : GetHostPeer();
        if (receiver == nullptr) return false;
        receiver->ReceiveFromRelay(relayed.m_subPacket);
        return true;
    }
    default: NetworkLog("!!!Unknown message type %d received!!!", int(type)); return false;
    }
}

} // namespace Corvex
