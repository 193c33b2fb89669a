#pragma once
// Groups of entities or squads named by id, in the order they were added,
// each id at most once. A group names objects and does not point at them:
// an object destroyed while a group (say, a queued command's target) still
// names it is simply not found when the group is resolved against the
// world, so a group never dangles.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

template <typename Tag>
class IdGroup {
public:
    IdGroup() = default;
    IdGroup(std::initializer_list<uint32_t> ids)
    {
        for (uint32_t id : ids) Insert(id);
    }

    // False when the id is already in the group.
    bool Insert(uint32_t id)
    {
        if (Contains(id)) return false;
        m_ids.push_back(id);
        return true;
    }
    bool Remove(uint32_t id)
    {
        auto it = std::find(m_ids.begin(), m_ids.end(), id);
        if (it == m_ids.end()) return false;
        m_ids.erase(it);
        return true;
    }
    bool Contains(uint32_t id) const { return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end(); }
    void Clear() { m_ids.clear(); }

    size_t size() const { return m_ids.size(); }
    bool empty() const { return m_ids.empty(); }
    // The first id; the group must not be empty.
    uint32_t front() const { return m_ids.front(); }
    uint32_t at(size_t index) const { return m_ids.at(index); }
    std::vector<uint32_t>::const_iterator begin() const { return m_ids.begin(); }
    std::vector<uint32_t>::const_iterator end() const { return m_ids.end(); }
    const std::vector<uint32_t>& GetIDs() const { return m_ids; }

    friend bool operator==(const IdGroup&, const IdGroup&) = default;

private:
    std::vector<uint32_t> m_ids;
};

struct EntityGroupTag;
struct SquadGroupTag;
using EntityGroup = IdGroup<EntityGroupTag>;
using SquadGroup = IdGroup<SquadGroupTag>;
