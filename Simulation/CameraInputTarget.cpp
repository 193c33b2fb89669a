#include "Simulation/CameraInputTarget.h"

#include "Simulation/CameraSlide.h"
#include "math/MathFunc.h"

#include <algorithm>
#include <iterator>

namespace ra {

Math::Matrix43f MakeOrbitView(const Math::Vector3f& target, float orbit, float declination, float distance)
{
    Math::Matrix43f view = Math::Matrix43f::MakeTranslation(-target);
    view.PostRotateY(orbit);
    view.PostRotateX(-declination);
    Math::Vector3f t = view.GetTranslation();
    t.z += distance;
    view.SetTranslation(t);
    return view;
}

CameraInputTarget::CameraInputTarget(Dictionary::Key id, const char* attributePath)
    : CameraInput(id, CameraManager::Absolute, true),
      m_attributes(kCameraTargetAttributes, std::size(kCameraTargetAttributes))
{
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
    m_goalOrbit += Attr(CamAttr_OrbitRateMouse) * amount;
}

void CameraInputTarget::SetDeclination(float radians)
{
    m_goalDecl = std::clamp(radians, Attr(CamAttr_DeclMin) * Math::kRadiansPerDegree,
                            std::max(Attr(CamAttr_DeclMin), Attr(CamAttr_DeclMax)) * Math::kRadiansPerDegree);
}

void CameraInputTarget::AddDeclination(float amount)
{
    SetDeclination(m_goalDecl + Attr(CamAttr_DeclRateMouse) * amount);
}

void CameraInputTarget::SetDistance(float value)
{
    // The pair check keeps DistMax above DistMin.
    m_goalDist = std::clamp(value, Attr(CamAttr_DistMin), Attr(CamAttr_DistMax));
    SetDeclination(m_goalDecl);
}

void CameraInputTarget::Zoom(float amount)
{
    SetDistance((Attr(CamAttr_DistRateMouse) * amount + 1.0f) * m_goalDist);
}

void CameraInputTarget::WheelZoom(float amount)
{
    SetDistance(m_goalDist * (amount > 0.0f ? Attr(CamAttr_DistRateWheelZoomOut) : Attr(CamAttr_DistRateWheelZoomIn)));
}

void CameraInputTarget::AllowFullDeclination()
{
    m_attributes.Set(CamAttr_DeclMin, -90.0f);
}

void CameraInputTarget::Update(float dt)
{
    SlidePoint(m_target, m_goalTarget, m_targetVelocity, Attr(CamAttr_SlideTargetRate) * dt,
               Attr(CamAttr_SlideTargetBase), Attr(CamAttr_SlideTargetThreshold));
    SlideValue(m_dist, m_goalDist, m_distVelocity, Attr(CamAttr_SlideDistRate) * dt, Attr(CamAttr_SlideDistBase),
               Attr(CamAttr_SlideDistThreshold));
    m_dist = std::clamp(m_dist, Attr(CamAttr_DistMin), Attr(CamAttr_DistMax));
    SlideValue(m_orbit, m_goalOrbit, m_orbitVelocity, Attr(CamAttr_SlideOrbitRate) * dt, Attr(CamAttr_SlideOrbitBase),
               Attr(CamAttr_SlideOrbitThreshold));
    SlideValue(m_decl, m_goalDecl, m_declVelocity, Attr(CamAttr_SlideDeclRate) * dt, Attr(CamAttr_SlideDeclBase),
               Attr(CamAttr_SlideDeclThreshold));
    UpdateView();
}

void CameraInputTarget::Snap()
{
    m_target = m_goalTarget;
    m_orbit = m_goalOrbit;
    m_decl = m_goalDecl;
    m_dist = m_goalDist;
    m_targetVelocity = m_orbitVelocity = m_declVelocity = m_distVelocity = 0.0f;
    UpdateView();
}

void CameraInputTarget::UpdateView()
{
    GetCamera().SetViewMatrix(MakeOrbitView(m_target, m_orbit, m_decl, m_dist));
}

} // namespace ra
