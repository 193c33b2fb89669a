#pragma once
// The orbit camera of the front end's 3D scenes: it looks at a point from a
// distance, an orbit angle about the vertical and a declination, each of
// which glides towards a goal (CameraSlide.h) with the rates of its camera
// attribute file (the 24-row target table, CameraAttributes.h). Setters
// change goals; Update slides and rebuilds the view; Snap jumps.
//
// An absolute input (active from creation) under the key its creator
// gives. Limits: the declination goal is clamped to [DeclMin, DeclMax]
// (degrees in the file), the distance goal to [DistMin, DistMax]; orbit is
// free. At construction the file is loaded (an empty path keeps the
// defaults) and the pairs DistMax >= DistMin + 1 and ClipFar >= ClipNear + 1
// are required. Main thread only.
#include "Simulation/CameraAttributes.h"
#include "Simulation/CameraManager.h"

namespace ra {

class CameraInputTarget final : public CameraManager::CameraInput {
public:
    static constexpr int32_t kPriority = 200;

    CameraInputTarget(Dictionary::Key id, const char* attributePath);

    void SetTarget(const Math::Vector3f& point) { m_goalTarget = point; }
    const Math::Vector3f& GetTarget() const { return m_goalTarget; }
    void SetOrbit(float radians) { m_goalOrbit = radians; }
    void AddOrbit(float amount);
    void SetDeclination(float radians);
    void AddDeclination(float amount);
    void SetDistance(float value);
    void Zoom(float amount);
    void WheelZoom(float amount);
    float GetOrbit() const { return m_goalOrbit; }
    float GetDeclination() const { return m_goalDecl; }
    float GetDistance() const { return m_goalDist; }
    // Lets the camera look up from below the horizon (DeclMin -90).
    void AllowFullDeclination();

    const CameraAttributes& GetAttributes() const { return m_attributes; }

    void Update(float dt) override;
    void Snap() override;
    void UpdateView() override;

private:
    float Attr(int32_t id) const { return m_attributes.Get(id); }

    Math::Vector3f m_target{0.0f, 0.0f, 0.0f};
    Math::Vector3f m_goalTarget{0.0f, 0.0f, 0.0f};
    float m_targetVelocity = 0.0f;
    float m_orbit = 0.0f;
    float m_goalOrbit = 0.0f;
    float m_orbitVelocity = 0.0f;
    float m_decl = 0.0f;
    float m_goalDecl = 0.0f;
    float m_declVelocity = 0.0f;
    float m_dist = 10.0f;
    float m_goalDist = 10.0f;
    float m_distVelocity = 0.0f;
    CameraAttributes m_attributes;
};

// The view of an orbit camera: translation by -look-at point, rotations by
// orbit about y and -declination about x, then the distance added to the
// translation's z (the eye backs away along the view axis).
Math::Matrix43f MakeOrbitView(const Math::Vector3f& target, float orbit, float declination, float distance);

} // namespace ra
