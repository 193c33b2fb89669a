// SqliteStore's single-player matches (schema version 11). Each statement
// is prepared for its call with bound parameters only; a save is one write.
#include <sqlite3.h>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

// Reads the match and then its lines. An unknown key gives true with found false. The flag is set
// last, so an error while reading the lines returns false with found still false, though row may
// already be partly filled.
bool SqliteStore::FindSinglePlayerMatch(const std::string& key, SinglePlayerMatchRow& row, bool& found,
                                        std::string& reason)
{
    reason.clear();
    found = false;
    row = SinglePlayerMatchRow();
    PreparedStatement match;
    if (!PrepareStatement(Connection(),
                          "SELECT owner_id, complete, match_type, map FROM single_player_matches WHERE match_key = ?1",
                          match, reason)) {
        return false;
    }
    BindStatementText(match.get(), 1, key);
    const int step = sqlite3_step(match.get());
    if (step == SQLITE_DONE) return true;
    if (step != SQLITE_ROW) {
        reason = StoreErrorText(Connection());
        return false;
    }
    row.key = key;
    row.owner = sqlite3_column_int64(match.get(), 0);
    row.complete = sqlite3_column_int(match.get(), 1) != 0;
    row.matchType = sqlite3_column_int(match.get(), 2);
    row.map = StatementColumnText(match.get(), 3);
    PreparedStatement lines;
    // The line column holds each line's index from SaveSinglePlayerMatch, so this order gives back
    // the vector as it was saved.
    if (!PrepareStatement(
            Connection(),
            "SELECT race, team, outcome, score FROM single_player_lines WHERE match_key = ?1 ORDER BY line", lines,
            reason)) {
        return false;
    }
    BindStatementText(lines.get(), 1, key);
    int next = 0;
    while ((next = sqlite3_step(lines.get())) == SQLITE_ROW) {
        ReportLine line;
        line.race = sqlite3_column_int(lines.get(), 0);
        line.team = sqlite3_column_int(lines.get(), 1);
        line.outcome = sqlite3_column_int(lines.get(), 2);
        line.score = sqlite3_column_int(lines.get(), 3);
        row.lines.push_back(line);
    }
    if (next != SQLITE_DONE) {
        reason = StoreErrorText(Connection());
        return false;
    }
    found = true;
    return true;
}

// Writes the match, replaces all its lines and, for a created match, removes the oldest ones
// beyond the two limits. One transaction holds it all, so readers never see a match with half its
// lines, and a failure at any step leaves the earlier state.
bool SqliteStore::SaveSinglePlayerMatch(const SinglePlayerMatchRow& row, bool created, size_t maxPerOwner,
                                        size_t maxTotal, std::string& reason)
{
    reason.clear();
    sqlite3* connection = Connection();
    if (connection == nullptr) {
        reason = "the store is not open";
        return false;
    }
    // An empty text asks for the connection's own error, which is read before the ROLLBACK can
    // replace it. Failures to prepare pass on the reason they already have.
    const auto fail = [&](const std::string& why) {
        reason = why.empty() ? StoreErrorText(connection) : why;
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    if (sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        reason = StoreErrorText(connection);
        return false;
    }
    // A new match is the newest; a report over an existing key keeps its age.
    PreparedStatement match;
    // The created column is a running number and not a time: with 7 as the highest stored, a new
    // match gets 8, and the first in an empty table gets 1. On a known key only complete,
    // match_type and map change; the stored owner and number stay, even if row.owner differs.
    if (!PrepareStatement(connection,
                          "INSERT INTO single_player_matches(match_key, owner_id, complete, match_type, map, created)"
                          " VALUES(?1, ?2, ?3, ?4, ?5,"
                          " (SELECT COALESCE(MAX(created), 0) + 1 FROM single_player_matches))"
                          " ON CONFLICT(match_key) DO UPDATE SET complete = excluded.complete,"
                          " match_type = excluded.match_type, map = excluded.map",
                          match, reason)) {
        return fail(reason);
    }
    BindStatementText(match.get(), 1, row.key);
    sqlite3_bind_int64(match.get(), 2, row.owner);
    sqlite3_bind_int(match.get(), 3, row.complete ? 1 : 0);
    sqlite3_bind_int(match.get(), 4, row.matchType);
    BindStatementText(match.get(), 5, row.map);
    if (sqlite3_step(match.get()) != SQLITE_DONE) return fail("");
    PreparedStatement clear;
    // The old lines go first because a new report may be shorter: replacing four lines by two
    // would otherwise leave indexes 2 and 3 of the old report behind.
    if (!PrepareStatement(connection, "DELETE FROM single_player_lines WHERE match_key = ?1", clear, reason))
        return fail(reason);
    BindStatementText(clear.get(), 1, row.key);
    if (sqlite3_step(clear.get()) != SQLITE_DONE) return fail("");
    PreparedStatement line;
    if (!PrepareStatement(connection,
                          "INSERT INTO single_player_lines(match_key, line, race, team, outcome, score)"
                          " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                          line, reason)) {
        return fail(reason);
    }
    for (size_t i = 0; i < row.lines.size(); ++i) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so this is
        // needed from the second line on; on the first pass it does nothing.
        sqlite3_reset(line.get());
        BindStatementText(line.get(), 1, row.key);
        sqlite3_bind_int64(line.get(), 2, static_cast<int64_t>(i));
        sqlite3_bind_int(line.get(), 3, row.lines[i].race);
        sqlite3_bind_int(line.get(), 4, row.lines[i].team);
        sqlite3_bind_int(line.get(), 5, row.lines[i].outcome);
        sqlite3_bind_int(line.get(), 6, row.lines[i].score);
        if (sqlite3_step(line.get()) != SQLITE_DONE) return fail("");
    }
    // An update adds no match, so only a created one can push the counts over the limits.
    if (created) {
        PreparedStatement own;
        // Keeps the owner's newest matches by their running number: with a limit of 3 and the
        // numbers 4, 5, 8 and 9, the match numbered 4 is deleted. A match just inserted has the
        // highest number, so it stays unless the limit is 0.
        if (!PrepareStatement(connection,
                              "DELETE FROM single_player_matches WHERE owner_id = ?1 AND match_key NOT IN"
                              " (SELECT match_key FROM single_player_matches WHERE owner_id = ?1"
                              " ORDER BY created DESC LIMIT ?2)",
                              own, reason)) {
            return fail(reason);
        }
        sqlite3_bind_int64(own.get(), 1, row.owner);
        sqlite3_bind_int64(own.get(), 2, static_cast<int64_t>(maxPerOwner));
        if (sqlite3_step(own.get()) != SQLITE_DONE) return fail("");
        PreparedStatement all;
        // Applies the same rule across all owners, after the owner's own surplus has gone. A new
        // match of one owner can therefore push out the oldest match of another.
        if (!PrepareStatement(connection,
                              "DELETE FROM single_player_matches WHERE match_key NOT IN"
                              " (SELECT match_key FROM single_player_matches ORDER BY created DESC LIMIT ?1)",
                              all, reason)) {
            return fail(reason);
        }
        sqlite3_bind_int64(all.get(), 1, static_cast<int64_t>(maxTotal));
        if (sqlite3_step(all.get()) != SQLITE_DONE) return fail("");
    }
    // If the COMMIT fails, the transaction may still be open, so this too goes through fail and
    // its ROLLBACK.
    if (sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("");
    return true;
}

} // namespace OnlineService
