// Group commit for the SQLite store. The store's connection commits with
// synchronous=NORMAL: a commit's pages go to the write-ahead log with one
// write and no flush, so the next call is served at once. The server then
// makes the log durable with one fdatasync for every commit made since the
// flush before (FlushCommits, on the server's flushing thread), and only
// then sends their answers. The copying of the log into the file
// (a checkpoint, which flushes both) runs on a thread of the store's own
// over a second connection, and the log's automatic checkpoint, which would
// run it inside a caller's commit, is off.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "tools/OnlineService/SqliteStatement.h"
#include "tools/OnlineService/SqliteStore.h"

namespace OnlineService {

namespace {

// The log is copied into the file once it holds this many pages (SQLite's
// own automatic point), looked at this often.
constexpr int kFlushCheckpointPages = 1000;
constexpr std::chrono::milliseconds kFlushCheckpointPeriod{250};

} // namespace

struct SqliteStore::GroupCommitState final : CommitFlusher {
    sqlite3* writer = nullptr; // the store's connection (its thread)
    int logFile = -1;          // the write-ahead log, for fdatasync
    sqlite3* copier = nullptr; // the checkpoints' own connection (its thread)
    std::atomic<uint64_t> commits{0};
    std::atomic<int> logPages{0};
    std::mutex flushing; // FlushCommits one at a time
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread checkpoints;

    uint64_t CommitsMade() const override { return commits.load(std::memory_order_acquire); }

    bool FlushCommits(std::string& reason) override
    {
        std::lock_guard<std::mutex> lock(flushing);
        if (::fdatasync(logFile) == 0) return true;
        reason = std::string("the store's log cannot be flushed to disk: ") + std::strerror(errno);
        return false;
    }

    void RefuseWritesAfterFailedFlush() override
    {
        sqlite3_exec(writer, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
    }

    // Each commit of the store's connection, once its pages are in the log.
    static int OnCommit(void* self, sqlite3*, const char*, int pages)
    {
        auto& state = *static_cast<GroupCommitState*>(self);
        state.logPages.store(pages, std::memory_order_relaxed);
        state.commits.fetch_add(1, std::memory_order_release);
        return SQLITE_OK;
    }

    void CopyLogNowAndThen()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            wake.wait_for(lock, kFlushCheckpointPeriod);
            if (stopping || logPages.load(std::memory_order_relaxed) < kFlushCheckpointPages) continue;
            lock.unlock();
            // Passive: copies what no reader still needs, never waits for
            // the writer nor holds it up; the log starts again from its
            // beginning at a later commit once all of it was copied.
            sqlite3_wal_checkpoint_v2(copier, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }

    ~GroupCommitState() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (checkpoints.joinable()) checkpoints.join();
        if (copier != nullptr) sqlite3_close(copier);
        if (logFile >= 0) ::close(logFile);
        if (writer != nullptr) {
            // Back to a flush in every commit, and the automatic checkpoint.
            sqlite3_wal_hook(writer, nullptr, nullptr);
            sqlite3_wal_autocheckpoint(writer, kFlushCheckpointPages);
            sqlite3_exec(writer, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        }
    }
};

void SqliteStore::PartDeleter::operator()(GroupCommitState* state) const
{
    delete state;
}

bool SqliteStore::StartGroupCommit(std::string& reason)
{
    if (m_groupCommit) return true;
    sqlite3* connection = Connection();
    if (connection == nullptr) {
        reason = "the store is not open";
        return false;
    }
    const char* file = sqlite3_db_filename(connection, "main");
    if (file == nullptr || *file == '\0') {
        reason = "a store in memory has no log to flush";
        return false;
    }
    std::unique_ptr<GroupCommitState, PartDeleter> state(new GroupCommitState);
    // The log exists while the store is open in WAL mode.
    const char* log = sqlite3_filename_wal(file);
    state->logFile = log != nullptr ? ::open(log, O_RDONLY | O_CLOEXEC) : -1;
    if (state->logFile < 0) {
        reason = std::string("cannot open the store's log: ") + std::strerror(errno);
        return false;
    }
    if (sqlite3_open_v2(file, &state->copier, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        reason = "cannot open the store for its checkpoints: " +
                 (state->copier != nullptr ? StoreErrorText(state->copier) : std::string("out of memory"));
        return false;
    }
    // The copier flushes the log before it copies and the file after.
    sqlite3_busy_timeout(state->copier, 0);
    if (sqlite3_exec(state->copier, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(connection, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        reason = "cannot set the store up for group commit: " + StoreErrorText(connection);
        return false;
    }
    state->writer = connection;
    sqlite3_wal_hook(connection, &GroupCommitState::OnCommit, state.get());
    GroupCommitState* running = state.get();
    state->checkpoints = std::thread([running] { running->CopyLogNowAndThen(); });
    m_groupCommit = std::move(state);
    return true;
}

CommitFlusher* SqliteStore::GroupCommit()
{
    return m_groupCommit.get();
}

} // namespace OnlineService
