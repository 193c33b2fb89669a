#pragma once
// The statistics report of a finished online game: the game object's
// results (one line per player: profile, won/lost/abstained, team) become
// the report the online service counts into its players' statistics and
// leaderboards, posted under the current match's session ID. Main thread
// only.
#include <cstdint>
#include <vector>

#include "Src/GameSetup/GameInfoOnline.h"
#include "corvex/internal/core/MatchReport.h"

namespace Corvex {
class StatsInterface;
}

// The report's values for the results: a player's outcome is won or lost
// as the game decided it, and unknown for a player who abstained. The match
// counts for the leaderboard of its team size only when exactly two teams
// of the same size (1 to 4) played; otherwise it is unranked.
Corvex::MatchReportValues MatchReportFromResults(const std::vector<NetworkSessionState::MatchResult>& results);

// Builds the report through `stats` and posts it under `matchId`; the
// posting request's ID, or -1 when nothing was sent (no players with a
// profile, a report already being built, or no job). Logs either way.
int32_t PostMatchStatistics(Corvex::StatsInterface& stats, uint64_t matchId,
                            const std::vector<NetworkSessionState::MatchResult>& results);
