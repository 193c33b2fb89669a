#pragma once
// The game rules' word on what the player may pick and select. The rules
// implement it and hand it to the program's selection controller and
// context order; the program brackets each use in BeginQuery / EndQuery
// with a mode number whose meaning is the rules' own (the program passes
// 0 click pick, 1 on-screen or box pick, 2 combining or assigning groups,
// 3 selecting a hotkey group, 4 a pick joined by its on-screen companions,
// 5 hover and context pick).
//
// The order of the operations is part of the interface.
#include <cstdint>

#include "Engine/Sim/EntityGroup.h"

class Entity;

class EntityFilter {
public:
    virtual ~EntityFilter() = default;
    virtual void BeginQuery(int32_t mode) = 0;
    virtual void EndQuery() = 0;
    // Candidates for picking.
    virtual bool IsPickable(const Entity& entity) = 0;
    // Among hits of one kind, the higher priority wins.
    virtual int32_t GetPickPriority(const Entity& entity) = 0;
    // Removes what may not be selected.
    virtual void PruneGroup(EntityGroup& group) = 0;
    // Combines picks into the group: mode 0 replaces, 1 and 2 are the two
    // modifier variants.
    virtual void CombineSelection(EntityGroup& group, const EntityGroup& picks, int32_t mode) = 0;
    // The selection before the context order's pick under the cursor, and
    // the end of that pick (after its query closed).
    virtual void BeginContextPick(const EntityGroup& selection) = 0;
    virtual void EndContextPick() = 0;
    // Entities to pass over when the player clicks repeatedly at one spot.
    virtual void SetCycleExclusions(const EntityGroup& group) = 0;
    virtual void ClearCycleExclusions() = 0;
    // The last word on any new selection.
    virtual void FilterSelection(EntityGroup& group) = 0;
    // A query of the rules' own; the program does not call it.
    virtual bool IsExclusiveGroup(const EntityGroup& group) = 0;
    // Whether adding the group to the selection should replace it instead.
    virtual bool ShouldReplaceSelection(const EntityGroup& group) = 0;
};

// Keeps in `group` only the entities that are also in `other`, in order.
inline void EntityGroupFilterIntersect(EntityGroup& group, const EntityGroup& other)
{
    EntityGroup kept;
    for (uint32_t id : group) {
        if (other.Contains(id)) kept.Insert(id);
    }
    group = kept;
}

// Whether every entity of `part` is in `whole` (an empty part is).
inline bool EntityGroupIsSubset(const EntityGroup& part, const EntityGroup& whole)
{
    for (uint32_t id : part) {
        if (!whole.Contains(id)) return false;
    }
    return true;
}
