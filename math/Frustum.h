#pragma once
// A view volume of five planes with normals pointing inside: four sides
// and a far plane, no near plane. A point is inside when it is in front of
// all five (signed distance with a clear sign bit). Tests take the planes
// in index order and stop at the first that rejects.
//
// Plane order: perspective volumes 0 right, 1 left, 2 bottom, 3 top, 4 far;
// parallel volumes 0 right, 1 left, 2 top, 3 bottom, 4 far.
#include <cstddef>
#include <type_traits>

#include "math/CameraDesc.h"
#include "math/MathPrim.h"
#include "math/Vector3f.h"

class Frustum {
public:
    MathPrim::Planef planes[5];

    // The perspective volume seen through a screen rectangle (viewport
    // units), out to the camera's far distance.
    static Frustum& FromScreenRect(Frustum& out, const CameraDesc& camera, const MathPrim::Rect2f& rect);
    // Side planes through the eye and consecutive corners (top-left,
    // top-right, bottom-right, bottom-left as seen along the view); far
    // plane far units along the mean corner direction. zNear is unused.
    Frustum& FromPerspectiveCorners(const Math::Vector3f& eye, const Math::Vector3f corners[4], float zNear,
                                    float zFar);
    // Side planes through the edges of the corner rectangle, parallel to its
    // normal; far plane far units from the eye along that normal.
    Frustum& FromParallelCorners(const Math::Vector3f& eye, const Math::Vector3f corners[4], float zNear, float zFar);

    // False when the box lies wholly behind a plane (touching passes).
    bool IntersectsAABB(const MathPrim::AABBf& box) const;
    // False when the sphere lies wholly behind a plane (touching passes).
    bool IntersectsSphere5(const MathPrim::Spheref& sphere) const;
    // False when the box lies wholly behind a plane, and for a volume whose
    // first plane has a non-finite or implausibly large (> 1e7) normal.
    bool IntersectsOBB(const MathPrim::OBBf& box) const;
    bool ContainsPoint(const Math::Vector3f& p) const;
};

// The volume FromScreenRect builds, kept while the camera and the screen
// rectangle it came from stay the same bit for bit: a view whose camera
// stands still pays a comparison of their bytes a frame instead of four
// screen rays and five planes. The volume is a pure function of the two,
// so a kept one is the very volume a fresh build would give; any changed
// byte (a moved eye, a new field of view, another viewport or rectangle)
// builds it anew.
class ScreenRectFrustum {
public:
    // Every plane (0, 1, 0, 0) until the first Update.
    ScreenRectFrustum();

    // The volume of the camera through the rectangle (viewport units);
    // true when it had to be built, false when the last one was kept.
    bool Update(const CameraDesc& camera, const MathPrim::Rect2f& rect);
    const Frustum& Get() const { return m_frustum; }

private:
    static_assert(std::is_trivially_copyable_v<CameraDesc> && std::is_trivially_copyable_v<MathPrim::Rect2f>,
                  "the camera and rectangle are kept as their bytes");
    static constexpr size_t kKeySize = sizeof(CameraDesc) + sizeof(MathPrim::Rect2f);

    Frustum m_frustum;
    // The bytes of the camera, then of the rectangle, of the last build.
    unsigned char m_key[kKeySize] = {};
    bool m_built = false;
};
