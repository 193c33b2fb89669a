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
#include <array>
#include <cstdint>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/AutomatchEvents.h"
#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/NewsEvents.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/ItemEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class EventDispatcher;
class WorldwideAdvertisementService;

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

// The statistics of one profile (user-stats cache).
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

class ClanCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
    };

    ClanCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
};

class WorldwideChatService;

// The chat channel list: one entry (key 0) holding the last list reply. A
// read reply stamps every channel with the list's value, goes to the chat
// service's merge and is dispatched as the entry's event; a failed fetch
// changes nothing and dispatches nothing.
class ChatChannelCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        ChatGetChatChannelsEvent::Info info;
    };

    ChatChannelCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void OnEntryUpdated(CacheEntry* entry) override;
    void SetChatService(WorldwideChatService* chat) { m_chat = chat; }

private:
    WorldwideChatService* m_chat = nullptr; // the owner; outlives us
};

// The offline mailboxes: one entry per owner profile ID with its messages
// in the server's order, then later arrivals.
class OfflineMessageCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<OfflineMessage> messages;
    };

    OfflineMessageCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void OnEntryUpdated(CacheEntry* entry) override;
    void SetChatService(WorldwideChatService* chat) { m_chat = chat; }

    // Appends a copy to the entry of its recipient (made when missing),
    // which becomes valid and is stamped now.
    void AddMessage(const OfflineMessage& message);
    // Clears `out`; true, with the first message of that ID copied (and
    // removed unless `keep`), when the owner's entry holds one. Makes no
    // entry.
    bool FindMessage(int64_t ownerID, int64_t offlineMessageID, OfflineMessage& out, bool keep);

private:
    WorldwideChatService* m_chat = nullptr; // the owner; outlives us
};

class StatsCache : public StatisticsCache {
public:
    class Entry : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        // Replaces the first statistics of the same stat group, or appends.
        void MergeStats(const MatchStats& row);

        ProfileInfo profile;
        NetworkArray<MatchStats> stats;
    };

    StatsCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;

protected:
    explicit StatsCache(const CacheTimes& times) : StatisticsCache(times) {}
    void PostEntryEvent(const CacheEntry& entry) override;
};

class WorldwideLeaderboardService;

// The personal statistics of each profile (key: profile id), filled by the
// leaderboard service's fetch job.
class UserStatsCache final : public StatsCache {
public:
    UserStatsCache();
    // The fetch job from the owning leaderboard service; without one the
    // keys fail.
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void SetLeaderboardService(WorldwideLeaderboardService* service) { m_service = service; }

    // GetEntry (never null), with the entry's profile refreshed from the
    // account service's profile lookup when that knows the profile.
    Entry* GetProfileEntry(int64_t profileId);

private:
    WorldwideLeaderboardService* m_service = nullptr; // the owner; outlives us
};

class WorldwideNewsService;

// The news service's three caches, one entry each (key 0) holding the
// result record its fetch read. Their fetch jobs come from the owning news
// service; without one a fetch fails its keys. An entry updated by a fetch
// (a reply read, whatever the server's result in it) dispatches the
// cache's event with the record at once; a failed fetch dispatches
// nothing, and the entry keeps the data it had.
class OnlineStatsCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NewsGetOnlineStatsEvent::Info info;
    };

    OnlineStatsCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void OnEntryUpdated(CacheEntry* entry) override;
    void SetNewsService(WorldwideNewsService* news) { m_news = news; }

private:
    WorldwideNewsService* m_news = nullptr; // the owner; outlives us
};

class NewsCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NewsGetNewsEvent::Info info;
    };

    NewsCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void OnEntryUpdated(CacheEntry* entry) override;
    void SetNewsService(WorldwideNewsService* news) { m_news = news; }

private:
    WorldwideNewsService* m_news = nullptr; // the owner; outlives us
};

class TipsCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NewsGetTipsEvent::Info info;
    };

    TipsCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void OnEntryUpdated(CacheEntry* entry) override;
    void SetNewsService(WorldwideNewsService* news) { m_news = news; }

private:
    WorldwideNewsService* m_news = nullptr; // the owner; outlives us
};

class WorldwideItemService;

// Each profile's inventory, by profile ID. Every update of an entry is
// handed to the owning item service (QueueInventoryEvent), which delivers
// it once the definitions of its items are cached.
class ItemInstanceCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<ItemInstance> items;
        NetworkArray<ItemLocation> locations;
        // How often this profile's inventory event reached the listeners.
        int32_t deliveredCount = 0;
    };

    ItemInstanceCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void OnEntryUpdated(CacheEntry* entry) override;

    // The first item with the instance ID in any entry, copied out.
    bool FindItem(int64_t instanceID, ItemInstance& out) const;
    // Into the entry: a held copy with the same instance ID is replaced
    // only by a greater version; a new ID is appended.
    static void InsertItem(Entry& entry, const ItemInstance& item);
    // The first item with each ID out of the profile's entry, when cached
    // (nothing is fetched).
    void RemoveItems(int64_t profileID, const NetworkArray<int64_t>& instanceIDs);

    void SetItemService(WorldwideItemService* items) { m_items = items; }

private:
    WorldwideItemService* m_items = nullptr; // the owner; outlives us
};

// One definition per entry, by definition ID (sign-extended).
class ItemDefinitionCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        ItemDefinition definition;
    };

    ItemDefinitionCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;

    void SetItemService(WorldwideItemService* items) { m_items = items; }

private:
    WorldwideItemService* m_items = nullptr;
};

// The item categories: one entry under key 0. Each settled fetch
// dispatches its GetItemCategoriesEvent at once, whatever its result.
class ItemCategoryCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        GetItemCategoriesEvent::Info info;
    };

    ItemCategoryCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void OnEntryUpdated(CacheEntry* entry) override;

    void SetItemService(WorldwideItemService* items) { m_items = items; }

private:
    WorldwideItemService* m_items = nullptr;
};

class WorldwideAccountService;

// The keys of one profile-lookup call: 50 names of at most 64 bytes each
// stay under the 4,096 bytes the service takes for one parameter.
inline constexpr uint32_t kMaxProfileLookupKeys = 50;

// The profiles known by name. A name's key is a 64-bit hash of its UTF-8
// form in lower case (ProfileNameKey), so lookups ignore case. Its fetch
// job comes from the account service that owns it (CreateGetProfileIDJob);
// without one its fetches fail their keys.
class ProfileInfoByNameCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        ProfileInfo profile;
        WideString requestedName; // the name first looked up or stored under the key
    };

    ProfileInfoByNameCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    // One lookup call carries at most this many keys, so that its list
    // stays within what the service takes in one parameter.
    uint32_t GetMaxFetchKeys() const override { return kMaxProfileLookupKeys; }
    // Inserts or refreshes the profile's entry under its alias (the record
    // copied only when its version is newer), valid and stamped now.
    void Update(const ProfileInfo& profile);
    void UpdateEntry(const ProfileInfo& profile, Entry& entry);

    void SetAccountService(WorldwideAccountService* account) { m_account = account; }

private:
    WorldwideAccountService* m_account = nullptr; // the owner; outlives us
};

// The profiles known by ID; its by-name sibling (set by whoever owns the
// pair) receives every profile stored through UpdateProfileCaches. Its
// fetch job comes from the owning account service (CreateGetUserNameJob).
class ProfileInfoByIDCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        ProfileInfo profile;
    };

    ProfileInfoByIDCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    // One lookup call carries at most this many keys, so that its list
    // stays within what the service takes in one parameter.
    uint32_t GetMaxFetchKeys() const override { return kMaxProfileLookupKeys; }
    // As ProfileInfoByNameCache::Update, under the profile ID.
    void Update(const ProfileInfo& profile);

    void SetNameCache(ProfileInfoByNameCache* nameCache) { m_nameCache = nameCache; }
    ProfileInfoByNameCache* GetNameCache() const { return m_nameCache; }
    void SetAccountService(WorldwideAccountService* account) { m_account = account; }
    WorldwideAccountService* GetAccountService() const { return m_account; }

private:
    ProfileInfoByNameCache* m_nameCache = nullptr;
    WorldwideAccountService* m_account = nullptr; // the owner; outlives us
};

// The by-name cache's key of a name: FNV-1a (64-bit) over its UTF-8 bytes,
// each lowered with tolower.
int64_t ProfileNameKey(const WideString& name);
// Whether two names are one profile's name: their UTF-8 forms equal when
// lowered as ProfileNameKey lowers them.
bool SameProfileName(const WideString& a, const WideString& b);

// The names the service knows are 1 to 64 bytes of UTF-8. A longer (or
// empty) name cannot name a profile, so it is never sent: its lookup is
// settled at once as unknown.
inline constexpr uint32_t kMaxProfileNameBytes = 64;
bool IsProfileNameSendable(const WideString& name);
// A name another player chose, fit for a log line: its UTF-8 form without
// control characters, cut to kMaxProfileNameBytes bytes (at a character
// boundary) with "..." after a cut.
NarrowString LoggableProfileName(const WideString& name);

// Stores the profile in the by-ID cache and in the by-name cache beside it;
// nothing for profile ID -1 or an empty alias. Each copies the record only
// when its version is newer (signed comparison).
void UpdateProfileCaches(ProfileInfoByIDCache& cache, const ProfileInfo& profile);

// The lookups of the profile caches. Each clears its output first and
// returns the entry's state (CacheEntry::State: 0 none yet, 1 valid, 2
// failed); the output is filled only from a valid entry. The Lookup forms
// fetch (Cache::GetEntry: a missing or stale entry is queued); the Peek
// forms only look (state 0 when there is no entry). A name that is not
// sendable is answered as failed, and nothing is queued for it. A name
// whose key holds another stored name logs "Collision on <a> and <b>.".
int32_t LookupProfileByNameInCache(ProfileInfo& out, ProfileInfoByNameCache& cache, const WideString& name);
int32_t LookupProfileIDByNameInCache(int64_t& out, ProfileInfoByNameCache& cache, const WideString& name);
int32_t LookupProfileByIDInCache(ProfileInfoByIDCache& cache, int64_t profileId, ProfileInfo& out);
int32_t LookupProfileNameByIDInCache(WideString& out, ProfileInfoByIDCache& cache, int64_t profileId);
int32_t PeekProfileByName(ProfileInfo& out, const ProfileInfoByNameCache& cache, const WideString& name);
int32_t PeekProfileByID(const ProfileInfoByIDCache& cache, int64_t profileId, ProfileInfo& out);
int32_t PeekProfileNameByID(WideString& out, const ProfileInfoByIDCache& cache, int64_t profileId);
// Replaces `out` with copies of the cached profiles of `memberIds`, in
// order, skipping IDs without a valid entry; fetches nothing.
void GetMemberProfilesFromCache(const ProfileInfoByIDCache& cache, const NetworkArray<int64_t>& memberIds,
                                NetworkArray<ProfileInfo>& out);
// A profile was deleted on the service: its entries leave both caches (an
// entry a fetch is working on is kept, cleared and failed instead), and the
// owning account service removes it from the account (RemoveDeletedProfile
// with result 0 and the name).
void OnAvatarDeleted(int64_t profileId, ProfileInfoByIDCache& cache, const WideString& profileName);

class UserStatusCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        bool offline = true;
    };

    UserStatusCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    // The account service's fetch job, once the cache has it.
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    // Sets the profile's flag (making its entry when missing), valid and
    // stamped now.
    void SetOffline(int64_t profileId, bool offline);
    void SetAccountService(WorldwideAccountService* account) { m_account = account; }

private:
    WorldwideAccountService* m_account = nullptr; // the owner; outlives us
};

class WorldwideAchievementService;

// The list of all achievements, and per profile the achievements granted
// to it. One fetch ("WorldwideGetAchievementsAsync", from the owning
// achievement service) brings both: the list's changes since its newest
// version, and each asked profile's grants since its newest grant time.
// Grants are only ever added (one record per achievement ID), so a grant
// stored while a fetch is out survives that fetch's older reply.
class AchievementCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        NetworkArray<AchievementGranted> granted;
        int64_t newestGrantTime = -1; // of the grants a fetch brought
    };

    AchievementCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    // Valid, stamped, and AchievementGetGrantedAchievementsEvent (result 0)
    // with the profile's granted achievements, dispatched at once.
    void OnEntryUpdated(CacheEntry* entry) override;

    // Empties `out`. False while no list has arrived (newest version -1):
    // then the local profile's entry (`localProfileId`) is looked up, so
    // that a fetch starts. Otherwise a copy of every achievement and true.
    bool GetAvailableAchievements(NetworkArray<Achievement>& out, int64_t localProfileId);
    // Empties `out`; false while the profile's entry has never been fetched
    // (the lookup queues it). Otherwise true, with a copy of each granted
    // achievement that the list holds, its granted flag set and its grant
    // time copied.
    bool GetGrantedAchievements(int64_t profileId, NetworkArray<Achievement>& out);
    // Stores a grant in the profile's entry (made when missing, which
    // queues it), replacing the record of the same achievement ID.
    void AddGranted(int64_t profileId, const AchievementGranted& grant);
    // A copy of the listed achievement with that ID; false when none.
    bool FindAchievementByID(int32_t achievementId, Achievement& out) const;
    // Merges changes into the list, in order: a removed one leaves it, a
    // listed one is replaced, a new one appended; the newest version rises
    // to the greatest among them.
    void MergeAchievements(const NetworkArray<Achievement>& changes);

    const NetworkArray<Achievement>& GetAchievements() const { return m_achievements; }
    int64_t GetNewestVersion() const { return m_newestVersion; }
    void SetAchievementService(WorldwideAchievementService* service) { m_service = service; }

private:
    NetworkArray<Achievement> m_achievements;
    int64_t m_newestVersion = -1;
    WorldwideAchievementService* m_service = nullptr; // the owner; outlives us
};

class WorldwideRelationshipService;

// The relationship lists, one entry per owner profile: the eight lists by
// RelationshipType (RelationshipCache.cpp). The fetch job comes from the
// owning relationship service; a change the client makes or hears of
// before the first fetch makes the owner's entry, valid and fresh, so the
// server's lists are fetched once that entry has grown old.
class RelationshipCache final : public ServiceCache {
public:
    using Lists = std::array<NetworkArray<RelationshipInfo>, RelationshipInfo::kTypeCount>;
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        Lists lists;
        bool known = false; // the lists were stored or fetched at least once
    };

    RelationshipCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void SetRelationshipService(WorldwideRelationshipService* service) { m_service = service; }

    // The owner's entry; null without one. The Find form queues nothing,
    // the Get form makes a missing entry and queues a fetch of a missing or
    // old one.
    Entry* FindLists(int64_t ownerID) const { return static_cast<Entry*>(FindEntry(ownerID)); }
    Entry* GetLists(int64_t ownerID) { return static_cast<Entry*>(GetEntry(ownerID)); }
    // The owner's entry, made when missing, its lists replaced, valid and
    // stamped now.
    void StoreLists(int64_t ownerID, const Lists& lists);
    // A fetched reply: the lists of types 3, 1, 4, 5 and 6 rebuilt from the
    // five arrays in reply order, owned by the entry's key; the profiles go
    // into the profile caches. The entry becomes valid and the
    // GetRelationshipEvent (lists filled) is dispatched.
    void StoreFetched(Entry& entry, GetRelationshipEvent::Info& reply);
    // Replaces the owner's list of that type; nothing without an entry.
    void SetRelationshipList(int32_t type, int64_t ownerID, const NetworkArray<RelationshipInfo>& list);
    // Removes the first record of the profile from the owner's list of that
    // type, copied into `out` when given; whether one was removed.
    bool RemoveRelationship(int64_t ownerID, int64_t profileID, int32_t type, RelationshipInfo* out = nullptr);

private:
    WorldwideRelationshipService* m_service = nullptr; // the owner; outlives us
};

// The advertisement caches. Their fetch jobs come from the advertisement
// service (AdvertisementSearchJobs.h); without a service they fail their
// keys like any cache without its call.
//
// Keys of the advertisement cache: a match type (0 or more: advertisements
// of that type that suit the entry's players) or -1 (the advertisements of
// the service's requested match IDs). Keys of the observable cache: -1
// (every observable match), -2 (those of the profile-ID filter), -3 (those
// of the alias filter) or a match type.
class AdvertisementCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}

        // Stores a copy, replacing the advertisement of the same match ID.
        // The copy keeps each slot's player ID but not the rest of the
        // profile or the slot index: those are filled again whenever a
        // list is copied out, from the profile cache of that moment.
        void AddAdvertisement(const MatchAdvertisementInfo& advertisement);
        // Keeps only the advertisements whose match IDs are in `matchIds`,
        // which becomes the entry's match-ID list.
        void KeepOnly(const NetworkArray<int64_t>& matchIds);
        // A reply's advertisements, in one pass: the same as adding each in
        // order and then keeping only their match IDs (held ones replaced
        // in place, new ones appended in reply order, the rest dropped).
        // Takes the advertisements over.
        void StoreReply(NetworkArray<MatchAdvertisementInfo>& replied);

        NetworkArray<AdvertisementPlayer> players; // the filter, set by GetAdvertisements
        NetworkArray<MatchAdvertisementInfo> advertisements;
        NetworkArray<int64_t> matchIds;
        NetworkArray<PlayerRatingInfo> ratings;
        uint32_t replyCount = 0; // advertisements in the last reply, listed or not
    };

    AdvertisementCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    // Valid, stamped, and AdvertisementGetAdvertisementsEvent (result 0,
    // source 0) with the entry's listed advertisements, refreshed as the
    // lists hand them out, and its ratings, dispatched at once.
    void OnEntryUpdated(CacheEntry* entry) override;
    void SetAdvertisementService(WorldwideAdvertisementService* service) { m_service = service; }

private:
    WorldwideAdvertisementService* m_service = nullptr;
};

class ObservableAdvertisementCache final : public ServiceCache {
public:
    static constexpr int64_t kAllKey = -1;
    static constexpr int64_t kProfileFilterKey = -2;
    static constexpr int64_t kAliasFilterKey = -3;

    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}

        // As AdvertisementCache::Entry's.
        void AddAdvertisement(const MatchAdvertisementInfo& advertisement);
        void KeepOnly(const NetworkArray<int64_t>& matchIds);
        void StoreReply(NetworkArray<MatchAdvertisementInfo>& replied);

        NetworkArray<MatchAdvertisementInfo> advertisements;
        NetworkArray<int64_t> matchIds;
    };

    ObservableAdvertisementCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    // Valid, stamped, and GetObservableAdvertisementsEvent (result 0) with
    // every advertisement of the entry, refreshed, dispatched at once.
    void OnEntryUpdated(CacheEntry* entry) override;
    void SetAdvertisementService(WorldwideAdvertisementService* service) { m_service = service; }

    // The filters are kept sorted (IDs ascending, aliases in code-unit
    // order). Setting one queues its key and empties that entry's
    // advertisements; the comparisons sort a copy of the given list the
    // same way and compare element by element.
    void SetProfileIdFilter(const NetworkArray<int64_t>& profileIds);
    void SetAliasFilter(const NetworkArray<WideString>& aliases);
    bool MatchesProfileIdFilter(const NetworkArray<int64_t>& profileIds) const;
    bool MatchesAliasFilter(const NetworkArray<WideString>& aliases) const;
    const NetworkArray<int64_t>& GetProfileIdFilter() const { return m_profileIds; }
    const NetworkArray<WideString>& GetAliasFilter() const { return m_aliases; }

private:
    WorldwideAdvertisementService* m_service = nullptr;
    NetworkArray<int64_t> m_profileIds;
    NetworkArray<WideString> m_aliases;
};

// Pings to other players, keyed by profile ID: valid entries never expire.
class PingCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        int16_t ping = -1;
    };

    PingCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void SetAdvertisementService(WorldwideAdvertisementService* service) { m_service = service; }
    // A ping measured elsewhere (a joining station brings its own): the
    // profile's entry (made when missing) takes it, valid and stamped now.
    void StorePing(int64_t profileId, int16_t ping);

private:
    WorldwideAdvertisementService* m_service = nullptr;
};

class WorldwideAutomatchService;

// The automatch map list: one entry (key 0) holding the list's reply. A
// fetched list with result 0 is announced with its AutomatchGetMapsEvent;
// another result leaves the entry as a failed fetch would.
class AutomatchMapCache final : public ServiceCache {
public:
    class Entry final : public CacheEntry {
    public:
        explicit Entry(int64_t entryKey) : CacheEntry(entryKey) {}
        AutomatchGetMapsEvent::Info info;
    };

    AutomatchMapCache();
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override;
    // The owning automatch service's fetch job; without one the keys fail.
    OwningPtr<AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override;
    void OnEntryUpdated(CacheEntry* entry) override;
    void SetAutomatchService(WorldwideAutomatchService* service) { m_service = service; }

private:
    WorldwideAutomatchService* m_service = nullptr; // the owner; outlives us
};

} // namespace Corvex
