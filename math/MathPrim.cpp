/*
 * Hit, containment, clipping and bounds tests for planes, triangles, boxes and rectangles. Ray
 * tests solve for a parameter t in units of the ray's vector and build the hit point as origin +
 * vector * t, so t is a distance only for a unit vector. The triangle entry points share one
 * routine that differs only in whether t may pass 1. The rectangle clip narrows a single [t0, t1]
 * interval through four ClipParameter calls, while the oriented box does its own slab loop.
 */
#include "math/MathPrim.h"

#include "math/MathFunc.h"
#include "math/Matrix43f.h"

using Math::Vector2f;
using Math::Vector3f;

namespace MathPrim {

// ---- Planef ------------------------------------------------------------------

bool Planef::IsInFront(const Vector3f& p) const
{
    return !Math::SignBit(SignedDistance(p));
}

bool Planef::IntersectRay(const Rayf& ray, Vector3f& point) const
{
    // den is how fast the signed distance changes per unit of t, so t is the starting distance
    // divided by -den. With normal (0, 1, 0), d = -2, origin y = 5 and vector (0, -1, 0): den =
    // -1, t = 3 and the hit is at y = 2.
    const float den = normal.Dot(ray.vector);
    if (Math::Abs(den) < 0.00005f) return false;
    const float t = -(normal.Dot(ray.origin) + d) / den;
    if (t < 0.0f) return false;
    point = ray.origin + ray.vector * t;
    return true;
}

bool Planef::IntersectSegment(const Rayf& segment, Vector3f& point) const
{
    const float den = normal.Dot(segment.vector);
    if (-1e-6f < den && den < 1e-6f) return false;
    const float t = -(normal.Dot(segment.origin) + d) / den;
    // The range check relies on segment.vector running from start to end; a unit direction would
    // cut the segment at length 1.
    if (t < 0.0f || t > 1.0f) return false;
    point = segment.origin + segment.vector * t;
    return true;
}

// ---- Trianglef ---------------------------------------------------------------

Vector3f Trianglef::GetNormal() const
{
    return edge1.Cross(edge2).Normalised();
}

namespace {

// Moller-Trumbore; a segment also rejects hits past its end (t > 1).
bool IntersectTriangle(const Trianglef& tri, const Rayf& ray, bool segment, Vector3f& point, float* tOut)
{
    const Vector3f& D = ray.vector;
    const Vector3f P = D.Cross(tri.edge2);
    const float det = tri.edge1.Dot(P);
    // det nears zero when the ray runs parallel to the triangle or the triangle has no area. Both
    // signs pass, which is what makes the test two-sided.
    if (-1e-6f < det && det < 1e-6f) return false;
    const float inv = 1.0f / det;
    const Vector3f T = ray.origin - tri.origin;
    const float u = T.Dot(P) * inv;
    // u and v are the weights of edge1 and edge2 at the hit. The later u + v > 1 check cuts off
    // the half of the parallelogram beyond the edge opposite origin: u = 0.7, v = 0.6 is rejected.
    if (u < 0.0f || u > 1.0f) return false;
    const Vector3f Q = T.Cross(tri.edge1);
    const float v = D.Dot(Q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    const float t = tri.edge2.Dot(Q) * inv;
    if (t < 0.0f) return false;
    if (segment && t > 1.0f) return false;
    // Outputs are written only after the last rejection, so a miss leaves the caller's t and point
    // as they were.
    if (tOut) *tOut = t;
    point = ray.origin + D * t;
    return true;
}

} // namespace

bool Trianglef::IntersectRay(const Rayf& ray, Vector3f& point, float* t) const
{
    return IntersectTriangle(*this, ray, false, point, t);
}

bool Trianglef::IntersectSegment(const Rayf& segment, Vector3f& point, float* t) const
{
    return IntersectTriangle(*this, segment, true, point, t);
}

bool Trianglef::IntersectRayFrontFace(const Rayf& ray, Vector3f& point, float* t) const
{
    if (ray.vector.Dot(GetNormal()) >= 0.0f) return false;
    return IntersectRay(ray, point, t);
}

// ---- OBBf ----------------------------------------------------------------------

bool OBBf::ContainsPoint(const Vector3f& p) const
{
    const Vector3f q = p - centre;
    for (int i = 0; i < 3; ++i) {
        // g is the point's coordinate along this axis measured from the centre; it compares
        // directly with the half size only because the axes are unit length.
        const float g = axis[i].Dot(q);
        const float e = extents[i];
        if (g > e || g < -e) return false;
    }
    return true;
}

void OBBf::GetCorners(Vector3f out[8]) const
{
    const Vector3f e0 = axis[0] * extents.x;
    const Vector3f e1 = axis[1] * extents.y;
    const Vector3f e2 = axis[2] * extents.z;
    out[0] = centre + e0 + e1 + e2;
    out[1] = centre + e0 + e1 - e2;
    out[2] = centre + e0 - e1 - e2;
    out[3] = centre + e0 - e1 + e2;
    out[4] = centre - e0 + e1 + e2;
    out[5] = centre - e0 + e1 - e2;
    out[6] = centre - e0 - e1 - e2;
    out[7] = centre - e0 - e1 + e2;
}

void OBBf::GetBoundingAABB(AABBf& out) const
{
    Vector3f c[8];
    GetCorners(c);
    // Starting from a real corner means no sentinel values are needed, and the loop can begin at
    // corner 1.
    Vector3f lo = c[0];
    Vector3f hi = c[0];
    for (int i = 1; i < 8; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (c[i][k] < lo[k]) lo[k] = c[i][k];
            if (c[i][k] > hi[k]) hi[k] = c[i][k];
        }
    }
    out.min = lo;
    out.max = hi;
}

OBBf& OBBf::Translate(const Vector3f& v)
{
    centre += v;
    return *this;
}

bool OBBf::IntersectRay(const Rayf& ray, Vector3f& hit) const
{
    // The interval starts as the whole line, including the part behind the origin, so that tmin
    // can end up negative when the origin is inside.
    float tmin = -Math::kFloatMax;
    float tmax = Math::kFloatMax;
    const Vector3f toCentre = centre - ray.origin;
    for (int i = 0; i < 3; ++i) {
        const float e = ray.vector.Dot(axis[i]);
        if (Math::Abs(e) <= 1e-6f) continue; // parallel to this slab: no constraint
        const float r = axis[i].Dot(toCentre);
        const float u = 1.0f / e;
        float tA = u * (r - extents[i]);
        float tB = u * (extents[i] + r);
        // A ray running against the axis meets the far face first in this arithmetic. With r = -3,
        // extent 1 and e = -1, tA = 4 and tB = 2, so they are exchanged to keep entry before exit.
        if (tA > tB) {
            const float swap = tA;
            tA = tB;
            tB = swap;
        }
        if (tA > tmin) tmin = tA;
        if (tB < tmax) tmax = tB;
        // An empty overlap means the slabs are crossed at different times; a negative tmax means
        // the box lies wholly behind the origin.
        if (tmax < tmin || tmax < 0.0f) return false;
    }
    const float t = tmin > 0.0f ? tmin : tmax;
    hit = ray.origin + ray.vector * t;
    return true;
}

OBBf& OBBf::SetFromCorners(const Vector3f& min, const Vector3f& max)
{
    centre = (min + max) * 0.5f;
    // Expects min <= max on each component. A negative extent would make ContainsPoint reject
    // every point.
    extents = (max - min) * 0.5f;
    axis[0] = {1.0f, 0.0f, 0.0f};
    axis[1] = {0.0f, 1.0f, 0.0f};
    axis[2] = {0.0f, 0.0f, 1.0f};
    return *this;
}

OBBf& OBBf::TransformBy(const Math::Matrix43f& m)
{
    centre.TransformPoint(m);
    // The axes are not renormalised here and ContainsPoint depends on unit axes, so m should hold
    // a rotation without scale.
    for (Vector3f& a : axis) Vector3f::RotateByBasis(a, a, m);
    return *this;
}

// ---- 2D ------------------------------------------------------------------------

bool Rect2f::Contains(const Vector2f& p) const
{
    return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1;
}

Rect2f& Rect2f::Union(const Rect2f& o)
{
    if (o.x0 < x0) x0 = o.x0;
    if (o.y0 < y0) y0 = o.y0;
    if (o.x1 > x1) x1 = o.x1;
    if (o.y1 > y1) y1 = o.y1;
    return *this;
}

Rect2f& Rect2f::Union(const Vector2f& p)
{
    // A point is a rectangle of zero size; the constructor takes both x values before the y
    // values.
    return Union(Rect2f(p.x, p.x, p.y, p.y));
}

bool ClipParameter(float den, float num, float& t0, float& t1)
{
    // Keeps the t that satisfy num <= den * t. A positive den gives a lower bound and may raise
    // t0, a negative one gives an upper bound and may lower t1. With den = 2, num = 6 and t0 = 0,
    // t0 becomes 3. Comparing products leaves the division until the bound is known to be needed.
    if (den > 0.0f) {
        if (num > den * t1) return false;
        if (num > den * t0) t0 = num / den;
        return true;
    }
    if (den < 0.0f) {
        if (num > den * t0) return false;
        if (num > den * t1) t1 = num / den;
        return true;
    }
    // With den zero the condition no longer depends on t: it holds for the whole interval or for
    // none of it.
    return num <= 0.0f;
}

bool Rect2f::ClipRay(const Ray2f& ray, int32_t& count, Vector2f points[2]) const
{
    const float hx = (x1 - x0) * 0.5f;
    const float hy = (y1 - y0) * 0.5f;
    const Vector2f c(x0 + hx, y0 + hy);
    const Vector2f d = ray.origin - c;
    const Vector2f& D = ray.vector;

    float t0 = 0.0f;
    float t1 = Math::kFloatMax;
    // One call per edge, in the order x0, x1, y0, y1. For the rectangle x 0..4, y 0..2 and a ray
    // from (-1, 1) along (1, 0), the first call sets t0 = 1 and the second t1 = 5, giving (0, 1)
    // and (4, 1).
    const bool inside = ClipParameter(D.x, -d.x - hx, t0, t1) && ClipParameter(-D.x, d.x - hx, t0, t1) &&
                        ClipParameter(D.y, -d.y - hy, t0, t1) && ClipParameter(-D.y, d.y - hy, t0, t1);
    // An interval that no edge has narrowed, as with a zero vector starting inside, has no
    // boundary crossing to report and counts as a miss.
    if (!inside || (t0 == 0.0f && t1 == Math::kFloatMax)) {
        count = 0;
        return false;
    }
    if (t0 > 0.0f) {
        count = 2;
        points[0] = ray.origin + D * t0;
        points[1] = ray.origin + D * t1;
    } else {
        count = 1;
        points[0] = ray.origin + D * t1;
    }
    return true;
}

bool OBB2f::ContainsPoint(const Vector2f& p) const
{
    const Vector2f q = p - centre;
    return Math::Abs(axis[0].Dot(q)) <= extents[0] && Math::Abs(axis[1].Dot(q)) <= extents[1];
}

float TriangleArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    // Half the absolute cross product, so winding does not matter and collinear points give 0. (0,
    // 0), (4, 0), (0, 3) gives 12 * 0.5 = 6.
    return Math::Abs(a.x * (b.y - c.y) - a.y * (b.x - c.x) + (b.x * c.y - c.x * b.y)) * 0.5f;
}

} // namespace MathPrim
