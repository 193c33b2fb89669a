#include "Cross/RenderAnim/ModelEventServices.h"

namespace {
// The registrations: set by the effects manager and the camera effects
// while they live (their owners register and clear them).
ModelEffectsInterface* g_modelEffects = nullptr;
ModelCameraShakeInterface* g_modelCameraShake = nullptr;
} // namespace

ModelEffectsInterface* ModelEffectsInterface::Instance()
{
    return g_modelEffects;
}

void ModelEffectsInterface::SetInstance(ModelEffectsInterface* instance)
{
    g_modelEffects = instance;
}

ModelCameraShakeInterface* ModelCameraShakeInterface::Instance()
{
    return g_modelCameraShake;
}

void ModelCameraShakeInterface::SetInstance(ModelCameraShakeInterface* instance)
{
    g_modelCameraShake = instance;
}
