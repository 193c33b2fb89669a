/*
 * Converts a skeleton between its chunk folder and a BoneList. ReadSkeleton checks the bone count,
 * makes the list at full size, lets ReadBone fill one entry per chunk and computes the bind
 * transforms last, when all parents are known. The writing side mirrors this but knows only the
 * newest bone layout, so an old file that is read and written again comes out in that form.
 */
#include "Cross/RenderAnim/LegacySkeletonChunks.h"

#include "Cross/RenderAnim/ChunkNames.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "math/Matrix43f.h"
#include "math/Quatf.h"

#include <string>

namespace {

constexpr uint32_t kLegacySkelId = Chunky::MakeID("SKEL");
constexpr uint32_t kLegacySkelInfoId = Chunky::MakeID("INFO");
constexpr uint32_t kLegacyBoneId = Chunky::MakeID("BONE");
constexpr uint32_t kLegacySkelVersion = 3;
constexpr uint32_t kLegacyBoneVersion = 5;
// The smallest "BONE" a file can hold: a v5 header without a name and its
// 32 bytes of parent, position and orientation.
constexpr uint64_t kLegacyBoneMinBytes = Chunky::kHeaderFixedSize + 32;

void SkipLegacyBoneWords(ByteStreamAdapter& in, int count)
{
    for (int i = 0; i < count; ++i) in.ReadUInt32();
}

// Three separate statements fix the order x, y, z; as arguments of one call the reads could be
// evaluated in another order.
Math::Vector3f ReadLegacyBoneVector(ByteStreamAdapter& in)
{
    Math::Vector3f v;
    v.x = in.ReadFloat();
    v.y = in.ReadFloat();
    v.z = in.ReadFloat();
    return v;
}

} // namespace

void ReadBone(Chunky& chunky, BoneList& skeleton, int32_t index)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kLegacyBoneId, kLegacyBoneVersion);
    const uint32_t version = header.GetVersion();
    ByteStreamAdapter& in = chunky.GetAdapter();
    // The name lives in the chunk header, not in the data, so the key is taken from there.
    skeleton.SetNameKey(index, ChunkHeaderKey(header).value);
    const int32_t parent = in.ReadInt32();
    // A parent outside the list would be a wild index in every walk.
    if (parent != -1 && !skeleton.SetParent(index, parent))
        Chunky::ThrowBadData("bone " + std::to_string(index) + " has a bad parent " + std::to_string(parent));
    if (version >= 5) {
        skeleton.SetPosition(index, ReadLegacyBoneVector(in));
        Math::Quatf q;
        q.x = in.ReadFloat();
        q.y = in.ReadFloat();
        q.z = in.ReadFloat();
        q.w = in.ReadFloat();
        skeleton.SetOrientation(index, q);
    } else {
        // Version 1 has four words before the matrix, versions 2 to 4 have one. A version 2 bone
        // therefore takes 4 + 4 + 48 + 24 + 4 = 84 bytes, a version 4 bone 4 + 4 + 48 = 56.
        SkipLegacyBoneWords(in, version == 1 ? 4 : 1);
        Math::Matrix43f rest;
        // Rows 0 to 2 are the basis, row 3 the translation that GetTranslation returns below.
        for (int r = 0; r < 4; ++r) rest.SetRow(r, ReadLegacyBoneVector(in));
        Math::Quatf q;
        Math::Quatf::FromMatrix43(q, rest);
        skeleton.SetOrientation(index, q);
        skeleton.SetPosition(index, rest.GetTranslation());
        if (version <= 3) SkipLegacyBoneWords(in, 6);
        if (version <= 2) SkipLegacyBoneWords(in, 1);
    }
    chunky.PopChunk();
}

void WriteBone(Chunky& chunky, const BoneList& skeleton, int32_t index)
{
    chunky.WriteDataChunk(kLegacyBoneId, kLegacyBoneVersion, ChunkKeyText(Dictionary::Key{skeleton.GetNameKey(index)}));
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(skeleton.GetParent(index));
    const Math::Vector3f& p = skeleton.GetPosition(index);
    const Math::Quatf& q = skeleton.GetOrientation(index);
    // This order must match the version 5 branch of ReadBone, with w last.
    const float values[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    for (float v : values) out.Write(v);
    chunky.PopChunk();
}

std::unique_ptr<BoneList> ReadSkeleton(Chunky& chunky)
{
    chunky.ReadFolderChunk(kLegacySkelId, kLegacySkelVersion);
    chunky.ReadDataChunk(kLegacySkelInfoId, 1);
    const int32_t count = chunky.GetAdapter().ReadInt32();
    chunky.PopChunk();
    // Tested before the cast below, which would turn -1 into an enormous unsigned count.
    if (count < 0) Chunky::ThrowBadData("bad bone count " + std::to_string(count));
    // Back in the folder: its remaining bytes bound the count before the
    // list is made.
    Chunky::CheckFitsInChunk(chunky.GetAdapter(), static_cast<uint64_t>(count), kLegacyBoneMinBytes,
                             "bone count past the skeleton");
    // The list has its full size before the first bone is read, so SetParent can accept a parent
    // whose own chunk comes later.
    auto bones = std::make_unique<BoneList>(count);
    for (int32_t b = 0; b < count; ++b) ReadBone(chunky, *bones, b);
    chunky.PopChunk();
    if (!bones->ComputeBindTransforms()) Chunky::ThrowBadData("the bones' parents loop");
    return bones;
}

void WriteSkeleton(Chunky& chunky, const BoneList& skeleton)
{
    chunky.WriteFolderChunk(kLegacySkelId, kLegacySkelVersion);
    chunky.WriteDataChunk(kLegacySkelInfoId, 1);
    chunky.GetAdapter().Write(skeleton.GetCount());
    chunky.PopChunk();
    // The loop runs to the same count that was written to "INFO", which the reader relies on to
    // know how many chunks follow.
    for (int32_t b = 0; b < skeleton.GetCount(); ++b) WriteBone(chunky, skeleton, b);
    chunky.PopChunk();
}
