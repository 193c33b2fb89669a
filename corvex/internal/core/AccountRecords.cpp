/*
 * Reads and writes the account records as JSON arrays whose elements are known only by position.
 * Each ReadJson takes its members in the same order in which the matching WriteJson puts them out,
 * so an element added, dropped or moved on one side must change on the other too. The members are
 * joined with && and stop at the first failure; a failed read can therefore leave the earlier
 * members new and the later ones old. Reading does not clear a record first, so a caller that
 * reuses one calls Clear or Reset beforehand.
 */
#include "corvex/internal/core/AccountRecords.h"

#include <initializer_list>

#include "corvex/internal/core/RecordForms.h"

namespace Corvex {

// ---------------------------------------------------------- AvatarCategory

void AvatarCategory::Clear()
{
    // Puts back the member defaults, so a cleared record equals a newly made one.
    categoryID = -1;
    name.Clear();
    secondID = -1;
    text.Clear();
}

bool AvatarCategory::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        // With `full` false the body takes no elements and reports success, leaving the four
        // members as they were.
        return !full || (stream.ReadField([&] { return stream.ReadInt32(categoryID); }) &&
                         stream.ReadField([&] { return stream.ReadWString(name); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(secondID); }) &&
                         stream.ReadField([&] { return stream.ReadWString(text); }));
    });
}

bool AvatarCategory::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt32(categoryID) && stream.WriteWString(name) && stream.WriteInt32(secondID) &&
               stream.WriteWString(text);
    });
}

// ------------------------------------------------------- ClientSettingItem

void ClientSettingItem::Clear()
{
    key.Clear();
    value.Clear();
}

bool ClientSettingItem::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadString(key); }) &&
                         stream.ReadField([&] { return stream.ReadString(value); }));
    });
}

bool ClientSettingItem::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] { return stream.WriteString(key) && stream.WriteString(value); });
}

// ------------------------------------------------------------- AccountInfo

void AccountInfo::Reset()
{
    accountName.Clear();
    password.Clear();
    value64 = -1;
    ssoStatus = 0;
    profiles.Clear();
    narrowText.Clear();
    avatarCategories.Clear();
    wideTexts.Clear();
}

bool AccountInfo::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        if (!full) return true;
        // The number goes through an unsigned local because the ID is signed in memory:
        // 18446744073709551615 is stored as -1. accountID is assigned only after the read
        // succeeds. Further down, ssoStatus is read without the ReadField wrapper that its
        // neighbours have, and with its own range.
        return stream.ReadField([&] {
            uint64_t id = 0;
            if (!stream.ReadUInt64(id)) return false;
            accountID = static_cast<int64_t>(id);
            return true;
        }) && stream.ReadField([&] { return stream.ReadWString(accountName); }) &&
               stream.ReadField([&] { return stream.ReadInt32(value32); }) &&
               stream.ReadField([&] { return stream.ReadUInt8(flag); }) &&
               stream.ReadField([&] { return stream.ReadInt64(value64); }) &&
               ReadEnumerationJson(kAccountInfoSSOStatusRange, stream, ssoStatus) &&
               stream.ReadField([&] { return stream.ReadString(narrowText); });
    });
}

bool AccountInfo::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        // The sequence must stay that of ReadJson, with ssoStatus sixth and narrowText last.
        return stream.WriteInt64(accountID) && stream.WriteWString(accountName) && stream.WriteInt32(value32) &&
               stream.WriteUInt8(flag) && stream.WriteInt64(value64) && WriteEnumerationJson(full, ssoStatus, stream) &&
               stream.WriteString(narrowText);
    });
}

// ------------------------------------------------------- RelationshipLists

void RelationshipLists::Clear()
{
    value32 = -1;
    friends.Clear();
    ignored.Clear();
    requestsReceived.Clear();
    requestsSent.Clear();
    recentPlayers.Clear();
}

bool RelationshipLists::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        if (!full) return true;
        if (!stream.ReadField([&] { return stream.ReadInt32(value32); })) return false;
        // The order of this list is the order of the arrays in the reply. Pointers let the loop
        // fill the members themselves. If the third list fails, value32, friends and ignored
        // already hold new data.
        for (NetworkArray<ProfileInfo>* list : {&friends, &ignored, &requestsReceived, &requestsSent, &recentPlayers}) {
            if (!stream.ReadField([&] { return stream.ReadProfileInfoArray(*list, true); })) return false;
        }
        return true;
    });
}

bool RelationshipLists::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        if (!stream.WriteInt32(value32)) return false;
        // Must name the lists in the same order as ReadJson; swapping two here would still give a
        // well-formed record, but friends could then come back as ignored.
        for (const NetworkArray<ProfileInfo>* list :
             {&friends, &ignored, &requestsReceived, &requestsSent, &recentPlayers}) {
            if (!stream.WriteProfileInfoArray(true, *list)) return false;
        }
        return true;
    });
}

} // namespace Corvex
