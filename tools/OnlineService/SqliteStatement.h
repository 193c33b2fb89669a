#pragma once
// A prepared SQLite statement owned by its holder, and the scope of one use
// of it: the statement is reset and its bindings cleared however the use
// ends, so the next use starts clean.
#include <sqlite3.h>

#include <memory>
#include <string>

namespace OnlineService {

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using PreparedStatement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

class StatementUse {
public:
    explicit StatementUse(const PreparedStatement& statement) : m_statement(statement.get()) {}
    ~StatementUse()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement;
};

// What the connection's last failure was, for the reason a store call
// gives: plain words for the faults an operator must act on (a full disk,
// a file that cannot be written), SQLite's own message otherwise.
inline std::string StoreErrorText(sqlite3* connection)
{
    switch (sqlite3_extended_errcode(connection) & 0xFF) {
    case SQLITE_FULL: return "the store's disk is full: writes are refused, reads are still served";
    case SQLITE_READONLY: return "the store cannot be written: writes are refused, reads are still served";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "the store is locked by another program: the write is refused for now";
    default: return sqlite3_errmsg(connection);
    }
}

} // namespace OnlineService
