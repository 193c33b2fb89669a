#pragma once
// The numerical core of the visual physics that rocks a vehicle's drawn
// body (VehiclePhysics.h): one rigid body with its 18-value state vector,
// the derivative of that state, two integrators over any state length, the
// force source Gravity and the ground query TerrainRayCast. Nothing here
// flows back into the simulation.
//
// Conventions: vectors are row vectors. A 3x3 orientation R holds the body's
// axes as its rows; a point fixed in the body at offset o lies at x + o R.
// The derivative's sign arrangement (dR/dt = W R with W built from the
// angular velocity) belongs together with the body anchors of Actuator.h,
// which add the torque of a force F applied at world offset r as F x r and
// report that point's velocity as v + r x w; the three go together.
//
// State vector (RigidBody::kStateSize floats):
//   [0..2] position | [3..11] orientation, row by row |
//   [12..14] linear momentum | [15..17] angular momentum
//
// An integration step saves the state, integrates it and loads the result,
// which clears the force and torque sums; forces and torques are added only
// while ODEDerivative::Evaluate runs. Main thread only; an integrator's
// scratch vectors make its step non-reentrant (an evaluation must not step
// the same integrator again).
#include "math/Matrix33f.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <cstddef>
#include <vector>

class SimTerrain;

class RigidBody {
public:
    static constexpr size_t kStateSize = 18;

    // Inertias and orientation the identity, every other value but the
    // mass zero.
    void Reset();

    float GetMass() const { return m_mass; }
    void SetMass(float mass) { m_mass = mass; }
    // Body inertia and its inverse (a singular tensor gives non-finite
    // inverse values, which IsFinite reports).
    void SetInertia(const Math::Matrix33f& inertia);
    const Math::Matrix33f& GetBodyInertia() const { return m_bodyInertia; }

    const Math::Vector3f& GetPosition() const { return m_position; }
    void SetPosition(const Math::Vector3f& position) { m_position = position; }
    const Math::Matrix33f& GetOrientation() const { return m_orientation; }
    void SetOrientation(const Math::Matrix33f& orientation) { m_orientation = orientation; }
    // Setting a velocity rewrites the matching momentum too, so the next
    // saved state carries it into the following step.
    const Math::Vector3f& GetVelocity() const { return m_velocity; }
    void SetVelocity(const Math::Vector3f& velocity);
    const Math::Vector3f& GetAngularVelocity() const { return m_angularVelocity; }
    void SetAngularVelocity(const Math::Vector3f& angularVelocity);
    const Math::Vector3f& GetLinearMomentum() const { return m_linearMomentum; }
    const Math::Vector3f& GetAngularMomentum() const { return m_angularMomentum; }
    const Math::Matrix33f& GetInverseWorldInertia() const { return m_invWorldInertia; }

    const Math::Vector3f& GetForce() const { return m_force; }
    void SetForce(const Math::Vector3f& force) { m_force = force; }
    void AddForce(const Math::Vector3f& force) { m_force += force; }
    const Math::Vector3f& GetTorque() const { return m_torque; }
    void SetTorque(const Math::Vector3f& torque) { m_torque = torque; }
    void AddTorque(const Math::Vector3f& torque) { m_torque += torque; }

    // True when every one of the body's 58 values is finite.
    bool IsFinite() const;

    // Appends the kStateSize state values, in state order.
    void SaveState(std::vector<float>& out) const;
    // Reads kStateSize values: the orientation is made orthonormal again
    // keeping the direction of its up (second) row, velocities and the world
    // inertia follow from the momenta, force and torque become zero.
    void LoadState(const float* state);
    // Writes kStateSize values: velocity, W R, force, torque.
    void ComputeDerivative(float* out) const;

private:
    float m_mass = 0.0f;
    Math::Matrix33f m_bodyInertia;
    Math::Matrix33f m_invBodyInertia;
    Math::Vector3f m_position;
    Math::Matrix33f m_orientation;
    Math::Vector3f m_linearMomentum;
    Math::Vector3f m_angularMomentum;
    Math::Matrix33f m_invWorldInertia;
    Math::Vector3f m_velocity;
    Math::Vector3f m_angularVelocity;
    Math::Vector3f m_force;
    Math::Vector3f m_torque;
};

// The right-hand side of dy/dt = f(t, y) for a state of any length.
class ODEDerivative {
public:
    virtual ~ODEDerivative() = default;
    // Writes as many values to `out` as the state has.
    virtual void Evaluate(float time, const float* state, float* out) = 0;
};

// One fourth-order Runge-Kutta step from t0 to t1. The derivative is not
// owned and must outlive the integrator. Scratch vectors are members that
// grow to the state length once, so a step allocates nothing afterwards.
class RK4Integrator {
public:
    explicit RK4Integrator(ODEDerivative* derivative) : m_derivative(derivative) {}
    // `out` is resized to y's length and receives the state at t1; it may
    // not be y itself.
    void Step(const std::vector<float>& y, float t0, float t1, std::vector<float>& out);

private:
    ODEDerivative* m_derivative;
    std::vector<float> m_k[4];
};

// One forward-Euler step: out = y + (t1 - t0) f(t0, y). Same rules as
// RK4Integrator.
class EulerIntegrator {
public:
    explicit EulerIntegrator(ODEDerivative* derivative) : m_derivative(derivative) {}
    void Step(const std::vector<float>& y, float t0, float t1, std::vector<float>& out);

private:
    ODEDerivative* m_derivative;
    std::vector<float> m_derivativeValues;
};

// A force source applied to a body once per derivative evaluation.
class PhysicsController {
public:
    virtual void Apply(RigidBody& body) = 0;

protected:
    ~PhysicsController() = default;
};

// Adds m g to the body's force.
class Gravity final : public PhysicsController {
public:
    explicit Gravity(const Math::Vector3f& g) : m_g(g) {}
    void Apply(RigidBody& body) override;
    const Math::Vector3f& GetVector() const { return m_g; }

private:
    Math::Vector3f m_g;
};

// The height of a local point above the ground.
class RayCastBase {
public:
    virtual float Cast(const Math::Vector3f& localPoint) = 0;

protected:
    ~RayCastBase() = default;
};

// Casts against the world's terrain: the local point is carried through the
// frame (which the owner writes before every use) and its height above the
// ground, or above the water surface with the float-on-water flag, comes
// back. A point outside the playable area, a point that is not finite, or
// no terrain at all answers kOutsideWorld, so every consumer treats the
// ground as infinitely far below.
class TerrainRayCast final : public RayCastBase {
public:
    static constexpr float kOutsideWorld = 3.4028235e38f;

    // The terrain is not owned and may be null.
    TerrainRayCast(const SimTerrain* terrain, bool floatOnWater) : m_terrain(terrain), m_floatOnWater(floatOnWater) {}
    float Cast(const Math::Vector3f& localPoint) override;

    void SetFrame(const Math::Matrix43f& frame) { m_frame = frame; }
    const Math::Matrix43f& GetFrame() const { return m_frame; }
    void SetTerrain(const SimTerrain* terrain) { m_terrain = terrain; }
    bool GetFloatOnWater() const { return m_floatOnWater; }

private:
    const SimTerrain* m_terrain;
    Math::Matrix43f m_frame;
    bool m_floatOnWater;
};

// True when (x, z) lies within the terrain's playable area (centred on the
// origin); false for no terrain and for coordinates that are not finite.
bool IsInsideWorld(const SimTerrain* terrain, const Math::Vector3f& point);
