#pragma once
// A vehicle's suspended visual body. The simulation moves the vehicle's
// entity; its entity animator hands the entity transform and the frame time
// to Update every frame and draws the model with GetBodyTransform, the two
// tread bones with the tread transforms, and runs the tread animations at
// the tread speeds. Nothing computed here reaches the simulation.
//
// Under the body a row of spring-damper wheels on each side feels the
// terrain through one shared ray cast; a plane spring keeps the body centred
// over the entity, a face-forward spring keeps it heading with the entity,
// and an acceleration simulator tilts it against the entity's own
// acceleration and against recoil and impacts (Actuator.h). The body lives
// in the entity's yaw frame: the entity's ground position at height 0 and
// its heading only.
//
// Stepping: a fixed 30 Hz fourth-order step; frames shorter than a step only
// accumulate time and keep the last transforms, long frames run several
// steps. After stepping, a body that is no longer finite (a blown-up
// integration) is put back to rest under the entity, so the model is never
// drawn at a NaN transform.
//
// What the entity animator calls: the constructor (blueprint attributes,
// the world's terrain), SetLeftTreadBone / SetRightTreadBone, Update each
// frame with a positive frame time, Resync when physics is switched back on
// and after the off-screen catch-up, SetFloatHeight, ApplyRecoil and
// ApplyImpact from animation events. Main thread only; vehicles are
// stepped one after another.
#include "math/Matrix43f.h"
#include "math/Vector3f.h"
#include "simvis/VisualRigidBody.h"

#include <cstdint>
#include <memory>
#include <vector>

class AccelerationSimulator;
class Actuator;
class DebugRenderProxy;
class SimTerrain;
class Wheel;

// The thirteen blueprint values ("vehicle_width" ... "vehicle_float_on_water")
// with the animator's defaults; the constructor clamps them.
struct VehicleParams {
    float width = 1.0f;
    float length = 1.0f;
    int32_t wheelsPerSide = 2;
    float springConstant = 0.5f;
    float damperConstant = 0.5f;
    float wheelTravel = 0.5f;
    float accelerationFactor = 1.0f;
    float gravity = 1.0f;
    float maxAngle = 45.0f; // maximum tilt, degrees
    float heightOffset = 0.0f;
    bool debugRender = false;
    float renderOffset = 0.0f;
    bool floatOnWater = false;
};

class VehiclePhysics final : public ODEDerivative {
public:
    using Settings = VehicleParams;

    // The fixed step, 1/30 s in float.
    static constexpr float kStep = 0.033333335f;

    // The terrain is not owned and may be null (then every wheel is off the
    // ground); it must outlive this object or be replaced with SetTerrain.
    VehiclePhysics(const VehicleParams& params, const SimTerrain* terrain);
    ~VehiclePhysics() override;
    VehiclePhysics(const VehiclePhysics&) = delete;
    VehiclePhysics& operator=(const VehiclePhysics&) = delete;

    // The parameters as given, before clamping.
    const VehicleParams& GetSettings() const { return m_params; }
    void SetTerrain(const SimTerrain* terrain);

    // One frame: with physics disabled the body transform becomes the
    // entity transform and nothing else changes. A frame that does not
    // complete a step keeps the last transforms (the entity transform
    // before the first step).
    void Update(const Math::Matrix43f& entity, float dt);
    // Puts the body back to rest under the entity's height; orientation and
    // velocities stay. Clears recoil, impact and the unstepped time.
    void Resync(const Math::Matrix43f& entity);
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    // The model's tread bones (their own transforms) and indices, -1 none.
    void SetLeftTreadBone(const Math::Matrix43f& bone, int32_t index);
    void SetRightTreadBone(const Math::Matrix43f& bone, int32_t index);
    int32_t GetLeftTreadBone() const { return m_treadBoneIndex[0]; }
    int32_t GetRightTreadBone() const { return m_treadBoneIndex[1]; }

    const Math::Matrix43f& GetBodyTransform() const { return m_bodyTransform; }
    const Math::Matrix43f& GetLeftTreadTransform() const { return m_treadTransform[0]; }
    const Math::Matrix43f& GetRightTreadTransform() const { return m_treadTransform[1]; }
    // Metres per second along the heading; negative backwards.
    float GetLeftTreadSpeed() const { return m_treadSpeed[0]; }
    float GetRightTreadSpeed() const { return m_treadSpeed[1]; }

    // Where the debug drawing goes when the blueprint asks for it (the
    // program's debug-render proxy; not owned, may be null: nothing drawn).
    void SetDebugRenderProxy(DebugRenderProxy* proxy) { m_debugProxy = proxy; }

    // The entity's float height from its ground dynamics; used by Resync.
    void SetFloatHeight(float height) { m_floatHeight = height; }
    float GetFloatHeight() const { return m_floatHeight; }

    // Both in the vehicle's model frame; the point does not change the
    // result. Their torques last for the next integration step only.
    void ApplyRecoil(const Math::Vector3f& point, const Math::Vector3f& direction, float strength);
    void ApplyImpact(const Math::Vector3f& direction);

    // The integrator's derivative: loads the state into the body, applies
    // every actuator in order, then gravity, and writes the derivative.
    void Evaluate(float time, const float* state, float* out) override;

    // Read access for tests and debug views.
    const RigidBody& GetBody() const { return *m_body; }
    RigidBody& GetBody() { return *m_body; }
    size_t GetWheelCount() const { return m_leftWheels.size() + m_rightWheels.size(); }
    const std::vector<std::shared_ptr<Wheel>>& GetLeftWheels() const { return m_leftWheels; }
    const std::vector<std::shared_ptr<Wheel>>& GetRightWheels() const { return m_rightWheels; }
    float GetSag() const { return m_sag; }
    float GetTravel() const { return m_travel; }
    float GetCosMaxTilt() const { return m_cosMaxTilt; }
    bool GetFloatOnWater() const { return m_rayCast->GetFloatOnWater(); }

private:
    // Builds the body, gravity and actuators from the clamped values (the
    // ray cast exists already).
    void Setup(float mass, int32_t wheelsPerSide, float stiffness, float damping, float accelerationFactor,
               float gravity);
    std::shared_ptr<Wheel> AddWheel(const Math::Vector3f& offset, float k, float d);
    // The entity's world acceleration over the covered time; sets the tread
    // speeds.
    Math::Vector3f TrackMotion(const Math::Matrix43f& entity, float covered);
    void Constrain();
    void ComputeRenderTransforms(const Math::Matrix43f& yawFrame);
    // Each wheel's mount, its reach down and a cross at both ends, and the
    // body's box, in the global frame display.
    void DebugDraw(const Math::Matrix43f& yawFrame, DebugRenderProxy& proxy) const;
    // A body that is no longer finite starts again at rest under the entity.
    void RecoverIfNotFinite(const Math::Matrix43f& entity);

    VehicleParams m_params;
    bool m_enabled = true;
    std::shared_ptr<RigidBody> m_body;
    std::shared_ptr<Gravity> m_gravity;
    std::vector<std::shared_ptr<Actuator>> m_actuators;
    std::shared_ptr<AccelerationSimulator> m_accelerationSimulator;
    std::vector<std::shared_ptr<Wheel>> m_leftWheels;
    std::vector<std::shared_ptr<Wheel>> m_rightWheels;
    std::shared_ptr<TerrainRayCast> m_rayCast;
    RK4Integrator m_integrator;
    std::vector<float> m_state;
    std::vector<float> m_stepResult;

    Math::Matrix43f m_bodyTransform;
    Math::Matrix43f m_treadTransform[2];
    Math::Matrix43f m_restOffset;
    Math::Matrix43f m_treadBone[2];
    int32_t m_treadBoneIndex[2] = {-1, -1};

    float m_timeAccumulator = 0.0f;
    float m_width = 0.0f;
    float m_length = 0.0f;
    float m_mass = 0.0f;
    float m_sag = 0.0f;
    float m_travel = 0.0f;
    bool m_hasPrevious = false;
    Math::Vector3f m_previousPosition;
    Math::Vector3f m_previousVelocity;
    float m_previousHeading[2] = {0.0f, 0.0f};
    float m_cosMaxTilt = 0.0f;
    float m_cosMaxYaw = 0.0f;
    float m_heightOffset = 0.0f;
    float m_renderOffset = 0.0f;
    float m_treadSpeed[2] = {0.0f, 0.0f};
    bool m_debugRender = false;
    DebugRenderProxy* m_debugProxy = nullptr;
    float m_floatHeight = 0.0f;
    bool m_resynchronised = false;
    bool m_stepped = false; // the body transform has been computed once
};
