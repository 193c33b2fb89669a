#pragma once
// Statistics reports.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class WorldwideStatsService final : public StatsInterface, public NetworkMemoryPool {
public:
};

} // namespace Corvex
