#pragma once
// Automatch polling and its maps; runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class AsyncJobDriver;

class WorldwideAutomatchService final : public AsyncJob, public AutomatchInterface {
public:
    // Its caches go on the cache driver, unowned.
    explicit WorldwideAutomatchService(AsyncJobDriver& cacheDriver)
        : AsyncJob("AutomatchInternal"), m_cacheDriver(cacheDriver)
    {}
    // Long-lived: stays on the service driver until the manager goes.
    bool Run() override { return true; }
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }

    // Stops polling and forgets the search (the profile was deselected).
    // The search comes with the service; until then only the resets are
    // counted.
    void Reset() { ++m_resets; }
    int32_t GetResetCount() const { return m_resets; }

private:
    AsyncJobDriver& m_cacheDriver;
    int32_t m_resets = 0;
};

} // namespace Corvex
