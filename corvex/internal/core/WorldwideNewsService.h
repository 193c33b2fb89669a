#pragma once
// The news, tips and online statistics service: three single-entry caches
// (key 0) that refresh themselves with one web call each, needing no
// login, and the outdated-version notification turned into an event.
//
// | cache            | fetch path           | valid  | failed | between fetches |
// | TipsCache        | "/game/news/getTips"  | 7200 s | 60 s   | 3 s             |
// | NewsCache        | "/game/news/getNews"  | 900 s  | 60 s   | 3 s             |
// | OnlineStatsCache | "/game/news/getStats" | 180 s  | 60 s   | 3 s             |
//
// The requests carry no parameters of their own (guard level 0: only the
// common ones). Main thread only.
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/NewsEvents.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AsyncJobDriver;
class EventDispatcher;

class WorldwideNewsService final : public NetworkMemoryPool, public NewsInterface {
public:
    // Adds its caches to the cache driver (unowned), tips first, then news,
    // then online statistics.
    explicit WorldwideNewsService(AsyncJobDriver& cacheDriver);
    ~WorldwideNewsService() override;
    WorldwideNewsService(const WorldwideNewsService&) = delete;
    WorldwideNewsService& operator=(const WorldwideNewsService&) = delete;

    // While a fetch runs, or before the first has settled, these answer
    // true with whatever the entry holds (empty at first).
    bool GetNews(NetworkArray<News>& news, NetworkArray<CommunityEvent>& events) override;
    bool GetTips(NetworkArray<WideString>& tips) override;
    bool GetOnlineStats(NetworkArray<StatPeriodic>& stats) override;

    // The caches' fetch jobs (empty without keys).
    OwningPtr<AsyncJob> CreateGetTipsJob(TipsCache& cache, OwningPtr<CacheKeyMap> keys);
    OwningPtr<AsyncJob> CreateGetNewsJob(NewsCache& cache, OwningPtr<CacheKeyMap> keys);
    OwningPtr<AsyncJob> CreateGetStatsJob(OnlineStatsCache& cache, OwningPtr<CacheKeyMap> keys);

    // The service says this client is out of date: an
    // OutdatedVersionNotifyEvent with a copy of the message is dispatched
    // at once to the news listeners.
    void OnOutdatedVersion(const OutdatedVersionMessage& message);

    // Where the events go: the given dispatcher (for the caches as well),
    // else the network manager's.
    void SetEventDispatcher(EventDispatcher* dispatcher);

    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }
    NewsCache& GetNewsCache() { return m_newsCache; }
    TipsCache& GetTipsCache() { return m_tipsCache; }
    OnlineStatsCache& GetOnlineStatsCache() { return m_onlineStatsCache; }

private:
    NewsCache m_newsCache;
    TipsCache m_tipsCache;
    OnlineStatsCache m_onlineStatsCache;
    AsyncJobDriver& m_cacheDriver;
};

} // namespace Corvex
