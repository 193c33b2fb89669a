/*
 * Turns a camera, or separately set view values, into the matrices and rectangles the device draws
 * with. The setters only store values; Apply rebuilds the projection when one of them has marked
 * it out of date, then loads everything. Apply and Restore must be paired, and not nested on one
 * View, because each View has room for a single saved viewport. The suppression switch is shared
 * by all Views.
 */
#include "Cross/Vantix/Common/View.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "math/CameraDesc.h"

#include <cmath>
#include <cstring>

namespace vx {
namespace {

bool& SuppressFlag()
{
    static bool s_suppress = false;
    return s_suppress;
}

} // namespace

View::View() = default;

int32_t View::SetFromCamera(const CameraDesc& camera)
{
    m_view = Math::Matrix44f::FromMatrix43(camera.view);
    m_nearDistance = camera.near;
    m_farDistance = camera.far;
    m_fieldOfView = camera.fov;
    // Rectangles are ordered x0, x1, y0, y1, not corner by corner, so the defaults {0, 1, 0, 1}
    // span 0 to 1 on both axes.
    m_viewport[0] = camera.viewport.x0;
    m_viewport[1] = camera.viewport.x1;
    m_viewport[2] = camera.viewport.y0;
    m_viewport[3] = camera.viewport.y1;
    m_aspect = camera.aspect;
    m_projectionKind = kPerspective;
    m_dirty = true;
    return 1;
}

void View::SetViewMatrix(const float* matrix16)
{
    // No dirty mark is needed: Apply loads the view matrix on each call, and the projection does
    // not depend on it.
    std::memcpy(m_view.m, matrix16, sizeof m_view.m);
}

void View::GetViewMatrix(float* matrix16) const
{
    std::memcpy(matrix16, m_view.m, sizeof m_view.m);
}

void View::SetViewport(const float* rect)
{
    std::memcpy(m_viewport, rect, sizeof m_viewport);
}

void View::GetViewport(float* rect) const
{
    std::memcpy(rect, m_viewport, sizeof m_viewport);
}

void View::SetClipRect(const float* rect)
{
    std::memcpy(m_clipRect, rect, sizeof m_clipRect);
}

void View::GetClipRect(float* rect) const
{
    std::memcpy(rect, m_clipRect, sizeof m_clipRect);
}

void View::SetFieldOfView(float radians)
{
    m_fieldOfView = radians;
    m_dirty = true;
}

void View::SetAspect(float aspect)
{
    m_aspect = aspect;
    m_dirty = true;
}

int32_t View::SetProjectionKind(int32_t kind)
{
    m_projectionKind = kind;
    m_dirty = true;
    return kind;
}

void View::SetNearFar(float nearDistance, float farDistance)
{
    if (nearDistance == m_nearDistance && farDistance == m_farDistance) return;
    m_nearDistance = nearDistance;
    m_farDistance = farDistance;
    m_dirty = true;
}

void View::GetNearFar(float* nearDistance, float* farDistance) const
{
    *nearDistance = m_nearDistance;
    *farDistance = m_farDistance;
}

void View::SuppressProjection(bool suppress)
{
    SuppressFlag() = suppress;
}

bool View::IsProjectionSuppressed()
{
    return SuppressFlag();
}

void View::Apply()
{
    vxPushMatrix(MATRIX_PROJECTION);
    vxPushMatrix(MATRIX_MODELVIEW);
    vxGetViewport(m_savedViewport);
    if (m_dirty) {
        // Starting afresh clears the perspective terms of an earlier build, so any other kind gets
        // the default matrix.
        m_projection = Math::Matrix44f{};
        if (m_projectionKind == kPerspective) {
            // Maps view depth z to (z - near) / z: no far plane.
            const float t = std::tan(m_fieldOfView / 2.0f);
            // With the default field of view t is 1, so aspect 0.75 gives x scale 1 and y scale
            // 1.333. With near 1, depth 1 maps to 0 and depth 2 to 0.5.
            float(&p)[4][4] = m_projection.m;
            p[0][0] = 1.0f / t;
            p[1][1] = 1.0f / (t * m_aspect);
            p[2][2] = 1.0f;
            p[2][3] = 1.0f;
            p[3][2] = -m_nearDistance;
            p[3][3] = 0.0f;
        }
        m_dirty = false;
    }
    vxSetViewport(m_viewport);
    vxSetClipRect(m_clipRect);
    // Only the load is skipped. The push above has still happened, so the pop in Restore stays
    // balanced.
    if (!SuppressFlag()) vxLoadMatrix(MATRIX_PROJECTION, &m_projection.m[0][0]);
    vxLoadMatrix(MATRIX_MODELVIEW, &m_view.m[0][0]);
}

void View::Restore()
{
    vxSetViewport(m_savedViewport);
    vxPopMatrix(MATRIX_PROJECTION);
    vxPopMatrix(MATRIX_MODELVIEW);
}

} // namespace vx
