/*
 * Reads and writes render models as chunk streams in two forms, a current one (model folder
 * version 3) and a legacy one (version 1), and turns model names into file paths. A load by name
 * goes through LoadModelFiles, which opens the stream, lets ReadModelFolder walk the folder's
 * children into a new RenderModel, applies a blueprint if one is wanted and found, and then
 * rebuilds the animated shaders. Order inside the folder matters: an animation is refused unless
 * the skeleton and the mesh group are already in the model, so the writers put it last. Below the
 * load and save entries failures travel as exceptions or null; the entries themselves answer with
 * null or false.
 */
#include "Cross/RenderAnim/RenderModelFile.h"

#include "Cross/RenderAnim/AnimChunks.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BlueprintFile.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/ChunkNames.h"
#include "Cross/RenderAnim/LegacyAnimChunks.h"
#include "Cross/RenderAnim/LegacyMeshChunks.h"
#include "Cross/RenderAnim/LegacyShaderChunks.h"
#include "Cross/RenderAnim/LegacySkeletonChunks.h"
#include "Cross/RenderAnim/MeshChunks.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderChunks.h"
#include "Cross/RenderAnim/ShaderFile.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kModelMxgmId = Chunky::MakeID("MXGM");
constexpr uint32_t kModelTxtrId = Chunky::MakeID("TXTR");
constexpr uint32_t kModelSshrId = Chunky::MakeID("SSHR");
constexpr uint32_t kModelShdrId = Chunky::MakeID("SHDR");
constexpr uint32_t kModelSkelId = Chunky::MakeID("SKEL");
constexpr uint32_t kModelMsgrId = Chunky::MakeID("MSGR");
constexpr uint32_t kModelMarkId = Chunky::MakeID("MARK");
constexpr uint32_t kModelCamsId = Chunky::MakeID("CAMS");
constexpr uint32_t kModelAnimId = Chunky::MakeID("ANIM");
// Only the legacy reader accepts this folder and the single-camera chunk below; the current form
// keeps its cameras together in one "CAMS" chunk.
constexpr uint32_t kModelMeshId = Chunky::MakeID("MESH");
constexpr uint32_t kModelCmraId = Chunky::MakeID("CMRA");
constexpr uint32_t kModelFileUsageCode = DB_CODE("RMUS");
constexpr uint32_t kModelFileArtCode = DB_CODE("ART");
constexpr uint32_t kModelFileAnimCode = DB_CODE("ANIM");
constexpr uint64_t kModelStringBytes = 4; // a u32 length before the bytes

uint32_t ReadModelNameKey(ByteStreamAdapter& in)
{
    return ReadChunkNameKey(in).value;
}

const char* ModelKeyText(uint32_t key)
{
    return ChunkKeyText(Dictionary::Key(key));
}

void ReadModelFloats(ByteStreamAdapter& in, float* values, int count)
{
    for (int i = 0; i < count; ++i) values[i] = in.ReadFloat();
}

void WriteModelFloats(ByteStreamAdapter& out, const float* values, int count)
{
    for (int i = 0; i < count; ++i) out.Write(values[i]);
}

// The result is copied into a std::string on return, so the local buffer does not outlive the
// call.
std::string MakeModelFilePath(const char* alias, const char* folder, const char* file, const char* extension)
{
    char path[FilePath::kMaxPath];
    FilePath::MakePath(path, alias, folder, file, extension);
    return path;
}

// "DATA:" unless the name has an alias; the name's extension is dropped.
std::string ModelStreamPath(const char* name, const char* extension)
{
    // For a name "abc" the path is split as "DATA:abc", giving alias DATA, while "HOME:abc" keeps
    // HOME. The null last argument of SplitPath leaves out the old extension, and the caller's one
    // takes its place.
    const std::string working = fs::HasAlias(name) ? std::string(name) : std::string("DATA:") + name;
    char alias[FilePath::kMaxPath], folder[FilePath::kMaxPath], file[FilePath::kMaxPath];
    FilePath::SplitPath(working.c_str(), alias, folder, file, nullptr);
    return MakeModelFilePath(alias, folder, file, extension);
}

// "GENERIC:" and the whole name as the file unless the name has an alias.
std::string LegacyModelPath(const char* name, const char* extension)
{
    return MakeFilePathFromName(name, "GENERIC", extension);
}

// Keeps the folder and file of the first path but always swaps its alias for DATA, even when the
// model's name brought an alias of its own.
std::string LegacyModelFallbackPath(const std::string& first)
{
    char folder[FilePath::kMaxPath], file[FilePath::kMaxPath];
    FilePath::SplitPath(first.c_str(), nullptr, folder, file, nullptr);
    return MakeModelFilePath("DATA", folder, file, ".sgm");
}

// Turns down null, empty and overlong names before a path is built from them. A null name is
// traced as "", since %s must not be given a null pointer.
bool ModelNameIsUsable(const char* name)
{
    if (name && *name && std::strlen(name) < FilePath::kMaxPath) return true;
    dbTracef("RENDER ANIM -- %s: %s", name ? name : "", "no usable model name");
    return false;
}

// The warning and the trace carry the same text. The name goes straight to %s, so it must not be
// null; LoadModelFiles has checked it with ModelNameIsUsable by then.
void ReportModelFailure(const char* name, const char* reason)
{
    dbWarningf(kModelFileArtCode, "RENDER ANIM -- %s: %s", name, reason);
    dbTracef("RENDER ANIM -- %s: %s", name, reason);
}

// Why a reader gives up on a model: reported once by the load entry.
struct ModelFileRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Serves both forms, which differ here just in the function that reads the animation. The skeleton
// and the mesh group must come earlier in the folder, because children are handled in stream order
// and nothing goes back to an animation that arrived too soon.
void ReadModelAnim(Chunky& chunky, RenderModel& model, const Chunky::ChunkHeader& header, bool legacy)
{
    if (!model.GetSkeleton()) {
        dbWarningf(kModelFileAnimCode, "%s: Animation '%s' - in a model without a valid skeleton!", model.GetName(),
                   header.GetName());
        throw ModelFileRefused(std::string("animation '") + header.GetName() + "' before the skeleton");
    }
    // The default pose is made from the group's materials.
    if (!model.GetMeshGroup())
        throw ModelFileRefused(std::string("animation '") + header.GetName() + "' before the mesh group");
    // This runs again for each animation; ReadModelFolder builds the pose once more after the last
    // child.
    model.BuildDefaultPose();
    std::unique_ptr<AnimListEntry> entry = legacy ? ReadLegacyAnim(chunky, model) : ReadAnimFolder(chunky, model);
    if (!entry) throw ModelFileRefused(std::string("animation '") + header.GetName() + "' does not load");
    model.GetAnimList()->Add(std::move(entry), true);
}

// Matches a child by type and id together, so a data chunk with the id of a folder is not taken
// for that folder. A child that fits no branch is passed over here without an error. A resource
// that does not load is thrown as ModelFileRefused, which ends the whole model in ReadModelFolder.
void ReadModelChild(Chunky& chunky, RenderModel& model, const Chunky::ChunkHeader& child)
{
    const bool folder = child.GetType() == Chunky::Type_Folder;
    const uint32_t id = child.GetID();
    if (folder && id == kModelTxtrId) {
        if (!RegisterTextureOnce(ReadTextureChunk(chunky, false)))
            throw ModelFileRefused(std::string("texture '") + child.GetName() + "' does not load");
    } else if (!folder && id == kModelSshrId) {
        // Starts as null so that a reference the reader could not fill in shows up in the test
        // below.
        Inv::Resource* shader = nullptr;
        ReadSharedShaderRef(&shader, chunky);
        if (!shader) throw ModelFileRefused(std::string("shared shader '") + child.GetName() + "' does not load");
        shader->Release(); // the warehouse keeps it
    } else if (folder && id == kModelShdrId) {
        if (!RegisterShaderOnce(ReadShaderChunks(chunky)))
            throw ModelFileRefused(std::string("shader '") + child.GetName() + "' does not load");
    } else if (!folder && id == kModelSkelId) {
        // ReadSkeletonChunk never returns null: bad data makes it throw, so no check is needed
        // here.
        model.SetSkeleton(ReadSkeletonChunk(chunky));
    } else if (folder && id == kModelMsgrId) {
        // The group is read against the skeleton the model has at this point, which is null if the
        // "SKEL" chunk has not come yet.
        std::unique_ptr<MeshGroup> group = ReadMeshGroupChunks(chunky, model.GetSkeleton(), model.GetName());
        if (!group) throw ModelFileRefused("the mesh group does not load");
        model.SetMeshGroup(std::move(group));
    } else if (!folder && id == kModelMarkId) {
        ReadMarkerChunk(chunky, model);
    } else if (!folder && id == kModelCamsId) {
        ReadCameraChunk(chunky, model);
    } else if (folder && id == kModelAnimId) {
        ReadModelAnim(chunky, model, child, false);
    }
}

// One legacy marker: named with the marker, parent bone name ("" = none),
// then the transform.
void ReadLegacyMarker(Chunky& chunky, RenderModel& model)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kModelMarkId, 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    ModelMarker marker;
    marker.nameKey = ChunkHeaderKey(header).value;
    const uint32_t parent = ReadModelNameKey(in);
    marker.parentKey = parent == KeyFromName("").value ? Dictionary::Key::INVALID.value : parent;
    // Fills the transform as twelve floats in a row starting at m[0][0], so its rows must lie next
    // to each other in memory.
    ReadModelFloats(in, &marker.transform.m[0][0], 12);
    chunky.PopChunk();
    // The legacy form has one chunk per marker and no total, so the list grows by one each time:
    // with 2 markers present it is resized to 3 and the new one goes to index 2. ResizeMarkers has
    // to keep the earlier entries for this to work.
    const int32_t index = model.GetMarkerCount();
    model.ResizeMarkers(index + 1);
    model.SetMarker(index, marker);
}

// The marker's own name goes into the chunk header, not the body, because ReadLegacyMarker takes
// it from there. The body holds the parent's name and then the twelve floats, in the order they
// are read.
void WriteLegacyMarker(Chunky& chunky, const ModelMarker& marker)
{
    chunky.WriteDataChunk(kModelMarkId, 1, ModelKeyText(marker.nameKey));
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.WriteString(ModelKeyText(marker.parentKey));
    WriteModelFloats(out, &marker.transform.m[0][0], 12);
    chunky.PopChunk();
}

// One legacy camera: v1 has no target (it stays at the origin).
void ReadLegacyCamera(Chunky& chunky, RenderModel& model)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kModelCmraId, 2);
    ByteStreamAdapter& in = chunky.GetAdapter();
    ModelCamera camera;
    camera.nameKey = ChunkHeaderKey(header).value;
    ReadModelFloats(in, camera.position, 3);
    ReadModelFloats(in, camera.orientation, 4);
    camera.fov = in.ReadFloat();
    camera.nearDistance = in.ReadFloat();
    camera.farDistance = in.ReadFloat();
    // A version 1 body ends after 3 + 4 + 3 = 10 floats, or 40 bytes; version 2 adds three more
    // for 52 bytes. Reading them without this test would run past the end of an older chunk.
    if (header.GetVersion() >= 2) ReadModelFloats(in, camera.extra, 3);
    chunky.PopChunk();
    // Appends in the same way as the legacy markers, one chunk for one camera.
    const int32_t index = model.GetCameraCount();
    model.ResizeCameras(index + 1);
    model.SetCamera(index, camera);
}

// Always writes version 2, so the three extra floats are read back. As with markers, the name
// travels in the chunk header.
void WriteLegacyCamera(Chunky& chunky, const ModelCamera& camera)
{
    chunky.WriteDataChunk(kModelCmraId, 2, ModelKeyText(camera.nameKey));
    ByteStreamAdapter& out = chunky.GetAdapter();
    WriteModelFloats(out, camera.position, 3);
    WriteModelFloats(out, camera.orientation, 4);
    out.Write(camera.fov);
    out.Write(camera.nearDistance);
    out.Write(camera.farDistance);
    WriteModelFloats(out, camera.extra, 3);
    chunky.PopChunk();
}

// The children of the legacy folder. `legacyMesh` remembers that a "MESH"
// folder gave the group, which a later skeleton binds.
void ReadLegacyModelChild(Chunky& chunky, RenderModel& model, const Chunky::ChunkHeader& child, const char* streamName,
                          bool& legacyMesh)
{
    const bool folder = child.GetType() == Chunky::Type_Folder;
    const uint32_t id = child.GetID();
    if (folder && id == kModelTxtrId) {
        if (!ReadLegacyTextureChunk(chunky))
            throw ModelFileRefused(std::string("texture '") + child.GetName() + "' does not load");
    } else if (!folder && id == kModelSshrId) {
        Inv::Resource* shader = nullptr;
        ReadLegacySharedShaderRef(&shader, chunky);
        if (!shader) throw ModelFileRefused(std::string("shared shader '") + child.GetName() + "' does not load");
        shader->Release(); // the warehouse keeps it
    } else if (folder && id == kModelShdrId) {
        if (!RegisterShaderOnce(ReadLegacyShaderChunks(chunky)))
            throw ModelFileRefused(std::string("shader '") + child.GetName() + "' does not load");
    } else if (folder && id == kModelMeshId) {
        // The mesh folder is read without a skeleton, unlike the "MSGR" group below, so binding is
        // a separate step that waits until both parts are there.
        std::unique_ptr<MeshGroup> group = ReadLegacyMeshFolder(chunky, streamName);
        if (!group) throw ModelFileRefused("the mesh folder holds no geometry");
        // A skeleton read before the mesh binds it now.
        if (model.GetSkeleton() && !SetSkeletonAndBind(*group, *model.GetSkeleton()))
            throw ModelFileRefused("the meshes need bones the skeleton lacks");
        model.SetMeshGroup(std::move(group));
        legacyMesh = true;
    } else if (folder && id == kModelSkelId) {
        model.SetSkeleton(ReadSkeleton(chunky));
        // Covers the other order. With "SKEL" then "MESH" the mesh branch binds; with "MESH" then
        // "SKEL" it happens here. A group from "MSGR" is left alone, as its reader was already
        // handed whatever skeleton the model had.
        if (legacyMesh && model.GetMeshGroup() && !SetSkeletonAndBind(*model.GetMeshGroup(), *model.GetSkeleton()))
            throw ModelFileRefused("the meshes need bones the skeleton lacks");
    } else if (folder && id == kModelMsgrId) {
        std::unique_ptr<MeshGroup> group = ReadLegacyMeshGroupChunks(chunky, model.GetSkeleton());
        if (!group) throw ModelFileRefused("the mesh group does not load");
        model.SetMeshGroup(std::move(group));
        // This group replaces one from an earlier "MESH" folder, so a later skeleton must not bind
        // it a second way.
        legacyMesh = false;
    } else if (!folder && id == kModelMarkId) {
        ReadLegacyMarker(chunky, model);
    } else if (!folder && id == kModelCmraId) {
        ReadLegacyCamera(chunky, model);
    } else if (folder && id == kModelAnimId) {
        ReadModelAnim(chunky, model, child, true);
    }
}

// The "MXGM" folder of either form: version 3, or with `legacy` version 1
// (its mesh folder's messages name the stream).
std::unique_ptr<RenderModel> ReadModelFolder(Chunky& chunky, bool legacy, const char* streamName)
{
    auto model = std::make_unique<RenderModel>();
    // The list must be in place before the children are read, because ReadModelAnim adds to it
    // without a null check.
    if (legacy) {
        model->SetAnimList(std::make_unique<AnimListGeneric>(*model));
    } else {
        model->SetAnimList(std::make_unique<AnimList>(*model));
    }
    const uint32_t version = legacy ? 1 : 3;
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kModelMxgmId, version);
    // The version has to match exactly. The message names the form that was found rather than the
    // one expected: the current reader given a version 1 folder reports "legacy model folder
    // (version 1)".
    if (folder.GetVersion() != version)
        throw Chunky::Exception(std::string(legacy ? "model folder" : "legacy model folder") + " (version " +
                                    std::to_string(folder.GetVersion()) + ")",
                                Chunky::Error_OldFile);
    model->SetName(folder.GetName());
    try {
        // Lives across the whole loop, as the mesh and the skeleton arrive as separate children.
        bool legacyMesh = false;
        Chunky::ChunkHeader child;
        while (chunky.PeekNextChunk(child)) {
            if (legacy) {
                ReadLegacyModelChild(chunky, *model, child, streamName, legacyMesh);
            } else {
                ReadModelChild(chunky, *model, child);
            }
        }
        // The mesh group is the one part a model cannot do without. A missing skeleton is accepted
        // as long as no animation turns up.
        if (!model->GetMeshGroup()) throw ModelFileRefused("the model has no mesh group");
    } catch (const ModelFileRefused& refused) {
        dbTracef("RENDER ANIM -- %s: %s", model->GetName(), refused.what());
        return nullptr;
    }
    chunky.PopChunk();
    // Needed even though ReadModelAnim builds the pose too: a model without animations gets it
    // only here, and with them it takes in children that came after the last one.
    model->BuildDefaultPose();
    return model;
}

// Writes each texture once, however many channels or materials use it. If one material uses A and
// B and the next uses B and C, the stream gets A, B, C. Identity is the resource pointer, not the
// name, and the list only borrows those pointers.
void WriteModelTextures(Chunky& chunky, const MeshGroup& group)
{
    std::vector<const Inv::Resource*> written;
    for (int32_t m = 0; m < group.GetMaterialCount(); ++m) {
        const GroupMaterial& material = group.GetMaterial(m);
        // Skips materials whose flag is off or whose shader has no data. WriteModelShaders applies
        // the same three tests, so both passes cover the same materials.
        if (!material.flag || !material.shader || !material.shader->GetData()) continue;
        const ShaderImp& shader = *material.shader->GetDataAs<ShaderImp>();
        // The textures of a shared shader stay out of the model's file.
        if (shader.IsShared()) continue;
        for (int32_t channel = 0; channel < Shader::kChannelCount; ++channel) {
            const Inv::Resource* texture = shader.GetChannelTexture(channel);
            if (!texture || !texture->GetData()) continue;
            bool seen = false;
            for (const Inv::Resource* other : written) seen = seen || other == texture;
            if (seen) continue;
            written.push_back(texture);
            WriteTextureChunk(chunky, *texture->GetDataAs<Texture>());
        }
    }
}

// The form is passed on so that the callee can choose the layout. Shared shaders are not skipped
// here, unlike in the texture pass, since the callee may write a reference for them.
void WriteModelShaders(Chunky& chunky, const MeshGroup& group, ShaderForm form)
{
    for (int32_t m = 0; m < group.GetMaterialCount(); ++m) {
        const GroupMaterial& material = group.GetMaterial(m);
        if (material.flag && material.shader && material.shader->GetData())
            WriteShaderOrReference(chunky, *material.shader->GetDataAs<ShaderImp>(), form);
    }
}

// Called by both writers before they open the model folder, so a model without a mesh group throws
// before any of its chunks are written. The reference stays owned by the model.
const MeshGroup& ModelGroupToWrite(const RenderModel& model)
{
    const MeshGroup* group = model.GetMeshGroup();
    if (!group) throw std::runtime_error("the model has no mesh group");
    return *group;
}

// The anim-list entries of the model itself (not cross-referenced).
void WriteOwnModelAnims(Chunky& chunky, const RenderModel& model, bool legacy)
{
    if (const AnimList* anims = model.GetAnimList())
        for (int32_t i = 0; i < anims->GetCount(); ++i) {
            const AnimListEntry& entry = anims->GetEntry(i);
            // A valid source key marks an entry that came from elsewhere; those are left out, and
            // the remaining entries keep their list order.
            if (entry.GetSourceKey() != Dictionary::Key::INVALID.value) continue;
            if (legacy) {
                WriteLegacyAnim(chunky, model, entry);
            } else {
                WriteAnimFolder(chunky, model, entry);
            }
        }
}

// Opens the path for writing and runs the writer; false after the trace.
bool SaveModelFile(const char* path, const std::function<void(Chunky&)>& write)
{
    const char* shown = path ? path : "";
    try {
        // The order of these locals matters: the adapter refers to the stream and the Chunky to
        // the adapter, and C++ destroys them in reverse, so none outlives what it works on.
        ByteStreamProxy stream = FilePath::OpenStream(shown, FilePath::Mode_Write);
        if (!stream) throw std::runtime_error(std::string("cannot write ") + shown);
        ByteStreamAdapter adapter(*stream);
        Chunky chunky(adapter);
        write(chunky);
        return true;
    } catch (const std::exception& e) {
        dbTracef("RENDER ANIM -- %s: %s", shown, e.what());
        return false;
    }
}

} // namespace

// --- the chunks of the model stream -----------------------------------------

std::unique_ptr<BoneList> ReadSkeletonChunk(Chunky& chunky)
{
    chunky.ReadDataChunk(kModelSkelId, 5);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // The second argument is the least one bone can take: 4 bytes of name length with no text, 4
    // of parent index and 28 for seven floats, 36 in total. A count of 3 thus needs at least 108
    // bytes. The check comes before the list is allocated, so a damaged count does not set its
    // size.
    const uint32_t count = Chunky::ReadCount(in, kModelStringBytes + 4 + 28, "bone count past the chunk");
    auto bones = std::make_unique<BoneList>(static_cast<int32_t>(count));
    for (int32_t b = 0; b < static_cast<int32_t>(count); ++b) {
        bones->SetNameKey(b, ReadModelNameKey(in));
        // The value -1 means no parent. It is never passed to SetParent, so the bone keeps the
        // parent value the new list started with.
        const int32_t parent = in.ReadInt32();
        // A parent outside the list would be a wild index in every walk.
        if (parent != -1 && !bones->SetParent(b, parent))
            Chunky::ThrowBadData("bone " + std::to_string(b) + " has a bad parent " + std::to_string(parent));
        float values[7];
        ReadModelFloats(in, values, 7);
        bones->SetPosition(b, {values[0], values[1], values[2]});
        // The position takes values 0 to 2 and the quaternion 3 to 6 in x, y, z, w order, as
        // WriteSkeletonChunk lays them out.
        bones->SetOrientation(b, Math::Quatf(values[3], values[4], values[5], values[6]));
    }
    // Has to wait until the loop has set the parents and local transforms of all bones. It also
    // catches what the check per bone cannot: bone 0 with parent 1 and bone 1 with parent 0 are
    // both in range, yet form a loop.
    if (!bones->ComputeBindTransforms()) Chunky::ThrowBadData("the bones' parents loop");
    chunky.PopChunk();
    return bones;
}

// The field order and version must stay in step with ReadSkeletonChunk: count, then for each bone
// the name, the parent index and seven floats. Names are written as text and turned back into keys
// on reading.
void WriteSkeletonChunk(Chunky& chunky, const BoneList& skeleton)
{
    chunky.WriteDataChunk(kModelSkelId, 5);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(skeleton.GetCount());
    for (int32_t b = 0; b < skeleton.GetCount(); ++b) {
        out.WriteString(ModelKeyText(skeleton.GetNameKey(b)));
        out.Write(skeleton.GetParent(b));
        const Math::Vector3f& p = skeleton.GetPosition(b);
        const Math::Quatf& q = skeleton.GetOrientation(b);
        const float values[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
        WriteModelFloats(out, values, 7);
    }
    chunky.PopChunk();
}

void ReadMarkerChunk(Chunky& chunky, RenderModel& model)
{
    chunky.ReadDataChunk(kModelMarkId, 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // The smallest marker is two empty names and twelve floats, 2 * 4 + 48 = 56 bytes.
    const uint32_t count = Chunky::ReadCount(in, 2 * kModelStringBytes + 48, "marker count past the chunk");
    // The count is known up front here, so the list is sized once and filled by index. Markers the
    // model already had are replaced, not added to.
    model.ResizeMarkers(static_cast<int32_t>(count));
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
        ModelMarker marker;
        marker.nameKey = ReadModelNameKey(in);
        // An empty parent name is no parent.
        const uint32_t parent = ReadModelNameKey(in);
        marker.parentKey = parent == KeyFromName("").value ? Dictionary::Key::INVALID.value : parent;
        ReadModelFloats(in, &marker.transform.m[0][0], 12);
        model.SetMarker(i, marker);
    }
    chunky.PopChunk();
}

// Writes the count even when it is zero; WriteRenderModelChunks leaves the chunk out in that case.
// Unlike the legacy form, the names of both marker and parent are in the body.
void WriteMarkerChunk(Chunky& chunky, const RenderModel& model)
{
    chunky.WriteDataChunk(kModelMarkId, 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(model.GetMarkerCount());
    for (int32_t i = 0; i < model.GetMarkerCount(); ++i) {
        const ModelMarker& marker = model.GetMarker(i);
        out.WriteString(ModelKeyText(marker.nameKey));
        out.WriteString(ModelKeyText(marker.parentKey));
        WriteModelFloats(out, &marker.transform.m[0][0], 12);
    }
    chunky.PopChunk();
}

void ReadCameraChunk(Chunky& chunky, RenderModel& model)
{
    chunky.ReadDataChunk(kModelCamsId, 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // A camera takes at least 56 bytes: 4 for the name length and 52 for 3 + 4 + 3 + 3 = 13
    // floats.
    const uint32_t count = Chunky::ReadCount(in, kModelStringBytes + 52, "camera count past the chunk");
    model.ResizeCameras(static_cast<int32_t>(count));
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
        ModelCamera camera;
        camera.nameKey = ReadModelNameKey(in);
        ReadModelFloats(in, camera.position, 3);
        ReadModelFloats(in, camera.orientation, 4);
        camera.fov = in.ReadFloat();
        camera.nearDistance = in.ReadFloat();
        camera.farDistance = in.ReadFloat();
        // Read without a version test, as this form stores the three extra floats for every
        // camera.
        ReadModelFloats(in, camera.extra, 3);
        model.SetCamera(i, camera);
    }
    chunky.PopChunk();
}

// Matches ReadCameraChunk field by field. A float added here also changes the 52 in that reader's
// count check.
void WriteCameraChunk(Chunky& chunky, const RenderModel& model)
{
    chunky.WriteDataChunk(kModelCamsId, 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(model.GetCameraCount());
    for (int32_t i = 0; i < model.GetCameraCount(); ++i) {
        const ModelCamera& camera = model.GetCamera(i);
        out.WriteString(ModelKeyText(camera.nameKey));
        WriteModelFloats(out, camera.position, 3);
        WriteModelFloats(out, camera.orientation, 4);
        out.Write(camera.fov);
        out.Write(camera.nearDistance);
        out.Write(camera.farDistance);
        WriteModelFloats(out, camera.extra, 3);
    }
    chunky.PopChunk();
}

// --- the model folder -------------------------------------------------------

std::unique_ptr<RenderModel> ReadRenderModelChunks(Chunky& chunky)
{
    // No stream name is needed, because only the legacy mesh folder makes use of one.
    return ReadModelFolder(chunky, false, nullptr);
}

// The chunk order serves the reader, which handles children as they come: textures and shaders
// first, the skeleton before the mesh group that is read against it, and animations after both.
// Moving the animations ahead of either would make ReadModelAnim refuse the file.
void WriteRenderModelChunks(Chunky& chunky, const RenderModel& model)
{
    const MeshGroup& group = ModelGroupToWrite(model);
    chunky.WriteFolderChunk(kModelMxgmId, 3, model.GetName());
    WriteModelTextures(chunky, group);
    WriteModelShaders(chunky, group, ShaderForm::Current);
    if (const BoneList* skeleton = model.GetSkeleton()) WriteSkeletonChunk(chunky, *skeleton);
    WriteMeshGroupChunks(chunky, group);
    if (model.GetMarkerCount() > 0) WriteMarkerChunk(chunky, model);
    if (model.GetCameraCount() > 0) WriteCameraChunk(chunky, model);
    WriteOwnModelAnims(chunky, model, false);
    chunky.PopChunk();
}

std::unique_ptr<RenderModel> ReadLegacyRenderModelChunks(Chunky& chunky, const char* streamName)
{
    return ReadModelFolder(chunky, true, streamName);
}

// Follows the same order as the current writer, for the same reason. Markers and cameras get a
// chunk of their own each, so a model with none simply writes none.
void WriteLegacyRenderModelChunks(Chunky& chunky, const RenderModel& model)
{
    const MeshGroup& group = ModelGroupToWrite(model);
    chunky.WriteFolderChunk(kModelMxgmId, 1, model.GetName());
    WriteModelTextures(chunky, group);
    WriteModelShaders(chunky, group, ShaderForm::Legacy);
    if (const BoneList* skeleton = model.GetSkeleton()) WriteSkeleton(chunky, *skeleton);
    WriteLegacyMeshGroupChunks(chunky, group);
    for (int32_t i = 0; i < model.GetMarkerCount(); ++i) WriteLegacyMarker(chunky, model.GetMarker(i));
    for (int32_t i = 0; i < model.GetCameraCount(); ++i) WriteLegacyCamera(chunky, model.GetCamera(i));
    WriteOwnModelAnims(chunky, model, true);
    chunky.PopChunk();
}

// --- paths and entries ------------------------------------------------------

namespace {

// The model stream of either form, then its blueprint when asked for and
// present; null after the report.
std::unique_ptr<RenderModel> LoadModelFiles(const char* name, bool legacy, bool withBlueprint)
{
    // From here on the name is known not to be null, which the path functions and the failure
    // report rely on.
    if (!ModelNameIsUsable(name)) return nullptr;
    try {
        std::unique_ptr<RenderModel> model;
        {
            ByteStreamProxy stream = legacy ? OpenLegacyModelStream(name) : OpenModelStream(name);
            // OpenLegacyModelStream tries two places, so the message rebuilds both paths to show
            // where it looked.
            if (!stream && legacy) {
                const std::string first = LegacyModelPath(name, ".sgm");
                throw std::runtime_error("cannot open " + first + " or " + LegacyModelFallbackPath(first));
            }
            if (!stream) throw std::runtime_error("cannot open " + ModelStreamPath(name, ".ghm"));
            const std::string streamName = stream->GetStreamName();
            ByteStreamAdapter adapter(*stream);
            Chunky chunky(adapter);
            model = legacy ? ReadLegacyRenderModelChunks(chunky, streamName.c_str()) : ReadRenderModelChunks(chunky);
        }
        // The refusal was already traced in ReadModelFolder, so no second report is made.
        if (!model) return nullptr;
        std::string blueprintName;
        if (withBlueprint) {
            // Opened just to learn whether a blueprint exists and what its stream is called. It is
            // closed again at the end of this block, and the blueprint reader is given the name,
            // not the stream.
            ByteStreamProxy blueprint = legacy ? OpenLegacyBlueprintStream(name) : OpenModelBlueprintStream(name);
            if (blueprint) blueprintName = blueprint->GetStreamName();
        }
        if (!blueprintName.empty()) {
            const bool read = legacy ? ReadLegacyBlueprint(blueprintName.c_str(), *model)
                                     : ReadModelBlueprint(blueprintName.c_str(), *model);
            // A missing blueprint is fine, but one that is present and cannot be read costs the
            // whole model.
            if (!read) return nullptr;
        }
        // Comes last so that it sees the animation list as the model stream and the blueprint left
        // it.
        model->GetAnimList()->RebuildAnimatedShaders();
        return model;
    } catch (const std::exception& e) {
        ReportModelFailure(name, e.what());
        return nullptr;
    }
}

} // namespace

ByteStreamProxy OpenModelStream(const char* name)
{
    return FilePath::OpenStream(ModelStreamPath(name, ".ghm").c_str(), FilePath::Mode_Read);
}

ByteStreamProxy OpenModelBlueprintStream(const char* name)
{
    return FilePath::OpenStream(ModelStreamPath(name, ".ghe").c_str(), FilePath::Mode_Read);
}

// The result tests false if both attempts fail. For "abc" it tries abc.sgm under GENERIC and then
// under DATA.
ByteStreamProxy OpenLegacyModelStream(const char* name)
{
    const std::string first = LegacyModelPath(name, ".sgm");
    ByteStreamProxy stream = FilePath::OpenStream(first.c_str(), FilePath::Mode_Read);
    if (stream) return stream;
    return FilePath::OpenStream(LegacyModelFallbackPath(first).c_str(), FilePath::Mode_Read);
}

// Has no second place to look under DATA, unlike the legacy model stream.
ByteStreamProxy OpenLegacyBlueprintStream(const char* name)
{
    return FilePath::OpenStream(LegacyModelPath(name, ".ebp").c_str(), FilePath::Mode_Read);
}

// The usage line is logged before the name is checked, so a null name is replaced by "" here as
// well.
std::unique_ptr<RenderModel> LoadRenderModel(const char* name)
{
    dbWarningf(kModelFileUsageCode, "RENDER MODEL USAGE -- Loading model '%s'...", name ? name : "");
    return LoadModelFiles(name, false, true);
}

std::unique_ptr<RenderModel> LoadLegacyRenderModel(const char* name, bool withBlueprint)
{
    return LoadModelFiles(name, true, withBlueprint);
}

// A global setting picks the form. The blueprint is asked for in both cases, since LoadRenderModel
// always requests it.
std::unique_ptr<RenderModel> LoadCurrentRenderModel(const char* name)
{
    return GetModelBlueprintLoading() ? LoadLegacyRenderModel(name, true) : LoadRenderModel(name);
}

// The burn info, when wanted, goes ahead of the model folder and not inside it. Capturing by
// reference is sound because SaveModelFile runs the writer before it returns.
bool SaveRenderModel(const char* path, const RenderModel& model, bool burnInfo)
{
    return SaveModelFile(path, [&](Chunky& chunky) {
        if (burnInfo) ChunkyReservedTypes::WriteBurnInfoChunk(chunky);
        WriteRenderModelChunks(chunky, model);
    });
}

bool SaveLegacyRenderModel(const char* path, const RenderModel& model)
{
    return SaveModelFile(path, [&](Chunky& chunky) { WriteLegacyRenderModelChunks(chunky, model); });
}
