#pragma once
// Groups of entities or squads named by id, in the order they were added,
// each id at most once. A group names objects and does not point at them:
// an object destroyed while a group (say, a queued command's target) still
// names it is simply not found when the group is resolved against the
// world, so a group never dangles.
//
// A group of up to kInlineIds ids (a usual selection) keeps them inline:
// making, copying and dropping it touches no heap, which matters to the
// commands decoded every frame.
#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

// Up to 12 ids (a group's inline room), 4 bytes each, from `from` to `to`
// (neither overlapping the other, any alignment) with inline moves, a
// library call costing more: fewer than 4 one by one, else 16-byte moves,
// the last one ending with the run (it may overlap the one before).
// Nothing is read or written outside the run.
inline void CopyFewIds(unsigned char* to, const unsigned char* from, size_t count)
{
    if (count < 4) {
        for (size_t i = 0; i < count; ++i) std::memcpy(to + 4 * i, from + 4 * i, 4);
        return;
    }
    unsigned char chunk[16];
    const size_t bytes = 4 * count;
    std::memcpy(chunk, from, 16);
    std::memcpy(to, chunk, 16);
    if (bytes > 32) {
        std::memcpy(chunk, from + 16, 16);
        std::memcpy(to + 16, chunk, 16);
    }
    std::memcpy(chunk, from + bytes - 16, 16);
    std::memcpy(to + bytes - 16, chunk, 16);
}

template <typename Tag>
class IdGroup {
public:
    static constexpr size_t kInlineIds = 12; // as many as CopyFewIds takes
    using IdList = boost::container::small_vector<uint32_t, kInlineIds>;

    IdGroup() = default;
    IdGroup(std::initializer_list<uint32_t> ids)
    {
        for (uint32_t id : ids) Insert(id);
    }

    // False when the id is already in the group.
    bool Insert(uint32_t id)
    {
        if (Contains(id)) return false;
            // g++ 12 at -O3, inlining this into a caller that has just cleared
            // the group, follows small_vector's grow path (never taken: the
            // inline room is there) and reports its move as an overflow.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
        m_ids.push_back(id);
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic pop
#endif
        return true;
    }
    // Insert for each id in turn (the ids not in the group yet are added in
    // order, each once), in time linear in the number of ids.
    void InsertAll(const uint32_t* ids, size_t count)
    {
        if (count == 0) return;
        m_ids.reserve(m_ids.size() + count);
        if (m_ids.empty() && StrictlyIncreasing(ids, count)) {
            // Strictly increasing (as a selection often is): no id repeats.
            m_ids.insert(m_ids.end(), ids, ids + count);
            return;
        }
        if (m_ids.size() + count <= kLinearInsertMax) {
            for (size_t i = 0; i < count; ++i) Insert(ids[i]);
            return;
        }
        InsertAllHashed(ids, count);
    }
    // Replaces the group's ids with `count` ids stored one after another at
    // `ids` (4 bytes each in the machine's order, any alignment) that
    // strictly increase, so none repeats: a copy, without InsertAll's checks.
    // Inline in the caller: a decoder builds a command's groups from its
    // bytes this way, and the usual group is a copy of a few dozen bytes.
    [[gnu::always_inline]] void AssignIncreasing(const void* ids, size_t count)
    {
        m_ids.resize(count, boost::container::default_init);
        unsigned char* const to = reinterpret_cast<unsigned char*>(m_ids.data());
        const unsigned char* const from = static_cast<const unsigned char*>(ids);
        if (count <= kInlineIds) {
            CopyFewIds(to, from, count);
        } else {
            // memmove: a library call. GCC expands a memcpy of a size it
            // knows to be bounded into a string move, which starts slowly.
            std::memmove(to, from, 4 * count);
        }
    }
    bool Remove(uint32_t id)
    {
        auto it = std::find(m_ids.begin(), m_ids.end(), id);
        if (it == m_ids.end()) return false;
        m_ids.erase(it);
        return true;
    }
    bool Contains(uint32_t id) const
    {
        return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
    }
    void Clear()
    {
        m_ids.clear();
    }

    size_t size() const
    {
        return m_ids.size();
    }
    bool empty() const
    {
        return m_ids.empty();
    }
    // The first id; the group must not be empty.
    uint32_t front() const
    {
        return m_ids.front();
    }
    uint32_t at(size_t index) const
    {
        return m_ids.at(index);
    }
    IdList::const_iterator begin() const
    {
        return m_ids.begin();
    }
    IdList::const_iterator end() const
    {
        return m_ids.end();
    }
    const IdList& GetIDs() const
    {
        return m_ids;
    }

    friend bool operator==(const IdGroup&, const IdGroup&) = default;

private:
    // Without an early exit the compiler checks several pairs at once: an
    // increasing run (the usual case) is told in a fraction of the time.
    static bool StrictlyIncreasing(const uint32_t* ids, size_t count)
    {
        unsigned increasing = 1;
        for (size_t i = 1; i < count; ++i) increasing &= ids[i - 1] < ids[i];
        return increasing != 0;
    }

    // Up to this many ids in all, a scan of the group beats a hash set.
    static constexpr size_t kLinearInsertMax = 16;

    // InsertAll through a hash set of the group's ids (linear probing, at
    // most half full; on the stack for the sizes commands carry).
    void InsertAllHashed(const uint32_t* ids, size_t count)
    {
        int bits = 6;
        while ((size_t{1} << bits) < 2 * (m_ids.size() + count)) ++bits;
        const size_t capacity = size_t{1} << bits;
        constexpr size_t kStackSlots = 1024;
        uint32_t stackSlots[kStackSlots];
        std::vector<uint32_t> heapSlots;
        uint32_t* slots = stackSlots;
        if (capacity > kStackSlots) {
            heapSlots.resize(capacity);
            slots = heapSlots.data();
        }
        // Slot value 0 is empty; id 0 itself is tracked apart.
        std::fill(slots, slots + capacity, 0u);
        bool hasZero = false;
        const size_t mask = capacity - 1;
        const int shift = 64 - bits;
        auto add = [&](uint32_t id) {
            if (id == 0) {
                const bool added = !hasZero;
                hasZero = true;
                return added;
            }
            // Fibonacci hashing: the top bits of the product.
            for (size_t i = static_cast<size_t>((uint64_t{id} * 0x9E3779B97F4A7C15ull) >> shift);; i = (i + 1) & mask) {
                if (slots[i] == id) return false;
                if (slots[i] == 0) {
                    slots[i] = id;
                    return true;
                }
            }
        };
        for (uint32_t id : m_ids) add(id);
        for (size_t i = 0; i < count; ++i)
            if (add(ids[i])) m_ids.push_back(ids[i]);
    }

    IdList m_ids;
};

struct EntityGroupTag;
struct SquadGroupTag;
using EntityGroup = IdGroup<EntityGroupTag>;
using SquadGroup = IdGroup<SquadGroupTag>;
