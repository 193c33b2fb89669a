// The render terrain's lighting and fog of war: the shadow march against
// hand-computed cells, the colour table, the lighting texels at 16 and 32
// bits, the two blurs, the fog-of-war texels of every texture kind (with the
// playable block under the border and a grid too large for it) and the
// double buffer on the recording device.
#include "Simulation/Terrain.h"

#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "TerrainDeviceFixture.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/MathBox/MathBox.h"
#include "Simulation/TerrainMesh.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace terrain_lighting_test {

constexpr float kDiagonal = 0.70710677f; // the sun at 45 degrees

// A headless terrain of gridSize x gridSize unit cells, every height `h`.
void MakeFlat(Terrain& terrain, int32_t gridSize, float h, bool border = false)
{
    terrain.SetPatchSize(2);
    terrain.SetCellSize(1.0f);
    terrain.SetGridSize(gridSize, gridSize);
    terrain.SetBorder(border);
    terrain.CreateGrid();
    for (uint32_t r = 0; r < terrain.GetArrayHeight(); ++r)
        for (uint32_t c = 0; c < terrain.GetArrayWidth(); ++c) terrain.SetHeightAt(c, r, h);
}

uint32_t Texel32(const std::vector<uint8_t>& bytes, size_t i)
{
    return uint32_t{bytes[i * 4]} | uint32_t{bytes[i * 4 + 1]} << 8 | uint32_t{bytes[i * 4 + 2]} << 16 |
           uint32_t{bytes[i * 4 + 3]} << 24;
}

TEST(TerrainShadows, RidgeShadowsTheCellsDownTheSunAndNoneBehindIt)
{
    // A 9 x 9 grid at height 10 with a ridge of height 14 along one column;
    // x of column j is j - 4. The sun falls at 45 degrees along +x (the march
    // runs up from column 0) or along -x (down from column 8). The ray
    // passes over the ridge at 13, 12, 11 on the three cells after it and
    // meets the ground on the fourth; the last lit vertex before the shadow
    // records its own height less 0.1. On lit level ground the ray restarts
    // at every vertex and passes 1 below the next.
    struct Cell {
        bool lit;
        float shadowHeight;
    };
    struct Case {
        const char* name;
        float sunX;
        uint32_t ridge;
        Cell cells[9];
    };
    const Case cases[] = {
        {"sun along +x, ridge at column 2",
         1.0f,
         2,
         {{true, 10.0f},
          {true, 9.0f},
          {true, 13.9f},
          {false, 13.0f},
          {false, 12.0f},
          {false, 11.0f},
          {true, 10.0f},
          {true, 9.0f},
          {true, 9.0f}}},
        {"sun along -x, ridge at column 6",
         -1.0f,
         6,
         {{true, 9.0f},
          {true, 9.0f},
          {true, 10.0f},
          {false, 11.0f},
          {false, 12.0f},
          {false, 13.0f},
          {true, 13.9f},
          {true, 9.0f},
          {true, 10.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain terrain;
        MakeFlat(terrain, 9, 10.0f);
        for (uint32_t r = 0; r < 9; ++r) terrain.SetHeightAt(c.ridge, r, 14.0f);
        terrain.ComputeNormals();
        terrain.SetSunDirection({c.sunX, -1.0f, 0.0f});
        terrain.ComputeShadows();
        EXPECT_TRUE(terrain.IsLightingDirty());
        for (uint32_t j = 0; j < 9; ++j) {
            SCOPED_TRACE(j);
            const Terrain::LightRecord& record = terrain.GetLightRecord(j, 4);
            EXPECT_NEAR(record.shadowHeight, c.cells[j].shadowHeight, 1e-4f);
            EXPECT_EQ(terrain.GetHeightAt(j, 4) >= record.shadowHeight, c.cells[j].lit);
        }
        // Level ground away from the ridge faces the sun at 45 degrees.
        const uint32_t far = c.sunX > 0.0f ? 7 : 1;
        EXPECT_NEAR(terrain.GetLightRecord(far, 4).intensity, kDiagonal, 1e-5f);
    }
}

TEST(TerrainShadows, WaterDimsTheLightOverItsFirstEightUnits)
{
    // The water surface is at 4; light fades linearly to nothing 8 below.
    struct Case {
        float ground;
        float factor;
    };
    const Case cases[] = {{10.0f, 1.0f}, {4.0f, 1.0f}, {2.0f, 0.75f}, {0.0f, 0.5f}, {-4.0f, 0.0f}, {-9.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ground);
        Terrain terrain;
        MakeFlat(terrain, 5, c.ground);
        terrain.ComputeNormals();
        terrain.SetSunDirection({1.0f, -1.0f, 0.0f});
        terrain.ComputeShadows();
        EXPECT_NEAR(terrain.GetLightRecord(2, 2).intensity, kDiagonal * c.factor, 1e-5f);
    }
}

TEST(TerrainShadows, ASunStraightDownIsKeptFiniteAndShadowsNothing)
{
    Terrain terrain;
    MakeFlat(terrain, 9, 10.0f);
    terrain.SetHeightAt(4, 4, 30.0f);
    terrain.ComputeNormals();
    terrain.SetSunDirection({0.0f, -1.0f, 0.0f});
    EXPECT_GT(terrain.GetSunDirection().x, 0.0f);
    EXPECT_NEAR(terrain.GetSunDirection().y, -1.0f, 1e-6f);
    terrain.ComputeShadows();
    for (uint32_t j = 0; j < 9; ++j) {
        const Terrain::LightRecord& record = terrain.GetLightRecord(j, 4);
        EXPECT_TRUE(std::isfinite(record.shadowHeight)) << j;
        EXPECT_GE(terrain.GetHeightAt(j, 4), record.shadowHeight) << j;
    }
    // Flat ground under a sun overhead is fully lit.
    EXPECT_NEAR(terrain.GetLightRecord(1, 1).intensity, 1.0f, 1e-5f);
}

TEST(TerrainLightColours, LitColourTableAndFlatColour)
{
    // Sun 0xFFFFBE82 and ambient 0xFF465564: red and green saturate, blue
    // 130 + 100.
    const uint32_t lit = Terrain::LitColour(0xFFFFBE82u, 0xFF465564u);
    EXPECT_EQ(lit, 0xFFFFFFE6u);
    uint32_t table[64];
    Terrain::BuildLightColourTable(lit, 0xFF465564u, table);
    EXPECT_EQ(table[0 * 8 + 0], 0xFF465564u); // no light: the ambient colour
    EXPECT_EQ(table[3 * 8 + 7], 0xFFFFFFE6u); // full light, lit vertex
    EXPECT_EQ(table[0 * 8 + 7], table[3 * 8 + 7]);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(table[7 * 8 + k], 0xFF465564u) << k; // deep shadow: ambient
    EXPECT_EQ(table[3 * 8 + 4], 0xFFB0B6AEu);                                  // 4/7 of the way
}

TEST(TerrainLightingTexels, SixteenAndThirtyTwoBitBytes)
{
    // Flat ground at 10 under a 45-degree sun: light level 4; the first
    // vertex of a row has the ray on the ground (shadow level 3), the rest
    // the ray below it (level 0), both in the full light rows. The vertex
    // under a raised ray gets level 7, the ambient colour.
    Terrain terrain;
    MakeFlat(terrain, 5, 10.0f);
    terrain.ComputeNormals();
    terrain.SetSunDirection({1.0f, -1.0f, 0.0f});
    terrain.SetSunColour(0xFFFFBE82u);
    terrain.SetAmbientColour(0xFF465564u);
    terrain.ComputeShadows();
    uint32_t table[64];
    Terrain::BuildLightColourTable(Terrain::LitColour(0xFFFFBE82u, 0xFF465564u), 0xFF465564u, table);
    // The table is the terrain's once a lighting pass has run; the texel
    // writer reads the terrain's, so build it the same way through a pass.
    const CameraDesc camera;
    Frustum everything;
    for (auto& plane : everything.planes) plane = {{0.0f, 1.0f, 0.0f}, 1.0e6f};
    terrain.Draw(camera, everything, true); // headless: builds the table only
    EXPECT_FALSE(terrain.IsLightingDirty());
    EXPECT_EQ(terrain.GetLightColour(4, 3), table[3 * 8 + 4]);
    EXPECT_EQ(terrain.GetFlatShaderColour(), 0xFF232A32u);

    // 4 x 4 texels; a pitch wider than a row must leave the padding alone.
    std::vector<uint8_t> bytes32(4 * 20, 0xAB);
    ASSERT_TRUE(terrain.FillLightingTexels(bytes32.data(), 20, 32));
    EXPECT_EQ(Texel32(bytes32, 0), 0xFFB0B6AEu);
    EXPECT_EQ(Texel32(bytes32, 1), 0xFFB0B6AEu);
    EXPECT_EQ(bytes32[16], 0xAB); // padding after a row's four texels
    const std::vector<uint8_t> firstTexel16 = {0xBA, 0xFB};
    std::vector<uint8_t> bytes16(4 * 8, 0);
    ASSERT_TRUE(terrain.FillLightingTexels(bytes16.data(), 8, 16));
    EXPECT_EQ(std::vector<uint8_t>(bytes16.begin(), bytes16.begin() + 2), firstTexel16);
    EXPECT_FALSE(terrain.FillLightingTexels(bytes16.data(), 8, 24));
}

TEST(TerrainLightingTexels, BlursKeepTheBorderAndWeighTheNeighbours)
{
    std::vector<uint32_t> scratch;
    // 32-bit lighting: all white, the centre of 3 x 3 sums 4 x 15 + 4 x 31 +
    // 63 = 247 per channel.
    std::vector<uint8_t> light(3 * 3 * 4, 0xFF);
    Terrain::BlurLightingTexels(light.data(), 12, 3, 3, scratch);
    EXPECT_EQ(Texel32(light, 4), 0xFFF7F7F7u);
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u}) EXPECT_EQ(Texel32(light, i), 0xFFFFFFFFu) << i;

    // 8-bit fog of war: a dark centre in bright surroundings.
    std::vector<uint8_t> fog(9, 255);
    fog[4] = 0;
    Terrain::BlurFogOfWar(fog.data(), 3, 3, 3, scratch);
    EXPECT_EQ(fog[4], (0 + 2 * 1020 + 1020) >> 4);
    EXPECT_EQ(fog[0], 255);
    // Two texels high: nothing to blur.
    std::vector<uint8_t> thin = {0, 255, 0, 255, 0, 255};
    const std::vector<uint8_t> before = thin;
    Terrain::BlurFogOfWar(thin.data(), 3, 3, 2, scratch);
    EXPECT_EQ(thin, before);
}

class TerrainFogTexels : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(MathBox::Initialize(true, MathBox::kVersion)); }
    void TearDown() override { MathBox::Shutdown(); }
};

TEST_F(TerrainFogTexels, EveryTextureKindGetsTheGridsBrightness)
{
    // A 2 x 2 grid: never seen, explored (value 1 = 112), visible, visible.
    const uint8_t grid[4] = {0, 1, 2, 2};
    struct Case {
        const char* name;
        int32_t type;
        int32_t bytesPerTexel;
        std::vector<uint8_t> first;  // texels (0, 0) and (1, 0)
        std::vector<uint8_t> second; // texels (0, 1) and (1, 1)
    };
    const Case cases[] = {
        {"8-bit luminance", 3, 1, {0, 112}, {255, 255}},
        {"8-bit paletted", 4, 1, {0, 112}, {255, 255}},
        {"16-bit colour", 0, 2, {0x00, 0x00, 0x8E, 0x73}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"32-bit colour", 0, 4, {0, 0, 0, 0, 112, 112, 112, 0}, {255, 255, 255, 0, 255, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain terrain;
        MakeFlat(terrain, 5, 10.0f);
        terrain.SetFogOfWarBlur(false);
        const int32_t pitch = 4 * c.bytesPerTexel;
        std::vector<uint8_t> texels(4 * pitch, 9);
        ASSERT_TRUE(terrain.WriteFogOfWarTexels(texels.data(), c.type, pitch, 4, 4, grid, 2, 2, 112, 255));
        const auto n = static_cast<size_t>(2 * c.bytesPerTexel);
        EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + n), c.first);
        EXPECT_EQ(std::vector<uint8_t>(texels.begin() + pitch, texels.begin() + pitch + n), c.second);
        EXPECT_EQ(texels[n], 9); // beyond the grid: untouched
    }
}

TEST_F(TerrainFogTexels, BorderGreyPlayableBlockAndClipping)
{
    // With the border flag the grid lands at (tw / 4, th / 4) and the rest is
    // explored grey. A grid larger than the block from there is clipped to
    // the texture: an 8 x 8 grid into an 8 x 8 texture at (2, 2) writes 6 x
    // 6 texels and nothing past the buffer.
    Terrain terrain;
    MakeFlat(terrain, 5, 10.0f, true);
    terrain.SetFogOfWarBlur(false);
    std::vector<uint8_t> grid(64, 2);
    std::vector<uint8_t> texels(64, 9);
    ASSERT_TRUE(terrain.WriteFogOfWarTexels(texels.data(), 3, 8, 8, 8, grid.data(), 8, 8, 112, 255));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const bool inBlock = x >= 2 && y >= 2;
            EXPECT_EQ(texels[y * 8 + x], inBlock ? 255 : 112) << x << "," << y;
        }
    }
    // A 2 x 2 grid fills its block only.
    std::vector<uint8_t> small(4, 0);
    ASSERT_TRUE(terrain.WriteFogOfWarTexels(texels.data(), 3, 8, 8, 8, small.data(), 2, 2, 112, 255));
    EXPECT_EQ(texels[2 * 8 + 2], 0);
    EXPECT_EQ(texels[4 * 8 + 4], 112);
}

TEST_F(TerrainFogTexels, FogOfWarOffOrNoGridShowsEverythingAndBadKindsWriteNothing)
{
    Terrain terrain;
    MakeFlat(terrain, 5, 10.0f);
    const uint8_t grid[4] = {0, 0, 0, 0};
    std::vector<uint8_t> texels(16, 9);
    ASSERT_TRUE(terrain.WriteFogOfWarTexels(texels.data(), 3, 4, 4, 4, nullptr, 0, 0, 0, 0));
    EXPECT_EQ(texels, std::vector<uint8_t>(16, 255));
    terrain.SetFogOfWarOff(true);
    texels.assign(16, 9);
    ASSERT_TRUE(terrain.WriteFogOfWarTexels(texels.data(), 3, 4, 4, 4, grid, 2, 2, 112, 255));
    EXPECT_EQ(texels, std::vector<uint8_t>(16, 255));
    terrain.SetFogOfWarOff(false);
    texels.assign(16, 9);
    EXPECT_FALSE(terrain.WriteFogOfWarTexels(texels.data(), 0, 12, 4, 1, grid, 2, 2, 112, 255)); // 3 bytes a texel
    EXPECT_FALSE(terrain.WriteFogOfWarTexels(texels.data(), 5, 4, 4, 4, grid, 2, 2, 112, 255));  // compressed
    EXPECT_EQ(texels, std::vector<uint8_t>(16, 9));
}

using TerrainLightingDevice = terraintest::TerrainDeviceTest;

TEST_F(TerrainLightingDevice, TexturesAreMadeFullAndTheFogOfWarTakesTurns)
{
    Terrain terrain;
    MakeFlat(terrain, 9, 10.0f);
    Texture* lighting = terrain.GetLightingTexture();
    ASSERT_NE(lighting, nullptr);
    vx::Texture* device = lighting->GetDeviceTexture();
    EXPECT_EQ(device->GetWidth(), 8);
    EXPECT_EQ(device->GetHeight(), 8);
    std::vector<uint8_t> texels(8 * 8 * 4);
    ASSERT_TRUE(device->CopyToMemory(texels.data(), 8, 8, 0));
    EXPECT_EQ(texels, std::vector<uint8_t>(texels.size(), 0xFF));

    Texture* first = terrain.GetFogOfWarTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TERRAIN/OBJECT FOG OF WAR TEXTURE 1");
    vx::Shader& overlay = *terrain.GetOverlayShader();
    // Refresh false: nothing but the request is cleared.
    terrain.UpdateFogOfWar(nullptr, 0, 0, 0, 0, false);
    EXPECT_FALSE(terrain.IsFogOfWarRefreshRequested());
    EXPECT_EQ(terrain.GetFogOfWarTexture(), first);
    terrain.UpdateFogOfWar(nullptr, 0, 0, 0, 0, true);
    EXPECT_STREQ(terrain.GetFogOfWarTexture()->GetName(), "TERRAIN/OBJECT FOG OF WAR TEXTURE 2");
    terrain.UpdateFogOfWar(nullptr, 0, 0, 0, 0, true);
    EXPECT_EQ(terrain.GetFogOfWarTexture(), first);
    // The overlay's fog-of-war node shows the current one.
    vx::ShaderNode* multiply = overlay.GetChild(overlay.GetRoot(), 0);
    EXPECT_EQ(overlay.GetTexture(overlay.GetChild(multiply, 1)), first->GetDeviceTexture());
}

TEST_F(TerrainLightingDevice, LightingPassBakesTheTextureAndDrawsEveryVisiblePatch)
{
    Terrain terrain;
    MakeFlat(terrain, 9, 10.0f);
    terrain.RecomputeLighting();
    const CameraDesc camera;
    Frustum everything;
    for (auto& plane : everything.planes) plane = {{0.0f, 1.0f, 0.0f}, 1.0e6f};
    terrain.UpdateVisibility(camera, everything);
    rendertest::Draws().clear();
    terrain.Draw(camera, everything, true);
    EXPECT_FALSE(terrain.IsLightingDirty());
    size_t overlayDraws = 0;
    for (const rendertest::DrawRecord& d : rendertest::Draws())
        if (d.shader == terrain.GetOverlayShader()) ++overlayDraws;
    EXPECT_EQ(overlayDraws, 16u);
    // The shared index set is left without the pass's shader and vertices.
    EXPECT_EQ(terrain.GetPatchIndexSet()->GetShader(), nullptr);
    // An inner texel of the baked texture is the blurred table colour.
    std::vector<uint8_t> texels(8 * 8 * 4);
    ASSERT_TRUE(terrain.GetLightingTexture()->GetDeviceTexture()->CopyToMemory(texels.data(), 8, 8, 0));
    EXPECT_EQ(texels[(3 * 8 + 3) * 4 + 3], 0xFF);
    EXPECT_NE(Texel32(texels, 3 * 8 + 3), 0xFFFFFFFFu);
}

} // namespace terrain_lighting_test
