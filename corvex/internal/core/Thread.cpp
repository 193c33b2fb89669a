/*
 * Runs a subclass's body on one std::thread and ends it cooperatively. Start publishes the state
 * and launches Entry, which calls Run and then signals the exit. Stopping uses one lock and signal
 * to wake a resting body, and waiting for the exit uses another pair before the join.
 */
#include "corvex/internal/core/Thread.h"

#include <chrono>
#include <system_error>

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/ThreadIdentity.h"

namespace Corvex {

Thread::~Thread()
{
    if (m_thread.joinable()) {
        RequestStop();
        if (!WaitForExit(kStopWarnMs)) {
            NetworkLog("Thread::~Thread - thread %u did not stop within %u ms, waiting for it", GetThreadID(),
                       kStopWarnMs);
            Join();
        }
    }
    m_threadId.store(0, std::memory_order_release);
}

void Thread::RequestStop()
{
    {
        // Holding the lock keeps the flag from changing between a pause's test of it and its
        // sleep, where the notification would be lost.
        std::lock_guard guard(m_stopLock);
        m_stopRequested.store(true, std::memory_order_release);
    }
    m_stopSignal.notify_all();
}

bool Thread::PauseUnlessStopped(uint32_t milliseconds)
{
    std::unique_lock lock(m_stopLock);
    return !m_stopSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return IsStopRequested(); });
}

bool Thread::Start(void* argument)
{
    // The ID stays set after the body returns, so an object whose thread has ended refuses a
    // second start.
    if (GetThreadID() != 0) {
        return false;
    }
    const uint32_t id = AllocateThreadID();
    m_argument = argument;
    // Reset before the thread exists; later, it could erase the true set by a body that returns at
    // once.
    m_exited = false;
    m_running.store(true, std::memory_order_release);
    m_threadId.store(id, std::memory_order_release);
    try {
        m_thread = std::thread(&Thread::Entry, this, id);
    } catch (const std::system_error& error) {
        NetworkLog("Thread::Start - cannot create a thread: %s", error.what());
        m_running.store(false, std::memory_order_release);
        m_threadId.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

void Thread::Entry(uint32_t id)
{
    AdoptThreadID(id);
    Run(m_argument);
    {
        std::lock_guard guard(m_exitLock);
        m_exited = true;
        m_running.store(false, std::memory_order_release);
    }
    m_exitSignal.notify_all();
}

bool Thread::Join()
{
    if (m_thread.get_id() == std::this_thread::get_id()) {
        return false;
    }
    // Of two concurrent callers, the second finds the thread no longer joinable and returns true.
    std::lock_guard guard(m_joinLock);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return true;
}

bool Thread::WaitForExit(uint32_t timeoutMs)
{
    if (m_thread.get_id() == std::this_thread::get_id()) {
        return false;
    }
    {
        std::unique_lock lock(m_exitLock);
        // A thread never started or already joined skips the wait, as no exit signal would come.
        if (m_thread.joinable() &&
            !m_exitSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_exited; })) {
            return false;
        }
    }
    return Join();
}

bool Thread::WaitForExit()
{
    if (m_thread.get_id() == std::this_thread::get_id()) {
        return false;
    }
    if (WaitForExit(kStopWarnMs)) {
        return true;
    }
    NetworkLog("Thread::WaitForExit - thread %u has not ended after %u ms, still waiting", GetThreadID(), kStopWarnMs);
    return Join();
}

} // namespace Corvex
