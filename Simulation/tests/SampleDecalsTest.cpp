// The shipped sample maps (tools/MakeSampleScenarios) carry static decals,
// whose textures are in the sample data (tools/MakeSampleEffects): a render
// terrain reading a map loads them without falling back. Each map has a
// border of land past its edges, which the game draws beyond the playable
// area.
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/SquadBlueprintFactory.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/SimFactories.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/WorldManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class SampleDecalsTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        Inv::Warehouse::Setup();
        const std::filesystem::path root =
            std::filesystem::path(GRAVETIDE_TEST_DATA).parent_path().parent_path().parent_path() / "Data";
        ASSERT_TRUE(FilePath::AddAlias("data", "sample", 100,
                                       FilePathHD::Create((root / "Zubr/Data").string().c_str(), FilePath::Mode_Read)));
        ASSERT_TRUE(FilePath::AddAlias(
            "data", "engine", 50, FilePathHD::Create((root / "Engine/Data").string().c_str(), FilePath::Mode_Read)));
        GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
        EntityBlueprintFactory::Instance()->Clear();
    }
    void TearDown() override
    {
        EntityBlueprintFactory::Instance()->Clear();
        SquadBlueprintFactory::Instance()->Clear();
        GetWorldManager().SetScenarioAcceptor(nullptr);
        FilePath::RemoveAllAliases();
        Inv::Warehouse::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }
};

TEST_F(SampleDecalsTest, TheSampleMapsCarryDecalsWithTheirOwnTextures)
{
    for (const char* name : {"zubr_crossing", "zubr_four_rivers"}) {
        SCOPED_TRACE(name);
        db::CaptureSink sink;
        const ScenarioInfo info = GetWorldManager().FindScenarioByFileName(name, true);
        ASSERT_FALSE(info.IsEmpty());
        CreateEntityFactory();
        CreateSquadFactory();
        TerrainHolder::Create();
        std::unique_ptr<World> world = GetWorldManager().LoadScenario(info, nullptr, nullptr, false);
        ASSERT_NE(world, nullptr);
        Terrain* terrain = TerrainHolder::Instance()->GetRenderTerrain();
        ASSERT_NE(terrain, nullptr);
        const StaticDecals& decals = terrain->GetStaticDecals();
        // Trampled ground at every start and two scorch marks.
        EXPECT_EQ(decals.Decals().size(), world->GetPlayerCount() + 2);
        for (const auto& [id, decal] : decals.Decals()) {
            SCOPED_TRACE(id);
            ASSERT_NE(decal->texture, nullptr);
            EXPECT_NE(decal->texture->GetTexture(), nullptr);
            EXPECT_EQ(decal->texture->Width(), 64);
        }
        EXPECT_NE(decals.FindTexture("art/decals/zubr_scorch"), -1);
        EXPECT_NE(decals.FindTexture("art/decals/zubr_trampled"), -1);
        EXPECT_TRUE(LinesStarting(sink, "DECAL --").empty());
        TerrainHolder::Destroy();
        AttachFactoriesToWorld(nullptr);
        world.reset();
        DestroySquadFactory();
        DestroyEntityFactory();
    }
}

// The world goes on past the playable map: every sample map's height grid
// has the border (half the map's extent past each side), the render terrain
// draws patches over all of it, and past each edge and each corner lies
// land at the map's own level, ringing the corner lakes, rather than
// nothing (the sky drawn under the horizon).
TEST_F(SampleDecalsTest, TheSampleMapsHaveLandBeyondTheirEdges)
{
    const std::pair<const char*, bool> maps[] = {{"zubr_first_steps", false},
                                                 {"zubr_far_bank", false},
                                                 {"zubr_border_camp", false},
                                                 {"zubr_crossing", true},
                                                 {"zubr_four_rivers", true}};
    for (const auto& [name, multiplayer] : maps) {
        SCOPED_TRACE(name);
        const ScenarioInfo info = GetWorldManager().FindScenarioByFileName(name, multiplayer);
        ASSERT_FALSE(info.IsEmpty());
        CreateEntityFactory();
        CreateSquadFactory();
        TerrainHolder::Create();
        std::unique_ptr<World> world = GetWorldManager().LoadScenario(info, nullptr, nullptr, false);
        ASSERT_NE(world, nullptr);
        Terrain* terrain = TerrainHolder::Instance()->GetRenderTerrain();
        ASSERT_NE(terrain, nullptr);
        EXPECT_TRUE(terrain->HasBorder());
        const uint32_t playableColumns = static_cast<uint32_t>(
            std::lround(terrain->GetWidth() / (terrain->GetCellSize() * static_cast<float>(terrain->GetPatchSize()))));
        EXPECT_EQ(terrain->GetPatchGridWidth(), 2 * playableColumns) << "patches drawn over the border";
        const float land = terrain->GetHeight(0.0f, 0.0f);
        EXPECT_GT(land, terrain->GetWaterHeight());
        const float hw = 0.5f * terrain->GetWidth(), hd = 0.5f * terrain->GetDepth();
        // A quarter and nine tenths of the way across the border, past each
        // edge's middle and past each corner.
        for (const float share : {0.25f, 0.9f}) {
            const float bx = hw + share * hw, bz = hd + share * hd;
            const float points[8][2] = {{bx, 0.0f}, {-bx, 0.0f}, {0.0f, bz}, {0.0f, -bz},
                                        {bx, bz},   {-bx, bz},   {bx, -bz},  {-bx, -bz}};
            for (const auto& point : points) {
                SCOPED_TRACE(testing::Message() << "at " << point[0] << ", " << point[1]);
                EXPECT_NEAR(terrain->GetHeight(point[0], point[1]), land, 0.01f);
            }
        }
        TerrainHolder::Destroy();
        AttachFactoriesToWorld(nullptr);
        world.reset();
        DestroySquadFactory();
        DestroyEntityFactory();
    }
}

} // namespace
