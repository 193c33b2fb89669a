#pragma once
// The game rules' companions of an entity or squad: they hold the rules'
// state of the object and decide what it does each tick. A saved game keeps
// each controller's own state, written inside a chunk opened for it.
#include <cstddef>
#include <new>

class Chunky;

class EntityController {
public:
    // 1: a unit that moves on its own; 2: a static object.
    enum Kind { Kind_Unit = 1, Kind_Static = 2 };

    virtual ~EntityController() = default;

    // The rules make one controller an entity: they come from a slab pool
    // as entities do (SlabPool.h), up to kPooledBytes; a larger or
    // over-aligned controller comes from the heap.
    static constexpr std::size_t kPooledBytes = 64;
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* memory, std::size_t, std::align_val_t align) noexcept
    {
        ::operator delete(memory, align);
    }
    virtual int GetKind() const = 0;
    virtual void SaveState(Chunky& chunky) const { (void)chunky; }
    virtual void LoadState(Chunky& chunky) { (void)chunky; }
};

class SquadController {
public:
    virtual ~SquadController() = default;
    // Forgets orders and returns to idle.
    virtual void ResetState() = 0;
    virtual void SaveState(Chunky& chunky) const { (void)chunky; }
    virtual void LoadState(Chunky& chunky) { (void)chunky; }
};
