#pragma once
// Anim: one named animation of a model as it lives in memory, a shared
// warehouse resource (type "Anim"). Three sets of keyframe channels:
//   - bone channels move the skeleton's bones (position and rotation keys);
//   - camera channels move the model's cameras;
//   - control channels drive one scalar each: kind 0 a parameter of a
//     texture channel of a material (channel 0..5; parameter 0..4 =
//     intensity, offset U, offset V, scale U, scale V), kind 2 the
//     visibility weight of a mesh slice (parameter 0); other kinds are kept
//     but drive nothing.
//
// Key times are fractions of one pass (0 = start, 1 = end), so sampling
// needs only the duration: Sample* multiply seconds by 1 / duration and run
// KeyList::Sample from the caller's cursor. A channel without keys of a
// sort has no list for it; a list always holds 1 to kMaxAnimKeys keys (the
// setters refuse anything else), because cursors are signed 16-bit key
// indices.
//
// Life: a model reader creates the anim, names, sizes and fills it, hands
// it to the warehouse with AddAnimToWarehouse, and from then on it is shared
// by reference count (anim-list entries hold it) and never changed. The
// warehouse destroys it with its last reference.
//
// Memory: the anim, its channel arrays, every key list and list object come
// from the "AnimStatic" pool and are owned by the anim; cursor sets
// (AnimCursorSet) and the cursor arrays too long to sit in their set come
// from "AnimDynamic". Channel indices given to the setters and getters
// must be in range (callers guarantee it); the samplers check theirs. Main
// thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Cross/RenderAnim/AnimMemory.h"
#include "Engine/Util/Inventory.h"
#include "math/Quatf.h"
#include "math/Vector3f.h"

// Cursors are signed 16-bit key indices: no list holds more keys.
constexpr int32_t kMaxAnimKeys = 32768;
// The most frames an anim may declare: as many as one key per frame in a
// key list can address. The model readers clamp a stored frame count into
// 0..kMaxAnimFrames (ClampAnimFrameCount), so a count from a file never
// drives more work than its keys could describe.
constexpr int32_t kMaxAnimFrames = kMaxAnimKeys;
constexpr int32_t ClampAnimFrameCount(int64_t frames)
{
    return frames < 0 ? 0 : frames > kMaxAnimFrames ? kMaxAnimFrames : static_cast<int32_t>(frames);
}

struct PositionKey {
    float time = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct RotationKey {
    float time = 0.0f;
    float x = 0.0f; // quaternion x, y, z, w
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

struct ScalarKey {
    float time = 0.0f;
    float value = 0.0f;
};

// A key list that keeps its first key inside the object, so a single-key
// list (most camera and control channels) needs no storage of its own.
// Separate storage (from "AnimStatic") is taken only for a second key. The
// object points into itself: it is neither copied nor moved.
template <class Key>
class SmallKeyArray {
public:
    SmallKeyArray() = default;
    ~SmallKeyArray() { Clear(); }
    SmallKeyArray(const SmallKeyArray&) = delete;
    SmallKeyArray& operator=(const SmallKeyArray&) = delete;

    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    bool IsInline() const { return m_data == &m_inner; }
    const Key* GetData() const { return m_data; }
    Key& operator[](int32_t i) { return m_data[i]; }
    const Key& operator[](int32_t i) const { return m_data[i]; }

    // Appends a key; false (nothing added) once the list holds kMaxAnimKeys.
    bool PushBack(const Key& key)
    {
        if (m_count >= kMaxAnimKeys) return false;
        if (m_count == m_capacity) Grow(m_capacity * 2 > kMaxAnimKeys ? kMaxAnimKeys : m_capacity * 2);
        m_data[m_count++] = key;
        return true;
    }
    // Exactly n keys, new ones default; false (unchanged) for n outside
    // 0..kMaxAnimKeys.
    bool Resize(int32_t n)
    {
        if (n < 0 || n > kMaxAnimKeys) return false;
        if (n > m_capacity) Grow(n);
        for (int32_t i = m_count; i < n; ++i) m_data[i] = Key();
        m_count = n;
        return true;
    }
    // Count 0; separate storage is freed and the inner room used again.
    void Clear()
    {
        if (!IsInline()) MemPoolFree(AnimStaticPool(), m_data);
        m_data = &m_inner;
        m_count = 0;
        m_capacity = 1;
    }

private:
    void Grow(int32_t capacity)
    {
        Key* data = static_cast<Key*>(MemPoolAlloc(AnimStaticPool(), sizeof(Key) * static_cast<size_t>(capacity)));
        for (int32_t i = 0; i < m_count; ++i) data[i] = m_data[i];
        if (!IsInline()) MemPoolFree(AnimStaticPool(), m_data);
        m_data = data;
        m_capacity = capacity;
    }

    Key* m_data = &m_inner;
    int32_t m_count = 0;
    int32_t m_capacity = 1;
    Key m_inner{};
};

// Bone key lists are plain growable arrays.
using PositionKeyArray = AnimStaticVector<PositionKey>;
using RotationKeyArray = AnimStaticVector<RotationKey>;
using SmallPositionKeys = SmallKeyArray<PositionKey>;
using SmallRotationKeys = SmallKeyArray<RotationKey>;
using SmallScalarKeys = SmallKeyArray<ScalarKey>;

// The sampler shared by the five key lists. keys[0..count) ascend in time
// (count >= 1); t is a normalised time; cursor is the caller's search
// position, kept between calls. Forward playback costs one or two
// comparisons. Without wrap a time past the end holds the last key and the
// cursor only moves forward; with wrap times above 1 fold back into 0..1
// (1.0 itself samples the last key) and a time before the cursor's key
// restarts the search at key 0. A time before the first key's finds no
// segment and gives the last key. A zero-length segment (two keys at one
// time) gives the earlier key. A cursor outside the list starts at 0; an
// empty list gives a default key's value.
namespace KeyList {
Math::Vector3f Sample(const PositionKey* keys, int32_t count, float t, bool wrap, int16_t& cursor);
Math::Quatf Sample(const RotationKey* keys, int32_t count, float t, bool wrap, int16_t& cursor);
float Sample(const ScalarKey* keys, int32_t count, float t, bool wrap, int16_t& cursor);
} // namespace KeyList

struct BoneChannel {
    uint32_t nameKey = 0; // Dictionary::Key::INVALID until named
    uint8_t active = 0;   // 0: contributes nothing to a pose
    AnimStaticPtr<PositionKeyArray> positionKeys;
    AnimStaticPtr<RotationKeyArray> rotationKeys;
};

struct CameraChannel {
    uint32_t nameKey = 0;
    AnimStaticPtr<SmallPositionKeys> positionKeys;
    AnimStaticPtr<SmallRotationKeys> rotationKeys;
};

struct ControlDesc {
    static constexpr int32_t kMaterialParameter = 0;
    static constexpr int32_t kSliceVisibility = 2;

    int32_t kind = 0;
    int32_t reserved = 0; // always 0
    int32_t textureChannel = 0;
    int32_t parameter = 0;
};

struct ControlChannel {
    uint32_t nameKey = 0; // the material's shader name or the slice's name
    ControlDesc desc;
    AnimStaticPtr<SmallScalarKeys> keys;
};

// Lives in "AnimStatic": the warehouse's delete through the base returns it
// there.
class Anim : public Inv::NamedResource, public AnimStaticObject {
public:
    Anim() = default;
    ~Anim() override;

    // Stores KeyFromName of the name, then names the base.
    void SetName(const char* name) override;
    uint32_t GetNameKey() const { return m_nameKey; }

    void SetFrameCount(int32_t frames) { m_frameCount = frames; }
    int32_t GetFrameCount() const { return m_frameCount; }
    // Stores the duration and 1 / seconds.
    void SetDuration(float seconds);
    float GetDuration() const { return m_duration; }
    float GetReciprocalDuration() const { return m_reciprocalDuration; }

    // Grow or shrink to n records (n <= 0 empties); new records are
    // unnamed, inactive, with a zero descriptor and no keys. Dropped
    // records free their keys.
    void ResizeBoneChannels(int32_t n);
    void ResizeCameraChannels(int32_t n);
    void ResizeControlChannels(int32_t n);
    int32_t GetBoneChannelCount() const { return static_cast<int32_t>(m_bones.size()); }
    int32_t GetCameraChannelCount() const { return static_cast<int32_t>(m_cameras.size()); }
    int32_t GetControlChannelCount() const { return static_cast<int32_t>(m_controls.size()); }
    // Every key of every list of every channel.
    int64_t CountKeys() const;

    // Key list setters take the list and free the channel's old one. Null
    // clears the list. An empty list or one above kMaxAnimKeys keys is
    // refused: false, the channel keeps what it had and the list is freed.
    void SetBoneChannelName(int32_t i, uint32_t nameKey) { m_bones[Idx(i)].nameKey = nameKey; }
    void SetBoneChannelActive(int32_t i, uint8_t active) { m_bones[Idx(i)].active = active; }
    bool SetBonePositionKeys(int32_t i, AnimStaticPtr<PositionKeyArray> keys);
    bool SetBoneRotationKeys(int32_t i, AnimStaticPtr<RotationKeyArray> keys);
    uint32_t GetBoneChannelName(int32_t i) const { return m_bones[Idx(i)].nameKey; }
    uint8_t GetBoneChannelActive(int32_t i) const { return m_bones[Idx(i)].active; }
    const PositionKeyArray* GetBonePositionKeys(int32_t i) const { return m_bones[Idx(i)].positionKeys.get(); }
    const RotationKeyArray* GetBoneRotationKeys(int32_t i) const { return m_bones[Idx(i)].rotationKeys.get(); }

    void SetCameraChannelName(int32_t i, uint32_t nameKey) { m_cameras[Idx(i)].nameKey = nameKey; }
    bool SetCameraPositionKeys(int32_t i, AnimStaticPtr<SmallPositionKeys> keys);
    bool SetCameraRotationKeys(int32_t i, AnimStaticPtr<SmallRotationKeys> keys);
    uint32_t GetCameraChannelName(int32_t i) const { return m_cameras[Idx(i)].nameKey; }
    // Null for an index past the end as well.
    const SmallPositionKeys* GetCameraPositionKeys(int32_t i) const;
    const SmallRotationKeys* GetCameraRotationKeys(int32_t i) const { return m_cameras[Idx(i)].rotationKeys.get(); }

    void SetControlChannelName(int32_t i, uint32_t nameKey) { m_controls[Idx(i)].nameKey = nameKey; }
    // Copies the descriptor (its reserved word becomes 0) and takes the
    // list; a refused list (see above) leaves the channel without keys.
    bool SetControlChannel(int32_t i, const ControlDesc& desc, AnimStaticPtr<SmallScalarKeys> keys);
    uint32_t GetControlChannelName(int32_t i) const { return m_controls[Idx(i)].nameKey; }
    const ControlDesc& GetControlDesc(int32_t i) const { return m_controls[Idx(i)].desc; }
    const SmallScalarKeys* GetControlKeys(int32_t i) const { return m_controls[Idx(i)].keys.get(); }

    // First channel (from index 0) with that name key; -1 when none.
    int32_t FindBoneChannel(uint32_t nameKey) const;
    int32_t FindCameraChannel(uint32_t nameKey) const;
    int32_t FindControlChannel(uint32_t nameKey) const;

    // Cursor pairs: the low 16 bits are the position-key cursor, the high
    // 16 bits the rotation-key cursor. An output whose keys are absent is
    // left as the caller filled it. SampleBone is true when the channel has
    // at least one list; a channel index out of range samples nothing.
    bool SampleBone(int32_t i, float seconds, bool wrap, Math::Vector3f& position, Math::Quatf& rotation,
                    int32_t& cursors) const;
    void SampleCamera(int32_t i, float seconds, bool wrap, Math::Vector3f& position, Math::Quatf& rotation,
                      int32_t& cursors) const;
    // 0 (adds nothing to a pose) for a channel without keys.
    float SampleControl(int32_t i, float seconds, bool wrap, int16_t& cursor) const;

    // Frees every key list and empties the three arrays.
    void Clear();

private:
    static size_t Idx(int32_t i) { return static_cast<size_t>(i); }

    uint32_t m_nameKey = 0;
    int32_t m_frameCount = 0;
    float m_duration = 0.0f;
    float m_reciprocalDuration = 1.0f;
    AnimStaticVector<BoneChannel> m_bones;
    AnimStaticVector<CameraChannel> m_cameras;
    AnimStaticVector<ControlChannel> m_controls;
};

// The halves of a cursor pair.
inline int16_t PositionCursor(int32_t pair)
{
    return static_cast<int16_t>(static_cast<uint32_t>(pair) & 0xFFFFu);
}
inline int16_t RotationCursor(int32_t pair)
{
    return static_cast<int16_t>(static_cast<uint32_t>(pair) >> 16);
}
inline int32_t MakeCursorPair(int16_t position, int16_t rotation)
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(rotation)) << 16) |
                                static_cast<uint16_t>(position));
}

// The warehouse type "Anim": names lower-cased (no path handling); never
// loaded by name (only the model readers make anims) and no substitute.
class AnimTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const AnimTypeInfo& Instance();

    const char* GetTypeName() const override;
    void TranslateName(char* dst, const char* src) const override;
    ~AnimTypeInfo() override;
};

// Registers the anim in the warehouse under AnimTypeInfo, references it and
// stores it in the holder, releasing what the holder held. The first anim
// registered under a name wins: when the name is held already, the held
// anim is referenced and this one dropped. Returns the holder's new value;
// null (holder unchanged) for a null or unnamed anim or no warehouse.
Inv::Resource* AddAnimToWarehouse(Inv::Resource*& holder, std::unique_ptr<Anim> anim);

// The cursors of one kind of channel, up to `Inline` of them held in
// place: a battle samples thousands of small skeletons a frame, and their
// cursors then come with the set's own line instead of from blocks of
// their own. More than that go to a block from "AnimDynamic".
template <typename T, size_t Inline>
class AnimCursorRun {
    static_assert(Inline * sizeof(T) >= sizeof(T*), "the place holds the block's address");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    AnimCursorRun() noexcept : m_inline{} {}
    // `count` cursors, each `value`.
    AnimCursorRun(size_t count, T value) : AnimCursorRun() { assign(count, value); }
    AnimCursorRun(const AnimCursorRun& other) : AnimCursorRun() { CopyFrom(other); }
    AnimCursorRun(AnimCursorRun&& other) noexcept : AnimCursorRun() { Take(other); }
    AnimCursorRun& operator=(const AnimCursorRun& other)
    {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    AnimCursorRun& operator=(AnimCursorRun&& other) noexcept
    {
        if (this != &other) {
            clear();
            Take(other);
        }
        return *this;
    }
    ~AnimCursorRun() { clear(); }

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    T* data() noexcept { return OnHeap() ? m_heap : m_inline; }
    const T* data() const noexcept { return OnHeap() ? m_heap : m_inline; }
    T& operator[](size_t i) noexcept { return data()[i]; }
    const T& operator[](size_t i) const noexcept { return data()[i]; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + m_size; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + m_size; }

    // `count` cursors, each `value`, in place of the old ones.
    void assign(size_t count, T value)
    {
        clear();
        if (count > Inline) {
            m_heap = Allocator().allocate(count);
            std::fill_n(m_heap, count, value);
        } else {
            for (size_t i = 0; i < count; ++i) m_inline[i] = value;
        }
        m_size = static_cast<uint32_t>(count);
    }
    void clear() noexcept
    {
        if (OnHeap()) Allocator().deallocate(m_heap, m_size);
        m_size = 0;
    }

    friend bool operator==(const AnimCursorRun& a, const AnimCursorRun& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    using Allocator = PoolAllocator<T, &AnimDynamicPool>;
    bool OnHeap() const noexcept { return m_size > Inline; }
    void CopyFrom(const AnimCursorRun& other)
    {
        clear();
        if (other.OnHeap()) {
            m_heap = Allocator().allocate(other.m_size);
            std::copy_n(other.m_heap, other.m_size, m_heap);
        } else {
            for (size_t i = 0; i < other.m_size; ++i) m_inline[i] = other.m_inline[i];
        }
        m_size = other.m_size;
    }
    // Expects this run empty; leaves `other` empty.
    void Take(AnimCursorRun& other) noexcept
    {
        if (other.OnHeap()) {
            m_heap = other.m_heap;
        } else {
            for (size_t i = 0; i < other.m_size; ++i) m_inline[i] = other.m_inline[i];
        }
        m_size = other.m_size;
        other.m_size = 0;
    }

    union {
        T m_inline[Inline];
        T* m_heap;
    };
    uint32_t m_size = 0;
};

// A bone channel's cursor pairs: a small skeleton's fit in place.
using AnimBoneCursors = AnimCursorRun<int32_t, 4>;

// The sampling cursors of one anim in one play state: one pair per bone
// channel and per camera channel, one cursor per control channel. A set
// fills a cache line of its own (its table comes from an
// AlignedPoolAllocator), so a small skeleton's sampling reads one line.
struct alignas(64) AnimCursorSet {
    AnimBoneCursors bones;
    AnimCursorRun<int32_t, 2> cameras;
    AnimCursorRun<int16_t, 4> controls;

    // Sized to the anim's channel counts, every cursor 0.
    void Reset(const Anim& anim);
};
static_assert(sizeof(AnimCursorSet) == 64, "a set of a small skeleton's anim fills one cache line");
