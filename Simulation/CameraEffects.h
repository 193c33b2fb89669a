#pragma once
// The camera's shake and blend inputs, registered with the camera manager at
// priorities 0 (shake) and 500 (blend); both start inactive.
#include "Simulation/CameraManager.h"

namespace ra {

// Blends from a captured camera pose to the camera below it.
class CameraBlend final : public CameraManager::CameraInput {
public:
    static constexpr int32_t kPriority = 500;
    CameraBlend();
    void Update(float dt) override;
};

// Shakes the finished camera.
class CameraEventShake final : public CameraManager::CameraInput {
public:
    static constexpr int32_t kPriority = 0;
    CameraEventShake();
    void Update(float dt) override;
};

} // namespace ra

class CameraEffects {
public:
    // Creates both inputs and adds them to the camera manager, which must
    // exist.
    static void Create();
    // Takes both inputs out of the camera manager and deletes them.
    static void Destroy();
    static CameraEffects* Instance();

    ra::CameraBlend* GetBlend() const { return m_blend; }
    ra::CameraEventShake* GetShake() const { return m_shake; }

private:
    ra::CameraBlend* m_blend = nullptr;      // owned by the camera manager
    ra::CameraEventShake* m_shake = nullptr; // owned by the camera manager
};
