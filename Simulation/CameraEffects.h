#pragma once
// The two standing camera inputs that live for the whole run, held together
// by CameraEffects: the shake (an effect input at priority 0) and the blend
// (an absolute input at priority 500). Both start inactive; the camera
// manager owns them once registered.
//
// Shake: AddShake starts it (a shake in progress is replaced) and it turns
// itself off when its duration has run out. It disturbs the finished camera
// by (sin 2p, sin 3p, 0) in view space, p = 200 pi x elapsed / duration,
// scaled by intensity, by (1 - d / radius)^falloff for an eye d from its
// position (nothing at d >= radius) and by the time left. Its callers check
// that duration, intensity, radius and falloff are positive.
//
// Blend: Start(from, to, duration) glides from one pose to the other over
// the duration, turning each angle the shorter way; its caller activates it
// after Start and deactivates it once IsDone. A duration of 0 shows the
// start pose and is done at once.
//
// Main thread only.
#include "Simulation/CameraManager.h"

namespace ra {

// A camera placed by position and three angles (radians): orbit about the
// vertical axis, declination, roll.
struct CameraPose {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float orbit = 0.0f;
    float declination = 0.0f;
    float roll = 0.0f;
};

// The view matrix of a pose: translation by -position, then rotations by
// orbit about y, -declination about x and roll about z.
Math::Matrix43f MakePoseView(const CameraPose& pose);

class CameraBlend final : public CameraManager::CameraInput {
public:
    static constexpr int32_t kPriority = 500;
    CameraBlend();

    void Start(const CameraPose& from, const CameraPose& to, float duration);
    bool IsDone() const { return m_duration <= m_elapsed; }
    void Finish() { m_elapsed = m_duration; }
    const CameraPose& GetPose() const { return m_current; }

    void Update(float dt) override;

    // Angle helpers of the blend (radians): the wrap into [0, 2 pi) and
    // the signed difference to - from the shorter way round, in (-pi, pi].
    static float WrapAngle(float angle);
    static float AngleDifference(float from, float to);

private:
    void BuildView(const CameraPose& pose);

    CameraPose m_current;
    CameraPose m_start;
    CameraPose m_delta;
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
};

class CameraEventShake final : public CameraManager::CameraInput {
public:
    static constexpr int32_t kPriority = 0;
    CameraEventShake();

    void AddShake(float duration, const Math::Vector3f& position, float intensity, float radius, float falloff);
    void Stop();

    void Update(float dt) override;
    void ApplyTo(CameraDesc& camera, float weight) override;

    float GetDuration() const { return m_duration; }
    float GetElapsed() const { return m_elapsed; }

private:
    float m_duration = 0.0f;
    Math::Vector3f m_position{0.0f, 0.0f, 0.0f};
    float m_intensity = 0.0f;
    float m_radius = 0.0f;
    float m_falloff = 0.0f;
    float m_elapsed = 0.0f;
};

} // namespace ra

class CameraEffects {
public:
    // Creates the shake and then the blend and adds them to the camera
    // manager, which must exist (nothing happens without one).
    static void Create();
    // Takes the shake and then the blend out of the camera manager (which
    // deletes them) and deletes the pair.
    static void Destroy();
    static CameraEffects* Instance();

    // Gives both inputs' camera records the field of view (radians, and the
    // tangent of its half) and the clip distances of the game camera.
    void SetProjection(float fov, float nearPlane, float farPlane);

    ra::CameraBlend* GetBlend() const { return m_blend; }
    ra::CameraEventShake* GetShake() const { return m_shake; }

private:
    ra::CameraBlend* m_blend = nullptr;      // owned by the camera manager
    ra::CameraEventShake* m_shake = nullptr; // owned by the camera manager
};
