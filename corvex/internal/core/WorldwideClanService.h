#pragma once
// Clans and their members.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class WorldwideClanService final : public ClanInterface, public NetworkMemoryPool {
public:
};

} // namespace Corvex
