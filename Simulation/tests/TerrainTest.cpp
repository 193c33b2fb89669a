// The height-map terrain and the terrain editor's chunk TERR.
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainMath.h"
#include "TerrainChunkTestIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Zero stays zero and a power of two maps to itself. Above 0x80000000 no 32-bit power of two is
// left, and the result is 0.
TEST(TerrainMathTest, NextPowerOfTwo)
{
    const uint32_t cases[][2] = {{0, 0},          {1, 1},       {2, 2},
                                 {3, 4},          {5, 8},       {640, 1024},
                                 {1024, 1024},    {1025, 2048}, {0x80000000u, 0x80000000u},
                                 {0x80000001u, 0}};
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
    // Also proves that the function can be evaluated at compile time.
    static_assert(NextPowerOfTwo(33) == 64);
}

// A 3 x 3 grid, cell size 2: vertices at -2, 0, 2 on both axes.
class TerrainHMTest : public ::testing::Test {
protected:
    // The sizes must be set before CreateGrid, which builds the array from them and clears it. The
    // heights therefore come last.
    void SetUp() override
    {
        m_terrain.SetCellSize(2.0f);
        m_terrain.SetGridSize(3, 3);
        m_terrain.CreateGrid();
        // The slopes differ between rows and columns, so a height read with swapped indices gives
        // another value. The table is indexed by row first, while SetHeightAt takes the column
        // first.
        const float heights[3][3] = {{0, 2, 4}, {1, 3, 5}, {6, 6, 6}}; // [row][column]
        for (uint32_t row = 0; row < 3; ++row) {
            for (uint32_t column = 0; column < 3; ++column) m_terrain.SetHeightAt(column, row, heights[row][column]);
        }
    }
    TerrainHM m_terrain;
};

TEST_F(TerrainHMTest, CreateGridSizesExtentsAndClears)
{
    TerrainHM fresh;
    fresh.SetCellSize(2.0f);
    fresh.SetGridSize(5, 3);
    fresh.SetBorder(true);
    fresh.CreateGrid();
    // The border leaves the playable extents alone: (5 - 1) * 2 = 8 by (3 - 1) * 2 = 4. Only the
    // array grows, to 2 * 5 - 1 = 9 by 2 * 3 - 1 = 5 vertices.
    EXPECT_EQ(fresh.GetWidth(), 8.0f);
    EXPECT_EQ(fresh.GetDepth(), 4.0f);
    EXPECT_EQ(fresh.GetArrayWidth(), 9u);
    EXPECT_EQ(fresh.GetArrayHeight(), 5u);
    EXPECT_EQ(fresh.GetWaterHeight(), 4.0f);
    EXPECT_EQ(fresh.GetHeightAt(8, 4), 0.0f);
    // With the border the origin is still the centre: vertex (4, 2).
    int32_t column = 0, row = 0;
    // The bordered array reaches from -8 to 8 in x, so x = 0 falls on column (0 + 8) / 2 = 4.
    ASSERT_TRUE(fresh.WorldToGrid(0.0f, 0.0f, column, row));
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, 2);
    // Just outside the border the call returns false and sets the column to INT32_MAX, so callers
    // have to test the result before using the indices.
    EXPECT_FALSE(fresh.WorldToGrid(-8.5f, 0.0f, column, row));
    EXPECT_EQ(column, INT32_MAX);
}

TEST_F(TerrainHMTest, HeightsFollowTheTwoTrianglesOfEachCell)
{
    struct Case {
        float x, z, height;
    };
    // Example for the first triangle: (-1.5, -0.5) lies 0.25 across and 0.75 down cell (0, 0). Its
    // corners 0, 1 and 3 give (0.75 - 0.25) * 1 + 0.25 * 3 = 1.25. For the last case, column 0
    // rises by 1 over 2 units, so 4 units before the edge the height is -2.
    const Case cases[] = {
        {-2, -2, 0},
        {0, -2, 2},
        {2, 0, 5},
        {0, 0, 3},             // vertices
        {-1, -1, 1.5f},        // on the diagonal of cell (0, 0)
        {-1.5f, -0.5f, 1.25f}, // first triangle: (0,0), (1,1), (0,1)
        {-0.5f, -1.5f, 1.75f}, // second triangle: (0,0), (1,1), (1,0)
        {3, 0, 5},             // one cell beyond the last column: level in x
        {-2, -6, -2},          // far outside: the edge plane goes on
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(m_terrain.GetHeight(c.x, c.z), c.height) << c.x << ", " << c.z;
    }
    // The surface is the higher of ground and water. The ground here is 0 and the water stands at
    // 4; the next point has ground at 6, above the water.
    EXPECT_EQ(m_terrain.GetSurfaceHeight(-2, -2), 4.0f); // under water
    EXPECT_EQ(m_terrain.GetSurfaceHeight(0, 2), 6.0f);
}

// One bad coordinate moves the whole point to the centre. In the first check z = 50 alone would
// lead away from the centre row, yet the result is still the 3 of the centre vertex.
TEST_F(TerrainHMTest, APointThatCannotBeClampedGetsTheCentre)
{
    // The centre vertex (0, 0) stands at 3.
    EXPECT_FLOAT_EQ(m_terrain.GetHeight(std::numeric_limits<float>::quiet_NaN(), 50.0f), 3.0f);
    EXPECT_FLOAT_EQ(m_terrain.GetHeight(std::numeric_limits<float>::infinity(), 0.0f), 3.0f);
}

// ------------------------------------------------------------------ TERR

using terrainchunktest::LoadEditor;
using terrainchunktest::PayloadOf;
using terrainchunktest::SaveEditor;

// Overwrites sizeof(T) bytes at any offset; memcpy is used because the offset need not be aligned
// for T. The caller must make sure that the value fits inside the buffer, and that T has the width
// of the stored field.
template <typename T>
void Patch(std::vector<uint8_t>& bytes, size_t at, T value)
{
    std::memcpy(&bytes[at], &value, sizeof value);
}

class TerrainEditorTest : public ::testing::Test {
protected:
    // The editor works on the fixture's terrain, so m_terrain has to stay declared before
    // m_editor: it is then constructed first and destroyed last.
    TerrainEditorTest() : m_editor(m_terrain) {}

    // A 17 x 9 map with every kind of data set to something not default.
    void Fill()
    {
        m_editor.SetGridSize(17, 9);
        m_editor.ApplySettings();
        TerrainEditorImp::Grid heights = m_editor.GetGrid(TerrainEditorImp::Grid_Height);
        // The grid has 17 * 9 = 153 vertices, fewer than 251, so each byte equals its own index. A
        // shifted or transposed grid is noticed at once.
        for (uint32_t i = 0; i < heights.width * heights.height; ++i) heights.data[i] = static_cast<uint8_t>(i % 251);
        m_editor.GetTypeLayer(1).At(3, 2) = 7;
        m_editor.GetGrid(TerrainEditorImp::Grid_Impassability).data[5] = 2;
        // Three detail names are registered, but the patches below refer only to id 7. The round
        // trip uses this to check that the names not in use are dropped.
        m_editor.AddDetailTexture("DATA:Art\\Scenarios\\Textures\\Detail\\Grass.TGA", -1);
        m_editor.AddDetailTexture("mud.dds", 7);
        m_editor.AddDetailTexture("unused", 9);
        m_editor.SetPatchDetailId(0, 0, 7);
        m_editor.SetPatchDetailId(1, 0, 7);
        TerrainEnvironment& env = m_editor.GetEnvironment();
        env.ambientColour = 0xFF102030;
        env.fogEnd = 123.5f;
        env.waterSet = "Swamp";
        env.shadowDarkness = 17;
        m_editor.SetWaterTint(0x80112233);
    }

    TerrainHM m_terrain;
    TerrainEditorImp m_editor;
};

TEST_F(TerrainEditorTest, ChunksRoundTripAndBuildTheTerrain)
{
    Fill();
    const std::vector<uint8_t> bytes = SaveEditor(m_editor);

    // The bytes go into a separate editor and terrain, so no value can be left over from the
    // editor that wrote them.
    TerrainHM terrain;
    TerrainEditorImp loaded(terrain);
    LoadEditor(loaded, bytes);
    EXPECT_EQ(loaded.GetGridWidth(), 17);
    EXPECT_EQ(loaded.GetGridHeight(), 9);
    // Loading must raise all the bits in this mask; other change flags may be set or clear.
    EXPECT_EQ(loaded.GetChangeFlags() & 0x346u, 0x346u);
    for (int kind : {0, 3}) {
        const TerrainEditorImp::Grid a = m_editor.GetGrid(kind), b = loaded.GetGrid(kind);
        // The sizes are asserted first, because memcmp would otherwise read past the end of a
        // smaller grid.
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        EXPECT_EQ(std::memcmp(a.data, b.data, size_t{a.width} * a.height), 0) << kind;
    }
    ASSERT_EQ(loaded.GetTypeLayerCount(), 2u);
    EXPECT_EQ(loaded.GetTypeLayer(1).At(3, 2), 7);
    // Only the detail name in use comes back.
    ASSERT_EQ(loaded.GetDetailNames().size(), 1u);
    // The name was added as mud.dds and comes back in its normalised form, with the folder in
    // front and no extension.
    EXPECT_EQ(loaded.GetDetailNames().begin()->first, "art/scenarios/textures/detail/mud");
    EXPECT_EQ(loaded.GetPatchDetailId(0, 0), 7);
    EXPECT_EQ(loaded.GetEnvironment().ambientColour, 0xFF102030u);
    EXPECT_EQ(loaded.GetEnvironment().fogEnd, 123.5f);
    EXPECT_EQ(loaded.GetEnvironment().waterSet, "Swamp");
    EXPECT_EQ(loaded.GetEnvironment().shadowDarkness, 17);
    EXPECT_EQ(loaded.GetWaterTint(), 0x80112233u);
    EXPECT_EQ(loaded.GetSkyName(), "MissingSky");

    TerrainHM* built = loaded.BuildTerrain();
    // BuildTerrain fills the terrain that was handed to the editor's constructor and returns its
    // address, not a new object.
    ASSERT_EQ(built, &terrain);
    // 16 cells of 2 units make 32, and 8 cells make 16. Vertex (1, 0) is therefore at x = -16 + 2
    // = -14, z = -8.
    EXPECT_EQ(built->GetWidth(), 32.0f);
    EXPECT_EQ(built->GetDepth(), 16.0f);
    // Vertex (1, 0) holds byte 1 times the height scale 0.25.
    EXPECT_FLOAT_EQ(built->GetHeight(-14.0f, -8.0f), 0.25f);
}

TEST_F(TerrainEditorTest, BorderedMapStillPlayableSizedIsConvertedOnSave)
{
    m_editor.SetGridSize(5, 5);
    m_editor.ApplySettings();
    // Heights left at the playable size while the flag is set, as an old
    // editing session leaves them.
    m_editor.SetBorder(true);
    m_editor.GetGrid(0).data[12] = 99; // centre vertex (2, 2)
    std::vector<uint8_t> bytes = SaveEditor(m_editor);
    // The grid is fetched again after saving, as the save itself has enlarged the editor's heights
    // to 2 * 5 - 1 = 9 on each side.
    const TerrainEditorImp::Grid heights = m_editor.GetGrid(0);
    ASSERT_EQ(heights.width, 9u);
    ASSERT_EQ(heights.height, 9u);
    EXPECT_EQ(heights.data[0], 40);
    // The old centre (2, 2), moved by (2, 2), is now at (4, 4), again the middle. New vertices
    // around the old grid get byte 40.
    EXPECT_EQ(heights.data[4 + 4 * 9], 99); // old grid placed at (2, 2)

    TerrainHM terrain;
    TerrainEditorImp loaded(terrain);
    LoadEditor(loaded, bytes);
    EXPECT_TRUE(loaded.HasBorder());
    loaded.BuildTerrain();
    EXPECT_TRUE(terrain.HasBorder());
    // The raised vertex is still at the world origin after the conversion: 99 * 0.25 = 24.75.
    EXPECT_FLOAT_EQ(terrain.GetHeight(0.0f, 0.0f), 99 * 0.25f);
}

TEST_F(TerrainEditorTest, BorderedMapsSurviveSaveAndLoadWhateverTheirCellSize)
{
    // With cell size 4 a converted map's height bytes (2w - 1 wide) are one
    // wider than its impassability (2w - 2): saving must not take it for an
    // unconverted one and grow it again.
    for (float cell : {2.0f, 4.0f}) {
        SCOPED_TRACE(cell);
        TerrainHM source;
        TerrainEditorImp editor(source);
        editor.SetCellSize(cell);
        // With the border set before the size, the heights are 9 x 9 from the start and the save
        // has nothing to convert.
        editor.SetBorder(true);
        editor.SetGridSize(5, 5);
        editor.ApplySettings();
        TerrainEditorImp::Grid heights = editor.GetGrid(0);
        ASSERT_EQ(heights.width, 9u);
        heights.data[4 + 4 * 9] = 99; // the centre vertex
        const std::vector<uint8_t> bytes = SaveEditor(editor);
        // Taking the map for an unconverted one would widen it to 2 * 9 - 1 = 17.
        EXPECT_EQ(editor.GetGrid(0).width, 9u);

        TerrainHM terrain;
        TerrainEditorImp loaded(terrain);
        LoadEditor(loaded, bytes);
        EXPECT_EQ(loaded.GetGrid(0).width, 9u);
        loaded.BuildTerrain();
        EXPECT_FLOAT_EQ(terrain.GetHeight(0.0f, 0.0f), 99 * 0.25f);
    }
}

TEST_F(TerrainEditorTest, AnImpassabilityGridOfTheWrongSizeIsReplaced)
{
    // The 17 x 9 map with cell size 2 has 16 x 8 squares; a file storing
    // 2 x 2 of them (one square set) loads a zeroed grid of the map's size,
    // which is what a save writes back.
    Fill();
    std::vector<uint8_t> bytes = SaveEditor(m_editor);
    // The chunk's payload begins with the width and the height. Only these two are changed; the
    // bytes after them stay, so the chunk holds more than a 2 x 2 grid needs and is not rejected
    // as too short.
    const size_t at = PayloadOf(bytes, "IMAP");
    Patch<uint32_t>(bytes, at, 2);
    Patch<uint32_t>(bytes, at + 4, 2);
    TerrainHM terrain;
    TerrainEditorImp loaded(terrain);
    LoadEditor(loaded, bytes);
    const TerrainEditorImp::Grid impass = loaded.GetGrid(TerrainEditorImp::Grid_Impassability);
    ASSERT_EQ(impass.width, 16u);
    ASSERT_EQ(impass.height, 8u);
    for (uint32_t i = 0; i < impass.width * impass.height; ++i) ASSERT_EQ(impass.data[i], 0) << i;
    TerrainHM again;
    TerrainEditorImp reread(again);
    // A second save and load shows that the corrected size reaches the file and is not just
    // patched up in memory.
    LoadEditor(reread, SaveEditor(loaded));
    EXPECT_EQ(reread.GetGrid(TerrainEditorImp::Grid_Impassability).width, 16u);
}

TEST_F(TerrainEditorTest, HostileSizesAreBadDataBeforeAnythingIsAllocated)
{
    Fill();
    const std::vector<uint8_t> good = SaveEditor(m_editor);
    // The offsets are looked up once in the good file. Patching replaces bytes without changing
    // the length, so they hold for every copy made below.
    const size_t vdat = PayloadOf(good, "VDAT");
    const size_t hmap = PayloadOf(good, "HMAP");
    const size_t ttyp = PayloadOf(good, "TTYP");
    const size_t dett = PayloadOf(good, "DETT");
    const size_t dshd = PayloadOf(good, "DSHD");
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Gives the bit pattern of a float, so that cell sizes fit into the same 32-bit value column
    // as the integer fields.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // Each case spoils a single field of an otherwise valid file, so a rejection can only come
    // from that field.
    const Case cases[] = {
        {"grid width beyond the limit", vdat, 100000},
        {"grid width that the folder cannot hold", vdat, 4097},
        {"grid height of one vertex", vdat + 4, 1},
        {"negative grid height", vdat + 4, 0xFFFFFFFFu},
        {"cell size zero", vdat + 8, bits(0.0f)},
        {"cell size not a number", vdat + 8, bits(std::numeric_limits<float>::quiet_NaN())},
        {"huge cell size", vdat + 8, bits(64.0f)},
        {"bordered without the bytes", vdat + 12, 1},
        {"patch size zero", vdat + 40, 0},
        {"height map of another size", hmap, 16},
        {"height map larger than its chunk", hmap + 4, 0x40000000u},
        {"too many type layers", ttyp, 65},
        {"type layer larger than its chunk", ttyp + 4, 0xFFFFFFFFu},
        {"detail map count negative", dett, 0x80000000u},
        {"detail map count past the chunk", dett, 1000000},
        {"detail names past the chunk", dshd, 0x10000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        Patch(bytes, c.at, c.value);
        TerrainHM terrain;
        TerrainEditorImp loaded(terrain);
        try {
            LoadEditor(loaded, bytes);
            // Recorded as a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const Chunky::Exception& e) {
            // Bad sizes must be reported as bad data. An exception of another type, such as a
            // failed allocation, is not caught here and fails the test.
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData) << e.what();
        }
        // Nothing was sized beyond what the file really holds.
        EXPECT_LE(size_t{loaded.GetGrid(0).width} * loaded.GetGrid(0).height, good.size());
    }

    // A truncated water colour map cannot be read either.
    std::vector<uint8_t> shortWater = good;
    const size_t wclr = PayloadOf(good, "WCLR");
    // Steps back from the payload to the fixed part of the chunk header and overwrites the field
    // at byte 12 with 8. This relies on the payload following the fixed header directly.
    Patch(shortWater, wclr - Chunky::kHeaderFixedSize + 12, uint32_t{8});
    TerrainEditorImp loaded(m_terrain);
    EXPECT_THROW(LoadEditor(loaded, shortWater), Chunky::Exception);
}

TEST_F(TerrainEditorTest, DetailNamesAreNormalisedAndKeepTheirFirstId)
{
    // A full path and a bare name end in the same form: lower case, forward slashes, no drive, no
    // extension, and the detail folder in front.
    EXPECT_EQ(TerrainEditorImp::NormaliseDetailTextureName("C:\\Art\\Scenarios\\Textures\\Detail\\Rock.DDS"),
              "art/scenarios/textures/detail/rock");
    EXPECT_EQ(TerrainEditorImp::NormaliseDetailTextureName("sand"), "art/scenarios/textures/detail/sand");
    m_editor.AddDetailTexture("sand", 7);
    // This normalises to the same key as sand, so the first id 7 stays and the 2 is ignored.
    m_editor.AddDetailTexture("SAND.tga", 2);
    // An id of -1 asks the editor to choose one; here it takes 8, one past the 7 already in use.
    m_editor.AddDetailTexture("clay", -1);
    EXPECT_EQ(m_editor.GetDetailNames().at("art/scenarios/textures/detail/sand"), 7);
    EXPECT_EQ(m_editor.GetDetailNames().at("art/scenarios/textures/detail/clay"), 8);
}

} // namespace
