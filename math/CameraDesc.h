#pragma once
// The camera record every 3D view fills and reads: view transform, derived
// eye and axes, near/far, horizontal field of view, viewport and aspect.
// The view frame has x right, y up and z forward (away from the eye).
#include "math/MathPrim.h"
#include "math/Matrix43f.h"
#include "math/Vector2f.h"
#include "math/Vector3f.h"

struct CameraDesc {
    Math::Matrix43f view;                     // world to view: rotation rows, then translation
    Math::Vector3f eye{0.0f, 0.0f, 0.0f};     // world position, derived from view
    Math::Vector3f forward{0.0f, 0.0f, 1.0f}; // world direction of view +z (column 2 of the rotation)
    Math::Vector3f up{0.0f, 1.0f, 0.0f};      // world direction of view +y (column 1)
    float near = 0.1f;
    float far = 1000.0f;
    float fov;                                         // horizontal field of view, radians
    float tanHalfFov;                                  // tan(fov * 0.5)
    MathPrim::Rect2f viewport{0.0f, 1.0f, 0.0f, 1.0f}; // in the units screen points come in
    float aspect;                                      // windowAspect * viewport height / viewport width
    float windowAspect;                                // window height / width as chosen at construction

    // The default camera: identity view, fov 45 degrees, viewport (0, 1, 0,
    // 1). The window aspect is the platform's (height over width) when the
    // window is wider than 4:3, else 0.75; a window that reports no usable
    // ratio (zero or negative size) is taken as 4:3.
    CameraDesc();

    // Stores view and derives eye = -(t R^T), forward and up (copied from
    // the rotation's columns, not normalised).
    void SetViewMatrix(const Math::Matrix43f& v);
    // Keeps tanHalfFov in step.
    void SetFov(float fovRadians);
    // Keeps aspect in step: windowAspect scaled by the viewport's shape.
    void SetViewport(const MathPrim::Rect2f& rect);

    const Math::Vector3f& GetPosition() const { return eye; }
    const Math::Vector3f& GetForward() const { return forward; }
    const Math::Vector3f& GetUp() const { return up; }

    // Normalised screen x, y (-1..+1 at the view's edges, y +1 at the top)
    // and depth (0 at near, 1 at far, unclamped). A point nearer than near,
    // or behind the eye, is divided by near instead and keeps its signs.
    static Math::Vector3f& ProjectPoint(Math::Vector3f& out, const CameraDesc& camera, const Math::Vector3f& point);
    // The ray from the eye through a screen point given in viewport units
    // (top edge y0, left edge x0); unit vector.
    static MathPrim::Rayf& ScreenPointToRay(MathPrim::Rayf& out, const CameraDesc& camera, const Math::Vector2f& point);

    // The axes screen rays are cast along: forward and up normalised, and
    // right = up x forward. Worked out once for several rays of one camera
    // (a view volume's four corners, every frame).
    struct RayAxes {
        Math::Vector3f forward;
        Math::Vector3f up;
        Math::Vector3f right;
    };
    static RayAxes GetRayAxes(const CameraDesc& camera);
    // The same ray, bit for bit, with the camera's axes given.
    static MathPrim::Rayf& ScreenPointToRay(MathPrim::Rayf& out, const CameraDesc& camera, const RayAxes& axes,
                                            const Math::Vector2f& point);
};

// value * (y1 - y0) / (x1 - x0).
float ScaleByRectAspect(const MathPrim::Rect2f& rect, float value);
