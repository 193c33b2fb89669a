// Geometry records and intersection tests: containment on edges, the sign
// bit of plane distances (+0 in front, -0 behind), ray and segment hits and
// misses, clipping, corners and bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "math/MathFunc.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"

using Math::Vector2f;
using Math::Vector3f;
using namespace MathPrim;

namespace {

// Checks planes, triangles, boxes, rectangles and packed colours against results worked out by
// hand, many of them as tables of cases run in a loop. Plane, triangle and oriented box hit points
// pass through ExpectPointNear with a tolerance, while several results built from small whole
// numbers are compared exactly. UnitBoxAt supplies the box that the containment and ray tests
// place at (5, 0, 0). The tests share no state, so each can run alone or in another order.
void ExpectPointNear(const Vector3f& a, const Vector3f& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Extents are half sizes, so a box at (5, 0, 0) spans x from 4 to 6. The axes keep their defaults,
// which the callers rely on being the world axes.
OBBf UnitBoxAt(const Vector3f& centre)
{
    OBBf box;
    box.centre = centre;
    box.extents = {1, 1, 1};
    return box;
}

TEST(Containment, EdgesAndFacesAreInside)
{
    // The arguments run min x, max x, min y, max y, which makes (2, 1) the far corner.
    const Rect2f rect(0, 2, 0, 1);
    struct Case2 {
        Vector2f p;
        bool inside;
    };
    const Case2 rectCases[] = {
        {{0, 0}, true}, {{2, 1}, true}, {{1, 0.5f}, true}, {{2.001f, 0.5f}, false}, {{1, -0.001f}, false}};
    for (const Case2& c : rectCases) EXPECT_EQ(rect.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;

    OBB2f box2;
    box2.centre = {1, 1};
    box2.extents[0] = 2;
    box2.extents[1] = 1;
    box2.axis[0] = {0, 1}; // turned a quarter: long side along y
    box2.axis[1] = {-1, 0};
    // The turned box covers x 0 to 2 and y -1 to 3. If the axes were ignored, (1, 3) would lie 2
    // from the centre in y against an extent of 1 and count as outside.
    const Case2 obb2Cases[] = {
        {{1, 3}, true}, {{2, 1}, true}, {{1, -1}, true}, {{2.01f, 1}, false}, {{1, 3.01f}, false}};
    for (const Case2& c : obb2Cases) EXPECT_EQ(box2.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;

    const OBBf box = UnitBoxAt({5, 0, 0});
    EXPECT_TRUE(box.ContainsPoint({6, 1, -1})); // a corner
    EXPECT_TRUE(box.ContainsPoint({4, 0, 0}));  // a face
    EXPECT_FALSE(box.ContainsPoint({6.01f, 0, 0}));
    EXPECT_FALSE(box.ContainsPoint({5, 0, -1.01f}));
}

TEST(Planef, SignBitDecidesFront)
{
    const Planef plusD{{1, 0, 0}, 0.0f};
    const Planef minusD{{1, 0, 0}, -0.0f};
    // All three components have to be -0: one +0 product would make the whole sum +0, and the two
    // planes, whose d values compare equal with ==, would no longer differ.
    const Vector3f negZero(-0.0f, -0.0f, -0.0f);
    // n . p is -0; adding d = -0 keeps -0 (behind), adding +0 gives +0.
    EXPECT_TRUE(std::signbit(minusD.SignedDistance(negZero)));
    EXPECT_FALSE(minusD.IsInFront(negZero));
    EXPECT_TRUE(plusD.IsInFront(negZero));
    // On the plane by cancellation: 2 - 2 = +0, in front.
    const Planef shifted{{1, 0, 0}, -2.0f};
    EXPECT_TRUE(shifted.IsInFront({2, 7, 7}));
    EXPECT_FALSE(shifted.IsInFront({1.999f, 0, 0}));
}

TEST(Planef, RayAndSegmentHits)
{
    const Planef ground{{0, 1, 0}, 0.0f};
    struct Case {
        const char* name;
        // One record serves both tests: a ray takes any t from 0 up, a segment stops at origin
        // plus direction, t = 1. From y = 2 a direction of -4 crosses the ground at t = 0.5, while
        // -1 needs t = 2 and so hits only as a ray.
        Rayf ray;
        bool rayHit;
        bool segmentHit;
        Vector3f point;
    };
    const Case cases[] = {
        {"down through", {{1, 2, 3}, {0, -4, 0}}, true, true, {1, 0, 3}},
        {"segment too short", {{1, 2, 3}, {0, -1, 0}}, true, false, {1, 0, 3}},
        {"origin on plane", {{1, 0, 3}, {1, 1, 0}}, true, true, {1, 0, 3}},
        {"pointing away", {{1, 2, 3}, {0, 1, 0}}, false, false, {}},
        // |n . D| = 0.00002: parallel for a ray (below 0.00005), not for a
        // segment (below 1e-6 only).
        {"nearly parallel", {{0, 0.00001f, 0}, {1, -0.00002f, 0}}, false, true, {0.5f, 0, 0}},
        {"exactly parallel", {{1, 2, 3}, {1, 0, 0}}, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3f p;
        EXPECT_EQ(ground.IntersectRay(c.ray, p), c.rayHit);
        // The point is compared only after an expected hit; its contents after a miss are left
        // unspecified here.
        if (c.rayHit) ExpectPointNear(p, c.point);
        EXPECT_EQ(ground.IntersectSegment(c.ray, p), c.segmentHit);
        if (c.segmentHit) ExpectPointNear(p, c.point);
    }
}

TEST(Trianglef, FrontFaceOnly)
{
    // Normal edge1 x edge2 = +z: the front face looks up +z.
    const Trianglef tri{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    ExpectPointNear(tri.GetNormal(), {0, 0, 1});
    Vector3f p;
    float t = -1;

    const Rayf fromFront{{0.5f, 0.5f, 3}, {0, 0, -1}};
    EXPECT_TRUE(tri.IntersectRayFrontFace(fromFront, p, &t));
    ExpectPointNear(p, {0.5f, 0.5f, 0});
    EXPECT_FLOAT_EQ(t, 3.0f);
    // The t output is optional, so a null pointer has to be accepted on a hit.
    EXPECT_TRUE(tri.IntersectRayFrontFace(fromFront, p, nullptr));

    const Rayf fromBehind{{0.5f, 0.5f, -3}, {0, 0, 1}};
    EXPECT_FALSE(tri.IntersectRayFrontFace(fromBehind, p, &t));
    EXPECT_TRUE(tri.IntersectRay(fromBehind, p, &t)); // the two-sided test does hit
    ExpectPointNear(p, {0.5f, 0.5f, 0});

    struct Miss {
        const char* name;
        Rayf ray;
    };
    // With edges of length 2, u = x / 2 and v = y / 2. The second ray has u = 0.55 and v = 0.5,
    // each in range alone but 1.05 together; the third would meet the plane at t = -3; the last
    // lies in the plane, so its direction is perpendicular to the normal.
    const Miss misses[] = {
        {"outside u", {{-0.1f, 0.5f, 3}, {0, 0, -1}}},
        {"outside u+v", {{1.1f, 1.0f, 3}, {0, 0, -1}}},
        {"behind the origin", {{0.5f, 0.5f, -3}, {0, 0, -1}}},
        {"edge-on", {{-1, 0.5f, 0}, {1, 0, 0}}},
    };
    for (const Miss& m : misses) {
        SCOPED_TRACE(m.name);
        EXPECT_FALSE(tri.IntersectRay(m.ray, p));
    }

    EXPECT_FALSE(tri.IntersectSegment(fromFront, p)); // t = 3 > 1
    // t counts lengths of the direction, not distance: 3 units along a direction of length 6 give
    // 0.5.
    const Rayf longSeg{{0.5f, 0.5f, 3}, {0, 0, -6}};
    EXPECT_TRUE(tri.IntersectSegment(longSeg, p, &t));
    EXPECT_FLOAT_EQ(t, 0.5f);
}

TEST(OBBf, RaySlabTest)
{
    const OBBf box = UnitBoxAt({5, 0, 0});
    struct Case {
        const char* name;
        Rayf ray;
        bool hit;
        Vector3f point;
    };
    // For the ray passing above, the x slab gives t from 4 to 6 and the y slab t from -30 to -10;
    // the ranges do not overlap, so it misses. Its slope of 0.1 matters, because without it the y
    // slab would be ignored as parallel.
    const Case cases[] = {
        {"from outside: entry", {{0, 0, 0}, {1, 0, 0}}, true, {4, 0, 0}},
        {"from inside: exit", {{5, 0, 0}, {1, 0, 0}}, true, {6, 0, 0}},
        {"pointing away", {{0, 0, 0}, {-1, 0, 0}}, false, {}},
        {"passing above", {{0, 2, 0}, {1, 0.1f, 0}}, false, {}},
        // Parallel to the y and z slabs, which are then ignored: a ray beside
        // the box still reports a hit (a documented limit of the test).
        {"parallel beside", {{0, 3, 0}, {1, 0, 0}}, true, {4, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3f p;
        EXPECT_EQ(box.IntersectRay(c.ray, p), c.hit);
        if (c.hit) ExpectPointNear(p, c.point);
    }

    // A rotated box: 45 degrees about Z, hit on its corner edge.
    OBBf turned = UnitBoxAt({0, 0, 0});
    // This is the square root of one half, which keeps the axes at unit length; the corner edge
    // then lies sqrt(1 + 1) from the centre.
    const float h = 0.70710678f;
    turned.axis[0] = {h, h, 0};
    turned.axis[1] = {-h, h, 0};
    Vector3f p;
    EXPECT_TRUE(turned.IntersectRay({{-5, 0, 0}, {1, 0, 0}}, p));
    ExpectPointNear(p, {-std::sqrt(2.0f), 0, 0});
}

TEST(OBBf, CornersBoundsAndTransforms)
{
    OBBf box;
    box.centre = {10, 20, 30};
    box.extents = {1, 2, 3};
    Vector3f c[8];
    box.GetCorners(c);
    // Corners are compared by index, so their order is fixed too: four at +x, then four at -x,
    // each set going (+y, +z), (+y, -z), (-y, -z), (-y, +z).
    const Vector3f expected[8] = {{11, 22, 33}, {11, 22, 27}, {11, 18, 27}, {11, 18, 33},
                                  {9, 22, 33},  {9, 22, 27},  {9, 18, 27},  {9, 18, 33}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], expected[i]) << i;

    AABBf bounds;
    box.GetBoundingAABB(bounds);
    EXPECT_EQ(bounds.min, Vector3f(9, 18, 27));
    EXPECT_EQ(bounds.max, Vector3f(11, 22, 33));

    box.Translate({1, 1, 1});
    EXPECT_EQ(box.centre, Vector3f(11, 21, 31));

    OBBf fromCorners;
    fromCorners.SetFromCorners({0, 0, 0}, {2, 4, 6});
    EXPECT_EQ(fromCorners.centre, Vector3f(1, 2, 3));
    EXPECT_EQ(fromCorners.extents, Vector3f(1, 2, 3));

    // Rotated a quarter about Z and moved: centre as a point, axes by the
    // basis alone, extents kept; the bounds swap x and y sizes.
    Math::Matrix43f m = Math::Matrix43f::MakeRotationZ(Math::kHalfPi);
    // The centre (1, 2, 3) turns to (-2, 1, 3) and then moves to (98, 1, 3); an axis that picked
    // up the 100 would fail below.
    m.SetTranslation({100, 0, 0});
    fromCorners.TransformBy(m);
    ExpectPointNear(fromCorners.centre, {98, 1, 3});
    ExpectPointNear(fromCorners.axis[0], {0, 1, 0});
    ExpectPointNear(fromCorners.axis[1], {-1, 0, 0});
    EXPECT_EQ(fromCorners.extents, Vector3f(1, 2, 3));
    // The bounds still hold the earlier box, so the expected values also require the call to
    // replace them, not grow them.
    fromCorners.GetBoundingAABB(bounds);
    ExpectPointNear(bounds.min, {96, 0, 0});
    ExpectPointNear(bounds.max, {100, 2, 6});
}

TEST(Rect2f, ClipRayEntryExitAndMiss)
{
    const Rect2f rect(0, 2, 0, 2);
    struct Case {
        const char* name;
        Ray2f ray;
        int32_t count;
        Vector2f p0;
        Vector2f p1;
    };
    // The first ray enters at t = 1 and leaves at t = 3, so the ray is not cut off at t = 1. From
    // inside there is no entry point, and the exit moves into slot 0.
    const Case cases[] = {
        {"from outside, entry first", {{-1, 1}, {1, 0}}, 2, {0, 1}, {2, 1}},
        {"diagonal from outside", {{-1, -1}, {1, 1}}, 2, {0, 0}, {2, 2}},
        {"from inside, the exit", {{1, 1}, {0, 2}}, 1, {1, 2}, {}},
        {"pointing away", {{-1, 1}, {-1, 0}}, 0, {}, {}},
        {"passing beside", {{-1, 3}, {1, 0}}, 0, {}, {}},
        {"zero vector inside", {{1, 1}, {0, 0}}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 proves that a miss writes 0 to the count.
        int32_t count = -1;
        Vector2f pts[2];
        EXPECT_EQ(rect.ClipRay(c.ray, count, pts), c.count > 0);
        ASSERT_EQ(count, c.count);
        if (count >= 1) {
            EXPECT_EQ(pts[0], c.p0);
        }
        if (count == 2) {
            EXPECT_EQ(pts[1], c.p1);
        }
    }
}

TEST(ClipParameter, LiangBarskySteps)
{
    // Each call keeps the part of [t0, t1] where den * t >= num. With den = -2 and num = -4 that
    // means t <= 2, so t1 drops from 10 to 2; with den = 0 only the sign of num decides.
    struct Case {
        float den, num, t0, t1;
        bool ok;
        float outT0, outT1;
    };
    const Case cases[] = {
        {2, 1, 0, 10, true, 0.5f, 10}, // entering: raises t0
        {2, 30, 0, 10, false, 0, 10},  // entering after t1: empty
        {-2, -4, 0, 10, true, 0, 2},   // leaving: lowers t1
        {-2, 1, 0, 10, false, 0, 10},  // leaving before t0: empty
        {0, -1, 0, 10, true, 0, 10},   // parallel inside
        {0, 1, 0, 10, false, 0, 10},   // parallel outside
    };
    for (const Case& c : cases) {
        float t0 = c.t0, t1 = c.t1;
        EXPECT_EQ(ClipParameter(c.den, c.num, t0, t1), c.ok) << c.den << " " << c.num;
        if (c.ok) {
            EXPECT_EQ(t0, c.outT0);
            EXPECT_EQ(t1, c.outT1);
        }
    }
}

TEST(Rect2f, EmptyUnionAndArea)
{
    Rect2f r = Rect2f::Empty();
    r.Union(Vector2f(3, 4));
    EXPECT_EQ(r, Rect2f(3, 3, 4, 4));
    r.Union(Rect2f(-1, 0, 5, 6));
    EXPECT_EQ(r, Rect2f(-1, 3, 4, 6));
    // Empty has to be neutral under Union; a rectangle of zeros would pull the origin in and give
    // x from 0 to 2.
    Rect2f e = Rect2f::Empty();
    e.Union(Rect2f(1, 2, 3, 4));
    EXPECT_EQ(e, Rect2f(1, 2, 3, 4));

    EXPECT_EQ(TriangleArea2D({0, 0}, {4, 0}, {0, 3}), 6.0f);
    EXPECT_EQ(TriangleArea2D({0, 0}, {0, 3}, {4, 0}), 6.0f); // either winding
    EXPECT_EQ(TriangleArea2D({1, 1}, {2, 2}, {3, 3}), 0.0f);
}

TEST(Colour, PackedLayout)
{
    // Four different byte values make any swap of channels show up.
    const Colour c = Colour::FromARGB(0x80FF1001u);
    EXPECT_EQ(c.a, 0x80);
    EXPECT_EQ(c.r, 0xFF);
    EXPECT_EQ(c.g, 0x10);
    EXPECT_EQ(c.b, 0x01);
    EXPECT_EQ(c.ToARGB(), 0x80FF1001u);
    // Access through unsigned char is allowed for any object, so this reads the members in place.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&c);
    EXPECT_EQ(bytes[0], 0x01); // blue first in memory
    EXPECT_EQ(bytes[3], 0x80);
}

} // namespace
