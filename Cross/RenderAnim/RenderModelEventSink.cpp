/*
 * Turns a model's animation events into spawned effects, 3D sounds and camera shakes. Effects and
 * sounds are placed through the event's marker parameters; what has to follow a bone gets an
 * updater, which is initialised, run once on the spot and then handed to the instance's pose to be
 * run with the bone's transform. Alongside that, callbacks added to the motion's list hold just
 * the effect or channel handle, so they work without the sink or the updater. The effect, sound
 * and shake services are fetched again at each use and may be null, in which case that part of the
 * event is skipped. Init has to come before Update, since Update relies on the handle, marker and
 * modes stored there.
 */
#include "Cross/RenderAnim/RenderModelEventSink.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Util/BoundVolume.h"
#include "math/Matrix33f.h"
#include "math/NumberParse.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t kSinkWarning = DB_CODE("ART");

Dictionary::Key SinkKey(int32_t param)
{
    return EventParamKey(param);
}

// Compares without regard to case and matches whole words only: the loop stops at the end of the
// shorter text, and the last test then requires both to have ended. "Self" matches "self", while
// "selfish" does not. The casts to unsigned char are needed because tolower is undefined for
// negative char values.
bool SinkWordIs(const char* text, int32_t word)
{
    const char* w = EventValueName(word);
    for (; *text && *w; ++text, ++w) {
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*w))) {
            return false;
        }
    }
    return *text == 0 && *w == 0;
}

// Answers an empty string rather than null, because the result goes straight into "%s" of the
// warnings.
const char* SinkEventName(const EventTrigger& trigger)
{
    const ra::EventData* event = trigger.GetEvent();
    return event ? event->GetName() : "";
}

const char* SinkModelName(const RenderModelInstance* instance)
{
    return instance && instance->GetModel() ? instance->GetModel()->GetName() : "";
}

// "entity", "radius" or a number; absent 1.
float SinkSizeValue(const char* text, RenderModelFXUpdate& update)
{
    // An absent parameter means factor 1. The words are tried before the number, and both go
    // through virtual calls, so an override of the updater decides what they measure.
    if (text == nullptr) return 1.0f;
    if (SinkWordIs(text, EventValue_Entity)) return update.GetEntitySize();
    if (SinkWordIs(text, EventValue_Radius)) return update.GetRadius();
    return static_cast<float>(ParseDoubleStrict(text));
}

se::Vector3f SinkSoundPosition(const Math::Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// The ray from origin along direction cut with the instance's slice boxes
// under the world transform: the hit nearest the origin, else the ray's
// end (origin + direction).
Math::Vector3f SinkCutWithMeshes(const RenderModelInstance* instance, const Math::Matrix43f& world,
                                 const Math::Vector3f& origin, const Math::Vector3f& direction)
{
    // The ray's far end is the answer when there is no instance or no box is hit, so callers get a
    // usable point in either case.
    Math::Vector3f best = origin + direction;
    if (instance == nullptr) return best;
    // A negative value marks that nothing has been hit yet; squared distances cannot be negative,
    // so the first hit is taken.
    float bestDistance = -1.0f;
    const MathPrim::Rayf ray{origin, direction};
    for (int32_t slice = 0; slice < instance->GetMeshCount(); ++slice) {
        BoundVolume volume;
        if (!instance->GetMeshBounds(slice, volume, world, false)) continue;
        Math::Vector3f hit;
        if (!BoxOfBoundVolume(volume).IntersectRay(ray, hit)) continue;
        // Squared lengths are enough for picking the nearest. With hits 4 and 7 units away, 16 is
        // kept over 49.
        const float distance = (hit - origin).LengthSquared();
        if (bestDistance < 0.0f || distance < bestDistance) {
            bestDistance = distance;
            best = hit;
        }
    }
    return best;
}

// Tests presence only, the value is not read: "fx_orphan" set to "0" still counts as set.
bool SinkHas(EventTrigger& trigger, int32_t param)
{
    return trigger.GetParam(SinkKey(param)) != nullptr;
}

} // namespace

// ---- effect updater -----------------------------------------------------------

void RenderModelFXUpdate::Init(RenderModelInstance* instance, EventTrigger& trigger, ModelFXHandle effect,
                               const Math::Matrix43f& marker)
{
    // Stored before any parameter is read, because the target and size look-ups below go through
    // m_instance.
    m_instance = instance;
    m_effect = effect;
    m_marker = marker;
    const char* eventName = SinkEventName(trigger);

    if (const char* other = trigger.GetParam(SinkKey(EventParam_FxOther))) {
        if (SinkWordIs(other, EventValue_Self)) {
            m_other = Other_Self;
        } else if (SinkWordIs(other, EventValue_Target)) {
            m_other = Other_Target;
        } else {
            dbWarningf(kSinkWarning, "Event '%s' spawned FX with invalid '%s' = '%s'", eventName, "fx_other", other);
        }
    }
    // Must follow the reading of "fx_other": GetTargetInstance chooses by m_other. If no instance
    // or marker is found, m_otherMarker stays -1 and Update uses the other end's plain transform.
    if (const char* markerName = trigger.GetParam(SinkKey(EventParam_FxOtherMarker))) {
        if (m_other == Other_None) {
            dbWarningf(kSinkWarning, "Event '%s' spawned FX with '%s' but no valid '%s'", eventName, markerName,
                       "fx_other_marker");
        } else if (RenderModelInstance* target = GetTargetInstance(); target && target->GetModel()) {
            m_otherMarker = target->GetModel()->FindMarker(KeyFromName(markerName).value);
            if (m_otherMarker == -1) {
                dbWarningf(kSinkWarning, "EVENTS -- '%s': Missing marker '%s' referenced in event '%s'!",
                           target->GetModel()->GetName(), markerName, eventName);
            }
        }
    }
    if (const char* mode = trigger.GetParam(SinkKey(EventParam_FxTransform))) {
        static constexpr int32_t kWords[] = {EventValue_SelfToOther,    EventValue_OtherMarker,
                                             EventValue_OtherToSelf,    EventValue_Between,
                                             EventValue_IntersectSelf,  EventValue_IntersectSelfAway,
                                             EventValue_IntersectOther, EventValue_IntersectOtherAway};
        // The position in the table plus one is the Mode value, so table and enum must keep the
        // same order. "between" sits at index 3 and gives 4, Mode_Between.
        for (int32_t i = 0; i < 8; ++i) {
            if (SinkWordIs(mode, kWords[i])) m_mode = i + 1;
        }
        if (m_mode == Mode_None) {
            dbWarningf(kSinkWarning, "Event '%s' spawned FX with invalid 'fx_transform' = '%s'", eventName, mode);
        }
    }
    ModelEffectsInterface* effects = ModelEffectsInterface::Instance();
    // The scale is worked out once here and not again in Update, so a later change of the entity's
    // size does not reach the effect.
    const float scale = SinkSizeValue(trigger.GetParam(SinkKey(EventParam_FxScale)), *this);
    if (effects) effects->SetScale(m_effect, scale);
    const char* length = trigger.GetParam(SinkKey(EventParam_FxLength));
    // "distance" cannot be settled here because both ends may move; the flag makes Update set the
    // length on each run. Other values are fixed now.
    if (length && SinkWordIs(length, EventValue_Distance)) {
        m_lengthFollowsDistance = true;
    } else {
        const float value = SinkSizeValue(length, *this);
        if (effects) effects->SetLength(m_effect, value);
    }
}

// Asked again on each update, so an override can report an entity that moves.
Math::Matrix43f RenderModelFXUpdate::GetWorldTransform()
{
    return Math::Matrix43f();
}

Math::Matrix43f RenderModelFXUpdate::GetTargetTransform()
{
    return Math::Matrix43f::MakeTranslation({0.0f, 0.0f, 3.0f * GetEntitySize()});
}

// A "target" end has a transform here but no instance, so its marker is not looked up and there
// are no boxes to cut; an override has to supply the instance for both.
RenderModelInstance* RenderModelFXUpdate::GetTargetInstance()
{
    return m_other == Other_Self ? m_instance : nullptr;
}

float RenderModelFXUpdate::GetEntitySize()
{
    if (m_instance == nullptr || m_instance->GetModel() == nullptr) return 0.0f;
    const BoundVolume& volume = m_instance->GetModel()->GetBoundVolume();
    // Index 1, the height, is left out: half extents of 2, 5 and 1 give 1. Without an instance or
    // model the size is 0, which also makes an "entity" scale 0.
    return std::min(volume.boxExtents[0], volume.boxExtents[2]);
}

bool RenderModelFXUpdate::Update(const Math::Matrix43f& bone)
{
    ModelEffectsInterface* effects = ModelEffectsInterface::Instance();
    // Answering false makes the pose drop this updater, so a finished effect is not moved any
    // more.
    if (effects == nullptr || effects->IsDead(m_effect)) return false;

    // The left matrix acts first: marker space to bone, bone to model, model to world. Swapping
    // the factors would turn the marker's offset by the wrong frame.
    const Math::Matrix43f self = Math::Product(Math::Product(m_marker, bone), GetWorldTransform());
    const Math::Vector3f s = self.GetTranslation();

    // Stays the identity without a valid "fx_other", so modes that need another end then aim at
    // the world origin.
    Math::Matrix43f other;
    RenderModelInstance* otherInstance = nullptr;
    if (m_other == Other_Target) {
        otherInstance = GetTargetInstance();
        other = GetTargetTransform();
    } else if (m_other == Other_Self) {
        otherInstance = m_instance;
        other = GetWorldTransform();
    }
    if (otherInstance && m_otherMarker != -1 && otherInstance->GetModel()) {
        const RenderModel& model = *otherInstance->GetModel();
        Math::Matrix43f frame = model.GetFrameLocalTransform(m_otherMarker);
        const int32_t frameBone = model.GetFrameParent(m_otherMarker);
        const AnimPose* pose = otherInstance->GetPose();
        // The marker was resolved against the model, while the transform comes from the pose, so
        // the index is checked against the pose's own bone count. For a frame that is itself a
        // bone the local transform is the identity, and the product is just the bone's transform.
        if (pose && frameBone >= 0 && frameBone < pose->GetBoneCount()) {
            frame.Multiply(pose->GetBoneTransform(frameBone));
        }
        other = Math::Product(frame, other);
    }
    const Math::Vector3f o = other.GetTranslation();

    // Starting from the own placement lets the modes that only set the basis keep the position,
    // and leaves the effect simply attached to its marker when no mode is given.
    Math::Matrix43f e = self;
    switch (m_mode) {
    case Mode_SelfToOther: e.SetBasisFromDirection(o - s); break;
    case Mode_OtherMarker: e = other; break;
    case Mode_OtherToSelf: e.SetBasisFromDirection(s - o); break;
    case Mode_Between:
        e.SetBasisFromDirection(o - s);
        // Halfway between the ends: with s at the origin and o at z = 6 the effect sits at z = 3.
        e.SetTranslation(s + (o - s) * 0.5f);
        break;
    case Mode_IntersectSelf:
    case Mode_IntersectSelfAway:
        // The ray runs from the other end towards this one, so the nearest hit is on the side of
        // the own boxes that faces the other end. With no hit the point is s itself, the effect's
        // normal place.
        e.SetTranslation(SinkCutWithMeshes(m_instance, GetWorldTransform(), o, s - o));
        e.SetBasisFromDirection(m_mode == Mode_IntersectSelf ? o - s : s - o);
        break;
    case Mode_IntersectOther:
    case Mode_IntersectOtherAway: {
        // Taken afresh instead of using `other`, which may already contain the marker's frame; the
        // boxes need the instance's plain world transform.
        const Math::Matrix43f otherWorld = m_other == Other_Target ? GetTargetTransform() : GetWorldTransform();
        e.SetTranslation(SinkCutWithMeshes(otherInstance, otherWorld, s, o - s));
        e.SetBasisFromDirection(m_mode == Mode_IntersectOther ? s - o : o - s);
        break;
    }
    default: break;
    }
    // Measured after the switch, from where the effect ended up and not from s. With the ends 6
    // apart, "self to other" gives 6 and "between" gives 3.
    if (m_lengthFollowsDistance) effects->SetLength(m_effect, (o - e.GetTranslation()).Length());
    effects->SetTransform(m_effect, e);
    effects->SetVisible(m_effect, IsVisible());
    effects->SetVelocity(m_effect, GetVelocity());
    return true;
}

// ---- sound updater ------------------------------------------------------------

void RenderModelSoundUpdate::Init(RenderModelInstance* instance, EventTrigger& trigger, const se::SoundPatchRef& sound,
                                  se::ChannelHandle channel, const Math::Matrix43f& marker)
{
    (void)trigger;
    m_instance = instance;
    m_sound = sound;
    m_channel = channel;
    // Only the translation is kept, as a sound source is a point and the marker's rotation has no
    // effect on it. The patch is stored too, so that Update can start the sound again.
    m_local = marker.GetTranslation();
}

bool RenderModelSoundUpdate::Update(const Math::Matrix43f& bone)
{
    se::SoundManagerInterface* sounds = se::SoundManagerInterface::Instance();
    // After a stop for inaudibility the handle arrives here invalid, so the restart further down
    // is reached only if the sound manager does not report such a handle as done.
    if (sounds == nullptr || sounds->IsChannelDone(m_channel)) return false;
    if (!IsAudible()) {
        if (m_channel.IsValid()) sounds->StopChannel(m_channel, 0.0f);
        // The invalid handle records that the sound was silenced here. Answering true keeps the
        // updater alive, waiting to become audible again.
        m_channel = se::ChannelHandle::Invalid;
        return true;
    }
    Math::Vector3f position = m_local;
    position.TransformPoint(bone);
    position.TransformPoint(GetWorldTransform());
    if (!m_channel.IsValid()) {
        m_channel = sounds->Play3D(m_sound, SinkSoundPosition(position), nullptr);
        // If the sound could not be started again there is nothing left to follow, and false lets
        // the pose drop the updater.
        return m_channel.IsValid();
    }
    sounds->SetChannelPosition(m_channel, SinkSoundPosition(position));
    return true;
}

// ---- sink ---------------------------------------------------------------------

RenderModelEventSink::~RenderModelEventSink() = default;

// The result is used without a null check, so an override must return an object.
std::unique_ptr<RenderModelFXUpdate> RenderModelEventSink::CreateFXUpdate(const char* targetGroupName)
{
    (void)targetGroupName;
    return std::make_unique<RenderModelFXUpdate>();
}

std::unique_ptr<RenderModelSoundUpdate> RenderModelEventSink::CreateSoundUpdate()
{
    return std::make_unique<RenderModelSoundUpdate>();
}

void RenderModelEventSink::OnEvent(EventTrigger& trigger, const char* text)
{
    if (!trigger.GetDetail()) return;
    const EventTrigger::Param fx = trigger.ResolveParam(SinkKey(EventParam_Fx));
    // Only a stored value is known at this point. GetParam reads the final text when the event is
    // fired.
    if (fx.tag == EventTrigger::Tag_Stored) {
        if (ModelEffectsInterface* effects = ModelEffectsInterface::Instance()) effects->PrecacheType(fx.text, text);
    }
    const EventTrigger::Param sound = trigger.ResolveParam(SinkKey(EventParam_Sound));
    if (sound.tag == EventTrigger::Tag_Stored) {
        if (se::SoundManagerInterface* sounds = se::SoundManagerInterface::Instance()) {
            sounds->PreloadSound(sound.text, text);
        }
    }
}

void RenderModelEventSink::OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool forced)
{
    // Each of the three steps checks its own parameters, so one event may cause all of them.
    // Effect and sound resolve their placement separately: with a random marker or variance the
    // two can land in different places.
    if (!forced && m_eventMode != 2) return;
    SpawnEffect(trigger, callbacks);
    PlaySound(trigger, callbacks);
    StartShake(trigger);
}

RenderModelEventSink::Placement RenderModelEventSink::ResolveEventPlacement(EventTrigger& trigger,
                                                                            const char* kind) const
{
    Placement placement;
    const RenderModel* model = m_instance ? m_instance->GetModel() : nullptr;
    const char* eventName = SinkEventName(trigger);
    const char* modelName = SinkModelName(m_instance);

    std::string name;
    bool named = false;
    if (const char* marker = trigger.GetParam(SinkKey(EventParam_Marker))) {
        if (SinkWordIs(marker, EventValue_RandomSet)) {
            std::vector<std::string> present;
            // Gaps in the numbering do no harm, as only the present names are collected. With
            // markers 0, 3 and 7 set, the choice is among three entries. The ten parameter ids
            // must be consecutive.
            for (int32_t i = 0; i < 10; ++i) {
                if (const char* m = trigger.GetParam(SinkKey(EventParam_RandomMarker0 + i))) present.emplace_back(m);
            }
            if (!present.empty()) {
                // The drawn index must be below the count. If no random marker is present, no name
                // is set and the placement falls through to the default at the end.
                name = present[static_cast<size_t>(AnimRandom::GetMax(static_cast<int>(present.size())))];
                named = true;
            }
        } else {
            name = marker;
            named = true;
        }
    }

    Math::Matrix43f offset;
    Math::Vector3f shift;
    float* axes[3] = {&shift.x, &shift.y, &shift.z};
    // The ids for x, y and z must be consecutive. An axis without a variance keeps its shift and
    // uses up no random number.
    for (int32_t i = 0; i < 3; ++i) {
        if (const char* v = trigger.GetParam(SinkKey(EventParam_MarkerVarianceX + i))) {
            // Maps a draw from 0..1 to -1..1 before scaling: a variance of 0.5 and a draw of 0.75
            // give a shift of 0.25.
            const double variance = ParseDoubleStrict(v);
            *axes[i] = static_cast<float>((AnimRandom::GetUnitInclusive() - 0.5) * 2.0 * variance);
        }
    }
    offset.SetTranslation(shift);

    if (named && model) {
        const int32_t frame = model->FindMarker(KeyFromName(name.c_str()).value);
        if (frame != -1) {
            // The offset is the left factor and so acts first: it shifts along the marker's own
            // axes, not the model's.
            placement.transform = Math::Product(offset, model->GetFrameLocalTransform(frame));
            placement.bone = model->GetFrameParent(frame);
            const AnimPose* pose = m_instance->GetPose();
            // A marker without a parent bone already sits in model space, so its bone transform
            // stays the identity. The same happens when the pose is absent or has too few bones.
            if (placement.bone != -1 && pose && placement.bone < pose->GetBoneCount()) {
                placement.boneTransform = pose->GetBoneTransform(placement.bone);
            }
            return placement;
        }
        dbWarningf(kSinkWarning, "EVENTS -- '%s:' Missing %smarker '%s' referenced in event '%s'!", modelName, kind,
                   name.c_str(), eventName);
    }
    // This look-up only decides about the warning. The placement returned is the identity with
    // bone -1 in either case, and the random shift is not applied.
    if (model == nullptr || model->FindMarker(KeyFromName("root").value) == -1) {
        dbWarningf(kSinkWarning, "EVENTS -- '%s:' Unable to find root marker for %sevent '%s'!", modelName, kind,
                   eventName);
    }
    return placement;
}

void RenderModelEventSink::SpawnEffect(EventTrigger& trigger, CallbackList* callbacks)
{
    const char* type = trigger.GetParam(SinkKey(EventParam_Fx));
    ModelEffectsInterface* effects = ModelEffectsInterface::Instance();
    if (type == nullptr || *type == 0 || effects == nullptr) return;
    const ModelFXHandle handle = effects->CreateFX(type, 2);
    // Nothing has been resolved or drawn at random yet, so a failed creation leaves nothing to
    // undo.
    if (handle.IsNull()) return;

    const Placement placement = ResolveEventPlacement(trigger);
    const std::string group = [&] {
        const char* g = trigger.GetParam(SinkKey(EventParam_FxTargetGroupName));
        return std::string(g ? g : "");
    }();
    std::unique_ptr<RenderModelFXUpdate> update = CreateFXUpdate(group.c_str());
    update->Init(m_instance, trigger, handle, placement.transform);
    // Puts the effect in place right away instead of on the pose's next run.
    update->Update(placement.boneTransform);
    // Under "fx_orphan" the updater dies at the end of this function, and the effect stays where
    // this first update put it.
    if (!SinkHas(trigger, EventParam_FxOrphan)) KeepUpdate(placement.bone, std::move(update));

    if (callbacks && !SinkHas(trigger, EventParam_FxMotionOrphan)) {
        // The handle is captured by value and the interface fetched on each call, so the callback
        // does not depend on this sink and copes with the effects service having gone. In that
        // case Stop and IsAlive answer false, as there is no effect left to keep.
        callbacks->Add([handle](int32_t code) {
            ModelEffectsInterface* fx = ModelEffectsInterface::Instance();
            if (fx == nullptr) return code != CallbackList::Code_Stop && code != CallbackList::Code_IsAlive;
            switch (code) {
            case CallbackList::Code_Show: fx->SetVisible(handle, true); return true;
            case CallbackList::Code_Hide: fx->SetVisible(handle, false); return true;
            case CallbackList::Code_Stop: fx->DestroyFX(handle); return false;
            case CallbackList::Code_IsAlive: return !fx->IsDead(handle);
            default: return true;
            }
        });
    }
}

void RenderModelEventSink::PlaySound(EventTrigger& trigger, CallbackList* callbacks)
{
    const std::string name = [&] {
        const char* s = trigger.GetParam(SinkKey(EventParam_Sound));
        return std::string(s ? s : "");
    }();
    se::SoundManagerInterface* sounds = se::SoundManagerInterface::Instance();
    if (name.empty() || sounds == nullptr) return;
    const char* modelName = SinkModelName(m_instance);
    const char* eventName = SinkEventName(trigger);

    // 0.25 lets the sound play when the draw is at most 0.25; exactly 1 plays without a draw. Text
    // that is not a number and values above 1 warn, and the sound still plays.
    if (const char* percentText = trigger.GetParam(SinkKey(EventParam_SoundPercent))) {
        double p = 0.0;
        if (!TryParseDoubleStrict(percentText, p)) {
            dbWarningf(kSinkWarning, "EVENTS -- '%s' -- event '%s' param '%s' is not a number!", modelName, eventName,
                       "sound_percent");
        } else if (p < 0.0) {
            dbWarningf(kSinkWarning, "EVENTS -- '%s' -- event '%s' %s", modelName, eventName,
                       "percent must be above Zero!");
            if (AnimRandom::GetUnitInclusive() > 0.0) return;
        } else if (p > 1.0) {
            dbWarningf(kSinkWarning, "EVENTS -- '%s' -- event '%s' %s", modelName, eventName,
                       "percent must be below One!");
        } else if (p < 1.0 && AnimRandom::GetUnitInclusive() > p) {
            return;
        }
    }

    se::SoundPatchRef sound = sounds->GetSoundPatch(name.c_str());
    const Placement placement = ResolveEventPlacement(trigger);
    Math::Vector3f position = placement.transform.GetTranslation();
    TransformToWorld(position);
    const se::ChannelHandle channel = sounds->Play3D(sound, SinkSoundPosition(position), nullptr);
    // Without a channel there is nothing to follow or stop, so neither an updater nor a callback
    // is made.
    if (!channel.IsValid()) return;

    bool tie = SinkHas(trigger, EventParam_SoundMotionCutoff);
    // An endless sound does not finish by itself, so it is tied to the motion whatever the cutoff
    // parameter says. "sound_orphan" only stops it from following the bone. The patch reference is
    // tested first because it may be empty.
    if (sound && sound->IsLoopingForever()) {
        tie = true;
        if (!SinkHas(trigger, EventParam_SoundOrphan)) {
            std::unique_ptr<RenderModelSoundUpdate> update = CreateSoundUpdate();
            update->Init(m_instance, trigger, sound, channel, placement.transform);
            update->Update(placement.boneTransform);
            KeepUpdate(placement.bone, std::move(update));
        }
    }
    if (tie && callbacks) {
        // Hiding ends the sound for good, unlike an effect, which is only made invisible: the
        // channel is stopped, the answer is false, and a later Show does not start it again.
        callbacks->Add([channel](int32_t code) {
            se::SoundManagerInterface* s = se::SoundManagerInterface::Instance();
            if (s == nullptr) return code == CallbackList::Code_Show;
            switch (code) {
            case CallbackList::Code_Hide:
            case CallbackList::Code_Stop: s->StopChannel(channel, 0.0f); return false;
            case CallbackList::Code_IsAlive: return !s->IsChannelDone(channel);
            default: return true;
            }
        });
    }
}

void RenderModelEventSink::StartShake(EventTrigger& trigger)
{
    // The duration decides whether the event wants a shake at all; without it there is no warning
    // either.
    if (!SinkHas(trigger, EventParam_CamShakeDuration)) return;
    Math::Vector3f position;
    if (SinkHas(trigger, EventParam_CamShakeTarget)) {
        const char* g = trigger.GetParam(SinkKey(EventParam_FxTargetGroupName));
        const std::string group(g ? g : "");
        GetTargetPosition(position, group.c_str());
    } else {
        TransformToWorld(position);
    }
    // An absent parameter reads as 0 and so fails the test below just like a value of 0. Duration
    // 0.5, intensity 1 and radius 20 without a falloff give the warning and no shake.
    auto number = [&](int32_t param) {
        const char* text = trigger.GetParam(SinkKey(param));
        return text ? static_cast<float>(ParseDoubleStrict(text)) : 0.0f;
    };
    const float duration = number(EventParam_CamShakeDuration);
    const float intensity = number(EventParam_CamShakeIntensity);
    const float radius = number(EventParam_CamShakeRadius);
    const float falloff = number(EventParam_CamShakeFalloff);
    if (duration > 0.0f && intensity > 0.0f && radius > 0.0f && falloff > 0.0f) {
        if (ModelCameraShakeInterface* shake = ModelCameraShakeInterface::Instance()) {
            shake->AddShake(duration, position, intensity, radius, falloff);
        }
    } else {
        dbWarningf(kSinkWarning, "Cam Shake event parameters missing. '%s','%s','%s', and '%s' required!",
                   "cam_shake_duration", "cam_shake_intensity", "cam_shake_radius", "cam_shake_falloff");
    }
}

// Takes over the updater. Without a pose it is destroyed on return, so callers run Update once
// before handing it in.
void RenderModelEventSink::KeepUpdate(int32_t bone, std::unique_ptr<AnimPose::EventUpdate> update)
{
    AnimPose* pose = m_instance ? m_instance->GetPose() : nullptr;
    if (pose) pose->AddEventUpdate(bone, std::move(update));
}
