#pragma once
// Objects by id in constant time, for pointers the caller owns. The world
// keeps an IdIndex beside each of its ordered maps: the maps own the
// objects and give the id order every machine walks in; the index answers
// "which object has this id", which every command asks for every id it
// names. Id 0 (the invalid id of entities and squads) is never stored.

// An open-addressing hash table (linear probing, at most half full) from id
// to object; id 0 marks an empty slot.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

    // The id must not be 0 nor in the index yet.
    void Insert(uint32_t id, T* object)
    {
        if (m_dense.empty() && m_denseCount == 0) m_base = id;
        const uint32_t offset = id - m_base;
        if (offset < m_dense.size()) {
            m_dense[offset] = object;
            ++m_denseCount;
        } else if (id >= m_base && offset <= 2 * m_denseCount + 64) {
            m_dense.resize(size_t{offset} + 1, nullptr);
            m_dense[offset] = object;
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
            --m_denseCount;
        } else {
            m_sparse.Erase(id);
        }
    }

    void Clear()
    {
        m_dense.clear();
        m_denseCount = 0;
        m_base = 0;
        m_sparse.Clear();
    }

    size_t size() const { return m_denseCount + m_sparse.size(); }

private:
    static uint32_t Load(const unsigned char* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    std::vector<T*> m_dense;
    size_t m_denseCount = 0;
    uint32_t m_base = 0;
    IdHashIndex<T> m_sparse;
};
