/*
 * Checks the mini map's drawing code from the bottom up: the terrain picture and the files it may
 * come from, then the pure geometry, then whole frames sent to a recording device. The geometry
 * tests are mostly tables of inputs and expected numbers and open no scene. The drawing tests
 * begin a scene, call the drawing functions and read back the recorded draws, so they judge order,
 * shaders and vertices rather than pixels. The path aliases and the list of draws are reached
 * through static calls, so the fixtures here remove the aliases they add, and a test that draws
 * twice clears the list in between.
 */
#include "Src/GameObj/GUI/MiniMapDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Simulation/ScenarioInfo.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"

namespace {

// Absolute tolerance for coordinates that went through a few float steps. Values that must be
// copied unchanged are compared exactly instead.
constexpr float kEps = 1e-5f;

// The cast is unchecked, so the image must really be an ImageRGBA32. The colour comes back by
// value as 0xAARRGGBB, so the image may be a temporary that dies with the calling expression.
uint32_t PixelAt(const Image& image, uint32_t x, uint32_t y)
{
    return static_cast<const ImageRGBA32&>(image).At(x, y).ToARGB();
}

// Sets only the position and the texture coordinates; the remaining fields keep the defaults of
// MiniMapVertex. The clip tests need no more than these four numbers.
MiniMapVertex V(float x, float y, float u = 0.0f, float v = 0.0f)
{
    MiniMapVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Inside the diamond of the unit rectangle (-1..1 both ways), with a margin
// for the float crossings.
bool InUnitDiamond(const MiniMapVertex& p)
{
    // On the diamond's edge the two distances add up to exactly 1: the corner (1, 0) passes, while
    // (0.8, 0.4) adds up to 1.2 and fails.
    return std::fabs(p.x) + std::fabs(p.y) <= 1.0f + 1e-4f;
}

// Looks for the point at any index, so the clip tests can name required corners without fixing
// where the polygon starts or which way it runs.
bool HasPoint(const MiniMapPolygon& polygon, float x, float y)
{
    for (int i = 0; i < polygon.count; ++i) {
        if (std::fabs(polygon.vertices[i].x - x) < 1e-4f && std::fabs(polygon.vertices[i].y - y) < 1e-4f) return true;
    }
    return false;
}

// Twice the signed area (shoelace) of a polygon.
float PolygonArea(const MiniMapVertex* v, int n)
{
    float sum = 0.0f;
    // The modulo joins the last vertex back to the first. With n = 0 the loop never runs and the
    // sum stays 0, which the fully clipped cases rely on.
    for (int i = 0; i < n; ++i) sum += v[i].x * v[(i + 1) % n].y - v[(i + 1) % n].x * v[i].y;
    // Halving the absolute sum gives the plain area, whichever way the vertices wind. For (0,0),
    // (1,0), (0,1) the sum is 1 and the result 0.5.
    return std::fabs(sum) * 0.5f;
}

} // namespace

// --- The generated terrain image --------------------------------------------------

TEST(MiniMapTerrainImage, GeneratedColoursFollowTheHeightAboveTheWater)
{
    // The expected greens follow 255 minus 3 for each whole unit above the water: 10 and 10.9 both
    // give 225 (0xE1), and 70 gives 45 (0x2D). At 250 the green is still 45, so the darkening has
    // an end. A height of exactly 0 already counts as water.
    const struct {
        float above;
        uint32_t colour;
    } cases[] = {
        {0.5f, 0xFF00FF00u},   {10.0f, 0xFF00E100u},        {10.9f, 0xFF00E100u},         {70.0f, 0xFF002D00u},
        {250.0f, 0xFF002D00u}, {0.0f, kMiniMapWaterColour}, {-4.0f, kMiniMapWaterColour},
    };
    for (const auto& c : cases) {
        // The water level is 12 rather than 0, so a generator that coloured by absolute height
        // instead of height above the water would fail the table.
        const HeightTerrain terrain(4.0f, 4.0f, 12.0f, [&](float, float) { return 12.0f + c.above; });
        const std::unique_ptr<Image> image = GenerateTerrainImage(terrain, 4, 4);
        // PixelAt casts without checking, so the type has to be settled before any pixel is read.
        ASSERT_EQ(image->GetType(), IMAGETYPE_RGBA32);
        EXPECT_EQ(PixelAt(*image, 2, 1), c.colour) << "height above water " << c.above;
    }
}

TEST(MiniMapTerrainImage, SamplesRowZeroAtTheNorthEdgeAndKeepsItsSize)
{
    // Records each height query in the order it is made, which lets the test check the sampling
    // grid itself and not just the colours that come out of it.
    std::vector<std::pair<float, float>> samples;
    const HeightTerrain terrain(8.0f, 4.0f, 0.0f, [&](float x, float z) {
        samples.emplace_back(x, z);
        // Only x > 0 is land. Pixel (0, 0) samples x = -4 and must be water, while pixel (3, 1)
        // samples x = 2 and must be land 5 above it.
        return x > 0.0f ? 5.0f : -1.0f;
    });
    const std::unique_ptr<Image> image = GenerateTerrainImage(terrain, 4, 2);
    ASSERT_EQ(image->GetWidth(), 4u);
    ASSERT_EQ(image->GetHeight(), 2u);
    // The 8 by 4 terrain is centred on the origin and cut into 4 by 2 pixels, so both steps are 2:
    // x = -4 + 2 * column, z = -2 + 2 * row. Each pixel samples its low corner, not its middle,
    // and rows are finished one after another.
    const std::vector<std::pair<float, float>> expected = {{-4.0f, -2.0f}, {-2.0f, -2.0f}, {0.0f, -2.0f}, {2.0f, -2.0f},
                                                           {-4.0f, 0.0f},  {-2.0f, 0.0f},  {0.0f, 0.0f},  {2.0f, 0.0f}};
    // Checks the values, their order and that there is exactly one query per pixel. It has to run
    // before the second image is generated, because the terrain's lambda keeps appending to the
    // same vector.
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(PixelAt(*image, 0, 0), kMiniMapWaterColour);
    EXPECT_EQ(PixelAt(*image, 3, 1), 0xFF00F000u); // 5 m above: 255 - 15

    // Sizes below 1 still make a picture rather than nothing to upload.
    const std::unique_ptr<Image> tiny = GenerateTerrainImage(terrain, 0, -3);
    EXPECT_EQ(tiny->GetWidth(), 1u);
    EXPECT_EQ(tiny->GetHeight(), 1u);
}

// --- The image file chain ---------------------------------------------------------

class MiniMapImageFiles : public ::testing::Test {
protected:
    // The folder must exist before WriteImage saves into it. The alias is added as "data" while
    // the tests write "DATA:", so the lookup has to ignore case.
    void SetUp() override
    {
        m_folder.MakeFolder("Scenarios");
        ASSERT_TRUE(FilePath::AddAlias("data", "minimap test", 100, FilePathHD::Create(m_folder.Path().c_str(), 3)));
    }
    // The alias is registered through a static call and would outlive the fixture, leaving "data"
    // pointing at this test's temporary folder. Removal uses the same name and the same second
    // string as AddAlias.
    void TearDown() override { FilePath::RemoveAlias("data", "minimap test"); }

    static void WriteImage(const char* name, uint32_t width, uint32_t height, uint32_t colour)
    {
        ImageRGBA32 image;
        image.Create(width, height, true);
        image.Fill(MathPrim::Colour::FromARGB(colour));
        // A fatal assertion only leaves this helper. The calling test is marked as failed but runs
        // on, so later colour mismatches may just be the result of a file that was not written.
        ASSERT_TRUE(SaveImageFile(name, image));
    }

    TempFolder m_folder{"minimapimages"};
    // 6 m land everywhere: the generated image is 0xFF00ED00.
    HeightTerrain m_terrain{4.0f, 4.0f, 0.0f, [](float, float) { return 6.0f; }};
};

// Files are added one at a time and none is removed, so each check shows that the new source wins
// over everything below it. The pictures are 4 by 4 like the terrain, which keeps scaling from
// touching the colours.
TEST_F(MiniMapImageFiles, CustomBeatsTheEditorImageWhichBeatsTheGeneratedOne)
{
    ScenarioInfo scenario;
    scenario.SetPath("DATA:Scenarios/ridge.sgb");
    scenario.SetFileKind(ScenarioInfo::Kind_Scenario);
    // The suffix goes between the base name and the extension, and ".sgb" is replaced by ".tga".
    EXPECT_EQ(MiniMapImageFileName(scenario, "_mm"), "DATA:Scenarios/ridge_mm.tga");

    const uint32_t generated = 0xFF00ED00u;
    EXPECT_EQ(PixelAt(*BuildTerrainImage(&scenario, m_terrain), 1, 1), generated);
    // Without a scenario there is no file name to try, so the generated image has to appear at
    // once.
    EXPECT_EQ(PixelAt(*BuildTerrainImage(nullptr, m_terrain), 1, 1), generated);

    WriteImage("DATA:Scenarios/ridge_mm.tga", 4, 4, 0xFF0000FFu);
    EXPECT_EQ(PixelAt(*BuildTerrainImage(&scenario, m_terrain), 1, 1), 0xFF0000FFu);

    WriteImage("DATA:Scenarios/ridge_mm_custom.tga", 4, 4, 0xFFFF0000u);
    EXPECT_EQ(PixelAt(*BuildTerrainImage(&scenario, m_terrain), 1, 1), 0xFFFF0000u);
}

TEST_F(MiniMapImageFiles, ASavedGameShowsTheImageOfItsScenario)
{
    WriteImage("DATA:Scenarios/ridge_mm.tga", 4, 4, 0xFF0000FFu);
    ScenarioInfo saved;
    saved.SetPath("DATA:Saves/quick");
    // The saved game's own path lies in another folder and has no picture there. The image name
    // must be built from this original path, or the lookup would miss the blue file and fall
    // through to the generated green.
    saved.SetOriginalScenarioPath("DATA:Scenarios/ridge.sgb");
    saved.SetFileKind(ScenarioInfo::Kind_SavedGame);
    EXPECT_EQ(MiniMapImageFileName(saved, "_mm"), "DATA:Scenarios/ridge_mm.tga");
    EXPECT_EQ(PixelAt(*BuildTerrainImage(&saved, m_terrain), 0, 0), 0xFF0000FFu);
}

TEST_F(MiniMapImageFiles, AnImageOfAnotherSizeIsScaledToTheTerrain)
{
    ScenarioInfo scenario;
    // This path has no extension, and the image name must still come out as ridge_mm.tga;
    // otherwise the generated image would show up and fail the grey check below.
    scenario.SetPath("DATA:Scenarios/ridge");
    scenario.SetFileKind(ScenarioInfo::Kind_Scenario);
    const HeightTerrain wide(16.0f, 8.0f, 0.0f, [](float, float) { return 6.0f; });
    WriteImage("DATA:Scenarios/ridge_mm.tga", 2, 2, 0xFF808080u);
    const std::unique_ptr<Image> image = BuildTerrainImage(&scenario, wide);
    ASSERT_EQ(image->GetWidth(), 16u);
    ASSERT_EQ(image->GetHeight(), 8u);
    EXPECT_EQ(image->GetType(), IMAGETYPE_RGBA32);
    // Scaled from the file, not generated: grey, not green.
    const uint32_t centre = PixelAt(*image, 8, 4);
    // Scaling may shift the grey a little, so the channels are compared with each other instead of
    // with 0x80. Equality alone would also accept black, which the next check rules out. The
    // generated colour, with red 0 and green 0xED, fails both.
    EXPECT_EQ((centre >> 16) & 0xFF, (centre >> 8) & 0xFF);
    EXPECT_GT((centre >> 16) & 0xFF, 0x40u);
}

// --- Geometry ---------------------------------------------------------------------------

TEST(MiniMapGeometry, AspectAndQuadKeepTheTerrainsProportions)
{
    // Each aspect is the longer side divided by that axis's own side, so the longer side gets 1.
    // The texture range is 0.5 plus and minus half the aspect: an aspect of 2 gives -0.5 to 1.5
    // and an aspect of 4 gives -1.5 to 2.5. The shorter side thus runs past the picture instead of
    // being stretched.
    const struct {
        float width, length;
        float aspectX, aspectY;
        float uMin, uMax, vMin, vMax;
    } cases[] = {
        {1024.0f, 1024.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
        {1024.0f, 512.0f, 1.0f, 2.0f, 0.0f, 1.0f, -0.5f, 1.5f},
        {256.0f, 1024.0f, 4.0f, 1.0f, -1.5f, 2.5f, 0.0f, 1.0f},
    };
    // The rectangle is x from -0.1 to 0.1 and y from -0.2 to 0.2. The extents differ so that
    // swapped axes would be noticed.
    const MathPrim::Rect2f mapRect{-0.1f, 0.1f, -0.2f, 0.2f};
    for (const auto& c : cases) {
        const MiniMapAspect aspect = ComputeMiniMapAspect(c.width, c.length);
        EXPECT_FLOAT_EQ(aspect.x, c.aspectX);
        EXPECT_FLOAT_EQ(aspect.y, c.aspectY);
        std::vector<MiniMapVertex> quad;
        BuildQuad(quad, mapRect, aspect);
        ASSERT_EQ(quad.size(), 4u);
        // Strip order: top-left, top-right, bottom-left, bottom-right; v
        // grows towards the top.
        const float expected[4][4] = {{-0.1f, -0.2f, c.uMin, c.vMax},
                                      {0.1f, -0.2f, c.uMax, c.vMax},
                                      {-0.1f, 0.2f, c.uMin, c.vMin},
                                      {0.1f, 0.2f, c.uMax, c.vMin}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(quad[i].x, expected[i][0]);
            EXPECT_FLOAT_EQ(quad[i].y, expected[i][1]);
            EXPECT_FLOAT_EQ(quad[i].u, expected[i][2]) << c.width << "x" << c.length << " vertex " << i;
            EXPECT_FLOAT_EQ(quad[i].v, expected[i][3]) << c.width << "x" << c.length << " vertex " << i;
            EXPECT_EQ(quad[i].z, 0.0f);
        }
    }
}

TEST(MiniMapGeometry, HeadingComesFromTheForwardVectorOnTheGround)
{
    const float pi = 3.14159265f;
    // The heading is the angle of (x, z), measured from +z towards +x and kept within 0 to 2 pi:
    // facing -x gives 1.5 pi, not -pi / 2. The y part and the length of the vector play no role,
    // as (1, -3, 0) and (0, 0, -2) show.
    const struct {
        Math::Vector3f forward;
        float heading;
    } cases[] = {
        {{0.0f, -0.5f, 1.0f}, 0.0f},       {{1.0f, -3.0f, 0.0f}, pi / 2.0f},
        {{0.0f, 0.0f, -2.0f}, pi},         {{-1.0f, 0.0f, 0.0f}, 1.5f * pi},
        {{-1.0f, 0.0f, 1.0f}, 1.75f * pi}, {{0.0f, -1.0f, 0.0f}, 0.0f}, // straight down: no heading to take
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ComputeMiniMapHeading(c.forward), c.heading, 1e-5f)
            << c.forward.x << "," << c.forward.y << "," << c.forward.z;
    }
}

TEST(MiniMapGeometry, TransformTurnsTheMapIntoAZoomedDiamond)
{
    // The cosine and sine of 45 degrees, the turn that stands the square map on its corner.
    const float r = 0.70710678f;
    const float pi = 3.14159265f;
    // The steps are: subtract the origin, turn by minus the heading if rotation is on, turn by 45
    // degrees, scale by the zoom, then stretch y. In the last row (0.5, 1.5) minus (0.5, 0.5) is
    // (0, 1), the turn makes it (-r, r), the zoom 0.65 scales both, and y alone gains 4/3.
    // Stretching before the turn would skew the diamond.
    const struct {
        float originU, originV;
        bool rotate;
        float heading, zoom, verticalScale;
        float u, v;
        float x, y;
    } cases[] = {
        {0, 0, false, 0, 1, 1, 1, 0, r, r},
        {0, 0, false, 0, 1, 1, 0, 1, -r, r},
        {1, 0, false, 0, 1, 1, 1, 0, 0, 0},         // the origin lands on the centre
        {0, 0, false, 1.0f, 1, 1, 1, 0, r, r},      // heading ignored without rotation
        {0, 0, true, pi / 2.0f, 1, 1, 1, 0, r, -r}, // -90 degrees, then 45
        {0, 0, false, 0, 2, 4.0f / 3.0f, 1, 0, 2 * r, 2 * r * 4.0f / 3.0f},
        {0.5f, 0.5f, false, 0, 0.65f, 4.0f / 3.0f, 0.5f, 1.5f, -0.65f * r, 0.65f * r * 4.0f / 3.0f},
    };
    for (const auto& c : cases) {
        const Math::Matrix43f t =
            BuildMiniMapTransform(c.originU, c.originV, c.rotate, c.heading, c.zoom, c.verticalScale);
        const Math::Vector3f p = MiniMapTransformPoint(t, c.u, c.v);
        EXPECT_NEAR(p.x, c.x, 1e-5f) << "point " << c.u << "," << c.v << " zoom " << c.zoom;
        EXPECT_NEAR(p.y, c.y, 1e-5f) << "point " << c.u << "," << c.v << " zoom " << c.zoom;
        EXPECT_NEAR(p.z, 0.0f, 1e-6f);
    }
}

TEST(MiniMapGeometry, BlipsAreSnappedFivePixelOutlinesAroundTwoAndAHalfPixelFillsAtAnyZoom)
{
    const float bx = 1.0f / 800.0f;
    const float by = 1.0f / 600.0f;
    const std::vector<MiniMapBlip> blips = {{0.01f, 0.02f, 0xFF112233u}, {-0.03f, 0.005f, 0xFF445566u}};
    // The snapped point moves with the zoom, but the sizes checked below are the same multiples of
    // a pixel in every round.
    for (float zoom : {0.5f, 0.65f, 2.5f}) {
        const Math::Matrix43f t = BuildMiniMapTransform(0, 0, false, 0, zoom, 4.0f / 3.0f);
        std::vector<MiniMapVertex> vertices;
        BuildBlipVertices(vertices, blips, t, bx, by);
        // Each blip takes 12 vertices, two triangles for the outline and two for the fill. All
        // outlines come first and all fills after them, so with two blips the fills start at index
        // 12 and no outline is drawn later than a fill.
        ASSERT_EQ(vertices.size(), 24u);
        for (size_t b = 0; b < blips.size(); ++b) {
            const MiniMapVertex* outline = &vertices[b * 6];
            const MiniMapVertex* fill = &vertices[12 + b * 6];
            // The outline starts two pixels before the snapped point and is five wide, so it
            // covers -2 to +3 around it. Adding the two pixels back recovers the point.
            const float px = outline[0].x + 2.0f * bx; // the snapped point
            const float py = outline[0].y + 2.0f * by;
            const Math::Vector3f p = MiniMapTransformPoint(t, blips[b].u, blips[b].v);
            EXPECT_NEAR(std::round(px / bx), px / bx, 1e-3f) << "on the pixel grid";
            EXPECT_NEAR(std::round(py / by), py / by, 1e-3f);
            // Together the four comparisons say that the true point lies within the pixel that
            // starts at (px, py): snapping goes down, never to the nearer edge. The small slack on
            // the lower side allows for float rounding.
            EXPECT_LE(px, p.x + 1e-6f);
            EXPECT_GT(px + bx, p.x);
            EXPECT_LE(py, p.y + 1e-6f);
            EXPECT_GT(py + by, p.y);
            EXPECT_NEAR(outline[2].x - outline[0].x, 5.0f * bx, 1e-6f);
            EXPECT_NEAR(outline[2].y - outline[0].y, 5.0f * by, 1e-6f);
            EXPECT_NEAR(fill[2].x - fill[0].x, 2.5f * bx, 1e-6f);
            EXPECT_NEAR(fill[2].y - fill[0].y, 2.5f * by, 1e-6f);
            // The fill starts one pixel before the point and is 2.5 wide, so it covers -1 to +1.5
            // and leaves a black rim of 1 pixel on the low side and 1.5 on the high side.
            EXPECT_NEAR(fill[0].x, px - bx, 1e-6f);
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(outline[i].diffuse, 0xFF000000u);
                EXPECT_EQ(fill[i].diffuse, blips[b].colour);
            }
            // Two triangles: (x0,y0) (x1,y0) (x1,y1) and (x0,y0) (x1,y1) (x0,y1).
            EXPECT_EQ(outline[3].x, outline[0].x);
            EXPECT_EQ(outline[4].x, outline[2].x);
            EXPECT_EQ(outline[4].y, outline[2].y);
            EXPECT_EQ(outline[5].x, outline[0].x);
            EXPECT_EQ(outline[5].y, outline[2].y);
            EXPECT_EQ(outline[1].y, outline[0].y);
        }
    }
}

TEST(MiniMapGeometry, BlipsSnapDownToTheirPixelEdgeAsTheLibraryRoundingDoes)
{
    // On a grid of whole units the snapped point is round(u + 0.50001) - 1:
    // halves, negatives, a negative zero and values past 2^23 included.
    std::vector<float> points = {-0.0f, 0.0f, 1e-8f, -1e-8f, 8388607.0f, 8388608.5f, -8388609.0f, 3e7f, -3e7f};
    // Steps of 1/64 from -4 to 4 are exact in binary, so whole numbers and halves are hit
    // precisely rather than nearly.
    for (int k = -256; k <= 256; ++k) points.push_back(static_cast<float>(k) / 64.0f);
    for (int k = -8; k <= 8; ++k) points.push_back(static_cast<float>(k) + 0.5f - 0.50001f); // at .5 after the shift
    std::vector<MiniMapBlip> blips;
    // Using -u for v tries every value with both signs, once on each axis.
    for (float u : points) blips.push_back({u, -u, 0xFF102030u});
    std::vector<MiniMapVertex> vertices;
    // With a default matrix and pixels of size 1, u and v reach the snapping unchanged and the
    // results can be compared exactly.
    BuildBlipVertices(vertices, blips, Math::Matrix43f(), 1.0f, 1.0f);
    ASSERT_EQ(vertices.size(), blips.size() * 12);
    for (size_t b = 0; b < blips.size(); ++b) {
        // Worked through: 0.25 becomes 0.75001, rounds to 1 and ends at 0; -0.25 becomes 0.25001,
        // rounds to 0 and ends at -1; 1 becomes 1.50001, rounds to 2 and ends at 1. Beyond 2^23
        // floats have no fraction left, so the addition itself already rounds, and the code under
        // test has to agree there too.
        const float px = std::round(blips[b].u + 0.50001f) - 1.0f;
        const float py = std::round(blips[b].v + 0.50001f) - 1.0f;
        EXPECT_EQ(vertices[b * 6].x, px - 2.0f) << "u " << blips[b].u;
        EXPECT_EQ(vertices[b * 6].y, py - 2.0f) << "v " << blips[b].v;
    }
}

TEST(MiniMapGeometry, KeptBlipVerticesAlwaysEqualAFreshBuild)
{
    const float bx = 1.0f / 800.0f;
    const float by = 1.0f / 600.0f;
    const Math::Matrix43f still = BuildMiniMapTransform(0, 0, false, 0, 0.65f, 4.0f / 3.0f);
    std::vector<MiniMapBlip> blips = {
        {0.01f, 0.02f, 0xFF112233u}, {-0.03f, 0.005f, 0xFF445566u}, {0.0f, 0.0f, 0xFF778899u}};
    // The steps build on each other: blips, vertices and cache carry over, so their order matters.
    // "written" is the number of blips whose vertices had to be redone. A change in the number of
    // blips redoes all of them, since the fills lie behind all outlines and their offset moves
    // with the count. The last step keeps the turned transform, so only the pixel width differs
    // from the step before.
    struct Step {
        const char* what;
        std::function<void(std::vector<MiniMapBlip>&)> change;
        Math::Matrix43f transform;
        float pixelX;
        size_t written;
    } steps[] = {
        {"first frame", [](auto&) {}, still, bx, 3},
        {"the same blips", [](auto&) {}, still, bx, 0},
        {"a move within the pixel", [](auto& b) { b[1].u += 1e-6f; }, still, bx, 0},
        {"a move to the next pixel", [&](auto& b) { b[1].u += 4.0f * bx; }, still, bx, 1},
        {"another colour", [](auto& b) { b[2].colour = 0xFFFFFFFFu; }, still, bx, 1},
        {"a blip more",
         [](auto& b) {
             b.push_back({0.02f, -0.01f, 0xFF00FF00u});
         },
         still, bx, 4},
        {"a blip less", [](auto& b) { b.erase(b.begin()); }, still, bx, 3},
        // The blip on the map's centre stays where it was.
        {"the map turned", [](auto&) {}, BuildMiniMapTransform(0, 0, true, 0.7f, 0.65f, 4.0f / 3.0f), bx, 2},
        {"another window size", [](auto&) {}, BuildMiniMapTransform(0, 0, true, 0.7f, 0.65f, 4.0f / 3.0f), bx * 0.5f,
         3},
    };
    std::vector<MiniMapVertex> kept;
    MiniMapBlipCache cache;
    for (const Step& step : steps) {
        step.change(blips);
        EXPECT_EQ(UpdateBlipVertices(kept, cache, blips, step.transform, step.pixelX, by), step.written) << step.what;
        std::vector<MiniMapVertex> fresh;
        BuildBlipVertices(fresh, blips, step.transform, step.pixelX, by);
        ASSERT_EQ(kept.size(), fresh.size()) << step.what;
        for (size_t i = 0; i < fresh.size(); ++i) {
            const MiniMapVertex& a = kept[i];
            const MiniMapVertex& b = fresh[i];
            // The comparison is exact and covers every field listed, because a kept vertex must be
            // indistinguishable from a rebuilt one; a tolerance would hide a stale blip that is
            // off by very little.
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz &&
                        a.diffuse == b.diffuse && a.specular == b.specular && a.u == b.u && a.v == b.v)
                << step.what << ", vertex " << i;
        }
    }
}

TEST(MiniMapGeometry, CircleStripsAreClosedAndTheirRadiusIgnoresTheZoom)
{
    const MiniMapCircleTable& table = GetMiniMapCircleTable();
    // Getting the same address twice shows that the table is shared rather than built for each
    // call.
    EXPECT_EQ(&table, &GetMiniMapCircleTable());
    // The circle has 16 steps, so index 4 is 90 degrees and index 12 is 270.
    EXPECT_NEAR(table.cosines[4], 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(table.cosines[0], 1.0f);
    EXPECT_NEAR(table.sines[4], 1.0f, 1e-7f);
    EXPECT_NEAR(table.sines[12], -1.0f, 1e-7f);

    MiniMapVertex strip[kMiniMapCircleStrip];
    // The centre is (0.1, 0.2), the radius 0.05 and the vertical scale 2, so the radius is 0.05
    // across and 0.1 upwards. No zoom is passed in at all.
    BuildCircleStrip(strip, 0.1f, 0.2f, 0.05f, 2.0f, 0xFF00FF00u);
    // Point 16 repeats point 0 bit for bit, so a line strip of 17 points closes without a gap.
    EXPECT_EQ(strip[16].x, strip[0].x);
    EXPECT_EQ(strip[16].y, strip[0].y);
    EXPECT_NEAR(strip[0].x, 0.15f, kEps);
    EXPECT_NEAR(strip[4].y, 0.2f + 0.1f, kEps); // vertical radius scaled
    EXPECT_NEAR(strip[8].x, 0.05f, kEps);
    EXPECT_EQ(strip[3].diffuse, 0xFF00FF00u);
}

// --- The camera's view area ----------------------------------------------------------

namespace {

// Up is fixed at +y, so the target must not lie straight above or below the eye, where no sideways
// direction could be derived. The camera that looks at the sky below is therefore aimed 10 units
// off in z.
CameraDesc LookingCamera(const Math::Vector3f& eye, const Math::Vector3f& target)
{
    CameraDesc camera;
    Math::Matrix43f frame;
    Math::Matrix43f::LookAt(frame, eye, target, {0.0f, 1.0f, 0.0f});
    camera.SetViewMatrix(frame.InvertAffine());
    return camera;
}

// Catches the infinities and NaNs that come from dividing by a slope of almost zero.
bool Finite(const Math::Vector3f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

TEST(MiniMapViewArea, AHorizontalCameraStillSeesAFiniteNearbyArea)
{
    const Math::Vector3f target{0.0f, 0.0f, 0.0f};
    const CameraDesc camera = LookingCamera({0.0f, 0.0f, -100.0f}, target);
    // Confirms the condition the test is about: a level view direction never meets flat ground, so
    // a plain intersection would have no usable answer.
    ASSERT_NEAR(camera.GetForward().y, 0.0f, 1e-5f);
    const MiniMapViewFootprint area = ComputeViewFootprint(camera, target);
    for (const Math::Vector3f* p : {&area.a, &area.b, &area.c, &area.d}) {
        EXPECT_TRUE(Finite(*p));
        EXPECT_LT(std::fabs(p->x) + std::fabs(p->z), 2000.0f) << "the tilted ground meets every corner ray";
    }
    // The bottom edge is nearer the camera than the top edge, and A is left of B.
    EXPECT_LT(area.a.z, area.c.z);
    EXPECT_LT(area.a.x, area.b.x);
}

TEST(MiniMapViewArea, MissedRaysGiveTheFallbackCornersSpreadApart)
{
    // This is deliberately not the point the camera looks at, so the checks on C and D show that
    // the fallback corners are measured from the target passed in.
    const Math::Vector3f target{30.0f, 0.0f, 40.0f};
    // Looking up at the sky from above the ground: every corner ray misses.
    const CameraDesc camera = LookingCamera({0.0f, 50.0f, 0.0f}, {0.0f, 200.0f, 10.0f});
    const MiniMapViewFootprint area = ComputeViewFootprint(camera, target);
    const Math::Vector3f eye = camera.GetPosition();
    // A = eye + 10 x and B = eye are closer than 20: spread about their middle.
    EXPECT_NEAR(area.a.x, eye.x + 15.0f, 1e-3f);
    EXPECT_NEAR(area.b.x, eye.x - 5.0f, 1e-3f);
    EXPECT_NEAR(area.a.z, eye.z, 1e-3f);
    // C and D fall back to 512 either side of the target and are already 1024 apart, so they are
    // not spread.
    EXPECT_NEAR(area.c.x, target.x - 512.0f, 1e-3f);
    EXPECT_NEAR(area.c.z, target.z - 512.0f, 1e-3f);
    EXPECT_NEAR(area.d.x, target.x + 512.0f, 1e-3f);
    EXPECT_NEAR(area.d.z, target.z - 512.0f, 1e-3f);
}

TEST(MiniMapViewArea, VerticesGoABDCWithTheQuadsTextureCoordinates)
{
    // The corners are listed as A, B, C, D, but the vertices must go A, B, D, C to run around the
    // outline; in the listed order the edges would cross.
    const MiniMapViewFootprint area{{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}};
    MiniMapVertex out[4];
    BuildViewAreaVertices(out, area, Math::Matrix43f(), 0.001f, -0.001f, MiniMapAspect{1.0f, 2.0f});
    // A at (-10, -10) times the scales 0.001 and -0.001 gives (-0.01, 0.01). The y aspect of 2
    // widens v to -0.5 to 1.5, the same rule as for the terrain quad.
    const float expected[4][4] = {{-0.01f, 0.01f, 0.0f, -0.5f},
                                  {0.01f, 0.01f, 1.0f, -0.5f},
                                  {0.01f, -0.01f, 1.0f, 1.5f},
                                  {-0.01f, -0.01f, 0.0f, 1.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i].x, expected[i][0], kEps) << i;
        EXPECT_NEAR(out[i].y, expected[i][1], kEps) << i;
        EXPECT_FLOAT_EQ(out[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(out[i].v, expected[i][3]) << i;
        EXPECT_EQ(out[i].diffuse, 0xFFFFFFFFu);
    }
}

TEST(MiniMapViewArea, ClipToDiamondKeepsOnlyWhatLiesInsideTheDiamond)
{
    // The diamond of clipRect (-1, 1, -1, 1): corners (+-1, 0) and (0, +-1).
    const MathPrim::Rect2f clip{-1.0f, 1.0f, -1.0f, 1.0f};
    // The hard rows are those where looking at the quad's own vertices is not enough. Around the
    // right corner none of them is inside, yet a triangle 0.4 high and 0.2 deep remains, of area
    // 0.04. The thin band across two corners loses two triangles of 0.81 each from the diamond's
    // area of 2, which leaves 0.38 and six vertices.
    const struct {
        const char* name;
        MiniMapVertex quad[4];
        int count;
        float area;
        std::vector<std::pair<float, float>> points; // that must be among the output
    } cases[] = {
        {"all inside",
         {V(-0.2f, 0.2f), V(0.2f, 0.2f), V(0.2f, -0.2f), V(-0.2f, -0.2f)},
         4,
         0.16f,
         {{-0.2f, 0.2f}, {0.2f, 0.2f}, {0.2f, -0.2f}, {-0.2f, -0.2f}}},
        {"all outside, far away", {V(3, 3), V(4, 3), V(4, 4), V(3, 4)}, 0, 0.0f, {}},
        {"all outside around the right corner",
         {V(0.8f, 0.4f), V(1.4f, 0.4f), V(1.4f, -0.4f), V(0.8f, -0.4f)},
         3,
         0.5f * 0.4f * 0.2f,
         {{1.0f, 0.0f}, {0.8f, 0.2f}, {0.8f, -0.2f}}},
        {"partly outside",
         {V(0.0f, 0.0f), V(1.0f, 0.0f), V(1.0f, 1.0f), V(0.0f, 1.0f)},
         3,
         0.5f,
         {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}},
        {"covering the whole diamond",
         {V(-2, 2), V(2, 2), V(2, -2), V(-2, -2)},
         4,
         2.0f,
         {{-1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}}},
        {"crossing two corners",
         {V(-1.5f, 0.1f), V(1.5f, 0.1f), V(1.5f, -0.1f), V(-1.5f, -0.1f)},
         6,
         2.0f * (0.2f - 0.01f) * 2.0f / 2.0f,
         {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.9f, 0.1f}, {-0.9f, -0.1f}}},
    };
    for (const auto& c : cases) {
        MiniMapPolygon out;
        ClipToDiamond(c.quad, clip, out);
        // The checks complete each other: the count exposes repeated vertices, which would not
        // change the area; the area exposes missing pieces; and the point list exposes a shape of
        // the right size in the wrong place.
        EXPECT_EQ(out.count, c.count) << c.name;
        for (int i = 0; i < out.count; ++i) EXPECT_TRUE(InUnitDiamond(out.vertices[i])) << c.name << " vertex " << i;
        EXPECT_NEAR(PolygonArea(out.vertices, out.count), c.area, 1e-4f) << c.name;
        for (const auto& [x, y] : c.points) EXPECT_TRUE(HasPoint(out, x, y)) << c.name << " lacks " << x << "," << y;
    }
}

TEST(MiniMapViewArea, ClippedPointsTakeTheTextureCoordinatesOfTheirPlace)
{
    const MathPrim::Rect2f clip{-1.0f, 1.0f, -1.0f, 1.0f};
    // The texture coordinates are chosen so that cut points have easy answers: the new corner (1,
    // 0) must get u = 0.5 and v = 0, and (0.5, 0.5) must get u = 0.25 and v = 1.
    const MiniMapVertex quad[4] = {V(0.0f, 0.0f, 0.0f, 0.0f), V(2.0f, 0.0f, 1.0f, 0.0f), V(2.0f, 0.5f, 1.0f, 1.0f),
                                   V(0.0f, 0.5f, 0.0f, 1.0f)};
    MiniMapPolygon out;
    ClipToDiamond(quad, clip, out);
    ASSERT_EQ(out.count, 4);
    // Starts at the first footprint vertex inside, in footprint order.
    EXPECT_EQ(out.vertices[0].x, 0.0f);
    EXPECT_EQ(out.vertices[0].y, 0.0f);
    for (int i = 0; i < out.count; ++i) {
        // The footprint's coordinates are linear in x and y: u = x / 2, v = 2 y.
        EXPECT_NEAR(out.vertices[i].u, out.vertices[i].x * 0.5f, 1e-5f) << i;
        EXPECT_NEAR(out.vertices[i].v, out.vertices[i].y * 2.0f, 1e-5f) << i;
    }
    EXPECT_TRUE(HasPoint(out, 1.0f, 0.0f));
    EXPECT_TRUE(HasPoint(out, 0.5f, 0.5f));
}

// --- Drawing through the device ---------------------------------------------------------

namespace {

class MiniMapDrawing : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        // The base class has to set up the device before a scene can begin on it. If the scene
        // does not start, the fatal failure in SetUp keeps the test body from running.
        rendertest::RenderDeviceTest::SetUp();
        ASSERT_TRUE(vxBeginScene());
    }

    // Returns the recorder's own list, so clearing it makes later counts cover only the draws made
    // after that point.
    static std::vector<rendertest::ImmediateDraw>& Draws() { return rendertest::ImmediateDraws(); }
};

// Stands in for the picture loader of a ping list. It ignores the name, so a ping can have a
// picture without any file on disk, and it returns null if the texture cannot be made.
std::unique_ptr<MinimapPingPicture> SolidPicture(const char*)
{
    std::unique_ptr<Texture> texture = CreateSolidTexture(0xFFFF0000u);
    if (!texture) return nullptr;
    return std::make_unique<MiniMapPingPicture>(std::move(texture));
}

} // namespace

TEST_F(MiniMapDrawing, ResourcesBuildTheTerrainAndIconShaders)
{
    const HeightTerrain terrain(8.0f, 4.0f, 0.0f, [](float, float) { return 3.0f; });
    std::unique_ptr<Texture> fog = CreateSolidTexture(0xFFFFFFFFu);
    for (bool doubleGrid : {false, true}) {
        // Fresh resources for each round, so nothing from the plain grid can carry over into the
        // double grid checks.
        MiniMapResources res;
        CreateMiniMapResources(res, nullptr, terrain, fog->GetDeviceTexture(), doubleGrid);
        ASSERT_NE(res.terrainShader, nullptr);
        ASSERT_NE(res.iconShader, nullptr);
        ASSERT_NE(res.terrainTexture, nullptr);
        EXPECT_EQ(res.viewAreaTexture, nullptr) << "no camera picture in this data";

        int32_t source = 0, destination = 0;
        res.iconShader->GetBlendFactors(&source, &destination);
        EXPECT_EQ(std::make_pair(source, destination), std::make_pair(6, 7));
        EXPECT_EQ(res.iconShader->GetRoot(), res.iconNode);

        res.terrainShader->GetBlendFactors(&source, &destination);
        EXPECT_EQ(std::make_pair(source, destination), std::make_pair(6, 0));
        // The root multiplies its two children, the terrain image first and the fog second. A
        // white fog texel therefore leaves the terrain as it is and a black one hides it.
        vx::ShaderNode* root = res.terrainShader->GetRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(res.terrainShader->GetOperation(root), vx::OP_MULT);
        EXPECT_EQ(res.terrainShader->GetChild(root, 1), res.fogNode);
        vx::ShaderNode* image = res.terrainShader->GetChild(root, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(res.terrainShader->GetTexture(image), res.terrainTexture->GetDeviceTexture());
        EXPECT_EQ(res.terrainShader->GetTexture(res.fogNode), fog->GetDeviceTexture());

        EXPECT_EQ(res.fogNode->TexMatrixClass() != 0, doubleGrid);
        if (doubleGrid) {
            // (u, v) -> (0.5 u + 0.25, 0.5 v + 0.25)
            float m[16];
            // The array is only filled by this call. Elements 0 and 5 are the scales and 12 and 13
            // the shifts: u = 0 goes to 0.25 and u = 1 to 0.75, so the map shows the middle half
            // of the fog texture.
            res.terrainShader->GetTextureMatrix(res.fogNode, m);
            EXPECT_FLOAT_EQ(m[0], 0.5f);
            EXPECT_FLOAT_EQ(m[5], 0.5f);
            EXPECT_FLOAT_EQ(m[12], 0.25f);
            EXPECT_FLOAT_EQ(m[13], 0.25f);
        }
    }
}

TEST_F(MiniMapDrawing, OneFrameDrawsTerrainBlipsViewAreaCirclesAndPingsInOrder)
{
    const HeightTerrain terrain(8.0f, 8.0f, 0.0f, [](float, float) { return 3.0f; });
    MiniMapResources res;
    CreateMiniMapResources(res, nullptr, terrain, nullptr, false);
    std::vector<MiniMapVertex> quad;
    BuildQuad(quad, {-0.1f, 0.1f, -0.1f, 0.1f}, MiniMapAspect{});
    const std::vector<MiniMapBlip> blips = {{0.0f, 0.0f, 0xFF00FF00u}, {0.05f, 0.0f, 0xFFFF0000u}};
    std::vector<MiniMapVertex> blipVertices;
    const std::vector<MiniMapCircle> circles = {{0.0f, 0.0f, 0.02f, 0xFF0000FFu}};
    MinimapPingList pings(nullptr, &SolidPicture);
    MinimapPing* ping = pings.CreatePing();
    ASSERT_NE(ping, nullptr);
    ping->SetPosition({1.0f, 0.0f, 1.0f});
    ASSERT_TRUE(ping->SetPicture("ping.tga"));
    pings.Update(0.2f);
    // A size of 0 would let the width comparison further down pass for a ping quad that had
    // collapsed to nothing.
    ASSERT_GT(ping->GetSize(), 0.0f);
    MinimapPing* hidden = pings.CreatePing(); // no picture: never drawn
    ASSERT_NE(hidden, nullptr);
    hidden->SetPosition({0.0f, 0.0f, 0.0f});
    pings.Update(0.0f);

    const CameraDesc camera = LookingCamera({0.0f, 30.0f, -30.0f}, {0.0f, 0.0f, 0.0f});
    const Math::Matrix43f transform = BuildMiniMapTransform(0, 0, false, 0, 0.65f, 4.0f / 3.0f);
    // The inputs hold pointers to the locals above, so those must outlive every DrawMiniMapFrame
    // call. The second frame reuses the same objects.
    MiniMapFrameInputs in;
    in.transform = &transform;
    in.resources = &res;
    in.quad = &quad;
    in.blips = &blips;
    in.blipVertices = &blipVertices;
    in.circles = &circles;
    in.pings = &pings;
    in.camera = &camera;
    // The quad's width over the terrain's width: world x = 4, the terrain's edge, lands on 0.1,
    // the quad's edge. The minus sign on the other scale makes growing z run towards smaller y.
    in.mapScaleX = 0.2f / 8.0f;
    in.mapScaleY = -0.2f / 8.0f;
    in.clipRect = {-0.13f, 0.13f, -0.13f, 0.13f};
    // The result tells whether the blip triangles were built in this call, not whether drawing
    // succeeded.
    EXPECT_TRUE(DrawMiniMapFrame(in));

    const auto& draws = Draws();
    // Terrain, blips and view area take one draw each, the circle two and the visible ping one.
    // The assertion is fatal because the indices below run up to 5.
    ASSERT_EQ(draws.size(), 6u);
    EXPECT_EQ(draws[0].shader, res.terrainShader);
    EXPECT_EQ(draws[0].type, vx::PRIM_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].vertices.size(), 4u);
    EXPECT_EQ(draws[1].shader, nullptr);
    EXPECT_EQ(draws[1].type, vx::PRIM_TRIANGLELIST);
    EXPECT_EQ(draws[1].vertices.size(), 24u);
    // No camera picture: the view area is a white outline closed on itself.
    EXPECT_EQ(draws[2].shader, nullptr);
    EXPECT_EQ(draws[2].type, vx::PRIM_LINESTRIP);
    // Clipping decides how many corners the outline has, so only the minimum is fixed: three
    // corners plus the repeated first one.
    ASSERT_GE(draws[2].vertices.size(), 4u);
    EXPECT_EQ(draws[2].vertices.front().x, draws[2].vertices.back().x);
    EXPECT_EQ(draws[2].vertices.front().y, draws[2].vertices.back().y);
    EXPECT_EQ(draws[2].vertices.front().diffuse, 0xFFFFFFFFu);
    for (int i : {3, 4}) {
        EXPECT_EQ(draws[i].type, vx::PRIM_LINESTRIP);
        EXPECT_EQ(draws[i].vertices.size(), 17u);
    }
    // Each circle is drawn twice, first in black with a radius 0.003 larger and then in its own
    // colour, so a dark rim stays visible. The circle sits at the origin, so the first vertex's x
    // is the radius itself, untouched by the zoom of 0.65.
    EXPECT_EQ(draws[3].vertices[0].diffuse, 0xFF000000u);
    EXPECT_NEAR(draws[3].vertices[0].x, 0.023f, kEps);
    EXPECT_EQ(draws[4].vertices[0].diffuse, 0xFF0000FFu);
    EXPECT_NEAR(draws[4].vertices[0].x, 0.02f, kEps);
    EXPECT_EQ(draws[5].shader, res.iconShader);
    EXPECT_EQ(draws[5].type, vx::PRIM_TRIANGLESTRIP);
    ASSERT_EQ(draws[5].vertices.size(), 4u);
    // The quad's width is the ping's size as it stands: neither the zoom nor the 45 degree turn of
    // the map applies to it.
    EXPECT_NEAR(draws[5].vertices[1].x - draws[5].vertices[0].x, ping->GetSize(), kEps);
    // The icon node is shared with the view area picture, so its texture is that of the last icon
    // drawn, here the ping. The cast holds because SolidPicture creates exactly this type.
    EXPECT_EQ(res.iconShader->GetTexture(res.iconNode),
              static_cast<const MiniMapPingPicture*>(ping->GetPicture())->GetDeviceTexture());

    // Nothing changed and nothing asks for it: the blip triangles are kept.
    Draws().clear();
    in.rebuildBlips = false;
    EXPECT_FALSE(DrawMiniMapFrame(in));
    // Keeping the triangles saves only the rebuilding; the blips are still drawn, from the
    // vertices of the first frame.
    EXPECT_EQ(Draws().size(), 6u);
}

TEST_F(MiniMapDrawing, TheViewAreaPictureIsAFanOfTheClippedFootprint)
{
    std::unique_ptr<Texture> picture = CreateSolidTexture(0x80FFFFFFu);
    MiniMapResources res;
    const HeightTerrain terrain(8.0f, 8.0f, 0.0f, [](float, float) { return 3.0f; });
    CreateMiniMapResources(res, nullptr, terrain, nullptr, false);
    const CameraDesc camera = LookingCamera({0.0f, 30.0f, -30.0f}, {0.0f, 0.0f, 0.0f});
    DrawMiniMapViewArea(camera, {0.0f, 0.0f, 0.0f}, BuildMiniMapTransform(0, 0, false, 0, 0.65f, 4.0f / 3.0f), 0.001f,
                        -0.001f, MiniMapAspect{}, {-0.13f, 0.13f, -0.13f, 0.13f}, picture->GetDeviceTexture(),
                        res.iconShader, res.iconNode);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].type, vx::PRIM_TRIANGLEFAN);
    EXPECT_EQ(Draws()[0].shader, res.iconShader);
    // A fan closes by itself, so unlike the outline drawn without a picture it does not repeat the
    // first vertex.
    EXPECT_EQ(Draws()[0].vertices.size(), 4u);
    EXPECT_EQ(res.iconShader->GetTexture(res.iconNode), picture->GetDeviceTexture());
}

TEST_F(MiniMapDrawing, ManyBlipsAreDrawnInPartsTheDeviceCountCanHold)
{
    const std::vector<MiniMapBlip> blips(6000, MiniMapBlip{0.0f, 0.0f, 0xFFFFFFFFu});
    std::vector<MiniMapVertex> vertices;
    // 6000 blips of 12 vertices make 72000, too many for one draw, so two are expected.
    EXPECT_TRUE(DrawMiniMapBlips(blips, vertices, true, Math::Matrix43f(), 0.001f, 0.001f));
    size_t total = 0;
    for (const auto& draw : Draws()) {
        // Every part must hold whole squares of six vertices; a cut elsewhere would leave half a
        // blip to the next draw.
        EXPECT_EQ(draw.vertices.size() % 6, 0u);
        total += draw.vertices.size();
    }
    EXPECT_EQ(Draws().size(), 2u);
    EXPECT_EQ(total, 72000u);

    Draws().clear();
    // The vector still holds the 72000 vertices of the call before and a rebuild is asked for, yet
    // with no blips nothing may be built or drawn.
    EXPECT_FALSE(DrawMiniMapBlips({}, vertices, true, Math::Matrix43f(), 0.001f, 0.001f));
    EXPECT_TRUE(Draws().empty());
}

namespace {

// The recording device and a data folder mapped as "DATA:".
class MiniMapPictureFiles : public MiniMapDrawing {
protected:
    void SetUp() override
    {
        MiniMapDrawing::SetUp();
        m_folder.MakeFolder("Art/UI/minimap");
        ASSERT_TRUE(
            FilePath::AddAlias("data", "minimap pictures", 100, FilePathHD::Create(m_folder.Path().c_str(), 3)));
    }
    void TearDown() override
    {
        FilePath::RemoveAlias("data", "minimap pictures");
        MiniMapDrawing::TearDown();
    }

    TempFolder m_folder{"minimappictures"};
};

} // namespace

TEST_F(MiniMapPictureFiles, PicturesComeFromImageFilesAndMissingOnesGiveNone)
{
    ImageRGBA32 image;
    image.Create(4, 4, true);
    image.Fill(MathPrim::Colour::FromARGB(0x80FFFFFFu));
    // The camera picture has to be on disk before CreateMiniMapResources runs, since that call
    // loads it. In the tests without this file viewAreaTexture stays null and the view area is
    // drawn as an outline.
    ASSERT_TRUE(SaveImageFile("DATA:Art/UI/minimap/camera.tga", image));
    ASSERT_TRUE(SaveImageFile("DATA:Art/UI/minimap/ping.tga", image));

    const std::unique_ptr<MinimapPingPicture> ping = LoadMiniMapPingPicture("DATA:Art/UI/minimap/ping.tga");
    ASSERT_NE(ping, nullptr);
    EXPECT_NE(static_cast<const MiniMapPingPicture&>(*ping).GetDeviceTexture(), nullptr);
    EXPECT_EQ(LoadMiniMapPingPicture("DATA:Art/UI/minimap/none.tga"), nullptr);
    EXPECT_EQ(LoadMiniMapPingPicture(""), nullptr);

    const HeightTerrain terrain(8.0f, 8.0f, 0.0f, [](float, float) { return 3.0f; });
    MiniMapResources res;
    CreateMiniMapResources(res, nullptr, terrain, nullptr, false);
    ASSERT_NE(res.viewAreaTexture, nullptr);
    const Math::Matrix43f transform = BuildMiniMapTransform(0, 0, false, 0, 0.65f, 4.0f / 3.0f);
    const CameraDesc camera = LookingCamera({0.0f, 30.0f, -30.0f}, {0.0f, 0.0f, 0.0f});
    // Quad, blips, circles and pings are left unset, and each missing part is simply skipped. The
    // single draw that remains is the view area.
    MiniMapFrameInputs in;
    in.transform = &transform;
    in.resources = &res;
    in.camera = &camera;
    in.mapScaleX = 0.001f;
    in.mapScaleY = -0.001f;
    in.clipRect = {-0.13f, 0.13f, -0.13f, 0.13f};
    DrawMiniMapFrame(in);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].type, vx::PRIM_TRIANGLEFAN);
    EXPECT_EQ(res.iconShader->GetTexture(res.iconNode), res.viewAreaTexture->GetDeviceTexture());

    // Without the view area nothing is drawn at all.
    Draws().clear();
    in.showViewArea = false;
    DrawMiniMapFrame(in);
    EXPECT_TRUE(Draws().empty());
}
