/*
 * Turns a notification body into stream data and back. The NotificationKind methods at the end
 * wrap the stream in a visitor and pass it to Kind::Fields, which calls the visitor once per field
 * in the kind's order; the field's C++ type picks the overload, and the overload picks the stream
 * call. The && chain in Fields stops at the first false, so fields before a failure are already
 * changed and the caller has to drop the message. A visitor holds only a reference to the stream,
 * which must outlive it.
 */
#pragma once
// The four walks over a message kind's Fields list (NotificationMessages.h):
// one visitor per form, with an overload for every field type the kinds
// use. Included only by the files that define the kinds' readers.
#include <cstdint>

#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/RecordForms.h"

namespace Corvex {
namespace Notifications {
namespace FieldWalk {

// JSON reading: every field may be null (it keeps its default).
struct JsonReader {
    JsonStream::ReadStream& s;

    // Hands the typed read to the stream's ReadField, which deals with a null; the overloads below
    // differ only in the read they pass.
    template <typename Read>
    bool Field(Read&& read)
    {
        return s.ReadField(read);
    }
    bool operator()(int32_t& v)
    {
        return Field([&] { return s.ReadInt32(v); });
    }
    bool operator()(int64_t& v)
    {
        return Field([&] { return s.ReadInt64(v); });
    }
    // Taken by value because AsUnsigned returns a temporary, which a T& overload cannot bind; the
    // reference inside still points at the message's field.
    bool operator()(Unsigned64 v)
    {
        return Field([&] { return s.ReadInt64(v.value); });
    }
    bool operator()(uint8_t& v)
    {
        return Field([&] { return s.ReadUInt8(v); });
    }
    bool operator()(float& v)
    {
        return Field([&] { return s.ReadFloat(v); });
    }
    bool operator()(NarrowString& v)
    {
        return Field([&] { return s.ReadString(v); });
    }
    bool operator()(WideString& v)
    {
        return Field([&] { return s.ReadWString(v); });
    }
    bool operator()(ProfileInfo& v)
    {
        return Field([&] { return v.ReadJson(s, true); });
    }
    bool operator()(WWAdvertisement& v)
    {
        return Field([&] { return v.ReadJson(s); });
    }
    bool operator()(NetworkArray<int64_t>& v)
    {
        return Field([&] { return s.ReadInt64Array(v); });
    }
    // A plain overload wins over a template on an equal match, so match stats go to the stream's
    // own reader and not to RecordForms.
    bool operator()(NetworkArray<MatchStats>& v)
    {
        return Field([&] { return s.ReadMatchStatsArray(v, true); });
    }
    // More specialized than the T& overload below, so arrays of records land here and single
    // records there.
    template <typename T>
    bool operator()(NetworkArray<T>& v)
    {
        return Field([&] { return RecordForms::ReadListJson(s, v, true); });
    }
    // The records with the (stream, full) reader.
    template <typename T>
    bool operator()(T& v)
    {
        return Field([&] { return v.ReadJson(s, true); });
    }
};

struct JsonWriter {
    JsonStream::WriteStream& s;

    bool operator()(const int32_t& v) { return s.WriteInt32(v); }
    bool operator()(const int64_t& v) { return s.WriteInt64(v); }
    // The cast keeps the 64 bits and changes only the decimal text: -1 is written as
    // 18446744073709551615.
    bool operator()(ConstUnsigned64 v) { return s.WriteUInt64(static_cast<uint64_t>(v.value)); }
    bool operator()(const uint8_t& v) { return s.WriteUInt8(v); }
    bool operator()(const float& v) { return s.WriteFloat(v); }
    bool operator()(const NarrowString& v) { return s.WriteString(v); }
    bool operator()(const WideString& v) { return s.WriteWString(v); }
    bool operator()(const ProfileInfo& v) { return v.WriteJson(true, s); }
    bool operator()(const WWAdvertisement& v) { return v.WriteJson(s); }
    bool operator()(const NetworkArray<int64_t>& v) { return s.WriteInt64Array(v); }
    bool operator()(const NetworkArray<MatchStats>& v) { return s.WriteMatchStatsArray(true, v); }
    template <typename T>
    bool operator()(const NetworkArray<T>& v)
    {
        return RecordForms::WriteListJson(true, s, v);
    }
    template <typename T>
    bool operator()(const T& v)
    {
        return v.WriteJson(true, s);
    }
};

struct BinaryReader {
    BinaryStream::ReadStream& s;

    bool operator()(int32_t& v) { return s.ReadInt32(v); }
    bool operator()(int64_t& v) { return s.ReadInt64(v); }
    // Signed and unsigned values have the same eight bytes in binary, so this reads like a plain
    // int64_t.
    bool operator()(Unsigned64 v) { return s.ReadInt64(v.value); }
    bool operator()(uint8_t& v) { return s.ReadUInt8(v); }
    bool operator()(float& v) { return s.ReadFloat(v); }
    bool operator()(NarrowString& v) { return s.ReadString(v); }
    bool operator()(WideString& v) { return s.ReadWString(v); }
    // ProfileInfo takes the stream first and the flag second, the reverse of the records the T&
    // overload serves, so it needs its own overload.
    bool operator()(ProfileInfo& v) { return v.ReadBinary(s, true); }
    // The advertisement record has no binary form.
    bool operator()(WWAdvertisement&) { return false; }
    bool operator()(NetworkArray<int64_t>& v) { return s.ReadInt64Array(v); }
    bool operator()(NetworkArray<MatchStats>& v) { return s.ReadMatchStatsArray(v, true); }
    bool operator()(NetworkArray<WWPresenceLocalizedTuple>& v)
    {
        return s.ReadArray(v, 4 + 2, [&](WWPresenceLocalizedTuple& e) { return ReadPresenceTupleBinary(s, e); });
    }
    // The second argument of ReadArray is the least size of one element: a pair takes an 8-byte
    // profile ID and a 4-byte race, 12 bytes.
    bool operator()(NetworkArray<RaceByProfileIDPair>& v)
    {
        return s.ReadArray(v, 8 + 4, [&](RaceByProfileIDPair& e) { return ReadRacePairBinary(s, e); });
    }
    // The size of a T is not known here, so the bound is the lowest useful one, 1 byte.
    template <typename T>
    bool operator()(NetworkArray<T>& v)
    {
        return s.ReadArray(v, 1, [&](T& e) { return e.ReadBinary(true, s); });
    }
    template <typename T>
    bool operator()(T& v)
    {
        return v.ReadBinary(true, s);
    }
};

struct BinaryWriter {
    BinaryStream::WriteStream& s;

    bool operator()(const int32_t& v) { return s.WriteInt32(v); }
    bool operator()(const int64_t& v) { return s.WriteInt64(v); }
    bool operator()(ConstUnsigned64 v) { return s.WriteInt64(v.value); }
    bool operator()(const uint8_t& v) { return s.WriteUInt8(v); }
    bool operator()(const float& v) { return s.WriteFloat(v); }
    bool operator()(const NarrowString& v) { return s.WriteString(v); }
    bool operator()(const WideString& v) { return s.WriteWString(v); }
    bool operator()(const ProfileInfo& v) { return v.WriteBinary(s, true); }
    // Ends the chain, so a kind that carries an advertisement, such as MatchHostedMessage, cannot
    // be written in binary.
    bool operator()(const WWAdvertisement&) { return false; }
    bool operator()(const NetworkArray<int64_t>& v) { return s.WriteInt64Array(v); }
    bool operator()(const NetworkArray<MatchStats>& v) { return s.WriteMatchStatsArray(v, true); }
    bool operator()(const NetworkArray<WWPresenceLocalizedTuple>& v)
    {
        return s.WriteArray(v, [&](const WWPresenceLocalizedTuple& e) { return WritePresenceTupleBinary(s, e); });
    }
    bool operator()(const NetworkArray<RaceByProfileIDPair>& v)
    {
        return s.WriteArray(v, [&](const RaceByProfileIDPair& e) { return WriteRacePairBinary(s, e); });
    }
    template <typename T>
    bool operator()(const NetworkArray<T>& v)
    {
        return s.WriteArray(v, [&](const T& e) { return e.WriteBinary(true, s); });
    }
    template <typename T>
    bool operator()(const T& v)
    {
        return v.WriteBinary(true, s);
    }
};

// True when the record's closing bracket is next: a body carries exactly
// its kind's fields, so a value beyond the last one fails it.
inline bool AtRecordClose(JsonStream::ReadStream& s)
{
    // Only blanks are consumed; the bracket is peeked at and left for the enclosing ReadRecord.
    // ExtensionMessage has two fields, so for [5,"x",7] the check runs after "x", finds no bracket
    // and the body fails.
    s.SkipBlanks();
    const char next = s.PeekChar();
    return next == ']' || next == '}';
}

} // namespace FieldWalk

// Not virtual: the caller must hold the concrete kind, since the base declares only the writers.
// The downcast is valid because each Kind derives from NotificationKind<Kind>.
template <typename Kind>
bool NotificationKind<Kind>::ReadJson(JsonStream::ReadStream& stream)
{
    FieldWalk::JsonReader reader{stream};
    return stream.ReadRecord(
        [&] { return Kind::Fields(reader, static_cast<Kind&>(*this)) && FieldWalk::AtRecordClose(stream); });
}

// Binary has no closing mark, so reading ends with the last field and whatever follows, such as
// the next envelope of a list, stays in the stream.
template <typename Kind>
bool NotificationKind<Kind>::ReadBinary(BinaryStream::ReadStream& stream)
{
    FieldWalk::BinaryReader reader{stream};
    return Kind::Fields(reader, static_cast<Kind&>(*this));
}

// The const cast lets Fields see const members, so AsUnsigned yields a ConstUnsigned64 and the
// writer's overloads fit.
template <typename Kind>
bool NotificationKind<Kind>::WriteJson(JsonStream::WriteStream& stream) const
{
    FieldWalk::JsonWriter writer{stream};
    return stream.WriteRecord(true, [&] { return Kind::Fields(writer, static_cast<const Kind&>(*this)); });
}

// Adds no kind name or length; a reader must learn the kind from elsewhere, which is what the
// envelope's name is for.
template <typename Kind>
bool NotificationKind<Kind>::WriteBinary(BinaryStream::WriteStream& stream) const
{
    FieldWalk::BinaryWriter writer{stream};
    return Kind::Fields(writer, static_cast<const Kind&>(*this));
}

} // namespace Notifications
} // namespace Corvex
