#pragma once
// The camera input that flies the game camera along a camera of an
// entity's model ("AnimatorCameraPath"): frame by frame the camera stands
// where that model camera is, placed by the entity's render transform. The
// mission scripts choose the entity and the camera (SetEntity).
//
// AnimatorCameraPathManager is the global object that owns the one input:
// Create makes it and adds the input to the camera manager with the given
// priority (the game screen passes 200 when it is built); Destroy removes
// the input and deletes the manager. Instance is null outside that span.
// The camera manager must outlive the manager (it owns the input). The
// input starts inactive: the scripts switch it on when they start a path
// and off when they stop it.
//
// The entity is kept by id and found among the simulation visuals' nodes
// each frame, so an entity that went leaves the camera where it was; so
// does an entity whose model has no camera of the index (the scripts pass
// only existing indices, but a wrong one is not read). Main thread only.
#include "Simulation/CameraManager.h"

#include <cstdint>
#include <memory>

class Entity;

class AnimatorCameraPath final : public ra::CameraManager::CameraInput {
public:
    static constexpr const char* kName = "AnimatorCameraPath";

    AnimatorCameraPath();
    // Follows that camera of the entity's model; null: none (the index
    // becomes -1).
    void SetEntity(const Entity* entity, int32_t cameraIndex);
    uint32_t GetEntityId() const { return m_entityId; }
    int32_t GetCameraIndex() const { return m_cameraIndex; }
    // The view frame := the inverse of the model camera's transform times
    // the entity's render transform; nothing without an entity.
    void Update(float dt) override;

private:
    uint32_t m_entityId = 0; // 0: none
    int32_t m_cameraIndex = -1;
};

class AnimatorCameraPathManager {
public:
    static void Create(int32_t priority);
    static AnimatorCameraPathManager* Instance();
    // Removes the path from the camera manager (when there is one) and
    // deletes the manager; nothing without one.
    static void Destroy();

    ~AnimatorCameraPathManager();
    AnimatorCameraPathManager(const AnimatorCameraPathManager&) = delete;
    AnimatorCameraPathManager& operator=(const AnimatorCameraPathManager&) = delete;

    AnimatorCameraPath& GetPath() { return *m_path; }

private:
    AnimatorCameraPathManager(int32_t priority);

    // The camera manager owns the input once it is added; without a camera
    // manager the manager keeps it itself.
    AnimatorCameraPath* m_path = nullptr;
    std::unique_ptr<AnimatorCameraPath> m_ownPath;
};
