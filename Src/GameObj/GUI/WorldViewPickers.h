#pragma once
// The pickers of the world view: what the game-rules module's position and
// entity picks point at under the cursor, and the callbacks through which
// the rules follow and finish a pick.
//
// PositionPicker: the terrain point under the cursor, held to the terrain
// (x and z within half its extents, y within +-1000), as the translation
// of an identity transform; the rules' update callback sees it (and may
// clear `valid`) whenever a point was found.
// EntityPicker: the entity under the cursor (the rules' filter, query mode
// 5), else the entity a fog-of-war ghost still stands for, else the
// terrain point; it keeps the entity by id, so an entity that dies while
// the pick runs is found gone rather than read after it was freed.
//
// What the pickers read of the world goes through WorldPickQueries, so
// they can be driven without a world. Main thread only.
#include "math/Matrix43f.h"
#include "math/Vector2f.h"
#include "math/Vector3f.h"

#include <cstdint>

class Entity;
class EntityBlueprint;
class EntityFilter;
class Player;
class World;
struct CameraDesc;

// The rules' callbacks of a pick: a user value and a function each.
struct PickCancelCallback {
    void* user = nullptr;
    void (*function)(void* user) = nullptr;
    explicit operator bool() const { return function != nullptr; }
};
// The confirm of a pick: the picked point, the entity (none for a position
// pick) and the flag (a position pick's valid flag, an entity pick's flag).
struct PickConfirmCallback {
    void* user = nullptr;
    void (*function)(void* user, const Math::Vector3f& point, Entity* entity, bool flag) = nullptr;
    explicit operator bool() const { return function != nullptr; }
};
struct PositionPickUpdateCallback {
    void* user = nullptr;
    void (*function)(void* user, Math::Matrix43f& transform, bool* valid, const EntityBlueprint* placement,
                     bool active) = nullptr;
    explicit operator bool() const { return function != nullptr; }
};
// point: null when the terrain pick found nothing.
struct EntityPickUpdateCallback {
    void* user = nullptr;
    void (*function)(void* user, const Math::Vector3f* point, bool* flag, Entity* entity) = nullptr;
    explicit operator bool() const { return function != nullptr; }
};

// What the pickers read of the world at the cursor (window fractions).
class WorldPickQueries {
public:
    virtual ~WorldPickQueries() = default;
    virtual bool GroundPoint(const Math::Vector2f& cursor, Math::Vector3f& point) = 0;
    // Half the terrain's extent along x and z; false without a terrain.
    virtual bool TerrainHalfExtents(float& halfWidth, float& halfLength) = 0;
    // The entity under the cursor in the rules' pick of query mode 5.
    virtual Entity* PickEntity(const Math::Vector2f& cursor) = 0;
    // The entity of the ghost under the cursor, when its first flag bit is
    // set and the entity still exists.
    virtual Entity* PickGhostEntity(const Math::Vector2f& cursor) = 0;
    virtual Entity* FindEntity(uint32_t entityId) = 0;
};

// The queries over a world, the camera manager's camera (or the one set)
// and the rules' filter (may be null).
class WorldPickQueriesImp final : public WorldPickQueries {
public:
    static constexpr int32_t kQueryEntityPick = 5;
    static constexpr uint32_t kGhostPickable = 1u << 0;

    void SetWorld(World* world) { m_world = world; }
    void SetFilter(EntityFilter* filter) { m_filter = filter; }
    void SetCamera(const CameraDesc* camera) { m_camera = camera; }

    bool GroundPoint(const Math::Vector2f& cursor, Math::Vector3f& point) override;
    bool TerrainHalfExtents(float& halfWidth, float& halfLength) override;
    Entity* PickEntity(const Math::Vector2f& cursor) override;
    Entity* PickGhostEntity(const Math::Vector2f& cursor) override;
    Entity* FindEntity(uint32_t entityId) override;

private:
    const CameraDesc* Camera() const;

    World* m_world = nullptr;             // not owned
    EntityFilter* m_filter = nullptr;     // not owned
    const CameraDesc* m_camera = nullptr; // not owned; null: the camera manager's
};

class PositionPicker {
public:
    static constexpr float kHeightLimit = 1000.0f;

    // Not owned; outlives the picker.
    explicit PositionPicker(WorldPickQueries& queries) : m_queries(queries) {}

    // The placement the pick is for (not owned; null clears it).
    void SetPlacement(const EntityBlueprint* placement) { m_placement = placement; }
    const EntityBlueprint* GetPlacement() const { return m_placement; }
    // The player the pick is made for (the game's local player; not owned,
    // null in a game without one): the rules' placement checks are theirs.
    void SetLocalPlayer(const Player* player) { m_localPlayer = player; }
    const Player* GetLocalPlayer() const { return m_localPlayer; }
    void SetUpdateCallback(const PositionPickUpdateCallback& callback) { m_update = callback; }
    // Becoming active updates at once.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    void Update();
    bool IsValid() const { return m_valid; }
    const Math::Matrix43f& GetTransform() const { return m_transform; }
    Math::Vector3f GetPoint() const { return m_transform.GetTranslation(); }

private:
    WorldPickQueries& m_queries;
    const EntityBlueprint* m_placement = nullptr;
    const Player* m_localPlayer = nullptr;
    bool m_active = false;
    bool m_valid = false;
    Math::Matrix43f m_transform = Math::Matrix43f::Identity();
    PositionPickUpdateCallback m_update;
};

class EntityPicker {
public:
    explicit EntityPicker(WorldPickQueries& queries) : m_queries(queries) {}

    void SetUpdateCallback(const EntityPickUpdateCallback& callback) { m_update = callback; }
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    void Update();
    // The world point chosen elsewhere (the minimap): no entity; the update
    // callback hears of it.
    void SetPoint(const Math::Vector3f& point);

    const Math::Vector3f& GetPoint() const { return m_point; }
    // The picked entity while it exists, else null.
    Entity* GetEntity() const;
    bool GetFlag() const { return m_flag; }

private:
    WorldPickQueries& m_queries;
    bool m_active = false;
    bool m_flag = false;
    uint32_t m_entityId = 0; // 0: none
    Math::Vector3f m_point;
    EntityPickUpdateCallback m_update;
};
