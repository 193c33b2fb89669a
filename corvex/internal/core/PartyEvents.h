#pragma once
// The party family's events (category 5) that report slot swaps, a change
// of a whole match description or a party web call, and the platform
// lobby's invitation (category 11), with the small records they carry. The
// member events the lobby reads live in MatchEvents.h. Each result record
// starts with the call's two values (-1 when no call produced the event)
// and `result`.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// What a player asks for in a slot: -1 is "not set" for each setting.
struct SlotSettings {
    int32_t team = -1;
    int32_t secondSetting = -1;
    int32_t race = -1;
    NetworkArray<uint8_t> data;
};

// One player's line of a match report; result 4 until the game sets one.
struct PlayerResult {
    int64_t profileID = -1;
    int32_t result = 4;
    int32_t experienceGained = 0;
    int32_t team = -1;
    int32_t race = -1;
    int32_t simPlayerID = -1;
    NetworkArray<int64_t> counters;
};

// The report of a single-player or skirmish match.
struct SinglePlayerReport {
    NarrowString matchKey;
    bool complete = false;
    NetworkArray<PlayerResult> results;
    WideString mapName;
    int32_t matchTypeID = -1;
};

// A swap of two slots that one player asked another for: the request's
// own number, the session, and each side's slot and profile (the asking
// side with the settings it wants).
struct SwapSlotRequest {
    SwapSlotRequest()
    {
        sourceProfile.profileId = -1;
        targetProfile.profileId = -1;
    }
    int32_t swapRequestID = -1;
    int64_t sessionID = -1;
    int32_t sourceSlot = -1;
    ProfileInfo sourceProfile;
    SlotSettings sourceSettings;
    int32_t targetSlot = -1;
    ProfileInfo targetProfile;
};

// Another player asks the local one to swap slots (category 5, code 2);
// result 0.
class PartySwapSlotRequestEvent final : public PartyEvent {
public:
    struct Info : ResultInfo, SwapSlotRequest {
        void Reset() override { *this = Info(); }
        int32_t result = -1;
    };
    PartySwapSlotRequestEvent() : PartyEvent(EventCodes::PartySwapSlotRequestEvent) {}
    explicit PartySwapSlotRequestEvent(const Info& from) : PartyEvent(EventCodes::PartySwapSlotRequestEvent)
    {
        info = from;
    }
    int64_t GetMatchId() const override { return info.sessionID; }

    Info info;
};

// The answer to a swap the local player asked for (category 5, code 3):
// answer 1 accepted (result 0), anything else refused (result 1); the
// request it answers and the settings of the answer.
class PartySwapSlotReplyEvent final : public PartyEvent {
public:
    static constexpr int32_t kAccepted = 1;
    struct Info : ResultInfo {
        void Reset() override { *this = Info(); }
        int32_t result = -1;
        int32_t answer = 0;
        SwapSlotRequest request;
        SlotSettings answerSettings;
    };
    PartySwapSlotReplyEvent() : PartyEvent(EventCodes::PartySwapSlotReplyEvent) {}
    explicit PartySwapSlotReplyEvent(const Info& from) : PartyEvent(EventCodes::PartySwapSlotReplyEvent)
    {
        info = from;
    }
    int64_t GetMatchId() const override { return info.request.sessionID; }

    Info info;
};

// The report-results call's outcome (category 5, code 8): the match and
// the results sent.
class MatchReportResultsEvent final : public PartyEvent {
public:
    struct Info : ResultInfo {
        void Reset() override { *this = Info(); }
        int32_t result = -1;
        int64_t sessionID = -1;
        NetworkArray<PlayerResult> results;
    };
    MatchReportResultsEvent() : PartyEvent(EventCodes::MatchReportResultsEvent) {}
    explicit MatchReportResultsEvent(const Info& from) : PartyEvent(EventCodes::MatchReportResultsEvent)
    {
        info = from;
    }
    int64_t GetMatchId() const override { return info.sessionID; }

    Info info;
};

// The create-or-report call of a single-player match (category 5, code
// 12): the report sent, the match, whether a match key was asked for, and
// from the reply the key, the player's statistics and items.
class MatchCreateOrReportSinglePlayerEvent final : public PartyEvent {
public:
    struct Info : ResultInfo {
        Info() { stats.Reset(); }
        void Reset() override { *this = Info(); }
        int32_t result = -1;
        SinglePlayerReport report;
        int64_t matchID = -1;
        uint8_t createMatchKey = 0;
        NarrowString matchKey;
        UserStats stats;
        NetworkArray<ItemInstance> items;
    };
    MatchCreateOrReportSinglePlayerEvent() : PartyEvent(EventCodes::MatchCreateOrReportSinglePlayerEvent) {}
    explicit MatchCreateOrReportSinglePlayerEvent(const Info& from)
        : PartyEvent(EventCodes::MatchCreateOrReportSinglePlayerEvent)
    {
        info = from;
    }
    int64_t GetMatchId() const override { return info.matchID; }

    Info info;
};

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

// (j112rest)
// The peer-add call's outcome (category 5, code 10): the match, and a copy
// of the joining station's join record without its match password (a
// password checked at the join appears in no event).
class PartyPeerAddEvent final : public PartyEvent {
public:
    struct Info : ResultInfo {
        void Reset() override { *this = Info(); }
        int32_t result = -1;
        int64_t matchID = -1;
        JoinCustomData joinCustomData;
    };
    PartyPeerAddEvent() : PartyEvent(EventCodes::PartyPeerAddEvent) {}
    explicit PartyPeerAddEvent(const Info& from) : PartyEvent(EventCodes::PartyPeerAddEvent) { info = from; }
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
