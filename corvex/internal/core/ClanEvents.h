#pragma once
// The clan family's events (category 19; codes 0 and 1 are not used): the
// result records of the clan calls with the readers of their replies
// (ReplyRecords.h), the result first (creating a clan and accepting an
// offer then carry the member's profile, full form, and the whole clan),
// and the clan news of codes 12 to 15, whose result is 0. Each event is
// built reset, or from a prepared Info (the immediate failures).
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/SocialRecords.h"

namespace Corvex {

// All the ranges share one type, so pairing an event with another operation's range would still
// compile; keep the names matched.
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
    explicit ClanCreateEvent(const Info& from) : ClanEvent(EventCodes::ClanCreateEvent) { info = from; }
};

// The clan a request named (only its clanID), for the replies of [result]
// alone.
template <const EnumerationRange& Range>
struct ClanRequestInfo : ResultOnlyInfo<Range> {
    ClanRequestInfo() { ClanRequestInfo::Reset(); }
    void Reset() override
    {
        ResultOnlyInfo<Range>::Reset();
        clan.Clear();
    }

    ClanInfo clan;
};

class ClanDisbandEvent final : public ClanEvent {
public:
    ClanDisbandEvent() : ClanEvent(EventCodes::ClanDisbandEvent) {}
    struct Info : ClanRequestInfo<kClanDisbandEventResultRange> {
    } info;
    explicit ClanDisbandEvent(const Info& from) : ClanEvent(EventCodes::ClanDisbandEvent) { info = from; }
};

class ClanOfferMembershipEvent final : public ClanEvent {
public:
    ClanOfferMembershipEvent() : ClanEvent(EventCodes::ClanOfferMembershipEvent) {}
    struct Info : ResultOnlyInfo<kClanOfferMembershipEventResultRange> {
    } info;
    explicit ClanOfferMembershipEvent(const Info& from) : ClanEvent(EventCodes::ClanOfferMembershipEvent)
    {
        info = from;
    }
};

// A change of the local profile's offers of membership (category 19, code
// 12). kind: 0 the offer was filed (added or replaced), 1 it was withdrawn,
// 2 the news left the offers as they were.
class ClanOfferMembershipUpdateReceivedEvent final : public ClanEvent {
public:
    ClanOfferMembershipUpdateReceivedEvent() : ClanEvent(EventCodes::ClanOfferMembershipUpdateReceivedEvent) {}
    struct Info : ResultInfo {
        static constexpr int32_t kFiled = 0;
        static constexpr int32_t kWithdrawn = 1;
        static constexpr int32_t kUnchanged = 2;

        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            result = -1;
            offer.Clear();
            kind = kUnchanged;
        }

        int32_t result = -1;
        ClanOfferInfo offer;
        int32_t kind = kUnchanged;
    } info;
    explicit ClanOfferMembershipUpdateReceivedEvent(const Info& from)
        : ClanEvent(EventCodes::ClanOfferMembershipUpdateReceivedEvent)
    {
        info = from;
    }
};

// The local profile's clan was disbanded (category 19, code 13): the
// profile and the clan of the news.
class ClanDisbandReceivedEvent final : public ClanEvent {
public:
    ClanDisbandReceivedEvent() : ClanEvent(EventCodes::ClanDisbandReceivedEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            result = -1;
            RecordForms::ResetProfile(profile);
            clan.Clear();
        }

        int32_t result = -1;
        ProfileInfo profile;
        ClanInfo clan;
    } info;
    explicit ClanDisbandReceivedEvent(const Info& from) : ClanEvent(EventCodes::ClanDisbandReceivedEvent)
    {
        info = from;
    }
};

// A member of the local clan changed (category 19, code 14): kind 0 to 3 as
// the news gave it (1 a removal; 4 any other value), the local clan without
// its members, the member before (a reset record when the list did not hold
// it) and after.
class ClanMemberUpdateReceivedEvent final : public ClanEvent {
public:
    ClanMemberUpdateReceivedEvent() : ClanEvent(EventCodes::ClanMemberUpdateReceivedEvent) {}
    struct Info : ResultInfo {
        static constexpr int32_t kRemoved = 1;
        static constexpr int32_t kUnknownKind = 4;

        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            result = -1;
            kind = kUnknownKind;
            clan.Clear();
            previousMember.Clear();
            member.Clear();
        }

        int32_t result = -1;
        int32_t kind = kUnknownKind;
        ClanInfo clan;
        ClanMemberInfo previousMember;
        ClanMemberInfo member;
    } info;
    explicit ClanMemberUpdateReceivedEvent(const Info& from) : ClanEvent(EventCodes::ClanMemberUpdateReceivedEvent)
    {
        info = from;
    }
};

// A line of the local clan's chat (category 19, code 15): the sender, the
// text (filtered when the chat filter is on) and the local clan.
class ClanTextReceivedEvent final : public ClanEvent {
public:
    ClanTextReceivedEvent() : ClanEvent(EventCodes::ClanTextReceivedEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            result = -1;
            RecordForms::ResetProfile(sender);
            message.Clear();
            clan.Clear();
        }

        int32_t result = -1;
        ProfileInfo sender;
        WideString message;
        ClanInfo clan;
    } info;
    explicit ClanTextReceivedEvent(const Info& from) : ClanEvent(EventCodes::ClanTextReceivedEvent) { info = from; }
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
    explicit ClanAcceptOfferEvent(const Info& from) : ClanEvent(EventCodes::ClanAcceptOfferEvent) { info = from; }
};

class ClanDeclineOfferEvent final : public ClanEvent {
public:
    ClanDeclineOfferEvent() : ClanEvent(EventCodes::ClanDeclineOfferEvent) {}
    // clan: the clan of the declined offer.
    struct Info : ClanRequestInfo<kClanDeclineOfferEventResultRange> {
    } info;
    explicit ClanDeclineOfferEvent(const Info& from) : ClanEvent(EventCodes::ClanDeclineOfferEvent) { info = from; }
};

class ClanLeaveEvent final : public ClanEvent {
public:
    ClanLeaveEvent() : ClanEvent(EventCodes::ClanLeaveEvent) {}
    struct Info : ClanRequestInfo<kClanLeaveEventResultRange> {
    } info;
    explicit ClanLeaveEvent(const Info& from) : ClanEvent(EventCodes::ClanLeaveEvent) { info = from; }
};

class ClanKickMemberEvent final : public ClanEvent {
public:
    ClanKickMemberEvent() : ClanEvent(EventCodes::ClanKickMemberEvent) {}
    struct Info : ClanRequestInfo<kClanKickMemberEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ClanRequestInfo::Reset();
            kickedProfileID = -1;
        }

        int64_t kickedProfileID = -1;
    } info;
    explicit ClanKickMemberEvent(const Info& from) : ClanEvent(EventCodes::ClanKickMemberEvent) { info = from; }
};

class ClanSetLevelEvent final : public ClanEvent {
public:
    ClanSetLevelEvent() : ClanEvent(EventCodes::ClanSetLevelEvent) {}
    struct Info : ResultOnlyInfo<kClanSetLevelEventResultRange> {
    } info;
    explicit ClanSetLevelEvent(const Info& from) : ClanEvent(EventCodes::ClanSetLevelEvent) { info = from; }
};

class ClanSendTextEvent final : public ClanEvent {
public:
    ClanSendTextEvent() : ClanEvent(EventCodes::ClanSendTextEvent) {}
    // The clan and the text as the caller gave them (untrimmed).
    struct Info : ResultOnlyInfo<kClanSendTextEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            clanID = -1;
            message.Clear();
        }

        int64_t clanID = -1;
        WideString message;
    } info;
    explicit ClanSendTextEvent(const Info& from) : ClanEvent(EventCodes::ClanSendTextEvent) { info = from; }
};

// A leadership transfer refused on the client (category 19, code 11):
// result 2 no signed-in profile, 3 not in a clan. The call itself has no
// event; there is no server enumeration.
class ClanTransferLeadershipEvent final : public ClanEvent {
public:
    ClanTransferLeadershipEvent() : ClanEvent(EventCodes::ClanTransferLeadershipEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            result = -1;
            clan.Clear();
            members.Clear();
        }

        int32_t result = -1;
        ClanInfo clan;
        NetworkArray<ClanMemberInfo> members;
    } info;
    explicit ClanTransferLeadershipEvent(const Info& from) : ClanEvent(EventCodes::ClanTransferLeadershipEvent)
    {
        info = from;
    }
};

} // namespace Corvex
