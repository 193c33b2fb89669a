#pragma once
// The relationship family's result records (category 3) with the readers of
// their replies (ReplyRecords.h), and the relationship record the
// relationship lists hold. Unknown results read as 1.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

inline constexpr EnumerationRange kGetRelationshipEventResultRange{"GetRelationshipEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kAddFriendEventResultRange{"AddFriendEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kAcceptFriendEventResultRange{"AcceptFriendEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kDeclineFriendEventResultRange{"DeclineFriendEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kIgnoreEventResultRange{"IgnoreEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kClearRelationshipEventResultRange{"ClearRelationshipEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kSetPresenceEventResultRange{"SetPresenceEvent::Result", -1, 1, 1};

// One relationship of an owner profile with another (kept in memory only).
struct RelationshipInfo {
    static constexpr int32_t kTypeNone = 9; // RT_None: no relationship type
    static constexpr uint32_t kTypeCount = 8;

    RelationshipInfo() { Clear(); }
    // Every field back to the values beside it (the profile's ID too).
    void Clear();

    int64_t ownerProfileID = -1;
    ProfileInfo profile;
    int64_t altID = -1;
    WideString altText;
    int32_t type = kTypeNone; // a RelationshipType
    PresenceInfo presence;
    bool pending = false;
    int32_t pendingType = kTypeNone;
};

// The relationships of a profile (category 3, code 0): the reply is
// [result, friends, ignored, requestsReceived, requestsSent, recentPlayers]
// (full profiles); the eight lists, by relationship type, are built by the
// relationship cache.
class GetRelationshipEvent final : public RelationshipEvent {
public:
    GetRelationshipEvent() : RelationshipEvent(EventCodes::GetRelationshipEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        NetworkArray<ProfileInfo> friends;
        NetworkArray<ProfileInfo> ignored;
        NetworkArray<ProfileInfo> requestsReceived;
        NetworkArray<ProfileInfo> requestsSent;
        NetworkArray<ProfileInfo> recentPlayers;
        NetworkArray<RelationshipInfo> lists[RelationshipInfo::kTypeCount];
    } info;
};

// The record of a request about one profile: the result, the owner and the
// profile. `readsProfile`: whether the reply carries the profile after the
// result ([result, profile]) or the result alone.
template <const EnumerationRange& Range, bool readsProfile>
struct ProfileRequestInfo : ResultInfo {
    ProfileRequestInfo() { ProfileRequestInfo::Reset(); }
    void Reset() override
    {
        ResultInfo::Reset();
        result = -1;
        ownerProfileID = -1;
        RecordForms::ResetProfile(profile);
    }
    bool ReadJson(JsonStream::ReadStream& stream)
    {
        return ReplyForms::ReadReply(stream, [&] {
            return ReplyForms::ReadResult(stream, Range, result) &&
                   (!readsProfile || ReplyForms::ReadRecord(stream, profile));
        });
    }

    int32_t result = -1;
    int64_t ownerProfileID = -1;
    ProfileInfo profile;
};

class AddFriendEvent final : public RelationshipEvent {
public:
    AddFriendEvent() : RelationshipEvent(EventCodes::AddFriendEvent) {}
    struct Info : ProfileRequestInfo<kAddFriendEventResultRange, true> {
    } info;
};

// [result, presence (type, text)].
class AcceptFriendEvent final : public RelationshipEvent {
public:
    AcceptFriendEvent() : RelationshipEvent(EventCodes::AcceptFriendEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        int64_t ownerProfileID = -1;
        ProfileInfo profile;
        PresenceInfo presence;
    } info;
};

class DeclineFriendEvent final : public RelationshipEvent {
public:
    DeclineFriendEvent() : RelationshipEvent(EventCodes::DeclineFriendEvent) {}
    struct Info : ProfileRequestInfo<kDeclineFriendEventResultRange, false> {
    } info;
};

class IgnoreEvent final : public RelationshipEvent {
public:
    IgnoreEvent() : RelationshipEvent(EventCodes::IgnoreEvent) {}
    struct Info : ProfileRequestInfo<kIgnoreEventResultRange, true> {
    } info;
};

// The record of a request about one relationship: the relationship record
// first, then the result; the reply holds the result alone.
template <const EnumerationRange& Range>
struct RelationshipRequestInfo : ResultInfo, RelationshipInfo {
    RelationshipRequestInfo() { RelationshipRequestInfo::Reset(); }
    void Reset() override
    {
        ResultInfo::Reset();
        RelationshipInfo::Clear();
        result = -1;
    }
    bool ReadJson(JsonStream::ReadStream& stream)
    {
        return ReplyForms::ReadReply(stream, [&] { return ReplyForms::ReadResult(stream, Range, result); });
    }

    int32_t result = -1;
};

class ClearRelationshipEvent final : public RelationshipEvent {
public:
    ClearRelationshipEvent() : RelationshipEvent(EventCodes::ClearRelationshipEvent) {}
    struct Info : RelationshipRequestInfo<kClearRelationshipEventResultRange> {
    } info;
};

class SetPresenceEvent final : public RelationshipEvent {
public:
    SetPresenceEvent() : RelationshipEvent(EventCodes::SetPresenceEvent) {}
    struct Info : RelationshipRequestInfo<kSetPresenceEventResultRange> {
    } info;
};

// The relationship news that no call of this client produced (codes 7 to
// 17). Each is built from the record it carries and copies it.

// A friend's coming online (code 7) or going offline (code 8) as the
// server would send it: the friend's ID and profile. Not posted by this
// client, whose presence news arrives as the received events below.
#define CORVEX_RELATIONSHIP_SENT_EVENT(Name)                                                                 \
    class Name final : public RelationshipNotificationSentEvent {                                            \
    public:                                                                                                  \
        Name() : RelationshipNotificationSentEvent(EventCodes::Name) { RecordForms::ResetProfile(profile); } \
        int64_t profileID = -1;                                                                              \
        ProfileInfo profile;                                                                                 \
    };
CORVEX_RELATIONSHIP_SENT_EVENT(FriendOnlineEvent)
CORVEX_RELATIONSHIP_SENT_EVENT(FriendOfflineEvent)
#undef CORVEX_RELATIONSHIP_SENT_EVENT

// Another player's answer to a request, or a change of a relationship
// record: a copy of the record.
#define CORVEX_RELATIONSHIP_RECEIVED_EVENT(Name, Base)                                                  \
    class Name final : public Base {                                                                    \
    public:                                                                                             \
        Name() : Base(EventCodes::Name) {}                                                              \
        explicit Name(const RelationshipInfo& record) : Base(EventCodes::Name), relationship(record) {} \
        RelationshipInfo relationship;                                                                  \
    };
CORVEX_RELATIONSHIP_RECEIVED_EVENT(AddFriendReceivedEvent, RelationshipNotificationReceivedEvent)
CORVEX_RELATIONSHIP_RECEIVED_EVENT(AcceptFriendReceivedEvent, RelationshipNotificationReceivedEvent)
CORVEX_RELATIONSHIP_RECEIVED_EVENT(DeclineFriendReceivedEvent, RelationshipNotificationReceivedEvent)
CORVEX_RELATIONSHIP_RECEIVED_EVENT(IgnoreReceivedEvent, RelationshipNotificationReceivedEvent)
CORVEX_RELATIONSHIP_RECEIVED_EVENT(ClearRelationshipReceivedEvent, RelationshipNotificationReceivedEvent)
// A presence change: the same record, without the received events' base.
CORVEX_RELATIONSHIP_RECEIVED_EVENT(SetPresenceReceivedEvent, RelationshipEvent)
CORVEX_RELATIONSHIP_RECEIVED_EVENT(FriendOnlineReceivedEvent, RelationshipNotificationReceivedEvent)
CORVEX_RELATIONSHIP_RECEIVED_EVENT(FriendOfflineReceivedEvent, RelationshipNotificationReceivedEvent)
#undef CORVEX_RELATIONSHIP_RECEIVED_EVENT

// One whole list of an owner dropped (code 14), for example the clan
// members when the local clan is left: the owner (-1 when nobody is signed
// in) and the RelationshipType of the list; no record.
class ClearRelationshipTypeReceivedEvent final : public RelationshipEvent {
public:
    struct Record {
        int64_t profileID = -1;
        int32_t type = 0;
    };
    explicit ClearRelationshipTypeReceivedEvent(const Record& dropped)
        : RelationshipEvent(EventCodes::ClearRelationshipTypeReceivedEvent), record(dropped)
    {}
    Record record;
};

} // namespace Corvex
