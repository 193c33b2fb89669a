#pragma once
// Key lists inside the anim chunks, shared by the current and the legacy
// "ANIM" readers and writers: an i32 key count, then the keys as raw
// little-endian floats ({time, x, y, z} positions, {time, x, y, z, w}
// rotations, {time, value} scalars). A count is checked against the keys a
// list may hold and the bytes left in the chunk before anything is
// allocated for it; a missing list is written as a count of 0.
#include "Cross/RenderAnim/Anim.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/Chunky.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace animkeys {

static_assert(sizeof(PositionKey) == 4 * sizeof(float), "position keys move as blocks of floats");
static_assert(sizeof(RotationKey) == 5 * sizeof(float), "rotation keys move as blocks of floats");
static_assert(sizeof(ScalarKey) == 2 * sizeof(float), "scalar keys move as blocks of floats");

// An anim's declared frame count, clamped into 0..kMaxAnimFrames; a count
// that had to move is reported on the warning channel "ANIM". The keys say
// how the anim moves, the count only how finely it was authored, so the
// anim still loads.
inline int32_t ClampDeclaredFrameCount(int64_t declared, const Anim& anim)
{
    const int32_t frames = ClampAnimFrameCount(declared);
    if (frames != declared)
        dbWarningf(DB_CODE("ANIM"), "Anim '%s' declares %lld frames, %d kept", anim.GetName() ? anim.GetName() : "",
                   static_cast<long long>(declared), frames);
    return frames;
}

// Throws unless 0 <= count <= kMaxAnimKeys and the keys fit in the chunk.
inline int32_t CheckKeyCount(const ByteStreamAdapter& in, int32_t count, uint64_t keyBytes)
{
    if (count < 0 || count > kMaxAnimKeys) Chunky::ThrowBadData("ANIM: bad key count " + std::to_string(count));
    Chunky::CheckFitsInChunk(in, static_cast<uint64_t>(count), keyBytes, "ANIM: keys past the end of the chunk");
    return count;
}

template <class Key>
void ReadKeyBlock(ByteStreamAdapter& in, Key* keys, int32_t count)
{
    in.ReadArray(reinterpret_cast<float*>(keys), static_cast<size_t>(count) * (sizeof(Key) / sizeof(float)));
}

template <class Key>
void WriteKeyBlock(ByteStreamAdapter& out, const Key* keys, int32_t count)
{
    out.Write(count);
    if (count > 0)
        out.WriteArray(reinterpret_cast<const float*>(keys),
                       static_cast<size_t>(count) * (sizeof(Key) / sizeof(float)));
}

// `count` keys (checked) into a plain array; none for a count of 0.
template <class Array>
AnimStaticPtr<Array> ReadArrayKeys(ByteStreamAdapter& in, int32_t count)
{
    using Key = typename Array::value_type;
    CheckKeyCount(in, count, sizeof(Key));
    if (count == 0) return nullptr;
    auto keys = AnimStaticNew<Array>(static_cast<size_t>(count));
    ReadKeyBlock(in, keys->data(), count);
    return keys;
}

// The same into a small list (camera and control channels).
template <class Small>
AnimStaticPtr<Small> ReadSmallKeyList(ByteStreamAdapter& in, int32_t count, uint64_t keyBytes)
{
    CheckKeyCount(in, count, keyBytes);
    if (count == 0) return nullptr;
    auto keys = AnimStaticNew<Small>();
    keys->Resize(count);
    ReadKeyBlock(in, &(*keys)[0], count);
    return keys;
}

template <class List>
void WriteListKeys(ByteStreamAdapter& out, const List* keys)
{
    if (!keys) {
        out.Write(int32_t{0});
        return;
    }
    WriteKeyBlock(out, keys->data(), static_cast<int32_t>(keys->size()));
}

template <class Key>
void WriteSmallKeys(ByteStreamAdapter& out, const SmallKeyArray<Key>* keys)
{
    if (!keys) {
        out.Write(int32_t{0});
        return;
    }
    WriteKeyBlock(out, keys->GetData(), keys->GetCount());
}

} // namespace animkeys
