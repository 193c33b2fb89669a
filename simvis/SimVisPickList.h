#pragma once
// What picking reads of the simulation visuals (PickVisualList): one entry
// per filed animator node, made afresh whenever picking starts a walk, so
// it always shows the entities where they stand now.
//
// This first version knows no model boxes yet: an entity's box is its
// blueprint's half extents (times the entity's scale) standing on its
// position, turned with its transform. Moving entities pick by that box
// and may be found up to kUnitPickAllowance beside the cursor; entities
// that do not move (buildings) also pick by the box's ground rectangle.
// The flag word of each visual lives with its animator. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Simulation/EntityPicking.h"

class SimVis;

class SimVisPickList final : public PickVisualList {
public:
    static constexpr float kUnitPickAllowance = 0.5f;

    // The visuals it reads (not owned; they own this list).
    explicit SimVisPickList(const SimVis& visuals) : m_visuals(visuals) {}

    size_t GetPickVisualCount() const override;
    const PickVisual& GetPickVisual(size_t index) const override { return m_entries[index]; }
    uint32_t GetVisualFlags(uint32_t entityId) const override;
    void ChangeVisualFlags(uint32_t entityId, uint32_t set, uint32_t clear) override;

private:
    const SimVis& m_visuals;
    mutable std::vector<PickVisual> m_entries; // rebuilt by GetPickVisualCount
};
