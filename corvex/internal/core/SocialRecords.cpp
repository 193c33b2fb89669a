#include "corvex/internal/core/SocialRecords.h"

#include "corvex/internal/core/RecordForms.h"

namespace Corvex {

using RecordForms::ReadFieldJson;
using RecordForms::ReadRecordJson;
using RecordForms::WriteRecordJson;

void ResetProfile(SharedRecordTypes::ProfileInfo& profile)
{
    profile.profileId = -1;
    profile.Clear();
}

// --------------------------------------------------------- ClanPermission

void ClanPermission::Clear()
{
    rank = -1;
    for (uint8_t& flag : flags) flag = 0;
}

bool ClanPermission::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadRecordJson(stream, [this, full](JsonStream::ReadStream& in) {
        if (!full) return true;
        if (!ReadFieldJson(in, [&] { return in.ReadInt32(rank); })) return false;
        for (uint8_t& flag : flags) {
            if (!ReadFieldJson(in, [&] { return in.ReadUInt8(flag); })) return false;
        }
        return true;
    });
}

bool ClanPermission::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteRecordJson(full, stream, [&] {
        if (!stream.WriteInt32(rank)) return false;
        for (const uint8_t flag : flags) {
            if (!stream.WriteUInt8(flag)) return false;
        }
        return true;
    });
}

bool ClanPermission::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    if (!full) return true;
    if (!stream.ReadInt32(rank)) return false;
    for (uint8_t& flag : flags) {
        if (!stream.ReadUInt8(flag)) return false;
    }
    return true;
}

bool ClanPermission::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    if (!full) return true;
    if (!stream.WriteInt32(rank)) return false;
    for (const uint8_t flag : flags) {
        if (!stream.WriteUInt8(flag)) return false;
    }
    return true;
}

// --------------------------------------------------------------- ClanInfo

void ClanInfo::Clear()
{
    clanID = -1;
    name.Clear();
    serverValue = 0;
    categoryID = -1;
    serverText.Clear();
    description.Clear();
    permissions.Clear();
}

bool ClanInfo::ReadFieldsJson(JsonStream::ReadStream& in)
{
    return ReadFieldJson(in, [&] { return in.ReadInt64(clanID); }) &&
           ReadFieldJson(in, [&] { return in.ReadWString(name); }) &&
           ReadFieldJson(in, [&] { return in.ReadInt32(serverValue); }) &&
           ReadFieldJson(in, [&] { return in.ReadInt32(categoryID); }) &&
           ReadFieldJson(in, [&] { return in.ReadString(serverText); }) &&
           ReadFieldJson(in, [&] { return in.ReadWString(description); });
}

bool ClanInfo::WriteFieldsJson(JsonStream::WriteStream& stream) const
{
    return stream.WriteInt64(clanID) && stream.WriteWString(name) && stream.WriteInt32(serverValue) &&
           stream.WriteInt32(categoryID) && stream.WriteString(serverText) && stream.WriteWString(description);
}

bool ClanInfo::ReadFieldsBinary(BinaryStream::ReadStream& stream)
{
    return stream.ReadInt64(clanID) && stream.ReadWString(name) && stream.ReadInt32(serverValue) &&
           stream.ReadInt32(categoryID) && stream.ReadString(serverText) && stream.ReadWString(description);
}

bool ClanInfo::WriteFieldsBinary(BinaryStream::WriteStream& stream) const
{
    return stream.WriteInt64(clanID) && stream.WriteWString(name) && stream.WriteInt32(serverValue) &&
           stream.WriteInt32(categoryID) && stream.WriteString(serverText) && stream.WriteWString(description);
}

bool ClanInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadRecordJson(stream, [this, full](JsonStream::ReadStream& in) { return !full || ReadFieldsJson(in); });
}

bool ClanInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteRecordJson(full, stream, [&] { return WriteFieldsJson(stream); });
}

bool ClanInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || ReadFieldsBinary(stream);
}

bool ClanInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || WriteFieldsBinary(stream);
}

// ----------------------------------------------------------- ClanInfoFull

void ClanInfoFull::Clear()
{
    ClanInfo::Clear();
    members.Clear();
}

// --------------------------------------------------------- ClanMemberInfo

void ClanMemberInfo::Clear()
{
    ResetProfile(profile);
    status = 0;
    rank = -1;
    memberText.Clear();
}

// ---------------------------------------------------------- ClanOfferInfo

void ClanOfferInfo::Clear()
{
    recipientID = -1;
    ResetProfile(sender);
    clan.Clear();
}

// ------------------------------------------------------------ Achievement

void Achievement::Clear()
{
    achievementID = -1;
    name.Clear();
    description.Clear();
    for (int32_t& value : values) value = -1;
    granted = false;
    grantPending = false;
    grantTime = -1;
    removed = false;
}

bool Achievement::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadRecordJson(stream, [this, full](JsonStream::ReadStream& in) {
        if (!full) return true;
        if (!ReadFieldJson(in, [&] { return in.ReadInt32(achievementID); }) ||
            !ReadFieldJson(in, [&] { return in.ReadWString(name); }) ||
            !ReadFieldJson(in, [&] { return in.ReadWString(description); })) {
            return false;
        }
        for (int32_t& value : values) {
            if (!ReadFieldJson(in, [&] { return in.ReadInt32(value); })) return false;
        }
        return ReadFieldJson(in, [&] { return in.ReadBool(granted); }) &&
               ReadFieldJson(in, [&] { return in.ReadBool(grantPending); }) &&
               ReadFieldJson(in, [&] { return in.ReadInt64(grantTime); }) &&
               ReadFieldJson(in, [&] { return in.ReadBool(removed); });
    });
}

bool Achievement::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteRecordJson(full, stream, [&] {
        if (!stream.WriteInt32(achievementID) || !stream.WriteWString(name) || !stream.WriteWString(description)) {
            return false;
        }
        for (const int32_t value : values) {
            if (!stream.WriteInt32(value)) return false;
        }
        return stream.WriteBool(granted) && stream.WriteBool(grantPending) && stream.WriteInt64(grantTime) &&
               stream.WriteBool(removed);
    });
}

// ----------------------------------------------------- AchievementGranted

void AchievementGranted::Clear()
{
    achievementID = -1;
    profileID = -1;
    grantTime = -1;
}

bool AchievementGranted::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadRecordJson(stream, [this, full](JsonStream::ReadStream& in) {
        return !full || (ReadFieldJson(in, [&] { return in.ReadInt32(achievementID); }) &&
                         ReadFieldJson(in, [&] { return in.ReadInt64(profileID); }) &&
                         ReadFieldJson(in, [&] { return in.ReadInt64(grantTime); }));
    });
}

bool AchievementGranted::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteRecordJson(full, stream, [&] {
        return stream.WriteInt32(achievementID) && stream.WriteInt64(profileID) && stream.WriteInt64(grantTime);
    });
}

// ----------------------------------------------------- WWUserAchievements

void WWUserAchievements::Clear()
{
    profileID = -1;
    granted.Clear();
}

bool WWUserAchievements::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadRecordJson(stream, [this, full](JsonStream::ReadStream& in) {
        return !full || (ReadFieldJson(in, [&] { return in.ReadInt64(profileID); }) &&
                         ReadFieldJson(in, [&] { return RecordForms::ReadListJson(in, granted, full); }));
    });
}

bool WWUserAchievements::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteRecordJson(full, stream, [&] {
        return stream.WriteInt64(profileID) && RecordForms::WriteListJson(full, stream, granted);
    });
}

// --------------------------------------------------------- InvitationInfo

void InvitationInfo::Clear()
{
    ResetProfile(inviter);
    ResetProfile(invitee);
    value64 = 0;
    firstValue32 = 0;
    secondValue32 = 0;
    text.Clear();
    for (int32_t& value : trailingValues) value = 0;
}

// ------------------------------------------------------------ ChatMessage

void ChatMessage::Clear()
{
    ResetProfile(sender);
    firstText.Clear();
    secondText.Clear();
    value32 = -1;
}

// ------------------------------------------------------------------- News

void News::Clear()
{
    firstText.Clear();
    secondText.Clear();
    thirdText.Clear();
    narrowText.Clear();
    for (int32_t& value : values) value = -1;
}

bool News::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadRecordJson(stream, [this, full](JsonStream::ReadStream& in) {
        if (!full) return true;
        if (!ReadFieldJson(in, [&] { return in.ReadWString(firstText); }) ||
            !ReadFieldJson(in, [&] { return in.ReadWString(secondText); }) ||
            !ReadFieldJson(in, [&] { return in.ReadWString(thirdText); }) ||
            !ReadFieldJson(in, [&] { return in.ReadString(narrowText); })) {
            return false;
        }
        for (int32_t& value : values) {
            if (!ReadFieldJson(in, [&] { return in.ReadInt32(value); })) return false;
        }
        return true;
    });
}

bool News::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteRecordJson(full, stream, [&] {
        if (!stream.WriteWString(firstText) || !stream.WriteWString(secondText) || !stream.WriteWString(thirdText) ||
            !stream.WriteString(narrowText)) {
            return false;
        }
        for (const int32_t value : values) {
            if (!stream.WriteInt32(value)) return false;
        }
        return true;
    });
}

// --------------------------------------------------------- CommunityEvent

void CommunityEvent::Clear()
{
    text.Clear();
    for (int32_t& value : values) value = -1;
    firstItems.Clear();
    secondItems.Clear();
}

// ----------------------------------------------------------- StatPeriodic

void StatPeriodic::Clear()
{
    category = -1;
    name.Clear();
    period = -1;
    firstValue = 0;
    secondValue = 0;
}

bool StatPeriodic::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return ReadRecordJson(stream, [this, full](JsonStream::ReadStream& in) {
        return !full || (ReadFieldJson(in, [&] { return in.ReadInt32(category); }) &&
                         ReadFieldJson(in, [&] { return in.ReadString(name); }) &&
                         ReadFieldJson(in, [&] { return in.ReadInt32(period); }) &&
                         ReadFieldJson(in, [&] { return in.ReadInt32(firstValue); }) &&
                         ReadFieldJson(in, [&] { return in.ReadInt32(secondValue); }));
    });
}

bool StatPeriodic::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return WriteRecordJson(full, stream, [&] {
        return stream.WriteInt32(category) && stream.WriteString(name) && stream.WriteInt32(period) &&
               stream.WriteInt32(firstValue) && stream.WriteInt32(secondValue);
    });
}

} // namespace Corvex
