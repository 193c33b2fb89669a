#pragma once
// The advertisement family's result enumerations, the result records of
// the replies that carry their result alone, and the records the find, host,
// join and leave jobs read their replies into (ReplyRecords.h).
#include <cstdint>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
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

// The advertisements of a search or of the LAN list (code 2).
class AdvertisementGetAdvertisementsEvent final : public AdvertisementEvent {
public:
    // Where the advertisements came from.
    static constexpr int32_t kSourceSearch = 0;
    static constexpr int32_t kSourceLAN = 1;
    static constexpr int32_t kSourceNone = 3;

    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;

        int32_t result = -1;
        int32_t source = kSourceNone;
        NetworkArray<MatchAdvertisementInfo> advertisements;
        NetworkArray<PlayerRatingInfo> ratings;
    };
    AdvertisementGetAdvertisementsEvent() : AdvertisementEvent(EventCodes::AdvertisementGetAdvertisementsEvent) {}
    explicit AdvertisementGetAdvertisementsEvent(const Info& from) : AdvertisementGetAdvertisementsEvent()
    {
        info = from;
    }
    Info info;
};

// The observable matches of one observable-cache entry, posted by the
// cache each time a fetch stores that entry (code 7).
class GetObservableAdvertisementsEvent final : public AdvertisementEvent {
public:
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;

        int32_t result = -1;
        NetworkArray<MatchAdvertisementInfo> advertisements;
    };
    GetObservableAdvertisementsEvent() : AdvertisementEvent(EventCodes::GetObservableAdvertisementsEvent) {}
    explicit GetObservableAdvertisementsEvent(const Info& from) : GetObservableAdvertisementsEvent() { info = from; }
    Info info;
};

// A match that was hosted, told by the service's notification, once its
// players' profiles are known (code 4).
class AdvertisementHostNotificationEvent final : public AdvertisementEvent {
public:
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;

        int64_t hostProfileID = -1;
        int32_t value = -1;
        WideString hostName;
        MatchAdvertisementInfo advertisement;
    };
    AdvertisementHostNotificationEvent() : AdvertisementEvent(EventCodes::AdvertisementHostNotificationEvent) {}
    explicit AdvertisementHostNotificationEvent(const Info& from) : AdvertisementHostNotificationEvent()
    {
        info = from;
    }
    Info info;
};

// The update jobs' events: built and filled, never dispatched (the game
// follows its advertised match through the session instead).
class AdvertisementUpdateEvent final : public AdvertisementEvent {
public:
    struct Info : ResultOnlyInfo<kAdvertisementUpdateEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            matchInfo.Reset();
        }
        MatchInfo matchInfo; // the match as the update sent it
    };
    AdvertisementUpdateEvent() : AdvertisementEvent(EventCodes::AdvertisementUpdateEvent) {}
    explicit AdvertisementUpdateEvent(const Info& from) : AdvertisementUpdateEvent() { info = from; }
    Info info;
};

class AdvertisementUpdateStateEvent final : public AdvertisementEvent {
public:
    using Info = ResultOnlyInfo<kAdvertisementUpdateStateEventResultRange>;
    AdvertisementUpdateStateEvent() : AdvertisementEvent(EventCodes::AdvertisementUpdateStateEvent) {}
    explicit AdvertisementUpdateStateEvent(const Info& from) : AdvertisementUpdateStateEvent() { info = from; }
    Info info;
};

class AdvertisementUpdatePlatformLobbyIDEvent final : public AdvertisementEvent {
public:
    using Info = ResultOnlyInfo<kAdvertisementUpdatePlatformLobbyIDEventResultRange>;
    AdvertisementUpdatePlatformLobbyIDEvent() : AdvertisementEvent(EventCodes::AdvertisementUpdatePlatformLobbyIDEvent)
    {}
    explicit AdvertisementUpdatePlatformLobbyIDEvent(const Info& from) : AdvertisementUpdatePlatformLobbyIDEvent()
    {
        info = from;
    }
    Info info;
};

class AdvertisementStopObservingEvent final : public AdvertisementEvent {
public:
    using Info = ResultOnlyInfo<kAdvertisementStopObservingEventResultRange>;
    AdvertisementStopObservingEvent() : AdvertisementEvent(EventCodes::AdvertisementStopObservingEvent) {}
    explicit AdvertisementStopObservingEvent(const Info& from) : AdvertisementStopObservingEvent() { info = from; }
    Info info;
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
