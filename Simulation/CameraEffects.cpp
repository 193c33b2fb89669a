/*
 * Supplies a timed glide between two poses and a decaying shake as inputs of the camera manager,
 * and ties their lifetime to one global CameraEffects. Update advances each input's clock; the
 * blend then writes its own view matrix, while the shake waits for ApplyTo to offset the camera it
 * is handed. Create registers both inputs and hooks up the models' shake events, and Destroy
 * undoes this. The pair holds plain pointers to inputs the manager owns, so it must be dropped
 * along with them.
 */
#include "Simulation/CameraEffects.h"

#include "Cross/RenderAnim/ModelEventServices.h"

#include "math/MathFunc.h"

#include <cmath>

namespace {
// The application's single pair (the step "Camera Manager" makes it).
std::unique_ptr<CameraEffects> g_cameraEffects;

// The models' camera-shake events reach the standing shake through this
// forwarding object, registered while the camera effects exist.
class ModelCameraShakeImp final : public ModelCameraShakeInterface {
public:
    // The pair is looked up at each event, so no pointer is kept that Destroy could leave
    // dangling; an event that finds no shake is dropped.
    void AddShake(float duration, const Math::Vector3f& position, float intensity, float radius, float falloff) override
    {
        if (CameraEffects* effects = CameraEffects::Instance(); effects && effects->GetShake()) {
            effects->GetShake()->AddShake(duration, position, intensity, radius, falloff);
        }
    }
};
ModelCameraShakeImp g_modelCameraShake; // stateless

// 200 pi: a shake runs through a hundred turns of its phase.
constexpr float kShakePhaseScale = 628.31854f;
} // namespace

namespace ra {

// The translation comes first, which puts the eye at the origin, so the rotations turn the view
// about the eye and not about the world's origin.
Math::Matrix43f MakePoseView(const CameraPose& pose)
{
    Math::Matrix43f view = Math::Matrix43f::MakeTranslation({-pose.x, -pose.y, -pose.z});
    view.PostRotateY(pose.orbit);
    view.PostRotateX(-pose.declination);
    view.PostRotateZ(pose.roll);
    return view;
}

CameraBlend::CameraBlend() : CameraInput("CameraBlend", CameraManager::Absolute, false) {}

// fmod keeps the sign of its first argument, so negative angles need the added turn: -0.5 becomes
// about 5.783.
float CameraBlend::WrapAngle(float angle)
{
    if (angle > 0.0f) return std::fmod(angle, Math::kTwoPi);
    if (angle < 0.0f) return std::fmod(angle, -Math::kTwoPi) + Math::kTwoPi;
    return angle;
}

// Going from 6.0 to 0.2 gives -5.8, which is below -pi, so a turn is added and the result is about
// 0.483. An exact half turn comes out as +pi whichever way it was met.
float CameraBlend::AngleDifference(float from, float to)
{
    if (from == to) return 0.0f;
    float d = WrapAngle(to) - WrapAngle(from);
    if (d > Math::kPi) {
        d -= Math::kTwoPi;
    } else if (d <= -Math::kPi) {
        d += Math::kTwoPi;
    }
    return d;
}

void CameraBlend::Start(const CameraPose& from, const CameraPose& to, float duration)
{
    m_start = from;
    m_current = from;
    m_delta.x = to.x - from.x;
    m_delta.y = to.y - from.y;
    m_delta.z = to.z - from.z;
    m_delta.orbit = AngleDifference(from.orbit, to.orbit);
    m_delta.declination = AngleDifference(from.declination, to.declination);
    m_delta.roll = AngleDifference(from.roll, to.roll);
    m_duration = duration;
    m_elapsed = 0.0f;
    // Builds the start view at once, so the camera record is right before the first Update.
    BuildView(m_start);
}

// At the end the duration is cleared to 0, which keeps IsDone true and makes later calls leave the
// final pose alone. Finish only moves the clock, so the end pose appears with the next Update.
// Angles are not wrapped again: an orbit from 6.0 to 0.2 ends near 6.483.
void CameraBlend::Update(float dt)
{
    m_elapsed += dt;
    if (!(m_duration > 0.0f)) return;
    float f = m_elapsed / m_duration;
    if (f >= 1.0f) {
        f = 1.0f;
        m_duration = 0.0f;
    }
    m_current.x = m_start.x + f * m_delta.x;
    m_current.y = m_start.y + f * m_delta.y;
    m_current.z = m_start.z + f * m_delta.z;
    m_current.orbit = m_start.orbit + f * m_delta.orbit;
    m_current.declination = m_start.declination + f * m_delta.declination;
    m_current.roll = m_start.roll + f * m_delta.roll;
    BuildView(m_current);
}

void CameraBlend::BuildView(const CameraPose& pose)
{
    GetCamera().SetViewMatrix(MakePoseView(pose));
}

CameraEventShake::CameraEventShake() : CameraInput("CameraEventShake", CameraManager::Effect, false) {}

void CameraEventShake::AddShake(float duration, const Math::Vector3f& position, float intensity, float radius,
                                float falloff)
{
    m_elapsed = 0.0f;
    SetActive(true);
    m_duration = duration;
    m_position = position;
    m_intensity = intensity;
    m_radius = radius;
    m_falloff = falloff;
}

void CameraEventShake::Stop()
{
    SetActive(false);
    m_duration = 0.0f;
}

void CameraEventShake::Update(float dt)
{
    if (!(m_duration > m_elapsed)) return;
    m_elapsed += dt;
    if (m_elapsed >= m_duration) {
        SetActive(false);
        // The cleared duration also makes ApplyTo return before it divides by it.
        m_duration = 0.0f;
    }
}

void CameraEventShake::ApplyTo(CameraDesc& camera, float weight)
{
    const float d = (camera.GetPosition() - m_position).Length();
    // The callers never start a shake without a positive duration; one that
    // ended in this frame's update (duration 0) is inactive and not asked.
    if (!(d < m_radius) || !(m_duration > 0.0f)) return;
    const float t = m_elapsed / m_duration;
    // The test above ensures 0 <= d < m_radius, so the base lies above 0 and at most 1. With d =
    // 10, radius 20 and falloff 2 this gives 0.25; halfway through the shake the strength is
    // 0.125.
    const float attenuation = std::pow(1.0f - d / m_radius, m_falloff);
    const float strength = attenuation * (1.0f - t);
    const float phase = t * kShakePhaseScale;
    const float scale = m_intensity * strength * weight;
    // The shake's own record keeps its identity frame: its first two basis
    // rows are the view's x and y axes.
    const CameraDesc& own = GetCamera();
    // The phase ends at 200 pi, so x swings 200 times and y 300 times per shake, however long it
    // lasts.
    const Math::Vector3f offset =
        own.view.Row(0) * (Math::Sin(2.0f * phase) * scale) + own.view.Row(1) * (Math::Sin(3.0f * phase) * scale);
    Math::Matrix43f view = camera.view;
    // Added to the finished view's translation, the offset shifts the picture along the screen
    // axes without turning it.
    view.SetTranslation(view.GetTranslation() + offset);
    camera.SetViewMatrix(view);
}

} // namespace ra

void CameraEffects::Create()
{
    ra::CameraManager* manager = ra::CameraManager::Instance();
    if (manager == nullptr) {
        return;
    }
    // A repeated call replaces the old pair; without a manager the function has already returned
    // and an existing pair stays.
    Destroy();
    auto effects = std::make_unique<CameraEffects>();
    auto shake = std::make_unique<ra::CameraEventShake>();
    auto blend = std::make_unique<ra::CameraBlend>();
    // The plain pointers are taken before the moves below empty the unique_ptrs.
    effects->m_shake = shake.get();
    effects->m_blend = blend.get();
    manager->AddInput(std::move(shake), ra::CameraEventShake::kPriority);
    manager->AddInput(std::move(blend), ra::CameraBlend::kPriority);
    g_cameraEffects = std::move(effects);
    ModelCameraShakeInterface::SetInstance(&g_modelCameraShake);
}

void CameraEffects::Destroy()
{
    if (!g_cameraEffects) {
        return;
    }
    // Cleared only if this object is still the registered one, so another receiver is left in
    // place.
    if (ModelCameraShakeInterface::Instance() == &g_modelCameraShake) ModelCameraShakeInterface::SetInstance(nullptr);
    if (ra::CameraManager* manager = ra::CameraManager::Instance()) {
        manager->RemoveInput(g_cameraEffects->m_shake);
        manager->RemoveInput(g_cameraEffects->m_blend);
    }
    g_cameraEffects.reset();
}

CameraEffects* CameraEffects::Instance()
{
    return g_cameraEffects.get();
}

void CameraEffects::SetProjection(float fov, float nearPlane, float farPlane)
{
    // The casts give both pointers one type, which the braced list needs for the loop.
    for (ra::CameraManager::CameraInput* input : {static_cast<ra::CameraManager::CameraInput*>(m_shake),
                                                  static_cast<ra::CameraManager::CameraInput*>(m_blend)}) {
        if (input == nullptr) continue;
        CameraDesc& camera = input->GetCamera();
        camera.SetFov(fov);
        camera.near = nearPlane;
        camera.far = farPlane;
    }
}
