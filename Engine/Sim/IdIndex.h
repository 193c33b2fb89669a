#pragma once
// Objects by id in constant time, for pointers the caller owns. The world
// keeps an IdIndex beside each of its ordered maps: the maps own the
// objects and give the id order every machine walks in; the index answers
// "which object has this id", which every command asks for every id it
// names. Id 0 (the invalid id of entities and squads) is never stored.

// An open-addressing hash table (linear probing, at most half full) from id
// to object; id 0 marks an empty slot.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <typename T>
class IdHashIndex {
public:
    // Null when the id is not in the index.
    T* Find(uint32_t id) const
    {
        if (m_slots.empty()) return nullptr;
        for (size_t i = Home(id);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            // An empty slot has id 0 and no object: Find(0) ends here too.
            if (slot.id == id || slot.id == 0) return slot.object;
        }
    }

    // The id must not be 0 nor in the index yet.
    void Insert(uint32_t id, T* object)
    {
        if (2 * (m_count + 1) > m_slots.size()) Grow();
        size_t i = Home(id);
        while (m_slots[i].id != 0) i = (i + 1) & m_mask;
        m_slots[i] = Slot{id, object};
        ++m_count;
    }

    void Erase(uint32_t id)
    {
        if (m_slots.empty() || id == 0) return;
        size_t hole = Home(id);
        while (m_slots[hole].id != id) {
            if (m_slots[hole].id == 0) return;
            hole = (hole + 1) & m_mask;
        }
        // Backward shift: later entries of the probe run that may live in
        // the hole move into it, so no lookup meets a gap before its entry.
        for (size_t next = (hole + 1) & m_mask; m_slots[next].id != 0; next = (next + 1) & m_mask) {
            const size_t home = Home(m_slots[next].id);
            const bool homeInGap = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (homeInGap) continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole] = Slot{};
        --m_count;
    }

    void Clear()
    {
        m_slots.clear();
        m_mask = 0;
        m_shift = 0;
        m_count = 0;
    }

    size_t size() const { return m_count; }

private:
    struct Slot {
        uint32_t id = 0;
        T* object = nullptr;
    };

    // Fibonacci hashing: consecutive ids spread over the table.
    size_t Home(uint32_t id) const { return static_cast<uint32_t>(id * 0x9E3779B1u) >> m_shift; }

    void Grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        const size_t capacity = old.empty() ? 16 : 2 * old.size();
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        int bits = 0;
        while ((size_t{1} << bits) < capacity) ++bits;
        m_shift = static_cast<size_t>(32 - bits);
        for (const Slot& slot : old) {
            if (slot.id == 0) continue;
            size_t i = Home(slot.id);
            while (m_slots[i].id != 0) i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    // size_t, not int: stores of uint32_t ids may not alias it, so loops
    // of look-ups keep it in a register.
    size_t m_shift = 0;
    size_t m_count = 0;
};

// Ids handed out one after another (as the factories do) go into a table
// indexed by id - base, the first id stored: a look-up is a subtraction and
// a load. An id that would leave that table less than half used (below the
// base, or far past its end) goes to a hash table instead.
template <typename T>
class IdIndex {
public:
    T* Find(uint32_t id) const
    {
        const uint32_t offset = id - m_base;
        if (offset < m_dense.size()) {
            T* object = m_dense[offset];
            if (object || m_sparse.size() == 0) return object;
        }
        return m_sparse.size() == 0 ? nullptr : m_sparse.Find(id);
    }

    // The index's table of consecutive ids as it stands, for a run of
    // look-ups in which nothing is stored into the index: its fields sit in
    // the caller's registers, where a caller's stores of bytes (which may
    // alias anything) would otherwise have every look-up load them again.
    struct Snapshot {
        // Never null: an empty table reads a byte of 0.
        const uint8_t* present;
        uint32_t size;
        uint32_t last; // size - 1, or 0 for an empty table
        uint32_t base;
        // No id outside the table: one missing from it is not in the index.
        bool tableOnly;
        const IdIndex* index;

        // Whether the id is in the index (Find(id) != nullptr). The
        // presence byte is read without a jump: an offset past the table
        // reads the last byte, and counts as absent from the table.
        [[gnu::always_inline]] bool Knows(uint32_t id) const
        {
            const uint32_t offset = id - base;
            const bool inTable = offset < size;
            if ((present[inTable ? offset : last] & static_cast<uint8_t>(inTable)) != 0) [[likely]]
                return true;
            return !tableOnly && index->Find(id) != nullptr;
        }
    };
    Snapshot Snap() const
    {
        static constexpr uint8_t kNone = 0;
        const uint32_t size = static_cast<uint32_t>(m_present.size());
        return {
            size != 0 ? m_present.data() : &kNone, size, size != 0 ? size - 1 : 0, m_base, m_sparse.size() == 0, this};
    }

    // Of `count` ids stored one after another at `ids` (4 bytes each in the
    // machine's order, any alignment), the ones in the index, in order, to
    // `known`; returns how many. `known` may be `ids` itself. One pass with
    // the table's bounds in registers: a command's ids are looked up
    // together.
    size_t FilterKnown(const void* ids, size_t count, uint32_t* known) const
    {
        const unsigned char* from = static_cast<const unsigned char*>(ids);
        if (m_sparse.size() != 0) {
            size_t kept = 0;
            for (size_t i = 0; i < count; ++i) {
                const uint32_t id = Load(from + 4 * i);
                known[kept] = id;
                kept += Find(id) != nullptr;
            }
            return kept;
        }
        T* const* const dense = m_dense.data();
        const size_t denseSize = m_dense.size();
        const uint32_t base = m_base;
        // Every id known is the usual case: each id goes to its own place
        // (no store whose place hangs on the previous test) until the first
        // unknown one, from which on the known ones close up.
        size_t i = 0;
        for (; i < count; ++i) {
            const uint32_t id = Load(from + 4 * i);
            const uint32_t offset = id - base;
            known[i] = id;
            if (offset >= denseSize || dense[offset] == nullptr) break;
        }
        size_t kept = i;
        for (; i < count; ++i) {
            const uint32_t id = Load(from + 4 * i);
            const uint32_t offset = id - base;
            known[kept] = id;
            kept += offset < denseSize && dense[offset] != nullptr;
        }
        return kept;
    }

    // Whether every one of `count` ids at `ids` (as for FilterKnown) is in
    // the index; when it is, `increasing` tells whether the ids strictly
    // increase (so none repeats). The usual command names only objects that
    // exist, in id order: its ids can then go into a group as they stand.
    // For ids in the table of consecutive ids a vector pass checks range
    // and order and a second pass tests one presence byte an id.
    //
    // The short run of a usual command is tested here, in the caller: as a
    // call, its few dozen instructions also saved and restored six
    // registers. The rest goes out of line.
    [[gnu::always_inline]] bool AllKnown(const void* ids, size_t count, bool& increasing) const
    {
        if (m_sparse.size() == 0 && count <= kShortRun) [[likely]] {
            const unsigned char* from = static_cast<const unsigned char*>(ids);
            const uint8_t* const present = m_present.data();
            const uint32_t size = static_cast<uint32_t>(m_present.size());
            const uint32_t base = m_base;
#if defined(__SSE2__)
            // Four or more: range and order four ids at a time (compared as
            // signed, which keeps the order of offsets below 2^31), then
            // one presence byte an id.
            if (count >= 4 && size - 1 < 0x80000000u) return ShortRunKnown(from, count, increasing);
#endif
            // One test per id. Only the range test jumps; presence and
            // order gather in flags. `next` is the least offset that still
            // increases (an offset below the table's size cannot overflow).
            unsigned all = 1;
            bool ordered = true;
            uint32_t next = 0;
            for (size_t i = 0; i < count; ++i) {
                const uint32_t offset = Load(from + 4 * i) - base;
                if (offset >= size) return false;
                all &= present[offset];
                ordered &= offset >= next;
                next = offset + 1;
            }
            increasing = ordered;
            return all != 0;
        }
        return AllKnownLong(ids, count, increasing);
    }

    // The id must not be 0 nor in the index yet.
    void Insert(uint32_t id, T* object)
    {
        if (m_dense.empty() && m_denseCount == 0) m_base = id;
        const uint32_t offset = id - m_base;
        if (offset < m_dense.size()) {
            m_dense[offset] = object;
            m_present[offset] = object != nullptr;
            ++m_denseCount;
        } else if (id >= m_base && offset <= 2 * m_denseCount + 64) {
            m_dense.resize(size_t{offset} + 1, nullptr);
            m_present.resize(size_t{offset} + 1, 0);
            m_dense[offset] = object;
            m_present[offset] = object != nullptr;
            ++m_denseCount;
        } else {
            m_sparse.Insert(id, object);
        }
    }

    void Erase(uint32_t id)
    {
        const uint32_t offset = id - m_base;
        if (offset < m_dense.size() && m_dense[offset]) {
            m_dense[offset] = nullptr;
            m_present[offset] = 0;
            --m_denseCount;
        } else {
            m_sparse.Erase(id);
        }
    }

    void Clear()
    {
        m_dense.clear();
        m_present.clear();
        m_denseCount = 0;
        m_base = 0;
        m_sparse.Clear();
    }

    size_t size() const
    {
        return m_denseCount + m_sparse.size();
    }

private:
    // Runs up to this long go by AllKnown's one-by-one loop: below it the
    // vector passes' set-up costs more than they save.
    static constexpr size_t kShortRun = 16;

    static uint32_t Load(const unsigned char* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

#if defined(__SSE2__)
    // AllKnown for 4 to kShortRun ids in the table of consecutive ids, whose
    // size is 1 to 2^31. Groups of four from the start, the last one ending
    // with the run (it may overlap the one before: its lanes are only tested
    // again). A lane's predecessor is the lane before, or for the first lane
    // the id before the group; before the run's first id stands -1, below
    // every offset in the table. Nothing is read outside the run. Laid out
    // as a straight line, one test per group of four (a loop's counter and
    // jumps cost about as much as the tests).
    [[gnu::always_inline]] bool ShortRunKnown(const unsigned char* from, size_t count, bool& increasing) const
    {
        const uint8_t* const present = m_present.data();
        const uint32_t base = m_base;
        const __m128i vbase = _mm_set1_epi32(static_cast<int32_t>(base));
        const __m128i bias = _mm_set1_epi32(INT32_MIN);
        const __m128i vlast =
            _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(m_present.size()) - 1) ^ 0x80000000u));
        __m128i outside = _mm_setzero_si128();
        __m128i order = _mm_set1_epi32(-1);
        alignas(16) uint32_t offsets[kShortRun];
        auto group = [&](size_t at) __attribute__((always_inline))
        {
            const __m128i off = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * at)), vbase);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + at), off);
            // Unsigned off > last, as a signed compare of both biased.
            outside = _mm_or_si128(outside, _mm_cmpgt_epi32(_mm_xor_si128(off, bias), vlast));
            const int32_t before = at == 0 ? -1 : static_cast<int32_t>(Load(from + 4 * (at - 1)) - base);
            const __m128i previous = _mm_or_si128(_mm_slli_si128(off, 4), _mm_cvtsi32_si128(before));
            order = _mm_and_si128(order, _mm_cmpgt_epi32(off, previous));
            return off;
        };
        const __m128i first = group(0);
        if (count >= 8) group(4);
        if (count >= 12) group(8);
        if (count == 16) group(12);
        if (count % 4 != 0) {
            // The presence pass tests whole groups of four: the lanes past
            // the run repeat the first offset, which it tests anyway. The
            // last group then overwrites the lanes of the run.
            _mm_store_si128(reinterpret_cast<__m128i*>(offsets + (count & ~size_t{3})), _mm_shuffle_epi32(first, 0));
            group(count - 4);
        }
        if (_mm_movemask_epi8(outside) != 0) return false;
        auto known = [&](size_t at) __attribute__((always_inline))
        {
            return (present[offsets[at]] & present[offsets[at + 1]]) &
                   (present[offsets[at + 2]] & present[offsets[at + 3]]);
        };
        unsigned all = known(0);
        if (count > 4) all &= known(4);
        if (count > 8) all &= known(8);
        if (count > 12) all &= known(12);
        increasing = _mm_movemask_epi8(order) == 0xFFFF;
        return all != 0;
    }
#endif

    // AllKnown for long runs and for an index that also uses its hash table.
    [[gnu::noinline]] bool AllKnownLong(const void* ids, size_t count, bool& increasing) const
    {
        const unsigned char* from = static_cast<const unsigned char*>(ids);
        increasing = true;
        if (m_sparse.size() == 0) return !m_present.empty() ? AllDense(from, count, increasing) : count == 0;
        uint32_t previous = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t id = Load(from + 4 * i);
            if (Find(id) == nullptr) return false;
            increasing = increasing && (i == 0 || id > previous);
            previous = id;
        }
        return true;
    }

    // AllKnown when only the table of consecutive ids is in use (m_present
    // not empty).
    bool AllDense(const unsigned char* from, size_t count, bool& increasing) const
    {
        const uint8_t* const present = m_present.data();
        const uint32_t base = m_base;
        const uint32_t last = static_cast<uint32_t>(m_present.size() - 1);
        // In the table an offset is below 2^31: compared as signed they
        // keep their order, and -1 comes before the first.
        int32_t previous = -1;
        bool ordered = true;
        constexpr size_t kBlock = 64;
        uint32_t offsets[kBlock];
        for (size_t start = 0; start < count; start += kBlock) {
            const size_t n = std::min(kBlock, count - start);
            const unsigned char* const block = from + 4 * start;
            size_t i = 0;
#if defined(__SSE2__)
            if (n >= 4) {
                const __m128i vbase = _mm_set1_epi32(static_cast<int32_t>(base));
                const __m128i bias = _mm_set1_epi32(INT32_MIN);
                const __m128i vlast = _mm_set1_epi32(static_cast<int32_t>(last ^ 0x80000000u));
                __m128i outside = _mm_setzero_si128();
                __m128i order = _mm_set1_epi32(-1);
                __m128i prev = _mm_set1_epi32(previous);
                for (; i + 4 <= n; i += 4) {
                    const __m128i id = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 4 * i));
                    const __m128i off = _mm_sub_epi32(id, vbase);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + i), off);
                    // Unsigned off > last, as a signed compare of both biased.
                    outside = _mm_or_si128(outside, _mm_cmpgt_epi32(_mm_xor_si128(off, bias), vlast));
                    const __m128i before = _mm_or_si128(_mm_slli_si128(off, 4), _mm_srli_si128(prev, 12));
                    order = _mm_and_si128(order, _mm_cmpgt_epi32(off, before));
                    prev = off;
                }
                if (_mm_movemask_epi8(outside) != 0) return false;
                ordered = ordered && _mm_movemask_epi8(order) == 0xFFFF;
                previous = _mm_cvtsi128_si32(_mm_srli_si128(prev, 12));
            }
#endif
            for (; i < n; ++i) {
                const uint32_t off = Load(block + 4 * i) - base;
                if (off > last) return false;
                ordered = ordered && static_cast<int32_t>(off) > previous;
                previous = static_cast<int32_t>(off);
                offsets[i] = off;
            }
            // One presence byte an id, into four accumulators (no chain of
            // dependent ands through the whole run).
            unsigned a0 = 1, a1 = 1, a2 = 1, a3 = 1;
            size_t k = 0;
            for (; k + 4 <= n; k += 4) {
                a0 &= present[offsets[k]];
                a1 &= present[offsets[k + 1]];
                a2 &= present[offsets[k + 2]];
                a3 &= present[offsets[k + 3]];
            }
            for (; k < n; ++k) a0 &= present[offsets[k]];
            if ((a0 & a1 & a2 & a3) == 0) return false;
        }
        increasing = ordered;
        return true;
    }

    std::vector<T*> m_dense;
    // 1 where m_dense holds an object: the look-ups of a command's ids
    // test these bytes (eight times denser than the pointers).
    std::vector<uint8_t> m_present;
    size_t m_denseCount = 0;
    uint32_t m_base = 0;
    IdHashIndex<T> m_sparse;
};
