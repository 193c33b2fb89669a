#pragma once
// The message channels between the players of a match.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class MessageInternal final : public MessageInterface, public NetworkMemoryPool {
public:
};

} // namespace Corvex
