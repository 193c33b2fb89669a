/*
 * Reads single reply fields for the result records. Most readers wrap one typed stream read in
 * ReadField, which deals with the field's place in the reply and with null. The result reader
 * handles null itself and adds the range check.
 */
#include "corvex/internal/core/ReplyRecords.h"

namespace Corvex {
namespace ReplyForms {

bool ReadResult(JsonStream::ReadStream& stream, const EnumerationRange& range, int32_t& result)
{
    // Returning here skips the range check, so a null leaves the -1 that Reset stored.
    if (stream.ReadNull()) return true;
    int32_t value = 0;
    if (!stream.ReadInt32(value)) return false;
    // Assigned only after a successful read, so a malformed number leaves result unchanged. With
    // the range -1 to 2 and fallback 1, a received 7 is stored here and then replaced by 1.
    result = value;
    CheckEnumeration(range, result);
    return true;
}

bool ReadInt32(JsonStream::ReadStream& stream, int32_t& value)
{
    return stream.ReadField([&] { return stream.ReadInt32(value); });
}

bool ReadInt64(JsonStream::ReadStream& stream, int64_t& value)
{
    return stream.ReadField([&] { return stream.ReadInt64(value); });
}

bool ReadUInt64(JsonStream::ReadStream& stream, uint64_t& value)
{
    return stream.ReadField([&] { return stream.ReadUInt64(value); });
}

bool ReadBool(JsonStream::ReadStream& stream, bool& value)
{
    return stream.ReadField([&] { return stream.ReadBool(value); });
}

bool ReadString(JsonStream::ReadStream& stream, NarrowString& value)
{
    return stream.ReadField([&] { return stream.ReadString(value); });
}

bool ReadWString(JsonStream::ReadStream& stream, WideString& value)
{
    return stream.ReadField([&] { return stream.ReadWString(value); });
}

bool ReadWStringList(JsonStream::ReadStream& stream, NetworkArray<WideString>& values)
{
    // ReadField covers the list as one field; the inner lambda runs once per element.
    return stream.ReadField(
        [&] { return stream.ReadRecordArray(values, [&](WideString& value) { return stream.ReadWString(value); }); });
}

bool ReadInt64List(JsonStream::ReadStream& stream, NetworkArray<int64_t>& values)
{
    return stream.ReadField([&] { return stream.ReadInt64Array(values); });
}

} // namespace ReplyForms
} // namespace Corvex
