/*
 * Places a camera that looks at a point, from four values that glide to their goals. Slide brings
 * the current values nearer once a frame, and CurrentView builds the matrix from those alone. The
 * helpers work out limited or zoomed values for the goals, which nothing here changes.
 */
#include "Simulation/CameraOrbit.h"

#include "Simulation/CameraSlide.h"

#include "math/MathFunc.h"

#include <algorithm>

namespace ra {

Math::Matrix43f MakeOrbitView(const Math::Vector3f& target, float orbit, float declination, float distance)
{
    // The look-at point moves to the origin first, so both rotations leave it there and it ends at
    // (0, 0, distance).
    Math::Matrix43f view = Math::Matrix43f::MakeTranslation(-target);
    view.PostRotateY(orbit);
    view.PostRotateX(-declination);
    Math::Vector3f t = view.GetTranslation();
    t.z += distance;
    view.SetTranslation(t);
    return view;
}

float ClampDeclination(const CameraAttributes& a, float radians)
{
    const float lo = a.Get(CamAttr_DeclMin);
    const float hi = std::max(lo, a.Get(CamAttr_DeclMax));
    return std::clamp(radians, lo * Math::kRadiansPerDegree, hi * Math::kRadiansPerDegree);
}

float MouseZoomDistance(const CameraAttributes& a, float distance, float amount)
{
    return (a.Get(CamAttr_DistRateMouse) * amount + 1.0f) * distance;
}

float WheelZoomDistance(const CameraAttributes& a, float distance, float amount)
{
    return distance * (amount > 0.0f ? a.Get(CamAttr_DistRateWheelZoomOut) : a.Get(CamAttr_DistRateWheelZoomIn));
}

void CameraOrbitState::Slide(const CameraAttributes& a, float dt, float targetRateScale)
{
    SlidePoint(target, goalTarget, targetVelocity, a.Get(CamAttr_SlideTargetRate) * targetRateScale * dt,
               a.Get(CamAttr_SlideTargetBase), a.Get(CamAttr_SlideTargetThreshold));
    SlideValue(dist, goalDist, distVelocity, a.Get(CamAttr_SlideDistRate) * dt, a.Get(CamAttr_SlideDistBase),
               a.Get(CamAttr_SlideDistThreshold));
    // Only the current distance is clamped: a goal beyond DistMax stays as it is while the camera
    // stops at the limit.
    dist = std::clamp(dist, a.Get(CamAttr_DistMin), a.Get(CamAttr_DistMax));
    // No wrap at a full turn: going from 0.1 to 6.2 travels 6.1 radians.
    SlideValue(orbit, goalOrbit, orbitVelocity, a.Get(CamAttr_SlideOrbitRate) * dt, a.Get(CamAttr_SlideOrbitBase),
               a.Get(CamAttr_SlideOrbitThreshold));
    SlideValue(decl, goalDecl, declVelocity, a.Get(CamAttr_SlideDeclRate) * dt, a.Get(CamAttr_SlideDeclBase),
               a.Get(CamAttr_SlideDeclThreshold));
}

void CameraOrbitState::SnapToGoals()
{
    target = goalTarget;
    orbit = goalOrbit;
    decl = goalDecl;
    dist = goalDist;
    // Otherwise a goal set next would start with the old slide's speed.
    targetVelocity = orbitVelocity = declVelocity = distVelocity = 0.0f;
}

Math::Matrix43f CameraOrbitState::CurrentView() const
{
    return MakeOrbitView(target, orbit, decl, dist);
}

} // namespace ra
