#pragma once
// The relationship family's result records (category 3) whose replies carry
// their result alone (ReplyRecords.h); unknown results read as 1.
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"

namespace Corvex {

inline constexpr EnumerationRange kGetRelationshipEventResultRange{"GetRelationshipEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kAddFriendEventResultRange{"AddFriendEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kAcceptFriendEventResultRange{"AcceptFriendEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kDeclineFriendEventResultRange{"DeclineFriendEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kIgnoreEventResultRange{"IgnoreEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kClearRelationshipEventResultRange{"ClearRelationshipEvent::Result", -1, 2, 1};
inline constexpr EnumerationRange kSetPresenceEventResultRange{"SetPresenceEvent::Result", -1, 1, 1};

class AddFriendEvent final : public RelationshipEvent {
public:
    AddFriendEvent() : RelationshipEvent(EventCodes::AddFriendEvent) {}
    struct Info : ResultOnlyInfo<kAddFriendEventResultRange> {
    } info;
};

class AcceptFriendEvent final : public RelationshipEvent {
public:
    AcceptFriendEvent() : RelationshipEvent(EventCodes::AcceptFriendEvent) {}
    struct Info : ResultOnlyInfo<kAcceptFriendEventResultRange> {
    } info;
};

class DeclineFriendEvent final : public RelationshipEvent {
public:
    DeclineFriendEvent() : RelationshipEvent(EventCodes::DeclineFriendEvent) {}
    struct Info : ResultOnlyInfo<kDeclineFriendEventResultRange> {
    } info;
};

class IgnoreEvent final : public RelationshipEvent {
public:
    IgnoreEvent() : RelationshipEvent(EventCodes::IgnoreEvent) {}
    struct Info : ResultOnlyInfo<kIgnoreEventResultRange> {
    } info;
};

class ClearRelationshipEvent final : public RelationshipEvent {
public:
    ClearRelationshipEvent() : RelationshipEvent(EventCodes::ClearRelationshipEvent) {}
    struct Info : ResultOnlyInfo<kClearRelationshipEventResultRange> {
    } info;
};

class SetPresenceEvent final : public RelationshipEvent {
public:
    SetPresenceEvent() : RelationshipEvent(EventCodes::SetPresenceEvent) {}
    struct Info : ResultOnlyInfo<kSetPresenceEventResultRange> {
    } info;
};

} // namespace Corvex
