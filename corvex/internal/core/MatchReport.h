#pragma once
// The statistics report of a finished game, as the game posts it and the
// service reads it. Header "gravetide.match" with value 1 (this layout's
// version); tables, in this order:
//   0 "match" (top level): "map" (string), "seconds" (uint32, the game's
//     length), "matchType" (int32, MatchType);
//   1 "player" (under "match"): "profileID" (int64), "race" (int32),
//     "team" (int32), "outcome" (int32, Outcome), "score" (int32).
// Records: one "match" record holding one "player" record per player, in
// the order given. Field ids run 0 to 7 in the order above.
#include <cstdint>
#include <string>
#include <vector>

#include "corvex/internal/core/NetworkInterfaces.h"

namespace Corvex {

inline constexpr const char* kMatchReportName = "gravetide.match";
inline constexpr int32_t kMatchReportVersion = 1;

struct MatchReportValues {
    // The leaderboard a match counts for.
    enum MatchType : int32_t { kUnranked = 0, kOneVsOne = 1, kTwoVsTwo = 2, kThreeVsThree = 3, kFourVsFour = 4 };
    enum Outcome : int32_t { kLost = 0, kWon = 1, kDrawnOrUnknown = 2 };

    struct Player {
        int64_t profileId = -1;
        int32_t race = 0;
        int32_t team = 0;
        int32_t outcome = kDrawnOrUnknown;
        int32_t score = 0;
    };

    std::string map;
    uint32_t seconds = 0;
    int32_t matchType = kUnranked;
    std::vector<Player> players;
};

// Builds the report of `values` under `matchId` through `stats`, from
// BeginReport to the last EndRecord; the caller ends it (EndReport, to post
// or store it). False, with nothing begun, while another report is in
// progress; false after that only when the heap refused a step, the report
// then still open for the caller to end.
bool BuildMatchReport(StatsInterface& stats, uint64_t matchId, const MatchReportValues& values);

// The report's two blocks, as a post carries them.
bool WriteMatchReportBlocks(const MatchReportValues& values, std::string& definitions, std::string& records);

} // namespace Corvex
