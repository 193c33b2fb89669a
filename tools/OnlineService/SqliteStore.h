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
// Version 4 adds the account owner's details (accounts.email, ...).
// Version 5 adds the statistics (SqliteStore_Stats.cpp):
//   matches(id, started, first_report, counted), match_players(match_id,
//   profile_id), match_reports(match_id, reporter_id, received, map,
//   seconds, match_type, definitions, records), report_lines(match_id,
//   reporter_id, profile_id, race, team, outcome, score),
//   profile_stats(profile_id, match_type, wins, losses, drawn, games,
//   rating), achievement_grants(profile_id, achievement_id, grant_time)
// Version 6 adds the items (SqliteStore_Items.cpp):
//   item_locations(profile_id, location_id, kind, version, capacity,
//   locked), item_instances(id, owner_id, definition_id, version,
//   location_id, granted)
// Version 7 adds item_instances.charges.
// Version 9 adds offline_messages(id, recipient_id, sender_id, subject,
//   body, sent) (SqliteStore_Chat.cpp).
// Version 13 replaces the statistics' index by rating with one that also
//   holds the games (profile_stats_ranked), from which a place is counted.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/OnlineService/OnlineStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace OnlineService {

class SqliteStore final : public OnlineStore {
public:
    static constexpr int kSchemaVersion = 13;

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
    // Statistics (SqliteStore_Stats.cpp).
    bool AddMatch(const MatchRow& match, std::string& reason) override;
    bool FindMatch(uint64_t matchId, MatchRow& match, std::string& reason) override;
    bool AddMatchReport(const MatchReportRow& report, std::string& reason) override;
    bool ListMatchReports(uint64_t matchId, std::vector<MatchReportRow>& reports, std::string& reason) override;
    bool ListUncountedMatches(std::vector<MatchRow>& matches, std::string& reason) override;
    bool CountMatch(uint64_t matchId, const std::vector<StatsRow>& rows, std::string& reason) override;
    bool FindStats(int64_t profileId, std::vector<StatsRow>& rows, std::string& reason) override;
    bool ListLeaderboard(int32_t matchType, size_t limit, std::vector<StatsRow>& rows, std::string& reason) override;
    bool RankOf(const StatsRow& row, int64_t& rank, std::string& reason) override;
    bool GrantAchievement(int64_t profileId, int32_t achievementId, int64_t time, int64_t& grantTime,
                          std::string& reason) override;
    bool ListGrants(int64_t profileId, std::vector<GrantRow>& grants, std::string& reason) override;
    // Items (SqliteStore_Items.cpp).
    bool ListItems(int64_t profileId, std::vector<ItemRow>& items, std::vector<ItemLocationRow>& locations,
                   std::string& reason) override;
    bool AddItem(int64_t profileId, int32_t definitionId, int32_t locationId,
                 const std::vector<ItemLocationRow>& locations, int64_t time, ItemRow& item,
                 std::string& reason) override;
    bool MoveItems(int64_t profileId, const std::vector<ItemMove>& moves, std::vector<ItemMoveOutcome>& outcomes,
                   std::vector<ItemRow>& changed, std::string& reason) override;
    bool EditItems(int64_t profileId, const std::function<bool(ItemEdit&)>& edit, std::string& reason) override;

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
    // Relationships (SqliteStore_Relationships.cpp).
    bool FindRelationship(int64_t ownerId, int64_t otherId, int32_t& type, std::string& reason) override;
    bool SetRelationship(int64_t ownerId, int64_t otherId, int32_t type, std::string& reason) override;
    bool ListRelationships(int64_t ownerId, std::vector<RelationshipRow>& rows, std::string& reason) override;
    // Offline messages (SqliteStore_Chat.cpp).
    bool AddOfflineMessage(OfflineMessageRow& message, std::string& reason) override;
    bool ListOfflineMessages(int64_t recipientId, std::vector<OfflineMessageRow>& rows, std::string& reason) override;
    bool DeleteOfflineMessage(int64_t recipientId, int64_t messageId, std::string& reason) override;
    bool CountOfflineMessages(int64_t recipientId, int64_t& count, std::string& reason) override;
    // Clans (SqliteStore_Clans.cpp).
    bool CreateClan(ClanRow& clan, int64_t founderId, bool& taken, std::string& reason) override;
    bool FindClan(int64_t clanId, ClanRow& clan, std::string& reason) override;
    bool FindClanOfProfile(int64_t profileId, int64_t& clanId, int32_t& rank, std::string& reason) override;
    bool ListClanMembers(int64_t clanId, std::vector<ClanMemberRow>& members, std::string& reason) override;
    bool SetClanMember(int64_t clanId, int64_t profileId, int32_t rank, std::string& reason) override;
    bool RemoveClanMember(int64_t clanId, int64_t profileId, std::string& reason) override;
    bool DeleteClan(int64_t clanId, std::string& reason) override;
    bool SetClanOffer(const ClanOfferRow& offer, std::string& reason) override;
    bool RemoveClanOffer(int64_t clanId, int64_t recipientId, std::string& reason) override;
    bool ListClanOffers(int64_t recipientId, std::vector<ClanOfferRow>& offers, std::string& reason) override;
    // Single-player matches (SqliteStore_SinglePlayer.cpp).
    bool FindSinglePlayerMatch(const std::string& key, SinglePlayerMatchRow& row, bool& found,
                               std::string& reason) override;
    bool SaveSinglePlayerMatch(const SinglePlayerMatchRow& row, bool created, size_t maxPerOwner, size_t maxTotal,
                               std::string& reason) override;
    // Log-on tokens (SqliteStore_LoginTokens.cpp).
    bool AddLoginToken(int64_t accountId, const std::string& tokenHash, int64_t created, std::string& reason) override;
    bool FindLoginToken(const std::string& tokenHash, int64_t& accountId, std::string& reason) override;
    bool RemoveLoginToken(int64_t accountId, const std::string& tokenHash, bool& removed, std::string& reason) override;
    // Name suggestions (SqliteStore_NameSuggestions.cpp).
    bool FindFreeNames(const std::vector<std::string>& candidates, size_t limit, std::vector<std::string>& free,
                       std::string& reason) override;
    // Limits (SqliteStore_Limits.cpp): the file grows to about `bytes` at
    // most (never below its size now), past which a write fails as on a
    // full disk; and a store that refuses every write, as a file that
    // cannot be written does, while it still answers reads.
    bool LimitFileBytes(int64_t bytes, std::string& reason);
    bool RefuseWrites(bool refuse, std::string& reason);
    // Group commit (SqliteStore_Flush.cpp): from this call until Close, a
    // commit is written to the log at once but reaches the disk only with
    // the next FlushCommits of GroupCommit(), which the server runs on a
    // thread of its own; a thread of the store's own copies the log into
    // the file now and then, so that the writers never wait on the disk.
    // False, with nothing changed (each commit flushed as it is made), for
    // a store in memory or a log that cannot be opened.
    bool StartGroupCommit(std::string& reason);
    CommitFlusher* GroupCommit() override;

private:
    // The open connection, or null.
    sqlite3* Connection() const;
    // Within an open store and, for AddAccount, its transaction.
    bool InsertProfile(int64_t accountId, const std::string& alias, const std::string& displayName, ProfileRow& profile,
                       std::string& reason);

    struct Database; // the connection and its prepared statements (SQLite)
    std::unique_ptr<Database> m_db;
    // The statistics' statements, prepared once the connection is open;
    // gone before the connection closes. The items' statements, likewise.
    // Each part's statements are whole only in that part's own file, which
    // also deletes them (so no other file needs their definition).
    struct StatsStatements;
    struct ItemStatements;
    struct GroupCommitState;
    struct PartDeleter {
        void operator()(StatsStatements* statements) const;
        void operator()(ItemStatements* statements) const;
        void operator()(GroupCommitState* state) const;
    };
    bool PrepareStats(sqlite3* connection, std::string& reason);
    // The places kept for RankOf go (the statistics changed).
    void ForgetRanks();
    std::unique_ptr<StatsStatements, PartDeleter> m_stats;
    bool PrepareItems(sqlite3* connection, std::string& reason);
    std::unique_ptr<ItemStatements, PartDeleter> m_items;
    int m_version = 0;
    // While group commit runs: the log's flushing and copying (stopped
    // first when the store closes).
    std::unique_ptr<GroupCommitState, PartDeleter> m_groupCommit;

    // Account management's statements, after the connection they belong to
    // (they go first).
    struct AccountStatements;
    std::unique_ptr<AccountStatements> m_accountStatements;
    bool PrepareAccountStatements(std::string& reason);
    // Runs a statement that must change exactly one row.
    bool RunOnOne(sqlite3_stmt* statement, const char* what, std::string& reason);
};

} // namespace OnlineService
