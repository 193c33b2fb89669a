#pragma once
// A camera on the device: view matrix, viewport and clip rectangle, and a
// projection from field of view, aspect and near distance (no far plane).
// Bracket the drawing of one view with Apply and Restore; the device's two
// matrix stacks and its viewport come back as they were. Restore does not
// put back the clip rectangle: the next Apply (or the caller) sets it.
// A plain value owned by its user; it holds no device resources.
#include "math/Matrix44f.h"

#include <cstdint>

struct CameraDesc;

namespace vx {

class View {
public:
    static constexpr int32_t kPerspective = 1;

    View();

    // View frame, near and far, field of view, viewport and aspect from the
    // camera; perspective projection. Returns 1.
    int32_t SetFromCamera(const CameraDesc& camera);

    void SetViewMatrix(const float* matrix16);
    void GetViewMatrix(float* matrix16) const;
    void SetViewport(const float* rect);
    void GetViewport(float* rect) const;
    void SetClipRect(const float* rect);
    void GetClipRect(float* rect) const;
    void SetFieldOfView(float radians);
    float GetFieldOfView() const { return m_fieldOfView; }
    // Height divided by width.
    void SetAspect(float aspect);
    float GetAspect() const { return m_aspect; }
    // 1 perspective; anything else the identity.
    int32_t SetProjectionKind(int32_t kind);
    int32_t GetProjectionKind() const { return m_projectionKind; }
    // Nothing happens when both equal the current values.
    void SetNearFar(float nearDistance, float farDistance);
    void GetNearFar(float* nearDistance, float* farDistance) const;
    const Math::Matrix44f& GetProjection() const { return m_projection; }
    bool IsDirty() const { return m_dirty; }

    // While set, Apply leaves the projection stack's top alone (the
    // composite screenshot draws with its own projection). Program-wide.
    static void SuppressProjection(bool suppress);
    static bool IsProjectionSuppressed();

    void Apply();
    void Restore();

private:
    Math::Matrix44f m_view;
    float m_viewport[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float m_clipRect[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float m_savedViewport[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    int32_t m_projectionKind = 0;
    Math::Matrix44f m_projection;
    float m_fieldOfView = 1.5707964f;
    float m_aspect = 0.75f;
    float m_nearDistance = 1.0f;
    float m_farDistance = 100.0f; // kept; the projection has no far plane
    bool m_dirty = true;
};

} // namespace vx
