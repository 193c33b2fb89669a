// SqliteStore's clans (schema version 10). Each statement is prepared for its
// call with bound parameters only.
#include <sqlite3.h>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

namespace clanstore {

// One statement that changes rows: prepared, bound by `bind`, run to its end.
template <typename Bind>
bool Change(sqlite3* connection, const char* sql, Bind&& bind, std::string& reason)
{
    reason.clear();
    PreparedStatement statement;
    if (!PrepareStatement(connection, sql, statement, reason)) return false;
    // Runs before the step and within this call, so a lambda may capture its caller's arguments by
    // reference.
    bind(statement.get());
    // Success means that the statement ran, not that it changed a row: removing a member or an
    // offer that isn't there also returns true.
    if (sqlite3_step(statement.get()) == SQLITE_DONE) return true;
    reason = StoreErrorText(connection);
    return false;
}

} // namespace clanstore

// Adds the clan and its founder in one transaction, so no clan is left without its first member.
// There are three outcomes: true with `clan.id` set; false with `taken` set and `reason` empty,
// when a unique value is already in use; false with `reason` set for other failures. It begins its
// own transaction, and SQLite doesn't nest them, so it can't be called inside another.
bool SqliteStore::CreateClan(ClanRow& clan, int64_t founderId, bool& taken, std::string& reason)
{
    reason.clear();
    taken = false;
    sqlite3* db = Connection();
    if (db == nullptr) {
        reason = "the store is not open";
        return false;
    }
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here, before
    // anything has been inserted and with nothing to roll back.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        reason = StoreErrorText(db);
        return false;
    }
    // Each failure after BEGIN must pass through this, or the connection would stay inside the
    // open transaction and the next BEGIN would fail.
    auto rollback = [&] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); };
    PreparedStatement insert;
    if (!PrepareStatement(db, "INSERT INTO clans(name, description, category) VALUES(?1, ?2, ?3)", insert, reason)) {
        rollback();
        return false;
    }
    BindStatementText(insert.get(), 1, clan.name);
    BindStatementText(insert.get(), 2, clan.description);
    sqlite3_bind_int(insert.get(), 3, clan.category);
    const int step = sqlite3_step(insert.get());
    if (step != SQLITE_DONE) {
        // The extended code singles out a UNIQUE clash from other broken constraints, such as NOT
        // NULL. It and the error text are read before the rollback, which is a call on the same
        // connection and would replace them.
        taken = sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_UNIQUE;
        if (!taken) reason = StoreErrorText(db);
        rollback();
        return false;
    }
    // Read before the member is inserted, since that insert would change the connection's last row
    // ID.
    clan.id = sqlite3_last_insert_rowid(db);
    std::string memberReason;
    // SetClanMember runs on the same connection and therefore inside this transaction. The founder
    // gets rank 0.
    if (!SetClanMember(clan.id, founderId, 0, memberReason) ||
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // An empty `memberReason` means that the member went in and COMMIT failed, so the text
        // comes from the connection, again ahead of the rollback.
        reason = memberReason.empty() ? StoreErrorText(db) : memberReason;
        rollback();
        // The ID was set above for a row that the rollback has undone, so the caller must not keep
        // it.
        clan.id = -1;
        return false;
    }
    return true;
}

// A missing clan is not a failure: the call returns true and `clan` stays a default-built ClanRow,
// so callers must look at the row as well as the result.
bool SqliteStore::FindClan(int64_t clanId, ClanRow& clan, std::string& reason)
{
    reason.clear();
    clan = ClanRow();
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "SELECT id, name, description, category FROM clans WHERE id = ?1", statement,
                          reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, clanId);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_ROW) {
        clan.id = sqlite3_column_int64(statement.get(), 0);
        clan.name = StatementColumnText(statement.get(), 1);
        clan.description = StatementColumnText(statement.get(), 2);
        clan.category = sqlite3_column_int(statement.get(), 3);
    }
    if (step == SQLITE_ROW || step == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

// True with `clanId` -1 means that the profile is in no clan. `rank` is 0 then too, the same value
// a founder has, so check `clanId` before reading it.
bool SqliteStore::FindClanOfProfile(int64_t profileId, int64_t& clanId, int32_t& rank, std::string& reason)
{
    reason.clear();
    clanId = -1;
    rank = 0;
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "SELECT clan_id, rank FROM clan_members WHERE profile_id = ?1", statement,
                          reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, profileId);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_ROW) {
        clanId = sqlite3_column_int64(statement.get(), 0);
        rank = sqlite3_column_int(statement.get(), 1);
    }
    if (step == SQLITE_ROW || step == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

// Rows come in rowid order, normally the order of joining. An unknown clan gives an empty list and
// true.
bool SqliteStore::ListClanMembers(int64_t clanId, std::vector<ClanMemberRow>& members, std::string& reason)
{
    reason.clear();
    members.clear();
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "SELECT profile_id, rank FROM clan_members WHERE clan_id = ?1 ORDER BY rowid",
                          statement, reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, clanId);
    int step = 0;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        members.push_back({sqlite3_column_int64(statement.get(), 0), sqlite3_column_int(statement.get(), 1)});
    }
    if (step == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

// Both adds a member and changes a rank. On a clash of the pair the existing row is updated in
// place and keeps its rowid, so a member keeps the same position in ListClanMembers after a new
// rank. A clash with some other constraint still fails.
bool SqliteStore::SetClanMember(int64_t clanId, int64_t profileId, int32_t rank, std::string& reason)
{
    return clanstore::Change(
        Connection(),
        "INSERT INTO clan_members(clan_id, profile_id, rank) VALUES(?1, ?2, ?3)"
        " ON CONFLICT(clan_id, profile_id) DO UPDATE SET rank = excluded.rank",
        [&](sqlite3_stmt* statement) {
            sqlite3_bind_int64(statement, 1, clanId);
            sqlite3_bind_int64(statement, 2, profileId);
            sqlite3_bind_int(statement, 3, rank);
        },
        reason);
}

bool SqliteStore::RemoveClanMember(int64_t clanId, int64_t profileId, std::string& reason)
{
    return clanstore::Change(
        Connection(), "DELETE FROM clan_members WHERE clan_id = ?1 AND profile_id = ?2",
        [&](sqlite3_stmt* statement) {
            sqlite3_bind_int64(statement, 1, clanId);
            sqlite3_bind_int64(statement, 2, profileId);
        },
        reason);
}

// The cascade works only while foreign keys are switched on for this connection; without that,
// SQLite would delete the clan's row alone.
bool SqliteStore::DeleteClan(int64_t clanId, std::string& reason)
{
    // The members and offers go with it (ON DELETE CASCADE).
    return clanstore::Change(
        Connection(), "DELETE FROM clans WHERE id = ?1",
        [&](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 1, clanId); }, reason);
}

// REPLACE deletes a row that clashes on a unique key and inserts a new one, unlike the update in
// SetClanMember. The new row normally takes the next rowid: with offers at 1, 2 and 3, replacing
// the first stores it at 4, so ListClanOffers then gives it last.
bool SqliteStore::SetClanOffer(const ClanOfferRow& offer, std::string& reason)
{
    return clanstore::Change(
        Connection(), "INSERT OR REPLACE INTO clan_offers(clan_id, recipient_id, sender_id) VALUES(?1, ?2, ?3)",
        [&](sqlite3_stmt* statement) {
            sqlite3_bind_int64(statement, 1, offer.clanId);
            sqlite3_bind_int64(statement, 2, offer.recipientId);
            sqlite3_bind_int64(statement, 3, offer.senderId);
        },
        reason);
}

bool SqliteStore::RemoveClanOffer(int64_t clanId, int64_t recipientId, std::string& reason)
{
    return clanstore::Change(
        Connection(), "DELETE FROM clan_offers WHERE clan_id = ?1 AND recipient_id = ?2",
        [&](sqlite3_stmt* statement) {
            sqlite3_bind_int64(statement, 1, clanId);
            sqlite3_bind_int64(statement, 2, recipientId);
        },
        reason);
}

// Offers come in rowid order, and an empty list with true means that there are none.
bool SqliteStore::ListClanOffers(int64_t recipientId, std::vector<ClanOfferRow>& offers, std::string& reason)
{
    reason.clear();
    offers.clear();
    PreparedStatement statement;
    if (!PrepareStatement(Connection(),
                          "SELECT clan_id, sender_id FROM clan_offers WHERE recipient_id = ?1 ORDER BY rowid",
                          statement, reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, recipientId);
    int step = 0;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        // The braces fill the row by position as clan, recipient, sender; the recipient comes from
        // the argument because the query doesn't select it. A change to the order of
        // ClanOfferRow's fields would silently swap these IDs.
        offers.push_back(
            {sqlite3_column_int64(statement.get(), 0), recipientId, sqlite3_column_int64(statement.get(), 1)});
    }
    if (step == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    return false;
}

} // namespace OnlineService
