// The advertisement service's stop-observing operation and the update
// jobs' factories.
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideAdvertisementUpdateJobs.h"

namespace Corvex {

// Queues the stop-observing job and builds the service's leave and update jobs. StopObserving adds
// its job to the main driver itself and returns -1 without a manager. The factories only build a
// job and give it to the caller, who has to add it to a driver, as ProcessPartySessions does with
// the advertisement update.
int32_t WorldwideAdvertisementService::StopObserving(int64_t matchId)
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    if (manager == nullptr) return -1;
    return manager->GetCallDriver().AddOwnedJob(Corvex::CreateStopObservingAsync(matchId));
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateLeaveAsync(const MatchAdvertisementInfo& advertisement)
{
    // The namespace qualifier is needed: an unqualified call would find this member again and
    // recurse without end.
    return Corvex::CreateLeaveAsync(advertisement);
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateUpdateAdvertisementAsync(const MatchInfo& match)
{
    HttpURLBuilder parameters;
    WriteAdvertisementParams(match, parameters);
    return Corvex::CreateUpdateAdvertisementAsync(match, parameters);
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateUpdateStateAsync(const MatchAdvertisementInfo& advertisement)
{
    return Corvex::CreateUpdateStateAsync(advertisement);
}

// The platform's lobby IDs are 32-bit; the server takes them unsigned.
OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateUpdatePlatformLobbyIDAsync(int64_t matchId,
                                                                                    int64_t platformLobbyId)
{
    // Only the low 32 bits are kept: -1 becomes 4294967295, and 4294967298 becomes 2.
    return Corvex::CreateUpdatePlatformLobbyIDAsync(matchId, static_cast<uint32_t>(platformLobbyId));
}

} // namespace Corvex
