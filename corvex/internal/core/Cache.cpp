#include "corvex/internal/core/Cache.h"

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

CacheEntry::CacheEntry(int64_t entryKey) : key(entryKey), time(GetWallSeconds()), state(kNotFetched), pending(false) {}

Cache::Cache(const char* name, int64_t maxValidAge, int64_t maxFailedAge, int64_t refreshInterval)
    : AsyncJob(name), m_maxValidAge(maxValidAge), m_maxFailedAge(maxFailedAge), m_refreshInterval(refreshInterval),
      m_name(name)
{}

Cache::~Cache()
{
    for (auto& [key, entry] : m_entries) delete entry;
    m_entries.clear();
    m_pending.clear();
    // The driver base deletes the fetch jobs next; they only hold the
    // cache's (now empty) maps by reference and touch nothing on the way.
}

bool Cache::Run()
{
    Process();
    if (IsRunning(GetFetchJobName())) return true;
    if (m_pending.empty()) return true;
    const int64_t now = GetWallSeconds();
    if (now - m_lastFetchTime < m_refreshInterval) return true;

    OwningPtr<CacheKeyMap> keys(new CacheKeyMap());
    const uint32_t most = GetMaxFetchKeys();
    for (const auto& pending : m_pending) {
        if (most != 0 && keys->size() >= most) break;
        keys->insert(pending);
    }
    OwningPtr<AsyncJob> job = CreateFetchJob(std::move(keys));
    if (job) {
        m_lastFetchTime = now;
        m_fetchJobId = AddOwnedJob(std::move(job));
    }
    return true;
}

void Cache::OnEntryUpdated(CacheEntry* entry)
{
    TouchEntry(entry);
    entry->state = CacheEntry::kValid;
}

void Cache::OnEntryFailed(CacheEntry* entry)
{
    TouchEntry(entry);
    entry->state = CacheEntry::kFailed;
}

void Cache::OnEntryFinished(CacheEntry* entry)
{
    TouchEntry(entry);
    // A valid entry stays valid and has just been stamped, so a failed call lets its old data
    // serve for another full valid age.
    if (entry->state == CacheEntry::kNotFetched) entry->state = CacheEntry::kFailed;
}

CacheEntry* Cache::FindEntry(int64_t key) const
{
    const auto found = m_entries.find(key);
    return found != m_entries.end() ? found->second : nullptr;
}

CacheEntry* Cache::MakeEntry(int64_t key)
{
    OwningPtr<CacheEntry> made = CreateEntry(key);
    CacheEntry* entry = made.Release();
    if (entry == nullptr) entry = new CacheEntry(key); // the base keeps the cache's promise of an entry
    // Queue and TouchEntry find the entry in m_pending by this field, so it must equal the map key
    // whatever CreateEntry stored in it.
    entry->key = key;
    // Callers must have checked that the key is missing: replacing an existing pointer here would
    // leak the old entry.
    m_entries[key] = entry;
    return entry;
}

void Cache::Queue(CacheEntry* entry)
{
    m_pending[entry->key] = entry;
    entry->pending = true;
}

CacheEntry* Cache::GetEntry(int64_t key)
{
    CacheEntry* entry = FindEntry(key);
    if (entry != nullptr) {
        const int64_t age = GetWallSeconds() - entry->time;
        // The limit is inclusive: with a maximum of 300, an entry aged 300 is returned as it is
        // and one aged 301 is queued. The stale entry is still returned, with its old state and
        // data, while the fetch is under way.
        if (entry->state == CacheEntry::kValid && age <= m_maxValidAge) return entry;
        if (entry->state == CacheEntry::kFailed && age <= m_maxFailedAge) return entry;
        if (entry->state == CacheEntry::kNotFetched || entry->pending) return entry;
    } else {
        entry = MakeEntry(key);
    }
    Queue(entry);
    return entry;
}

CacheEntry* Cache::FindOrMakeEntry(int64_t key)
{
    CacheEntry* entry = FindEntry(key);
    return entry != nullptr ? entry : MakeEntry(key);
}

CacheEntry* Cache::RequestEntry(int64_t key)
{
    const auto pending = m_pending.find(key);
    if (pending != m_pending.end()) return pending->second;
    CacheEntry* entry = FindEntry(key);
    if (entry == nullptr) entry = MakeEntry(key);
    Queue(entry);
    return entry;
}

void Cache::TouchEntry(CacheEntry* entry)
{
    m_pending.erase(entry->key);
    entry->pending = false;
    entry->time = GetWallSeconds();
}

void Cache::FinishEntries(CacheKeyMap& keys)
{
    // The reports erase from m_pending while this loop walks `keys`, so `keys` has to be a
    // separate map, as the fetch job's copy is.
    for (auto& [key, entry] : keys) OnEntryFinished(entry);
    keys.clear();
}

void Cache::FailEntries(CacheKeyMap& keys)
{
    for (auto& [key, entry] : keys) OnEntryFailed(entry);
    keys.clear();
}

bool Cache::RemoveEntry(int64_t key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end() || found->second->pending) return false;
    delete found->second;
    m_entries.erase(found);
    return true;
}

void Cache::GetKeys(NetworkArray<int64_t>& keys) const
{
    keys.Clear();
    for (const auto& [key, entry] : m_entries) keys.PushBack(key);
}

WorldwideCacheAsyncJob::WorldwideCacheAsyncJob(const char* callName, int32_t accessLevel, OwningPtr<CacheKeyMap> keys,
                                               WorldwideCallManager* manager)
    : WorldwideAsyncJob(callName, accessLevel, -1, manager), m_keys(std::move(keys))
{
    // GetKeys dereferences the pointer, so a null map is replaced by an empty one.
    if (!m_keys) m_keys = OwningPtr<CacheKeyMap>(new CacheKeyMap);
}

CacheFetchJob::CacheFetchJob(const char* name, Cache& cache, int32_t accessLevel, OwningPtr<CacheKeyMap> keys,
                             WorldwideCallManager* manager)
    : CacheAsync(name, cache), WorldwideCacheAsyncJob(name, accessLevel, std::move(keys), manager)
{}

bool CacheFetchJob::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (call.GetState() == CallManager::Call::kIdle || call.IsPending()) return true;

    if (call.GetState() == CallManager::Call::kReplied) {
        if (ReadReply(call.GetResponse())) {
            GetCache().FailEntries(GetKeys());
            return false;
        }
        call.SetResult(CallManager::Call::kResultKindCode, kResultBadReply);
        call.LogFailure("response was not formatted correctly");
    } else {
        call.LogFailure(
            LoggableCallText(call.GetFailureText(), 0, kLoggedFailureChars, false, call.GetRequest()).c_str());
    }
    GetCache().FinishEntries(GetKeys());
    return false;
}

void CacheFetchJob::StoreResult(int64_t key)
{
    CacheKeyMap& keys = GetKeys();
    const auto found = keys.find(key);
    // A key that was not asked for, or that the reply repeats, is no longer in the map and is
    // ignored.
    if (found == keys.end()) return;
    CacheEntry* entry = found->second;
    // The entry pointer is taken before this erase, which invalidates `found`. The entry itself
    // lives on in the cache.
    keys.erase(found);
    GetCache().OnEntryUpdated(entry);
}

} // namespace Corvex
