#pragma once
// The base of the services' client-side caches. A cache maps 64-bit keys to
// entries that remember when they were last fetched and whether that fetch
// succeeded. Asking for a key that is missing or too old queues it; the
// cache, a job on the manager's cache driver, gathers the queued keys into
// one fetch job at most every refresh interval, and never runs two fetch
// jobs at once. Entries are never evicted, only fetched again.
//
// Ages are wall-clock seconds (Corvex::GetWallSeconds, which a TestClock
// sets). Main thread only.
#include <cstdint>
#include <map>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

class CacheEntry : public NetworkMemoryPool {
public:
    enum State : int32_t {
        kNotFetched = 0,
        kValid = 1,
        kFailed = 2,
    };

    // Time now, state 0, not pending.
    explicit CacheEntry(int64_t key);
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;
    virtual ~CacheEntry() = default;

    int64_t key;
    int64_t time;  // wall-clock seconds: construction, then last update or failure
    int32_t state; // State
    bool pending;  // waiting in the cache's pending map
};

// Keys to (unowned) entries, in key order.
using CacheKeyMap = std::map<int64_t, CacheEntry*>;

class Cache : public AsyncJob, public AsyncJobDriver {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    // Ages and the interval in seconds.
    Cache(const char* name, int64_t maxValidAge, int64_t maxFailedAge, int64_t refreshInterval);
    // Deletes every entry, then the fetch jobs still on its driver.
    ~Cache() override;

    // One step: pumps the fetch jobs, then starts a fetch job for the
    // pending keys when none runs and the refresh interval has passed.
    // Always true.
    bool Run() override;

    // Reports from the fetch jobs: each takes the entry out of the pending
    // map and stamps it now. Updated: valid. Failed: failed. Finished: the
    // fetch ended without news of the entry, so it keeps what it had (a
    // never-fetched entry becomes failed).
    virtual void OnEntryUpdated(CacheEntry* entry);
    virtual void OnEntryFailed(CacheEntry* entry);
    virtual void OnEntryFinished(CacheEntry* entry);

    // A new entry of the cache's own type for the key.
    virtual OwningPtr<CacheEntry> CreateEntry(int64_t key) = 0;
    // The fetch job for the keys (it takes over the map); empty when none
    // is needed or none can be made.
    virtual OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) = 0;
    virtual const char* GetFetchJobName() const = 0;
    // The most keys one fetch job takes (0: all pending); the rest stay
    // queued for the next fetch.
    virtual uint32_t GetMaxFetchKeys() const { return 0; }

    // The entry, or null; queues nothing.
    CacheEntry* FindEntry(int64_t key) const;
    // The entry, made when missing, and queued when missing or older than
    // its state allows. Never null.
    CacheEntry* GetEntry(int64_t key);
    // The entry, made when missing; queues nothing (for entries that
    // become valid from news rather than from a fetch).
    CacheEntry* FindOrMakeEntry(int64_t key);
    // The entry, made when missing, and always queued.
    CacheEntry* RequestEntry(int64_t key);
    // Out of the pending map, not pending, stamped now.
    void TouchEntry(CacheEntry* entry);
    // Hands every entry of the map to OnEntryFinished (or OnEntryFailed), in
    // key order, then empties it.
    void FinishEntries(CacheKeyMap& keys);
    void FailEntries(CacheKeyMap& keys);
    // Deletes the entry of the key. False, and the entry kept, when there
    // is none or when it is pending: a queued entry may already be in a
    // fetch job's key map, which holds it by pointer.
    bool RemoveEntry(int64_t key);
    // Replaces `keys` with every key of the cache, in key order.
    void GetKeys(NetworkArray<int64_t>& keys) const;

    const NarrowString& GetCacheName() const { return m_name; }
    int64_t GetMaxValidAge() const { return m_maxValidAge; }
    int64_t GetMaxFailedAge() const { return m_maxFailedAge; }
    int64_t GetRefreshInterval() const { return m_refreshInterval; }
    int64_t GetLastFetchTime() const { return m_lastFetchTime; }
    int32_t GetFetchJobID() const { return m_fetchJobId; }
    uint32_t GetPendingCount() const { return static_cast<uint32_t>(m_pending.size()); }
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_entries.size()); }

private:
    CacheEntry* MakeEntry(int64_t key);
    void Queue(CacheEntry* entry);

    int64_t m_maxValidAge;
    int64_t m_maxFailedAge;
    int64_t m_refreshInterval;
    int64_t m_lastFetchTime = 0;
    CacheKeyMap m_pending;
    CacheKeyMap m_entries; // owns the entries
    NarrowString m_name;
    int32_t m_fetchJobId = -1;
};

// The job part of a fetch job: the cache it fetches for.
class CacheAsync : public AsyncJob {
public:
    CacheAsync(const char* name, Cache& cache) : AsyncJob(name), m_cache(&cache) {}
    Cache& GetCache() const { return *m_cache; }

private:
    Cache* m_cache;
};

// The call part of a fetch job: the keys it fetches, owned.
class WorldwideCacheAsyncJob : public WorldwideAsyncJob {
public:
    WorldwideCacheAsyncJob(const char* callName, int32_t accessLevel, OwningPtr<CacheKeyMap> keys,
                           WorldwideCallManager* manager = GetServiceCallManager());
    CacheKeyMap& GetKeys() { return *m_keys; }

private:
    OwningPtr<CacheKeyMap> m_keys;
};

// A fetch job with one server call. The derived job fills the call's
// builder and calls StartCall; Run waits for the call to end, then:
// success hands the reply to ReadReply, which stores each result in the
// entry of its key, reports it with StoreResult, and returns false when the
// reply cannot be read; keys without a result fail. A failed call (or an
// unreadable reply) logs through the call context and finishes every key.
class CacheFetchJob : public CacheAsync, public WorldwideCacheAsyncJob {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    CacheFetchJob(const char* name, Cache& cache, int32_t accessLevel, OwningPtr<CacheKeyMap> keys,
                  WorldwideCallManager* manager = GetServiceCallManager());

    bool Run() override;

protected:
    void StartCall() { GetCallContext().MarkPending(); }
    // Reads the reply; false when it is not formatted correctly.
    virtual bool ReadReply(const NarrowString& body) = 0;
    // The entry of the key has its data: out of the key map, updated.
    void StoreResult(int64_t key);
};

} // namespace Corvex
