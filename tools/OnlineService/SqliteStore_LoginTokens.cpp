// SqliteStore's log-on tokens (schema version 9). Each statement is
// prepared for its call with bound parameters only.
#include <sqlite3.h>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

namespace logintokenstore {

bool Prepare(sqlite3* connection, const char* sql, PreparedStatement& statement, std::string& reason)
{
    if (connection == nullptr) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* made = nullptr;
    if (sqlite3_prepare_v2(connection, sql, -1, &made, nullptr) != SQLITE_OK) {
        reason = "cannot prepare a statement: " + std::string(sqlite3_errmsg(connection));
        return false;
    }
    statement.reset(made);
    return true;
}

} // namespace logintokenstore

bool SqliteStore::AddLoginToken(int64_t accountId, const std::string& tokenHash, int64_t created, std::string& reason)
{
    reason.clear();
    PreparedStatement statement;
    if (!logintokenstore::Prepare(Connection(),
                                  "INSERT INTO login_tokens(hash, account_id, created) VALUES(?1, ?2, ?3)", statement,
                                  reason)) {
        return false;
    }
    sqlite3_bind_text(statement.get(), 1, tokenHash.data(), static_cast<int>(tokenHash.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement.get(), 2, accountId);
    sqlite3_bind_int64(statement.get(), 3, created);
    if (sqlite3_step(statement.get()) == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

bool SqliteStore::FindLoginToken(const std::string& tokenHash, int64_t& accountId, std::string& reason)
{
    reason.clear();
    accountId = -1;
    PreparedStatement statement;
    if (!logintokenstore::Prepare(Connection(), "SELECT account_id FROM login_tokens WHERE hash = ?1", statement,
                                  reason)) {
        return false;
    }
    sqlite3_bind_text(statement.get(), 1, tokenHash.data(), static_cast<int>(tokenHash.size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_ROW) accountId = sqlite3_column_int64(statement.get(), 0);
    if (step == SQLITE_ROW || step == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

bool SqliteStore::RemoveLoginToken(int64_t accountId, const std::string& tokenHash, bool& removed, std::string& reason)
{
    reason.clear();
    removed = false;
    PreparedStatement statement;
    if (!logintokenstore::Prepare(Connection(), "DELETE FROM login_tokens WHERE hash = ?1 AND account_id = ?2",
                                  statement, reason)) {
        return false;
    }
    sqlite3_bind_text(statement.get(), 1, tokenHash.data(), static_cast<int>(tokenHash.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement.get(), 2, accountId);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        reason = StoreErrorText(Connection());
        return false;
    }
    removed = sqlite3_changes(Connection()) > 0;
    return true;
}

} // namespace OnlineService
