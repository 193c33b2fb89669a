/*
 * Turns the players' reports of one match into a single result and then into new statistics rows.
 * The first step settles the match type and each player's outcome and team, from the agreement of
 * the reports or the player's own word. The second takes that result with the rows from before the
 * match, and computes all new ratings from the old ones before writing any back. Both are pure
 * calculations on their arguments; loading and storing the rows is the caller's part.
 */
#include "tools/OnlineService/MatchCounting.h"

#include <cmath>
#include <map>
#include <optional>

namespace OnlineService {

namespace {

// The value every given line agrees on, if they do.
template <typename Value>
struct Agreement {
    // Empty until a first value is added, so with no lines at all nothing counts as agreed.
    std::optional<Value> value;
    bool disagree = false;
    void Add(Value seen)
    {
        if (!value) {
            value = seen;
        } else if (*value != seen) {
            disagree = true;
        }
    }
    bool Agreed() const { return value && !disagree; }
};

} // namespace

DecidedMatch DecideMatch(const MatchRow& match, const std::vector<MatchReportRow>& reports)
{
    DecidedMatch decided;
    Agreement<int32_t> type;
    for (const MatchReportRow& report : reports) type.Add(report.matchType);
    // Type 0 lies outside the ranked types 1 to 4, so reports that differ on the type still count
    // as a game but move no rating.
    decided.matchType = type.Agreed() ? *type.value : 0;
    for (const int64_t player : match.players) {
        Agreement<int32_t> outcome, team;
        const ReportLine* own = nullptr;
        for (const MatchReportRow& report : reports) {
            for (const ReportLine& line : report.lines) {
                if (line.profileId != player) continue;
                outcome.Add(line.outcome);
                team.Add(line.team);
                // Only the first line a player reported about themselves is kept, should their
                // report name them twice.
                if (report.reporter == player && own == nullptr) own = &line;
            }
        }
        DecidedPlayer result;
        result.profileId = player;
        // For the outcome agreement comes first and the player's own line only settles a dispute;
        // for the team below it is the other way round. Where neither is there, the default of
        // DecidedPlayer stays.
        if (outcome.Agreed()) {
            result.outcome = *outcome.value;
        } else if (own != nullptr) {
            result.outcome = own->outcome;
        }
        if (own != nullptr) {
            result.team = own->team;
        } else if (team.Agreed()) {
            result.team = *team.value;
        }
        decided.players.push_back(result);
    }
    return decided;
}

std::vector<StatsRow> ApplyMatch(const DecidedMatch& match, const std::vector<StatsRow>& before)
{
    std::vector<StatsRow> rows;
    for (const DecidedPlayer& player : match.players) {
        StatsRow row;
        row.profileId = player.profileId;
        row.matchType = match.matchType;
        row.rating = kStartRating;
        for (const StatsRow& old : before) {
            // A row found replaces the whole new row, start rating included; a player without one
            // for this match type begins at kStartRating with the defaults of StatsRow.
            if (old.profileId == player.profileId && old.matchType == match.matchType) row = old;
        }
        rows.push_back(row);
    }
    // The ratings before the match, by team.
    std::map<int32_t, std::pair<double, int>> teams; // sum and count
    for (size_t i = 0; i < rows.size(); ++i) {
        if (match.players[i].team == kUnknownTeam) continue;
        auto& [sum, count] = teams[match.players[i].team];
        sum += rows[i].rating;
        ++count;
    }
    const bool ranked = match.matchType >= 1 && match.matchType <= 4;
    // New ratings are kept apart from the rows, so that each player is measured against the
    // ratings before the match and the order of players does not matter.
    std::vector<int32_t> ratings(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const DecidedPlayer& player = match.players[i];
        ratings[i] = rows[i].rating;
        if (!ranked || player.team == kUnknownTeam) continue;
        double opponents = 0;
        int opponentCount = 0;
        // With more than two teams, all the others count as one group of opponents, averaged per
        // player and not per team.
        for (const auto& [team, total] : teams) {
            if (team == player.team) continue;
            opponents += total.first;
            opponentCount += total.second;
        }
        if (opponentCount == 0) continue;
        // The entry is there with a count of at least 1, because the loop above added this player
        // to it, so the division below is never by zero.
        const auto& own = teams[player.team];
        const double ownRating = own.first / own.second;
        // The Elo expectation. Equal averages give 0.5, so a win adds half of kRatingK; an own
        // average of 1600 against 1200 gives 1 / (1 + 0.1), about 0.91, so a win adds only about
        // 0.09 of it and a loss takes about 0.91.
        const double expected = 1.0 / (1.0 + std::pow(10.0, (opponents / opponentCount - ownRating) / 400.0));
        const double score = player.outcome == kOutcomeWon ? 1.0 : player.outcome == kOutcomeLost ? 0.0 : 0.5;
        ratings[i] = static_cast<int32_t>(std::lround(rows[i].rating + kRatingK * (score - expected)));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        StatsRow& row = rows[i];
        row.rating = ratings[i];
        // Counted for unranked matches too. Any outcome other than won or lost goes to `drawn`,
        // matching the score of 0.5 above, so each game raises exactly one of the three counters.
        ++row.games;
        const int32_t outcome = match.players[i].outcome;
        if (outcome == kOutcomeWon) {
            ++row.wins;
        } else if (outcome == kOutcomeLost) {
            ++row.losses;
        } else {
            ++row.drawn;
        }
    }
    return rows;
}

} // namespace OnlineService
