#pragma once
// The leaderboard service's two party caches: the statistics of a party
// (a stat group) by its ID, and the parties of a profile by profile ID,
// with the web jobs that fill them and the events they dispatch.
//
// | cache                 | valid  | failed | between fetches | fetch job (and call) name       | path                                         | parameter                   |
// | PartyStatsCache       | 3600 s | 180 s  | 5 s             | "GetStatsByStatGroupIDAsync"    | "/game/Leaderboard/getPartyStat"             | "statsids": JSON integers   |
// | PartyByProfileIDCache | 180 s  | 60 s   | 3 s             | "GetStatGroupsByProfileIDAsync" | "/game/Leaderboard/getStatGroupsByProfileIDs" | "profileids": JSON integers |
//
// Both calls need a login (guard 2) and send the keys ascending. The
// replies: [result, stat groups, profiles, stats] and [result, stat groups,
// profiles]; every profile of a reply goes into the profile caches. A
// party's members are the profiles of its member IDs that the by-ID
// profile cache holds as valid.
//
// A reply that cannot be read, or whose result is not 0, finishes every key
// it carried (new entries fail, valid ones keep their data, stamped fresh)
// and dispatches nothing. Only the statistics cache's updates dispatch
// LeaderboardGetPartyStatsEvent; the parties of a profile arrive as one
// LeaderboardGetPartyStatsByProfileIDEvent per profile found in a party.
// Both events go to the listeners at once from inside the fetch job's step
// and carry no request ID.
//
// Main thread only (the manager's cache driver).
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

class EventDispatcher;
class WorldwideLeaderboardService;

// A party's statistics (category 8, code 4).
class LeaderboardGetPartyStatsEvent final : public LeaderboardEvent {
public:
    LeaderboardGetPartyStatsEvent() : LeaderboardEvent(EventCodes::LeaderboardGetPartyStatsEvent) {}
    struct Info : ResultInfo {
        int32_t result = -1; // 0 the statistics are there
        PartyStats party;
    } info;
};

// The parties of a profile (category 8, code 5).
class LeaderboardGetPartyStatsByProfileIDEvent final : public LeaderboardEvent {
public:
    LeaderboardGetPartyStatsByProfileIDEvent() : LeaderboardEvent(EventCodes::LeaderboardGetPartyStatsByProfileIDEvent)
    {}
    struct Info : ResultInfo {
        int32_t result = -1;
        int64_t profileId = -1;
        WideString profileName;
        NetworkArray<PartyStats> parties;
    } info;
};

class PartyStatsCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        PartyStats party; // cleared (ID -1) until the entry is filled
    };

    PartyStatsCache();
    // Valid, stamped, and the event with a copy of the entry's party.
    void OnEntryUpdated(CacheEntry* entry) override;
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;

    // Replaces the whole party of its ID's entry (made when missing), valid
    // and stamped now; no event.
    void StoreParty(const PartyStats& party);

    // The service whose fetch-job factory the cache asks; without one the
    // cache makes its job itself.
    void SetLeaderboardService(WorldwideLeaderboardService* service) { m_leaderboard = service; }

private:
    WorldwideLeaderboardService* m_leaderboard = nullptr; // the owner; outlives us
};

class PartyByProfileIDCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<int64_t> statGroupIds;
    };

    // Its fetch job stores the parties it learns of in `partyStats`.
    explicit PartyByProfileIDCache(PartyStatsCache& partyStats);
    // Nothing: SetParties does the update.
    void OnEntryUpdated(CacheEntry* entry) override { (void)entry; }
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;

    // The entry's parties: valid and stamped, the stat-group IDs replaced by
    // the parties' (each stored in the statistics cache), and the event with
    // the profile's name from the by-ID profile cache (a lookup, which may
    // queue a fetch of the name) and a copy of the parties.
    void SetParties(Entry& entry, const NetworkArray<PartyStats>& parties);

    PartyStatsCache& GetPartyStatsCache() const { return m_partyStats; }
    void SetLeaderboardService(WorldwideLeaderboardService* service) { m_leaderboard = service; }

private:
    PartyStatsCache& m_partyStats;
    WorldwideLeaderboardService* m_leaderboard = nullptr; // the owner; outlives us
};

// The statistics of the key map's stat groups.
class WorldwideGetStatsByStatGroupIDAsync final : public CacheAsync, public WorldwideCacheAsyncJob {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    WorldwideGetStatsByStatGroupIDAsync(PartyStatsCache& cache, OwningPtr<CacheKeyMap> keys,
                                        WorldwideCallManager* manager = GetServiceCallManager());
    bool Run() override;

    const NetworkArray<int64_t>& GetStatGroupIDs() const { return m_ids; }
    int32_t GetStep() const { return m_step; }

private:
    NetworkArray<int64_t> m_ids;
    int32_t m_step = 0;
};

// The parties of the key map's profiles.
class WorldwideGetStatGroupsByProfileIDAsync final : public CacheAsync, public WorldwideCacheAsyncJob {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    WorldwideGetStatGroupsByProfileIDAsync(PartyByProfileIDCache& cache, OwningPtr<CacheKeyMap> keys,
                                           WorldwideCallManager* manager = GetServiceCallManager());
    bool Run() override;

    const NetworkArray<int64_t>& GetProfileIDs() const { return m_ids; }
    int32_t GetStep() const { return m_step; }

private:
    NetworkArray<int64_t> m_ids;
    int32_t m_step = 0;
};

// The two caches as the leaderboard service holds them: added, unowned,
// to the cache driver for the block's life.
class PartyStatsCaches {
public:
    PartyStatsCaches(AsyncJobDriver& cacheDriver, WorldwideLeaderboardService* service);
    ~PartyStatsCaches();
    PartyStatsCaches(const PartyStatsCaches&) = delete;
    PartyStatsCaches& operator=(const PartyStatsCaches&) = delete;

    // Clears `out`; true and a copy of the party when its entry is valid.
    // A missing or stale entry is queued for fetching.
    bool GetPartyStats(int64_t statGroupId, PartyStats& out);
    // Empties `out`; false unless the profile's parties are known (valid).
    // Then a copy of each of its parties whose own entry is valid, in
    // order; true even when none is. Lookups queue what is missing or
    // stale.
    bool GetPartyStatsByProfileID(int64_t profileId, NetworkArray<PartyStats>& out);

    // The caches' fetch jobs; each takes over the key map (empty without
    // keys).
    OwningPtr<AsyncJob> CreatePartyStatsFetchJob(OwningPtr<CacheKeyMap> keys);
    OwningPtr<AsyncJob> CreatePartyByProfileIDFetchJob(OwningPtr<CacheKeyMap> keys);

    // Where both caches' events go: the given dispatcher, else the
    // network manager's.
    void SetEventDispatcher(EventDispatcher* dispatcher);

    PartyStatsCache& GetPartyStatsCache() { return m_partyStats; }
    PartyByProfileIDCache& GetPartyByProfileIDCache() { return m_partiesByProfile; }

private:
    PartyStatsCache m_partyStats;
    PartyByProfileIDCache m_partiesByProfile;
    AsyncJobDriver& m_cacheDriver;
};

} // namespace Corvex
