// RefreshCacheAsync finishes its keys' fetches in key order in one step,
// and with no keys touches nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "corvex/internal/core/RefreshCacheAsync.h"

namespace {

// A cache that records the order in which its entries finish. It creates plain entries and hands
// out no fetch job, so the test is the one that finishes them.
class FinishedOrder final : public Corvex::Cache {
public:
    FinishedOrder() : Cache("PingCache", 100, 20, 0) {}
    OwningPtr<Corvex::CacheEntry> CreateEntry(int64_t key) override
    {
        return OwningPtr<Corvex::CacheEntry>(new Corvex::CacheEntry(key));
    }
    OwningPtr<Corvex::AsyncJob> CreateFetchJob(OwningPtr<Corvex::CacheKeyMap> keys) override
    {
        (void)keys;
        return OwningPtr<Corvex::AsyncJob>();
    }
    const char* GetFetchJobName() const override { return "GetPingAsync"; }
    void OnEntryFinished(Corvex::CacheEntry* entry) override
    {
        finished.push_back(entry->key);
        // The base call still has to run, as it does the cache's own work for a finished entry.
        Cache::OnEntryFinished(entry);
    }
    std::vector<int64_t> finished;
};

TEST(RefreshCacheAsyncTest, FinishesEachKeyInOrderInOneStep)
{
    struct Case {
        const char* name;
        std::vector<int64_t> keys;
        std::vector<int64_t> finished;
    };
    // The keys go in unsorted and come out by signed value, so -4 precedes 2 and 9.
    const Case cases[] = {
        {"three keys", {9, -4, 2}, {-4, 2, 9}},
        {"no keys", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinishedOrder cache;
        OwningPtr<Corvex::CacheKeyMap> keys(new Corvex::CacheKeyMap);
        // GetEntry creates each entry and queues it in the cache; the map then sorts the entries
        // by key.
        for (int64_t key : c.keys) (*keys)[key] = cache.GetEntry(key);
        const uint32_t pendingBefore = cache.GetPendingCount();
        Corvex::RefreshCacheAsync job("GetPingAsync", "Corvex::WorldwideAdvertisementService::CreatePingAsync",
                                      std::move(keys), cache);
        // False means the job is done and needs no further step.
        EXPECT_FALSE(job.Run());
        EXPECT_EQ(cache.finished, c.finished);
        // Each finished key leaves the pending count, so three keys lower it by three and an empty
        // map leaves it alone.
        EXPECT_EQ(cache.GetPendingCount(), pendingBefore - c.keys.size());
    }
}

} // namespace
