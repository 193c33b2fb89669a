#pragma once
// Geometry records and the small tests between them: containment, overlap,
// ray and segment hits, clipping and bounds, in 3D and in the plane.
// Everything is single-precision, every product and sum rounded as it is
// formed (lockstep peers and the picking code must agree), nothing
// allocates or keeps state.
//
// Planes: the signed distance of p is s(p) = n . p + d (the dot product
// rounded to float before d is added). A point is in front when s has a
// clear sign bit, so +0 is in front and -0 is behind.
#include <cstdint>

#include "math/Vector2f.h"
#include "math/Vector3f.h"

namespace Math {
struct Matrix43f;
}

namespace MathPrim {

// 32-bit colour 0xAARRGGBB; in memory the bytes are blue, green, red, alpha.
struct Colour {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;

    constexpr Colour() = default;
    static constexpr Colour FromARGB(uint32_t argb)
    {
        Colour c;
        c.b = static_cast<uint8_t>(argb);
        c.g = static_cast<uint8_t>(argb >> 8);
        c.r = static_cast<uint8_t>(argb >> 16);
        c.a = static_cast<uint8_t>(argb >> 24);
        return c;
    }
    constexpr uint32_t ToARGB() const
    {
        return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
    constexpr bool operator==(const Colour& o) const = default;
};
static_assert(sizeof(Colour) == 4, "Colour is one packed 32-bit pixel");

struct Rayf {
    Math::Vector3f origin;
    Math::Vector3f vector; // need not be unit length unless an operation says so
};

struct Planef {
    Math::Vector3f normal;
    float d = 0.0f;

    float SignedDistance(const Math::Vector3f& p) const { return normal.Dot(p) + d; }
    // True when the signed distance has a clear sign bit (+0 in front, -0 not).
    bool IsInFront(const Math::Vector3f& p) const;
    // Ray (t >= 0): false when |n . D| < 0.00005 (parallel) or t < 0; a hit
    // at t = 0 (the origin on the plane) counts.
    bool IntersectRay(const Rayf& ray, Math::Vector3f& point) const;
    // Segment (t in [0, 1]): false when |n . D| < 1e-6 or t outside [0, 1].
    bool IntersectSegment(const Rayf& segment, Math::Vector3f& point) const;
};

struct Spheref {
    Math::Vector3f centre;
    float radius = 0.0f;
};

struct AABBf {
    Math::Vector3f min;
    Math::Vector3f max;

    Math::Vector3f Centre() const { return (min + max) * 0.5f; }
    Math::Vector3f HalfExtents() const { return (max - min) * 0.5f; }
};

// Vertices origin, origin + edge1, origin + edge2.
struct Trianglef {
    Math::Vector3f origin;
    Math::Vector3f edge1;
    Math::Vector3f edge2;

    // edge1 x edge2, times 1 / sqrt of its squared length.
    Math::Vector3f GetNormal() const;
    // Moller-Trumbore, both faces. t is written when given (may be null).
    bool IntersectRay(const Rayf& ray, Math::Vector3f& point, float* t = nullptr) const;
    // The same for a segment (t in [0, 1]).
    bool IntersectSegment(const Rayf& segment, Math::Vector3f& point, float* t = nullptr) const;
    // Only the face the normal points out of: a ray with D . normal >= 0
    // (from behind, or edge-on) never hits.
    bool IntersectRayFrontFace(const Rayf& ray, Math::Vector3f& point, float* t = nullptr) const;
};

// Oriented box: unit, mutually perpendicular axes; extents[i] is the half
// size along axis i.
struct OBBf {
    Math::Vector3f centre;
    Math::Vector3f extents;
    Math::Vector3f axis[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    // Faces included.
    bool ContainsPoint(const Math::Vector3f& p) const;
    // Corners 0-3 on the +axis-0 face, 4-7 on the -axis-0 face, each face
    // in the same sense: (+,+,+), (+,+,-), (+,-,-), (+,-,+), (-,+,+),
    // (-,+,-), (-,-,-), (-,-,+) as signs of (E0, E1, E2).
    void GetCorners(Math::Vector3f out[8]) const;
    void GetBoundingAABB(AABBf& out) const;
    OBBf& Translate(const Math::Vector3f& v);
    // Slab test. An axis with |D . axis| <= 1e-6 adds no constraint. The
    // point is the entry, or the exit when the origin is inside.
    bool IntersectRay(const Rayf& ray, Math::Vector3f& hit) const;
    // Axis-aligned box from two corners: midpoint, half the difference,
    // identity axes.
    OBBf& SetFromCorners(const Math::Vector3f& min, const Math::Vector3f& max);
    // Centre as a point, axes by the basis rows; extents unchanged.
    OBBf& TransformBy(const Math::Matrix43f& m);
};

struct Ray2f {
    Math::Vector2f origin;
    Math::Vector2f vector;
};

// Rectangle stored x0, x1, y0, y1 (both x values first): x0 <= x1, y0 <= y1.
struct Rect2f {
    float x0 = 0.0f;
    float x1 = 0.0f;
    float y0 = 0.0f;
    float y1 = 0.0f;

    constexpr Rect2f() = default;
    constexpr Rect2f(float x0_, float x1_, float y0_, float y1_) : x0(x0_), x1(x1_), y0(y0_), y1(y1_) {}
    // The inverted rectangle that growing by anything turns into that thing.
    static constexpr Rect2f Empty() { return {3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f}; }
    constexpr bool operator==(const Rect2f& o) const = default;

    // Edges included.
    bool Contains(const Math::Vector2f& p) const;
    // Grows in place to cover the other rectangle / the point.
    Rect2f& Union(const Rect2f& o);
    Rect2f& Union(const Math::Vector2f& p);
    // Clips the ray (t >= 0) against the boundary. From outside: count 2,
    // entry then exit. Origin inside: count 1, the exit. Miss: count 0, false.
    bool ClipRay(const Ray2f& ray, int32_t& count, Math::Vector2f points[2]) const;
};

struct OBB2f {
    Math::Vector2f centre;
    float extents[2] = {0.0f, 0.0f};
    Math::Vector2f axis[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};

    // Edges included.
    bool ContainsPoint(const Math::Vector2f& p) const;
};

// One Liang-Barsky step on [t0, t1]; false when the interval becomes empty.
bool ClipParameter(float den, float num, float& t0, float& t1);

// |a.x (b.y - c.y) - a.y (b.x - c.x) + (b.x c.y - c.x b.y)| * 0.5.
float TriangleArea2D(const Math::Vector2f& a, const Math::Vector2f& b, const Math::Vector2f& c);

} // namespace MathPrim
