/*
 * Turns the filed animator nodes into oriented boxes that picking can walk, and carries visual
 * flags to and from animators by entity id. A walk must begin with GetPickVisualCount, which
 * rebuilds the entry list that GetPickVisual then indexes. The flag methods bypass that list and
 * search the nodes directly.
 */
#include "simvis/SimVisPickList.h"

#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

namespace {

// The box of an entity as its blueprint sizes it, standing on its position.
void FillEntry(PickVisual& entry, Entity& entity, bool isStatic)
{
    const Entity::Transform& t = entity.GetTransform();
    const EntityBlueprint* blueprint = entity.GetBlueprint();
    const float* scale = entity.GetScale();
    Math::Vector3f half(0.5f, 0.5f, 0.5f);
    // Without a blueprint the half extents stay 0.5, a box one unit wide before scaling.
    if (blueprint != nullptr)
        half = Math::Vector3f(blueprint->m_extents[0], blueprint->m_extents[1], blueprint->m_extents[2]);
    half = Math::Vector3f(half.x * scale[0], half.y * scale[1], half.z * scale[2]);
    MathPrim::OBBf box;
    for (int i = 0; i < 3; ++i) {
        Math::Vector3f axis(t[3 * i], t[3 * i + 1], t[3 * i + 2]);
        const float length = axis.Length();
        // A zero-length axis can't be normalised, so the box keeps its default axis there.
        box.axis[i] = length > 0.0f ? axis / length : box.axis[i];
    }
    box.extents = half;
    const Math::Vector3f position(t[9], t[10], t[11]);
    // The position is the foot of the box, so the centre moves up the box's own second axis: a
    // half height of 1.5 at scale 2 puts it 3 above the position.
    box.centre = position + box.axis[1] * half.y;
    entry = PickVisual{};
    entry.entity = &entity;
    entry.bounds = box;
    entry.worldBox = box;
    entry.pickFlags = PickFlags::WholeBox | (isStatic ? PickFlags::Footprint : 0u);
    entry.expansionAllowance = isStatic ? 0.0f : SimVisPickList::kUnitPickAllowance;
    entry.footprint.centre = Math::Vector2f(position.x, position.z);
    entry.footprint.axis[0] = Math::Vector2f(box.axis[0].x, box.axis[0].z);
    entry.footprint.axis[1] = Math::Vector2f(box.axis[2].x, box.axis[2].z);
    entry.footprint.extents[0] = half.x;
    entry.footprint.extents[1] = half.z;
}

} // namespace

size_t SimVisPickList::GetPickVisualCount() const
{
    // References that GetPickVisual returned earlier go stale here.
    m_entries.clear();
    m_visuals.ForEachNode([this](const SimVis::AnimatorNode& node) {
        m_entries.emplace_back();
        FillEntry(m_entries.back(), node.GetAnimator().GetEntity(), node.IsStatic());
    });
    return m_entries.size();
}

uint32_t SimVisPickList::GetVisualFlags(uint32_t entityId) const
{
    // Stays 0 when no node has this entity id.
    uint32_t flags = 0;
    m_visuals.ForEachNode([&](const SimVis::AnimatorNode& node) {
        if (node.GetAnimator().GetEntity().GetID() == entityId) flags = node.GetAnimator().GetVisualFlags();
    });
    return flags;
}

void SimVisPickList::ChangeVisualFlags(uint32_t entityId, uint32_t set, uint32_t clear)
{
    m_visuals.ForEachNode([&](const SimVis::AnimatorNode& node) {
        if (node.GetAnimator().GetEntity().GetID() == entityId) node.GetAnimator().ChangeVisualFlags(set, clear);
    });
}
