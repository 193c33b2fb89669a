#pragma once
// The common shape of the record serialisers of the social, account and
// leaderboard records: a record travels as its fields in a fixed order, in
// JSON as one positional array (null for the whole record or for a field
// keeps what the record holds), in binary as the fields back to back.
//
// These helpers hold that shape once; every record's own operations only
// list their fields. The field lambdas return false at the first field that
// fails and the record then holds what was read so far.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"

namespace Corvex {
namespace RecordForms {

// One JSON record: null leaves the record as it is; otherwise
// `readFields(stream) -> bool` reads the fields inside one scope, which is
// always closed again, so a failed read leaves the stream's nesting sound.
template <typename ReadFields>
bool ReadRecordJson(JsonStream::ReadStream& stream, ReadFields&& readFields)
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

// One field of a JSON record: null skips it (the field keeps its value).
template <typename ReadField>
bool ReadFieldJson(JsonStream::ReadStream& stream, ReadField&& readField)
{
    return stream.ReadNull() || readField();
}

// One JSON record as a nested array; with `full` clear it is written as [].
template <typename WriteFields>
bool WriteRecordJson(bool full, JsonStream::WriteStream& stream, WriteFields&& writeFields)
{
    bool nested = true;
    if (!stream.BeginArray(nested)) return false;
    const bool written = !full || writeFields();
    return stream.EndArray(nested) && written;
}

// A JSON list of records: "[" (or "{"), elements until the matching bracket
// or the end of the text. The target is emptied first and every element
// starts as a fresh default record; an element that consumes no text fails
// the read, so hostile text cannot make the list grow without end.
template <typename T, typename ReadElement>
bool ReadRecordArrayJson(JsonStream::ReadStream& stream, NetworkArray<T>& elements, ReadElement&& readElement)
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
        if (stream.GetPosition() == start) return false;
        if (!elements.PushBack(element)) return false;
    }
    stream.SkipSeparator();
    return true;
}

// A JSON list of records: a nested array holding each element's form.
template <typename T, typename WriteElement>
bool WriteRecordArrayJson(JsonStream::WriteStream& stream, const NetworkArray<T>& elements, WriteElement&& writeElement)
{
    bool nested = true;
    if (!stream.BeginArray(nested)) return false;
    for (const T& element : elements) {
        if (!writeElement(element)) return false;
    }
    return stream.EndArray(nested);
}

// The common record lists, read and written with each element's own
// operations (`ReadJson(stream, full)`, `WriteJson(full, stream)`,
// `ReadBinary(full, stream)`, `WriteBinary(full, stream)`).
template <typename T>
bool ReadListJson(JsonStream::ReadStream& stream, NetworkArray<T>& elements, bool full)
{
    return ReadRecordArrayJson(stream, elements, [&](T& element) { return element.ReadJson(stream, full); });
}

template <typename T>
bool WriteListJson(bool full, JsonStream::WriteStream& stream, const NetworkArray<T>& elements)
{
    return WriteRecordArrayJson(stream, elements, [&](const T& element) { return element.WriteJson(full, stream); });
}

// `minElementSize`: the fewest bytes one element's binary form takes with
// the given flag; the count is checked against the bytes left with it.
template <typename T>
bool ReadListBinary(BinaryStream::ReadStream& stream, NetworkArray<T>& elements, bool full, uint32_t minElementSize)
{
    return stream.ReadArray(elements, full ? minElementSize : 0,
                            [&](T& element) { return element.ReadBinary(full, stream); });
}

template <typename T>
bool WriteListBinary(BinaryStream::WriteStream& stream, const NetworkArray<T>& elements, bool full)
{
    return stream.WriteArray(elements, [&](const T& element) { return element.WriteBinary(full, stream); });
}

} // namespace RecordForms
} // namespace Corvex
