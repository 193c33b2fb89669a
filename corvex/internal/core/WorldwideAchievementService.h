#pragma once
// Achievements: the list of all of them, those granted to a profile, the
// grant of one to the local profile, and the synchronisation of the
// player's platform statistics and achievements. The list and the grants
// live in the service's AchievementCache (ServiceCaches.h); results reach
// the listeners as achievement events (category 7).
//
// | job                                            | name                                              | guard | path                                 | parameters                                |
// | WorldwideGrantAchievementAsync                 | "WorldwideGrantAchievementAsync"                  | 3     | "/game/achievement/grantAchievement" | "achievementID", "profileID"              |
// | WorldwideSyncPlatformStatsAndAchievementsAsync | "AchievementSyncPlatformStatsAndAchievementAsync" | 3     | "/game/achievement/syncStats"        | none                                      |
// | WorldwideGetAchievementsAsync                  | "WorldwideGetAchievementsAsync"                   | 1     | "/game/achievement/getAchievements"  | "profileIDs", "newestgranttimes": JSON integers |
//
// The replies: [result, grant time], [result], and [result, achievements,
// [[profile ID, [grant, ...]], ...]]. The achievements fetch answers the
// cache (its call carries request ID -1).
//
// Main thread only (the manager's main and cache drivers).
#include <cstdint>

#include "corvex/internal/core/AchievementEvents.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

class AsyncJobDriver;
class EventDispatcher;

class WorldwideAchievementService final : public AchievementInterface, public NetworkMemoryPool {
public:
    // Adds its cache to the cache driver (unowned).
    explicit WorldwideAchievementService(AsyncJobDriver& cacheDriver);
    ~WorldwideAchievementService() override;
    WorldwideAchievementService(const WorldwideAchievementService&) = delete;
    WorldwideAchievementService& operator=(const WorldwideAchievementService&) = delete;

    bool GetAvailableAchievements(NetworkArray<Achievement>& out) override;
    // The cache's answer, then every grant of an achievement the list knows
    // that is still in flight for the profile, its grant-pending flag set
    // (and the answer true).
    bool GetGrantedAchievements(int64_t profileId, NetworkArray<Achievement>& out) override;
    // Without a local profile the outcome is posted: result 3, profile -1,
    // the achievement as the list knows it.
    int32_t GrantAchievement(int32_t achievementId) override;
    int32_t SyncPlatformStatsAndAchievements() override;

    // The cache's fetch job; it takes over the key map (empty without keys).
    OwningPtr<AsyncJob> CreateGetAchievementsJob(AchievementCache& cache, OwningPtr<CacheKeyMap> keys);

    // Where the cache's events go: the given dispatcher, else the network
    // manager's.
    void SetEventDispatcher(EventDispatcher* dispatcher) { m_cache.SetEventDispatcher(dispatcher); }

    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }
    AchievementCache& GetCache() { return m_cache; }

private:
    AchievementCache m_cache;
    AsyncJobDriver& m_cacheDriver;
};

class WorldwideGrantAchievementAsync final : public WorldwideSimpleEventJob<AchievementGrantedEvent> {
public:
    // `cache` takes the grant when the reply says 0; it outlives the job
    // (both are the manager's).
    WorldwideGrantAchievementAsync(AchievementCache& cache, const AchievementGrantedEvent::Info& request,
                                   const HttpURLBuilder& builder);

    int64_t GetProfileID() const { return m_event.info.profileId; }
    int32_t GetAchievementID() const { return m_event.info.grant.achievementID; }

protected:
    // A granted achievement goes into the cache, and the event carries the
    // cache's copy of it (cleared when the list lacks it) with the reply's
    // grant time. The event is dispatched in every case.
    bool OnCallComplete(bool success) override;

private:
    AchievementCache& m_cache;
};

class WorldwideSyncPlatformStatsAndAchievementsAsync final
    : public WorldwideSimpleEventJob<AchievementSyncPlatformStatsAndAchievementsEvent> {
public:
    WorldwideSyncPlatformStatsAndAchievementsAsync(
        const AchievementSyncPlatformStatsAndAchievementsEvent::Info& request, const HttpURLBuilder& builder);
};

class WorldwideGetAchievementsAsync final : public CacheAsync, public WorldwideCacheAsyncJob {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    // Takes the keys with each entry's newest grant time, in key order.
    WorldwideGetAchievementsAsync(AchievementCache& cache, OwningPtr<CacheKeyMap> keys,
                                  WorldwideCallManager* manager = GetServiceCallManager());
    // A read reply with result 0 merges the list, stores each asked
    // profile's grants and dispatches AchievementGetAvailableAchievementsEvent
    // with the whole list; the profiles it covered are updated, the others
    // logged and failed. Anything else finishes every key, dispatching
    // nothing.
    bool Run() override;

    const NetworkArray<int64_t>& GetProfileIDs() const { return m_profileIds; }
    const NetworkArray<int64_t>& GetNewestGrantTimes() const { return m_newestGrantTimes; }
    int32_t GetStep() const { return m_step; }

private:
    NetworkArray<int64_t> m_profileIds;
    NetworkArray<int64_t> m_newestGrantTimes;
    int32_t m_step = 0;
};

} // namespace Corvex
