/*
 * Resets the social records (clans, presence, achievements, news, events, periodic statistics) and
 * carries them to and from JSON, the clan and presence records also in binary. A reader and its
 * writer visit the fields in the same fixed order, so a field added, moved or retyped in one must
 * change in the other. The steps stop at the first failure and return false, which leaves the
 * fields read before it overwritten. Readers do not call Clear, so a record read with full false
 * keeps its old values. Lists go through the RecordForms helpers, and records that hold other
 * records call their methods.
 */
#include "corvex/internal/core/SocialRecords.h"

#include "corvex/internal/core/RecordForms.h"

namespace Corvex {

using RecordForms::ResetProfile;

// --------------------------------------------------------- ClanPermission

void ClanPermission::Clear()
{
    // The reset rank is -1, which keeps it apart from a rank of 0; the flags fall back to 0.
    rank = -1;
    for (uint8_t& flag : flags) flag = 0;
}

// With full false the lambda succeeds without touching a field, but ReadRecord still runs around
// it, so the record itself is still taken from the stream.
bool ClanPermission::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        if (!full) return true;
        if (!stream.ReadField([&] { return stream.ReadInt32(rank); })) return false;
        // No count is read: the number of flags is fixed by the member, and a stream with fewer
        // values fails here.
        for (uint8_t& flag : flags) {
            if (!stream.ReadField([&] { return stream.ReadUInt8(flag); })) return false;
        }
        return true;
    });
}

// Unlike the reader, the lambda does not test full; the flag is handed to WriteRecord instead.
bool ClanPermission::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        if (!stream.WriteInt32(rank)) return false;
        for (const uint8_t flag : flags) {
            if (!stream.WriteUInt8(flag)) return false;
        }
        return true;
    });
}

// The binary form has no wrapper around the record: with full false nothing is read and the call
// succeeds. Both sides must therefore agree on full, or the next value is read from the wrong
// place.
bool ClanPermission::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    if (!full) return true;
    if (!stream.ReadInt32(rank)) return false;
    for (uint8_t& flag : flags) {
        if (!stream.ReadUInt8(flag)) return false;
    }
    return true;
}

// Writes the rank and then one byte per flag, with no length before them, just as ReadBinary
// expects.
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
    // 0 and not -1, unlike the two IDs around it.
    serverValue = 0;
    categoryID = -1;
    serverText.Clear();
    description.Clear();
    // The permissions are reset here, though ClanInfo's own forms leave them out; ClanInfoFull
    // reads and writes them.
    permissions.Clear();
}

// The bare fields without a record around them, so that ClanInfo and ClanInfoFull can each place
// them inside their own. Name and description are wide strings and serverText is a narrow one; the
// read call must match the write call for each.
bool ClanInfo::ReadFieldsJson(JsonStream::ReadStream& stream)
{
    return stream.ReadField([&] { return stream.ReadInt64(clanID); }) &&
           stream.ReadField([&] { return stream.ReadWString(name); }) &&
           stream.ReadField([&] { return stream.ReadInt32(serverValue); }) &&
           stream.ReadField([&] { return stream.ReadInt32(categoryID); }) &&
           stream.ReadField([&] { return stream.ReadString(serverText); }) &&
           stream.ReadField([&] { return stream.ReadWString(description); });
}

// Writes need no counterpart to ReadField; the values simply follow each other in the reader's
// order.
bool ClanInfo::WriteFieldsJson(JsonStream::WriteStream& stream) const
{
    return stream.WriteInt64(clanID) && stream.WriteWString(name) && stream.WriteInt32(serverValue) &&
           stream.WriteInt32(categoryID) && stream.WriteString(serverText) && stream.WriteWString(description);
}

// The same six fields in the same order as the JSON form, but read straight from the stream
// without ReadField.
bool ClanInfo::ReadFieldsBinary(BinaryStream::ReadStream& stream)
{
    return stream.ReadInt64(clanID) && stream.ReadWString(name) && stream.ReadInt32(serverValue) &&
           stream.ReadInt32(categoryID) && stream.ReadString(serverText) && stream.ReadWString(description);
}

// Does not look at full: the callers, WriteBinary here and in ClanInfoFull, test it first.
bool ClanInfo::WriteFieldsBinary(BinaryStream::WriteStream& stream) const
{
    return stream.WriteInt64(clanID) && stream.WriteWString(name) && stream.WriteInt32(serverValue) &&
           stream.WriteInt32(categoryID) && stream.WriteString(serverText) && stream.WriteWString(description);
}

// When full is false the || ends at its left side, so no field is read and the result is still
// true.
bool ClanInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] { return !full || ReadFieldsJson(stream); });
}

bool ClanInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] { return WriteFieldsJson(stream); });
}

// Succeeds without moving the stream when full is false; otherwise the result is that of the
// fields.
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
    // The base call also empties the permissions, so only the members are left to clear.
    ClanInfo::Clear();
    members.Clear();
}

// Calls ReadFieldsJson and not ClanInfo::ReadJson, which would open a second record inside this
// one. The permissions and then the members follow the shared fields in the same record, each list
// as one field.
bool ClanInfoFull::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (ReadFieldsJson(stream) && stream.ReadField([&] {
            return RecordForms::ReadListJson(stream, permissions, full);
        }) && stream.ReadField([&] { return RecordForms::ReadListJson(stream, members, full); }));
    });
}

// The order of the two lists matters as much as that of the fields: permissions first, then
// members.
bool ClanInfoFull::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return WriteFieldsJson(stream) && RecordForms::WriteListJson(full, stream, permissions) &&
               RecordForms::WriteListJson(full, stream, members);
    });
}

// Each list read is given the size of one element: a fixed size for a permission, which holds only
// a rank and flags, and a minimum for a member, whose text varies in length. A change to the
// binary form of either element must be checked against its constant.
bool ClanInfoFull::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (ReadFieldsBinary(stream) &&
                     RecordForms::ReadListBinary(stream, permissions, full, ClanPermission::kBinarySize) &&
                     RecordForms::ReadListBinary(stream, members, full, ClanMemberInfo::kMinBinarySize));
}

// The list writers take no element size; only the reading side passes one.
bool ClanInfoFull::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (WriteFieldsBinary(stream) && RecordForms::WriteListBinary(stream, permissions, full) &&
                     RecordForms::WriteListBinary(stream, members, full));
}

// --------------------------------------------------------- ClanMemberInfo

void ClanMemberInfo::Clear()
{
    // The profile is a nested record and is reset through the shared helper, not by a Clear of its
    // own.
    ResetProfile(profile);
    status = 0;
    rank = -1;
    memberText.Clear();
}

// The profile is read with true, so it comes in full. The status goes through the enumeration
// helper with its range and, unlike its neighbours, is not wrapped in ReadField here.
bool ClanMemberInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return profile.ReadJson(stream, true); }) &&
                         ReadEnumerationJson(kClanMemberInfoStatusRange, stream, status) &&
                         stream.ReadField([&] { return stream.ReadInt32(rank); }) &&
                         stream.ReadField([&] { return stream.ReadWString(memberText); }));
    });
}

// Writes the profile, status, rank and text in the order ReadJson takes them, the profile again in
// full.
bool ClanMemberInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return profile.WriteJson(true, stream) && WriteEnumerationJson(full, status, stream) &&
               stream.WriteInt32(rank) && stream.WriteWString(memberText);
    });
}

// The profile's methods take the stream first and the flag second, the reverse of the records in
// this file. The binary enumeration helper also takes full, which is true by the time it is
// reached.
bool ClanMemberInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (profile.ReadBinary(stream, true) &&
                     ReadEnumerationBinary(kClanMemberInfoStatusRange, full, stream, status) &&
                     stream.ReadInt32(rank) && stream.ReadWString(memberText));
}

bool ClanMemberInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (profile.WriteBinary(stream, true) && WriteEnumerationBinary(full, status, stream) &&
                     stream.WriteInt32(rank) && stream.WriteWString(memberText));
}

// ---------------------------------------------------------- ClanOfferInfo

void ClanOfferInfo::Clear()
{
    // -1 marks an offer without a recipient; sender and clan are reset as records of their own.
    recipientID = -1;
    ResetProfile(sender);
    clan.Clear();
}

// The sender is read in full, while the clan gets the caller's flag. The clan's own ReadJson is
// used, so it forms a record nested inside the offer and not a run of loose fields.
bool ClanOfferInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt64(recipientID); }) && stream.ReadField([&] {
            return sender.ReadJson(stream, true);
        }) && stream.ReadField([&] { return clan.ReadJson(stream, full); }));
    });
}

bool ClanOfferInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt64(recipientID) && sender.WriteJson(true, stream) && clan.WriteJson(full, stream);
    });
}

// The clan comes last and reads its own fields, so a change to its binary form changes that of the
// offer too.
bool ClanOfferInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (stream.ReadInt64(recipientID) && sender.ReadBinary(stream, true) && clan.ReadBinary(full, stream));
}

bool ClanOfferInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full ||
           (stream.WriteInt64(recipientID) && sender.WriteBinary(stream, true) && clan.WriteBinary(full, stream));
}

// ---------------------------------------------------------------- presence

void PresenceInfo::Clear()
{
    // The type falls back to -1 and not 0, so a type of 0 stays distinct from a cleared record.
    presenceType = -1;
    presenceText.Clear();
}

bool PresenceInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt32(presenceType); }) &&
                         stream.ReadField([&] { return stream.ReadWString(presenceText); }));
    });
}

bool PresenceInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full,
                              [&] { return stream.WriteInt32(presenceType) && stream.WriteWString(presenceText); });
}

// The type precedes the text; if the type cannot be read, the && leaves the old text in place.
bool PresenceInfo::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (stream.ReadInt32(presenceType) && stream.ReadWString(presenceText));
}

bool PresenceInfo::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (stream.WriteInt32(presenceType) && stream.WriteWString(presenceText));
}

void WWPresenceLocalizedTuple::Clear()
{
    id = -1;
    presences.Clear();
}

// One ID with a list of presences. The list is a single field of the record, and its elements are
// read with the same full flag.
bool WWPresenceLocalizedTuple::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt64(id); }) &&
                         stream.ReadField([&] { return RecordForms::ReadListJson(stream, presences, full); }));
    });
}

bool WWPresenceLocalizedTuple::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(
        full, [&] { return stream.WriteInt64(id) && RecordForms::WriteListJson(full, stream, presences); });
}

void RaceByProfileIDPair::Clear()
{
    // Both values are reset to -1, so a pair with race 0 is not mistaken for a cleared one.
    profileID = -1;
    race = -1;
}

bool RaceByProfileIDPair::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt64(profileID); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(race); }));
    });
}

// The ID is written as 64 bits and the race as 32, matching the two reads above.
bool RaceByProfileIDPair::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] { return stream.WriteInt64(profileID) && stream.WriteInt32(race); });
}

// ------------------------------------------------------------ Achievement

void Achievement::Clear()
{
    // The reset values differ by field: the ID, value32, grantTime and version become -1, but
    // removed becomes 0 and both flags false.
    achievementID = -1;
    name.Clear();
    description.Clear();
    value32 = -1;
    grantTime = -1;
    granted = false;
    grantPending = false;
    version = -1;
    removed = 0;
}

// Nine fields told apart by position alone. The two bools are neighbours of the same type, so
// swapping granted and grantPending would still read without an error but exchange their meaning.
// The removed field is a 32-bit integer here, not a bool.
bool Achievement::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt32(achievementID); }) &&
                         stream.ReadField([&] { return stream.ReadWString(name); }) &&
                         stream.ReadField([&] { return stream.ReadWString(description); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(value32); }) &&
                         stream.ReadField([&] { return stream.ReadInt64(grantTime); }) &&
                         stream.ReadField([&] { return stream.ReadBool(granted); }) &&
                         stream.ReadField([&] { return stream.ReadBool(grantPending); }) &&
                         stream.ReadField([&] { return stream.ReadInt64(version); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(removed); }));
    });
}

bool Achievement::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt32(achievementID) && stream.WriteWString(name) && stream.WriteWString(description) &&
               stream.WriteInt32(value32) && stream.WriteInt64(grantTime) && stream.WriteBool(granted) &&
               stream.WriteBool(grantPending) && stream.WriteInt64(version) && stream.WriteInt32(removed);
    });
}

// ----------------------------------------------------- AchievementGranted

void AchievementGranted::Clear()
{
    // All three values use -1 for unset, the time included, so 0 remains usable as a time.
    achievementID = -1;
    profileID = -1;
    grantTime = -1;
}

// The achievement ID is 32 bits wide and comes before the 64-bit profile ID and time.
bool AchievementGranted::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt32(achievementID); }) && stream.ReadField([&] {
            return stream.ReadInt64(profileID);
        }) && stream.ReadField([&] { return stream.ReadInt64(grantTime); }));
    });
}

bool AchievementGranted::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt32(achievementID) && stream.WriteInt64(profileID) && stream.WriteInt64(grantTime);
    });
}

// ----------------------------------------------------- WWUserAchievements

void WWUserAchievements::Clear()
{
    profileID = -1;
    granted.Clear();
}

// The profile ID comes first, then the granted list as one field; if the ID fails, the list is not
// touched.
bool WWUserAchievements::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt64(profileID); }) &&
                         stream.ReadField([&] { return RecordForms::ReadListJson(stream, granted, full); }));
    });
}

bool WWUserAchievements::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(
        full, [&] { return stream.WriteInt64(profileID) && RecordForms::WriteListJson(full, stream, granted); });
}

// --------------------------------------------------------- InvitationInfo

void InvitationInfo::Clear()
{
    ResetProfile(inviter);
    ResetProfile(invitee);
    // From here on the numbers reset to 0, the gathering ID included, so a test for -1 does not
    // recognise a cleared invitation.
    invitationType = 0;
    gatheringID = 0;
    gatheringPassword.Clear();
    time = 0;
    userValue = 0;
}

// ------------------------------------------------------------ ChatMessage

void ChatMessage::Clear()
{
    ResetProfile(sender);
    text.Clear();
    subject.Clear();
    // Here the unset ID is -1, unlike the gathering ID of a cleared invitation.
    chatroomID = -1;
}

// ------------------------------------------------------------------- News

void News::Clear()
{
    firstText.Clear();
    secondText.Clear();
    thirdText.Clear();
    narrowText.Clear();
    // Sets every entry to -1 and keeps their number, which the reader and the writer both rely on.
    for (int32_t& value : values) value = -1;
}

// Three wide texts, then the narrow one, then the numbers. A failed text returns before the loop,
// so the numbers keep their old values.
bool News::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        if (!full) return true;
        if (!stream.ReadField([&] { return stream.ReadWString(firstText); }) ||
            !stream.ReadField([&] { return stream.ReadWString(secondText); }) ||
            !stream.ReadField([&] { return stream.ReadWString(thirdText); }) ||
            !stream.ReadField([&] { return stream.ReadString(narrowText); })) {
            return false;
        }
        // Reads as many numbers as the member holds; each is a separate field of the record, with
        // no list or count around them.
        for (int32_t& value : values) {
            if (!stream.ReadField([&] { return stream.ReadInt32(value); })) return false;
        }
        return true;
    });
}

bool News::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        if (!stream.WriteWString(firstText) || !stream.WriteWString(secondText) || !stream.WriteWString(thirdText) ||
            !stream.WriteString(narrowText)) {
            return false;
        }
        // The numbers follow the texts without a count, so a change in how many there are changes
        // the JSON form on both sides.
        for (const int32_t value : values) {
            if (!stream.WriteInt32(value)) return false;
        }
        return true;
    });
}

// --------------------------------------------------------- CommunityEvent

void CommunityEvent::Clear()
{
    // The text and both lists are emptied, while the numbers are set to -1 and stay in place.
    text.Clear();
    for (int32_t& value : values) value = -1;
    firstItems.Clear();
    secondItems.Clear();
}

bool CommunityEvent::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        if (!full) return true;
        if (!stream.ReadField([&] { return stream.ReadWString(text); })) return false;
        for (int32_t& value : values) {
            if (!stream.ReadField([&] { return stream.ReadInt32(value); })) return false;
        }
        // The two lists are read one after the other, and only their order tells which is which.
        // When the first fails, the second is not read.
        return stream.ReadField([&] { return RecordForms::ReadListJson(stream, firstItems, full); }) &&
               stream.ReadField([&] { return RecordForms::ReadListJson(stream, secondItems, full); });
    });
}

bool CommunityEvent::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        if (!stream.WriteWString(text)) return false;
        for (const int32_t value : values) {
            if (!stream.WriteInt32(value)) return false;
        }
        // Both lists must be written even when empty, because the reader expects a field for each.
        return RecordForms::WriteListJson(full, stream, firstItems) &&
               RecordForms::WriteListJson(full, stream, secondItems);
    });
}

// ----------------------------------------------------------- StatPeriodic

void StatPeriodic::Clear()
{
    // The category and the period are -1 when unset, but the two values start at 0.
    category = -1;
    name.Clear();
    period = -1;
    firstValue = 0;
    secondValue = 0;
}

// The name is a narrow string here, read with ReadString, whereas the names of clans and
// achievements are wide. It stands between two integers, so the period is read only after the name
// has succeeded.
bool StatPeriodic::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt32(category); }) &&
                         stream.ReadField([&] { return stream.ReadString(name); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(period); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(firstValue); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(secondValue); }));
    });
}

// The two values are written last and have the same type; exchanging them here alone would go
// unnoticed by the reader.
bool StatPeriodic::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt32(category) && stream.WriteString(name) && stream.WriteInt32(period) &&
               stream.WriteInt32(firstValue) && stream.WriteInt32(secondValue);
    });
}

} // namespace Corvex
