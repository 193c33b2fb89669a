#include "simvis/SimVisPickList.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

namespace {

// Entities filed with the visuals are what picking finds, by the boxes
// their blueprints give them; the selection's flags land on their animators.
TEST(SimVisPickList, FiledEntitiesArePickedByTheirBlueprintBoxes)
{
    ASSERT_TRUE(SimVis::Create(false));
    ASSERT_NE(GetPickVisualList(), nullptr);
    EntityBlueprint tower(1, "tower");
    tower.m_extents[0] = 2.0f;
    tower.m_extents[1] = 4.0f;
    tower.m_extents[2] = 2.0f;
    Entity unit(7, nullptr); // half extents 0.5
    Entity building(8, &tower);
    unit.SetPosition(-3.0f, 0.0f, 0.0f);
    building.SetPosition(3.0f, 0.0f, 0.0f);
    for (Entity* e : {&unit, &building}) e->SetAnimator(std::make_unique<SimVisAnimator>(*e, nullptr));
    SimVis::Instance()->AddAnimator(unit, true, false, false);
    SimVis::Instance()->AddAnimator(building, false, false, false);

    PickVisualList& list = *GetPickVisualList();
    ASSERT_EQ(list.GetPickVisualCount(), 2u);
    const PickVisual& first = list.GetPickVisual(0);
    EXPECT_EQ(first.entity, &unit);
    EXPECT_EQ(first.pickFlags, PickFlags::WholeBox);
    EXPECT_FLOAT_EQ(first.bounds.centre.y, 0.5f); // standing on its position
    const PickVisual& second = list.GetPickVisual(1);
    EXPECT_EQ(second.pickFlags, PickFlags::WholeBox | PickFlags::Footprint);
    EXPECT_FLOAT_EQ(second.bounds.extents.y, 4.0f);

    // Seen from 20 units up, the building's roof is under a cursor a bit
    // right of the middle, the unit's beside the middle to the left.
    CameraDesc camera;
    Math::Matrix43f frame;
    Math::Matrix43f::LookAt(frame, {0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    camera.SetViewMatrix(frame.InvertAffine());
    EXPECT_EQ(PickEntity(nullptr, camera, {0.7f, 0.5f}, nullptr, false), &building);
    EXPECT_EQ(PickEntity(nullptr, camera, {0.32f, 0.5f}, nullptr, false), &unit);

    list.ChangeVisualFlags(7, VisualFlags::Selected | VisualFlags::Hovered, 0);
    list.ChangeVisualFlags(7, 0, VisualFlags::Hovered);
    // The word holds the animator's other flags too (visible from the
    // start).
    const uint32_t picking = VisualFlags::Selected | VisualFlags::Hovered;
    EXPECT_EQ(static_cast<SimVisAnimator*>(unit.GetAnimator())->GetVisualFlags() & picking, VisualFlags::Selected);
    EXPECT_EQ(list.GetVisualFlags(7) & picking, VisualFlags::Selected);
    EXPECT_EQ(list.GetVisualFlags(99), 0u);

    SimVis::Instance()->RemoveAnimator(unit);
    SimVis::Instance()->RemoveAnimator(building);
    SimVis::Destroy();
    EXPECT_EQ(GetPickVisualList(), nullptr);
}

} // namespace
