#pragma once
// Inventory items: each profile's item instances and locations, the item
// definitions and the categories, kept in three caches on the cache
// driver, and the local picture of the items that the replies and the
// notifications keep up to date.
//
// | cache               | valid  | failed | between fetches | fetch                                 |
// | ItemInstanceCache   | 300 s  | 60 s   | 3 s             | "/game/item/getInventoryByProfileIDs" |
// | ItemDefinitionCache | 300 s  | 60 s   | 3 s             | "/game/item/getItemDefinitionByIDs"   |
// | ItemCategoryCache   | 3000 s | 60 s   | 3 s             | "/game/item/getItemCategories"        |
//
// Every item that arrives from the server goes through ApplyItemUpdate:
// a copy is replaced only by a strictly greater version, so replies and
// notifications may come in any order. Inventory and item-update events
// wait in a queue until the definitions of their items are cached; the
// service's own Run (job "ItemInternal", once per DispatchEvents) delivers
// them, so a listener never sees an item without its definition.
//
// The offline item file keeps a server-signed copy of the platform user's
// items for play without the online service (OfflineItemFile.h): a save
// job signs and writes it a minute after the items change, the platform
// login reads it back.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/ItemEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/OfflineItemFile.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/TradeRecords.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideItemJobs.h"

namespace Corvex {

class AsyncJobDriver;
class EventDispatcher;
class WorldwideItemService;

// The job parts of the two multi-entry fetches: name, guard level and the
// applier of their reply (WorldwideGetMultiCacheEntryAsyncT.h).
class GetItemInstancesAsync : public CacheAsync {
public:
    static constexpr const char* kJobName = "GetItemInstancesAsync";
    static constexpr int32_t kGuardLevel = WorldwideCallContext::kGuardLogin;
    explicit GetItemInstancesAsync(WorldwideItemService& items);
    void Apply(CacheKeyMap& keys, const WWCallOutput_GetInventoryItems& reply);

private:
    WorldwideItemService& m_items;
};

class GetItemDefinitionsAsync : public CacheAsync {
public:
    static constexpr const char* kJobName = "GetItemDefinitionsAsync";
    static constexpr int32_t kGuardLevel = WorldwideCallContext::kGuardLogin;
    explicit GetItemDefinitionsAsync(WorldwideItemService& items);
    void Apply(CacheKeyMap& keys, const WWCallOutput_GetItemDefinitions& reply);

private:
    WorldwideItemService& m_items;
};

class WorldwideItemService final : public ItemInterface, public AsyncJob {
public:
    // Adds its caches to the cache driver (unowned): instances, then
    // definitions, then categories. Keeps the settings block's two item
    // values.
    WorldwideItemService(AsyncJobDriver& cacheDriver, const NetworkSettings& settings);
    ~WorldwideItemService() override;
    WorldwideItemService(const WorldwideItemService&) = delete;
    WorldwideItemService& operator=(const WorldwideItemService&) = delete;

    // ---- ItemInterface
    bool GetInventory(NetworkArray<ItemInstance>& items, NetworkArray<ItemLocation>& locations) override;
    // Signed in: false until the profile's inventory was fetched and its
    // event delivered; then the items whose definitions are cached, with
    // the definitions filled in. Signed out: the offline items.
    bool GetInventoryByProfileID(int64_t profileID, NetworkArray<ItemInstance>& items,
                                 NetworkArray<ItemLocation>& locations) override;
    // False while the definition is not fetched; a failed fetch answers
    // true with a cleared definition.
    bool GetItemDefinition(int32_t definitionID, ItemDefinition& out) override;
    bool GetItemCategories(NetworkArray<ItemCategory>& categories) override;
    bool GetItemInstance(int64_t instanceID, ItemInstance& out) override;
    void RequestInventory(int64_t profileID) override;
    bool GetAccountBalances(NetworkArray<AccountBalance>& balances) override;
    int32_t GetOfflineItemsStatus() override { return m_offlineStatus; }

    // ---- item operations (WorldwideItemService_Operations.cpp)
    // Signed out with valid offline items, MoveItem moves the offline copy
    // (checked first, then the file written again) and posts its event.
    int32_t MoveItem(int64_t itemID, int32_t toLocationID) override;
    int32_t MoveCharges(int64_t toItemID, int64_t fromItemID, int64_t charges, bool deletes) override;
    int32_t DetachItem(int64_t firstTag, int64_t itemID, int64_t charges, int32_t locationID,
                       int64_t secondTag) override;
    int32_t AttachItem(int64_t itemID, int64_t targetItemID) override;
    // Sales are sent one at a time in the order asked.
    int32_t SellItems(int64_t receiveSupplyInstanceID, const NetworkArray<int64_t>& itemIDs) override;
    int32_t RechargeItem(const NetworkArray<int64_t>& sourceItemIDs, int64_t targetItemID) override;
    int32_t GetItemDefinitionByCategory(int32_t minLevel, int32_t maxLevel, const NetworkArray<int32_t>& categoryIDs,
                                        int32_t sortField, int32_t descending) override;
    static const char16_t* SortFieldText(int32_t sortField);
    // A finished sale: sold items (status 0) leave the local inventory,
    // then the SellItemEvent is dispatched (result 1 without results).
    void ReportSales(int32_t jobId, const NetworkArray<SellItemResult>& sales);
    // Items are applied, then events dispatched, straight from the jobs.
    void DispatchItemEvent(Event& event);
    // The offline move's check that the stored signature still holds for
    // the offline items, and its re-write of the offline file; answered by
    // the offline item file code, replaceable for tests. Without a check
    // nothing is trusted: the move is refused (8).
    void SetOfflineSignatureCheck(std::function<bool(const OfflineItems&)> check)
    {
        m_offlineSignatureCheck = std::move(check);
    }
    void SetOfflineFileWriter(std::function<void(const OfflineItems&)> writer)
    {
        m_offlineFileWriter = std::move(writer);
    }

    // The offline items become the copy as the service signed it (an
    // accepted load, a finished save): offline moves are checked against
    // it and the file keeps it, with the moves made since after it.
    void AcceptOfflineItems(const OfflineItems& signedCopy);
    const NetworkArray<OfflineMove>& GetOfflineMoves() const { return m_offlineMoves; }

private:
    int32_t MoveOfflineItem(int64_t itemID, int32_t toLocationID);
    // The offline move's checks (results 2 to 7, 0 when it may be made);
    // `item` is the offline item of that ID or null.
    int32_t CheckOfflineMove(int64_t itemID, int32_t toLocationID, ItemInstance*& item);
    OfflineItems m_offlineSigned;
    NetworkArray<OfflineMove> m_offlineMoves;
    // Joins the newest open batch of that kind or starts one.
    template <typename RequestJob, typename WebJob, typename Request>
    int32_t AddToBatch(const char* jobName, const Request& request);
    std::function<bool(const OfflineItems&)> m_offlineSignatureCheck;
    std::function<void(const OfflineItems&)> m_offlineFileWriter;

public:
    // ---- the caches' fetch jobs (empty without keys)
    OwningPtr<AsyncJob> CreateGetInventoryJob(ItemInstanceCache& cache, OwningPtr<CacheKeyMap> keys);
    OwningPtr<AsyncJob> CreateGetItemDefinitionsJob(ItemDefinitionCache& cache, OwningPtr<CacheKeyMap> keys);
    OwningPtr<AsyncJob> CreateGetItemCategoriesJob(ItemCategoryCache& cache, OwningPtr<CacheKeyMap> keys);
    // The fetch jobs' appliers: each answered key leaves the map and its
    // entry is reported updated; keys the reply does not name stay.
    void ApplyInventoryReply(ItemInstanceCache& cache, CacheKeyMap& keys, const WWCallOutput_GetInventoryItems& reply);
    void ApplyItemDefinitionsReply(ItemDefinitionCache& cache, CacheKeyMap& keys,
                                   const WWCallOutput_GetItemDefinitions& reply);

    // ---- the local state
    // The one way in for an item from the server. False, and nothing
    // changed, when a copy of the same or a greater version is held or was
    // applied before.
    bool ApplyItemUpdate(const ItemInstance& item);
    // Drops the item from the cached inventories, else from the trades.
    void RemoveItem(int64_t instanceID);
    // Takes the first item of that ID out of the profile's cached
    // inventory; an uncached profile is left alone.
    void RemoveCachedItem(int64_t profileID, int64_t instanceID);
    // An inventory event for the profile waits for its definitions; a
    // waiting one for the same profile takes the new items instead.
    void QueueInventoryEvent(int64_t profileID, const NetworkArray<ItemInstance>& items,
                             const NetworkArray<ItemLocation>& locations);
    void FillItemDefinitions(NetworkArray<ItemInstance>& items);
    // True when every definition has settled (valid or failed); asking
    // queues the missing ones.
    bool AreItemDefinitionsCached(const NetworkArray<ItemInstance>& items);
    bool AreItemDefinitionsCached(const NetworkArray<int32_t>& definitionIDs);
    // Handed over by the social services; processed by Run once their
    // definitions are cached.
    void AddOfflineMessageAttachments(const OfflineMessage& message, const ItemTrade& trade,
                                      const NetworkArray<ItemInstance>& items,
                                      const NetworkArray<int32_t>& definitionIDs);
    void AddTradeItems(const ItemTrade& trade, const NetworkArray<ItemInstance>& items,
                       const NetworkArray<int32_t>& definitionIDs);

    // ---- account balances, by wide account name
    void SetAccountBalances(const WideString& accountName, const NetworkArray<AccountBalance>& balances);
    // Forgets the account's balances (the logout). The clears are counted.
    void ClearAccountBalances(const WideString& accountName);
    // A balance notification: replaces the stored balance of its kind and
    // dispatches an UpdateAccountBalanceEvent; nothing for an account
    // without stored balances.
    void UpdateAccountBalance(int64_t profileID, const AccountBalance& balance);

    // A server notification addressed to the item service (the name of
    // its envelope, the envelope's profile ID, the body's JSON text):
    // "ItemInstanceMessage" (an item, full form), "ItemTradeMessage" (a
    // trade with its items) and "AccountBalanceMessage" (one balance).
    // False for other names and for bodies that do not read.
    bool OnNotification(const NarrowString& name, int64_t profileID, const NarrowString& body);

    // Delivers the waiting events whose definitions are cached and takes
    // in the trades and attachments handed over. Never ends.
    bool Run() override;

    // Where the events go: the given dispatcher (for the caches as well),
    // else the network manager's.
    void SetEventDispatcher(EventDispatcher* dispatcher);

    ItemInstanceCache& GetInstanceCache() { return m_instanceCache; }
    ItemDefinitionCache& GetDefinitionCache() { return m_definitionCache; }
    ItemCategoryCache& GetCategoryCache() { return m_categoryCache; }
    NetworkArray<ItemTrade>& GetPendingTrades() { return m_pendingTrades; }
    const std::vector<std::shared_ptr<ItemEvent>>& GetWaitingEvents() const { return m_waitingEvents; }
    uint32_t GetInternalEventCount() const { return static_cast<uint32_t>(m_internalEvents.size()); }

    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }
    int32_t GetValueA() const { return m_valueA; }
    int32_t GetValueB() const { return m_valueB; }

    // The offline items of the current platform user (the last platform
    // login's), emptied by an account-name login.
    OfflineItems& GetOfflineItems() { return m_offlineItems; }
    uint32_t GetOfflineItemLoadCount() const { return m_offlineItemLoads; }
    uint32_t GetAccountBalanceClearCount() const { return m_balanceClears; }
    const WideString& GetLastClearedBalanceAccount() const { return m_lastClearedAccount; }
    // A profile was selected: its inventory is fetched again when it is
    // cached already (RequestInventory). The profile IDs are kept in the
    // order asked.
    void RefreshCachedInstances(int64_t profileId);
    const std::vector<int64_t>& GetRefreshRequests() const { return m_refreshRequests; }

private:
    EventDispatcher* Dispatcher() const;
    static AccountInterface* Account();
    bool OfflineItemsValid() const { return m_offlineItems.valid; }
    bool FindTradeItem(int64_t instanceID, ItemInstance& out) const;
    void RemoveTradeItem(int64_t tradeID, int64_t instanceID);
    void PutTradeItem(const ItemInstance& item);
    void RemoveTrades(int64_t tradeID);
    bool HasTrade(int64_t tradeID) const;
    // One waiting event: true when it leaves the queue.
    bool DeliverWaitingEvent(ItemEvent& event);
    bool ProcessInternalEvent(InternalItemEvent& event);

    ItemDefinitionCache m_definitionCache;
    ItemCategoryCache m_categoryCache;
    ItemInstanceCache m_instanceCache;
    NetworkArray<ItemTrade> m_pendingTrades;
    // The greatest version applied of every item seen, by instance ID, so
    // that a late older copy cannot bring back an item that moved on.
    std::map<int64_t, int64_t> m_latestVersions;
    std::vector<std::shared_ptr<ItemEvent>> m_waitingEvents;
    std::vector<std::shared_ptr<InternalItemEvent>> m_internalEvents;
    std::map<std::u16string, NetworkArray<AccountBalance>> m_accountBalances;
    OfflineItems m_offlineItems;
    int32_t m_offlineStatus = -1;
    AsyncJobDriver& m_cacheDriver;
    EventDispatcher* m_dispatcher = nullptr;
    int32_t m_valueA;
    int32_t m_valueB;
    uint32_t m_offlineItemLoads = 0;
    uint32_t m_balanceClears = 0;
    WideString m_lastClearedAccount;
    std::vector<int64_t> m_refreshRequests;

public:
    // ---- the offline item file (WorldwideItemService_Offline.cpp,
    // OfflineItemFile.h)
    // Reads the current platform user's file into the offline items and
    // sets the offline status (OfflineItemsStatus). Offline, the items
    // reach the listeners (the categories at once, the inventory under
    // profile ID -2 by Run); with the platform user's profile selected, the
    // moves recorded offline are sent (to location 0, then back) and
    // forgotten.
    void LoadOfflineItems();
    // Fills the offline items from the caches: false while the inventory or
    // the categories are not there.
    bool CaptureOfflineItems();
    // Starts a SaveOfflineItemsJob on the manager's call driver unless an
    // unfinished one is there, there is no save callback or the platform
    // user's profile is not selected.
    void StartSaveOfflineItems();
    // Whether the signature is the service key's over the signed text of a
    // record of that version (OfflineItemsKey::Verify).
    bool VerifyOfflineItemsSignature(int32_t version, const NarrowString& signature, const NarrowString& signedText);
    // The check of the record's stored signature for the current platform
    // user, and the file's re-write through the save callback (nothing
    // without one): what an offline move uses.
    bool CheckOfflineItemsSignature(const OfflineItems& items);
    void WriteOfflineItemsFile(const OfflineItems& items);
    // The host's file operations, instead of the settings block's.
    void SetOfflineItemFileCallbacks(OfflineItemSaveCallback save, OfflineItemLoadCallback load);
    // The given save callback, else the manager's settings'; empty: none.
    const OfflineItemSaveCallback& GetOfflineItemSaveCallback() const;
    // The service's public key as PEM text, instead of the file that the
    // option "-onlineItemKeyFile" names (read at each load otherwise).
    bool SetOfflineItemsPublicKey(const std::string& pem);
    // Where the load sends the moves recorded offline; MoveItem by default.
    void SetOfflineMoveSender(std::function<void(int64_t itemID, int32_t toLocationID)> sender)
    {
        m_offlineMoveSender = std::move(sender);
    }

private:
    const OfflineItemsKey& OfflineKey();
    const OfflineItemLoadCallback& GetOfflineItemLoadCallback() const;

    OfflineItemSaveCallback m_saveOfflineItems;
    OfflineItemLoadCallback m_loadOfflineItems;
    bool m_offlineCallbacksGiven = false;
    std::function<void(int64_t, int32_t)> m_offlineMoveSender;
    OfflineItemsKey m_offlineKey;
    bool m_offlineKeyGiven = false;
};

} // namespace Corvex
