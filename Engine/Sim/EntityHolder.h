#pragma once
// A group of entities that tells observers which entities join and leave
// it, with a word of holder flags. The selection controller keeps the
// player's selection in one, so that the visuals of selected entities can
// carry their selected mark. Observers are not owned and must be removed
// before they go; they are told in the order they were added.
#include <cstdint>
#include <vector>

#include "Engine/Sim/EntityGroup.h"

// Holder flags (SetFlag / ClearFlag bit numbers).
namespace ENTITY_FLAGS {
inline constexpr int32_t Selectable = 0; // the group holds the player's choice
inline constexpr int32_t Weak = 3;       // the group drops entities once they are gone
} // namespace ENTITY_FLAGS

class EntityHolderBase {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void OnEntityAdded(uint32_t entityId) = 0;
        virtual void OnEntityRemoved(uint32_t entityId) = 0;
    };

    void SetFlag(int32_t bit) { m_flags |= 1u << bit; }
    void ClearFlag(int32_t bit) { m_flags &= ~(1u << bit); }
    bool HasFlag(int32_t bit) const { return (m_flags >> bit) & 1u; }

    // Adding an observer twice adds it once; removing an unknown one does
    // nothing.
    void ObserverAdd(Observer* observer);
    void ObserverRmv(Observer* observer);

    const EntityGroup& GetGroup() const { return m_group; }
    // Makes the group `group`: observers hear of every entity that left
    // (in the old order), then of every entity that joined (in the new).
    void Assign(const EntityGroup& group);
    bool Insert(uint32_t entityId);
    bool Remove(uint32_t entityId);
    void Clear() { Assign(EntityGroup{}); }

private:
    EntityGroup m_group;
    uint32_t m_flags = 0;
    std::vector<Observer*> m_observers; // not owned
};
