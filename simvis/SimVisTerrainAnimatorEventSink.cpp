/*
 * Turns the events of an animation-event file into shakes, decals, effects and sounds at a spot on
 * the ground. OnEvent only loads ahead what an event names; OnEventAt starts things, unless fog of
 * war hides the spot, and each part does nothing when its leading parameter is absent. The sink
 * remembers the latest decal, effect and channel so that SetTransform can move them, while the
 * callback list gets controls that hold ids and handles and work without the sink. The parts share
 * m_self and m_other, and a change one of them makes there carries over to those that run after
 * it.
 */
#include "simvis/SimVisTerrainAnimatorEventSink.h"

#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/EventData.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/RulesVisualHook.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/TerrainHM.h"
#include "math/Matrix33f.h"
#include "math/NumberParse.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimatorEventSink.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kTerrainSinkWarning = DB_CODE("ART");

// A copy of the parameter: a substituted text lives only until the next
// parameter is read.
bool TerrainParam(EventTrigger& trigger, int32_t param, std::string& out)
{
    const char* text = trigger.GetParam(EventParamKey(param));
    out = text ? text : "";
    // True with an empty text means the parameter is there but blank; callers that need a name
    // test for that themselves.
    return text != nullptr;
}

bool TerrainHas(EventTrigger& trigger, int32_t param)
{
    return trigger.GetParam(EventParamKey(param)) != nullptr;
}

// The fallback stands in only for an absent parameter; a text that is present is parsed whatever
// it holds.
double TerrainNumber(EventTrigger& trigger, int32_t param, double fallback)
{
    const char* text = trigger.GetParam(EventParamKey(param));
    return text ? ParseDoubleStrict(text) : fallback;
}

bool TerrainWordIs(const std::string& text, const char* word)
{
    return SimVisAnimatorEventSink::WordIs(text, word);
}

const char* TerrainEventName(const EventTrigger& trigger)
{
    const ra::EventData* event = trigger.GetEvent();
    // A trigger without an event gives an empty name instead of null, as the warnings print it
    // with %s.
    return event ? event->GetName() : "";
}

void ReportEventWarning(const EventTrigger& trigger, const char* text)
{
    dbWarningf(kTerrainSinkWarning, "EVENTS -- '%s': %s", TerrainEventName(trigger), text);
}

// False for a missing or empty text, and (with a warning) for one that is
// not wholly a number.
bool ReadNumberParam(EventTrigger& trigger, int32_t param, double& out)
{
    std::string text;
    if (!TerrainParam(trigger, param, text) || text.empty()) return false;
    if (TryParseDoubleStrict(text.c_str(), out)) return true;
    const std::string message = "param '" + text + "' is not a number!";
    ReportEventWarning(trigger, message.c_str());
    return false;
}

void WarnInvalidFx(const EventTrigger& trigger, const char* param, const std::string& value)
{
    dbWarningf(kTerrainSinkWarning, "Event '%s' spawned FX with invalid '%s' = '%s'", TerrainEventName(trigger), param,
               value.c_str());
}

se::Vector3f TerrainSoundPosition(const Math::Vector3f& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

SimVisTerrainAnimatorEventSink::SimVisTerrainAnimatorEventSink(const Math::Vector3f& from, const Math::Vector3f& to)
    : m_self(Math::Matrix43f::MakeTranslation(from)), m_other(Math::Matrix43f::MakeTranslation(to))
{}

// With both ends alike, an fx_length of "distance" comes out as 0 and "self_to_other" has a zero
// direction.
SimVisTerrainAnimatorEventSink::SimVisTerrainAnimatorEventSink(const Math::Matrix43f& transform)
    : m_self(transform), m_other(transform)
{}

SimVisTerrainAnimatorEventSink::~SimVisTerrainAnimatorEventSink() = default;

DynamicDecals* SimVisTerrainAnimatorEventSink::Decals() const
{
    // A store set on this sink comes before the shared one. The result may be null, which the
    // callers check.
    return m_decalStore ? m_decalStore : SimVisAnimatorEventSink::DecalsFor(nullptr);
}

const SimTerrain* SimVisTerrainAnimatorEventSink::Ground() const
{
    return m_ground ? m_ground : SimVisAnimatorEventSink::GroundFor(nullptr);
}

void SimVisTerrainAnimatorEventSink::OnEvent(EventTrigger& trigger, const char* text)
{
    if (!trigger.GetDetail()) return;
    const EventTrigger::Param decal = trigger.ResolveParam(EventParamKey(EventParam_Decal));
    // Only a parameter tagged as stored is loaded ahead; with another tag it is left until the
    // event runs.
    if (decal.tag == EventTrigger::Tag_Stored) {
        // The result is not needed: this is the same lookup StartDecal makes later, done early.
        if (DynamicDecals* decals = Decals()) decals->GetType(decal.text);
    }
    const EventTrigger::Param fx = trigger.ResolveParam(EventParamKey(EventParam_Fx));
    if (fx.tag == EventTrigger::Tag_Stored) {
        if (ModelEffectsInterface* effects = ModelEffectsInterface::Instance()) effects->PrecacheType(fx.text, text);
    }
    const EventTrigger::Param sound = trigger.ResolveParam(EventParamKey(EventParam_Sound));
    if (sound.tag == EventTrigger::Tag_Stored) {
        if (se::SoundManagerInterface* sounds = se::SoundManagerInterface::Instance()) {
            sounds->PreloadSound(sound.text, text);
        }
    }
}

const FogOfWarQuery* SimVisTerrainAnimatorEventSink::FogOfWar() const
{
    // The flag tells a query set to null, which means no fog test at all, from one that was not
    // set, which falls through to the rules' hook.
    if (m_fogOfWarSet) return m_fogOfWar;
    SimVis* vis = SimVis::Instance();
    RulesVisualHook* hook = vis ? vis->GetRulesVisualHook() : nullptr;
    return hook ? hook->GetFogOfWarQuery() : nullptr;
}

// Hiding needs every step to agree: no always-spawn mark, fog not switched off on the terrain, a
// query to ask, and that query not seeing the spot.
bool SimVisTerrainAnimatorEventSink::IsHiddenByFogOfWar(const EventTrigger& trigger) const
{
    if (trigger.GetAlwaysSpawn()) return false;
    // A height map alone draws no fog; with no terrain at all the rules'
    // query still decides.
    const auto* terrain = dynamic_cast<const TerrainHM*>(Ground());
    if (terrain && terrain->IsFogOfWarOff()) return false;
    const FogOfWarQuery* query = FogOfWar();
    if (query == nullptr) return false;
    // Only the sink's own end is tested, so an event is hidden even if its other end lies in view.
    const Math::Vector3f at = m_self.GetTranslation();
    return !query->IsVisible(at.x, at.z, 0.0f);
}

void SimVisTerrainAnimatorEventSink::OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool forced)
{
    (void)forced;
    // A hidden event is dropped, not delayed: it leaves no control and is not started when the fog
    // lifts.
    if (IsHiddenByFogOfWar(trigger)) return;
    // The order matters. The shake comes before a decal offset can move m_self, while the effects
    // and the sound come after it and so appear where the decal went.
    StartCameraShake(trigger);
    StartDecal(trigger, callbacks);
    StartEffect(trigger, callbacks, true);
    // Runs after the footfall effect and overwrites m_effect if it creates one, so SetTransform
    // then moves this one; each effect still has its own control.
    StartEffect(trigger, callbacks, false);
    StartSound(trigger, callbacks);
}

// Moves the things started last; m_self and m_other stay as they were.
void SimVisTerrainAnimatorEventSink::SetTransform(const Math::Matrix43f& transform)
{
    const Math::Vector3f at = transform.GetTranslation();
    if (ModelEffectsInterface* effects = ModelEffectsInterface::Instance()) effects->SetTransform(m_effect, transform);
    if (se::SoundManagerInterface* sounds = se::SoundManagerInterface::Instance()) {
        if (m_channel.IsValid()) sounds->SetChannelPosition(m_channel, TerrainSoundPosition(at));
    }
    DynamicDecals* decals = Decals();
    // Looked up by id each time because the decal may have ended since; -1 means there is none.
    DynamicDecal* decal = decals && m_decalId != -1 ? decals->FindDecal(m_decalId) : nullptr;
    // A decal takes over only x and z, not the rotation, and is left alone when it already lies
    // there.
    if (decal && (decal->x != at.x || decal->z != at.z)) decal->SetPosition(at.x, at.z);
}

void SimVisTerrainAnimatorEventSink::StartCameraShake(EventTrigger& trigger)
{
    // The duration acts as the switch: without it the event wants no shake and no warning is due.
    if (!TerrainHas(trigger, EventParam_CamShakeDuration)) return;
    const float duration = static_cast<float>(TerrainNumber(trigger, EventParam_CamShakeDuration, 0.0));
    const float intensity = static_cast<float>(TerrainNumber(trigger, EventParam_CamShakeIntensity, 0.0));
    const float radius = static_cast<float>(TerrainNumber(trigger, EventParam_CamShakeRadius, 0.0));
    const float falloff = static_cast<float>(TerrainNumber(trigger, EventParam_CamShakeFalloff, 0.0));
    // Absent values read as 0 and fail here. A duration of 2, radius of 30 and falloff of 5
    // without an intensity give the warning and no shake.
    if (duration > 0.0f && intensity > 0.0f && radius > 0.0f && falloff > 0.0f) {
        if (ModelCameraShakeInterface* shake = ModelCameraShakeInterface::Instance()) {
            shake->AddShake(duration, m_self.GetTranslation(), intensity, radius, falloff);
        }
        // Outside the inner test, so a missing shake interface does not lead to the warning about
        // parameters.
        return;
    }
    dbWarningf(kTerrainSinkWarning, "Cam Shake event parameters missing. '%s','%s','%s', and '%s' required!",
               "cam_shake_duration", "cam_shake_intensity", "cam_shake_radius", "cam_shake_falloff");
}

void SimVisTerrainAnimatorEventSink::StartDecal(EventTrigger& trigger, CallbackList* callbacks)
{
    std::string name;
    if (!TerrainParam(trigger, EventParam_Decal, name)) return;
    double size = TerrainNumber(trigger, EventParam_DecalTexelSize, 0.001);
    if (TerrainHas(trigger, EventParam_DecalTexelSizeDelta)) {
        // The random number from 0 to 1 is stretched to -1 to 1. With size 0.05, delta 0.02 and a
        // draw of 0.75 this adds 0.5 * 0.02, giving 0.06.
        size +=
            (2.0 * AnimRandom::GetUnitInclusive() - 1.0) * TerrainNumber(trigger, EventParam_DecalTexelSizeDelta, 0.0);
        // A delta larger than the size could make it zero or negative.
        size = std::max(size, 0.001);
    }
    const Math::Vector3f row0 = m_self.Row(0);
    // The heading of the transform on the ground plane: a first row of (1, 0, 0) gives 0, (0, 0,
    // 1) gives a quarter turn.
    double rotation = std::atan2(row0.z, row0.x);
    bool fixedRotation = false;
    if (TerrainHas(trigger, EventParam_DecalRotation)) {
        // Degrees to radians, added to the heading: 90 / 180 * 3.1415927 is about 1.5708.
        rotation += TerrainNumber(trigger, EventParam_DecalRotation, 0.0) / 180.0 * 3.1415927;
        fixedRotation = true;
    }
    if (TerrainHas(trigger, EventParam_DecalRandomRotation)) {
        rotation += AnimRandom::GetUnitInclusive() * 6.2831855;
        fixedRotation = true;
    }
    if (TerrainHas(trigger, EventParam_DecalOffset)) {
        // The sign is dropped because the direction is drawn separately below. An offset of 4 with
        // a random factor of 0.5 gives 2, and a draw of 0.5 makes it 1. That one distance is used
        // on both axes, so the decal moves to (+1 or -1, +1 or -1), always along a diagonal.
        double offset = std::fabs(TerrainNumber(trigger, EventParam_DecalOffset, 0.0));
        if (TerrainHas(trigger, EventParam_DecalOffsetRandom)) {
            offset *= std::clamp(TerrainNumber(trigger, EventParam_DecalOffsetRandom, 0.0), 0.0, 1.0);
        }
        offset *= AnimRandom::GetUnitInclusive();
        Math::Vector3f at = m_self.GetTranslation();
        at.x += static_cast<float>(AnimRandom::GetUnitInclusive() > 0.5 ? offset : -offset);
        at.z += static_cast<float>(AnimRandom::GetUnitInclusive() > 0.5 ? offset : -offset);
        // Written back to m_self, so what this sink starts afterwards begins at the shifted spot.
        m_self.SetTranslation(at);
    }
    DynamicDecals* decals = Decals();
    // A missing store and an unknown name both end as -1, so `decals` is not null wherever the
    // texture is valid.
    const int32_t texture = decals ? decals->GetType(name.c_str()) : -1;
    const Math::Vector3f at = m_self.GetTranslation();
    DynamicDecal* decal = texture == -1 ? nullptr
                                        : decals->CreateDecal(texture, at.x, at.z, static_cast<float>(size),
                                                              static_cast<float>(rotation));
    // Set on failure too, so that SetTransform does not go on moving an earlier decal.
    m_decalId = decal ? decal->id : -1;
    if (decal == nullptr) {
        dbWarningf(kTerrainSinkWarning, "Event/Decal : Unable to find decal (%s)", name.c_str());
        return;
    }
    if (fixedRotation) decal->ownerFlag = true;

    // Stays -1 when the lifetime is absent, "parent" or "persistent"; a number such as 5 replaces
    // it.
    float lifetime = -1.0f;
    std::string life;
    if (TerrainParam(trigger, EventParam_DecalLifetime, life) && !TerrainWordIs(life, "parent") &&
        !TerrainWordIs(life, "persistent")) {
        lifetime = static_cast<float>(ParseDoubleStrict(life.c_str()));
    }
    const float delay = std::max(0.0f, static_cast<float>(TerrainNumber(trigger, EventParam_DecalStartDelay, 0.0)));
    decal->fade.riseTime = static_cast<float>(TerrainNumber(trigger, EventParam_DecalFadeIn, 0.2));
    decal->fade.fallTime = static_cast<float>(TerrainNumber(trigger, EventParam_DecalFadeOut, 0.2));
    decal->scaleEnvelope.riseTime = static_cast<float>(TerrainNumber(trigger, EventParam_DecalScaleIn, 0.0));
    decal->scaleEnvelope.fallTime = static_cast<float>(TerrainNumber(trigger, EventParam_DecalScaleOut, 0.0));
    // Fade and scale share the same hold and delay so that both run in step.
    decal->fade.holdTime = lifetime;
    decal->scaleEnvelope.holdTime = lifetime;
    decal->fade.delay = delay;
    decal->scaleEnvelope.delay = delay;
    // Comes after the envelopes are filled in, so that the decal starts with their final values.
    decal->Start();

    // Without a list the decal still runs, but no control exists to stop it.
    if (callbacks == nullptr) return;
    // The store is found again on each command: the game's decals may go
    // before the object's controls do.
    const int32_t id = m_decalId;
    DynamicDecals* store = m_decalStore;
    callbacks->Add([store, id](int32_t code) {
        DynamicDecals* found = store ? store : SimVisAnimatorEventSink::DecalsFor(nullptr);
        if (code == CallbackList::Code_Stop) {
            if (found) found->DestroyDecalById(id);
            return false;
        }
        // False once the decal is gone, which lets the animator's poll drop the control and in
        // time the object.
        if (code == CallbackList::Code_IsAlive) return found != nullptr && found->FindDecal(id) != nullptr;
        return true;
    });
}

void SimVisTerrainAnimatorEventSink::StartEffect(EventTrigger& trigger, CallbackList* callbacks, bool footfall)
{
    std::string type;
    const bool present = TerrainParam(trigger, footfall ? EventParam_FootfallFx : EventParam_Fx, type);
    ModelEffectsInterface* effects = ModelEffectsInterface::Instance();
    // A blank name rules out only the plain effect; a blank footfall name is still passed to
    // CreateFX.
    if (!present || (!footfall && type.empty()) || effects == nullptr) return;
    m_effect = effects->CreateFX(type.c_str(), footfall ? 2 : 0);

    if (footfall) {
        if (const SimTerrain* ground = Ground()) {
            for (Math::Matrix43f* end : {&m_self, &m_other}) {
                Math::Vector3f at = end->GetTranslation();
                // Stands on the ground or on the water, whichever is higher: ground at 3 and water
                // at 5 give 5. Both ends are changed for good, so the plain effect and the sound
                // that follow use these heights.
                at.y = std::max(ground->GetHeight(at.x, at.z), ground->GetWaterHeight());
                end->SetTranslation(at);
            }
        }
    }
    std::string value;
    if (TerrainParam(trigger, EventParam_FxTransform, value)) {
        if (TerrainWordIs(value, "self_to_other")) {
            // Kept in the sink, so later effects it starts are turned towards the other end as
            // well.
            m_transformMode = 1;
        } else {
            WarnInvalidFx(trigger, "fx_transform", value);
        }
    }
    const Math::Vector3f self = m_self.GetTranslation();
    const Math::Vector3f other = m_other.GetTranslation();
    // The ends were read after the footfall lift, so the direction runs between the adjusted
    // points. The new basis stays in m_self.
    if (m_transformMode == 1) m_self.SetBasisFromDirection(other - self);
    effects->SetTransform(m_effect, m_self);
    if (!footfall) effects->SetScale(m_effect, static_cast<float>(TerrainNumber(trigger, EventParam_FxScale, 1.0)));
    float length = 1.0f;
    if (TerrainParam(trigger, EventParam_FxLength, value)) {
        if (TerrainWordIs(value, "distance")) {
            // From (0, 0, 0) to (3, 0, 4) this gives 5.
            length = (other - self).Length();
        } else if (TerrainWordIs(value, "entity") || TerrainWordIs(value, "radius")) {
            // These words get a warning here and the length stays 1.
            WarnInvalidFx(trigger, "fx_length", value);
        } else {
            length = static_cast<float>(ParseDoubleStrict(value.c_str()));
        }
    }
    effects->SetLength(m_effect, length);
    effects->SetVisible(m_effect, true);
    // An orphaned effect gets no control, so removing the object does not stop it and polling does
    // not wait for it.
    if (callbacks && !TerrainHas(trigger, EventParam_FxMotionOrphan) && !m_effect.IsNull()) {
        const ModelFXHandle handle = m_effect;
        callbacks->Add([handle](int32_t code) { return SimVisAnimatorEventSink::EffectControl(handle, code); });
    }
}

void SimVisTerrainAnimatorEventSink::StartSound(EventTrigger& trigger, CallbackList* callbacks)
{
    std::string name;
    se::SoundManagerInterface* sounds = se::SoundManagerInterface::Instance();
    if (!TerrainParam(trigger, EventParam_Sound, name) || name.empty() || sounds == nullptr) return;
    double p = 0.0;
    // Without a usable number the sound plays every time and no random number is drawn.
    if (ReadNumberParam(trigger, EventParam_SoundPercent, p)) {
        const double r = AnimRandom::GetUnitInclusive();
        // The value is a share from 0 to 1: at 0.25 a draw of 0.1 plays and a draw of 0.6 does
        // not. Above 1 it warns and plays; below 0 it warns and plays only on a draw of exactly 0.
        if (p < 0.0) {
            ReportEventWarning(trigger, "percent must be above Zero!");
            if (r != 0.0) return;
        } else if (p > 1.0) {
            ReportEventWarning(trigger, "percent must be below One!");
        } else if (p < 1.0 && r > p) {
            return;
        }
    }
    const se::SoundPatchRef patch = sounds->GetSoundPatch(name.c_str());
    m_channel = sounds->Play3D(patch, TerrainSoundPosition(m_self.GetTranslation()), nullptr);
    if (!m_channel.IsValid() || callbacks == nullptr) return;
    // Other sounds end by themselves, so they get no control and do not keep the object alive.
    if ((patch && patch->IsLoopingForever()) || TerrainHas(trigger, EventParam_SoundOrphan)) {
        const se::ChannelHandle channel = m_channel;
        callbacks->Add([channel](int32_t code) {
            // Polling is answered with true as well, so an object with such a sound stays until it
            // is removed.
            if (code != CallbackList::Code_Stop) return true;
            // The manager is fetched again at the time of the stop, since it may be gone before
            // the control is.
            if (se::SoundManagerInterface* s = se::SoundManagerInterface::Instance()) s->StopChannel(channel, 0.0f);
            return false;
        });
    }
}
