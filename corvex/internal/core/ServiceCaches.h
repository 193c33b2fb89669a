#pragma once
// The services' caches: each has its name, its three times (maximum age of
// a valid entry, of a failed entry, and the least time between two
// fetches, in seconds), its entry type and the name of its fetch jobs.
//
// The server calls that fill them come with their services. Until a
// cache's service provides its call, that cache's fetch job fails the keys
// it was given at its first step and logs
// "<cache>::CreateFetchJob - no server call for <job> yet, failing <n> entries",
// so a caller sees state 2 rather than an entry that waits forever. The
// user-status cache never fetches: its entries are set by the services.
#include <cstdint>

#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/NewsEvents.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class EventDispatcher;

// The times of one service cache.
struct CacheTimes {
    const char* name;
    int64_t maxValidAge;
    int64_t maxFailedAge;
    int64_t refreshInterval;
    const char* fetchJobName; // null: the cache never fetches
};

// Every service cache's times, by name; null for an unknown name.
const CacheTimes* FindCacheTimes(const char* name);
// All of them, in one table (count in kServiceCacheCount).
extern const CacheTimes kServiceCacheTimes[];
inline constexpr uint32_t kServiceCacheCount = 22;

// A service cache with the times of its table row. Its fetch job (until
// its service gives it a server call) fails the keys with the log line
// above.
class ServiceCache : public Cache {
public:
    explicit ServiceCache(const CacheTimes& times);
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    const char* GetFetchJobName() const override;

    // Where the cache's events go: the given dispatcher, else the network
    // manager's (none without a manager).
    void SetEventDispatcher(EventDispatcher* dispatcher) { m_dispatcher = dispatcher; }
    EventDispatcher* GetEventDispatcher() const;

private:
    const CacheTimes& m_times;
    EventDispatcher* m_dispatcher = nullptr;
};

// The statistics caches answer every fetch of an entry with their event,
// dispatched at once from inside the fetch job's step: result 0 with the
// entry's data when it is valid after the fetch (updated, or kept from
// before when the call failed), result -1 when it ended failed, so a
// listener waiting for a key always hears of it.
class StatisticsCache : public ServiceCache {
public:
    explicit StatisticsCache(const CacheTimes& times) : ServiceCache(times) {}
    void OnEntryUpdated(CacheEntry* entry) override;
    void OnEntryFailed(CacheEntry* entry) override;
    void OnEntryFinished(CacheEntry* entry) override;

protected:
    // Dispatches the cache's event for the entry as it now stands.
    virtual void PostEntryEvent(const CacheEntry& entry) = 0;
};

// The statistics of one profile (user-stats cache), or of one stat group
// (party-stats cache), or the service-wide statistics (online-stats cache).
class LeaderboardGetUserStatsEvent final : public LeaderboardEvent {
public:
    LeaderboardGetUserStatsEvent() : LeaderboardEvent(EventCodes::LeaderboardGetUserStatsEvent) {}
    struct Info : ResultInfo {
        int32_t result = -1; // 0 the statistics are there
        int64_t profileId = -1;
        ProfileInfo profile;
        NetworkArray<MatchStats> stats;
    } info;
};

class LeaderboardGetPartyStatsEvent final : public LeaderboardEvent {
public:
    LeaderboardGetPartyStatsEvent() : LeaderboardEvent(EventCodes::LeaderboardGetPartyStatsEvent) {}
    struct Info : ResultInfo {
        int32_t result = -1; // 0 the statistics are there
        int64_t statGroupId = -1;
        NetworkArray<MatchStats> stats;
    } info;
};

class ClanCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
    };

    ClanCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class ChatChannelCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<ChatChannel> channels;
    };

    ChatChannelCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class OfflineMessageCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
    };

    OfflineMessageCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class PartyStatsCache final : public StatisticsCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<MatchStats> stats;
    };

    PartyStatsCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;

protected:
    void PostEntryEvent(const CacheEntry& entry) override;
};

class PartyByProfileIDCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<StatGroup> statGroups;
    };

    PartyByProfileIDCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class StatsCache : public StatisticsCache {
public:
    class Entry : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        ProfileInfo profile;
        NetworkArray<MatchStats> stats;
    };

    StatsCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;

protected:
    explicit StatsCache(const CacheTimes& times) : StatisticsCache(times) {}
    void PostEntryEvent(const CacheEntry& entry) override;
};

class UserStatsCache final : public StatsCache {
public:
    UserStatsCache();
};

class OnlineStatsCache final : public StatisticsCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
    };

    OnlineStatsCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;

protected:
    void PostEntryEvent(const CacheEntry& entry) override;
};

class NewsCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
    };

    NewsCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class TipsCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
    };

    TipsCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class ItemInstanceCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<ItemInstance> items;
    };

    ItemInstanceCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class ItemDefinitionCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        ItemDefinition definition;
    };

    ItemDefinitionCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class ItemCategoryCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
    };

    ItemCategoryCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

// The profiles known by name. A name's key is a 64-bit hash of its UTF-8
// form in lower case (ProfileNameKey), so lookups ignore case.
class ProfileInfoByNameCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        ProfileInfo profile;
        WideString requestedName;
    };

    ProfileInfoByNameCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    // Inserts or refreshes the profile's entry under its alias (the record
    // copied only when its version is newer), valid and stamped now.
    void Update(const ProfileInfo& profile);
    void UpdateEntry(const ProfileInfo& profile, Entry& entry);
};

// The profiles known by ID; its by-name sibling (set by whoever owns the
// pair) receives every profile stored through UpdateProfileCaches.
class ProfileInfoByIDCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        ProfileInfo profile;
    };

    ProfileInfoByIDCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    // As ProfileInfoByNameCache::Update, under the profile ID.
    void Update(const ProfileInfo& profile);

    void SetNameCache(ProfileInfoByNameCache* nameCache) { m_nameCache = nameCache; }
    ProfileInfoByNameCache* GetNameCache() const { return m_nameCache; }

private:
    ProfileInfoByNameCache* m_nameCache = nullptr;
};

// The by-name cache's key of a name: FNV-1a (64-bit) over its UTF-8 bytes,
// each lowered with tolower.
int64_t ProfileNameKey(const WideString& name);

// Stores the profile in the by-ID cache and in the by-name cache beside it;
// nothing for profile ID -1 or an empty alias. Each copies the record only
// when its version is newer (signed comparison).
void UpdateProfileCaches(ProfileInfoByIDCache& cache, const ProfileInfo& profile);

class UserStatusCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        bool offline = true;
    };

    UserStatusCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    // Sets the profile's flag (making its entry when missing), valid and
    // stamped now.
    void SetOffline(int64_t profileId, bool offline);
};

class AchievementCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
    };

    AchievementCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class RelationshipCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
    };

    RelationshipCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class AdvertisementCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<MatchAdvertisementInfo> advertisements;
    };

    AdvertisementCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class ObservableAdvertisementCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<MatchAdvertisementInfo> advertisements;
    };

    ObservableAdvertisementCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class PingCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        int16_t ping = -1;
    };

    PingCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class AutomatchMapCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<AutomatchMap> maps;
    };

    AutomatchMapCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

} // namespace Corvex
