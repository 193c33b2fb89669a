/*
 * Steers the game camera's target to a focused entity or to the average position of a group, and
 * works out the distance at which they fit the view. Groups are kept in a history with a current
 * index; following, stopping and focusing change the history or the focus, and BlendWith reads
 * them to move the target. BlendWith also prunes lost entities and switches the input off when
 * none can be followed. It indexes the current group directly, so the history must not be empty by
 * then.
 */
#include "Simulation/CameraFollowEntity.h"

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainHolder.h"
#include "math/MathFunc.h"
#include "math/MathPrim.h"

#include <algorithm>
#include <cmath>

namespace {
// FitDistance never asks for more than this, however large the boxes.
constexpr float kFitLimit = 1000.0f;
} // namespace

CameraFollowEntity::CameraFollowEntity(CameraGamePan& gamePan)
    : CameraInput("CameraFollowEntity", ra::CameraManager::Relative, false), m_gamePan(gamePan)
{}

// The current index moves to the nearest kept group at or before it: for A, empty, B with current
// 1, the result is A, B with current 0. If all groups are empty the history ends up empty, so both
// callers push a group right afterwards.
void CameraFollowEntity::DropEmptyGroups()
{
    std::vector<EntityGroup> kept;
    size_t current = 0;
    for (size_t i = 0; i < m_history.size(); ++i) {
        if (m_history[i].empty()) continue;
        if (i <= m_current) current = kept.size();
        kept.push_back(m_history[i]);
    }
    m_history = std::move(kept);
    m_current = current;
}

// With history A, B, C and current 0, the result is A and the new group. Only the distance can
// change here, and only with focusFirst; the target moves when BlendWith runs.
void CameraFollowEntity::Follow(const EntityGroup& group, bool focusFirst)
{
    if (group.empty()) return;
    m_focused = Entity::Invalid_Entity;
    DropEmptyGroups();
    // The groups after the current one are dropped; the new one follows it.
    if (!m_history.empty()) m_history.resize(m_current + 1);
    m_history.push_back(group);
    m_current = m_history.size() - 1;
    if (focusFirst) {
        m_focused = group.front();
        Math::Vector3f point;
        if (FollowPoint(point)) ZoomToFit();
    }
}

void CameraFollowEntity::StopFollowing()
{
    DropEmptyGroups();
    // The empty group stands for following nothing; the next DropEmptyGroups removes it. The
    // active flag is left to the caller.
    m_history.emplace_back();
    m_current = m_history.size() - 1;
    m_focused = Entity::Invalid_Entity;
}

void CameraFollowEntity::FocusNext()
{
    const EntityGroup& group = GetCurrentGroup();
    if (group.empty()) return;
    const auto& ids = group.GetIDs();
    auto it = std::find(ids.begin(), ids.end(), m_focused);
    // Wraps round: in {4, 9, 12} a focus on 12 goes to 4. A focus that is not in the group also
    // starts at the first id.
    const size_t next = (m_focused == 0 || it == ids.end() || it + 1 == ids.end()) ? 0 : size_t(it - ids.begin()) + 1;
    FocusEntity(ids[next]);
}

void CameraFollowEntity::FocusPrevious()
{
    const EntityGroup& group = GetCurrentGroup();
    if (group.empty()) return;
    const auto& ids = group.GetIDs();
    auto it = std::find(ids.begin(), ids.end(), m_focused);
    // The mirror case: a focus on 4 goes to 12, and one that is not in the group starts at the
    // last id.
    const size_t previous =
        (m_focused == 0 || it == ids.end() || it == ids.begin()) ? ids.size() - 1 : size_t(it - ids.begin()) - 1;
    FocusEntity(ids[previous]);
}

void CameraFollowEntity::FocusEntity(uint32_t entityId)
{
    m_focused = entityId;
    Math::Vector3f point;
    if (!FollowPoint(point)) return;
    // The target is set before the distance because FitDistance measures from the game camera's
    // target. An entity without a position keeps the focus but leaves the camera where it is.
    m_gamePan.SetTarget(point);
    if (!GetCurrentGroup().empty()) m_gamePan.SetDistance(FitDistance());
}

void CameraFollowEntity::ZoomToFit()
{
    if (!GetCurrentGroup().empty()) m_gamePan.SetDistance(FitDistance());
}

bool CameraFollowEntity::PositionOf(uint32_t id, Math::Vector3f& out) const
{
    const Entity* entity = m_world ? m_world->GetEntity(id) : nullptr;
    if (entity == nullptr) return false;
    entity->GetPosition(out.x, out.y, out.z);
    return true;
}

// A focused entity is never replaced by the average here, even if it is gone; BlendWith clears
// such a focus first. Members without a position are left out of the divisor, so x positions 0 and
// 10 plus one missing entity average to 5.
bool CameraFollowEntity::FollowPoint(Math::Vector3f& out) const
{
    if (m_focused != Entity::Invalid_Entity) return PositionOf(m_focused, out);
    Math::Vector3f sum{0.0f, 0.0f, 0.0f};
    size_t found = 0;
    for (uint32_t id : GetCurrentGroup()) {
        Math::Vector3f p;
        if (!PositionOf(id, p)) continue;
        sum += p;
        ++found;
    }
    if (found == 0) return false;
    out = sum * (1.0f / static_cast<float>(found));
    return true;
}

float CameraFollowEntity::FitDistance() const
{
    const CameraAttributes& attributes = m_gamePan.GetAttributes();
    const float distMin = attributes.Get(CamAttr_DistMin);
    const float limit = std::min(attributes.Get(CamAttr_DistMax), kFitLimit);
    const CameraDesc& camera = m_gamePan.GetCamera();
    const Math::Vector3f forward = camera.GetForward().Normalised();
    // Half the horizontal angle, taken as fov times aspect: 1.0 x 1.6 gives tan(0.8), about 1.03.
    const float tanHalf = std::tan(camera.fov * camera.aspect * 0.5f);
    const Math::Vector3f& target = m_gamePan.GetTarget();
    float fit = distMin;
    auto fitEntity = [&](uint32_t id) {
        Math::Vector3f p;
        if (!PositionOf(id, p)) return;
        MathPrim::OBBf box;
        box.centre = p;
        box.extents = {kEntityHalfExtent, kEntityHalfExtent, kEntityHalfExtent};
        Math::Vector3f corners[8];
        box.GetCorners(corners);
        float needed = 0.0f;
        for (const Math::Vector3f& corner : corners) {
            const Math::Vector3f v = corner - target;
            const float len = v.Length();
            // Rounding could push the cosine past 1, where acos gives NaN. A corner lying on the
            // target counts as straight ahead and needs no distance.
            const float c = len > 0.0f ? std::clamp(v.Dot(forward) / len, -1.0f, 1.0f) : 1.0f;
            // From a distance D behind the target, the corner lies len * c + D ahead and len * sin
            // to the side; it fits once the side is at most tanHalf times the depth. With len 10,
            // c 0.6 and tanHalf 0.5, D is 8 / 0.5 - 6 = 10.
            const float need = len * std::sin(std::acos(c)) / tanHalf - len * c;
            if (need > needed) needed = need;
        }
        // A view too narrow to fit anything (tan of 0) asks for the limit.
        if (!(needed < kFitLimit)) needed = kFitLimit;
        fit = std::max(fit, needed);
    };
    if (m_focused != Entity::Invalid_Entity) {
        fitEntity(m_focused);
    } else {
        for (uint32_t id : GetCurrentGroup()) fitEntity(id);
    }
    // The limit is applied last, so it wins over both the fit and the minimum: a need of 620 under
    // a limit of 400 gives 400.
    return std::min(std::max(distMin, fit), limit);
}

void CameraFollowEntity::BlendWith(ra::CameraManager::CameraInput& base, float weight)
{
    (void)base; // always the game camera this input was made for
    (void)weight;
    // Entities gone from the world (dead) leave the group, and so do the
    // ones the player may not see while the fog of war is on.
    const SimTerrain* terrain = m_world ? m_world->GetTerrain() : nullptr;
    const TerrainHolder* holder = TerrainHolder::Instance();
    const TerrainHM* held = holder ? holder->GetTerrain() : nullptr;
    // The fog counts as lifted only if the held terrain is this world's own; with a different one,
    // m_visible still decides.
    const bool revealed = terrain == nullptr || (held == terrain && held->IsFogOfWarOff());
    EntityGroup& group = m_history[m_current];
    // Ids are collected first, since removing them inside the loop would change the group being
    // walked.
    std::vector<uint32_t> gone;
    for (uint32_t id : group) {
        const Entity* entity = m_world ? m_world->GetEntity(id) : nullptr;
        if (entity == nullptr || (!revealed && m_visible && !m_visible(*entity))) gone.push_back(id);
    }
    for (uint32_t id : gone) {
        group.Remove(id);
        // Losing the focused entity falls back to the average of the remaining group.
        if (id == m_focused) m_focused = Entity::Invalid_Entity;
    }
    Math::Vector3f point;
    if (group.empty() || !FollowPoint(point)) {
        // The target is left at its last point, so the view stays put when following ends.
        SetActive(false);
        return;
    }
    m_gamePan.SetTarget(point);
}
