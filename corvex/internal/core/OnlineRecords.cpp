/*
 * Converts the online records to and from a binary and a JSON form, and sets them back to their
 * default values. Each record lists its fields once, in a Layout; a read or write builds one of
 * four walkers around the stream, and the layout hands it the fields in order until one fails.
 * Small wrappers around a field tell the walker where the two forms differ. The flag `full` picks
 * the whole record or a short form and passes down into lists of records. Because both directions
 * share one list, reader and writer stay in step, and the order of that list is the format itself.
 */
#include "corvex/internal/core/OnlineRecords.h"

#include <tuple>
#include <type_traits>

namespace Corvex {

namespace {

// ---- values
//
// Both streams name their scalar and text operations alike; what differs
// (the signed 16-bit binary value, the lists of numbers) has its own
// overloads below.

template <typename T>
constexpr bool kAlwaysFalse = false;

// The branch is picked at compile time by the field's exact type, so a type that is not listed
// stops the build instead of being converted silently. Types that need other handling have plain
// overloads below, which win over this template when both fit.
template <typename Stream, typename T>
bool ReadValue(Stream& stream, T& value)
{
    if constexpr (std::is_same_v<T, int64_t>)
        return stream.ReadInt64(value);
    else if constexpr (std::is_same_v<T, int32_t>)
        return stream.ReadInt32(value);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return stream.ReadUInt32(value);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return stream.ReadUInt16(value);
    else if constexpr (std::is_same_v<T, uint8_t>)
        return stream.ReadUInt8(value);
    else if constexpr (std::is_same_v<T, bool>)
        return stream.ReadBool(value);
    else if constexpr (std::is_same_v<T, NarrowString>)
        return stream.ReadString(value);
    else if constexpr (std::is_same_v<T, WideString>)
        return stream.ReadWString(value);
    else
        static_assert(kAlwaysFalse<T>, "no reader for this field type");
}

// Taking `const T&` leaves T without const, so the type tests also hold for the fields of a const
// record. The list must match the one in ReadValue, or a type could be written and not read back.
template <typename Stream, typename T>
bool WriteValue(Stream& stream, const T& value)
{
    if constexpr (std::is_same_v<T, int64_t>)
        return stream.WriteInt64(value);
    else if constexpr (std::is_same_v<T, int32_t>)
        return stream.WriteInt32(value);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return stream.WriteUInt32(value);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return stream.WriteUInt16(value);
    else if constexpr (std::is_same_v<T, uint8_t>)
        return stream.WriteUInt8(value);
    else if constexpr (std::is_same_v<T, bool>)
        return stream.WriteBool(value);
    else if constexpr (std::is_same_v<T, NarrowString>)
        return stream.WriteString(value);
    else if constexpr (std::is_same_v<T, WideString>)
        return stream.WriteWString(value);
    else
        static_assert(kAlwaysFalse<T>, "no writer for this field type");
}

// Binary: a signed 16-bit value is its two bytes; lists are a 16-bit count
// and the elements.
bool ReadValue(BinaryStream::ReadStream& stream, int16_t& value)
{
    // The bits travel unsigned: -1 is written as 0xFFFF and the cast brings back -1. On a failed
    // read the value stays as it was.
    uint16_t bits = 0;
    if (!stream.ReadUInt16(bits)) return false;
    value = static_cast<int16_t>(bits);
    return true;
}
bool WriteValue(BinaryStream::WriteStream& stream, const int16_t& value)
{
    return stream.WriteUInt16(static_cast<uint16_t>(value));
}
bool ReadValue(BinaryStream::ReadStream& stream, NetworkArray<uint8_t>& bytes)
{
    // The second argument is the least number of bytes an element takes in the stream: one here,
    // four for the 32-bit list below.
    return stream.ReadArray(bytes, 1, [&stream](uint8_t& byte) { return stream.ReadUInt8(byte); });
}
bool WriteValue(BinaryStream::WriteStream& stream, const NetworkArray<uint8_t>& bytes)
{
    return stream.WriteArray(bytes, [&stream](const uint8_t& byte) { return stream.WriteUInt8(byte); });
}
bool ReadValue(BinaryStream::ReadStream& stream, NetworkArray<int32_t>& values)
{
    return stream.ReadArray(values, 4, [&stream](int32_t& value) { return stream.ReadInt32(value); });
}
bool WriteValue(BinaryStream::WriteStream& stream, const NetworkArray<int32_t>& values)
{
    return stream.WriteArray(values, [&stream](const int32_t& value) { return stream.WriteInt32(value); });
}

// JSON: a signed 16-bit value is a number in its range; lists are arrays.
bool ReadValue(JsonStream::ReadStream& stream, int16_t& value)
{
    return stream.ReadInt16(value);
}
bool WriteValue(JsonStream::WriteStream& stream, const int16_t& value)
{
    return stream.WriteInt16(value);
}
bool ReadValue(JsonStream::ReadStream& stream, NetworkArray<uint8_t>& bytes)
{
    return stream.ReadRecordArray(bytes, [&stream](uint8_t& byte) { return stream.ReadUInt8(byte); });
}
bool WriteValue(JsonStream::WriteStream& stream, const NetworkArray<uint8_t>& bytes)
{
    return stream.WriteRecordArray(bytes, [&stream](const uint8_t& byte) { return stream.WriteUInt8(byte); });
}
bool ReadValue(JsonStream::ReadStream& stream, NetworkArray<int32_t>& values)
{
    return stream.ReadRecordArray(values, [&stream](int32_t& value) { return stream.ReadInt32(value); });
}
bool WriteValue(JsonStream::WriteStream& stream, const NetworkArray<int32_t>& values)
{
    return stream.WriteRecordArray(values, [&stream](const int32_t& value) { return stream.WriteInt32(value); });
}
bool ReadValue(JsonStream::ReadStream& stream, NetworkArray<int64_t>& values)
{
    // Lists of 64-bit numbers have an overload only for reading JSON. A layout with such a field
    // builds with JsonReader alone; with another walker it would reach the static_assert of the
    // templates above.
    return stream.ReadInt64Array(values);
}

// ---- arrays of records, each element with its own operations

template <typename T>
bool ReadJsonArrayOf(JsonStream::ReadStream& stream, NetworkArray<T>& elements, bool full)
{
    // ReadField is applied here, around the whole list, which is why JsonReader calls this
    // function without wrapping it a second time.
    return stream.ReadField(
        [&] { return stream.ReadRecordArray(elements, [&](T& element) { return element.ReadJson(stream, full); }); });
}

// Note the order of arguments: WriteJson takes the form flag first, while ReadJson takes it last.
// The element type has to declare both in that way.
template <typename T>
bool WriteJsonArrayOf(JsonStream::WriteStream& stream, const NetworkArray<T>& elements, bool full)
{
    return stream.WriteRecordArray(elements, [&](const T& element) { return element.WriteJson(full, stream); });
}

// Calls ReadBinary with the flag first, as the macros near the end define it. ProfileInfo takes
// the stream first, so lists of profiles go through ReadProfileInfoArray instead.
template <typename T>
bool ReadBinaryArrayOf(BinaryStream::ReadStream& stream, NetworkArray<T>& elements, bool full)
{
    // Records with a short form of their own take that much even then.
    uint32_t minSize = full ? T::kMinBinarySize : 0;
    // Tests whether the type declares the constant at all, so records without a short form still
    // compile. Their minimum stays 0 when `full` is false, because such an element takes no bytes.
    if constexpr (requires { T::kShortBinarySize; }) {
        if (!full) minSize = T::kShortBinarySize;
    }
    return stream.ReadArray(elements, minSize, [&](T& element) { return element.ReadBinary(full, stream); });
}

// In the short form an element of a FullFormOnly record writes nothing, so a list of three of them
// is just its count.
template <typename T>
bool WriteBinaryArrayOf(BinaryStream::WriteStream& stream, const NetworkArray<T>& elements, bool full)
{
    return stream.WriteArray(elements, [&](const T& element) { return element.WriteBinary(full, stream); });
}

// ---- field kinds whose forms differ between binary and JSON

// A one-byte enumeration without a range of its own: one byte in binary
// (a write fails outside 0 to 255, a read takes the byte's value), a
// number in JSON.
template <typename Value>
struct ByteEnum {
    // A reference, as in the other wrappers here: a read through the wrapper lands in the record's
    // own field, and the wrapper must not outlive the call to Walk it is made in.
    Value& value;
};
// For a const record Value is deduced as const, so one layout serves both readers and writers. The
// same holds for the helpers below.
template <typename Value>
ByteEnum<Value> AsByte(Value& value)
{
    return {value};
}

// A server enumeration with its range (ServerEnumeration.h): a value the
// range does not know reads as its fallback, with a log line.
template <typename Value>
struct Enumerated {
    // Used by the two readers only; the writers pass on just the value.
    const EnumerationRange& range;
    Value& value;
};
template <typename Value>
Enumerated<Value> AsEnumeration(const EnumerationRange& range, Value& value)
{
    return {range, value};
}

// A record nested in its full form, whatever the outer record's form.
template <typename Record>
struct Whole {
    Record& record;
};
template <typename Record>
Whole<Record> AsWhole(Record& record)
{
    return {record};
}

// Fields that JSON keeps in a nested record of their own and binary
// writes in line.
template <typename... Fields>
struct Group {
    // The tuple holds references, and std::tie keeps them so, which lets a read through the group
    // fill the record's fields and not copies.
    std::tuple<Fields&...> fields;
};
template <typename... Fields>
Group<Fields...> AsGroup(Fields&... fields)
{
    return {std::tie(fields...)};
}

// The last field of a record, which a JSON record may end before (the
// field keeps its value).
template <typename Value>
struct OptionalLast {
    Value& value;
};
template <typename Value>
OptionalLast<Value> AsOptionalLast(Value& value)
{
    return {value};
}

// Tells lists whose elements have their own read and write operations from lists of plain numbers.
// A NetworkArray of SlotInfo is one; a NetworkArray of uint8_t is not and goes to the ReadValue
// and WriteValue overloads.
template <typename T>
struct IsRecordArray : std::false_type {};
template <typename T>
struct IsRecordArray<NetworkArray<T>> : std::is_class<T> {};
// The const is stripped because a writer sees the fields of a const record; without that, no list
// would be recognized when writing.
template <typename T>
constexpr bool kIsRecordArray = IsRecordArray<std::remove_const_t<T>>::value;

// ---- each record's layout, written once
//
// Layout<T>::Walk(walk, record) hands the record's fields in their order to
// one of the four walkers below (binary or JSON, reading or writing), which
// stops at the first field that fails. `record` is const for the writers.
// Walk is called for the full form only, unless the layout says the record
// has a short form of its own (kShortForm), in which case it asks
// `walk.full` itself.

template <typename T>
struct Layout;

// Base of the layouts without a short form. The record functions test the constant before they
// call Walk, so these layouts need not look at `walk.full`.
struct FullFormOnly {
    static constexpr bool kShortForm = false;
};

// Declared ahead because the two depend on each other: these functions build the walkers, and the
// walkers call them for a nested whole record.
template <typename T>
bool ReadBinaryRecord(BinaryStream::ReadStream& stream, T& record, bool full);
template <typename T>
bool WriteBinaryRecord(BinaryStream::WriteStream& stream, const T& record, bool full);
template <typename T>
bool ReadJsonRecord(JsonStream::ReadStream& stream, T& record, bool full);
template <typename T>
bool WriteJsonRecord(JsonStream::WriteStream& stream, const T& record, bool full);

// ---- the walkers
//
// What every walker does alike: the fields in order, stopping at the first
// that fails; by default a one-byte enumeration is its number, a group's
// fields stand in line and an optional last field is like any other. Each
// walker names what it does otherwise (`using` keeps these defaults).

template <typename Walker>
struct WalkerBase {
    // The fold over && runs from left to right and skips the rest after the first failure. Inside
    // the call each field has a name and so is an lvalue, which lets a temporary such as
    // AsByte(r.state) bind to the Value& parameters of Field.
    template <typename... Fields>
    bool operator()(Fields&&... fields)
    {
        return (Self().Field(fields) && ...);
    }
    // Serves the JSON walkers, since both binary walkers have their own. The inner value goes
    // through Field again, so in JsonReader it may be null like a plain field.
    template <typename Value>
    bool Field(ByteEnum<Value>& field)
    {
        return Self().Field(field.value);
    }
    // std::apply calls the walker with the group's fields as arguments, so they are handled as if
    // they stood directly in the layout. The JSON walkers replace this with a nested array.
    template <typename... Fields>
    bool Field(Group<Fields...>& group)
    {
        return std::apply(Self(), group.fields);
    }
    // JsonReader alone does otherwise. The binary form and the JSON writer therefore always carry
    // the optional fields.
    template <typename Value>
    bool Field(OptionalLast<Value>& field)
    {
        return Self().Field(field.value);
    }

private:
    // The cast is valid because each walker passes itself as the template argument. Going through
    // it makes the calls above see the walker's own Field overloads, and not just the defaults
    // here.
    Walker& Self() { return static_cast<Walker&>(*this); }
};

struct BinaryReader : WalkerBase<BinaryReader> {
    BinaryReader(BinaryStream::ReadStream& s, bool f) : stream(s), full(f) {}
    BinaryStream::ReadStream& stream;
    bool full;

    using WalkerBase::Field;
    // Takes the fields that come without a wrapper. A wrapped field also fits T&, but overload
    // resolution prefers the more specialized template for its wrapper. A new wrapper without an
    // overload would end up here and fail in ReadValue.
    template <typename T>
    bool Field(T& value)
    {
        if constexpr (kIsRecordArray<T>)
            return ReadBinaryArrayOf(stream, value, full);
        else
            return ReadValue(stream, value);
    }
    template <typename Value>
    bool Field(ByteEnum<Value>& field)
    {
        // Reads exactly one byte whatever the width of the field's type. The byte is unsigned, so
        // 200 comes back as 200 in a field wide enough to hold it.
        uint8_t byte = 0;
        if (!stream.ReadUInt8(byte)) return false;
        field.value = byte;
        return true;
    }
    template <typename Value>
    bool Field(Enumerated<Value>& field)
    {
        return ReadEnumerationBinary(field.range, full, stream, field.value);
    }
    template <typename Record>
    bool Field(Whole<Record>& field)
    {
        return ReadBinaryRecord(stream, field.record, true);
    }
};

struct BinaryWriter : WalkerBase<BinaryWriter> {
    BinaryWriter(BinaryStream::WriteStream& s, bool f) : stream(s), full(f) {}
    BinaryStream::WriteStream& stream;
    bool full;

    using WalkerBase::Field;
    // T is const here, as the record is const for writers; WriteValue takes its argument by const
    // reference, so the type it tests has no const left.
    template <typename T>
    bool Field(T& value)
    {
        if constexpr (kIsRecordArray<T>)
            return WriteBinaryArrayOf(stream, value, full);
        else
            return WriteValue(stream, value);
    }
    template <typename Value>
    bool Field(ByteEnum<Value>& field)
    {
        // The range is tested before the cast, because 256 would otherwise be written as 0 and
        // read back as a different value. A failure here ends the walk and so the write of the
        // whole record.
        return field.value >= 0 && field.value <= 255 && stream.WriteUInt8(static_cast<uint8_t>(field.value));
    }
    template <typename Value>
    bool Field(Enumerated<Value>& field)
    {
        return WriteEnumerationBinary(full, field.value, stream);
    }
    template <typename Record>
    bool Field(Whole<Record>& field)
    {
        return WriteBinaryRecord(stream, field.record, true);
    }
};

// Each field may be null (it keeps its value), except an enumeration and a
// group, whose readers take null themselves or refuse it.
struct JsonReader : WalkerBase<JsonReader> {
    JsonReader(JsonStream::ReadStream& s, bool f) : stream(s), full(f) {}
    JsonStream::ReadStream& stream;
    bool full;

    using WalkerBase::Field;
    // A plain field is wrapped in ReadField here, while a list of records gets the same wrapping
    // inside ReadJsonArrayOf.
    template <typename T>
    bool Field(T& value)
    {
        if constexpr (kIsRecordArray<T>)
            return ReadJsonArrayOf(stream, value, full);
        else
            return stream.ReadField([&] { return ReadValue(stream, value); });
    }
    template <typename Value>
    bool Field(Enumerated<Value>& field)
    {
        return ReadEnumerationJson(field.range, stream, field.value);
    }
    template <typename Record>
    bool Field(Whole<Record>& field)
    {
        return stream.ReadField([&] { return ReadJsonRecord(stream, field.record, true); });
    }
    template <typename... Fields>
    bool Field(Group<Fields...>& group)
    {
        // The walk continues inside the nested array with the same walker, so the group's fields
        // may be null one by one as well.
        return stream.ReadRecord([&] { return std::apply(*this, group.fields); });
    }
    template <typename Value>
    bool Field(OptionalLast<Value>& field)
    {
        // The end is tested first: when the array has closed, the field counts as read and is left
        // alone. An optional field that follows asks again, so a whole run of them can be missing.
        // A required field must not come after an optional one.
        return stream.AtOptionalEnd() || Field(field.value);
    }
};

struct JsonWriter : WalkerBase<JsonWriter> {
    JsonWriter(JsonStream::WriteStream& s, bool f) : stream(s), full(f) {}
    JsonStream::WriteStream& stream;
    bool full;

    using WalkerBase::Field;
    template <typename T>
    bool Field(T& value)
    {
        if constexpr (kIsRecordArray<T>)
            return WriteJsonArrayOf(stream, value, full);
        else
            return WriteValue(stream, value);
    }
    template <typename Value>
    bool Field(Enumerated<Value>& field)
    {
        return WriteEnumerationJson(full, field.value, stream);
    }
    template <typename Record>
    bool Field(Whole<Record>& field)
    {
        return WriteJsonRecord(stream, field.record, true);
    }
    template <typename... Fields>
    bool Field(Group<Fields...>& group)
    {
        // The flag is fixed to true because a group always has its fields, whatever form the outer
        // record takes.
        return stream.WriteRecord(true, [&] { return std::apply(*this, group.fields); });
    }
};

// ---- the four forms of a record

// Binary: the short form of a record without one is nothing.
template <typename T>
bool ReadBinaryRecord(BinaryStream::ReadStream& stream, T& record, bool full)
{
    // Succeeds without touching the stream or the record: a SlotInfo read in the short form
    // consumes no bytes and keeps its values.
    if (!full && !Layout<T>::kShortForm) return true;
    // Each record gets its own walker, so a nested record read whole does not change the form of
    // the record around it.
    BinaryReader walk{stream, full};
    return Layout<T>::Walk(walk, record);
}

template <typename T>
bool WriteBinaryRecord(BinaryStream::WriteStream& stream, const T& record, bool full)
{
    // Has to be the same condition as in ReadBinaryRecord. If one side skipped a record that the
    // other did not, each later field would be read from the wrong place.
    if (!full && !Layout<T>::kShortForm) return true;
    BinaryWriter walk{stream, full};
    return Layout<T>::Walk(walk, record);
}

// JSON: null keeps the whole record; the short form of a record without
// one is [] (a record with one always fills its array).
template <typename T>
bool ReadJsonRecord(JsonStream::ReadStream& stream, T& record, bool full)
{
    // The test for the form sits inside the call, so the record's brackets are consumed even when
    // no field is read between them.
    return stream.ReadRecord([&] {
        if (!full && !Layout<T>::kShortForm) return true;
        JsonReader walk{stream, full};
        return Layout<T>::Walk(walk, record);
    });
}

template <typename T>
bool WriteJsonRecord(JsonStream::WriteStream& stream, const T& record, bool full)
{
    // The first argument says whether the record has fields in this form: for ItemInstance in
    // both, for SlotInfo only when `full` is true.
    return stream.WriteRecord(full || Layout<T>::kShortForm, [&] {
        JsonWriter walk{stream, full};
        return Layout<T>::Walk(walk, record);
    });
}

// ---- the layouts
//
// Nested records get the form passed on, except the profiles, which always
// travel whole.

// The full form's fields, then the status, the one field of the short form.
template <>
struct Layout<ProfileInfo> {
    static constexpr bool kShortForm = true;
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // When `full` is false the || skips the first eight fields, so the short JSON form is
        // [status]. The status is optional in both forms: a JSON profile that ends before it still
        // reads and keeps the status it had.
        return (!walk.full || walk(r.version, r.profileId, r.alias, r.narrowText, r.wideText, r.secondWideText,
                                   r.value64, r.value32)) &&
               walk(AsOptionalLast(r.status));
    }
};

template <>
struct Layout<SlotInfo> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // Of the occupant only the profile ID travels. The slot index, the reservation fields,
        // `flag` and the trailing values are not in the list, so a read leaves them as they were;
        // Clear is what gives them a known value.
        return walk(r.occupant.profileId, r.value64, r.team, r.value32, r.rankCondition, r.byteValue, r.secondValue32,
                    r.firstValue16, r.lastValue16, r.value16, r.boolFlag, AsByte(r.state), r.blob);
    }
};

template <>
struct Layout<MatchAdvertisementInfo> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // The order here is not the order of the members in Reset and must not be aligned with it.
        // `listed` stays out of both forms.
        return walk(r.version, r.matchId, r.platformLobbyId, r.hostProfileId, r.connectionUrl, r.customData,
                    AsByte(r.sessionType), r.name, r.mapName, r.maxPlayers, r.options, r.passworded, AsByte(r.kind),
                    r.slots, AsByte(r.state));
    }
};

template <>
struct Layout<PlayerInfo> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // The group is where the forms part: JSON puts the three nested values and `bytes` into an
        // array of their own between unsignedValue and value64, while binary writes them straight
        // on. `slot` is not sent.
        return walk(AsWhole(r.profile), r.stationId, r.unsignedValue,
                    AsGroup(r.nestedValues[0], r.nestedValues[1], r.nestedValues[2], r.bytes), r.value64, r.value32);
    }
};

template <>
struct Layout<StationInfo> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // The players follow in the form of the station, which is always full here. narrowText,
        // the two flags and matchValue are not part of the form.
        return walk(r.stationId, r.wideText, r.players, r.value16);
    }
};

template <>
struct Layout<RemovePlayerInfo> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // byteValue is left out, so only Clear sets it among the functions here.
        return walk(r.narrowText, r.value64, AsWhole(r.profile), AsByte(r.enumeration), r.value32, r.secondNarrowText);
    }
};

template <>
struct Layout<MatchInfo> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // The password and automatchPollId stay out of the form; a read neither fills nor clears
        // them.
        return walk(AsWhole(r.advertisement), r.stations, r.changeNumber, r.arbitrated, r.matchType, r.visible,
                    r.removedPlayers);
    }
};

template <>
struct Layout<ChatChannel> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // `joined`, secondFlag and secondValue32 are not carried, so reading a channel over an
        // existing one keeps them.
        return walk(r.channelId, r.name, r.value32, r.narrowText, r.unsignedValue);
    }
};

template <>
struct Layout<AutomatchStatsByRace> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        return walk(r.raceId, r.count);
    }
};

template <>
struct Layout<AutomatchSearchInfo> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // The request is not part of the form: a search that was read still holds whatever request
        // it had before.
        return walk(r.searchId, r.matchType, r.partyCount, r.matchedCount, r.statsByRace);
    }
};

template <>
struct Layout<AutomatchMap> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        return walk(r.mapId, r.name, r.firstUnsigned, r.secondUnsigned, r.value32);
    }
};

template <>
struct Layout<ItemDefinition> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        return walk(r.definitionId, r.wideText, r.secondWideText, r.narrowText, r.boolFlag, r.value32, r.secondValue32,
                    r.values);
    }
};

// The short form is the location id alone.
template <>
struct Layout<ItemInstance> {
    // Makes the record functions call Walk for the short form too, which is why Walk below has to
    // test `walk.full` itself.
    static constexpr bool kShortForm = true;
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        if (!walk.full) return walk(r.value32);
        // The definition is reduced to its ID. After a read its other fields are whatever they
        // were, and the caller has to fill them, as ReadOfflineItemFile does from its list of
        // definitions. value32, the short form's only field, comes ninth here.
        return walk(r.firstValue64, r.secondValue64, r.definition.definitionId, r.thirdValue64, r.zeroValue64,
                    AsEnumeration(kItemInstanceDurabilityTypeRange, r.durabilityType), r.narrowText, r.fourthValue64,
                    r.value32, r.fifthValue64, r.firstFlag, r.secondFlag, r.thirdFlag, r.lastValue64);
    }
};

template <>
struct Layout<ItemsByProfileIDPair> : FullFormOnly {
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // The items take on the pair's form, and since the pair has only a full one, they always
        // travel in full.
        return walk(r.profileId, r.items);
    }
};

// Read from JSON only, always in the full form.
template <>
struct Layout<AutomatchPollEvent::Info> : FullFormOnly {
    // Only the result has to be there. With "[0]" all the other fields keep their values, so an
    // Info that is used again needs a Reset first, or it would still show the search and match of
    // an earlier reply.
    template <typename Walker, typename Record>
    static bool Walk(Walker& walk, Record& r)
    {
        // The reply may end after any field: "[0]" is a poll without news.
        return walk(AsEnumeration(kAutomatchPollEventResultRange, r.result), AsOptionalLast(r.automatchPollId),
                    AsOptionalLast(r.searchInfos), AsOptionalLast(r.hostProfileId), AsOptionalLast(r.matchId),
                    AsOptionalLast(r.mapName), AsOptionalLast(r.slotTeam), AsOptionalLast(r.slotSetting2),
                    AsOptionalLast(r.slotSetting3), AsOptionalLast(r.matchedSearchId), AsOptionalLast(r.hostURL),
                    AsOptionalLast(r.teamCount), AsOptionalLast(r.teamSize), AsOptionalLast(r.automatchPolls));
    }
};

} // namespace

// Leaves profileId as it is. The records that hold a profile set that ID to -1 themselves, right
// after calling this.
void ProfileInfo::Clear()
{
    alias.Clear();
    narrowText.Clear();
    wideText.Clear();
    secondWideText.Clear();
    value64 = -1;
    value32 = 0;
    version = -1;
    status = -1;
}

namespace JsonStream {

bool ReadStream::ReadProfileInfoArray(NetworkArray<ProfileInfo>& profiles, bool full)
{
    // The helpers for lists of records call WriteBinary and ReadBinary with the flag first.
    // Profiles take the stream first there, so their lists have their own four functions, which
    // are members of the streams.
    return ReadRecordArray(profiles, [this, full](ProfileInfo& profile) { return profile.ReadJson(*this, full); });
}

bool WriteStream::WriteProfileInfoArray(bool full, const NetworkArray<ProfileInfo>& profiles)
{
    return WriteRecordArray(profiles,
                            [this, full](const ProfileInfo& profile) { return profile.WriteJson(full, *this); });
}

} // namespace JsonStream

namespace BinaryStream {

bool ReadStream::ReadProfileInfoArray(NetworkArray<ProfileInfo>& profiles, bool full)
{
    // The minimum size depends on the form, as a short profile is only its status and takes far
    // less than a full one.
    return ReadArray(profiles, full ? ProfileInfo::kFullMinBinarySize : ProfileInfo::kShortBinarySize,
                     [this, full](ProfileInfo& profile) { return profile.ReadBinary(*this, full); });
}

bool WriteStream::WriteProfileInfoArray(const NetworkArray<ProfileInfo>& profiles, bool full)
{
    return WriteArray(profiles, [this, full](const ProfileInfo& profile) { return profile.WriteBinary(*this, full); });
}

} // namespace BinaryStream

void SlotInfo::Clear()
{
    state = 0;
    occupant.Clear();
    // Needed on top of occupant.Clear(), which keeps the profile ID; without it the emptied slot
    // would still name its last occupant.
    occupant.profileId = -1;
    value64 = -1;
    team = -1;
    value32 = -1;
    rankCondition = -1;
    byteValue = 0;
    secondValue32 = -1;
    firstValue16 = 0;
    value16 = 0;
    flag = 0;
    lastValue16 = 0;
    blob.Clear();
    boolFlag = false;
    slotIndex = -1;
    reservationProfileId = -1;
    reservationValue = -1;
    reservationTime = 0;
    trailingValue64 = -1;
    trailingValue32 = -1;
}

void MatchAdvertisementInfo::Reset()
{
    // Starts at the current version instead of -1, so an advertisement written straight after a
    // Reset carries a version number that is in use.
    version = kVersion;
    matchId = -1;
    platformLobbyId = -1;
    customData.Clear();
    connectionUrl.Clear();
    hostProfileId = -1;
    name.Clear();
    mapName.Clear();
    maxPlayers = 0;
    options.Clear();
    passworded = false;
    // This value, `state` and `sessionType` start above zero. All three are written as single
    // bytes, so a new default has to stay within 0 to 255.
    kind = 3;
    slots.Clear();
    state = 2;
    sessionType = 2;
    listed = 1;
}

// Returns the value of the first slot whose occupant is the host, and 0 when there is none. A
// reset host ID and a cleared slot are both -1 and so match each other; the cleared slot's value
// is 0 as well, which gives the same answer.
int16_t MatchAdvertisementInfo::HostSlotValue() const
{
    for (const SlotInfo& slot : slots) {
        if (slot.occupant.profileId == hostProfileId) return slot.firstValue16;
    }
    return 0;
}

void PlayerInfo::Clear()
{
    profile.Clear();
    // ProfileInfo::Clear does not touch the ID, so it is set here.
    profile.profileId = -1;
    stationId = -1;
    value64 = -1;
    value32 = -1;
    // All bits set, the unsigned counterpart of the -1 in the fields around it.
    unsignedValue = 0xFFFFFFFFu;
    // The loop variable is a reference; a plain copy would leave the array unchanged.
    for (int32_t& value : nestedValues) value = -1;
    bytes.Clear();
    // The slot never arrives with a read, so without this it would keep the data of the player
    // held before.
    slot.Clear();
}

void StationInfo::Clear()
{
    stationId = -1;
    wideText.Clear();
    narrowText.Clear();
    firstFlag = 0;
    secondFlag = 0;
    players.Clear();
    matchValue = 0;
    value16 = 0;
}

void RemovePlayerInfo::Clear()
{
    narrowText.Clear();
    value64 = -1;
    byteValue = 0;
    profile.Clear();
    profile.profileId = -1;
    enumeration = 0;
    value32 = 0;
    secondNarrowText.Clear();
}

void MatchInfo::Reset()
{
    // Resets the nested advertisement with its own defaults, so its version is valid and its slots
    // are empty afterwards.
    advertisement.Reset();
    stations.Clear();
    password.Clear();
    // Starts at 1, unlike the IDs, which start at -1.
    changeNumber = 1;
    arbitrated = false;
    automatchPollId = -1;
    matchType = -1;
    visible = false;
    removedPlayers.Clear();
}

void ChatChannel::Clear()
{
    channelId = -1;
    name.Clear();
    joined = 0;
    secondFlag = 0;
    unsignedValue = 0;
    value32 = -1;
    secondValue32 = 0;
    narrowText.Clear();
}

void AutomatchRequestInfo::Clear()
{
    matchType = -1;
    factionId = -1;
    raceInfos.Clear();
    vetoMaps.Clear();
    options.Clear();
}

void AutomatchSearchInfo::Clear()
{
    // The request is cleared with the rest because reading a search never replaces it.
    request.Clear();
    searchId = -1;
    matchType = -1;
    partyCount = 0;
    matchedCount = 0;
    statsByRace.Clear();
}

void AutomatchMap::Clear()
{
    mapId = -1;
    name.Clear();
    firstUnsigned = 0;
    secondUnsigned = 0;
    value32 = -1;
}

void ItemDefinition::Clear()
{
    definitionId = -1;
    wideText.Clear();
    secondWideText.Clear();
    narrowText.Clear();
    boolFlag = false;
    value32 = -1;
    secondValue32 = -1;
    values.Clear();
}

void ItemInstance::Clear()
{
    // Drops the whole definition. A read sets only its ID, so the old texts and values would
    // otherwise stand beside a new ID.
    definition.Clear();
    firstValue64 = -1;
    secondValue64 = -1;
    thirdValue64 = -1;
    zeroValue64 = 0;
    durabilityType = DT_None;
    narrowText.Clear();
    fourthValue64 = -1;
    value32 = -1;
    fifthValue64 = -1;
    firstFlag = false;
    secondFlag = false;
    thirdFlag = false;
    lastValue64 = -1;
}

void ItemsByProfileIDPair::Clear()
{
    profileId = -1;
    // Empties the list without looking at the single items; reading the pair again fills it anew.
    items.Clear();
}

void IdWStringPair::Clear()
{
    id = -1;
    text.Clear();
}

void AutomatchPollEvent::Info::Reset()
{
    // The inherited part has its own defaults and is reset first; the lines below cover only what
    // Info adds.
    ResultInfo::Reset();
    automatchPollId = -1;
    searchInfos.Clear();
    elapsedMS = 0;
    hostProfileId = -1;
    matchId = -1;
    mapName.Clear();
    slotTeam = -1;
    slotSetting2 = -1;
    slotSetting3 = -1;
    matchedSearchId = -1;
    hostURL.Clear();
    teamCount = 0;
    teamSize = 0;
    automatchPolls.Clear();
}

// ---- the records' own operations, over their layouts

bool ProfileInfo::ReadBinary(BinaryStream::ReadStream& stream, bool full)
{
    // The record is passed as T, and that alone selects Layout<ProfileInfo>. These four are
    // written out because the macros below put the form flag first in three of their four
    // functions.
    return ReadBinaryRecord(stream, *this, full);
}

bool ProfileInfo::WriteBinary(BinaryStream::WriteStream& stream, bool full) const
{
    return WriteBinaryRecord(stream, *this, full);
}

bool ProfileInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadJsonRecord(stream, *this, full);
}

bool ProfileInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteJsonRecord(stream, *this, full);
}

// The operations of the records with the form flag first.
#define CORVEX_RECORD_BINARY_FORMS(Record)                                       \
    bool Record::ReadBinary(bool full, BinaryStream::ReadStream& stream)         \
    {                                                                            \
        return ReadBinaryRecord(stream, *this, full);                            \
    }                                                                            \
    bool Record::WriteBinary(bool full, BinaryStream::WriteStream& stream) const \
    {                                                                            \
        return WriteBinaryRecord(stream, *this, full);                           \
    }
// Kept apart from the binary macro because some records get the binary operations only. The flag
// comes last in ReadJson and first in WriteJson, which is the order the list helpers above call
// them in.
#define CORVEX_RECORD_JSON_FORMS(Record)                                     \
    bool Record::ReadJson(JsonStream::ReadStream& stream, bool full)         \
    {                                                                        \
        return ReadJsonRecord(stream, *this, full);                          \
    }                                                                        \
    bool Record::WriteJson(bool full, JsonStream::WriteStream& stream) const \
    {                                                                        \
        return WriteJsonRecord(stream, *this, full);                         \
    }

// A record listed here needs a Layout above and matching declarations in its class. StationInfo,
// RemovePlayerInfo and MatchInfo appear with the binary macro alone, so a JSON walk over a list of
// stations would not compile. The macros expand to complete definitions and take no semicolon.
CORVEX_RECORD_JSON_FORMS(SlotInfo)
CORVEX_RECORD_BINARY_FORMS(SlotInfo)
CORVEX_RECORD_JSON_FORMS(MatchAdvertisementInfo)
CORVEX_RECORD_BINARY_FORMS(MatchAdvertisementInfo)
CORVEX_RECORD_JSON_FORMS(PlayerInfo)
CORVEX_RECORD_BINARY_FORMS(PlayerInfo)
CORVEX_RECORD_BINARY_FORMS(StationInfo)
CORVEX_RECORD_BINARY_FORMS(RemovePlayerInfo)
CORVEX_RECORD_BINARY_FORMS(MatchInfo)
CORVEX_RECORD_JSON_FORMS(ChatChannel)
CORVEX_RECORD_BINARY_FORMS(ChatChannel)
CORVEX_RECORD_JSON_FORMS(AutomatchStatsByRace)
CORVEX_RECORD_BINARY_FORMS(AutomatchStatsByRace)
CORVEX_RECORD_JSON_FORMS(AutomatchSearchInfo)
CORVEX_RECORD_BINARY_FORMS(AutomatchSearchInfo)
CORVEX_RECORD_JSON_FORMS(AutomatchMap)
CORVEX_RECORD_BINARY_FORMS(AutomatchMap)
CORVEX_RECORD_JSON_FORMS(ItemDefinition)
CORVEX_RECORD_BINARY_FORMS(ItemDefinition)
CORVEX_RECORD_JSON_FORMS(ItemInstance)
CORVEX_RECORD_BINARY_FORMS(ItemInstance)
CORVEX_RECORD_JSON_FORMS(ItemsByProfileIDPair)
CORVEX_RECORD_BINARY_FORMS(ItemsByProfileIDPair)

#undef CORVEX_RECORD_BINARY_FORMS
#undef CORVEX_RECORD_JSON_FORMS

bool ReadAutomatchMapArray(JsonStream::ReadStream& stream, NetworkArray<AutomatchMap>& maps, bool full)
{
    // Calls the stream directly and not ReadJsonArrayOf, because that helper treats the list as a
    // field of a record and wraps it in ReadField. Here the list stands on its own.
    return stream.ReadRecordArray(maps, [&](AutomatchMap& map) { return map.ReadJson(stream, full); });
}

bool WriteAutomatchMapArray(bool full, JsonStream::WriteStream& stream, const NetworkArray<AutomatchMap>& maps)
{
    return WriteJsonArrayOf(stream, maps, full);
}

bool ReadAutomatchMapArray(bool full, BinaryStream::ReadStream& stream, NetworkArray<AutomatchMap>& maps)
{
    // Maps have no short form: when `full` is false each element takes no bytes, and only the
    // count is read.
    return ReadBinaryArrayOf(stream, maps, full);
}

bool WriteAutomatchMapArray(bool full, BinaryStream::WriteStream& stream, const NetworkArray<AutomatchMap>& maps)
{
    return WriteBinaryArrayOf(stream, maps, full);
}

bool ReadItemsByProfileIDPairArray(JsonStream::ReadStream& stream, NetworkArray<ItemsByProfileIDPair>& pairs, bool full)
{
    // A list on its own again, so there is no ReadField around it, as with the maps.
    return stream.ReadRecordArray(pairs, [&](ItemsByProfileIDPair& pair) { return pair.ReadJson(stream, full); });
}

bool WriteItemsByProfileIDPairArray(bool full, JsonStream::WriteStream& stream,
                                    const NetworkArray<ItemsByProfileIDPair>& pairs)
{
    return WriteJsonArrayOf(stream, pairs, full);
}

bool ReadItemsByProfileIDPairArray(bool full, BinaryStream::ReadStream& stream,
                                   NetworkArray<ItemsByProfileIDPair>& pairs)
{
    // Emptied up front, so no pairs from an earlier call are left when the read below fails.
    pairs.Clear();
    return ReadBinaryArrayOf(stream, pairs, full);
}

bool WriteItemsByProfileIDPairArray(bool full, BinaryStream::WriteStream& stream,
                                    const NetworkArray<ItemsByProfileIDPair>& pairs)
{
    return WriteBinaryArrayOf(stream, pairs, full);
}

bool AutomatchPollEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    // There is no flag to pass: the form is fixed to the full one, the only one this layout has.
    return ReadJsonRecord(stream, *this, true);
}

bool ConnectionInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    // Written by hand instead of through a Layout, since the templates above have no binary or
    // writing overload for a list of 64-bit numbers. In the full form both the ID and the list may
    // be null and then keep their values; in the short form no field is read.
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt64(id); }) &&
                         stream.ReadField([&] { return stream.ReadInt64Array(values); }));
    });
}

bool ConnectionInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    // Hands `full` on as the sign that there are fields to write. The ID comes before the list, in
    // the order ReadJson expects.
    return stream.WriteRecord(full, [&] { return stream.WriteInt64(id) && stream.WriteInt64Array(values); });
}

bool ConnectionInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    // The short form takes nothing from the stream and succeeds, the same rule as in
    // ReadBinaryRecord. If the ID cannot be read, the list is not tried.
    return !full || (stream.ReadInt64(id) && stream.ReadInt64Array(values));
}

bool ConnectionInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    // Mirrors ReadBinary: no bytes in the short form, otherwise the ID and then the list. Both
    // functions have to change together.
    return !full || (stream.WriteInt64(id) && stream.WriteInt64Array(values));
}

} // namespace Corvex
