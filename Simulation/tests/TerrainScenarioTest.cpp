// The terrain inside scenario files: written and read by the world manager
// through the terrain holder, and the limits it sets on entity positions.
#include "WorldFixture.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/ImpassEditArray.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainHolder.h"

namespace {

using namespace worldtest;

// Rules that keep the impassability in a chunk "TIMP" of their own:
// u32 width, u32 height, the bytes row by row.
class ImpassRules : public ZubrRules {
public:
    // Keeps a copy of the grid in written before storing it, so a test can compare what the rules
    // were given with what ReadImpassability later gets back from the file. A 32 x 16 grid makes a
    // payload of 8 + 512 bytes.
    void WriteImpassability(Chunky& chunky, const ImpassEditArray& grid) override
    {
        written = grid;
        chunky.WriteDataChunk(Chunky::MakeID("TIMP"), 1);
        ByteStreamAdapter& out = chunky.GetAdapter();
        out.Write(grid.GetWidth());
        out.Write(grid.GetHeight());
        for (uint8_t cell : grid.GetCells()) out.Write(cell);
        chunky.PopChunk();
    }
    // Reads what WriteImpassability wrote, in the same order, and notes which terrain the world
    // had at that moment. The fields must stay in step with the writer, since nothing in the chunk
    // names them.
    void ReadImpassability(Chunky& chunky) override
    {
        // The factory may be absent or belong to no world; both cases leave the recorded terrain
        // null instead of failing here.
        World* world = GetEntityFactory() ? GetEntityFactory()->GetWorld() : nullptr;
        terrainWhenRead = world ? world->GetTerrain() : nullptr;
        const Chunky::ChunkHeader header = chunky.ReadDataChunk(Chunky::MakeID("TIMP"), 1);
        ByteStreamAdapter& in = chunky.GetAdapter();
        const uint32_t width = in.ReadUInt32();
        // The product below is taken in 64 bits: 0x10000 x 0x10000 is 2^32, which would wrap to 0
        // in 32 bits and pass the check.
        const uint32_t height = in.ReadUInt32();
        // The sizes are checked against the chunk before anything is made.
        if (uint64_t(width) * height > header.GetSize() - 8u || !read.SetSize(width, height)) {
            // The size check comes first in the condition, so a grid too large for its chunk never
            // reaches SetSize and read keeps its former state. A size that SetSize refuses ends
            // here too.
            throw Chunky::Exception("Chunky: impassability larger than its chunk", 7);
        }
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t column = 0; column < width; ++column) read.SetValue(column, row, in.ReadUInt8());
        }
        chunky.PopChunk();
    }
    ImpassEditArray written;
    ImpassEditArray read;
    // Holds the world's terrain as seen during the last read. Tests only compare the address, to
    // prove that the terrain was installed before the rules were called.
    const SimTerrain* terrainWhenRead = nullptr;
};

// Adds a terrain holder to the world fixture. The holder is made after the base fixture is up and
// destroyed before the base is torn down, so it exists only while the fixture around it does.
class TerrainScenarioTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        TerrainHolder::Create();
    }
    void TearDown() override
    {
        TerrainHolder::Destroy();
        WorldFixture::TearDown();
    }

    // A 33 x 17 map (64 x 32 world units) with a raised vertex.
    static void MakeMap(bool border)
    {
        TerrainEditorImp& editor = *TerrainHolder::Instance()->GetEditor();
        // The border flag is set before the grid size, so the sizing already takes the border into
        // account.
        editor.SetBorder(border);
        editor.SetGridSize(33, 17);
        TerrainEditorImp::Grid heights = editor.GetGrid(TerrainEditorImp::Grid_Height);
        // The index is worked out from the grid's own width and height, so it finds the middle for
        // either border setting. For 33 x 17 it is 16 + 8 * 33 = 280, the vertex at the world
        // origin.
        const uint32_t centre = heights.width / 2 + (heights.height / 2) * heights.width;
        heights.data[centre] = 200;
        editor.BuildTerrain();
    }

    // Saves the current world under the multiplayer folder and looks the file up again by its bare
    // name. A failed save is recorded but does not stop the test, so callers that need the
    // scenario check IsEmpty themselves.
    ScenarioInfo Save(const char* base)
    {
        const std::string path = std::string("Data:Scenarios/MP/") + base;
        EXPECT_TRUE(
            GetWorldManager().SaveScenario(path.c_str(), u"Hills", u"", nullptr, ScenarioInfo::Type_Multiplayer));
        return GetWorldManager().FindScenarioByFileName(base, true);
    }

    // Loads into a fresh world with a fresh terrain holder.
    std::unique_ptr<World> LoadFresh(const ScenarioInfo& info)
    {
        // The old world and both factories go before the load, so whatever the returned world
        // contains came from the file.
        AttachFactoriesToWorld(nullptr);
        m_world.reset();
        DestroyEntityFactory();
        DestroySquadFactory();
        // A new holder drops the terrain that MakeMap built; otherwise the terrain checks after a
        // load could pass on the old one.
        TerrainHolder::Destroy();
        TerrainHolder::Create();
        // A load that fails gives a null world, which several tests expect.
        return GetWorldManager().LoadScenario(info, nullptr, nullptr, false);
    }
};

TEST_F(TerrainScenarioTest, TerrainTravelsThroughTheScenarioFile)
{
    MakeMap(false);
    GetEntityFactory()->CreateEntity(m_blueprintA, At(1, 0, 2));
    const ScenarioInfo scenario = Save("hills");
    ASSERT_FALSE(scenario.IsEmpty());
    EXPECT_EQ(scenario.GetMapSize(), 33); // width of the height grid

    std::unique_ptr<World> world = LoadFresh(scenario);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetEntityCount(), 1u);
    const TerrainHM* terrain = TerrainHolder::Instance()->GetTerrain();
    ASSERT_NE(terrain, nullptr);
    // 33 vertices span 32 cells of 2 units, hence 64; 17 vertices span 16 cells, hence 32.
    EXPECT_EQ(terrain->GetWidth(), 64.0f);
    EXPECT_EQ(terrain->GetDepth(), 32.0f);
    // The origin is the raised vertex: byte 200 times the height scale 0.25 is 50. Untouched
    // ground has byte 40, which gives the 10 checked next.
    EXPECT_FLOAT_EQ(terrain->GetHeight(0.0f, 0.0f), 50.0f);
    EXPECT_FLOAT_EQ(terrain->GetHeight(10.0f, 10.0f), 10.0f);
    // The fixture takes the world over, so that the next LoadFresh can release it along with the
    // factories.
    m_world = std::move(world);

    // A saved game reads its terrain from its scenario's file.
    char name[64];
    ASSERT_TRUE(
        GetWorldManager().SaveGame("Data:Saves/", false, u"Mid", scenario, nullptr, nullptr, name, sizeof name));
    // The description of the saved game is filled in by hand. SaveGame has put the file name into
    // name, and the original scenario path tells the loader where the terrain is.
    ScenarioInfo saved;
    saved.SetPath((std::string("Data:Saves/") + name).c_str());
    saved.SetFileKind(ScenarioInfo::Kind_SavedGame);
    saved.SetOriginalScenarioPath(scenario.GetPath());
    saved.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    ASSERT_EQ(GetWorldManager().ValidateScenario(saved, false), WorldManager::Validate_Ok);
    world = LoadFresh(saved);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(TerrainHolder::Instance()->GetTerrain(), nullptr);
    EXPECT_FLOAT_EQ(TerrainHolder::Instance()->GetTerrain()->GetHeight(0.0f, 0.0f), 50.0f);
    EXPECT_EQ(world->GetTerrain(), TerrainHolder::Instance()->GetTerrain());
    m_world = std::move(world);
}

// The limits are the full width and depth on either side of the origin, not half of them, and they
// are inclusive: x = 64 and z = -32 still load, 64.5 and -33 do not.
TEST_F(TerrainScenarioTest, EntitiesBeyondTheTerrainExtentsAreNotLoaded)
{
    struct Case {
        bool border;
        float x, z;
        bool loaded;
    };
    // Extents 64 along x and 32 along z, doubled with the border.
    const Case cases[] = {
        {false, 64.0f, -32.0f, true}, {false, 64.5f, 0.0f, false}, {false, 0.0f, -33.0f, false},
        {true, 128.0f, 0.0f, true},   {true, 0.0f, 64.5f, false},
    };
    // Each case starts with a new world and holder, so neither entities nor the border setting
    // carry over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z << (c.border ? " bordered" : ""));
        NewWorld();
        TerrainHolder::Destroy();
        TerrainHolder::Create();
        MakeMap(c.border);
        GetEntityFactory()->CreateEntity(m_blueprintB, At(0, 0, 0));
        // The far entity is created second, and the message expected below names it by ID 1001.
        // Creating entities in another order would upset that check.
        Entity* far = GetEntityFactory()->CreateEntity(m_blueprintA, At(c.x, 0, c.z));
        Squad* squad = GetSquadFactory()->CreateSquad(SquadBlueprintFactory::Instance()->LoadBlueprint("sbps_herd"));
        squad->AddEntity(*far);
        const ScenarioInfo scenario = Save("edge");

        // The sink has to exist before the load, because the message is logged while loading.
        db::CaptureSink sink;
        std::unique_ptr<World> world = LoadFresh(scenario);
        // An entity left out takes its squad's load down with it.
        EXPECT_EQ(world != nullptr, c.loaded);
        EXPECT_EQ(sink.Contains("ENTITY LOAD -- Entity with invalid position ignored. The entity 'A' (ID: 1001) "
                                "will not be loaded."),
                  !c.loaded);
        m_world = std::move(world);
    }
}

TEST_F(TerrainScenarioTest, ScenarioWithoutTerrainFailsOnceAHolderExists)
{
    // The holder from SetUp goes before the save, so the scenario is written without terrain.
    TerrainHolder::Destroy();
    GetEntityFactory()->CreateEntity(m_blueprintA, At(100, 0, 100));
    const ScenarioInfo scenario = Save("flat");
    // Without a holder the file loads with the default extents...
    AttachFactoriesToWorld(nullptr);
    // The same clean-up as in LoadFresh, but without making a new holder, which is the condition
    // under test here.
    m_world.reset();
    DestroyEntityFactory();
    DestroySquadFactory();
    std::unique_ptr<World> world = GetWorldManager().LoadScenario(scenario, nullptr, nullptr, false);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetEntityCount(), 1u);
    world.reset();
    AttachFactoriesToWorld(nullptr);
    // ...but the game, which has a terrain holder, needs its terrain.
    db::CaptureSink sink;
    EXPECT_EQ(LoadFresh(scenario), nullptr);
    // The missing folder chunk makes the load fail with exactly one log entry, which passes on the
    // text of the chunk error.
    EXPECT_EQ(sink.Count("GAME -- (worldmanager) Unable to load scenario '" + std::string(scenario.GetFullPath()) +
                         "': 'Chunky: folder chunk 'WSTC' not found'"),
              1u)
        << ::testing::PrintToString(sink.Texts());
}

// Saving depends on the editor's data: the built terrain alone is not enough, even though the
// holder still has it.
TEST_F(TerrainScenarioTest, SavingAfterTheEditorIsFreedFails)
{
    MakeMap(false);
    TerrainHolder::Instance()->DestroyEditor();
    ASSERT_NE(TerrainHolder::Instance()->GetTerrain(), nullptr); // the terrain stays
    db::CaptureSink sink;
    EXPECT_FALSE(GetWorldManager().SaveScenario("Data:Scenarios/MP/gone", u"", u"", nullptr, 2));
    // The failed save must not leave a scenario file under the requested name.
    EXPECT_FALSE(stdfs::exists(m_dir / "Scenarios/MP/gone.sgb"));
}

TEST_F(TerrainScenarioTest, TheWorldGetsTheTerrainAndTheRulesTheirImpassability)
{
    ImpassRules rules;
    SetWorldRules(&rules);
    MakeMap(false);
    TerrainEditorImp::Grid impass =
        TerrainHolder::Instance()->GetEditor()->GetGrid(TerrainEditorImp::Grid_Impassability);
    ASSERT_NE(impass.data, nullptr);
    // Both sizes must exceed 1, or the indices 1 and width would not mean column 1 of row 0 and
    // column 0 of row 1.
    ASSERT_GT(impass.width, 1u);
    ASSERT_GT(impass.height, 1u);
    const uint32_t last = impass.width * impass.height - 1;
    // Different values in mirrored cells show up any swap of rows and columns, and the last cell
    // shows up a grid that was cut short.
    impass.data[1] = 3;            // column 1, row 0
    impass.data[impass.width] = 5; // column 0, row 1
    impass.data[last] = 255;
    const ScenarioInfo scenario = Save("walls");
    ASSERT_FALSE(scenario.IsEmpty());
    ASSERT_EQ(rules.written.GetWidth(), impass.width);
    ASSERT_EQ(rules.written.GetHeight(), impass.height);
    EXPECT_EQ(rules.written.GetValue(1, 0), 3);
    EXPECT_EQ(rules.written.GetValue(0, 1), 5);
    EXPECT_EQ(rules.written.GetValue(impass.width - 1, impass.height - 1), 255);

    std::unique_ptr<World> world = LoadFresh(scenario);
    ASSERT_NE(world, nullptr);
    const TerrainHM* terrain = TerrainHolder::Instance()->GetTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(world->GetTerrain(), terrain);
    EXPECT_EQ(rules.terrainWhenRead, terrain); // the rules read with the new terrain in place
    // Comparing the whole cell array covers the cells not set above as well, which must come back
    // unchanged.
    EXPECT_EQ(rules.read.GetCells(), rules.written.GetCells());
    EXPECT_EQ(rules.read.GetWidth(), impass.width);

    // The terrain goes with the holder; the game's world lets it go first.
    TerrainHolder::Destroy();
    EXPECT_EQ(world->GetTerrain(), nullptr);
    m_world = std::move(world);
}

// Rules with one layer of terrain types, as a mod names them.
class TypedRules : public ZubrRules {
public:
    int32_t GetTerrainTypeLayerCount() const override { return 1; }
    void GetTerrainTypes(int32_t layer, std::vector<TerrainTypeInfo>& types) const override
    {
        // The vector is cleared first, so a layer other than 0 yields an empty list and not the
        // caller's old entries.
        types.clear();
        if (layer == 0) types = {{0, 0xFF6B8E23, "ground"}, {1, 0xFF1E5AA8, "water"}};
    }
};

TEST_F(TerrainScenarioTest, ALoadedTerrainAnswersWithTheMapsNormalsAndTerrainTypes)
{
    TypedRules rules;
    SetWorldRules(&rules);
    TerrainEditorImp& editor = *TerrainHolder::Instance()->GetEditor();
    editor.SetGridSize(33, 17);
    editor.GetTypeLayer(0).At(3, 2) = 1; // the cell at x -26..-24, z -12..-10
    // MakeMap sets the same 33 x 17 size again. The type cell set above has to survive that, as
    // the terrain type checks below rely on it.
    MakeMap(false);
    const ScenarioInfo scenario = Save("typed");
    ASSERT_FALSE(scenario.IsEmpty());

    std::unique_ptr<World> world = LoadFresh(scenario);
    ASSERT_NE(world, nullptr);
    const TerrainHM* terrain = TerrainHolder::Instance()->GetTerrain();
    ASSERT_NE(terrain, nullptr);
    // The raised vertex at the origin tilts its neighbours away from it;
    // flat ground far off stays straight up.
    Math::Vector3f normal;
    // The ground falls from 50 at the origin to 10 one vertex further on, so at x = 2 the normal
    // leans towards +x, and at x = -2 towards -x.
    terrain->GetNormal(normal, 2.0f, 0.0f);
    EXPECT_GT(normal.x, 0.1f);
    terrain->GetNormal(normal, -2.0f, 0.0f);
    EXPECT_LT(normal.x, -0.1f);
    terrain->GetNormal(normal, 20.0f, 10.0f);
    EXPECT_EQ(normal, Math::Vector3f(0.0f, 1.0f, 0.0f));

    // The point lies in the middle of the marked cell: (-25 + 32) / 2 = 3.5 gives column 3 and
    // (-11 + 16) / 2 = 2.5 gives row 2. At x = -23 the column is 4, which still has type 0.
    EXPECT_EQ(terrain->GetTerrainType(-25.0f, -11.0f, 0), 1);
    EXPECT_EQ(terrain->GetTerrainType(-23.0f, -11.0f, 0), 0);
    EXPECT_STREQ(terrain->GetTerrainTypeName(1, 0), "water");
    // A code that the rules do not list has no name, and the result is null.
    EXPECT_EQ(terrain->GetTerrainTypeName(7, 0), nullptr);
    uint8_t code = 0;
    EXPECT_TRUE(terrain->FindTerrainType("ground", code, 0));
    EXPECT_EQ(code, 0);
    m_world = std::move(world);
}

TEST_F(TerrainScenarioTest, ImpassabilityChunkWithHostileSizeFailsTheLoad)
{
    // Rules that claim a huge grid in a chunk of a few bytes.
    class LyingRules : public ImpassRules {
    public:
        // Only the two sizes are written, 8 bytes that claim 2^32 cells. Reading is inherited from
        // ImpassRules, whose size check has to catch this.
        void WriteImpassability(Chunky& chunky, const ImpassEditArray&) override
        {
            chunky.WriteDataChunk(Chunky::MakeID("TIMP"), 1);
            chunky.GetAdapter().Write(uint32_t{0x10000});
            chunky.GetAdapter().Write(uint32_t{0x10000});
            chunky.PopChunk();
        }
    } rules;
    SetWorldRules(&rules);
    MakeMap(false);
    const ScenarioInfo scenario = Save("lies");
    db::CaptureSink sink;
    EXPECT_EQ(LoadFresh(scenario), nullptr);
    EXPECT_TRUE(sink.Contains("GAME -- (worldmanager) Unable to load scenario '" + std::string(scenario.GetFullPath()) +
                              "': 'Chunky: impassability larger than its chunk'"))
        << ::testing::PrintToString(sink.Texts());
    // The grid is still empty because the check threw before SetSize was called.
    EXPECT_TRUE(rules.read.IsEmpty());
}

} // namespace
