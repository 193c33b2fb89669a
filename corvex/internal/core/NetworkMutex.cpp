/*
 * Hands out a small ID to each thread on its first request, and wraps a recursive mutex whose
 * depth and last owner are kept in atomics, so they can be read without the lock.
 */
#include "corvex/internal/core/NetworkMutex.h"

#include "corvex/internal/core/ThreadIdentity.h"

namespace Corvex {

namespace {
std::atomic<uint32_t> g_lastThreadId{0};

thread_local uint32_t t_threadId = 0;
} // namespace

uint32_t AllocateThreadID()
{
    uint32_t id = g_lastThreadId.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id == 0) { // wrapped after four billion threads
        id = g_lastThreadId.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    return id;
}

void AdoptThreadID(uint32_t id)
{
    t_threadId = id;
}

uint32_t GetCurrentThreadID()
{
    if (t_threadId == 0) {
        t_threadId = AllocateThreadID();
    }
    return t_threadId;
}

} // namespace Corvex

void NetworkMutex::Lock()
{
    m_section.lock();
    m_lockCount.fetch_add(1, std::memory_order_relaxed);
    m_owner.store(Corvex::GetCurrentThreadID(), std::memory_order_relaxed);
}

void NetworkMutex::Unlock()
{
    // Counted down while the mutex is still held, so the count never lags behind a release; the
    // owner ID stays in place after the last unlock.
    m_lockCount.fetch_sub(1, std::memory_order_relaxed);
    m_section.unlock();
}
