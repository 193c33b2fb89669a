// SqliteStore's items: each profile's locations and item instances (schema
// version 6). Every statement is prepared once with bound parameters.
#include <sqlite3.h>

#include <algorithm>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

namespace itemstore {

using Statement = PreparedStatement;
using Using = StatementUse;

// The first item's ID: above 32 bits, so that an ID cut short anywhere
// shows at once.
constexpr int64_t kFirstItemId = (int64_t(1) << 32) + 1;

// The order of these columns fixes the indexes 0 to 6 that ReadItem uses, so a column is added or
// moved in both places together. As a literal it is pasted into the SELECT texts when compiled.
#define ITEM_COLUMNS "id, owner_id, definition_id, version, location_id, granted, charges"

// Needs a statement whose last step gave SQLITE_ROW. The values are copied out, so the returned
// item stays valid after the statement is reset or used again.
ItemRow ReadItem(sqlite3_stmt* statement)
{
    ItemRow item;
    item.id = sqlite3_column_int64(statement, 0);
    item.ownerId = sqlite3_column_int64(statement, 1);
    item.definitionId = sqlite3_column_int(statement, 2);
    item.version = sqlite3_column_int64(statement, 3);
    item.locationId = sqlite3_column_int(statement, 4);
    item.granted = sqlite3_column_int64(statement, 5);
    item.charges = sqlite3_column_int64(statement, 6);
    return item;
}

} // namespace itemstore

// The prepared statements for items, kept together with the connection they belong to. The
// connection is only borrowed: nothing here opens or closes it.
struct SqliteStore::ItemStatements {
    sqlite3* connection = nullptr;
    itemstore::Statement listItems, listLocations, addLocation, findLocation, countIn, addItem, findItem, findPlace,
        placeItem, setCharges, removeItem, addCharged, findLocationRow;

    // Gives the text of the connection's latest failure, so it has to be read before another call,
    // a ROLLBACK for example, replaces it.
    std::string Error() const { return StoreErrorText(connection); }
    // For SQL that has no parameters and whose rows nobody needs, such as BEGIN and COMMIT. The
    // reason is written on failure only.
    bool Exec(const char* sql, std::string& reason) const
    {
        if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        reason = Error();
        return false;
    }
    // The result is ignored on purpose of the callers' flow: they are already reporting a failure
    // or a refusal, and SQLite may have ended the transaction itself, in which case ROLLBACK just
    // returns an error.
    void Rollback() const { sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr); }
};

// Deleting needs the complete type, and ItemStatements is complete only after its definition
// above, so the deleter's body stands here.
void SqliteStore::PartDeleter::operator()(ItemStatements* statements) const
{
    delete statements;
}

// Builds the whole set in a local object and hands it to m_items only when every statement is
// prepared. On a failure m_items stays as it was. SQLite checks table and column names while
// preparing, so the tables must exist before this runs.
bool SqliteStore::PrepareItems(sqlite3* connection, std::string& reason)
{
    auto items = std::make_unique<ItemStatements>();
    items->connection = connection;
    // The two item INSERTs choose the new ID in SQL: one above the highest stored ID of all
    // owners, but at least ?5. With an empty table MAX(id) is null, COALESCE makes it 0, and
    // max(1, 4294967297) gives 4294967297; the next item gets 4294967298. An aggregate without
    // GROUP BY yields one row even from an empty table, so the insertion works for the first item
    // too.
    const std::pair<itemstore::Statement*, const char*> statements[] = {
        {&items->listItems, "SELECT " ITEM_COLUMNS " FROM item_instances WHERE owner_id = ?1 ORDER BY id"},
        {&items->listLocations, "SELECT location_id, kind, version, capacity, locked FROM item_locations"
                                " WHERE profile_id = ?1 ORDER BY location_id"},
        {&items->addLocation, "INSERT OR IGNORE INTO item_locations(profile_id, location_id, kind, version, capacity)"
                              " VALUES(?1, ?2, ?3, ?4, ?5)"},
        {&items->findLocation, "SELECT capacity FROM item_locations WHERE profile_id = ?1 AND location_id = ?2"},
        {&items->countIn, "SELECT COUNT(*) FROM item_instances WHERE owner_id = ?1 AND location_id = ?2"},
        {&items->addItem, "INSERT INTO item_instances(id, owner_id, definition_id, version, location_id, granted)"
                          " SELECT max(COALESCE(MAX(id), 0) + 1, ?5), ?1, ?2, 1, ?3, ?4 FROM item_instances"},
        {&items->findItem, "SELECT " ITEM_COLUMNS " FROM item_instances WHERE id = ?1"},
        {&items->findPlace, "SELECT capacity, locked FROM item_locations WHERE profile_id = ?1 AND location_id = ?2"},
        {&items->placeItem, "UPDATE item_instances SET location_id = ?2, version = version + 1 WHERE id = ?1"},
        {&items->setCharges, "UPDATE item_instances SET charges = ?2, version = version + 1 WHERE id = ?1"},
        {&items->removeItem, "DELETE FROM item_instances WHERE id = ?1"},
        {&items->addCharged,
         "INSERT INTO item_instances(id, owner_id, definition_id, version, location_id, granted, charges)"
         " SELECT max(COALESCE(MAX(id), 0) + 1, ?5), ?1, ?2, 1, ?3, ?4, ?6 FROM item_instances"},
        {&items->findLocationRow, "SELECT location_id, kind, version, capacity, locked FROM item_locations"
                                  " WHERE profile_id = ?1 AND location_id = ?2"},
    };
    for (const auto& [statement, sql] : statements) {
        sqlite3_stmt* made = nullptr;
        // The length -1 lets SQLite read up to the terminating null. SQLITE_PREPARE_PERSISTENT
        // tells it that the statement will be kept and used many times.
        if (sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) != SQLITE_OK) {
            reason = "cannot prepare a statement: " + items->Error();
            return false;
        }
        statement->reset(made);
    }
    // The local pointer gives up the set before m_items takes it, so the set has one owner
    // throughout. A set held from an earlier call is deleted here.
    m_items.reset(items.release());
    return true;
}

// Expands to several statements in the calling method: it clears that method's reason, returns
// false from it when PrepareItems has not succeeded, and declares db for the rest of the body. It
// therefore can't be wrapped in a block, and it needs a parameter named reason and a bool result.
#define ITEMS_OPEN_OR_FAIL                \
    reason.clear();                       \
    if (!m_items) {                       \
        reason = "the store is not open"; \
        return false;                     \
    }                                     \
    ItemStatements& db = *m_items

// Collects both lists in local vectors and hands them over only when both queries have run to
// their end, so a failure leaves the caller's lists untouched. A profile without rows gives two
// empty lists and true.
bool SqliteStore::ListItems(int64_t profileId, std::vector<ItemRow>& items, std::vector<ItemLocationRow>& locations,
                            std::string& reason)
{
    ITEMS_OPEN_OR_FAIL;
    std::vector<ItemRow> foundItems;
    std::vector<ItemLocationRow> foundLocations;
    {
        // The inner block ends this use of the statement before the second query begins.
        itemstore::Using use(db.listItems);
        sqlite3_bind_int64(use.get(), 1, profileId);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(use.get())) == SQLITE_ROW) foundItems.push_back(itemstore::ReadItem(use.get()));
        // The loop stops at the end of the rows or at an error. Only SQLITE_DONE shows that the
        // list is whole.
        if (step != SQLITE_DONE) {
            reason = db.Error();
            return false;
        }
    }
    itemstore::Using use(db.listLocations);
    sqlite3_bind_int64(use.get(), 1, profileId);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(use.get())) == SQLITE_ROW) {
        ItemLocationRow location;
        location.locationId = sqlite3_column_int(use.get(), 0);
        location.kind = sqlite3_column_int(use.get(), 1);
        location.version = sqlite3_column_int64(use.get(), 2);
        location.capacity = sqlite3_column_int(use.get(), 3);
        location.locked = sqlite3_column_int(use.get(), 4) != 0;
        foundLocations.push_back(location);
    }
    if (step != SQLITE_DONE) {
        reason = db.Error();
        return false;
    }
    items = std::move(foundItems);
    locations = std::move(foundLocations);
    return true;
}

// Adds the given locations where they are missing, checks the room in locationId, inserts the item
// and reads it back, all in one transaction. False with an empty reason means that the location is
// full or absent; false with a text means that the database failed. The item is written only after
// the commit.
bool SqliteStore::AddItem(int64_t profileId, int32_t definitionId, int32_t locationId,
                          const std::vector<ItemLocationRow>& locations, int64_t time, ItemRow& item,
                          std::string& reason)
{
    ITEMS_OPEN_OR_FAIL;
    // IMMEDIATE takes the write lock at once, so no other connection can add an item between the
    // count and the insertion below. When BEGIN fails there is no transaction of this method's to
    // undo, hence the plain return.
    if (!db.Exec("BEGIN IMMEDIATE", reason)) return false;
    // Everything below either commits whole or is rolled back.
    const auto fail = [&](std::string why) {
        // The text arrives by value, made before the call, so the ROLLBACK can't replace the error
        // that it reports.
        db.Rollback();
        reason = std::move(why);
        return false;
    };
    for (const ItemLocationRow& location : locations) {
        // OR IGNORE skips a row that clashes with a stored one and still ends in SQLITE_DONE. A
        // stored location thus keeps its own version, capacity and lock, whatever the caller's
        // list says.
        itemstore::Using use(db.addLocation);
        sqlite3_bind_int64(use.get(), 1, profileId);
        sqlite3_bind_int(use.get(), 2, location.locationId);
        sqlite3_bind_int(use.get(), 3, location.kind);
        sqlite3_bind_int64(use.get(), 4, location.version);
        sqlite3_bind_int(use.get(), 5, location.capacity);
        if (sqlite3_step(use.get()) != SQLITE_DONE) return fail(db.Error());
    }
    // The value -1 stands for a location that was not found. As a count is never below 0, the test
    // held >= capacity then refuses without a check of its own.
    int64_t capacity = -1;
    {
        itemstore::Using use(db.findLocation);
        sqlite3_bind_int64(use.get(), 1, profileId);
        sqlite3_bind_int(use.get(), 2, locationId);
        const int step = sqlite3_step(use.get());
        if (step == SQLITE_ROW) {
            capacity = sqlite3_column_int64(use.get(), 0);
        } else if (step != SQLITE_DONE) {
            return fail(db.Error());
        }
    }
    int64_t held = 0;
    {
        itemstore::Using use(db.countIn);
        sqlite3_bind_int64(use.get(), 1, profileId);
        sqlite3_bind_int(use.get(), 2, locationId);
        // COUNT(*) yields a row even when nothing matches, so any other result is an error and not
        // an empty location.
        if (sqlite3_step(use.get()) != SQLITE_ROW) return fail(db.Error());
        held = sqlite3_column_int64(use.get(), 0);
    }
    // With a capacity of 10, the tenth item enters while 9 are held, and the next is refused at
    // 10. The rollback also takes back any location rows inserted above.
    if (held >= capacity) return fail(std::string()); // full, or no such location
    {
        itemstore::Using use(db.addItem);
        sqlite3_bind_int64(use.get(), 1, profileId);
        sqlite3_bind_int(use.get(), 2, definitionId);
        sqlite3_bind_int(use.get(), 3, locationId);
        sqlite3_bind_int64(use.get(), 4, time);
        sqlite3_bind_int64(use.get(), 5, itemstore::kFirstItemId);
        if (sqlite3_step(use.get()) != SQLITE_DONE) return fail(db.Error());
    }
    ItemRow made;
    {
        itemstore::Using use(db.findItem);
        // The ID was chosen inside the INSERT, so it is fetched from the connection. This must
        // come before any other insertion on the same connection, which would change the value.
        sqlite3_bind_int64(use.get(), 1, sqlite3_last_insert_rowid(db.connection));
        if (sqlite3_step(use.get()) != SQLITE_ROW) return fail(db.Error());
        made = itemstore::ReadItem(use.get());
    }
    // A COMMIT that fails, for example because the database is busy, can leave the transaction
    // open; fail closes it so that the next BEGIN can work.
    if (!db.Exec("COMMIT", reason)) return fail(reason);
    item = made;
    return true;
}

// Takes the moves in their order, each seeing the effect of those before it, and gives one outcome
// per move in the same order. A refused move does not stop the rest; a database error undoes them
// all. With a location of capacity 1 that holds A, moving A out and then B in succeeds twice,
// while the reverse order gives Full for B and Moved for A.
bool SqliteStore::MoveItems(int64_t profileId, const std::vector<ItemMove>& moves,
                            std::vector<ItemMoveOutcome>& outcomes, std::vector<ItemRow>& changed, std::string& reason)
{
    ITEMS_OPEN_OR_FAIL;
    if (!db.Exec("BEGIN IMMEDIATE", reason)) return false;
    const auto fail = [&](std::string why) {
        db.Rollback();
        reason = std::move(why);
        return false;
    };
    // A location of the profile's: its capacity and lock; false when none.
    struct Place {
        int64_t capacity = 0;
        bool locked = false;
    };
    // Tells three cases apart: true for a row, false for no such location, and false with failed
    // set for a database error. Each call overwrites failed, so the caller tests it before looking
    // up the next place.
    const auto findPlace = [&](int32_t locationId, Place& place, bool& failed) {
        itemstore::Using use(db.findPlace);
        sqlite3_bind_int64(use.get(), 1, profileId);
        sqlite3_bind_int(use.get(), 2, locationId);
        const int step = sqlite3_step(use.get());
        failed = step != SQLITE_ROW && step != SQLITE_DONE;
        if (step != SQLITE_ROW) return false;
        place.capacity = sqlite3_column_int64(use.get(), 0);
        place.locked = sqlite3_column_int(use.get(), 1) != 0;
        return true;
    };
    std::vector<ItemMoveOutcome> found;
    std::vector<int64_t> moved;
    for (const ItemMove& move : moves) {
        ItemRow item;
        {
            itemstore::Using use(db.findItem);
            sqlite3_bind_int64(use.get(), 1, move.itemId);
            const int step = sqlite3_step(use.get());
            if (step == SQLITE_ROW) {
                item = itemstore::ReadItem(use.get());
            } else if (step != SQLITE_DONE) {
                return fail(db.Error());
            }
        }
        // When no row was found, item keeps its initial ID, which this test takes to be negative.
        // An unknown item and another profile's item get the same outcome.
        if (item.id < 0 || item.ownerId != profileId) {
            found.push_back(ItemMoveOutcome::NotOwned);
            continue;
        }
        Place target, source;
        bool failed = false;
        const bool hasTarget = findPlace(move.locationId, target, failed);
        if (failed) return fail(db.Error());
        // A missing row for the item's present location is no obstacle: hasSource only decides
        // whether there is a lock to respect. An item can therefore be moved out of a place that
        // has no row.
        const bool hasSource = findPlace(item.locationId, source, failed);
        if (failed) return fail(db.Error());
        if (!hasTarget) {
            found.push_back(ItemMoveOutcome::NoLocation);
            continue;
        }
        // A lock on either side stops the move. This comes before the test for an unchanged place,
        // so a move within a locked location is answered Locked and not Moved.
        if (target.locked || (hasSource && source.locked)) {
            found.push_back(ItemMoveOutcome::Locked);
            continue;
        }
        // Nothing is written here, so the version stays and the item is not reported as changed.
        // The test has to precede the count, which includes the item itself: in a location holding
        // 5 of 5, staying put would otherwise be answered Full.
        if (item.locationId == move.locationId) {
            found.push_back(ItemMoveOutcome::Moved);
            continue;
        }
        int64_t held = 0;
        {
            // Counted anew for each move within the open transaction, so items placed or taken
            // away by earlier moves are already reckoned in.
            itemstore::Using use(db.countIn);
            sqlite3_bind_int64(use.get(), 1, profileId);
            sqlite3_bind_int(use.get(), 2, move.locationId);
            if (sqlite3_step(use.get()) != SQLITE_ROW) return fail(db.Error());
            held = sqlite3_column_int64(use.get(), 0);
        }
        // A full location takes no more: one that holds its capacity is full.
        if (held >= target.capacity) {
            found.push_back(ItemMoveOutcome::Full);
            continue;
        }
        {
            itemstore::Using use(db.placeItem);
            sqlite3_bind_int64(use.get(), 1, item.id);
            sqlite3_bind_int(use.get(), 2, move.locationId);
            if (sqlite3_step(use.get()) != SQLITE_DONE) return fail(db.Error());
        }
        found.push_back(ItemMoveOutcome::Moved);
        // An item moved twice in one call is listed once, although each placing raised its version
        // by one.
        if (std::find(moved.begin(), moved.end(), item.id) == moved.end()) moved.push_back(item.id);
    }
    std::vector<ItemRow> ends;
    // Read after the last move, so each row shows the final location and version; read before the
    // COMMIT, so a failure can still undo everything.
    for (const int64_t id : moved) {
        itemstore::Using use(db.findItem);
        sqlite3_bind_int64(use.get(), 1, id);
        if (sqlite3_step(use.get()) != SQLITE_ROW) return fail(db.Error());
        ends.push_back(itemstore::ReadItem(use.get()));
    }
    if (!db.Exec("COMMIT", reason)) return fail(reason);
    // The caller's vectors change only once the moves are stored for good.
    outcomes = std::move(found);
    changed = std::move(ends);
    return true;
}

// Runs the caller's function inside one write transaction and commits only if it returns true and
// no statement failed. If it returns false, everything is undone and the reason stays empty, which
// tells a refusal from a database error. The function must work through the ItemEdit it is given:
// a store method that begins its own transaction on this connection would fail, as SQLite does not
// nest BEGIN.
bool SqliteStore::EditItems(int64_t profileId, const std::function<bool(ItemEdit&)>& edit, std::string& reason)
{
    ITEMS_OPEN_OR_FAIL;
    // The edits of this one write, on the statements prepared once.
    class SqliteItemEdit final : public ItemEdit {
    public:
        // Holds a reference to the statements and lives on the stack of EditItems, so the callback
        // must not keep it beyond its own return.
        SqliteItemEdit(ItemStatements& db, int64_t profileId) : m_db(db), m_profileId(profileId) {}

        // False covers an unknown item, another profile's item and an error; only the error sets
        // failed, which then stays set until EditItems reads it. The item is left alone in all
        // three cases.
        bool FindItem(int64_t itemId, ItemRow& item) override
        {
            itemstore::Using use(m_db.findItem);
            sqlite3_bind_int64(use.get(), 1, itemId);
            const int step = sqlite3_step(use.get());
            if (step != SQLITE_ROW) {
                failed = failed || step != SQLITE_DONE;
                return false;
            }
            const ItemRow found = itemstore::ReadItem(use.get());
            if (found.ownerId != m_profileId) return false;
            item = found;
            return true;
        }
        // The profile is part of the query, so no owner check follows. As in FindItem, a missing
        // row is a plain false and only an error sets failed.
        bool FindLocation(int32_t locationId, ItemLocationRow& location) override
        {
            itemstore::Using use(m_db.findLocationRow);
            sqlite3_bind_int64(use.get(), 1, m_profileId);
            sqlite3_bind_int(use.get(), 2, locationId);
            const int step = sqlite3_step(use.get());
            if (step != SQLITE_ROW) {
                failed = failed || step != SQLITE_DONE;
                return false;
            }
            location.locationId = sqlite3_column_int(use.get(), 0);
            location.kind = sqlite3_column_int(use.get(), 1);
            location.version = sqlite3_column_int64(use.get(), 2);
            location.capacity = sqlite3_column_int(use.get(), 3);
            location.locked = sqlite3_column_int(use.get(), 4) != 0;
            return true;
        }
        int64_t CountIn(int32_t locationId) override
        {
            itemstore::Using use(m_db.countIn);
            sqlite3_bind_int64(use.get(), 1, m_profileId);
            sqlite3_bind_int(use.get(), 2, locationId);
            if (sqlite3_step(use.get()) != SQLITE_ROW) {
                // The 0 returned next could be taken for an empty location. The flag keeps that
                // from mattering, since EditItems then rolls back whatever the callback decides.
                failed = true;
                return 0;
            }
            return sqlite3_column_int64(use.get(), 0);
        }
        // Matches by ID alone, so the callback should have confirmed the owner with FindItem
        // first. An ID without a row changes nothing and does not count as a failure.
        void SetCharges(int64_t itemId, int64_t charges) override
        {
            itemstore::Using use(m_db.setCharges);
            sqlite3_bind_int64(use.get(), 1, itemId);
            sqlite3_bind_int64(use.get(), 2, charges);
            // The left side is tested first, so after an earlier failure the statement is not run
            // at all.
            failed = failed || sqlite3_step(use.get()) != SQLITE_DONE;
        }
        // Has the same precondition as SetCharges: the owner is not tested here, and removing an
        // absent ID passes as success.
        void Remove(int64_t itemId) override
        {
            itemstore::Using use(m_db.removeItem);
            sqlite3_bind_int64(use.get(), 1, itemId);
            failed = failed || sqlite3_step(use.get()) != SQLITE_DONE;
        }
        // Makes no check of room or lock; FindLocation and CountIn are there for the callback to
        // decide that beforehand. A failure shows only in failed, with item left unwritten.
        void Add(int32_t definitionId, int32_t locationId, int64_t charges, int64_t time, ItemRow& item) override
        {
            {
                itemstore::Using use(m_db.addCharged);
                sqlite3_bind_int64(use.get(), 1, m_profileId);
                sqlite3_bind_int(use.get(), 2, definitionId);
                sqlite3_bind_int(use.get(), 3, locationId);
                sqlite3_bind_int64(use.get(), 4, time);
                sqlite3_bind_int64(use.get(), 5, itemstore::kFirstItemId);
                sqlite3_bind_int64(use.get(), 6, charges);
                if (sqlite3_step(use.get()) != SQLITE_DONE) {
                    failed = true;
                    return;
                }
            }
            // The row was inserted just now for this same profile, so not finding it is an error
            // here, unlike in a lookup made by the callback.
            if (!FindItem(sqlite3_last_insert_rowid(m_db.connection), item)) failed = true;
        }

    private:
        ItemStatements& m_db;
        int64_t m_profileId;
    };
    if (!db.Exec("BEGIN IMMEDIATE", reason)) return false;
    SqliteItemEdit editing(db, profileId);
    const bool wanted = edit(editing);
    // Tested before the callback's answer, so that a true based on a failed read or write can't be
    // committed. The error text is taken before the ROLLBACK.
    if (editing.failed) {
        reason = db.Error();
        db.Rollback();
        return false;
    }
    if (!wanted) {
        db.Rollback();
        return false;
    }
    // Exec has already stored the reason, so rolling back afterwards does not lose it.
    if (!db.Exec("COMMIT", reason)) {
        db.Rollback();
        return false;
    }
    return true;
}

} // namespace OnlineService
