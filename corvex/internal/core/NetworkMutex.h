#pragma once
// NetworkMutex: the online client's recursive lock, over the standard
// library's recursive mutex. It guards the two counted heaps, the list of
// live HTTP requests, the job-ID registry and the manager mutex that the
// network manager shares with the session manager.
//
// Lock order: the heap locks are innermost. Code holding a heap lock takes
// no other lock (only the installed memory accessor runs there).
//
// The lock count says how deep the current owner has entered; the owner is
// the online thread ID (Corvex::GetCurrentThreadID) of the thread that
// locked it last. Both may be read from any thread, for diagnostics.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace Corvex {

// A small, process-unique ID of the calling thread, never 0. Thread IDs of
// the online client's own threads (Corvex::Thread::GetThreadID) are of the
// same kind.
uint32_t GetCurrentThreadID();

} // namespace Corvex

class NetworkMutex {
public:
    NetworkMutex() = default;
    NetworkMutex(const NetworkMutex&) = delete;
    NetworkMutex& operator=(const NetworkMutex&) = delete;

    // The owning thread may lock again; each Lock needs its Unlock.
    void Lock();
    void Unlock();

    int32_t GetLockCount() const { return m_lockCount.load(std::memory_order_relaxed); }
    uint32_t GetOwner() const { return m_owner.load(std::memory_order_relaxed); }

    // Locks for the lifetime of the object.
    class ScopedLock {
    public:
        explicit ScopedLock(NetworkMutex* mutex) : m_mutex(mutex) { m_mutex->Lock(); }
        explicit ScopedLock(NetworkMutex& mutex) : ScopedLock(&mutex) {}
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
        ~ScopedLock() { m_mutex->Unlock(); }

    private:
        NetworkMutex* m_mutex;
    };

private:
    std::recursive_mutex m_section;
    std::atomic<int32_t> m_lockCount{0};
    std::atomic<uint32_t> m_owner{0};
};
