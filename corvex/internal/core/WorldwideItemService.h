#pragma once
// Inventory items; runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service. What the login jobs call is here in its least form:
// the offline item record (emptied after an account-name login), the load
// of the platform user's offline file (counted; the file itself comes with
// the service) and the account balances a logout clears.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/TradeRecords.h"

namespace Corvex {

class AsyncJobDriver;

class WorldwideItemService final : public AsyncJob, public ItemInterface {
public:
    // Keeps the settings block's two item values; its caches go on the
    // cache driver, unowned.
    WorldwideItemService(AsyncJobDriver& cacheDriver, const NetworkSettings& settings)
        : AsyncJob("ItemInternal"), m_cacheDriver(cacheDriver), m_valueA(settings.itemValueA),
          m_valueB(settings.itemValueB)
    {}
    // Long-lived: stays on the service driver until the manager goes.
    bool Run() override { return true; }
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }
    int32_t GetValueA() const { return m_valueA; }
    int32_t GetValueB() const { return m_valueB; }

    // The offline items of the current platform user (the last platform
    // login's), emptied by an account-name login.
    OfflineItems& GetOfflineItems() { return m_offlineItems; }
    // Reads the current Steam user's offline item file into the record.
    // For now it only counts the requests.
    void LoadOfflineItems() { ++m_offlineItemLoads; }
    uint32_t GetOfflineItemLoadCount() const { return m_offlineItemLoads; }
    // Forgets the balances of the account (keyed by its wide name). Nothing
    // sets balances yet; the clears are counted.
    void ClearAccountBalances(const WideString& accountName);
    uint32_t GetAccountBalanceClearCount() const { return m_balanceClears; }
    const WideString& GetLastClearedBalanceAccount() const { return m_lastClearedAccount; }
    // A profile was selected: its item instances are fetched again when
    // the item-instance cache holds them already. That cache comes with the
    // service; until then the request is only kept (the profile IDs in the
    // order asked).
    void RefreshCachedInstances(int64_t profileId) { m_refreshRequests.push_back(profileId); }
    const std::vector<int64_t>& GetRefreshRequests() const { return m_refreshRequests; }

private:
    AsyncJobDriver& m_cacheDriver;
    int32_t m_valueA;
    int32_t m_valueB;
    OfflineItems m_offlineItems;
    uint32_t m_offlineItemLoads = 0;
    std::map<std::u16string, int64_t> m_accountBalances;
    uint32_t m_balanceClears = 0;
    WideString m_lastClearedAccount;
    std::vector<int64_t> m_refreshRequests;
};

} // namespace Corvex
