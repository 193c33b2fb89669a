#pragma once
// Corvex::Session: one peer session (a match's machines talking to each
// other). So far only what the session manager drives: the tick that runs
// the session's own work, and the holder through which the session reaches
// the transport that every session of the machine shares. The session's
// states, peers and messages build on this.
//
// Threads: Process runs under the manager mutex, on the network thread (and
// on the main thread as well with "-nosessionthread").
#include <utility>

#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"

namespace Corvex {

class Transport;

// A session-heap block holding the manager's transport without owning it;
// the transport outlives every session (the manager deletes it last).
struct TransportHolder : public SessionMemoryPool {
    Transport* transport = nullptr;
};

class Session : public SessionMemoryPool {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    virtual ~Session() = default;

    // One tick of the session's work (receiving, acknowledging, resending,
    // probing, migrating): about every 20 ms.
    virtual void Process() = 0;

    // Deletes any holder owned before and keeps the new one.
    void SetTransportHolder(OwningPtr<TransportHolder> holder) { m_transportHolder = std::move(holder); }
    // Null without a holder, or when the manager has no transport.
    Transport* GetTransport() const { return m_transportHolder ? m_transportHolder->transport : nullptr; }

private:
    OwningPtr<TransportHolder> m_transportHolder;
};

} // namespace Corvex
