#pragma once
// The invitation family's events (category 11, codes 0 to 6; code 7 is
// the party's platform invitation, PartyEvents.h). Each carries the
// invitation type as its filter value, which the invitation listener
// compares; GetInvitationType answers it.
//
// The extend, cancel and reply results are read from "[result]" and
// accept -1 to 4; any other value becomes 1 (logged). Once the service has
// handled a result it is 0 (success) or 4 (failure). The received events
// (codes 3 to 5) always carry result 0.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/SocialRecords.h"

namespace Corvex {

inline constexpr EnumerationRange kExtendInvitationEventResultRange{"ExtendInvitationEvent::Result", -1, 4, 1};
inline constexpr EnumerationRange kCancelInvitationEventResultRange{"CancelInvitationEvent::Result", -1, 4, 1};
inline constexpr EnumerationRange kReplyToInvitationEventResultRange{"ReplyToInvitationEvent::Result", -1, 4, 1};

// The two outcomes a handled result ends as.
inline constexpr int32_t kInvitationResultOK = 0;
inline constexpr int32_t kInvitationResultFailed = 4;

// The invitation types the service gives a meaning.
inline constexpr int32_t kInvitationTypeMatch = 1;
inline constexpr int32_t kInvitationTypeAutomatchParty = 2;
inline constexpr int32_t kInvitationTypeRequestInvite = 3;
inline constexpr int32_t kInvitationTypePartySession = 4;

// The result record of an invitation event: the invitation and the result.
template <const EnumerationRange& Range>
struct InvitationResultInfo : ResultOnlyInfo<Range> {
    InvitationResultInfo() { InvitationResultInfo::Reset(); }
    void Reset() override
    {
        ResultOnlyInfo<Range>::Reset();
        invitation.Clear();
    }
    InvitationInfo invitation;
};

// An event of this family whose record holds an invitation: its type is
// the filter value.
template <typename Self, int32_t Code, typename InfoT>
class InvitationRecordEvent : public InvitationEvent {
public:
    InvitationRecordEvent() : InvitationEvent(Code) {}
    explicit InvitationRecordEvent(const InfoT& from) : InvitationEvent(Code)
    {
        info = from;
        filterValue = info.invitation.invitationType;
    }
    int32_t GetFilterValue() const override { return info.invitation.invitationType; }
    int32_t GetInvitationType() const { return info.invitation.invitationType; }

    InfoT info;
};

struct ExtendInvitationInfo : InvitationResultInfo<kExtendInvitationEventResultRange> {};
struct CancelInvitationInfo : InvitationResultInfo<kCancelInvitationEventResultRange> {};
// The reply records also carry the answer given.
template <const EnumerationRange& Range>
struct InvitationReplyInfo : InvitationResultInfo<Range> {
    InvitationReplyInfo() { InvitationReplyInfo::Reset(); }
    void Reset() override
    {
        InvitationResultInfo<Range>::Reset();
        invitationReply = 0;
    }
    int32_t invitationReply = 0;
};
struct ReplyToInvitationInfo : InvitationReplyInfo<kReplyToInvitationEventResultRange> {};

class ExtendInvitationEvent final
    : public InvitationRecordEvent<ExtendInvitationEvent, EventCodes::ExtendInvitationEvent, ExtendInvitationInfo> {
public:
    using Info = ExtendInvitationInfo;
    using InvitationRecordEvent::InvitationRecordEvent;
};
class CancelInvitationEvent final
    : public InvitationRecordEvent<CancelInvitationEvent, EventCodes::CancelInvitationEvent, CancelInvitationInfo> {
public:
    using Info = CancelInvitationInfo;
    using InvitationRecordEvent::InvitationRecordEvent;
};
class ReplyToInvitationEvent final
    : public InvitationRecordEvent<ReplyToInvitationEvent, EventCodes::ReplyToInvitationEvent, ReplyToInvitationInfo> {
public:
    using Info = ReplyToInvitationInfo;
    using InvitationRecordEvent::InvitationRecordEvent;
};
class ExtendInvitationReceivedEvent final
    : public InvitationRecordEvent<ExtendInvitationReceivedEvent, EventCodes::ExtendInvitationReceivedEvent,
                                   ExtendInvitationInfo> {
public:
    using Info = ExtendInvitationInfo;
    using InvitationRecordEvent::InvitationRecordEvent;
};
class CancelInvitationReceivedEvent final
    : public InvitationRecordEvent<CancelInvitationReceivedEvent, EventCodes::CancelInvitationReceivedEvent,
                                   CancelInvitationInfo> {
public:
    using Info = CancelInvitationInfo;
    using InvitationRecordEvent::InvitationRecordEvent;
};
class ReplyToInvitationReceivedEvent final
    : public InvitationRecordEvent<ReplyToInvitationReceivedEvent, EventCodes::ReplyToInvitationReceivedEvent,
                                   ReplyToInvitationInfo> {
public:
    using Info = ReplyToInvitationInfo;
    using InvitationRecordEvent::InvitationRecordEvent;
};

// The platform overlay's accepted lobby invitation, answered with the
// match of that lobby (type 4).
class PlatformInvitationAcceptedEvent final : public InvitationEvent {
public:
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            result = -1;
            advertisement = MatchAdvertisementInfo();
            platformLobbyID = 0;
        }
        int32_t result = -1;
        MatchAdvertisementInfo advertisement;
        int64_t platformLobbyID = 0;
    } info;
    PlatformInvitationAcceptedEvent() : InvitationEvent(EventCodes::PlatformInvitationAcceptedEvent)
    {
        filterValue = kInvitationTypePartySession;
    }
    explicit PlatformInvitationAcceptedEvent(const Info& from) : PlatformInvitationAcceptedEvent() { info = from; }
    int32_t GetInvitationType() const { return kInvitationTypePartySession; }
};

} // namespace Corvex
