// The user-status cache's fetch job and the reader of its reply.
#include "corvex/internal/core/WorldwideAccountJobs.h"
#include "corvex/internal/core/WorldwideAccountService.h"

#include <utility>

#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"

namespace Corvex {

bool ReadUserStatusReply(JsonStream::ReadStream& stream, int32_t& result, NetworkArray<UserStatusRecord>& statuses)
{
    result = -1;
    statuses.Clear();
    return stream.ReadRecord([&] {
        if (!stream.ReadInt32(result)) return false;
        if (result != 0) return true; // a failure carries no list
        return stream.ReadRecordArray(statuses, [&](UserStatusRecord& status) {
            return stream.ReadRecord([&] {
                int32_t online = 0;
                if (!stream.ReadInt64(status.profileId) || !stream.ReadInt32(online) ||
                    !stream.ReadInt32(status.presenceType))
                    return false;
                status.online = online != 0;
                return stream.ReadRecordArray(status.contexts, [&](UserStatusContext& context) {
                    return stream.ReadRecord(
                        [&] { return stream.ReadInt32(context.contextId) && stream.ReadInt32(context.value); });
                }) && stream.ReadInt64Array(status.properties);
            });
        });
    });
}

OwningPtr<AsyncJob> WorldwideAccountService::CreateGetUserStatusJob(UserStatusCache& cache, OwningPtr<CacheKeyMap> keys)
{
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetUserStatusAsync(cache, std::move(keys)));
}

WorldwideGetUserStatusAsync::WorldwideGetUserStatusAsync(UserStatusCache& cache, OwningPtr<CacheKeyMap> keys,
                                                         WorldwideCallManager* manager)
    : CacheAsync("WorldwideGetUserStatusAsync", cache),
      WorldwideCacheAsyncJob("WorldwideGetUserStatusAsync", WorldwideCallContext::kGuardProfile, std::move(keys),
                             manager)
{
    for (const auto& [key, entry] : GetKeys()) m_profileIds.PushBack(key);
}

bool WorldwideGetUserStatusAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        call.GetRequest().SetPath(kPath);
        call.GetRequest().SetParamInt64Array("profileIDs", m_profileIds);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    UserStatusReply reply;
    CacheKeyMap& keys = GetKeys();
    if (!ReadReply(reply) || reply.result != 0) {
        call.LogFailure("Corvex::WorldwideGetUserStatusAsync - () failed");
        GetCache().FailEntries(keys);
        return false;
    }
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    LocalProfileInfo local;
    const bool signedIn = manager != nullptr && manager->GetAccountService().GetLocalProfile(local);
    for (const UserStatusRecord& status : reply.statuses) {
        const auto found = keys.find(status.profileId);
        if (found == keys.end()) continue; // not asked, or named twice
        auto* entry = static_cast<UserStatusCache::Entry*>(found->second);
        entry->offline = !status.online;
        keys.erase(found);
        GetCache().OnEntryUpdated(entry);
        if (!signedIn) continue;
        PresenceInfo presence;
        presence.presenceType = status.online ? 1 : 0;
        manager->GetRelationshipService().OnPresenceReceived(local.profile.profileId, status.profileId, presence, -1,
                                                             WideString(), WorldwideRelationshipService::RT_Unknown);
    }
    GetCache().FailEntries(keys);
    return false;
}

} // namespace Corvex
