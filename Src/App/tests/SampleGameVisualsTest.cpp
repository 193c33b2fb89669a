// What the headless skirmish on the sample map shows. The trees: a tree
// entity of nobody's drawn with the tree model at every "tree_N" marker,
// where the rules make one terrain object of the trees' event file when the
// game's user interface starts, each holding the lasting shade decal it
// laid on the render terrain, removed when the interface shuts down at the
// game's end. The units: each carries the rules' health bar, which follows
// its health.
#include "Src/App/tests/VisualAppTest.h"

#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Src/GameObj/GameObjData.h"
#include "simvis/Decorator.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The headless application runs no device list: the test makes the event
// file database as its step "Event File DB" does.
class SampleGameVisualsTest : public VisualAppTest {
protected:
    void SetUp() override
    {
        VisualAppTest::SetUp();
        if (EventFileDB::Instance() == nullptr) {
            ASSERT_TRUE(EventFileDB::Create());
            m_madeEvents = true;
        }
    }
    void TearDown() override
    {
        // Before the warehouse, which holds the events, goes.
        if (m_madeEvents) EventFileDB::Destroy();
        VisualAppTest::TearDown();
    }

private:
    bool m_madeEvents = false;
};

size_t TreeMarkers(World& world)
{
    size_t trees = 0;
    for (const auto& [name, at] : world.GetZarv().GetMarkerManager().GetMarkers()) {
        if (name.rfind("tree_", 0) == 0) ++trees;
    }
    return trees;
}

TEST_F(SampleGameVisualsTest, TheMapsTreesAreLiveTerrainObjectsUntilTheGameEnds)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);
    auto* animator = static_cast<SimVisTerrainAnimator*>(game->GetTerrainAnimator());
    ASSERT_NE(animator, nullptr);
    for (int i = 0; i < 200 && CurrentGameUI() == nullptr; ++i) Frame();
    for (int i = 0; i < 200 && animator->GetObjectCount() == 0; ++i) Frame();
    ASSERT_NE(game->GetWorld(), nullptr);
    const size_t trees = TreeMarkers(*game->GetWorld());
    EXPECT_GE(trees, 4u) << "the sample map's trees";
    ASSERT_EQ(animator->GetObjectCount(), trees);

    // Each marker has its tree entity, which belongs to nobody, is drawn
    // with the tree model and cannot be selected.
    size_t treeEntities = 0;
    game->GetWorld()->ForEachEntity([&](const Entity& entity) {
        if (entity.GetBlueprint() == nullptr || entity.GetBlueprint()->GetName() != "zubr_tree") return;
        ++treeEntities;
        EXPECT_EQ(entity.GetOwner(), nullptr);
        const auto* visual = dynamic_cast<const SimVisAnimator*>(entity.GetAnimator());
        ASSERT_NE(visual, nullptr);
        ASSERT_NE(visual->GetModelInstance().GetModel(), nullptr);
        EXPECT_STREQ(visual->GetModelInstance().GetModel()->GetName(), "art/ebps/zubr_tree");
        EXPECT_TRUE(visual->IsUnselectable());
    });
    EXPECT_EQ(treeEntities, trees);

    // A few frames on, each still holds its shade on the ground.
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_EQ(animator->GetObjectCount(), trees);
    Terrain* terrain = TerrainHolder::Instance()->GetRenderTerrain();
    ASSERT_NE(terrain, nullptr);
    for (uint32_t id = 1; id <= trees; ++id) {
        SCOPED_TRACE(id);
        const SimVisTerrainAnimatorEventSink* sink = animator->FindObjectSink(id);
        ASSERT_NE(sink, nullptr);
        EXPECT_NE(terrain->GetDynamicDecals().FindDecal(sink->GetDecalId()), nullptr);
    }

    // The user interface's shutdown (the game's "UI" unload step) removes
    // them, shades and all, while the animator still stands.
    const int32_t shade = animator->FindObjectSink(1)->GetDecalId();
    GameUIInterface* ui = CurrentGameUI();
    ASSERT_NE(ui, nullptr);
    ui->Shutdown();
    EXPECT_EQ(animator->GetObjectCount(), 0u);
    EXPECT_EQ(terrain->GetDynamicDecals().FindDecal(shade), nullptr);
    app->RequestGameStop();
    Frame();
    EXPECT_FALSE(app->IsGameLoaded());
}

// The health bar of every unit of a player (decorator 0, drawn always),
// its value the unit's health; nothing on the trees.
void ExpectHealthBars(const World& world, bool& someStruck)
{
    world.ForEachEntity([&](const Entity& entity) {
        const auto* visual = dynamic_cast<const SimVisAnimator*>(entity.GetAnimator());
        ASSERT_NE(visual, nullptr);
        if (entity.GetOwner() == nullptr) {
            EXPECT_EQ(visual->GetDecoratorCount(), 0u);
            return;
        }
        ASSERT_EQ(visual->GetDecoratorCount(), 1u) << entity.GetID();
        const Decorator* bar = visual->GetDecorator(0);
        EXPECT_EQ(bar->GetStyle(), 1);
        EXPECT_EQ(bar->GetValue(), entity.GetHealth());
        if (entity.GetHealth() < 1.0f) someStruck = true;
    });
}

TEST_F(SampleGameVisualsTest, EveryUnitCarriesAHealthBarThatFollowsItsHealth)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);
    // Until the game's user interface is up (the load's last steps).
    for (int i = 0; i < 400 && !app->IsGameLoaded(); ++i) Frame();
    ASSERT_TRUE(app->IsGameLoaded());
    bool someStruck = false;
    for (int frame = 0; frame < 6000 && !someStruck; ++frame) {
        ASSERT_TRUE(Frame());
        if (game->GetWorld() == nullptr || game->GetWorld()->IsGameOver()) break;
        if (frame % 25 == 0) ExpectHealthBars(*game->GetWorld(), someStruck);
        if (HasFailure()) break;
    }
    EXPECT_TRUE(someStruck) << "a health bar that shows a blow";
    app->RequestGameStop();
    Frame();
}

// A tree is scenery: unselectable, without dynamics, so the visuals file it
// as a static object and draw it wherever the camera sees it, with the fog
// of war on as in every game (an unselectable object with dynamics would
// stay hidden under it, leaving only its shade on the ground).
TEST_F(SampleGameVisualsTest, EachTreeIsDrawnWhereTheCameraLooksAtIt)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 400 && !app->IsGameLoaded(); ++i) Frame();
    ASSERT_TRUE(app->IsGameLoaded());
    auto* camera = static_cast<CameraInterface*>(game->GetCameraController());
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(SimVis::Instance(), nullptr);
    Terrain* terrain = TerrainHolder::Instance()->GetRenderTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_FALSE(terrain->IsFogOfWarOff());

    std::vector<const Entity*> trees;
    game->GetWorld()->ForEachEntity([&](const Entity& entity) {
        if (entity.GetBlueprint() != nullptr && entity.GetBlueprint()->GetName() == "zubr_tree")
            trees.push_back(&entity);
    });
    ASSERT_GE(trees.size(), 4u);
    for (const Entity* tree : trees) {
        SCOPED_TRACE(tree->GetID());
        float x = 0.0f, y = 0.0f, z = 0.0f;
        tree->GetPosition(x, y, z);
        camera->FocusOn({x, y, z});
        Frame();
        Frame();
        const SimVis::AnimatorNode* node = SimVis::Instance()->FindNode(*tree);
        ASSERT_NE(node, nullptr);
        const SimVisRenderList& drawn = SimVis::Instance()->GetRenderList();
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), node), drawn.end()) << "the tree in the render list";
    }
    app->RequestGameStop();
    Frame();
}

} // namespace
