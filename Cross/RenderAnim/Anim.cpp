/*
 * Stores an animation's key lists per bone, camera and control channel and samples them at a time
 * in seconds. The setters take ownership of a list after checking its length; the samplers scale
 * seconds by the reciprocal duration, so key times run on a scale where 1 is one full pass, and
 * hand the list to one shared search. That search starts at a cursor the caller keeps between
 * calls, which makes steady playback cheap. The end of the code shares finished animations by name
 * through the warehouse and sizes the cursor arrays to an animation's channels.
 */
#include "Cross/RenderAnim/Anim.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Util/Dictionary.h"

#include <cmath>
#include <utility>

namespace {

Math::Vector3f KeyValue(const PositionKey& k)
{
    return {k.x, k.y, k.z};
}

Math::Quatf KeyValue(const RotationKey& k)
{
    return {k.x, k.y, k.z, k.w};
}

float KeyValue(const ScalarKey& k)
{
    return k.value;
}

Math::Vector3f Interpolate(const PositionKey& a, const PositionKey& b, float g)
{
    return {a.x + (b.x - a.x) * g, a.y + (b.y - a.y) * g, a.z + (b.z - a.z) * g};
}

// Rotations turn along the arc between the keys, while positions and scalars are blended linearly.
Math::Quatf Interpolate(const RotationKey& a, const RotationKey& b, float g)
{
    Math::Quatf out;
    return Math::Quatf::Slerp(out, KeyValue(a), KeyValue(b), g);
}

float Interpolate(const ScalarKey& a, const ScalarKey& b, float g)
{
    return a.value + (b.value - a.value) * g;
}

// x rounded to the nearest integer, ties to even, for x >= 0: adding 2^23
// leaves no fraction bits, so the float addition itself rounds (a library
// call that saves the floating-point environment would cost more than the
// rest of a sample). Values from 2^23 up are integers already.
float RoundHalfEven(float x)
{
    // From 2^23 on, neighbouring floats are 1 apart: 2.8 + 8388608 is stored as 8388611, and the
    // subtraction leaves 3. A build that lets the compiler reorder float arithmetic could cancel
    // the two constants and return x unrounded.
    constexpr float kNoFraction = 8388608.0f;
    return x < kNoFraction ? (x + kNoFraction) - kNoFraction : x;
}

// One search serves the three key kinds; the overloads of KeyValue and Interpolate supply the
// result type and the blend. Keys are expected in rising time order. A time outside every segment
// tried, before the first key as well as after the last, gives the last key's value.
template <class Key>
auto SampleKeys(const Key* keys, int32_t n, float t, bool wrap, int16_t& cursor) -> decltype(KeyValue(*keys))
{
    if (n <= 1) {
        // No keys at all (the setters never store such a list) samples as a
        // default key: no offset, no turn, 0.
        cursor = 0;
        return n == 1 ? KeyValue(keys[0]) : KeyValue(Key());
    }
    int32_t c = cursor;
    if (c < 0 || c >= n) c = 0; // a cursor kept for another list
    const float s = keys[c].time;
    if (t < 0.0f) t = 0.0f;
    if (wrap) {
        // Exactly 1 is not wrapped, so the end of the pass can still be sampled.
        if (t > 1.0f) {
            // Rounded half-way up past the integer part: t minus its integer
            // part, except just below an integer where t goes slightly
            // negative (and then finds no segment).
            const float k = RoundHalfEven(t + 0.50001f) - 1.0f;
            // For t = 2.3 the sum 2.80001 rounds to 3, k is 2 and t becomes 0.3. For t = 1.999995
            // k is also 2 and t ends slightly below 0, which with a first key at 0 yields the last
            // key, the right pose for the end of a pass.
            t = t - k;
        }
        // After a wrap the time lies before the cursor's key, so the search restarts at the first
        // key. Without wrap there is no such rewind: a caller that moves back in time has to reset
        // its cursor, or the search runs on to the last key.
        if (s > t) c = 0;
    }
    for (; c < n - 1; ++c) {
        const Key& a = keys[c];
        const Key& b = keys[c + 1];
        // Both ends count as inside, so a time equal to a shared key is found in the earlier
        // segment, where g comes out as 1 and the key's exact value is returned.
        if (!(a.time <= t && t <= b.time)) continue;
        cursor = static_cast<int16_t>(c);
        const float span = b.time - a.time;
        // Two keys at one time: the earlier key's value, never 0 / 0.
        if (!(span > 0.0f)) return KeyValue(a);
        // With keys at 0.25 and 0.75 and t = 0.5, the span is 0.5 and g is 0.5.
        const float g = (t - a.time) / span;
        if (g <= 0.0f) return KeyValue(a);
        if (g >= 1.0f) return KeyValue(b);
        return Interpolate(a, b, g);
    }
    // Parking the cursor on the last key makes the next call skip the loop and return that key at
    // once, until a wrap sends the search back to the start.
    cursor = static_cast<int16_t>(n - 1);
    return KeyValue(keys[n - 1]);
}

// The lists a setter accepts: 1 to kMaxAnimKeys keys.
bool AcceptKeyCount(size_t count)
{
    if (count >= 1 && count <= static_cast<size_t>(kMaxAnimKeys)) return true;
    dbTracef("RENDER ANIM -- refused a key list of %zu keys (1 to %d allowed)", count, kMaxAnimKeys);
    return false;
}

size_t KeyCount(const PositionKeyArray& keys)
{
    return keys.size();
}

size_t KeyCount(const RotationKeyArray& keys)
{
    return keys.size();
}

template <class Key>
size_t KeyCount(const SmallKeyArray<Key>& keys)
{
    return static_cast<size_t>(keys.GetCount());
}

// Replaces the channel's list (freeing the old one) unless the new one is
// refused, which frees the new one.
template <class Ptr>
bool TakeList(Ptr& slot, Ptr keys)
{
    // A null list passes and empties the channel. An empty list is refused, and the slot then
    // keeps what it had.
    if (keys && !AcceptKeyCount(KeyCount(*keys))) return false;
    slot = std::move(keys);
    return true;
}

} // namespace

namespace KeyList {

Math::Vector3f Sample(const PositionKey* keys, int32_t count, float t, bool wrap, int16_t& cursor)
{
    return SampleKeys(keys, count, t, wrap, cursor);
}

Math::Quatf Sample(const RotationKey* keys, int32_t count, float t, bool wrap, int16_t& cursor)
{
    return SampleKeys(keys, count, t, wrap, cursor);
}

float Sample(const ScalarKey* keys, int32_t count, float t, bool wrap, int16_t& cursor)
{
    return SampleKeys(keys, count, t, wrap, cursor);
}

} // namespace KeyList

Anim::~Anim()
{
    Clear();
}

void Anim::SetName(const char* name)
{
    // The key and the string are set together, so look-ups by either agree.
    m_nameKey = KeyFromName(name).value;
    Inv::NamedResource::SetName(name);
}

void Anim::SetDuration(float seconds)
{
    // The duration is stored as given, even when the reciprocal below falls back to 0.
    m_duration = seconds;
    // A pass without length (or a broken one) holds its start rather than
    // turning every time into infinity or NaN.
    m_reciprocalDuration = seconds > 0.0f && std::isfinite(seconds) ? 1.0f / seconds : 0.0f;
}

void Anim::ResizeBoneChannels(int32_t n)
{
    // Channels below n keep their keys, added ones start without any, and a negative n counts as
    // 0.
    m_bones.resize(n > 0 ? static_cast<size_t>(n) : 0);
}

void Anim::ResizeCameraChannels(int32_t n)
{
    m_cameras.resize(n > 0 ? static_cast<size_t>(n) : 0);
}

void Anim::ResizeControlChannels(int32_t n)
{
    m_controls.resize(n > 0 ? static_cast<size_t>(n) : 0);
}

// Position and rotation lists are counted separately: a bone with 10 position and 4 rotation keys
// adds 14.
int64_t Anim::CountKeys() const
{
    int64_t keys = 0;
    for (const BoneChannel& bone : m_bones) {
        if (bone.positionKeys) keys += static_cast<int64_t>(bone.positionKeys->size());
        if (bone.rotationKeys) keys += static_cast<int64_t>(bone.rotationKeys->size());
    }
    for (const CameraChannel& camera : m_cameras) {
        if (camera.positionKeys) keys += camera.positionKeys->GetCount();
        if (camera.rotationKeys) keys += camera.rotationKeys->GetCount();
    }
    for (const ControlChannel& control : m_controls)
        if (control.keys) keys += control.keys->GetCount();
    return keys;
}

// The index is not checked here, nor in the other setters; the channels must have been resized
// first.
bool Anim::SetBonePositionKeys(int32_t i, AnimStaticPtr<PositionKeyArray> keys)
{
    return TakeList(m_bones[Idx(i)].positionKeys, std::move(keys));
}

bool Anim::SetBoneRotationKeys(int32_t i, AnimStaticPtr<RotationKeyArray> keys)
{
    return TakeList(m_bones[Idx(i)].rotationKeys, std::move(keys));
}

bool Anim::SetCameraPositionKeys(int32_t i, AnimStaticPtr<SmallPositionKeys> keys)
{
    return TakeList(m_cameras[Idx(i)].positionKeys, std::move(keys));
}

bool Anim::SetCameraRotationKeys(int32_t i, AnimStaticPtr<SmallRotationKeys> keys)
{
    return TakeList(m_cameras[Idx(i)].rotationKeys, std::move(keys));
}

const SmallPositionKeys* Anim::GetCameraPositionKeys(int32_t i) const
{
    if (i < 0 || i >= GetCameraChannelCount()) return nullptr;
    return m_cameras[Idx(i)].positionKeys.get();
}

bool Anim::SetControlChannel(int32_t i, const ControlDesc& desc, AnimStaticPtr<SmallScalarKeys> keys)
{
    ControlChannel& channel = m_controls[Idx(i)];
    channel.desc = desc;
    channel.desc.reserved = 0;
    if (TakeList(channel.keys, std::move(keys))) return true;
    // The description has already been replaced, so the old keys are dropped too rather than being
    // paired with it. The bone and camera setters keep their old list on a refusal.
    channel.keys.reset();
    return false;
}

int32_t Anim::FindBoneChannel(uint32_t nameKey) const
{
    // When channels share a key the first one wins, as in the two searches that follow.
    for (size_t i = 0; i < m_bones.size(); ++i)
        if (m_bones[i].nameKey == nameKey) return static_cast<int32_t>(i);
    return -1;
}

int32_t Anim::FindCameraChannel(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_cameras.size(); ++i)
        if (m_cameras[i].nameKey == nameKey) return static_cast<int32_t>(i);
    return -1;
}

int32_t Anim::FindControlChannel(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i].nameKey == nameKey) return static_cast<int32_t>(i);
    return -1;
}

// Writes just the parts that have keys: a bone with rotation keys alone leaves the caller's
// position as it was, so both outputs should hold a usable pose beforehand. False means nothing
// was written, cursors included.
bool Anim::SampleBone(int32_t i, float seconds, bool wrap, Math::Vector3f& position, Math::Quatf& rotation,
                      int32_t& cursors) const
{
    if (i < 0 || i >= GetBoneChannelCount()) return false;
    const BoneChannel& channel = m_bones[Idx(i)];
    if (!channel.positionKeys && !channel.rotationKeys) return false;
    // 1.5 seconds into a 2-second animation gives t = 0.75.
    const float t = seconds * m_reciprocalDuration;
    int16_t positionCursor = PositionCursor(cursors);
    int16_t rotationCursor = RotationCursor(cursors);
    if (const PositionKeyArray* keys = channel.positionKeys.get())
        position = KeyList::Sample(keys->data(), static_cast<int32_t>(keys->size()), t, wrap, positionCursor);
    if (const RotationKeyArray* keys = channel.rotationKeys.get())
        rotation = KeyList::Sample(keys->data(), static_cast<int32_t>(keys->size()), t, wrap, rotationCursor);
    // The two lists may have different key times, so each advances its own cursor, and the pair is
    // packed back into the caller's single value.
    cursors = MakeCursorPair(positionCursor, rotationCursor);
    return true;
}

void Anim::SampleCamera(int32_t i, float seconds, bool wrap, Math::Vector3f& position, Math::Quatf& rotation,
                        int32_t& cursors) const
{
    // Unlike SampleBone this reports nothing: for a bad index or a channel without keys the
    // outputs simply keep their values.
    if (i < 0 || i >= GetCameraChannelCount()) return;
    const CameraChannel& channel = m_cameras[Idx(i)];
    const float t = seconds * m_reciprocalDuration;
    int16_t positionCursor = PositionCursor(cursors);
    int16_t rotationCursor = RotationCursor(cursors);
    if (const SmallPositionKeys* keys = channel.positionKeys.get())
        position = KeyList::Sample(keys->GetData(), keys->GetCount(), t, wrap, positionCursor);
    if (const SmallRotationKeys* keys = channel.rotationKeys.get())
        rotation = KeyList::Sample(keys->GetData(), keys->GetCount(), t, wrap, rotationCursor);
    cursors = MakeCursorPair(positionCursor, rotationCursor);
}

float Anim::SampleControl(int32_t i, float seconds, bool wrap, int16_t& cursor) const
{
    if (i < 0 || i >= GetControlChannelCount()) return 0.0f;
    const SmallScalarKeys* keys = m_controls[Idx(i)].keys.get();
    // A channel without keys reads as 0, and its cursor is left alone.
    if (!keys) return 0.0f;
    return KeyList::Sample(keys->GetData(), keys->GetCount(), seconds * m_reciprocalDuration, wrap, cursor);
}

void Anim::Clear()
{
    // Dropping the channels frees the key lists they own; name and duration stay.
    m_bones.clear();
    m_cameras.clear();
    m_controls.clear();
}

const AnimTypeInfo& AnimTypeInfo::Instance()
{
    static const AnimTypeInfo s_type;
    return s_type;
}

const char* AnimTypeInfo::GetTypeName() const
{
    return "Anim";
}

void AnimTypeInfo::TranslateName(char* dst, const char* src) const
{
    InvUtil::TranslateResourceName(dst, src, true, false);
}

AnimTypeInfo::~AnimTypeInfo() = default;

// Makes holder refer to the warehouse's resource of this name. If one is there already it is used,
// and the anim passed in is destroyed on return. On failure the result is null and holder keeps
// its old resource.
Inv::Resource* AddAnimToWarehouse(Inv::Resource*& holder, std::unique_ptr<Anim> anim)
{
    if (!anim || !*anim->GetName() || !Inv::Warehouse::IsSetup()) {
        dbTracef("RENDER ANIM -- cannot add the anim '%s' to the warehouse", anim ? anim->GetName() : "");
        return nullptr;
    }
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    const AnimTypeInfo& type = AnimTypeInfo::Instance();
    Inv::Resource* resource = warehouse.FindNamedResource(anim->GetName(), type);
    if (!resource) {
        resource = warehouse.AddResource(std::move(anim), type);
        if (!resource) return nullptr; // refused and traced by the warehouse
    }
    // The new reference is taken before the old one is released: when holder already points at
    // this resource, the reverse order could let its last reference go.
    resource->AddRef();
    if (holder) holder->Release();
    holder = resource;
    return resource;
}

void AnimCursorSet::Reset(const Anim& anim)
{
    // Zero starts the searches at the first key. Cursors are matched to channels by index, so the
    // set has to be reset when the animation or its channel counts change.
    bones.assign(static_cast<size_t>(anim.GetBoneChannelCount()), 0);
    cameras.assign(static_cast<size_t>(anim.GetCameraChannelCount()), 0);
    controls.assign(static_cast<size_t>(anim.GetControlChannelCount()), 0);
}
