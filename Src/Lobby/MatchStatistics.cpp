/*
 * Turns a finished game's result lines into report values, then builds and posts them through the
 * statistics interface. PostMatchStatistics converts first, so a game without profiles ends before
 * `stats` is touched; after that the report is built and then ended, and a failed step stops the
 * chain. The match type is settled during conversion and travels inside the values.
 */
#include "Src/Lobby/MatchStatistics.h"

#include <map>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace {

// The game object's result codes.
constexpr int32_t kResultLost = 0;
constexpr int32_t kResultWon = 1;

} // namespace

Corvex::MatchReportValues MatchReportFromResults(const std::vector<NetworkSessionState::MatchResult>& results)
{
    Corvex::MatchReportValues values;
    std::map<int32_t, int32_t> teamSizes;
    for (const NetworkSessionState::MatchResult& result : results) {
        // Counted before the profile test below, so computer players still add to their team's
        // size.
        ++teamSizes[result.team];
        // A line without a profile (a computer player) is nobody's statistics.
        if (result.profileId == 0 || result.profileId == OnlineMatchSlot::kNoProfile) continue;
        Corvex::MatchReportValues::Player player;
        player.profileId = static_cast<int64_t>(result.profileId);
        player.team = result.team;
        // A result code other than 0 or 1 falls through to the third outcome.
        player.outcome = result.result == kResultWon    ? Corvex::MatchReportValues::kWon
                         : result.result == kResultLost ? Corvex::MatchReportValues::kLost
                                                        : Corvex::MatchReportValues::kDrawnOrUnknown;
        values.players.push_back(player);
    }
    // Ranked: two teams of one size, every player a person (a game against
    // a computer ranks nobody).
    if (teamSizes.size() == 2 && teamSizes.count(-1) == 0 && values.players.size() == results.size()) {
        // With exactly two entries in the map, its first and last are the two teams. Three against
        // three sets 3; three against two leaves the default. Two against two with one computer
        // gives four results but three players, so it never gets here.
        const int32_t size = teamSizes.begin()->second;
        if (size == teamSizes.rbegin()->second && size >= 1 && size <= 4) values.matchType = size;
    }
    return values;
}

int32_t PostMatchStatistics(Corvex::StatsInterface& stats, uint64_t matchId,
                            const std::vector<NetworkSessionState::MatchResult>& results)
{
    const Corvex::MatchReportValues values = MatchReportFromResults(results);
    if (values.players.empty()) {
        dbTracef("LOBBY -- No statistics for match %llu: no player has a profile",
                 static_cast<unsigned long long>(matchId));
        return -1;
    }
    // A report the builder already holds is someone else's: it stays.
    if (!Corvex::BuildMatchReport(stats, matchId, values)) {
        dbTracef("LOBBY -- The statistics of match %llu were not built", static_cast<unsigned long long>(matchId));
        return -1;
    }
    // Starting at -1 means a call that succeeds without giving an ID also counts as not sent.
    int32_t request = -1;
    if (!stats.EndReport(false, &request) || request < 0) {
        dbTracef("LOBBY -- The statistics of match %llu were not sent", static_cast<unsigned long long>(matchId));
        return -1;
    }
    dbTracef("LOBBY -- Statistics of match %llu sent (%zu players, match type %d)",
             static_cast<unsigned long long>(matchId), values.players.size(), values.matchType);
    return request;
}
