#pragma once
// The automatch family's result records (category 9) beside the poll's
// (OnlineRecords.h), with the readers of their replies (ReplyRecords.h).
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"

namespace Corvex {

inline constexpr EnumerationRange kAutomatchGetMapsEventResultRange{"AutomatchGetMapsEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kAutomatchStopPollingEventResultRange{"AutomatchStopPollingEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kAutomatchUpdateStatusEventResultRange{"AutomatchUpdateStatusEvent::Result", -1, 1,
                                                                         1};

// The automatch map list (category 9, code 5): [result, maps].
class AutomatchGetMapsEvent final : public AutomatchEvent {
public:
    AutomatchGetMapsEvent() : AutomatchEvent(EventCodes::AutomatchGetMapsEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        // Both base values -1, the maps emptied, the result -1.
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        NetworkArray<AutomatchMap> maps;
        int32_t result = -1;
    } info;
};

// The end of an automatch process (code 1): the poll state with the
// completion's result (0 in the match and ready, 1 failure, 2 stopped).
class AutomatchPollCompleteEvent final : public AutomatchPollEvent {
public:
    AutomatchPollCompleteEvent() : AutomatchPollEvent(EventCodes::AutomatchPollCompleteEvent) {}
};

// An automatch process started (code 7): the leader's startpolling reply,
// or a member's word from the server that its leader started one.
class AutomatchStartPollingEvent final : public AutomatchPollEvent {
public:
    AutomatchStartPollingEvent() : AutomatchPollEvent(EventCodes::AutomatchStartPollingEvent) {}
};

// The party the automatch ran for is gone (code 2).
class AutomatchDestroyPartyEvent final : public AutomatchEvent {
public:
    AutomatchDestroyPartyEvent() : AutomatchEvent(EventCodes::AutomatchDestroyPartyEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            result = -1;
        }
        int32_t result = -1;
    } info;
};

// A profile hosted an automatch match (code 6); the service posts none.
class AutomatchHostedNotificationEvent final : public AutomatchEvent {
public:
    AutomatchHostedNotificationEvent() : AutomatchEvent(EventCodes::AutomatchHostedNotificationEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            profile.Clear();
            result = -1;
        }
        ProfileInfo profile;
        int32_t result = -1;
    } info;
};

// The stoppolling reply (code 8); the record carries the poll ID the
// request was sent for.
class AutomatchStopPollingEvent final : public AutomatchEvent {
public:
    AutomatchStopPollingEvent() : AutomatchEvent(EventCodes::AutomatchStopPollingEvent) {}
    struct Info : ResultOnlyInfo<kAutomatchStopPollingEventResultRange> {
        int64_t automatchPollId = -1;
    } info;
};

class AutomatchUpdateStatusEvent final : public AutomatchEvent {
public:
    AutomatchUpdateStatusEvent() : AutomatchEvent(EventCodes::AutomatchUpdateStatusEvent) {}
    struct Info : ResultOnlyInfo<kAutomatchUpdateStatusEventResultRange> {
    } info;
};

} // namespace Corvex
