#pragma once
// The follow input: keeps the game camera's goal look-at point on an
// entity, or on the mean position of a group of entities, every frame
// while it is active. A relative input (id "CameraFollowEntity", priority
// 150, inactive from creation; active means following) that the camera
// manager calls with the game camera as base, so the camera glides after
// the entities through its own target slide.
//
// It keeps a history of followed groups (copies; the current one last in
// use) and an optional focused entity of the current group. Each frame the
// entities that no longer exist in the world leave the group (the focused
// one too), and so do those the visibility filter rejects (the rules' fog
// of war) unless the world has no terrain or the whole map is revealed;
// when the group is empty the input stops following by itself.
// FitDistance gives the distance at which the followed entities' boxes fit
// in the view. Positions and boxes are the simulated entities' (the visual
// side draws them there). Main thread only.
#include "Engine/Sim/EntityGroup.h"
#include "Simulation/CameraManager.h"

#include <functional>
#include <vector>

class CameraGamePan;
class Entity;
class World;

class CameraFollowEntity final : public ra::CameraManager::CameraInput {
public:
    static constexpr int32_t kPriority = 150;
    // Half the size of the box fitted around an entity's position.
    static constexpr float kEntityHalfExtent = 1.0f;

    // The game camera it steers (not owned; outlives this input).
    explicit CameraFollowEntity(CameraGamePan& gamePan);

    // The world whose entities the groups name (not owned; may be null:
    // nothing is found then).
    void SetWorld(const World* world) { m_world = world; }
    // True keeps the entity; an empty filter keeps every entity.
    using VisibilityFilter = std::function<bool(const Entity&)>;
    void SetVisibilityFilter(VisibilityFilter filter) { m_visible = std::move(filter); }

    void Follow(const EntityGroup& group, bool focusFirst);
    void StopFollowing();
    void FocusNext();
    void FocusPrevious();
    void FocusEntity(uint32_t entityId);
    void ZoomToFit();
    bool HasFocusedEntity() const { return m_focused != 0; }
    uint32_t GetFocusedEntity() const { return m_focused; }
    const EntityGroup& GetCurrentGroup() const { return m_history[m_current]; }
    size_t GetHistorySize() const { return m_history.size(); }
    float FitDistance() const;

    void Update(float dt) override { (void)dt; }
    void BlendWith(ra::CameraManager::CameraInput& base, float weight) override;

private:
    void DropEmptyGroups();
    // The focused entity's position, else the group's mean; false without
    // one (no group, or nothing of it in the world).
    bool FollowPoint(Math::Vector3f& out) const;
    bool PositionOf(uint32_t id, Math::Vector3f& out) const;

    CameraGamePan& m_gamePan;
    const World* m_world = nullptr; // not owned
    VisibilityFilter m_visible;
    std::vector<EntityGroup> m_history{EntityGroup{}};
    size_t m_current = 0;
    uint32_t m_focused = 0; // Entity::Invalid_Entity when none
};
