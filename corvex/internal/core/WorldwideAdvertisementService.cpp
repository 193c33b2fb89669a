#include "corvex/internal/core/WorldwideAdvertisementService.h"

#include <algorithm>

namespace Corvex {

bool WorldwideAdvertisementService::LookUpAdvertisements(int32_t reservedA, int32_t reservedB,
                                                         const std::vector<ProfileIdentifier>& identifiers,
                                                         std::vector<MatchAdvertisementInfo>& results,
                                                         std::vector<ProfileIdentifier>& found, uint32_t& count) const
{
    (void)reservedA;
    (void)reservedB;
    results.clear();
    found.clear();
    for (const ProfileIdentifier& id : identifiers) {
        if (id.profileId == -1) continue; // names nobody
        for (const MatchAdvertisementInfo& advertisement : m_advertisements) {
            if (advertisement.hostProfileId != id.profileId) continue;
            results.push_back(advertisement);
            found.push_back(id);
        }
    }
    count = static_cast<uint32_t>(results.size());
    return count > 0;
}

void WorldwideAdvertisementService::CacheAdvertisement(const MatchAdvertisementInfo& advertisement)
{
    for (MatchAdvertisementInfo& cached : m_advertisements) {
        if (cached.matchId == advertisement.matchId) {
            cached = advertisement;
            return;
        }
    }
    m_advertisements.push_back(advertisement);
}

void WorldwideAdvertisementService::RemoveAdvertisement(int64_t matchId)
{
    std::erase_if(m_advertisements, [matchId](const MatchAdvertisementInfo& a) { return a.matchId == matchId; });
}

} // namespace Corvex
