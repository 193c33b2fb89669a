// SqliteStore's free names for the suggestions a refused account name is
// answered with: one prepared statement, the candidate bound, for each.
#include <sqlite3.h>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

bool SqliteStore::FindFreeNames(const std::vector<std::string>& candidates, size_t limit,
                                std::vector<std::string>& free, std::string& reason)
{
    reason.clear();
    free.clear();
    if (limit == 0 || candidates.empty()) return true;
    PreparedStatement statement;
    // Both columns compare without regard to ASCII case (COLLATE NOCASE).
    if (!PrepareStatement(Connection(),
                          "SELECT EXISTS(SELECT 1 FROM accounts WHERE name = ?1)"
                          " OR EXISTS(SELECT 1 FROM profiles WHERE alias = ?1)",
                          statement, reason)) {
        return false;
    }
    for (const std::string& name : candidates) {
        if (free.size() == limit) break;
        StatementUse use(statement);
        sqlite3_bind_text(use.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(use.get()) != SQLITE_ROW) {
            reason = StoreErrorText(Connection());
            free.clear();
            return false;
        }
        if (sqlite3_column_int(use.get(), 0) == 0) free.push_back(name);
    }
    return true;
}

} // namespace OnlineService
