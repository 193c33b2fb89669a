// The merged outline: the arcs a shape is stored as, the rim pieces cut
// where circles overlap, the points of an arc (never more than the array
// holds) and the draped line-list vertices.
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Simulation/TerrainHM.h"
#include "math/MathFunc.h"
#include "simvis/OutlineBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace outline_builder_test {

// The tests follow an outline through its stages. AddArc and AddCircle store each shape as a
// circle with arcs in the range 0 to 2 pi, and Resolve sorts the circles and hides the rim that
// lies inside others. BuildArcPoints turns one arc into a chain of points, and BuildVertices or
// Draw turns the chains into line-list vertices at a fixed height or on the terrain. The first
// tests read the stored circles directly; the last ones read the draws which the test device
// recorded.
constexpr float kTwoPi = Math::kTwoPi;
constexpr float kDeg = Math::kRadiansPerDegree;

// The angles go in as the caller gives them, in radians; arcs holds what must be stored once they
// are brought into 0 to 2 pi.
struct ArcRow {
    const char* label;
    float start, end;
    std::vector<OutlineArc> arcs;
};

TEST(OutlineBuilderTest, ShapesAreStoredAsArcsWithTheirRadiusLines)
{
    // A span that crosses 0 is split in two: 4 to 7 becomes 4 to 2 pi and 0 to 0.717. The first
    // piece then has only the line from the centre and the second only the line back, so no radius
    // is drawn at the seam. From -pi to 6 is 9.14 radians, more than a turn, so it becomes a full
    // circle without radius lines.
    const ArcRow rows[] = {
        {"full circle", 0.0f, kTwoPi, {{0.0f, kTwoPi, true, ArcKind_ArcOnly}}},
        {"quarter sector", 0.0f, 1.5707964f, {{0.0f, 1.5707964f, true, ArcKind_Sector}}},
        {"sector across 0",
         -1.5707964f,
         1.5707964f,
         {{kTwoPi - 1.5707964f, kTwoPi, true, ArcKind_CentreThenArc}, {0.0f, 1.5707964f, true, ArcKind_ArcThenCentre}}},
        {"end past a turn",
         4.0f,
         7.0f,
         {{4.0f, kTwoPi, true, ArcKind_CentreThenArc}, {0.0f, 7.0f - kTwoPi, true, ArcKind_ArcThenCentre}}},
        // More than one turn is the whole circle (no arc beyond a turn).
        {"three turns", 0.0f, 3.0f * kTwoPi, {{0.0f, kTwoPi, true, ArcKind_ArcOnly}}},
        {"turn and a half from -pi", -3.1415927f, 6.0f, {{0.0f, kTwoPi, true, ArcKind_ArcOnly}}},
    };
    for (const ArcRow& row : rows) {
        SCOPED_TRACE(row.label);
        OutlineBuilder builder;
        EXPECT_TRUE(builder.IsEmpty());
        builder.AddArc({1.0f, 2.0f, 3.0f}, 2.0f, row.start, row.end, 0xFF00FF00u, false, 0.0f);
        ASSERT_EQ(builder.GetCircles().size(), 1u);
        const OutlineCircle& circle = builder.GetCircles()[0];
        EXPECT_EQ(circle.colour, 0xFF00FF00u);
        ASSERT_EQ(circle.arcs.size(), row.arcs.size());
        for (size_t i = 0; i < row.arcs.size(); ++i) {
            // Compared with a tolerance because bringing an angle into range adds or subtracts 2
            // pi in float.
            EXPECT_NEAR(circle.arcs[i].start, row.arcs[i].start, 1e-5f);
            EXPECT_NEAR(circle.arcs[i].end, row.arcs[i].end, 1e-5f);
            EXPECT_EQ(circle.arcs[i].kind, row.arcs[i].kind);
            EXPECT_TRUE(circle.arcs[i].visible);
        }
    }
}

struct PointsRow {
    const char* label;
    float start, end;
    int32_t kind;
    int count;
};

TEST(OutlineBuilderTest, ArcPointsOfSeveralSpansStayWithinTheArray)
{
    // Rim points lie 2 pi / 15 = 0.419 apart, and the end of the arc is added as a point of its
    // own. A quarter is 3.75 steps: the start, three whole steps and the end make 5 points. A
    // leading line adds the centre once, for 6; a sector adds it at both ends, for 7. Spans beyond
    // a turn give the same 19 points as a full turn drawn as a sector.
    const PointsRow rows[] = {
        {"full turn", 0.0f, kTwoPi, ArcKind_ArcOnly, 17},
        {"quarter, rim only", 0.0f, 1.5707964f, ArcKind_ArcOnly, 5},
        {"quarter sector", 0.0f, 1.5707964f, ArcKind_Sector, 7},
        {"quarter, leading line", 0.0f, 1.5707964f, ArcKind_CentreThenArc, 6},
        {"full turn as a sector", 0.0f, kTwoPi, ArcKind_Sector, 19},
        {"ten turns as a sector", 0.0f, 10.0f * kTwoPi, ArcKind_Sector, 19},
        {"huge span", -1e30f, 1e30f, ArcKind_Sector, 19},
        {"empty span", 1.0f, 1.0f, ArcKind_ArcOnly, 2},
    };
    for (const PointsRow& row : rows) {
        SCOPED_TRACE(row.label);
        // One element more than BuildArcPoints may fill. The function is not told the size of the
        // array, so a write past its limit would land on this guard.
        Math::Vector3f points[kMaxArcPoints + 1];
        const Math::Vector3f guard{-7.0f, -7.0f, -7.0f};
        points[kMaxArcPoints] = guard;
        const int count = BuildArcPoints(points, {0.0f, 1.0f, 0.0f}, 2.0f, row.start, row.end, row.kind);
        EXPECT_LE(count, kMaxArcPoints);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(points[kMaxArcPoints].x, guard.x);
    }
    // The rim points of the quarter: 0, 0.419, 0.838, 1.257 and pi/2.
    Math::Vector3f points[kMaxArcPoints];
    ASSERT_EQ(BuildArcPoints(points, {0.0f, 1.0f, 0.0f}, 2.0f, 0.0f, 1.5707964f, ArcKind_ArcOnly), 5);
    const float angles[] = {0.0f, 0.41887903f, 0.83775806f, 1.2566371f, 1.5707964f};
    for (int i = 0; i < 5; ++i) {
        // Angles run from +x towards +z: x takes the cosine and z the sine, while y is the
        // centre's height unchanged.
        EXPECT_NEAR(points[i].x, 2.0f * std::cos(angles[i]), 1e-5f);
        EXPECT_NEAR(points[i].z, 2.0f * std::sin(angles[i]), 1e-5f);
        EXPECT_EQ(points[i].y, 1.0f);
    }
}

// Visible arcs of one circle, as (start, end) sorted by start.
std::vector<std::pair<float, float>> VisibleArcs(const OutlineCircle& circle)
{
    std::vector<std::pair<float, float>> out;
    // Pieces that are hidden or have no length are left out, so a cut that ends exactly on an
    // arc's border does not add an entry.
    for (const OutlineArc& arc : circle.arcs)
        if (arc.visible && arc.end > arc.start) out.emplace_back(arc.start, arc.end);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(OutlineBuilderTest, OverlappingCirclesKeepOnlyTheRimOfTheirUnion)
{
    OutlineBuilder builder;
    // Added with the larger x first, so that the colour check after Resolve can tell that the
    // circles were reordered.
    builder.AddCircle({3.0f, 0.0f, 0.0f}, 2.0f, 1u, false, 0.0f);
    builder.AddCircle({0.0f, 0.0f, 0.0f}, 2.0f, 2u, false, 0.0f);
    builder.Resolve();
    const auto& circles = builder.GetCircles();
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0].colour, 2u); // sorted by x
    // acos(1.5 / 2) = 41.41 degrees either side of the other centre.
    const float cut = std::acos(0.75f);
    const auto left = VisibleArcs(circles[0]);
    // The cut wraps past 0 (0..cut, then 2 pi - cut..2 pi).
    ASSERT_EQ(left.size(), 1u);
    // The left circle loses the part around angle 0, where its stored arc begins and ends, so one
    // piece remains, from 0.723 to 5.560.
    EXPECT_NEAR(left[0].first, cut, 1e-4f);
    EXPECT_NEAR(left[0].second, kTwoPi - cut, 1e-4f);
    const auto right = VisibleArcs(circles[1]);
    // The right circle loses the part around pi, in the middle of its stored arc, so two pieces
    // remain: 0 to 2.419 and 3.864 to 2 pi.
    ASSERT_EQ(right.size(), 2u);
    EXPECT_NEAR(right[0].first, 0.0f, 1e-5f);
    EXPECT_NEAR(right[0].second, 180.0f * kDeg - cut, 1e-4f);
    EXPECT_NEAR(right[1].first, 180.0f * kDeg + cut, 1e-4f);
    EXPECT_NEAR(right[1].second, kTwoPi, 1e-5f);
}

TEST(OutlineBuilderTest, SameSpotTouchingAndContainedCircles)
{
    struct Row {
        const char* label;
        float x2, r2;
        bool firstVisible, secondVisible;
    } rows[] = {
        {"same spot", 0.0f, 2.0f, true, true},
        {"touching", 4.0f, 2.0f, true, true},
        {"apart", 5.0f, 2.0f, true, true},
        {"small inside", 0.5f, 0.5f, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        OutlineBuilder builder;
        builder.AddCircle({0.0f, 0.0f, 0.0f}, 2.0f, 1u, false, 0.0f);
        builder.AddCircle({row.x2, 0.0f, 0.0f}, row.r2, 2u, false, 0.0f);
        builder.Resolve();
        for (const OutlineCircle& circle : builder.GetCircles()) {
            // Circles are told apart by colour, since Resolve may change their order.
            const bool expected = circle.colour == 1u ? row.firstVisible : row.secondVisible;
            ASSERT_EQ(circle.arcs.size(), 1u);
            EXPECT_EQ(circle.arcs[0].visible, expected) << circle.colour;
            EXPECT_EQ(circle.arcs[0].end - circle.arcs[0].start, kTwoPi);
        }
    }
}

TEST(OutlineBuilderTest, AWrappingCutIsAppliedOnBothSidesOfZero)
{
    OutlineCircle circle;
    circle.arcs.push_back({0.0f, kTwoPi, true, ArcKind_ArcOnly});
    // A start greater than the end means the cut runs through 0: it removes 6.0 to 2 pi and 0 to
    // 0.5, leaving 0.5 to 6.0.
    circle.CutInterval(6.0f, 0.5f);
    const auto arcs = VisibleArcs(circle);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_FLOAT_EQ(arcs[0].first, 0.5f);
    EXPECT_FLOAT_EQ(arcs[0].second, 6.0f);
}

class OutlineDrawTest : public rendertest::RenderDeviceTest {};

TEST_F(OutlineDrawTest, OneLineListOfDrapedSegmentsAtAFixedHeight)
{
    OutlineBuilder builder;
    // The last two arguments ask for a fixed height of 3, which is why Draw can do without a
    // terrain.
    builder.AddArc({0.0f, 0.0f, 0.0f}, 2.0f, 0.0f, 1.5707964f, 0xFF112233u, true, 3.0f);
    builder.Resolve();
    ASSERT_TRUE(vxBeginScene());
    builder.Draw(nullptr);
    vxEndScene();
    auto& draws = rendertest::ImmediateDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, vx::PRIM_LINELIST);
    // A quarter sector: 7 points, 6 chords of one segment each.
    ASSERT_EQ(draws[0].vertices.size(), 12u);
    for (const vx::ImmediateVertex& v : draws[0].vertices) {
        // The line is lifted 0.05 above the height asked for: 3 + 0.05.
        EXPECT_FLOAT_EQ(v.y, 3.05f);
        EXPECT_EQ(v.diffuse, 0xFF112233u);
        EXPECT_EQ(v.specular, 0xFF000000u);
    }
    EXPECT_EQ(draws[0].vertices[0].x, 0.0f); // from the centre
    EXPECT_FLOAT_EQ(draws[0].vertices[1].x, 2.0f);
    EXPECT_EQ(draws[0].vertices[11].x, 0.0f); // back to the centre
}

TEST_F(OutlineDrawTest, ChordsAreDrapedOnTheTerrainSampledEveryMetre)
{
    // Ground rising a metre a metre along x, above the water.
    TerrainHM slope;
    slope.SetCellSize(1.0f);
    slope.SetGridSize(32, 32);
    // The grid is created once its cell and grid sizes are set, and before the heights are written
    // into it.
    slope.CreateGrid();
    for (uint32_t row = 0; row < slope.GetArrayHeight(); ++row) {
        for (uint32_t column = 0; column < slope.GetArrayWidth(); ++column)
            slope.SetHeightAt(column, row, 10.0f + static_cast<float>(column));
    }
    OutlineBuilder builder;
    builder.AddCircle({0.0f, 0.0f, 0.0f}, 6.0f, 0xFF112233u, false, 0.0f);
    builder.Resolve();
    std::vector<vx::ImmediateVertex> vertices;
    builder.BuildVertices(vertices, &slope);
    // 16 chords of about 2.5 m: each sampled in between, so more than one
    // segment a chord.
    EXPECT_GT(vertices.size(), 16u * 2u * 2u);
    ASSERT_EQ(vertices.size() % 2, 0u);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const vx::ImmediateVertex& v = vertices[i];
        EXPECT_FLOAT_EQ(v.y, slope.GetHeight(v.x, v.z) + 0.05f) << i;
        // The segments join up: each starts where the one before ended.
        if (i >= 2 && i % 2 == 0) {
            EXPECT_EQ(v.x, vertices[i - 1].x) << i;
            EXPECT_EQ(v.z, vertices[i - 1].z) << i;
        }
    }
}

TEST_F(OutlineDrawTest, ASetBeyondTheSixteenBitCountIsDrawnInWholeSegments)
{
    OutlineBuilder builder;
    // 2100 whole circles, 16 chords each: 67,200 vertices.
    for (int i = 0; i < 2100; ++i) builder.AddCircle({static_cast<float>(i) * 3.0f, 0.0f, 0.0f}, 1.0f, 5u, true, 0.0f);
    ASSERT_TRUE(vxBeginScene());
    builder.Draw(nullptr);
    vxEndScene();
    const auto& draws = rendertest::ImmediateDraws();
    ASSERT_EQ(draws.size(), 2u);
    // A 16-bit count reaches 65535, but a line needs two vertices, so a full batch stops at the
    // even number 65534. The remaining 1666 go into the second draw.
    EXPECT_EQ(draws[0].vertices.size(), 65534u);
    EXPECT_EQ(draws[1].vertices.size(), 67200u - 65534u);
}

} // namespace outline_builder_test
