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

class AutomatchStopPollingEvent final : public AutomatchEvent {
public:
    AutomatchStopPollingEvent() : AutomatchEvent(EventCodes::AutomatchStopPollingEvent) {}
    struct Info : ResultOnlyInfo<kAutomatchStopPollingEventResultRange> {
    } info;
};

class AutomatchUpdateStatusEvent final : public AutomatchEvent {
public:
    AutomatchUpdateStatusEvent() : AutomatchEvent(EventCodes::AutomatchUpdateStatusEvent) {}
    struct Info : ResultOnlyInfo<kAutomatchUpdateStatusEventResultRange> {
    } info;
};

} // namespace Corvex
