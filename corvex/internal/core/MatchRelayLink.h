#pragma once
// Corvex::MatchRelayLink: the TCP link to an online match's battle-server
// relay as the host, join and observe jobs see it. The jobs only open it
// and wait for it to come up; the peer session that later carries the match
// takes it over. The relay itself (BattleServerRelay) lives in the session
// layer, which sits above this one, so the advertisement service makes its
// links through a MatchRelayMaker that the session layer hands it
// (MakeBattleServerRelayMaker in corvex/internal/session).
//
// Main thread only, like the jobs that hold it.
#include <cstdint>
#include <functional>

#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class MatchRelayLink {
public:
    virtual ~MatchRelayLink() = default;
    // Whether the relay accepted us; the jobs wait for this.
    virtual bool IsConnected() const = 0;
    // One step of the connection work.
    virtual void Process() = 0;
};

// A new link to the relay at `host`:`port` for the match (its session);
// empty when none can be made.
using MatchRelayMaker =
    std::function<OwningPtr<MatchRelayLink>(const NarrowString& host, uint16_t port, int64_t matchId)>;

} // namespace Corvex
