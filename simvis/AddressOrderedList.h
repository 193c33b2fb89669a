#pragma once
// The addresses of a set of objects, for a walk that visits every one each
// frame in ascending address order: objects made one after another lie one
// after another, so the walk reads memory forward instead of jumping over
// the heap as an order scattered by removals would.
//
// Outside a walk the list stays in order and compact: an addition goes in
// at its place, and the holes are closed once they are half the list, so a
// game whose visuals are not walked (headless, between frames) neither
// grows the list nor searches it through. During a walk (BeginWalk to
// EndWalk) the places must hold: an addition is appended (an address below
// the last one marks the list out of order) and a removal keeps its entry
// with the lowest bit set (objects are at least two-byte aligned), which
// keeps the order; the next BeginWalk mends both. The list owns nothing and
// never reads the objects. Main thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class AddressOrderedList {
public:
    void Add(const void* object)
    {
        const uintptr_t entry = reinterpret_cast<uintptr_t>(object);
        if (m_entries.empty() || entry > m_entries.back()) {
            m_entries.push_back(entry);
        } else if (m_walking) {
            m_sorted = false;
            m_entries.push_back(entry);
        } else {
            Mend();
            m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), entry), entry);
        }
    }
    // Nothing when the object is not in the list (or struck already).
    void Strike(const void* object)
    {
        const uintptr_t entry = reinterpret_cast<uintptr_t>(object);
        // Out of order only after an addition during a walk: then searched
        // through.
        const auto at = m_sorted ? std::lower_bound(m_entries.begin(), m_entries.end(), entry)
                                 : std::find(m_entries.begin(), m_entries.end(), entry);
        if (at == m_entries.end() || *at != entry) return;
        *at |= kGone;
        ++m_holes;
        if (!m_walking && (!m_sorted || 2 * m_holes > m_entries.size())) Mend();
    }
    // Mends the list (no holes, in order) and keeps the places until
    // EndWalk.
    void BeginWalk()
    {
        Mend();
        m_walking = true;
    }
    void EndWalk() { m_walking = false; }
    void Clear()
    {
        m_entries.clear();
        m_holes = 0;
        m_sorted = true;
    }
    // Entries, struck ones among them.
    size_t Size() const { return m_entries.size(); }
    // The k-th object, or null for one struck out.
    void* At(size_t k) const
    {
        const uintptr_t entry = m_entries[k];
        return (entry & kGone) != 0 ? nullptr : reinterpret_cast<void*>(entry);
    }

private:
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

    static constexpr uintptr_t kGone = 1;
    std::vector<uintptr_t> m_entries;
    size_t m_holes = 0;
    bool m_sorted = true;
    bool m_walking = false;
};
