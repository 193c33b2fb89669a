#include "Simulation/CameraEffects.h"

namespace {
std::unique_ptr<CameraEffects> g_cameraEffects;
} // namespace

namespace ra {

CameraBlend::CameraBlend() : CameraInput("CameraBlend", CameraManager::Absolute, false) {}

void CameraBlend::Update(float dt)
{
    (void)dt;
}

CameraEventShake::CameraEventShake() : CameraInput("CameraEventShake", CameraManager::Effect, false) {}

void CameraEventShake::Update(float dt)
{
    (void)dt;
}

} // namespace ra

void CameraEffects::Create()
{
    ra::CameraManager* manager = ra::CameraManager::Instance();
    if (manager == nullptr) {
        return;
    }
    Destroy();
    auto effects = std::make_unique<CameraEffects>();
    auto shake = std::make_unique<ra::CameraEventShake>();
    auto blend = std::make_unique<ra::CameraBlend>();
    effects->m_shake = shake.get();
    effects->m_blend = blend.get();
    manager->AddInput(std::move(shake), ra::CameraEventShake::kPriority);
    manager->AddInput(std::move(blend), ra::CameraBlend::kPriority);
    g_cameraEffects = std::move(effects);
}

void CameraEffects::Destroy()
{
    if (!g_cameraEffects) {
        return;
    }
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
