#pragma once
// Friends, ignores and presence; runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class AsyncJobDriver;

class WorldwideRelationshipService final : public AsyncJob, public RelationshipInterface {
public:
    // Its caches go on the cache driver, unowned.
    explicit WorldwideRelationshipService(AsyncJobDriver& cacheDriver)
        : AsyncJob("RelationshipInternal"), m_cacheDriver(cacheDriver)
    {}
    // Long-lived: stays on the service driver until the manager goes.
    bool Run() override { return true; }
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }

private:
    AsyncJobDriver& m_cacheDriver;
};

} // namespace Corvex
