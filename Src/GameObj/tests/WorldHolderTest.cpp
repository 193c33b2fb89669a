// The world holder: loading a scenario into the game world, destroying it,
// and what a failed load leaves behind.
#include "Src/GameObj/WorldHolder.h"

#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/tests/WorldFixture.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace worldtest;

// Counts the application-state reads a load asks for.
class CountingSections : public AppDataBase {
public:
    void WriteGameSections(Chunky&) override {}
    void ReadGameSectionsToApp(Chunky&) override {}
    void ReadGameSections(Chunky&) override {}
    void TakeScenarioInfo(const ScenarioInfo&) override {}
    // Writes an empty but complete section, so a scenario saved with these sections does go
    // through the state writer.
    void WriteAppState(Chunky& chunky, World&) override
    {
        chunky.WriteFolderChunk(Chunky::MakeID("APST"), 2, "App State");
        chunky.PopChunk();
    }
    void ReadAppState(Chunky&, World&) override { ++stateReads; }
    int stateReads = 0;
};

class WorldHolderTest : public WorldFixture {
protected:
    // The holder goes first, since destroying it takes down the game world; the terrain holder and
    // the fixture's own parts follow.
    void TearDown() override
    {
        m_holder.reset();
        TerrainHolder::Destroy();
        WorldFixture::TearDown();
    }

    // Saves the fixture's world as a multiplayer scenario and describes it.
    ScenarioInfo SaveScenario(const char* base, AppDataBase* sections = nullptr)
    {
        const std::string path = std::string("Data:Scenarios/MP/") + base;
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(
            GetWorldManager().SaveScenario(path.c_str(), u"Plain", u"", sections, ScenarioInfo::Type_Multiplayer));
        ScenarioInfo info = GetWorldManager().FindScenarioByFileName(base, true);
        EXPECT_FALSE(info.IsEmpty());
        return info;
    }

    // No world and no factories, as before the game's first load.
    void DropFixtureWorld()
    {
        // The factories are detached while the world still exists, and destroyed only after it is
        // gone.
        AttachFactoriesToWorld(nullptr);
        m_world.reset();
        DestroyEntityFactory();
        DestroySquadFactory();
    }

    std::unique_ptr<WorldHolder> m_holder;
};

TEST_F(WorldHolderTest, LoadMakesTheScenarioTheGameWorldUntilTheHolderGoes)
{
    Populate();
    const ScenarioInfo scenario = SaveScenario("plain");
    // With the fixture's world gone, the three entities counted below can come only from the
    // scenario file.
    DropFixtureWorld();
    ScenarioInfo loaded;
    m_holder = WorldHolder::Load(scenario, loaded, nullptr);
    ASSERT_NE(m_holder, nullptr);
    World* world = GetSimWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetEntityCount(), 3u);
    EXPECT_STREQ(loaded.GetPath(), scenario.GetPath());

    // Destroying the holder must also clear the global world pointer.
    m_holder.reset();
    EXPECT_EQ(GetSimWorld(), nullptr);
}

TEST_F(WorldHolderTest, ScenarioIgnoresTheSavedGameSections)
{
    CountingSections sections;
    const ScenarioInfo scenario = SaveScenario("plain", &sections);
    DropFixtureWorld();
    ScenarioInfo loaded;
    // The same sections were given to the save, so a count of zero means that the load passed them
    // over, not that it had none to call.
    m_holder = WorldHolder::Load(scenario, loaded, &sections);
    ASSERT_NE(m_holder, nullptr);
    EXPECT_EQ(sections.stateReads, 0);
}

TEST_F(WorldHolderTest, FailedLoadLeavesNoWorld)
{
    // What is in place when the load fails. The trace prints the value, so 2 stands for a world
    // owned by an earlier holder.
    enum class Before { Nothing, FixtureWorld, HeldWorld };
    for (const Before before : {Before::Nothing, Before::FixtureWorld, Before::HeldWorld}) {
        SCOPED_TRACE(static_cast<int>(before));
        NewWorld();
        const ScenarioInfo kept = SaveScenario("kept");
        const ScenarioInfo missing = SaveScenario("missing");
        // The description was taken while the file existed; removing the file afterwards gives a
        // plausible scenario whose load must fail.
        std::filesystem::remove(m_dir / "Scenarios/MP/missing.sgb");

        // Lives to the end of the pass. In the held case it is therefore destroyed after the
        // failed load has already cleared the world, and has to cope with that.
        std::unique_ptr<WorldHolder> previous;
        ScenarioInfo loaded;
        if (before != Before::FixtureWorld) DropFixtureWorld();
        if (before == Before::HeldWorld) {
            previous = WorldHolder::Load(kept, loaded, nullptr);
            ASSERT_NE(previous, nullptr);
        }
        // Confirms the starting state; otherwise the null checks after the load could pass without
        // having tested anything.
        ASSERT_EQ(GetSimWorld() != nullptr, before != Before::Nothing);

        EXPECT_EQ(WorldHolder::Load(missing, loaded, nullptr), nullptr);
        EXPECT_EQ(GetSimWorld(), nullptr);
        EXPECT_EQ(GetWorldTerrainHM(), nullptr);
    }
}

TEST_F(WorldHolderTest, TerrainHeightMapOnlyForAHeightMapTerrain)
{
    EXPECT_EQ(GetWorldTerrainHM(), nullptr) << "the fixture's world has no terrain";

    // The terrain has to be built before the save, so that the scenario file contains a height
    // map.
    TerrainHolder::Create();
    TerrainEditorImp& editor = *TerrainHolder::Instance()->GetEditor();
    editor.SetGridSize(33, 17);
    editor.BuildTerrain();
    const ScenarioInfo scenario = SaveScenario("hills");
    DropFixtureWorld();
    ScenarioInfo loaded;
    m_holder = WorldHolder::Load(scenario, loaded, nullptr);
    ASSERT_NE(m_holder, nullptr);
    // The terrain editor is freed once the world is loaded; its terrain stays.
    EXPECT_EQ(TerrainHolder::Instance()->GetEditor(), nullptr);
    ASSERT_NE(TerrainHolder::Instance()->GetTerrain(), nullptr);
    EXPECT_EQ(GetWorldTerrainHM(), TerrainHolder::Instance()->GetTerrain());

    FlatTerrain flat;
    // A terrain is set but is of another kind, so the height-map getter must return null rather
    // than a wrongly cast pointer.
    GetSimWorld()->SetTerrain(&flat);
    EXPECT_EQ(GetWorldTerrainHM(), nullptr);
    // The world outlives this test body, as the holder is reset only in TearDown, so the local
    // terrain is detached before it goes out of scope.
    GetSimWorld()->SetTerrain(nullptr);
}

} // namespace
