#pragma once
// The account records that the login and select-profile replies carry: the
// account itself, its avatar categories, the client settings and the
// relationship lists of the selected profile, with their JSON forms (one
// positional array per record, null keeping a record or a field as it is;
// RecordForms.h). Profiles inside them always travel in full form.
#include <cstdint>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

inline constexpr EnumerationRange kAccountInfoSSOStatusRange{"AccountInfo::SSOStatus", 0, 3, 0};

// One avatar category of an account.
struct AvatarCategory {
    AvatarCategory() = default;
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    int32_t categoryID = -1;
    WideString name;
    int32_t secondID = -1;
    WideString text;
};

// One client setting the server sends at login.
struct ClientSettingItem {
    ClientSettingItem() = default;
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    NarrowString key;
    NarrowString value;
};

// The signed-in account. Its JSON form carries the ID (read as an unsigned
// number; written as the signed value, which reads back to the same bits),
// the name, the 32-bit value, the flag, the 64-bit value, the SSO
// status and the narrow text; the password, the profiles, the avatar
// categories and the wide-string list are kept in memory only.
struct AccountInfo {
    AccountInfo() { Reset(); }
    // Empties the texts and lists, sets the 64-bit value to -1 and the SSO
    // status to 0; the account ID, the 32-bit value and the flag are left
    // as they are (a new record has -1, which matches no account, 0 and 0).
    void Reset();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    int64_t accountID = -1;
    WideString accountName;
    WideString password; // handed to the login job; empty in a read account
    int32_t value32 = 0;
    uint8_t flag = 0;
    int64_t value64 = -1;
    int32_t ssoStatus = 0; // an AccountInfo::SSOStatus value (0 to 3)
    NetworkArray<LocalProfileInfo> profiles;
    NarrowString narrowText;
    NetworkArray<AvatarCategory> avatarCategories;
    NetworkArray<WideString> wideTexts;
};

// The relationships block of a select-profile reply: a 32-bit value and
// five profile lists, which become the relationship lists of kinds 3, 1, 4,
// 5 and 6 in this order.
struct RelationshipLists {
    static constexpr uint32_t kListCount = 5;

    RelationshipLists() = default;
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    int32_t value32 = -1;
    NetworkArray<ProfileInfo> friends;
    NetworkArray<ProfileInfo> ignored;
    NetworkArray<ProfileInfo> requestsReceived;
    NetworkArray<ProfileInfo> requestsSent;
    NetworkArray<ProfileInfo> recentPlayers;
};

} // namespace Corvex
