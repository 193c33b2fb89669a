#pragma once
// Corvex::PartySessionEvent: one event of a party session as the
// advertisement service's pump hands it out by kind
// (WorldwideAdvertisementService::ProcessSessionEvent). The session layer
// sits above this one, so the party service turns each of its sessions'
// events into this record before the pump sees it; the kinds keep the
// session events' numbering.
#include <cstdint>

#include "corvex/internal/core/JoinResult.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

struct PartySessionEvent : NetworkMemoryPool {
    enum Kind : int32_t {
        kNewPeer = 1,
        kPeerGone = 2,
        kGameData = 3,
        kMultiGameData = 4,
        kIgnored = 5,
        kHostMigration = 6,
        kSessionFound = 7, // a LAN match announced itself
        kConnection = 8,   // the outcome of a connect or host
        kBroadcast = 9,    // a presence broadcast
    };

    int32_t kind = kIgnored;
    int64_t sessionId = -1;
    ConnectionOperationInfo operation; // kConnection
    NarrowString address;              // kSessionFound: where it was heard
    NetworkArray<uint8_t> bytes;       // kSessionFound, kBroadcast, game data, kNewPeer's join data
    // kNewPeer, kPeerGone: the peer and its flags; kHostMigration: the new
    // host peer, with the previous one in `previousPeerId`.
    uint8_t peerId = 0;
    uint8_t peerLocal = 0;
    uint8_t peerHost = 0;
    uint8_t previousPeerId = 0;
    int32_t reasonCode = -1; // kPeerGone
    NarrowString reasonText;
};

} // namespace Corvex
