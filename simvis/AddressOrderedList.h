#pragma once
// The addresses of a set of objects, for a walk that visits every one each
// frame in ascending address order: objects made one after another lie one
// after another, so the walk reads memory forward instead of jumping over
// the heap as an order scattered by removals would.
//
// Adding appends (an address below the last one marks the list out of
// order); striking out keeps the entry with its lowest bit set (objects are
// at least two-byte aligned), so the list stays in order and a walk under
// way keeps its places; Mend closes the holes and sorts, once, before the
// next walk. The list owns nothing and never reads the objects. Main
// thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class AddressOrderedList {
public:
    void Add(const void* object)
    {
        const uintptr_t entry = reinterpret_cast<uintptr_t>(object);
        if (!m_entries.empty() && entry < m_entries.back()) m_sorted = false;
        m_entries.push_back(entry);
    }
    // Nothing when the object is not in the list (or struck already).
    void Strike(const void* object)
    {
        const uintptr_t entry = reinterpret_cast<uintptr_t>(object);
        // Out of order only between an Add and the next Mend: then searched
        // through.
        const auto at = m_sorted ? std::lower_bound(m_entries.begin(), m_entries.end(), entry)
                                 : std::find(m_entries.begin(), m_entries.end(), entry);
        if (at == m_entries.end() || *at != entry) return;
        *at |= kGone;
        ++m_holes;
    }
    // Closes the holes and puts the entries in ascending order.
    void Mend()
    {
        if (m_holes > 0) {
            std::erase_if(m_entries, [](uintptr_t entry) { return (entry & kGone) != 0; });
            m_holes = 0;
        }
        if (!m_sorted) {
            std::sort(m_entries.begin(), m_entries.end());
            m_sorted = true;
        }
    }
    void Clear()
    {
        m_entries.clear();
        m_holes = 0;
        m_sorted = true;
    }
    // Entries, struck ones among them until the next Mend.
    size_t Size() const { return m_entries.size(); }
    // The k-th object, or null for one struck out since the last Mend.
    void* At(size_t k) const
    {
        const uintptr_t entry = m_entries[k];
        return (entry & kGone) != 0 ? nullptr : reinterpret_cast<void*>(entry);
    }

private:
    static constexpr uintptr_t kGone = 1;
    std::vector<uintptr_t> m_entries;
    size_t m_holes = 0;
    bool m_sorted = true;
};
