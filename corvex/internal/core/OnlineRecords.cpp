#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {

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

void LocalProfileInfo::Clear()
{
    profile.Clear();
    profile.profileId = -1;
    firstValue32 = -1;
    secondValue32 = -1;
    values.Clear();
}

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

} // namespace Corvex
