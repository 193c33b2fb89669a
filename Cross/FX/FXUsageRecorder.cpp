/*
 * Tallies, per effect type, the objects created and the seconds they were updated, in a map keyed
 * by the type's full name, and writes the tallies as CSV, turning the keys back into names through
 * the same dictionary.
 */
#include "Cross/FX/FXUsageRecorder.h"

#include "Engine/Util/Dictionary.h"
#include "Engine/Util/LogFile.h"

namespace {

// The full names' keys, for the program's life (records of several managers
// share them).
Dictionary& FullNames()
{
    static Dictionary names(true);
    return names;
}

uint32_t KeyOf(const FXManager::Object& object)
{
    // An object without a type is counted under key 0.
    const FXManager::Type* type = object.GetType();
    return type ? FullNames().GetKey(type->GetFullName().c_str()).value : 0;
}

} // namespace

void FXUsageRecorder::RecordCreation(const FXManager::Object& object)
{
    ++m_records[KeyOf(object)].numCreated;
}

void FXUsageRecorder::RecordUpdate(const FXManager::Object& object, float seconds)
{
    auto found = m_records.find(KeyOf(object));
    if (found == m_records.end()) return;
    found->second.totalUpdateTime += seconds;
    ++found->second.numUpdates;
}

std::string FXUsageRecorder::Dump() const
{
    const std::string name = LogFile::MakeFilename("fxdump", "csv");
    LogFile file;
    const bool open = file.CreateWithName(name.c_str(), true, false);
    file.puts("Name,NumCreated,TotalUpdateTime,AvgUpdateTime,NumUpdates");
    for (const auto& [key, record] : m_records) {
        const char* fullName = FullNames().GetString(Dictionary::Key(key));
        const double total = record.totalUpdateTime;
        // With 3 objects created, 120 updates and 6 seconds in total the average is 2.000, as the
        // divisor is the creations, not the updates.
        const double average = record.numCreated ? total / record.numCreated : 0.0;
        file.printf("%s,%d,%0.3f,%0.3f,%d", fullName ? fullName : "", record.numCreated, total, average,
                    record.numUpdates);
    }
    return open ? name : std::string();
}
