#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {

namespace {

// A one-byte enumeration without a range of its own: written as one byte
// (failing outside 0 to 255), read as the byte's value.
struct OneByteEnum {
    int32_t* value;
};
struct OneByteEnumValue {
    int32_t value;
};

// A nested array of bytes in JSON.
struct JsonByteList {
    NetworkArray<uint8_t>* bytes;
};
struct JsonByteListValue {
    const NetworkArray<uint8_t>* bytes;
};

// ---- binary fields

bool ReadBinaryValue(BinaryStream::ReadStream& stream, int64_t& value)
{
    return stream.ReadInt64(value);
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, int32_t& value)
{
    return stream.ReadInt32(value);
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, uint32_t& value)
{
    return stream.ReadUInt32(value);
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, int16_t& value)
{
    uint16_t bits = 0;
    if (!stream.ReadUInt16(bits)) return false;
    value = static_cast<int16_t>(bits);
    return true;
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, uint16_t& value)
{
    return stream.ReadUInt16(value);
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, uint8_t& value)
{
    return stream.ReadUInt8(value);
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, bool& value)
{
    return stream.ReadBool(value);
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, NarrowString& value)
{
    return stream.ReadString(value);
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, WideString& value)
{
    return stream.ReadWString(value);
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, NetworkArray<uint8_t>& bytes)
{
    return stream.ReadArray(bytes, 1, [&stream](uint8_t& byte) { return stream.ReadUInt8(byte); });
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, NetworkArray<int32_t>& values)
{
    return stream.ReadArray(values, 4, [&stream](int32_t& value) { return stream.ReadInt32(value); });
}
bool ReadBinaryValue(BinaryStream::ReadStream& stream, OneByteEnum field)
{
    uint8_t byte = 0;
    if (!stream.ReadUInt8(byte)) return false;
    *field.value = byte;
    return true;
}

bool WriteBinaryValue(BinaryStream::WriteStream& stream, int64_t value)
{
    return stream.WriteInt64(value);
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, int32_t value)
{
    return stream.WriteInt32(value);
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, uint32_t value)
{
    return stream.WriteUInt32(value);
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, int16_t value)
{
    return stream.WriteUInt16(static_cast<uint16_t>(value));
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, uint16_t value)
{
    return stream.WriteUInt16(value);
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, uint8_t value)
{
    return stream.WriteUInt8(value);
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, bool value)
{
    return stream.WriteBool(value);
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, const NarrowString& value)
{
    return stream.WriteString(value);
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, const WideString& value)
{
    return stream.WriteWString(value);
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, const NetworkArray<uint8_t>& bytes)
{
    return stream.WriteArray(bytes, [&stream](const uint8_t& byte) { return stream.WriteUInt8(byte); });
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, const NetworkArray<int32_t>& values)
{
    return stream.WriteArray(values, [&stream](const int32_t& value) { return stream.WriteInt32(value); });
}
bool WriteBinaryValue(BinaryStream::WriteStream& stream, OneByteEnumValue field)
{
    return field.value >= 0 && field.value <= 255 && stream.WriteUInt8(static_cast<uint8_t>(field.value));
}

// The fields in order, stopping at the first that fails.
template <typename... Fields>
bool ReadBinaryFields(BinaryStream::ReadStream& stream, Fields&&... fields)
{
    return (ReadBinaryValue(stream, fields) && ...);
}
template <typename... Fields>
bool WriteBinaryFields(BinaryStream::WriteStream& stream, const Fields&... fields)
{
    return (WriteBinaryValue(stream, fields) && ...);
}

// ---- JSON fields

bool ReadJsonValue(JsonStream::ReadStream& stream, int64_t& value)
{
    return stream.ReadInt64(value);
}
bool ReadJsonValue(JsonStream::ReadStream& stream, int32_t& value)
{
    return stream.ReadInt32(value);
}
bool ReadJsonValue(JsonStream::ReadStream& stream, uint32_t& value)
{
    return stream.ReadUInt32(value);
}
bool ReadJsonValue(JsonStream::ReadStream& stream, int16_t& value)
{
    return stream.ReadInt16(value);
}
bool ReadJsonValue(JsonStream::ReadStream& stream, uint8_t& value)
{
    return stream.ReadUInt8(value);
}
bool ReadJsonValue(JsonStream::ReadStream& stream, bool& value)
{
    return stream.ReadBool(value);
}
bool ReadJsonValue(JsonStream::ReadStream& stream, NarrowString& value)
{
    return stream.ReadString(value);
}
bool ReadJsonValue(JsonStream::ReadStream& stream, WideString& value)
{
    return stream.ReadWString(value);
}
bool ReadJsonValue(JsonStream::ReadStream& stream, NetworkArray<int64_t>& values)
{
    return stream.ReadInt64Array(values);
}
bool ReadJsonValue(JsonStream::ReadStream& stream, NetworkArray<int32_t>& values)
{
    return stream.ReadRecordArray(values, [&stream](int32_t& value) { return stream.ReadInt32(value); });
}
bool ReadJsonValue(JsonStream::ReadStream& stream, JsonByteList field)
{
    return stream.ReadRecordArray(*field.bytes, [&stream](uint8_t& byte) { return stream.ReadUInt8(byte); });
}

bool WriteJsonValue(JsonStream::WriteStream& stream, int64_t value)
{
    return stream.WriteInt64(value);
}
bool WriteJsonValue(JsonStream::WriteStream& stream, int32_t value)
{
    return stream.WriteInt32(value);
}
bool WriteJsonValue(JsonStream::WriteStream& stream, uint32_t value)
{
    return stream.WriteUInt32(value);
}
bool WriteJsonValue(JsonStream::WriteStream& stream, int16_t value)
{
    return stream.WriteInt16(value);
}
bool WriteJsonValue(JsonStream::WriteStream& stream, uint8_t value)
{
    return stream.WriteUInt8(value);
}
bool WriteJsonValue(JsonStream::WriteStream& stream, bool value)
{
    return stream.WriteBool(value);
}
bool WriteJsonValue(JsonStream::WriteStream& stream, const NarrowString& value)
{
    return stream.WriteString(value);
}
bool WriteJsonValue(JsonStream::WriteStream& stream, const WideString& value)
{
    return stream.WriteWString(value);
}
bool WriteJsonValue(JsonStream::WriteStream& stream, const NetworkArray<int32_t>& values)
{
    return stream.WriteRecordArray(values, [&stream](const int32_t& value) { return stream.WriteInt32(value); });
}
bool WriteJsonValue(JsonStream::WriteStream& stream, JsonByteListValue field)
{
    return stream.WriteRecordArray(*field.bytes, [&stream](const uint8_t& byte) { return stream.WriteUInt8(byte); });
}

// Each field may be null (it keeps its value); the first that fails ends
// the read.
template <typename... Fields>
bool ReadJsonFields(JsonStream::ReadStream& stream, Fields&&... fields)
{
    return (stream.ReadField([&] { return ReadJsonValue(stream, fields); }) && ...);
}
template <typename... Fields>
bool WriteJsonFields(JsonStream::WriteStream& stream, const Fields&... fields)
{
    return (WriteJsonValue(stream, fields) && ...);
}

// A nested record field of a JSON record: null keeps it.
template <typename Record>
bool ReadJsonRecordField(JsonStream::ReadStream& stream, Record& record, bool full)
{
    return stream.ReadField([&] { return record.ReadJson(stream, full); });
}

template <typename T>
bool ReadJsonArrayOf(JsonStream::ReadStream& stream, NetworkArray<T>& elements, bool full)
{
    return stream.ReadField(
        [&] { return stream.ReadRecordArray(elements, [&](T& element) { return element.ReadJson(stream, full); }); });
}

template <typename T>
bool WriteJsonArrayOf(JsonStream::WriteStream& stream, const NetworkArray<T>& elements, bool full)
{
    return stream.WriteRecordArray(elements, [&](const T& element) { return element.WriteJson(full, stream); });
}

template <typename T>
bool ReadBinaryArrayOf(BinaryStream::ReadStream& stream, NetworkArray<T>& elements, bool full)
{
    // Records with a short form of their own take that much even then.
    uint32_t minSize = full ? T::kMinBinarySize : 0;
    if constexpr (requires { T::kShortBinarySize; }) {
        if (!full) minSize = T::kShortBinarySize;
    }
    return stream.ReadArray(elements, minSize, [&](T& element) { return element.ReadBinary(full, stream); });
}

template <typename T>
bool WriteBinaryArrayOf(BinaryStream::WriteStream& stream, const NetworkArray<T>& elements, bool full)
{
    return stream.WriteArray(elements, [&](const T& element) { return element.WriteBinary(full, stream); });
}

} // namespace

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

bool ProfileInfo::ReadBinary(BinaryStream::ReadStream& stream, bool full)
{
    if (full && !(stream.ReadInt64(version) && stream.ReadInt64(profileId) && stream.ReadWString(alias) &&
                  stream.ReadString(narrowText) && stream.ReadWString(wideText) && stream.ReadWString(secondWideText) &&
                  stream.ReadInt64(value64) && stream.ReadInt32(value32))) {
        return false;
    }
    return stream.ReadInt32(status);
}

bool ProfileInfo::WriteBinary(BinaryStream::WriteStream& stream, bool full) const
{
    if (full && !(stream.WriteInt64(version) && stream.WriteInt64(profileId) && stream.WriteWString(alias) &&
                  stream.WriteString(narrowText) && stream.WriteWString(wideText) &&
                  stream.WriteWString(secondWideText) && stream.WriteInt64(value64) && stream.WriteInt32(value32))) {
        return false;
    }
    return stream.WriteInt32(status);
}

bool ProfileInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        if (full && !(stream.ReadField([&] { return stream.ReadInt64(version); }) && stream.ReadField([&] {
                return stream.ReadInt64(profileId);
            }) && stream.ReadField([&] { return stream.ReadWString(alias); }) &&
                      stream.ReadField([&] { return stream.ReadString(narrowText); }) &&
                      stream.ReadField([&] { return stream.ReadWString(wideText); }) &&
                      stream.ReadField([&] { return stream.ReadWString(secondWideText); }) &&
                      stream.ReadField([&] { return stream.ReadInt64(value64); }) &&
                      stream.ReadField([&] { return stream.ReadInt32(value32); }))) {
            return false;
        }
        return stream.AtOptionalEnd() || stream.ReadField([&] { return stream.ReadInt32(status); });
    });
}

bool ProfileInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    // The status is written in both forms, so the array is always filled.
    return stream.WriteRecord(true, [&] {
        if (full &&
            !(stream.WriteInt64(version) && stream.WriteInt64(profileId) && stream.WriteWString(alias) &&
              stream.WriteString(narrowText) && stream.WriteWString(wideText) && stream.WriteWString(secondWideText) &&
              stream.WriteInt64(value64) && stream.WriteInt32(value32))) {
            return false;
        }
        return stream.WriteInt32(status);
    });
}

namespace JsonStream {

bool ReadStream::ReadProfileInfoArray(NetworkArray<ProfileInfo>& profiles, bool full)
{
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
    kind = 3;
    slots.Clear();
    state = 2;
    sessionType = 2;
    listed = 1;
}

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
    profile.profileId = -1;
    stationId = -1;
    value64 = -1;
    value32 = -1;
    unsignedValue = 0xFFFFFFFFu;
    for (int32_t& value : nestedValues) value = -1;
    bytes.Clear();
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
    advertisement.Reset();
    stations.Clear();
    password.Clear();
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
    value32 = -1;
    secondValue32 = -1;
    races.Clear();
    wideTexts.Clear();
    narrowText.Clear();
}

void AutomatchSearchInfo::Clear()
{
    request.Clear();
    value64 = -1;
    value32 = -1;
    firstUnsigned = 0;
    secondUnsigned = 0;
    statistics.Clear();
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
    items.Clear();
}

void IdWStringPair::Clear()
{
    id = -1;
    text.Clear();
}

void AutomatchPollEvent::Info::Reset()
{
    ResultInfo::Reset();
    value64 = -1;
    searches.Clear();
    localValue = 0;
    firstValue32 = -1;
    secondValue32 = -1;
    wideText.Clear();
    for (int32_t& value : values) value = -1;
    secondWideText.Clear();
    firstZeroValue = 0;
    secondZeroValue = 0;
    values64.Clear();
}

// ------------------------------------------------------------ serialisers
//
// The pattern of the statistics records: JSON reads accept null for the
// record and for each field (it keeps its value), writers and binary
// readers take the full-form flag (clear: [] in JSON, nothing in binary),
// and a read stops at the first field that fails. Nested records get the
// flag passed on, except the profiles, which always travel whole.

bool SlotInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full ||
               ReadJsonFields(stream, occupant.profileId, value64, team, value32, rankCondition, byteValue,
                              secondValue32, firstValue16, lastValue16, value16, boolFlag, state, JsonByteList{&blob});
    });
}

bool SlotInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return WriteJsonFields(stream, occupant.profileId, value64, team, value32, rankCondition, byteValue,
                               secondValue32, firstValue16, lastValue16, value16, boolFlag, state,
                               JsonByteListValue{&blob});
    });
}

bool SlotInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full ||
           ReadBinaryFields(stream, occupant.profileId, value64, team, value32, rankCondition, byteValue, secondValue32,
                            firstValue16, lastValue16, value16, boolFlag, OneByteEnum{&state}, blob);
}

bool SlotInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || WriteBinaryFields(stream, occupant.profileId, value64, team, value32, rankCondition, byteValue,
                                      secondValue32, firstValue16, lastValue16, value16, boolFlag,
                                      OneByteEnumValue{state}, blob);
}

bool MatchAdvertisementInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (ReadJsonFields(stream, version, matchId, platformLobbyId, hostProfileId, connectionUrl,
                                        JsonByteList{&customData}, sessionType, name, mapName, maxPlayers, options,
                                        passworded, kind) &&
                         ReadJsonArrayOf(stream, slots, full) && ReadJsonFields(stream, state));
    });
}

bool MatchAdvertisementInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return WriteJsonFields(stream, version, matchId, platformLobbyId, hostProfileId, connectionUrl,
                               JsonByteListValue{&customData}, sessionType, name, mapName, maxPlayers, options,
                               passworded, kind) &&
               WriteJsonArrayOf(stream, slots, full) && WriteJsonFields(stream, state);
    });
}

bool MatchAdvertisementInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (ReadBinaryFields(stream, version, matchId, platformLobbyId, hostProfileId, connectionUrl,
                                      customData, OneByteEnum{&sessionType}, name, mapName, maxPlayers, options,
                                      passworded, OneByteEnum{&kind}) &&
                     ReadBinaryArrayOf(stream, slots, full) && ReadBinaryFields(stream, OneByteEnum{&state}));
}

bool MatchAdvertisementInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (WriteBinaryFields(stream, version, matchId, platformLobbyId, hostProfileId, connectionUrl,
                                       customData, OneByteEnumValue{sessionType}, name, mapName, maxPlayers, options,
                                       passworded, OneByteEnumValue{kind}) &&
                     WriteBinaryArrayOf(stream, slots, full) && WriteBinaryFields(stream, OneByteEnumValue{state}));
}

bool PlayerInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (ReadJsonRecordField(stream, profile, true) &&
                         ReadJsonFields(stream, stationId, unsignedValue) && stream.ReadRecord([&] {
                             return ReadJsonFields(stream, nestedValues[0], nestedValues[1], nestedValues[2],
                                                   JsonByteList{&bytes});
                         }) &&
                         ReadJsonFields(stream, value64, value32));
    });
}

bool PlayerInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return profile.WriteJson(true, stream) && WriteJsonFields(stream, stationId, unsignedValue) &&
               stream.WriteRecord(true,
                                  [&] {
                                      return WriteJsonFields(stream, nestedValues[0], nestedValues[1], nestedValues[2],
                                                             JsonByteListValue{&bytes});
                                  }) &&
               WriteJsonFields(stream, value64, value32);
    });
}

bool PlayerInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (profile.ReadBinary(stream, true) &&
                     ReadBinaryFields(stream, stationId, unsignedValue, nestedValues[0], nestedValues[1],
                                      nestedValues[2], bytes, value64, value32));
}

bool PlayerInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (profile.WriteBinary(stream, true) &&
                     WriteBinaryFields(stream, stationId, unsignedValue, nestedValues[0], nestedValues[1],
                                       nestedValues[2], bytes, value64, value32));
}

bool StationInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (ReadBinaryFields(stream, stationId, wideText) && ReadBinaryArrayOf(stream, players, full) &&
                     ReadBinaryFields(stream, value16));
}

bool StationInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (WriteBinaryFields(stream, stationId, wideText) && WriteBinaryArrayOf(stream, players, full) &&
                     WriteBinaryFields(stream, value16));
}

bool RemovePlayerInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (ReadBinaryFields(stream, narrowText, value64) && profile.ReadBinary(stream, true) &&
                     ReadBinaryFields(stream, OneByteEnum{&enumeration}, value32, secondNarrowText));
}

bool RemovePlayerInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (WriteBinaryFields(stream, narrowText, value64) && profile.WriteBinary(stream, true) &&
                     WriteBinaryFields(stream, OneByteEnumValue{enumeration}, value32, secondNarrowText));
}

bool MatchInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (advertisement.ReadBinary(full, stream) && ReadBinaryArrayOf(stream, stations, full) &&
                     ReadBinaryFields(stream, changeNumber, arbitrated, matchType, visible) &&
                     ReadBinaryArrayOf(stream, removedPlayers, full));
}

bool MatchInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (advertisement.WriteBinary(full, stream) && WriteBinaryArrayOf(stream, stations, full) &&
                     WriteBinaryFields(stream, changeNumber, arbitrated, matchType, visible) &&
                     WriteBinaryArrayOf(stream, removedPlayers, full));
}

bool ChatChannel::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord(
        [&] { return !full || ReadJsonFields(stream, channelId, name, value32, narrowText, unsignedValue); });
}

bool ChatChannel::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(
        full, [&] { return WriteJsonFields(stream, channelId, name, value32, narrowText, unsignedValue); });
}

bool ChatChannel::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || ReadBinaryFields(stream, channelId, name, value32, narrowText, unsignedValue);
}

bool ChatChannel::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || WriteBinaryFields(stream, channelId, name, value32, narrowText, unsignedValue);
}

bool AutomatchStatsByRace::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] { return !full || ReadJsonFields(stream, raceId, count); });
}

bool AutomatchStatsByRace::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] { return WriteJsonFields(stream, raceId, count); });
}

bool AutomatchStatsByRace::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || ReadBinaryFields(stream, raceId, count);
}

bool AutomatchStatsByRace::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || WriteBinaryFields(stream, raceId, count);
}

bool AutomatchSearchInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (ReadJsonFields(stream, value64, value32, firstUnsigned, secondUnsigned) &&
                         ReadJsonArrayOf(stream, statistics, full));
    });
}

bool AutomatchSearchInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return WriteJsonFields(stream, value64, value32, firstUnsigned, secondUnsigned) &&
               WriteJsonArrayOf(stream, statistics, full);
    });
}

bool AutomatchSearchInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (ReadBinaryFields(stream, value64, value32, firstUnsigned, secondUnsigned) &&
                     ReadBinaryArrayOf(stream, statistics, full));
}

bool AutomatchSearchInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (WriteBinaryFields(stream, value64, value32, firstUnsigned, secondUnsigned) &&
                     WriteBinaryArrayOf(stream, statistics, full));
}

bool AutomatchMap::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord(
        [&] { return !full || ReadJsonFields(stream, mapId, name, firstUnsigned, secondUnsigned, value32); });
}

bool AutomatchMap::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(
        full, [&] { return WriteJsonFields(stream, mapId, name, firstUnsigned, secondUnsigned, value32); });
}

bool AutomatchMap::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || ReadBinaryFields(stream, mapId, name, firstUnsigned, secondUnsigned, value32);
}

bool AutomatchMap::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || WriteBinaryFields(stream, mapId, name, firstUnsigned, secondUnsigned, value32);
}

bool ReadAutomatchMapArray(JsonStream::ReadStream& stream, NetworkArray<AutomatchMap>& maps, bool full)
{
    return stream.ReadRecordArray(maps, [&](AutomatchMap& map) { return map.ReadJson(stream, full); });
}

bool WriteAutomatchMapArray(bool full, JsonStream::WriteStream& stream, const NetworkArray<AutomatchMap>& maps)
{
    return WriteJsonArrayOf(stream, maps, full);
}

bool ReadAutomatchMapArray(bool full, BinaryStream::ReadStream& stream, NetworkArray<AutomatchMap>& maps)
{
    return ReadBinaryArrayOf(stream, maps, full);
}

bool WriteAutomatchMapArray(bool full, BinaryStream::WriteStream& stream, const NetworkArray<AutomatchMap>& maps)
{
    return WriteBinaryArrayOf(stream, maps, full);
}

bool ItemDefinition::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || ReadJsonFields(stream, definitionId, wideText, secondWideText, narrowText, boolFlag, value32,
                                       secondValue32, values);
    });
}

bool ItemDefinition::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return WriteJsonFields(stream, definitionId, wideText, secondWideText, narrowText, boolFlag, value32,
                               secondValue32, values);
    });
}

bool ItemDefinition::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || ReadBinaryFields(stream, definitionId, wideText, secondWideText, narrowText, boolFlag, value32,
                                     secondValue32, values);
}

bool ItemDefinition::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || WriteBinaryFields(stream, definitionId, wideText, secondWideText, narrowText, boolFlag, value32,
                                      secondValue32, values);
}

bool ItemInstance::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        if (!full) return ReadJsonFields(stream, value32);
        return ReadJsonFields(stream, firstValue64, secondValue64, definition.definitionId, thirdValue64,
                              zeroValue64) &&
               ReadEnumerationJson(kItemInstanceDurabilityTypeRange, stream, durabilityType) &&
               ReadJsonFields(stream, narrowText, fourthValue64, value32, fifthValue64, firstFlag, secondFlag,
                              thirdFlag, lastValue64);
    });
}

bool ItemInstance::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    // The short form still carries the location id, so the array is always
    // filled.
    return stream.WriteRecord(true, [&] {
        if (!full) return WriteJsonFields(stream, value32);
        return WriteJsonFields(stream, firstValue64, secondValue64, definition.definitionId, thirdValue64,
                               zeroValue64) &&
               WriteEnumerationJson(full, durabilityType, stream) &&
               WriteJsonFields(stream, narrowText, fourthValue64, value32, fifthValue64, firstFlag, secondFlag,
                               thirdFlag, lastValue64);
    });
}

bool ItemInstance::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    if (!full) return ReadBinaryFields(stream, value32);
    return ReadBinaryFields(stream, firstValue64, secondValue64, definition.definitionId, thirdValue64, zeroValue64) &&
           ReadEnumerationBinary(kItemInstanceDurabilityTypeRange, full, stream, durabilityType) &&
           ReadBinaryFields(stream, narrowText, fourthValue64, value32, fifthValue64, firstFlag, secondFlag, thirdFlag,
                            lastValue64);
}

bool ItemInstance::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    if (!full) return WriteBinaryFields(stream, value32);
    return WriteBinaryFields(stream, firstValue64, secondValue64, definition.definitionId, thirdValue64, zeroValue64) &&
           WriteEnumerationBinary(full, durabilityType, stream) &&
           WriteBinaryFields(stream, narrowText, fourthValue64, value32, fifthValue64, firstFlag, secondFlag, thirdFlag,
                             lastValue64);
}

bool ItemsByProfileIDPair::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord(
        [&] { return !full || (ReadJsonFields(stream, profileId) && ReadJsonArrayOf(stream, items, full)); });
}

bool ItemsByProfileIDPair::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(
        full, [&] { return WriteJsonFields(stream, profileId) && WriteJsonArrayOf(stream, items, full); });
}

bool ItemsByProfileIDPair::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (ReadBinaryFields(stream, profileId) &&
                     stream.ReadArray(items, ItemInstance::kMinBinarySize,
                                      [&](ItemInstance& item) { return item.ReadBinary(full, stream); }));
}

bool ItemsByProfileIDPair::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (WriteBinaryFields(stream, profileId) && WriteBinaryArrayOf(stream, items, full));
}

bool ReadItemsByProfileIDPairArray(JsonStream::ReadStream& stream, NetworkArray<ItemsByProfileIDPair>& pairs, bool full)
{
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
    return stream.ReadRecord([&] {
        return ReadEnumerationJson(kAutomatchPollEventResultRange, stream, result) && ReadJsonFields(stream, value64) &&
               ReadJsonArrayOf(stream, searches, true) &&
               ReadJsonFields(stream, firstValue32, secondValue32, wideText, values[0], values[1], values[2], values[3],
                              secondWideText, firstZeroValue, secondZeroValue, values64);
    });
}

} // namespace Corvex
