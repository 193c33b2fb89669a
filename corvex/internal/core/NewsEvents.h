#pragma once
// The news family's result records (category 2) with the readers of their
// replies (ReplyRecords.h); unknown results read as 1.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

inline constexpr EnumerationRange kNewsGetTipsEventResultRange{"NewsGetTipsEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kNewsGetNewsEventResultRange{"NewsGetNewsEvent::Result", -1, 1, 1};
inline constexpr EnumerationRange kNewsGetOnlineStatsEventResultRange{"NewsGetOnlineStatsEvent::Result", -1, 1, 1};

// The service-wide statistics (category 2, code 0): [result, statistics].
class NewsGetOnlineStatsEvent final : public NewsEvent {
public:
    NewsGetOnlineStatsEvent() : NewsEvent(EventCodes::NewsGetOnlineStatsEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1; // 0 the statistics are there
        NetworkArray<StatPeriodic> stats;
    } info;
};

// The tips (category 2, code 1): [result, tips].
class NewsGetTipsEvent final : public NewsEvent {
public:
    NewsGetTipsEvent() : NewsEvent(EventCodes::NewsGetTipsEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        NetworkArray<WideString> tips;
    } info;
};

// The news (category 2, code 2): [result, news, community events].
class NewsGetNewsEvent final : public NewsEvent {
public:
    NewsGetNewsEvent() : NewsEvent(EventCodes::NewsGetNewsEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        NetworkArray<News> news;
        NetworkArray<CommunityEvent> events;
    } info;
};

// The service's word that this client's version is out of date: a text
// for the player and two values, as the notification carries them.
struct OutdatedVersionMessage {
    WideString text;
    int32_t firstValue = 0;
    int32_t secondValue = 0;
};

// The outdated-version notification (category 2, code 3): a copy of the
// message, without a result record.
class OutdatedVersionNotifyEvent final : public NewsEvent {
public:
    OutdatedVersionNotifyEvent() : NewsEvent(EventCodes::OutdatedVersionNotifyEvent) {}
    explicit OutdatedVersionNotifyEvent(const OutdatedVersionMessage& sent)
        : NewsEvent(EventCodes::OutdatedVersionNotifyEvent), message(sent)
    {}
    OutdatedVersionMessage message;
};

} // namespace Corvex
