#include "corvex/internal/core/WorldwideNewsService.h"

#include <utility>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideGetSingleCacheEventAsyncT.h"

namespace Corvex {

namespace {

template <typename CacheT>
OwningPtr<AsyncJob> MakeNewsFetchJob(const char* path, CacheT& cache, OwningPtr<CacheKeyMap> keys)
{
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    HttpURLBuilder request;
    request.SetPath(path);
    return OwningPtr<AsyncJob>(new WorldwideGetSingleCacheEventAsyncT<CacheT, WorldwideCallContext::kGuardNone>(
        request, cache, std::move(keys)));
}

} // namespace

WorldwideNewsService::WorldwideNewsService(AsyncJobDriver& cacheDriver) : m_cacheDriver(cacheDriver)
{
    m_newsCache.SetNewsService(this);
    m_tipsCache.SetNewsService(this);
    m_onlineStatsCache.SetNewsService(this);
    m_cacheDriver.AddJob(&m_tipsCache, false);
    m_cacheDriver.AddJob(&m_newsCache, false);
    m_cacheDriver.AddJob(&m_onlineStatsCache, false);
}

WorldwideNewsService::~WorldwideNewsService()
{
    m_cacheDriver.RemoveJob(&m_onlineStatsCache);
    m_cacheDriver.RemoveJob(&m_newsCache);
    m_cacheDriver.RemoveJob(&m_tipsCache);
}

bool WorldwideNewsService::GetNews(NetworkArray<News>& news, NetworkArray<CommunityEvent>& events)
{
    news.Clear();
    events.Clear();
    auto* entry = static_cast<NewsCache::Entry*>(m_newsCache.GetEntry(0));
    if (entry == nullptr) return false;
    news = entry->info.news;
    events = entry->info.events;
    return true;
}

bool WorldwideNewsService::GetTips(NetworkArray<WideString>& tips)
{
    tips.Clear();
    auto* entry = static_cast<TipsCache::Entry*>(m_tipsCache.GetEntry(0));
    if (entry == nullptr) return false;
    tips = entry->info.tips;
    return true;
}

bool WorldwideNewsService::GetOnlineStats(NetworkArray<StatPeriodic>& stats)
{
    stats.Clear();
    auto* entry = static_cast<OnlineStatsCache::Entry*>(m_onlineStatsCache.GetEntry(0));
    if (entry == nullptr) return false;
    stats = entry->info.stats;
    return true;
}

OwningPtr<AsyncJob> WorldwideNewsService::CreateGetTipsJob(TipsCache& cache, OwningPtr<CacheKeyMap> keys)
{
    return MakeNewsFetchJob("/game/news/getTips", cache, std::move(keys));
}

OwningPtr<AsyncJob> WorldwideNewsService::CreateGetNewsJob(NewsCache& cache, OwningPtr<CacheKeyMap> keys)
{
    return MakeNewsFetchJob("/game/news/getNews", cache, std::move(keys));
}

OwningPtr<AsyncJob> WorldwideNewsService::CreateGetStatsJob(OnlineStatsCache& cache, OwningPtr<CacheKeyMap> keys)
{
    return MakeNewsFetchJob("/game/news/getStats", cache, std::move(keys));
}

void WorldwideNewsService::OnOutdatedVersion(const OutdatedVersionMessage& message)
{
    EventDispatcher* dispatcher = m_newsCache.GetEventDispatcher();
    if (dispatcher == nullptr) return;
    const OutdatedVersionNotifyEvent event(message);
    dispatcher->Dispatch(event);
}

void WorldwideNewsService::SetEventDispatcher(EventDispatcher* dispatcher)
{
    m_newsCache.SetEventDispatcher(dispatcher);
    m_tipsCache.SetEventDispatcher(dispatcher);
    m_onlineStatsCache.SetEventDispatcher(dispatcher);
}

} // namespace Corvex
