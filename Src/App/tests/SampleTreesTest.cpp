// The sample map's trees in a headless skirmish: the rules make one terrain
// object of the trees' event file at every "tree_N" marker of the map when
// the game's user interface starts, each holding the lasting shade decal it
// laid on the render terrain, and remove them when the interface shuts down
// at the game's end.
#include "Src/App/tests/VisualAppTest.h"

#include "Cross/RenderAnim/EventFileDB.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Src/GameObj/GameObjData.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The headless application runs no device list: the test makes the event
// file database as its step "Event File DB" does.
class SampleTreesTest : public VisualAppTest {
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

TEST_F(SampleTreesTest, TheMapsTreesAreLiveTerrainObjectsUntilTheGameEnds)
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

} // namespace
