/*
 * Keeps an event's text parameters as dictionary-key pairs in one sorted array and answers
 * look-ups by binary search behind a 64-bit filter word. A read by name goes from text to key,
 * through FindParam, to the text pointer stored in the pair. Whatever changes the array must also
 * keep the filter covering every name in it and drop the readings that receivers have cached with
 * the event. Two fixed string tables back the index-based functions at the end, one of which turns
 * all parameter names into keys on its first call.
 */
#include "Cross/RenderAnim/EventData.h"

#include <algorithm>
#include <array>

namespace {

// The order must match EventParamIndex, whose values are used as subscripts:
// EventParam_RandomMarker0 is 19, so "random_marker_4" has to stand at 23. An extra string does
// not compile, but a missing one silently leaves a null pointer in the last place.
constexpr const char* kEventParamNames[EventParam_Count] = {
    "footfall_fx",
    "footfall_fx_other",
    "footfall_fx_transform",
    "footfall_fx_motion_align",
    "footfall_fx_motion_orphan",
    "fx",
    "fx_length",
    "fx_other",
    "fx_other_marker",
    "fx_scale",
    "fx_transform",
    "fx_orphan",
    "fx_motion_orphan",
    "fx_target_group_name",
    "fx_weather",
    "marker",
    "marker_variance_x",
    "marker_variance_y",
    "marker_variance_z",
    "random_marker_0",
    "random_marker_1",
    "random_marker_2",
    "random_marker_3",
    "random_marker_4",
    "random_marker_5",
    "random_marker_6",
    "random_marker_7",
    "random_marker_8",
    "random_marker_9",
    "sound",
    "sound_orphan",
    "sound_motion_cutoff",
    "sound_percent",
    "decal",
    "decal_use_target",
    "decal_texel_size",
    "decal_texel_size_delta",
    "decal_rotation",
    "decal_random_rotation",
    "decal_lifetime",
    "decal_fade_in",
    "decal_fade_out",
    "decal_offset",
    "decal_offset_random",
    "decal_scale_in",
    "decal_scale_out",
    "decal_start_delay",
    "cam_shake_duration",
    "cam_shake_target",
    "cam_shake_intensity",
    "cam_shake_radius",
    "cam_shake_falloff",
    "attach_our_marker",
    "attach_to_target_marker",
    "attach_keep_vertical_orientation",
    "attach_target_face_our_center",
    "attach_smooth",
    "detach_from_target",
    "detach_marker_transform",
    "detach_velocity",
    "entity_sink_into_ground",
    "entity_fade_out",
    "entity_fade_in",
    "physics_recoil",
    "physics_impact",
    "detail_level",
    "spawn_outside_camera_view",
    "spawn_radius",
};

// Tied to EventValueIndex in the same way: "yes" is the fourteenth string and answers to
// EventValue_Yes, 13.
constexpr const char* kEventValueNames[EventValue_Count] = {
    "entity",
    "target",
    "between",
    "radius",
    "distance",
    "self",
    "self_to_other",
    "other_marker",
    "other_to_self",
    "intersect_self",
    "intersect_self_away",
    "intersect_other",
    "intersect_other_away",
    "yes",
    "no",
    "%terraintype%",
    "0.0",
    "1.0",
    "parent",
    "marker",
    "persistent",
    "current_position",
    "random_set",
};

// Lookups never add to the shared dictionary: a name it does not hold
// cannot be the key of a stored pair.
Dictionary::Key LookUpKey(const char* name)
{
    return SharedNameDictionary().FindKey(name);
}

// Points valueText at the dictionary's own text, not at the caller's buffer, so the value passed
// in may be a temporary. It falls back to "" and is therefore never null.
void SetValue(ra::EventParam& param, const char* value)
{
    param.value = KeyFromName(value);
    const char* text = param.value == Dictionary::Key::INVALID ? nullptr : NameFromKey(param.value);
    param.valueText = text ? text : "";
}

// Takes the element first and the key second, as std::lower_bound calls it. The std::upper_bound
// in AddParam passes them the other way round and so needs its own lambda.
bool KeyBefore(const ra::EventParam& param, Dictionary::Key key)
{
    return param.name.value < key.value;
}

} // namespace

namespace ra {

EventData::EventData() = default;
EventData::~EventData() = default;

void EventData::SetName(const char* name)
{
    m_nameKey = KeyFromName(name);
    Inv::NamedResource::SetName(name);
}

// Gives m_params.size() when every key is smaller, so check the result before using it as an
// index.
size_t EventData::LowerBound(Dictionary::Key key) const
{
    return static_cast<size_t>(std::lower_bound(m_params.begin(), m_params.end(), key, KeyBefore) - m_params.begin());
}

// Starts from zero because two names can share one of the 64 bits: taking out one name must not
// clear a bit that another still needs.
void EventData::RecountKeyBits()
{
    m_keyBits = 0;
    for (const EventParam& param : m_params) m_keyBits |= KeyBit(param.name);
}

// Never replaces: with keys 3, 7, 7, 9 a new 7 goes in at index 3, behind its equals.
void EventData::AddParam(const char* name, const char* value)
{
    EventParam param{KeyFromName(name), Dictionary::Key::INVALID};
    SetValue(param, value);
    // Behind every pair whose key is not greater: equal keys keep their
    // order of insertion.
    const auto at = std::upper_bound(m_params.begin(), m_params.end(), param.name,
                                     [](Dictionary::Key key, const EventParam& p) { return key.value < p.name.value; });
    m_params.insert(at, param);
    m_keyBits |= KeyBit(param.name);
    DropDerived();
}

void EventData::SetParam(const char* name, const char* value)
{
    const int32_t index = FindParam(LookUpKey(name));
    if (index < 0) {
        AddParam(name, value);
        return;
    }
    // The name key is unchanged, so the pair's place and the filter word both stay valid.
    SetValue(m_params[static_cast<size_t>(index)], value);
    DropDerived();
}

// If the name occurs twice, the later pair moves up and becomes the one that look-ups find.
void EventData::RemoveParam(const char* name)
{
    const int32_t index = FindParam(LookUpKey(name));
    if (index < 0) return;
    m_params.erase(m_params.begin() + index);
    RecountKeyBits();
    DropDerived();
}

const char* EventData::GetParamValue(const char* name) const
{
    const int32_t index = FindParam(LookUpKey(name));
    if (index < 0) return nullptr;
    const EventParam& param = m_params[static_cast<size_t>(index)];
    return param.value == Dictionary::Key::INVALID ? nullptr : param.valueText;
}

// A clear filter bit proves the name absent; a set one may belong to another name, so the key
// found by the search is still compared.
int32_t EventData::FindParam(Dictionary::Key key) const
{
    // A name missing from the dictionary comes as INVALID; so does a
    // pair added without a name, which a lookup by name must not find.
    if (key == Dictionary::Key::INVALID || (m_keyBits & KeyBit(key)) == 0) return -1;
    const size_t index = LowerBound(key);
    if (index == m_params.size() || m_params[index].name != key) return -1;
    return static_cast<int32_t>(index);
}

const char* EventData::GetParamName(int32_t index) const
{
    return NameFromKey(GetParam(index).name);
}

const char* EventData::GetParamValueText(int32_t index) const
{
    return GetParam(index).valueText;
}

void EventData::Assign(const EventData& other)
{
    if (this == &other) return;
    SetName(other.GetName());
    CopyParams(other);
}

// Cached readings are not copied, since each event owns its own.
void EventData::CopyParams(const EventData& other)
{
    if (this == &other) return;
    m_params = other.m_params;
    m_keyBits = other.m_keyBits;
    DropDerived();
}

} // namespace ra

const EventDataTypeInfo& EventDataTypeInfo::Instance()
{
    static const EventDataTypeInfo type;
    return type;
}

const char* EventDataTypeInfo::GetTypeName() const
{
    return "EventData";
}

EventDataTypeInfo::~EventDataTypeInfo() = default;

const char* EventParamName(int32_t n)
{
    return kEventParamNames[n];
}

Dictionary::Key EventParamKey(int32_t n)
{
    // Filled all at once on the first call (a thread-safe static).
    static const std::array<Dictionary::Key, EventParam_Count> keys = [] {
        // KeyFromName, unlike LookUpKey, gives a name its key even if no event has used it yet.
        std::array<Dictionary::Key, EventParam_Count> all{};
        for (int32_t i = 0; i < EventParam_Count; ++i) all[static_cast<size_t>(i)] = KeyFromName(kEventParamNames[i]);
        return all;
    }();
    return keys[static_cast<size_t>(n)];
}

const char* EventValueName(int32_t n)
{
    return kEventValueNames[n];
}
