/*
 * Turns the events of an entity's animation into visible and physical results: ground decals,
 * attached or released entities, footfall and weather effects, fades, bodies left behind and
 * forces on vehicles. OnEventAt is the centre: it runs the entity's own steps when GetAnimator
 * finds an animator, then passes the event to the base sink in either case. The steps use that
 * animator without testing it, so they rely on OnEventAt's check. Running effects and sounds are
 * followed by the update classes, which take transforms and visibility from the source animator
 * and hold the target weakly, falling back on its last known position.
 */
#include "simvis/SimVisAnimatorEventSink.h"

#include "simvis/VehiclePhysics.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/ModelEventServices.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Simulation/CameraManager.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/TerrainHM.h"
#include "math/Matrix33f.h"
#include "math/NumberParse.h"
#include "simvis/AnimatorTransformOverrides.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/VehiclePhysics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEntitySinkWarning = DB_CODE("ART");

// Made on the first call and shared by EventUpdateAlloc and EventUpdateFree, so a block goes back
// to the pool it came from.
MemoryPool* EventUpdatePool()
{
    static MemoryPool* pool = MemoryPoolObj("EntityEventUpdate", 0, 262144, false);
    return pool;
}

Dictionary::Key EntityKey(int32_t param)
{
    return EventParamKey(param);
}

// Null means the event lacks the parameter. The text must be used at once or copied through
// EntityParamText, because reading another parameter can replace it.
const char* EntityParam(EventTrigger& trigger, int32_t param)
{
    return trigger.GetParam(EntityKey(param));
}

// A copy: a substituted text lives only until the next parameter is read.
std::string EntityParamText(EventTrigger& trigger, int32_t param, bool* present = nullptr)
{
    const char* text = EntityParam(trigger, param);
    // An absent parameter and an empty one both return an empty string, so a caller that must tell
    // them apart passes `present`.
    if (present) *present = text != nullptr;
    return text ? std::string(text) : std::string();
}

// Tests presence only. A parameter written with the value 0 still counts, so a fade of 0 seconds
// is still a fade.
bool EntityHas(EventTrigger& trigger, int32_t param)
{
    return EntityParam(trigger, param) != nullptr;
}

// The parameter's number, `fallback` when it is absent.
double EntityNumber(EventTrigger& trigger, int32_t param, double fallback)
{
    // The fallback covers an absent parameter only; a text that is present goes to the parser
    // whatever it holds.
    const char* text = EntityParam(trigger, param);
    return text ? ParseDoubleStrict(text) : fallback;
}

// The leading number of the parameter's text (0 without one, or for one
// too large to be a force): the vehicle forces read their strengths so.
float EntityLeadingNumber(EventTrigger& trigger, int32_t param)
{
    const char* text = EntityParam(trigger, param);
    const float value = text ? ParseFloatC(text, nullptr) : 0.0f;
    return std::isfinite(value) ? value : 0.0f;
}

bool EntityWordIs(const std::string& text, int32_t word)
{
    return SimVisAnimatorEventSink::WordIs(text, EventValueName(word));
}

// Gives an empty string rather than null, so the result can go straight into a %s of a warning.
const char* EntityEventName(const EventTrigger& trigger)
{
    const ra::EventData* event = trigger.GetEvent();
    return event ? event->GetName() : "";
}

const char* EntityModelName(const SimVisAnimator* animator)
{
    const RenderModel* model = animator ? animator->GetModelInstance().GetModel() : nullptr;
    return model ? model->GetName() : "";
}

// The marker's index in the animator's model, -1 without one.
int32_t EntityMarker(const SimVisAnimator& animator, const std::string& name)
{
    const RenderModel* model = animator.GetModelInstance().GetModel();
    return model ? model->FindMarker(KeyFromName(name.c_str()).value) : -1;
}

// The marker's model-space transform in the current pose.
Math::Matrix43f EntityMarkerTransform(const SimVisAnimator& animator, int32_t marker)
{
    const RenderModelInstance& instance = animator.GetModelInstance();
    // The model is used without a test, so call this only with an index that EntityMarker or
    // FindMarker has returned and that is not -1; such an index proves that the animator has a
    // model.
    const RenderModel& model = *instance.GetModel();
    Math::Matrix43f frame = model.GetFrameLocalTransform(marker);
    const int32_t bone = model.GetFrameParent(marker);
    const AnimPose* pose = instance.GetPose();
    // The marker is stored relative to its parent bone, and multiplying by the bone's posed
    // transform brings it into model space. Without a pose, or with a parent index outside the
    // pose, the stored frame is returned as it is.
    if (pose && bone >= 0 && bone < pose->GetBoneCount()) frame.Multiply(pose->GetBoneTransform(bone));
    return frame;
}

void WarnMissingMarker(const char* model, const std::string& marker, const char* event)
{
    dbWarningf(kEntitySinkWarning, "EVENTS -- '%s:' missing marker '%s' referenced in event '%s'!", model,
               marker.c_str(), event);
}

// Ground-hugging rotation: the second row along the terrain normal.
void EntityGroundBasis(const SimTerrain* ground, Math::Matrix43f& m)
{
    if (ground == nullptr) return;
    const Math::Vector3f p = m.GetTranslation();
    Math::Vector3f normal;
    // The normal is sampled under the matrix's own translation, so a caller must put the matrix in
    // its final place before asking for the basis.
    ground->GetNormal(normal, p.x, p.z);
    m.SetBasisFromDirection(normal);
}

// Whether the fading entity is to leave a persistent body now: bodies are
// kept, it may keep one, and it lies on the ground at the end of its death.
bool EntityKeepsBody(const Entity& entity, SimVisAnimator& animator)
{
    const PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    if (bodies == nullptr || bodies->GetLimit() == 0) return false;
    // StartDecal repeats these three tests when it decides whether to register a decal with its
    // owner; a change to one place needs the same change in the other.
    if ((entity.GetState() & 0x10u) != 0 || (animator.GetVisualFlags() & SimVisAnimator::Flag_KeepBodyOnFadeOut) == 0 ||
        animator.GetVehiclePhysics() != nullptr)
        return false;
    // The height of the world box and its top.
    const BoundVolume& volume = animator.GetWorldBoundVolume();
    // Half the vertical reach of a tilted box is the sum of each axis's vertical part times its
    // extent. With vertical parts 0.6, 0.8 and 0 and extents 1, 2 and 3 this is 0.6 + 1.6 = 2.2,
    // so the height is 4.4.
    float halfHeight = 0.0f;
    for (int i = 0; i < 3; ++i) halfHeight += std::fabs(volume.boxAxes[i][1]) * volume.boxExtents[i];
    const float height = 2.0f * halfHeight;
    const float top = volume.boxCentre[1] + halfHeight;
    const Math::Vector3f at = animator.GetRenderPosition();
    const SimTerrain* ground = SimVisAnimatorEventSink::GroundFor(&animator);
    // Without terrain the ground counts as height 0. The render position may then lie at most half
    // the box height above the ground: with a height of 2 over ground at 10, anything above 11 is
    // refused.
    const float groundHeight = ground ? ground->GetHeight(at.x, at.z) : 0.0f;
    // Still falling, or carried.
    if (at.y > groundHeight + 0.5f * height) return false;
    Dictionary::Key action;
    // An entity with no top action passes this test. One with an action must be playing one of the
    // two death actions; a key without a name becomes an empty text, which matches neither and so
    // refuses the body.
    if (animator.GetTopActionKey(action)) {
        const char* name = NameFromKey(action);
        const std::string text = name ? name : "";
        if (!SimVisAnimatorEventSink::WordIs(text, "Die") &&
            !SimVisAnimatorEventSink::WordIs(text, "straight_to_death_pose"))
            return false;
    }
    // An unselectable entity is judged by size alone and must be under 2 high. For the others the
    // box may have sunk, but its top must not be more than half its height under the ground: with
    // a height of 1 and ground at 10, a top of 9.5 passes and 9.4 does not.
    return animator.IsUnselectable() ? height < 2.0f : top >= groundHeight - 0.5f * height;
}

} // namespace

void* EventUpdateAlloc(size_t size)
{
    return MemPoolAlloc(EventUpdatePool(), size);
}

// Takes only blocks from EventUpdateAlloc. The size is part of the signature but the pool needs
// just the address.
void EventUpdateFree(void* memory, size_t size)
{
    (void)size;
    MemPoolFree(EventUpdatePool(), memory);
}

// ---- entity effect update -------------------------------------------------------

EntityFXUpdate::EntityFXUpdate(SimVisAnimator* source, const char* targetGroupName) : m_source(source)
{
    // The key is made from the whole name, while the buffer takes at most its size less one
    // characters, so a longer name is cut in the text but not in the key. The last byte is not
    // written here, so a cut name relies on the buffer having started zeroed.
    if (targetGroupName && *targetGroupName) {
        m_targetKey = KeyFromName(targetGroupName);
        std::strncpy(m_targetName, targetGroupName, sizeof(m_targetName) - 1);
    }
    if (m_source == nullptr) return;
    // The position is taken before the animator is looked up, so a target that is a mere place,
    // with no animator behind it, still gives the effect somewhere to aim.
    m_targetPosition = m_source->GetTargetPositionByName(TargetName());
    SimVisAnimator* target = m_source->GetTargetAnimatorByName(TargetName());
    // A target that is the source itself is not tracked by handle; the effect then keeps the
    // position read above. The handle is weak, so a running effect does not prolong the target's
    // life.
    if (target && target != m_source) m_target = target->GetMeleeHandle();
    RefreshTarget();
}

SimVisAnimator* EntityFXUpdate::GetTargetAnimator() const
{
    // The lock ends on return and the result is a plain pointer, so use it at once and do not
    // store it. Null means there never was a target animator or that it is gone.
    const std::shared_ptr<SimVisAnimator* const> target = m_target.lock();
    return target ? *target : nullptr;
}

void EntityFXUpdate::RefreshTarget()
{
    // Once the target is gone this does nothing, which leaves m_targetPosition at the place where
    // the target was last seen.
    if (const SimVisAnimator* target = GetTargetAnimator()) m_targetPosition = target->GetRenderPosition();
}

// Returns false when there is no source to follow. The target position is refreshed before the
// base update, so that anything reading it from there sees the current one.
bool EntityFXUpdate::Update(const Math::Matrix43f& bone)
{
    if (m_source == nullptr) return false;
    RefreshTarget();
    return RenderModelFXUpdate::Update(bone);
}

Math::Matrix43f EntityFXUpdate::GetWorldTransform()
{
    return m_source ? m_source->GetRenderTransform() : Math::Matrix43f();
}

Math::Matrix43f EntityFXUpdate::GetTargetTransform()
{
    // The target's rotation is known only while it lives. Afterwards the transform is a bare
    // translation to the last position.
    if (const SimVisAnimator* target = GetTargetAnimator()) return target->GetRenderTransform();
    return Math::Matrix43f::MakeTranslation(m_targetPosition);
}

RenderModelInstance* EntityFXUpdate::GetTargetInstance()
{
    SimVisAnimator* target = GetTargetAnimator();
    return target ? &target->GetModelInstance() : nullptr;
}

bool EntityFXUpdate::IsVisible()
{
    return m_source && m_source->IsOnScreen();
}

Math::Vector3f EntityFXUpdate::GetVelocity()
{
    // IsVisible also covers a null source, which is what makes the use of m_source here valid. An
    // effect whose source is off screen reports no velocity.
    return IsVisible() ? m_source->GetVelocity() : Math::Vector3f();
}

// ---- footfall effect update ----------------------------------------------------

SimVisAnimator* RenderModelFootFallFxUpdate::GetTargetAnimator() const
{
    // The group is looked up again on each call, so a footfall follows its source to a new target.
    // The handle taken at construction is used only when the look-up finds nothing or finds the
    // source itself.
    SimVisAnimator* now = m_source ? m_source->GetTargetAnimatorByName(TargetName()) : nullptr;
    return now && now != m_source ? now : EntityFXUpdate::GetTargetAnimator();
}

// Reads the three footfall words on top of the base set-up: whose transform is the other end, how
// the two ends combine, and how the rotation is kept. An unknown word only logs a warning and
// leaves its setting unchanged, so the effect still plays.
void RenderModelFootFallFxUpdate::Init(RenderModelInstance* instance, EventTrigger& trigger, ModelFXHandle effect,
                                       const Math::Matrix43f& marker)
{
    RenderModelFXUpdate::Init(instance, trigger, effect, marker);
    m_local = marker;
    m_boneIndex = -1;
    const char* eventName = EntityEventName(trigger);
    bool present = false;
    const std::string other = EntityParamText(trigger, EventParam_FootfallFxOther, &present);
    if (present) {
        if (EntityWordIs(other, EventValue_Self)) {
            m_footOther = Other_Self;
        } else if (EntityWordIs(other, EventValue_Target)) {
            m_footOther = Other_Target;
        } else {
            dbWarningf(kEntitySinkWarning, "Event '%s' spawned FootfallFX with invalid '%s' = '%s'", eventName,
                       "fx_other", other.c_str());
        }
    }
    const std::string mode = EntityParamText(trigger, EventParam_FootfallFxTransform, &present);
    if (present) {
        // The order matters: the index plus one is stored as the mode, so the words must run in
        // the order of the Mode_ values counted from 1. The fourth word, for example, is stored as
        // 4.
        static constexpr int32_t kWords[] = {EventValue_SelfToOther, EventValue_OtherMarker, EventValue_OtherToSelf,
                                             EventValue_Between};
        for (int32_t i = 0; i < 4; ++i) {
            if (EntityWordIs(mode, kWords[i])) m_footMode = i + 1;
        }
        if (m_footMode == Mode_None) {
            dbWarningf(kEntitySinkWarning, "Event '%s' spawned FootfallFX with invalid '%s' = '%s'", eventName,
                       "footfall_fx_transform", mode.c_str());
        }
    }
    const std::string align = EntityParamText(trigger, EventParam_FootfallFxMotionAlign, &present);
    if (present) {
        if (EntityWordIs(align, EventValue_Parent)) {
            // Aligning with the parent keeps the marker's offset but drops its rotation, so the
            // effect turns with the bone and not with the marker.
            const Math::Vector3f keep = m_local.GetTranslation();
            m_local = Math::Matrix43f::MakeTranslation(keep);
            m_placement = Placement_Parent;
        } else if (EntityWordIs(align, EventValue_Marker)) {
            m_placement = Placement_Marker;
        } else {
            dbWarningf(kEntitySinkWarning, "Event '%s' spawned FootfallFX with invalid '%s' = '%s'", eventName,
                       "footfall_fx_motion_align", align.c_str());
        }
    }
}

// Places the effect afresh from the marker, its bone and the source, applies the footfall mode,
// then sets it on the ground. Returns false once the effect is dead or the effects interface is
// gone, and true while there is more to follow.
bool RenderModelFootFallFxUpdate::Update(const Math::Matrix43f& bone)
{
    RefreshTarget();
    ModelEffectsInterface* effects = ModelEffectsInterface::Instance();
    if (effects == nullptr || effects->IsDead(GetEffect())) return false;

    // Goes from marker to bone to model to world; the order of the factors cannot be swapped,
    // since each matrix is expressed in the frame of the next.
    Math::Matrix43f p = Math::Product(Math::Product(m_local, bone), GetWorldTransform());
    Math::Vector3f position = p.GetTranslation();
    Math::Matrix43f o;
    if (m_footOther == Other_Target) {
        o = GetTargetTransform();
    } else if (m_footOther == Other_Self) {
        o = GetWorldTransform();
    }
    const Math::Vector3f other = o.GetTranslation();
    // With the effect at x = 2 and the other end at x = 6, SelfToOther faces along +x, OtherToSelf
    // along -x, and Between faces along +x and moves to x = 4.
    switch (m_footMode) {
    case Mode_SelfToOther: p.SetBasisFromDirection(other - position); break;
    case Mode_OtherMarker:
        // With an alignment word only the place moves to the other end and the effect keeps its
        // own rotation; without one the whole transform of the other end is taken over.
        if (m_placement != Placement_None) {
            position = other;
        } else {
            p = o;
            position = other;
        }
        break;
    case Mode_OtherToSelf: p.SetBasisFromDirection(position - other); break;
    case Mode_Between:
        p.SetBasisFromDirection(other - position);
        position = position + (other - position) * 0.5f;
        break;
    default: break;
    }
    // The length is measured from the position as the mode left it and before the ground moves it.
    // For ends at x = 2 and x = 6, SelfToOther gives 4, Between gives 2 and OtherMarker gives 0.
    if (GetLengthFollowsDistance()) effects->SetLength(GetEffect(), (other - position).Length());
    const SimTerrain* ground = SimVisAnimatorEventSink::GroundFor(m_source);
    SimVisAnimatorEventSink::PlaceOnGround(ground, position);
    // The translation has to be set before the ground basis, which samples the normal there.
    // Without an alignment word that basis replaces whatever rotation the mode chose; without
    // terrain the mode's rotation stays.
    p.SetTranslation(position);
    if (m_placement == Placement_None) EntityGroundBasis(ground, p);
    effects->SetTransform(GetEffect(), p);
    effects->SetVisible(GetEffect(), IsVisible());
    effects->SetVelocity(GetEffect(), GetVelocity());
    return true;
}

// ---- entity sound update -------------------------------------------------------

bool EntitySoundUpdate::Update(const Math::Matrix43f& bone)
{
    // False when there is no source, as for the effects, so a sound is not moved on without an
    // entity to follow.
    if (m_source == nullptr) return false;
    return RenderModelSoundUpdate::Update(bone);
}

Math::Matrix43f EntitySoundUpdate::GetWorldTransform()
{
    return m_source ? m_source->GetRenderTransform() : Math::Matrix43f();
}

bool EntitySoundUpdate::IsAudible()
{
    return m_source && m_source->IsOnScreen();
}

// ---- sink ----------------------------------------------------------------------

SimVisAnimatorEventSink::~SimVisAnimatorEventSink() = default;

// Null without an entity, and also when the entity's animator is of another kind. OnEventAt tests
// this once for all the steps it calls.
SimVisAnimator* SimVisAnimatorEventSink::GetAnimator() const
{
    return m_entity ? dynamic_cast<SimVisAnimator*>(m_entity->GetAnimator()) : nullptr;
}

// The animator's own store comes before the terrain's, so two animators can have different stores.
// StartDecal compares stores for this reason before it hands a decal id to another animator.
DynamicDecals* SimVisAnimatorEventSink::DecalsFor(const SimVisAnimator* animator)
{
    if (animator && animator->GetDynamicDecals()) return animator->GetDynamicDecals();
    TerrainHolder* holder = TerrainHolder::Instance();
    Terrain* terrain = holder ? holder->GetRenderTerrain() : nullptr;
    return terrain ? &terrain->GetDynamicDecals() : nullptr;
}

const SimTerrain* SimVisAnimatorEventSink::GroundFor(const SimVisAnimator* animator)
{
    if (animator && animator->GetTerrain()) return animator->GetTerrain();
    TerrainHolder* holder = TerrainHolder::Instance();
    return holder ? holder->GetTerrain() : nullptr;
}

// Answers a callback code for one effect. For Stop and IsAlive false means that the effect is
// finished; the other codes return true. With no effects interface nothing can be alive, so those
// two codes give false and the rest are accepted without doing anything.
bool SimVisAnimatorEventSink::EffectControl(ModelFXHandle handle, int32_t code)
{
    ModelEffectsInterface* fx = ModelEffectsInterface::Instance();
    if (fx == nullptr) return code != CallbackList::Code_Stop && code != CallbackList::Code_IsAlive;
    switch (code) {
    case CallbackList::Code_Show: fx->SetVisible(handle, true); return true;
    case CallbackList::Code_Hide: fx->SetVisible(handle, false); return true;
    case CallbackList::Code_Stop: fx->DestroyFX(handle); return false;
    case CallbackList::Code_IsAlive: return !fx->IsDead(handle);
    default: return true;
    }
}

// Compares whole words without regard to case: "die" matches "Die" but "Died" does not, as the
// lengths differ. The casts to unsigned char are needed because tolower is undefined for negative
// values other than EOF.
bool SimVisAnimatorEventSink::WordIs(const std::string& text, const char* word)
{
    const size_t n = std::strlen(word);
    if (text.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i]))) {
            return false;
        }
    }
    return true;
}

void SimVisAnimatorEventSink::PlaceOnGround(const SimTerrain* ground, Math::Vector3f& position)
{
    if (ground == nullptr) return;
    const float height = ground->GetHeight(position.x, position.z);
    const float water = ground->GetWaterHeight();
    // The position goes onto the higher of ground and water, and slightly above the water surface.
    // Ground 4 and water 3 give 4; ground 3 and water 5 give 5.01. The old y is lost, and x and z
    // do not change.
    position.y = water < height ? height : water + 0.01f;
}

std::unique_ptr<RenderModelFXUpdate> SimVisAnimatorEventSink::CreateFXUpdate(const char* targetGroupName)
{
    // The animator may be null here; the update is still made, and its Update then returns false.
    return std::make_unique<EntityFXUpdate>(GetAnimator(), targetGroupName);
}

std::unique_ptr<RenderModelSoundUpdate> SimVisAnimatorEventSink::CreateSoundUpdate()
{
    return std::make_unique<EntitySoundUpdate>(GetAnimator());
}

void SimVisAnimatorEventSink::TransformToWorld(Math::Vector3f& position)
{
    if (SimVisAnimator* animator = GetAnimator()) position.TransformPoint(animator->GetRenderTransform());
}

void SimVisAnimatorEventSink::GetTargetPosition(Math::Vector3f& position, const char* targetGroupName)
{
    if (SimVisAnimator* animator = GetAnimator()) {
        // An empty group name is passed on as null, so that no group and an empty group are
        // treated alike.
        position = animator->GetTargetPositionByName(targetGroupName && *targetGroupName ? targetGroupName : nullptr);
    }
}

void SimVisAnimatorEventSink::Reset()
{
    RenderModelEventSink::Reset();
    // With the entity forgotten GetAnimator returns null, so later events skip the entity steps
    // and go to the base sink alone.
    m_entity = nullptr;
}

void SimVisAnimatorEventSink::OnEvent(EventTrigger& trigger, const char* text)
{
    // Runs ahead of the event's start and shows nothing: it looks up the decal type, dropping the
    // index, and precaches the footfall and weather effects, so that these names are already known
    // to their stores when the event fires.
    if (trigger.GetDetail()) {
        const EventTrigger::Param decal = trigger.ResolveParam(EntityKey(EventParam_Decal));
        if (decal.text) {
            if (DynamicDecals* decals = DecalsFor(GetAnimator())) decals->GetType(decal.text);
        }
        if (ModelEffectsInterface* effects = ModelEffectsInterface::Instance()) {
            for (int32_t param : {EventParam_FootfallFx, EventParam_FxWeather}) {
                const std::string type = EntityParamText(trigger, param);
                if (!type.empty()) effects->PrecacheType(type.c_str(), text);
            }
        }
    }
    RenderModelEventSink::OnEvent(trigger, text);
}

// Chooses the steps by mode. Mode 2, or `forced`, runs them all; any other mode except 0 runs only
// Attach and Detach; mode 0 runs none. Attachments thus keep up with the event in modes where
// decals, forces, effects and fades must not be started.
void SimVisAnimatorEventSink::OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool forced)
{
    const int32_t mode = GetEventMode();
    if (GetAnimator() != nullptr) {
        if (forced || mode == 2) StartDecal(trigger);
        if (forced || mode != 0) {
            // Attach comes first, so an event that carries both requests ends with the linked
            // entity released.
            Attach(trigger);
            Detach(trigger);
        }
        if (forced || mode == 2) {
            StartVehicleForces(trigger);
            StartFootfall(trigger, callbacks);
            StartFades(trigger);
            StartWeather(trigger, callbacks);
        }
    }
    RenderModelEventSink::OnEventAt(trigger, callbacks, forced);
}

namespace {

// A decal event's parameters as StartDecal reads them. An event whose texts
// hold no sink variable ('%') reads the same every time, so its reading is
// kept with the event; the others are read afresh at each start.
struct DecalEventReading final : ra::EventDerived {
    bool named = false; // the event names a decal (perhaps an empty name)
    std::string name;
    std::string group;
    std::string marker;
    bool hasMarker = false;
    bool useTarget = false;
    double size = 0.001;
    bool hasSizeDelta = false;
    double sizeDelta = 0.0;
    bool hasRotation = false;
    double rotation = 0.0;
    bool randomRotation = false;
    bool hasOffset = false;
    double offset = 0.0; // its magnitude, times the random share's bound
    bool persistent = false;
    // -1 stands for a decal with no time of its own. It is kept when the event gives no lifetime
    // or names the parent, and StartDecal then registers the decal with the animator it was placed
    // under.
    float lifetime = -1.0f;
    float delay = 0.0f;
    bool fadeIn = false, fadeOut = false, scaleIn = false, scaleOut = false;
    float fadeInTime = 0.0f, fadeOutTime = 0.0f, scaleInTime = 0.0f, scaleOutTime = 0.0f;
    // The decal type last found for the name: its store, its index there
    // and its key, checked before use (a store only appends its types, each
    // key once, so the same key at the same index is what a look-up finds).
    mutable const DynamicDecals* store = nullptr;
    // These members are mutable because a reading kept with its event is only reached as const,
    // yet the type found for it must be remembered between starts.
    mutable int32_t type = -1;
    mutable Dictionary::Key typeKey = Dictionary::Key::INVALID;
    // The marker's name key, made at the first start under a placement.
    mutable bool markerKeyKnown = false;
    mutable uint32_t markerKey = 0;

    int32_t TypeIn(DynamicDecals& decals) const
    {
        if (store == &decals && type >= 0 && static_cast<size_t>(type) < decals.GetTypeCount() &&
            decals.Type(static_cast<size_t>(type)).GetKey() == typeKey) {
            return type;
        }
        const int32_t found = decals.GetType(name.c_str());
        // A failed look-up clears the store, so it is not remembered and the name is looked up
        // again at the next start.
        store = found == -1 ? nullptr : &decals;
        type = found;
        typeKey = found == -1 ? Dictionary::Key::INVALID : decals.Type(static_cast<size_t>(found)).GetKey();
        return found;
    }
    uint32_t MarkerKey() const
    {
        if (!markerKeyKnown) {
            markerKey = KeyFromName(marker.c_str()).value;
            markerKeyKnown = true;
        }
        return markerKey;
    }
};

// Reads the decal parameters; false (and nothing else read) when the event
// names no decal.
bool ReadDecalEvent(EventTrigger& trigger, DecalEventReading& out)
{
    bool present = false;
    out.name = EntityParamText(trigger, EventParam_Decal, &out.named);
    if (!out.named) return false;
    out.useTarget = EntityHas(trigger, EventParam_DecalUseTarget);
    if (out.useTarget) out.group = EntityParamText(trigger, EventParam_FxTargetGroupName);
    out.marker = EntityParamText(trigger, EventParam_Marker, &out.hasMarker);
    out.size = EntityNumber(trigger, EventParam_DecalTexelSize, 0.001);
    out.hasSizeDelta = EntityHas(trigger, EventParam_DecalTexelSizeDelta);
    if (out.hasSizeDelta) out.sizeDelta = EntityNumber(trigger, EventParam_DecalTexelSizeDelta, 0.0);
    out.hasRotation = EntityHas(trigger, EventParam_DecalRotation);
    out.rotation = EntityNumber(trigger, EventParam_DecalRotation, 0.0);
    out.randomRotation = EntityHas(trigger, EventParam_DecalRandomRotation);
    out.hasOffset = EntityHas(trigger, EventParam_DecalOffset);
    if (out.hasOffset) {
        // Keeps the largest possible shift, not the shift itself. An offset of -2 with a random
        // share of 0.5 gives 1; a share above 1 counts as 1 and one below 0 as 0.
        out.offset = std::fabs(EntityNumber(trigger, EventParam_DecalOffset, 0.0));
        if (EntityHas(trigger, EventParam_DecalOffsetRandom)) {
            out.offset *= std::clamp(EntityNumber(trigger, EventParam_DecalOffsetRandom, 0.0), 0.0, 1.0);
        }
    }
    const std::string life = EntityParamText(trigger, EventParam_DecalLifetime, &present);
    if (present) {
        // Three cases: the persistent word, the parent word, which leaves the lifetime at -1, and
        // anything else, which is read as a number. A written -1 therefore acts like the parent
        // word.
        if (EntityWordIs(life, EventValue_Persistent)) {
            out.persistent = true;
        } else if (!EntityWordIs(life, EventValue_Parent)) {
            out.lifetime = static_cast<float>(ParseDoubleStrict(life.c_str()));
        }
    }
    out.delay = static_cast<float>(EntityNumber(trigger, EventParam_DecalStartDelay, 0.0));
    // The flag and the time are kept apart, so StartDecal can tell a time of 0 from one that was
    // not given.
    const auto timeOf = [&trigger](int32_t param, bool& has, float& time) {
        has = EntityHas(trigger, param);
        if (has) time = static_cast<float>(EntityNumber(trigger, param, 0.0));
    };
    timeOf(EventParam_DecalFadeIn, out.fadeIn, out.fadeInTime);
    timeOf(EventParam_DecalFadeOut, out.fadeOut, out.fadeOutTime);
    timeOf(EventParam_DecalScaleIn, out.scaleIn, out.scaleInTime);
    timeOf(EventParam_DecalScaleOut, out.scaleOut, out.scaleOutTime);
    return true;
}

// Whether any of the event's texts names a sink variable.
bool NamesAVariable(const ra::EventData& event)
{
    for (int32_t i = 0; i < event.GetParamCount(); ++i) {
        // Looks at the values of all the parameters, not just those of the decal. A '%' in an
        // unrelated one also stops the reading from being kept, which costs a fresh read but
        // cannot leave stale text behind.
        if (std::strchr(event.GetParamValueText(i), '%') != nullptr) return true;
    }
    return false;
}

} // namespace

// Gets the event's decal reading, kept or fresh, finds the decal type and the place, applies the
// random size, rotation and offset, then sets the envelopes and starts the decal. The random parts
// are drawn here and not in the reading, so a kept reading still gives varied decals.
void SimVisAnimatorEventSink::StartDecal(EventTrigger& trigger)
{
    // An event without a decal keeps a reading that says so.
    const ra::EventData* event = trigger.GetEvent();
    // The cast holds only as long as the decal slot of an event is filled with nothing but a
    // DecalEventReading, as it is below.
    const auto* reading =
        event ? static_cast<const DecalEventReading*>(event->GetDerived(ra::EventDerived_Decal)) : nullptr;
    // Declared outside the branch because `reading` may point at it until the end of the method.
    DecalEventReading fresh;
    if (reading == nullptr) {
        ReadDecalEvent(trigger, fresh);
        if (event && !NamesAVariable(*event)) {
            // `fresh` is moved from here, so from now on only the pointer returned by SetDerived
            // may be read.
            reading = static_cast<const DecalEventReading*>(
                event->SetDerived(ra::EventDerived_Decal, std::make_unique<DecalEventReading>(std::move(fresh))));
        } else {
            reading = &fresh;
        }
    }
    const DecalEventReading& read = *reading;
    if (!read.named) return;
    SimVisAnimator* self = GetAnimator();
    DynamicDecals* decals = DecalsFor(self);
    const char* modelName = EntityModelName(self);
    const char* eventName = EntityEventName(trigger);
    // A missing store is treated like an unknown type: both give -1 and end in the warning below.
    const int32_t texture = decals ? read.TypeIn(*decals) : -1;
    if (texture == -1) {
        dbWarningf(kEntitySinkWarning, "EVENTS -- '%s' -- event '%s' missing decal '%s'!", modelName, eventName,
                   read.name.c_str());
        return;
    }

    SimVisAnimator* placement = self;
    Math::Matrix43f transform;
    if (read.useTarget) {
        // Under the target entity (and with it) while it lives; a position
        // target, or one whose entity is gone, where it was named.
        const char* groupName = read.group.empty() ? nullptr : read.group.c_str();
        // A null placement from here on means a fixed place in the world: it has no marker to look
        // up and no animator to own the decal.
        placement = self->GetTargetAnimatorByName(groupName);
        if (placement == nullptr)
            transform = Math::Matrix43f::MakeTranslation(self->GetTargetPositionByName(groupName));
    }
    if (placement) {
        transform = placement->GetRenderTransform();
        if (read.hasMarker) {
            const RenderModel* model = placement->GetModelInstance().GetModel();
            const int32_t index = model ? model->FindMarker(read.MarkerKey()) : -1;
            if (index == -1) {
                WarnMissingMarker(EntityModelName(placement), read.marker, eventName);
            } else {
                // The marker's transform is in model space, so it is multiplied by the placement's
                // render transform. When the marker is missing, the decal falls back on the
                // entity's own position after the warning.
                transform = Math::Product(EntityMarkerTransform(*placement, index), transform);
            }
        }
    }

    double size = read.size;
    // 2u - 1 turns a draw from 0 to 1 into one from -1 to 1, so a size of 0.02 with a delta of
    // 0.005 lies between 0.015 and 0.025. The floor applied afterwards keeps a large delta from
    // giving a zero or negative size.
    if (read.hasSizeDelta) size += (2.0 * AnimRandom::GetUnitInclusive() - 1.0) * read.sizeDelta;
    size = std::max(size, 0.001);

    const Math::Vector3f row0 = transform.Row(0);
    // The decal lies flat, so only the heading of the transform's first row counts: a row of (0,
    // 0, 1) gives a quarter turn. The event's degrees are added to this, 90 becoming about 1.571,
    // and a random rotation adds up to a full turn more.
    double rotation = std::atan2(row0.z, row0.x);
    const bool fixedRotation = read.hasRotation || read.randomRotation;
    rotation += read.rotation * (3.1415927 / 180.0);
    if (read.randomRotation) rotation += AnimRandom::GetUnitInclusive() * 6.2831855;

    Math::Vector3f at = transform.GetTranslation();
    if (read.hasOffset) {
        // One magnitude is drawn for both axes and only the signs are drawn separately. With a
        // bound of 2 and a draw of 0.25 the decal moves by 0.5 on x and by 0.5 on z, each either
        // way.
        const double offset = read.offset * AnimRandom::GetUnitInclusive();
        at.x += static_cast<float>(AnimRandom::GetUnitInclusive() > 0.5 ? offset : -offset);
        at.z += static_cast<float>(AnimRandom::GetUnitInclusive() > 0.5 ? offset : -offset);
    }

    DynamicDecal* decal =
        decals->CreateDecal(texture, at.x, at.z, static_cast<float>(size), static_cast<float>(rotation));
    if (decal == nullptr) return;
    decal->ownerFlag = fixedRotation;

    // Local copies, because the values may be corrected below while the reading may belong to the
    // event and serve later starts.
    float lifetime = read.lifetime;
    bool persistent = read.persistent;
    float delay = read.delay;
    if (delay < 0.0f) {
        dbWarningf(kEntitySinkWarning, "EVENTS -- '%s' -- event '%s' negative decal start delay '%f' for decal '%s'!",
                   modelName, eventName, static_cast<double>(delay), read.name.c_str());
        delay = 0.0f;
    }
    decal->fade.delay = delay;
    decal->scaleEnvelope.delay = delay;
    // Only the times that the event names are written; the others keep what CreateDecal put there.
    if (read.fadeIn) decal->fade.riseTime = read.fadeInTime;
    if (read.fadeOut) decal->fade.fallTime = read.fadeOutTime;
    if (read.scaleIn) decal->scaleEnvelope.riseTime = read.scaleInTime;
    if (read.scaleOut) decal->scaleEnvelope.fallTime = read.scaleOutTime;
    // When the store refuses one more persistent decal, this one becomes an ordinary timed decal.
    // An accepted one keeps its hold time of -1, like a decal of the parent, but is never handed
    // to the placement below.
    if (persistent && !decals->TryAddPersistent(decals->GetPersistentCount() + 1)) {
        persistent = false;
        lifetime = DynamicDecals::kPersistentFallbackHold;
    }
    decal->fade.holdTime = lifetime;
    decal->scaleEnvelope.holdTime = lifetime;
    // Started last, after the delays, rise, fall and hold times are all in place.
    decal->Start();

    // A decal id means something only in the store that made it.
    if (placement == nullptr || persistent || DecalsFor(placement) != decals) return;
    const PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    const bool bodiesKeep = bodies && bodies->GetLimit() > 0 && bodies->GetKeepDecals() &&
                            (placement->GetEntity().GetState() & 0x10u) == 0 &&
                            (placement->GetVisualFlags() & SimVisAnimator::Flag_KeepBodyOnFadeOut) != 0 &&
                            placement->GetVehiclePhysics() == nullptr;
    // A decal without its own time is registered with the animator under which it lies. A timed
    // one is registered only if that entity may leave a body and bodies keep their decals.
    if (lifetime == -1.0f || bodiesKeep) placement->AddDecal(decal->id);
}

// Hangs the linked entity on a marker of this one. Does nothing when the event gives no marker of
// ours or when there is no link.
void SimVisAnimatorEventSink::Attach(EventTrigger& trigger)
{
    bool present = false;
    const std::string ours = EntityParamText(trigger, EventParam_AttachOurMarker, &present);
    SimVisAnimator* self = GetAnimator();
    SimVisAnimator* other = self->GetLink();
    if (!present || other == nullptr) return;
    const char* eventName = EntityEventName(trigger);
    // The two flags are set as a pair: the linked entity is the one whose transform is overridden,
    // while this one moves by itself. Detach clears both.
    self->SetLinkOverride(false);
    other->SetLinkOverride(true);
    // A marker that is not found only causes a warning. The override is still installed with index
    // -1, as it also is when the event does not name the other entity's marker.
    const int32_t ourMarker = EntityMarker(*self, ours);
    if (ourMarker == -1) WarnMissingMarker(EntityModelName(self), ours, eventName);
    int32_t otherMarker = -1;
    const std::string theirs = EntityParamText(trigger, EventParam_AttachToTargetMarker, &present);
    if (present) {
        otherMarker = EntityMarker(*other, theirs);
        if (otherMarker == -1) WarnMissingMarker(EntityModelName(other), theirs, eventName);
    } else {
        dbWarningf(kEntitySinkWarning, "EVENTS -- '%s': -- event '%s' missing parameter '%s'!", EntityModelName(self),
                   "attach_our_marker", "attach_to_target_marker");
    }
    const bool keepVertical = EntityHas(trigger, EventParam_AttachKeepVerticalOrientation);
    const bool smooth = EntityHas(trigger, EventParam_AttachSmooth);
    other->SetTransformOverride(
        std::make_unique<EntityMarkerOverride>(*self, ourMarker, *other, otherMarker, keepVertical, smooth), true);
}

// Lets the linked entity go, either fixed where it is or thrown off along the direction of a
// marker. Needs both the detach parameter and a link.
void SimVisAnimatorEventSink::Detach(EventTrigger& trigger)
{
    bool present = false;
    const std::string how = EntityParamText(trigger, EventParam_DetachFromTarget, &present);
    SimVisAnimator* self = GetAnimator();
    SimVisAnimator* other = self->GetLink();
    if (!present || other == nullptr) return;
    // Copied before the flags and the override change, so the release starts from the place where
    // the entity was last held.
    const Math::Matrix43f at = other->GetRenderTransform();
    self->SetLinkOverride(false);
    other->SetLinkOverride(false);
    if (EntityWordIs(how, EventValue_CurrentPosition)) {
        other->SetTransformOverride(std::make_unique<EntityForceTransformOverride>(at), false);
        other->SetRenderTransform(at);
        return;
    }
    Math::Vector3f velocity;
    const std::string marker = EntityParamText(trigger, EventParam_DetachMarkerTransform, &present);
    const int32_t index = present ? EntityMarker(*self, marker) : -1;
    // Without a usable marker there is no direction, so the velocity keeps its initial value and
    // the velocity parameter is not read.
    if (index != -1) {
        Math::Vector3f direction =
            Math::Product(EntityMarkerTransform(*self, index), self->GetRenderTransform()).Row(0);
        // Normalised so that the speed comes from the velocity parameter alone; when the event has
        // none, the entity leaves with speed 1.
        direction.Normalise();
        velocity = direction;
        if (EntityHas(trigger, EventParam_DetachVelocity)) {
            double v = EntityNumber(trigger, EventParam_DetachVelocity, 0.0);
            // Small speeds are raised to 0.1 with their sign kept: 0.03 becomes 0.1 and -0.03
            // becomes -0.1, while exactly 0 stays 0. A negative speed throws the entity against
            // the marker's direction.
            if (v > 0.0 && v < 0.1) v = 0.1;
            if (v < 0.0 && v > -0.1) v = -0.1;
            velocity = direction * static_cast<float>(v);
        }
    }
    other->SetTransformOverride(std::make_unique<ParticleOverride>(at, velocity, *other, GroundFor(other)), false);
}

void SimVisAnimatorEventSink::StartFootfall(EventTrigger& trigger, CallbackList* callbacks)
{
    const std::string type = EntityParamText(trigger, EventParam_FootfallFx);
    ModelEffectsInterface* effects = ModelEffectsInterface::Instance();
    if (type.empty() || effects == nullptr) return;
    const ModelFXHandle handle = effects->CreateFX(type.c_str(), 0);
    if (handle.IsNull()) return;
    SimVisAnimator* self = GetAnimator();

    // One of the three footfall words is enough to need the full placement of
    // RenderModelFootFallFxUpdate; a plain footfall is set on the ground once, in the other
    // branch.
    const bool tracked = EntityHas(trigger, EventParam_FootfallFxOther) ||
                         EntityHas(trigger, EventParam_FootfallFxTransform) ||
                         EntityHas(trigger, EventParam_FootfallFxMotionAlign);
    if (tracked) {
        const Placement placement = ResolveEventPlacement(trigger, "footfall ");
        const std::string group = EntityParamText(trigger, EventParam_FxTargetGroupName);
        auto update = std::make_unique<RenderModelFootFallFxUpdate>(self, group.c_str());
        update->Init(GetInstance(), trigger, handle, placement.transform);
        // Run once by hand so that the effect is placed at the start, even if the update is not
        // kept.
        update->Update(placement.boneTransform);
        AnimPose* pose = GetInstance() ? GetInstance()->GetPose() : nullptr;
        // The pose takes over the update only when the event has both the alignment and the orphan
        // parameter. In the other cases it is destroyed at the end of this block and the effect
        // stays where it was put.
        if (pose && EntityHas(trigger, EventParam_FootfallFxMotionAlign) &&
            EntityHas(trigger, EventParam_FootfallFxMotionOrphan)) {
            pose->AddEventUpdate(placement.bone, std::move(update));
        }
    } else {
        Math::Matrix43f transform = self->GetRenderTransform();
        bool present = false;
        const std::string marker = EntityParamText(trigger, EventParam_Marker, &present);
        const int32_t index = present ? EntityMarker(*self, marker) : -1;
        if (index != -1) transform = Math::Product(EntityMarkerTransform(*self, index), transform);
        const SimTerrain* ground = GroundFor(self);
        Math::Vector3f at = transform.GetTranslation();
        PlaceOnGround(ground, at);
        transform.SetTranslation(at);
        EntityGroundBasis(ground, transform);
        effects->SetTransform(handle, transform);
    }
    if (callbacks && EntityHas(trigger, EventParam_FootfallFxMotionOrphan)) {
        // The callback captures the handle by value and nothing of the sink, so it can be called
        // after this method has returned and without regard to the sink's lifetime.
        callbacks->Add([handle](int32_t code) { return EffectControl(handle, code); });
    }
}

void SimVisAnimatorEventSink::StartFades(EventTrigger& trigger)
{
    SimVisAnimator* self = GetAnimator();
    const bool sink = EntityHas(trigger, EventParam_EntitySinkIntoGround);
    const bool fadeIn = EntityHas(trigger, EventParam_EntityFadeIn);
    const bool fadeOut = EntityHas(trigger, EventParam_EntityFadeOut);
    // Sinking and fading out together, with no fade in, is the case in which a body may be left.
    // If one is left, or was left before, neither the sinking nor the fade is started.
    if (sink && fadeOut && !fadeIn && LeaveBodyOnFade(*self)) return;
    if (sink) {
        const float seconds = static_cast<float>(EntityNumber(trigger, EventParam_EntitySinkIntoGround, 0.0));
        // The depth is the box's extent along its own second axis, a half size: an upright box 3
        // high has an extent of 1.5 and sinks by 1.5 over the given seconds.
        const float depth = self->GetWorldBoundVolume().boxExtents[1];
        self->SetTransformOverride(std::make_unique<TimedOffsetOverride>(self->GetRenderTransform(),
                                                                         Math::Vector3f{0.0f, -depth, 0.0f}, seconds),
                                   true);
    }
    if (fadeIn) {
        const float seconds = static_cast<float>(EntityNumber(trigger, EventParam_EntityFadeIn, 0.0));
        // A negative time is refused with a warning, here and for the fade out; 0 is accepted and
        // passed on.
        if (seconds < 0.0f) {
            dbWarningf(kEntitySinkWarning, "Entity fadein event not setup properly");
        } else {
            self->FadeIn(seconds);
        }
    }
    if (fadeOut) {
        const float seconds = static_cast<float>(EntityNumber(trigger, EventParam_EntityFadeOut, 0.0));
        if (seconds < 0.0f) {
            dbWarningf(kEntitySinkWarning, "Entity fadeout event not setup properly");
        } else {
            self->FadeOut(seconds);
        }
    }
}

// The order of the tests matters: an entity that has already left its body is not asked again, and
// HandOverBody, which does the work, is reached only when EntityKeepsBody agrees. m_entity is not
// null here, as the animator was obtained through it.
bool SimVisAnimatorEventSink::LeaveBodyOnFade(SimVisAnimator& animator)
{
    // One body per entity: once it is left, the entity shows nothing more
    // (a later fade would show it again beside its body). A body refused
    // leaves the entity to sink and fade instead of vanishing.
    return animator.HasLeftBody() || (EntityKeepsBody(*m_entity, animator) && animator.HandOverBody());
}

// Passes recoil and impact to the entity's vehicle physics and does nothing for an entity without
// one. The two are independent, so one event may cause both.
void SimVisAnimatorEventSink::StartVehicleForces(EventTrigger& trigger)
{
    SimVisAnimator* self = GetAnimator();
    VehiclePhysics* vehicle = self->GetVehiclePhysics();
    if (vehicle == nullptr) return;
    const char* model = EntityModelName(self);
    if (EntityHas(trigger, EventParam_PhysicsRecoil)) {
        const float strength = EntityLeadingNumber(trigger, EventParam_PhysicsRecoil);
        bool present = false;
        const std::string name = EntityParamText(trigger, EventParam_Marker, &present);
        const int32_t marker = present ? EntityMarker(*self, name) : -1;
        if (!present) {
            dbWarningf(kEntitySinkWarning, "Recoil event for %s: Marker parameter missing", model);
        } else if (marker == -1) {
            dbWarningf(kEntitySinkWarning, "Recoil event for %s: Invalid Marker %s", model, name.c_str());
        } else {
            const Math::Matrix43f at = EntityMarkerTransform(*self, marker);
            // Position and direction stay in the vehicle's model space, since the render transform
            // is not applied. The strength is negated, so a positive one pushes against the
            // marker's second row: 5 is passed as -5.
            vehicle->ApplyRecoil(at.GetTranslation(), at.Row(1), -strength);
        }
    }
    if (EntityHas(trigger, EventParam_PhysicsImpact)) {
        const float strength = EntityLeadingNumber(trigger, EventParam_PhysicsImpact);
        const std::string target = EntityParamText(trigger, EventParam_FxTargetGroupName);
        const Math::Vector3f offset = self->GetTargetOffsetByName(target.empty() ? nullptr : target.c_str());
        // Into the entity's frame: the inverse of the render rotation, whose
        // rows are orthonormal, is its transpose.
        const Math::Matrix43f& r = self->GetRenderTransform();
        // Each dot product gives the offset's share along one of the entity's axes. If the first
        // row is (0, 0, 1), an offset of (0, 0, 3) has a local x of 3. The offset is not
        // normalised here, so its length scales the impact along with the strength.
        const Math::Vector3f local(offset.Dot(r.Row(0)), offset.Dot(r.Row(1)), offset.Dot(r.Row(2)));
        vehicle->ApplyImpact(local * strength);
    }
}

void SimVisAnimatorEventSink::StartWeather(EventTrigger& trigger, CallbackList* callbacks)
{
    const std::string type = EntityParamText(trigger, EventParam_FxWeather);
    ModelEffectsInterface* effects = ModelEffectsInterface::Instance();
    if (type.empty() || effects == nullptr) return;
    const ModelFXHandle handle = effects->CreateFX(type.c_str(), 0);
    if (handle.IsNull()) return;
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) {
        // The view matrix leads from world to camera, so its inverse is the camera's frame in the
        // world. It is applied once, at the start; without a camera manager the effect stays as
        // CreateFX made it.
        Math::Matrix43f frame = cameras->GetCamera().view;
        frame.InvertAffine();
        effects->SetTransform(handle, frame);
    }
    if (callbacks) {
        callbacks->Add([handle](int32_t code) {
            // Show and Hide are accepted but not passed on, so hiding the entity does not hide the
            // weather it started. Only Stop and IsAlive reach the effect.
            if (code != CallbackList::Code_Stop && code != CallbackList::Code_IsAlive) return true;
            return EffectControl(handle, code);
        });
    }
}
