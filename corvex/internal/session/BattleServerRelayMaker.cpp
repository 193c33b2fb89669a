/*
 * Wraps the construction of a battle server relay in a lambda that captures nothing, so it
 * outlives this call.
 */
#include "corvex/internal/session/BattleServerRelayMaker.h"

#include "corvex/internal/session/BattleServerRelay.h"

namespace Corvex {

MatchRelayMaker MakeBattleServerRelayMaker()
{
    return [](const NarrowString& host, uint16_t port, int64_t matchId) {
        return OwningPtr<MatchRelayLink>(new BattleServerRelay(host.c_str(), port, matchId));
    };
}

} // namespace Corvex
