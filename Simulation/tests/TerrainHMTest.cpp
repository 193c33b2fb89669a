// The height map's queries: heights, normals, surface kinds, rays, the
// clamp, terrain types and ground paths, on small grids worked by hand.
#include "Engine/Debug/Debug.h"
#include "Simulation/TerrainHM.h"
#include "math/MathFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float kHmNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHmInf = std::numeric_limits<float>::infinity();

// A terrain of size x size vertices, `cell` apart, heights [row][column].
void BuildHeightMap(TerrainHM& terrain, int32_t size, float cell, const std::vector<std::vector<float>>& heights,
                    bool border = false)
{
    terrain.SetCellSize(cell);
    terrain.SetGridSize(size, size);
    terrain.SetBorder(border);
    terrain.CreateGrid();
    for (uint32_t row = 0; row < heights.size(); ++row) {
        for (uint32_t column = 0; column < heights[row].size(); ++column)
            terrain.SetHeightAt(column, row, heights[row][column]);
    }
    terrain.ComputeNormals();
}

bool LoggedText(const db::CaptureSink& sink, const std::string& text)
{
    for (const std::string& line : sink.Texts())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// 4 x 4 vertices, cell size 2: vertices at x, z = -3, -1, 1, 3. Cell (1, 1)
// is steep (its far corner stands at 16).
class TerrainHeightMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildHeightMap(m_terrain, 4, 2.0f, {{0, 2, 4, 6}, {1, 3, 5, 7}, {2, 4, 16, 8}, {3, 5, 7, 9}});
    }
    TerrainHM m_terrain;
};

TEST_F(TerrainHeightMapTest, HeightsOfTheTwoTrianglesInsideAndOutside)
{
    struct Case {
        const char* what;
        float x, z, height;
    };
    const Case cases[] = {
        {"vertex (0, 0)", -3, -3, 0},
        {"vertex (2, 1)", 1, -1, 5},
        {"last vertex", 3, 3, 9},
        {"on a diagonal", -2, -2, 1.5f},
        {"first triangle", -2.5f, -1.5f, 1.25f},
        {"second triangle", -1.5f, -2.5f, 1.75f},
        {"steep cell, second triangle", 0.5f, -0.5f, 7.25f},
        {"steep cell, first triangle", -0.5f, 0.5f, 6.75f},
        {"beyond the last column, on row 0", 4, -3, 6},
        {"beyond the last column, level in x", 4, -2, 6.5f},
        {"beyond the last column, level in x (2)", 3.5f, -2, 6.5f},
        {"far outside: the edge plane goes on", 0, -20, -5.5f},
        {"just outside the low edge", -3.5f, -3, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(m_terrain.GetHeight(c.x, c.z), c.height);
        EXPECT_FLOAT_EQ(m_terrain.GetSurfaceHeight(c.x, c.z), std::max(c.height, 4.0f));
    }
}

TEST_F(TerrainHeightMapTest, SurfaceKindComparesTheVertexWithTheWater)
{
    m_terrain.SetHeightAt(0, 3, 4.0f); // exactly at the water
    struct Case {
        float x, z;
        int32_t kind;
    };
    const Case cases[] = {
        {-3, -3, SimTerrain::Surface_Water},     {-2.9f, -2.9f, SimTerrain::Surface_Water}, // vertex (0, 0): 0
        {1, -1, SimTerrain::Surface_Ground},                                                // 5
        {-3, 3, SimTerrain::Surface_Ground},                                                // at the water: ground
        {-3.5f, -3, SimTerrain::Surface_Ground},                                            // outside
        {kHmNaN, 0, SimTerrain::Surface_Ground},
    };
    for (const Case& c : cases) EXPECT_EQ(m_terrain.GetSurfaceKind(c.x, c.z), c.kind) << c.x << ", " << c.z;
}

TEST(TerrainClampTest, PointsOutsideMoveTowardTheCentreOntoTheInsetEdge)
{
    // Height array 4 x 4, cell 2, offsets 3: the rectangle is [-3, 5) on
    // both axes and its inset [-2.5, 4.5].
    struct Case {
        const char* what;
        float x, z, cx, cz;
    };
    const Case cases[] = {
        {"inside", 0, 0, 0, 0},
        {"the low corner is inside", -3, -3, -3, -3},
        {"beyond the last vertex but inside", 4.9f, 4.9f, 4.9f, 4.9f},
        {"on the far edge", 5, 0, 4.5f, 0},
        {"past the far corner", 10, 10, 4.5f, 4.5f},
        {"past the low x edge", -10, 5, -2.5f, 1.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TerrainHM::Point2 p = TerrainHM::ClampPosToTerrain(3, 3, 4, 4, 2, c.x, c.z);
        EXPECT_FLOAT_EQ(p.x, c.cx);
        EXPECT_FLOAT_EQ(p.z, c.cz);
    }
}

TEST(TerrainClampTest, APointThatCannotBeMovedIsLoggedAndGetsTheCentre)
{
    struct Case {
        const char* what;
        float offset;
        uint32_t size;
        float x, z, cx, cz;
    };
    const Case cases[] = {
        {"not a number", 3, 4, kHmNaN, 1, 0, 0},
        {"infinite", 3, 4, 1, -kHmInf, 0, 0},
        // One vertex, cell 2: the rectangle [0, 2) has no room for the origin
        // inside its inset.
        {"a grid too small", 0, 1, 5, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::CaptureSink sink;
        const TerrainHM::Point2 p = TerrainHM::ClampPosToTerrain(c.offset, c.offset, c.size, c.size, 2, c.x, c.z);
        EXPECT_EQ(p.x, c.cx);
        EXPECT_EQ(p.z, c.cz);
        EXPECT_TRUE(LoggedText(sink, "Crash TerrainHM::ClampPosToTerrain"));
        EXPECT_TRUE(LoggedText(sink, "minX: " + std::to_string(-c.offset)));
    }
}

TEST(TerrainNormalTest, QuantisedCodesOfChosenVectors)
{
    const TerrainHM terrain;
    const auto atElevation = [](float steps, float azimuth) {
        const float e = steps * 3.14159265f / 14.0f;
        return Math::Vector3f(std::cos(e) * std::cos(azimuth), std::sin(e), std::cos(e) * std::sin(azimuth));
    };
    struct Case {
        const char* what;
        Math::Vector3f n;
        int code;
    };
    const Case cases[] = {
        {"straight up", {0, 1, 0}, 255},
        {"up, not unit", {0, 5, 0}, 255},
        {"level +x", {1, 0, 0}, 0},
        {"level +z", {0, 0, 1}, 8},
        {"level -x", {-1, 0, 0}, 16},
        {"level -z", {0, 0, -1}, 24},
        {"azimuth just below a full turn wraps", {std::cos(-0.01f), 0, std::sin(-0.01f)}, 0},
        {"6.4 elevation steps", atElevation(6.4f, 0), 6 * 32},
        {"6.6 elevation steps is up", atElevation(6.6f, 1), 255},
        {"2 steps up, azimuth 3 steps", atElevation(2, 3 * 3.14159265f / 16), 2 * 32 + 3},
        {"pointing down codes as level", {1, -1, 0}, 0},
        {"not a number", {kHmNaN, 1, 0}, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(terrain.QuantizeNormal(c.n), c.code) << c.what;
}

TEST(TerrainNormalTest, DecodingInvertsQuantisingWithinHalfAStep)
{
    const TerrainHM terrain;
    for (int code = 0; code < TerrainHM::kNormalTableSize; ++code) {
        const Math::Vector3f n = terrain.DecodeNormal(static_cast<uint8_t>(code));
        EXPECT_NEAR(n.Length(), 1.0f, 1e-5f) << code;
        EXPECT_EQ(terrain.QuantizeNormal(n), code);
    }
    // Codes past the table stand for up rather than reading past it.
    for (int code : {224, 254, 255}) EXPECT_EQ(terrain.DecodeNormal(uint8_t(code)), Math::Vector3f(0, 1, 0));
    // Any upward vector comes back within the cell of its code.
    for (float x = -1.0f; x <= 1.0f; x += 0.25f) {
        for (float z = -1.0f; z <= 1.0f; z += 0.25f) {
            const Math::Vector3f n = Math::Vector3f(x, 0.6f, z).Normalised();
            const Math::Vector3f back = terrain.DecodeNormal(terrain.QuantizeNormal(n));
            EXPECT_GT(back.Dot(n), std::cos(0.16f)) << x << ", " << z;
        }
    }
}

// 8 x 8 vertices, cell 1, on the plane h = 0.5 column + 0.25 row.
class TerrainSlopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::vector<float>> heights(8, std::vector<float>(8));
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) heights[row][column] = 0.5f * column + 0.25f * row;
        BuildHeightMap(m_terrain, 8, 1.0f, heights);
    }
    TerrainHM m_terrain;
};

TEST_F(TerrainSlopeTest, NormalsFollowTheSlopeAndTheEdgesKeepTheirCodes)
{
    // Inside: (2c(hl - hr), 4c^2, 2c(hu - hd)) = (-2, 4, -1).
    const Math::Vector3f inside = Math::Vector3f(-2, 4, -1).Normalised();
    const uint8_t insideCode = m_terrain.QuantizeNormal(inside);
    EXPECT_EQ(m_terrain.GetNormalCodeAt(3, 4), insideCode);
    // Row 0 repeats its own height above it: half the z slope.
    EXPECT_EQ(m_terrain.GetNormalCodeAt(3, 0), m_terrain.QuantizeNormal(Math::Vector3f(-2, 4, -0.5f).Normalised()));
    // The last row and column are not computed.
    EXPECT_EQ(m_terrain.GetNormalCodeAt(7, 3), TerrainHM::kNormalUp);
    EXPECT_EQ(m_terrain.GetNormalCodeAt(3, 7), TerrainHM::kNormalUp);
    // Out of the array: nothing stored.
    EXPECT_EQ(m_terrain.ComputeNormal(8, 0), TerrainHM::kNormalUp);

    Math::Vector3f n;
    struct Case {
        const char* what;
        float x, z;
        Math::Vector3f expected;
    };
    const Math::Vector3f decoded = m_terrain.DecodeNormal(insideCode);
    const Math::Vector3f halfUp = (decoded + Math::Vector3f(0, 1, 0)).Normalised();
    const Case cases[] = {
        {"on a vertex", -0.5f, 0.5f, decoded},
        {"inside a cell", -0.2f, 0.7f, decoded},
        {"halfway to the last column", 3.0f, 0.5f, halfUp},
        // Clamped toward the centre onto the inset edge z = -3.
        {"far outside", -0.5f, -40.0f, m_terrain.GetNormal(n, -0.0375f, -3.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_terrain.GetNormal(n, c.x, c.z);
        EXPECT_NEAR(n.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(n.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(n.z, c.expected.z, 1e-5f);
        EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
    }
}

TEST(TerrainNormalTest, ALevelGroundIsUpEverywhere)
{
    TerrainHM terrain;
    BuildHeightMap(terrain, 8, 2.0f, std::vector<std::vector<float>>(8, std::vector<float>(8, 7.0f)));
    for (uint32_t row = 0; row < 8; ++row)
        for (uint32_t column = 0; column < 8; ++column) EXPECT_EQ(terrain.GetNormalCodeAt(column, row), 255);
    Math::Vector3f n;
    EXPECT_EQ(terrain.GetNormal(n, 1.3f, -2.7f), Math::Vector3f(0, 1, 0));
}

TEST(TerrainNormalTest, ACellSizeWithoutAFiniteReciprocalStillAnswers)
{
    // A damaged scenario's cell size may be positive yet so small that its
    // reciprocal is infinite: queries stay on the grid's vertices.
    TerrainHM terrain;
    BuildHeightMap(terrain, 3, 1.0e-40f, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    for (const float x : {0.0f, 1.0e-40f, 5.0f}) {
        SCOPED_TRACE(x);
        Math::Vector3f n;
        terrain.GetNormal(n, x, 0.0f);
        EXPECT_TRUE(std::isfinite(n.y));
        (void)terrain.GetHeight(x, 0.0f);
    }
}

// ------------------------------------------------------------------ rays

// First point of the ray (within `reach` along it) that is at or below the
// ground, marching in small steps.
bool MarchRayOverGround(const TerrainHM& terrain, const Math::Vector3f& origin, const Math::Vector3f& direction,
                        float reach, Math::Vector3f& hit)
{
    const Math::Vector3f unit = direction.Normalised();
    for (float t = 0; t <= reach; t += 0.002f) {
        const Math::Vector3f p = origin + unit * t;
        if (std::fabs(p.x) > terrain.GetWidth() * 0.5f || std::fabs(p.z) > terrain.GetDepth() * 0.5f) continue;
        if (p.y <= terrain.GetHeight(p.x, p.z)) {
            hit = p;
            return true;
        }
    }
    return false;
}

TEST_F(TerrainHeightMapTest, RaysMeetTheFirstGroundTheyCross)
{
    struct Case {
        const char* what;
        Math::Vector3f origin, direction;
    };
    const Case cases[] = {
        {"straight down onto cell (0, 0)", {-2.5f, 50, -1.5f}, {0, -1, 0}},
        {"straight down onto the steep cell", {0.5f, 50, -0.5f}, {0, -1, 0}},
        {"nearly straight down", {-0.5f, 50, 0.5f}, {0.0005f, -1, -0.0005f}},
        {"along +z", {0.2f, 20, -10}, {0, -1, 1}},
        {"along -z from beyond the far edge", {-1.5f, 42, 20}, {0, -2, -1}},
        {"into the steep cell from the west", {-10, 9, 0.2f}, {1, -0.2f, 0}},
        {"diagonal", {-10, 30, -10}, {1, -2.5f, 1.2f}},
        {"diagonal through cell corners", {-3, 20, -3}, {1, -1.5f, 1}},
        {"from the east, low", {10, 8, -0.9f}, {-1, -0.05f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Math::Vector3f expected;
        ASSERT_TRUE(MarchRayOverGround(m_terrain, c.origin, c.direction, 80.0f, expected));
        // The cells' triangles are widened by 0.01 with their corner heights
        // kept, which tilts them a little: on the steep cell up to 0.15.
        TerrainRayResult result;
        m_terrain.RayCast(result, c.origin, c.direction, false, true, 100.0f);
        EXPECT_EQ(result.kind, SimTerrain::Surface_Ground);
        EXPECT_NEAR(result.point.x, expected.x, 0.03f);
        EXPECT_NEAR(result.point.y, expected.y, 0.15f);
        EXPECT_NEAR(result.point.z, expected.z, 0.03f);

        // Under the water the point moves up to the water's surface.
        TerrainRayResult wet;
        m_terrain.RayCast(wet, c.origin, c.direction, true, true, 100.0f);
        if (result.point.y < 4.0f) {
            EXPECT_EQ(wet.kind, SimTerrain::Surface_Water);
            EXPECT_FLOAT_EQ(wet.point.y, 4.0f);
        } else {
            EXPECT_EQ(wet.kind, SimTerrain::Surface_Ground);
            EXPECT_EQ(wet.point, result.point);
        }
    }
}

TEST_F(TerrainHeightMapTest, RaysThatMeetNothing)
{
    const Math::Vector3f far(Math::kFloatMax, Math::kFloatMax, Math::kFloatMax);
    struct Case {
        const char* what;
        Math::Vector3f origin, direction;
        bool water;
        int32_t kind;
        Math::Vector3f point;
    };
    const Case cases[] = {
        {"straight down outside the grid", {50, 10, 3}, {0, -1, 0}, false, SimTerrain::Surface_Ground, {50, 0, 3}},
        {"straight down outside, water on", {50, 10, 3}, {0, -1, 0}, true, SimTerrain::Surface_Water, {50, 0, 3}},
        {"straight up from below: single-sided", {0, -50, 0}, {0, 1, 0}, false, SimTerrain::Surface_None, {0, -50, 0}},
        {"along z in a column outside", {-30, 10, 0}, {0, -0.5f, 1}, false, SimTerrain::Surface_Ground, {-30, 0, 20}},
        {"oblique, away from the grid", {10, 10, 10}, {1, -0.01f, 1}, false, SimTerrain::Surface_None, far},
        {"oblique, passing over", {-10, 40, -10}, {1, 0, 1}, true, SimTerrain::Surface_None, far},
        {"origin not a number", {kHmNaN, 10, 0}, {0, -1, 0}, false, SimTerrain::Surface_None, far},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainRayResult result;
        m_terrain.RayCast(result, c.origin, c.direction, c.water, true, 0.0f);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.point, c.point);
    }
    // A huge reach pointing away ends as soon as the ray has left the grid.
    TerrainRayResult result;
    m_terrain.RayCast(result, {10, 10, 10}, {1, -0.01f, 0.3f}, false, true, 1e30f);
    EXPECT_EQ(result.kind, SimTerrain::Surface_None);
    // From far away toward the grid: the cells before it are passed over.
    m_terrain.RayCast(result, {-1e6f, 20, 0.2f}, {1, 0, 0}, false, true, 0.0f);
    EXPECT_EQ(result.kind, SimTerrain::Surface_None); // level and high: misses
    m_terrain.RayCast(result, {-1e5f, 1e4f + 3, 0.2f}, {1, -0.1f, 0}, false, true, 2e5f);
    EXPECT_EQ(result.kind, SimTerrain::Surface_Ground);
    EXPECT_NEAR(result.point.y, m_terrain.GetHeight(result.point.x, result.point.z), 0.05f);
}

TEST(TerrainRayTest, TheMaximumDistanceIsInWorldUnits)
{
    // 8 x 8, cell 2 (x from -7 to 7): level at 0 but for a wall rising from
    // 0 at x = 5 to 10 at x = 7. The ray from x = -6 meets it at x = 5.76,
    // 11.76 units away (a little before 29.4 / 5.1, the triangles being
    // widened); the wall's cell begins 11 units away.
    std::vector<std::vector<float>> heights(8, std::vector<float>(8, 0.0f));
    for (auto& row : heights) row[7] = 10.0f;
    TerrainHM terrain;
    BuildHeightMap(terrain, 8, 2.0f, heights);
    struct Case {
        float reach;
        int32_t kind;
    };
    const Case cases[] = {{10.0f, SimTerrain::Surface_None},
                          {11.5f, SimTerrain::Surface_Ground},
                          {14.0f, SimTerrain::Surface_Ground},
                          {0.0f, SimTerrain::Surface_Ground}};
    for (const Case& c : cases) {
        TerrainRayResult result;
        terrain.RayCast(result, {-6, 5, 0}, {1, -0.1f, 0}, false, true, c.reach);
        EXPECT_EQ(result.kind, c.kind) << c.reach;
        if (c.kind == SimTerrain::Surface_Ground) {
            EXPECT_NEAR(result.point.x, 29.4f / 5.1f, 0.01f);
        }
    }
}

TEST(TerrainRayTest, TheBorderIsHitOnlyWhenAsked)
{
    // 5 x 5 playable with a border: 9 x 9 vertices, cell 1, x from -4 to 4;
    // the playable part is [-2, 2]. A pillar stands in the east border.
    std::vector<std::vector<float>> heights(9, std::vector<float>(9, 0.0f));
    heights[4][8] = 30.0f; // x = 4, z = 0
    TerrainHM terrain;
    BuildHeightMap(terrain, 5, 1.0f, heights, true);
    struct Case {
        const char* what;
        Math::Vector3f origin, direction;
        bool border;
        int32_t kind;
        float lowestY, highestY;
    };
    const Case cases[] = {
        {"down onto the border", {3.7f, 50, 0.2f}, {0, -1, 0}, true, SimTerrain::Surface_Ground, 14.0f, 16.0f},
        {"down onto the border, left out",
         {3.7f, 50, 0.2f},
         {0, -1, 0},
         false,
         SimTerrain::Surface_Ground,
         0,
         0}, // the plane y = 0
        {"across the border", {-10, 5, 0.2f}, {1, 0, 0}, true, SimTerrain::Surface_Ground, 4.99f, 5.01f},
        {"across the border, left out", {-10, 5, 0.2f}, {1, 0, 0}, false, SimTerrain::Surface_None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainRayResult result;
        terrain.RayCast(result, c.origin, c.direction, false, c.border, 100.0f);
        EXPECT_EQ(result.kind, c.kind);
        if (c.kind == SimTerrain::Surface_Ground) {
            EXPECT_GE(result.point.y, c.lowestY);
            EXPECT_LE(result.point.y, c.highestY);
        }
    }
}

// ------------------------------------------------------------------ types

TEST(TerrainTypeTest, LayersNamesAndLookups)
{
    TerrainHM terrain;
    BuildHeightMap(terrain, 4, 2.0f, {});
    TerrainTypeLayer& layer = terrain.GetTypeLayer(2);
    EXPECT_EQ(terrain.GetTypeLayerCount(), 3u);
    EXPECT_TRUE(terrain.GetTypeLayer(0).data.empty()); // made on the way
    ASSERT_EQ(layer.data.size(), 16u);
    EXPECT_EQ(layer.width, 4u);
    terrain.SetTypeLayerId(2, 7);
    terrain.GetTypeLayer(2).data[1 * 4 + 2] = 5; // cell (2, 1): x in [1, 3), z in [-1, 1)
    terrain.AddTerrainTypeName(5, "mud", 0xFF804000, 2);
    terrain.AddTerrainTypeName(5, "sand", 0xFFFFFF00, 2); // the first name stays
    terrain.AddTerrainTypeName(9, "mud", 0xFF804000, 2);
    terrain.AddTerrainTypeName(3, "rock", 0xFF808080, 2);

    EXPECT_EQ(terrain.GetTerrainType(2, 0, 7), 5);
    EXPECT_EQ(terrain.GetTerrainType(0, 0, 7), 0);
    EXPECT_EQ(terrain.GetTerrainType(2, 0, 8), 0);    // no such layer
    EXPECT_EQ(terrain.GetTerrainType(3.5f, 0, 7), 0); // past the last cell
    EXPECT_EQ(terrain.GetTerrainType(-3.5f, 0, 7), 0);

    EXPECT_STREQ(terrain.GetTerrainTypeName(5, 7), "mud");
    EXPECT_STREQ(terrain.GetTerrainTypeName(5, 8), ""); // no such layer
    EXPECT_EQ(terrain.GetTerrainTypeName(4, 7), nullptr);

    uint8_t code = 0;
    EXPECT_TRUE(terrain.FindTerrainType("mud", code, 2));
    EXPECT_EQ(code, 5); // the lowest code of the name
    EXPECT_FALSE(terrain.FindTerrainType("Mud", code, 2));
    EXPECT_FALSE(terrain.FindTerrainType("mud", code, 3));
    EXPECT_FALSE(terrain.FindTerrainType("mud", code, 0));
    EXPECT_FALSE(terrain.FindTerrainType(nullptr, code, 2));

    // A layer narrower than the cells has nothing beyond its edge.
    TerrainTypeLayer& narrow = terrain.GetTypeLayer(2);
    narrow.width = 2;
    narrow.height = 2;
    narrow.data.assign(4, 1);
    EXPECT_EQ(terrain.GetTerrainType(-2, -2, 7), 1);
    EXPECT_EQ(terrain.GetTerrainType(2, 0, 7), 0);
}

// ------------------------------------------------------------------ paths

TEST_F(TerrainHeightMapTest, GroundPathsKeepWhereTheHeightChanges)
{
    using V = Math::Vector3f;
    struct Case {
        const char* what;
        float fromX, fromZ, toX, toZ, step;
        std::vector<V> points;
    };
    const Case cases[] = {
        {"from = to", 1, -1, 1.005f, -1, 1, {{1, 5, -1}, {1, 5, -1}}},
        {"a step longer than the way", -3, -3, 3, -3, 10, {{-3, 4, -3}, {3, 6, -3}}},
        // Row 0 under water up to x = 1, then rising: the end of the flat run
        // stays.
        {"flat run then a rise", -3, -3, 3, -3, 1, {{-3, 4, -3}, {1, 4, -3}, {2, 5, -3}, {3, 6, -3}, {3, 6, -3}}},
        // Walked the other way: from the start down to the end, the flat run
        // at the end kept by its end alone.
        {"the same row backwards", 3, -3, -3, -3, 1, {{3, 6, -3}, {2, 5, -3}, {1, 4, -3}, {-3, 4, -3}}},
        {"no usable step", -3, -3, 3, -3, 0, {{-3, 4, -3}, {3, 6, -3}}},
        {"step not a number", -3, -3, 3, -3, kHmNaN, {{-3, 4, -3}, {3, 6, -3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<V> path = {{9, 9, 9}}; // appended to, not cleared
        m_terrain.BuildGroundPath(path, c.fromX, c.fromZ, c.toX, c.toZ, c.step);
        ASSERT_EQ(path.size(), c.points.size() + 1);
        EXPECT_EQ(path[0], V(9, 9, 9));
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_FLOAT_EQ(path[i + 1].x, c.points[i].x) << i;
            EXPECT_FLOAT_EQ(path[i + 1].y, c.points[i].y) << i;
            EXPECT_FLOAT_EQ(path[i + 1].z, c.points[i].z) << i;
        }
    }
    // A step far too fine for the way is coarsened; the path still ends at
    // the end.
    std::vector<V> path;
    m_terrain.BuildGroundPath(path, -3, -3, 3, 3, 1e-9f);
    EXPECT_LE(path.size(), 65538u);
    EXPECT_EQ(path.back(), V(3, 9, 3));
}

} // namespace
