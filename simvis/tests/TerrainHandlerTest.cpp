// The terrain pass of a frame: the render terrain culled against the
// camera manager's camera, drawn on the recording device, and its fog of
// war following the world's ticks; the water pass over it.
#include "simvis/TerrainHandler.h"

#include "simvis/EnvironmentHandlers.h"

#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Sim/RulesVisualHook.h"
#include "Engine/Sim/World.h"
#include "Simulation/CameraManager.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainMesh.h"
#include "math/Matrix43f.h"
#include "simvis/SimVis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

namespace terrain_handler_test {

using PatchSet = std::set<std::pair<uint32_t, uint32_t>>;

// An absolute camera standing at `eye`, looking along +z with y up.
class StandingCamera final : public ra::CameraManager::CameraInput {
public:
    explicit StandingCamera(const Math::Vector3f& eye)
        : CameraInput("StandingCamera", ra::CameraManager::Absolute, true)
    {
        Math::Matrix43f view;
        view.SetTranslation(Math::Vector3f(-eye.x, -eye.y, -eye.z));
        GetCamera().SetViewMatrix(view);
    }
    void Update(float) override {}
};

class TerrainHandlerTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        TerrainMesh::ResetModuleValues();
        ASSERT_TRUE(SimVis::Create(false));
        ra::CameraManager::Create();
        // P = 2 over a 9 x 9 grid of unit cells, all at height 0: 4 x 4
        // patches, x and z from -4 to 4.
        m_terrain = std::make_unique<Terrain>();
        m_terrain->SetPatchSize(2);
        m_terrain->SetCellSize(1.0f);
        m_terrain->SetGridSize(9, 9);
        m_terrain->CreateGrid();
        m_world.SetTerrain(m_terrain.get());
        SimVis::Instance()->AddHandler(&m_handler);
        SimVis::Instance()->AddHandler(&m_ocean);
    }
    void TearDown() override
    {
        SimVis::Instance()->RemoveHandler(&m_ocean);
        SimVis::Instance()->RemoveHandler(&m_handler);
        m_world.SetTerrain(nullptr);
        m_terrain.reset();
        ra::CameraManager::Destroy();
        SimVis::Destroy();
        TerrainMesh::ResetModuleValues();
        rendertest::RenderDeviceTest::TearDown();
    }

    void Frame(float realStep = 0.125f)
    {
        rendertest::Draws().clear();
        SimVis::Instance()->Update(&m_world, nullptr, realStep, 8.0f);
        ASSERT_TRUE(vxBeginScene());
        SimVis::Instance()->Render(&m_world, nullptr);
        vxEndScene();
    }

    PatchSet Drawn() const
    {
        PatchSet drawn;
        for (const rendertest::DrawRecord& d : rendertest::Draws())
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t c = 0; c < 4; ++c) {
                    const TerrainMesh* mesh = m_terrain->GetPatchMesh(c, r);
                    if (mesh && d.vertexSet == mesh->GetVertexSet()) drawn.insert({c, r});
                }
        return drawn;
    }

    PatchSet Visible() const
    {
        PatchSet visible;
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                if (m_terrain->IsPatchVisible(c, r)) visible.insert({c, r});
        return visible;
    }

    World m_world;
    std::unique_ptr<Terrain> m_terrain;
    TerrainHandler m_handler;
    OceanHandler m_ocean;
};

// What a camera at (6, 0, -10) looking along +z sees: the view is 45
// degrees wide, so at distance d it reaches down to x = 6 - 0.414 d. Column
// 3 (x from 2 to 4) lies in it in every row; column 2 (x from 0 to 2) from
// row 1 on (z = -2 and more, where the edge passes x = 1.86); column 1
// nowhere (at z = 4 the edge is at x = 0.2).
PatchSet InViewOfTheStandingCamera()
{
    return {{2, 1}, {2, 2}, {2, 3}, {3, 0}, {3, 1}, {3, 2}, {3, 3}};
}

TEST_F(TerrainHandlerTest, AFrameDrawsThePatchesInViewAndNoOthers)
{
    ra::CameraManager::Instance()->AddInput(std::make_unique<StandingCamera>(Math::Vector3f(6.0f, 0.0f, -10.0f)), 100);
    Frame();
    EXPECT_EQ(m_terrain->GetDirtyCount(), 0u);
    EXPECT_EQ(Visible(), InViewOfTheStandingCamera());
    EXPECT_EQ(Drawn(), InViewOfTheStandingCamera());

    // Disabled: the culling goes on, the drawing stops.
    m_handler.SetEnabled(false);
    m_terrain->MarkAllPatchesDirty();
    Frame();
    EXPECT_EQ(m_terrain->GetDirtyCount(), 0u);
    EXPECT_EQ(Visible(), InViewOfTheStandingCamera());
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(TerrainHandlerTest, TheWaterOfThePatchesInViewIsDrawnOverTheGround)
{
    ra::CameraManager::Instance()->AddInput(std::make_unique<StandingCamera>(Math::Vector3f(6.0f, 0.0f, -10.0f)), 100);
    Frame();
    PatchSet water;
    size_t lastGround = 0;
    size_t firstWater = rendertest::Draws().size();
    for (size_t i = 0; i < rendertest::Draws().size(); ++i) {
        const rendertest::DrawRecord& d = rendertest::Draws()[i];
        if (d.shader != m_terrain->GetWaterShader()) {
            if (d.shader != m_terrain->GetOverlayShader()) lastGround = i;
            continue;
        }
        firstWater = std::min(firstWater, i);
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                if (d.primSet == m_terrain->GetWaterPrimSet(c, r)) water.insert({c, r});
    }
    EXPECT_EQ(water, InViewOfTheStandingCamera());
    EXPECT_LT(lastGround, firstWater);
}

TEST_F(TerrainHandlerTest, WithoutACameraManagerTheDefaultCameraStillCulls)
{
    // The default camera stands at the origin on the ground looking along
    // +z: the rows behind it (z below -2) are culled.
    ra::CameraManager::Destroy();
    Frame();
    for (uint32_t c = 0; c < 4; ++c) EXPECT_FALSE(m_terrain->IsPatchVisible(c, 0)) << c;
    EXPECT_FALSE(Drawn().empty());
    ra::CameraManager::Create();
}

TEST_F(TerrainHandlerTest, WithoutARulesHookTheWholeMapIsWrittenAtEveryNewTick)
{
    // Without fog-of-war data from the rules the map shows; it is written
    // (the textures swap) exactly when the tick changed, every tick, and
    // the terrain's own request waits for the next tick. Every update
    // clears the terrain's request.
    struct Step {
        const char* why;
        int newTicks;
        bool switchFog; // the terrain asks for a refresh
        bool swapped;
    };
    const Step steps[] = {
        {"first frame, tick 0: new to the handler", 0, false, true},
        {"same tick", 0, false, false},
        {"tick 1", 1, false, true},
        {"tick 2", 1, false, true},
        {"tick 3", 1, false, true},
        {"tick 5, two ticks on at once", 2, false, true},
        {"same tick, the terrain asks", 0, true, false},
        {"tick 6", 1, false, true},
    };
    EXPECT_TRUE(m_terrain->IsFogOfWarRefreshRequested());
    EXPECT_EQ(m_handler.GetLastTick(), -1);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        for (int i = 0; i < s.newTicks; ++i) m_world.Simulate();
        if (s.switchFog) {
            m_terrain->SetFogOfWarOff(!m_terrain->IsFogOfWarOff());
            ASSERT_TRUE(m_terrain->IsFogOfWarRefreshRequested());
        }
        const uint32_t before = m_terrain->GetFogOfWarIndex();
        Frame();
        EXPECT_EQ(m_terrain->GetFogOfWarIndex() != before, s.swapped);
        EXPECT_FALSE(m_terrain->IsFogOfWarRefreshRequested());
        EXPECT_EQ(m_handler.GetLastTick(), static_cast<int64_t>(m_world.GetGameTicks()));
    }
}

// The rules' fog-of-war grid: all cells seen.
class GridHook final : public RulesVisualHook {
public:
    bool GetFogOfWarGrid(int32_t& width, int32_t& height, const uint8_t*& grid) override
    {
        ++asked;
        if (!hasGrid) return false;
        width = 4;
        height = 4;
        grid = cells;
        return true;
    }
    int asked = 0;
    bool hasGrid = true;
    uint8_t cells[16] = {};
};

TEST_F(TerrainHandlerTest, WithARulesHookTheGridIsAskedForOnlyWhenTheFogOfWarRefreshes)
{
    GridHook hook;
    SimVis::Instance()->SetRulesVisualHookSource([&hook]() -> RulesVisualHook* { return &hook; });
    struct Step {
        const char* why;
        int newTicks;
        bool hasGrid;
        bool refreshed; // grid asked for and the textures swapped
    };
    const Step steps[] = {
        {"first frame, tick 0", 0, true, true},
        {"same tick: no update at all", 0, true, false},
        {"tick 1", 1, true, true},
        {"tick 2: not a fourth", 1, true, false},
        {"tick 4", 2, true, true},
        {"tick 8, the hook has no grid: the map shows", 4, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        for (int i = 0; i < s.newTicks; ++i) m_world.Simulate();
        hook.hasGrid = s.hasGrid;
        const int asked = hook.asked;
        const uint32_t before = m_terrain->GetFogOfWarIndex();
        Frame();
        EXPECT_EQ(hook.asked - asked, s.refreshed ? 1 : 0);
        EXPECT_EQ(m_terrain->GetFogOfWarIndex() != before, s.refreshed);
    }
    // The terrain's own request is answered from the grid at once.
    m_terrain->SetFogOfWarOff(true);
    const int asked = hook.asked;
    Frame();
    EXPECT_EQ(hook.asked, asked + 1);
    EXPECT_FALSE(m_terrain->IsFogOfWarRefreshRequested());
    SimVis::Instance()->SetRulesVisualHookSource(nullptr);
}

TEST_F(TerrainHandlerTest, AWorldWithoutARenderTerrainIsPassedOver)
{
    TerrainHM bare;
    bare.SetGridSize(9, 9);
    bare.CreateGrid();
    m_world.SetTerrain(&bare);
    Frame();
    m_world.SetTerrain(nullptr);
    Frame();
    EXPECT_TRUE(rendertest::Draws().empty());
    EXPECT_EQ(m_handler.GetLastTick(), -1);
    m_world.SetTerrain(m_terrain.get());
}

} // namespace terrain_handler_test
