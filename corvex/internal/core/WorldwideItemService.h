#pragma once
// Inventory items; runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include <vector>

#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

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
    std::vector<int64_t> m_refreshRequests;
};

} // namespace Corvex
