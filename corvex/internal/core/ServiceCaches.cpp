/*
 * Implements the caches of the online service's data on top of the common Cache. Each constructor
 * binds a row of the table of times, CreateEntry supplies the typed entry, and CreateFetchJob asks
 * the attached service for a job or falls back to one that fails its keys. When an entry is
 * updated, several caches pass it on as an event or to their service, mostly after the base class
 * has handled it. The free functions look up, peek at and update profiles across the name and ID
 * caches, and the advertisement helpers keep stored lists in a stable order.
 */
#include "corvex/internal/core/ServiceCaches.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <cstring>

#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/AchievementEvents.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/WorldwideAccountService.h"
#include "corvex/internal/core/WorldwideChatService.h"
#include "corvex/internal/core/WorldwideAchievementService.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"
#include "corvex/internal/core/WorldwideLeaderboardService.h"
#include "corvex/internal/core/WorldwideNewsService.h"
#include "corvex/internal/core/WorldwideItemService.h"

namespace Corvex {

// The constructors below find their row by its name, so a row renamed here must be renamed in its
// constructor too. The last field names the fallback fetch job; a null there means the cache has
// no such job.
const CacheTimes kServiceCacheTimes[] = {
    {"ClanCache", 60000, 60, 3, "ClanCache"},
    {"ChatChannelCache", 300, 60, 3, "ChatChannelCache"},
    {"OfflineMessageCache", 3000000, 60, 3, "GetOfflineMessagesAsync"},
    {"PartyStatsCache", 3600, 180, 5, "GetStatsByStatGroupIDAsync"},
    {"PartyByProfileIDCache", 180, 60, 3, "GetStatGroupsByProfileIDAsync"},
    {"StatsCache", 3600, 180, 5, "StatsCache"},
    {"UserStatsCache", 3600, 180, 5, "GetStatsByProfileIDAsync"},
    {"OnlineStatsCache", 180, 60, 3, "OnlineStatsCache"},
    {"NewsCache", 900, 60, 3, "NewsCache"},
    {"TipsCache", 7200, 60, 3, "TipsCache"},
    {"ItemInstanceCache", 300, 60, 3, "GetItemInstancesAsync"},
    {"ItemDefinitionCache", 300, 60, 3, "GetItemDefinitionsAsync"},
    {"ItemCategoryCache", 3000, 60, 3, "ItemCategoryCache"},
    {"ProfileInfoByNameCache", 7200, 7200, 3, "WorldwideGetProfileIDAsync"},
    {"ProfileInfoByIDCache", 7200, 7200, 3, "WorldwideGetUserNameAsync"},
    {"UserStatusCache", 60, 60, 3, nullptr},
    {"AchievementCache", 10000000, 10, 10, "WorldwideGetAchievementsAsync"},
    {"RelationshipCache", 180, 60, 3, "RelationshipCache"},
    {"AdvertisementCache", 90, 90, 5, "WorldwideGetAdvertisementsAsync"},
    {"ObservableAdvertisementCache", 90, 90, 5, "WorldwideGetObservableAdvertisementsAsync"},
    {"PingCache", 2147483647, 180, 8, "GetPingAsync"},
    {"AutomatchMapCache", 7200, 60, 3, "AutomatchMapCache"},
};

// Exact, case-sensitive match; null for an unknown name. The result points into the table, so it
// stays valid for the whole run.
const CacheTimes* FindCacheTimes(const char* name)
{
    for (const CacheTimes& times : kServiceCacheTimes) {
        if (std::strcmp(times.name, name) == 0) return &times;
    }
    return nullptr;
}

namespace {

// `name` must be a row of the table, because the result of the search is dereferenced without a
// check. The constructors pass literals that are in it.
const CacheTimes& ServiceCacheTimes(const char* name)
{
    return *FindCacheTimes(name);
}

// The fetch job of a cache whose server call is not there yet: it fails its
// keys at its first step.
class UnavailableFetchJob final : public CacheAsync {
public:
    // Takes ownership of the key map, so the keys live until the job has failed them.
    UnavailableFetchJob(const char* name, Cache& cache, OwningPtr<CacheKeyMap> keys)
        : CacheAsync(name, cache), m_keys(std::move(keys))
    {}
    bool Run() override
    {
        NetworkLog("%s::CreateFetchJob - no server call for %s yet, failing %u entries",
                   GetCache().GetCacheName().c_str(), GetName().c_str(), static_cast<unsigned>(m_keys->size()));
        // The keys were handed to this job, so it has to report them back as failed; otherwise
        // their entries would get no outcome from this fetch.
        GetCache().FailEntries(*m_keys);
        return false;
    }

private:
    OwningPtr<CacheKeyMap> m_keys;
};

} // namespace

ServiceCache::ServiceCache(const CacheTimes& times)
    : Cache(times.name, times.maxValidAge, times.maxFailedAge, times.refreshInterval), m_times(times)
{}

OwningPtr<AsyncJob> ServiceCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    // UserStatusCache's row has no job name, so without an account service that cache gets an
    // empty pointer here and not a failing job.
    if (m_times.fetchJobName == nullptr || !keys) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new UnavailableFetchJob(m_times.fetchJobName, *this, std::move(keys)));
}

const char* ServiceCache::GetFetchJobName() const
{
    return m_times.fetchJobName != nullptr ? m_times.fetchJobName : "";
}

EventDispatcher* ServiceCache::GetEventDispatcher() const
{
    // A dispatcher set on the cache wins over the manager's. The result is null when there is
    // neither, which is why the callers in this file check it before they build an event.
    if (m_dispatcher != nullptr) return m_dispatcher;
    NetworkManager* manager = NetworkManager::Instance();
    return manager != nullptr ? &manager->GetEventDispatcher() : nullptr;
}

// The three overrides of this class post an event for each outcome: updated, failed and finished.
// The base call goes first, so PostEntryEvent reads the entry's state as the base left it.
void StatisticsCache::OnEntryUpdated(CacheEntry* entry)
{
    ServiceCache::OnEntryUpdated(entry);
    PostEntryEvent(*entry);
}

void StatisticsCache::OnEntryFailed(CacheEntry* entry)
{
    ServiceCache::OnEntryFailed(entry);
    PostEntryEvent(*entry);
}

void StatisticsCache::OnEntryFinished(CacheEntry* entry)
{
    ServiceCache::OnEntryFinished(entry);
    PostEntryEvent(*entry);
}

namespace {

// Reduces the entry's state to an event result: 0 for a valid entry, -1 for any other state, be it
// failed or not fetched.
int32_t EntryEventResult(const CacheEntry& entry)
{
    return entry.state == CacheEntry::kValid ? 0 : -1;
}

} // namespace

ClanCache::ClanCache() : ServiceCache(ServiceCacheTimes("ClanCache")) {}

OwningPtr<CacheEntry> ClanCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

ChatChannelCache::ChatChannelCache() : ServiceCache(ServiceCacheTimes("ChatChannelCache")) {}

// The casts to Entry in this class rely on this method: the cache's entries must be created with
// this type. The same holds for the other caches and their CreateEntry.
OwningPtr<CacheEntry> ChatChannelCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> ChatChannelCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    // With no chat service attached the base's failing job takes the keys. The other caches with a
    // service pointer follow the same pattern, so an unattached cache still answers its requests.
    if (m_chat == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_chat->CreateGetChatChannelsJob(std::move(keys));
}

void ChatChannelCache::OnEntryUpdated(CacheEntry* entry)
{
    auto* list = static_cast<Entry*>(entry);
    // The reply holds one value for the whole list; it is copied into each channel first, so that
    // the chat service and the event both see it on the channels.
    for (ChatChannel& channel : list->info.channels) channel.secondValue32 = list->info.listValue;
    // The chat service gets the list before the base update and before the event, so listeners of
    // the event find the service already informed.
    if (m_chat != nullptr) m_chat->OnChannelsFetched(list->info);
    ServiceCache::OnEntryUpdated(entry);
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr) return;
    ChatGetChatChannelsEvent event;
    event.info = list->info;
    dispatcher->Dispatch(event);
}

OfflineMessageCache::OfflineMessageCache() : ServiceCache(ServiceCacheTimes("OfflineMessageCache")) {}

OwningPtr<CacheEntry> OfflineMessageCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> OfflineMessageCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_chat == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_chat->CreateGetOfflineMessagesJob(std::move(keys));
}

void OfflineMessageCache::OnEntryUpdated(CacheEntry* entry)
{
    ServiceCache::OnEntryUpdated(entry);
    if (m_chat != nullptr) m_chat->PostOfflineMessages(static_cast<Entry*>(entry)->messages);
}

// Files a message under its recipient without a server call, so the entry may hold messages that
// no fetch brought. The message is appended without comparing IDs with those held.
void OfflineMessageCache::AddMessage(const OfflineMessage& message)
{
    // A new entry is not queued for a fetch: this message makes it valid.
    auto* entry = static_cast<Entry*>(FindOrMakeEntry(message.recipientID));
    entry->messages.PushBack(message);
    entry->state = CacheEntry::kValid;
    TouchEntry(entry);
}

// Uses FindEntry, so looking for a message of an unknown owner makes no entry. With `keep` false
// the message is taken: it is copied out and removed from the entry. When nothing is found `out`
// is left cleared.
bool OfflineMessageCache::FindMessage(int64_t ownerID, int64_t offlineMessageID, OfflineMessage& out, bool keep)
{
    out.Clear();
    auto* entry = static_cast<Entry*>(FindEntry(ownerID));
    if (entry == nullptr) return false;
    for (OfflineMessage& held : entry->messages) {
        if (held.offlineMessageID != offlineMessageID) continue;
        // The copy must come before Erase, because `held` refers into the array that Erase
        // changes. The loop ends right after for the same reason.
        out = held;
        if (!keep) entry->messages.Erase(&held, &held + 1);
        return true;
    }
    return false;
}

StatsCache::StatsCache() : StatisticsCache(ServiceCacheTimes("StatsCache")) {}

// For an entry that is not valid the event carries the result -1 and the key alone; the profile
// and the statistics stay as the event's constructor set them, so stale values are not sent as a
// fresh answer.
void StatsCache::PostEntryEvent(const CacheEntry& entry)
{
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr) return;
    LeaderboardGetUserStatsEvent event;
    event.info.result = EntryEventResult(entry);
    event.info.profileId = entry.key;
    if (event.info.result == 0) {
        const Entry& stats = static_cast<const Entry&>(entry);
        event.info.profile = stats.profile;
        event.info.stats = stats.stats;
    }
    dispatcher->Dispatch(event);
}

OwningPtr<CacheEntry> StatsCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

// Rows are unique by firstValue. With rows 3 and 5 held, a new row 5 replaces the second in place,
// and a row 7 is appended.
void StatsCache::Entry::MergeStats(const MatchStats& row)
{
    for (MatchStats& held : stats) {
        if (held.firstValue == row.firstValue) {
            held = row;
            return;
        }
    }
    stats.PushBack(row);
}

// Has a row of times of its own but goes through StatsCache's constructor, and so shares its
// entries and its event.
UserStatsCache::UserStatsCache() : StatsCache(ServiceCacheTimes("UserStatsCache")) {}

OwningPtr<AsyncJob> UserStatsCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_service == nullptr) return StatsCache::CreateFetchJob(std::move(keys));
    return m_service->CreateUserStatsFetchJob(std::move(keys));
}

StatsCache::Entry* UserStatsCache::GetProfileEntry(int64_t profileId)
{
    // GetEntry's result is used without a null check here and in the lookups below, whereas
    // FindEntry can answer null. The pointer returned to the caller is the cache's own entry, not
    // a copy.
    auto* entry = static_cast<Entry*>(GetEntry(profileId));
    NetworkManager* manager = NetworkManager::Instance();
    ProfileInfo profile;
    // A failed lookup answers true with a cleared record: only a known
    // profile replaces the one the entry holds.
    if (manager != nullptr && manager->GetAccountInterface().GetProfileInfoByID(profileId, profile) &&
        profile.profileId == profileId) {
        entry->profile = profile;
    }
    return entry;
}

namespace {

// Dispatches `Event` at once with a copy of the entry's record.
template <typename Event, typename Entry>
void DispatchEntryRecord(ServiceCache& cache, CacheEntry* entry)
{
    EventDispatcher* dispatcher = cache.GetEventDispatcher();
    if (dispatcher == nullptr) return;
    Event event;
    // The cast is unchecked: the caller must name the Entry type of the very cache that the entry
    // belongs to. The record is copied, so a listener cannot change the cache through the event.
    event.info = static_cast<const Entry*>(entry)->info;
    dispatcher->Dispatch(event);
}

} // namespace

OnlineStatsCache::OnlineStatsCache() : ServiceCache(ServiceCacheTimes("OnlineStatsCache")) {}

OwningPtr<CacheEntry> OnlineStatsCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> OnlineStatsCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_news == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    // The job receives this cache along with the keys; the news, item and account jobs below are
    // created the same way.
    return m_news->CreateGetStatsJob(*this, std::move(keys));
}

void OnlineStatsCache::OnEntryUpdated(CacheEntry* entry)
{
    ServiceCache::OnEntryUpdated(entry);
    DispatchEntryRecord<NewsGetOnlineStatsEvent, Entry>(*this, entry);
}

NewsCache::NewsCache() : ServiceCache(ServiceCacheTimes("NewsCache")) {}

OwningPtr<CacheEntry> NewsCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> NewsCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_news == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_news->CreateGetNewsJob(*this, std::move(keys));
}

void NewsCache::OnEntryUpdated(CacheEntry* entry)
{
    ServiceCache::OnEntryUpdated(entry);
    DispatchEntryRecord<NewsGetNewsEvent, Entry>(*this, entry);
}

TipsCache::TipsCache() : ServiceCache(ServiceCacheTimes("TipsCache")) {}

OwningPtr<CacheEntry> TipsCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> TipsCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_news == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_news->CreateGetTipsJob(*this, std::move(keys));
}

void TipsCache::OnEntryUpdated(CacheEntry* entry)
{
    ServiceCache::OnEntryUpdated(entry);
    DispatchEntryRecord<NewsGetTipsEvent, Entry>(*this, entry);
}

ItemInstanceCache::ItemInstanceCache() : ServiceCache(ServiceCacheTimes("ItemInstanceCache")) {}

OwningPtr<CacheEntry> ItemInstanceCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> ItemInstanceCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_items == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_items->CreateGetInventoryJob(*this, std::move(keys));
}

void ItemInstanceCache::OnEntryUpdated(CacheEntry* entry)
{
    ServiceCache::OnEntryUpdated(entry);
    if (m_items == nullptr) return;
    const auto* inventory = static_cast<const Entry*>(entry);
    // The inventory is handed to the item service to queue, not dispatched from here; without a
    // service no inventory event follows.
    m_items->QueueInventoryEvent(inventory->key, inventory->items, inventory->locations);
}

// Searches the inventories of all cached profiles, since the caller does not know the owner. It
// requests nothing, so an item of a profile that is not cached is not found and `out` stays
// untouched.
bool ItemInstanceCache::FindItem(int64_t instanceID, ItemInstance& out) const
{
    NetworkArray<int64_t> keys;
    GetKeys(keys);
    for (const int64_t key : keys) {
        // The key has just come from GetKeys, so the entry exists and needs no null check.
        const auto* entry = static_cast<const Entry*>(FindEntry(key));
        for (const ItemInstance& item : entry->items) {
            if (item.firstValue64 != instanceID) continue;
            out = item;
            return true;
        }
    }
    return false;
}

// Keeps one item per firstValue64 and lets a higher secondValue64 win. With {7, 3} held, {7, 2}
// and {7, 3} are dropped and {7, 4} replaces it, so records that arrive late or twice do not undo
// a newer one.
void ItemInstanceCache::InsertItem(Entry& entry, const ItemInstance& item)
{
    for (ItemInstance& held : entry.items) {
        if (held.firstValue64 != item.firstValue64) continue;
        if (item.secondValue64 > held.secondValue64) held = item;
        return;
    }
    entry.items.PushBack(item);
}

// IDs that are not held are skipped. No update callback is called, so removing items posts no
// inventory event from here.
void ItemInstanceCache::RemoveItems(int64_t profileID, const NetworkArray<int64_t>& instanceIDs)
{
    auto* entry = static_cast<Entry*>(FindEntry(profileID));
    if (entry == nullptr) return;
    for (const int64_t id : instanceIDs) {
        for (uint32_t i = 0; i < entry->items.Count(); ++i) {
            if (entry->items[i].firstValue64 != id) continue;
            entry->items.Erase(entry->items.begin() + i, entry->items.begin() + i + 1);
            // One removal per listed ID, in line with InsertItem's one item per ID. Leaving the
            // scan also avoids stepping over the item that Erase moved into position i.
            break;
        }
    }
}

ItemDefinitionCache::ItemDefinitionCache() : ServiceCache(ServiceCacheTimes("ItemDefinitionCache")) {}

OwningPtr<CacheEntry> ItemDefinitionCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> ItemDefinitionCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_items == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_items->CreateGetItemDefinitionsJob(*this, std::move(keys));
}

ItemCategoryCache::ItemCategoryCache() : ServiceCache(ServiceCacheTimes("ItemCategoryCache")) {}

OwningPtr<CacheEntry> ItemCategoryCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> ItemCategoryCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_items == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_items->CreateGetItemCategoriesJob(*this, std::move(keys));
}

void ItemCategoryCache::OnEntryUpdated(CacheEntry* entry)
{
    ServiceCache::OnEntryUpdated(entry);
    DispatchEntryRecord<GetItemCategoriesEvent, Entry>(*this, entry);
}

ProfileInfoByNameCache::ProfileInfoByNameCache() : ServiceCache(ServiceCacheTimes("ProfileInfoByNameCache")) {}

OwningPtr<CacheEntry> ProfileInfoByNameCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> ProfileInfoByNameCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_account == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_account->CreateGetProfileIDJob(*this, std::move(keys));
}

ProfileInfoByIDCache::ProfileInfoByIDCache() : ServiceCache(ServiceCacheTimes("ProfileInfoByIDCache")) {}

OwningPtr<CacheEntry> ProfileInfoByIDCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> ProfileInfoByIDCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_account == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_account->CreateGetUserNameJob(*this, std::move(keys));
}

namespace {

// A newer record replaces the entry's; either way the entry is valid now.
template <typename Entry>
void StoreNewerProfile(Cache& cache, Entry& entry, const ProfileInfo& profile)
{
    // An entry that was not fetched yet takes the profile whatever its version. Otherwise the
    // version must be strictly higher: with version 5 held, another 5 changes nothing and a 6
    // replaces it.
    if (entry.state == CacheEntry::kNotFetched || profile.version > entry.profile.version) entry.profile = profile;
    // Called even when the held profile stays: news of the same version still confirms the entry.
    cache.OnEntryUpdated(&entry);
}

} // namespace

// Turns a name into a cache key: the 64-bit FNV-1a hash of its lowered UTF-8 bytes. "Bob" and
// "bob" share a key. The bytes are lowered one at a time, so in the "C" locale letters outside
// ASCII keep their case and "É" and "é" give different keys. The key may be negative, and
// different names can meet in one key.
int64_t ProfileNameKey(const WideString& name)
{
    NarrowString utf8;
    name.ToUtf8(utf8);
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < utf8.Length(); ++i) {
        hash ^= static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(utf8.c_str()[i])));
        // Unsigned multiplication wraps, as the hash requires. The XOR must come before it;
        // swapping the two would change the keys.
        hash *= 1099511628211ull;
    }
    return static_cast<int64_t>(hash);
}

namespace {

// The UTF-8 form lowered byte by byte, as the name key lowers it.
NarrowString LoweredUtf8(const WideString& name)
{
    NarrowString utf8;
    name.ToUtf8(utf8);
    NarrowString lowered;
    for (uint32_t i = 0; i < utf8.Length(); ++i) {
        // Must lower exactly as ProfileNameKey does. If the two differed, two spellings with one
        // key could be taken for a collision.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(utf8.c_str()[i])));
        lowered.Append(&c, 1);
    }
    return lowered;
}

template <typename Entry>
int32_t CopyIfValid(const CacheEntry* entry, ProfileInfo& out)
{
    // A missing entry counts as not fetched. `out` is written for a valid entry only, so callers
    // clear it first.
    if (entry == nullptr) return CacheEntry::kNotFetched;
    if (entry->state == CacheEntry::kValid) out = static_cast<const Entry*>(entry)->profile;
    return entry->state;
}

void ClearProfile(ProfileInfo& profile)
{
    // The ID is set here apart from Clear(), because -1 is what marks a record without a profile
    // in this code.
    profile.profileId = -1;
    profile.Clear();
}

} // namespace

bool SameProfileName(const WideString& a, const WideString& b)
{
    return LoweredUtf8(a) == LoweredUtf8(b);
}

bool IsProfileNameSendable(const WideString& name)
{
    NarrowString utf8;
    name.ToUtf8(utf8);
    // The limit counts UTF-8 bytes, not characters: "é" takes two. An empty name is not sendable
    // either.
    return !utf8.IsEmpty() && utf8.Length() <= kMaxProfileNameBytes;
}

// Makes a name fit for a log line: control bytes are left out, so a line break inside a name
// cannot split the line, and long names are cut.
NarrowString LoggableProfileName(const WideString& name)
{
    NarrowString utf8;
    name.ToUtf8(utf8);
    NarrowString out;
    uint32_t i = 0;
    for (; i < utf8.Length(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8.c_str()[i]);
        // A cut keeps whole characters: it falls before a lead byte only.
        if (out.Length() >= kMaxProfileNameBytes && (byte & 0xc0) != 0x80) break;
        if (byte < 0x20 || byte == 0x7f) continue;
        out.Append(utf8.c_str() + i, 1);
    }
    // The loop stops early only at the cut, so the dots show that part of the name was left out.
    if (i < utf8.Length()) out.Append("...", 3);
    return out;
}

int32_t LookupProfileByNameInCache(ProfileInfo& out, ProfileInfoByNameCache& cache, const WideString& name)
{
    ClearProfile(out);
    // Refused before the cache is touched, so an empty or overlong name makes no entry and starts
    // no fetch. It reads as failed, not as pending.
    if (!IsProfileNameSendable(name)) return CacheEntry::kFailed;
    // GetEntry, unlike the FindEntry of the Peek functions, also has a missing entry made.
    auto* entry = static_cast<ProfileInfoByNameCache::Entry*>(cache.GetEntry(ProfileNameKey(name)));
    // The key is a hash and cannot be turned back into a name, so the entry remembers the first
    // spelling asked for. A later spelling that differs only in case passes the check below
    // without a log line.
    if (entry->requestedName.IsEmpty()) {
        entry->requestedName = name;
    } else if (!SameProfileName(entry->requestedName, name)) {
        NetworkLog("Collision on %s and %s.", LoggableProfileName(entry->requestedName).c_str(),
                   LoggableProfileName(name).c_str());
    }
    return CopyIfValid<ProfileInfoByNameCache::Entry>(entry, out);
}

int32_t LookupProfileIDByNameInCache(int64_t& out, ProfileInfoByNameCache& cache, const WideString& name)
{
    ProfileInfo profile;
    const int32_t state = LookupProfileByNameInCache(profile, cache, name);
    // Without a valid entry this is the cleared record's -1, so the caller should look at the
    // returned state to tell pending from failed.
    out = profile.profileId;
    return state;
}

int32_t LookupProfileByIDInCache(ProfileInfoByIDCache& cache, int64_t profileId, ProfileInfo& out)
{
    ClearProfile(out);
    // No check of the name is needed here, since the ID itself is the key.
    return CopyIfValid<ProfileInfoByIDCache::Entry>(cache.GetEntry(profileId), out);
}

int32_t LookupProfileNameByIDInCache(WideString& out, ProfileInfoByIDCache& cache, int64_t profileId)
{
    ProfileInfo profile;
    const int32_t state = LookupProfileByIDInCache(cache, profileId, profile);
    out = profile.alias;
    return state;
}

// Looks without asking: the cache is const and FindEntry makes no entry. A name that cannot be
// sent reads as kNotFetched here, where LookupProfileByNameInCache says kFailed.
int32_t PeekProfileByName(ProfileInfo& out, const ProfileInfoByNameCache& cache, const WideString& name)
{
    ClearProfile(out);
    if (!IsProfileNameSendable(name)) return CacheEntry::kNotFetched;
    return CopyIfValid<ProfileInfoByNameCache::Entry>(cache.FindEntry(ProfileNameKey(name)), out);
}

int32_t PeekProfileByID(const ProfileInfoByIDCache& cache, int64_t profileId, ProfileInfo& out)
{
    ClearProfile(out);
    return CopyIfValid<ProfileInfoByIDCache::Entry>(cache.FindEntry(profileId), out);
}

int32_t PeekProfileNameByID(WideString& out, const ProfileInfoByIDCache& cache, int64_t profileId)
{
    ProfileInfo profile;
    const int32_t state = PeekProfileByID(cache, profileId, profile);
    out = profile.alias;
    return state;
}

// Members without a valid entry are left out and not requested, so `out` may be shorter than
// `memberIds` and its positions need not match. For the IDs 4, 9 and 6 with 9 unknown, it holds
// the profiles of 4 and 6, in that order.
void GetMemberProfilesFromCache(const ProfileInfoByIDCache& cache, const NetworkArray<int64_t>& memberIds,
                                NetworkArray<ProfileInfo>& out)
{
    out.Clear();
    for (int64_t id : memberIds) {
        ProfileInfo profile;
        if (PeekProfileByID(cache, id, profile) == CacheEntry::kValid) out.PushBack(profile);
    }
}

namespace {

// Deletes the entry, or (while a fetch may hold it) clears and fails it.
template <typename Entry>
void DropProfileEntry(Cache& cache, int64_t key)
{
    // When the entry could not be deleted it is looked up again: either there is none, and nothing
    // is left to do, or it is emptied and marked failed, so that lookups stop returning the
    // deleted profile.
    if (cache.RemoveEntry(key)) return;
    CacheEntry* entry = cache.FindEntry(key);
    if (entry == nullptr) return;
    ClearProfile(static_cast<Entry*>(entry)->profile);
    cache.OnEntryFailed(entry);
}

} // namespace

// Forgets a deleted profile in both caches before the account service is told, so the service
// finds no valid copy there. The name must be passed in, because the name cache is keyed by its
// hash and the ID alone does not lead to that entry.
void OnAvatarDeleted(int64_t profileId, ProfileInfoByIDCache& cache, const WideString& profileName)
{
    DropProfileEntry<ProfileInfoByIDCache::Entry>(cache, profileId);
    if (ProfileInfoByNameCache* names = cache.GetNameCache()) {
        DropProfileEntry<ProfileInfoByNameCache::Entry>(*names, ProfileNameKey(profileName));
    }
    AccountManagementDeleteProfileEvent::Info deleted;
    // The record is filled here as a successful deletion would fill it. The account service may be
    // absent; the caches are cleaned up all the same.
    deleted.result = 0;
    deleted.profileName = profileName;
    if (WorldwideAccountService* account = cache.GetAccountService()) account->RemoveDeletedProfile(deleted);
}

void ProfileInfoByNameCache::UpdateEntry(const ProfileInfo& profile, Entry& entry)
{
    // An entry made by Update has had no name asked for yet. The alias fills the gap, so that a
    // later lookup has a name to compare with.
    if (entry.requestedName.IsEmpty()) entry.requestedName = profile.alias;
    StoreNewerProfile(*this, entry, profile);
}

// A profile without an alias has no name to form a key from and is ignored. A missing entry is
// made and then filled at once from the profile, so the record is usable without waiting for a
// reply.
void ProfileInfoByNameCache::Update(const ProfileInfo& profile)
{
    if (profile.alias.IsEmpty()) return;
    CacheEntry* entry = FindEntry(ProfileNameKey(profile.alias));
    if (entry == nullptr) entry = RequestEntry(ProfileNameKey(profile.alias));
    UpdateEntry(profile, static_cast<Entry&>(*entry));
}

void ProfileInfoByIDCache::Update(const ProfileInfo& profile)
{
    // -1 means no profile; without this check such records would all share one entry.
    if (profile.profileId == -1) return;
    CacheEntry* entry = FindEntry(profile.profileId);
    if (entry == nullptr) entry = RequestEntry(profile.profileId);
    StoreNewerProfile(*this, static_cast<Entry&>(*entry), profile);
}

// Both the ID and the alias are required up front, so an incomplete record changes neither cache.
// The name cache is optional and is reached through the ID cache.
void UpdateProfileCaches(ProfileInfoByIDCache& cache, const ProfileInfo& profile)
{
    if (profile.profileId == -1 || profile.alias.IsEmpty()) return;
    cache.Update(profile);
    if (ProfileInfoByNameCache* names = cache.GetNameCache()) names->Update(profile);
}

UserStatusCache::UserStatusCache() : ServiceCache(ServiceCacheTimes("UserStatusCache")) {}

OwningPtr<CacheEntry> UserStatusCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> UserStatusCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_account == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_account->CreateGetUserStatusJob(*this, std::move(keys));
}

void UserStatusCache::SetOffline(int64_t profileId, bool offline)
{
    CacheEntry* entry = FindEntry(profileId);
    if (entry == nullptr) entry = RequestEntry(profileId);
    // The value is set before OnEntryUpdated, so whatever the update triggers reads the new one.
    // PingCache::StorePing keeps the same order.
    static_cast<Entry*>(entry)->offline = offline;
    OnEntryUpdated(entry);
}

AchievementCache::AchievementCache() : ServiceCache(ServiceCacheTimes("AchievementCache")) {}

OwningPtr<CacheEntry> AchievementCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> AchievementCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_service == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_service->CreateGetAchievementsJob(*this, std::move(keys));
}

void AchievementCache::OnEntryUpdated(CacheEntry* entry)
{
    // The base update must come first: GetGrantedAchievements below gives an empty list for an
    // entry that still counts as not fetched.
    ServiceCache::OnEntryUpdated(entry);
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr) return;
    AchievementGetGrantedAchievementsEvent event;
    event.info.result = 0;
    event.info.profileId = entry->key;
    GetGrantedAchievements(entry->key, event.info.achievements);
    dispatcher->Dispatch(event);
}

bool AchievementCache::GetAvailableAchievements(NetworkArray<Achievement>& out, int64_t localProfileId)
{
    out.Clear();
    // While the version is -1 no definitions have been merged. The entry is requested for the sake
    // of its fetch alone, and the caller is expected to ask again later.
    if (m_newestVersion == -1) {
        GetEntry(localProfileId);
        return false;
    }
    out = m_achievements;
    return true;
}

// Joins the profile's grants with the shared definitions. A grant whose definition is not held is
// skipped, so the list may be shorter than the grants. False means not fetched yet; true with an
// empty list is a valid answer.
bool AchievementCache::GetGrantedAchievements(int64_t profileId, NetworkArray<Achievement>& out)
{
    out.Clear();
    const auto* entry = static_cast<const Entry*>(GetEntry(profileId));
    if (entry->state == CacheEntry::kNotFetched) return false;
    for (const AchievementGranted& grant : entry->granted) {
        Achievement achievement;
        if (!FindAchievementByID(grant.achievementID, achievement)) continue;
        // Set on a local copy: the shared definitions carry no profile's grant.
        achievement.granted = true;
        achievement.grantTime = grant.grantTime;
        out.PushBack(achievement);
    }
    return true;
}

// A repeated grant overwrites the held one with its ID, so no achievement is listed twice by this
// path. The entry's state is left alone and no event is posted.
void AchievementCache::AddGranted(int64_t profileId, const AchievementGranted& grant)
{
    auto* entry = static_cast<Entry*>(FindEntry(profileId));
    if (entry == nullptr) entry = static_cast<Entry*>(GetEntry(profileId));
    for (AchievementGranted& held : entry->granted) {
        if (held.achievementID == grant.achievementID) {
            held = grant;
            return;
        }
    }
    entry->granted.PushBack(grant);
}

bool AchievementCache::FindAchievementByID(int32_t achievementId, Achievement& out) const
{
    for (const Achievement& achievement : m_achievements) {
        if (achievement.achievementID == achievementId) {
            out = achievement;
            return true;
        }
    }
    return false;
}

// Applies a list of changes to the definitions by ID. With 1 and 2 held at version 10, the changes
// {2, version 11, removed} and {3, version 12} leave 1 and 3 at version 12. A removal counts
// toward the newest version too.
void AchievementCache::MergeAchievements(const NetworkArray<Achievement>& changes)
{
    int64_t newest = -1;
    for (const Achievement& change : changes) {
        if (change.version > newest) newest = change.version;
        // Searched anew for each change, because Erase and PushBack below may move the elements
        // that an earlier pointer referred to.
        Achievement* held = nullptr;
        for (Achievement& achievement : m_achievements) {
            if (achievement.achievementID == change.achievementID) {
                held = &achievement;
                break;
            }
        }
        if (change.removed != 0) {
            if (held != nullptr) m_achievements.Erase(held, held + 1);
        } else if (held != nullptr) {
            *held = change;
        } else {
            m_achievements.PushBack(change);
        }
    }
    // The version does not go back: an empty list or older changes leave it as it was.
    if (newest > m_newestVersion) m_newestVersion = newest;
}

RelationshipCache::RelationshipCache() : ServiceCache(ServiceCacheTimes("RelationshipCache")) {}

namespace {

// The stored form's profile part: the player's ID alone, no slot index.
void StripSlotProfiles(MatchAdvertisementInfo& advertisement)
{
    for (SlotInfo& slot : advertisement.slots) {
        // Clear() without ClearProfile's reset of the ID, since the stored form still has to say
        // who sits in the slot.
        slot.occupant.Clear();
        slot.slotIndex = -1;
    }
}

// The stored form of an advertisement (AdvertisementCache::Entry).
void StoreAdvertisement(NetworkArray<MatchAdvertisementInfo>& advertisements,
                        const MatchAdvertisementInfo& advertisement)
{
    MatchAdvertisementInfo* stored = nullptr;
    for (MatchAdvertisementInfo& held : advertisements) {
        if (held.matchId == advertisement.matchId) {
            // Replaced in place, so an updated advertisement keeps its position in the list.
            held = advertisement;
            stored = &held;
            break;
        }
    }
    if (stored == nullptr) {
        if (!advertisements.PushBack(advertisement)) return;
        // Taken after PushBack, which may have moved the array. If the append fails, nothing is
        // stored and the function has already returned.
        stored = &advertisements[advertisements.Count() - 1];
    }
    StripSlotProfiles(*stored);
}

void StoreReplied(NetworkArray<MatchAdvertisementInfo>& advertisements, NetworkArray<int64_t>& held,
                  NetworkArray<MatchAdvertisementInfo>& replied)
{
    // Rebuilds the list from a whole reply. With 5, 7 and 9 stored and a reply of 9, 8, 5 and a
    // second 8, the result is 5, 9 and the second 8: survivors keep their old order, new ones
    // follow in reply order, and 7 is gone. `held` gets the reply's IDs as sent: 9, 8, 5, 8.
    held.Clear();
    held.Reserve(replied.Count());
    // Each match ID's last advertisement in the reply, as adding them one by
    // one would leave it.
    std::unordered_map<int64_t, uint32_t> last;
    // The map finds each match in one step; searching the list for every advertisement would grow
    // with the square of the reply's size.
    last.reserve(replied.Count());
    for (uint32_t i = 0; i < replied.Count(); ++i) {
        held.PushBack(replied[i].matchId);
        last[replied[i].matchId] = i;
    }
    NetworkArray<MatchAdvertisementInfo> stored;
    stored.Reserve(replied.Count());
    // The ID is taken by value on purpose: the second loop passes the key inside the map, and that
    // key is destroyed by the erase at the end.
    auto take = [&](int64_t matchId) {
        const auto found = last.find(matchId);
        if (found == last.end()) return;
        MatchAdvertisementInfo* slot = stored.EmplaceBack();
        if (slot == nullptr) return;
        *slot = std::move(replied[found->second]);
        StripSlotProfiles(*slot);
        last.erase(found); // a match ID is stored once
    };
    // First pass: matches already stored, in their present order. Those missing from the reply
    // find nothing in the map and drop out.
    for (const MatchAdvertisementInfo& current : advertisements) take(current.matchId);
    for (uint32_t i = 0; i < replied.Count(); ++i) {
        const auto found = last.find(replied[i].matchId);
        if (found != last.end()) take(found->first);
    }
    advertisements = std::move(stored);
    // The records were moved out, so the caller gets an empty array back instead of hollow ones.
    replied.Clear();
}

void KeepAdvertisements(NetworkArray<MatchAdvertisementInfo>& advertisements, NetworkArray<int64_t>& held,
                        const NetworkArray<int64_t>& matchIds)
{
    // All the given IDs are recorded, even those without an advertisement. With 3, 4 and 6 stored
    // and the IDs 4 and 8 given, the record 4 remains and `held` is 4, 8.
    held = matchIds;
    NetworkArray<MatchAdvertisementInfo> kept;
    kept.Reserve(advertisements.Count());
    for (MatchAdvertisementInfo& advertisement : advertisements) {
        if (std::find(matchIds.begin(), matchIds.end(), advertisement.matchId) == matchIds.end()) continue;
        if (MatchAdvertisementInfo* moved = kept.EmplaceBack()) *moved = std::move(advertisement);
    }
    advertisements = std::move(kept);
}

bool AliasLess(const WideString& a, const WideString& b)
{
    // Orders by UTF-16 code units, with no regard to locale or case. This serves to bring filters
    // into one order, not to sort names for display.
    return std::u16string_view(a.c_str(), a.Length()) < std::u16string_view(b.c_str(), b.Length());
}

template <typename T, typename Less>
NetworkArray<T> SortedCopy(const NetworkArray<T>& values, Less less)
{
    // Sorts a copy, so the caller's array keeps its order.
    NetworkArray<T> sorted = values;
    std::sort(sorted.begin(), sorted.end(), less);
    return sorted;
}

} // namespace

void AdvertisementCache::Entry::AddAdvertisement(const MatchAdvertisementInfo& advertisement)
{
    StoreAdvertisement(advertisements, advertisement);
}

void AdvertisementCache::Entry::KeepOnly(const NetworkArray<int64_t>& ids)
{
    KeepAdvertisements(advertisements, matchIds, ids);
}

void AdvertisementCache::Entry::StoreReply(NetworkArray<MatchAdvertisementInfo>& replied)
{
    StoreReplied(advertisements, matchIds, replied);
}

AdvertisementCache::AdvertisementCache() : ServiceCache(ServiceCacheTimes("AdvertisementCache")) {}

OwningPtr<CacheEntry> AdvertisementCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> AdvertisementCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_service == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_service->CreateGetAdvertisementsAsync(std::move(keys));
}

void ObservableAdvertisementCache::Entry::AddAdvertisement(const MatchAdvertisementInfo& advertisement)
{
    StoreAdvertisement(advertisements, advertisement);
}

void ObservableAdvertisementCache::Entry::KeepOnly(const NetworkArray<int64_t>& ids)
{
    KeepAdvertisements(advertisements, matchIds, ids);
}

void ObservableAdvertisementCache::Entry::StoreReply(NetworkArray<MatchAdvertisementInfo>& replied)
{
    StoreReplied(advertisements, matchIds, replied);
}

ObservableAdvertisementCache::ObservableAdvertisementCache()
    : ServiceCache(ServiceCacheTimes("ObservableAdvertisementCache"))
{}

OwningPtr<CacheEntry> ObservableAdvertisementCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> ObservableAdvertisementCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_service == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_service->CreateGetObservableAdvertisementsAsync(std::move(keys));
}

void ObservableAdvertisementCache::SetProfileIdFilter(const NetworkArray<int64_t>& profileIds)
{
    // Stored sorted, because MatchesProfileIdFilter compares element by element.
    m_profileIds = SortedCopy(profileIds, std::less<int64_t>());
    // The held advertisements were found for the previous filter and would be wrong answers for
    // the new one. The key is fixed, so there is one profile filter at a time.
    static_cast<Entry*>(RequestEntry(kProfileFilterKey))->advertisements.Clear();
}

void ObservableAdvertisementCache::SetAliasFilter(const NetworkArray<WideString>& aliases)
{
    m_aliases = SortedCopy(aliases, AliasLess);
    // Same as for the profile filter, under a key of its own, so the two filters do not disturb
    // each other's results.
    static_cast<Entry*>(RequestEntry(kAliasFilterKey))->advertisements.Clear();
}

bool ObservableAdvertisementCache::MatchesProfileIdFilter(const NetworkArray<int64_t>& profileIds) const
{
    const NetworkArray<int64_t> sorted = SortedCopy(profileIds, std::less<int64_t>());
    // The order of the IDs does not matter, but their number does: for a filter of 2 and 9, the
    // list 9, 2 matches, while 2, 2, 9 does not. Passing both ends makes lists of different length
    // unequal instead of reading past the shorter.
    return std::equal(sorted.begin(), sorted.end(), m_profileIds.begin(), m_profileIds.end());
}

bool ObservableAdvertisementCache::MatchesAliasFilter(const NetworkArray<WideString>& aliases) const
{
    const NetworkArray<WideString> sorted = SortedCopy(aliases, AliasLess);
    return std::equal(sorted.begin(), sorted.end(), m_aliases.begin(), m_aliases.end());
}

PingCache::PingCache() : ServiceCache(ServiceCacheTimes("PingCache")) {}

OwningPtr<CacheEntry> PingCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> PingCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_service == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_service->CreatePingAsync(std::move(keys));
}

// Stores a ping measured elsewhere as if it had been fetched, making the entry when the profile
// has none.
void PingCache::StorePing(int64_t profileId, int16_t ping)
{
    CacheEntry* entry = FindEntry(profileId);
    if (entry == nullptr) entry = RequestEntry(profileId);
    static_cast<Entry*>(entry)->ping = ping;
    OnEntryUpdated(entry);
}

AutomatchMapCache::AutomatchMapCache() : ServiceCache(ServiceCacheTimes("AutomatchMapCache")) {}

OwningPtr<CacheEntry> AutomatchMapCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> AutomatchMapCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_service == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    // The service hands the job back through the parameter; if it sets none, the empty pointer is
    // returned.
    OwningPtr<AsyncJob> job;
    m_service->CreateMapFetchJob(job, std::move(keys));
    return job;
}

void AutomatchMapCache::OnEntryUpdated(CacheEntry* entry)
{
    const auto* maps = static_cast<const Entry*>(entry);
    // A reply can arrive and still carry a failure. Such an entry is only finished, through Cache
    // directly, and the function returns before the log line and the event, so listeners get maps
    // from successful replies alone.
    if (maps->info.result != 0) {
        Cache::OnEntryFinished(entry);
        return;
    }
    NetworkLog("GetAutomatchMaps: Got [%d] maps\n", static_cast<int32_t>(maps->info.maps.Count()));
    ServiceCache::OnEntryUpdated(entry);
    DispatchEntryRecord<AutomatchGetMapsEvent, Entry>(*this, entry);
}

} // namespace Corvex
