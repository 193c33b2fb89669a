#pragma once
// How the service counts a finished match from its players' reports, and
// the rating rule of its leaderboards.
//
// Each player of the match (as the service recorded it) gets one outcome:
// the one every report that has a line for the player gives; when the
// reports disagree, the player's own report decides (only for that
// player); with no own report, or no line at all, the outcome is 2 (drawn
// or unknown). A player's team is the own report's, else the one the other
// reports agree on, else unknown. The match type is the one every report
// gives, else 0 (not ranked).
//
// Rating: a plain Elo update, K = 32, a new profile starting at 1500. A
// player's expected score is 1 / (1 + 10^((opponents - own team) / 400)),
// where the own team's rating is the mean of its players' and the
// opponents' the mean of every player on another team; the score is 1 for
// a win, 0 for a loss, 0.5 for a draw; the new rating is the old plus
// K * (score - expected), rounded to the nearest whole point. Only ranked
// matches (types 1 to 4) move ratings, and only of players with a known
// team facing at least one opponent; every player's wins, losses, drawn
// and games count in the match's type either way.
#include <cstdint>
#include <vector>

#include "tools/OnlineService/StatsRows.h"

namespace OnlineService {

inline constexpr int32_t kStartRating = 1500;
inline constexpr double kRatingK = 32;
inline constexpr int32_t kOutcomeLost = 0;
inline constexpr int32_t kOutcomeWon = 1;
inline constexpr int32_t kOutcomeDrawn = 2;
inline constexpr int32_t kUnknownTeam = -1;

struct DecidedPlayer {
    int64_t profileId = -1;
    int32_t team = kUnknownTeam;
    int32_t outcome = kOutcomeDrawn;
};

struct DecidedMatch {
    int32_t matchType = 0;
    std::vector<DecidedPlayer> players; // in the match's player order
};

DecidedMatch DecideMatch(const MatchRow& match, const std::vector<MatchReportRow>& reports);

// The players' rows after the match: `before` holds their rows in the
// match's type (a player without one starts from a fresh row at 1500).
std::vector<StatsRow> ApplyMatch(const DecidedMatch& match, const std::vector<StatsRow>& before);

} // namespace OnlineService
