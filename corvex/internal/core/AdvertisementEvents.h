#pragma once
// The advertisement family's result enumerations, and the result records of
// the replies that carry their result alone (ReplyRecords.h).
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"

namespace Corvex {

// The result of the host, join, find and leave calls.
inline constexpr EnumerationRange kWWAdvertisementResultRange{"WWAdvertisementResult", -1, 16, 16};
inline constexpr EnumerationRange kAdvertisementStartObservingEventResultRange{
    "AdvertisementStartObservingEvent::Result", -1, 15, 15};
inline constexpr EnumerationRange kAdvertisementUpdateEventResultRange{"AdvertisementUpdateEvent::Result", -1, 4, 1};
inline constexpr EnumerationRange kAdvertisementUpdateStateEventResultRange{"AdvertisementUpdateStateEvent::Result", -1,
                                                                            4, 1};
inline constexpr EnumerationRange kAdvertisementUpdatePlatformLobbyIDEventResultRange{
    "AdvertisementUpdatePlatformLobbyIDEvent::Result", -1, 4, 1};
inline constexpr EnumerationRange kAdvertisementStopObservingEventResultRange{"AdvertisementStopObservingEvent::Result",
                                                                              -1, 1, 1};

class AdvertisementUpdateEvent final : public AdvertisementEvent {
public:
    AdvertisementUpdateEvent() : AdvertisementEvent(EventCodes::AdvertisementUpdateEvent) {}
    struct Info : ResultOnlyInfo<kAdvertisementUpdateEventResultRange> {
    } info;
};

class AdvertisementUpdateStateEvent final : public AdvertisementEvent {
public:
    AdvertisementUpdateStateEvent() : AdvertisementEvent(EventCodes::AdvertisementUpdateStateEvent) {}
    struct Info : ResultOnlyInfo<kAdvertisementUpdateStateEventResultRange> {
    } info;
};

class AdvertisementUpdatePlatformLobbyIDEvent final : public AdvertisementEvent {
public:
    AdvertisementUpdatePlatformLobbyIDEvent() : AdvertisementEvent(EventCodes::AdvertisementUpdatePlatformLobbyIDEvent)
    {}
    struct Info : ResultOnlyInfo<kAdvertisementUpdatePlatformLobbyIDEventResultRange> {
    } info;
};

class AdvertisementStopObservingEvent final : public AdvertisementEvent {
public:
    AdvertisementStopObservingEvent() : AdvertisementEvent(EventCodes::AdvertisementStopObservingEvent) {}
    struct Info : ResultOnlyInfo<kAdvertisementStopObservingEventResultRange> {
    } info;
};

} // namespace Corvex
