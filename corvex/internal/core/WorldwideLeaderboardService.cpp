#include "corvex/internal/core/WorldwideLeaderboardService.h"

namespace Corvex {

void MergeProfileWithCache(const UserStats& stats, UserStatsCache& cache, ProfileInfoByIDCache& profiles)
{
    UpdateProfileCaches(profiles, stats.profile);
    if (stats.profile.profileId == -1) return;
    CacheEntry* entry = cache.FindEntry(stats.profile.profileId);
    if (entry == nullptr) entry = cache.RequestEntry(stats.profile.profileId);
    if (entry == nullptr) return;
    auto& stored = static_cast<StatsCache::Entry&>(*entry);
    stored.profile = stats.profile;
    stored.stats = stats.stats;
    // Through the base's touch rather than OnEntryUpdated, whose statistics
    // event the caller sends itself.
    cache.TouchEntry(entry);
    entry->state = CacheEntry::kValid;
}

} // namespace Corvex
