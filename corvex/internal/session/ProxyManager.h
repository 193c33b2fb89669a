#pragma once
// Corvex::ProxyManager: the session's queue of envelopes for peers that it
// reaches only through the host. Peer::Send adds each envelope with its
// destination; once per session tick the session asks for the
// ProxyMessages ready to go and hands them to the host peer's SendProxy.
//
// Batching: envelopes that carry the same bytes (one message sent to
// several peers) share one ProxyMessage, which then names every
// destination with its own 15-byte header, as long as the message still
// fits the largest payload with the host envelope around it. Different
// bytes start a new ProxyMessage. Queue order is kept.
//
// Threads: used under the session manager's mutex.
#include <cstdint>
#include <deque>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/SessionMessages.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

class ProxyManager : public SessionMemoryPool {
public:
    // Bytes a ProxyMessage adds for its first destination: type, source,
    // two array counts, the destination id and its header.
    static constexpr uint32_t kProxyOverhead = 6 + 1 + SessionMessage::PeerMessage::kHeaderSize;

    ProxyManager() = default;
    ProxyManager(const ProxyManager&) = delete;
    ProxyManager& operator=(const ProxyManager&) = delete;

    // Queues one envelope (header and body) for a destination peer.
    void Add(uint8_t destinationPeerId, const shared_ptr<SessionMessage::PeerMessage>& message);
    // Moves the queue into ProxyMessages from `localPeerId`, each at most
    // `largestPayload` bytes with the host envelope (type and 15-byte
    // header) around it; appended to `out` in queue order. An envelope too
    // large even alone is dropped (the sender's reliability resends it, cut
    // to fragments, once its path allows).
    void GetProxyMessages(uint16_t largestPayload, uint8_t localPeerId,
                          NetworkArray<shared_ptr<SessionMessage::ProxyMessage>>& out);
    void Clear() { m_queue.clear(); }
    uint32_t GetQueuedCount() const { return static_cast<uint32_t>(m_queue.size()); }

private:
    std::deque<SessionMessage::ProxyMessage::ProxyInfo> m_queue;
};

} // namespace Corvex
