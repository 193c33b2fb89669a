#pragma once
// A camera input for the visuals' tests: absolute, at `eye`, looking along
// +z with the camera's default 45-degree view.
#include "Simulation/CameraManager.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

namespace simvistest {

class EyeCamera final : public ra::CameraManager::CameraInput {
public:
    explicit EyeCamera(const Math::Vector3f& eye) : CameraInput("EyeCamera", ra::CameraManager::Absolute, true)
    {
        Math::Matrix43f view;
        view.SetTranslation(Math::Vector3f(-eye.x, -eye.y, -eye.z));
        GetCamera().SetViewMatrix(view);
    }
    void Update(float) override {}
};

} // namespace simvistest
