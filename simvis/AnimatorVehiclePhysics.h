#pragma once
// The visual physics of a vehicle that its entity animator drives: the body
// on its suspension and the treads. This first version keeps the body at
// the simulated transform (no suspension yet: a later change adds the
// springs, the wheels and the float on water) and derives the tread speeds
// from the body's forward movement, so the animator's tread variables and
// tread bones already work. The animator owns one when its blueprint has
// the attribute "vehicle_physics". Main thread only.
#include "math/Matrix43f.h"

#include <cstdint>

class VehiclePhysics {
public:
    struct Settings {
        float width = 1.0f;
        float length = 1.0f;
        int32_t wheelsPerSide = 2;
        float springConstant = 0.5f;
        float damperConstant = 0.5f;
        float wheelTravel = 0.5f;
        float accelerationFactor = 1.0f;
        float gravity = 1.0f;
        float maxAngle = 45.0f;
        float heightOffset = 0.0f;
        bool debugRender = false;
        float renderOffset = 0.0f;
        bool floatOnWater = false;
    };

    explicit VehiclePhysics(const Settings& settings) : m_settings(settings) {}

    const Settings& GetSettings() const { return m_settings; }
    // Puts the body at rest under the transform.
    void Resync(const Math::Matrix43f& transform);
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // One step toward the input transform over dt seconds (dt > 0).
    void Update(const Math::Matrix43f& input, float dt);
    const Math::Matrix43f& GetBodyTransform() const { return m_body; }
    void SetFloatHeight(float height) { m_floatHeight = height; }
    float GetFloatHeight() const { return m_floatHeight; }

    // Tread bones of the model (-1: none) with their bind transforms.
    void SetLeftTreadBone(const Math::Matrix43f& bind, int32_t bone);
    void SetRightTreadBone(const Math::Matrix43f& bind, int32_t bone);
    int32_t GetLeftTreadBone() const { return m_treadBone[0]; }
    int32_t GetRightTreadBone() const { return m_treadBone[1]; }
    const Math::Matrix43f& GetLeftTreadTransform() const { return m_tread[0]; }
    const Math::Matrix43f& GetRightTreadTransform() const { return m_tread[1]; }
    // Units per second along the body's forward axis (negative: backward).
    float GetLeftTreadSpeed() const { return m_treadSpeed[0]; }
    float GetRightTreadSpeed() const { return m_treadSpeed[1]; }

private:
    Settings m_settings;
    bool m_enabled = true;
    bool m_resting = false;
    Math::Matrix43f m_body;
    float m_floatHeight = 0.0f;
    int32_t m_treadBone[2] = {-1, -1};
    Math::Matrix43f m_tread[2];
    float m_treadSpeed[2] = {0.0f, 0.0f};
};
