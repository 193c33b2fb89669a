#pragma once
// The force elements that move a vehicle's visual rigid body
// (VisualRigidBody.h), and the anchors they act through. VehiclePhysics
// creates them all in its set-up and calls every actuator once per
// derivative evaluation, before gravity.
//
// Anchors are points attached to the body (RigidBodyAnchor, at a body-space
// offset o, r = o R in world axes) or fixed in the world (WorldAnchor, which
// ignores forces). A body anchor adds the torque of a force F as F x r and
// reports its velocity as v + r x w: the sign arrangement that the body's
// derivative expects.
//
// Ownership: anchors, actuators, the body and the ray cast are shared
// (std::shared_ptr); a body anchor shares the body with the vehicle, an
// actuator shares its anchors and ray cast. Main thread only.
#include "math/Matrix33f.h"
#include "math/Vector3f.h"

#include <memory>

class RayCastBase;
class RigidBody;

class Anchor {
public:
    virtual ~Anchor() = default;
    // A force in world axes applied at the anchor.
    virtual void ApplyForce(const Math::Vector3f& force) = 0;
    virtual void ApplyTorque(const Math::Vector3f& torque) = 0;
    // The references stay valid until the next call on the same anchor.
    virtual const Math::Vector3f& GetPosition() = 0;
    virtual const Math::Matrix33f& GetOrientation() = 0;
    virtual const Math::Vector3f& GetVelocity() = 0;
    virtual const Math::Vector3f& GetAngularVelocity() = 0;
};

class RigidBodyAnchor final : public Anchor {
public:
    RigidBodyAnchor(std::shared_ptr<RigidBody> body, const Math::Vector3f& offset)
        : m_body(std::move(body)), m_offset(offset)
    {}
    void ApplyForce(const Math::Vector3f& force) override;
    void ApplyTorque(const Math::Vector3f& torque) override;
    const Math::Vector3f& GetPosition() override;
    const Math::Matrix33f& GetOrientation() override;
    const Math::Vector3f& GetVelocity() override;
    const Math::Vector3f& GetAngularVelocity() override;
    const Math::Vector3f& GetOffset() const { return m_offset; }

private:
    Math::Vector3f WorldOffset() const;

    std::shared_ptr<RigidBody> m_body;
    Math::Vector3f m_offset;
    Math::Vector3f m_position; // results of the last GetPosition / GetVelocity
    Math::Vector3f m_velocity;
};

class WorldAnchor final : public Anchor {
public:
    explicit WorldAnchor(const Math::Vector3f& point) : m_point(point) {}
    void ApplyForce(const Math::Vector3f&) override {}
    void ApplyTorque(const Math::Vector3f&) override {}
    const Math::Vector3f& GetPosition() override { return m_point; }
    const Math::Matrix33f& GetOrientation() override { return Math::Matrix33f::Identity(); }
    const Math::Vector3f& GetVelocity() override { return Math::Vector3f::Zero(); }
    const Math::Vector3f& GetAngularVelocity() override { return Math::Vector3f::Zero(); }

private:
    Math::Vector3f m_point;
};

class Actuator {
public:
    virtual ~Actuator() = default;
    // Adds the actuator's forces and torques for the body's current state.
    virtual void Apply() = 0;
};

// A spring-damper wheel under a body anchor: it pushes up in proportion to
// its compression and damps the mount point's vertical velocity while it
// presses on the ground; in the air (or over a point outside the world,
// whose height is the largest float) it adds nothing.
class Wheel final : public Actuator {
public:
    Wheel(std::shared_ptr<RayCastBase> rayCast, std::shared_ptr<Anchor> anchor, float travel, float springConstant,
          float damperConstant)
        : m_rayCast(std::move(rayCast)), m_anchor(std::move(anchor)), m_travel(travel), m_k(springConstant),
          m_d(damperConstant)
    {}
    void Apply() override;
    std::shared_ptr<Anchor> GetAnchor() const { return m_anchor; }
    // Height of the anchor above the ground minus the travel: negative
    // while the wheel presses on the ground.
    float GetCompression() const;
    // The compression clamped to [-travel, 0].
    float GetClampedCompression() const;

private:
    std::shared_ptr<RayCastBase> m_rayCast;
    std::shared_ptr<Anchor> m_anchor;
    float m_travel;
    float m_k;
    float m_d;
};

// Pulls the body anchor back onto the world anchor within the plane of
// normal n (the part of the offset along n is left free).
class PlaneSpring final : public Actuator {
public:
    PlaneSpring(std::shared_ptr<Anchor> bodyAnchor, std::shared_ptr<Anchor> worldAnchor, const Math::Vector3f& normal,
                float stiffness)
        : m_bodyAnchor(std::move(bodyAnchor)), m_worldAnchor(std::move(worldAnchor)), m_normal(normal), m_k(stiffness)
    {}
    void Apply() override;

private:
    std::shared_ptr<Anchor> m_bodyAnchor;
    std::shared_ptr<Anchor> m_worldAnchor;
    Math::Vector3f m_normal;
    float m_k;
};

// Turns the body about the vertical until its forward axis has no x
// component, damped by the yaw rate.
class FaceForwardSpring final : public Actuator {
public:
    FaceForwardSpring(std::shared_ptr<Anchor> bodyAnchor, float stiffness, float damping)
        : m_bodyAnchor(std::move(bodyAnchor)), m_k(stiffness), m_c(damping)
    {}
    void Apply() override;

private:
    std::shared_ptr<Anchor> m_bodyAnchor;
    float m_k;
    float m_c;
};

// Tilts the body against the vehicle's own acceleration (forward lifts the
// nose, braking dips it, sideways rolls it), the torque clamped to a
// maximum, plus the unclamped recoil and impact torques of the current
// integration step.
class AccelerationSimulator final : public Actuator {
public:
    AccelerationSimulator(std::shared_ptr<Anchor> bodyAnchor, float gain, float maxTorque)
        : m_bodyAnchor(std::move(bodyAnchor)), m_gain(gain), m_maxTorque(maxTorque)
    {}
    void Apply() override;
    // The acceleration in the vehicle's axes (right, up, forward).
    void SetAcceleration(const Math::Vector3f& acceleration) { m_acceleration = acceleration; }
    // Each adds i x (0, 1, 0) = (-i.z, 0, i.x) for an impulse i.
    void AddRecoilTorque(const Math::Vector3f& impulse);
    void AddImpactTorque(const Math::Vector3f& impulse);
    void ClearRecoil() { m_recoil = Math::Vector3f(); }
    void ClearImpact() { m_impact = Math::Vector3f(); }
    const Math::Vector3f& GetRecoilTorque() const { return m_recoil; }
    const Math::Vector3f& GetImpactTorque() const { return m_impact; }

private:
    std::shared_ptr<Anchor> m_bodyAnchor;
    float m_gain;
    float m_maxTorque;
    Math::Vector3f m_acceleration;
    Math::Vector3f m_recoil;
    Math::Vector3f m_impact;
};
