#pragma once
// The advertisement family's result enumerations, the result records of
// the replies that carry their result alone, and the records the find, host,
// join and leave jobs read their replies into (ReplyRecords.h).
#include <cstdint>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkArray.h"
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

// The find reply: [server result, advertisements, ratings]. The server
// result is a plain number.
struct FindAdvertisementsReply : ResultInfo {
    FindAdvertisementsReply() { FindAdvertisementsReply::Reset(); }
    void Reset() override;
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NetworkArray<WWAdvertisement> advertisements;
    NetworkArray<PlayerRatingInfo> ratings;
};

// The observable find reply: [server result, advertisements].
struct FindObservableAdvertisementsReply : ResultInfo {
    FindObservableAdvertisementsReply() { FindObservableAdvertisementsReply::Reset(); }
    void Reset() override;
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NetworkArray<WWAdvertisement> advertisements;
};

// The host reply: [server result, advertisement ID, text, relay host, relay
// port, members].
struct HostAdvertisementReply : ResultInfo {
    HostAdvertisementReply() { HostAdvertisementReply::Reset(); }
    void Reset() override;
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    int64_t advertisementId = 0; // travels unsigned
    WideString text;
    NarrowString relayHost;
    uint16_t relayPort = 0;
    NetworkArray<WWMatchMember> members;
};

// The join reply: [result (WWAdvertisementResult), text, relay host, relay
// port, members].
struct JoinAdvertisementReply : ResultInfo {
    JoinAdvertisementReply() { JoinAdvertisementReply::Reset(); }
    void Reset() override;
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    WideString text;
    NarrowString relayHost;
    uint16_t relayPort = 0;
    NetworkArray<WWMatchMember> members;
};

// The leave reply: [server result], a plain number.
struct LeaveAdvertisementReply : ResultInfo {
    LeaveAdvertisementReply() { LeaveAdvertisementReply::Reset(); }
    void Reset() override;
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
};

} // namespace Corvex
