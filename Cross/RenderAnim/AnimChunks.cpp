/*
 * Converts anim-list entries to and from their chunked stream form. ReadAnimFolder walks the
 * children of an "ANIM" folder and builds an entry either from keyframes stored there, which
 * ReadAnimData registers in the warehouse, or from an anim borrowed from another model through
 * ReadAnimXRef. The write functions mirror the readers field by field, so the order of reads and
 * writes is the format and both sides must change together. Names are stored as text and held in
 * memory as dictionary keys. Each function that opens a chunk must pop it on every normal return,
 * or the caller continues at the wrong nesting level.
 */
#include "Cross/RenderAnim/AnimChunks.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimKeyChunks.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/ChunkNames.h"
#include "Cross/RenderAnim/LegacyAnimChunks.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <cstdint>
#include <string>
#include <utility>

namespace {

constexpr uint32_t kAnimFolderId = Chunky::MakeID("ANIM");
// Each version constant is both the version written and the one handed to the chunk reader.
// Raising one changes what is written, so the reader then needs a branch for the older layout, as
// ReadAnimData has for its cameras.
constexpr uint32_t kAnimFolderVersion = 3;
constexpr uint32_t kAnimDataId = Chunky::MakeID("DATA");
constexpr uint32_t kAnimDataVersion = 2;
constexpr uint32_t kAnimXRefId = Chunky::MakeID("XREF");
constexpr uint32_t kAnimXRefVersion = 1;
constexpr uint32_t kAnimBoundsId = Chunky::MakeID("ANBV");
constexpr uint32_t kAnimBoundsVersion = 1;
constexpr uint32_t kAnimWarning = DB_CODE("ANIM");

// The least bytes of one stored channel: an empty name and its counts.
constexpr uint64_t kMinBoneChannelBytes = 4 + 4 + 4 + 1;
// Name length, kind, texture channel, parameter and key count at four bytes each: 20 bytes for a
// channel with an empty name and no keys.
constexpr uint64_t kMinControlChannelBytes = 4 + 4 + 4 + 4 + 4;
constexpr uint64_t kMinCameraChannelBytes = 4 + 4 + 4;

const char* AnimChannelText(uint32_t key)
{
    return ChunkKeyText(Dictionary::Key(key));
}

uint32_t ReadAnimChannelKey(ByteStreamAdapter& in)
{
    return ReadChunkNameKey(in).value;
}

// Reads a count and proves it plausible before anything is sized by it. The sign test must come
// first, because -1 cast to uint64_t would become a huge value. For example, 1000 bone channels
// need at least 1000 x 13 = 13000 bytes left in the chunk.
int32_t ReadChannelCount(ByteStreamAdapter& in, uint64_t minBytes)
{
    const int32_t count = in.ReadInt32();
    if (count < 0) Chunky::ThrowBadData("ANIM: bad channel count " + std::to_string(count));
    Chunky::CheckFitsInChunk(in, static_cast<uint64_t>(count), minBytes, "ANIM: channels past the end of the chunk");
    return count;
}

template <class Array>
AnimStaticPtr<Array> ReadBoneKeys(ByteStreamAdapter& in)
{
    return animkeys::ReadArrayKeys<Array>(in, in.ReadInt32());
}

// keyBytes is the stored size of one key. Callers pass the struct's sizeof, which matches the
// stream because the keys consist only of 32-bit floats: 8 bytes for a scalar key, 16 for a
// position, 20 for a rotation.
template <class Small>
AnimStaticPtr<Small> ReadSmallKeys(ByteStreamAdapter& in, uint64_t keyBytes)
{
    return animkeys::ReadSmallKeyList<Small>(in, in.ReadInt32(), keyBytes);
}

using animkeys::WriteListKeys;
using animkeys::WriteSmallKeys;

// The setters' results are ignored on purpose of layout: a null or empty list leaves a freshly
// made channel without keys, and reading goes on with the next field either way.
void ReadBoneChannel(ByteStreamAdapter& in, Anim& anim, int32_t i)
{
    anim.SetBoneChannelName(i, ReadAnimChannelKey(in));
    anim.SetBonePositionKeys(i, ReadBoneKeys<PositionKeyArray>(in));
    anim.SetBoneRotationKeys(i, ReadBoneKeys<RotationKeyArray>(in));
    anim.SetBoneChannelActive(i, in.ReadUInt8());
}

void WriteBoneChannel(ByteStreamAdapter& out, const Anim& anim, int32_t i)
{
    out.WriteString(AnimChannelText(anim.GetBoneChannelName(i)));
    WriteListKeys(out, anim.GetBonePositionKeys(i));
    WriteListKeys(out, anim.GetBoneRotationKeys(i));
    out.Write(anim.GetBoneChannelActive(i));
}

void ReadControlChannel(ByteStreamAdapter& in, Anim& anim, int32_t i)
{
    anim.SetControlChannelName(i, ReadAnimChannelKey(in));
    // The descriptor's reserved word is not in the stream; it stays 0 here and WriteControlChannel
    // leaves it out as well.
    ControlDesc desc;
    desc.kind = in.ReadInt32();
    desc.textureChannel = in.ReadInt32();
    desc.parameter = in.ReadInt32();
    anim.SetControlChannel(i, desc, ReadSmallKeys<SmallScalarKeys>(in, sizeof(ScalarKey)));
}

void WriteControlChannel(ByteStreamAdapter& out, const Anim& anim, int32_t i)
{
    out.WriteString(AnimChannelText(anim.GetControlChannelName(i)));
    const ControlDesc& desc = anim.GetControlDesc(i);
    out.Write(desc.kind);
    out.Write(desc.textureChannel);
    out.Write(desc.parameter);
    WriteSmallKeys(out, anim.GetControlKeys(i));
}

void ReadCameraChannel(ByteStreamAdapter& in, Anim& anim, int32_t i)
{
    anim.SetCameraChannelName(i, ReadAnimChannelKey(in));
    anim.SetCameraPositionKeys(i, ReadSmallKeys<SmallPositionKeys>(in, sizeof(PositionKey)));
    anim.SetCameraRotationKeys(i, ReadSmallKeys<SmallRotationKeys>(in, sizeof(RotationKey)));
}

void WriteCameraChannel(ByteStreamAdapter& out, const Anim& anim, int32_t i)
{
    out.WriteString(AnimChannelText(anim.GetCameraChannelName(i)));
    WriteSmallKeys(out, anim.GetCameraPositionKeys(i));
    WriteSmallKeys(out, anim.GetCameraRotationKeys(i));
}

// The cast is checked, so a resource holding some other type gives null, just as a null holder or
// one without data does.
const Anim* AnimOf(const Inv::Resource* holder)
{
    return holder && holder->GetData() ? dynamic_cast<const Anim*>(holder->GetData()) : nullptr;
}

// Bone and camera counts come from the model that will own the entry, even when the anim was made
// for another model; only the control count comes from the anim itself.
std::unique_ptr<AnimListEntry> NewEntry(const RenderModel& model, const Anim& anim)
{
    return std::make_unique<AnimListEntry>(model.GetBoneCount(), model.GetCameraCount(), anim.GetControlChannelCount());
}

} // namespace

bool FindNamedAnim(Inv::Resource*& holder, const char* name)
{
    if (!name || !Inv::Warehouse::IsSetup()) return false;
    Inv::Resource* held = Inv::Warehouse::Instance().FindNamedResource(name, AnimTypeInfo::Instance());
    if (!held || !AnimOf(held)) return false;
    // The new reference is taken before the old one is dropped: if the holder already holds this
    // same resource, releasing first could destroy it.
    held->AddRef();
    if (holder) holder->Release();
    holder = held;
    return true;
}

bool ReadAnimData(Chunky& chunky, const RenderModel& model, Inv::Resource*& holder)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kAnimDataId, kAnimDataVersion);
    const std::string name = ChunkHeaderName(header);
    // The lookup precedes all reading, so on a hit the stored bone count is not compared with this
    // model's either. If two models both store "walk", the second gets the first one's anim.
    if (FindNamedAnim(holder, name.c_str())) {
        chunky.PopChunk(); // shared by name: the first model's keys stand
        return true;
    }
    ByteStreamAdapter& in = chunky.GetAdapter();
    const int32_t boneCount = model.GetBoneCount();
    auto anim = std::make_unique<Anim>();
    anim->SetName(name.c_str());
    // Sized by the skeleton, not by the stored count. With 30 bones and 28 stored channels,
    // channels 28 and 29 stay unnamed, inactive and without keys.
    anim->ResizeBoneChannels(boneCount);
    anim->SetFrameCount(animkeys::ClampDeclaredFrameCount(in.ReadInt32(), *anim));
    anim->SetDuration(in.ReadFloat());

    const int32_t bones = ReadChannelCount(in, kMinBoneChannelBytes);
    if (bones > boneCount) {
        // The channels are the skeleton's: more would not fit the anim.
        dbWarningf(kAnimWarning, "'%s': Anim '%s' has %d bone channels for %d bones!", model.GetName(), name.c_str(),
                   bones, boneCount);
        chunky.PopChunk();
        return false;
    }
    for (int32_t i = 0; i < bones; ++i) ReadBoneChannel(in, *anim, i);

    const int32_t controls = ReadChannelCount(in, kMinControlChannelBytes);
    if (controls != 0) anim->ResizeControlChannels(controls);
    for (int32_t i = 0; i < controls; ++i) ReadControlChannel(in, *anim, i);

    // Version 1 data ends after the control channels, so reading a camera count there would run
    // past the chunk.
    if (header.GetVersion() > 1) {
        const int32_t cameras = ReadChannelCount(in, kMinCameraChannelBytes);
        if (cameras != 0) anim->ResizeCameraChannels(cameras);
        for (int32_t i = 0; i < cameras; ++i) ReadCameraChannel(in, *anim, i);
    }
    chunky.PopChunk();

    // The reference gained by registering moves into the holder without another AddRef. The
    // holder's old resource is released only after success, which keeps it unchanged on failure.
    Inv::Resource* registered = nullptr;
    if (!AddAnimToWarehouse(registered, std::move(anim))) return false;
    if (holder) holder->Release();
    holder = registered;
    return true;
}

void WriteAnimData(Chunky& chunky, const AnimListEntry& entry)
{
    const Anim* anim = entry.GetAnim();
    chunky.WriteDataChunk(kAnimDataId, kAnimDataVersion, anim ? anim->GetName() : nullptr);
    ByteStreamAdapter& out = chunky.GetAdapter();
    // An entry without an anim still yields a well-formed chunk: zero frames, zero duration and
    // three zero channel counts.
    const Anim empty;
    const Anim& a = anim ? *anim : empty;
    out.Write(a.GetFrameCount());
    out.Write(a.GetDuration());
    out.Write(a.GetBoneChannelCount());
    for (int32_t i = 0; i < a.GetBoneChannelCount(); ++i) WriteBoneChannel(out, a, i);
    out.Write(a.GetControlChannelCount());
    for (int32_t i = 0; i < a.GetControlChannelCount(); ++i) WriteControlChannel(out, a, i);
    out.Write(a.GetCameraChannelCount());
    for (int32_t i = 0; i < a.GetCameraChannelCount(); ++i) WriteCameraChannel(out, a, i);
    chunky.PopChunk();
}

// Both names are copied out and the chunk is popped before any lookup, so the later returns need
// no chunk handling. The duplicate test comes before the load, so a name already in the model's
// own list costs no model load.
std::unique_ptr<AnimListEntry> ReadAnimXRef(Chunky& chunky, const RenderModel& model)
{
    chunky.ReadDataChunk(kAnimXRefId, kAnimXRefVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    char source[kChunkNameSize];
    char name[kChunkNameSize];
    in.ReadString(source, sizeof(source));
    in.ReadString(name, sizeof(name));
    chunky.PopChunk();

    const uint32_t key = KeyFromName(name).value;
    const AnimList* own = model.GetAnimList();
    if (own && own->FindByName(key) >= 0) {
        dbWarningf(kAnimWarning, "'%s': XRef'ed Anim '%s' is already present locally, resave the motion tree!",
                   model.GetName(), name);
        return nullptr;
    }

    // The source model is registered outside the frame of the model being
    // read; the anim entry keeps the anim, not the model.
    Inv::Resource* sourceModel = LoadReferencedModel(source);
    // Drops the source model's reference on every way out, exceptions included. The list and anim
    // pointers below reach into that model, so they must not be used after this function; the
    // entry takes hold of the anim before the guard runs.
    struct ReleaseSourceModel {
        Inv::Resource* model;
        ~ReleaseSourceModel()
        {
            if (model) model->Release();
        }
    } releaseSource{sourceModel};

    const RenderModel* from =
        sourceModel && sourceModel->GetData() ? dynamic_cast<const RenderModel*>(sourceModel->GetData()) : nullptr;
    const AnimList* list = from ? from->GetAnimList() : nullptr;
    const int32_t index = list ? list->FindByName(key) : -1;
    const Anim* anim = index >= 0 ? list->GetEntry(index).GetAnim() : nullptr;
    if (!anim) {
        dbWarningf(kAnimWarning, "'%s': XRef'ed Anim '%s' in model '%s' is missing!", model.GetName(), name, source);
        return nullptr;
    }
    auto entry = NewEntry(model, *anim);
    // WriteAnimFolder picks "XREF" or "DATA" by the source name, so recording it here is what
    // keeps the entry a cross-reference when it is written again.
    if (source[0] != '\0') entry->SetSourceName(source);
    entry->SetAnim(list->GetEntry(index).GetAnimHolder());
    return entry;
}

void WriteAnimXRef(Chunky& chunky, const AnimListEntry& entry)
{
    chunky.WriteDataChunk(kAnimXRefId, kAnimXRefVersion, nullptr);
    ByteStreamAdapter& out = chunky.GetAdapter();
    const Anim* anim = entry.GetAnim();
    out.WriteString(entry.GetSourceName());
    out.WriteString(anim ? anim->GetName() : "");
    chunky.PopChunk();
}

void ReadAnimBounds(Chunky& chunky, AnimListEntry& entry)
{
    chunky.ReadDataChunk(kAnimBoundsId, kAnimBoundsVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    Math::Vector3f min;
    Math::Vector3f max;
    min.x = in.ReadFloat();
    min.y = in.ReadFloat();
    min.z = in.ReadFloat();
    max.x = in.ReadFloat();
    max.y = in.ReadFloat();
    max.z = in.ReadFloat();
    chunky.PopChunk();
    entry.SetBounds(min, max);
}

void WriteAnimBounds(Chunky& chunky, const AnimListEntry& entry)
{
    const Anim* anim = entry.GetAnim();
    chunky.WriteDataChunk(kAnimBoundsId, kAnimBoundsVersion, anim ? anim->GetName() : nullptr);
    ByteStreamAdapter& out = chunky.GetAdapter();
    // Minimum first, then maximum, x to z: six floats, 24 bytes, in the order ReadAnimBounds takes
    // them.
    for (const Math::Vector3f* v : {&entry.GetBoundsMin(), &entry.GetBoundsMax()}) {
        out.Write(v->x);
        out.Write(v->y);
        out.Write(v->z);
    }
    chunky.PopChunk();
}

std::unique_ptr<AnimListEntry> ReadAnimFolder(Chunky& chunky, const RenderModel& model)
{
    chunky.ReadFolderChunk(kAnimFolderId, kAnimFolderVersion);
    std::unique_ptr<AnimListEntry> result;
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) {
        if (child.GetType() != Chunky::Type_Data) continue;
        if (child.GetID() == kAnimDataId) {
            Inv::Resource* holder = nullptr;
            // ReadAnimData has already popped its own chunk on refusal, so the pop here closes the
            // folder. Any entry built from an earlier child is discarded too.
            if (!ReadAnimData(chunky, model, holder)) {
                chunky.PopChunk();
                return nullptr;
            }
            result = NewEntry(model, *AnimOf(holder));
            result->SetAnim(holder);
            // The entry now keeps its own reference, so the one ReadAnimData handed over is given
            // back; without this the anim would outlive its last user.
            holder->Release();
        } else if (child.GetID() == kAnimXRefId) {
            result = ReadAnimXRef(chunky, model);
            if (!result) {
                chunky.PopChunk();
                return nullptr;
            }
        } else if (child.GetID() == kAnimBoundsId && result) {
            ReadAnimBounds(chunky, *result);
        }
    }
    chunky.PopChunk();
    // Still null when the folder held neither keyframes nor a cross-reference, so callers must
    // test the result even when nothing failed.
    return result;
}

void WriteAnimFolder(Chunky& chunky, const RenderModel& /*model*/, const AnimListEntry& entry)
{
    const Anim* anim = entry.GetAnim();
    chunky.WriteFolderChunk(kAnimFolderId, kAnimFolderVersion, anim ? anim->GetName() : nullptr);
    // A source name means the keys belong to another model, so only the reference is written and
    // never the keys.
    if (entry.GetSourceName())
        WriteAnimXRef(chunky, entry);
    else
        WriteAnimData(chunky, entry);
    if (entry.HasBounds()) WriteAnimBounds(chunky, entry);
    chunky.PopChunk();
}

void WriteCrossReferencedAnims(Chunky& chunky, const RenderModel& model)
{
    const AnimList* list = model.GetAnimList();
    if (!list) return;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        const AnimListEntry& entry = list->GetEntry(i);
        if (entry.GetSourceName()) WriteAnimFolder(chunky, model, entry);
    }
}
