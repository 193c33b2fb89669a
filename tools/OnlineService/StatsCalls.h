#pragma once
// OnlineService::StatsCalls: the statistics calls of the call handler:
// matches and their reports, the leaderboard and statistics lookups, and
// the achievements. The handler checks the session and its rates first and
// hands each call over with its caller; this answers from the store.
//
//   /game/stats/reportMatch        sessionID, matchID, name, value,
//                                  definitions, records -> [result]
//   /game/Leaderboard/getLeaderBoard   leaderboard_id, field_order
//                                  -> [result, groups, profiles, stats]
//   /game/Leaderboard/getStatsForLeaderboardByProfileName
//                                  leaderboard_id, profile_names -> the same
//   /game/Leaderboard/getPersonalStat  profileids -> the same
//   /game/Leaderboard/getPartyStat     statsids -> the same
//   /game/Leaderboard/getStatGroupsByProfileIDs profileids
//                                  -> [result, groups, profiles]
//   /game/achievement/getAchievements  profileIDs, newestgranttimes
//                                  -> [result, [Achievement...], [user...]]
//   /game/achievement/grantAchievement achievementID, profileID
//                                  -> [result, grant time]
//   /game/achievement/syncStats        -> [result]
//
// A profile's personal stat group has the profile's ID (the ProfileInfo's
// 64-bit value carries it); the leaderboards are the ranked match types,
// IDs 1 to 4. Writes act only for the caller's selected profile.
//
// Thread: the handler's.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corvex/internal/core/LeaderboardRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/StatsRows.h"

namespace OnlineService {

// Who calls: the session's serial number, account and selected profile.
struct StatsCaller {
    uint64_t serial = 0;
    int64_t accountId = -1;
    std::string accountName;
    int64_t selectedProfile = -1;
};

inline constexpr const char* kReportMatchPath = "/game/stats/reportMatch";

class StatsCalls {
public:
    explicit StatsCalls(CallHandler& handler);

    static bool IsStatsCall(std::string_view path);
    // The bounds of a call's form and body: the report's blocks need more
    // than any other call, and get it alone.
    static FormLimits FormLimitsFor(std::string_view path, const FormLimits& general);
    static size_t BodyLimitFor(std::string_view target, size_t general);

    void Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                const Responder& respond);
    bool RecordMatch(uint64_t matchId, const std::vector<int64_t>& profiles, int64_t startedUnixSeconds,
                     std::string& reason);
    // Counts the matches whose wait for reports has ended.
    void Tick(TimePoint now);
    // A report's way into the statistics (the party's report calls take it
    // too): CheckReporter answers kReporterAccepted when the report's
    // match is recorded, its reporter played in it and it is not too old,
    // else the result to answer (and `why`, for the log); KeepReport then
    // stores it and counts the match once every player reported. Results:
    // 0 kept, 1 refused, 3 reported before, 4 too old, -1 the store failed.
    static constexpr int32_t kReporterAccepted = -100;
    int32_t CheckReporter(const MatchReportRow& report, MatchRow& match, std::string& why);
    int32_t KeepReport(const MatchReportRow& report, const MatchRow& match, TimePoint now, std::string& why);
    // The profile with its statistics rows, as the client's UserStats.
    bool UserStatsOf(const ProfileRow& profile, Corvex::UserStats& out, std::string& reason);

private:
    int64_t UnixNow() const;
    void ReportMatch(const StatsCaller& caller, const FormParameters& form, TimePoint now, const Responder& respond);
    void GetLeaderboard(const StatsCaller& caller, const FormParameters& form, bool byNames, const Responder& respond);
    void GetStats(const StatsCaller& caller, const FormParameters& form, const std::string& path,
                  const Responder& respond);
    void GetAchievements(const StatsCaller& caller, const FormParameters& form, const Responder& respond);
    void GrantAchievement(const StatsCaller& caller, const FormParameters& form, const Responder& respond);
    void SyncStats(const StatsCaller& caller, const Responder& respond);
    // Counts the match unless it was counted; false on a store failure.
    bool Count(uint64_t matchId, TimePoint now);
    void LoadWaiting();

    CallHandler& m_handler;
    // The matches with reports that are not counted yet, and the Unix time
    // by which they are counted whatever the reports missing.
    std::map<uint64_t, int64_t> m_waiting;
    bool m_loadedWaiting = false;
    int64_t m_nextLoad = 0; // after a failed load, when to try again
};

} // namespace OnlineService
