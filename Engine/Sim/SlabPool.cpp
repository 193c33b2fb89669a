/*
 * Hands out and takes back slots, with the bookkeeping in a header at the start of each slab.
 * Allocate clears a slot's free bit and raises the slab's and the pool's counts; Free masks the
 * slot's address down to the header, sets the bit and lowers the slab's count. While the pool
 * lives, SlotFreed then decides whether an empty slab goes; afterwards Free deletes it itself.
 */
#include "Engine/Sim/SlabPool.h"

#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAVETIDE_SLAB_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(GRAVETIDE_SLAB_POISON)
#define GRAVETIDE_SLAB_POISON 1
#endif

#if defined(GRAVETIDE_SLAB_POISON)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr size_t kBitsPerWord = 64;
constexpr size_t kFreeWords = SlabPool::kMaxSlotsPerSlab / kBitsPerWord;

void Poison([[maybe_unused]] void* at, [[maybe_unused]] size_t bytes)
{
#if defined(GRAVETIDE_SLAB_POISON)
    __asan_poison_memory_region(at, bytes);
#endif
}

void Unpoison([[maybe_unused]] void* at, [[maybe_unused]] size_t bytes)
{
#if defined(GRAVETIDE_SLAB_POISON)
    __asan_unpoison_memory_region(at, bytes);
#endif
}

} // namespace

// At the slab's start. The slot geometry is kept here, not read from the
// pool: a slab may outlive its pool.
struct SlabPool::Slab {
    SlabPool* pool; // null once the pool went
    uint32_t slotSize;
    uint32_t slotCount;
    uint32_t firstSlot;
    uint32_t used;
    uint64_t free[kFreeWords]; // bit set: the slot is free

    char* SlotAt(size_t index) { return reinterpret_cast<char*>(this) + firstSlot + index * slotSize; }
};

SlabPool::SlabPool(size_t slotSize, size_t slotAlign)
{
    if (slotAlign == 0 || (slotAlign & (slotAlign - 1)) != 0 || slotAlign > 4096)
        dbFatalf("SIM -- Slab pool alignment %zu is not a power of two up to 4096", slotAlign);
    if (slotSize == 0) slotSize = 1;
    // Slots start at a multiple of the alignment and are multiples of it long, so each one is
    // aligned: 40 bytes at alignment 16 become 48.
    m_slotSize = (slotSize + slotAlign - 1) / slotAlign * slotAlign;
    m_firstSlot = (sizeof(Slab) + slotAlign - 1) / slotAlign * slotAlign;
    if (m_firstSlot + m_slotSize > kSlabBytes)
        dbFatalf("SIM -- Slab pool slots of %zu bytes do not fit a slab", m_slotSize);
    // The header has free bits for 1024 slots, so small slots leave the slab's tail unused:
    // 16-byte slots would fit about 4000 times but stop at 1024.
    m_slotsPerSlab = std::min(kMaxSlotsPerSlab, (kSlabBytes - m_firstSlot) / m_slotSize);
}

SlabPool::~SlabPool()
{
    for (Slab* slab : m_slabs) {
        if (slab->used == 0)
            DeleteSlab(slab);
        else
            slab->pool = nullptr; // freed with its last slot
    }
}

SlabPool::Slab* SlabPool::NewSlab()
{
    void* memory = ::operator new (kSlabBytes, std::align_val_t{kSlabBytes});
    Slab* slab = new (memory) Slab{};
    slab->pool = this;
    slab->slotSize = static_cast<uint32_t>(m_slotSize);
    slab->slotCount = static_cast<uint32_t>(m_slotsPerSlab);
    slab->firstSlot = static_cast<uint32_t>(m_firstSlot);
    slab->used = 0;
    // Bits past the last slot stay zero from Slab{}, so Allocate cannot pick them: 100 slots fill
    // word 0 and bits 0 to 35 of word 1.
    for (size_t i = 0; i < m_slotsPerSlab; ++i) slab->free[i / kBitsPerWord] |= uint64_t{1} << (i % kBitsPerWord);
    Poison(slab->SlotAt(0), m_slotsPerSlab * m_slotSize);
    m_slabs.push_back(slab);
    return slab;
}

void SlabPool::DeleteSlab(Slab* slab)
{
    Unpoison(slab, kSlabBytes);
    slab->~Slab();
    ::operator delete (static_cast<void*>(slab), std::align_val_t{kSlabBytes});
}

void SlabPool::ReleaseSlab(Slab* slab)
{
    // The erase keeps the others in creation order, which Allocate's search relies on.
    m_slabs.erase(std::find(m_slabs.begin(), m_slabs.end(), slab));
    DeleteSlab(slab);
}

void* SlabPool::Allocate()
{
    if (m_current == nullptr || m_current->used == m_current->slotCount) {
        // The earliest slab with room: the objects stay packed in the
        // slabs made first.
        m_current = nullptr;
        for (Slab* slab : m_slabs) {
            if (slab->used < slab->slotCount) {
                m_current = slab;
                break;
            }
        }
        if (m_current == nullptr) m_current = NewSlab();
    }
    Slab& slab = *m_current;
    // The scan needs no bound: the current slab has room here, so some word is non-zero. With word
    // 0 used up and word 1 ending in binary 1000, the bit is 3 and the slot 67.
    size_t word = 0;
    while (slab.free[word] == 0) ++word;
    const size_t bit = static_cast<size_t>(__builtin_ctzll(slab.free[word]));
    slab.free[word] &= ~(uint64_t{1} << bit);
    ++slab.used;
    ++m_live;
    char* slot = slab.SlotAt(word * kBitsPerWord + bit);
    Unpoison(slot, slab.slotSize);
    return slot;
}

void SlabPool::Free(void* slot) noexcept
{
    if (slot == nullptr) return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(slot);
    Slab* slab = reinterpret_cast<Slab*>(address & ~(uintptr_t{kSlabBytes} - 1));
    const uintptr_t first = reinterpret_cast<uintptr_t>(slab) + slab->firstSlot;
    // An address inside the header would wrap the subtraction, so it gets an index the next check
    // refuses. An address within a slot fails there too: with 48-byte slots, offset 50 gives index
    // 1, which starts at 48.
    const size_t index = address >= first ? (address - first) / slab->slotSize : slab->slotCount;
    if (index >= slab->slotCount || first + index * slab->slotSize != address)
        dbFatalf("SIM -- Slab pool asked to free %p, which is no slot", slot);
    uint64_t& word = slab->free[index / kBitsPerWord];
    const uint64_t mask = uint64_t{1} << (index % kBitsPerWord);
    if ((word & mask) != 0) dbFatalf("SIM -- Slab pool slot %p freed twice", slot);
    word |= mask;
    --slab->used;
    Poison(slot, slab->slotSize);
    // Either branch may delete the slab, so nothing may touch it afterwards.
    if (slab->pool != nullptr)
        slab->pool->SlotFreed(slab);
    else if (slab->used == 0)
        DeleteSlab(slab);
}

void SlabPool::SlotFreed(Slab* slab)
{
    --m_live;
    // Sparing the current slab also keeps m_current from pointing at freed memory.
    if (slab->used == 0 && slab != m_current) ReleaseSlab(slab);
}
