/*
 * Turns orbit, tilt and zoom input into goals, and goals into a view matrix, with no terrain to
 * keep clear of. Input reaches the camera record only through Update or Snap, which move the
 * current values before UpdateView writes the matrix. Both zooms go through SetDistance and tilt
 * steps through SetDeclination, where the limits are applied.
 */
#include "Simulation/CameraInputTarget.h"

#include "math/MathFunc.h"

#include <algorithm>

namespace ra {

CameraInputTarget::CameraInputTarget(Dictionary::Key id, const char* attributePath)
    : CameraInput(id, CameraManager::Absolute, true),
      m_attributes(kCameraTargetAttributes.data(), kCameraTargetAttributes.size())
{
    // Loaded before the checks and the projection setup, which both need the file's values.
    m_attributes.Load(attributePath);
    m_attributes.RequireGap(CamAttr_DistMax, CamAttr_DistMin, 1.0f);
    m_attributes.RequireGap(CamAttr_ClipFar, CamAttr_ClipNear, 1.0f);
    CameraDesc& camera = GetCamera();
    camera.SetFov(Attr(CamAttr_FieldOfView) * Math::kRadiansPerDegree);
    camera.near = Attr(CamAttr_ClipNear);
    camera.far = Attr(CamAttr_ClipFar);
}

void CameraInputTarget::AddOrbit(float amount)
{
    m_state.goalOrbit += Attr(CamAttr_OrbitRateMouse) * amount;
}

void CameraInputTarget::SetDeclination(float radians)
{
    m_state.goalDecl = ClampDeclination(m_attributes, radians);
}

void CameraInputTarget::AddDeclination(float amount)
{
    SetDeclination(m_state.goalDecl + Attr(CamAttr_DeclRateMouse) * amount);
}

void CameraInputTarget::SetDistance(float value)
{
    // The pair check keeps DistMax above DistMin.
    m_state.goalDist = std::clamp(value, Attr(CamAttr_DistMin), Attr(CamAttr_DistMax));
    SetDeclination(m_state.goalDecl);
}

void CameraInputTarget::Zoom(float amount)
{
    // Starts from the goal distance, so steps given during a glide add up.
    SetDistance(MouseZoomDistance(m_attributes, m_state.goalDist, amount));
}

void CameraInputTarget::WheelZoom(float amount)
{
    SetDistance(WheelZoomDistance(m_attributes, m_state.goalDist, amount));
}

void CameraInputTarget::AllowFullDeclination()
{
    // Widens the limit only; the goal angle stays as it is until a setter changes it.
    m_attributes.Set(CamAttr_DeclMin, -90.0f);
}

void CameraInputTarget::Update(float dt)
{
    // The target slide scale is fixed at 1 here.
    m_state.Slide(m_attributes, dt, 1.0f);
    UpdateView();
}

void CameraInputTarget::Snap()
{
    m_state.SnapToGoals();
    UpdateView();
}

void CameraInputTarget::UpdateView()
{
    GetCamera().SetViewMatrix(m_state.CurrentView());
}

} // namespace ra
