#pragma once
// The clan family's result records (category 19) with the readers of their
// replies (ReplyRecords.h): the result first; creating a clan and accepting
// an offer then carry the member's profile (full form) and the whole clan.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/SocialRecords.h"

namespace Corvex {

inline constexpr EnumerationRange kClanCreateEventResultRange{"ClanCreateEvent::Result", -1, 10, 10};
inline constexpr EnumerationRange kClanDisbandEventResultRange{"ClanDisbandEvent::Result", -1, 4, 4};
inline constexpr EnumerationRange kClanOfferMembershipEventResultRange{"ClanOfferMembershipEvent::Result", -1, 8, 8};
inline constexpr EnumerationRange kClanAcceptOfferEventResultRange{"ClanAcceptOfferEvent::Result", -1, 6, 6};
inline constexpr EnumerationRange kClanDeclineOfferEventResultRange{"ClanDeclineOfferEvent::Result", -1, 4, 4};
inline constexpr EnumerationRange kClanLeaveEventResultRange{"ClanLeaveEvent::Result", -1, 4, 4};
inline constexpr EnumerationRange kClanKickMemberEventResultRange{"ClanKickMemberEvent::Result", -1, 6, 6};
inline constexpr EnumerationRange kClanSetLevelEventResultRange{"ClanSetLevelEvent::Result", -1, 5, 5};
inline constexpr EnumerationRange kClanSendTextEventResultRange{"ClanSendTextEvent::Result", -1, 6, 6};

class ClanCreateEvent final : public ClanEvent {
public:
    ClanCreateEvent() : ClanEvent(EventCodes::ClanCreateEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        ProfileInfo profile;
        ClanInfoFull clan;
    } info;
};

class ClanDisbandEvent final : public ClanEvent {
public:
    ClanDisbandEvent() : ClanEvent(EventCodes::ClanDisbandEvent) {}
    struct Info : ResultOnlyInfo<kClanDisbandEventResultRange> {
    } info;
};

class ClanOfferMembershipEvent final : public ClanEvent {
public:
    ClanOfferMembershipEvent() : ClanEvent(EventCodes::ClanOfferMembershipEvent) {}
    struct Info : ResultOnlyInfo<kClanOfferMembershipEventResultRange> {
    } info;
};

// An offer of membership reached the local profile (category 19, code 12).
class ClanOfferMembershipUpdateReceivedEvent final : public ClanEvent {
public:
    ClanOfferMembershipUpdateReceivedEvent() : ClanEvent(EventCodes::ClanOfferMembershipUpdateReceivedEvent) {}
    struct Info : ResultInfo {
        ClanOfferInfo offer;
    } info;
};

class ClanAcceptOfferEvent final : public ClanEvent {
public:
    ClanAcceptOfferEvent() : ClanEvent(EventCodes::ClanAcceptOfferEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        ProfileInfo profile;
        ClanInfoFull clan;
    } info;
};

class ClanDeclineOfferEvent final : public ClanEvent {
public:
    ClanDeclineOfferEvent() : ClanEvent(EventCodes::ClanDeclineOfferEvent) {}
    struct Info : ResultOnlyInfo<kClanDeclineOfferEventResultRange> {
    } info;
};

class ClanLeaveEvent final : public ClanEvent {
public:
    ClanLeaveEvent() : ClanEvent(EventCodes::ClanLeaveEvent) {}
    struct Info : ResultOnlyInfo<kClanLeaveEventResultRange> {
    } info;
};

class ClanKickMemberEvent final : public ClanEvent {
public:
    ClanKickMemberEvent() : ClanEvent(EventCodes::ClanKickMemberEvent) {}
    struct Info : ResultOnlyInfo<kClanKickMemberEventResultRange> {
    } info;
};

class ClanSetLevelEvent final : public ClanEvent {
public:
    ClanSetLevelEvent() : ClanEvent(EventCodes::ClanSetLevelEvent) {}
    struct Info : ResultOnlyInfo<kClanSetLevelEventResultRange> {
    } info;
};

class ClanSendTextEvent final : public ClanEvent {
public:
    ClanSendTextEvent() : ClanEvent(EventCodes::ClanSendTextEvent) {}
    struct Info : ResultOnlyInfo<kClanSendTextEventResultRange> {
    } info;
};

} // namespace Corvex
