#pragma once
// The fetch job of a cache with a single entry whose record is the reply of
// one web call: the news, tips and online-stats caches, and the caches of
// other services that keep one result record per fetch.
//
// The job copies its request into the call, marks it pending, and once the
// call has ended reads the reply (WorldwideAsyncJob::ReadReply) into a
// fresh record. A read reply (whatever the server's result in it) replaces
// the entry's record and goes to the cache's OnEntryUpdated; a failed call
// or an unreadable reply leaves the record as it was and goes to
// OnEntryFinished (a never-fetched entry fails, a settled one keeps its
// state). Keys past the first in the map are finished the same way, so no
// entry waits for a fetch that will not come.
//
// `CacheT::Entry` holds the record as `info`; the record reads itself
// with ReadJson(stream). Main thread only (the cache's own driver).
#include <cstdint>
#include <utility>

#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

template <typename CacheT, int32_t GuardLevel>
class WorldwideGetSingleCacheEventAsyncT final : public WorldwideCacheAsyncJob, public CacheAsync {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;
    using Entry = typename CacheT::Entry;

    WorldwideGetSingleCacheEventAsyncT(const HttpURLBuilder& request, CacheT& cache, OwningPtr<CacheKeyMap> keys,
                                       WorldwideCallManager* manager = GetServiceCallManager())
        : WorldwideCacheAsyncJob(cache.GetCacheName().c_str(), GuardLevel, std::move(keys), manager),
          CacheAsync(cache.GetCacheName().c_str(), cache), m_request(request)
    {
        CacheKeyMap& map = GetKeys();
        if (!map.empty()) m_entry = static_cast<Entry*>(map.begin()->second);
    }

    bool Run() override
    {
        WorldwideCallContext& call = GetCallContext();
        if (m_step == 0) {
            call.GetRequest() = m_request;
            call.MarkPending();
            m_step = 1;
            return true;
        }
        if (call.IsPending()) return true;
        CacheKeyMap& keys = GetKeys();
        if (m_entry != nullptr) {
            keys.erase(m_entry->key);
            using Record = decltype(m_entry->info);
            Record record;
            if (ReadReply(record)) {
                m_entry->info = std::move(record);
                GetCache().OnEntryUpdated(m_entry);
            } else {
                GetCache().OnEntryFinished(m_entry);
            }
        }
        GetCache().FinishEntries(keys);
        return false;
    }

    const HttpURLBuilder& GetRequest() const { return m_request; }
    int32_t GetStep() const { return m_step; }
    Entry* GetEntry() const { return m_entry; }

private:
    HttpURLBuilder m_request;
    int32_t m_step = 0;
    Entry* m_entry = nullptr;
};

} // namespace Corvex
