// The terrain animator's draws and its collection of finished objects: one
// outline draw per group, box records in batches of whole primitives, and
// objects erased on every 16th tick once their effects ended.
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "simvis/ObjectHandlers.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace terrain_animator_draw_test {

class TerrainAnimatorDrawTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        ASSERT_TRUE(vxBeginScene());
    }
    void TearDown() override
    {
        vxEndScene();
        rendertest::RenderDeviceTest::TearDown();
    }
};

TEST_F(TerrainAnimatorDrawTest, TwoHundredBoxesTakeNineteenLineAndTwentyNineTriangleCalls)
{
    SimVisTerrainAnimator animator;
    MathPrim::OBBf box;
    for (int i = 0; i < 200; ++i) animator.AddRecord(box, 0xFF0000FFu, 0xFFFF0000u);
    BuildingDecoratorHandler buildings;
    buildings.SetTerrainAnimator(&animator);
    buildings.Render(SimVisFrameContext{});
    const auto& draws = rendertest::ImmediateDraws();
    ASSERT_EQ(draws.size(), 19u + 29u);
    for (size_t i = 0; i < 19; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].type, vx::PRIM_LINELIST);
        EXPECT_EQ(draws[i].vertices.size(), i < 18 ? 254u : 228u);
        EXPECT_EQ(draws[i].vertices[0].diffuse, 0xFFFF0000u);
    }
    for (size_t i = 19; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].type, vx::PRIM_TRIANGLELIST);
        EXPECT_EQ(draws[i].vertices.size(), i < 47 ? 255u : 60u);
        EXPECT_EQ(draws[i].vertices[0].diffuse, 0xFF0000FFu);
    }
    // Off: nothing.
    rendertest::ImmediateDraws().clear();
    buildings.SetEnabled(false);
    buildings.Render(SimVisFrameContext{});
    EXPECT_TRUE(rendertest::ImmediateDraws().empty());
}

TEST_F(TerrainAnimatorDrawTest, NoRecordsStillEndWithTwoEmptyCalls)
{
    BoxBatch batch;
    batch.Draw();
    ASSERT_EQ(rendertest::ImmediateDraws().size(), 2u);
    EXPECT_TRUE(rendertest::ImmediateDraws()[0].vertices.empty());
    EXPECT_TRUE(rendertest::ImmediateDraws()[1].vertices.empty());
}

TEST_F(TerrainAnimatorDrawTest, EachGroupWithItemsIsOneOutlineDrawInItsColour)
{
    SimVisTerrainAnimator animator;
    const uint32_t red = animator.CreateGroup(0xFFFF0000u);
    const uint32_t empty = animator.CreateGroup(0xFF00FF00u);
    const uint32_t blue = animator.CreateGroup(0xFF0000FFu);
    const Math::Vector3f a{0.0f, 0.0f, 0.0f}, b{3.0f, 0.0f, 0.0f};
    animator.AddToGroup(red, nullptr, nullptr, &a, 2.0f, 0.0f, 6.2831855f);
    animator.AddToGroup(red, nullptr, nullptr, &b, 2.0f, 0.0f, 6.2831855f);
    // An entity item with no world to find its entity in drops out.
    EntityBlueprint blueprint{1, "marine"};
    Entity entity{5, &blueprint};
    animator.AddToGroup(empty, nullptr, &entity, nullptr, 2.0f, 0.0f, 6.2831855f);
    animator.AddToGroup(blue, nullptr, nullptr, &a, 1.0f, 0.0f, 100.0f); // clamped to one turn
    TerrainDecoratorHandler ground;
    ground.Render(SimVisFrameContext{}); // no animator yet
    ground.SetTerrainAnimator(&animator);
    ground.Render(SimVisFrameContext{});
    const auto& draws = rendertest::ImmediateDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0xFFFF0000u);
    EXPECT_EQ(draws[1].vertices[0].diffuse, 0xFF0000FFu);
    // The merged pair draws less than two whole circles (16 chords each).
    EXPECT_LT(draws[0].vertices.size(), 2u * 16u * 2u);
    EXPECT_EQ(draws[1].vertices.size(), 16u * 2u);
}

TEST_F(TerrainAnimatorDrawTest, ItemsFollowTheirSquadOrEntityAndDropOutWhenItGoes)
{
    World world;
    EntityBlueprint blueprint{1, "marine"};
    for (uint32_t id : {1u, 2u, 3u}) {
        auto entity = std::make_unique<Entity>(id, &blueprint);
        entity->SetPosition(10.0f * static_cast<float>(id), 0.0f, 0.0f);
        ASSERT_TRUE(world.AddEntity(std::move(entity)));
    }
    auto squad = std::make_unique<Squad>(7u, nullptr);
    squad->AddEntity(*world.GetEntity(2));
    squad->AddEntity(*world.GetEntity(3));
    Squad* squadPointer = squad.get();
    ASSERT_TRUE(world.AddSquad(std::move(squad)));

    SimVisTerrainAnimator animator;
    const uint32_t onSquad = animator.CreateGroup(1u);
    const uint32_t onEntity = animator.CreateGroup(2u);
    // A squad given with an entity: the squad counts.
    animator.AddToGroup(onSquad, squadPointer, world.GetEntity(1), nullptr, 1.0f, 0.0f, 6.2831855f);
    animator.AddToGroup(onEntity, nullptr, world.GetEntity(1), nullptr, 1.0f, 0.0f, 6.2831855f);
    animator.DrawGroups(&world);
    auto& draws = rendertest::ImmediateDraws();
    ASSERT_EQ(draws.size(), 2u);
    // Rim point at angle 0 of a circle of radius 1 round the centre.
    EXPECT_FLOAT_EQ(draws[0].vertices[0].x, 26.0f); // squad centre x 25
    EXPECT_FLOAT_EQ(draws[1].vertices[0].x, 11.0f); // entity at x 10, no animator

    ASSERT_TRUE(world.DestroyEntity(1));
    draws.clear();
    animator.DrawGroups(&world);
    ASSERT_EQ(draws.size(), 1u); // the entity's item drops out, but stays
    EXPECT_EQ(draws[0].vertices[0].diffuse, 1u);
    EXPECT_EQ(animator.GetGroupItemCount(onEntity), 1u);
}

// A started effect that ends when told to by the test.
struct EndingControl {
    const bool* running;
    bool operator()(int32_t command) const { return command != SimVisTerrainAnimator::Control_Poll || *running; }
};

TEST(TerrainAnimatorCollectTest, FinishedObjectsGoOnlyOnEverySixteenthTick)
{
    SimVisTerrainAnimator animator;
    bool effectRuns = true;
    const uint32_t effect = animator.AddObject({EndingControl{&effectRuns}});
    const uint32_t sound = animator.AddObject({[](int32_t command) { return command != 2; }});
    effectRuns = false;
    animator.CollectFinishedObjects(17);
    EXPECT_TRUE(animator.HasObject(effect));
    animator.CollectFinishedObjects(32);
    EXPECT_FALSE(animator.HasObject(effect));
    EXPECT_TRUE(animator.HasObject(sound)); // a sound stays until removed
    animator.Remove(sound);
    EXPECT_FALSE(animator.HasObject(sound));
    // Ids are never reused.
    EXPECT_EQ(animator.AddObject({EndingControl{&effectRuns}}), 3u);
}

} // namespace terrain_animator_draw_test
