/*
 * Keeps two linked caches, parties by stat-group ID and stat-group IDs by profile ID, and fills
 * them from two web calls. Lookups copy out what is valid now; queued keys become a job whose Run
 * is called again until it returns false. Run sends the call, waits while it is pending, then puts
 * the reply's profiles in the profile caches first, because party members are read back from
 * there. The by-profile entries hold IDs only, so the party data itself lives in the statistics
 * cache.
 */
#include "corvex/internal/core/PartyStatsCaches.h"

#include <utility>

#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideLeaderboardService.h"

namespace Corvex {

namespace {

// The name must be one that FindCacheTimes knows, because its result is dereferenced directly.
const CacheTimes& PartyCacheTimes(const char* name)
{
    return *FindCacheTimes(name);
}

// The manager's by-ID profile cache (its by-name sibling beside it); null
// without a manager.
ProfileInfoByIDCache* PartyProfileCaches()
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    return manager != nullptr ? &manager->GetAccountService().GetProfileInfoByIDCache() : nullptr;
}

void StorePartyReplyProfiles(const NetworkArray<ProfileInfo>& profiles)
{
    // Without a manager the profiles are dropped, and parties built from the same reply then get
    // no members.
    ProfileInfoByIDCache* caches = PartyProfileCaches();
    if (caches == nullptr) return;
    for (const ProfileInfo& profile : profiles) UpdateProfileCaches(*caches, profile);
}

// The group's members that the by-ID profile cache holds as valid, in
// member order.
void FillPartyMembers(const StatGroup& group, NetworkArray<ProfileInfo>& members)
{
    // Cleared first, so a refill never keeps members of an earlier reply and a missing manager
    // leaves the list empty.
    members.Clear();
    if (const ProfileInfoByIDCache* caches = PartyProfileCaches())
        GetMemberProfilesFromCache(*caches, group.list, members);
}

void PartyKeysAscending(const CacheKeyMap& keys, NetworkArray<int64_t>& ids)
{
    // Does no sorting of its own: the ascending order is the map's iteration order.
    for (const auto& [key, entry] : keys) ids.PushBack(key);
}

// The replies as the reply convention reads them (the result a plain
// integer).
struct PartyStatsReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream) { return output.ReadJson(stream, true); }
    WWCallOutput_GetStats output;
};

struct StatGroupsReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream) { return output.ReadJson(stream, true); }
    WWCallOutput_GetStatGroups output;
};

// Searches the resolved members, not the group's ID list, so a member whose profile the cache did
// not hold counts as absent.
bool PartyHasMember(const PartyStats& party, int64_t profileId)
{
    for (const ProfileInfo& member : party.members) {
        if (member.profileId == profileId) return true;
    }
    return false;
}

} // namespace

// --- PartyStatsCache ---------------------------------------------------------------

PartyStatsCache::PartyStatsCache() : ServiceCache(PartyCacheTimes("PartyStatsCache")) {}

void PartyStatsCache::OnEntryUpdated(CacheEntry* entry)
{
    // The base update runs before the dispatch, so a listener that calls GetPartyStats from inside
    // the event already finds the entry valid. Without a dispatcher the entry is still updated,
    // just silently.
    ServiceCache::OnEntryUpdated(entry);
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr) return;
    LeaderboardGetPartyStatsEvent event;
    event.info.result = 0;
    event.info.party = static_cast<const Entry*>(entry)->party;
    dispatcher->Dispatch(event);
}

OwningPtr<CacheEntry> PartyStatsCache::CreateEntry(int64_t key)
{
    // Entries of this cache are made as this Entry type, which the static casts in OnEntryUpdated,
    // StoreParty and the lookups rely on.
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> PartyStatsCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    // With a service set, the key map is handed on as it is, null or empty included; the check
    // below covers only the job made here.
    if (m_leaderboard != nullptr) return m_leaderboard->CreatePartyStatsFetchJob(std::move(keys));
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetStatsByStatGroupIDAsync(*this, std::move(keys)));
}

void PartyStatsCache::StoreParty(const PartyStats& party)
{
    CacheEntry* entry = FindEntry(party.statGroupID);
    if (entry == nullptr) entry = RequestEntry(party.statGroupID);
    static_cast<Entry*>(entry)->party = party;
    // The base's update: a stored party is news only to whoever stores it.
    ServiceCache::OnEntryUpdated(entry);
}

// --- PartyByProfileIDCache ---------------------------------------------------------

PartyByProfileIDCache::PartyByProfileIDCache(PartyStatsCache& partyStats)
    : ServiceCache(PartyCacheTimes("PartyByProfileIDCache")), m_partyStats(partyStats)
{}

OwningPtr<CacheEntry> PartyByProfileIDCache::CreateEntry(int64_t key)
{
    return OwningPtr<CacheEntry>(new Entry(key));
}

OwningPtr<AsyncJob> PartyByProfileIDCache::CreateFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (m_leaderboard != nullptr) return m_leaderboard->CreatePartyByProfileIDFetchJob(std::move(keys));
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetStatGroupsByProfileIDAsync(*this, std::move(keys)));
}

void PartyByProfileIDCache::SetParties(Entry& entry, const NetworkArray<PartyStats>& parties)
{
    // Stamp and state are set by hand because this class's OnEntryUpdated does nothing.
    TouchEntry(&entry);
    entry.state = CacheEntry::kValid;
    entry.statGroupIds.Clear();
    // IDs and parties are both stored before the dispatch, so a listener that calls
    // GetPartyStatsByProfileID finds each ID with a valid entry behind it. The order of the
    // parties becomes the order of later lookups.
    for (const PartyStats& party : parties) {
        entry.statGroupIds.PushBack(party.statGroupID);
        m_partyStats.StoreParty(party);
    }
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr) return;
    LeaderboardGetPartyStatsByProfileIDEvent event;
    event.info.result = 0;
    event.info.profileId = entry.key;
    // The name is optional: without a manager the event still goes out, with the name left unset.
    if (ProfileInfoByIDCache* caches = PartyProfileCaches()) {
        LookupProfileNameByIDInCache(event.info.profileName, *caches, entry.key);
    }
    event.info.parties = parties;
    dispatcher->Dispatch(event);
}

// --- the fetch jobs ----------------------------------------------------------------

WorldwideGetStatsByStatGroupIDAsync::WorldwideGetStatsByStatGroupIDAsync(PartyStatsCache& cache,
                                                                         OwningPtr<CacheKeyMap> keys,
                                                                         WorldwideCallManager* manager)
    : CacheAsync("GetStatsByStatGroupIDAsync", cache),
      WorldwideCacheAsyncJob("GetStatsByStatGroupIDAsync", WorldwideCallContext::kGuardLogin, std::move(keys), manager)
{
    // The request needs the keys as an array, and the copy stays whole while Run erases answered
    // keys from the map.
    PartyKeysAscending(GetKeys(), m_ids);
}

bool WorldwideGetStatsByStatGroupIDAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        call.GetRequest().SetPath("/game/Leaderboard/getPartyStat");
        call.GetRequest().SetParamInt64Array("statsids", m_ids);
        // Marked pending before the step advances, so the next Run waits at the IsPending test
        // instead of reading a reply that has not come.
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    PartyStatsReply reply;
    const bool read = ReadReply(reply);
    // Profiles are kept even when the result is not 0. This must stay ahead of FillPartyMembers,
    // which finds members only through the profile cache.
    if (read) StorePartyReplyProfiles(reply.output.profiles);
    CacheKeyMap& keys = GetKeys();
    if (!read || reply.output.result != 0) {
        GetCache().FinishEntries(keys);
        return false;
    }
    for (const StatGroup& group : reply.output.groups) {
        // Passes over groups that were not asked for, and a repeat of a group already handled,
        // since its key is gone from the map by then.
        const auto found = keys.find(group.identifier);
        if (found == keys.end()) continue;
        auto* entry = dynamic_cast<PartyStatsCache::Entry*>(found->second);
        if (entry == nullptr) continue;
        entry->party.statGroupID = group.identifier;
        FillPartyMembers(group, entry->party.members);
        entry->party.stats.Clear();
        // The reply has one flat list of statistics for all groups, tied to its group by
        // firstValue. With groups 7 and 9 and statistics tagged 7, 9, 7, group 7 gets the first
        // and third.
        for (const MatchStats& stats : reply.output.stats) {
            if (stats.firstValue == group.identifier) entry->party.stats.PushBack(stats);
        }
        // An answered key leaves the map so that FinishEntries below does not handle it again. The
        // entry pointer was taken out earlier because erasing invalidates the iterator.
        keys.erase(found);
        GetCache().OnEntryUpdated(entry);
    }
    // What remains are the keys that no group in the reply answered.
    GetCache().FinishEntries(keys);
    return false;
}

WorldwideGetStatGroupsByProfileIDAsync::WorldwideGetStatGroupsByProfileIDAsync(PartyByProfileIDCache& cache,
                                                                               OwningPtr<CacheKeyMap> keys,
                                                                               WorldwideCallManager* manager)
    : CacheAsync("GetStatGroupsByProfileIDAsync", cache),
      WorldwideCacheAsyncJob("GetStatGroupsByProfileIDAsync", WorldwideCallContext::kGuardLogin, std::move(keys),
                             manager)
{
    PartyKeysAscending(GetKeys(), m_ids);
}

bool WorldwideGetStatGroupsByProfileIDAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        call.GetRequest().SetPath("/game/Leaderboard/getStatGroupsByProfileIDs");
        call.GetRequest().SetParamInt64Array("profileids", m_ids);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    StatGroupsReply reply;
    const bool read = ReadReply(reply);
    if (read) StorePartyReplyProfiles(reply.output.profiles);
    CacheKeyMap& keys = GetKeys();
    if (!read || reply.output.result != 0) {
        call.LogFailure("Corvex::WorldwideGetStatGroupsByProfileIDAsync - CallGetStats() failed");
        GetCache().FinishEntries(keys);
        return false;
    }
    auto& cache = static_cast<PartyByProfileIDCache&>(GetCache());
    NetworkArray<PartyStats> parties;
    // Each group becomes a party once and is stored even if no requested profile turns out to be
    // in it. This reply has no statistics, so the party's stats stay at their default.
    for (const StatGroup& group : reply.output.groups) {
        PartyStats party;
        party.statGroupID = group.identifier;
        party.wideText = group.wideText;
        party.narrowText = group.narrowText;
        FillPartyMembers(group, party.members);
        cache.GetPartyStatsCache().StoreParty(party);
        parties.PushBack(party);
    }
    // Walks the ID array rather than the map, because keys are erased inside the loop. If 5 and 8
    // were asked for and the reply has group 20 with both and group 21 with 8 alone, profile 5
    // gets 20, profile 8 gets 20 and 21, and each has its own event.
    for (const int64_t profileId : m_ids) {
        const auto found = keys.find(profileId);
        if (found == keys.end()) continue;
        auto* entry = dynamic_cast<PartyByProfileIDCache::Entry*>(found->second);
        if (entry == nullptr) continue;
        NetworkArray<PartyStats> own;
        for (const PartyStats& party : parties) {
            if (PartyHasMember(party, profileId)) own.PushBack(party);
        }
        // A profile in no returned party keeps what it had (FinishEntries
        // below): its old parties when it was valid.
        if (own.IsEmpty()) continue;
        keys.erase(found);
        cache.SetParties(*entry, own);
        // The log shows only the low 32 bits of the profile ID: 4294967301 appears as 5.
        NetworkLog("GetPartyStatsByID found %u teams for user ID %u", static_cast<unsigned>(own.Count()),
                   static_cast<unsigned>(static_cast<uint64_t>(profileId) & 0xffffffffu));
    }
    GetCache().FinishEntries(keys);
    return false;
}

// --- the block the leaderboard service holds ---------------------------------------

PartyStatsCaches::PartyStatsCaches(AsyncJobDriver& cacheDriver, WorldwideLeaderboardService* service)
    : m_partiesByProfile(m_partyStats), m_cacheDriver(cacheDriver)
{
    // The service is set before the caches join the driver, so fetches the driver starts go
    // through the service's factory.
    m_partyStats.SetLeaderboardService(service);
    m_partiesByProfile.SetLeaderboardService(service);
    m_cacheDriver.AddJob(&m_partyStats, false);
    m_cacheDriver.AddJob(&m_partiesByProfile, false);
}

PartyStatsCaches::~PartyStatsCaches()
{
    // The driver holds plain pointers to these members, so they must be taken out before the
    // members are destroyed.
    m_cacheDriver.RemoveJob(&m_partiesByProfile);
    m_cacheDriver.RemoveJob(&m_partyStats);
}

bool PartyStatsCaches::GetPartyStats(int64_t statGroupId, PartyStats& out)
{
    out.Clear();
    // An unseen ID gives an entry that is not yet valid, so the first call returns false and a
    // later one succeeds once the fetch has filled it.
    const auto* entry = static_cast<const PartyStatsCache::Entry*>(m_partyStats.GetEntry(statGroupId));
    if (entry->state != CacheEntry::kValid) return false;
    out = entry->party;
    return true;
}

bool PartyStatsCaches::GetPartyStatsByProfileID(int64_t profileId, NetworkArray<PartyStats>& out)
{
    out.Clear();
    const auto* parties = static_cast<const PartyByProfileIDCache::Entry*>(m_partiesByProfile.GetEntry(profileId));
    if (parties->state != CacheEntry::kValid) return false;
    // Each party is checked on its own, so the list may be partial: with IDs 20, 21 and 22 and
    // only 21 not valid, the caller gets 20 and 22 and true.
    for (const int64_t statGroupId : parties->statGroupIds) {
        const auto* entry = static_cast<const PartyStatsCache::Entry*>(m_partyStats.GetEntry(statGroupId));
        if (entry->state == CacheEntry::kValid) out.PushBack(entry->party);
    }
    return true;
}

// Makes the job directly instead of asking the cache, whose CreateFetchJob passes the keys to the
// service whenever one is set.
OwningPtr<AsyncJob> PartyStatsCaches::CreatePartyStatsFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetStatsByStatGroupIDAsync(m_partyStats, std::move(keys)));
}

OwningPtr<AsyncJob> PartyStatsCaches::CreatePartyByProfileIDFetchJob(OwningPtr<CacheKeyMap> keys)
{
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetStatGroupsByProfileIDAsync(m_partiesByProfile, std::move(keys)));
}

void PartyStatsCaches::SetEventDispatcher(EventDispatcher* dispatcher)
{
    m_partyStats.SetEventDispatcher(dispatcher);
    m_partiesByProfile.SetEventDispatcher(dispatcher);
}

} // namespace Corvex
