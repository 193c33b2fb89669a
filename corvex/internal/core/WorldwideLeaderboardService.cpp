/*
 * Serves leaderboard, user and party statistics to the game, from caches where it can and through
 * jobs that call the server where it can't. A leaderboard query builds a request whose key looks
 * up a result cache; on a miss a job is launched, and its completion sorts the rows, builds the
 * entries and passes rows on to the user-stats cache. User statistics are read from that same
 * cache, whose missing entries are filled by a fetch job that settles them from the reply. A
 * stats-update notification merges what it carries, requests fresh data and only then informs
 * listeners. The jobs hold the user-stats cache by reference, so the service has to outlive them.
 */
#include "corvex/internal/core/WorldwideLeaderboardService.h"

#include <utility>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/StringFunctions.h"
#include "corvex/internal/core/UrlBuilder.h"

namespace Corvex {

namespace {

constexpr const char* kGetLeaderboardPath = "/game/Leaderboard/getLeaderBoard";
constexpr const char* kGetLeaderboardForUsersPath = "/game/Leaderboard/getStatsForLeaderboardByProfileName";
constexpr const char* kGetPersonalStatPath = "/game/Leaderboard/getPersonalStat";
// Serves both as the type written into a relationship record and as the index into
// RelationshipLists, so a change here moves both together.
constexpr int32_t kRecentPlayerKind = 6;
// This and kLevelValue index MatchStats::values and are used here only for logging. The equal
// number above indexes relationship lists, a different array.
constexpr uint32_t kRankingValue = 6;
constexpr uint32_t kLevelValue = 8;

// The downcast is unchecked and relies on the instance being a NetworkManagerInternal. A null
// instance stays null through the cast, which is why callers test the result.
NetworkManagerInternal* Manager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// The statistics group a profile's own games count towards.
int64_t PersonalStatGroupID(const ProfileInfo& profile)
{
    return profile.value64;
}

// The profile caches live in the account service; null without a manager.
ProfileInfoByIDCache* ProfileCaches()
{
    NetworkManagerInternal* manager = Manager();
    return manager != nullptr ? &manager->GetAccountService().GetProfileInfoByIDCache() : nullptr;
}

// Returns the first match, as a pointer into the caller's array: it is good only while that array
// is left unchanged.
const StatGroup* FindStatGroup(const NetworkArray<StatGroup>& groups, int64_t id)
{
    for (const StatGroup& group : groups) {
        if (group.identifier == id) return &group;
    }
    return nullptr;
}

// What both queries do with a reply before their event goes out.
void CompleteLeaderboardQuery(LeaderboardResultInfo& info, bool success, UserStatsCache& userStats)
{
    ProfileInfoByIDCache* profiles = ProfileCaches();
    if (profiles != nullptr) {
        // Runs for failed replies too, and has to come before the entries are built, because their
        // members are looked up in this cache.
        for (const ProfileInfo& profile : info.profiles) UpdateProfileCaches(*profiles, profile);
    }
    if (!success) return;
    // Sorted before the entries are built, since each entry copies its row in this order.
    SortLeaderboardStats(info.stats, info.fieldOrder);
    info.entries.Clear();
    info.entries.Reserve(info.stats.Count());
    for (const MatchStats& stats : info.stats) {
        LeaderboardEntry* entry = info.entries.EmplaceBack();
        // When no entry can be added, the loop stops and the list stays a shorter but correctly
        // ordered prefix of the rows.
        if (entry == nullptr) break;
        entry->stats = stats;
        const StatGroup* group = FindStatGroup(info.groups, stats.firstValue);
        // A row whose group is not in the reply keeps its entry with no members, and the merge
        // below then passes over it.
        if (group != nullptr && profiles != nullptr) GetMemberProfilesFromCache(*profiles, group->list, entry->members);
    }
    if (profiles == nullptr) return;
    for (const LeaderboardEntry& entry : info.entries) {
        if (!entry.members.IsEmpty()) MergeLeaderboardRowWithCache(entry.members[0], entry.stats, userStats, *profiles);
    }
}

// Answers from the result cache, joins the query in flight, or starts one.
template <typename Job, typename E>
int32_t LaunchQuery(const HttpURLBuilder& request, typename Job::Info& info, ResultCache<E>& cache,
                    UserStatsCache& userStats)
{
    // The key comes from the built request, so callers must set the path and all parameters before
    // launching.
    if (const auto* held = cache.Find(RequestCacheKey(request))) {
        // The comparison is strict: a result with expiry 160 still answers at second 159 but not
        // at 160. On a hit the caller gets the outcome in info at once, and -1 says that there is
        // no job to wait for.
        if (held->expiry > GetWallSeconds()) {
            info = held->event.info;
            return -1;
        }
        // Reached only when the held result is no longer fresh. Handing back the running job's ID
        // keeps a second identical request from being sent.
        if (held->pending) return held->event.info.jobId;
    }
    NetworkManagerInternal* manager = Manager();
    if (manager == nullptr) return -1;
    return manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new Job(info, request, cache, userStats)));
}

} // namespace

// --- service ----------------------------------------------------------------

WorldwideLeaderboardService::WorldwideLeaderboardService(AsyncJobDriver& cacheDriver) : m_cacheDriver(cacheDriver)
{
    // The members are already built here, m_parties from m_cacheDriver among them, so
    // m_cacheDriver must stay declared before m_parties.
    m_userStats.SetLeaderboardService(this);
    // False leaves ownership with the service: the cache is a member, and the driver must not
    // delete it.
    m_cacheDriver.AddJob(&m_userStats, false);
}

WorldwideLeaderboardService::~WorldwideLeaderboardService()
{
    // The destructor body runs before members are destroyed, so the driver lets go of the cache
    // while it still exists.
    m_cacheDriver.RemoveJob(&m_userStats);
}

bool WorldwideLeaderboardService::GetUserStats(int64_t profileId, UserStats& out)
{
    out.Reset();
    // Refused before the lookup, because GetProfileEntry would make and queue an entry for this
    // ID.
    if (profileId == -2) return false;
    const StatsCache::Entry* entry = m_userStats.GetProfileEntry(profileId);
    // A profile asked for the first time gives false with an empty result, while its entry is
    // queued; a later call succeeds once the fetch has settled it.
    if (entry->state != CacheEntry::kValid) return false;
    out.profile = entry->profile;
    out.stats = entry->stats;
    return true;
}

int32_t WorldwideLeaderboardService::GetLeaderboard(int32_t leaderboardId, int32_t fieldOrder,
                                                    LeaderboardGetLeaderboardEvent::Info& info)
{
    HttpURLBuilder request;
    request.SetPath(kGetLeaderboardPath);
    request.SetParamInt("leaderboard_id", leaderboardId);
    request.SetParamInt("field_order", fieldOrder);
    info.leaderboardId = leaderboardId;
    // The field order is needed twice: the request sends it to the server, and the completion
    // sorts by the copy in info.
    info.fieldOrder = fieldOrder;
    return LaunchQuery<WorldwideGetLeaderboardAsync>(request, info, m_leaderboardResults, m_userStats);
}

int32_t WorldwideLeaderboardService::GetLeaderboardForUsers(const NetworkArray<WideString>& profileNames,
                                                            int32_t leaderboardId,
                                                            LeaderboardGetLeaderboardForUsersEvent::Info& info)
{
    HttpURLBuilder request;
    request.SetPath(kGetLeaderboardForUsersPath);
    request.SetParamInt("leaderboard_id", leaderboardId);
    request.SetParamWStringArray("profile_names", profileNames);
    info.profileNames = profileNames;
    info.leaderboardId = leaderboardId;
    return LaunchQuery<WorldwideGetStatsByProfileNamesAndMatchtypeAndRaceAsync>(request, info, m_usersResults,
                                                                                m_userStats);
}

OwningPtr<AsyncJob> WorldwideLeaderboardService::CreateUserStatsFetchJob(OwningPtr<CacheKeyMap> keys)
{
    // No keys gives an empty pointer, so no request goes out with an empty ID list. Otherwise the
    // map moves into the job, which erases keys from it as their entries settle.
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetStatsByProfileIDAsync(m_userStats, std::move(keys)));
}

void WorldwideLeaderboardService::FillUserStats(int64_t profileId, UserStats& out) const
{
    out.Reset();
    out.profile.profileId = profileId;
    // FindEntry rather than GetProfileEntry, which would make and queue a missing entry. The ID is
    // set beforehand so that it survives the early return.
    const auto* entry = static_cast<const StatsCache::Entry*>(m_userStats.FindEntry(profileId));
    if (entry == nullptr || entry->state != CacheEntry::kValid) return;
    out.profile = entry->profile;
    out.stats = entry->stats;
}

void WorldwideLeaderboardService::SetEventDispatcher(EventDispatcher* dispatcher)
{
    m_userStats.SetEventDispatcher(dispatcher);
}

void WorldwideLeaderboardService::RefreshPartyStats(int64_t statGroupId)
{
    // The lookup makes the entry when it is missing; the request then
    // queues it for fetching whatever its state, so the party's figures
    // after the game replace the ones from before it.
    PartyStatsCache& cache = m_parties.GetPartyStatsCache();
    cache.GetEntry(statGroupId);
    cache.RequestEntry(statGroupId);
}

void WorldwideLeaderboardService::OnStatsUpdate(const LeaderboardWinLossEvent& event)
{
    NetworkManagerInternal* manager = Manager();
    LocalProfileInfo local;
    const bool hasLocal = manager != nullptr && manager->GetAccountInterface().GetLocalProfile(local);
    // With no local profile the ID is -1. Records are still collected below, but are dropped after
    // the loop instead of being stored.
    const int64_t localId = hasLocal ? local.profile.profileId : -1;

    NetworkArray<RelationshipInfo> players;
    for (const LeaderboardWinLossEvent::PlayerWinLossInfo& player : event.info.players) {
        // The string from FormatIDWithName is a temporary that lives until the end of this
        // statement, so its c_str() stays valid during the call.
        NetworkLog("CNT_StatsUpdate: %s notification, profileID %ws, race =%d, level=%d, ranking=%d",
                   player.outcomeText.c_str(), FormatIDWithName(player.profileID, player.alias).c_str(), player.value32,
                   player.stats.values[kLevelValue], player.stats.values[kRankingValue]);

        StatsCache::Entry* entry = m_userStats.GetProfileEntry(player.profileID);
        // A row is merged only when it belongs to the profile's own group: with value64 50, a row
        // of group 50 is merged and one of group 90 leaves the entry alone. Testing for -1 first
        // keeps a row without a group from matching a profile whose value64 is also -1.
        if (player.stats.firstValue != -1 && PersonalStatGroupID(entry->profile) == player.stats.firstValue) {
            entry->MergeStats(player.stats);
        }
        // The notification carries one row of the player's figures: the
        // whole record is fetched anew, so the statistics asked for after
        // the game count it, whatever the row held.
        m_userStats.RequestEntry(player.profileID);
        RefreshPartyStats(player.stats.firstValue);

        // The local player's statistics are refreshed above like the others', but a player is not
        // listed as their own recent player.
        if (player.profileID == localId) continue;
        RelationshipInfo* record = players.EmplaceBack();
        if (record == nullptr) continue;
        record->ownerProfileID = localId;
        record->type = kRecentPlayerKind;
        // The returned ID is compared as well, so a lookup that reports success but yields a
        // different profile is treated as unknown.
        if (manager == nullptr ||
            !manager->GetAccountInterface().GetProfileInfoByID(player.profileID, record->profile) ||
            record->profile.profileId != player.profileID) {
            // Not known yet: the record still names the player.
            record->profile.profileId = player.profileID;
            record->profile.alias = player.alias;
        }
        record->presence.presenceType = player.pair.id;
        record->presence.presenceText = player.pair.text;
    }
    if (hasLocal && manager != nullptr) MergeRecentPlayers(players, manager->GetRelationshipService(), localId);

    // Dispatched last, so a listener that reads the caches from its callback finds the rows merged
    // and the fetches already requested.
    if (EventDispatcher* dispatcher = m_userStats.GetEventDispatcher()) dispatcher->Dispatch(event);
}

// --- jobs -------------------------------------------------------------------

WorldwideGetStatsByProfileIDAsync::WorldwideGetStatsByProfileIDAsync(UserStatsCache& cache, OwningPtr<CacheKeyMap> keys,
                                                                     WorldwideCallManager* manager)
    : GetStatsByProfileIDAsync("GetStatsByProfileIDAsync", cache),
      WorldwideCacheAsyncJob("GetStatsByProfileIDAsync", WorldwideCallContext::kGuardLogin, std::move(keys), manager)
{}

// Works as a two-step machine: true means that the job still has work or is waiting, false that it
// is done. Each path that returns false first hands the remaining keys to FinishEntries, so no
// entry is left waiting.
bool WorldwideGetStatsByProfileIDAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    CacheKeyMap& keys = GetKeys();
    if (m_step == 0) {
        NetworkArray<int64_t> ids;
        for (const auto& [key, entry] : keys) ids.PushBack(key); // the map keeps them ascending
        call.GetRequest().SetPath(kGetPersonalStatPath);
        call.GetRequest().SetParamInt64Array("profileids", ids);
        // Marked pending before the step advances, so the next Run waits for the call instead of
        // reading a reply that has not come.
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;

    struct Reply : ResultInfo {
        WWCallOutput_GetStats output;
    } reply;
    const bool read = ReadReply(
        reply, [](JsonStream::ReadStream& stream, Reply& record) { return record.output.ReadJson(stream, true); });
    if (ProfileInfoByIDCache* profiles = ProfileCaches()) {
        // Stored ahead of the group loop so that the profile lookups there can find what this same
        // reply brought.
        for (const ProfileInfo& profile : reply.output.profiles) UpdateProfileCaches(*profiles, profile);
    }
    if (!read || reply.output.result != 0) {
        call.LogFailure("Corvex::WorldwideGetStatsByProfileIDAsync - () failed");
        GetCache().FinishEntries(keys);
        return false;
    }
    NetworkManagerInternal* manager = Manager();
    for (const StatGroup& group : reply.output.groups) {
        if (group.list.IsEmpty()) continue;
        // Only the first member is matched against the keys; a group led by a profile that was not
        // asked for is skipped.
        const auto found = keys.find(group.list[0]);
        if (found == keys.end()) continue;
        auto* entry = static_cast<StatsCache::Entry*>(found->second);
        // The entry pointer is taken first because erasing invalidates the iterator. With keys 7
        // and 9 and a single group led by 7, entry 7 is settled and only 9 reaches FinishEntries.
        // A further group led by 7 finds no key, so the first one wins.
        keys.erase(found);
        ProfileInfo profile;
        if (manager != nullptr && manager->GetAccountInterface().GetProfileInfoByID(entry->key, profile) &&
            profile.profileId == entry->key) {
            // When the lookup fails, the entry keeps the profile it had.
            entry->profile = profile;
        }
        // Cleared first so that rows from an earlier fetch do not mix with the new ones.
        entry->stats.Clear();
        for (const MatchStats& stats : reply.output.stats) {
            if (stats.firstValue == group.identifier) entry->stats.PushBack(stats);
        }
        GetCache().OnEntryUpdated(entry);
    }
    GetCache().FinishEntries(keys);
    return false;
}

WorldwideGetLeaderboardAsync::WorldwideGetLeaderboardAsync(const LeaderboardGetLeaderboardEvent::Info& request,
                                                           const HttpURLBuilder& builder,
                                                           ResultCache<LeaderboardGetLeaderboardEvent>& cache,
                                                           UserStatsCache& userStats)
    : WorldwideCachedSimpleEventJob("WorldwideGetLeaderboardAsync", WorldwideCallContext::kGuardLogin, request, builder,
                                    cache),
      m_userStats(userStats)
{}

bool WorldwideGetLeaderboardAsync::OnCallComplete(bool success)
{
    // Works on the event's info in place, so the event goes out with the sorted rows and their
    // entries.
    CompleteLeaderboardQuery(m_event.info, success, m_userStats);
    return true;
}

WorldwideGetStatsByProfileNamesAndMatchtypeAndRaceAsync::WorldwideGetStatsByProfileNamesAndMatchtypeAndRaceAsync(
    const LeaderboardGetLeaderboardForUsersEvent::Info& request, const HttpURLBuilder& builder,
    ResultCache<LeaderboardGetLeaderboardForUsersEvent>& cache, UserStatsCache& userStats)
    : WorldwideCachedSimpleEventJob("WorldwideGetStatsByProfileIDsAndMatchtypeAndRaceAsync",
                                    WorldwideCallContext::kGuardLogin, request, builder, cache),
      m_userStats(userStats)
{}

bool WorldwideGetStatsByProfileNamesAndMatchtypeAndRaceAsync::OnCallComplete(bool success)
{
    CompleteLeaderboardQuery(m_event.info, success, m_userStats);
    return true;
}

// --- merges -----------------------------------------------------------------

void MergeProfileWithCache(const UserStats& stats, UserStatsCache& cache, ProfileInfoByIDCache& profiles)
{
    UpdateProfileCaches(profiles, stats.profile);
    // A profile without an ID can't key an entry, so the merge ends after the profile caches.
    if (stats.profile.profileId == -1) return;
    CacheEntry* entry = cache.FindEntry(stats.profile.profileId);
    // Only a missing entry is requested; one that exists is overwritten without queuing a fetch.
    if (entry == nullptr) entry = cache.RequestEntry(stats.profile.profileId);
    if (entry == nullptr) return;
    auto& stored = static_cast<StatsCache::Entry&>(*entry);
    stored.profile = stats.profile;
    stored.stats = stats.stats;
    // Through the base's touch rather than OnEntryUpdated, whose statistics
    // event the caller sends itself.
    cache.TouchEntry(entry);
    // GetUserStats and FillUserStats hand out valid entries only, so a newly made entry would stay
    // invisible to them without this.
    entry->state = CacheEntry::kValid;
}

void MergeLeaderboardRowWithCache(const ProfileInfo& profile, const MatchStats& row, UserStatsCache& cache,
                                  ProfileInfoByIDCache& profiles)
{
    UpdateProfileCaches(profiles, profile);
    // A party row fails this test even when the profile is the group's first member: its group 90
    // is not the profile's own group 50. Without it, party figures would end up among personal
    // ones.
    if (profile.profileId == -1 || PersonalStatGroupID(profile) != row.firstValue) return;
    cache.GetProfileEntry(profile.profileId)->MergeStats(row);
}

void MergeRecentPlayers(NetworkArray<RelationshipInfo>& list, WorldwideRelationshipService& relationships,
                        int64_t localProfileId)
{
    const WorldwideRelationshipService::RelationshipLists* stored = relationships.FindRelationshipLists(localProfileId);
    if (stored != nullptr) {
        for (const RelationshipInfo& held : (*stored)[kRecentPlayerKind]) {
            // Tested before each addition, so the list can reach one more than the limit: 3 new
            // players and 30 other stored ones end as 21 records. New players are never trimmed;
            // 25 of them stay 25 and no stored record is added.
            if (list.Count() > kRecentPlayersLimit) break;
            bool listed = false;
            // Searches the growing list, so duplicates among the stored records are dropped as
            // well. New players come first, which makes the tail of the stored list the part that
            // falls off.
            for (const RelationshipInfo& record : list)
                listed = listed || record.profile.profileId == held.profile.profileId;
            if (!listed) list.PushBack(held);
        }
    }
    WorldwideRelationshipService::RelationshipLists lists;
    // Copied whole because all kinds are stored together; starting from empty lists would lose the
    // other kinds. With nothing stored, the lists start out empty.
    if (stored != nullptr) lists = *stored;
    lists[kRecentPlayerKind] = list;
    relationships.StoreRelationshipLists(localProfileId, lists);
}

WideString FormatIDWithName(int64_t id, const WideString& name)
{
    char16_t buffer[kFormatWideUnits];
    // Unsigned, so that the shift brings in zeros for negative IDs too. ID 4294967303 prints as
    // 00000001:00000007, and -1 as ffffffff:ffffffff.
    const uint64_t bits = static_cast<uint64_t>(id);
    FormatWide(buffer, u"[%08x:%08x %ws]", static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits),
               name.c_str());
    WideString text;
    text = buffer;
    return text;
}

} // namespace Corvex
