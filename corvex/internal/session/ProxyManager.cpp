/*
 * Turns queued envelopes into ProxyMessages in one pass that empties the queue from the front.
 * Only the newest message can take further destinations, so bodies A, A, B, A give three messages,
 * which is what keeps queue order.
 */
#include "corvex/internal/session/ProxyManager.h"

#include <cstring>

namespace Corvex {

namespace {

using SessionMessage::PeerMessage;
using SessionMessage::ProxyMessage;

// True when `info` carries exactly the shared data of `proxy`.
bool SameSharedData(const ProxyMessage& proxy, const ProxyMessage::ProxyInfo& info)
{
    // The payload holds the shared bytes once, at its start, plus one header per destination: with
    // 3 destinations and 145 bytes, 145 - 45 leaves 100 to compare.
    const uint32_t headers = proxy.destinationPeers.Count() * PeerMessage::kHeaderSize;
    const uint32_t shared = proxy.payload.Count() - headers;
    const shared_ptr<Packet>& data = info.message->m_subPacket;
    const uint32_t size = data ? data->GetSize() : 0;
    return size == shared && (size == 0 || std::memcmp(proxy.payload.begin(), data->GetData(0), size) == 0);
}

} // namespace

void ProxyManager::Add(uint8_t destinationPeerId, const shared_ptr<PeerMessage>& message)
{
    if (!message) return;
    ProxyMessage::ProxyInfo info;
    info.peerId = destinationPeerId;
    info.message = message;
    m_queue.push_back(info);
}

void ProxyManager::GetProxyMessages(uint16_t largestPayload, uint8_t localPeerId,
                                    NetworkArray<shared_ptr<ProxyMessage>>& out)
{
    // The host envelope: its type byte and header.
    const uint32_t room =
        largestPayload > 1 + PeerMessage::kHeaderSize ? largestPayload - 1 - PeerMessage::kHeaderSize : 0;
    shared_ptr<ProxyMessage> current;
    while (!m_queue.empty()) {
        const ProxyMessage::ProxyInfo info = m_queue.front();
        m_queue.pop_front();
        const uint32_t data = info.message->m_subPacket ? info.message->m_subPacket->GetSize() : 0;
        // `current` is already in `out`, and the handle is shared, so a destination added here
        // grows that message in place.
        if (current && SameSharedData(*current, info) && current->GetSize() + 1 + PeerMessage::kHeaderSize <= room &&
            current->AddProxyInfo(info)) {
            continue;
        }
        if (data + kProxyOverhead > room) continue;
        current = NewOnSessionHeap<ProxyMessage>();
        if (!current) return;
        current->sourcePeer = localPeerId;
        if (!current->AddProxyInfo(info) || !out.PushBack(current)) {
            // Forgets the failed message, so that later envelopes cannot join one that may not be
            // in `out`.
            current = shared_ptr<ProxyMessage>();
        }
    }
}

} // namespace Corvex
