/*
 * Keeps a camera's derived values in step with its view, field of view and viewport, and maps
 * between world points and screen points. The setters recompute what depends on their input, so
 * projection and rays read the stored tangent and aspect. ProjectPoint goes through the view
 * matrix, while rays start at the stored eye and follow the normalised axes.
 */
#include "math/CameraDesc.h"

#include "Engine/Plat/Window.h"
#include "math/MathFunc.h"

using Math::Vector2f;
using Math::Vector3f;

namespace {

float ChooseWindowAspect()
{
    const float ar = Plat::Window::GetAspectRatio();
    // A window wider than 4:3 keeps its own ratio; 4:3 and narrower ones use
    // 0.75. A ratio that is not a positive finite number (no usable window
    // size) would make every projection divide by zero: treat it as 4:3.
    if (!(ar > 0.0f) || !std::isfinite(ar)) return 0.75f;
    // The ratio is height over width, so its inverse is what is compared with 4:3: 1920 x 1080
    // gives 0.5625 and keeps it, 1280 x 1024 inverts to 1.25 and gets 0.75.
    return 1.0f / ar > 1.3333334f ? ar : 0.75f;
}

} // namespace

float ScaleByRectAspect(const MathPrim::Rect2f& rect, float value)
{
    return value * (rect.y1 - rect.y0) / (rect.x1 - rect.x0);
}

// The initialisers run in declaration order: fov must stay declared before tanHalfFov, which is
// computed from it.
CameraDesc::CameraDesc()
    : fov(45.0f * Math::kRadiansPerDegree), tanHalfFov(Math::Tan(fov * 0.5f)), windowAspect(ChooseWindowAspect())
{
    aspect = ScaleByRectAspect(viewport, windowAspect);
}

void CameraDesc::SetViewMatrix(const Math::Matrix43f& v)
{
    view = v;
    const Vector3f t = view.GetTranslation();
    // Using the transposed rotation as its inverse holds only while the view's rows are
    // orthonormal; a scaled view would give a wrong eye.
    for (int j = 0; j < 3; ++j) eye[j] = -view.Row(j).Dot(t);
    forward = {view.m[0][2], view.m[1][2], view.m[2][2]};
    up = {view.m[0][1], view.m[1][1], view.m[2][1]};
}

void CameraDesc::SetFov(float fovRadians)
{
    fov = fovRadians;
    tanHalfFov = Math::Tan(fov * 0.5f);
}

void CameraDesc::SetViewport(const MathPrim::Rect2f& rect)
{
    viewport = rect;
    aspect = ScaleByRectAspect(viewport, windowAspect);
}

Vector3f& CameraDesc::ProjectPoint(Vector3f& out, const CameraDesc& camera, const Vector3f& point)
{
    Vector3f v = point;
    v.TransformPoint(camera.view);
    const float depth = (v.z - camera.near) * (1.0f / (camera.far - camera.near));
    const float w = v.z >= camera.near ? 1.0f / v.z : 1.0f / camera.near;
    const float x = (v.x / camera.tanHalfFov) * w;
    const float y = (v.y / (camera.tanHalfFov * camera.aspect)) * w;
    out = {x, y, depth};
    return out;
}

CameraDesc::RayAxes CameraDesc::GetRayAxes(const CameraDesc& camera)
{
    RayAxes axes;
    axes.forward = camera.forward.Normalised();
    axes.up = camera.up.Normalised();
    axes.right = axes.up.Cross(axes.forward);
    return axes;
}

MathPrim::Rayf& CameraDesc::ScreenPointToRay(MathPrim::Rayf& out, const CameraDesc& camera, const Vector2f& point)
{
    return ScreenPointToRay(out, camera, GetRayAxes(camera), point);
}

MathPrim::Rayf& CameraDesc::ScreenPointToRay(MathPrim::Rayf& out, const CameraDesc& camera, const RayAxes& axes,
                                             const Vector2f& point)
{
    const Vector3f& f = axes.forward;
    const Vector3f& u = axes.up;
    const MathPrim::Rect2f& vp = camera.viewport;
    const float sx = ((point.x - vp.x0) / (vp.x1 - vp.x0)) * 2.0f - 1.0f;
    // Screen y grows downward and view y upward, hence the minus. With a viewport of 0 to 1 both
    // ways, point (0.5, 0) gives sx = 0 and sy = 1, the middle of the top edge.
    const float sy = -(((point.y - vp.y0) / (vp.y1 - vp.y0)) * 2.0f - 1.0f);
    const Vector3f d = f + axes.right * (camera.tanHalfFov * sx) + u * ((camera.tanHalfFov * camera.aspect) * sy);
    out.origin = camera.eye;
    out.vector = d.Normalised();
    return out;
}
