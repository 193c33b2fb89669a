#pragma once
// The rows the store keeps for statistics: the matches the service knows
// (who played, when it started), the reports their players sent, each
// profile's statistics per match type, and the achievements granted.
#include <cstdint>
#include <string>
#include <vector>

namespace OnlineService {

// A match the service was told of, with the profiles that were in it.
struct MatchRow {
    uint64_t id = 0;
    int64_t started = 0;      // Unix seconds
    int64_t firstReport = -1; // Unix seconds of its first report; -1 none yet
    bool counted = false;     // its outcome went into the statistics
    std::vector<int64_t> players;
};

// One player's line in a report.
struct ReportLine {
    int64_t profileId = -1;
    int32_t race = 0;
    int32_t team = 0;
    int32_t outcome = 2; // 1 won, 0 lost, 2 drawn or unknown
    int32_t score = 0;
};

// A report as one player sent it: its blocks as they came, and what they hold.
struct MatchReportRow {
    uint64_t matchId = 0;
    int64_t reporter = -1; // the profile that sent it
    int64_t received = 0;  // Unix seconds
    std::string map;
    uint32_t seconds = 0;
    int32_t matchType = 0;
    std::vector<ReportLine> lines;
    std::string definitions; // the blocks' bytes
    std::string records;
};

// A profile's statistics in one match type (its leaderboard when ranked).
struct StatsRow {
    int64_t profileId = -1;
    int32_t matchType = 0;
    int32_t wins = 0;
    int32_t losses = 0;
    int32_t drawn = 0;
    int32_t games = 0;
    int32_t rating = 1500;
};

// An achievement granted to a profile, at its first grant.
struct GrantRow {
    int32_t achievementId = -1;
    int64_t grantTime = 0; // Unix seconds
};

} // namespace OnlineService
