#pragma once
// The news, tips and online statistics service.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class AsyncJobDriver;

class WorldwideNewsService final : public NewsInterface, public NetworkMemoryPool {
public:
    // Its caches go on the cache driver, unowned.
    explicit WorldwideNewsService(AsyncJobDriver& cacheDriver) : m_cacheDriver(cacheDriver) {}
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }

private:
    AsyncJobDriver& m_cacheDriver;
};

} // namespace Corvex
