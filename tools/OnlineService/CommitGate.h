#pragma once
// OnlineService::CommitGate: the server's side of group commit. Every
// answer goes through Release on the server's thread; one made while all
// commits are durable goes at once, any other waits until a flush that
// began after those commits has ended. One flush runs at a time, on the
// gate's own thread, and covers every commit made before it began: the
// answers that came while one flush ran go together with the next. The
// server's thread never waits on the disk.
//
// A failed flush answers every call that waits as refused (their commits
// may be lost), logs one line and makes the store refuse writes; reads and
// polls are answered again after it, and an answer that would wait for a
// later commit is refused.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/OnlineService/OnlineStore.h"

namespace OnlineService {

class CommitGate {
public:
    // Runs a task on the server's thread (the gate hands its flushes' ends
    // back through it).
    using Post = std::function<void(std::function<void()>)>;
    // Called once: true when what the answer saw is durable, false when
    // its flush failed or the gate was abandoned.
    using Release = std::function<void(bool durable)>;

    // `flusher` outlives the gate.
    CommitGate(CommitFlusher& flusher, Post post, std::function<void(const std::string&)> log);
    ~CommitGate();
    CommitGate(const CommitGate&) = delete;
    CommitGate& operator=(const CommitGate&) = delete;

    // The server's thread.
    void Hold(Release release);
    // How many answers wait (the server's thread).
    size_t Waiting() const { return m_waiting.size(); }
    // Answers every waiting call as not durable (the server stops).
    void Abandon();

private:
    struct Waiter {
        uint64_t commits = 0; // made when its answer was
        Release release;
    };
    void StartFlush();
    void OnFlushed(uint64_t covered, bool flushed, const std::string& reason);
    void FlushOnRequest();

    CommitFlusher& m_flusher;
    Post m_post;
    std::function<void(const std::string&)> m_log;
    // The server's thread.
    std::deque<Waiter> m_waiting; // in the order of their commits
    uint64_t m_durable = 0;
    bool m_flushing = false;
    bool m_failed = false;
    // Shared with the flushing thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    uint64_t m_requestedCommits = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace OnlineService
