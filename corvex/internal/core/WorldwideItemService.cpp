/*
 * Answers inventory, definition, category and balance reads from local state, builds the jobs that
 * fill its three caches, and takes their replies back in. A multi-entry fetch job is handed the
 * waiting keys, and its Apply calls back into the service, which finds each answered record by
 * key, fills the cache entry and reports it through OnEntryUpdated. Inventory and category reads
 * use those entries while an account is logged in and the offline items otherwise. Inventory reads
 * also depend on the definition cache, since an item is returned just when its definition is
 * valid. Balances sit apart in a map by account name, and an account must be stored there by
 * SetAccountBalances before UpdateAccountBalance has any effect.
 */
#include "corvex/internal/core/WorldwideItemService.h"

#include <utility>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideGetMultiCacheEntryAsyncT.h"
#include "corvex/internal/core/WorldwideGetSingleCacheEventAsyncT.h"

namespace Corvex {

namespace {

// Builds the map key with an explicit length, so a name holding a zero character is not cut short
// at it. Storing, reading, clearing and updating balances must all use this conversion to meet the
// same entry.
std::u16string AccountKey(const WideString& name)
{
    return std::u16string(name.c_str(), name.Length());
}

} // namespace

// ---- fetch jobs

GetItemInstancesAsync::GetItemInstancesAsync(WorldwideItemService& items)
    : CacheAsync(kJobName, items.GetInstanceCache()), m_items(items)
{}

// The job holds the service by reference, so the service has to outlive it. Keys still in the map
// after this call are the ones the reply did not answer.
void GetItemInstancesAsync::Apply(CacheKeyMap& keys, const WWCallOutput_GetInventoryItems& reply)
{
    m_items.ApplyInventoryReply(m_items.GetInstanceCache(), keys, reply);
}

GetItemDefinitionsAsync::GetItemDefinitionsAsync(WorldwideItemService& items)
    : CacheAsync(kJobName, items.GetDefinitionCache()), m_items(items)
{}

void GetItemDefinitionsAsync::Apply(CacheKeyMap& keys, const WWCallOutput_GetItemDefinitions& reply)
{
    m_items.ApplyItemDefinitionsReply(m_items.GetDefinitionCache(), keys, reply);
}

using GetInventoryJob =
    WorldwideGetMultiCacheEntryAsyncT<GetItemInstancesAsync, ItemInstanceCache, WWCallOutput_GetInventoryItems>;
using GetItemDefinitionsJob =
    WorldwideGetMultiCacheEntryAsyncT<GetItemDefinitionsAsync, ItemDefinitionCache, WWCallOutput_GetItemDefinitions>;
using GetItemCategoriesJob =
    WorldwideGetSingleCacheEventAsyncT<ItemCategoryCache, WorldwideCallContext::kGuardConnection>;

// ---- life

WorldwideItemService::WorldwideItemService(AsyncJobDriver& cacheDriver, const NetworkSettings& settings)
    : AsyncJob("ItemInternal"), m_cacheDriver(cacheDriver), m_valueA(settings.itemValueA), m_valueB(settings.itemValueB)
{
    // The caches get their way back to this service before the driver learns of them, so a cache
    // that the driver runs can already ask for its fetch job.
    m_instanceCache.SetItemService(this);
    m_definitionCache.SetItemService(this);
    m_categoryCache.SetItemService(this);
    m_cacheDriver.AddJob(&m_instanceCache, false);
    m_cacheDriver.AddJob(&m_definitionCache, false);
    m_cacheDriver.AddJob(&m_categoryCache, false);
    // An offline move checks and re-writes the signed offline file.
    SetOfflineSignatureCheck([this](const OfflineItems& items) { return CheckOfflineItemsSignature(items); });
    // Both callbacks capture this, which stays correct because the service can be neither copied
    // nor assigned.
    SetOfflineFileWriter([this](const OfflineItems& items) { WriteOfflineItemsFile(items); });
}

WorldwideItemService::~WorldwideItemService()
{
    // The driver holds plain addresses of member caches, so they must be taken out before the
    // members are destroyed. The order is the reverse of the adding.
    m_cacheDriver.RemoveJob(&m_categoryCache);
    m_cacheDriver.RemoveJob(&m_definitionCache);
    m_cacheDriver.RemoveJob(&m_instanceCache);
}

void WorldwideItemService::SetEventDispatcher(EventDispatcher* dispatcher)
{
    // Null is accepted here and makes Dispatcher() fall back to the network manager's dispatcher.
    m_dispatcher = dispatcher;
    m_instanceCache.SetEventDispatcher(dispatcher);
    m_definitionCache.SetEventDispatcher(dispatcher);
    m_categoryCache.SetEventDispatcher(dispatcher);
}

EventDispatcher* WorldwideItemService::Dispatcher() const
{
    if (m_dispatcher != nullptr) return m_dispatcher;
    NetworkManager* manager = NetworkManager::Instance();
    return manager != nullptr ? &manager->GetEventDispatcher() : nullptr;
}

// Looked up again at each call and null while there is no network manager, so callers test the
// result before using it.
AccountInterface* WorldwideItemService::Account()
{
    NetworkManager* manager = NetworkManager::Instance();
    return manager != nullptr ? &manager->GetAccountInterface() : nullptr;
}

OwningPtr<AsyncJob> WorldwideItemService::CreateGetInventoryJob(ItemInstanceCache& cache, OwningPtr<CacheKeyMap> keys)
{
    (void)cache; // always our own: the job reports to it
    // A null map and an empty one are treated alike: no job, and so no request without IDs.
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new GetInventoryJob(std::move(keys), "/game/item/getInventoryByProfileIDs", "profileIDs",
                                                   GetServiceCallManager(), *this));
}

OwningPtr<AsyncJob> WorldwideItemService::CreateGetItemDefinitionsJob(ItemDefinitionCache& cache,
                                                                      OwningPtr<CacheKeyMap> keys)
{
    (void)cache;
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new GetItemDefinitionsJob(std::move(keys), "/game/item/getItemDefinitionByIDs",
                                                         "itemdefIDs", GetServiceCallManager(), *this));
}

OwningPtr<AsyncJob> WorldwideItemService::CreateGetItemCategoriesJob(ItemCategoryCache& cache,
                                                                     OwningPtr<CacheKeyMap> keys)
{
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    HttpURLBuilder request;
    request.SetPath("/game/item/getItemCategories");
    // Unlike the two multi-entry jobs, this one is given the cache itself and a request that names
    // no keys, because the categories are one list held under a single entry.
    return OwningPtr<AsyncJob>(new GetItemCategoriesJob(request, cache, std::move(keys)));
}

void WorldwideItemService::ApplyItemDefinitionsReply(ItemDefinitionCache& cache, CacheKeyMap& keys,
                                                     const WWCallOutput_GetItemDefinitions& reply)
{
    for (const ItemDefinition& definition : reply.definitions) {
        // The map is keyed by 64-bit IDs, so the 32-bit definition ID is widened first.
        // Definitions nobody asked for are skipped.
        const auto found = keys.find(static_cast<int64_t>(definition.definitionId));
        if (found == keys.end() || found->second == nullptr) continue;
        auto* entry = static_cast<ItemDefinitionCache::Entry*>(found->second);
        // Erasing drops the key but not the entry it points to, which is still filled below. A
        // second definition with the same ID in one reply then finds no key, so the first one
        // wins.
        keys.erase(found);
        entry->definition = definition;
        cache.OnEntryUpdated(entry);
    }
}

void WorldwideItemService::ApplyInventoryReply(ItemInstanceCache& cache, CacheKeyMap& keys,
                                               const WWCallOutput_GetInventoryItems& reply)
{
    for (const ItemsByProfileIDPair& pair : reply.items) {
        const auto found = keys.find(static_cast<int64_t>(pair.profileId));
        if (found == keys.end() || found->second == nullptr) continue;
        auto* entry = static_cast<ItemInstanceCache::Entry*>(found->second);
        keys.erase(found);
        // A notification may have brought a newer version while the fetch
        // was under way: the reply's older copy must not undo it. The newer
        // copy stays when this inventory holds it; otherwise the item has
        // left the inventory since, and the older copy is dropped.
        NetworkArray<ItemInstance> held = std::move(entry->items);
        // A moved-from array has no promised content, so it is cleared before the reply's items
        // are inserted. Items the reply does not name are thereby gone from the entry, even when
        // the old copy held them.
        entry->items.Clear();
        entry->locations.Clear();
        for (const ItemInstance& item : pair.items) {
            const auto latest = m_latestVersions.find(item.firstValue64);
            // An equal version is taken from the reply. With version 7 applied before, a reply at
            // 7 or 8 is inserted, while a reply at 5 goes to the search below.
            if (latest == m_latestVersions.end() || latest->second <= item.secondValue64) {
                ItemInstanceCache::InsertItem(*entry, item);
                continue;
            }
            // Example: the reply brings version 5 and the latest applied is 7. If the old
            // inventory holds the item at 7, that copy is inserted; if it does not hold the item,
            // nothing is inserted.
            for (const ItemInstance& kept : held) {
                if (kept.firstValue64 == item.firstValue64 && kept.secondValue64 > item.secondValue64) {
                    ItemInstanceCache::InsertItem(*entry, kept);
                    break;
                }
            }
        }
        // Locations come in a list separate from the items and are matched by profile ID; the
        // first match is used. Without one the entry keeps no locations but is still reported as
        // updated.
        const WWProfileIDItemLocationTuple* tuple = nullptr;
        for (const WWProfileIDItemLocationTuple& candidate : reply.locations) {
            if (candidate.profileID != pair.profileId) continue;
            tuple = &candidate;
            break;
        }
        if (tuple == nullptr) {
            NetworkLog("Profile %lld has no inventory information", static_cast<long long>(pair.profileId));
        } else {
            for (const ItemLocation& location : tuple->locations) {
                bool known = false;
                for (ItemLocation& kept : entry->locations) {
                    if (kept.locationID != location.locationID) continue;
                    // A location ID listed twice ends up as one record, the one with the greater
                    // version; on a tie the earlier record stays. Versions 3, 5, 4 for one ID
                    // leave 5.
                    if (location.version > kept.version) kept = location;
                    known = true;
                    break;
                }
                if (!known) entry->locations.PushBack(location);
            }
        }
        cache.OnEntryUpdated(entry);
    }
}

// ---- reads

bool WorldwideItemService::GetInventory(NetworkArray<ItemInstance>& items, NetworkArray<ItemLocation>& locations)
{
    AccountInterface* account = Account();
    LocalProfileInfo local;
    // Without a local profile the answer is false before the offline items are considered.
    if (account == nullptr || !account->GetLocalProfile(local)) return false;
    return GetInventoryByProfileID(local.profile.profileId, items, locations);
}

bool WorldwideItemService::GetInventoryByProfileID(int64_t profileID, NetworkArray<ItemInstance>& items,
                                                   NetworkArray<ItemLocation>& locations)
{
    AccountInterface* account = Account();
    if (account != nullptr && account->IsLoggedIn()) {
        auto* entry = static_cast<ItemInstanceCache::Entry*>(m_instanceCache.GetEntry(profileID));
        // Returning here leaves the caller's arrays untouched, as they are first written below.
        if (entry->state == CacheEntry::kNotFetched || entry->deliveredCount == 0) return false;
        items.Clear();
        // A failed fetch skips this block and still answers true, with an empty item list. A
        // caller can thus tell a settled failure from an inventory that is still awaited.
        if (entry->state == CacheEntry::kValid) {
            for (const ItemInstance& item : entry->items) {
                // Of three items whose definitions are valid, failed and not fetched, just the
                // first is returned. Asking with GetEntry also queues a missing definition, so a
                // later call can return more items.
                const CacheEntry* definition = m_definitionCache.GetEntry(item.definition.definitionId);
                if (definition->state == CacheEntry::kValid) items.PushBack(item);
            }
        }
        FillItemDefinitions(items);
        locations = entry->locations;
        return true;
    }
    // Signed out, the profile ID plays no part: there is one offline copy, that of the current
    // platform user.
    if (!OfflineItemsValid()) return false;
    items = m_offlineItems.instances;
    locations = m_offlineItems.locations;
    return true;
}

bool WorldwideItemService::GetItemDefinition(int32_t definitionID, ItemDefinition& out)
{
    const auto* entry = static_cast<const ItemDefinitionCache::Entry*>(m_definitionCache.GetEntry(definitionID));
    if (entry->state == CacheEntry::kNotFetched) return false;
    out = entry->definition; // a never-answered fetch left it cleared
    return true;
}

bool WorldwideItemService::GetItemCategories(NetworkArray<ItemCategory>& categories)
{
    // Cleared before any check, so a false answer leaves an empty list and not the caller's old
    // content.
    categories.Clear();
    AccountInterface* account = Account();
    if (account != nullptr && account->IsLoggedIn()) {
        // The whole category list lives under the fixed key 0.
        const auto* entry = static_cast<const ItemCategoryCache::Entry*>(m_categoryCache.GetEntry(0));
        // A failed fetch answers false here, unlike GetItemDefinition, which answers true with a
        // cleared value.
        if (entry->state != CacheEntry::kValid) return false;
        categories = entry->info.categories;
        return true;
    }
    if (!OfflineItemsValid()) return false;
    categories = m_offlineItems.categories;
    return true;
}

bool WorldwideItemService::GetItemInstance(int64_t instanceID, ItemInstance& out)
{
    AccountInterface* account = Account();
    if (account == nullptr || !account->HasSelectedProfile()) return false;
    ItemInstance found;
    // The item is searched for among the trades, not in the cached inventories.
    if (!FindTradeItem(instanceID, found)) return false;
    const CacheEntry* definition = m_definitionCache.GetEntry(found.definition.definitionId);
    if (definition->state == CacheEntry::kNotFetched) return false;
    // Three outcomes follow the definition's state: not fetched gives false, failed gives true
    // with a cleared item, and valid gives true with the trade's item.
    if (definition->state == CacheEntry::kFailed) {
        out.Clear();
    } else {
        out = found;
    }
    return true;
}

void WorldwideItemService::RequestInventory(int64_t profileID)
{
    AccountInterface* account = Account();
    if (account == nullptr || !account->HasSelectedProfile()) return;
    // Refreshes what is already cached: a profile without an entry is left alone, so this call
    // never starts its first fetch.
    if (m_instanceCache.FindEntry(profileID) == nullptr) return;
    m_instanceCache.RequestEntry(profileID);
}

void WorldwideItemService::RefreshCachedInstances(int64_t profileId)
{
    // Recorded before the request and whatever becomes of it, so the list also holds profiles that
    // were not cached. Repeated IDs are kept.
    m_refreshRequests.push_back(profileId);
    RequestInventory(profileId);
}

bool WorldwideItemService::GetAccountBalances(NetworkArray<AccountBalance>& balances)
{
    balances.Clear();
    AccountInterface* account = Account();
    AccountInfo info;
    if (account == nullptr || !account->GetAccountInfo(info) || !account->IsLoggedIn()) return false;
    const auto found = m_accountBalances.find(AccountKey(info.accountName));
    if (found == m_accountBalances.end()) return false;
    balances = found->second;
    return true;
}

void WorldwideItemService::FillItemDefinitions(NetworkArray<ItemInstance>& items)
{
    for (ItemInstance& item : items) {
        // Items whose definition is missing or not valid keep the definition they came with.
        // FindEntry may return null, hence the test before the state is read.
        const auto* entry =
            static_cast<const ItemDefinitionCache::Entry*>(m_definitionCache.FindEntry(item.definition.definitionId));
        if (entry != nullptr && entry->state == CacheEntry::kValid) item.definition = entry->definition;
    }
}

bool WorldwideItemService::AreItemDefinitionsCached(const NetworkArray<ItemInstance>& items)
{
    bool cached = true;
    for (const ItemInstance& item : items) {
        // The loop does not stop at the first missing definition, because each GetEntry call
        // queues its own. With three missing, one call queues all three; stopping early would
        // spread them over three rounds.
        if (m_definitionCache.GetEntry(item.definition.definitionId)->state == CacheEntry::kNotFetched) cached = false;
    }
    return cached;
}

bool WorldwideItemService::AreItemDefinitionsCached(const NetworkArray<int32_t>& definitionIDs)
{
    bool cached = true;
    for (const int32_t id : definitionIDs) {
        if (m_definitionCache.GetEntry(id)->state == CacheEntry::kNotFetched) cached = false;
    }
    return cached;
}

// ---- balances

void WorldwideItemService::SetAccountBalances(const WideString& accountName,
                                              const NetworkArray<AccountBalance>& balances)
{
    m_accountBalances[AccountKey(accountName)] = balances;
}

void WorldwideItemService::ClearAccountBalances(const WideString& accountName)
{
    m_accountBalances.erase(AccountKey(accountName));
    // Counts the calls, including those for an account that had no balances stored.
    ++m_balanceClears;
    m_lastClearedAccount = accountName;
}

void WorldwideItemService::UpdateAccountBalance(int64_t profileID, const AccountBalance& balance)
{
    AccountInterface* account = Account();
    AccountInfo info;
    if (account == nullptr || !account->GetAccountInfo(info)) return;
    // The account is the one the account interface currently reports; the profile ID does not
    // select it and is just passed on in the event.
    const auto found = m_accountBalances.find(AccountKey(info.accountName));
    if (found == m_accountBalances.end()) return;
    for (AccountBalance& held : found->second) {
        // A kind that is not stored yet is not added, but the event below is still dispatched with
        // it.
        if (held.kind != balance.kind) continue;
        held = balance;
        break;
    }
    EventDispatcher* dispatcher = Dispatcher();
    if (dispatcher == nullptr) return;
    UpdateAccountBalanceEvent event;
    event.info.result = 0;
    event.info.profileID = profileID;
    event.info.balance = balance;
    // The stored balance is already replaced at this point, so a listener that reads the balances
    // gets the new value.
    dispatcher->Dispatch(event);
}

} // namespace Corvex
