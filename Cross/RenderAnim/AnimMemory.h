#pragma once
// The memory pools of the animation runtime, each created on first use
// through the memory library and destroyed at program exit:
//   "AnimStatic"     (type 0) shared resource data: anims, their channels
//                    and keys, anim-list entries and their maps, event
//                    data, motions, actions and their arrays;
//   "AnimDynamic"    (type 0) per-instance runtime data: sampling cursors,
//                    variable and pose arrays, event-update nodes;
//   "AnimPlayStates" (type 1) the play states of playing motions.
//
// Containers draw from a pool through PoolAllocator (a stateless standard
// allocator bound to a pool function; AlignedPoolAllocator for elements
// aligned to a cache line); single objects through PoolNew,
// whose PoolPtr returns the object to the same pool. Classes that are
// deleted through a base pointer (warehouse resources, owned entries)
// derive from AnimStaticObject instead, whose class operator new / delete
// route every plain new and delete of them through "AnimStatic".
//
// Thread-safe as the memory library is; the animation runtime itself runs
// on the main thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "Engine/Memory/MemoryPool.h"

MemoryPool* AnimStaticPool();
MemoryPool* AnimDynamicPool();
MemoryPool* AnimPlayStatesPool();

using AnimPoolFn = MemoryPool* (*)();

// Base of classes whose objects live in "AnimStatic".
struct AnimStaticObject {
    static void* operator new(size_t bytes);
    static void operator delete(void* block) noexcept;
};

template <class T, AnimPoolFn Pool>
class PoolAllocator {
public:
    using value_type = T;
    template <class U>
    struct rebind {
        using other = PoolAllocator<U, Pool>;
    };

    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U, Pool>&) noexcept
    {}

    T* allocate(size_t n) { return static_cast<T*>(MemPoolAlloc(Pool(), n * sizeof(T))); }
    void deallocate(T* p, size_t) noexcept { MemPoolFree(Pool(), p); }

    template <class U>
    bool operator==(const PoolAllocator<U, Pool>&) const noexcept
    {
        return true;
    }
};

// A PoolAllocator for types aligned beyond what the pool gives (a cache
// line): each block is `alignof(T)` bytes longer than asked, the objects
// start at its first aligned address past a pointer's room, and that
// pointer, just before them, holds the block's start for the free.
template <class T, AnimPoolFn Pool>
class AlignedPoolAllocator {
public:
    using value_type = T;
    template <class U>
    struct rebind {
        using other = AlignedPoolAllocator<U, Pool>;
    };
    AlignedPoolAllocator() noexcept = default;
    template <class U>
    AlignedPoolAllocator(const AlignedPoolAllocator<U, Pool>&) noexcept
    {}
    T* allocate(size_t n)
    {
        constexpr size_t align = alignof(T);
        char* const block = static_cast<char*>(MemPoolAlloc(Pool(), n * sizeof(T) + align));
        if (!block) throw std::bad_alloc();
        const uintptr_t start = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
        char* const objects = block + ((start + align - 1) / align * align - reinterpret_cast<uintptr_t>(block));
        reinterpret_cast<void**>(objects)[-1] = block;
        return reinterpret_cast<T*>(objects);
    }
    void deallocate(T* p, size_t) noexcept
    {
        if (p) MemPoolFree(Pool(), reinterpret_cast<void**>(p)[-1]);
    }
    template <class U>
    bool operator==(const AlignedPoolAllocator<U, Pool>&) const noexcept
    {
        return true;
    }
};

template <class T>
using AnimStaticVector = std::vector<T, PoolAllocator<T, &AnimStaticPool>>;
template <class T>
using AnimDynamicVector = std::vector<T, PoolAllocator<T, &AnimDynamicPool>>;

template <class T, AnimPoolFn Pool>
struct PoolDelete {
    void operator()(T* object) const noexcept
    {
        if (!object) return;
        object->~T();
        MemPoolFree(Pool(), object);
    }
};

template <class T, AnimPoolFn Pool>
using PoolPtr = std::unique_ptr<T, PoolDelete<T, Pool>>;
template <class T>
using AnimStaticPtr = PoolPtr<T, &AnimStaticPool>;

// Constructs a T in the pool; a constructor that throws gives the block
// back before the exception leaves.
template <class T, AnimPoolFn Pool, class... Args>
PoolPtr<T, Pool> PoolNew(Args&&... args)
{
    void* block = MemPoolAlloc(Pool(), sizeof(T));
    try {
        return PoolPtr<T, Pool>(new (block) T(std::forward<Args>(args)...));
    } catch (...) {
        MemPoolFree(Pool(), block);
        throw;
    }
}

template <class T, class... Args>
AnimStaticPtr<T> AnimStaticNew(Args&&... args)
{
    return PoolNew<T, &AnimStaticPool>(std::forward<Args>(args)...);
}
