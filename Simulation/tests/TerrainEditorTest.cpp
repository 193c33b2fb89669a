// The terrain editor's change tracking, what the rules receive of the
// impassability, the older versions of its chunks, and the terrain
// factory's images on small maps (headless: images only, no textures).
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/ImpassEditArray.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/WorldRules.h"
#include "TerrainChunkTestIO.h"
#include "TerrainDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace terraineditortest {

// Rules that record what the editor hands them, block one square and name
// two terrain types in layer 0.
class RecordingRules : public WorldRules {
public:
    struct Applied {
        float minX, maxX, maxZ, minZ;
        ImpassEditArray grid;
    };
    void ApplyImpassability(float minX, float maxX, float maxZ, float minZ, const ImpassEditArray& grid) override
    {
        applied.push_back({minX, maxX, maxZ, minZ, grid});
    }
    bool IsSquareBlocked(int32_t column, int32_t row) const override { return column == 0 && row == 0; }
    int32_t GetTerrainTypeLayerCount() const override { return 1; }
    void GetTerrainTypes(int32_t layer, std::vector<TerrainTypeInfo>& types) const override
    {
        types.clear();
        if (layer == 0) types = {{0, 0xFF112233, "dirt"}, {1, 0xFF00FF00, "grass"}};
    }
    std::vector<Applied> applied;
};

using terrainchunktest::LoadEditor;
using terrainchunktest::PayloadBytes;
using terrainchunktest::SaveEditor;

class TerrainEditorRulesTest : public ::testing::Test {
protected:
    void SetUp() override { SetWorldRules(&m_rules); }
    void TearDown() override { SetWorldRules(nullptr); }

    // A 33 x 33 map, cell size 2 (64 x 64 world units, 32 x 32 squares),
    // patches of 16 cells: 2 x 2 patches. Built, so nothing is pending.
    void Build33()
    {
        m_editor.SetGridSize(33, 33);
        m_editor.BuildTerrain();
        m_rules.applied.clear();
    }

    RecordingRules m_rules;
    TerrainHM m_terrain;
    TerrainEditorImp m_editor{m_terrain};
};

TEST_F(TerrainEditorRulesTest, ANewEditorAndItsSettings)
{
    const TerrainEditorImp::Grid heights = m_editor.GetGrid(TerrainEditorImp::Grid_Height);
    ASSERT_EQ(heights.width, 1u);
    ASSERT_EQ(heights.height, 1u);
    EXPECT_EQ(heights.data[0], 40);
    EXPECT_EQ(m_editor.GetGrid(TerrainEditorImp::Grid_Impassability).width, 0u);
    EXPECT_EQ(m_editor.GetChangeFlags(), 0x176u);

    // 65 x 65 with extents 128: both limited to 64, patches of 16: 4 x 4.
    m_editor.SetGridSize(65, 65);
    m_editor.ApplySettings();
    EXPECT_EQ(m_editor.GetPatchColumns(), 4u);
    EXPECT_EQ(m_editor.GetPatchRows(), 4u);
    // A patch larger than the extents is cut to the smaller extent.
    m_editor.SetGridSize(9, 5);
    m_editor.ApplySettings();
    EXPECT_EQ(m_editor.GetPatchSize(), 4);
    EXPECT_EQ(m_editor.GetPatchColumns(), 2u);
    EXPECT_EQ(m_editor.GetPatchRows(), 1u);
}

TEST_F(TerrainEditorRulesTest, AnImpassabilityEditReachesTheRulesAtTheRebuild)
{
    Build33();
    m_editor.GetGrid(TerrainEditorImp::Grid_Impassability).data[20 + 5 * 32] = 3;
    // Square (20, 5) is vertex (20, 5): patches (0, 0) and (1, 0).
    m_editor.MarkVertexChanged(20, 5, TerrainEditorImp::kChangedImpassability);
    EXPECT_TRUE(m_editor.IsPatchDirty(0, 0));
    EXPECT_TRUE(m_editor.IsPatchDirty(1, 0));
    EXPECT_FALSE(m_editor.IsPatchDirty(0, 1));
    EXPECT_TRUE(m_rules.applied.empty()) << "nothing before the rebuild";

    m_editor.Rebuild();
    ASSERT_EQ(m_rules.applied.size(), 2u);
    const float expected[2][4] = {{-32.0f, 0.0f, 0.0f, -32.0f}, {0.0f, 32.0f, 0.0f, -32.0f}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const RecordingRules::Applied& a = m_rules.applied[i];
        EXPECT_EQ(a.minX, expected[i][0]);
        EXPECT_EQ(a.maxX, expected[i][1]);
        EXPECT_EQ(a.maxZ, expected[i][2]);
        EXPECT_EQ(a.minZ, expected[i][3]);
        EXPECT_EQ(a.grid.GetWidth(), 32u);
        EXPECT_EQ(a.grid.GetHeight(), 32u);
    }
    // The second patch's rectangle holds the edited square.
    EXPECT_EQ(m_rules.applied[1].grid.GetValue(20, 5), 3);
    EXPECT_EQ(m_editor.GetChangeFlags() & 0x3F6u, 0u);
    EXPECT_FALSE(m_editor.IsPatchDirty(1, 0));

    // Nothing marked: a rebuild hands the rules nothing.
    m_rules.applied.clear();
    m_editor.Rebuild();
    EXPECT_TRUE(m_rules.applied.empty());
}

TEST_F(TerrainEditorRulesTest, HeightEditsReachTheTerrainAndMarkThePatchesAround)
{
    Build33();
    TerrainEditorImp::Grid heights = m_editor.GetGrid(TerrainEditorImp::Grid_Height);
    heights.data[16 + 16 * 33] = 200;
    // A vertex at the patches' common corner marks all four.
    m_editor.MarkVertexChanged(16, 16, TerrainEditorImp::kChangedHeights);
    EXPECT_FLOAT_EQ(m_terrain.GetHeight(0.0f, 0.0f), 200 * 0.25f);
    for (uint32_t r = 0; r < 2; ++r) {
        for (uint32_t c = 0; c < 2; ++c) EXPECT_TRUE(m_editor.IsPatchDirty(c, r)) << c << "," << r;
    }
    EXPECT_NE(m_editor.GetChangeFlags() & TerrainEditorImp::kChangedHeights, 0u);
    m_editor.Rebuild();
    EXPECT_EQ(m_editor.GetChangeFlags() & 0x3F6u, 0u);
    EXPECT_TRUE(m_rules.applied.empty()) << "heights alone do not touch the rules";

    // MarkChanged(1) stands for every change.
    m_editor.MarkChanged(1);
    EXPECT_EQ(m_editor.GetChangeFlags() & 0x3F6u, 0x3F6u);
}

TEST_F(TerrainEditorRulesTest, MajorityDetailIdOfTheCorners)
{
    Build33();
    m_editor.SetPatchDetailId(0, 0, 5);
    m_editor.SetPatchDetailId(1, 0, 6);
    m_editor.SetPatchDetailId(1, 1, 7);
    m_editor.SetPatchDetailId(0, 1, 8);
    EXPECT_EQ(m_editor.GetMajorityDetailId(0, 31, 0, 31), 5) << "four different: the first corner";
    m_editor.SetPatchDetailId(0, 1, 7);
    EXPECT_EQ(m_editor.GetMajorityDetailId(0, 31, 0, 31), 7);
    // Bounds beyond the grid are limited to it.
    EXPECT_EQ(m_editor.GetMajorityDetailId(-10, 500, -10, -10), 5);
}

TEST_F(TerrainEditorRulesTest, AfterFreeingTheConstructionDataNothingIsSavedOrPainted)
{
    Build33();
    m_editor.SetPatchDetailId(0, 0, 5);
    m_editor.FreeConstructionData();
    EXPECT_FALSE(m_editor.HasConstructionData());
    EXPECT_TRUE(m_editor.GetWaterColours().empty());
    EXPECT_EQ(m_editor.GetPatchDetailId(0, 0), 0);
    m_editor.SetPatchDetailId(0, 0, 9);
    m_editor.SetBasePixel(0, 0, 0xFF00FF00);
    m_editor.SetWaterTint(0x12345678);
    EXPECT_NE(m_editor.GetWaterTint(), 0x12345678u);
    EXPECT_EQ(m_editor.GetBasePixel(0, 0).ToARGB(), 0u);
    EXPECT_EQ(m_editor.BuildMinimapImage(), nullptr);
    EXPECT_FALSE(m_editor.SaveIconImage());
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    EXPECT_THROW(m_editor.Save(chunky), std::runtime_error);
    EXPECT_EQ(stream.GetSize(), 0u) << "nothing half-written";
    // The terrain itself still rebuilds.
    m_editor.MarkChanged(1);
    m_editor.Rebuild();
}

// ---------------------------------------------------------------- chunk versions

// Versions of the chunks that have older forms.
struct TerrVersions {
    uint32_t vdat = 2003;
    uint32_t ttyp = 2002;
    uint32_t imap = 2001;
    uint32_t effc = 2003;
    uint32_t hrzn = 2004;
    uint32_t tint = 0xC0123456;
    int32_t dettCount = 1;
};

// A 5 x 5 map (cell size 2, patch size 4: one patch) written field by
// field in the given versions. Two terrain-type layers where the version
// has a count; heights byte i = i; impassability 4 x 4 with square 5 = 2.
std::vector<uint8_t> WriteTerr(const TerrVersions& v)
{
    RamStream stream;
    ByteStreamAdapter out(stream);
    Chunky chunky(out);
    const auto grid = [&out](uint32_t w, uint32_t h, uint8_t first) {
        out.Write(w);
        out.Write(h);
        for (uint32_t i = 0; i < w * h; ++i) out.Write(static_cast<uint8_t>(first + i));
    };
    chunky.WriteFolderChunk(Chunky::MakeID("TERR"), 2000);
    chunky.WriteFolderChunk(Chunky::MakeID("TFAC"), 2000);
    chunky.WriteDataChunk(Chunky::MakeID("VDAT"), v.vdat);
    out.Write(int32_t{5});
    out.Write(int32_t{5});
    out.Write(2.0f);
    if (v.vdat >= 2002) out.Write(int32_t{0});
    out.Write(0.5f);                          // height scale
    out.Write(int32_t{30});                   // water depth range
    out.Write(int32_t{4});                    // extent x
    if (v.vdat > 2000) out.Write(int32_t{3}); // extent z
    out.Write(int32_t{8});
    out.Write(int32_t{2});
    out.Write(int32_t{4}); // patch size
    out.Write(int32_t{4}); // detail repeats
    out.Write(40.0f);      // value C, beyond its bounds
    if (v.vdat >= 2003) {
        out.Write(false);
        out.Write(false);
    }
    chunky.PopChunk();
    chunky.WriteFolderChunk(Chunky::MakeID("CHAN"), 2001);
    chunky.WriteDataChunk(Chunky::MakeID("HMAP"), 2000);
    grid(5, 5, 0);
    chunky.PopChunk();
    chunky.WriteDataChunk(Chunky::MakeID("TTYP"), v.ttyp);
    if (v.ttyp == 2000) {
        grid(5, 5, 1);
    } else {
        out.Write(uint32_t{2});
        for (uint8_t layer = 0; layer < 2; ++layer) {
            grid(5, 5, static_cast<uint8_t>(10 * (layer + 1)));
            if (v.ttyp == 2001) out.Write(123.0f);
        }
    }
    chunky.PopChunk();
    chunky.WriteDataChunk(Chunky::MakeID("IMAP"), v.imap);
    out.Write(uint32_t{4});
    out.Write(uint32_t{4});
    for (uint8_t i = 0; i < 16; ++i) out.Write(static_cast<uint8_t>(i == 5 ? 2 : 0));
    chunky.PopChunk();
    chunky.PopChunk();
    chunky.WriteDataChunk(Chunky::MakeID("DETT"), 2000);
    out.Write(v.dettCount);
    for (int32_t i = 0; i < v.dettCount; ++i) out.Write(int32_t{4});
    chunky.PopChunk();
    chunky.WriteDataChunk(Chunky::MakeID("DSHD"), 2000);
    out.Write(uint32_t{3});
    out.WriteString("unused");
    out.Write(int32_t{9});
    out.WriteString("first");
    out.Write(int32_t{4});
    out.WriteString("second");
    out.Write(int32_t{4});
    chunky.PopChunk();
    chunky.PopChunk();

    chunky.WriteDataChunk(Chunky::MakeID("EFFC"), v.effc);
    for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 5.0f, 9.0f}) out.Write(f);
    out.Write(uint32_t{0xFF010203});
    if (v.effc > 2000) {
        out.WriteString("Swamp");
        out.Write(0.5f);
        out.Write(uint32_t{0xFF445566});
        out.Write(3.0f);
    }
    if (v.effc >= 2003) out.Write(300.0f);
    if (v.effc >= 2002) {
        out.Write(false);
        out.Write(uint32_t{0x11223344});
        out.Write(7.0f);
    }
    if (v.effc >= 2003) out.Write(uint8_t{99});
    chunky.PopChunk();

    chunky.WriteDataChunk(Chunky::MakeID("HRZN"), v.hrzn);
    if (v.hrzn > 2000) out.WriteString("Dusk");
    if (v.hrzn == 2002) out.Write(50.0f);
    if (v.hrzn >= 2003) out.Write(300.0f);
    if (v.hrzn >= 2004) out.Write(false);
    chunky.PopChunk();

    chunky.WriteFolderChunk(Chunky::MakeID("DECL"), 2000);
    chunky.WriteDataChunk(Chunky::MakeID("SMAP"), 2000);
    out.Write(int32_t{0});
    chunky.PopChunk();
    chunky.WriteDataChunk(Chunky::MakeID("ENTY"), 2001);
    out.Write(int32_t{0});
    chunky.PopChunk();
    chunky.PopChunk();
    chunky.WriteDataChunk(Chunky::MakeID("WCLR"), 2000);
    for (uint32_t i = 0; i < 25; ++i) out.Write(0xAA000000u + i);
    chunky.PopChunk();
    chunky.WriteDataChunk(Chunky::MakeID("OCLR"), 2000);
    out.Write(v.tint);
    chunky.PopChunk();
    chunky.PopChunk();
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

TEST(TerrainChunkVersionsTest, EveryVersionReadsAsItsRulesSay)
{
    struct Row {
        const char* what;
        TerrVersions v;
    };
    TerrVersions oldest;
    oldest.vdat = 2000;
    oldest.ttyp = 2000;
    oldest.imap = 2000;
    oldest.effc = 2000;
    oldest.hrzn = 2000;
    TerrVersions middle;
    middle.vdat = 2002;
    middle.ttyp = 2001;
    middle.effc = 2001;
    middle.hrzn = 2002;
    TerrVersions later;
    later.effc = 2002;
    later.hrzn = 2003;
    TerrVersions hrzn2001;
    hrzn2001.hrzn = 2001;
    const Row rows[] = {
        {"oldest", oldest}, {"middle", middle}, {"later", later}, {"sky 2001", hrzn2001}, {"current", TerrVersions{}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TerrVersions& v = row.v;
        TerrainHM terrain;
        TerrainEditorImp editor(terrain);
        LoadEditor(editor, WriteTerr(v));

        // VDAT: extent z equals x in 2000, else the stored 3; with the patch
        // size 4 that gives one patch either way. Value C is clamped.
        EXPECT_EQ(editor.GetGridWidth(), 5);
        EXPECT_FALSE(editor.HasBorder());
        EXPECT_EQ(editor.GetValueC(), 16.0f);
        EXPECT_EQ(editor.GetPatchSize(), v.vdat == 2000 ? 4 : 3);
        EXPECT_EQ(editor.IsDrawEnabled(), v.vdat < 2003);
        EXPECT_EQ(editor.IsWaterEnabled(), v.vdat < 2003);

        // TTYP: one layer in 2000, two (floats ignored) after.
        ASSERT_EQ(editor.GetTypeLayerCount(), v.ttyp == 2000 ? 1u : 2u);
        EXPECT_EQ(editor.GetTypeLayer(0).At(0, 0), v.ttyp == 2000 ? 1 : 10);
        if (v.ttyp != 2000) {
            EXPECT_EQ(editor.GetTypeLayer(1).At(4, 4), 20 + 24);
        }
        // IMAP: both versions keep a grid of the right size.
        EXPECT_EQ(editor.GetGrid(TerrainEditorImp::Grid_Impassability).data[5], 2);

        // DSHD: the unused id is skipped, the used one named once.
        ASSERT_EQ(editor.GetDetailNames().size(), 1u);
        EXPECT_EQ(editor.GetDetailNames().begin()->first, "art/scenarios/textures/detail/first");

        const TerrainEnvironment& env = editor.GetEnvironment();
        EXPECT_EQ(env.ambientColour, 0xFFFF0000u);
        EXPECT_EQ(env.sunColour, 0xFF00FF00u);
        EXPECT_EQ(env.fogColour, 0xFF010203u);
        EXPECT_EQ(env.waterSet, v.effc == 2000 ? "GenericWaves" : "Swamp");
        EXPECT_EQ(env.waterColour, v.effc == 2000 ? TerrainEnvironment{}.waterColour : 0xFF445566u);
        EXPECT_EQ(env.waterAlphaBase, v.effc >= 2003 ? 255.0f : TerrainEnvironment{}.waterAlphaBase);
        EXPECT_EQ(env.modelShading, v.effc < 2002);
        EXPECT_EQ(env.modelShadeColour, v.effc < 2002 ? 0x80808080u : 0x11223344u);
        EXPECT_EQ(env.modelShadeDistance, v.effc < 2002 ? 10.0f : 7.0f);
        EXPECT_EQ(env.shadowDarkness, v.effc >= 2003 ? 99 : TerrainEnvironment{}.shadowDarkness);

        EXPECT_EQ(editor.GetSkyName(), v.hrzn == 2000 ? "MissingSky" : "Dusk");
        EXPECT_EQ(editor.GetSkyRadius(), v.hrzn >= 2003 ? 300.0f : -1.0f);
        EXPECT_EQ(editor.IsSkyEnabled(), v.hrzn < 2004);

        EXPECT_EQ(editor.GetWaterTint(), 0xC0123456u);
        EXPECT_EQ(editor.GetWaterColours().at(24), 0xAA000018u) << "the stored colours stay";
    }
}

TEST(TerrainChunkVersionsTest, AnOldSkyTakesTheRadiusTheRenderTerrainReports)
{
    for (uint32_t version : {2000u, 2002u}) {
        SCOPED_TRACE(version);
        TerrVersions v;
        v.hrzn = version;
        Terrain terrain; // headless: no sky model, the terrain's default radius
        TerrainEditorImp editor(terrain);
        LoadEditor(editor, WriteTerr(v));
        EXPECT_EQ(editor.GetSkyRadius(), -1.0f);
        editor.BuildTerrain();
        EXPECT_GT(terrain.GetSkyRadius(), 0.0f);
        EXPECT_EQ(editor.GetSkyRadius(), terrain.GetSkyRadius());
        // Written back as a radius of its own.
        TerrainHM again;
        TerrainEditorImp reread(again);
        LoadEditor(reread, SaveEditor(editor));
        EXPECT_EQ(reread.GetSkyRadius(), terrain.GetSkyRadius());
    }
}

TEST(TerrainChunkVersionsTest, TheBorderConversionGrowsTheDetailMapToo)
{
    TerrainHM terrain;
    TerrainEditorImp editor(terrain);
    editor.SetGridSize(9, 9);
    editor.SetPatchSize(4);
    editor.ApplySettings();
    for (uint32_t i = 0; i < 4; ++i) editor.SetPatchDetailId(i % 2, i / 2, static_cast<int32_t>(5 + i));
    editor.SetBorder(true); // heights still playable-sized
    const std::vector<uint8_t> bytes = SaveEditor(editor);
    EXPECT_EQ(editor.GetGrid(TerrainEditorImp::Grid_Height).width, 17u);
    // 4 x 4 entries: the old 2 x 2 at (1, 1), the first old id around it.
    const int32_t expected[4][4] = {{5, 5, 5, 5}, {5, 5, 6, 5}, {5, 7, 8, 5}, {5, 5, 5, 5}};
    TerrainHM reread;
    TerrainEditorImp loaded(reread);
    LoadEditor(loaded, bytes);
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t column = 0; column < 4; ++column) {
            SCOPED_TRACE(testing::Message() << column << "," << row);
            EXPECT_EQ(editor.GetPatchDetailId(column, row), expected[row][column]);
            EXPECT_EQ(loaded.GetPatchDetailId(column, row), expected[row][column]);
        }
    }
}

TEST(TerrainChunkVersionsTest, ANeverSetTintWithoutWaterLevelsFallsBackToTheTint)
{
    TerrVersions v;
    v.tint = TerrainEditorImp::kNeverSetTint;
    TerrainHM terrain;
    TerrainEditorImp editor(terrain);
    LoadEditor(editor, WriteTerr(v));
    // No water-level grid: every vertex takes the editor's tint.
    EXPECT_EQ(editor.GetWaterTint(), 0xC00080C0u);
    ASSERT_EQ(editor.GetWaterColours().size(), 25u);
    for (uint32_t colour : editor.GetWaterColours()) ASSERT_EQ(colour, 0xC00080C0u);
}

TEST(TerrainChunkVersionsTest, ADetailCountOtherThanTheMapsIsRefused)
{
    for (int32_t count : {0, 2}) {
        SCOPED_TRACE(count);
        TerrVersions v;
        v.dettCount = count;
        TerrainHM terrain;
        TerrainEditorImp editor(terrain);
        try {
            LoadEditor(editor, WriteTerr(v));
            ADD_FAILURE() << "loaded";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
        }
    }
}

TEST(TerrainChunkVersionsTest, CurrentPayloadsAreTheseBytes)
{
    TerrainHM terrain;
    TerrainEditorImp editor(terrain);
    editor.SetGridSize(5, 5);
    editor.ApplySettings();
    editor.SetSkyRadius(96.0f);
    const std::vector<uint8_t> bytes = SaveEditor(editor);
    const std::vector<uint8_t> vdat = {
        5, 0, 0,    0,    5,  0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, // 5 x 5, cell 2.0, no border
        0, 0, 0x80, 0x3E, 30, 0, 0, 0, 4, 0, 0, 0,    4, 0, 0, 0, // height scale 0.25, depth 30, extents 4 x 4
        8, 0, 0,    0,    2,  0, 0, 0, 4, 0, 0, 0,    4, 0, 0, 0, // A, B, patch size 4, detail repeats 4
        0, 0, 0x80, 0x3F, 1,  1};                                 // value C 1.0, drawing and water on
    EXPECT_EQ(PayloadBytes(bytes, "VDAT"), vdat);
    const std::vector<uint8_t> hrzn = {10,  0,   0,   0,   'M', 'i', 's',  's',  'i', 'n',
                                       'g', 'S', 'k', 'y', 0,   0,   0xC0, 0x42, 1};
    EXPECT_EQ(PayloadBytes(bytes, "HRZN"), hrzn);
    EXPECT_EQ(PayloadBytes(bytes, "OCLR"), (std::vector<uint8_t>{0xC0, 0x80, 0x00, 0xC0}));
    EXPECT_EQ(PayloadBytes(bytes, "DETT"), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<uint8_t> imap(8 + 16, 0); // 4 x 4 squares, all 0
    imap[0] = 4;
    imap[4] = 4;
    EXPECT_EQ(PayloadBytes(bytes, "IMAP"), imap);
    // The ambient colour's red, green and blue as floats / 255.
    const std::vector<uint8_t> effc = PayloadBytes(bytes, "EFFC");
    ASSERT_GE(effc.size(), 12u);
    float ambient[3];
    std::memcpy(ambient, effc.data(), 12);
    EXPECT_EQ(ambient[0], 0x46 / 255.0f);
    EXPECT_EQ(ambient[1], 0x55 / 255.0f);
    EXPECT_EQ(ambient[2], 0x64 / 255.0f);
}

// ---------------------------------------------------------------- factory images

// A 4 x 4-cell map (5 x 5 vertices, cell size 2: 8 x 8 world units) of
// 2 x 2 patches of 2 cells; 4 x 4 impassability squares. The base image is
// 8 x 8 (no terrain image: magenta), patch textures 4 x 4 pixels and the
// overlay one texel per world unit.
class TerrainFactoryTest : public TerrainEditorRulesTest {
protected:
    void SetUp() override
    {
        TerrainEditorRulesTest::SetUp();
        m_editor.SetGridSize(5, 5);
        m_editor.SetPatchSize(2);
        m_editor.BuildTerrain();
        m_rules.applied.clear();
    }
    uint32_t Texel(uint32_t column, uint32_t row, uint32_t x, uint32_t y) const
    {
        const TerrainImage* image = m_editor.GetOverlayImage(column, row);
        if (!image) {
            ADD_FAILURE() << "no overlay image";
            return 0;
        }
        return image->At(x, y).ToARGB();
    }
};

TEST_F(TerrainFactoryTest, TheBaseImageIsCutIntoPatchesAndMagentaWithoutAFile)
{
    ASSERT_NE(m_editor.GetBaseImage(), nullptr);
    EXPECT_EQ(m_editor.GetBaseImage()->GetWidth(), 8u);
    EXPECT_EQ(m_editor.GetBaseImage()->GetHeight(), 8u);
    EXPECT_EQ(m_editor.GetPatchTextureWidth(), 4u);
    EXPECT_EQ(m_editor.GetPatchTextureHeight(), 4u);
    const MathPrim::Colour& pixel = m_editor.GetBasePixel(3, 5);
    EXPECT_GE(pixel.r, 254);
    EXPECT_LE(pixel.g, 1);
    EXPECT_GE(pixel.b, 254);
    m_editor.SetBasePixel(0, 0, 0xFF123456);
    EXPECT_EQ(m_editor.GetBackgroundColour(), 0xFF123456u);
    EXPECT_EQ(m_editor.GetBasePixel(0, 0).ToARGB(), 0xFF123456u);
    EXPECT_EQ(m_editor.GetBasePixel(8, 0).ToARGB(), 0u) << "outside the image";

    // Copying a rectangle clips it to the source.
    TerrainImage corner;
    corner.Create(4, 4, true);
    corner.Fill(MathPrim::Colour::FromARGB(0x01010101));
    TerrainEditorImp::CopyImageRect(*m_editor.GetBaseImage(), -2, 0, 4, 4, corner);
    EXPECT_EQ(corner.At(0, 0).ToARGB(), 0xFF123456u);
    EXPECT_EQ(corner.At(2, 0).ToARGB(), 0x01010101u) << "beyond the clipped part";
}

TEST_F(TerrainFactoryTest, ImageSizesFollowTheCellSize)
{
    struct Row {
        float cell;
        uint32_t base, patch, overlay;
    };
    // 129 x 129, patches of 16: 8 x 8 patches, one pixel per world unit.
    const Row rows[] = {{2.0f, 256, 32, 32}, {4.0f, 512, 64, 64}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cell);
        TerrainHM terrain;
        TerrainEditorImp editor(terrain);
        editor.SetCellSize(row.cell);
        editor.SetGridSize(129, 129);
        editor.BuildTerrain();
        EXPECT_EQ(editor.GetPatchColumns(), 8u);
        ASSERT_NE(editor.GetBaseImage(), nullptr);
        EXPECT_EQ(editor.GetBaseImage()->GetWidth(), row.base);
        EXPECT_EQ(editor.GetBaseImage()->GetHeight(), row.base);
        EXPECT_EQ(editor.GetPatchTextureWidth(), row.patch);
        editor.BuildOverlayTextures();
        EXPECT_EQ(editor.GetOverlayWidth(), row.overlay);
        EXPECT_EQ(editor.GetOverlayTexelSize(), 1.0f);
    }
}

TEST_F(TerrainFactoryTest, GridPatternAndGridLines)
{
    m_editor.BuildOverlayTextures();
    EXPECT_EQ(m_editor.GetOverlayMode(), TerrainEditorImp::Overlay_Grid);
    EXPECT_EQ(m_editor.GetOverlayWidth(), 4u);
    EXPECT_EQ(m_editor.GetOverlayTexelSize(), 1.0f);
    // A checkerboard of 2 x 2 texels, shifted by one.
    EXPECT_EQ(Texel(0, 0, 0, 0), 0x40808080u);
    EXPECT_EQ(Texel(0, 0, 1, 0), 0u);
    EXPECT_EQ(Texel(0, 0, 1, 1), 0x40808080u);
    EXPECT_EQ(Texel(1, 1, 3, 0), 0x40808080u);

    // Lines at world m * 5 + 1: x = -4 is patch column 0's first texel
    // column, z = -4 its first row; x = 1 is texel 1 of patch column 1.
    m_editor.SetGridLineColour(0x00102030);
    m_editor.SetGridLineSpacing(5);
    m_editor.Rebuild();
    EXPECT_EQ(m_editor.GetOverlayMode(), TerrainEditorImp::Overlay_GridLines);
    EXPECT_EQ(Texel(0, 0, 0, 2), 0xFF102030u);
    EXPECT_EQ(Texel(0, 0, 2, 0), 0xFF102030u);
    EXPECT_EQ(Texel(0, 0, 2, 2), 0u);
    EXPECT_EQ(Texel(1, 1, 1, 2), 0xFF102030u);
    EXPECT_EQ(Texel(1, 1, 2, 2), 0u);

    m_editor.ClearOverlay();
    EXPECT_EQ(m_editor.GetOverlayMode(), TerrainEditorImp::Overlay_None);
    EXPECT_EQ(m_editor.GetOverlayImage(0, 0), nullptr);
}

TEST_F(TerrainFactoryTest, ImpassabilityOverlayUsesThePaletteAndTheRulesBlockedSquares)
{
    uint8_t* squares = m_editor.GetGrid(TerrainEditorImp::Grid_Impassability).data;
    squares[1] = 2;     // square (1, 0)
    squares[4] = 9;     // square (0, 1): beyond the palette
    squares[2 + 4] = 1; // square (2, 1)
    m_editor.ShowOverlay(TerrainEditorImp::Overlay_Impassability);
    EXPECT_EQ(m_editor.GetOverlayMode(), TerrainEditorImp::Overlay_Impassability);
    struct Case {
        uint32_t column, row, x, y, argb;
    };
    // Texel (x, y) of patch (0, 0) is square (x / 2, y / 2); alpha 96 where
    // the square's parities differ, 48 where they agree.
    const Case cases[] = {
        {0, 0, 0, 0, 0x30800000}, // 0, blocked by the rules
        {0, 0, 3, 3, 0x30808080}, // 0, open
        {0, 0, 2, 1, 0x60FFFFFF}, // 2
        {0, 0, 1, 2, 0x60808080}, // 9 shows as the last entry
        {1, 0, 0, 2, 0x60FF0000}, // square (2, 1) = 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row << " texel " << c.x << "," << c.y);
        EXPECT_EQ(Texel(c.column, c.row, c.x, c.y), c.argb);
    }

    // An edit repaints the patch at the next rebuild and reaches the rules.
    squares[0] = 3;
    m_editor.MarkVertexChanged(0, 0, TerrainEditorImp::kChangedImpassability);
    m_editor.Rebuild();
    EXPECT_EQ(Texel(0, 0, 0, 0), 0x30FFFF00u);
    ASSERT_EQ(m_rules.applied.size(), 1u);
    EXPECT_EQ(m_rules.applied[0].grid.GetValue(0, 0), 3);
}

TEST_F(TerrainFactoryTest, TerrainTypesAndTheCallersMap)
{
    m_editor.GetTypeLayer(0).At(1, 0) = 1;
    m_editor.ShowTerrainTypes(0);
    EXPECT_EQ(m_editor.GetOverlayMode(), TerrainEditorImp::Overlay_TerrainTypes);
    // Texel x samples world -4.5 + x: texel 3 falls in cell 1 (grass);
    // alpha 59 where (x - 1) / 2 and (y - 1) / 2 have the same parity.
    EXPECT_EQ(Texel(0, 0, 0, 0), 0x3B112233u);
    EXPECT_EQ(Texel(0, 0, 3, 0), 0x1000FF00u);
    EXPECT_EQ(Texel(0, 0, 3, 3), 0x3B112233u);

    // Another layer: the patches repaint with it (no colours named for it).
    m_editor.GetTypeLayer(1).At(0, 0) = 1;
    m_editor.SetCurrentTypeLayer(1);
    EXPECT_EQ(m_editor.GetCurrentTypeLayer(), 1u);
    EXPECT_EQ(Texel(0, 0, 0, 0), 0x3B000000u);

    // A 2 x 2 map stretched over the 8 x 8 texels of the playable area.
    const uint8_t map[4] = {1, 2, 3, 4};
    uint32_t palette[256] = {};
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i;
    EXPECT_FALSE(m_editor.ShowOverlayMap(map, 2, 2, palette)) << "no render terrain shows it";
    EXPECT_EQ(m_editor.GetOverlayMode(), TerrainEditorImp::Overlay_Map);
    EXPECT_EQ(Texel(0, 0, 0, 0), 0xFF000001u);
    EXPECT_EQ(Texel(0, 0, 3, 3), 0xFF000001u);
    EXPECT_EQ(Texel(1, 0, 0, 0), 0xFF000002u);
    EXPECT_EQ(Texel(0, 1, 3, 0), 0xFF000003u);
    EXPECT_EQ(Texel(1, 1, 3, 3), 0xFF000004u);
    // A missing map paints palette[0].
    EXPECT_FALSE(m_editor.ShowOverlayMap(nullptr, 2, 2, palette));
    EXPECT_EQ(Texel(1, 1, 3, 3), 0xFF000000u);
}

TEST_F(TerrainFactoryTest, TheMinimapFollowsThePlayableAreasShape)
{
    // 4 wide, 2 deep: 256 x 128, resampled from the base image (no render
    // target without a device).
    TerrainHM terrain;
    TerrainEditorImp editor(terrain);
    editor.SetCellSize(1.0f);
    editor.SetGridSize(5, 3);
    editor.BuildTerrain();
    db::CaptureSink capture;
    std::unique_ptr<TerrainImage> minimap = editor.BuildMinimapImage();
    ASSERT_NE(minimap, nullptr);
    EXPECT_EQ(minimap->GetWidth(), 256u);
    EXPECT_EQ(minimap->GetHeight(), 128u);
    EXPECT_GE(minimap->At(100, 100).r, 250);
    EXPECT_EQ(capture.Count("No renderable texture available to create minimap with - using resized base texture "
                            "instead.\n   If this is a production scenario, please see a programmer! Most likely "
                            "problem is an old video card."),
              1u);
}

// The scenario's pictures through the data alias in a folder of the test's.
class TerrainImageFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.MakeFolder("Scenarios");
        ASSERT_TRUE(
            FilePath::AddAlias("data", "terrainimages", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 3)));
    }
    void TearDown() override { FilePath::RemoveAllAliases(); }
    TempFolder m_folder{"terrainimages"};
};

TEST_F(TerrainImageFilesTest, TheTerrainImageIsResampledAndTheIconIsOpaque)
{
    // A 300 x 200 terrain image, not quite opaque, for a 129 x 129 map.
    TerrainImage picture;
    picture.Create(300, 200, true);
    picture.Fill(MathPrim::Colour::FromARGB(0x10204060));
    ASSERT_TRUE(SaveImageFile("Data:Scenarios/hills.tga", picture));
    TerrainHM terrain;
    TerrainEditorImp editor(terrain);
    editor.SetScenarioPath("Data:Scenarios/hills");
    editor.SetGridSize(129, 129);
    editor.BuildTerrain();
    ASSERT_NE(editor.GetBaseImage(), nullptr);
    EXPECT_EQ(editor.GetBaseImage()->GetWidth(), 256u);
    EXPECT_EQ(editor.GetBaseImage()->GetHeight(), 256u);
    EXPECT_NEAR(editor.GetBasePixel(128, 128).g, 0x40, 1);

    ASSERT_TRUE(editor.SaveIconImage());
    std::unique_ptr<Image> icon = LoadImageFile("Data:Scenarios/hills_icon.tga", IMAGETYPE_RGBA32, 0);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->GetWidth(), 128u);
    ASSERT_EQ(icon->GetHeight(), 128u);
    const auto& pixels = static_cast<const TerrainImage&>(*icon);
    for (uint32_t y = 0; y < 128; ++y) {
        for (uint32_t x = 0; x < 128; ++x) ASSERT_EQ(pixels.At(x, y).a, 255) << x << "," << y;
    }
}

TEST_F(TerrainImageFilesTest, TheDetailFolderIsScannedCompressedPicturesFirst)
{
    for (const char* name : {"Mud.tga", "grass.dds", "grass.tga", "clay.dds"})
        m_folder.Write(std::string("art/scenarios/textures/detail/") + name, "x");
    m_folder.Write("art/scenarios/textures/other.dds", "x");
    TerrainHM terrain;
    TerrainEditorImp editor(terrain);
    editor.ScanDetailFolder();
    const std::map<std::string, int32_t> expected = {{"art/scenarios/textures/detail/clay", 0},
                                                     {"art/scenarios/textures/detail/grass", 1},
                                                     {"art/scenarios/textures/detail/mud", 2}};
    EXPECT_EQ(editor.GetDetailNames(), expected);
}

// ---------------------------------------------------------------- holder

class TerrainFactoryDeviceTest : public terraintest::TerrainDeviceTest {};

TEST_F(TerrainFactoryDeviceTest, PatchAndOverlayTexturesOnTheDevice)
{
    Terrain terrain;
    TerrainEditorImp editor(terrain);
    editor.SetGridSize(5, 5);
    editor.SetPatchSize(2);
    editor.BuildTerrain();
    std::vector<Texture*> first;
    for (uint32_t r = 0; r < 2; ++r) {
        for (uint32_t c = 0; c < 2; ++c) {
            Texture* texture = terrain.GetPatchTexture(c, r);
            ASSERT_NE(texture, nullptr) << c << "," << r;
            EXPECT_EQ(texture->GetDeviceTexture()->GetWidth(), 4);
            first.push_back(texture);
        }
    }
    // A second cut of the same size uploads into the same textures.
    editor.MarkChanged(TerrainEditorImp::kChangedImage);
    editor.Rebuild();
    EXPECT_EQ(terrain.GetPatchTexture(1, 1), first[3]);

    editor.ShowOverlay(TerrainEditorImp::Overlay_Impassability);
    ASSERT_NE(terrain.GetPatchOverlayTexture(1, 0), nullptr);
    editor.ClearOverlay();
    EXPECT_EQ(terrain.GetPatchOverlayTexture(1, 0), nullptr);

    // With the render target the minimap is the rendered top view.
    std::unique_ptr<TerrainImage> minimap = editor.BuildMinimapImage();
    ASSERT_NE(minimap, nullptr);
    EXPECT_EQ(minimap->GetWidth(), 256u);
    EXPECT_EQ(minimap->GetHeight(), 256u);
}

class TerrainHolderGameTest : public terraintest::TerrainDeviceTest {};

TEST_F(TerrainHolderGameTest, EachGameMakesOneRenderTerrainAndDeletesIt)
{
    // The render terrain adds the sun to the light manager and takes it
    // out as it goes (a second removal then finds it gone).
    LightManager::Create(4);
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        TerrainHolder::Create();
        ASSERT_NE(TerrainHolder::Instance()->GetRenderTerrain(), nullptr);
        const uint32_t sun = LightManager::Instance()->FindLight("worldkeylight");
        ASSERT_NE(sun, LightManager::kInvalidId);
        TerrainHolder::Destroy();
        EXPECT_EQ(TerrainHolder::Instance(), nullptr);
        EXPECT_FALSE(LightManager::Instance()->RemoveLight(sun)) << "the terrain is gone";
    }
    TerrainHolder::Destroy(); // without a holder: nothing
    LightManager::Destroy();
}

} // namespace terraineditortest
