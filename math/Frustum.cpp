#include "math/Frustum.h"

#include "math/CameraDesc.h"
#include "math/MathFunc.h"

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

bool Frustum::IntersectsOBB(const MathPrim::OBBf& box) const
{
    // A volume built from a degenerate camera has garbage in its first
    // plane; refuse to cull against it.
    const Vector3f& n0 = planes[0].normal;
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(n0[k])) return false;
        if (n0[k] > 1e7f) return false;
    }
    const Vector3f* a = box.axis;
    for (const Planef& p : planes) {
        // The support corner: the box corner farthest along the normal.
        const float s0 = p.normal.Dot(a[0]) < 0.0f ? -box.extents.x : box.extents.x;
        const float s1 = p.normal.Dot(a[1]) < 0.0f ? -box.extents.y : box.extents.y;
        const float s2 = p.normal.Dot(a[2]) < 0.0f ? -box.extents.z : box.extents.z;
        // (s0, s1, s2) transformed by the axes as rows, then moved to the centre.
        const Vector3f corner(box.centre.x + (s0 * a[0].x + s1 * a[1].x + s2 * a[2].x),
                              box.centre.y + (s0 * a[0].y + s1 * a[1].y + s2 * a[2].y),
                              box.centre.z + (s0 * a[0].z + s1 * a[1].z + s2 * a[2].z));
        if (Math::SignBit(p.SignedDistance(corner))) return false;
    }
    return true;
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
