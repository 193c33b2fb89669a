#pragma once
// The online client's two counted heaps: the network heap (every object of
// the online library) and the session heap (the peer-session layer). Each
// request goes through a replaceable allocation hook, Corvex::MemoryAccessor,
// so the game can put its own allocator under the online client. Each heap
// counts its live allocations and keeps the high-water mark of that count;
// the network manager reports both when it is destroyed, so a count above 0
// at that point is a leak.
//
// Between NetworkManager::Create and Destroy both heaps have an accessor.
// Outside that window the network heap falls back to the C runtime heap and
// the session heap has nothing to allocate from (SessionMalloc gives null).
//
// Every call is thread-safe: counts and accessor calls happen under the
// heap's own lock, the innermost lock of the client (a short spin lock, not
// recursive). An accessor's Allocate and Free run with that lock held and
// must not use the same heap.
//
// A failed request (null) is not counted, so a run that met an exhausted
// allocator still ends at 0 and reports no false leak.
#include <cstddef>
#include <cstdint>

#include "corvex/internal/core/OwningPtr.h"

namespace Corvex {

// The allocation hook.
class MemoryAccessor {
public:
    virtual ~MemoryAccessor() = default;
    // Null on failure.
    virtual void* Allocate(uint32_t size) = 0;
    virtual void Free(void* pointer) = 0;
};

// The C runtime heap (malloc and free); made with the ordinary allocator.
class StandardMemoryAccessor final : public MemoryAccessor {
public:
    void* Allocate(uint32_t size) override;
    void Free(void* pointer) override;
};

// Base of every heap-allocated class of the online library: its objects
// come from the network heap.
class NetworkMemoryPool {
public:
    static void* operator new(size_t size);
    static void* operator new(size_t size, const char* tag, int32_t line);
    static void operator delete(void* pointer);
    static void operator delete(void* pointer, const char* tag, int32_t line);
};

// The same for the classes of the peer-session layer, over the session heap.
class SessionMemoryPool {
public:
    static void* operator new(size_t size);
    static void operator delete(void* pointer);
};

} // namespace Corvex

// A block of `size` bytes from the network heap; null for 0 bytes (nothing
// counted) or when the accessor fails. The tag and line name the requester
// for diagnostics; the heap does not use them.
void* NetworkMalloc(uint32_t size, const char* tag, int32_t line);
// Null is ignored.
void NetworkFree(void* pointer);
// The session heap: always through the installed session accessor; null
// when none is installed.
void* SessionMalloc(uint32_t size);
void SessionFree(void* pointer);

// Install an accessor for the heap; the previous one is deleted when the
// heap owned it. An empty holder removes the accessor. Install only while
// the heap holds no blocks of the previous accessor (the manager installs
// at Create and removes after Destroy).
void SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor> accessor);
void SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor> accessor);

// Live allocations and their high-water mark, read under the heap's lock.
int32_t GetNetworkAllocationCount();
int32_t GetNetworkAllocationMax();
int32_t GetSessionAllocationCount();
int32_t GetSessionAllocationMax();

// Called where the library notices an anomaly it does not otherwise report
// (a failed allocation with its size, a null job handed to a driver, a slow
// HTTP pump...). It does nothing; it is the place for a breakpoint or a
// developer's own diagnostics, and nothing depends on it.
void DiagnosticHook(const char* what = nullptr, int64_t value = 0);
