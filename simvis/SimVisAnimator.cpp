#include "simvis/SimVisAnimator.h"

#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/GroundDynamics.h"
#include "Engine/Util/BoundVolume.h"
#include "math/Prefetch.h"
#include "simvis/AnimatorCameraPath.h"
#include "simvis/VehiclePhysics.h"
#include "simvis/EntityShadowManager.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimatorEventSink.h"
#include "simvis/SimVisEntityMelee.h"

#include <algorithm>
#include <cmath>

namespace {

// The pool is made by the first call and kept in a function-local static, so the first animator
// can be allocated at any time without a separate set-up step.
MemoryPool* AnimatorPool()
{
    static MemoryPool* pool = MemoryPoolObj("SimVisAnimatorMem", 0, 2097152, false);
    return pool;
}

} // namespace

// Each animator starts a cache line (the pool aligns no further than
// malloc does): the walks ask for runs of its members by their place in it,
// and each of a battle's thousands of animators then spans no line more
// than its size fills. The pool's block lies just before the animator.
void* SimVisAnimatorAlloc(size_t size)
{
    constexpr size_t kAlign = Math::kCacheLine;
    char* const block = static_cast<char*>(MemPoolAlloc(AnimatorPool(), size + kAlign));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
    char* const animator = block + ((start + kAlign - 1) / kAlign * kAlign - reinterpret_cast<uintptr_t>(block));
    reinterpret_cast<void**>(animator)[-1] = block;
    return animator;
}

void SimVisAnimatorFree(void* memory, size_t size)
{
    (void)size;
    if (memory) MemPoolFree(AnimatorPool(), static_cast<void**>(memory)[-1]);
}

// Copies twelve consecutive floats, three to a row: element (2, 1) comes from t[7], and the last
// row, t[9] to t[11], is the translation.
Math::Matrix43f SimVisAnimator::EntityTransform(const Entity& entity)
{
    const Entity::Transform& t = entity.GetTransform();
    Math::Matrix43f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = t[static_cast<size_t>(r * 3 + c)];
    return m;
}

// A ring of four samples with a running sum. While it fills, next equals held and nothing is taken
// out; once four are held, next stands on the oldest sample, which leaves the sum and the zero
// count before it is overwritten.
void SimVisAnimator::SpeedAverage::Push(float value)
{
    if (next < held) {
        sum -= samples[next];
        if (samples[next] == 0.0f) --zeros;
    }
    samples[next] = value;
    sum += value;
    if (value == 0.0f) ++zeros;
    held = std::min(held + 1, 4);
    next = (next + 1) % 4;
    // Adding and subtracting floats can leave a tiny remainder in the sum, so an all-zero ring is
    // recognised by its count and gives exactly 0. FrameUpdate compares against this value for
    // equality.
    average = zeros == held ? 0.0f : sum / static_cast<float>(held);
}

SimVisAnimator::SimVisAnimator(Entity& entity, const AnimatorBlueprint* visual)
    : EntityAnimator(entity), m_visual(visual)
{
    SetCreationMark(1);
    m_entityId = entity.GetID();
    // The tick walk reads the flags and the override and rotates and sets
    // the tick transforms: one run of members from the flags to the end of
    // the tick ring.
    const char* const self = reinterpret_cast<const char*>(this);
    const char* const first = reinterpret_cast<const char*>(&m_flags);
    const char* const last = reinterpret_cast<const char*>(&m_ticks + 1);
    SetTickBytes(static_cast<uint32_t>(first - self), static_cast<uint32_t>(last - first));
    const RenderModel* model = visual ? visual->GetRenderModel() : nullptr;
    // The entity's sink gives the model's events the entity's world.
    // With its light set (the light manager's receiver, when there is a
    // manager): the frame update keeps it on the entity.
    if (model != nullptr)
        m_instance.Init(*model, std::make_unique<SimVisAnimatorEventSink>(&entity, &m_instance), true);
    const Math::Matrix43f start = EntityTransform(entity);
    m_render = start;
    for (Math::Matrix43f& tick : m_ticks) tick = start;
    m_lastPosition = start.GetTranslation();
    m_speed.Reset();
    m_speed.Push(-1.0f);
    GetWorldBoundVolume();
    if (visual != nullptr)
        ReadAttributes(visual->GetAttributes());
    else
        m_velocityVariable = GetFloatVariable("velocity");
    if (m_vehicle) {
        const char* treads[4] = {"LeftTreadForward", "LeftTreadBackward", "RightTreadForward", "RightTreadBackward"};
        for (int i = 0; i < 4; ++i) m_treadVariables[i] = GetFloatVariable(treads[i]);
    }
}

SimVisAnimator::~SimVisAnimator()
{
    // An entity destroyed without the factory (its world went away) leaves
    // no node pointing at a deleted animator.
    if (SimVis* visuals = SimVis::Instance()) visuals->DropAnimator(*this);
    if (m_shadow) {
        if (EntityShadowManager* shadows = EntityShadowManager::Instance()) shadows->DestroyShadow(m_shadow);
        m_shadow = nullptr;
    }
    ReleaseDecals();
    if (AnimatorCameraPathManager* paths = AnimatorCameraPathManager::Instance()) {
        if (AnimatorCameraPath* path = paths->GetPath()) path->ForgetAnimator(*this);
    }
    for (PersistentEvent& event : m_events) event.callbacks->Remove(Control_Stop);
    m_events.clear();
    m_override.reset();
    // The link can be one-sided, because AttachToEntity leaves a partner's existing link alone;
    // hence the test before clearing it. An override the partner holds because of the pair goes
    // with the pair.
    if (SimVisAnimator* other = m_link) {
        if (other->m_link == this) other->m_link = nullptr;
        if (other->m_linkOverride) {
            other->m_override.reset();
            other->m_linkOverride = false;
        }
    }
    // Fighters holding this animator see its melee handle go stale, and
    // those fighting it lose their opponent.
    m_meleeHandle.reset();
    ForgetMeleeFighters();
    m_instance.Clear();
}

void SimVisAnimator::SetStatic(bool isStatic)
{
    m_static = isStatic;
    m_instance.SetStatic(isStatic);
    if (isStatic && m_instance.GetModel()) m_instance.BakeStaticPose();
}

const char* SimVisAnimator::ModelName() const
{
    const RenderModel* model = m_instance.GetModel();
    return model ? model->GetName() : "";
}

// Turns the three pointers instead of copying matrices. Afterwards m_current points at the oldest
// transform, so the caller must write *m_current at once, as UpdateTransform and
// SetTransformOverride do.
void SimVisAnimator::RotateTicks()
{
    Math::Matrix43f* reused = m_older;
    m_older = m_previous;
    m_previous = m_current;
    m_current = reused;
}

Math::Matrix43f SimVisAnimator::GetSourceTransform() const
{
    return m_override ? m_override->GetTransform() : EntityTransform(GetEntity());
}

// For an animator not drawn, m_render may be many frames old, so the tick's transform answers
// instead. That reference points into the tick storage, which later ticks reuse: copy it to keep
// it.
const Math::Matrix43f& SimVisAnimator::GetRenderTransform() const
{
    return (m_flags & Flag_Drawn) ? m_render : *m_current;
}

void SimVisAnimator::SetRenderTransform(const Math::Matrix43f& transform)
{
    m_render = transform;
    MarkBoundsStale();
}

int32_t SimVisAnimator::VisibleEventsMode(int32_t otherwise) const
{
    // The entity's visibility bit lives with the simulation's flags; the
    // stand-in keeps no such bit, so every entity counts as seen.
    return (m_flags & Flag_EventsOn) ? 2 : otherwise;
}

// The mode is remembered even without a model. Here 2 goes with events switched on, 1 with a
// hidden entity and 0 with silent replays and resets.
void SimVisAnimator::SetEventsMode(int32_t mode)
{
    m_eventsMode = mode;
    if (m_instance.GetModel()) m_instance.SetEventsEnabled(mode);
}

// Puts every stored transform at the source, so nothing is interpolated from the old place, then
// runs the motions four seconds ahead with events mode 0 so that the model comes out settled
// rather than in the middle of an action.
void SimVisAnimator::ResetTransform()
{
    const Math::Matrix43f source = GetSourceTransform();
    *m_current = *m_previous = *m_older = m_render = source;
    MarkBoundsStale();
    if (m_instance.GetModel() == nullptr) return;
    m_instance.SetActive(false);
    // The instance was just made inactive behind SetInView's back; forgetting what was last told
    // makes its next call pass the view state on again.
    m_inViewShown = -1;
    SetEventsMode(0);
    m_instance.UpdateMotions(4.0f);
    m_instance.UpdatePoseEvents();
    m_instance.FlushMotionNotifications();
}

// A per-tick override is stepped before its transform is read, so the tick shows the new place.
// Overrides marked per frame are stepped with real time in FrameUpdate instead and must not be
// stepped here too.
void SimVisAnimator::UpdateTransform()
{
    RotateTicks();
    const bool perTick = m_override && !(m_flags & Flag_OverridePerFrame);
    if (perTick) m_override->Step(0.0f);
    *m_current = GetSourceTransform();
    // Taken first, then let go: the finished override's last place shows.
    if (perTick && m_override->IsFinished()) m_override.reset();
}

// The negative value means that no time is owed: CatchUp replays nothing, and
// AccumulateOffscreenTime starts again from 0 without counting that first frame. Frames of 0.1 s
// after a drop give 0, 0.1, 0.2.
void SimVisAnimator::DropOffscreenTime()
{
    m_offscreenTime = -1.0f;
}

void SimVisAnimator::SetTransformOverride(std::unique_ptr<EntityTransformOverride> override, bool perFrame)
{
    // The outgoing override's last place is stored as a tick of its own, so the new override, or
    // the entity's own transform when the argument is null, carries on from where the entity was
    // seen.
    if (m_override) {
        RotateTicks();
        *m_current = m_override->GetTransform();
        m_override.reset();
    }
    m_override = std::move(override);
    SetFlag(Flag_OverridePerFrame, perFrame);
    if (!m_override) return;
    // The new override begins at the current place. After the rotation that place is the previous
    // tick and the override's first transform the current one, so drawing starts at the old place
    // and moves over without a jump.
    m_override->Begin(*m_current);
    RotateTicks();
    *m_current = m_override->GetTransform();
    m_render = *m_previous;
    MarkBoundsStale();
}

// Detaching only marks the unhide as pending; the entity stays hidden until this is called, and
// the hidden and pending bits then go together.
void SimVisAnimator::ApplyPendingUnhide()
{
    if (!(m_flags & Flag_UnhidePending)) return;
    m_flags &= ~(Flag_Hidden | Flag_UnhidePending);
    SetEventsMode(VisibleEventsMode(0));
}

void SimVisAnimator::AccumulateOffscreenTime(float dt)
{
    if (m_flags & (Flag_Hidden | Flag_Drawn)) return;
    m_offscreenTime = m_offscreenTime >= 0.0f ? m_offscreenTime + dt : 0.0f;
}

// Setting the drawn flag first stops AccumulateOffscreenTime from adding more. A hidden animator
// replays nothing, yet its owed time is still cleared at the end, so it never falls due later.
void SimVisAnimator::CatchUp()
{
    m_flags |= Flag_Drawn;
    if (!IsHidden()) {
        if (m_offscreenTime > 0.0f) {
            // Without this the next frame would divide the whole distance covered out of view by
            // one frame's time and report a huge velocity.
            m_lastPosition = EntityTransform(GetEntity()).GetTranslation();
            FinishBlends();
            if (!IsHidden() && m_instance.GetModel()) {
                // The replay fires no events: they belong to time not seen.
                m_flags &= ~Flag_EventsOn;
                ShowPersistentEvents(false);
                SetEventsMode(0);
                m_instance.UpdateMotions(m_offscreenTime);
                m_instance.UpdatePoseEvents();
                m_instance.FlushMotionNotifications();
                // Events are switched on after a replay whatever their state was before it, since
                // the animator is now in view.
                m_flags |= Flag_EventsOn;
                ShowPersistentEvents(true);
                SetEventsMode(2);
            }
        }
        if (m_vehicle) m_vehicle->Resync(*m_current);
        m_render = *m_current;
        MarkBoundsStale();
    }
    m_offscreenTime = 0.0f;
}

// A hidden animator ignores being switched off but can still be switched on.
void SimVisAnimator::SetEventsActive(bool on)
{
    if (IsHidden() && !on) return;
    SetFlag(Flag_EventsOn, on);
    ShowPersistentEvents(on);
    SetEventsMode(on ? 2 : 0);
}

void SimVisAnimator::SetInView(bool inView)
{
    SetFlag(Flag_InView, inView);
    const int8_t shown = inView ? 1 : 0;
    if (m_inViewShown == shown) return;
    // Without a decal set yet, the decals are told again next time.
    m_inViewShown = ShowDecals(inView) ? shown : int8_t{-1};
    m_instance.SetActive(inView);
}

// The 1 or 0 reaches the model only while events are off; with Flag_EventsOn set,
// VisibleEventsMode answers 2 in both cases.
void SimVisAnimator::SetHidden(bool hidden)
{
    SetFlag(Flag_Hidden, hidden);
    SetEventsMode(VisibleEventsMode(hidden ? 1 : 0));
}

// A null entity, or one whose animator is of another class, gives no partner: the old link is
// dropped and this animator is hidden all the same. The override ownership is cleared, so
// SetLinkOverride has to come after the attach.
void SimVisAnimator::AttachToEntity(const Entity* entity)
{
    SimVisAnimator* other = entity ? dynamic_cast<SimVisAnimator*>(entity->GetAnimator()) : nullptr;
    if (m_link && m_link != other && m_link->m_link == this) m_link->m_link = nullptr;
    m_link = other;
    // Both ends know the pair, so whichever goes first unlinks the other.
    if (other && other->m_link == nullptr) other->m_link = this;
    m_flags |= Flag_Hidden;
    m_linkOverride = false;
    SetEventsMode(VisibleEventsMode(1));
}

// Undoes the pair from either end: each side loses only an override it holds because of the pair,
// and both are marked to be unhidden. The partner is dealt with before m_link is cleared, as that
// is the only way to reach it.
void SimVisAnimator::DetachFromEntity()
{
    if (m_linkOverride) {
        m_override.reset();
        m_linkOverride = false;
    }
    if (SimVisAnimator* other = m_link) {
        if (other->m_linkOverride) {
            other->m_override.reset();
            other->m_linkOverride = false;
        }
        other->m_flags |= Flag_UnhidePending;
        if (other->m_link == this) other->m_link = nullptr;
        m_link = nullptr;
    }
    m_flags |= Flag_UnhidePending;
}

// With keep set the ticks stay as they are and the move is interpolated like any other. Otherwise
// all transforms are levelled and the last position moved, so neither a sweep across the map nor a
// burst of velocity follows; motions play on.
void SimVisAnimator::Teleport(bool keep)
{
    if (keep) return;
    const Math::Matrix43f source = GetSourceTransform();
    *m_current = *m_previous = *m_older = m_render = source;
    MarkBoundsStale();
    m_lastPosition = source.GetTranslation();
}

// A duration of -1 means no fade. Both fades share m_fadeElapsed, so starting one ends the other;
// decals and shadow get the same duration to vanish together with the model.
void SimVisAnimator::FadeOut(float seconds)
{
    m_fadeOut = seconds;
    m_fadeElapsed = 0.0f;
    m_fadeIn = -1.0f;
    SetOpacity(1.0f);
    FadeDecals(seconds);
    if (EntityShadowManager* shadows = EntityShadowManager::Instance(); shadows && m_shadow)
        shadows->FadeShadow(m_shadow, seconds);
}

void SimVisAnimator::FadeIn(float seconds)
{
    m_fadeIn = seconds;
    m_fadeElapsed = 0.0f;
    m_fadeOut = -1.0f;
    SetOpacity(0.0f);
}

void SimVisAnimator::Prefetch(int stage) const
{
    if (stage == 0) {
        // What a frame's update reads lies in front of m_visual.
        const char* const self = reinterpret_cast<const char*>(this);
        Math::PrefetchBytes(this, static_cast<size_t>(reinterpret_cast<const char*>(&m_visual + 1) - self));
        return;
    }
    // A unit's update reads nothing of its entity but a vehicle's ground
    // dynamics (and, with decals, the state word).
    if (stage == 1 && m_vehicle) Math::PrefetchBytes(&GetEntity(), sizeof(Entity));
    m_instance.PrefetchAnimation(stage);
}

void SimVisAnimator::PrefetchNotifications(int stage) const
{
    if (stage == 0) Math::PrefetchLine(&m_flags);
    m_instance.PrefetchNotifications(stage);
}

void SimVisAnimator::PrefetchBounds() const
{
    // The flags, pads and transforms lie in one run, the model pointer at
    // the instance's front.
    const char* const first = reinterpret_cast<const char*>(&m_flags);
    Math::PrefetchBytes(first, static_cast<size_t>(reinterpret_cast<const char*>(&m_render + 1) - first));
    Math::PrefetchLine(&m_instance);
    Math::PrefetchBytes(&m_worldVolume, sizeof(m_worldVolume));
}

// The order carries meaning: overrides move m_render before the velocity is taken from it,
// variables and blends are set before the motions that use them advance, and listeners run on the
// result.
void SimVisAnimator::FrameUpdate(float dt, float tickRate, float t, float previousT, uint32_t worldTicks)
{
    // A floating entity's vehicle rides at the height its dynamics give
    // (asked only of vehicles: the dynamics lie on an entity line that the
    // frame reads of no other unit).
    if (m_vehicle) {
        if (const GroundDynamics* ground = GetEntity().GetGroundDynamics(); ground && ground->IsFloating())
            m_vehicle->SetFloatHeight(ground->GetFloatHeight());
    }
    if (m_selectionKind == 1) UpdateSelectionVisual();
    if (m_fadeIn != -1.0f && m_fadeOut < 0.0f) {
        // Opacity is taken before dt is added, so the first frame shows the start value: a 1 s
        // fade at 0.25 s a frame gives 0, 0.25, 0.5, 1. A duration of 0 ends in its first frame,
        // where the fixed end value replaces the 0/0 quotient.
        float opacity = m_fadeElapsed / m_fadeIn;
        m_fadeElapsed += dt;
        if (m_fadeIn <= m_fadeElapsed) {
            m_fadeElapsed = 0.0f;
            m_fadeIn = -1.0f;
            opacity = 1.0f;
        }
        SetOpacity(opacity);
    }
    if (m_fadeOut != -1.0f && m_fadeIn < 0.0f) {
        float opacity = 1.0f - m_fadeElapsed / m_fadeOut;
        m_fadeElapsed += dt;
        if (m_fadeOut <= m_fadeElapsed) {
            m_fadeElapsed = 0.0f;
            m_fadeOut = -1.0f;
            opacity = 0.0f;
        }
        SetOpacity(opacity);
    }
    if (m_override && (m_flags & Flag_OverridePerFrame)) {
        m_override->Step(dt);
        // An override that leaves control to the entity is stepped but does not touch the drawn
        // transform.
        if (!m_override->AllowsControl()) SetRenderTransform(m_override->GetTransform());
    }
    const Math::Vector3f position = m_render.GetTranslation();
    if (dt > 0.0f) {
        const float inverse = 1.0f / dt;
        m_velocity = (position - m_lastPosition) * inverse;
    } else {
        m_velocity = Math::Vector3f();
    }
    m_lastPosition = position;
    UpdateLightSet();
    // The speed comes from the last two ticks, height left out: 0.5 units a tick at 8 ticks a
    // second is 4. Starting from rest the average goes 1, 2, 3, 4 over four frames; it then equals
    // the speed, and neither sample nor variable is written until the speed changes. Paused frames
    // add no sample.
    if (dt > 0.0f) {
        const Math::Vector3f a = m_current->GetTranslation();
        const Math::Vector3f b = m_previous->GetTranslation();
        const float dx = a.x - b.x, dz = a.z - b.z;
        float speed = std::sqrt(dx * dx + dz * dz) * tickRate;
        if (speed < kStandingSpeed) speed = 0.0f;
        if (speed != m_speed.average) {
            m_speed.Push(speed);
            SetFloatVariable(m_velocityVariable, m_speed.average);
        }
    }
    if (SimVisEntityMelee* melee = SimVisEntityMelee::Instance()) {
        if (GetMeleeOpponent())
            melee->MeleeUpdate(*this, dt);
        else if (m_meleeFight.engaged)
            melee->EndMelee(this); // the opponent's animator went without the fight being ended
    }
    UpdateDecals();
    // One tick in eight, spread over the entities by their id; every
    // animator follows the same world clock, however old it is.
    if ((worldTicks + m_entityId) % 8 == 0) PollPersistentEvents();
    UpdateBlends(t, previousT);
    if (m_instance.GetModel()) m_instance.UpdateMotions(dt);
    UpdateAnimationListeners();
    DispatchActionListeners();
    if (m_vehicle)
        UpdateVehiclePhysics(dt);
    else if (m_sway)
        UpdateInfantrySway(dt);
    // The motion starts and stops are reported by the visuals once the
    // frame's handlers have run (SimVis), not here.
    if (m_instance.GetModel()) {
        m_instance.UpdatePoseEvents();
        // Copied over last, after motions, physics and sway, so the frozen pose wins over whatever
        // this frame worked out.
        if (m_frozenPose && m_instance.GetPose()) *m_instance.GetPose() = *m_frozenPose;
    }
    if (m_tint) UpdateTintPulse(worldTicks, tickRate);
}

void SimVisAnimator::UpdateLightSet()
{
    const uint32_t receiver = m_instance.GetLightReceiver();
    if (receiver == LightManager::kInvalidId) return;
    LightManager* lights = LightManager::Instance();
    const RenderModel* model = m_instance.GetModel();
    if (!lights || !model) return;
    const Math::Vector3f at = (m_flags & Flag_Drawn) ? m_render.GetTranslation() : m_current->GetTranslation();
    lights->SetReceiverPosition(receiver, at);
    lights->SetReceiverRadius(receiver, model->GetBoundVolume().sphereRadius);
}

void SimVisAnimator::Render(bool flag, const Math::Matrix43f* matrix, const Texture* fogOfWar, float width,
                            float length)
{
    // The device's controls: 12 a scaled model (one byte), 8 the overlay
    // (an int), 13 a model draw (one byte).
    constexpr int32_t kControlOverlay = 8;
    constexpr int32_t kControlScaled = 12;
    constexpr int32_t kControlModelDraw = 13;
    // The scaled control is written in either case, 1 or 0, while the overlay control is touched
    // only when wanted. All are put back to 0 after the draw, since device state would otherwise
    // carry over into the next model.
    uint8_t scaled = m_visScale != 1.0f ? 1 : 0;
    vxControl(kControlScaled, &scaled);
    const bool overlay = flag || m_overlayMode == 1;
    int32_t on = 1;
    if (overlay) vxControl(kControlOverlay, &on);
    uint8_t drawing = 1;
    vxControl(kControlModelDraw, &drawing);
    if (m_instance.GetModel()) m_instance.Render(m_renderMode, matrix, fogOfWar, width, length, false);
    drawing = 0;
    vxControl(kControlModelDraw, &drawing);
    int32_t off = 0;
    if (overlay) vxControl(kControlOverlay, &off);
    scaled = 0;
    vxControl(kControlScaled, &scaled);
}

// The pose is copied, so the source may go afterwards. A source of another class or without a pose
// changes nothing, and an earlier frozen pose stays in force.
void SimVisAnimator::FreezePoseFrom(EntityAnimator* other)
{
    auto* source = dynamic_cast<SimVisAnimator*>(other);
    if (source == nullptr || source->m_instance.GetPose() == nullptr) return;
    m_frozenPose = std::make_unique<AnimPose>(*source->m_instance.GetPose());
}

void SimVisAnimator::ResetMotions()
{
    if (MotionController* controller = Controller()) controller->ClearActions();
}

// The volume is rebuilt from the model's local one, never from the last result, so errors do not
// pile up. Only centres and axes are transformed; half sizes and radius stay the model's. The
// returned reference changes contents at the next rebuild.
const BoundVolume& SimVisAnimator::GetWorldBoundVolume()
{
    if (!(m_flags & Flag_BoundsStale)) return m_worldVolume;
    const RenderModel* model = m_instance.GetModel();
    m_worldVolume = model ? model->GetBoundVolume() : BoundVolume();
    const Math::Matrix43f& m = GetRenderTransform();
    auto point = [&m](const float p[3]) {
        return m.Row(0) * p[0] + m.Row(1) * p[1] + m.Row(2) * p[2] + m.GetTranslation();
    };
    // Both points are worked out in full before being written back, because every output
    // coordinate needs all three inputs.
    const Math::Vector3f centre = point(m_worldVolume.boxCentre);
    const Math::Vector3f sphere = point(m_worldVolume.sphereCentre);
    for (int i = 0; i < 3; ++i) {
        m_worldVolume.boxCentre[i] = centre[i];
        m_worldVolume.sphereCentre[i] = sphere[i];
    }
    for (auto& axis : m_worldVolume.boxAxes) {
        const Math::Vector3f turned = m.Row(0) * axis[0] + m.Row(1) * axis[1] + m.Row(2) * axis[2];
        for (int i = 0; i < 3; ++i) axis[i] = turned[i];
    }
    m_flags &= ~Flag_BoundsStale;
    return m_worldVolume;
}

// Encloses the turned box in an upright one by adding up, for each world axis, the absolute reach
// of the three box axes. Half sizes (1, 2, 3) turned a quarter about the vertical reach 3, 2 and
// 1. It reads the current tick rather than the drawn place and leaves the cached volume alone.
void SimVisAnimator::GetWorldBox(float box[6]) const
{
    const RenderModel* model = m_instance.GetModel();
    BoundVolume volume;
    if (model) volume = model->GetBoundVolume();
    const Math::Matrix43f& m = *m_current;
    const Math::Vector3f local(volume.boxCentre[0], volume.boxCentre[1], volume.boxCentre[2]);
    const Math::Vector3f centre = m.Row(0) * local.x + m.Row(1) * local.y + m.Row(2) * local.z + m.GetTranslation();
    float extent[3] = {0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        // The box's axis in world space, scaled by its half size.
        const Math::Vector3f a = m.Row(0) * volume.boxAxes[axis][0] + m.Row(1) * volume.boxAxes[axis][1] +
                                 m.Row(2) * volume.boxAxes[axis][2];
        extent[0] += std::fabs(a.x) * volume.boxExtents[axis];
        extent[1] += std::fabs(a.y) * volume.boxExtents[axis];
        extent[2] += std::fabs(a.z) * volume.boxExtents[axis];
    }
    // The larger pad counts, not the sum: pads of 0.5 and 0.25 widen x and z by 0.5 on each side,
    // and the height stays as it is.
    const float pad = std::max(m_boundsPad[0], m_boundsPad[1]);
    box[0] = centre.x - extent[0] - pad;
    box[1] = centre.y - extent[1];
    box[2] = centre.z - extent[2] - pad;
    box[3] = centre.x + extent[0] + pad;
    box[4] = centre.y + extent[1];
    box[5] = centre.z + extent[2] + pad;
}

MathPrim::OBBf SimVisAnimator::GetWorldOBB()
{
    const BoundVolume& volume = GetWorldBoundVolume();
    MathPrim::OBBf box;
    box.centre = {volume.boxCentre[0], volume.boxCentre[1], volume.boxCentre[2]};
    box.extents = {volume.boxExtents[0], volume.boxExtents[1], volume.boxExtents[2]};
    for (int i = 0; i < 3; ++i) box.axis[i] = {volume.boxAxes[i][0], volume.boxAxes[i][1], volume.boxAxes[i][2]};
    return box;
}

// The settling comes before the handover because the body takes the look of that moment. It is
// skipped when no bodies are kept, which saves playing four seconds for nothing.
void SimVisAnimator::LeaveBody()
{
    PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    if (m_bodyLeft || bodies == nullptr || bodies->GetLimit() == 0) return;
    // The entity goes in the tick it falls: play its last action out
    // silently (as a reset does) so the body lies as the fall ends.
    if (m_instance.GetModel()) {
        SetEventsMode(0);
        m_instance.UpdateMotions(kBodySettleSeconds);
        m_instance.UpdatePoseEvents();
        m_instance.FlushMotionNotifications();
    }
    HandOverBody();
}

// A refused body leaves m_bodyLeft false, so a later call may try again; after a success every
// further call returns false.
bool SimVisAnimator::HandOverBody()
{
    PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    if (m_bodyLeft || bodies == nullptr) return false;
    m_bodyLeft = bodies->AddBody(GetEntity(), false) != nullptr;
    if (m_bodyLeft) {
        // A fade still running would have FrameUpdate raise the opacity again and show the entity
        // beside its body, so both fades end before it is set to 0.
        m_fadeIn = m_fadeOut = -1.0f;
        m_fadeElapsed = 0.0f;
        SetOpacity(0.0f);
    }
    return m_bodyLeft;
}
