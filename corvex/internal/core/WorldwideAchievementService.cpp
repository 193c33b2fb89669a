#include "corvex/internal/core/WorldwideAchievementService.h"

#include <utility>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"

namespace Corvex {

namespace {

NetworkManagerInternal* AchievementManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// The local profile's ID; -1 without a manager or a selected profile.
int64_t LocalProfileID()
{
    NetworkManagerInternal* manager = AchievementManager();
    if (manager == nullptr) return -1;
    LocalProfileInfo local;
    if (!manager->GetAccountInterface().GetLocalProfile(local)) return -1;
    return local.profile.profileId;
}

} // namespace

// --- the service -------------------------------------------------------------------

WorldwideAchievementService::WorldwideAchievementService(AsyncJobDriver& cacheDriver) : m_cacheDriver(cacheDriver)
{
    m_cache.SetAchievementService(this);
    m_cacheDriver.AddJob(&m_cache, false);
}

WorldwideAchievementService::~WorldwideAchievementService()
{
    m_cacheDriver.RemoveJob(&m_cache);
}

bool WorldwideAchievementService::GetAvailableAchievements(NetworkArray<Achievement>& out)
{
    return m_cache.GetAvailableAchievements(out, LocalProfileID());
}

bool WorldwideAchievementService::GetGrantedAchievements(int64_t profileId, NetworkArray<Achievement>& out)
{
    bool answer = m_cache.GetGrantedAchievements(profileId, out);
    NetworkManagerInternal* manager = AchievementManager();
    if (manager == nullptr) return answer;
    NetworkArray<AsyncJob*> grants;
    manager->GetCallDriver().GetJobs(grants, "WorldwideGrantAchievementAsync", false);
    for (AsyncJob* job : grants) {
        const auto* grant = dynamic_cast<const WorldwideGrantAchievementAsync*>(job);
        if (grant == nullptr || grant->GetProfileID() != profileId) continue;
        Achievement pending;
        if (!m_cache.FindAchievementByID(grant->GetAchievementID(), pending)) continue;
        pending.grantPending = true;
        out.PushBack(pending);
        answer = true;
    }
    return answer;
}

int32_t WorldwideAchievementService::GrantAchievement(int32_t achievementId)
{
    NetworkManagerInternal* manager = AchievementManager();
    if (manager == nullptr) return -1;
    AchievementGrantedEvent::Info info;
    info.grant.achievementID = achievementId;
    LocalProfileInfo local;
    if (manager->GetAccountInterface().GetLocalProfile(local)) {
        info.profileId = local.profile.profileId;
        info.grant.profileID = local.profile.profileId;
        HttpURLBuilder request;
        request.SetPath("/game/achievement/grantAchievement");
        request.SetParamInt("achievementID", achievementId);
        request.SetParamInt64("profileID", local.profile.profileId);
        return manager->GetCallDriver().AddOwnedJob(
            OwningPtr<AsyncJob>(new WorldwideGrantAchievementAsync(m_cache, info, request)));
    }
    m_cache.FindAchievementByID(achievementId, info.achievement);
    info.achievement.achievementID = achievementId;
    info.result = 3;
    return PostResultEvent<AchievementGrantedEvent>(manager->GetCallDriver(),
                                                    "Corvex::WorldwideAchievementService::GrantAchievement", info);
}

int32_t WorldwideAchievementService::SyncPlatformStatsAndAchievements()
{
    NetworkManagerInternal* manager = AchievementManager();
    if (manager == nullptr) return -1;
    HttpURLBuilder request;
    request.SetPath("/game/achievement/syncStats");
    const AchievementSyncPlatformStatsAndAchievementsEvent::Info info;
    return manager->GetCallDriver().AddOwnedJob(
        OwningPtr<AsyncJob>(new WorldwideSyncPlatformStatsAndAchievementsAsync(info, request)));
}

OwningPtr<AsyncJob> WorldwideAchievementService::CreateGetAchievementsJob(AchievementCache& cache,
                                                                          OwningPtr<CacheKeyMap> keys)
{
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetAchievementsAsync(cache, std::move(keys)));
}

// --- the web jobs ------------------------------------------------------------------

WorldwideGrantAchievementAsync::WorldwideGrantAchievementAsync(AchievementCache& cache,
                                                               const AchievementGrantedEvent::Info& request,
                                                               const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideGrantAchievementAsync", WorldwideCallContext::kGuardProfile, request, builder),
      m_cache(cache)
{}

bool WorldwideGrantAchievementAsync::OnCallComplete(bool success)
{
    AchievementGrantedEvent::Info& info = m_event.info;
    if (success && info.result == 0) {
        m_cache.AddGranted(info.profileId, info.grant);
        if (!m_cache.FindAchievementByID(info.grant.achievementID, info.achievement)) info.achievement.Clear();
        info.achievement.grantTime = info.grant.grantTime;
    }
    return true;
}

WorldwideSyncPlatformStatsAndAchievementsAsync::WorldwideSyncPlatformStatsAndAchievementsAsync(
    const AchievementSyncPlatformStatsAndAchievementsEvent::Info& request, const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("AchievementSyncPlatformStatsAndAchievementAsync", WorldwideCallContext::kGuardProfile,
                              request, builder)
{}

WorldwideGetAchievementsAsync::WorldwideGetAchievementsAsync(AchievementCache& cache, OwningPtr<CacheKeyMap> keys,
                                                             WorldwideCallManager* manager)
    : CacheAsync("WorldwideGetAchievementsAsync", cache),
      WorldwideCacheAsyncJob("WorldwideGetAchievementsAsync", WorldwideCallContext::kGuardConnection, std::move(keys),
                             manager)
{
    for (const auto& [key, entry] : GetKeys()) {
        m_profileIds.PushBack(key);
        m_newestGrantTimes.PushBack(static_cast<const AchievementCache::Entry*>(entry)->newestGrantTime);
    }
}

namespace {

struct AchievementsReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream) { return reply.ReadJson(stream); }
    GetAchievementsReply reply;
};

} // namespace

bool WorldwideGetAchievementsAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        call.GetRequest().SetPath("/game/achievement/getAchievements");
        call.GetRequest().SetParamInt64Array("profileIDs", m_profileIds);
        call.GetRequest().SetParamInt64Array("newestgranttimes", m_newestGrantTimes);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    auto& cache = static_cast<AchievementCache&>(GetCache());
    CacheKeyMap& keys = GetKeys();
    AchievementsReply read;
    if (!ReadReply(read) || read.reply.result != 0) {
        call.LogFailure("WorldwideGetAchievementsAsync");
        cache.FinishEntries(keys);
        return false;
    }
    const GetAchievementsReply& reply = read.reply;
    cache.MergeAchievements(reply.achievements);
    // Grants for a profile the job did not ask for are left out: its entry
    // (if any) is not waiting for them, and its next fetch asks from its
    // own newest grant time.
    for (const WWUserAchievements& user : reply.users) {
        const auto found = keys.find(user.profileID);
        if (found == keys.end()) continue;
        auto* entry = static_cast<AchievementCache::Entry*>(found->second);
        for (AchievementGranted grant : user.granted) {
            grant.profileID = entry->key;
            cache.AddGranted(entry->key, grant);
            if (grant.grantTime > entry->newestGrantTime) entry->newestGrantTime = grant.grantTime;
        }
    }
    if (EventDispatcher* dispatcher = cache.GetEventDispatcher()) {
        AchievementGetAvailableAchievementsEvent available;
        available.info.result = 0;
        available.info.achievements = cache.GetAchievements();
        dispatcher->Dispatch(available);
    }
    for (const WWUserAchievements& user : reply.users) {
        const auto found = keys.find(user.profileID);
        if (found == keys.end()) continue;
        CacheEntry* entry = found->second;
        keys.erase(found);
        cache.OnEntryUpdated(entry);
    }
    for (auto& [key, entry] : keys) {
        NetworkLog("%s: No achievements found for pid %u", "WorldwideGetAchievementsAsync",
                   static_cast<unsigned>(static_cast<uint64_t>(key) & 0xffffffffu));
        cache.OnEntryFailed(entry);
    }
    keys.clear();
    return false;
}

} // namespace Corvex
