#pragma once
// Values keyed by id in one array kept sorted by id: the walk of an
// std::map (ascending ids, the order every machine walks the world in)
// over contiguous entries, so a frame's walks over thousands of entities
// read memory in order instead of chasing tree nodes scattered over the
// heap. Ids are mostly handed out in ascending order, so an insertion is
// usually an append; an erase closes its gap.
//
// A battle removes a hundred entities a frame from thousands: EraseLater
// destroys the value at once but leaves a hole in its place, and every
// hole is closed in one pass at the map's next use by any other call
// (size and empty aside, which do not count holes), instead of the
// array's tail moving once per removal. So an iterator never sees a hole,
// and one taken after the last removal stays good as before. Holes are
// only for values that test false once moved from (the world's owning
// pointers).
//
// Entries are std::pair<id, value>, so walks read `first` and `second` as
// they do on a map (the id is not const: the array shifts entries). A walk
// must not insert or erase through iterators: that moves the entries (walk
// by index where the visit may erase, as World::SimulateCombat does).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template <typename V>
class IdOrderedMap {
public:
    using Entry = std::pair<uint32_t, V>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    iterator begin() { return Closed().begin(); }
    iterator end() { return Closed().end(); }
    const_iterator begin() const { return Closed().begin(); }
    const_iterator end() const { return Closed().end(); }
    size_t size() const { return m_entries.size() - m_holes; }
    bool empty() const { return size() == 0; }
    // The entry at a place of the walk (0: the lowest id).
    Entry& at(size_t index) { return Closed()[index]; }
    const Entry& at(size_t index) const { return Closed()[index]; }
    // The highest id's entry; the map must not be empty.
    const Entry& back() const { return Closed().back(); }

    iterator find(uint32_t id)
    {
        Closed();
        const iterator it = LowerBound(id);
        return it != m_entries.end() && it->first == id ? it : m_entries.end();
    }
    const_iterator find(uint32_t id) const
    {
        Closed();
        const const_iterator it = LowerBound(id);
        return it != m_entries.end() && it->first == id ? it : m_entries.end();
    }
    size_t count(uint32_t id) const { return find(id) != end() ? 1 : 0; }

    // Adds the entry unless the id is there already; returns it and whether
    // it was added (as std::map::emplace).
    std::pair<iterator, bool> emplace(uint32_t id, V value)
    {
        Closed();
        if (m_entries.empty() || m_entries.back().first < id) {
            m_entries.emplace_back(id, std::move(value));
            return {m_entries.end() - 1, true};
        }
        const iterator it = LowerBound(id);
        if (it->first == id) return {it, false};
        return {m_entries.emplace(it, id, std::move(value)), true};
    }

    // Takes the entry out; its value is destroyed once the array no longer
    // holds it (a value's destructor that looks in the map finds it gone).
    // Returns the entry after it.
    iterator erase(iterator it)
    {
        // Holes that EraseLater left since `it` was found stay holes.
        [[maybe_unused]] V doomed = std::move(it->second);
        return m_entries.erase(it);
    }
    size_t erase(uint32_t id)
    {
        const iterator it = find(id);
        if (it == m_entries.end()) return 0;
        erase(it);
        return 1;
    }

    // As erase(id), but the entry's place stays a hole until the map's
    // next use closes every hole at once (see the top of this file).
    size_t EraseLater(uint32_t id)
    {
        const iterator it = LowerBound(id);
        if (it == m_entries.end() || it->first != id || IsHole(*it)) return 0;
        [[maybe_unused]] V doomed = std::move(it->second);
        ++m_holes;
        return 1;
    }

    // Empties the map from the highest id down, each value destroyed once
    // it is out of the array.
    void clear()
    {
        Closed();
        while (!m_entries.empty()) {
            [[maybe_unused]] V doomed = std::move(m_entries.back().second);
            m_entries.pop_back();
        }
    }

private:
    static bool IsHole(const Entry& entry)
    {
        if constexpr (std::is_constructible_v<bool, const V&>)
            return !static_cast<bool>(entry.second);
        else
            return false;
    }
    // The array with its holes closed, in one pass that keeps the order.
    std::vector<Entry>& Closed() const
    {
        if (m_holes != 0) {
            m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), IsHole), m_entries.end());
            m_holes = 0;
        }
        return m_entries;
    }

    static bool Before(const Entry& entry, uint32_t id) { return entry.first < id; }
    iterator LowerBound(uint32_t id) { return std::lower_bound(m_entries.begin(), m_entries.end(), id, Before); }
    const_iterator LowerBound(uint32_t id) const
    {
        return std::lower_bound(m_entries.begin(), m_entries.end(), id, Before);
    }

    // Mutable: a walk of a const map closes the holes first.
    mutable std::vector<Entry> m_entries;
    mutable size_t m_holes = 0;
};
