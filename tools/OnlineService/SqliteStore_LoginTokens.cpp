// SqliteStore's log-on tokens (schema version 12). Each statement is
// prepared for its call with bound parameters only.
#include <sqlite3.h>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

// Stores the hash exactly as given; any hashing is done before the call. The account and the time
// of creation are stored beside it.
bool SqliteStore::AddLoginToken(int64_t accountId, const std::string& tokenHash, int64_t created, std::string& reason)
{
    reason.clear();
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "INSERT INTO login_tokens(hash, account_id, created) VALUES(?1, ?2, ?3)",
                          statement, reason)) {
        return false;
    }
    // The explicit length keeps bytes after an embedded null, and SQLITE_TRANSIENT makes SQLite
    // take its own copy of the text.
    sqlite3_bind_text(statement.get(), 1, tokenHash.data(), static_cast<int>(tokenHash.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement.get(), 2, accountId);
    sqlite3_bind_int64(statement.get(), 3, created);
    if (sqlite3_step(statement.get()) == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

// An unknown hash is no failure: the result is true and accountId stays -1. False means that the
// database could not answer, so a caller has to look at both.
bool SqliteStore::FindLoginToken(const std::string& tokenHash, int64_t& accountId, std::string& reason)
{
    reason.clear();
    accountId = -1;
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "SELECT account_id FROM login_tokens WHERE hash = ?1", statement, reason)) {
        return false;
    }
    sqlite3_bind_text(statement.get(), 1, tokenHash.data(), static_cast<int>(tokenHash.size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_ROW) accountId = sqlite3_column_int64(statement.get(), 0);
    if (step == SQLITE_ROW || step == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

// Both the hash and the account must match, so a token of another account is left in place; the
// call then returns true with removed false.
bool SqliteStore::RemoveLoginToken(int64_t accountId, const std::string& tokenHash, bool& removed, std::string& reason)
{
    reason.clear();
    removed = false;
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "DELETE FROM login_tokens WHERE hash = ?1 AND account_id = ?2", statement,
                          reason)) {
        return false;
    }
    sqlite3_bind_text(statement.get(), 1, tokenHash.data(), static_cast<int>(tokenHash.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement.get(), 2, accountId);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        reason = StoreErrorText(Connection());
        return false;
    }
    // The count belongs to the latest completed change on the connection, so it is read before any
    // other statement runs. A DELETE that matched nothing gives 0.
    removed = sqlite3_changes(Connection()) > 0;
    return true;
}

} // namespace OnlineService
