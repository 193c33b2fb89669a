#include "corvex/internal/core/NetworkMemoryPool.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// The heap's lock: held only for a count update and the accessor's call,
// so a waiter spins briefly (then yields) instead of sleeping. Taking and
// releasing it is one atomic exchange and one store, where a recursive
// mutex costs several times that on every block of the client.
class HeapLock {
public:
    void Lock()
    {
        while (m_locked.exchange(true, std::memory_order_acquire)) {
            for (uint32_t spins = 0; m_locked.load(std::memory_order_relaxed); ++spins) {
                if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                } else {
                    std::this_thread::yield();
                }
            }
        }
    }
    void Unlock()
    {
        m_locked.store(false, std::memory_order_release);
    }

    class ScopedLock {
    public:
        explicit ScopedLock(HeapLock& lock) : m_lock(lock) { m_lock.Lock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
        ~ScopedLock() { m_lock.Unlock(); }

    private:
        HeapLock& m_lock;
    };

private:
    std::atomic<bool> m_locked{false};
};

struct CountedHeap {
    HeapLock lock;
    OwningPtr<Corvex::MemoryAccessor> accessor;
    int32_t count = 0;
    int32_t max = 0;
};

// The heaps are never destroyed: objects freed during static destruction
// (after this file's statics are gone) still find their heap. Only the
// installed accessors are deleted at program end, by g_heapReaper.
CountedHeap& NetworkHeap()
{
    static CountedHeap* heap = new CountedHeap;
    return *heap;
}

CountedHeap& SessionHeap()
{
    static CountedHeap* heap = new CountedHeap;
    return *heap;
}

struct HeapReaper {
    HeapReaper()
    {
        // Both heaps exist before the first user's static initialisation
        // finishes, so they outlive the reaper's destructor.
        NetworkHeap();
        SessionHeap();
    }
    ~HeapReaper()
    {
        for (CountedHeap* heap : {&NetworkHeap(), &SessionHeap()}) {
            HeapLock::ScopedLock lock(heap->lock);
            heap->accessor.Reset();
        }
    }
};
HeapReaper g_heapReaper;

void* AllocateFrom(CountedHeap& heap, uint32_t size, bool runtimeFallback)
{
    HeapLock::ScopedLock lock(heap.lock);
    void* block = nullptr;
    if (heap.accessor) {
        block = heap.accessor->Allocate(size);
    } else if (runtimeFallback) {
        block = std::malloc(size);
    }
    if (block == nullptr) {
        DiagnosticHook("allocation failed", size);
        return nullptr;
    }
    if (++heap.count > heap.max) {
        heap.max = heap.count;
    }
    return block;
}

void FreeTo(CountedHeap& heap, void* pointer, bool runtimeFallback)
{
    HeapLock::ScopedLock lock(heap.lock);
    --heap.count;
    if (heap.accessor) {
        heap.accessor->Free(pointer);
    } else if (runtimeFallback) {
        std::free(pointer);
    }
}

void InstallAccessor(CountedHeap& heap, OwningPtr<Corvex::MemoryAccessor> accessor)
{
    OwningPtr<Corvex::MemoryAccessor> previous;
    {
        HeapLock::ScopedLock lock(heap.lock);
        previous = std::move(heap.accessor);
        heap.accessor = std::move(accessor);
    }
    // The old accessor is deleted outside the lock: its destructor may do
    // anything the game likes.
}

int32_t ReadHeapValue(CountedHeap& heap, int32_t CountedHeap::*field)
{
    HeapLock::ScopedLock lock(heap.lock);
    return heap.*field;
}

} // namespace

namespace Corvex {

void* StandardMemoryAccessor::Allocate(uint32_t size)
{
    return std::malloc(size);
}

void StandardMemoryAccessor::Free(void* pointer)
{
    std::free(pointer);
}

void* NetworkMemoryPool::operator new(size_t size)
{
    return operator new(size, "corvex/internal/core/NetworkMemoryPool", 0);
}

void* NetworkMemoryPool::operator new(size_t size, const char* tag, int32_t line)
{
    void* block = size <= UINT32_MAX ? NetworkMalloc(static_cast<uint32_t>(size), tag, line) : nullptr;
    if (block == nullptr) {
        throw std::bad_alloc(); // a new-expression may not yield null
    }
    return block;
}

void NetworkMemoryPool::operator delete(void* pointer)
{
    NetworkFree(pointer);
}

void NetworkMemoryPool::operator delete(void* pointer, const char* tag, int32_t line)
{
    (void)tag;
    (void)line;
    NetworkFree(pointer);
}

void* SessionMemoryPool::operator new(size_t size)
{
    void* block = size <= UINT32_MAX ? SessionMalloc(static_cast<uint32_t>(size)) : nullptr;
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void SessionMemoryPool::operator delete(void* pointer)
{
    SessionFree(pointer);
}

} // namespace Corvex

void* NetworkMalloc(uint32_t size, const char* tag, int32_t line)
{
    (void)tag;
    (void)line;
    if (size == 0) {
        return nullptr;
    }
    return AllocateFrom(NetworkHeap(), size, true);
}

void NetworkFree(void* pointer)
{
    if (pointer != nullptr) {
        FreeTo(NetworkHeap(), pointer, true);
    }
}

void* SessionMalloc(uint32_t size)
{
    if (size == 0) {
        return nullptr;
    }
    return AllocateFrom(SessionHeap(), size, false);
}

void SessionFree(void* pointer)
{
    if (pointer != nullptr) {
        FreeTo(SessionHeap(), pointer, false);
    }
}

void SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor> accessor)
{
    InstallAccessor(NetworkHeap(), std::move(accessor));
}

void SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor> accessor)
{
    InstallAccessor(SessionHeap(), std::move(accessor));
}

int32_t GetNetworkAllocationCount()
{
    return ReadHeapValue(NetworkHeap(), &CountedHeap::count);
}

int32_t GetNetworkAllocationMax()
{
    return ReadHeapValue(NetworkHeap(), &CountedHeap::max);
}

int32_t GetSessionAllocationCount()
{
    return ReadHeapValue(SessionHeap(), &CountedHeap::count);
}

int32_t GetSessionAllocationMax()
{
    return ReadHeapValue(SessionHeap(), &CountedHeap::max);
}

void DiagnosticHook(const char* what, int64_t value)
{
    (void)what;
    (void)value;
}
