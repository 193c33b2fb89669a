#pragma once
// Corvex::NetworkMessage: the payload object of the message channels. Its
// class answers the channel it travels on; the body is its bytes. It lives
// here, below the session library, so that the services of this library
// can build the messages they hand to the message interface (the match
// messages of the party); the session library's own kinds derive from it
// in corvex/internal/session/NetworkMessage.h.
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class NetworkMessage : public NetworkMemoryPool {
public:
    NetworkMessage() = default;
    virtual ~NetworkMessage() = default;
    virtual uint8_t GetChannel() const = 0;

    NetworkArray<uint8_t> data;
};

} // namespace Corvex
