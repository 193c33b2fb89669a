#pragma once
// The job that has the offline items signed and written: it waits its
// delay (a minute, so that a burst of item changes makes one save; the
// shutdown sets it to 0), captures the items, sends their checksum to
// "/game/item/signItems" and, on result 0, writes its copy with the
// returned signature through the save callback. It counts as finished for
// StartSaveOfflineItems from the moment it took its copy, so a later change
// starts the next save.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/ItemEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/TradeRecords.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

class WorldwideItemService;

class SaveOfflineItemsJob final : public AsyncJob, public WorldwideAsyncJob {
public:
    static constexpr const char* kJobName = "SaveOfflineItemsJob";
    static constexpr uint32_t kDelayMs = 60000;
    static constexpr uint32_t kRetryMs = 125;

    // Captures the service's offline items once.
    SaveOfflineItemsJob(WorldwideItemService& items, OfflineItemSaveCallback save);
    ~SaveOfflineItemsJob() override = default;

    bool Run() override;
    // Start time = now, delay = `milliseconds`.
    void SetDelay(uint32_t milliseconds);

    const OfflineItems& GetCopy() const { return m_copy; }
    const NetworkArray<char>& GetWrittenBytes() const { return m_written; }

private:
    bool Wait();
    bool Finish(const SaveOfflineItemsEventInternal::Info& reply);

    WorldwideItemService& m_service;
    OfflineItems* m_items;
    OfflineItems m_copy;
    uint32_t m_startTime;
    uint32_t m_delay = kDelayMs;
    OfflineItemSaveCallback m_save;
    NetworkArray<char> m_written;
    SaveOfflineItemsEventInternal::Info m_reply;
    int32_t m_step = 0;
};

} // namespace Corvex
