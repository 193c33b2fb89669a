// SqliteStore's statistics: matches, their reports, per-profile statistics
// and achievement grants (schema version 5). Every statement is prepared
// once with bound parameters; match IDs are kept as the signed value of
// their 64 bits.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

namespace statsstore {

using Statement = PreparedStatement;
using Using = StatementUse;

// Wraps an ID into SQLite's signed 64-bit integer without losing bits: 18446744073709551615 is
// stored as -1, and the cast back in ListUncountedMatches returns the same ID. Bind each match ID
// through this, or a lookup would miss IDs of 2^63 and above.
int64_t Signed(uint64_t id)
{
    return static_cast<int64_t>(id);
}

// A NULL column reads as an empty string. The text is fetched before its length, because fetching
// it may convert the value and the length must be that of the converted form. Taking the length
// from SQLite also keeps any zero byte inside the text.
std::string Text(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back as
// an empty string.
std::string Bytes(sqlite3_stmt* statement, int column)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<size_t>(size));
}

// Empty bytes are bound as a blob of length zero, so the column holds an empty blob and not NULL.
// SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string may change or go once
// this returns.
void BindBytes(sqlite3_stmt* statement, int index, const std::string& bytes)
{
    if (bytes.empty()) {
        sqlite3_bind_zeroblob(statement, index, 0);
    } else {
        sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
}

// data() of an empty std::string is not null, so an empty text is stored as '' and not as NULL.
void BindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The order here is a contract: ReadStats reads these columns by position, and CountMatch binds
// its values array in the same order. A column added or moved has to change in all three places.
#define STATS_COLUMNS "profile_id, match_type, wins, losses, drawn, games, rating"

// Works only on a row selected with STATS_COLUMNS and while the statement stands on that row, that
// is after a step that returned SQLITE_ROW.
StatsRow ReadStats(sqlite3_stmt* statement)
{
    StatsRow row;
    row.profileId = sqlite3_column_int64(statement, 0);
    row.matchType = sqlite3_column_int(statement, 1);
    row.wins = sqlite3_column_int(statement, 2);
    row.losses = sqlite3_column_int(statement, 3);
    row.drawn = sqlite3_column_int(statement, 4);
    row.games = sqlite3_column_int(statement, 5);
    row.rating = sqlite3_column_int(statement, 6);
    return row;
}

// Whether the row (rating, profile) `a` ranks before `b`: a higher rating,
// or the same and a lower profile ID.
bool RankedBefore(const std::pair<int32_t, int64_t>& a, const std::pair<int32_t, int64_t>& b)
{
    return a.first > b.first || (a.first == b.first && a.second < b.second);
}

} // namespace statsstore

// Everything the statistics methods share: the connection, the prepared statements and the ranking
// kept in memory. PrepareStats builds it, and until then m_stats is null and the methods report
// that the store is not open.
struct SqliteStore::StatsStatements {
    // Borrowed: nothing here closes it. It has to stay open as long as the statements prepared on
    // it.
    sqlite3* connection = nullptr;
    statsstore::Statement addMatch, addPlayer, findMatch, listPlayers, addReport, addLine, setFirstReport, listReports,
        listLines, listUncounted, markCounted, putStats, findStats, leaderboard, grant, findGrant, listGrants,
        rankedRows;
    // Each match type's ranked rows (rating, profile), best first, read once
    // and kept in step with each counted match (dropped when a profile goes
    // or a count fails): a place is then found by a search, not counted row
    // by row on every look-up.
    std::map<int32_t, std::vector<std::pair<int32_t, int64_t>>> ranked;

    // SQLite keeps only the latest error of a connection, so this is read straight after the
    // failing call, before any other statement runs.
    std::string Error() const { return StoreErrorText(connection); }
    // For SQL without parameters or results, used here for BEGIN and COMMIT. The reason is written
    // only on failure.
    bool Exec(const char* sql, std::string& reason) const
    {
        if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        reason = Error();
        return false;
    }
    // The result is dropped on purpose: SQLite may already have ended the transaction after some
    // errors, and then ROLLBACK fails harmlessly. The reason of the first failure stays as the
    // caller's.
    void Rollback() const { sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr); }
    // For statements that return no rows: a step that yields a row counts as a failure too. An
    // INSERT OR IGNORE that skipped its row still counts as done, so a caller that cares must look
    // at sqlite3_changes.
    bool Done(const statsstore::Using& use, std::string& reason) const
    {
        if (sqlite3_step(use.get()) == SQLITE_DONE) return true;
        reason = Error();
        return false;
    }
};

// The delete stands where StatsStatements is a complete type, so its destructor runs and the
// statements and the ranking go with it.
void SqliteStore::PartDeleter::operator()(StatsStatements* statements) const
{
    delete statements;
}

// Prepares the whole set or nothing. The new set is built aside and handed to m_stats only after
// the last statement compiled, so a failure leaves m_stats as it was. The tables must exist by
// then, since SQLite checks names while preparing.
bool SqliteStore::PrepareStats(sqlite3* connection, std::string& reason)
{
    auto stats = std::make_unique<StatsStatements>();
    stats->connection = connection;
    const std::pair<statsstore::Statement*, const char*> statements[] = {
        {&stats->addMatch, "INSERT INTO matches(id, started) VALUES(?1, ?2)"},
        {&stats->addPlayer, "INSERT OR IGNORE INTO match_players(match_id, profile_id) VALUES(?1, ?2)"},
        {&stats->findMatch, "SELECT started, first_report, counted FROM matches WHERE id = ?1"},
        {&stats->listPlayers, "SELECT profile_id FROM match_players WHERE match_id = ?1 ORDER BY profile_id"},
        {&stats->addReport, "INSERT OR IGNORE INTO match_reports(match_id, reporter_id, received, map, seconds,"
                            " match_type, definitions, records) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
        {&stats->addLine, "INSERT INTO report_lines(match_id, reporter_id, line, profile_id, race, team, outcome,"
                          " score) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
        {&stats->setFirstReport, "UPDATE matches SET first_report = ?2 WHERE id = ?1 AND first_report IS NULL"},
        {&stats->listReports, "SELECT reporter_id, received, map, seconds, match_type, definitions, records"
                              " FROM match_reports WHERE match_id = ?1 ORDER BY received, reporter_id"},
        {&stats->listLines, "SELECT profile_id, race, team, outcome, score FROM report_lines"
                            " WHERE match_id = ?1 AND reporter_id = ?2 ORDER BY line"},
        {&stats->listUncounted,
         "SELECT id FROM matches WHERE counted = 0 AND first_report IS NOT NULL ORDER BY first_report, id"},
        {&stats->markCounted, "UPDATE matches SET counted = 1 WHERE id = ?1 AND counted = 0"},
        {&stats->putStats,
         "INSERT OR REPLACE INTO profile_stats(" STATS_COLUMNS ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
        {&stats->findStats, "SELECT " STATS_COLUMNS " FROM profile_stats WHERE profile_id = ?1 ORDER BY match_type"},
        {&stats->leaderboard, "SELECT " STATS_COLUMNS " FROM profile_stats WHERE match_type = ?1 AND games > 0"
                              " ORDER BY rating DESC, profile_id LIMIT ?2"},
        {&stats->rankedRows, "SELECT rating, profile_id FROM profile_stats WHERE match_type = ?1 AND games > 0"
                             " ORDER BY rating DESC, profile_id"},
        {&stats->grant, "INSERT OR IGNORE INTO achievement_grants(profile_id, achievement_id, grant_time)"
                        " VALUES(?1, ?2, ?3)"},
        {&stats->findGrant, "SELECT grant_time FROM achievement_grants WHERE profile_id = ?1 AND achievement_id = ?2"},
        {&stats->listGrants, "SELECT achievement_id, grant_time FROM achievement_grants WHERE profile_id = ?1"
                             " ORDER BY grant_time, achievement_id"},
    };
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept for long and used
    // often; -1 makes it read the SQL up to its terminating zero.
    for (const auto& [statement, sql] : statements) {
        sqlite3_stmt* made = nullptr;
        if (sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) != SQLITE_OK) {
            reason = "cannot prepare a statement: " + stats->Error();
            return false;
        }
        statement->reset(made);
    }
    // release and reset are used because m_stats has PartDeleter as its deleter, while make_unique
    // gives a pointer with the default one.
    m_stats.reset(stats.release());
    return true;
}

// Declares db in the scope that uses it, so it can't be wrapped in a block of its own and fits
// once per scope. It also clears the reason, and callers depend on that: false with an empty
// reason means "not there" or "done before", false with a text means the store failed.
#define STATS_OPEN_OR_FAIL                \
    reason.clear();                       \
    if (!m_stats) {                       \
        reason = "the store is not open"; \
        return false;                     \
    }                                     \
    StatsStatements& db = *m_stats

// Writes the match and its players in one transaction, so a match is never stored with part of its
// players. An ID already in the table makes the insert fail, whereas a player listed twice is
// quietly stored once.
bool SqliteStore::AddMatch(const MatchRow& match, std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    // IMMEDIATE takes the write lock at the start, so another writer is met here and not halfway
    // through the inserts.
    if (!db.Exec("BEGIN IMMEDIATE", reason)) return false;
    bool added = false;
    {
        statsstore::Using use(db.addMatch);
        sqlite3_bind_int64(use.get(), 1, statsstore::Signed(match.id));
        sqlite3_bind_int64(use.get(), 2, match.started);
        added = db.Done(use, reason);
        if (!added) reason = "cannot add the match: " + reason;
    }
    for (size_t i = 0; added && i < match.players.size(); ++i) {
        statsstore::Using use(db.addPlayer);
        sqlite3_bind_int64(use.get(), 1, statsstore::Signed(match.id));
        sqlite3_bind_int64(use.get(), 2, match.players[i]);
        added = db.Done(use, reason);
    }
    // COMMIT is tried only when each insert succeeded. A COMMIT that fails can leave the
    // transaction open, so that case is rolled back too; otherwise the next BEGIN would fail.
    if (!added || !db.Exec("COMMIT", reason)) {
        db.Rollback();
        return false;
    }
    return true;
}

// Returns false with an empty reason when there is no such match. The caller's match is assigned
// only at the end, so it is untouched on each failure.
bool SqliteStore::FindMatch(uint64_t matchId, MatchRow& match, std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    MatchRow found;
    found.id = matchId;
    {
        statsstore::Using use(db.findMatch);
        sqlite3_bind_int64(use.get(), 1, statsstore::Signed(matchId));
        const int step = sqlite3_step(use.get());
        if (step != SQLITE_ROW) {
            if (step != SQLITE_DONE) reason = db.Error();
            return false;
        }
        found.started = sqlite3_column_int64(use.get(), 0);
        // A NULL would read as 0, which is a valid time, so "no report yet" is turned into -1.
        // KeepReport tests for this with firstReport >= 0.
        found.firstReport = sqlite3_column_type(use.get(), 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(use.get(), 1);
        found.counted = sqlite3_column_int(use.get(), 2) != 0;
    }
    statsstore::Using use(db.listPlayers);
    sqlite3_bind_int64(use.get(), 1, statsstore::Signed(matchId));
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(use.get())) == SQLITE_ROW) found.players.push_back(sqlite3_column_int64(use.get(), 0));
    // The loop ends on anything but a row. Only SQLITE_DONE means the list is complete; another
    // code would mean a list cut short.
    if (step != SQLITE_DONE) {
        reason = db.Error();
        return false;
    }
    match = std::move(found);
    return true;
}

// Stores a report, its lines and the match's first report time together or not at all. When the
// profile has reported this match before, the insert is ignored and the change count is 0, so the
// result is false with an empty reason. KeepReport reads that as a repeat and not as a failure.
bool SqliteStore::AddMatchReport(const MatchReportRow& report, std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    if (!db.Exec("BEGIN IMMEDIATE", reason)) return false;
    bool added = false;
    {
        statsstore::Using use(db.addReport);
        sqlite3_bind_int64(use.get(), 1, statsstore::Signed(report.matchId));
        sqlite3_bind_int64(use.get(), 2, report.reporter);
        sqlite3_bind_int64(use.get(), 3, report.received);
        statsstore::BindText(use.get(), 4, report.map);
        sqlite3_bind_int64(use.get(), 5, report.seconds);
        sqlite3_bind_int(use.get(), 6, report.matchType);
        statsstore::BindBytes(use.get(), 7, report.definitions);
        statsstore::BindBytes(use.get(), 8, report.records);
        // A second report of the same profile is ignored: no row changes.
        added = db.Done(use, reason) && sqlite3_changes(db.connection) == 1;
    }
    // The index is stored as the line number, so ListMatchReports can give the lines back in the
    // order they were reported.
    for (size_t i = 0; added && i < report.lines.size(); ++i) {
        const ReportLine& line = report.lines[i];
        statsstore::Using use(db.addLine);
        sqlite3_bind_int64(use.get(), 1, statsstore::Signed(report.matchId));
        sqlite3_bind_int64(use.get(), 2, report.reporter);
        sqlite3_bind_int64(use.get(), 3, static_cast<int64_t>(i));
        sqlite3_bind_int64(use.get(), 4, line.profileId);
        sqlite3_bind_int(use.get(), 5, line.race);
        sqlite3_bind_int(use.get(), 6, line.team);
        sqlite3_bind_int(use.get(), 7, line.outcome);
        sqlite3_bind_int(use.get(), 8, line.score);
        added = db.Done(use, reason);
    }
    // The statement changes a row only while first_report is NULL, so later reports leave the
    // first time alone; that still counts as done. Setting it is also what makes the match show up
    // in ListUncountedMatches.
    if (added) {
        statsstore::Using use(db.setFirstReport);
        sqlite3_bind_int64(use.get(), 1, statsstore::Signed(report.matchId));
        sqlite3_bind_int64(use.get(), 2, report.received);
        added = db.Done(use, reason);
    }
    if (!added || !db.Exec("COMMIT", reason)) {
        db.Rollback();
        return false;
    }
    return true;
}

// Gives the reports in the order they came, with the lower reporter ID first when two share a
// time. A match without reports gives an empty list and true.
bool SqliteStore::ListMatchReports(uint64_t matchId, std::vector<MatchReportRow>& reports, std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    std::vector<MatchReportRow> found;
    {
        statsstore::Using use(db.listReports);
        sqlite3_bind_int64(use.get(), 1, statsstore::Signed(matchId));
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(use.get())) == SQLITE_ROW) {
            MatchReportRow report;
            report.matchId = matchId;
            report.reporter = sqlite3_column_int64(use.get(), 0);
            report.received = sqlite3_column_int64(use.get(), 1);
            report.map = statsstore::Text(use.get(), 2);
            report.seconds = static_cast<uint32_t>(sqlite3_column_int64(use.get(), 3));
            report.matchType = sqlite3_column_int(use.get(), 4);
            report.definitions = statsstore::Bytes(use.get(), 5);
            report.records = statsstore::Bytes(use.get(), 6);
            found.push_back(std::move(report));
        }
        if (step != SQLITE_DONE) {
            reason = db.Error();
            return false;
        }
    }
    // The lines are read in a second pass, after the query for the reports has ended, with one
    // query for each report.
    for (MatchReportRow& report : found) {
        statsstore::Using use(db.listLines);
        sqlite3_bind_int64(use.get(), 1, statsstore::Signed(matchId));
        sqlite3_bind_int64(use.get(), 2, report.reporter);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(use.get())) == SQLITE_ROW) {
            ReportLine line;
            line.profileId = sqlite3_column_int64(use.get(), 0);
            line.race = sqlite3_column_int(use.get(), 1);
            line.team = sqlite3_column_int(use.get(), 2);
            line.outcome = sqlite3_column_int(use.get(), 3);
            line.score = sqlite3_column_int(use.get(), 4);
            report.lines.push_back(line);
        }
        if (step != SQLITE_DONE) {
            reason = db.Error();
            return false;
        }
    }
    reports = std::move(found);
    return true;
}

// Collects the IDs first and then reads each match through FindMatch, so the listing has ended
// before the other statements run. Matches nobody has reported are left out by the SQL, so
// firstReport is set in each row returned.
bool SqliteStore::ListUncountedMatches(std::vector<MatchRow>& matches, std::string& reason)
{
    std::vector<uint64_t> ids;
    {
        STATS_OPEN_OR_FAIL;
        statsstore::Using use(db.listUncounted);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(use.get())) == SQLITE_ROW) {
            ids.push_back(static_cast<uint64_t>(sqlite3_column_int64(use.get(), 0)));
        }
        if (step != SQLITE_DONE) {
            reason = db.Error();
            return false;
        }
    }
    std::vector<MatchRow> found(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!FindMatch(ids[i], found[i], reason)) return false;
    }
    matches = std::move(found);
    return true;
}

// The ranking in memory doesn't notice rows that vanish from the table by another way, so it has
// to be dropped then; the next RankOf reads it again. Does nothing before PrepareStats.
void SqliteStore::ForgetRanks()
{
    if (m_stats) m_stats->ranked.clear();
}

// Marks the match as counted and writes the new totals in one transaction. The rows replace the
// stored ones and are not added to them, so the caller passes full totals. If the match was
// counted already, no row is marked, nothing is written, and the result is false with an empty
// reason.
bool SqliteStore::CountMatch(uint64_t matchId, const std::vector<StatsRow>& rows, std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    if (!db.Exec("BEGIN IMMEDIATE", reason)) return false;
    bool written = false;
    {
        statsstore::Using use(db.markCounted);
        sqlite3_bind_int64(use.get(), 1, statsstore::Signed(matchId));
        written = db.Done(use, reason) && sqlite3_changes(db.connection) == 1;
    }
    for (size_t i = 0; written && i < rows.size(); ++i) {
        const StatsRow& row = rows[i];
        statsstore::Using use(db.putStats);
        // Widened to one type so that a single loop can bind them: values[0], the profile, goes to
        // ?1 and values[6], the rating, to ?7.
        const int64_t values[] = {row.profileId, row.matchType, row.wins, row.losses, row.drawn, row.games, row.rating};
        for (int column = 0; column < 7; ++column) sqlite3_bind_int64(use.get(), column + 1, values[column]);
        written = db.Done(use, reason);
    }
    if (!written || !db.Exec("COMMIT", reason)) {
        db.Rollback();
        db.ranked.clear(); // read again, whatever the file holds now
        return false;
    }
    // The kept places follow: each written row leaves its old place and
    // takes its new one.
    for (const StatsRow& row : rows) {
        const auto kept = db.ranked.find(row.matchType);
        // A match type nobody has asked a place for isn't in memory, and RankOf will read it with
        // the new totals already in it.
        if (kept == db.ranked.end()) continue;
        auto& places = kept->second;
        // Searched by profile from the front, because the old rating, which a binary search would
        // need, isn't known here.
        const auto old = std::find_if(places.begin(), places.end(), [&row](const std::pair<int32_t, int64_t>& p) {
            return p.second == row.profileId;
        });
        if (old != places.end()) places.erase(old);
        // The same rule as "games > 0" in the SQL: a profile without games has no place.
        if (row.games <= 0) continue;
        const std::pair<int32_t, int64_t> place(row.rating, row.profileId);
        // Inserting at the lower bound keeps the list sorted. With (1600, 7), (1500, 3), (1400,
        // 9), profile 9 rising to 1550 is first taken out and then put between the other two, so
        // it moves from third to second.
        places.insert(std::lower_bound(places.begin(), places.end(), place, statsstore::RankedBefore), place);
    }
    return true;
}

// One row for each match type the profile has, lowest type first. A profile without statistics, or
// an unknown one, gives an empty list and true.
bool SqliteStore::FindStats(int64_t profileId, std::vector<StatsRow>& rows, std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    std::vector<StatsRow> found;
    statsstore::Using use(db.findStats);
    sqlite3_bind_int64(use.get(), 1, profileId);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(use.get())) == SQLITE_ROW) found.push_back(statsstore::ReadStats(use.get()));
    if (step != SQLITE_DONE) {
        reason = db.Error();
        return false;
    }
    rows = std::move(found);
    return true;
}

// The SQL order is the same as RankedBefore, so the index of a row plus 1 equals the place RankOf
// gives. GetLeaderboard relies on this and doesn't ask for each place.
bool SqliteStore::ListLeaderboard(int32_t matchType, size_t limit, std::vector<StatsRow>& rows, std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    std::vector<StatsRow> found;
    statsstore::Using use(db.leaderboard);
    sqlite3_bind_int(use.get(), 1, matchType);
    sqlite3_bind_int64(use.get(), 2, static_cast<int64_t>(limit));
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(use.get())) == SQLITE_ROW) found.push_back(statsstore::ReadStats(use.get()));
    if (step != SQLITE_DONE) {
        reason = db.Error();
        return false;
    }
    rows = std::move(found);
    return true;
}

// The place is worked out from the rating and profile in the row passed in, and the row isn't
// checked against the list. The caller should pass a row fresh from the store and with games
// played; a stale rating gives the place it would have had.
bool SqliteStore::RankOf(const StatsRow& row, int64_t& rank, std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    auto known = db.ranked.find(row.matchType);
    if (known == db.ranked.end()) {
        std::vector<std::pair<int32_t, int64_t>> rows;
        statsstore::Using use(db.rankedRows);
        sqlite3_bind_int(use.get(), 1, row.matchType);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(use.get())) == SQLITE_ROW) {
            rows.emplace_back(sqlite3_column_int(use.get(), 0), sqlite3_column_int64(use.get(), 1));
        }
        if (step != SQLITE_DONE) {
            reason = db.Error();
            return false;
        }
        // An empty list is kept as well, so a match type nobody has played is read from the file
        // once and not on each call.
        known = db.ranked.emplace(row.matchType, std::move(rows)).first;
    }
    // The rows better than this one.
    const auto at = std::lower_bound(known->second.begin(), known->second.end(),
                                     std::make_pair(row.rating, row.profileId), statsstore::RankedBefore);
    // With (1600, 7), (1500, 3), (1500, 9), the row (1500, 9) is found at index 2 and so has place
    // 3. Equal ratings don't share a place: profile 3 is second because its ID is lower.
    rank = static_cast<int64_t>(at - known->second.begin()) + 1;
    return true;
}

// The first grant wins: a repeat is ignored by the insert, and the time is read back from the
// table. Granted at 1000 and again at 2000, the second call succeeds and gives 1000.
bool SqliteStore::GrantAchievement(int64_t profileId, int32_t achievementId, int64_t time, int64_t& grantTime,
                                   std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    {
        statsstore::Using use(db.grant);
        sqlite3_bind_int64(use.get(), 1, profileId);
        sqlite3_bind_int(use.get(), 2, achievementId);
        sqlite3_bind_int64(use.get(), 3, time);
        if (!db.Done(use, reason)) return false;
    }
    statsstore::Using use(db.findGrant);
    sqlite3_bind_int64(use.get(), 1, profileId);
    sqlite3_bind_int(use.get(), 2, achievementId);
    if (sqlite3_step(use.get()) != SQLITE_ROW) {
        reason = db.Error();
        return false;
    }
    grantTime = sqlite3_column_int64(use.get(), 0);
    return true;
}

// Oldest grant first, with the lower achievement ID first when two share a time. No grants gives
// an empty list and true.
bool SqliteStore::ListGrants(int64_t profileId, std::vector<GrantRow>& grants, std::string& reason)
{
    STATS_OPEN_OR_FAIL;
    std::vector<GrantRow> found;
    statsstore::Using use(db.listGrants);
    sqlite3_bind_int64(use.get(), 1, profileId);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(use.get())) == SQLITE_ROW) {
        found.push_back({sqlite3_column_int(use.get(), 0), sqlite3_column_int64(use.get(), 1)});
    }
    if (step != SQLITE_DONE) {
        reason = db.Error();
        return false;
    }
    grants = std::move(found);
    return true;
}

#undef STATS_OPEN_OR_FAIL
#undef STATS_COLUMNS

} // namespace OnlineService
