/*
 * Turns a click in the world, or a point chosen on the minimap, into a single DoContextOrder call.
 * AtCursor tries the entity under the cursor, then the entity behind an orderable ghost, then the
 * ground, and stops at the first that answers. AtPoint skips the picking and orders at the given
 * position. Both give up early while nothing is selected, and both look up the user interface only
 * when the order is given.
 */
#include "Src/GameObj/GUI/ContextOrder.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityFilter.h"
#include "Engine/Sim/SelectionInterface.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/CameraManager.h"
#include "Simulation/EntityPicking.h"
#include "Src/GameSetup/ModInterface.h"
#include "math/CameraDesc.h"

namespace {

// The filter mode of the pick under the cursor: the hover pick's.
constexpr int32_t kQueryContext = 5;
// A ghost that may be ordered at (the ghost manager's first flag bit).
constexpr uint32_t kGhostOrderable = 1u << 0;

} // namespace

ContextOrder::ContextOrder(KeyBindings* bindings, SelectionInterface* selection, EntityFilter* filter)
    : m_bindings(bindings), m_selection(selection), m_filter(filter)
{
    (void)m_bindings;
}

GameUIInterface* ContextOrder::UI() const
{
    // The interface set by SetGameUI wins. Otherwise the mod is asked on each call and nothing is
    // cached, so the caller must accept null when no mod is there.
    if (m_ui != nullptr) return m_ui;
    ModInterface* mod = ModInterface::Instance();
    return mod != nullptr ? mod->GetGameUIInterface() : nullptr;
}

const CameraDesc* ContextOrder::PickCamera() const
{
    if (m_pickCamera != nullptr) return m_pickCamera;
    ra::CameraManager* manager = ra::CameraManager::Instance();
    return manager != nullptr ? &manager->GetCamera() : nullptr;
}

void ContextOrder::AtCursor()
{
    if (m_selection == nullptr || m_selection->GetSelection().empty()) return;
    const CameraDesc* camera = PickCamera();
    if (camera == nullptr) return; // no view to pick in
    const Plat::CursorPos pos = Plat::Input::GetCursorPos();
    const Math::Vector2f cursor(pos.x, pos.y);
    if (m_filter != nullptr) {
        // The two Begin calls put the filter into a state that lasts until the matching End calls
        // below. No return may be placed between them, which is why the pick result is tested only
        // afterwards.
        m_filter->BeginQuery(kQueryContext);
        m_filter->BeginContextPick(m_selection->GetSelection());
    }
    const Entity* entity = PickEntity(m_world, *camera, cursor, m_filter, true);
    if (m_filter != nullptr) {
        m_filter->EndQuery();
        m_filter->EndContextPick();
    }
    if (entity == nullptr) {
        // A ghost stands for an entity that is still there but out of
        // sight; any other ghost, or none, orders at the ground.
        const PickGhostEntry* ghost = PickGhost(m_world, *camera, cursor, true);
        // The ghost holds only an id, so the world must resolve it. If that gives null, the code
        // falls through to the ground order.
        if (ghost != nullptr && (ghost->flags & kGhostOrderable) != 0 && ghost->entityId != 0 && m_world != nullptr) {
            entity = m_world->GetEntity(ghost->entityId);
        }
    }
    GameUIInterface* ui = UI();
    if (entity == nullptr) {
        Math::Vector3f ground;
        if (!GroundPointUnderCursor(m_world, *camera, cursor, ground)) return; // the sky: no order
        if (ui == nullptr) return;
        dbTracef("GAME -- Context order for %zu selected at the ground (%.1f, %.1f, %.1f)",
                 m_selection->GetSelection().size(), ground.x, ground.y, ground.z);
        ui->DoContextOrder(WorldCommandTarget(WorldPosition(ground.x, ground.y, ground.z)));
        return;
    }
    if (ui == nullptr) return;
    // A squad member stands for its whole squad: the target then carries the squad's id, and the
    // clicked entity's own id is used only when it has no squad.
    if (const Squad* squad = entity->GetSquad()) {
        dbTracef("GAME -- Context order for %zu selected at squad %u", m_selection->GetSelection().size(),
                 squad->GetID());
        ui->DoContextOrder(WorldCommandTarget(SquadGroup{squad->GetID()}));
    } else {
        dbTracef("GAME -- Context order for %zu selected at entity %u", m_selection->GetSelection().size(),
                 entity->GetID());
        ui->DoContextOrder(WorldCommandTarget(EntityGroup{entity->GetID()}));
    }
}

void ContextOrder::AtPoint(const Math::Vector3f& position)
{
    // No camera or filter is needed here, as the position is already a world point.
    if (m_selection == nullptr || m_selection->GetSelection().empty()) return;
    GameUIInterface* ui = UI();
    if (ui == nullptr) return;
    dbTracef("GAME -- Context order for %zu selected at the ground (%.1f, %.1f, %.1f), chosen on the minimap",
             m_selection->GetSelection().size(), position.x, position.y, position.z);
    ui->DoContextOrder(WorldCommandTarget(WorldPosition(position.x, position.y, position.z)));
}
