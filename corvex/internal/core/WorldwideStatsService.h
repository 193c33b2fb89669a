#pragma once
// Statistics reports: the one StatsInterface of the client. The game builds
// a match's report step by step (NetworkInterfaces.h gives the calling
// order); ending it posts it at once or keeps it under its match id until
// PostStoredStats posts it or DropStoredStats drops it.
//
// Posting serialises the report into its definitions and records blocks
// (StatsReport.h) and asks CreatePostStatsJob for the job that delivers
// them; the job goes to the manager's call driver. This service's own
// factory makes no job, so its posts fail (request ID -1) and nothing
// leaves the client: the manager holds a service derived from it that
// delivers the blocks (WorldwideStatsPostingService).
//
// Main thread only. A stored copy and the context share one report; its
// reference count changes with interlocked operations.
#include <atomic>
#include <cstdint>
#include <memory>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/StatsReport.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AsyncJobDriver;

// A shared reference to a report: the pointer and a reference block
// (count from 1). The report is deleted when the last reference goes.
class StatsReportRef {
public:
    StatsReportRef() = default;
    // Takes `report` (may be null) with count 1.
    explicit StatsReportRef(StatsReport* report);
    StatsReportRef(const StatsReportRef& other);
    StatsReportRef& operator=(const StatsReportRef& other);
    ~StatsReportRef() { Release(); }

    void Release();
    StatsReport* Get() const { return m_report; }
    StatsReport* operator->() const { return m_report; }
    explicit operator bool() const { return m_report != nullptr; }
    // The references held, 0 without a report.
    int32_t UseCount() const { return m_block != nullptr ? m_block->count.load() : 0; }

private:
    struct Block : NetworkMemoryPool {
        std::atomic<int32_t> count{1};
    };
    StatsReport* m_report = nullptr;
    Block* m_block = nullptr;
};

// One report in progress, or stored.
struct StatsReportInfo {
    static constexpr uint64_t kNoMatch = ~uint64_t(0);
    static constexpr int32_t kDefining = 0;
    static constexpr int32_t kRecording = 1;
    static constexpr int32_t kBegun = 2;

    // Back to: not stored, no match, begun, no report, no open record.
    void Reset();

    bool stored = false;
    uint64_t matchId = kNoMatch;
    int32_t state = kBegun;
    StatsReportRef report;
    StatsReport::Record* currentRecord = nullptr; // the record values go to
};

// The base of the jobs that deliver a report: copies of both blocks, the
// report's name and value. Run is the deliverer's.
class PostStatsAsync : public AsyncJob {
public:
    PostStatsAsync(const char* definitions, uint32_t definitionsLength, const char* records, uint32_t recordsLength,
                   const NarrowString& name, int32_t value);
    ~PostStatsAsync() override = default;

    const NetworkArray<char>& GetDefinitions() const { return m_definitions; }
    const NetworkArray<char>& GetRecords() const { return m_records; }
    const NarrowString& GetReportName() const { return m_name; }
    int32_t GetReportValue() const { return m_value; }

private:
    NetworkArray<char> m_definitions;
    NetworkArray<char> m_records;
    NarrowString m_name;
    int32_t m_value;
};

// "[%08x:%08x]": the high half of `id`, then the low half.
WideString FormatID64(uint64_t id);

class WorldwideStatsService : public StatsInterface, public NetworkMemoryPool {
public:
    WorldwideStatsService();
    ~WorldwideStatsService() override;
    WorldwideStatsService(const WorldwideStatsService&) = delete;
    WorldwideStatsService& operator=(const WorldwideStatsService&) = delete;

    int32_t GetServiceValue() override { return m_value; }
    bool BeginReport(uint64_t matchId) override;
    bool SetReportHeader(const char* name, int32_t value) override;
    int32_t AddTable(int32_t parentTable, const char* name) override;
    int32_t AddField(int32_t table, const char* name, int32_t type) override;
    bool EndDefinitions() override;
    bool BeginRecord(int32_t table) override;
    bool SetField(int32_t field, uint64_t value) override;
    bool SetField(int32_t field, int64_t value) override;
    bool SetField(int32_t field, const char* value) override;
    bool SetField(int32_t field, float value) override;
    bool SetField(int32_t field, uint32_t value) override;
    bool SetField(int32_t field, int32_t value) override;
    bool EndRecord() override;
    bool EndReport(bool store, int32_t* requestId) override;

    // The job that delivers a report's blocks (an empty block comes as null
    // with length 0); none from this service.
    virtual OwningPtr<PostStatsAsync> CreatePostStatsJob(const char* definitions, uint32_t definitionsLength,
                                                         const char* records, uint32_t recordsLength,
                                                         const StatsReport& report, int32_t value);

    // Posts the first report stored under `matchId` and removes it from the
    // store, posted or not; false for an unknown match (logged) or when no
    // job was made.
    bool PostStoredStats(uint64_t matchId);
    // Removes the first report stored under `matchId`, if any.
    void DropStoredStats(uint64_t matchId);

    // What the service holds, for its users' checks.
    const StatsReportInfo& GetContext() const;
    const NetworkArray<StatsReportInfo>& GetStoredReports() const;

protected:
    // The match id of the report being posted, for CreatePostStatsJob.
    uint64_t GetPostingMatchId() const { return m_postingMatchId; }

private:
    struct Store;

    // Serialises and hands the report to a job; the job's request ID, or -1.
    int32_t Post(const StatsReportInfo& info);
    // The report in `state`, or null.
    StatsReport* ReportIn(int32_t state) const;
    template <typename Value, typename Stored>
    bool SetTypedField(int32_t field, int32_t type, const Stored& value);
    bool RemoveStored(uint64_t matchId);

    int32_t m_value = 0;
    uint64_t m_postingMatchId = StatsReportInfo::kNoMatch;
    std::unique_ptr<Store> m_store;
};

} // namespace Corvex
