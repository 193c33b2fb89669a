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

// Prepares `sql` on the connection into `statement`; false with the reason
// when the store is not open or the statement does not prepare.
inline bool PrepareStatement(sqlite3* connection, const char* sql, PreparedStatement& statement, std::string& reason)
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

// UTF-8 text bound by copy.
inline void BindStatementText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A text column, empty for NULL.
inline std::string StatementColumnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                           : std::string();
}

} // namespace OnlineService
