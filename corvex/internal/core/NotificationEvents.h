#pragma once
// The events the notification channel builds itself, for the kinds no
// service owns: a match's start and a server extension's message.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// A match of the local profile starts (category 4, code 5).
class AdvertisementMatchStartNotifyEvent final : public AdvertisementEvent {
public:
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultInfo::Reset();
            result = -1;
            connections.Clear();
            races.Clear();
            value = 0;
            items.Clear();
        }

        int32_t result = -1; // 0 when the channel posts it
        NetworkArray<ConnectionInfo> connections;
        NetworkArray<RaceByProfileIDPair> races;
        int64_t value = 0;
        NetworkArray<ItemsByProfileIDPair> items;
    };
    AdvertisementMatchStartNotifyEvent() : AdvertisementEvent(EventCodes::AdvertisementMatchStartNotifyEvent) {}
    Info info;
};

// A message from a server extension (category 16, code 1).
class ExtensionMessageEvent final : public ExtensionEvent {
public:
    ExtensionMessageEvent() : ExtensionEvent(EventCodes::ExtensionMessageEvent) {}
    int32_t code = -1;
    NarrowString data;
};

} // namespace Corvex
