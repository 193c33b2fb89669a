#include <sqlite3.h>

#include <string>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

// Turns bytes into whole pages, rounding down: 1000000 bytes with pages of 4096 give 244 pages. A
// limit of one page or less, zero and negative included, becomes 1. SQLite does not set the
// maximum below the file's present size, so existing data stays.
bool SqliteStore::LimitFileBytes(int64_t bytes, std::string& reason)
{
    sqlite3* connection = Connection();
    if (connection == nullptr) {
        reason = "the store is not open";
        return false;
    }
    PreparedStatement pageSize;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(connection, "PRAGMA page_size", -1, &raw, nullptr) != SQLITE_OK) {
        reason = StoreErrorText(connection);
        return false;
    }
    pageSize.reset(raw);
    const int64_t page = sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : 4096;
    // A number of the store's own making: nothing from outside in the text.
    const std::string limit = "PRAGMA max_page_count = " + std::to_string(bytes > page ? bytes / page : 1);
    if (sqlite3_exec(connection, limit.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        reason = StoreErrorText(connection);
        return false;
    }
    return true;
}

// Under query_only SQLite answers statements that would change the database with an error, while
// reads go on as before.
bool SqliteStore::RefuseWrites(bool refuse, std::string& reason)
{
    sqlite3* connection = Connection();
    if (connection == nullptr) {
        reason = "the store is not open";
        return false;
    }
    if (sqlite3_exec(connection, refuse ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        reason = StoreErrorText(connection);
        return false;
    }
    return true;
}

} // namespace OnlineService
