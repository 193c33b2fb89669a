#pragma once
// Animation events: named bags of text parameters ("fx" = an effect name,
// "sound" = a sound name, "cam_shake_intensity" = a number...) that motions
// fire at chosen moments. The receivers (event sinks, EventSink.h) read the
// parameters they understand.
//
// ra::EventData keeps its parameters as (name key, value key) pairs of the
// shared name dictionary, sorted by name key ascending as unsigned 32-bit
// values; pairs with equal keys keep their order of insertion. Values are
// keys too, so identical texts share one key; a pair added without a value
// text holds the invalid key and reads as the empty text.
//
// The event object and its parameter array come from the "AnimStatic" pool.
// Events are shared through the warehouse under EventDataTypeInfo: the
// event file readers and the render models register them; nothing loads
// one by name.
//
// The fixed vocabulary: 68 parameter names (EventParamName / EventParamKey,
// indices EventParam_*) and 23 value words (EventValueName, EventValue_*).
// Parameters 14, 65, 66 and 67 are read by the trigger of every event
// (EventSink.h); the others by the sinks. Value word 15, "%terraintype%",
// is replaced by the sink's variable terraintype when it is read.
//
// Main thread only (the key cache of EventParamKey is filled once, safely).
#include "Cross/RenderAnim/AnimMemory.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ra {

// What a receiver made of an event's parameters, kept with the event so
// that an event fired over and over is read once. The event drops it
// whenever its parameters change; a receiver keeps nothing there that
// depends on more than the parameters' texts.
class EventDerived {
public:
    virtual ~EventDerived() = default;
};

// One slot for each receiver that keeps its reading with the event.
enum EventDerivedSlot : int32_t { EventDerived_Decal = 0, kEventDerivedSlots };

struct EventParam {
    Dictionary::Key name = Dictionary::Key::INVALID;  // key of the parameter name
    Dictionary::Key value = Dictionary::Key::INVALID; // key of the value text; INVALID = none given
    // The value's text, kept beside its key ("" for none): events read their
    // parameters many times a frame, and the shared dictionary's texts stay
    // put for the program's life, so a read need not look the key up.
    const char* valueText = "";
};

// The object lives in the "AnimStatic" pool (AnimStaticObject), also when
// the warehouse deletes it through its base.
class EventData final : public Inv::NamedResource, public AnimStaticObject {
public:
    // No name (the invalid key) and no parameters.
    EventData();
    ~EventData() override;

    // Stores KeyFromName of the name (INVALID for null), then the base name.
    void SetName(const char* name) override;
    Dictionary::Key GetNameKey() const { return m_nameKey; }

    // Inserts the pair behind every pair with a key not greater than its own.
    void AddParam(const char* name, const char* value);
    // Replaces the value of the first pair of the name; adds the pair when
    // there is none.
    void SetParam(const char* name, const char* value);
    // Removes the first pair of the name, if any.
    void RemoveParam(const char* name);
    // The value text of the first pair of the name; null when there is none
    // or it was added without a value.
    const char* GetParamValue(const char* name) const;
    // Index of the first pair with the key; -1 when there is none.
    int32_t FindParam(Dictionary::Key key) const;

    int32_t GetParamCount() const { return static_cast<int32_t>(m_params.size()); }
    // Index in [0, GetParamCount()).
    const EventParam& GetParam(int32_t index) const { return m_params[static_cast<size_t>(index)]; }
    const char* GetParamName(int32_t index) const;
    // "" for a pair without a value.
    const char* GetParamValueText(int32_t index) const;

    // The other's name (through SetName) and a copy of its parameters.
    void Assign(const EventData& other);
    // The other's parameters only.
    void CopyParams(const EventData& other);

    // The receiver's reading kept in the slot (null: none yet, or the
    // parameters changed since). Kept through const events: it adds
    // nothing to what the event says.
    const EventDerived* GetDerived(EventDerivedSlot slot) const { return m_derived[slot].get(); }
    const EventDerived* SetDerived(EventDerivedSlot slot, std::unique_ptr<EventDerived> derived) const
    {
        m_derived[slot] = std::move(derived);
        return m_derived[slot].get();
    }

private:
    void DropDerived() const
    {
        for (auto& derived : m_derived) derived.reset();
    }

    // Lower bound of the key in the sorted pairs.
    size_t LowerBound(Dictionary::Key key) const;
    // One bit of a word for each name key: most look-ups ask for a name the
    // event lacks, and the word answers those without a search.
    static uint64_t KeyBit(Dictionary::Key key) { return uint64_t{1} << ((key.value * 0x9E3779B1u) >> 26); }
    void RecountKeyBits();

    Dictionary::Key m_nameKey = Dictionary::Key::INVALID;
    AnimStaticVector<EventParam> m_params;
    uint64_t m_keyBits = 0; // KeyBit of every pair's name, or more
    mutable std::unique_ptr<EventDerived> m_derived[kEventDerivedSlots];
};

} // namespace ra

// The warehouse type "EventData": names in the warehouse's usual form
// (InvUtil::TranslateResourceName, both flags), no substitute for a missing
// event, never loaded by name, destroyed through the event's deleting
// destructor.
class EventDataTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const EventDataTypeInfo& Instance();
    const char* GetTypeName() const override;
    ~EventDataTypeInfo() override;
};

// The parameter names, in table order.
enum EventParamIndex : int32_t {
    EventParam_FootfallFx = 0,
    EventParam_FootfallFxOther,
    EventParam_FootfallFxTransform,
    EventParam_FootfallFxMotionAlign,
    EventParam_FootfallFxMotionOrphan,
    EventParam_Fx, // 5
    EventParam_FxLength,
    EventParam_FxOther,
    EventParam_FxOtherMarker,
    EventParam_FxScale,
    EventParam_FxTransform, // 10
    EventParam_FxOrphan,
    EventParam_FxMotionOrphan,
    EventParam_FxTargetGroupName,
    EventParam_FxWeather,
    EventParam_Marker, // 15
    EventParam_MarkerVarianceX,
    EventParam_MarkerVarianceY,
    EventParam_MarkerVarianceZ,
    EventParam_RandomMarker0, // 19 .. 28: random_marker_0 .. random_marker_9
    EventParam_RandomMarker9 = EventParam_RandomMarker0 + 9,
    EventParam_Sound, // 29
    EventParam_SoundOrphan,
    EventParam_SoundMotionCutoff,
    EventParam_SoundPercent,
    EventParam_Decal,
    EventParam_DecalUseTarget, // 34
    EventParam_DecalTexelSize,
    EventParam_DecalTexelSizeDelta,
    EventParam_DecalRotation,
    EventParam_DecalRandomRotation,
    EventParam_DecalLifetime,
    EventParam_DecalFadeIn, // 40
    EventParam_DecalFadeOut,
    EventParam_DecalOffset,
    EventParam_DecalOffsetRandom,
    EventParam_DecalScaleIn,
    EventParam_DecalScaleOut,
    EventParam_DecalStartDelay,
    EventParam_CamShakeDuration, // 47
    EventParam_CamShakeTarget,
    EventParam_CamShakeIntensity,
    EventParam_CamShakeRadius, // 50
    EventParam_CamShakeFalloff,
    EventParam_AttachOurMarker,
    EventParam_AttachToTargetMarker,
    EventParam_AttachKeepVerticalOrientation,
    EventParam_AttachTargetFaceOurCenter,
    EventParam_AttachSmooth,
    EventParam_DetachFromTarget,
    EventParam_DetachMarkerTransform,
    EventParam_DetachVelocity,
    EventParam_EntitySinkIntoGround, // 60
    EventParam_EntityFadeOut,
    EventParam_EntityFadeIn,
    EventParam_PhysicsRecoil,
    EventParam_PhysicsImpact,
    EventParam_DetailLevel, // 65
    EventParam_SpawnOutsideCameraView,
    EventParam_SpawnRadius,
    EventParam_Count // 68
};

// The value words, in table order.
enum EventValueIndex : int32_t {
    EventValue_Entity = 0,
    EventValue_Target,
    EventValue_Between,
    EventValue_Radius,
    EventValue_Distance,
    EventValue_Self, // 5
    EventValue_SelfToOther,
    EventValue_OtherMarker,
    EventValue_OtherToSelf,
    EventValue_IntersectSelf,
    EventValue_IntersectSelfAway, // 10
    EventValue_IntersectOther,
    EventValue_IntersectOtherAway,
    EventValue_Yes,
    EventValue_No,
    EventValue_TerrainType, // 15: "%terraintype%"
    EventValue_Zero,        // "0.0"
    EventValue_One,         // "1.0"
    EventValue_Parent,
    EventValue_Marker,
    EventValue_Persistent, // 20
    EventValue_CurrentPosition,
    EventValue_RandomSet,
    EventValue_Count // 23
};

// Name n of the table; n in [0, EventParam_Count) (not checked).
const char* EventParamName(int32_t n);
// The dictionary key of name n. The first call computes all 68 keys at once;
// later calls reuse them.
Dictionary::Key EventParamKey(int32_t n);
// Value word n; n in [0, EventValue_Count) (not checked).
const char* EventValueName(int32_t n);
