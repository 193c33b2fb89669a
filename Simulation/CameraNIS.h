#pragma once
// The cinematic camera: CameraNIS, the absolute input (id "CameraNIS",
// inactive at creation) that cinematic camera animations place by a
// position and three angles (rotation about the vertical, declination and
// roll, radians), and CameraNISManager, its owner during a game, which
// registers it just above the game camera (its priority plus 50) with
// weight 1 for the shake. Activating the input hands the screen to the
// cinematic; deactivating it gives it back to the game camera.
//
// The input copies the game camera's near clip and field of view at
// creation and its far clip every frame it is active. One manager per
// game, made and destroyed by the game UI; the camera manager must exist.
// Main thread only.
#include "Simulation/CameraManager.h"

class CameraGamePan;

class CameraNIS final : public ra::CameraManager::CameraInput {
public:
    // The game camera (not owned) outlives this input.
    explicit CameraNIS(CameraGamePan& gamePan);

    void SetPosition(const Math::Vector3f& position) { m_position = position; }
    const Math::Vector3f& GetPosition() const { return m_position; }
    void SetAngles(float rotation, float declination, float roll);
    float GetRotation() const { return m_rotation; }
    float GetDeclination() const { return m_declination; }
    float GetRoll() const { return m_roll; }

    // While active: the view from the position and angles; nothing else.
    void Update(float dt) override;

private:
    CameraGamePan& m_gamePan;
    Math::Vector3f m_position{0.0f, 0.0f, 0.0f};
    float m_rotation = 0.0f;
    float m_declination = 0.0f;
    float m_roll = 0.0f;
};

class CameraNISManager {
public:
    static constexpr int32_t kPriorityAboveGamePan = 50;

    // Makes the manager (replacing one that exists) and registers its
    // input; nothing without a camera manager.
    static void Create(CameraGamePan& gamePan);
    // Removes (and so deletes) the input and deletes the manager.
    static void Destroy();
    static CameraNISManager* Instance();

    CameraNIS* GetCameraNIS() const { return m_cameraNIS; }
    CameraGamePan* GetGamePan() const { return m_gamePan; }

private:
    CameraGamePan* m_gamePan = nullptr; // not owned
    CameraNIS* m_cameraNIS = nullptr;   // owned by the camera manager
};
