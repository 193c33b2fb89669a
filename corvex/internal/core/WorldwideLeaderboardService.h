#pragma once
// Leaderboards, user statistics and party statistics.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class AsyncJobDriver;

class WorldwideLeaderboardService final : public LeaderboardInterface, public NetworkMemoryPool {
public:
    // Its caches go on the cache driver, unowned.
    explicit WorldwideLeaderboardService(AsyncJobDriver& cacheDriver) : m_cacheDriver(cacheDriver) {}
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }

    // The statistics of a profile for its LocalProfileInfo. The user-stats
    // cache comes with the service; until then `out` is the profile's ID
    // with no match statistics.
    void FillUserStats(int64_t profileId, UserStats& out) const
    {
        out.Reset();
        out.profile.profileId = profileId;
    }

private:
    AsyncJobDriver& m_cacheDriver;
};

} // namespace Corvex
