/*
 * Writes a statistics report as two binary blocks and reads them back: the definitions, which are
 * fields and tables, and the records, a tree whose nodes each belong to a table. A record carries
 * table and field ids but no types, so the definitions must be in place before the records are
 * read. Reading checks counts against the bytes left before it sizes an array, and checks ids and
 * parents against the definitions. The report owns its top records and a record owns its values
 * and children, so deleting the top list frees the whole tree.
 */
#include "corvex/internal/core/StatsReport.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace {

// The fewest bytes each item of the blocks can take, so a count can be
// checked against the bytes left before anything is sized to it.
constexpr uint32_t kStatsFieldBytes = 4 + 4 + 1 + 4; // id, empty name, type, table
// An empty array still takes 2 bytes for its count, whereas the record lists below write a 32-bit
// count.
constexpr uint32_t kStatsTableBytes = 4 + 4 + 4 + 2; // id, empty name, parent, no field ids
constexpr uint32_t kStatsValueBytes = 4 + 4;         // field id, the smallest value
constexpr uint32_t kStatsRecordBytes = 4 + 4 + 4;    // table, no values, no children

// Gives false so that a failing check can log and return in one statement. A bad nested record
// logs once for itself and once more for each record above it, as the failure passes up.
bool StatsCorruptRecord()
{
    NetworkLog("StatsReport::Record::Read - corrupt stream");
    return false;
}

// The product is taken in 64 bits because a count of 0x40000000 times 12 bytes would wrap to 0 in
// 32 bits and pass. With length 100 and position 40, 60 bytes are left, so five records of 12
// bytes fit and six do not.
bool StatsCountFits(uint32_t count, uint32_t minBytes, uint32_t length, const BinaryStream::ReadStream& in)
{
    const uint32_t left = length > in.GetPosition() ? length - in.GetPosition() : 0;
    return uint64_t(count) * minBytes <= left;
}

NarrowString StatsFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The length returned by vsnprintf is that of the full text, even if the buffer cut it short, so a
// format used here must stay below 64 characters. The longest 64-bit integer takes 20. A
// formatting error gives an empty string.
NarrowString StatsFormatted(const char* format, ...)
{
    char text[64];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return NarrowString(text, length > 0 ? uint32_t(length) : 0);
}

// Null entries are left out of both the count and the output, so the two agree. Calls
// Record::Write, which calls back here for the children, so the tree is written depth first.
bool WriteStatsRecordList(const NetworkArray<StatsReport::Record*>& records, BinaryStream::WriteStream& out)
{
    uint32_t count = 0;
    for (const StatsReport::Record* record : records) count += record != nullptr ? 1 : 0;
    if (!out.WriteUInt32(count)) return false;
    for (const StatsReport::Record* record : records) {
        if (record != nullptr && !record->Write(out)) return false;
    }
    return true;
}

void DeleteStatsRecords(NetworkArray<StatsReport::Record*>& records)
{
    for (StatsReport::Record* record : records) delete record;
    records.Clear();
}

// Reads a record list whose records belong under `parent` (null at the top).
bool ReadStatsRecordList(const StatsReport& report, BinaryStream::ReadStream& in, uint32_t length, uint32_t depth,
                         StatsReport::Record* parent, NetworkArray<StatsReport::Record*>& records)
{
    uint32_t count = 0;
    if (!in.ReadUInt32(count) || !StatsCountFits(count, kStatsRecordBytes, length, in)) return false;
    // The limit applies only to a list that has records: a record at the deepest allowed level
    // still carries its empty child list, which must be accepted.
    if (count > 0 && depth >= StatsReport::kMaxRecordDepth) return false;
    // Filling with null first lets a list that fails halfway be deleted like a whole one.
    if (!records.Resize(count, nullptr)) return false;
    for (StatsReport::Record*& record : records) {
        record = new StatsReport::Record;
        // Must be set before Read, which compares the parent's table with the one the definitions
        // name.
        record->parent = parent;
        if (!record->Read(report, in, length, depth)) return false;
    }
    return true;
}

} // namespace

void StatsReport::TableDef::Clear()
{
    id = -1;
    name.Clear();
    parent = -1;
    fieldIds.Clear();
}

void StatsReport::FieldDef::Clear()
{
    id = -1;
    table = -1;
    name.Clear();
    type = kNoType;
}

NarrowString StatsReport::FieldValueInt::ToString() const
{
    return StatsFormatted("%" PRId32, value);
}
NarrowString StatsReport::FieldValueUnsignedInt::ToString() const
{
    return StatsFormatted("%" PRIu32, value);
}
NarrowString StatsReport::FieldValueFloat::ToString() const
{
    // Six significant digits: 1234567 becomes 1.23457e+06, so the text need not convert back to
    // the same float.
    return StatsFormatted("%g", double(value));
}
NarrowString StatsReport::FieldValueInt64::ToString() const
{
    return StatsFormatted("%" PRId64, value);
}
NarrowString StatsReport::FieldValueUnsignedInt64::ToString() const
{
    return StatsFormatted("%" PRIu64, value);
}

// The caller owns the result. A type outside the six cases gives null, which Record::Read treats
// as corrupt.
StatsReport::FieldValue* StatsReport::CreateValue(int32_t type, int32_t fieldId)
{
    switch (type) {
    case kInt: return new FieldValueInt(fieldId);
    case kUnsignedInt: return new FieldValueUnsignedInt(fieldId);
    case kFloat: return new FieldValueFloat(fieldId);
    case kString: return new FieldValueString(fieldId);
    case kInt64: return new FieldValueInt64(fieldId);
    case kUnsignedInt64: return new FieldValueUnsignedInt64(fieldId);
    default: return nullptr;
    }
}

StatsReport::Record::~Record()
{
    for (FieldValue* entry : values) delete entry;
    DeleteStatsRecords(children);
}

// Skips nulls because Record::Read searches the list while its later entries are still unfilled.
const StatsReport::FieldValue* StatsReport::Record::FindValue(int32_t fieldId) const
{
    for (const FieldValue* entry : values) {
        if (entry != nullptr && entry->fieldId == fieldId) return entry;
    }
    return nullptr;
}

bool StatsReport::Record::Write(BinaryStream::WriteStream& out) const
{
    uint32_t count = 0;
    for (const FieldValue* entry : values) count += entry != nullptr ? 1 : 0;
    if (!out.WriteInt32(table) || !out.WriteUInt32(count)) return false;
    for (const FieldValue* entry : values) {
        if (entry != nullptr && !(out.WriteInt32(entry->fieldId) && entry->Write(out))) return false;
    }
    return WriteStatsRecordList(children, out);
}

bool StatsReport::Record::Read(const StatsReport& report, BinaryStream::ReadStream& in, uint32_t length, uint32_t depth)
{
    uint32_t tableId = 0;
    uint32_t count = 0;
    if (!in.ReadUInt32(tableId)) return StatsCorruptRecord();
    table = int32_t(tableId);
    // The unsigned comparison also refuses negative ids: -1 arrives as 4294967295.
    if (tableId >= report.tables.Count()) return StatsCorruptRecord();
    const TableDef& def = report.tables[tableId];
    if (def.parent != (parent != nullptr ? parent->table : kTopLevel)) return StatsCorruptRecord();
    // Each value is a distinct field of this table, so the table's field
    // count bounds the values as well as the bytes left do.
    if (!in.ReadUInt32(count) || count > def.fieldIds.Count() || !StatsCountFits(count, kStatsValueBytes, length, in)) {
        return StatsCorruptRecord();
    }
    if (!values.Resize(count, nullptr)) return StatsCorruptRecord();
    for (FieldValue*& entry : values) {
        uint32_t fieldId = 0;
        if (!in.ReadUInt32(fieldId) || fieldId >= report.fields.Count()) return StatsCorruptRecord();
        const FieldDef& field = report.fields[fieldId];
        // The current entry is still null here, so a match can only be an earlier value with the
        // same field id.
        if (field.table != table || FindValue(int32_t(fieldId)) != nullptr) return StatsCorruptRecord();
        // Stored before it is read, so the record's destructor frees it if the read fails.
        entry = CreateValue(field.type, int32_t(fieldId));
        if (entry == nullptr || !entry->Read(in)) return StatsCorruptRecord();
    }
    if (!ReadStatsRecordList(report, in, length, depth + 1, this, children)) return StatsCorruptRecord();
    return true;
}

StatsReport::~StatsReport()
{
    DeleteStatsRecords(records);
}

void StatsReport::Clear()
{
    name.Clear();
    value = 0;
    fields.Clear();
    tables.Clear();
    DeleteStatsRecords(records);
}

bool StatsReport::WriteDefinitions(BinaryStream::WriteStream& out) const
{
    if (!out.WriteString(name) || !out.WriteInt32(value)) return false;
    const bool fieldsWritten = out.WriteArray(fields, [&out](const FieldDef& field) {
        if (!out.WriteInt32(field.id) || !out.WriteString(field.name)) return false;
        // The type travels as one byte; without this check 256 would be written as 0.
        if (field.type < 0 || field.type > 255) return false;
        return out.WriteUInt8(uint8_t(field.type)) && out.WriteInt32(field.table);
    });
    if (!fieldsWritten) return false;
    return out.WriteArray(tables, [&out](const TableDef& table) {
        return out.WriteInt32(table.id) && out.WriteString(table.name) && out.WriteInt32(table.parent) &&
               out.WriteArray(table.fieldIds, [&out](const uint32_t& id) { return out.WriteInt32(int32_t(id)); });
    });
}

bool StatsReport::WriteRecords(BinaryStream::WriteStream& out) const
{
    return WriteStatsRecordList(records, out);
}

// Checks only that the bytes can be read; CheckDefinitions judges the ids afterwards, once both
// arrays are complete.
bool StatsReport::ReadDefinitionsFrom(BinaryStream::ReadStream& in)
{
    uint32_t readValue = 0;
    if (!in.ReadString(name) || !in.ReadUInt32(readValue)) return false;
    value = int32_t(readValue);
    const bool fieldsRead = in.ReadArray(fields, kStatsFieldBytes, [&in](FieldDef& field) {
        uint32_t id = 0;
        uint8_t type = 0;
        uint32_t table = 0;
        if (!in.ReadUInt32(id) || !in.ReadString(field.name) || !in.ReadUInt8(type) || !in.ReadUInt32(table)) {
            return false;
        }
        field.id = int32_t(id);
        field.type = type;
        field.table = int32_t(table);
        return true;
    });
    if (!fieldsRead) return false;
    return in.ReadArray(tables, kStatsTableBytes, [&in](TableDef& table) {
        uint32_t id = 0;
        uint32_t parent = 0;
        if (!in.ReadUInt32(id) || !in.ReadString(table.name) || !in.ReadUInt32(parent)) return false;
        table.id = int32_t(id);
        table.parent = int32_t(parent);
        return in.ReadArray(table.fieldIds, 4, [&in](uint32_t& fieldId) { return in.ReadUInt32(fieldId); });
    });
}

// Only what the builder can make: ids equal to positions, a parent before
// its children, each field listed once, by its own table, in id order.
bool StatsReport::CheckDefinitions() const
{
    uint32_t listed = 0;
    for (uint32_t i = 0; i < fields.Count(); ++i) {
        if (fields[i].id != int32_t(i) || fields[i].table < 0 || uint32_t(fields[i].table) >= tables.Count()) {
            return false;
        }
    }
    for (uint32_t i = 0; i < tables.Count(); ++i) {
        const TableDef& table = tables[i];
        if (table.id != int32_t(i)) return false;
        // A parent at a lower position rules out cycles and a table that is its own parent.
        if (table.parent != kTopLevel && (table.parent < 0 || uint32_t(table.parent) >= i)) return false;
        for (uint32_t k = 0; k < table.fieldIds.Count(); ++k) {
            const uint32_t id = table.fieldIds[k];
            if (id >= fields.Count() || fields[id].table != int32_t(i)) return false;
            if (k > 0 && id <= table.fieldIds[k - 1]) return false;
        }
        listed += table.fieldIds.Count();
    }
    // No field can be counted twice, since ids rise within a table and belong to that table alone.
    // Equal totals therefore mean that none is missing: five fields with lists {0, 1, 3} and {2}
    // give 4 and fail.
    return listed == fields.Count();
}

bool StatsReport::ReadDefinitions(const char* bytes, uint32_t length)
{
    // Drops the old records too, since their ids refer to the definitions being replaced.
    Clear();
    NetworkArray<char> buffer;
    if (length > 0 && (bytes == nullptr || !buffer.Append(bytes, length))) return false;
    BinaryStream::ReadStream in(buffer);
    // A block with bytes after its tables is not one a writer made.
    if (!ReadDefinitionsFrom(in) || in.GetPosition() != length || !CheckDefinitions()) {
        NetworkLog("StatsReport::ReadDefinitions - corrupt stream");
        Clear();
        return false;
    }
    return true;
}

// Needs the definitions already read. An empty block means no records and succeeds, even with a
// null pointer. On failure the records are gone but the definitions stay.
bool StatsReport::ReadRecords(const char* bytes, uint32_t length)
{
    DeleteStatsRecords(records);
    if (length == 0) return true;
    if (bytes == nullptr) return false;
    NetworkArray<char> buffer;
    if (!buffer.Append(bytes, length)) return false;
    BinaryStream::ReadStream in(buffer);
    if (!ReadStatsRecordList(*this, in, length, 0, nullptr, records) || in.GetPosition() != length) {
        NetworkLog("StatsReport::ReadRecords - corrupt stream");
        DeleteStatsRecords(records);
        return false;
    }
    return true;
}

// The records are read only if the definitions were accepted. A failure in either block empties
// the whole report, so the caller never sees definitions without their records.
bool ReadStatsReport(const char* definitions, uint32_t definitionsLength, const char* records, uint32_t recordsLength,
                     StatsReport& report)
{
    if (report.ReadDefinitions(definitions, definitionsLength) && report.ReadRecords(records, recordsLength)) {
        return true;
    }
    report.Clear();
    return false;
}

} // namespace Corvex
