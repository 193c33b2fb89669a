#pragma once
// What the two orbit cameras (the game camera and the front end's target
// camera) share: the four smoothed values that place a camera looking at a
// point (the point, the orbit about the vertical, the declination and the
// distance, each a current value, a goal and a slide velocity), their
// frame's slides with the rates of a camera attribute set, and the view
// they give. Angles in radians.
#include "Simulation/CameraAttributes.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

namespace ra {

struct CameraOrbitState {
    Math::Vector3f target{0.0f, 0.0f, 0.0f};
    Math::Vector3f goalTarget{0.0f, 0.0f, 0.0f};
    float targetVelocity = 0.0f;
    float orbit = 0.0f;
    float goalOrbit = 0.0f;
    float orbitVelocity = 0.0f;
    float decl = 0.0f;
    float goalDecl = 0.0f;
    float declVelocity = 0.0f;
    float dist = 10.0f;
    float goalDist = 10.0f;
    float distVelocity = 0.0f;

    // One frame: the point (SlideTarget*, its rate times targetRateScale),
    // the distance (SlideDist*, then clamped to [DistMin, DistMax]), the
    // orbit (SlideOrbit*) and the declination (SlideDecl*), in this order.
    void Slide(const CameraAttributes& attributes, float dt, float targetRateScale);
    // Every current value takes its goal; the velocities return to 0.
    void SnapToGoals();
    // The view of the current values.
    Math::Matrix43f CurrentView() const;
};

// The limits and mouse steps both cameras apply to their goals: the
// declination clamped to [DeclMin, DeclMax] (degrees in the file; a file
// that sets DeclMin above DeclMax makes DeclMin both), the distance the
// mouse zoom (DistRateMouse) and the wheel (DistRateWheelZoomOut for an
// amount above 0, else ...In) ask for.
float ClampDeclination(const CameraAttributes& attributes, float radians);
float MouseZoomDistance(const CameraAttributes& attributes, float distance, float amount);
float WheelZoomDistance(const CameraAttributes& attributes, float distance, float amount);

// The view of an orbit camera: translation by -look-at point, rotations by
// orbit about y and -declination about x, then the distance added to the
// translation's z (the eye backs away along the view axis).
Math::Matrix43f MakeOrbitView(const Math::Vector3f& target, float orbit, float declination, float distance);

} // namespace ra
