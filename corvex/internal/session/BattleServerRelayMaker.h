#pragma once
// The maker the advertisement service opens its match relays with: each
// link is a new BattleServerRelay that starts connecting at once. The
// application installs it (WorldwideAdvertisementService::
// SetBattleServerRelayMaker) once the manager exists; the core layer
// cannot make a relay itself.
#include "corvex/internal/core/MatchRelayLink.h"

namespace Corvex {

MatchRelayMaker MakeBattleServerRelayMaker();

} // namespace Corvex
