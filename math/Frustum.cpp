#include "math/Frustum.h"

#include "math/CameraDesc.h"
#include "math/MathFunc.h"

#include <cstdint>
#include <cstring>

using Math::Vector3f;
using MathPrim::Planef;

namespace {

Planef PlaneThrough(const Vector3f& normal, const Vector3f& point)
{
    return {normal, -normal.Dot(point)};
}

} // namespace

Frustum& Frustum::FromScreenRect(Frustum& out, const CameraDesc& camera, const MathPrim::Rect2f& rect)
{
    const Math::Vector2f screen[4] = {{rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}};
    Vector3f corners[4];
    // One camera for the four rays: its axes are normalised once.
    const CameraDesc::RayAxes axes = CameraDesc::GetRayAxes(camera);
    for (int i = 0; i < 4; ++i) {
        MathPrim::Rayf ray;
        CameraDesc::ScreenPointToRay(ray, camera, axes, screen[i]);
        corners[i] = ray.origin + ray.vector;
    }
    for (Planef& p : out.planes) p = {{0.0f, 1.0f, 0.0f}, 0.0f};
    return out.FromPerspectiveCorners(camera.eye, corners, camera.near, camera.far);
}

Frustum& Frustum::FromPerspectiveCorners(const Vector3f& eye, const Vector3f corners[4], float /*zNear*/, float zFar)
{
    Vector3f d[4];
    for (int i = 0; i < 4; ++i) d[i] = (corners[i] - eye).Normalised();
    const Vector3f sum = d[0] + d[1] + d[2] + d[3];
    planes[0] = PlaneThrough(d[2].Cross(d[1]).Normalised(), eye); // right: edge P1-P2
    planes[1] = PlaneThrough(d[0].Cross(d[3]).Normalised(), eye); // left: edge P3-P0
    planes[2] = PlaneThrough(d[3].Cross(d[2]).Normalised(), eye); // bottom: edge P2-P3
    planes[3] = PlaneThrough(d[1].Cross(d[0]).Normalised(), eye); // top: edge P0-P1
    const Vector3f a = sum.Normalised();
    planes[4] = PlaneThrough(-a, eye + a * zFar);
    return *this;
}

Frustum& Frustum::FromParallelCorners(const Vector3f& eye, const Vector3f corners[4], float /*zNear*/, float zFar)
{
    const Vector3f* c = corners;
    const Vector3f n = (c[3] - c[0]).Normalised().Cross((c[1] - c[0]).Normalised()).Normalised();
    planes[2] = PlaneThrough((c[1] - c[0]).Normalised().Cross(n).Normalised(), c[0]); // top
    planes[0] = PlaneThrough((c[2] - c[1]).Normalised().Cross(n).Normalised(), c[1]); // right
    planes[3] = PlaneThrough((c[3] - c[2]).Normalised().Cross(n).Normalised(), c[2]); // bottom
    planes[1] = PlaneThrough((c[0] - c[3]).Normalised().Cross(n).Normalised(), c[3]); // left
    planes[4] = PlaneThrough(-n, eye + n * zFar);
    return *this;
}

bool Frustum::IntersectsAABB(const MathPrim::AABBf& box) const
{
    const Vector3f c = (box.max + box.min) * 0.5f;
    const Vector3f h = (box.max - box.min) * 0.5f;
    for (const Planef& p : planes) {
        const Vector3f& n = p.normal;
        const float r = Math::Abs(n.x * h.x) + Math::Abs(n.y * h.y) + Math::Abs(n.z * h.z);
        const float s = n.Dot(c) + p.d;
        if (-r > s) return false;
    }
    return true;
}

bool Frustum::IntersectsSphere5(const MathPrim::Spheref& sphere) const
{
    for (const Planef& p : planes) {
        const float b = p.SignedDistance(sphere.centre);
        if (Math::SignBit(sphere.radius + b) && !Math::SignBit(sphere.radius - b)) return false;
    }
    return true;
}

namespace {

// Four planes' worth of one float each, one plane a lane: every lane runs
// the scalar test's operations in the scalar test's order (IEEE single,
// no contraction), so each plane decides as the scalar test decides it.
using PlaneLanes = float __attribute__((vector_size(16)));
using PlaneMask = int32_t __attribute__((vector_size(16)));

// True when some lane's box lies wholly behind its plane: the sign bit of
// the signed distance of the support corner (the box corner farthest along
// the normal) is set.
bool AnyPlaneRejects(const MathPrim::Planef& p0, const MathPrim::Planef& p1, const MathPrim::Planef& p2,
                     const MathPrim::Planef& p3, const MathPrim::OBBf& box)
{
    const PlaneLanes nx = {p0.normal.x, p1.normal.x, p2.normal.x, p3.normal.x};
    const PlaneLanes ny = {p0.normal.y, p1.normal.y, p2.normal.y, p3.normal.y};
    const PlaneLanes nz = {p0.normal.z, p1.normal.z, p2.normal.z, p3.normal.z};
    const PlaneLanes d = {p0.d, p1.d, p2.d, p3.d};
    const Vector3f* a = box.axis;
    const auto support = [&](const Vector3f& axis, float extent) {
        const PlaneLanes along = nx * axis.x + ny * axis.y + nz * axis.z;
        const PlaneLanes plus = {extent, extent, extent, extent};
        const PlaneLanes minus = -plus;
        return along < 0.0f ? minus : plus;
    };
    const PlaneLanes s0 = support(a[0], box.extents.x);
    const PlaneLanes s1 = support(a[1], box.extents.y);
    const PlaneLanes s2 = support(a[2], box.extents.z);
    // (s0, s1, s2) transformed by the axes as rows, then moved to the centre.
    const PlaneLanes cx = box.centre.x + (s0 * a[0].x + s1 * a[1].x + s2 * a[2].x);
    const PlaneLanes cy = box.centre.y + (s0 * a[0].y + s1 * a[1].y + s2 * a[2].y);
    const PlaneLanes cz = box.centre.z + (s0 * a[0].z + s1 * a[1].z + s2 * a[2].z);
    const PlaneLanes distance = (nx * cx + ny * cy + nz * cz) + d;
    PlaneMask bits;
    static_assert(sizeof(bits) == sizeof(distance));
    std::memcpy(&bits, &distance, sizeof(bits));
    const PlaneMask negative = bits < 0;
    return (negative[0] | negative[1] | negative[2] | negative[3]) != 0;
}

} // namespace

bool Frustum::IntersectsOBB(const MathPrim::OBBf& box) const
{
    // A volume built from a degenerate camera has garbage in its first
    // plane; refuse to cull against it.
    const Vector3f& n0 = planes[0].normal;
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(n0[k])) return false;
        if (n0[k] > 1e7f) return false;
    }
    // Every plane is tested (none has a side effect, so stopping at the
    // first that rejects gives the same answer): the first four side by
    // side, the far plane in every lane of a second pass.
    return !AnyPlaneRejects(planes[0], planes[1], planes[2], planes[3], box) &&
           !AnyPlaneRejects(planes[4], planes[4], planes[4], planes[4], box);
}

bool Frustum::ContainsPoint(const Vector3f& point) const
{
    // Planef::IsInFront written out: a call per plane cost three times the
    // test itself.
    for (const Planef& p : planes)
        if (Math::SignBit(p.SignedDistance(point))) return false;
    return true;
}

ScreenRectFrustum::ScreenRectFrustum()
{
    for (Planef& p : m_frustum.planes) p = {{0.0f, 1.0f, 0.0f}, 0.0f};
}

bool ScreenRectFrustum::Update(const CameraDesc& camera, const MathPrim::Rect2f& rect)
{
    // Compared where they lie: a still camera copies nothing.
    unsigned char* const rectKey = m_key + sizeof(CameraDesc);
    if (m_built && std::memcmp(&camera, m_key, sizeof(CameraDesc)) == 0 &&
        std::memcmp(&rect, rectKey, sizeof(MathPrim::Rect2f)) == 0)
        return false;
    Frustum::FromScreenRect(m_frustum, camera, rect);
    std::memcpy(m_key, &camera, sizeof(CameraDesc));
    std::memcpy(rectKey, &rect, sizeof(MathPrim::Rect2f));
    m_built = true;
    return true;
}
