/*
 * Turns the current state of a body into forces and torques on it. An actuator reads positions,
 * velocities or axes through its anchors and hands its force back through them; a body anchor adds
 * it to the shared body, where the contributions sum up. AccelerationSimulator works instead from
 * an acceleration and impulse sums set beforehand, which stay until they are changed or cleared.
 */
#include "simvis/Actuator.h"

#include "simvis/VisualRigidBody.h"

// --- Body anchor ---

Math::Vector3f RigidBodyAnchor::WorldOffset() const
{
    // o R written out: every wheel asks for it three times per evaluation.
    const float(&r)[3][3] = m_body->GetOrientation().m;
    const Math::Vector3f& o = m_offset;
    return {o.x * r[0][0] + o.y * r[1][0] + o.z * r[2][0], o.x * r[0][1] + o.y * r[1][1] + o.z * r[2][1],
            o.x * r[0][2] + o.y * r[1][2] + o.z * r[2][2]};
}

void RigidBodyAnchor::ApplyForce(const Math::Vector3f& force)
{
    m_body->AddForce(force);
    m_body->AddTorque(force.Cross(WorldOffset()));
}

void RigidBodyAnchor::ApplyTorque(const Math::Vector3f& torque)
{
    m_body->AddTorque(torque);
}

const Math::Vector3f& RigidBodyAnchor::GetPosition()
{
    m_position = m_body->GetPosition() + WorldOffset();
    return m_position;
}

const Math::Matrix33f& RigidBodyAnchor::GetOrientation()
{
    return m_body->GetOrientation();
}

const Math::Vector3f& RigidBodyAnchor::GetVelocity()
{
    m_velocity = m_body->GetVelocity() + WorldOffset().Cross(m_body->GetAngularVelocity());
    return m_velocity;
}

const Math::Vector3f& RigidBodyAnchor::GetAngularVelocity()
{
    return m_body->GetAngularVelocity();
}

// --- Actuators ---

void Wheel::Apply()
{
    const Math::Vector3f u = m_anchor->GetVelocity();
    const Math::Vector3f p = m_anchor->GetPosition();
    const float x = m_rayCast->Cast(p) - m_travel;
    if (x > 0.0f) return;
    // A height of 0.8 with a travel of 1 gives x = -0.2; with k = 10, d = 2 and the mount sinking
    // at 0.5, the force is -(-2 - 1) = 3 upwards.
    m_anchor->ApplyForce({0.0f, -(m_k * x + m_d * u.y), 0.0f});
}

float Wheel::GetCompression() const
{
    return m_rayCast->Cast(m_anchor->GetPosition()) - m_travel;
}

float Wheel::GetClampedCompression() const
{
    const float x = GetCompression();
    if (x > 0.0f) return 0.0f;
    if (x < -m_travel) return -m_travel;
    return x;
}

void PlaneSpring::Apply()
{
    Math::Vector3f dv = m_worldAnchor->GetPosition() - m_bodyAnchor->GetPosition();
    // The normal must have unit length for this to remove exactly the part along it: (3, 4, 0)
    // with n = (0, 1, 0) leaves (3, 0, 0).
    dv -= m_normal * dv.Dot(m_normal);
    const Math::Vector3f force = dv * m_k;
    m_bodyAnchor->ApplyForce(force);
    m_worldAnchor->ApplyForce(-force);
}

void FaceForwardSpring::Apply()
{
    const Math::Matrix33f& r = m_bodyAnchor->GetOrientation();
    const float yawRate = m_bodyAnchor->GetAngularVelocity().y;
    // By the r x w of GetVelocity, a positive yaw rate carries +Z towards -X, so a forward axis
    // leaning to +X needs a positive torque to come back.
    m_bodyAnchor->ApplyTorque({0.0f, m_k * r.m[2][0] - m_c * yawRate, 0.0f});
}

void AccelerationSimulator::AddRecoilTorque(const Math::Vector3f& impulse)
{
    m_recoil += Math::Vector3f(-impulse.z, 0.0f, impulse.x);
}

void AccelerationSimulator::AddImpactTorque(const Math::Vector3f& impulse)
{
    m_impact += Math::Vector3f(-impulse.z, 0.0f, impulse.x);
}

void AccelerationSimulator::Apply()
{
    Math::Vector3f torque = Math::Vector3f(m_acceleration.z, 0.0f, -m_acceleration.x) * m_gain;
    const float length = torque.Length();
    // Length 50 with a maximum of 20 is scaled by 0.4, which keeps the direction.
    if (length > m_maxTorque) torque *= m_maxTorque / length;
    torque += m_recoil + m_impact;
    m_bodyAnchor->ApplyTorque(torque);
}
