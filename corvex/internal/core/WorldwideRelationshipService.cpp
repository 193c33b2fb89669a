/*
 * Sends the local profile's relationship requests to the server, keeps the resulting lists per
 * owner, and tracks presence and LAN records. A request method checks its input and the local
 * profile, then queues a job on the call driver; once the call succeeds, the job's OnCallComplete
 * writes the change into the lists through SetRelationshipType. Lookups copy records out of the
 * lists, refresh their profiles and mark those that a running request job is about to change. LAN
 * records live in their own array and expire by wall time. Local presence changes only mark a
 * flag, which Run turns into a throttled server call.
 */
#include "corvex/internal/core/WorldwideRelationshipService.h"

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideRelationshipJobs.h"

namespace Corvex {

namespace {

// Null while no manager exists, since the cast keeps a null pointer null; callers check for that.
// The cast itself is unchecked, so the instance has to be a NetworkManagerInternal.
NetworkManagerInternal* RelationshipManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// -1 without a manager or a local profile.
int64_t RelationshipLocalProfileID()
{
    NetworkManagerInternal* manager = RelationshipManager();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountService().GetLocalProfile(local)) return -1;
    return local.profile.profileId;
}

// Works in place on the profile passed in and leaves it untouched without a manager.
void RefreshRelationshipProfile(ProfileInfo& profile)
{
    if (NetworkManagerInternal* manager = RelationshipManager())
        manager->GetAccountService().LookupCachedProfile(profile);
}

// The by-ID cache's profile when it holds one; otherwise `profile` keeps
// the ID it was asked for.
void FillRelationshipProfile(ProfileInfo& profile, int64_t profileId)
{
    NetworkManagerInternal* manager = RelationshipManager();
    ProfileInfo cached;
    // A hit counts only when the returned profile carries the ID asked for; otherwise just the ID
    // is written and the other fields of `profile` stay as they were.
    if (manager != nullptr && manager->GetAccountService().GetProfileInfoByID(profileId, cached) &&
        cached.profileId == profileId) {
        profile = cached;
    } else {
        profile.profileId = profileId;
    }
}

void StoreRelationshipProfile(const ProfileInfo& profile)
{
    NetworkManagerInternal* manager = RelationshipManager();
    // An ID of -1 stands for no profile and must not become a key in the by-ID cache.
    if (manager != nullptr && profile.profileId != -1) {
        UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), profile);
    }
}

WorldwideRelationshipService* RelationshipServiceOf()
{
    NetworkManagerInternal* manager = RelationshipManager();
    return manager != nullptr ? &manager->GetRelationshipService() : nullptr;
}

// Add and ignore name their target by alias, because the caller has no profile ID for it yet; the
// other requests use RelationshipIDRequest.
HttpURLBuilder RelationshipNameRequest(const char* path, const WideString& name)
{
    HttpURLBuilder builder;
    builder.SetPath(path);
    builder.SetParamWString("targetProfileName", name);
    return builder;
}

HttpURLBuilder RelationshipIDRequest(const char* path, int64_t profileId)
{
    HttpURLBuilder builder;
    builder.SetPath(path);
    builder.SetParamInt64("targetProfileID", profileId);
    return builder;
}

// A refused request: its event, result 2 and request ID -1, heard before
// the operation returns.
template <class E>
int32_t RefuseRelationship(typename E::Info& info)
{
    NetworkManagerInternal* manager = RelationshipManager();
    // Without a manager there is no dispatcher either, so the refusal shows only in the returned
    // -1.
    if (manager == nullptr) return -1;
    E event;
    // Works on a copy, so the caller's `info` keeps its own result fields.
    event.info = info;
    event.info.result = WorldwideRelationshipService::kResultRefused;
    event.info.resultCode = -1;
    event.info.jobId = -1;
    manager->GetEventDispatcher().Dispatch(event);
    return -1;
}

// Hands the job over to the call driver and returns the driver's value as the request ID. Without
// a manager the job is not queued and the answer is -1, the same as for a refused request.
int32_t StartRelationshipJob(OwningPtr<AsyncJob> job)
{
    NetworkManagerInternal* manager = RelationshipManager();
    if (manager == nullptr) return -1;
    return manager->GetCallDriver().AddOwnedJob(std::move(job));
}

} // namespace

// --- the jobs ------------------------------------------------------------------

WorldwideAddFriendAsync::WorldwideAddFriendAsync(const AddFriendEvent::Info& info)
    : WorldwideSimpleEventJob("WorldwideAddFriendAsync", WorldwideCallContext::kGuardProfile, info,
                              RelationshipNameRequest("/game/relationship/addfriend", info.profile.alias)),
      m_targetName(info.profile.alias)
{}

bool WorldwideAddFriendAsync::OnCallComplete(bool success)
{
    SetFinished(true);
    AddFriendEvent::Info& info = m_event.info;
    WorldwideRelationshipService* service = RelationshipServiceOf();
    // AddFriend filled in only the alias, so the profile ID used below has a meaning only after a
    // successful call with result 0. On failure neither the profile cache nor the lists change.
    if (success && info.result == 0 && service != nullptr) {
        StoreRelationshipProfile(info.profile);
        // SetRelationshipType needs somewhere to put the old record; this event has no use for it.
        RelationshipInfo removed;
        service->SetRelationshipType(info.ownerProfileID, info.profile.profileId,
                                     WorldwideRelationshipService::RT_FriendRequestSent, removed);
    }
    return true;
}

WorldwideAcceptFriendAsync::WorldwideAcceptFriendAsync(const AcceptFriendEvent::Info& info)
    : WorldwideSimpleEventJob("WorldwideAcceptFriendAsync", WorldwideCallContext::kGuardProfile, info,
                              RelationshipIDRequest("/game/relationship/acceptFriend", info.profile.profileId)),
      m_targetId(info.profile.profileId)
{}

bool WorldwideAcceptFriendAsync::OnCallComplete(bool success)
{
    SetFinished(true);
    AcceptFriendEvent::Info& info = m_event.info;
    // Runs before the success check so that the event names its target on failure too. The ID
    // comes from m_targetId, which holds the ID originally asked for whatever the call did to
    // `info`.
    FillRelationshipProfile(info.profile, m_targetId);
    WorldwideRelationshipService* service = RelationshipServiceOf();
    if (success && info.result == 0 && service != nullptr) {
        RelationshipInfo removed;
        // Must come before StorePresence, which only updates records already in the owner's lists.
        // If the requester had no record yet, this step creates the one that then takes the
        // presence.
        service->SetRelationshipType(info.ownerProfileID, m_targetId, WorldwideRelationshipService::RT_Friend, removed);
        if (NetworkManagerInternal* manager = RelationshipManager()) {
            // Keeps the separate user status cache in step with the friend record: presence type 0
            // means offline, any other value does not.
            manager->GetAccountService().GetUserStatusCache().SetOffline(m_targetId, info.presence.presenceType == 0);
        }
        service->StorePresence(info.ownerProfileID, m_targetId, info.presence);
    }
    return true;
}

WorldwideDeclineFriendAsync::WorldwideDeclineFriendAsync(const DeclineFriendEvent::Info& info)
    : WorldwideSimpleEventJob("WorldwideDeclineFriendAsync", WorldwideCallContext::kGuardProfile, info,
                              RelationshipIDRequest("/game/relationship/rejectRequest", info.profile.profileId)),
      m_targetId(info.profile.profileId)
{}

bool WorldwideDeclineFriendAsync::OnCallComplete(bool success)
{
    SetFinished(true);
    DeclineFriendEvent::Info& info = m_event.info;
    FillRelationshipProfile(info.profile, m_targetId);
    WorldwideRelationshipService* service = RelationshipServiceOf();
    if (success && info.result == 0 && service != nullptr) {
        RelationshipInfo removed;
        // RT_None takes the profile out of the ignored, friend and request lists without adding it
        // anywhere, so the declined request disappears.
        service->SetRelationshipType(info.ownerProfileID, m_targetId, WorldwideRelationshipService::RT_None, removed);
    }
    return true;
}

WorldwideIgnoreAsync::WorldwideIgnoreAsync(const IgnoreEvent::Info& info)
    : WorldwideSimpleEventJob("WorldwideIgnoreAsync", WorldwideCallContext::kGuardProfile, info,
                              RelationshipNameRequest("/game/relationship/ignore", info.profile.alias)),
      m_targetName(info.profile.alias)
{}

bool WorldwideIgnoreAsync::OnCallComplete(bool success)
{
    SetFinished(true);
    IgnoreEvent::Info& info = m_event.info;
    WorldwideRelationshipService* service = RelationshipServiceOf();
    if (success && info.result == 0 && service != nullptr) {
        // The target was named by alias, so its profile is stored under its ID here, where later
        // lookups by ID can find it.
        StoreRelationshipProfile(info.profile);
        RelationshipInfo removed;
        // Moving to RT_Ignored also ends a friendship or an open request, since
        // SetRelationshipType empties the exclusive lists of this profile first.
        service->SetRelationshipType(info.ownerProfileID, info.profile.profileId,
                                     WorldwideRelationshipService::RT_Ignored, removed);
    }
    return true;
}

WorldwideClearRelationshipAsync::WorldwideClearRelationshipAsync(const ClearRelationshipEvent::Info& info)
    : WorldwideSimpleEventJob("WorldwideClearRelationshipAsync", WorldwideCallContext::kGuardProfile, info,
                              RelationshipIDRequest("/game/relationship/clearRelationship", info.profile.profileId)),
      m_targetId(info.profile.profileId)
{}

bool WorldwideClearRelationshipAsync::OnCallComplete(bool success)
{
    SetFinished(true);
    ClearRelationshipEvent::Info& info = m_event.info;
    FillRelationshipProfile(info.profile, m_targetId);
    WorldwideRelationshipService* service = RelationshipServiceOf();
    if (success && info.result == 0 && service != nullptr) {
        RelationshipInfo removed;
        if (service->SetRelationshipType(info.ownerProfileID, m_targetId, WorldwideRelationshipService::RT_None,
                                         removed)) {
            // The event then reports the relationship as it was, including its old type: clearing
            // a friend gives type 3, not 0. When nothing was removed, `info` keeps the profile
            // filled in above.
            static_cast<RelationshipInfo&>(info) = removed; // the call's result fields stay
        }
    }
    // Has to follow the assignment above, which replaces info.profile with the copy stored in the
    // list, and that copy may be older or hold little more than an ID.
    RefreshRelationshipProfile(info.profile);
    return true;
}

// --- the requests --------------------------------------------------------------

int32_t WorldwideRelationshipService::AddFriend(const WideString& profileName)
{
    AddFriendEvent::Info info;
    info.ownerProfileID = RelationshipLocalProfileID();
    info.profile.alias = profileName;
    // An empty name or a missing local profile is refused without a server call; the refusal event
    // still carries the alias the caller passed.
    if (profileName.Length() == 0 || info.ownerProfileID == -1) return RefuseRelationship<AddFriendEvent>(info);
    return StartRelationshipJob(OwningPtr<AsyncJob>(new WorldwideAddFriendAsync(info)));
}

int32_t WorldwideRelationshipService::AcceptFriend(int64_t profileID)
{
    AcceptFriendEvent::Info info;
    info.ownerProfileID = RelationshipLocalProfileID();
    info.profile.profileId = profileID;
    // Only -1 is refused here. Whether a request from this profile is actually open is not checked
    // against the lists.
    if (profileID == -1 || info.ownerProfileID == -1) return RefuseRelationship<AcceptFriendEvent>(info);
    return StartRelationshipJob(OwningPtr<AsyncJob>(new WorldwideAcceptFriendAsync(info)));
}

int32_t WorldwideRelationshipService::DeclineFriend(int64_t profileID)
{
    DeclineFriendEvent::Info info;
    info.ownerProfileID = RelationshipLocalProfileID();
    info.profile.profileId = profileID;
    if (profileID == -1 || info.ownerProfileID == -1) return RefuseRelationship<DeclineFriendEvent>(info);
    return StartRelationshipJob(OwningPtr<AsyncJob>(new WorldwideDeclineFriendAsync(info)));
}

int32_t WorldwideRelationshipService::Ignore(const WideString& profileName)
{
    IgnoreEvent::Info info;
    info.ownerProfileID = RelationshipLocalProfileID();
    info.profile.alias = profileName;
    if (profileName.Length() == 0 || info.ownerProfileID == -1) return RefuseRelationship<IgnoreEvent>(info);
    return StartRelationshipJob(OwningPtr<AsyncJob>(new WorldwideIgnoreAsync(info)));
}

int32_t WorldwideRelationshipService::ClearRelationship(int64_t profileID)
{
    ClearRelationshipEvent::Info info;
    info.ownerProfileID = RelationshipLocalProfileID();
    info.profile.profileId = profileID;
    // A profile without any stored relationship is still sent to the server; the lists are
    // consulted only when the call completes.
    if (profileID == -1 || info.ownerProfileID == -1) return RefuseRelationship<ClearRelationshipEvent>(info);
    return StartRelationshipJob(OwningPtr<AsyncJob>(new WorldwideClearRelationshipAsync(info)));
}

// --- the lists -----------------------------------------------------------------

WorldwideRelationshipService::WorldwideRelationshipService(AsyncJobDriver& cacheDriver)
    : AsyncJob("RelationshipInternal"), m_cacheDriver(cacheDriver)
{
    // Linked before the cache goes on the driver, so the cache already knows its service when the
    // driver first runs it.
    m_cache.SetRelationshipService(this);
    m_cacheDriver.AddJob(&m_cache, false);
}

WorldwideRelationshipService::~WorldwideRelationshipService()
{
    // m_cache is a member and dies right after this body, so the driver must let go of its pointer
    // first. For the same reason the cache driver has to outlive this service.
    m_cacheDriver.RemoveJob(&m_cache);
}

OwningPtr<AsyncJob> WorldwideRelationshipService::CreateGetRelationshipsJob(RelationshipCache& cache,
                                                                            OwningPtr<CacheKeyMap> keys)
{
    const int64_t owner = RelationshipLocalProfileID();
    if (!keys || keys->empty() || owner == -1) {
        // No job will exist to take care of these keys, so they are finished here before the null
        // result is returned. This covers both an empty key map and a missing local profile.
        if (keys) cache.FinishEntries(*keys);
        return OwningPtr<AsyncJob>();
    }
    // The owner is fixed when the job is created, so a later change of the local profile does not
    // redirect the fetch. The keys now belong to the job.
    return OwningPtr<AsyncJob>(new WorldwideGetRelationshipsAsync(cache, std::move(keys), owner));
}

// Returns the cached entry itself, creating empty lists for an unknown owner, so it never hands
// back null. Callers that change the entry must report it with OnEntryUpdated, as
// SetRelationshipType does.
RelationshipCache::Entry& WorldwideRelationshipService::ListsForChange(int64_t ownerID)
{
    RelationshipCache::Entry* entry = m_cache.FindLists(ownerID);
    if (entry == nullptr) {
        m_cache.StoreLists(ownerID, RelationshipLists());
        entry = m_cache.FindLists(ownerID);
    }
    return *entry;
}

bool WorldwideRelationshipService::SetRelationshipType(int64_t ownerID, int64_t profileID, int32_t type,
                                                       RelationshipInfo& out)
{
    RelationshipCache::Entry& entry = ListsForChange(ownerID);
    RelationshipLists& lists = entry.lists;
    bool removed = false;
    out.Clear();
    // These four lists exclude each other, so the profile is removed from all of them whatever the
    // new type is. Clan member, recent player and LAN records are not touched, and a friend can
    // therefore stay a clan member.
    for (int32_t exclusive : {RT_Ignored, RT_Friend, RT_FriendRequestReceived, RT_FriendRequestSent}) {
        NetworkArray<RelationshipInfo>& list = lists[static_cast<uint32_t>(exclusive)];
        for (uint32_t i = 0; i < list.Count();) {
            if (list[i].profile.profileId == profileID) {
                out = list[i];
                removed = true;
                // The index stays put after an erase because the next record moves into its place.
                // For IDs 7, 9, 9 and target 9, index 1 is erased twice and the loop ends with 7
                // alone. With several matches `out` holds the last one.
                list.Erase(list.begin() + i, list.begin() + i + 1);
            } else {
                ++i;
            }
        }
    }
    // The range check protects the array index. A type outside 0 to 7 therefore acts like RT_None:
    // the profile is removed and added nowhere.
    if (type != RT_None && type >= 0 && type < RT_Count) {
        // The copy gets the new type while `out` keeps the old one. For a sent request that was
        // accepted, `out` has type 5, the copy becomes type 3 and goes to lists[3], and the result
        // is true.
        RelationshipInfo moved = out;
        // `out` was only cleared in this case, so the new record needs its owner and profile ID;
        // presence and the other fields stay at their reset values.
        if (!removed) {
            moved.ownerProfileID = ownerID;
            moved.profile.profileId = profileID;
        }
        moved.type = type;
        lists[static_cast<uint32_t>(type)].PushBack(moved);
    }
    // Makes the lists visible to FindRelationshipLists, which answers null for an entry not marked
    // known, even if this change is the first thing stored for the owner.
    entry.known = true;
    m_cache.OnEntryUpdated(&entry);
    return removed;
}

void WorldwideRelationshipService::StorePresence(int64_t ownerID, int64_t profileID, const PresenceInfo& presence)
{
    RelationshipCache::Entry* entry = m_cache.FindLists(ownerID);
    if (entry == nullptr) return;
    // Goes through all kinds, because a profile can have a record in an exclusive list and in the
    // clan or recent player list at once.
    for (NetworkArray<RelationshipInfo>& list : entry->lists) {
        for (RelationshipInfo& record : list) {
            if (record.profile.profileId == profileID) record.presence = presence;
        }
    }
}

void WorldwideRelationshipService::ComputePendingState(RelationshipInfo& record) const
{
    // Set up front so that each early return below leaves it true; only falling through all four
    // searches resets it. The order decides when several jobs match: add, accept, ignore, then
    // clear. pendingType is written only on a match.
    record.pending = true;
    NetworkManagerInternal* manager = RelationshipManager();
    if (manager == nullptr) {
        record.pending = false;
        return;
    }
    const AsyncJobDriver& driver = manager->GetCallDriver();
    NetworkArray<AsyncJob*> jobs;
    // Befriending someone who already sent a request completes the friendship, so type 4 becomes
    // 3; from any other type an add leads to 5, a sent request.
    const int32_t befriended = record.type == RT_FriendRequestReceived ? RT_Friend : RT_FriendRequestSent;
    driver.GetJobs(jobs, "WorldwideAddFriendAsync", false);
    for (AsyncJob* job : jobs) {
        // The cast gives null for a job of another class, which is then skipped. Add and ignore
        // jobs know their target only by alias, so record.profile should be refreshed before this
        // method is called.
        auto* add = dynamic_cast<WorldwideAddFriendAsync*>(job);
        if (add != nullptr && add->GetTargetName() == record.profile.alias) {
            record.pendingType = befriended;
            return;
        }
    }
    driver.GetJobs(jobs, "WorldwideAcceptFriendAsync", false);
    for (AsyncJob* job : jobs) {
        auto* accept = dynamic_cast<WorldwideAcceptFriendAsync*>(job);
        // Accept and clear jobs know their target by ID, so this match works even when the record
        // has no alias.
        if (accept != nullptr && accept->GetTargetID() == record.profile.profileId) {
            record.pendingType = befriended;
            return;
        }
    }
    driver.GetJobs(jobs, "WorldwideIgnoreAsync", false);
    for (AsyncJob* job : jobs) {
        auto* ignore = dynamic_cast<WorldwideIgnoreAsync*>(job);
        if (ignore != nullptr && ignore->GetTargetName() == record.profile.alias) {
            record.pendingType = RT_Ignored;
            return;
        }
    }
    driver.GetJobs(jobs, "WorldwideClearRelationshipAsync", false);
    for (AsyncJob* job : jobs) {
        auto* clear = dynamic_cast<WorldwideClearRelationshipAsync*>(job);
        if (clear != nullptr && clear->GetTargetID() == record.profile.profileId) {
            record.pendingType = RT_None;
            return;
        }
    }
    record.pending = false;
}

// --- the lookups ---------------------------------------------------------------

bool WorldwideRelationshipService::GetRelationships(NetworkArray<RelationshipInfo>& out)
{
    out.Clear();
    const int64_t owner = RelationshipLocalProfileID();
    if (owner == -1) return false;
    // Has to come first, as it clears `out` before filling it; called after the lists it would
    // throw their records away.
    GetLANRelationships(out);
    m_cache.GetLists(owner); // fetched when missing or old
    if (const RelationshipLists* found = FindRelationshipLists(owner)) {
        const RelationshipLists lists = *found; // the refresh may touch the caches, not these
        for (const NetworkArray<RelationshipInfo>& list : lists) {
            // The record is taken by value, so the refreshed profile and the pending state reach
            // the caller but not the cached lists.
            for (RelationshipInfo record : list) {
                RefreshRelationshipProfile(record.profile);
                ComputePendingState(record);
                out.PushBack(record);
            }
        }
    }
    return true;
}

bool WorldwideRelationshipService::GetRelationshipsByType(int32_t type, NetworkArray<RelationshipInfo>& out)
{
    out.Clear();
    if (type == RT_LAN) {
        GetLANRelationships(out);
        return true;
    }
    // RT_LAN was answered above, so what passes here is 0 to 6, a valid index for the list lookup
    // below.
    if (type < 0 || type >= RT_LAN) return false;
    const int64_t owner = RelationshipLocalProfileID();
    // Being signed out is not an error for a valid type: the answer is true with an empty `out`,
    // whereas GetRelationships answers false.
    if (owner == -1) return true;
    m_cache.GetLists(owner); // fetched when missing or old
    const RelationshipLists* found = FindRelationshipLists(owner);
    if (found == nullptr) return true;
    // Copied for the same reason as in GetRelationships: the profile refresh in the loop may reach
    // the caches.
    const NetworkArray<RelationshipInfo> list = (*found)[static_cast<uint32_t>(type)];
    for (RelationshipInfo record : list) {
        // A record with profile ID 0 skips the profile lookup, but it is still returned with its
        // pending state.
        if (record.profile.profileId != 0) RefreshRelationshipProfile(record.profile);
        ComputePendingState(record);
        out.PushBack(record);
    }
    return true;
}

bool WorldwideRelationshipService::GetRelationshipsOfProfile(int64_t profileID, int32_t type,
                                                             NetworkArray<RelationshipInfo>& out)
{
    (void)profileID; // always the local profile's lists
    return GetRelationshipsByType(type, out);
}

bool WorldwideRelationshipService::GetRelationship(int64_t ownerID, int64_t profileID, RelationshipInfo& out)
{
    out.Clear();
    out.ownerProfileID = ownerID;
    out.profile.profileId = profileID;
    // These defaults are what the caller sees when the lookup fails, so `out` names the pair asked
    // about even when the result is false.
    out.type = RT_None;
    if (profileID == -1) return false;
    RefreshRelationshipProfile(out.profile);
    if (ownerID == -1) return false;
    // Looks only at what is already stored and queues no fetch, unlike the two list lookups above.
    if (const RelationshipLists* found = FindRelationshipLists(ownerID)) {
        for (const NetworkArray<RelationshipInfo>& list : *found) {
            for (const RelationshipInfo& record : list) {
                if (record.profile.profileId != profileID) continue;
                // The record's fields are copied one by one so that the profile refreshed above is
                // kept. The type must be set before ComputePendingState, which derives pendingType
                // from it.
                out.type = record.type;
                out.presence = record.presence;
                out.altID = record.altID;
                out.altText = record.altText;
                ComputePendingState(out);
                return true;
            }
        }
    }
    // LAN records are a fallback for a profile found in none of the owner's lists; expired ones
    // are dropped first so they cannot answer.
    DropExpiredLANRelationships();
    bool lan = false;
    for (const LANRelationshipInfo& record : m_lanRelationships) {
        if (record.profile.profileId != profileID) continue;
        out.type = record.type;
        out.presence = record.presence;
        lan = true;
        break;
    }
    // Runs even without any record, so a first friend request still under way shows as pending
    // although the method returns false.
    ComputePendingState(out);
    return lan;
}

void WorldwideRelationshipService::GetOnlineFriendIDs(NetworkArray<int64_t>& out)
{
    out.Clear();
    NetworkArray<RelationshipInfo> friends;
    // The -1 is a placeholder, since GetRelationshipsOfProfile reads the local profile's lists
    // whatever ID it gets.
    GetRelationshipsOfProfile(-1, RT_Friend, friends);
    for (const RelationshipInfo& record : friends) {
        if (record.presence.presenceType != 0) out.PushBack(record.profile.profileId);
    }
}

// --- LAN records ---------------------------------------------------------------

void WorldwideRelationshipService::DropExpiredLANRelationships()
{
    const int64_t now = GetWallSeconds();
    for (uint32_t i = 0; i < m_lanRelationships.Count();) {
        const int64_t age = now - m_lanRelationships[i].lastSeen;
        // With a lifetime of 120, a record aged 120 seconds stays and one aged 121 goes. The
        // negative bound covers a wall clock set back: a record stamped more than 120 seconds
        // ahead would otherwise linger until the clock caught up.
        if (age > kLANRelationshipLifetime || age < -kLANRelationshipLifetime) {
            m_lanRelationships.Erase(m_lanRelationships.begin() + i, m_lanRelationships.begin() + i + 1);
        } else {
            ++i;
        }
    }
}

void WorldwideRelationshipService::GetLANRelationships(NetworkArray<RelationshipInfo>& out)
{
    out.Clear();
    DropExpiredLANRelationships();
    // Only the RelationshipInfo part is copied out; lastSeen stays behind.
    for (const LANRelationshipInfo& record : m_lanRelationships) out.PushBack(record);
}

void WorldwideRelationshipService::UpdateLANRelationship(const RelationshipInfo& received,
                                                         const NetworkArray<int64_t>& stationProfileIDs)
{
    // Stamped with this machine's time of receipt, so expiry does not depend on the sender's
    // clock.
    const LANRelationshipInfo copy(received, GetWallSeconds());
    if (copy.profile.profileId == -1 || copy.profile.alias.Length() == 0) return;
    // A station speaks only for the profiles playing on it: a record about
    // anyone else would let one station plant or overwrite others' records.
    bool describesSender = false;
    for (int64_t id : stationProfileIDs) describesSender = describesSender || id == copy.profile.profileId;
    if (!describesSender) return;
    // Expiring before the search means that a profile returning after its lifetime counts as new,
    // is appended and has its presence posted again. It also frees room before the limit is
    // checked.
    DropExpiredLANRelationships();
    for (LANRelationshipInfo& record : m_lanRelationships) {
        if (record.profile.profileId == copy.profile.profileId) {
            // Replaces the whole record including lastSeen, which restarts its lifetime. No event
            // is posted for a known profile.
            record = copy;
            return;
        }
    }
    // The array grows by at most one record per call, so removing one is enough: 64 becomes 63 and
    // the append below makes it 64 again.
    if (m_lanRelationships.Count() >= kMaxLANRelationships) {
        uint32_t oldest = 0;
        for (uint32_t i = 1; i < m_lanRelationships.Count(); ++i) {
            // The strict comparison keeps the lowest index when several records were last seen in
            // the same second.
            if (m_lanRelationships[i].lastSeen < m_lanRelationships[oldest].lastSeen) oldest = i;
        }
        m_lanRelationships.Erase(m_lanRelationships.begin() + oldest, m_lanRelationships.begin() + oldest + 1);
    }
    // Stored before the event goes out, so a handler that looks up the profile already finds the
    // record.
    m_lanRelationships.PushBack(copy);
    if (copy.presence.presenceType != -1) {
        if (NetworkManagerInternal* manager = RelationshipManager()) {
            manager->GetEventDispatcher().Dispatch(SetPresenceReceivedEvent(copy));
        }
    }
}

} // namespace Corvex

namespace Corvex {

// --- presence ------------------------------------------------------------------

bool WorldwideSetPresenceAsync::OnCallComplete(bool success)
{
    (void)success;
    SetFinished(true);
    // The context and property calls use this same class under other names, and only a plain
    // setPresence call may move the sent time. A failed call counts as completed too.
    if (GetName() == "WorldwideSetPresenceAsync") {
        if (WorldwideRelationshipService* service = RelationshipServiceOf()) {
            service->OnPresenceSent(m_event.info.ownerProfileID, GetWallSeconds());
        }
    }
    return true;
}

bool WorldwideRelationshipService::GetPresence(PresenceInfo& out)
{
    out.Clear();
    // Uses find rather than indexing so that asking does not create a state, which would make the
    // next call answer true.
    const auto found = m_presenceStates.find(RelationshipLocalProfileID());
    if (found == m_presenceStates.end() || found->first == -1) return false;
    out = found->second.presence;
    return true;
}

bool WorldwideRelationshipService::GetProfilePresence(int64_t ownerID, int64_t profileID, PresenceInfo& out)
{
    out.Clear();
    RelationshipInfo record;
    if (!GetRelationship(ownerID, profileID, record)) return false;
    out = record.presence;
    return true;
}

bool WorldwideRelationshipService::SetPresence(int32_t presenceType)
{
    const int64_t local = RelationshipLocalProfileID();
    if (local == -1) return false;
    // Indexing creates the state on first use. Unlike SetLocalPresence, this method marks a real
    // change for Run to send; repeating the current type marks nothing.
    PresenceState& state = m_presenceStates[local];
    if (state.presence.presenceType != presenceType) {
        state.presence.presenceType = presenceType;
        m_presenceDirty = true;
    }
    return true;
}

// Leaves m_presenceDirty alone, so this state is not sent by itself. A SetPresence(1) right after
// it finds no difference and sends nothing either.
void WorldwideRelationshipService::SetLocalPresence(int64_t profileId)
{
    PresenceState& state = m_presenceStates[profileId];
    state.presence.presenceType = 1;
    state.presence.presenceText.Clear();
}

void WorldwideRelationshipService::ClearLocalPresence(int64_t profileId)
{
    PresenceState& state = m_presenceStates[profileId];
    state.presence.presenceType = 0;
    state.presence.presenceText.Clear();
    // The flag and the post time belong to the service, not to one profile. Resetting both drops
    // the unsent change and lets the next one pass the interval check in Run at once.
    m_presenceDirty = false;
    m_lastPresencePost = 0;
}

bool WorldwideRelationshipService::SetPresenceContext(int32_t contextID, int32_t contextValueID)
{
    const int64_t local = RelationshipLocalProfileID();
    if (local == -1) return false;
    SetPresenceEvent::Info info;
    info.ownerProfileID = local;
    HttpURLBuilder builder;
    builder.SetPath("/game/relationship/setPresenceContext");
    builder.SetParamInt("contextID", contextID);
    builder.SetParamInt("contextvalueID", contextValueID);
    // The result is not passed on: true means that a local profile existed, and the outcome of the
    // call arrives later as an event.
    StartRelationshipJob(
        OwningPtr<AsyncJob>(new WorldwideSetPresenceAsync("WorldwideSetPresenceContextAsync", info, builder)));
    // Creates an empty state if there is none, so GetPresence answers true from here on.
    m_presenceStates[local];
    return true;
}

bool WorldwideRelationshipService::SetPresenceProperty(int32_t presencePropertyID, int32_t unusedA, int32_t unusedB)
{
    (void)unusedA;
    (void)unusedB;
    const int64_t local = RelationshipLocalProfileID();
    if (local == -1) return false;
    SetPresenceEvent::Info info;
    info.ownerProfileID = local;
    HttpURLBuilder builder;
    builder.SetPath("/game/relationship/setPresenceProperty");
    builder.SetParamInt("presencepropertyID", presencePropertyID);
    StartRelationshipJob(
        OwningPtr<AsyncJob>(new WorldwideSetPresenceAsync("WorldwideSetPresencePropertyAsync", info, builder)));
    m_presenceStates[local];
    return true;
}

bool WorldwideRelationshipService::Run()
{
    const int64_t now = GetWallSeconds();
    if (!m_presenceDirty) return true;
    // A change made too early stays marked and goes out on a later run: after a post at 100, a
    // change at 102 is sent by the first run at 105 or later. Several changes in between collapse
    // into the latest type.
    if (now - m_lastPresencePost < kPresencePostSeconds) return true;
    NetworkManagerInternal* manager = RelationshipManager();
    // Returns with the flag still set, so the change waits until a profile is logged in and
    // selected.
    if (manager == nullptr || !manager->GetAccountService().IsLoggedIn() ||
        !manager->GetAccountService().HasSelectedProfile()) {
        return true;
    }
    const int64_t local = RelationshipLocalProfileID();
    PresenceState& state = m_presenceStates[local];
    const bool discovered = HasDiscoveredFriend(local);
    SetPresenceEvent::Info info;
    info.ownerProfileID = local;
    info.profile.profileId = local;
    info.presence = state.presence;
    HttpURLBuilder builder;
    builder.SetPath("/game/relationship/setPresence");
    builder.SetParamInt("presenceType_id", state.presence.presenceType);
    builder.SetParamInt("discoveredFriend", discovered ? 1 : 0);
    StartRelationshipJob(
        OwningPtr<AsyncJob>(new WorldwideSetPresenceAsync("WorldwideSetPresenceAsync", info, builder)));
    // The interval counts from queuing the job, not from its completion, and the flag is cleared
    // at the same point, so later runs do not queue the same change again.
    m_lastPresencePost = now;
    m_presenceDirty = false;
    return true;
}

} // namespace Corvex
