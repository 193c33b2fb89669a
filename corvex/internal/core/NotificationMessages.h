#pragma once
// The notifications of the long poll as objects: the base of every message
// kind, the 35 kinds with their fields, the envelope that frames one
// notification and the readers and writers of envelopes and batches.
//
// A message's kind is its name, which is exactly its class name
// ("Avatar$AvatarCategoryMessage" for AvatarCategoryMessage, whose name
// cannot be spelt in C++). Every kind lists its fields once (Fields); its
// JSON and binary readers and writers walk that one list, so the four
// forms cannot drift apart. JSON: the literal null (all defaults) or one
// positional array with a value, or null (keeps the default), for every
// field, closed right after the last one; "{" "}" may stand for "[" "]".
// Binary: the same fields back to back, little-endian, arrays with a 16-bit
// count, nested records in their full binary forms.
//
// Every profile, match, search and offer ID is read and kept as 64 bits,
// whatever width the service writes it in.
//
// The kinds live in namespace Notifications because some of their names
// are taken in Corvex by the records the services build from them (the
// news service's OutdatedVersionMessage).
#include <cstdint>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/SharedPtr.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/TradeRecords.h"

namespace Corvex {

// The base of every message kind; messages come from the network heap and
// are owned by shared pointers.
class WorldwideNotification : public NetworkMemoryPool {
public:
    virtual ~WorldwideNotification() = default;
    // The body in its binary form; false when the stream refuses a value.
    virtual bool WriteBinary(BinaryStream::WriteStream& stream) const = 0;
    // The body as one positional JSON array; false on failure.
    virtual bool WriteJson(JsonStream::WriteStream& stream) const = 0;
};

// The binary forms of the presence and race pairs (their JSON forms are
// the records' own).
bool ReadPresenceTupleBinary(BinaryStream::ReadStream& stream, WWPresenceLocalizedTuple& tuple);
bool WritePresenceTupleBinary(BinaryStream::WriteStream& stream, const WWPresenceLocalizedTuple& tuple);
bool ReadRacePairBinary(BinaryStream::ReadStream& stream, RaceByProfileIDPair& pair);
bool WriteRacePairBinary(BinaryStream::WriteStream& stream, const RaceByProfileIDPair& pair);

namespace Notifications {

// A 64-bit field the service writes as an unsigned decimal (read as any
// 64-bit number, kept signed so that -1 stays -1).
struct Unsigned64 {
    int64_t& value;
};
struct ConstUnsigned64 {
    const int64_t& value;
};
inline Unsigned64 AsUnsigned(int64_t& value)
{
    return Unsigned64{value};
}
inline ConstUnsigned64 AsUnsigned(const int64_t& value)
{
    return ConstUnsigned64{value};
}

// What every kind shares: the readers and writers over its Fields list.
// Kind::Fields(visitor, message) visits each field in order.
template <typename Kind>
class NotificationKind : public WorldwideNotification {
public:
    bool ReadJson(JsonStream::ReadStream& stream);
    bool ReadBinary(BinaryStream::ReadStream& stream);
    bool WriteJson(JsonStream::WriteStream& stream) const override;
    bool WriteBinary(BinaryStream::WriteStream& stream) const override;
};

// ---- chat, presence and relationships

struct PersonalChatMessage final : NotificationKind<PersonalChatMessage> {
    static constexpr const char* kName = "PersonalChatMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.sender) && v(m.subject) && v(m.message);
    }
    ProfileInfo sender;
    WideString subject;
    WideString message; // the whisper: never logged
};

struct ChannelChatMessage final : NotificationKind<ChannelChatMessage> {
    static constexpr const char* kName = "ChannelChatMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.chatroomID) && v(m.senderID) && v(m.subject) && v(m.message);
    }
    int32_t chatroomID = -1;
    int64_t senderID = -1;
    WideString subject;
    WideString message;
};

// The join and leave kinds share their two fields.
template <typename Kind>
struct ChannelMembershipFields {
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.chatroomID) && v(m.profile);
    }
};

struct ChannelJoinMessage final : NotificationKind<ChannelJoinMessage>, ChannelMembershipFields<ChannelJoinMessage> {
    static constexpr const char* kName = "ChannelJoinMessage";
    int32_t chatroomID = -1;
    ProfileInfo profile;
};

struct ChannelLeaveMessage final : NotificationKind<ChannelLeaveMessage>, ChannelMembershipFields<ChannelLeaveMessage> {
    static constexpr const char* kName = "ChannelLeaveMessage";
    int32_t chatroomID = -1;
    ProfileInfo profile;
};

struct OfflineMessageMessage final : NotificationKind<OfflineMessageMessage> {
    static constexpr const char* kName = "OfflineMessageMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.offlineMessageID) && v(m.recipientID) && v(m.sender) && v(m.data) && v(m.subject) && v(m.body) &&
               v(m.time) && v(m.itemTrade);
    }
    int64_t offlineMessageID = -1;
    int64_t recipientID = -1;
    ProfileInfo sender;
    NarrowString data;
    WideString subject;
    WideString body;
    int64_t time = 0;
    ItemTradeDetails itemTrade;
};

struct ProfileStatusMessage final : NotificationKind<ProfileStatusMessage> {
    static constexpr const char* kName = "ProfileStatusMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.status) && v(m.flag) && v(m.text) && v(m.value) && v(m.profile);
    }
    WideString status; // "connect" or "disconnect"
    int32_t flag = 0;
    WideString text;
    int64_t value = -1;
    ProfileInfo profile;
};

// The presence and friend-accept kinds share their three fields.
template <typename Kind>
struct PresenceFields {
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.profile) && v(m.presenceID) && v(m.presenceText);
    }
};

struct PresenceMessage final : NotificationKind<PresenceMessage>, PresenceFields<PresenceMessage> {
    static constexpr const char* kName = "PresenceMessage";
    ProfileInfo profile;
    int32_t presenceID = -1;
    WideString presenceText;
};

struct FriendAcceptMessage final : NotificationKind<FriendAcceptMessage>, PresenceFields<FriendAcceptMessage> {
    static constexpr const char* kName = "FriendAcceptMessage";
    ProfileInfo profile;
    int32_t presenceID = -1;
    WideString presenceText;
};

// The kinds whose body is one profile.
template <typename Kind>
struct ProfileOnlyFields {
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.profile);
    }
};

#define CORVEX_PROFILE_ONLY_NOTIFICATION(Kind, Name)                      \
    struct Kind final : NotificationKind<Kind>, ProfileOnlyFields<Kind> { \
        static constexpr const char* kName = Name;                        \
        ProfileInfo profile;                                              \
    }
CORVEX_PROFILE_ONLY_NOTIFICATION(FriendRequestMessage, "FriendRequestMessage");
CORVEX_PROFILE_ONLY_NOTIFICATION(FriendClearMessage, "FriendClearMessage");
CORVEX_PROFILE_ONLY_NOTIFICATION(IgnoreMessage, "IgnoreMessage");
CORVEX_PROFILE_ONLY_NOTIFICATION(FriendRejectMessage, "FriendRejectMessage");
CORVEX_PROFILE_ONLY_NOTIFICATION(AvatarUpdateMessage, "AvatarUpdateMessage");
CORVEX_PROFILE_ONLY_NOTIFICATION(AvatarDeletedMessage, "AvatarDeletedMessage");
#undef CORVEX_PROFILE_ONLY_NOTIFICATION

// ---- matches

struct MatchHostedMessage final : NotificationKind<MatchHostedMessage> {
    static constexpr const char* kName = "MatchHostedMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.advertisement);
    }
    WWAdvertisement advertisement;
};

struct MatchStartMessage final : NotificationKind<MatchStartMessage> {
    static constexpr const char* kName = "MatchStartMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.connections) && v(m.races) && v(m.value) && v(m.items);
    }
    NetworkArray<ConnectionInfo> connections;
    NetworkArray<RaceByProfileIDPair> races;
    int64_t value = 0;
    NetworkArray<ItemsByProfileIDPair> items;
};

struct GameResultNotificationMessage final : NotificationKind<GameResultNotificationMessage> {
    static constexpr const char* kName = "GameResultNotificationMessage";
    // One player's result; binary 8 + 5 x 4 bytes and the value array.
    struct Info {
        void Clear() { *this = Info(); }
        bool ReadJson(JsonStream::ReadStream& stream, bool full);
        bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
        bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
        bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

        int64_t profileID = -1;
        int32_t code = -1;
        int32_t race = -1;
        int32_t team = -1;
        int32_t winningTeam = -1;
        int32_t matchType = -1;
        NetworkArray<int64_t> values;
    };
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.results) && v(m.presences) && v(m.stats) && v(m.items) && v(m.value) && v(m.text);
    }
    NetworkArray<Info> results;
    NetworkArray<WWPresenceLocalizedTuple> presences;
    NetworkArray<MatchStats> stats;
    NetworkArray<ItemsByProfileIDPair> items;
    int64_t value = 0;
    NarrowString text;
};

// ---- invitations

struct ExtendInvitationMessage final : NotificationKind<ExtendInvitationMessage> {
    static constexpr const char* kName = "ExtendInvitationMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.profile) && v(m.gatheringID) && v(m.invitationType) && v(m.gatheringPassword);
    }
    ProfileInfo profile;
    int64_t gatheringID = -1;
    int32_t invitationType = -1;
    WideString gatheringPassword; // never logged
};

struct CancelInvitationMessage final : NotificationKind<CancelInvitationMessage> {
    static constexpr const char* kName = "CancelInvitationMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.profile) && v(m.gatheringID) && v(m.invitationType);
    }
    ProfileInfo profile;
    int64_t gatheringID = -1;
    int32_t invitationType = -1;
};

struct ReplyInvitationMessage final : NotificationKind<ReplyInvitationMessage> {
    static constexpr const char* kName = "ReplyInvitationMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.profile) && v(m.gatheringID) && v(m.invitationType) && v(m.invitationReply);
    }
    ProfileInfo profile;
    int64_t gatheringID = -1;
    int32_t invitationType = -1;
    int32_t invitationReply = -1;
};

// ---- automatch

// The body carries the automatch ID first.
struct AutomatchStartPollingMessage final : NotificationKind<AutomatchStartPollingMessage> {
    static constexpr const char* kName = "AutomatchStartPollingMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.automatchID) && v(m.partySessionID);
    }
    int64_t partySessionID = -1;
    int64_t automatchID = -1;
};

struct AutomatchStopPollingMessage final : NotificationKind<AutomatchStopPollingMessage> {
    static constexpr const char* kName = "AutomatchStopPollingMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.partySessionID) && v(m.automatchID);
    }
    int64_t partySessionID = -1;
    int64_t automatchID = -1;
};

struct AutomatchGameMessage final : NotificationKind<AutomatchGameMessage> {
    static constexpr const char* kName = "AutomatchGameMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.hostProfileID) && v(m.matchID) && v(m.matchText) && v(m.flagA) && v(m.flagB) && v(m.flagC) &&
               v(m.searchID) && v(m.extraID) && v(m.paramA) && v(m.paramB) && v(m.profileIDs);
    }
    int64_t hostProfileID = -1;
    int64_t matchID = -1;
    WideString matchText;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    uint8_t flagC = 0;
    int64_t searchID = -1;
    int64_t extraID = -1;
    int32_t paramA = 0;
    int32_t paramB = 0;
    NetworkArray<int64_t> profileIDs;
};

// ---- clans

struct ClanInviteUpdateMessage final : NotificationKind<ClanInviteUpdateMessage> {
    static constexpr const char* kName = "ClanInviteUpdateMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.status) && v(m.profile) && v(m.offerID) && v(m.clan);
    }
    int32_t status = 0;
    ProfileInfo profile;
    int64_t offerID = -1;
    ClanInfo clan;
};

struct ClanChatMessage final : NotificationKind<ClanChatMessage> {
    static constexpr const char* kName = "ClanChatMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(AsUnsigned(m.clanID)) && v(m.sender) && v(m.message);
    }
    int64_t clanID = -1;
    ProfileInfo sender;
    WideString message;
};

struct ClanMemberUpdateMessage final : NotificationKind<ClanMemberUpdateMessage> {
    static constexpr const char* kName = "ClanMemberUpdateMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.updateType) && v(AsUnsigned(m.clanID)) && v(m.member) && v(m.presence);
    }
    int32_t updateType = -1;
    int64_t clanID = -1;
    ClanMemberInfo member;
    PresenceInfo presence;
};

struct ClanRemoveMessage final : NotificationKind<ClanRemoveMessage> {
    static constexpr const char* kName = "ClanRemoveMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.profile) && v(m.clan);
    }
    ProfileInfo profile;
    ClanInfo clan;
};

// ---- the account

struct SessionStatusMessage final : NotificationKind<SessionStatusMessage> {
    static constexpr const char* kName = "SessionStatusMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.status) && v(m.profileID) && v(m.code) && v(m.text);
    }
    int32_t status = -1;
    int64_t profileID = -1;
    int32_t code = -1;
    WideString text;
};

// Named "Avatar$AvatarCategoryMessage".
struct AvatarCategoryMessage final : NotificationKind<AvatarCategoryMessage> {
    static constexpr const char* kName = "Avatar$AvatarCategoryMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.remove) && v(AsUnsigned(m.profileID)) && v(m.avatarCategoryID);
    }
    int32_t remove = 0;
    int64_t profileID = -1;
    int32_t avatarCategoryID = -1;
};

// ---- items

struct ItemLocationMessage final : NotificationKind<ItemLocationMessage> {
    static constexpr const char* kName = "ItemLocationMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.location);
    }
    ItemLocation location;
};

struct ItemInstanceMessage final : NotificationKind<ItemInstanceMessage> {
    static constexpr const char* kName = "ItemInstanceMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.item);
    }
    ItemInstance item;
};

// The trade travels as JSON text inside a string; the channel parses it.
struct ItemTradeMessage final : NotificationKind<ItemTradeMessage> {
    static constexpr const char* kName = "ItemTradeMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.tradeText);
    }
    NarrowString tradeText;
};

struct AccountBalanceMessage final : NotificationKind<AccountBalanceMessage> {
    static constexpr const char* kName = "AccountBalanceMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.balanceValue1) && v(m.balanceValue2) && v(m.balanceValue3) && v(m.balanceValue4) &&
               v(m.balanceFloat1) && v(m.balanceFloat2);
    }
    int32_t balanceValue1 = 0;
    int32_t balanceValue2 = 0;
    int32_t balanceValue3 = 0;
    int32_t balanceValue4 = 0;
    float balanceFloat1 = 0.0f;
    float balanceFloat2 = 0.0f;
};

// ---- extensions and the client version

struct ExtensionMessage final : NotificationKind<ExtensionMessage> {
    static constexpr const char* kName = "ExtensionMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.code) && v(m.data);
    }
    int32_t code = 0;
    NarrowString data;
};

struct OutdatedVersionMessage final : NotificationKind<OutdatedVersionMessage> {
    static constexpr const char* kName = "OutdatedVersionMessage";
    template <typename V, typename M>
    static bool Fields(V& v, M& m)
    {
        return v(m.text) && v(m.value);
    }
    WideString text;
    int64_t value = 0;
};

} // namespace Notifications

// ---- the registry

// Makes the message of the kind named `name` from the stream's next value:
// empty when no kind has exactly that name (case-sensitive) or its body
// does not read. A body that fails is never half kept.
shared_ptr<WorldwideNotification> CreateNotification(JsonStream::ReadStream& stream, const NarrowString& name);
shared_ptr<WorldwideNotification> CreateNotification(BinaryStream::ReadStream& stream, const NarrowString& name);
// Whether a kind has exactly this name.
bool IsNotificationName(const char* name, uint32_t length);
// The number of kinds (35).
uint32_t GetNotificationKindCount();
// The name of kind `index` (0 to count - 1), in the registry's order.
const char* GetNotificationKindName(uint32_t index);

// ---- envelopes and batches

// One notification: [tag, name, profile ID, body].
struct WorldwideNotificationHolder {
    int32_t tag = -1;
    NarrowString name;
    int64_t profileID = -1;
    shared_ptr<WorldwideNotification> message;

    // The body through CreateNotification under `name`; false (and the
    // message kept) when that gives nothing.
    bool ReadMessage(JsonStream::ReadStream& stream);
    bool ReadMessage(BinaryStream::ReadStream& stream);
    // False without a message.
    bool WriteMessage(JsonStream::WriteStream& stream) const;
    bool WriteMessage(BinaryStream::WriteStream& stream) const;

    // The literal null leaves the holder as it is; otherwise tag, name and
    // profile ID (each may be null) and the body, which is not optional.
    bool ReadJson(JsonStream::ReadStream& stream);
    // With the header: tag, name, profile ID, body; without: the body alone.
    bool WriteJson(JsonStream::WriteStream& stream, bool withHeader) const;
    bool ReadBinary(BinaryStream::ReadStream& stream, bool withHeader);
    bool WriteBinary(BinaryStream::WriteStream& stream, bool withHeader) const;
};

using NotificationBatch = NetworkArray<WorldwideNotificationHolder>;

// The list of envelopes: emptied first; "[" or "{" opens it and the
// matching bracket (or the end of the text) closes it; one envelope that
// fails fails the list (the ones before it stay).
bool ReadNotificationList(JsonStream::ReadStream& stream, NotificationBatch& batch);
bool WriteNotificationList(JsonStream::WriteStream& stream, const NotificationBatch& batch, bool withHeader);
bool ReadNotificationListBinary(BinaryStream::ReadStream& stream, NotificationBatch& batch);
bool WriteNotificationListBinary(BinaryStream::WriteStream& stream, const NotificationBatch& batch, bool withHeader);
// A long-poll document: the literal null or [list] (the list may be null).
bool ReadNotificationBatch(JsonStream::ReadStream& stream, NotificationBatch& batch);
bool WriteNotificationBatch(JsonStream::WriteStream& stream, const NotificationBatch& batch);

} // namespace Corvex
