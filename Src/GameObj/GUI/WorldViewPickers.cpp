/*
 * Answers what lies under the cursor and reports it to the rules' callbacks. The pickers read the
 * cursor on each update, ask WorldPickQueries for an entity or ground point, keep the result and
 * then call the callback, which may change part of it. WorldPickQueriesImp runs those questions
 * against the world, camera and filter it was given, and finds nothing when the world or camera is
 * missing.
 */
#include "Src/GameObj/GUI/WorldViewPickers.h"

#include "Engine/Plat/Input.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityFilter.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/World.h"
#include "Simulation/CameraManager.h"
#include "Simulation/EntityPicking.h"
#include "math/CameraDesc.h"

#include <algorithm>

namespace {

Math::Vector2f PickCursorNow()
{
    const Plat::CursorPos pos = Plat::Input::GetCursorPos();
    return Math::Vector2f(pos.x, pos.y);
}

} // namespace

const CameraDesc* WorldPickQueriesImp::Camera() const
{
    // A camera that was set wins. Otherwise the manager is looked up on each call, so no pointer
    // to it is kept between queries.
    if (m_camera != nullptr) return m_camera;
    ra::CameraManager* manager = ra::CameraManager::Instance();
    return manager != nullptr ? &manager->GetCamera() : nullptr;
}

bool WorldPickQueriesImp::GroundPoint(const Math::Vector2f& cursor, Math::Vector3f& point)
{
    const CameraDesc* camera = Camera();
    return camera != nullptr && GroundPointUnderCursor(m_world, *camera, cursor, point);
}

bool WorldPickQueriesImp::TerrainHalfExtents(float& halfWidth, float& halfLength)
{
    const SimTerrain* terrain = m_world != nullptr ? m_world->GetTerrain() : nullptr;
    if (terrain == nullptr) return false;
    // The terrain is centred on the origin: a width of 512 gives 256, so x runs from -256 to 256.
    halfWidth = terrain->GetWidth() * 0.5f;
    halfLength = terrain->GetDepth() * 0.5f;
    return true;
}

Entity* WorldPickQueriesImp::PickEntity(const Math::Vector2f& cursor)
{
    const CameraDesc* camera = Camera();
    if (camera == nullptr) return nullptr;
    // The camera check comes first, so no early return can leave the filter inside an open query.
    if (m_filter != nullptr) m_filter->BeginQuery(kQueryEntityPick);
    Entity* entity = ::PickEntity(m_world, *camera, cursor, m_filter, true);
    if (m_filter != nullptr) m_filter->EndQuery();
    return entity;
}

Entity* WorldPickQueriesImp::PickGhostEntity(const Math::Vector2f& cursor)
{
    const CameraDesc* camera = Camera();
    if (camera == nullptr || m_world == nullptr) return nullptr;
    const PickGhostEntry* ghost = PickGhost(m_world, *camera, cursor, true);
    if (ghost == nullptr || (ghost->flags & kGhostPickable) == 0 || ghost->entityId == 0) return nullptr;
    return m_world->GetEntity(ghost->entityId);
}

Entity* WorldPickQueriesImp::FindEntity(uint32_t entityId)
{
    return m_world != nullptr && entityId != 0 ? m_world->GetEntity(entityId) : nullptr;
}

void PositionPicker::SetActive(bool active)
{
    // Set before Update, which passes m_active on to the callback.
    m_active = active;
    if (active) Update();
}

void PositionPicker::Update()
{
    // Reset first, so a cursor that misses the ground leaves an invalid pick at the origin, and
    // the callback is not called.
    m_transform = Math::Matrix43f::Identity();
    m_valid = false;
    Math::Vector3f point;
    if (!m_queries.GroundPoint(PickCursorNow(), point)) return;
    float halfWidth = 0.0f;
    float halfLength = 0.0f;
    if (m_queries.TerrainHalfExtents(halfWidth, halfLength)) {
        // With a half width of 256, a point at x 300 is held at 256. Without terrain just the
        // height is limited.
        point.x = std::clamp(point.x, -halfWidth, halfWidth);
        point.z = std::clamp(point.z, -halfLength, halfLength);
    }
    point.y = std::clamp(point.y, -kHeightLimit, kHeightLimit);
    m_transform.SetTranslation(point);
    // Set before the callback, which gets a pointer to it and has the last word.
    m_valid = true;
    if (m_update) m_update.function(m_update.user, m_transform, &m_valid, m_placement, m_active);
}

void EntityPicker::SetActive(bool active)
{
    m_active = active;
    if (active) Update();
}

Entity* EntityPicker::GetEntity() const
{
    return m_entityId != 0 ? m_queries.FindEntity(m_entityId) : nullptr;
}

void EntityPicker::Update()
{
    const Math::Vector2f cursor = PickCursorNow();
    Entity* entity = m_queries.PickEntity(cursor);
    if (entity == nullptr) entity = m_queries.PickGhostEntity(cursor);
    const Math::Vector3f* point = nullptr;
    if (entity != nullptr) {
        entity->GetPosition(m_point.x, m_point.y, m_point.z);
        m_entityId = entity->GetID();
        point = &m_point;
    } else {
        // When the ground is missed too, m_point keeps its old value and the callback gets a null
        // point.
        m_entityId = 0;
        Math::Vector3f ground;
        if (m_queries.GroundPoint(cursor, ground)) {
            m_point = ground;
            point = &m_point;
        }
    }
    if (m_update) m_update.function(m_update.user, point, &m_flag, entity);
}

void EntityPicker::SetPoint(const Math::Vector3f& point)
{
    m_point = point;
    // Clearing the id keeps GetEntity from returning an entity found earlier under the cursor.
    m_entityId = 0;
    if (m_update) m_update.function(m_update.user, &m_point, &m_flag, nullptr);
}
