/*
 * Keeps accounts, profiles and telemetry reports in one SQLite file, through statements prepared
 * once and used again for each call. Open brings the file's schema up to date one version at a
 * time and then prepares the statements; until it has succeeded m_db is null and the store counts
 * as not open. FindAccount, FindProfile and FindProfileById return false with an empty reason for
 * a row that is not there and with a filled one for a fault. Work on several rows runs between the
 * shared begin and commit statements, so the calls that use them must not be nested.
 */
#include "tools/OnlineService/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>

#include "tools/OnlineService/SqliteStatement.h"

namespace OnlineService {

namespace {

struct StatementDelete {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDelete>;

// Resets a prepared statement when the use of it ends, however it ends.
class Use {
public:
    explicit Use(sqlite3_stmt* statement) : m_statement(statement) {}
    // Both steps are needed: sqlite3_reset rewinds the statement and ends its hold on the file but
    // leaves the bound values in place, and clearing them keeps one call's values out of the next.
    // The code sqlite3_reset returns repeats the failure of the last step, which the callers have
    // seen by then, so it is dropped.
    ~Use()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    sqlite3_stmt* m_statement;
};

// The migrations, one per schema version: the statements that take a file
// from the version before to this one.
const char* const kMigrations[] = {
    // 1: accounts and their profiles.
    "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL, created INTEGER NOT NULL);"
    "CREATE TABLE profiles(id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),"
    " alias TEXT NOT NULL UNIQUE COLLATE NOCASE, version INTEGER NOT NULL DEFAULT 1);"
    "CREATE INDEX profiles_by_account ON profiles(account_id);",
    // 2: platform accounts (bound to a platform user's ID, no password), the
    // account's and each profile's metadata, and a profile's display name.
    "ALTER TABLE accounts ADD COLUMN platform_id INTEGER;"
    "ALTER TABLE accounts ADD COLUMN metadata BLOB NOT NULL DEFAULT x'';"
    "CREATE UNIQUE INDEX accounts_by_platform ON accounts(platform_id);"
    "ALTER TABLE profiles ADD COLUMN metadata BLOB NOT NULL DEFAULT x'';"
    "ALTER TABLE profiles ADD COLUMN display_name TEXT NOT NULL DEFAULT '';",
    // 3: the telemetry reports clients send, oldest first by ID.
    "CREATE TABLE telemetry(id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),"
    " received INTEGER NOT NULL, table_name TEXT NOT NULL, version INTEGER NOT NULL, sequence INTEGER NOT NULL,"
    " time_offset INTEGER NOT NULL, data TEXT NOT NULL);",
    // 4: what an account's owner tells of themself when making it or later
    // (e-mail address, whether it was confirmed, full name, country, whether
    // they accept offers), empty or 0 for the accounts made before.
    "ALTER TABLE accounts ADD COLUMN email TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE accounts ADD COLUMN email_validated INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE accounts ADD COLUMN real_name TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE accounts ADD COLUMN country TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE accounts ADD COLUMN spam_allowed INTEGER NOT NULL DEFAULT 0;",
    // 5: statistics: the matches the service knows and their players, the
    // reports players sent (one per profile and match), each profile's
    // statistics per match type, and the achievements granted.
    "CREATE TABLE matches(id INTEGER PRIMARY KEY, started INTEGER NOT NULL, first_report INTEGER,"
    " counted INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE match_players(match_id INTEGER NOT NULL REFERENCES matches(id),"
    " profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE, PRIMARY KEY(match_id, profile_id));"
    "CREATE INDEX match_players_by_profile ON match_players(profile_id);"
    "CREATE TABLE match_reports(match_id INTEGER NOT NULL REFERENCES matches(id), reporter_id INTEGER NOT NULL,"
    " received INTEGER NOT NULL, map TEXT NOT NULL, seconds INTEGER NOT NULL, match_type INTEGER NOT NULL,"
    " definitions BLOB NOT NULL, records BLOB NOT NULL, PRIMARY KEY(match_id, reporter_id));"
    "CREATE TABLE report_lines(match_id INTEGER NOT NULL, reporter_id INTEGER NOT NULL, line INTEGER NOT NULL,"
    " profile_id INTEGER NOT NULL, race INTEGER NOT NULL, team INTEGER NOT NULL, outcome INTEGER NOT NULL,"
    " score INTEGER NOT NULL, PRIMARY KEY(match_id, reporter_id, line));"
    // A deleted profile takes its statistics, grants and places in matches
    // along.
    "CREATE TABLE profile_stats(profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,"
    " match_type INTEGER NOT NULL,"
    " wins INTEGER NOT NULL, losses INTEGER NOT NULL, drawn INTEGER NOT NULL, games INTEGER NOT NULL,"
    " rating INTEGER NOT NULL, PRIMARY KEY(profile_id, match_type));"
    "CREATE INDEX profile_stats_by_rating ON profile_stats(match_type, rating DESC, profile_id);"
    "CREATE TABLE achievement_grants(profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,"
    " achievement_id INTEGER NOT NULL, grant_time INTEGER NOT NULL, PRIMARY KEY(profile_id, achievement_id));",
    // 6: items: each profile's locations (with their capacities) and the
    // item instances it owns; a deleted profile takes both along.
    "CREATE TABLE item_locations(profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,"
    " location_id INTEGER NOT NULL, kind INTEGER NOT NULL, version INTEGER NOT NULL, capacity INTEGER NOT NULL,"
    " locked INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(profile_id, location_id));"
    "CREATE TABLE item_instances(id INTEGER PRIMARY KEY,"
    " owner_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE, definition_id INTEGER NOT NULL,"
    " version INTEGER NOT NULL, location_id INTEGER NOT NULL, granted INTEGER NOT NULL);"
    "CREATE INDEX item_instances_by_owner ON item_instances(owner_id, location_id);",
    // 7: each item's charges (an item made before holds one).
    "ALTER TABLE item_instances ADD COLUMN charges INTEGER NOT NULL DEFAULT 1;",
    // 8: relationships, one row per owner and other profile; a deleted
    // profile takes its rows on both sides along.
    "CREATE TABLE IF NOT EXISTS relationships(owner_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,"
    " other_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE, type INTEGER NOT NULL,"
    " PRIMARY KEY(owner_id, other_id));"
    "CREATE INDEX IF NOT EXISTS relationships_by_other ON relationships(other_id);",
    // 9: offline messages, each in its recipient's mailbox; a deleted
    // profile takes the messages it holds and those it sent along.
    "CREATE TABLE IF NOT EXISTS offline_messages(id INTEGER PRIMARY KEY,"
    " recipient_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,"
    " sender_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,"
    " subject TEXT NOT NULL, body TEXT NOT NULL, sent INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS offline_messages_by_recipient ON offline_messages(recipient_id, id);",
    // 10: clans, their members (a profile in one clan at most) and the
    // pending offers of membership; a deleted profile or clan takes its rows
    // along.
    "CREATE TABLE IF NOT EXISTS clans(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " description TEXT NOT NULL, category INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS clan_members(clan_id INTEGER NOT NULL REFERENCES clans(id) ON DELETE CASCADE,"
    " profile_id INTEGER NOT NULL UNIQUE REFERENCES profiles(id) ON DELETE CASCADE, rank INTEGER NOT NULL,"
    " PRIMARY KEY(clan_id, profile_id));"
    "CREATE TABLE IF NOT EXISTS clan_offers(clan_id INTEGER NOT NULL REFERENCES clans(id) ON DELETE CASCADE,"
    " recipient_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,"
    " sender_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE, PRIMARY KEY(clan_id, recipient_id));"
    "CREATE INDEX IF NOT EXISTS clan_offers_by_recipient ON clan_offers(recipient_id);",
    // 11: single-player matches under the service's keys, with their lines;
    // a deleted profile takes its matches along.
    "CREATE TABLE IF NOT EXISTS single_player_matches(match_key TEXT PRIMARY KEY,"
    " owner_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE, complete INTEGER NOT NULL,"
    " match_type INTEGER NOT NULL, map TEXT NOT NULL, created INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS single_player_matches_by_owner ON single_player_matches(owner_id, created);"
    "CREATE TABLE IF NOT EXISTS single_player_lines(match_key TEXT NOT NULL"
    " REFERENCES single_player_matches(match_key) ON DELETE CASCADE, line INTEGER NOT NULL,"
    " race INTEGER NOT NULL, team INTEGER NOT NULL, outcome INTEGER NOT NULL, score INTEGER NOT NULL,"
    " PRIMARY KEY(match_key, line));",
    // 12: log-on tokens ("Remember me"), kept as their SHA-256 hashes; a
    // deleted account takes its tokens along.
    "CREATE TABLE IF NOT EXISTS login_tokens(hash TEXT PRIMARY KEY,"
    " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, created INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS login_tokens_by_account ON login_tokens(account_id);",
    // 13: the ranked rows of a match type are read from the index alone
    // (it holds the games too).
    "DROP INDEX IF EXISTS profile_stats_by_rating;"
    "CREATE INDEX IF NOT EXISTS profile_stats_ranked"
    " ON profile_stats(match_type, rating DESC, profile_id, games);",
};
// kMigrations[n - 1] takes a file to version n, so raising the version without adding its
// migration, or the reverse, does not compile. An entry that a file has already passed is not run
// on it again: a change to the schema has to be a new entry at the end, not an edit of an old one.
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == SqliteStore::kSchemaVersion);

// The text is fetched first and measured after, the order in which sqlite3_column_bytes gives the
// length of the UTF-8 form. The length carries text with a zero byte in it whole, and the copy is
// needed because SQLite's pointer lasts only until the statement moves on or is reset. NULL reads
// as empty.
std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// A BLOB column as the bytes it holds, in a string.
std::string ColumnBytes(sqlite3_stmt* statement, int column)
{
    // SQLite gives a null pointer for an empty BLOB as well as for NULL, so both come out as an
    // empty string.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<size_t>(size));
}

std::vector<uint8_t> ColumnBlob(sqlite3_stmt* statement, int column)
{
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes, bytes + size);
}

// SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may go away before
// the statement is stepped. An empty string has a non-null data pointer and so binds as empty
// text, not as NULL, which the NOT NULL columns would refuse.
void BindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Empty bytes bind as an empty BLOB, not as NULL (which a null data
// pointer would give).
void BindBlob(sqlite3_stmt* statement, int index, const void* bytes, size_t size)
{
    if (size == 0) {
        sqlite3_bind_zeroblob(statement, index, 0);
    } else {
        sqlite3_bind_blob(statement, index, bytes, static_cast<int>(size), SQLITE_TRANSIENT);
    }
}

void BindBlob(sqlite3_stmt* statement, int index, const std::vector<uint8_t>& bytes)
{
    BindBlob(statement, index, bytes.data(), bytes.size());
}

void BindBlob(sqlite3_stmt* statement, int index, const std::string& bytes)
{
    BindBlob(statement, index, bytes.data(), bytes.size());
}

// The columns every profile query selects, in ReadProfile's order.
#define PROFILE_COLUMNS "id, account_id, alias, version, metadata, display_name"
// In ReadAccount's order, which reads by position: a column put in the middle shifts the index of
// those after it, so both must change together. Being macros, the two lists join the SQL literals
// around them at compile time.
#define ACCOUNT_COLUMNS "id, name, salt, hash, iterations, platform_id, metadata"

// The statement must stand on a row, and its query must have selected PROFILE_COLUMNS. The values
// are copied, so the result outlives the statement's next step or reset.
ProfileRow ReadProfile(sqlite3_stmt* statement)
{
    ProfileRow profile;
    profile.id = sqlite3_column_int64(statement, 0);
    profile.accountId = sqlite3_column_int64(statement, 1);
    profile.alias = ColumnText(statement, 2);
    profile.version = sqlite3_column_int64(statement, 3);
    profile.metadata = ColumnBytes(statement, 4);
    profile.displayName = ColumnText(statement, 5);
    return profile;
}

// An account made by FindOrAddPlatformAccount reads back with an empty salt, an empty hash and 0
// iterations until a password is set on it.
AccountRow ReadAccount(sqlite3_stmt* statement)
{
    AccountRow account;
    account.id = sqlite3_column_int64(statement, 0);
    account.name = ColumnText(statement, 1);
    account.password.salt = ColumnBlob(statement, 2);
    account.password.hash = ColumnBlob(statement, 3);
    account.password.iterations = static_cast<uint32_t>(sqlite3_column_int64(statement, 4));
    // NULL is the only mark of an account without a platform user. The integer below reads NULL as
    // 0, so `platform` must be tested before platformId is believed.
    account.platform = sqlite3_column_type(statement, 5) != SQLITE_NULL;
    // Platform IDs are kept as the signed 64-bit value of the same bits.
    account.platformId = static_cast<uint64_t>(sqlite3_column_int64(statement, 5));
    account.metadata = ColumnBytes(statement, 6);
    return account;
}

} // namespace

// The connection and the statements prepared on it, kept together so that they end in the right
// order. Open fills one of these on the side and hands it to the store only when its own
// statements are all prepared, so a failure before that leaves no half-made m_db behind.
struct SqliteStore::Database {
    sqlite3* connection = nullptr;
    Statement findAccount, addProfile, listProfiles, findProfile, begin, commit, rollback;
    Statement findProfileById, findPlatformAccount, addPlatformAccount, setDisplayName, setAccountMetadata,
        setProfileMetadata, countAccounts, addTelemetry, trimTelemetry, countTelemetry;

    // Members are destroyed only after this body has run, so the statements are finalized by hand
    // first. One added to the struct must be added here, too; otherwise sqlite3_close refuses and
    // the connection stays open.
    ~Database()
    {
        // Statements first: a connection with live statements does not close.
        findAccount.reset(), addProfile.reset(), listProfiles.reset(), findProfile.reset();
        begin.reset(), commit.reset(), rollback.reset();
        findProfileById.reset(), findPlatformAccount.reset(), addPlatformAccount.reset(), setDisplayName.reset();
        setAccountMetadata.reset(), setProfileMetadata.reset(), countAccounts.reset();
        addTelemetry.reset(), trimTelemetry.reset(), countTelemetry.reset();
        if (connection != nullptr) sqlite3_close(connection);
    }
    std::string Error() const { return StoreErrorText(connection); }
    // Compiles the first statement in `sql` and leaves `statement` as it was on failure. The
    // persistent flag tells SQLite that the statement will be kept for long and used often, which
    // suits the ones held as long as the store is open.
    bool Prepare(const char* sql, Statement& statement, std::string& reason)
    {
        sqlite3_stmt* made = nullptr;
        if (sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) != SQLITE_OK) {
            reason = "cannot prepare a statement: " + Error();
            return false;
        }
        statement.reset(made);
        return true;
    }
    // Runs a statement that returns no rows.
    bool Run(sqlite3_stmt* statement, std::string& reason)
    {
        // A row coming back counts as a failure too, as only SQLITE_DONE passes.
        Use use(statement);
        if (sqlite3_step(statement) == SQLITE_DONE) return true;
        reason = Error();
        return false;
    }
};

// Account management's statements.
struct SqliteStore::AccountStatements {
    Statement addAccountWithDetails, namePlatformAccount, readBinding, moveProfiles, dropBinding, setBinding,
        getDetails, setEmail, setPassword, deleteProfile, renameProfile;
};

SqliteStore::SqliteStore() = default;
SqliteStore::~SqliteStore() = default;

// May be called on a store that is not open, and Open calls it first, so one store can be opened
// again on another file. Whatever uses the connection must be dropped above m_db.
void SqliteStore::Close()
{
    m_groupCommit.reset(); // its threads and connection before the store's
    m_stats.reset();       // its statements before the connection
    m_items.reset();
    m_accountStatements.reset();
    m_db.reset();
    m_version = 0;
}

bool SqliteStore::Open(const std::string& path, std::string& reason)
{
    Close();
    auto db = std::make_unique<Database>();
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use this
    // connection at once.
    if (sqlite3_open_v2(path.c_str(), &db->connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 hands out a connection on failure too, except when it has no memory for
        // one. The message is read from it, and the destructor of `db` closes it.
        reason = "cannot open the store " + path + ": " +
                 (db->connection != nullptr ? db->Error() : std::string("out of memory"));
        return false;
    }
    // Another program that holds the file (a backup, an operator's shell)
    // makes a write wait at most this long: the one network thread serves
    // everyone's polls, so a stalled file refuses the write instead.
    sqlite3_busy_timeout(db->connection, 250);
    // The set-up statements carry no outside text. Each commit reaches the
    // disk before the call that made it is answered (synchronous=FULL): what
    // a client was told is kept outlives a crash of the machine, too.
    const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                        "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL);";
    if (sqlite3_exec(db->connection, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        reason = "cannot set the store up: " + db->Error();
        return false;
    }
    Statement readVersion;
    if (!db->Prepare("SELECT version FROM schema_version LIMIT 1", readVersion, reason)) return false;
    int version = 0;
    bool hasRow = false;
    if (sqlite3_step(readVersion.get()) == SQLITE_ROW) {
        version = sqlite3_column_int(readVersion.get(), 0);
        hasRow = true;
    }
    // The SELECT has stopped on its row and is still running; finalizing it ends that read before
    // the migrations alter the schema.
    readVersion.reset();
    if (version > kSchemaVersion) {
        reason = "the store " + path + " has schema version " + std::to_string(version) +
                 ", newer than this service's " + std::to_string(kSchemaVersion);
        return false;
    }
    // A new file has no version row, so it starts at migration 1, and its version is inserted the
    // first time and updated from then on. A file at version 11 runs kMigrations[11] and
    // kMigrations[12] and ends at 13; one already at 13 skips the loop.
    for (int next = version + 1; next <= kSchemaVersion; ++next) {
        Statement setVersion;
        if (!db->Prepare(hasRow ? "UPDATE schema_version SET version = ?1" : "INSERT INTO schema_version VALUES(?1)",
                         setVersion, reason)) {
            return false;
        }
        sqlite3_bind_int(setVersion.get(), 1, next);
        // The migration and the version it leads to are committed together, so a crash or a
        // failure at any step leaves the file at the version before, for the next Open to go on
        // from. IMMEDIATE takes the write lock at the start, not halfway through, and the chain
        // stops at the first step that fails.
        const bool migrated =
            sqlite3_exec(db->connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db->connection, kMigrations[next - 1], nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_step(setVersion.get()) == SQLITE_DONE &&
            sqlite3_exec(db->connection, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!migrated) {
            reason = "cannot migrate the store to version " + std::to_string(next) + ": " + db->Error();
            sqlite3_exec(db->connection, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        hasRow = true;
        version = next;
    }
    // Prepared after the migrations because they name columns that later versions add, such as
    // platform_id, metadata and display_name. Names and aliases compare without regard to ASCII
    // case, as their columns are declared NOCASE. setDisplayName changes nothing when the name is
    // the same, so the profile's version then stays as it was; setProfileMetadata raises the
    // version each time.
    if (!db->Prepare("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE name = ?1", db->findAccount, reason) ||
        !db->Prepare("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE platform_id = ?1", db->findPlatformAccount,
                     reason) ||
        !db->Prepare("INSERT INTO accounts(name, salt, hash, iterations, created, platform_id)"
                     " VALUES(?1, x'', x'', 0, ?2, ?3)",
                     db->addPlatformAccount, reason) ||
        !db->Prepare("INSERT INTO profiles(account_id, alias, display_name) VALUES(?1, ?2, ?3)", db->addProfile,
                     reason) ||
        !db->Prepare("SELECT " PROFILE_COLUMNS " FROM profiles WHERE account_id = ?1 ORDER BY id", db->listProfiles,
                     reason) ||
        !db->Prepare("SELECT " PROFILE_COLUMNS " FROM profiles WHERE alias = ?1", db->findProfile, reason) ||
        !db->Prepare("SELECT " PROFILE_COLUMNS " FROM profiles WHERE id = ?1", db->findProfileById, reason) ||
        !db->Prepare(
            "UPDATE profiles SET display_name = ?2, version = version + 1 WHERE id = ?1 AND display_name <> ?2",
            db->setDisplayName, reason) ||
        !db->Prepare("UPDATE accounts SET metadata = ?2 WHERE id = ?1", db->setAccountMetadata, reason) ||
        !db->Prepare("UPDATE profiles SET metadata = ?2, version = version + 1 WHERE id = ?1", db->setProfileMetadata,
                     reason) ||
        !db->Prepare("SELECT COUNT(*) FROM accounts", db->countAccounts, reason) ||
        !db->Prepare("INSERT INTO telemetry(account_id, received, table_name, version, sequence, time_offset, data)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     db->addTelemetry, reason) ||
        // Every report up to the newest one beyond the cap goes (none while
        // there are no more than ?1).
        !db->Prepare("DELETE FROM telemetry WHERE id <= (SELECT id FROM telemetry ORDER BY id DESC LIMIT 1 OFFSET ?1)",
                     db->trimTelemetry, reason) ||
        !db->Prepare("SELECT COUNT(*) FROM telemetry", db->countTelemetry, reason) ||
        !db->Prepare("BEGIN IMMEDIATE", db->begin, reason) || !db->Prepare("COMMIT", db->commit, reason) ||
        !db->Prepare("ROLLBACK", db->rollback, reason)) {
        return false;
    }
    // Prepared on the local connection, which closes when this function returns false, so what
    // m_stats holds must be dropped before that.
    if (!PrepareStats(db->connection, reason) || !PrepareItems(db->connection, reason)) {
        m_stats.reset();
        return false;
    }
    // Put in place before the next step, as PrepareAccountStatements prepares through m_db; hence
    // a failure there is undone with Close rather than by `db`.
    m_db = std::move(db);
    m_version = version;
    if (!PrepareAccountStatements(reason)) {
        Close();
        return false;
    }
    return true;
}

// The name is matched without regard to ASCII case, and `account` gets the spelling as stored.
// `account` is changed only on success.
bool SqliteStore::FindAccount(const std::string& name, AccountRow& account, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* statement = m_db->findAccount.get();
    Use use(statement);
    BindText(statement, 1, name);
    const int step = sqlite3_step(statement);
    if (step != SQLITE_ROW) {
        if (step != SQLITE_DONE) reason = m_db->Error();
        return false;
    }
    account = ReadAccount(statement);
    return true;
}

bool SqliteStore::AddAccount(const std::string& name, const PasswordRecord& password, AccountRow& account,
                             std::string& reason)
{
    // An account made without details has the columns' defaults.
    ProfileRow profile;
    // The account comes with a first profile of the same name, which this call does not hand back.
    return AddAccountWithDetails(name, password, AccountDetailsRow{}, account, profile, reason);
}

// One insert without a begin of its own, so SQLite commits it by itself. An alias already taken,
// in whatever case, fails on the UNIQUE column, and an unknown account ID fails on the foreign
// key.
bool SqliteStore::AddProfile(int64_t accountId, const std::string& alias, ProfileRow& profile, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    return InsertProfile(accountId, alias, std::string(), profile, reason);
}

// The insert that AddProfile, FindOrAddPlatformAccount and AddAccountWithDetails share. It neither
// checks m_db nor starts a transaction, so that is left to the caller; the last two call it inside
// theirs.
bool SqliteStore::InsertProfile(int64_t accountId, const std::string& alias, const std::string& displayName,
                                ProfileRow& profile, std::string& reason)
{
    sqlite3_stmt* insert = m_db->addProfile.get();
    Use use(insert);
    sqlite3_bind_int64(insert, 1, accountId);
    BindText(insert, 2, alias);
    BindText(insert, 3, displayName);
    if (sqlite3_step(insert) != SQLITE_DONE) {
        reason = "cannot add the profile: " + m_db->Error();
        return false;
    }
    // The row ID is the profile's ID, as `id` is the INTEGER PRIMARY KEY, and it must be read
    // before another insert on this connection. The version 1 and the empty metadata below repeat
    // the columns' defaults, which saves reading the row back; a changed default has to be changed
    // here as well.
    profile.id = sqlite3_last_insert_rowid(m_db->connection);
    profile.accountId = accountId;
    profile.alias = alias;
    profile.version = 1;
    profile.metadata.clear();
    profile.displayName = displayName;
    return true;
}

// Lowest ID first. An account without profiles gives true and an empty list. A fault in mid-list
// gives false and drops the profiles already read, so the caller does not take a part for the
// whole.
bool SqliteStore::ListProfiles(int64_t accountId, std::vector<ProfileRow>& profiles, std::string& reason)
{
    reason.clear();
    profiles.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* statement = m_db->listProfiles.get();
    Use use(statement);
    sqlite3_bind_int64(statement, 1, accountId);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) profiles.push_back(ReadProfile(statement));
    if (step == SQLITE_DONE) return true;
    reason = m_db->Error();
    profiles.clear();
    return false;
}

// The alias is matched as FindAccount matches a name. Aliases are unique over all accounts, so one
// row at most can answer, and the caller must compare accountId where the owner matters.
bool SqliteStore::FindProfile(const std::string& alias, ProfileRow& profile, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* statement = m_db->findProfile.get();
    Use use(statement);
    BindText(statement, 1, alias);
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        profile = ReadProfile(statement);
        return true;
    }
    if (step != SQLITE_DONE) reason = m_db->Error();
    return false;
}

// Null while the store is not open. The store keeps ownership, and the pointer is dead after
// Close.
sqlite3* SqliteStore::Connection() const
{
    return m_db ? m_db->connection : nullptr;
}

// Several calls here use it to read a row back after changing it, within their transaction if they
// have one. It clears `reason` first, so it must not be called while a message is still to be
// returned.
bool SqliteStore::FindProfileById(int64_t profileId, ProfileRow& profile, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* statement = m_db->findProfileById.get();
    Use use(statement);
    sqlite3_bind_int64(statement, 1, profileId);
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        profile = ReadProfile(statement);
        return true;
    }
    if (step != SQLITE_DONE) reason = m_db->Error();
    return false;
}

// Returns the account bound to the platform user, making it and its profile on first sight, all in
// one transaction. The profile is found by its alias, PlatformName of the ID, and not by the
// account's name, which NamePlatformAccount may have changed. On false, `account` and `profile`
// may hold values that were rolled back, so go by the result.
bool SqliteStore::FindOrAddPlatformAccount(uint64_t platformId, const std::string& displayName, AccountRow& account,
                                           ProfileRow& profile, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    const std::string name = PlatformName(platformId);
    // BEGIN IMMEDIATE takes the write lock before the look-up, so no other connection can add the
    // same platform user between it and the insert.
    if (!m_db->Run(m_db->begin.get(), reason)) return false;
    bool done = false;
    {
        sqlite3_stmt* find = m_db->findPlatformAccount.get();
        Use use(find);
        // The ID's bits are stored as a signed number: 18446744073709551615 is kept as -1, and
        // ReadAccount turns it back. The insert below casts the same way, so the two match.
        sqlite3_bind_int64(find, 1, static_cast<int64_t>(platformId));
        const int step = sqlite3_step(find);
        if (step == SQLITE_ROW) {
            account = ReadAccount(find);
            done = true;
        } else if (step != SQLITE_DONE) {
            reason = m_db->Error();
        }
    }
    // Here `done` means that the account was found. If it was not, an empty reason means there is
    // none yet, and a filled one that the read failed, which goes straight to the rollback.
    if (done) {
        // The account's one profile; its display name follows the platform's.
        done = false;
        ProfileRow found;
        std::string missing;
        // The owner is compared too: MovePlatformBinding moves the profiles along with the
        // binding, so the platform alias is expected under the bound account. `missing` stays
        // empty unless the read itself failed, and so picks the reason.
        if (!FindProfile(name, found, missing) || found.accountId != account.id) {
            reason = missing.empty() ? "the platform account has lost its profile" : missing;
        } else {
            sqlite3_stmt* update = m_db->setDisplayName.get();
            Use use(update);
            sqlite3_bind_int64(update, 1, found.id);
            BindText(update, 2, displayName);
            // The changed rows are not counted here: the update skips a profile whose display name
            // is already the same, and that is a success.
            if (sqlite3_step(update) != SQLITE_DONE) {
                reason = "cannot set the display name: " + m_db->Error();
            } else {
                done = FindProfileById(found.id, profile, reason);
            }
        }
    } else if (reason.empty()) {
        sqlite3_stmt* insert = m_db->addPlatformAccount.get();
        {
            Use use(insert);
            BindText(insert, 1, name);
            sqlite3_bind_int64(insert, 2, static_cast<int64_t>(std::time(nullptr)));
            sqlite3_bind_int64(insert, 3, static_cast<int64_t>(platformId));
            if (sqlite3_step(insert) != SQLITE_DONE) reason = "cannot add the platform account: " + m_db->Error();
        }
        if (reason.empty()) {
            account = AccountRow{};
            account.id = sqlite3_last_insert_rowid(m_db->connection);
            account.name = name;
            account.platform = true;
            account.platformId = platformId;
            done = InsertProfile(account.id, name, displayName, profile, reason);
        }
    }
    std::string ignored;
    // The commit runs only when all steps held. If it fails, as it can on a full disk, the
    // transaction may still be open, and without the rollback the next BEGIN would fail. The
    // rollback's own message goes to `ignored`, so the first reason survives.
    if (!done || !m_db->Run(m_db->commit.get(), reason)) {
        m_db->Run(m_db->rollback.get(), ignored);
        return false;
    }
    return true;
}

bool SqliteStore::CountAccounts(int64_t& count, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* statement = m_db->countAccounts.get();
    Use use(statement);
    // COUNT(*) gives a row even for an empty table, so no row means a fault.
    if (sqlite3_step(statement) != SQLITE_ROW) {
        reason = m_db->Error();
        return false;
    }
    count = sqlite3_column_int64(statement, 0);
    return true;
}

// Adds one account's reports and trims the table to the newest `keepAtMost`, all or nothing. The
// cap counts the reports of all accounts together, and the trim runs even for an empty batch.
bool SqliteStore::AddTelemetry(int64_t accountId, const std::vector<TelemetryReport>& reports, int64_t keepAtMost,
                               std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    if (!m_db->Run(m_db->begin.get(), reason)) return false;
    bool done = true;
    const auto received = static_cast<int64_t>(std::time(nullptr));
    sqlite3_stmt* insert = m_db->addTelemetry.get();
    for (const TelemetryReport& report : reports) {
        // Opened afresh in each round, so the insert is reset before its next values are bound;
        // SQLite refuses to bind to a statement that has been stepped and not reset.
        Use use(insert);
        sqlite3_bind_int64(insert, 1, accountId);
        sqlite3_bind_int64(insert, 2, received);
        BindText(insert, 3, report.table);
        sqlite3_bind_int64(insert, 4, report.version);
        sqlite3_bind_int64(insert, 5, report.sequence);
        sqlite3_bind_int64(insert, 6, report.timeOffset);
        BindText(insert, 7, report.data);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            reason = "cannot add a telemetry report: " + m_db->Error();
            done = false;
            break;
        }
    }
    if (done) {
        sqlite3_stmt* trim = m_db->trimTelemetry.get();
        Use use(trim);
        // With IDs 1 to 5 and a cap of 3, OFFSET 3 from the newest lands on 2, so 1 and 2 go. With
        // a cap of 5 the inner SELECT finds nothing and no row is deleted. A cap below 0 counts as
        // 0, which empties the table.
        sqlite3_bind_int64(trim, 1, std::max<int64_t>(keepAtMost, 0));
        if (sqlite3_step(trim) != SQLITE_DONE) {
            reason = "cannot drop the oldest telemetry reports: " + m_db->Error();
            done = false;
        }
    }
    std::string ignored;
    if (!done || !m_db->Run(m_db->commit.get(), reason)) {
        m_db->Run(m_db->rollback.get(), ignored);
        return false;
    }
    return true;
}

bool SqliteStore::CountTelemetry(int64_t& count, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* statement = m_db->countTelemetry.get();
    Use use(statement);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        reason = m_db->Error();
        return false;
    }
    count = sqlite3_column_int64(statement, 0);
    return true;
}

// Replaces the metadata whole. For an unknown ID the update itself succeeds on 0 rows, so the
// count of changed rows is what tells that the account is missing.
bool SqliteStore::SetAccountMetadata(int64_t accountId, const std::string& metadata, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* update = m_db->setAccountMetadata.get();
    Use use(update);
    sqlite3_bind_int64(update, 1, accountId);
    BindBlob(update, 2, metadata);
    if (sqlite3_step(update) != SQLITE_DONE) {
        reason = "cannot set the account's metadata: " + m_db->Error();
        return false;
    }
    if (sqlite3_changes(m_db->connection) != 1) {
        reason = "no such account";
        return false;
    }
    return true;
}

// Raises the profile's version and reads the row back, so the caller gets the new number. The
// inner block ends the update's use before that read.
bool SqliteStore::SetProfileMetadata(int64_t profileId, const std::string& metadata, ProfileRow& profile,
                                     std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    {
        sqlite3_stmt* update = m_db->setProfileMetadata.get();
        Use use(update);
        sqlite3_bind_int64(update, 1, profileId);
        BindBlob(update, 2, metadata);
        if (sqlite3_step(update) != SQLITE_DONE) {
            reason = "cannot set the profile's metadata: " + m_db->Error();
            return false;
        }
        if (sqlite3_changes(m_db->connection) != 1) {
            reason = "no such profile";
            return false;
        }
    }
    return FindProfileById(profileId, profile, reason);
}

// ------------------------------------------------------ account management

bool SqliteStore::PrepareAccountStatements(std::string& reason)
{
    // Gathered on the side and moved into m_accountStatements once all are prepared. Some WHERE
    // clauses carry a rule: namePlatformAccount and dropBinding touch only a bound account and
    // setBinding only an unbound one, so breaking the rule changes no row, which RunOnOne reports
    // as a failure.
    auto made = std::make_unique<AccountStatements>();
    if (!m_db->Prepare("INSERT INTO accounts(name, salt, hash, iterations, created, email, real_name, country,"
                       " spam_allowed) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                       made->addAccountWithDetails, reason) ||
        // The e-mail address stays: the details of a new name carry none.
        !m_db->Prepare("UPDATE accounts SET name = ?2, salt = ?3, hash = ?4, iterations = ?5, real_name = ?6,"
                       " country = ?7, spam_allowed = ?8 WHERE id = ?1 AND platform_id IS NOT NULL",
                       made->namePlatformAccount, reason) ||
        !m_db->Prepare("SELECT platform_id FROM accounts WHERE id = ?1 AND platform_id IS NOT NULL", made->readBinding,
                       reason) ||
        !m_db->Prepare("UPDATE profiles SET account_id = ?2 WHERE account_id = ?1", made->moveProfiles, reason) ||
        !m_db->Prepare("UPDATE accounts SET platform_id = NULL WHERE id = ?1 AND platform_id IS NOT NULL",
                       made->dropBinding, reason) ||
        !m_db->Prepare("UPDATE accounts SET platform_id = ?2 WHERE id = ?1 AND platform_id IS NULL", made->setBinding,
                       reason) ||
        !m_db->Prepare("SELECT email, email_validated, real_name, country, spam_allowed FROM accounts WHERE id = ?1",
                       made->getDetails, reason) ||
        !m_db->Prepare("UPDATE accounts SET email = ?2, email_validated = 0 WHERE id = ?1", made->setEmail, reason) ||
        !m_db->Prepare("UPDATE accounts SET salt = ?2, hash = ?3, iterations = ?4 WHERE id = ?1", made->setPassword,
                       reason) ||
        !m_db->Prepare("DELETE FROM profiles WHERE id = ?1", made->deleteProfile, reason) ||
        !m_db->Prepare("UPDATE profiles SET alias = ?2, version = version + 1 WHERE id = ?1", made->renameProfile,
                       reason)) {
        return false;
    }
    m_accountStatements = std::move(made);
    return true;
}

// For statements that must change exactly one row. The caller binds the values first; the use
// opened here resets the statement and clears them on every way out. `what` completes the message:
// with "rename the profile" an ID that matches nothing gives "cannot rename the profile: no such
// row".
bool SqliteStore::RunOnOne(sqlite3_stmt* statement, const char* what, std::string& reason)
{
    Use use(statement);
    if (sqlite3_step(statement) != SQLITE_DONE) {
        reason = std::string("cannot ") + what + ": " + m_db->Error();
        return false;
    }
    if (sqlite3_changes(m_db->connection) != 1) {
        reason = std::string("cannot ") + what + ": no such row";
        return false;
    }
    return true;
}

// Adds the account and a profile with the same name in one transaction, so a name that is free
// among the accounts but taken as an alias leaves neither behind. `account` is set only after the
// commit; `profile` is filled before it and counts only when the result is true. The e-mail
// address starts unconfirmed by the column's default.
bool SqliteStore::AddAccountWithDetails(const std::string& name, const PasswordRecord& password,
                                        const AccountDetailsRow& details, AccountRow& account, ProfileRow& profile,
                                        std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    // PlatformName makes names such as /steam/42. Keeping the leading slash for them means that no
    // account made here can take the name a platform user's account will need.
    if (!name.empty() && name.front() == '/') {
        reason = "names beginning with '/' are kept for platform accounts";
        return false;
    }
    if (!m_db->Run(m_db->begin.get(), reason)) return false;
    sqlite3_stmt* insert = m_accountStatements->addAccountWithDetails.get();
    bool added = false;
    {
        Use use(insert);
        BindText(insert, 1, name);
        BindBlob(insert, 2, password.salt);
        BindBlob(insert, 3, password.hash);
        sqlite3_bind_int64(insert, 4, password.iterations);
        sqlite3_bind_int64(insert, 5, static_cast<int64_t>(std::time(nullptr)));
        BindText(insert, 6, details.email);
        BindText(insert, 7, details.realName);
        BindText(insert, 8, details.country);
        sqlite3_bind_int(insert, 9, details.spamAllowed ? 1 : 0);
        added = sqlite3_step(insert) == SQLITE_DONE;
        if (!added) reason = "cannot add the account: " + m_db->Error();
    }
    // Taken before InsertProfile adds a row of its own and replaces the connection's last row ID.
    // After a failed insert the value belongs to some earlier row, but then it is not used.
    const int64_t id = sqlite3_last_insert_rowid(m_db->connection);
    if (added && !InsertProfile(id, name, std::string(), profile, reason)) added = false;
    std::string ignored;
    if (!added || !m_db->Run(m_db->commit.get(), reason)) {
        m_db->Run(m_db->rollback.get(), ignored);
        return false;
    }
    account = AccountRow{};
    account.id = id;
    account.name = name;
    account.password = password;
    return true;
}

// Gives a platform account a name, a password and details. The binding stays, so the same platform
// user still reaches it, and its profile keeps its alias. An account without a binding matches no
// row and is refused; a name already in use fails on the UNIQUE column.
bool SqliteStore::NamePlatformAccount(int64_t accountId, const std::string& name, const PasswordRecord& password,
                                      const AccountDetailsRow& details, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    if (name.empty() || name.front() == '/') {
        reason = "names beginning with '/' are kept for platform accounts";
        return false;
    }
    sqlite3_stmt* update = m_accountStatements->namePlatformAccount.get();
    sqlite3_bind_int64(update, 1, accountId);
    BindText(update, 2, name);
    BindBlob(update, 3, password.salt);
    BindBlob(update, 4, password.hash);
    sqlite3_bind_int64(update, 5, password.iterations);
    BindText(update, 6, details.realName);
    BindText(update, 7, details.country);
    sqlite3_bind_int(update, 8, details.spamAllowed ? 1 : 0);
    // The bindings above have no Use around them because RunOnOne opens it. Nothing between the
    // first binding and this call may return early, or the values would stay bound.
    return RunOnOne(update, "name the platform account", reason);
}

// Hands the platform user and all the account's profiles to another account in one transaction:
// read the ID, move the profiles, unbind, bind. The old account's row itself stays. Moving the
// profiles along is what lets FindOrAddPlatformAccount find the platform profile under its new
// owner.
bool SqliteStore::MovePlatformBinding(int64_t fromAccountId, int64_t toAccountId, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    // The platform ID is read inside the write, so nothing comes between.
    if (!m_db->Run(m_db->begin.get(), reason)) return false;
    AccountStatements& statements = *m_accountStatements;
    bool done = false;
    int64_t platformId = 0;
    {
        sqlite3_stmt* read = statements.readBinding.get();
        Use use(read);
        sqlite3_bind_int64(read, 1, fromAccountId);
        const int step = sqlite3_step(read);
        if (step == SQLITE_ROW) {
            platformId = sqlite3_column_int64(read, 0);
            done = true;
        } else {
            reason = step == SQLITE_DONE ? "the account is not bound to a platform user" : m_db->Error();
        }
    }
    if (done) {
        sqlite3_stmt* moveProfiles = statements.moveProfiles.get();
        Use use(moveProfiles);
        sqlite3_bind_int64(moveProfiles, 1, fromAccountId);
        sqlite3_bind_int64(moveProfiles, 2, toAccountId);
        // An account without profiles is accepted: rows are not counted here, unlike in the two
        // steps below.
        done = sqlite3_step(moveProfiles) == SQLITE_DONE;
        if (!done) reason = "cannot move the profiles: " + m_db->Error();
    }
    if (done) {
        // Unbinding comes first because accounts_by_platform is a unique index: two accounts may
        // not hold the same ID even for a moment.
        sqlite3_bind_int64(statements.dropBinding.get(), 1, fromAccountId);
        done = RunOnOne(statements.dropBinding.get(), "unbind the platform account", reason);
    }
    if (done) {
        sqlite3_bind_int64(statements.setBinding.get(), 1, toAccountId);
        sqlite3_bind_int64(statements.setBinding.get(), 2, platformId);
        // A target that is already bound matches no row, and the rollback then gives the profiles
        // and the binding back to the old account.
        done = RunOnOne(statements.setBinding.get(), "bind the account", reason);
    }
    std::string ignored;
    if (!done || !m_db->Run(m_db->commit.get(), reason)) {
        m_db->Run(m_db->rollback.get(), ignored);
        return false;
    }
    return true;
}

// A missing account gets a reason here, unlike in FindAccount, so the caller cannot tell it from a
// fault by an empty reason.
bool SqliteStore::GetAccountDetails(int64_t accountId, AccountDetailsRow& details, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* select = m_accountStatements->getDetails.get();
    Use use(select);
    sqlite3_bind_int64(select, 1, accountId);
    const int step = sqlite3_step(select);
    if (step != SQLITE_ROW) {
        reason = step == SQLITE_DONE ? "no such account" : m_db->Error();
        return false;
    }
    details.email = ColumnText(select, 0);
    details.emailValidated = sqlite3_column_int(select, 1) != 0;
    details.realName = ColumnText(select, 2);
    details.country = ColumnText(select, 3);
    details.spamAllowed = sqlite3_column_int(select, 4) != 0;
    return true;
}

// The statement also sets email_validated to 0, so a new address counts as unconfirmed even if the
// old one had been confirmed.
bool SqliteStore::SetAccountEmail(int64_t accountId, const std::string& email, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* update = m_accountStatements->setEmail.get();
    sqlite3_bind_int64(update, 1, accountId);
    BindText(update, 2, email);
    return RunOnOne(update, "set the e-mail address", reason);
}

// Salt, hash and iteration count belong together, so one update changes all three. It works on a
// platform account as well, which keeps its binding.
bool SqliteStore::SetAccountPassword(int64_t accountId, const PasswordRecord& password, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* update = m_accountStatements->setPassword.get();
    sqlite3_bind_int64(update, 1, accountId);
    BindBlob(update, 2, password.salt);
    BindBlob(update, 3, password.hash);
    sqlite3_bind_int64(update, 4, password.iterations);
    return RunOnOne(update, "set the password", reason);
}

// The foreign keys delete what hangs on the profile: its statistics, grants, items, relationships,
// messages and the other rows declared with ON DELETE CASCADE. match_reports and report_lines hold
// profile IDs without such a key, so those rows stay. SQLite's count of changes leaves cascaded
// rows out, so RunOnOne still sees 1.
bool SqliteStore::DeleteProfile(int64_t profileId, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    ForgetRanks(); // its statistics go with it
    sqlite3_stmt* remove = m_accountStatements->deleteProfile.get();
    sqlite3_bind_int64(remove, 1, profileId);
    return RunOnOne(remove, "delete the profile", reason);
}

// Raises the version and reads the row back. An alias held by another profile fails on the UNIQUE
// column; writing the profile's own alias again, or with other capitals, is accepted and still
// raises the version.
bool SqliteStore::RenameProfile(int64_t profileId, const std::string& alias, ProfileRow& profile, std::string& reason)
{
    reason.clear();
    if (!m_db) {
        reason = "the store is not open";
        return false;
    }
    sqlite3_stmt* update = m_accountStatements->renameProfile.get();
    sqlite3_bind_int64(update, 1, profileId);
    BindText(update, 2, alias);
    return RunOnOne(update, "rename the profile", reason) && FindProfileById(profileId, profile, reason);
}

// The name a platform user's account gets when it is first made, and the alias by which
// FindOrAddPlatformAccount finds the profile later: 42 gives /steam/42. With another form, the
// profiles already stored under this one would no longer be found.
std::string PlatformName(uint64_t platformId)
{
    return "/steam/" + std::to_string(platformId);
}

} // namespace OnlineService
