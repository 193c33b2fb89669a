#pragma once
// The visual animator of one entity: what the simulation visuals draw and
// animate for it, and what the simulation drives through EntityAnimator.
// The entity carries it (Entity::SetAnimator) and deletes it; the visuals'
// scene-graph node only refers to it, and an animator that is deleted
// takes its node out of the visuals first.
//
// Its memory comes from the animators' pool "SimVisAnimatorMem"; `new` and
// `delete` of the class go through SimVisAnimatorAlloc and
// SimVisAnimatorFree, so deleting it through EntityAnimator releases it to
// the pool and a constructor that throws returns the memory at once.
//
// Transforms: the animator keeps the entity's transform of the last three
// simulation ticks (current, previous, older: UpdateTransform rotates them
// once a tick) and the transform drawn this frame (the render transform,
// which the visuals interpolate between the ticks). An installed transform
// override (SimVisAnimator_Overrides.h kinds) stands in for the entity's own
// transform as the source of the tick transforms.
//
// Animation: the animator embeds an instance of its visual's render model.
// The simulation pushes and pops the model's game actions, forces motions,
// sets and blends variables, starts persistent events and names targets
// (SimVisAnimator_Control.cpp); the visuals advance the instance once a
// frame (FrameUpdate), or, for an animator off screen, replay the time it
// owes in one step when it comes into view (CatchUp). A model without
// actions plays its only motion (or else its only anim).
//
// Attributes of the visual blueprint (SimVisAnimator_Attributes.cpp) are
// read once, by the constructor. Physics, sway, decals and tint live in
// SimVisAnimator_Physics.cpp. Main thread only.
#include "Cross/RenderAnim/EventSink.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/EntityTransformOverride.h"
#include "Engine/Util/BoundVolume.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ActionSlot;
class DebugRenderProxy;
class Decorator;
struct DecoratorView;
class DecoratorSettings;
class DynamicDecals;
class AnimatorBlueprint;
class Entity;
class GameAttributeMap;
class Player;
class RenderModel;
struct ShadowRecord;
class SimTerrain;
class Texture;
class VehiclePhysics;

// Memory of the animators' pool.
void* SimVisAnimatorAlloc(size_t size);
void SimVisAnimatorFree(void* memory, size_t size);

class SimVisAnimator : public EntityAnimator {
public:
    static void* operator new(size_t size) { return SimVisAnimatorAlloc(size); }
    static void operator delete(void* memory, size_t size) { SimVisAnimatorFree(memory, size); }

    // Bits of the flag word.
    enum Flag : uint32_t {
        Flag_BoundsStale = 0x100,
        Flag_Selected = 0x200,
        Flag_EventsOn = 0x400,
        Flag_Hovered = 0x1000,
        Flag_InView = 0x10000,
        Flag_AlwaysVisible = 0x100000,
        Flag_Drawn = 0x200000,
        Flag_ShowHotkeyGroups = 0x400000,
        Flag_Hidden = 0x800000,
        Flag_UnhidePending = 0x1000000,
        Flag_OverridePerFrame = 0x2000000,
        Flag_KeepBodyOnFadeOut = 0x4000000,
        Flag_Unselectable = 0x8000000,
        Flag_Visible = 0x10000000,
        Flag_Occluder = 0x20000000,
        Flag_Occludee = 0x40000000,
    };
    static constexpr uint32_t kInitialFlags = Flag_Visible | Flag_BoundsStale;

    // Commands of the persistent events' control lists.
    enum Control : int32_t { Control_Show = 0, Control_Hide = 1, Control_Stop = 2, Control_Poll = 3 };
    // Selection-visual variants: 0..7 as SelectionVariantSuffix names them.
    static constexpr int32_t kNoSelectionVariant = 8;
    // Below this horizontal speed (units per second) an entity stands.
    static constexpr float kStandingSpeed = 0.05f;

    // The smoothed horizontal speed: the mean of the last four samples,
    // exactly 0 when every held sample is 0.
    struct SpeedAverage {
        float samples[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float sum = 0.0f;
        float average = 0.0f;
        int32_t held = 0;
        int32_t next = 0;
        int32_t zeros = 0;
        void Reset() { *this = SpeedAverage(); }
        void Push(float value);
    };
    // A variable moved toward a target over a tick.
    struct FloatBlend {
        int32_t variable = -1;
        float current = 0.0f;
        float start = 0.0f;
        float target = 0.0f;
        float wrapRange = 0.0f; // 0: no wrap
        bool newTarget = false;
    };
    // A script's wait on an action or motion: called with true while the
    // action plays (false for a motion); answering false removes it.
    struct AnimationListener {
        Dictionary::Key key;
        std::function<bool(bool)> callback;
    };
    // An animation event that stays alive: the control functions of what
    // it started.
    struct PersistentEvent {
        int32_t id = 0;
        std::unique_ptr<CallbackList> callbacks;
    };
    struct AnimatorTarget {
        Dictionary::Key key;
        uint32_t entityId = 0; // 0: none
        Math::Vector3f position;
        Math::Vector3f offset;
        float weight = 1.0f;
        // The target entity's animator while it lives (its handle goes
        // stale with it), so events reach the target without a dangling
        // pointer.
        std::weak_ptr<SimVisAnimator* const> animator;
    };
    // A dynamic decal that follows the entity (ids of the dynamic decals).
    struct AttachedDecal {
        int32_t id = -1;
        bool inUse = false;
    };
    struct PlayerTint {
        float period = 1.0f;
        uint32_t c1 = 0xFF000000u, c2 = 0xFF000000u, c3 = 0xFF000000u, c4 = 0xFF000000u;
        uint32_t own = 0xFF000000u;   // shown to the owner
        uint32_t other = 0xFF000000u; // shown to other players
    };
    // The sway of infantry: a small horizontal offset that drifts toward a
    // new random target while the entity walks.
    struct InfantrySway {
        InfantrySway(float updateTime, float radius);
        void NewTarget();
        // The input moved by the sway; the terrain (may be null) keeps the
        // feet on the ground.
        void Step(const Math::Matrix43f& input, float dt, const SimTerrain* terrain);
        bool enabled = true;
        float previous[2] = {0.0f, 0.0f};
        float next[2] = {0.0f, 0.0f};
        Math::Matrix43f output;
        float last[3] = {0.0f, 0.0f, 0.0f};
        float timer = 0.0f;
        float updateTime = 4.0f;
        float radius = 0.25f;
    };
    // Melee values the blueprint gives (the melee visuals use them).
    struct MeleeValues {
        int32_t size = 3; // 0 small, 1 medium, 2 large, 3 none
        float blockRatio = 0.25f;
        float unsyncedDamageRatio = 0.0f;
        float health = 0.0f;
    };

    // `visual` is the entity blueprint's animator blueprint, or null for an
    // entity without a visual. Sets the creation mark and reads the
    // blueprint's attributes.
    SimVisAnimator(Entity& entity, const AnimatorBlueprint* visual);
    ~SimVisAnimator() override;

    const AnimatorBlueprint* GetVisual() const { return m_visual; }
    // The instance of the visual's model; no model before Init (none for an
    // animator without a visual model).
    RenderModelInstance& GetModelInstance() { return m_instance; }
    const RenderModelInstance& GetModelInstance() const { return m_instance; }

    // --- EntityAnimator, in slot order ---
    void ResetTransform() override;
    void UpdateTransform() override;
    void DropOffscreenTime() override;
    void SetKeepBodyOnFadeOut(bool keep) override { SetFlag(Flag_KeepBodyOnFadeOut, keep); }
    void AddAction(const char* name) override;
    void PushAction(const char* name) override;
    void PopAction(const char* name) override;
    void SetMotion(const char* name) override;
    void ClearMotion(const char* name) override;
    int32_t GetFloatVariable(const char* name) override;
    int32_t GetBoolVariable(const char* name) override;
    int32_t GetStringVariable(const char* name) override;
    void SetFloatVariable(int32_t index, float value) override;
    void BlendFloatVariable(int32_t index, float value, float wrapRange) override;
    void SetBoolVariable(int32_t index, bool value) override;
    void SetStringVariable(int32_t index, const char* name) override;
    void SetMeleeHealth(float health) override { m_melee.health = health; }
    void SetVisibleFlag(bool visible) override { SetFlag(Flag_Visible, visible); }
    void SetSelectionVisual(int32_t kind, const char* baseName) override;
    void SetBoundsPadA(float pad) override { m_boundsPad[0] = pad; }
    void SetBoundsPadB(float pad) override { m_boundsPad[1] = pad; }
    void TriggerEvent(const char* name, const char* parameter) override;
    int32_t StartEvent(const char* name) override;
    int32_t StartEventOnce(const char* name, int32_t id) override;
    void StopEvent(int32_t id) override;
    void ShowEvent(int32_t id, bool show) override;
    int32_t GetTargetIndex(const char* name) override;
    // The setters ignore an index GetTargetIndex did not give (-1 among
    // them): the rules pass it through unchecked.
    void SetTargetPosition(int32_t index, const Math::Vector3f& position) override;
    void SetTargetEntity(int32_t index, const Entity* entity) override;
    void SetTargetOffset(int32_t index, const Math::Vector3f& offset) override;
    void SetTargetWeight(int32_t index, float weight) override;
    void SetEventParameter(Dictionary::Key key, const char* text) override;
    void SetShowHotkeyGroups(bool show) override { SetFlag(Flag_ShowHotkeyGroups, show); }
    void SetOccludee(bool occludee) override { SetFlag(Flag_Occludee, occludee); }
    void SetExtraInt(int32_t value) override { m_extraInt = value; }
    void SetOpacityPair(float a, float b) override
    {
        m_opacity[0] = a;
        m_opacity[1] = b;
    }
    void SetOpacity(float opacity) override { SetOpacityPair(opacity, opacity); }
    void ShowPopup(int32_t value) override { m_popup = value; }
    void SetTransformOverride(std::unique_ptr<EntityTransformOverride> override, bool perFrame) override;
    bool OverrideAllowsControl() override { return !m_override || m_override->AllowsControl(); }
    void EnablePhysics(bool enable) override;
    bool IsPhysicsEnabled() override;
    void SetStoredPair(bool flag, float value) override
    {
        m_storedFlag = flag;
        m_storedFloat = value;
    }
    float GetStoredFloat() override { return m_storedFloat; }
    bool GetStoredFlag() override { return m_storedFlag; }
    void EnableInfantrySway(bool enable) override;
    void SetUnselectable(bool unselectable) override { SetFlag(Flag_Unselectable, unselectable); }
    void SetStoredInt(int32_t value) override { m_storedInt = value; }
    int32_t GetStoredInt() override { return m_storedInt; }
    void FreezePoseFrom(EntityAnimator* other) override;
    void SetPlayerTint(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float period) override;
    void SetHidden(bool hidden) override;
    void AttachToEntity(const Entity* entity) override;
    void DetachFromEntity() override;
    void Teleport(bool keep) override;
    void FadeOut(float seconds) override;
    void FadeIn(float seconds) override;
    // Decorators (SimVisAnimator_Decorators.cpp): kind 1 a segmented power
    // bar, 2 and 3 bonus icons (layouts 0 and 1), any other a continuous
    // bar; `index` is the colour or texture index. Indices are positions in
    // the list; an index out of range changes nothing.
    int32_t CreateDecorator(int32_t kind, float heightOffset, int32_t index) override;
    void SetDecoratorValue(int32_t index, float value) override;
    void SetDecoratorRange(int32_t index, float low, float high) override;
    void SetDecoratorStyle(int32_t index, int32_t style) override;
    // Hands the animator's look to the persistent bodies (when they keep
    // any), its last action played out by kBodySettleSeconds first.
    void LeaveBody() override;
    static constexpr float kBodySettleSeconds = 4.0f;

    // --- The visuals' per-frame operations ---
    // dt: seconds since the last frame; tickRate: simulation ticks per
    // second; t and previousT: this and the previous frame's fraction of
    // the current tick (0..1); worldTicks: the world's tick counter, which
    // times the polling of persistent events and the tint pulse of every
    // animator alike. The model's motion notifications are left for the
    // caller to flush (FlushMotionNotifications).
    void FrameUpdate(float dt, float tickRate, float t, float previousT, uint32_t worldTicks);
    void ApplyPendingUnhide();
    void AccumulateOffscreenTime(float dt);
    // The node is drawn this frame: replays the owed time.
    void CatchUp();
    void SetInView(bool inView);
    void SetEventsActive(bool on);
    void SetRenderTransform(const Math::Matrix43f& transform);
    // The render transform while drawn this frame, else the current tick's.
    const Math::Matrix43f& GetRenderTransform() const;
    Math::Vector3f GetRenderPosition() const { return GetRenderTransform().GetTranslation(); }
    // The override's transform when one is installed, else the entity's.
    Math::Matrix43f GetSourceTransform() const;
    const Math::Matrix43f& GetCurrentTransform() const { return *m_current; }
    const Math::Matrix43f& GetPreviousTransform() const { return *m_previous; }
    const Math::Matrix43f& GetOlderTransform() const { return *m_older; }
    // The model's bound volume under the render transform, made again only
    // when the render transform changed since it was last asked for.
    const BoundVolume& GetWorldBoundVolume();
    // The model's mesh slices, a slice's bound volume under the render
    // transform (false without one, or hidden when only visible ones count).
    int32_t GetMeshCount() const { return m_instance.GetModel() ? m_instance.GetMeshCount() : 0; }
    bool GetMeshBounds(int32_t slice, BoundVolume& out, bool visibleOnly) const
    {
        return m_instance.GetModel() && m_instance.GetMeshBounds(slice, out, GetRenderTransform(), visibleOnly);
    }
    // The entity's own transform (the simulation's row-vector form).
    static Math::Matrix43f EntityTransform(const Entity& entity);
    // Six floats (min x, y, z, max x, y, z): the model's box under the
    // current tick transform, widened horizontally by the larger pad.
    void GetWorldBox(float box[6]) const;

    // Draws the model under `matrix` with the render mode, the device's
    // scale, overlay (flag set or overlay mode 1) and model-draw controls
    // on around it. The caller passes the terrain's fog-of-war texture and
    // its width and length (doubled by the caller for scaled terrain); the
    // animator does not know the terrain it stands on.
    void Render(bool flag, const Math::Matrix43f* matrix, const Texture* fogOfWar, float width, float length);

    // A static animator does not move: it is filed once and not updated, so
    // its model's pose is baked once here.
    void SetStatic(bool isStatic);
    bool IsStatic() const { return m_static; }
    // Plays the model's lone motion or action, or pushes "Default".
    void StartDefaultAction();
    void ResetMotions();
    void FlushMotionNotifications() { m_instance.FlushMotionNotifications(); }
    // Starts loading what a frame's update of the animator reads into the
    // cache, for the visuals' walks over thousands of animators
    // (math/Prefetch.h): stage 0 the animator itself, stage 1 its entity
    // and its model instance's pose tables and play states (through
    // pointers that stage 0 brought in), stages 2 and 3 the play states'
    // cursors (RenderModelInstance::PrefetchAnimation). A walk asks for stage 0
    // some places ahead, then the later stages nearer. Changes nothing.
    void Prefetch(int stage) const;
    // Only the lines that the box and view tests of a frame read (flags,
    // tick and render transforms, the model, the pads and the world bound
    // volume): a walk that does little with each animator would otherwise
    // ask for more lines than the processor can have on the way at once.
    void PrefetchBounds() const;
    // Only what the flush of the motion notifications reads, in the stages
    // of Prefetch: the flags, the instance's controller and play list, then
    // the play states (RenderModelInstance::PrefetchNotifications).
    void PrefetchNotifications(int stage) const;

    // --- Animation control beyond the interface ---
    // The model's game action of that key; one the model lacks is warned
    // about (models of more than one action) and added empty.
    const ActionSlot* GetGameAction(Dictionary::Key key, const char* name);
    // Index of the named game action in the model's list, -1 when absent.
    int32_t FindAction(const char* name) const;
    // The same for a name whose key the caller holds.
    int32_t FindActionByKey(Dictionary::Key key) const;
    // PushAction of a name whose key the caller holds (`key` is the name's).
    void PushActionByKey(Dictionary::Key key, const char* name);
    void UpdateBlends(float t, float previousT);
    void FinishBlends();
    void UpdateAnimationListeners();
    void AddAnimationListener(Dictionary::Key key, std::function<bool(bool)> callback);
    // A listener of one action, called by DispatchActionListeners with
    // code 1 in the update in which the action, set as the motion, ends,
    // else with code 0 while it is the current action; answering false
    // removes it. Listeners are kept in the order added. One given an
    // owner goes as soon as the owner has gone (checked at each dispatch):
    // a listener never outlives what it reports to, whatever its action.
    void AddActionListener(Dictionary::Key key, std::function<bool(int)> callback,
                           std::weak_ptr<const void> owner = {});
    // Once per update, after the motions moved: a finished action's
    // listeners (code 1), else the current action's (code 0), in order,
    // until the first that answers false, which goes.
    void DispatchActionListeners();
    size_t GetActionListenerCount() const { return m_actionListeners.size(); }
    void ShowPersistentEvents(bool show);
    void PollPersistentEvents();
    size_t GetPersistentEventCount() const { return m_events.size(); }
    void SetSelectionVariant(int32_t variant) { m_requestedVariant = variant; }
    int32_t GetSelectionVisualKind() const { return m_selectionKind; }
    int32_t GetRequestedSelectionVariant() const { return m_requestedVariant; }
    int32_t GetShownSelectionVariant() const { return m_shownVariant; }
    // Empty before a kind-1 visual named its base.
    const std::string& GetSelectionVisualName(int32_t variant) const;
    void UpdateSelectionVisual();
    // Null name: the first target. 0 / zero vectors when there is none.
    uint32_t GetTargetEntityIdByName(const char* name) const;
    Math::Vector3f GetTargetPositionByName(const char* name) const;
    Math::Vector3f GetTargetOffsetByName(const char* name) const;
    const std::vector<AnimatorTarget>& GetTargets() const { return m_targets; }
    bool HasTarget(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < m_targets.size(); }
    // Cinematics hold the animator while the count is above 0: pops then
    // take the named action from anywhere in the stack.
    int32_t GetCinematicCount() const { return m_cinematicCount; }
    void SetCinematicCount(int32_t count) { m_cinematicCount = count; }
    // The animation state for debugging: the playing actions and motions as
    // texts into the display from (0.2, 0.1) down (no proxy: none), and the
    // warnings on ANST "****** 'model' ******", the controller's dump (all
    // sections) and two lines of one space. Nothing without a model.
    void DebugDumpMotions(DebugRenderProxy* proxy, const char* display);
    // The named target entity's animator (null name: the first target)
    // while it lives; null for a position target, a missing name, or a
    // target that is gone.
    SimVisAnimator* GetTargetAnimatorByName(const char* name) const;

    // --- Physics, decals and tint ---
    // The vehicle physics (owned; null without the attribute).
    VehiclePhysics* GetVehiclePhysics() const { return m_vehicle.get(); }
    const InfantrySway* GetInfantrySway() const { return m_sway.get(); }
    void UpdateVehiclePhysics(float dt);
    void UpdateInfantrySway(float dt);
    // 1-based slot indices; GetDecalId answers -1 for a free slot or an
    // index out of range.
    int32_t AddDecal(int32_t id);
    int32_t GetDecalId(int32_t index) const;
    void ForgetDecal(int32_t index);
    const std::vector<AttachedDecal>& GetDecals() const { return m_decals; }
    // Where the attached decals live (not owned; outlives the animator;
    // null: the render terrain's, where the decal events make them).
    void SetDynamicDecals(DynamicDecals* decals) { m_decalStore = decals; }
    // Null when there is neither.
    DynamicDecals* GetDynamicDecals() const;
    float GetOpacityA() const { return m_opacity[0]; }
    float GetOpacityB() const { return m_opacity[1]; }
    // What `viewer` sees; `related` is the game rules' relationship answer
    // for (owner, viewer), which the caller asks. Opacity B for a related
    // viewer, else A. The tint: false without one, without viewer or
    // owner, or for a related viewer; else the owner's colour when the
    // viewer owns the entity, the other players' colour otherwise.
    float GetOpacityFor(const Player* viewer, bool related) const;
    bool GetPlayerTint(const Player* viewer, bool related, uint32_t& colour) const;
    const PlayerTint* GetPlayerTintRecord() const { return m_tint.get(); }
    // Hands the animator's look, as it is now, to the persistent bodies,
    // once: false when a body of it was left before or none is kept now.
    // The entity then shows nothing more (opacity 0, its fades ended), so
    // it is never seen beside its body. LeaveBody and the fade events both
    // come here, so an entity never leaves two bodies.
    bool HandOverBody();
    bool HasLeftBody() const { return m_bodyLeft; }

    // --- Accessors ---
    uint32_t GetVisualFlags() const { return m_flags; }
    void ChangeVisualFlags(uint32_t set, uint32_t clear) { m_flags = (m_flags | set) & ~clear; }
    bool IsHidden() const { return (m_flags & Flag_Hidden) != 0; }
    bool IsUnselectable() const { return (m_flags & Flag_Unselectable) != 0; }
    bool IsVisibleFlag() const { return (m_flags & Flag_Visible) != 0; }
    int32_t GetEventsMode() const { return m_eventsMode; }
    float GetOffscreenTime() const { return m_offscreenTime; }
    const Math::Vector3f& GetVelocity() const { return m_velocity; }
    const SpeedAverage& GetSpeedAverage() const { return m_speed; }
    int32_t GetVelocityVariable() const { return m_velocityVariable; }
    float GetFadeInDuration() const { return m_fadeIn; }
    float GetFadeOutDuration() const { return m_fadeOut; }
    float GetGameMeshLodDistSq() const { return m_lodDistSq[0]; }
    float GetNisMeshLodDistSq() const { return m_lodDistSq[1]; }
    float GetGameSkinningLodDistSq() const { return m_lodDistSq[2]; }
    float GetVisScale() const { return m_visScale; }
    const Math::Matrix43f& GetInverseScale() const { return m_inverseScale; }
    void SetVisScale(float scale);
    uint32_t GetSelectionFlags() const { return m_selectionFlags; }
    float GetSelectionSloppiness() const { return m_selectionSloppiness; }
    const MeleeValues& GetMeleeValues() const { return m_melee; }
    int32_t GetShadowType() const { return m_shadowType; }
    int32_t GetPopup() const { return m_popup; }
    int32_t GetRenderMode() const { return m_renderMode; }
    void SetRenderMode(int32_t mode) { m_renderMode = mode; }
    int32_t GetOverlayMode() const { return m_overlayMode; }
    void SetOverlayMode(int32_t mode) { m_overlayMode = mode; }
    EntityTransformOverride* GetTransformOverride() const { return m_override.get(); }
    SimVisAnimator* GetLink() const { return m_link; }
    // Whether the entity is seen with its events on (the stand-in entities
    // keep no visibility bit of their own: the events-on flag decides).
    bool IsOnScreen() const { return (m_flags & Flag_EventsOn) != 0; }

    // The fight of this animator's entity, kept and read by the melee
    // visuals (SimVisEntityMelee). The opponent knows every fighter that
    // names it and clears their pointer when its animator goes, so the
    // pointer alone says whether there is an opponent (every fighting
    // animator asks every frame: a handle in a block of its own cost each
    // fighter a cache miss a frame in a large battle).
    struct MeleeFight {
        SimVisAnimator* opponentAnimator = nullptr; // SetMeleeOpponent only
        bool engaged = false;                       // BeginMelee came and EndMelee not yet
        bool actionPlaying = false;                 // a melee action is on the action stack
        bool overrideInstalled = false;             // a MeleePositionOverride holds the entity
        int32_t winsInARow = 0;
        float previousHealth = 0.0f;
        float elapsed = 0.0f; // seconds since the exchange began
        float delay = 0.0f;   // random pause added to its duration
        int32_t type = 0;
        int32_t height = 0;
        int32_t variant = 0;
    };
    MeleeFight& GetMeleeFight() { return m_meleeFight; }
    const MeleeFight& GetMeleeFight() const { return m_meleeFight; }
    // A handle to this animator that others keep; stale once it is gone.
    std::weak_ptr<SimVisAnimator* const> GetMeleeHandle();
    // The animator this one's entity fights hand to hand; null when not
    // fighting or when the opponent has gone.
    SimVisAnimator* GetMeleeOpponent() const { return m_meleeFight.opponentAnimator; }
    void SetMeleeOpponent(SimVisAnimator* opponent);
    // Exchanges this entity won since it last lost one (reset when a fight
    // begins).
    int GetMeleeWinsInARow() const { return m_meleeFight.winsInARow; }
    void SetMeleeWinsInARow(int wins) { m_meleeFight.winsInARow = wins; }
    // Name key of the action on top of the action stack; false when the
    // stack is empty.
    bool GetTopActionKey(Dictionary::Key& key);

    // The ground the sway keeps the feet on and the vehicle's wheels run
    // over (not owned; outlives the animator; null: none).
    void SetTerrain(const SimTerrain* terrain);
    const SimTerrain* GetTerrain() const { return m_terrain; }
    // Whether the linked entity's override is this one's to drop (the
    // attach and detach events set it).
    void SetLinkOverride(bool owns) { m_linkOverride = owns; }
    bool GetLinkOverride() const { return m_linkOverride; }

    // --- Ground footprint and decorators ---
    // The model's ground half sizes (x, z; 0 without a model) and its
    // ground centre under the render transform.
    void GetGroundHalfSizes(float& halfX, float& halfZ) const;
    Math::Vector3f GetGroundCentre() const;
    // The ground rectangle: centre x and z (the model's centre offset plus
    // the render translation), the two half sizes, then x and z of the
    // render transform's first row and of its third row.
    void GetGroundRect(float out[8]) const;
    size_t GetDecoratorCount() const { return m_decorators.size(); }
    // Null for an index out of range.
    Decorator* GetDecorator(int32_t index) const;
    // Draws each decorator in list order: kind 1 always, kind 2 while the
    // entity is selected or under the cursor, kind 3 only while under the
    // cursor, any other kind never (the decorator pass calls it).
    void DrawDecorators(const DecoratorSettings& settings, const DecoratorView& view);

    // The world bound volume's box.
    MathPrim::OBBf GetWorldOBB();
    // The shadow of the shadow manager (null: none; the manager owns it).
    ShadowRecord* GetShadow() const { return m_shadow; }
    // The shadow manager destroyed this shadow: the animator no longer has it.
    void ForgetShadow(const ShadowRecord& shadow)
    {
        if (m_shadow == &shadow) m_shadow = nullptr;
    }

private:
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    void RotateTicks();
    void MarkBoundsStale() { m_flags |= Flag_BoundsStale; }
    // 2 when the entity is seen and the events are on, else `otherwise`.
    int32_t VisibleEventsMode(int32_t otherwise) const;
    void SetEventsMode(int32_t mode);
    void ReadAttributes(const GameAttributeMap& attributes);
    void ReadVehiclePhysics(const GameAttributeMap& attributes);
    void UpdateDecals();
    // False when the animator has decals but no decal set was found.
    bool ShowDecals(bool show);
    void FadeDecals(float seconds);
    // Ends the decals that live as long as the entity; the others run out
    // their own lifetime.
    void ReleaseDecals();
    // Out of its opponent's list of fighters, and every fighter of this
    // one out of the fight (the animator goes).
    void ForgetMeleeFighters();
    void UpdateTintPulse(uint32_t worldTicks, float tickRate);
    // Keeps the model's light set (receiver) at the entity, sized to the
    // model's bounding sphere; nothing without one.
    void UpdateLightSet();
    // The off-screen time restarts unless it was dropped.
    void TouchOffscreenTime()
    {
        if (m_offscreenTime >= 0.0f) m_offscreenTime = 0.0f;
    }
    PersistentEvent* FindEvent(int32_t id);
    FloatBlend* FindBlend(int32_t variable);
    MotionController* Controller() { return m_instance.GetMotionController(); }
    const char* ModelName() const;
    const char* NameOfKey(Dictionary::Key key) const;

    // The members lie by when they are read. First what every frame's
    // walks (boxes, view tests, updates, drawing) and the simulation's tick
    // walk read of every animator: the tick bytes (SetTickBytes) run from
    // the flags to the end of the tick ring, the render transform and the
    // model instance follow. Then
    // the rest of a frame's update, up to m_visual; what only events,
    // scripts and the rules' calls read comes after it and is not asked for
    // by the walks' prefetches (Prefetch), so a battle of thousands does not
    // bring it in every frame.
    uint32_t m_flags = kInitialFlags;
    float m_offscreenTime = 0.0f;
    int32_t m_cinematicCount = 0;
    float m_boundsPad[2] = {0.0f, 0.0f};
    // What the decals and the instance's light level were last told of
    // the view (SetInView): 0 out, 1 in, -1 not known (a decal added or the
    // level set since). Beside the flags: the view test of every frame
    // tells each animator again, and only a change reads further.
    int8_t m_inViewShown = -1;
    std::unique_ptr<EntityTransformOverride> m_override;
    // The tick ring's places beside the override, then the ring: the tick
    // walk reads and writes no further; the frame's render transform
    // follows.
    Math::Matrix43f* m_current = &m_ticks[0];
    Math::Matrix43f* m_previous = &m_ticks[1];
    Math::Matrix43f* m_older = &m_ticks[2];
    Math::Matrix43f m_ticks[3];
    Math::Matrix43f m_render;
    RenderModelInstance m_instance;
    BoundVolume m_worldVolume;
    Math::Vector3f m_velocity;
    Math::Vector3f m_lastPosition;
    SpeedAverage m_speed;
    int32_t m_velocityVariable = -1;
    int32_t m_selectionKind = 0;
    float m_fadeOut = -1.0f;
    float m_fadeIn = -1.0f;
    float m_fadeElapsed = 0.0f;
    float m_opacity[2] = {1.0f, 1.0f};
    int32_t m_renderMode = 1;
    int32_t m_overlayMode = 0;
    float m_visScale = 1.0f;
    int32_t m_eventsMode = 0;
    float m_lodDistSq[3] = {225.0f, 625.0f, 225.0f};
    bool m_static = false;
    // The entity's id (it never changes): the frame's event poll spreads
    // the entities by it without reading the entity.
    uint32_t m_entityId = 0;
    std::unique_ptr<VehiclePhysics> m_vehicle;
    std::unique_ptr<InfantrySway> m_sway;
    const SimTerrain* m_terrain = nullptr;
    std::vector<AttachedDecal> m_decals;
    std::vector<FloatBlend> m_blends;
    std::vector<AnimationListener> m_listeners;
    struct ActionListener {
        Dictionary::Key key;
        std::function<bool(int)> callback;
        std::weak_ptr<const void> owner;
        bool owned = false;
    };
    std::vector<ActionListener> m_actionListeners;
    std::vector<PersistentEvent> m_events;
    std::unique_ptr<AnimPose> m_frozenPose;
    std::unique_ptr<PlayerTint> m_tint;
    ShadowRecord* m_shadow = nullptr;
    MeleeFight m_meleeFight;
    // The end of what a frame's update reads.
    const AnimatorBlueprint* m_visual;
    std::vector<AnimatorTarget> m_targets;
    int32_t m_nextEventId = 1;
    SimVisAnimator* m_link = nullptr; // the attached or carrying entity's
    bool m_linkOverride = false;
    bool m_storedFlag = false;
    bool m_bodyLeft = false;
    Math::Matrix43f m_inverseScale;
    // The eight variants' event names, out of line: a frame's walks never
    // read them (null until a kind-1 visual names its base).
    std::unique_ptr<std::string[]> m_selectionNames;
    int32_t m_requestedVariant = kNoSelectionVariant;
    int32_t m_shownVariant = kNoSelectionVariant;
    int32_t m_selectionEvent = 0;
    int32_t m_storedInt = 0;
    uint32_t m_selectionFlags = 1;
    float m_selectionSloppiness = 0.0f;
    int32_t m_extraInt = 0;
    int32_t m_popup = 0;
    MeleeValues m_melee;
    int32_t m_shadowType = 0;
    int32_t m_treadVariables[4] = {-1, -1, -1, -1};
    float m_storedFloat = 7.0f;
    DynamicDecals* m_decalStore = nullptr;
    struct DecoratorDelete {
        void operator()(Decorator* decorator) const;
    };
    std::vector<std::unique_ptr<Decorator, DecoratorDelete>> m_decorators;
    std::shared_ptr<SimVisAnimator* const> m_meleeHandle;
    // The fighters whose opponent this animator is, linked through their
    // own two pointers (read only when a fight begins or ends, or an
    // animator goes).
    SimVisAnimator* m_meleeFighters = nullptr;
    SimVisAnimator* m_nextMeleeFighter = nullptr;
    SimVisAnimator* m_previousMeleeFighter = nullptr;
};

// The ground rectangle of a model's footprint under a transform, in the
// form of SimVisAnimator::GetGroundRect (no model: no size, at the
// translation).
void GroundRectOf(const RenderModel* model, const Math::Matrix43f& transform, float out[8]);
