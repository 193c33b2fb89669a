#pragma once
// The stats service the manager holds: WorldwideStatsService whose posts
// deliver the report to the server. Its job, WorldwidePostStatsAsync
// (guard level 3: a selected profile), posts "/game/stats/reportMatch" with,
// in order, "matchID" (unsigned decimal), "name" (UTF-8), "value" (signed
// decimal), "definitions" and "records" (each block in standard Base64
// with "=" padding); the call frame adds "sessionID". The reply is
// [result]; StatsPostReportEvent carries it once the reply is read (or the
// call failed, with result -1).
//
// Each block is at most 32 KiB before Base64, as the server takes it; a
// report past that bound makes no job (the post fails, request ID -1).
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideStatsService.h"

namespace Corvex {

// The server's answer to a report: 0 kept; 1 refused (no such match, or
// the profile did not play in it); 2 the blocks do not read; 3 this profile
// reported the match already; 4 the match is too old to report. Unknown
// values read as 1.
inline constexpr EnumerationRange kStatsPostReportEventResultRange{"StatsPostReportEvent::Result", -1, 4, 1};

// A report's delivery (statistics, category 8, code 6).
class StatsPostReportEvent final : public LeaderboardEvent {
public:
    enum Result : int32_t { kKept = 0, kRefused = 1, kUnreadable = 2, kAlreadyReported = 3, kTooOld = 4 };

    using Info = ResultOnlyInfo<kStatsPostReportEventResultRange>;

    StatsPostReportEvent() : LeaderboardEvent(EventCodes::StatsPostReportEvent) {}
    Info info;
};

class WorldwidePostStatsAsync final : public PostStatsAsync, public WorldwideAsyncJob {
public:
    using PostStatsAsync::operator new;
    using PostStatsAsync::operator delete;

    static constexpr const char* kPath = "/game/stats/reportMatch";

    WorldwidePostStatsAsync(uint64_t matchId, const char* definitions, uint32_t definitionsLength, const char* records,
                            uint32_t recordsLength, const NarrowString& name, int32_t value);

    // Step 0 sets the form and marks the call pending; step 1 waits for the
    // reply, dispatches the event and ends.
    bool Run() override;

    uint64_t GetMatchId() const { return m_matchId; }
    const StatsPostReportEvent& GetEvent() const { return m_event; }

private:
    uint64_t m_matchId;
    StatsPostReportEvent m_event;
    int32_t m_step = 0;
};

class WorldwideStatsPostingService final : public WorldwideStatsService {
public:
    // The most bytes a block may have before Base64.
    static constexpr uint32_t kMaxBlockBytes = 32 * 1024;

    OwningPtr<PostStatsAsync> CreatePostStatsJob(const char* definitions, uint32_t definitionsLength,
                                                 const char* records, uint32_t recordsLength, const StatsReport& report,
                                                 int32_t value) override;
};

} // namespace Corvex
