#pragma once
// The party family's events (category 5) that report a change of a whole
// match description or a party web call, and the platform lobby's
// invitation (category 11). The member events the lobby reads live in
// MatchEvents.h. Each result record starts with the call's two values (-1
// when no call produced the event) and `result`.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {

// A session's match description passed the change number last reported
// (category 5, code 4): the current and the previous description; result 0.
class PartyMatchInfoUpdatedEvent final : public PartyEvent {
public:
    struct Info : ResultInfo {
        void Reset() override { *this = Info(); }
        int32_t result = -1;
        int64_t sessionID = -1;
        MatchInfo matchInfo;
        MatchInfo previousMatchInfo;
    };
    PartyMatchInfoUpdatedEvent() : PartyEvent(EventCodes::PartyMatchInfoUpdatedEvent) {}
    explicit PartyMatchInfoUpdatedEvent(const Info& from) : PartyEvent(EventCodes::PartyMatchInfoUpdatedEvent)
    {
        info = from;
    }
    int64_t GetMatchId() const override { return info.sessionID; }

    Info info;
};

// The update-host call's outcome (category 5, code 9): the match; result
// as the call gave it.
class PartyUpdateHostEvent final : public PartyEvent {
public:
    struct Info : ResultInfo {
        void Reset() override { *this = Info(); }
        int32_t result = -1;
        int64_t matchID = -1;
    };
    PartyUpdateHostEvent() : PartyEvent(EventCodes::PartyUpdateHostEvent) {}
    explicit PartyUpdateHostEvent(const Info& from) : PartyEvent(EventCodes::PartyUpdateHostEvent) { info = from; }
    int64_t GetMatchId() const override { return info.matchID; }

    Info info;
};

// The peer-update call's outcome (category 5, code 11): the match and the
// description sent.
class PartyPeerUpdateEvent final : public PartyEvent {
public:
    struct Info : ResultInfo {
        void Reset() override { *this = Info(); }
        int32_t result = -1;
        int64_t matchID = -1;
        MatchInfo matchInfo;
    };
    PartyPeerUpdateEvent() : PartyEvent(EventCodes::PartyPeerUpdateEvent) {}
    explicit PartyPeerUpdateEvent(const Info& from) : PartyEvent(EventCodes::PartyPeerUpdateEvent) { info = from; }
    int64_t GetMatchId() const override { return info.matchID; }

    Info info;
};

// A platform user invited the local one into a platform lobby (category
// 11, code 7; invitation type 4): the inviter's platform ID and the lobby's.
// Posted from the platform's callback; result 0.
class PlatformInvitationRecievedEvent final : public InvitationEvent {
public:
    static constexpr int32_t kInvitationType = 4;
    struct Info : ResultInfo {
        void Reset() override { *this = Info(); }
        int32_t result = 0;
        uint64_t inviterPlatformID = 0;
        uint64_t lobbyID = 0;
    };
    PlatformInvitationRecievedEvent() : InvitationEvent(EventCodes::PlatformInvitationRecievedEvent)
    {
        filterValue = kInvitationType;
    }
    explicit PlatformInvitationRecievedEvent(const Info& from) : PlatformInvitationRecievedEvent() { info = from; }

    Info info;
};

} // namespace Corvex
