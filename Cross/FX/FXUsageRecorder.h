#pragma once
// Which effect types were used, how often, and how much effect time they
// were advanced: kept only when the manager was made with usage logging
// ("logfx"); FXManager::DumpStatistics writes it out.
//
// Records are keyed by the key of the type's full name (parents first,
// joined with '>', FXManager::Type::GetFullName) in one case-blind name
// dictionary kept for the program's life, so a particle p of a weather w is
// w>p, apart from a top-level p. The dump follows the keys' order.
//
// Dump file, one per call, "log:fxdumpN.csv" (LogFile::MakeFilename):
//   Name,NumCreated,TotalUpdateTime,AvgUpdateTime,NumUpdates
//   <full name>,%d,%0.3f,%0.3f,%d       (one line per type, key order)
// AvgUpdateTime is the total per created object. Times are effect seconds
// handed to updates, not processor time. Main thread only.
#include "Cross/FX/FXManager.h"

#include <cstdint>
#include <map>
#include <string>

class FXUsageRecorder {
public:
    struct Record {
        int32_t numCreated = 0;
        float totalUpdateTime = 0.0f;
        int32_t numUpdates = 0;
    };

    void RecordCreation(const FXManager::Object& object);
    // Counts only types whose creation was recorded.
    void RecordUpdate(const FXManager::Object& object, float seconds);
    // The file's name ("fxdump1.csv"...); "" when it could not be made.
    std::string Dump() const;

    const std::map<uint32_t, Record>& GetRecords() const { return m_records; }

private:
    std::map<uint32_t, Record> m_records;
};
