// The relationship cache: the lists per owner profile, their fetch job and
// the list operations the relationship and clan services share.
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideRelationshipJobs.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"

namespace Corvex {

OwningPtr<CacheEntry> RelationshipCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

// Without a service there is nothing to build the relationship call with, so the base class
// supplies the job.
OwningPtr<AsyncJob> RelationshipCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_service == nullptr) return ServiceCache::CreateFetchJob(std::move(keys));
    return m_service->CreateGetRelationshipsJob(*this, std::move(keys));
}

// Replaces all of an owner's lists at once, clan members included, and unlike StoreFetched
// dispatches no event itself. An owner without an entry gets one through RequestEntry; the cast
// relies on CreateEntry making Entry objects.
void RelationshipCache::StoreLists(int64_t ownerID, const Lists& lists)
{
    Entry* entry = FindLists(ownerID);
    if (entry == nullptr) entry = static_cast<Entry*>(RequestEntry(ownerID));
    entry->lists = lists;
    entry->known = true;
    OnEntryUpdated(entry);
}

// Rebuilds five of the owner's lists from a fetched reply, copies them back into the reply as
// relationship records and sends that reply to the listeners. The entry is updated before the
// dispatch, so a listener that looks into the cache finds the new lists.
void RelationshipCache::StoreFetched(Entry& entry, GetRelationshipEvent::Info& reply)
{
    NetworkManagerInternal* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    // arrays and types are paired by index: i = 2 turns requestsReceived into
    // RT_FriendRequestReceived records. A further list needs a row in both and a higher loop
    // bound.
    const NetworkArray<ProfileInfo>* arrays[] = {&reply.friends, &reply.ignored, &reply.requestsReceived,
                                                 &reply.requestsSent, &reply.recentPlayers};
    const int32_t types[] = {WorldwideRelationshipService::RT_Friend, WorldwideRelationshipService::RT_Ignored,
                             WorldwideRelationshipService::RT_FriendRequestReceived,
                             WorldwideRelationshipService::RT_FriendRequestSent,
                             WorldwideRelationshipService::RT_RecentPlayer};
    for (uint32_t i = 0; i < 5; ++i) {
        NetworkArray<RelationshipInfo>& list = entry.lists[static_cast<uint32_t>(types[i])];
        list.Clear();
        for (const ProfileInfo& profile : *arrays[i]) {
            RelationshipInfo record;
            record.ownerProfileID = entry.key;
            record.profile = profile;
            record.type = types[i];
            record.presence.presenceType = profile.status;
            list.PushBack(record);
            if (manager != nullptr)
                UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), profile);
        }
        reply.lists[static_cast<uint32_t>(types[i])] = list;
    }
    // The loop does not touch clan members, so the event carries whatever list the entry already
    // held.
    reply.lists[WorldwideRelationshipService::RT_ClanMember] = entry.lists[WorldwideRelationshipService::RT_ClanMember];
    entry.known = true;
    OnEntryUpdated(&entry);
    GetRelationshipEvent event;
    event.info = reply;
    if (EventDispatcher* dispatcher = GetEventDispatcher()) dispatcher->Dispatch(event);
}

// Swaps one list of an entry that exists and does nothing otherwise; known stays as it was and
// OnEntryUpdated is not called.
void RelationshipCache::SetRelationshipList(int32_t type, int64_t ownerID, const NetworkArray<RelationshipInfo>& list)
{
    Entry* entry = FindLists(ownerID);
    if (entry == nullptr || type < 0 || type >= static_cast<int32_t>(RelationshipInfo::kTypeCount)) return;
    entry->lists[static_cast<uint32_t>(type)] = list;
}

bool RelationshipCache::RemoveRelationship(int64_t ownerID, int64_t profileID, int32_t type, RelationshipInfo* out)
{
    Entry* entry = FindLists(ownerID);
    if (entry == nullptr || type < 0 || type >= static_cast<int32_t>(RelationshipInfo::kTypeCount)) return false;
    NetworkArray<RelationshipInfo>& list = entry->lists[static_cast<uint32_t>(type)];
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i].profile.profileId != profileID) continue;
        // Copied before the erase removes the record. Only the first match goes, and out is left
        // untouched when none is found.
        if (out != nullptr) *out = list[i];
        list.Erase(list.begin() + i, list.begin() + i + 1);
        return true;
    }
    return false;
}

// --- the fetch job ---------------------------------------------------------------

WorldwideGetRelationshipsAsync::WorldwideGetRelationshipsAsync(RelationshipCache& cache, OwningPtr<CacheKeyMap> keys,
                                                               int64_t ownerID, WorldwideCallManager* manager)
    : CacheAsync("RelationshipCache", cache),
      WorldwideCacheAsyncJob("RelationshipCache", WorldwideCallContext::kGuardProfile, std::move(keys), manager),
      m_ownerId(ownerID)
{}

// Steps through one web call: the first run sets it up or ends at once, later runs wait while it
// is pending, and the last either fails all the keys or stores the owner's lists and finishes the
// rest.
bool WorldwideGetRelationshipsAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    auto& cache = static_cast<RelationshipCache&>(GetCache());
    CacheKeyMap& keys = GetKeys();
    if (m_step == 0) {
        if (keys.find(m_ownerId) == keys.end()) {
            cache.FinishEntries(keys); // only the signed-in profile's lists can be asked for
            return false;
        }
        call.GetRequest().SetPath("/game/relationship/getRelationships");
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    GetRelationshipEvent::Info read;
    const auto found = keys.find(m_ownerId);
    if (!ReadReply(read) || read.result != 0 || found == keys.end()) {
        call.LogFailure("RelationshipCache");
        cache.FailEntries(keys);
        return false;
    }
    auto* entry = static_cast<RelationshipCache::Entry*>(found->second);
    // The entry pointer is taken first because the erase invalidates found. The owner's key leaves
    // the map since StoreFetched already updates that entry; FinishEntries below is then for the
    // other keys, which get no lists.
    keys.erase(found);
    read.jobId = -1;
    cache.StoreFetched(*entry, read);
    cache.FinishEntries(keys);
    return false;
}

} // namespace Corvex
