#pragma once
// Automatch polling and its maps; runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include <cstdint>
#include <utility>
#include <vector>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OnlineRecords.h"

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

    // (least forms used by joining)
    // Polling and the automatch games come with the service; until then it
    // never polls and each finished join is only kept (match ID, success).
    bool IsPolling() const { return polling; }
    void OnJoinComplete(const MatchAdvertisementInfo& advertisement, bool success)
    {
        joinsCompleted.emplace_back(advertisement.matchId, success);
    }
    bool polling = false;
    std::vector<std::pair<int64_t, bool>> joinsCompleted;

private:
    AsyncJobDriver& m_cacheDriver;
    int32_t m_resets = 0;
};

} // namespace Corvex
