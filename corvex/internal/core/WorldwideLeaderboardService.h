#pragma once
// Leaderboards, user statistics and party statistics.
// A skeleton: the manager constructs it in its place; the operations come
// with the service. What the login and profile-selection jobs hand it is
// here in its least form: the user-stats cache, which the service will put
// on the cache driver once it has the call that fills it.
#include <utility>

#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/PartyStatsCaches.h"
#include "corvex/internal/core/ServiceCaches.h"

namespace Corvex {

class AsyncJobDriver;

class WorldwideLeaderboardService final : public LeaderboardInterface, public NetworkMemoryPool {
public:
    // Its caches go on the cache driver, unowned.
    explicit WorldwideLeaderboardService(AsyncJobDriver& cacheDriver) : m_cacheDriver(cacheDriver) {}
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }
    UserStatsCache& GetUserStatsCache() { return m_userStats; }

    // The statistics of a profile for its LocalProfileInfo. The user-stats
    // cache comes with the service; until then `out` is the profile's ID
    // with no match statistics.
    void FillUserStats(int64_t profileId, UserStats& out) const
    {
        out.Reset();
        out.profile.profileId = profileId;
    }

    // The party statistics and the parties of a profile, from the party
    // caches, with those caches' fetch-job factories.
    bool GetPartyStats(int64_t statGroupId, PartyStats& out) { return m_parties.GetPartyStats(statGroupId, out); }
    bool GetPartyStatsByProfileID(int64_t profileId, NetworkArray<PartyStats>& out)
    {
        return m_parties.GetPartyStatsByProfileID(profileId, out);
    }
    OwningPtr<AsyncJob> CreatePartyStatsFetchJob(OwningPtr<CacheKeyMap> keys)
    {
        return m_parties.CreatePartyStatsFetchJob(std::move(keys));
    }
    OwningPtr<AsyncJob> CreatePartyByProfileIDFetchJob(OwningPtr<CacheKeyMap> keys)
    {
        return m_parties.CreatePartyByProfileIDFetchJob(std::move(keys));
    }
    PartyStatsCaches& GetPartyCaches() { return m_parties; }

private:
    AsyncJobDriver& m_cacheDriver;
    UserStatsCache m_userStats;
    PartyStatsCaches m_parties{m_cacheDriver, this};
};

// Stores the profile in the profile caches, then the profile and its match
// statistics in the user-stats cache's entry for it (made when missing),
// valid and stamped now. No event: whoever merges says when the
// statistics are news.
void MergeProfileWithCache(const UserStats& stats, UserStatsCache& cache, ProfileInfoByIDCache& profiles);

} // namespace Corvex
