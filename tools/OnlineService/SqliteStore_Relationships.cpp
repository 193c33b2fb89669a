// SqliteStore's relationships (schema version 8). Each statement is
// prepared for its call with bound parameters only.
#include <sqlite3.h>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

// Type 0 means no relationship: it is the answer when no row exists, and SetRelationship deletes
// the row for it. A missing row is thus a success.
bool SqliteStore::FindRelationship(int64_t ownerId, int64_t otherId, int32_t& type, std::string& reason)
{
    reason.clear();
    type = 0;
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "SELECT type FROM relationships WHERE owner_id = ?1 AND other_id = ?2",
                          statement, reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, ownerId);
    sqlite3_bind_int64(statement.get(), 2, otherId);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_ROW) type = sqlite3_column_int(statement.get(), 0);
    if (step == SQLITE_ROW || step == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

// Writes one direction only: setting owner 1 towards 2 leaves the row of 2 towards 1 as it is.
// Setting type 0 where nothing is stored succeeds as well.
bool SqliteStore::SetRelationship(int64_t ownerId, int64_t otherId, int32_t type, std::string& reason)
{
    reason.clear();
    PreparedStatement statement;
    // On a clash with a stored row, REPLACE deletes that row and inserts a new one, so the
    // relationship gets a new rowid and with it a new place in ListRelationships, which sorts by
    // rowid.
    const char* sql = type == 0 ? "DELETE FROM relationships WHERE owner_id = ?1 AND other_id = ?2"
                                : "INSERT OR REPLACE INTO relationships(owner_id, other_id, type) VALUES(?1, ?2, ?3)";
    if (!PrepareStatement(Connection(), sql, statement, reason)) return false;
    sqlite3_bind_int64(statement.get(), 1, ownerId);
    sqlite3_bind_int64(statement.get(), 2, otherId);
    // Only the INSERT has a third parameter; the DELETE takes two.
    if (type != 0) sqlite3_bind_int(statement.get(), 3, type);
    if (sqlite3_step(statement.get()) == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

// Rows go straight into the caller's vector, so after an error it may hold the first part of the
// list. It is complete only when the result is true, and empty with true when the owner has no
// relationships.
bool SqliteStore::ListRelationships(int64_t ownerId, std::vector<RelationshipRow>& rows, std::string& reason)
{
    reason.clear();
    rows.clear();
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "SELECT other_id, type FROM relationships WHERE owner_id = ?1 ORDER BY rowid",
                          statement, reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, ownerId);
    int step = 0;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int64(statement.get(), 0), sqlite3_column_int(statement.get(), 1)});
    }
    if (step == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

} // namespace OnlineService
