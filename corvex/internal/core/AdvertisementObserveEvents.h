#pragma once
// The result of starting to watch a running match (category 4, code 6) and
// the record the "/game/advertisement/startObserving" reply is read into
// (WorldwideStartObservingAsync, WorldwideMatchJobs.h).
//
// Reply, positional: [server result (AdvertisementStartObservingEvent::
// Result, -1 to 15, fallback 15), relay host, relay port (at most 65535),
// connections ([[id, [values...]], ...]), a 64-bit value, items
// ([ItemsByProfileIDPair, ...])].
#include <cstdint>

#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// One connection of the observed match: an ID and its values.
struct ConnectionInfo {
    int64_t id = -1;
    NetworkArray<int64_t> values;

    bool ReadJson(JsonStream::ReadStream& stream);
};

class AdvertisementStartObservingEvent final : public AdvertisementEvent {
public:
    // The client's own results beside the server's.
    static constexpr int32_t kRelayNotUp = 11;
    static constexpr int32_t kTimedOut = 12;
    static constexpr int32_t kNoSession = 13;
    static constexpr int32_t kConnectionFailed = 14;
    // Extended errors (the first ResultInfo value) with result -1.
    static constexpr int32_t kNoLocalProfile = -11;
    static constexpr int32_t kHostRefused = -10;

    // resultCode serves as the extended error, jobId is the observe job's.
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        // The reply's elements, after the call's two values.
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        int32_t hostResult = -1;
        MatchAdvertisementInfo observedAdvertisement;
        MatchAdvertisementInfo advertisement; // the one asked for
        NarrowString relayHost;
        uint16_t relayPort = 0;
        NetworkArray<ConnectionInfo> connections;
        int64_t value64 = 0;
        NetworkArray<ItemsByProfileIDPair> items;
    };
    AdvertisementStartObservingEvent() : AdvertisementEvent(EventCodes::AdvertisementStartObservingEvent) {}
    Info info;
};

} // namespace Corvex
