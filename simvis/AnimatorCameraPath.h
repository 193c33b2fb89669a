#pragma once
// Flying the game camera along a camera of an entity's model: the model's
// animations move its cameras, and AnimatorCameraPath, an absolute input of
// the camera manager, puts the game camera where the chosen one is, frame
// by frame. Mission scripts choose the entity and the camera.
//
// AnimatorCameraPathManager is the one global object that owns the input
// while a game shows: Create registers a new input with the camera manager
// at the priority given (the game screen passes 200), Destroy takes it out.
// The input follows an animator, not an entity handle: an animator that is
// deleted forgets itself here (ForgetAnimator), so the input never reads a
// dead one. A camera index outside the model's cameras is refused with a
// warning and the input stays as it was. Main thread only.
#include "Simulation/CameraManager.h"

#include <cstdint>

class Entity;
class SimVisAnimator;

class AnimatorCameraPath final : public ra::CameraManager::CameraInput {
public:
    AnimatorCameraPath();

    // Follows the entity's camera of that index; no entity (or one without
    // a SimVisAnimator) stops following. False, changing nothing, for an
    // index that the entity's model has no camera for.
    bool SetEntity(const Entity* entity, int32_t cameraIndex);
    // Nothing while no entity is followed; else the view frame := the
    // inverse of (model camera x the animator's render transform).
    void Update(float dt) override;

    const SimVisAnimator* GetAnimator() const { return m_animator; }
    int32_t GetCameraIndex() const { return m_cameraIndex; }
    void ForgetAnimator(const SimVisAnimator& animator);

private:
    SimVisAnimator* m_animator = nullptr; // not owned; see ForgetAnimator
    int32_t m_cameraIndex = -1;
};

class AnimatorCameraPathManager {
public:
    // Makes the instance (replacing any) and registers its input with the
    // camera manager, which must exist; false without one.
    static bool Create(int32_t priority);
    static void Destroy();
    static AnimatorCameraPathManager* Instance() { return s_instance; }

    // The input, owned by the camera manager; null once that manager is
    // gone or no longer holds it.
    AnimatorCameraPath* GetPath() const;

private:
    AnimatorCameraPathManager() = default;
    AnimatorCameraPath* m_path = nullptr;         // see GetPath
    ra::CameraManager* m_cameras = nullptr;       // the manager it was given to
    static AnimatorCameraPathManager* s_instance; // owned; see Create, Destroy
};
