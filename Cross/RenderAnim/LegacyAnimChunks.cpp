/*
 * Reads and writes the older chunk form of a model's animations, one ANIM folder per animation
 * list entry. The folder holds either a DATA folder with the keys themselves or an XREF chunk
 * naming another model and the animation to borrow from it, optionally followed by bounds. Reading
 * parses the keys into an Anim, hands it to the warehouse and wraps the resulting holder in an
 * AnimListEntry; writing goes from the entry back to the same chunks. Channels are tied to the
 * model by name, so its skeleton, mesh group and cameras must be in place before its animations
 * are read. Each chunk function opens its own chunk and pops it before a normal return.
 */
#include "Cross/RenderAnim/LegacyAnimChunks.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimChunks.h"
#include "Cross/RenderAnim/AnimKeyChunks.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/ChunkNames.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <cmath>
#include <string>
#include <utility>

namespace {

// The writers stamp these versions. The readers branch on the version found in the chunk header,
// so a changed layout needs a new number here and a branch that still reads the old one.
constexpr uint32_t kLegacyAnimId = Chunky::MakeID("ANIM");
constexpr uint32_t kLegacyAnimVersion = 2;
constexpr uint32_t kLegacyAnimXrefId = Chunky::MakeID("XREF");
constexpr uint32_t kLegacyAnimXrefVersion = 3;
constexpr uint32_t kLegacyAnimDataId = Chunky::MakeID("DATA");
constexpr uint32_t kLegacyAnimDataVersion = 3;
constexpr uint32_t kLegacyAnimInfoId = Chunky::MakeID("INFO");
constexpr uint32_t kLegacyAnimInfoVersion = 5;
constexpr uint32_t kLegacyBoneChannelId = Chunky::MakeID("BANM");
constexpr uint32_t kLegacyBoneChannelVersion = 2;
constexpr uint32_t kLegacyControlChannelId = Chunky::MakeID("CANM");
constexpr uint32_t kLegacyControlChannelVersion = 2;
constexpr uint32_t kLegacyCameraChannelId = Chunky::MakeID("CMRA");
constexpr uint32_t kLegacyCameraChannelVersion = 1;
constexpr uint32_t kLegacyAnimBoundsId = Chunky::MakeID("ANBV");
constexpr uint32_t kLegacyAnimWarning = DB_CODE("ANIM");

// Reads and discards 32-bit words of the old layouts, so that the fields after them are read from
// the right place.
void SkipLegacyAnimWords(ByteStreamAdapter& in, int count)
{
    for (int i = 0; i < count; ++i) in.ReadUInt32();
}

// A legacy key list: a count of 0 or less is no list.
template <class Array>
AnimStaticPtr<Array> ReadLegacyArrayKeys(ByteStreamAdapter& in)
{
    // The count is consumed here and handed on, so the key reader starts at the first key. A null
    // result means the channel has no list of this kind.
    const int32_t count = in.ReadInt32();
    return count <= 0 ? nullptr : animkeys::ReadArrayKeys<Array>(in, count);
}

template <class Small>
AnimStaticPtr<Small> ReadLegacySmallKeys(ByteStreamAdapter& in, uint64_t keyBytes)
{
    const int32_t count = in.ReadInt32();
    return count <= 0 ? nullptr : animkeys::ReadSmallKeyList<Small>(in, count, keyBytes);
}

// Channel names go into chunk headers as text; on reading, the header's name is turned back into a
// key.
const char* LegacyAnimKeyText(uint32_t key)
{
    return ChunkKeyText(Dictionary::Key(key));
}

// Null for a null holder, a holder without data or data that is not an Anim. No reference is
// taken.
const Anim* LegacyAnimOf(const Inv::Resource* holder)
{
    return holder && holder->GetData() ? dynamic_cast<const Anim*>(holder->GetData()) : nullptr;
}

// Bone and camera slots are sized from the model, control slots from the animation, because
// control channels are appended while it is read. The animation must therefore be complete before
// its entry is made. Callers release their own reference afterwards and rely on the entry keeping
// one.
std::unique_ptr<AnimListEntry> NewLegacyEntry(const RenderModel& model, Inv::Resource* holder)
{
    const Anim* anim = LegacyAnimOf(holder);
    auto entry = std::make_unique<AnimListEntry>(model.GetBoneCount(), model.GetCameraCount(),
                                                 anim ? anim->GetControlChannelCount() : 0);
    entry->SetAnim(holder);
    return entry;
}

} // namespace

AnimListGeneric::~AnimListGeneric() = default;

// Looks a model up with the warehouse's current frame popped, then pushes that frame back by its
// copied name. The result carries a reference which the caller must release; it is null without a
// path, without a warehouse or when no model is found.
Inv::Resource* LoadReferencedModel(const char* path)
{
    if (!path || !Inv::Warehouse::IsSetup()) return nullptr;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    const std::string frame = warehouse.GetFrame();
    if (!frame.empty()) warehouse.PopFrame();
    Inv::Resource* model = warehouse.GetResource(path, RenderModelTypeInfo::Instance());
    if (model) model->AddRef();
    if (!frame.empty()) warehouse.PushFrame(frame.c_str());
    return model;
}

// --- the single chunks --------------------------------------------------------

void ReadLegacyAnimInfo(Chunky& chunky, Anim& anim)
{
    // Version 5 stores the frame count and duration directly. Older versions store first frame,
    // last frame and rate, from which both are derived: 0..29 at 30 frames per second gives 30
    // frames and 1.0 second.
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kLegacyAnimInfoId, kLegacyAnimInfoVersion);
    const uint32_t version = header.GetVersion();
    ByteStreamAdapter& in = chunky.GetAdapter();
    if (version >= 5) {
        anim.SetFrameCount(animkeys::ClampDeclaredFrameCount(in.ReadInt32(), anim));
        anim.SetDuration(in.ReadFloat());
    } else {
        if (version == 1) SkipLegacyAnimWords(in, 1);
        // Held in 64 bits because last - first + 1 can exceed 32: the extremes of int32 give
        // 4294967296, which the range check then refuses. A last frame just below the first gives
        // 0 frames and passes. The negated rate test also catches NaN.
        const int64_t first = in.ReadInt32();
        const int64_t last = in.ReadInt32();
        const float rate = in.ReadFloat();
        const int64_t frames = last - first + 1;
        // A frame count outside 0..INT32_MAX or a rate that is no rate
        // would give a wrong or infinite duration.
        if (frames < 0 || frames > INT32_MAX || !(rate > 0.0f) || !std::isfinite(rate))
            Chunky::ThrowBadData("ANIM: bad frames " + std::to_string(first) + ".." + std::to_string(last) + " at " +
                                 std::to_string(rate));
        anim.SetFrameCount(animkeys::ClampDeclaredFrameCount(frames, anim));
        // The duration comes from the declared count, not from the value the clamp returned.
        anim.SetDuration(static_cast<float>(frames) / rate);
        // The discarded words add up by version: 13 after the rate in versions 1 and 2, 12 in
        // version 3 and none in version 4.
        if (version <= 3) SkipLegacyAnimWords(in, 6);
        if (version <= 2) SkipLegacyAnimWords(in, 1);
        if (version <= 3) SkipLegacyAnimWords(in, 6);
    }
    chunky.PopChunk();
}

// Writes the layout of the reader's version 5 branch: frame count, then duration.
void WriteLegacyAnimInfo(Chunky& chunky, const Anim& anim)
{
    chunky.WriteDataChunk(kLegacyAnimInfoId, kLegacyAnimInfoVersion);
    chunky.GetAdapter().Write(anim.GetFrameCount());
    chunky.GetAdapter().Write(anim.GetDuration());
    chunky.PopChunk();
}

// The chunk's name is the bone's name, and the bone's index in the skeleton is also the channel
// index. The animation's bone channels must already be sized, since a bone at or past their count
// is dropped like an unknown one. A second chunk for the same bone sets the same channel again.
void ReadLegacyBoneChannel(Chunky& chunky, const RenderModel& model, Anim& anim)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kLegacyBoneChannelId, kLegacyBoneChannelVersion);
    const Dictionary::Key key = ChunkHeaderKey(header);
    const BoneList* skeleton = model.GetSkeleton();
    const int32_t bone = skeleton ? skeleton->Find(key.value) : -1;
    if (bone < 0 || bone >= anim.GetBoneChannelCount()) {
        // No channel to fill: the chunk is dropped, the anim stays.
        dbWarningf(kLegacyAnimWarning, "Could not find bone '%s' in model '%s' for animation '%s'",
                   ChunkHeaderName(header).c_str(), model.GetName(), anim.GetName());
        chunky.PopChunk();
        return;
    }
    ByteStreamAdapter& in = chunky.GetAdapter();
    auto positions = ReadLegacyArrayKeys<PositionKeyArray>(in);
    auto rotations = ReadLegacyArrayKeys<RotationKeyArray>(in);
    // The active flag follows both key lists. Version 2 keeps it in a byte where anything but 0 is
    // active; version 1 keeps a signed 32-bit value that must be at least 1, so -1 there means
    // inactive.
    const bool active = header.GetVersion() >= 2 ? in.ReadUInt8() != 0 : in.ReadInt32() >= 1;
    anim.SetBoneChannelName(bone, key.value);
    anim.SetBonePositionKeys(bone, std::move(positions));
    anim.SetBoneRotationKeys(bone, std::move(rotations));
    anim.SetBoneChannelActive(bone, active ? 1 : 0);
    chunky.PopChunk();
}

void WriteLegacyBoneChannel(Chunky& chunky, const Anim& anim, int32_t channel)
{
    chunky.WriteDataChunk(kLegacyBoneChannelId, kLegacyBoneChannelVersion,
                          LegacyAnimKeyText(anim.GetBoneChannelName(channel)));
    ByteStreamAdapter& out = chunky.GetAdapter();
    animkeys::WriteListKeys(out, anim.GetBonePositionKeys(channel));
    animkeys::WriteListKeys(out, anim.GetBoneRotationKeys(channel));
    // The explicit uint8_t makes this a one-byte write, which is what the version 2 reader takes
    // back.
    out.Write(uint8_t{anim.GetBoneChannelActive(channel) != 0 ? uint8_t{1} : uint8_t{0}});
    chunky.PopChunk();
}

// Unlike bone channels, control channels are appended in file order. The name must match a
// material or a slice of the mesh group, depending on the kind; other kinds are accepted without a
// lookup.
void ReadLegacyControlChannel(Chunky& chunky, const RenderModel& model, Anim& anim)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kLegacyControlChannelId, kLegacyControlChannelVersion);
    const std::string name = ChunkHeaderName(header);
    const uint32_t key = KeyFromName(name.c_str()).value;
    ByteStreamAdapter& in = chunky.GetAdapter();
    ControlDesc desc;
    desc.kind = in.ReadInt32();
    desc.textureChannel = in.ReadInt32();
    desc.parameter = in.ReadInt32();
    const MeshGroup* group = model.GetMeshGroup();
    const char* missing = nullptr;
    // A model without a mesh group counts as not having the material or slice, so the channel is
    // dropped with a warning.
    if (desc.kind == ControlDesc::kMaterialParameter && !(group && group->FindMaterial(key) >= 0))
        missing = "Could not find shader '%s' in model '%s' for animation '%s'";
    else if (desc.kind == ControlDesc::kSliceVisibility && !(group && group->FindSlice(key) >= 0))
        missing = "Could not find mesh '%s' in model '%s' for animation '%s'";
    if (missing) {
        dbWarningf(kLegacyAnimWarning, missing, name.c_str(), model.GetName(), anim.GetName());
        chunky.PopChunk();
        return;
    }
    auto keys = ReadLegacySmallKeys<SmallScalarKeys>(in, sizeof(ScalarKey));
    // Without keys no channel is appended, so the animation's control count covers just those that
    // have some. In version 1 a key of parameter 0 stored as -0.25 becomes 0.75 here.
    if (keys) {
        // Version 1 stored material parameters as offsets from 1.
        if (header.GetVersion() == 1 && desc.parameter == 0)
            for (int32_t k = 0; k < keys->GetCount(); ++k) (*keys)[k].value += 1.0f;
        const int32_t index = anim.GetControlChannelCount();
        anim.ResizeControlChannels(index + 1);
        anim.SetControlChannelName(index, key);
        anim.SetControlChannel(index, desc, std::move(keys));
    }
    chunky.PopChunk();
}

// Writes the three descriptor fields in the order they are read, then the keys. Values go out
// unchanged, because the offset from 1 belongs to version 1 alone.
void WriteLegacyControlChannel(Chunky& chunky, const Anim& anim, int32_t channel)
{
    chunky.WriteDataChunk(kLegacyControlChannelId, kLegacyControlChannelVersion,
                          LegacyAnimKeyText(anim.GetControlChannelName(channel)));
    ByteStreamAdapter& out = chunky.GetAdapter();
    const ControlDesc& desc = anim.GetControlDesc(channel);
    out.Write(desc.kind);
    out.Write(desc.textureChannel);
    out.Write(desc.parameter);
    animkeys::WriteSmallKeys(out, anim.GetControlKeys(channel));
    chunky.PopChunk();
}

// Camera channels are appended too, but even when both key lists are empty. The index is the
// channel's place in the animation, not the camera's place in the model; the name links the two.
void ReadLegacyCameraChannel(Chunky& chunky, const RenderModel& model, Anim& anim)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kLegacyCameraChannelId, kLegacyCameraChannelVersion);
    const std::string name = ChunkHeaderName(header);
    const uint32_t key = KeyFromName(name.c_str()).value;
    if (model.FindCamera(key) < 0) {
        dbWarningf(kLegacyAnimWarning, "Could not find camera '%s' in model '%s' for animation '%s'", name.c_str(),
                   model.GetName(), anim.GetName());
        chunky.PopChunk();
        return;
    }
    ByteStreamAdapter& in = chunky.GetAdapter();
    auto positions = ReadLegacySmallKeys<SmallPositionKeys>(in, sizeof(PositionKey));
    auto rotations = ReadLegacySmallKeys<SmallRotationKeys>(in, sizeof(RotationKey));
    const int32_t index = anim.GetCameraChannelCount();
    anim.ResizeCameraChannels(index + 1);
    anim.SetCameraChannelName(index, key);
    anim.SetCameraPositionKeys(index, std::move(positions));
    anim.SetCameraRotationKeys(index, std::move(rotations));
    chunky.PopChunk();
}

// Positions go before rotations, as the reader expects them.
void WriteLegacyCameraChannel(Chunky& chunky, const Anim& anim, int32_t channel)
{
    chunky.WriteDataChunk(kLegacyCameraChannelId, kLegacyCameraChannelVersion,
                          LegacyAnimKeyText(anim.GetCameraChannelName(channel)));
    ByteStreamAdapter& out = chunky.GetAdapter();
    animkeys::WriteSmallKeys(out, anim.GetCameraPositionKeys(channel));
    animkeys::WriteSmallKeys(out, anim.GetCameraRotationKeys(channel));
    chunky.PopChunk();
}

// Resolves a borrowed animation to an entry that shares the other model's holder. If the model or
// the animation cannot be found, an empty placeholder of that name takes its place. Null means
// that this model already has an animation of that name, or that the warehouse refused the
// placeholder.
std::unique_ptr<AnimListEntry> ReadLegacyAnimXref(Chunky& chunky, const RenderModel& model)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kLegacyAnimXrefId, kLegacyAnimXrefVersion);
    ByteStreamAdapter& in = chunky.GetAdapter();
    char stored[kChunkNameSize];
    char name[kChunkNameSize];
    in.ReadString(stored, sizeof(stored));
    in.ReadString(name, sizeof(name));
    // Popped as soon as both strings are read, so the early returns below leave no chunk open.
    chunky.PopChunk();

    std::string source = stored;
    // Version 1 paths are cut down to folder and file name. An empty source skips this and the
    // name check, and ends up as a missing animation below.
    if (header.GetVersion() == 1 && !source.empty()) {
        char folder[kChunkNameSize];
        char file[kChunkNameSize];
        FilePath::SplitPath(stored, nullptr, folder, file, nullptr);
        source = std::string(folder) + file;
    }
    // The name is looked up under the data roots only.
    if (!source.empty() && !IsModelFileReference(source.c_str()))
        Chunky::ThrowBadData("ANIM: bad source model name '" + source + "'");

    const uint32_t key = KeyFromName(name).value;
    const AnimList* own = model.GetAnimList();
    if (own && own->FindByName(key) >= 0) {
        dbWarningf(kLegacyAnimWarning, "'%s': XRef'ed Anim '%s' is already present locally, resave the motion tree!",
                   model.GetName(), name);
        return nullptr;
    }

    Inv::Resource* sourceModel = source.empty() ? nullptr : LoadReferencedModel(source.c_str());
    const RenderModel* from =
        sourceModel && sourceModel->GetData() ? dynamic_cast<const RenderModel*>(sourceModel->GetData()) : nullptr;
    const AnimList* list = from ? from->GetAnimList() : nullptr;
    const int32_t index = list ? list->FindByName(key) : -1;
    Inv::Resource* holder = nullptr;
    if (index >= 0 && LegacyAnimOf(list->GetEntry(index).GetAnimHolder())) {
        holder = list->GetEntry(index).GetAnimHolder();
        // This reference is taken before the source model is released, since the animation is
        // reached through that model's list.
        holder->AddRef();
    } else {
        // The placeholder gets this model's bone count. Both branches leave one reference in
        // holder, which is released once the entry has been made.
        auto anim = std::make_unique<Anim>();
        anim->SetName(name);
        anim->ResizeBoneChannels(model.GetBoneCount());
        AddAnimToWarehouse(holder, std::move(anim));
        dbWarningf(kLegacyAnimWarning, "'%s': XRef'ed Anim '%s' in model '%s' is missing!", model.GetName(), name,
                   source.c_str());
    }
    if (sourceModel) sourceModel->Release();
    if (!holder) return nullptr; // an unnamed anim: the warehouse refuses it
    auto entry = NewLegacyEntry(model, holder);
    holder->Release();
    // The source name marks the entry as borrowed: WriteLegacyAnim writes an XREF when it is set
    // and full data when it is not.
    if (!source.empty()) entry->SetSourceName(source.c_str());
    return entry;
}

// Missing names are written as empty strings, so the reader finds two strings in any case.
void WriteLegacyAnimXref(Chunky& chunky, const AnimListEntry& entry)
{
    chunky.WriteDataChunk(kLegacyAnimXrefId, kLegacyAnimXrefVersion);
    ByteStreamAdapter& out = chunky.GetAdapter();
    const Anim* anim = entry.GetAnim();
    out.WriteString(entry.GetSourceName() ? entry.GetSourceName() : "");
    out.WriteString(anim ? anim->GetName() : "");
    chunky.PopChunk();
}

// --- the folders ----------------------------------------------------------------

std::unique_ptr<Anim> ReadLegacyAnimData(Chunky& chunky, RenderModel& model)
{
    // The version is noted on the model's list when that is an AnimListGeneric; with several DATA
    // folders the last one read stays.
    const Chunky::ChunkHeader header = chunky.ReadFolderChunk(kLegacyAnimDataId, kLegacyAnimDataVersion);
    if (auto* generic = dynamic_cast<AnimListGeneric*>(model.GetAnimList()))
        generic->SetDataVersion(static_cast<int32_t>(header.GetVersion()));
    auto anim = std::make_unique<Anim>();
    // The name is set first because the channel warnings print it, and the bone channels are sized
    // before any is read, or ReadLegacyBoneChannel would drop them.
    anim->SetName(ChunkHeaderName(header).c_str());
    anim->ResizeBoneChannels(model.GetBoneCount());
    // INFO is read before the loop, so it has to be the folder's first child. The channel chunks
    // may follow in any order.
    ReadLegacyAnimInfo(chunky, *anim);
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) {
        // Children of other types or ids are left unread; the loop relies on the next peek moving
        // past them.
        if (child.GetType() != Chunky::Type_Data) continue;
        if (child.GetID() == kLegacyBoneChannelId)
            ReadLegacyBoneChannel(chunky, model, *anim);
        else if (child.GetID() == kLegacyControlChannelId)
            ReadLegacyControlChannel(chunky, model, *anim);
        else if (child.GetID() == kLegacyCameraChannelId)
            ReadLegacyCameraChannel(chunky, model, *anim);
    }
    chunky.PopChunk();
    return anim;
}

// INFO goes first, where the reader demands it. Bone channels are left out without a skeleton,
// since reading could not match their names to bones.
void WriteLegacyAnimData(Chunky& chunky, const RenderModel& model, const Anim& anim)
{
    chunky.WriteFolderChunk(kLegacyAnimDataId, kLegacyAnimDataVersion, anim.GetName());
    WriteLegacyAnimInfo(chunky, anim);
    if (model.GetSkeleton())
        for (int32_t i = 0; i < anim.GetBoneChannelCount(); ++i) WriteLegacyBoneChannel(chunky, anim, i);
    for (int32_t i = 0; i < anim.GetControlChannelCount(); ++i) WriteLegacyControlChannel(chunky, anim, i);
    for (int32_t i = 0; i < anim.GetCameraChannelCount(); ++i) WriteLegacyCameraChannel(chunky, anim, i);
    chunky.PopChunk();
}

// Returns null when the folder holds neither DATA nor XREF, or when the animation is refused. The
// folder is popped on those paths as well, so the caller can go on with the next chunk. If several
// DATA or XREF children occur, the last one makes the entry.
std::unique_ptr<AnimListEntry> ReadLegacyAnim(Chunky& chunky, RenderModel& model)
{
    chunky.ReadFolderChunk(kLegacyAnimId, kLegacyAnimVersion);
    std::unique_ptr<AnimListEntry> result;
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) {
        if (child.GetID() == kLegacyAnimDataId && child.GetType() == Chunky::Type_Folder) {
            Inv::Resource* holder = nullptr;
            if (!AddAnimToWarehouse(holder, ReadLegacyAnimData(chunky, model))) {
                chunky.PopChunk();
                return nullptr;
            }
            result = NewLegacyEntry(model, holder);
            holder->Release();
        } else if (child.GetID() == kLegacyAnimXrefId && child.GetType() == Chunky::Type_Data) {
            result = ReadLegacyAnimXref(chunky, model);
            if (!result) {
                chunky.PopChunk();
                return nullptr;
            }
        } else if (child.GetID() == kLegacyAnimBoundsId && child.GetType() == Chunky::Type_Data && result) {
            // Bounds belong to an entry that already exists, so a bounds chunk ahead of DATA or
            // XREF is passed over.
            ReadAnimBounds(chunky, *result);
        }
    }
    chunky.PopChunk();
    return result;
}

// An entry without an animation is still written, as the data of a default Anim under a folder
// without a name. Bounds come last because the reader needs the entry first.
void WriteLegacyAnim(Chunky& chunky, const RenderModel& model, const AnimListEntry& entry)
{
    const Anim* anim = entry.GetAnim();
    chunky.WriteFolderChunk(kLegacyAnimId, kLegacyAnimVersion, anim ? anim->GetName() : nullptr);
    if (entry.GetSourceName()) {
        WriteLegacyAnimXref(chunky, entry);
    } else {
        const Anim empty;
        WriteLegacyAnimData(chunky, model, anim ? *anim : empty);
    }
    if (entry.HasBounds()) WriteAnimBounds(chunky, entry);
    chunky.PopChunk();
}

// Writes an ANIM folder for each borrowed entry and passes over the model's own animations. A
// model without an animation list writes nothing.
void WriteCrossReferencedLegacyAnims(Chunky& chunky, const RenderModel& model)
{
    const AnimList* list = model.GetAnimList();
    if (!list) return;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        const AnimListEntry& entry = list->GetEntry(i);
        if (entry.GetSourceName()) WriteLegacyAnim(chunky, model, entry);
    }
}
