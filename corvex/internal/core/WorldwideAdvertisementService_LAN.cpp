// The advertisement service's LAN list (LanAdvertisements.h).
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

namespace Corvex {

bool WorldwideAdvertisementService::Run()
{
    if (m_lan.Expire()) PostLanAdvertisements(m_lan);
    return true;
}

void WorldwideAdvertisementService::AddLANAdvertisement(int64_t sessionId, const NarrowString& address,
                                                        const NetworkArray<uint8_t>& bytes)
{
    int64_t ownMatchId = -1;
    if (NetworkManager* manager = NetworkManager::Instance()) {
        MatchInfo current;
        if (manager->GetMatchInterface().GetMatchInfo(current)) ownMatchId = current.advertisement.matchId;
    }
    if (m_lan.Add(sessionId, address, bytes, ownMatchId)) PostLanAdvertisements(m_lan);
}

} // namespace Corvex
