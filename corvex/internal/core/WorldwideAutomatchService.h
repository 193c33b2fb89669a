#pragma once
// Automatch polling and its maps; runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include <cstdint>
#include <utility>
#include <vector>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/SlotReservationInfo.h"
#include "corvex/internal/core/String.h"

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

    // (least forms used by hosting)
    // The client setting that holds the password every automatch match
    // carries and every automatch join presents. It is configuration the
    // service hands all clients with the login, never built in, and it is
    // never logged.
    static constexpr const char* kAutomatchPasswordSetting = "CX_AutomatchPassword";
    // The password as the login brought it; empty without one.
    static WideString GetAutomatchPassword();
    // The host handler's least form: hosts the automatch match with the
    // configured password (job ID), or -1 with a log line when no password
    // was configured. The polling that decides to host comes with the
    // service.
    int32_t HostAutomatchMatch(const WideString& mapName, int64_t automatchPollId, int32_t matchType,
                               const NarrowString& options, const NetworkArray<SlotReservationInfo>& reservations,
                               const NetworkArray<SlotInfo>& initialSlots, int64_t automatchPartyId);
    // The host job's outcome; kept until the service acts on it.
    void OnHostComplete(bool success) { m_hostOutcomes.push_back(success); }
    const std::vector<bool>& GetHostOutcomes() const { return m_hostOutcomes; }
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
    // (least forms used by the party) A party match's game started; the
    // polling it would end comes with the service, until then each start
    // is only counted.
    void OnStartComplete() { ++startsCompleted; }
    int32_t startsCompleted = 0;

private:
    AsyncJobDriver& m_cacheDriver;
    int32_t m_resets = 0;
    std::vector<bool> m_hostOutcomes;
};

} // namespace Corvex
