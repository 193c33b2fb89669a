#include "corvex/internal/core/AdvertisementSearchJobs.h"

#include "corvex/internal/core/AdvertisementSlots.h"
#include "corvex/internal/core/AdvertisementWire.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

namespace Corvex {

AdvertisementFetchJob::AdvertisementFetchJob(const char* name, Cache& cache, WorldwideAdvertisementService& service,
                                             OwningPtr<CacheKeyMap> keys, WorldwideCallManager* manager)
    : CacheAsync(name, cache),
      WorldwideCacheAsyncJob(name, WorldwideCallContext::kGuardProfile, std::move(keys), manager), m_service(service)
{
    m_key = GetKeys().begin();
}

bool AdvertisementFetchJob::Run()
{
    if (m_key == GetKeys().end()) {
        m_service.OnFetchEnded();
        return false;
    }
    CacheEntry& entry = *m_key->second;
    WorldwideCallContext& call = GetCallContext();
    switch (m_step) {
    case kSend:
        if (!BuildRequest(m_key->first, entry, call.GetRequest())) {
            GetCache().OnEntryFinished(&entry);
            return NextKey();
        }
        call.MarkPending();
        m_step = kWaitReply;
        return true;
    case kWaitReply:
        if (call.IsPending()) return true;
        if (!ReadFindReply()) {
            // The keys not reached stay queued in the cache for its next
            // fetch; the requested match IDs stay requested.
            GetCache().OnEntryFinished(&entry);
            return false;
        }
        m_converted.Clear();
        for (const WWAdvertisement& advertisement : GetReplyAdvertisements()) {
            MatchAdvertisementInfo* converted = m_converted.EmplaceBack();
            if (converted == nullptr) break;
            converted->Reset();
            m_service.AdvertisementFromWW(*converted, advertisement);
        }
        m_step = kWaitProfiles;
        m_profileWaitStart = GetTimeMS();
        [[fallthrough]];
    case kWaitProfiles: {
        if (!ProfilesKnown()) {
            if (GetTimeMS() - m_profileWaitStart < kProfileWaitLimitMs) return true;
            NetworkLog("%s - player profiles still missing after %u ms, storing the advertisements without them",
                       CacheAsync::GetName().c_str(), static_cast<uint32_t>(kProfileWaitLimitMs));
        }
        Store(entry, m_converted);
        GetCache().OnEntryUpdated(&entry);
        return NextKey();
    }
    default: return false;
    }
}

bool AdvertisementFetchJob::ProfilesKnown() const
{
    const AccountInterface* account = m_service.GetAccount();
    if (account == nullptr) return true;
    bool known = true;
    // Every advertisement is asked about, so that all missing profiles are
    // fetched together.
    for (const MatchAdvertisementInfo& advertisement : m_converted) {
        if (!SlotManager::AreSlotProfilesKnown(advertisement.slots, *account)) known = false;
    }
    return known;
}

bool AdvertisementFetchJob::NextKey()
{
    ++m_key;
    if (m_key == GetKeys().end()) {
        m_service.OnFetchEnded();
        return false;
    }
    ClearReply();
    m_converted.Clear();
    // A fresh call for the next key: same name, guard level and job ID.
    WorldwideCallContext& call = GetCallContext();
    call.Reset();
    call.SetGuardLevel(WorldwideCallContext::kGuardProfile);
    m_step = kSend;
    return true;
}

// --- find -------------------------------------------------------------------

WorldwideGetAdvertisementsAsync::WorldwideGetAdvertisementsAsync(AdvertisementCache& cache,
                                                                 WorldwideAdvertisementService& service,
                                                                 OwningPtr<CacheKeyMap> keys,
                                                                 const NetworkArray<int64_t>& matchIds,
                                                                 WorldwideCallManager* manager)
    : AdvertisementFetchJob("WorldwideGetAdvertisementsAsync", cache, service, std::move(keys), manager),
      m_matchIds(matchIds)
{}

bool WorldwideGetAdvertisementsAsync::BuildRequest(int64_t key, CacheEntry& cacheEntry, HttpURLBuilder& request)
{
    auto& entry = static_cast<AdvertisementCache::Entry&>(cacheEntry);
    NetworkArray<int64_t> profileIds;
    NetworkArray<int64_t> statGroupIds;
    NetworkArray<int32_t> raceIds;
    for (const AdvertisementPlayer& player : entry.players) {
        profileIds.PushBack(player.profileId);
        statGroupIds.PushBack(player.statGroupId);
        raceIds.PushBack(player.raceId);
    }
    request.SetPath("/game/advertisement/findAdvertisements");
    if (key == -1) {
        if (m_matchIds.IsEmpty()) return false;
        request.SetParamInt64Array("match_ids", m_matchIds);
    }
    request.SetParamInt64Array("profile_ids", profileIds);
    request.SetParamInt64Array("statGroup_ids", statGroupIds);
    request.SetParamIntArray("race_ids", raceIds);
    request.SetParamInt64("matchType_id", key);
    VersionAndDataChecksums version;
    GetService().GetOwnVersionAndDataChecksums(version);
    WriteFindVersionParams(version, request);
    return true;
}

void WorldwideGetAdvertisementsAsync::Store(CacheEntry& cacheEntry, NetworkArray<MatchAdvertisementInfo>& converted)
{
    auto& entry = static_cast<AdvertisementCache::Entry&>(cacheEntry);
    entry.StoreReply(converted);
    entry.ratings.Clear();
    entry.ratings = m_reply.ratings;
    entry.replyCount = m_reply.advertisements.Count();
}

// --- observable -------------------------------------------------------------

WorldwideGetObservableAdvertisementsAsync::WorldwideGetObservableAdvertisementsAsync(
    ObservableAdvertisementCache& cache, WorldwideAdvertisementService& service, OwningPtr<CacheKeyMap> keys,
    WorldwideCallManager* manager)
    : AdvertisementFetchJob("WorldwideGetObservableAdvertisementsAsync", cache, service, std::move(keys), manager)
{}

bool WorldwideGetObservableAdvertisementsAsync::BuildRequest(int64_t key, CacheEntry& entry, HttpURLBuilder& request)
{
    (void)entry;
    const auto& cache = static_cast<const ObservableAdvertisementCache&>(GetCache());
    request.SetPath("/game/advertisement/findObservableAdvertisements");
    if (key == ObservableAdvertisementCache::kProfileFilterKey) {
        request.SetParamInt64Array("profile_ids", cache.GetProfileIdFilter());
    } else if (key == ObservableAdvertisementCache::kAliasFilterKey) {
        request.SetParamWStringArray("avatarAliases", cache.GetAliasFilter());
    } else if (key != ObservableAdvertisementCache::kAllKey) {
        request.SetParamInt64("matchType_id", key);
    }
    VersionAndDataChecksums version;
    GetService().GetOwnVersionAndDataChecksums(version);
    WriteFindVersionParams(version, request);
    return true;
}

void WorldwideGetObservableAdvertisementsAsync::Store(CacheEntry& cacheEntry,
                                                      NetworkArray<MatchAdvertisementInfo>& converted)
{
    static_cast<ObservableAdvertisementCache::Entry&>(cacheEntry).StoreReply(converted);
}

// --- ping -------------------------------------------------------------------

bool GetPingAsync::Run()
{
    if (m_keys) GetCache().FinishEntries(*m_keys);
    return false;
}

} // namespace Corvex
