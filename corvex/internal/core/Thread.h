#pragma once
// Corvex::Thread: a thread of the online client's own (the session
// manager's network thread, the login service's long poll). A subclass
// supplies Run, the thread body, which must end by itself once
// IsStopRequested turns true (checked at least once per pass of its loop).
//
// Stopping is cooperative: RequestStop sets the stop flag and WaitForExit
// joins the thread. A thread is never killed: a thread killed inside a
// locked region would leave that lock held, and Linux has no safe forced
// termination. A wait that outlasts its bound logs a line, so a body that
// ignores its flag is found instead of hanging silently.
//
// Owners stop their threads in this order: RequestStop, WaitForExit, then
// delete the object. The destructor does the same for a thread still
// running, but the subclass is already destroyed by then, so owners never
// rely on it.
//
// Start, WaitForExit and the destructor belong to the owner's thread; the
// stop flag and IsRunning may be read from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class Thread : public NetworkMemoryPool {
public:
    // How long WaitForExit and the destructor wait before they log that the
    // thread has not ended (they keep waiting after the line).
    static constexpr uint32_t kStopWarnMs = 5000;

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    // Starts a thread that calls Run(argument). False, and nothing changed,
    // when a thread was started already (the thread ID is not 0) or the
    // system refused a new thread.
    bool Start(void* argument);
    // Waits until the body has returned and joins the thread; at once when
    // it already ended or never started. Logs one line when the wait passes
    // kStopWarnMs and goes on waiting. False only when called from the
    // thread itself (which cannot wait for its own end).
    bool WaitForExit();
    // Waits at most `timeoutMs`; true when the thread has ended (and is
    // joined), false when it still runs after the wait.
    bool WaitForExit(uint32_t timeoutMs);

    // Sets the stop flag and ends a pause of the body (PauseUnlessStopped).
    void RequestStop();
    bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }
    // The body's rest between passes: waits `milliseconds`, or less when a
    // stop is requested meanwhile (or was already). True when the whole
    // pause passed, false once a stop is requested: a body that rests
    // between its passes ends at the stop, not up to a rest later.
    bool PauseUnlessStopped(uint32_t milliseconds);
    // True from Start until the body returns.
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    // 0 while no thread was started.
    uint32_t GetThreadID() const { return m_threadId.load(std::memory_order_acquire); }
    void* GetArgument() const { return m_argument; }

protected:
    virtual void Run(void* argument) = 0;

private:
    void Entry(uint32_t id);
    bool Join();

    std::atomic<uint32_t> m_threadId{0};
    void* m_argument = nullptr;
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_stopLock; // orders the stop flag's setting with the pauses
    std::condition_variable m_stopSignal;
    std::atomic<bool> m_running{false};
    std::mutex m_exitLock; // guards m_exited
    std::mutex m_joinLock; // one join at a time
    std::condition_variable m_exitSignal;
    bool m_exited = false;
    std::thread m_thread;
};

} // namespace Corvex
