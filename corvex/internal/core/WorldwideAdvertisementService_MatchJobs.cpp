// The advertisement service's host, join and observe web jobs: their
// factories and the relay links they open.
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideMatchJobs.h"

namespace Corvex {

// Builds the web jobs for hosting, joining and observing a match, and opens relay links through a
// maker set on the service. The host and join factories only construct a job and give it to the
// caller, while StartObserving queues its own on the main driver. MakeHostWebJob comes to the host
// factory when no other maker is set.
OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateHostAsync(MatchInfo& match,
                                                                   NetworkArray<AdvertisementPlayer>& players,
                                                                   const SlotReservationInfo& localPlayer,
                                                                   OwningPtr<MatchRelayLink>& relayHolder,
                                                                   int64_t partyId)
{
    return OwningPtr<AsyncJob>(new WorldwideHostAsync(match, players, localPlayer, relayHolder, partyId));
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateJoinAsync(
    const MatchAdvertisementInfo& advertisement, bool passwordGiven, const WideString& password, int32_t& webResult,
    NarrowString& addressText, NetworkArray<NarrowString>& addressList, NetworkArray<NarrowString>& connectionList,
    OwningPtr<MatchRelayLink>& relayHolder, NetworkArray<AdvertisementPlayer>& players,
    const SlotReservationInfo& localPlayer, int64_t partyId)
{
    // The non-const references go straight to the job and nothing is copied here, so the caller
    // should treat the lifetime of these variables as tied to the job's.
    return OwningPtr<AsyncJob>(new WorldwideJoinAsync(advertisement, passwordGiven, password, webResult, addressText,
                                                      addressList, connectionList, relayHolder, players, localPlayer,
                                                      partyId));
}

// Returns the job's ID, or -1 without a manager. OnConnectionOperationInfo later finds the job by
// its name and match ID.
int32_t WorldwideAdvertisementService::StartObserving(const MatchAdvertisementInfo& advertisement)
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    if (manager == nullptr) return -1;
    return manager->GetCallDriver().AddOwnedJob(
        OwningPtr<AsyncJob>(new WorldwideStartObservingAsync(advertisement, WideString())));
}

OwningPtr<MatchRelayLink> WorldwideAdvertisementService::CreateBattleServerRelay(const NarrowString& host,
                                                                                 uint16_t port, int64_t matchId)
{
    // The maker is optional. Without one the caller gets a null link and has to check for it.
    if (!m_relayMaker) {
        NetworkLog("WorldwideAdvertisementService::CreateBattleServerRelay - no relay transport");
        return OwningPtr<MatchRelayLink>();
    }
    return m_relayMaker(host, port, matchId);
}

} // namespace Corvex
