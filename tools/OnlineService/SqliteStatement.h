#pragma once
// A prepared SQLite statement owned by its holder, and the scope of one use
// of it: the statement is reset and its bindings cleared however the use
// ends, so the next use starts clean.
#include <sqlite3.h>

#include <memory>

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

} // namespace OnlineService
