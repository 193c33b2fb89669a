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
#include "Simulation/CameraOrbit.h"

namespace ra {

class CameraInputTarget final : public CameraManager::CameraInput {
public:
    static constexpr int32_t kPriority = 200;

    CameraInputTarget(Dictionary::Key id, const char* attributePath);

    void SetTarget(const Math::Vector3f& point) { m_state.goalTarget = point; }
    const Math::Vector3f& GetTarget() const { return m_state.goalTarget; }
    void SetOrbit(float radians) { m_state.goalOrbit = radians; }
    void AddOrbit(float amount);
    void SetDeclination(float radians);
    void AddDeclination(float amount);
    void SetDistance(float value);
    void Zoom(float amount);
    void WheelZoom(float amount);
    float GetOrbit() const { return m_state.goalOrbit; }
    float GetDeclination() const { return m_state.goalDecl; }
    float GetDistance() const { return m_state.goalDist; }
    // Lets the camera look up from below the horizon (DeclMin -90).
    void AllowFullDeclination();

    const CameraAttributes& GetAttributes() const { return m_attributes; }

    void Update(float dt) override;
    void Snap() override;
    void UpdateView() override;

private:
    float Attr(int32_t id) const { return m_attributes.Get(id); }

    CameraOrbitState m_state;
    CameraAttributes m_attributes;
};

} // namespace ra
