// SqliteStore's offline messages. Each statement is prepared for its call
// with bound parameters only.
#include <sqlite3.h>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

// Keeps messages as rows of offline_messages, keyed by their recipient. Adding a message hands its
// new ID back through the row passed in, and that ID together with the recipient is what a later
// deletion names. Listing and counting leave the rows in place, so a message stays until it is
// deleted. The methods share only the store's connection, and each clears `reason` before it
// starts.
bool SqliteStore::AddOfflineMessage(OfflineMessageRow& message, std::string& reason)
{
    reason.clear();
    PreparedStatement statement;
    if (!PrepareStatement(Connection(),
                          "INSERT INTO offline_messages(recipient_id, sender_id, subject, body, sent)"
                          " VALUES(?1, ?2, ?3, ?4, ?5)",
                          statement, reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, message.recipientId);
    sqlite3_bind_int64(statement.get(), 2, message.senderId);
    // The length is passed explicitly, so a zero byte within the text doesn't cut it short;
    // SQLITE_TRANSIENT has SQLite take its own copy.
    sqlite3_bind_text(statement.get(), 3, message.subject.data(), static_cast<int>(message.subject.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(statement.get(), 4, message.body.data(), static_cast<int>(message.body.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement.get(), 5, message.time);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        reason = StoreErrorText(Connection());
        return false;
    }
    // The connection remembers only its latest insert, so this is read before anything else
    // inserts on it. After a failure the caller's ID is left as it was.
    message.id = sqlite3_last_insert_rowid(Connection());
    return true;
}

// Oldest ID first. True with no rows means that nothing waits for this recipient.
bool SqliteStore::ListOfflineMessages(int64_t recipientId, std::vector<OfflineMessageRow>& rows, std::string& reason)
{
    reason.clear();
    rows.clear();
    PreparedStatement statement;
    if (!PrepareStatement(Connection(),
                          "SELECT id, sender_id, subject, body, sent FROM offline_messages WHERE recipient_id = ?1"
                          " ORDER BY id",
                          statement, reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, recipientId);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        OfflineMessageRow row;
        row.id = sqlite3_column_int64(statement.get(), 0);
        row.recipientId = recipientId;
        row.senderId = sqlite3_column_int64(statement.get(), 1);
        row.subject = StatementColumnText(statement.get(), 2);
        row.body = StatementColumnText(statement.get(), 3);
        row.time = sqlite3_column_int64(statement.get(), 4);
        rows.push_back(std::move(row));
    }
    // The loop also ends on an error, and only SQLITE_DONE proves the list complete; otherwise the
    // rows read so far are dropped.
    if (step == SQLITE_DONE) return true;
    reason = StoreErrorText(Connection());
    rows.clear();
    return false;
}

// The recipient is part of the condition, so an ID that belongs to another recipient's message
// deletes nothing.
bool SqliteStore::DeleteOfflineMessage(int64_t recipientId, int64_t messageId, std::string& reason)
{
    reason.clear();
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "DELETE FROM offline_messages WHERE id = ?1 AND recipient_id = ?2", statement,
                          reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, messageId);
    sqlite3_bind_int64(statement.get(), 2, recipientId);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        reason = StoreErrorText(Connection());
        return false;
    }
    // A DELETE that matches no row still ends in SQLITE_DONE. The count of changed rows tells the
    // two apart: false with an empty `reason` here means no such message.
    return sqlite3_changes(Connection()) == 1;
}

bool SqliteStore::CountOfflineMessages(int64_t recipientId, int64_t& count, std::string& reason)
{
    reason.clear();
    count = 0;
    PreparedStatement statement;
    if (!PrepareStatement(Connection(), "SELECT COUNT(*) FROM offline_messages WHERE recipient_id = ?1", statement,
                          reason)) {
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, recipientId);
    // COUNT(*) yields one row even when nothing matches (the count is then 0), so anything but
    // SQLITE_ROW is a failure.
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        reason = StoreErrorText(Connection());
        return false;
    }
    count = sqlite3_column_int64(statement.get(), 0);
    return true;
}

} // namespace OnlineService
