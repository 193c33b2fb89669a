#include "corvex/internal/core/StatsRecords.h"

#include "corvex/internal/core/ServerEnumeration.h"

namespace Corvex {

namespace {

// Runs one JSON record read: null leaves the record as it is; otherwise the
// fields are read inside one scope by `readFields(stream) -> bool`. The
// scope is always closed, so a failed read leaves the stream's nesting
// sound.
template <typename ReadFields>
bool ReadJsonRecord(JsonStream::ReadStream& stream, ReadFields&& readFields)
{
    if (stream.ReadNull()) return true;
    JsonStream::ReadStream::Scope scope;
    const uint32_t depth = stream.GetScopeDepth();
    if (!stream.BeginScope(scope)) {
        if (stream.GetScopeDepth() != depth) stream.EndScope(scope);
        return false;
    }
    const bool fieldsRead = readFields(stream);
    stream.EndScope(scope);
    return fieldsRead;
}

// One field of a JSON record: a null skips it (the field keeps its value).
template <typename ReadField>
bool ReadJsonField(JsonStream::ReadStream& stream, ReadField&& readField)
{
    return stream.ReadNull() || readField();
}

template <typename WriteFields>
bool WriteJsonRecord(bool full, JsonStream::WriteStream& stream, WriteFields&& writeFields)
{
    bool nested = true;
    if (!stream.BeginArray(nested)) return false;
    const bool written = !full || writeFields();
    return stream.EndArray(nested) && written;
}

// The record-array loop shared with the 64-bit array reader: "[" or "{",
// elements until the matching bracket or the end of the text.
template <typename T, typename ReadElement>
bool ReadJsonRecordArray(JsonStream::ReadStream& stream, NetworkArray<T>& elements, ReadElement&& readElement)
{
    elements.Clear();
    if (stream.AtEnd()) return false;
    bool square = false;
    bool brace = false;
    if (!stream.Expect('[', square)) return false;
    if (!square && (!stream.Expect('{', brace) || !brace)) return false;
    for (;;) {
        if (stream.AtEnd()) break;
        const char next = stream.PeekChar();
        if (next == ']' || next == '}') {
            if ((next == ']') != square) return false;
            stream.Advance(1);
            break;
        }
        const uint32_t start = stream.GetPosition();
        T element;
        if (!readElement(element)) return false;
        // An element that took no text would repeat forever.
        if (stream.GetPosition() == start) return false;
        if (!elements.PushBack(element)) return false;
    }
    stream.SkipSeparator();
    return true;
}

template <typename T, typename WriteElement>
bool WriteJsonRecordArray(JsonStream::WriteStream& stream, const NetworkArray<T>& elements, WriteElement&& writeElement)
{
    bool nested = true;
    if (!stream.BeginArray(nested)) return false;
    for (const T& element : elements) {
        if (!writeElement(element)) return false;
    }
    return stream.EndArray(nested);
}

} // namespace

// ---------------------------------------------------------------- StatGroup

void StatGroup::Reset()
{
    identifier = -1;
    wideText.Clear();
    narrowText.Clear();
    type = kUnknown;
    list.Clear();
}

bool StatGroup::ReadJson(JsonStream::ReadStream& stream)
{
    return ReadJsonRecord(stream, [this](JsonStream::ReadStream& in) {
        return ReadJsonField(in, [&] { return in.ReadInt64(identifier); }) &&
               ReadJsonField(in, [&] { return in.ReadWString(wideText); }) &&
               ReadJsonField(in, [&] { return in.ReadString(narrowText); }) &&
               ReadEnumerationJson(kStatGroupTypeRange, in, type) &&
               ReadJsonField(in, [&] { return in.ReadInt64Array(list); });
    });
}

bool StatGroup::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteJsonRecord(full, stream, [&] {
        return stream.WriteInt64(identifier) && stream.WriteWString(wideText) && stream.WriteString(narrowText) &&
               WriteEnumerationJson(full, type, stream) && stream.WriteInt64Array(list);
    });
}

bool StatGroup::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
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
    Reset();
}

void MatchStats::Reset()
{
    firstValue = -1;
    for (uint32_t i = 0; i + 1 < kValueCount; ++i) values[i] = -1;
    values[kValueCount - 1] = 0;
    name.Clear();
}

bool MatchStats::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadJsonRecord(stream, [this, full](JsonStream::ReadStream& in) {
        if (!full) return true;
        if (!ReadJsonField(in, [&] { return in.ReadInt64(firstValue); })) return false;
        for (int32_t& value : values) {
            if (!ReadJsonField(in, [&] { return in.ReadInt32(value); })) return false;
        }
        return ReadJsonField(in, [&] { return in.ReadString(name); });
    });
}

bool MatchStats::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteJsonRecord(full, stream, [&] {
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

bool ReadStatGroupArray(ReadStream& stream, NetworkArray<StatGroup>& groups)
{
    return ReadJsonRecordArray(stream, groups, [&](StatGroup& group) { return group.ReadJson(stream); });
}

bool ReadMatchStatsArray(ReadStream& stream, NetworkArray<MatchStats>& stats, bool full)
{
    return ReadJsonRecordArray(stream, stats, [&](MatchStats& record) { return record.ReadJson(stream, full); });
}

bool WriteStatGroupArray(bool full, WriteStream& stream, const NetworkArray<StatGroup>& groups)
{
    return WriteJsonRecordArray(stream, groups, [&](const StatGroup& group) { return group.WriteJson(full, stream); });
}

bool WriteMatchStatsArray(bool full, WriteStream& stream, const NetworkArray<MatchStats>& stats)
{
    return WriteJsonRecordArray(stream, stats,
                                [&](const MatchStats& record) { return record.WriteJson(full, stream); });
}

} // namespace JsonStream

namespace BinaryStream {

bool ReadStatGroupArray(ReadStream& stream, NetworkArray<StatGroup>& groups, bool full)
{
    return stream.ReadArray(groups, full ? kStatGroupMinBinarySize : 0,
                            [&](StatGroup& group) { return group.ReadBinary(full, stream); });
}

bool ReadMatchStatsArray(ReadStream& stream, NetworkArray<MatchStats>& stats, bool full)
{
    return stream.ReadArray(stats, full ? kMatchStatsMinBinarySize : 0,
                            [&](MatchStats& record) { return record.ReadBinary(full, stream); });
}

bool WriteStatGroupArray(WriteStream& stream, const NetworkArray<StatGroup>& groups, bool full)
{
    return stream.WriteArray(groups, [&](const StatGroup& group) { return group.WriteBinary(full, stream); });
}

bool WriteMatchStatsArray(WriteStream& stream, const NetworkArray<MatchStats>& stats, bool full)
{
    return stream.WriteArray(stats, [&](const MatchStats& record) { return record.WriteBinary(full, stream); });
}

} // namespace BinaryStream
} // namespace Corvex
