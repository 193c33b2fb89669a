#pragma once
// The records of the clan, presence, achievement, invitation, chat and news
// services, and the serialisers of those that travel.
//
// Every record is a value: construction gives each field its empty value
// (identifiers -1, strings and lists empty, other values as given beside
// them), `Clear` restores those values while keeping the buffers the
// strings and lists already own, copies are deep, and the destructor clears
// before the members free their storage. An embedded profile is reset as
// profile ID -1 plus the profile's own `Clear` (which keeps the ID).
//
// Serialised forms (RecordForms.h): JSON is one positional array per
// record, binary the fields back to back; the serialisers take the
// full-form flag (with it clear a record is [] in JSON and nothing in
// binary). Embedded profiles always travel in their full form.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

inline constexpr EnumerationRange kClanMemberInfoStatusRange{"ClanMemberInfo::Status", 0, 3, 0};

// ------------------------------------------------------------------ clans

// What one rank of a clan may do. Twelve bytes in memory (three 32-bit
// words, copied as a unit); it travels as the rank and the six flags.
struct ClanPermission {
    static constexpr uint32_t kFlagCount = 6;
    static constexpr uint32_t kBinarySize = 4 + kFlagCount;

    ClanPermission() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int32_t rank;
    uint8_t flags[kFlagCount];
};
static_assert(sizeof(ClanPermission) == 12, "a clan permission is three 32-bit words");

// A clan as the clan service describes it. The permissions are kept in
// memory only: the serialised form carries the six fields before them.
// Heap instances come from the counted network heap.
class ClanInfo : public NetworkMemoryPool {
public:
    static constexpr uint32_t kMinBinarySize = 8 + 4 + 4 + 4 + 4 + 4;

    ClanInfo() { ClanInfo::Clear(); }
    ClanInfo(const ClanInfo&) = default;
    ClanInfo& operator=(const ClanInfo&) = default;
    virtual ~ClanInfo() { ClanInfo::Clear(); }
    virtual void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int64_t clanID = -1;
    WideString name;
    int32_t serverValue = 0;
    int32_t categoryID = -1;
    NarrowString serverText;
    WideString description;
    NetworkArray<ClanPermission> permissions;

protected:
    bool ReadFieldsJson(JsonStream::ReadStream& stream);
    bool WriteFieldsJson(JsonStream::WriteStream& stream) const;
    bool ReadFieldsBinary(BinaryStream::ReadStream& stream);
    bool WriteFieldsBinary(BinaryStream::WriteStream& stream) const;
};

// One member of a clan: the profile in full form, the status (before the
// rank), the rank and a text.
struct ClanMemberInfo {
    static constexpr uint32_t kMinBinarySize = ProfileInfo::kFullMinBinarySize + 1 + 4 + 4;

    ClanMemberInfo() { Clear(); }
    ClanMemberInfo(const ClanMemberInfo&) = default;
    ClanMemberInfo& operator=(const ClanMemberInfo&) = default;
    ~ClanMemberInfo() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    ProfileInfo profile;
    int32_t status = 0; // a ClanMemberInfo::Status value (0 to 3)
    int32_t rank = -1;
    WideString memberText;
};

// A clan with its members; its serialised form adds the permissions and
// the members to the clan's six fields.
class ClanInfoFull : public ClanInfo {
public:
    ClanInfoFull() = default;
    ClanInfoFull(const ClanInfoFull&) = default;
    ClanInfoFull& operator=(const ClanInfoFull&) = default;
    ~ClanInfoFull() override { members.Clear(); }
    void Clear() override;

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    NetworkArray<ClanMemberInfo> members;
};

// An offer of clan membership: the offer's recipient, the profile that
// sent it and the clan (in the clan's six-field form).
struct ClanOfferInfo {
    ClanOfferInfo() { Clear(); }
    ClanOfferInfo(const ClanOfferInfo&) = default;
    ClanOfferInfo& operator=(const ClanOfferInfo&) = default;
    ~ClanOfferInfo() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int64_t recipientID = -1; // identifies the offer
    ProfileInfo sender;
    ClanInfo clan;
};

// ----------------------------------------------------------------- presence

// A profile's presence: its type (-1 none) and a text.
struct PresenceInfo {
    static constexpr uint32_t kMinBinarySize = 4 + 4;

    PresenceInfo() = default;
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int32_t presenceType = -1;
    WideString presenceText;
};

// The localised presences of one ID (JSON only).
struct WWPresenceLocalizedTuple {
    WWPresenceLocalizedTuple() = default;
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    int64_t id = -1; // a profile ID: 64 bits, as every profile ID
    NetworkArray<PresenceInfo> presences;
};

// The race a profile plays (JSON only).
struct RaceByProfileIDPair {
    RaceByProfileIDPair() = default;
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    int64_t profileID = -1;
    int32_t race = -1;
};

// ----------------------------------------------------------- achievements

// One achievement as the achievement service lists it; in JSON its fields
// travel in this order.
struct Achievement {
    Achievement() { Clear(); }
    Achievement(const Achievement&) = default;
    Achievement& operator=(const Achievement&) = default;
    ~Achievement() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    int32_t achievementID = -1;
    WideString name;
    WideString description;
    int32_t value32 = -1;
    int64_t grantTime = -1;
    bool granted = false;
    bool grantPending = false;
    int64_t version = -1;
    int32_t removed = 0; // non-zero: the service has withdrawn the achievement
};

// One achievement granted to one profile.
struct AchievementGranted {
    AchievementGranted() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    int32_t achievementID = -1;
    int64_t profileID = -1;
    int64_t grantTime = -1;
};

// One element of the achievements reply: a profile and what it was granted.
struct WWUserAchievements {
    WWUserAchievements() = default;
    WWUserAchievements(const WWUserAchievements&) = default;
    WWUserAchievements& operator=(const WWUserAchievements&) = default;
    ~WWUserAchievements() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    int64_t profileID = -1;
    NetworkArray<AchievementGranted> granted;
};

// ------------------------------------------------------------ invitations

// An invitation from one profile to another, extended or received; built
// by the invitation service (no serialised form).
struct InvitationInfo {
    InvitationInfo() { Clear(); }
    InvitationInfo(const InvitationInfo&) = default;
    InvitationInfo& operator=(const InvitationInfo&) = default;
    ~InvitationInfo() { Clear(); }
    void Clear();

    ProfileInfo inviter;
    ProfileInfo invitee;
    int32_t invitationType = 0; // the kind of gathering
    int64_t gatheringID = 0;
    WideString gatheringPassword;
    int64_t time = 0;      // seconds, when extended or received
    int32_t userValue = 0; // kept and copied, never sent
};

// ------------------------------------------------------------------- chat

// One chat line with its sender; built by the chat service from its
// notifications (no serialised form).
struct ChatMessage {
    ChatMessage() { Clear(); }
    ChatMessage(const ChatMessage&) = default;
    ChatMessage& operator=(const ChatMessage&) = default;
    ~ChatMessage() { Clear(); }
    void Clear();

    ProfileInfo sender;
    WideString text;
    WideString subject;
    int32_t chatroomID = -1;
};

// ------------------------------------------------------------------- news

// One news item.
struct News {
    static constexpr uint32_t kValueCount = 4;

    News() { Clear(); }
    News(const News&) = default;
    News& operator=(const News&) = default;
    ~News() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    WideString firstText;
    WideString secondText;
    WideString thirdText;
    NarrowString narrowText;
    int32_t values[kValueCount];
};

// A community event with the items it hands out. In JSON the item lists
// travel in the items' own form with the flag.
struct CommunityEvent {
    static constexpr uint32_t kValueCount = 7;

    CommunityEvent() { Clear(); }
    CommunityEvent(const CommunityEvent&) = default;
    CommunityEvent& operator=(const CommunityEvent&) = default;
    ~CommunityEvent() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    WideString text;
    int32_t values[kValueCount];
    NetworkArray<ItemInstance> firstItems;
    NetworkArray<ItemInstance> secondItems;
};

// One service-wide statistic of the online-stats reply. The category and
// the period are the service's enumerations; the client keeps whatever
// value arrives (it knows no range for them).
struct StatPeriodic {
    StatPeriodic() { Clear(); }
    StatPeriodic(const StatPeriodic&) = default;
    StatPeriodic& operator=(const StatPeriodic&) = default;
    ~StatPeriodic() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;

    int32_t category = -1; // a StatPeriodic::Category value
    NarrowString name;
    int32_t period = -1; // a StatPeriodic::Period value
    int32_t firstValue = 0;
    int32_t secondValue = 0;
};

} // namespace Corvex
