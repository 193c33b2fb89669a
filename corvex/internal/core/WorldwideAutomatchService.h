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

private:
    AsyncJobDriver& m_cacheDriver;
};

} // namespace Corvex
