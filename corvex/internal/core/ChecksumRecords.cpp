/*
 * Reads and writes the checksum records in two forms, JSON and binary. The JSON side goes through
 * two helpers that open a scope or array, run the record's own field code and close it again, and
 * records nest by calling each other's methods inside that code. The binary side has no framing
 * around a record: the fields simply follow one another. The `full` flag is handed down through
 * each level, and without it the fields are skipped.
 */
#include "corvex/internal/core/ChecksumRecords.h"

#include "corvex/internal/core/ServerEnumeration.h"

namespace Corvex {

namespace {

// The JSON record pattern: null keeps the record; otherwise a scope whose
// fields (when the flag is set) are read by `readFields`. The scope is
// always unlinked again, so a failed read leaves the stream usable.
template <typename ReadFields>
bool ReadChecksumRecordJson(JsonStream::ReadStream& stream, bool full, ReadFields&& readFields)
{
    if (stream.ReadNull()) return true;
    JsonStream::ReadStream::Scope scope;
    const bool begun = stream.BeginScope(scope);
    // Without `full` the scope is opened and closed with no field read, and the record keeps its
    // values.
    const bool read = begun && (!full || readFields());
    // Runs even after a failed begin or a failed field. Returning early would leave the stream
    // pointing at `scope`, a local that is about to go away.
    const bool ended = stream.EndScope(scope);
    return read && ended;
}

template <typename WriteFields>
bool WriteChecksumRecordJson(bool full, JsonStream::WriteStream& stream, WriteFields&& writeFields)
{
    bool nested = true;
    // Nothing has been opened when this fails, so there is nothing to end. From here on the array
    // is closed on every path.
    if (!stream.BeginArray(nested)) return false;
    const bool written = !full || writeFields();
    const bool ended = stream.EndArray(nested);
    return written && ended;
}

// A field that is null keeps its value.
template <typename T, typename Reader>
bool ReadChecksumField(JsonStream::ReadStream& stream, T& field, Reader reader)
{
    // The null test comes first because it decides whether there is a number to read at all.
    // `reader` is a member function pointer, which lets one helper serve fields of different
    // widths.
    return stream.ReadNull() || (stream.*reader)(field);
}

} // namespace

bool ReadChecksumMessageTypeBinary(bool full, BinaryStream::ReadStream& stream, int32_t& kind)
{
    return ReadEnumerationBinary(kChecksumMessageTypeRange, full, stream, kind);
}

bool WriteChecksumMessageTypeBinary(bool full, int32_t kind, BinaryStream::WriteStream& stream)
{
    // No range is passed when writing, so kChecksumMessageTypeRange plays a part only in the
    // readers.
    return WriteEnumerationBinary(full, kind, stream);
}

bool ReadChecksumMessageTypeJson(JsonStream::ReadStream& stream, int32_t& kind, bool full)
{
    return ReadEnumerationJson(kChecksumMessageTypeRange, stream, kind, full);
}

bool WriteChecksumMessageTypeJson(bool full, int32_t kind, JsonStream::WriteStream& stream)
{
    return WriteEnumerationJson(full, kind, stream);
}

// ------------------------------------------------------------ ChecksumInfo

bool ChecksumInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadChecksumRecordJson(stream, full, [&] {
        // The two fields are independent: a null followed by 9 keeps `first` and sets `second` to
        // 9.
        return ReadChecksumField(stream, first, &JsonStream::ReadStream::ReadUInt32) &&
               ReadChecksumField(stream, second, &JsonStream::ReadStream::ReadUInt32);
    });
}

bool ChecksumInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteChecksumRecordJson(full, stream,
                                   [&] { return stream.WriteUInt32(first) && stream.WriteUInt32(second); });
}

bool ChecksumInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    // Without `full` this consumes nothing and succeeds. The bytes do not show which way they were
    // written, so reader and writer must agree on the flag.
    return !full || (stream.ReadUInt32(first) && stream.ReadUInt32(second));
}

bool ChecksumInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (stream.WriteUInt32(first) && stream.WriteUInt32(second));
}

// -------------------------------------------------------- CheckSumPeerInfo

bool CheckSumPeerInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadChecksumRecordJson(stream, full, [&] {
        // The checksum is a nested record with its own scope, so a null in its place keeps both of
        // its numbers.
        return ReadChecksumField(stream, peer, &JsonStream::ReadStream::ReadUInt8) && checksum.ReadJson(stream, full);
    });
}

bool CheckSumPeerInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteChecksumRecordJson(full, stream,
                                   [&] { return stream.WriteUInt8(peer) && checksum.WriteJson(full, stream); });
}

bool CheckSumPeerInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    // The order must mirror WriteBinary: peer first, then the two checksum numbers.
    return !full || (stream.ReadUInt8(peer) && checksum.ReadBinary(full, stream));
}

bool CheckSumPeerInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (stream.WriteUInt8(peer) && checksum.WriteBinary(full, stream));
}

// ------------------------------------------------------------ ChecksumList

bool ChecksumList::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadChecksumRecordJson(stream, full, [&] {
        if (!ReadChecksumField(stream, value, &JsonStream::ReadStream::ReadUInt32)) return false;
        // A null list keeps the entries already held, whereas an empty array clears them below.
        if (stream.ReadNull()) return true;
        // A nested array of entries; each one takes at least one character,
        // so the list cannot outgrow the text.
        JsonStream::ReadStream::Scope scope;
        // A scope that opened with neither kind of bracket is not a list and is refused, before
        // the old entries are cleared.
        bool read = stream.BeginScope(scope) && (scope.squareBracket || scope.brace);
        if (read) entries.Clear();
        while (read) {
            stream.SkipBlanks();
            const char next = stream.PeekChar();
            // Either closing bracket ends the loop, and so does the end of the text. EndScope then
            // judges whether the list was closed properly.
            if (stream.AtEnd() || next == ']' || next == '}') break;
            const uint32_t before = stream.GetPosition();
            // PushBack is tested first, so a failed append never leads to indexing a missing
            // element. The position test stops an entry that consumed nothing from repeating
            // forever. A null entry does move on, and adds a default record. When an entry fails,
            // it and those before it stay in the list.
            read = entries.PushBack(CheckSumPeerInfo()) && entries[entries.Count() - 1].ReadJson(stream, full) &&
                   stream.GetPosition() != before;
        }
        const bool ended = stream.EndScope(scope);
        return read && ended;
    });
}

bool ChecksumList::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteChecksumRecordJson(full, stream, [&] {
        if (!stream.WriteUInt32(value)) return false;
        bool nested = true;
        if (!stream.BeginArray(nested)) return false;
        bool written = true;
        for (const CheckSumPeerInfo& entry : entries) {
            // The first failed entry ends the loop, but the inner array is still closed below, and
            // the helper then closes the outer one.
            if (!(written = entry.WriteJson(full, stream))) break;
        }
        const bool ended = stream.EndArray(nested);
        return written && ended;
    });
}

bool ChecksumList::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    if (!full) return true;
    // `value` precedes the array, as in WriteBinary. ReadArray is told the binary size of one
    // entry and calls the lambda to fill each element.
    return stream.ReadUInt32(value) &&
           stream.ReadArray(entries, CheckSumPeerInfo::kBinarySize,
                            [&](CheckSumPeerInfo& entry) { return entry.ReadBinary(full, stream); });
}

bool ChecksumList::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    if (!full) return true;
    // The lambda captures `full`, which is known to be true here, so each entry writes all its
    // fields.
    return stream.WriteUInt32(value) &&
           stream.WriteArray(entries, [&](const CheckSumPeerInfo& entry) { return entry.WriteBinary(full, stream); });
}

} // namespace Corvex
