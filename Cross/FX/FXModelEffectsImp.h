#pragma once
// The effects as the model event sink sees them (ModelEffectsInterface):
// each operation forwards to the global effects manager, converting the
// handle word for word. FXManager::Create registers it and Destroy clears
// the registration, so models spawn effects exactly while a manager lives.
//
// Main thread only.
#include "Cross/RenderAnim/ModelEventServices.h"

class FXModelEffectsImp final : public ModelEffectsInterface {
public:
    // Registers the one forwarding object (or clears the registration).
    static void Register();
    static void Unregister();

    ModelFXHandle CreateFX(const char* typeName, int32_t creationArgument) override;
    void PrecacheType(const char* typeName, const char* context) override;
    bool IsDead(ModelFXHandle handle) override;
    void SetTransform(ModelFXHandle handle, const Math::Matrix43f& transform) override;
    void SetVisible(ModelFXHandle handle, bool visible) override;
    void SetLength(ModelFXHandle handle, float length) override;
    void SetScale(ModelFXHandle handle, float scale) override;
    void SetVelocity(ModelFXHandle handle, const Math::Vector3f& velocity) override;
    void DestroyFX(ModelFXHandle handle) override;
};
