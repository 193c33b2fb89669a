#pragma once
// The player's selection and the ten hotkey groups, and the click, drag-box
// and hover logic of the world view. It implements the simulation's
// SelectionInterface for the rules, and observes its own selection so that
// the visual of every selected entity carries the selected flag.
//
// Every decision about what may be selected, and how a pick combines with
// the selection, belongs to the rules' EntityFilter; every list of
// candidates comes from picking (EntityPicking.h). The rules' user-interface
// side (the cursor choice, the fog-of-war filter) is reached through
// SelectionUIHooks, which the in-game screen implements above this layer.
//
// Times are platform seconds (Plat::Time::GetSeconds): pressing a group key
// twice within 0.25 s selects the group and centres the camera on it.
//
// One per game, made by the game UI with the client camera and the rules'
// filter (neither owned; both outlive it), then given the world. Main
// thread only.
#include <cstdint>
#include <string>

#include "Engine/Sim/EntityFilter.h"
#include "Engine/Sim/EntityHolder.h"
#include "Engine/Sim/SelectionInterface.h"
#include "math/MathPrim.h"
#include "math/Vector2f.h"
#include "math/Vector3f.h"

class CameraInterface;
class Entity;
class EntityBlueprint;
class World;
struct CameraDesc;

// What the selection asks of the rules' user-interface side and of the
// cursor manager, both above this layer.
// The mean position of the group's entities that exist in the world; false
// when none does (the camera's look at a selection or a script's group).
bool AverageEntityPosition(const World* world, const EntityGroup& group, Math::Vector3f& out);

class SelectionUIHooks {
public:
    virtual ~SelectionUIHooks() = default;
    // The rules' cursor for what lies under the cursor (entity, ground
    // point, each may be null): true with a name ("" the default cursor),
    // false to leave the cursor as it is.
    virtual bool QueryCursor(const Entity* entity, const Math::Vector3f* ground, std::string& name) = 0;
    // Sets the cursor by name; false when it is unknown.
    virtual bool SetCursor(const char* name) = 0;
    // The rules' fog-of-war filter for selection pruning: whether there is
    // one, and whether it keeps the entity.
    virtual bool PrunesSelection() = 0;
    virtual bool IsEntityVisible(const Entity& entity) = 0;
};

class SelectionCL final : public SelectionInterface, private EntityHolderBase::Observer {
public:
    static constexpr uint32_t kHotkeyGroups = 10;
    static constexpr float kDoublePressSeconds = 0.25f;
    static constexpr uint32_t kDefaultBandBoxColour = 0xFF00FF00;

    // camera and filter are not owned; the filter may be null (every
    // entity is accepted then).
    SelectionCL(void* owner, CameraInterface* camera, EntityFilter* filter);
    ~SelectionCL() override;
    SelectionCL(const SelectionCL&) = delete;
    SelectionCL& operator=(const SelectionCL&) = delete;

    void* GetOwner() const { return m_owner; }
    void SetWorld(World* world) { m_world = world; }
    World* GetWorld() const { return m_world; }
    void SetRequirePendingPicks(bool require) { m_requirePendingPicks = require; }
    // Not owned; null: no cursor feedback and no pruning.
    void SetUIHooks(SelectionUIHooks* hooks) { m_hooks = hooks; }
    // The camera record to pick through; null (the default) takes the
    // camera manager's.
    void SetPickCamera(const CameraDesc* camera) { m_pickCamera = camera; }

    // SelectionInterface.
    const EntityGroup& GetSelection() override { return m_selection.GetGroup(); }
    void SetSelection(const EntityGroup& group) override;
    void SelectOnScreen(const EntityGroup& group) override;
    void SelectHotkeyGroup(uint32_t index) override;
    void AssignHotkeyGroup(uint32_t index) override;
    void AddHotkeyGroupToSelection(uint32_t index) override;
    void RemoveSelectionFromHotkeyGroups() override;
    void AddToHotkeyGroup(const EntityGroup& group, uint32_t index) override;
    bool IsInHotkeyGroup(uint32_t entityId, uint32_t index) override;
    const EntityGroup& GetHotkeyGroup(uint32_t index) override { return m_hotkeyGroups[index]; }
    void AddSelectionObserver(EntityHolderBase::Observer* observer) override { m_selection.ObserverAdd(observer); }
    void RemoveSelectionObserver(EntityHolderBase::Observer* observer) override { m_selection.ObserverRmv(observer); }

    void FocusCameraOnSelection();
    void PruneSelection();
    void ResetClickCycle();
    // The entity under the cursor becomes `picked`; clicking again at the
    // same spot passes over what was returned there before (when the
    // filter honours its cycle exclusions).
    bool PickUnderCursor(bool expand);
    bool PickWithCompanions();
    void CommitPicks();
    void ApplyPendingPicks(bool variant, bool replace);

    // Drag box, in normalised screen coordinates. The cursor stays inside
    // the box clip (the world view's rectangle; the whole window until the
    // view sets it) while a box runs.
    void SetBoxClipRect(const MathPrim::Rect2f& rect) { m_boxClip = rect; }
    const MathPrim::Rect2f& GetBoxClipRect() const { return m_boxClip; }
    void BeginBox(const Math::Vector2f& point);
    void UpdateBox();
    bool BoxSelect();
    void EndBox();
    bool IsBoxActive() const { return m_boxActive; }
    const MathPrim::Rect2f& GetBoxRect() const { return m_boxRect; }
    uint32_t GetBandBoxColour() const { return m_bandBoxColour; }
    void SetBandBoxColour(uint32_t argb) { m_bandBoxColour = argb; }

    bool UpdateHover();

    void CaptureCursor();
    void ReleaseCursor() { m_cursorCaptured = false; }
    void UpdateCapturedCursor();
    bool IsCursorCaptured() const { return m_cursorCaptured; }
    const Math::Vector2f& GetCapturedCursor() const { return m_capturedCursor; }

    const EntityGroup& GetPicked() const { return m_picked; }
    const EntityGroup& GetPendingPicks() const { return m_pending; }
    const EntityGroup& GetHovered() const { return m_hovered; }
    const EntityGroup& GetBaseSelection() const { return m_baseSelection; }
    void ClearPicked() { m_picked.Clear(); }
    void ClearPendingPicks() { m_pending.Clear(); }
    void ClearHovered();
    void ClearPicks();
    void ClearHotkeyGroups();

private:
    void OnEntityAdded(uint32_t entityId) override;
    void OnEntityRemoved(uint32_t entityId) override;

    const CameraDesc& PickCamera() const;
    static Math::Vector2f Cursor();
    void Prune(EntityGroup& group, int32_t mode);
    void ChangeVisualFlags(uint32_t entityId, uint32_t set, uint32_t clear);
    // Traces the selection a click or a box made.
    void TraceSelection() const;

    void* m_owner;                       // the game screen; not owned
    CameraInterface* m_camera;           // not owned
    EntityFilter* m_filter;              // not owned; may be null
    World* m_world = nullptr;            // not owned
    SelectionUIHooks* m_hooks = nullptr; // not owned
    const CameraDesc* m_pickCamera = nullptr;

    EntityHolderBase m_selection;
    EntityGroup m_baseSelection;
    EntityGroup m_pending;
    EntityGroup m_hovered;
    EntityGroup m_picked;
    EntityGroup m_hotkeyGroups[kHotkeyGroups];
    float m_hotkeyPressTimes[kHotkeyGroups] = {};
    bool m_hotkeyPressed[kHotkeyGroups] = {};

    bool m_cursorCaptured = false;
    Math::Vector2f m_capturedCursor;
    uint32_t m_bandBoxColour = kDefaultBandBoxColour;

    EntityGroup m_cycle;
    Math::Vector2f m_cyclePosition{-1.0f, -1.0f};

    bool m_boxActive = false;
    Math::Vector2f m_boxStart;
    MathPrim::Rect2f m_boxRect = MathPrim::Rect2f::Empty();
    MathPrim::Rect2f m_boxClip{0.0f, 1.0f, 0.0f, 1.0f};
    bool m_requirePendingPicks = true;
};

// A filter that accepts every entity and combines picks plainly: mode 0
// replaces the group with the picks; modes 1 and 2 take the picks out when
// all of them are in the group already, else add them. Tools and tests use
// it where no rules filter exists.
class ToolEntityFilter : public EntityFilter {
public:
    // One instance, made on first use.
    static ToolEntityFilter& Instance();

    void BeginQuery(int32_t) override {}
    void EndQuery() override {}
    bool IsPickable(const Entity&) override { return true; }
    int32_t GetPickPriority(const Entity&) override { return 0; }
    void PruneGroup(EntityGroup&) override {}
    void CombineSelection(EntityGroup& group, const EntityGroup& picks, int32_t mode) override;
    void BeginContextPick(const EntityGroup&) override {}
    void EndContextPick() override {}
    void SetCycleExclusions(const EntityGroup&) override {}
    void ClearCycleExclusions() override {}
    void FilterSelection(EntityGroup&) override {}
    bool IsExclusiveGroup(const EntityGroup&) override { return false; }
    bool ShouldReplaceSelection(const EntityGroup&) override { return false; }
    // The two operations of its own, without effect.
    void SetTool(int32_t) {}
    void ResetTool() {}
};
