// The debug views: off until switched on, then the scripts' markers and
// groups and the drawn entities' boxes, into the world view's debug-render
// proxy.
#include "simvis/DebugHandlers.h"

#include "Cross/RenderAnim/tests/DebugRenderRecorder.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Simulation/CullGrid.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisSceneGraph.h"
#include "simvis/tests/WarehouseModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace debug_handlers_test {

using NotingProxy = rendertest::DebugRenderRecorder;

TEST(DebugHandlersTest, MarkersShowWithTheirNamesOnceSwitchedOn)
{
    World world;
    world.GetZarv().GetMarkerManager().SetMarker("bridge", {4.0f, 1.0f, -2.0f});
    NotingProxy proxy;
    MarkersHandler markers;
    markers.SetDebugRender(&proxy);
    SimVisFrameContext context;
    context.world = &world;
    markers.SetEnabled(false);
    markers.Render(context);
    EXPECT_TRUE(proxy.circles.empty());
    markers.SetEnabled(true);
    markers.Render(context);
    ASSERT_EQ(proxy.circles.size(), 1u);
    EXPECT_EQ(proxy.circles[0].record.radius, MarkersHandler::kMarkerSize / 2.0f);
    ASSERT_EQ(proxy.WorldTextStrings(), (std::vector<std::string>{"bridge"}));
}

TEST(DebugHandlersTest, EachGroupMemberIsTiedToTheCentreByALineOfFourPieces)
{
    World world;
    EntityBlueprint blueprint(1, "scout");
    blueprint.m_extents[0] = 1.5f;
    for (uint32_t id : {10u, 11u}) {
        auto entity = std::make_unique<Entity>(id, &blueprint);
        entity->SetPosition(id == 10u ? -4.0f : 4.0f, 0.0f, 0.0f);
        ASSERT_TRUE(world.AddEntity(std::move(entity)));
    }
    world.GetZarv().GetEGroupManager().SetGroup("pair", {10u, 11u, 99u}); // 99 is gone
    NotingProxy proxy;
    ZarvGroupsHandler groups;
    groups.SetDebugRender(&proxy);
    SimVisFrameContext context;
    context.world = &world;
    groups.Render(context);
    // Two members, four pieces each, lifted 0.3 above the ground (none
    // here: height 0).
    ASSERT_EQ(proxy.lines.size(), 8u);
    for (const auto& line : proxy.lines) {
        EXPECT_FLOAT_EQ(line.record.y0, 0.3f);
        EXPECT_EQ(line.record.colour, 0xFF00FF00u);
    }
    EXPECT_FLOAT_EQ(proxy.lines[3].record.x1, 0.0f); // the last piece ends at the centre
    // A circle round each member (its extent + 2) and one at the centre.
    ASSERT_EQ(proxy.circles.size(), 3u);
    EXPECT_FLOAT_EQ(proxy.circles[0].record.radius, 3.5f);
    EXPECT_FLOAT_EQ(proxy.circles[2].record.radius, 2.0f);
    EXPECT_EQ(proxy.WorldTextStrings(), (std::vector<std::string>{"pair"}));
}

TEST(DebugHandlersTest, BoundVolumesShowTheBoxesOrWithTheSwitchTheModelsBounds)
{
    const simvistest::WarehouseModel model("Art/EBPs/boundvolumetest");
    ASSERT_NE(model.Visual(), nullptr);
    {
        EntityBlueprint blueprint(1, "scout");
        Entity modelled{10, &blueprint};
        Entity bare{11, &blueprint};
        SimVisAnimator withModel(modelled, model.Visual());
        SimVisAnimator withoutModel(bare, nullptr);
        CullGrid grid;
        SimVisAnimatorNode first(grid, withModel, false);
        SimVisAnimatorNode second(grid, withoutModel, false);
        const std::vector<SimVisSceneGraphNode*> drawn{&first, &second};
        SimVisFrameContext context;
        context.renderList = &drawn;
        NotingProxy proxy;
        BoundVolumeHandler volumes;
        volumes.SetDebugRender(&proxy);
        volumes.Render(context);
        EXPECT_TRUE(proxy.cubes.empty()); // off from the start
        volumes.SetEnabled(true);

        // Four boxes an entity: where it is, a tick and two ticks ago, and
        // the animator's bound volume.
        volumes.Render(context);
        ASSERT_EQ(proxy.cubes.size(), 8u);
        const std::vector<uint32_t> boxColours{0x80800000u, 0x80008000u, 0x80000080u, 0x80808080u};
        for (size_t i = 0; i < proxy.cubes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(proxy.cubes[i].record.colour, boxColours[i % 4]);
            EXPECT_EQ(proxy.cubes[i].display, BoundVolumeHandler::kDisplay);
        }

        // The switch draws the model's own bounds instead; the animator
        // without a model has none to draw.
        proxy.cubes.clear();
        volumes.SetSubVolumes(true);
        volumes.Render(context);
        NotingProxy expected;
        withModel.GetModelInstance().DebugDrawBounds(withModel.GetRenderTransform(), false, false, expected,
                                                     BoundVolumeHandler::kDisplay);
        ASSERT_FALSE(expected.cubes.empty());
        ASSERT_EQ(proxy.cubes.size(), expected.cubes.size());
        for (size_t i = 0; i < proxy.cubes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(proxy.cubes[i].record.colour, expected.cubes[i].record.colour);
            EXPECT_EQ(proxy.cubes[i].display, BoundVolumeHandler::kDisplay);
        }
    }
}

} // namespace debug_handlers_test
