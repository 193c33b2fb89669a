#pragma once
// What the result records of the services' replies share. A reply is read
// as one positional array of its fields in order: the literal null in place
// of the whole reply reads nothing (true); a null field keeps its value
// (without a range check); a missing field fails the read, the fields read
// before it staying; the reply's own brackets are consumed when present.
// Records inside replies travel in full form.
//
// A reply's result is a server enumeration sent as a signed 32-bit number:
// a value outside the enumeration's known values becomes its fallback and is
// logged as "Enum changed on the server <name>"; the read goes on.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/RecordForms.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/String.h"

namespace Corvex {
namespace ReplyForms {

// One field of a reply each; a null keeps the field.
bool ReadResult(JsonStream::ReadStream& stream, const EnumerationRange& range, int32_t& result);
bool ReadInt32(JsonStream::ReadStream& stream, int32_t& value);
bool ReadInt64(JsonStream::ReadStream& stream, int64_t& value);
bool ReadUInt64(JsonStream::ReadStream& stream, uint64_t& value);
bool ReadBool(JsonStream::ReadStream& stream, bool& value);
bool ReadString(JsonStream::ReadStream& stream, NarrowString& value);
bool ReadWString(JsonStream::ReadStream& stream, WideString& value);
bool ReadWStringList(JsonStream::ReadStream& stream, NetworkArray<WideString>& values);
bool ReadInt64List(JsonStream::ReadStream& stream, NetworkArray<int64_t>& values);

// A record field, in full form.
template <typename T>
bool ReadRecord(JsonStream::ReadStream& stream, T& record)
{
    return stream.ReadField([&] { return record.ReadJson(stream, true); });
}

// A list of records, each in full form; the list is emptied first.
template <typename T>
bool ReadList(JsonStream::ReadStream& stream, NetworkArray<T>& records)
{
    return stream.ReadField([&] { return RecordForms::ReadListJson(stream, records, true); });
}

// The whole reply: `readFields() -> bool` reads the fields in order.
template <typename ReadFields>
bool ReadReply(JsonStream::ReadStream& stream, ReadFields&& readFields)
{
    return stream.ReadRecord(readFields);
}

} // namespace ReplyForms

// The result record of an event whose reply carries its result alone:
// "[" result "]".
template <const EnumerationRange& Range>
struct ResultOnlyInfo : ResultInfo {
    ResultOnlyInfo() { ResultOnlyInfo::Reset(); }
    // Both base values and the result -1.
    void Reset() override
    {
        ResultInfo::Reset();
        result = -1;
    }
    bool ReadJson(JsonStream::ReadStream& stream)
    {
        return ReplyForms::ReadReply(stream, [&] { return ReplyForms::ReadResult(stream, Range, result); });
    }

    int32_t result = -1;
};

} // namespace Corvex
