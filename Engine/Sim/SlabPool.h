#pragma once
// Fixed-size slots carved from 64 KiB slabs, for objects the world walks by
// the thousand every frame (entities, their controllers). Objects made one
// after another lie one after another in memory, so a walk in creation
// (id) order reads memory in order instead of hopping over a heap where
// the visuals' blocks lie between them.
//
// A slab is aligned to its size, and its header (at its start) holds the
// slots' free bits and a pointer back to its pool: Free finds a slot's slab
// from the slot's address alone. This matters because the simulation
// library is linked twice, into the program and into each rules module:
// each copy has its own pools, and an object made by one copy's code may be
// freed by the other's. The slot still goes back to its own slab and pool.
//
// Allocate hands out the lowest free slot of the pool's current slab, then
// of the other slabs in the order they were made, then of a new slab. A
// slab left empty is freed at once unless it is the current one (which is
// kept, so a count going up and down around a slab's size does not make
// and free slabs). A pool that goes frees its empty slabs; a slab still
// holding slots outlives it and is freed with its last slot (objects freed
// at exit, after the pool's static went).
//
// Under AddressSanitizer free slots are poisoned, so a read or write
// through a pointer to a freed object is still reported.
//
// Not thread-safe: the world's objects are made and destroyed on the
// game's thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class SlabPool {
public:
    static constexpr size_t kSlabBytes = size_t{64} * 1024;
    static constexpr size_t kMaxSlotsPerSlab = 1024;

    // Slots of `slotSize` bytes aligned to `slotAlign` (a power of two up
    // to 4096; the size is rounded up to a multiple of it).
    SlabPool(size_t slotSize, size_t slotAlign);
    ~SlabPool();
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;

    // Never null: throws std::bad_alloc when no slab can be had.
    void* Allocate();
    // The slot goes back to its slab, whichever pool (or copy of this
    // code) made it. Null is ignored; freeing a slot twice is fatal.
    static void Free(void* slot) noexcept;

    size_t GetSlotSize() const { return m_slotSize; }
    size_t GetSlotsPerSlab() const { return m_slotsPerSlab; }
    size_t GetSlabCount() const { return m_slabs.size(); }
    size_t GetLiveCount() const { return m_live; }

private:
    struct Slab;

    Slab* NewSlab();
    void ReleaseSlab(Slab* slab);
    void SlotFreed(Slab* slab);
    static void DeleteSlab(Slab* slab);

    size_t m_slotSize;
    size_t m_slotsPerSlab;
    size_t m_firstSlot;         // offset of slot 0 from the slab's start
    std::vector<Slab*> m_slabs; // in the order they were made
    Slab* m_current = nullptr;
    size_t m_live = 0;
};
