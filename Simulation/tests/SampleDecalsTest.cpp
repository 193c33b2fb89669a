// The shipped sample maps carry static decals (tools/MakeSampleScenarios),
// whose textures are in the sample data (tools/MakeSampleEffects): a render
// terrain reading a map loads them without falling back.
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

} // namespace
