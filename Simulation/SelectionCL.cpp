/*
 * Turns clicks, drag boxes, hotkeys and hovering into the player's selection. A pick or box fills
 * m_picked, CommitPicks moves that through the filter into m_pending, and ApplyPendingPicks
 * combines it with m_baseSelection and hands the result to SetSelection, so these calls must come
 * in that order. SetSelection stores the filtered group both as the live selection and as the base
 * for the next combination. Changes to the live selection come back through the observer
 * callbacks, which keep the Selected visual flag in step.
 */
#include "Simulation/SelectionCL.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Simulation/CameraManager.h"
#include "Simulation/EntityPicking.h"
#include "math/CameraDesc.h"

namespace {

// Filter modes of the queries below (the rules give them their meaning).
constexpr int32_t kQueryClick = 0;
constexpr int32_t kQueryScreen = 1;
constexpr int32_t kQueryCombine = 2;
constexpr int32_t kQueryHotkey = 3;
constexpr int32_t kQueryCompanions = 4;
constexpr int32_t kQueryHover = 5;

// The camera record of a selection without a camera manager and without
// its own: a default view.
const CameraDesc& FallbackCamera()
{
    static const CameraDesc camera;
    return camera;
}

} // namespace

// Ids without an entity do not count towards the mean: entities at (0, 0, 0) and (4, 0, 2) plus
// one missing id give (2, 0, 1). On false, out keeps its old value.
bool AverageEntityPosition(const World* world, const EntityGroup& group, Math::Vector3f& out)
{
    if (world == nullptr) return false;
    Math::Vector3f sum(0.0f, 0.0f, 0.0f);
    size_t count = 0;
    for (uint32_t id : group) {
        const Entity* entity = world->GetEntity(id);
        if (entity == nullptr) continue;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        entity->GetPosition(x, y, z);
        sum += Math::Vector3f(x, y, z);
        ++count;
    }
    if (count == 0) return false;
    out = sum / static_cast<float>(count);
    return true;
}

SelectionCL::SelectionCL(void* owner, CameraInterface* camera, EntityFilter* filter)
    : m_owner(owner), m_camera(camera), m_filter(filter)
{
    // An infinite start point marks "no box"; EndBox restores the same value.
    constexpr float kIdle = std::numeric_limits<float>::infinity();
    m_boxStart = Math::Vector2f(kIdle, kIdle);
    m_selection.SetFlag(ENTITY_FLAGS::Selectable);
    m_selection.ObserverAdd(this);
}

SelectionCL::~SelectionCL()
{
    // The holder must not keep a pointer to this observer while the members are being destroyed.
    m_selection.ObserverRmv(this);
}

// An explicit pick camera wins over the camera manager's, and the default view is the last resort,
// so a reference can be returned in every case.
const CameraDesc& SelectionCL::PickCamera() const
{
    if (m_pickCamera != nullptr) return *m_pickCamera;
    if (ra::CameraManager::Instance() != nullptr) return ra::CameraManager::Instance()->GetCamera();
    return FallbackCamera();
}

Math::Vector2f SelectionCL::Cursor()
{
    const Plat::CursorPos pos = Plat::Input::GetCursorPos();
    return Math::Vector2f(pos.x, pos.y);
}

// Lets the filter drop entities from the group in place, under the rules of the given query mode.
// Without a filter the group stays as it is.
void SelectionCL::Prune(EntityGroup& group, int32_t mode)
{
    if (m_filter == nullptr) return;
    m_filter->BeginQuery(mode);
    m_filter->PruneGroup(group);
    m_filter->EndQuery();
}

void SelectionCL::ChangeVisualFlags(uint32_t entityId, uint32_t set, uint32_t clear)
{
    if (PickVisualList* list = GetPickVisualList()) list->ChangeVisualFlags(entityId, set, clear);
}

void SelectionCL::OnEntityAdded(uint32_t entityId)
{
    ChangeVisualFlags(entityId, VisualFlags::Selected, 0);
}

void SelectionCL::OnEntityRemoved(uint32_t entityId)
{
    ChangeVisualFlags(entityId, 0, VisualFlags::Selected);
}

void SelectionCL::SetSelection(const EntityGroup& group)
{
    if (m_camera != nullptr) m_camera->StopFollowing();
    // Works on a copy because the caller's group is const and may be one of the stored hotkey
    // groups, which the filter must not shrink.
    EntityGroup copy = group;
    if (m_filter != nullptr) m_filter->FilterSelection(copy);
    // The base takes the filtered group too, so the next pick combines with what was really
    // selected.
    m_baseSelection = copy;
    m_selection.Assign(copy);
}

void SelectionCL::SelectOnScreen(const EntityGroup& group)
{
    EntityGroup onScreen;
    if (m_filter != nullptr) m_filter->BeginQuery(kQueryScreen);
    EntitiesOnScreen(m_world, PickCamera(), m_filter, onScreen);
    if (m_filter != nullptr) m_filter->EndQuery();
    // Picking collects everything visible first; the intersection then cuts that down to the
    // requested group.
    EntityGroupFilterIntersect(onScreen, group);
    SetSelection(onScreen);
}

void SelectionCL::SelectHotkeyGroup(uint32_t index)
{
    if (index >= kHotkeyGroups) return;
    const float now = Plat::Time::GetSeconds();
    // Pruning a copy leaves the stored hotkey group whole, so members refused now can still be
    // chosen by a later press.
    EntityGroup group = m_hotkeyGroups[index];
    Prune(group, kQueryHotkey);
    // A second press soon after the first centres the camera on the group
    // being selected (its own position, whatever was selected between the
    // two presses). A group never pressed has no first press.
    Math::Vector3f centre;
    // The press time is renewed by every press: presses at 10.0 s and 10.2 s are 0.2 s apart and
    // centre the camera, while another at 10.5 s comes 0.3 s later and does not. The mean position
    // is worked out only for a quick second press.
    if (m_hotkeyPressed[index] && now - m_hotkeyPressTimes[index] < kDoublePressSeconds &&
        AverageEntityPosition(m_world, group, centre) && m_camera != nullptr) {
        m_camera->FocusOn(centre);
    }
    // An unchanged group is not set again, since SetSelection would stop the camera following and
    // overwrite the base selection.
    if (!(group == m_selection.GetGroup())) SetSelection(group);
    m_hotkeyPressTimes[index] = now;
    m_hotkeyPressed[index] = true;
}

void SelectionCL::AssignHotkeyGroup(uint32_t index)
{
    if (index >= kHotkeyGroups) return;
    EntityGroup group = m_selection.GetGroup();
    Prune(group, kQueryCombine);
    m_hotkeyGroups[index] = group;
}

void SelectionCL::AddHotkeyGroupToSelection(uint32_t index)
{
    if (index >= kHotkeyGroups) return;
    const EntityGroup& hotkey = m_hotkeyGroups[index];
    // The filter may decide that this group cannot be mixed with the current selection; the group
    // then replaces it instead of joining it.
    if (m_filter != nullptr && m_filter->ShouldReplaceSelection(hotkey)) {
        SetSelection(hotkey);
        return;
    }
    EntityGroup combined = m_selection.GetGroup();
    for (uint32_t id : hotkey) combined.Insert(id);
    Prune(combined, kQueryCombine);
    SetSelection(combined);
}

void SelectionCL::RemoveSelectionFromHotkeyGroups()
{
    // Only the hotkey groups change here, so walking the live selection by reference is sound.
    for (uint32_t id : m_selection.GetGroup()) {
        for (EntityGroup& group : m_hotkeyGroups) group.Remove(id);
    }
}

void SelectionCL::AddToHotkeyGroup(const EntityGroup& group, uint32_t index)
{
    if (index >= kHotkeyGroups) return;
    for (uint32_t id : group) m_hotkeyGroups[index].Insert(id);
}

bool SelectionCL::IsInHotkeyGroup(uint32_t entityId, uint32_t index)
{
    return index < kHotkeyGroups && m_hotkeyGroups[index].Contains(entityId);
}

// The first call starts following the selection; calling again while it is still followed steps on
// to the next entity.
void SelectionCL::FocusCameraOnSelection()
{
    const EntityGroup& selection = m_selection.GetGroup();
    if (selection.empty() || m_camera == nullptr) return;
    if (m_camera->IsFollowing(selection)) {
        m_camera->FocusNextEntity();
    } else {
        m_camera->FollowEntities(selection, true);
    }
}

// Drops selected entities that are gone from the world, hidden according to the hooks, or flagged
// PrunedFromSelection. Without hooks, a world or an active fog filter nothing is pruned.
void SelectionCL::PruneSelection()
{
    if (m_hooks == nullptr || !m_hooks->PrunesSelection() || m_world == nullptr) return;
    const PickVisualList* list = GetPickVisualList();
    EntityGroup kept;
    for (uint32_t id : m_selection.GetGroup()) {
        const Entity* entity = m_world->GetEntity(id);
        if (entity == nullptr || !m_hooks->IsEntityVisible(*entity)) continue;
        if (list != nullptr && (list->GetVisualFlags(id) & VisualFlags::PrunedFromSelection) != 0) continue;
        kept.Insert(id);
    }
    // Assigns directly instead of through SetSelection, so the camera goes on following and
    // m_baseSelection is left alone. An unchanged selection is not assigned again.
    if (!(kept == m_selection.GetGroup())) m_selection.Assign(kept);
}

void SelectionCL::ResetClickCycle()
{
    m_cycle.Clear();
    // This point lies outside the 0 to 1 screen range, so the next click counts as a new spot.
    m_cyclePosition = Math::Vector2f(-1.0f, -1.0f);
}

bool SelectionCL::PickUnderCursor(bool expand)
{
    const Math::Vector2f cursor = Cursor();
    // The comparison is exact: the smallest cursor movement starts a new cycle. On the same spot,
    // a first click that returns entity 7 puts 7 into m_cycle, and the second click hands it to
    // the filter as an exclusion.
    if (cursor.x != m_cyclePosition.x || cursor.y != m_cyclePosition.y) {
        m_cyclePosition = cursor;
        m_cycle.Clear();
    }
    if (m_filter != nullptr) {
        m_filter->BeginQuery(kQueryClick);
        m_filter->SetCycleExclusions(m_cycle);
    }
    Entity* entity = PickEntity(m_world, PickCamera(), cursor, m_filter, expand);
    if (m_filter != nullptr) {
        // The exclusions belong to this one query and are taken back before it ends, so that hover
        // and box queries do not inherit them.
        m_filter->ClearCycleExclusions();
        m_filter->EndQuery();
    }
    m_picked.Clear();
    if (entity == nullptr) return false;
    m_picked.Insert(entity->GetID());
    m_cycle.Insert(entity->GetID());
    return true;
}

// Picks the entity under the cursor together with the on-screen entities the filter lets join it.
// True means that something was under the cursor; the closing prune still decides what m_picked
// holds.
bool SelectionCL::PickWithCompanions()
{
    m_picked.Clear();
    if (m_filter != nullptr) m_filter->BeginQuery(kQueryClick);
    Entity* entity = PickEntity(m_world, PickCamera(), Cursor(), m_filter, true);
    if (m_filter != nullptr) m_filter->EndQuery();
    if (entity == nullptr) return false;
    EntityGroup companions;
    // Gathered without a filter, then pruned in combine mode as a group. If the clicked entity
    // does not survive that prune, it is picked without companions.
    EntitiesOnScreen(m_world, PickCamera(), nullptr, companions);
    Prune(companions, kQueryCombine);
    EntityGroup result;
    result.Insert(entity->GetID());
    if (companions.Contains(entity->GetID())) {
        for (uint32_t id : companions) result.Insert(id);
        Prune(result, kQueryCompanions);
    }
    Prune(result, kQueryScreen);
    m_picked = result;
    return true;
}

// Moves the picks to the pending group, replacing what was pending before, and leaves m_picked
// empty for the next pick.
void SelectionCL::CommitPicks()
{
    m_pending = m_picked;
    m_picked.Clear();
    if (m_filter != nullptr) m_filter->FilterSelection(m_pending);
}

void SelectionCL::ApplyPendingPicks(bool variant, bool replace)
{
    // With the requirement on, a click on nothing keeps the selection. With it off, empty picks
    // are combined as well, and in replace mode the plain filter then yields an empty selection.
    if (m_requirePendingPicks && m_pending.empty()) return;
    // Starts from the base, not the live selection, which PruneSelection may have reduced since.
    EntityGroup combined = m_baseSelection;
    // Replace takes precedence over variant: replace gives 0 whatever variant says, variant alone
    // gives 2, and neither gives 1.
    const int32_t mode = replace ? 0 : (variant ? 2 : 1);
    if (m_filter != nullptr) {
        m_filter->CombineSelection(combined, m_pending, mode);
    } else {
        ToolEntityFilter::Instance().CombineSelection(combined, m_pending, mode);
    }
    // A copy is needed, because GetGroup returns a reference to the group that SetSelection is
    // about to change.
    const EntityGroup before = m_selection.GetGroup();
    SetSelection(combined);
    m_pending.Clear();
    if (!(m_selection.GetGroup() == before)) TraceSelection();
}

void SelectionCL::TraceSelection() const
{
    // "SEL -- Selected 3 entities of player 1000: 1001 1002 1003": what a
    // click or a box chose, and whose it is, for a run's log.
    const EntityGroup& selection = m_selection.GetGroup();
    std::vector<int32_t> owners;
    std::string ids;
    for (uint32_t id : selection) {
        const Entity* entity = m_world != nullptr ? m_world->GetEntity(id) : nullptr;
        // An entity that is missing or has no owner counts as owner -1, printed as "none". Owners
        // are listed once, in order of first appearance, for example "players 1000, none".
        const int32_t owner = entity != nullptr && entity->GetOwner() != nullptr ? entity->GetOwner()->GetID() : -1;
        if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
        ids += " " + std::to_string(id);
    }
    std::string whose;
    for (size_t i = 0; i < owners.size(); ++i) {
        whose += (i == 0 ? "" : ", ") + (owners[i] < 0 ? std::string("none") : std::to_string(owners[i]));
    }
    if (selection.empty()) {
        dbTracef("SEL -- Selected nothing");
    } else {
        dbTracef("SEL -- Selected %zu entities of player%s %s:%s", selection.size(), owners.size() > 1 ? "s" : "",
                 whose.c_str(), ids.c_str());
    }
}

void SelectionCL::BeginBox(const Math::Vector2f& point)
{
    m_boxActive = true;
    m_boxStart = point;
    // The box starts with zero area at the point; Rect2f takes both x values first, while
    // ClipCursor below takes corner pairs.
    m_boxRect = MathPrim::Rect2f(point.x, point.x, point.y, point.y);
    Plat::Input::ClipCursor(m_boxClip.x0, m_boxClip.y0, m_boxClip.x1, m_boxClip.y1);
}

void SelectionCL::UpdateBox()
{
    if (!m_boxActive) return;
    const Math::Vector2f cursor = Cursor();
    // Sorting the corners allows dragging in any direction: start (0.6, 0.2) and cursor (0.3, 0.5)
    // give x 0.3 to 0.6 and y 0.2 to 0.5.
    m_boxRect.x0 = std::min(m_boxStart.x, cursor.x);
    m_boxRect.x1 = std::max(m_boxStart.x, cursor.x);
    m_boxRect.y0 = std::min(m_boxStart.y, cursor.y);
    m_boxRect.y1 = std::max(m_boxStart.y, cursor.y);
}

bool SelectionCL::BoxSelect()
{
    if (!m_boxActive) return false;
    // Brings the rectangle up to the current cursor before querying. The box stays active until
    // EndBox is called.
    UpdateBox();
    m_picked.Clear();
    if (m_filter != nullptr) m_filter->BeginQuery(kQueryScreen);
    EntitiesInRect(m_world, PickCamera(), m_boxRect, m_filter, m_picked, true);
    if (m_filter != nullptr) m_filter->EndQuery();
    return !m_picked.empty();
}

void SelectionCL::EndBox()
{
    Plat::Input::UnclipCursor();
    m_boxActive = false;
    m_boxStart = Math::Vector2f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    m_boxRect = MathPrim::Rect2f::Empty();
}

bool SelectionCL::UpdateHover()
{
    if (m_boxActive) return false;
    const Math::Vector2f cursor = Cursor();
    if (m_filter != nullptr) m_filter->BeginQuery(kQueryHover);
    Entity* entity = PickEntity(m_world, PickCamera(), cursor, m_filter, true);
    Math::Vector3f ground;
    const bool groundHit = GroundPointUnderCursor(m_world, PickCamera(), cursor, ground);
    if (m_filter != nullptr) m_filter->EndQuery();

    std::string name;
    const bool hasName = m_hooks != nullptr && m_hooks->QueryCursor(entity, groundHit ? &ground : nullptr, name);

    // The old flags are cleared before the new one is set; in the reverse order an entity hovered
    // twice running would lose its highlight.
    for (uint32_t id : m_hovered) ChangeVisualFlags(id, 0, VisualFlags::Hovered);
    m_hovered.Clear();
    if (entity != nullptr) {
        m_hovered.Insert(entity->GetID());
        ChangeVisualFlags(entity->GetID(), VisualFlags::Hovered, 0);
    }
    if (hasName) {
        // hasName can be true only when m_hooks is set, so the hooks need no second null test
        // here.
        const char* cursorName = name.empty() ? "default" : name.c_str();
        if (!m_hooks->SetCursor(cursorName)) dbWarningf(0, "Failed to set cursor to '%s'", cursorName);
    }
    return true;
}

void SelectionCL::CaptureCursor()
{
    m_capturedCursor = Cursor();
    m_cursorCaptured = true;
}

void SelectionCL::UpdateCapturedCursor()
{
    m_capturedCursor = Cursor();
}

void SelectionCL::ClearHovered()
{
    for (uint32_t id : m_hovered) ChangeVisualFlags(id, 0, VisualFlags::Hovered);
    m_hovered.Clear();
}

void SelectionCL::ClearPicks()
{
    m_picked.Clear();
    m_pending.Clear();
    std::string ignored;
    // Tells the rules that nothing lies under the cursor. The returned name is dropped, so the
    // visible cursor is not changed here.
    if (m_hooks != nullptr) m_hooks->QueryCursor(nullptr, nullptr, ignored);
}

void SelectionCL::ClearHotkeyGroups()
{
    for (EntityGroup& group : m_hotkeyGroups) group.Clear();
}

ToolEntityFilter& ToolEntityFilter::Instance()
{
    static ToolEntityFilter filter;
    return filter;
}

void ToolEntityFilter::CombineSelection(EntityGroup& group, const EntityGroup& picks, int32_t mode)
{
    if (mode == 0) {
        group = picks;
        return;
    }
    // A toggle for the whole set: with {1, 2} selected, picking {2} leaves {1}, but picking {2, 3}
    // gives {1, 2, 3}, because 3 was not yet in the group.
    if (EntityGroupIsSubset(picks, group)) {
        for (uint32_t id : picks) group.Remove(id);
    } else {
        for (uint32_t id : picks) group.Insert(id);
    }
}
