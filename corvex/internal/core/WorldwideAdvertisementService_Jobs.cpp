// The advertisement service's operations whose web jobs are not built yet:
// joining and observing (they come with the session-bound jobs)
// and the update jobs' factories (they come with the update jobs). Each
// answers "not available": no job, ID -1.
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideAdvertisementUpdateJobs.h"

namespace Corvex {

namespace {

int32_t AdvertisementJobNotAvailable(const char* operation)
{
    NetworkLog("WorldwideAdvertisementService::%s - not available", operation);
    return -1;
}

} // namespace

int32_t WorldwideAdvertisementService::JoinByID(int64_t, const NetworkArray<SlotReservationInfo>&, int64_t)
{
    return AdvertisementJobNotAvailable("JoinByID");
}

int32_t WorldwideAdvertisementService::Join(const MatchAdvertisementInfo&, const NetworkArray<SlotReservationInfo>&,
                                            int64_t)
{
    return AdvertisementJobNotAvailable("Join");
}

int32_t WorldwideAdvertisementService::JoinByIDWithPassword(int64_t, const WideString&,
                                                            const NetworkArray<SlotReservationInfo>&, int64_t)
{
    return AdvertisementJobNotAvailable("JoinByIDWithPassword");
}

int32_t WorldwideAdvertisementService::JoinWithPassword(const MatchAdvertisementInfo&, const WideString&,
                                                        const NetworkArray<SlotReservationInfo>&, int64_t)
{
    return AdvertisementJobNotAvailable("JoinWithPassword");
}

int32_t WorldwideAdvertisementService::StartObserving(const MatchAdvertisementInfo&)
{
    return AdvertisementJobNotAvailable("StartObserving");
}

int32_t WorldwideAdvertisementService::StopObserving(int64_t matchId)
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    if (manager == nullptr) return -1;
    return manager->GetCallDriver().AddOwnedJob(Corvex::CreateStopObservingAsync(matchId));
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateHostAsync(const MatchInfo&, int64_t)
{
    return OwningPtr<AsyncJob>();
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateJoinAsync(const MatchAdvertisementInfo&, const WideString&,
                                                                   int64_t)
{
    return OwningPtr<AsyncJob>();
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateLeaveAsync(const MatchAdvertisementInfo& advertisement)
{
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
    return Corvex::CreateUpdatePlatformLobbyIDAsync(matchId, static_cast<uint32_t>(platformLobbyId));
}

} // namespace Corvex
