#pragma once
// Leaderboards, user statistics and party statistics.
//
// | job                                                        | name                                                     | path                                                    | parameters, in order                          |
// | WorldwideGetLeaderboardAsync                               | "WorldwideGetLeaderboardAsync"                           | "/game/Leaderboard/getLeaderBoard"                      | "leaderboard_id", "field_order" (decimal)     |
// | WorldwideGetStatsByProfileNamesAndMatchtypeAndRaceAsync    | "WorldwideGetStatsByProfileIDsAndMatchtypeAndRaceAsync"  | "/game/Leaderboard/getStatsForLeaderboardByProfileName" | "leaderboard_id", "profile_names" (JSON UTF-8) |
// | WorldwideGetStatsByProfileIDAsync (user-stats fetch)       | "GetStatsByProfileIDAsync"                               | "/game/Leaderboard/getPersonalStat"                     | "profileids" (JSON, ascending)                 |
//
// Every job needs a login (guard level 2). The replies: [result, stat
// groups, profiles, stats]. The two queries keep their outcome in a result
// cache (WorldwideCachedSimpleEventJob.h): 60 s for a read reply, 10 s for
// a failed one; while a query runs, an identical request gets its ID.
//
// A query's completion puts every profile of the reply into the profile
// caches, sorts the rows by the field order (SortLeaderboardStats), builds
// one LeaderboardEntry per row (members: the row's stat group's profiles
// that the by-id profile cache holds valid) and hands each row with a
// member to the user-stats cache, which takes it when it is that profile's
// personal statistics.
//
// Main thread only.
#include <cstdint>
#include <utility>

#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/PartyStatsCaches.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideCachedSimpleEventJob.h"

namespace Corvex {

class AsyncJobDriver;
class EventDispatcher;
class WorldwideRelationshipService;

class WorldwideLeaderboardService final : public LeaderboardInterface, public NetworkMemoryPool {
public:
    // Its caches go on the cache driver, unowned.
    explicit WorldwideLeaderboardService(AsyncJobDriver& cacheDriver);
    ~WorldwideLeaderboardService() override;
    WorldwideLeaderboardService(const WorldwideLeaderboardService&) = delete;
    WorldwideLeaderboardService& operator=(const WorldwideLeaderboardService&) = delete;

    bool GetUserStats(int64_t profileId, UserStats& out) override;
    int32_t GetLeaderboard(int32_t leaderboardId, int32_t fieldOrder,
                           LeaderboardGetLeaderboardEvent::Info& info) override;
    int32_t GetLeaderboardForUsers(const NetworkArray<WideString>& profileNames, int32_t leaderboardId,
                                   LeaderboardGetLeaderboardForUsersEvent::Info& info) override;

    // The user-stats cache's fetch job for the keys (empty without keys).
    OwningPtr<AsyncJob> CreateUserStatsFetchJob(OwningPtr<CacheKeyMap> keys);

    // The stats-update notification: refreshes the statistics of every
    // player of the game, adds the other players to the local profile's
    // relationships of kind 6, then dispatches the event to the
    // leaderboard listeners.
    void OnStatsUpdate(const LeaderboardWinLossEvent& event);

    // The statistics of a profile for its LocalProfileInfo: what the
    // user-stats cache holds valid, else the profile's ID with none.
    // Queues nothing.
    void FillUserStats(int64_t profileId, UserStats& out) const;

    // Where the caches' events go: the given dispatcher, else the network
    // manager's.
    void SetEventDispatcher(EventDispatcher* dispatcher);

    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }
    UserStatsCache& GetUserStatsCache() { return m_userStats; }
    ResultCache<LeaderboardGetLeaderboardEvent>& GetLeaderboardResults() { return m_leaderboardResults; }
    ResultCache<LeaderboardGetLeaderboardForUsersEvent>& GetUsersLeaderboardResults() { return m_usersResults; }

    // The party statistics and the parties of a profile, from the party
    // caches, with those caches' fetch-job factories.
    bool GetPartyStats(int64_t statGroupId, PartyStats& out) override
    {
        return m_parties.GetPartyStats(statGroupId, out);
    }
    bool GetPartyStatsByProfileID(int64_t profileId, NetworkArray<PartyStats>& out) override
    {
        return m_parties.GetPartyStatsByProfileID(profileId, out);
    }
    OwningPtr<AsyncJob> CreatePartyStatsFetchJob(OwningPtr<CacheKeyMap> keys)
    {
        return m_parties.CreatePartyStatsFetchJob(std::move(keys));
    }
    OwningPtr<AsyncJob> CreatePartyByProfileIDFetchJob(OwningPtr<CacheKeyMap> keys)
    {
        return m_parties.CreatePartyByProfileIDFetchJob(std::move(keys));
    }
    PartyStatsCaches& GetPartyCaches() { return m_parties; }

private:
    // Asks the party-stats cache to fetch the group anew.
    void RefreshPartyStats(int64_t statGroupId);

    ResultCache<LeaderboardGetLeaderboardEvent> m_leaderboardResults;
    ResultCache<LeaderboardGetLeaderboardForUsersEvent> m_usersResults;
    UserStatsCache m_userStats;
    AsyncJobDriver& m_cacheDriver;
    PartyStatsCaches m_parties{m_cacheDriver, this};
};

// The user-stats cache's fetch job.
class GetStatsByProfileIDAsync : public CacheAsync {
public:
    GetStatsByProfileIDAsync(const char* name, UserStatsCache& cache) : CacheAsync(name, cache) {}
};

class WorldwideGetStatsByProfileIDAsync final : public GetStatsByProfileIDAsync, public WorldwideCacheAsyncJob {
public:
    using GetStatsByProfileIDAsync::operator new;
    using GetStatsByProfileIDAsync::operator delete;

    WorldwideGetStatsByProfileIDAsync(UserStatsCache& cache, OwningPtr<CacheKeyMap> keys,
                                      WorldwideCallManager* manager = GetServiceCallManager());
    // Step 0 sends the keys; once the call ended, each stat group of the
    // reply whose first member is a key of the job settles that entry
    // (profile from the account service, the group's statistics in reply
    // order). Every other key, and all of them when the call failed or
    // the result is not 0, is finished: new entries fail, settled ones
    // keep their data.
    bool Run() override;
    int32_t GetStep() const { return m_step; }

private:
    int32_t m_step = 0;
};

class WorldwideGetLeaderboardAsync final : public WorldwideCachedSimpleEventJob<LeaderboardGetLeaderboardEvent> {
public:
    WorldwideGetLeaderboardAsync(const LeaderboardGetLeaderboardEvent::Info& request, const HttpURLBuilder& builder,
                                 ResultCache<LeaderboardGetLeaderboardEvent>& cache, UserStatsCache& userStats);

protected:
    bool OnCallComplete(bool success) override;

private:
    UserStatsCache& m_userStats;
};

class WorldwideGetStatsByProfileNamesAndMatchtypeAndRaceAsync final
    : public WorldwideCachedSimpleEventJob<LeaderboardGetLeaderboardForUsersEvent> {
public:
    WorldwideGetStatsByProfileNamesAndMatchtypeAndRaceAsync(const LeaderboardGetLeaderboardForUsersEvent::Info& request,
                                                            const HttpURLBuilder& builder,
                                                            ResultCache<LeaderboardGetLeaderboardForUsersEvent>& cache,
                                                            UserStatsCache& userStats);

protected:
    bool OnCallComplete(bool success) override;

private:
    UserStatsCache& m_userStats;
};

// Stores the profile in the profile caches, then the profile and its match
// statistics in the user-stats cache's entry for it (made when missing),
// valid and stamped now. No event: whoever merges says when the
// statistics are news.
void MergeProfileWithCache(const UserStats& stats, UserStatsCache& cache, ProfileInfoByIDCache& profiles);

// A leaderboard row for the user-stats cache: the profile goes into the
// profile caches; when the row is the profile's personal statistics (its
// personal stat-group id is the row's), the profile's entry (made and
// queued when missing) takes the row.
void MergeLeaderboardRowWithCache(const ProfileInfo& profile, const MatchStats& row, UserStatsCache& cache,
                                  ProfileInfoByIDCache& profiles);

// The most relationships of kind 6 the merge fills up to: it stops adding
// stored records once the list holds more than this.
inline constexpr uint32_t kRecentPlayersLimit = 20;

// The kind-6 merge: appends to `list` the local profile's stored kind-6
// relationships whose profile is not in it yet, in order, until the list
// holds more than kRecentPlayersLimit records, then stores the list as the
// local profile's kind-6 relationships (the other kinds kept).
void MergeRecentPlayers(NetworkArray<RelationshipInfo>& list, WorldwideRelationshipService& relationships,
                        int64_t localProfileId);

// "[%08x:%08x %ws]": the id's high and low halves and the name.
WideString FormatIDWithName(int64_t id, const WideString& name);

} // namespace Corvex
