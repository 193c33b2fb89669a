/*
 * Resets the two statistics records, converts them to and from JSON and binary, and supplies the
 * stream members that do the same for arrays of them. An array member passes a callback to a
 * generic array routine, and the callback calls the record's own serialiser on the same stream.
 * Stream calls are chained with && or early returns, so the first failure ends the record and its
 * false goes back to the array routine. No field name is passed to the streams: the order of the
 * calls is the format. A field that is added or moved must therefore change in all four
 * serialisers of its record together.
 */
#include "corvex/internal/core/StatsRecords.h"

#include "corvex/internal/core/ServerEnumeration.h"

namespace Corvex {

// ---------------------------------------------------------------- StatGroup

void StatGroup::Reset()
{
    // These values repeat the member initialisers in the header. The two must agree, or a reused
    // record would differ from a new one.
    identifier = -1;
    wideText.Clear();
    narrowText.Clear();
    type = kUnknown;
    list.Clear();
}

bool StatGroup::ReadJson(JsonStream::ReadStream& stream)
{
    return stream.ReadRecord([&] {
        return stream.ReadField([&] { return stream.ReadInt64(identifier); }) &&
               stream.ReadField([&] { return stream.ReadWString(wideText); }) &&
               stream.ReadField([&] { return stream.ReadString(narrowText); }) &&
               ReadEnumerationJson(kStatGroupTypeRange, stream, type) &&
               stream.ReadField([&] { return stream.ReadInt64Array(list); });
    });
}

bool StatGroup::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    // The callback does not look at the flag; WriteRecord receives it and decides whether the
    // fields are written.
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt64(identifier) && stream.WriteWString(wideText) && stream.WriteString(narrowText) &&
               WriteEnumerationJson(full, type, stream) && stream.WriteInt64Array(list);
    });
}

bool StatGroup::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    // The fields keep what they held before, so a caller that reuses a record and wants defaults
    // has to call Reset first.
    if (!full) return true;
    return stream.ReadInt64(identifier) && stream.ReadWString(wideText) && stream.ReadString(narrowText) &&
           ReadEnumerationBinary(kStatGroupTypeRange, full, stream, type) && stream.ReadInt64Array(list);
}

bool StatGroup::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    if (!full) return true;
    return stream.WriteInt64(identifier) && stream.WriteWString(wideText) && stream.WriteString(narrowText) &&
           WriteEnumerationBinary(full, type, stream) && stream.WriteInt64Array(list);
}

// --------------------------------------------------------------- MatchStats

MatchStats::MatchStats()
{
    // The values array has no initialiser in the header, so without this call a new record would
    // hold indeterminate numbers.
    Reset();
}

void MatchStats::Reset()
{
    firstValue = -1;
    // The bound i + 1 < 9 stops the loop after index 7. The ninth value, at index 8, has its own
    // default and is set separately below.
    for (uint32_t i = 0; i + 1 < kValueCount; ++i) values[i] = -1;
    values[kValueCount - 1] = 0;
    name.Clear();
}

bool MatchStats::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        // Tested inside the callback rather than before ReadRecord, so the record itself is still
        // read from the stream when no fields are expected.
        if (!full) return true;
        if (!stream.ReadField([&] { return stream.ReadInt64(firstValue); })) return false;
        // Each value is a positional field of its own, not a nested array. With firstValue and
        // name, a full record has 1 + 9 + 1 = 11 fields.
        for (int32_t& value : values) {
            if (!stream.ReadField([&] { return stream.ReadInt32(value); })) return false;
        }
        return stream.ReadField([&] { return stream.ReadString(name); });
    });
}

bool MatchStats::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        if (!stream.WriteInt64(firstValue)) return false;
        for (const int32_t value : values) {
            if (!stream.WriteInt32(value)) return false;
        }
        return stream.WriteString(name);
    });
}

bool MatchStats::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    if (!full) return true;
    if (!stream.ReadInt64(firstValue)) return false;
    for (int32_t& value : values) {
        if (!stream.ReadInt32(value)) return false;
    }
    return stream.ReadString(name);
}

bool MatchStats::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    if (!full) return true;
    if (!stream.WriteInt64(firstValue)) return false;
    for (const int32_t value : values) {
        if (!stream.WriteInt32(value)) return false;
    }
    return stream.WriteString(name);
}

// ------------------------------------------------------------ record arrays

namespace JsonStream {

bool ReadStream::ReadStatGroupArray(NetworkArray<StatGroup>& groups)
{
    return ReadRecordArray(groups, [this](StatGroup& group) { return group.ReadJson(*this); });
}

bool ReadStream::ReadMatchStatsArray(NetworkArray<MatchStats>& stats, bool full)
{
    return ReadRecordArray(stats, [this, full](MatchStats& record) { return record.ReadJson(*this, full); });
}

bool WriteStream::WriteStatGroupArray(bool full, const NetworkArray<StatGroup>& groups)
{
    // The flag goes to the records alone, so it changes how an element is written and not whether
    // it is visited.
    return WriteRecordArray(groups, [this, full](const StatGroup& group) { return group.WriteJson(full, *this); });
}

bool WriteStream::WriteMatchStatsArray(bool full, const NetworkArray<MatchStats>& stats)
{
    return WriteRecordArray(stats, [this, full](const MatchStats& record) { return record.WriteJson(full, *this); });
}

} // namespace JsonStream

namespace BinaryStream {

bool ReadStream::ReadStatGroupArray(NetworkArray<StatGroup>& groups, bool full)
{
    // A full group takes at least 8 + 4 + 4 + 1 + 2 = 19 bytes, so a count of 100 needs 1,900
    // bytes or more. With the flag clear a record reads no bytes, and any other minimum than 0
    // would reject valid input.
    return ReadArray(groups, full ? kStatGroupMinBinarySize : 0,
                     [this, full](StatGroup& group) { return group.ReadBinary(full, *this); });
}

bool ReadStream::ReadMatchStatsArray(NetworkArray<MatchStats>& stats, bool full)
{
    // The full minimum here is 8 + 4 * 9 + 4 = 48 bytes. It depends on kValueCount and follows
    // when that changes.
    return ReadArray(stats, full ? kMatchStatsMinBinarySize : 0,
                     [this, full](MatchStats& record) { return record.ReadBinary(full, *this); });
}

bool WriteStream::WriteStatGroupArray(const NetworkArray<StatGroup>& groups, bool full)
{
    return WriteArray(groups, [this, full](const StatGroup& group) { return group.WriteBinary(full, *this); });
}

bool WriteStream::WriteMatchStatsArray(const NetworkArray<MatchStats>& stats, bool full)
{
    return WriteArray(stats, [this, full](const MatchStats& record) { return record.WriteBinary(full, *this); });
}

} // namespace BinaryStream
} // namespace Corvex
