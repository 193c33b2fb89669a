/*
 * Holds answers back in a queue, each tagged with the commit count at its making, until a flush
 * covering that count has ended. Hold starts a flush when none runs, FlushOnRequest does it on the
 * gate's thread, and the posted OnFlushed releases what it covered and starts the next one for
 * what is left. The queue, m_durable and m_failed have no lock and belong to the server's thread;
 * the request fields cross threads under m_mutex.
 */
#include "tools/OnlineService/CommitGate.h"

#include <utility>

namespace OnlineService {

CommitGate::CommitGate(CommitFlusher& flusher, Post post, std::function<void(const std::string&)> log)
    : m_flusher(flusher), m_post(std::move(post)), m_log(std::move(log)), m_durable(flusher.CommitsMade())
{
    // Started last, when the members the thread uses are already built.
    m_thread = std::thread([this] { FlushOnRequest(); });
}

CommitGate::~CommitGate()
{
    {
        // A flush under way is waited for by the join; one requested but not begun is skipped.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CommitGate::Hold(Release release)
{
    const uint64_t made = m_flusher.CommitsMade();
    // With m_durable 5, an answer made at 5 goes now and one made at 7 waits.
    if (made <= m_durable) {
        release(true);
        return;
    }
    if (m_failed) {
        release(false);
        return;
    }
    m_waiting.push_back({made, std::move(release)});
    if (!m_flushing) StartFlush();
}

void CommitGate::Abandon()
{
    std::deque<Waiter> waiting;
    // Emptied first, so that a release calling Hold cannot change the deque being walked.
    waiting.swap(m_waiting);
    for (Waiter& waiter : waiting) waiter.release(false);
}

void CommitGate::StartFlush()
{
    m_flushing = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requested = true;
        m_requestedCommits = m_flusher.CommitsMade();
    }
    m_wake.notify_one();
}

void CommitGate::FlushOnRequest()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping) return;
        m_requested = false;
        const uint64_t covered = m_requestedCommits;
        // Unlocked during the disk write, or StartFlush would block the server's thread on it.
        lock.unlock();
        std::string reason;
        const bool flushed = m_flusher.FlushCommits(reason);
        m_post([this, covered, flushed, reason] { OnFlushed(covered, flushed, reason); });
        lock.lock();
    }
}

void CommitGate::OnFlushed(uint64_t covered, bool flushed, const std::string& reason)
{
    m_flushing = false;
    if (flushed) {
        if (covered > m_durable) m_durable = covered;
    } else {
        // Every call that waits is refused. What was committed so far is
        // written off: the store takes no more writes, and reads and polls
        // are answered again.
        m_failed = true;
        m_log(reason + ": the calls it held are refused, and writes from now on");
        m_flusher.RefuseWritesAfterFailedFlush();
        m_durable = m_flusher.CommitsMade();
        covered = m_durable;
    }
    // What the flush covered goes (answers released may hold more).
    std::deque<Waiter> released;
    // With covered 7 and waiters at 5, 7 and 9, the first two go and 9 gets the next flush.
    while (!m_waiting.empty() && m_waiting.front().commits <= covered) {
        released.push_back(std::move(m_waiting.front()));
        m_waiting.pop_front();
    }
    for (Waiter& waiter : released) waiter.release(flushed);
    if (!m_waiting.empty() && !m_flushing && !m_failed) StartFlush();
}

} // namespace OnlineService
