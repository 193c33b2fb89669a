#pragma once
// OnlineService::SqliteStore: the OnlineStore in one SQLite file. Opened in
// WAL mode with foreign keys on; every statement is prepared once with
// bound parameters (no text from a client is ever spliced into SQL). The
// schema carries its version in the table schema_version (one row); Open
// runs the migrations from the file's version up to kSchemaVersion, each in
// one transaction, and refuses a file from a newer service.
//
// Schema, version 1:
//   accounts(id INTEGER PRIMARY KEY, name TEXT UNIQUE COLLATE NOCASE,
//            salt BLOB, hash BLOB, iterations INTEGER, created INTEGER)
//   profiles(id INTEGER PRIMARY KEY, account_id INTEGER -> accounts(id),
//            alias TEXT UNIQUE COLLATE NOCASE, version INTEGER)
// Version 2 adds:
//   accounts.platform_id INTEGER (NULL, or the platform user's ID as the
//            signed value of its bits; unique), accounts.metadata BLOB,
//   profiles.metadata BLOB, profiles.display_name TEXT
// Version 3 adds:
//   telemetry(id INTEGER PRIMARY KEY, account_id INTEGER -> accounts(id),
//             received INTEGER, table_name TEXT, version INTEGER,
//             sequence INTEGER, time_offset INTEGER, data TEXT)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/OnlineService/OnlineStore.h"

struct sqlite3_stmt;

namespace OnlineService {

class SqliteStore final : public OnlineStore {
public:
    static constexpr int kSchemaVersion = 4;

    SqliteStore();
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Opens (creating when missing) the file at `path` (":memory:" for a
    // store that lives in memory only). False, with nothing open, when the
    // file cannot be opened or migrated.
    bool Open(const std::string& path, std::string& reason);
    void Close();
    int SchemaVersion() const { return m_version; }

    bool FindAccount(const std::string& name, AccountRow& account, std::string& reason) override;
    bool AddAccount(const std::string& name, const PasswordRecord& password, AccountRow& account,
                    std::string& reason) override;
    bool AddProfile(int64_t accountId, const std::string& alias, ProfileRow& profile, std::string& reason) override;
    bool ListProfiles(int64_t accountId, std::vector<ProfileRow>& profiles, std::string& reason) override;
    bool FindProfile(const std::string& alias, ProfileRow& profile, std::string& reason) override;
    bool FindProfileById(int64_t profileId, ProfileRow& profile, std::string& reason) override;
    bool FindOrAddPlatformAccount(uint64_t platformId, const std::string& displayName, AccountRow& account,
                                  ProfileRow& profile, std::string& reason) override;
    bool CountAccounts(int64_t& count, std::string& reason) override;
    bool AddTelemetry(int64_t accountId, const std::vector<TelemetryReport>& reports, int64_t keepAtMost,
                      std::string& reason) override;
    bool CountTelemetry(int64_t& count, std::string& reason) override;
    bool SetAccountMetadata(int64_t accountId, const std::string& metadata, std::string& reason) override;
    bool SetProfileMetadata(int64_t profileId, const std::string& metadata, ProfileRow& profile,
                            std::string& reason) override;

    bool AddAccountWithDetails(const std::string& name, const PasswordRecord& password,
                               const AccountDetailsRow& details, AccountRow& account, ProfileRow& profile,
                               std::string& reason) override;
    bool NamePlatformAccount(int64_t accountId, const std::string& name, const PasswordRecord& password,
                             const AccountDetailsRow& details, std::string& reason) override;
    bool MovePlatformBinding(int64_t fromAccountId, int64_t toAccountId, std::string& reason) override;
    bool GetAccountDetails(int64_t accountId, AccountDetailsRow& details, std::string& reason) override;
    bool SetAccountEmail(int64_t accountId, const std::string& email, std::string& reason) override;
    bool SetAccountPassword(int64_t accountId, const PasswordRecord& password, std::string& reason) override;
    bool DeleteProfile(int64_t profileId, std::string& reason) override;
    bool RenameProfile(int64_t profileId, const std::string& alias, ProfileRow& profile, std::string& reason) override;

private:
    // Within an open store and, for AddAccount, its transaction.
    bool InsertProfile(int64_t accountId, const std::string& alias, const std::string& displayName, ProfileRow& profile,
                       std::string& reason);

    struct Database; // the connection and its prepared statements (SQLite)
    std::unique_ptr<Database> m_db;
    int m_version = 0;

    // Account management's statements, after the connection they belong to
    // (they go first).
    struct AccountStatements;
    std::unique_ptr<AccountStatements> m_accountStatements;
    bool PrepareAccountStatements(std::string& reason);
    // Runs a statement that must change exactly one row.
    bool RunOnOne(sqlite3_stmt* statement, const char* what, std::string& reason);
};

} // namespace OnlineService
