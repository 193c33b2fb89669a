#pragma once
// The host notification of a match ("MatchHostedMessage") as the game's
// advertisement listeners get it: held back until every player named in
// the match's slots is in the profile cache, so that a listener can show
// their names at once (bounded by DelayEventAsync's wait).
#include <cstdint>

#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/DelayEventAsync.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class DelayHostNotificationForProfileInfoAsync final : public DelayEventAsync<AdvertisementHostNotificationEvent> {
public:
    explicit DelayHostNotificationForProfileInfoAsync(const AdvertisementHostNotificationEvent& event,
                                                      uint64_t maxWaitMs = kDefaultMaxWaitMs)
        : DelayEventAsync("DelayHostNotificationForProfileInfo", event, maxWaitMs)
    {}

protected:
    // Asks the profile cache for every named player the advertisement
    // carries no profile of; asking is what makes the cache fetch them.
    bool IsReady() override;
};

// The job for one hosted match: the event carries the advertisement, the
// host's profile ID and the host's name as known now (empty when unknown).
// The caller adds it to the manager's main driver.
OwningPtr<AsyncJob> CreateHostNotificationAsync(const MatchAdvertisementInfo& advertisement, int64_t hostProfileId,
                                                const WideString& hostName);

} // namespace Corvex
