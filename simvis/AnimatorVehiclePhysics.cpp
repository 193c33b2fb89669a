#include "simvis/AnimatorVehiclePhysics.h"

void VehiclePhysics::Resync(const Math::Matrix43f& transform)
{
    m_body = transform;
    m_resting = true;
    m_treadSpeed[0] = m_treadSpeed[1] = 0.0f;
}

void VehiclePhysics::Update(const Math::Matrix43f& input, float dt)
{
    if (!(dt > 0.0f)) return;
    if (!m_resting) Resync(input);
    // Both treads run at the body's speed along its forward (third) row;
    // turning on the spot shows no tread speed yet.
    const Math::Vector3f moved = input.GetTranslation() - m_body.GetTranslation();
    const float forward = moved.Dot(input.Row(2)) / dt;
    m_treadSpeed[0] = m_treadSpeed[1] = m_enabled ? forward : 0.0f;
    m_body = input;
}

void VehiclePhysics::SetLeftTreadBone(const Math::Matrix43f& bind, int32_t bone)
{
    m_tread[0] = bind;
    m_treadBone[0] = bone;
}

void VehiclePhysics::SetRightTreadBone(const Math::Matrix43f& bind, int32_t bone)
{
    m_tread[1] = bind;
    m_treadBone[1] = bone;
}
