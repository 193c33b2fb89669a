/*
 * Reads and writes the meshes of a legacy model in two forms, the "MSGR" folder and the older
 * "MESH" folder, of which the second is only read here. Both fill one vertex set per mesh, then
 * its materials, and hand the finished mesh to the warehouse, which a MeshGroup's slices then
 * refer to. A slice value of INVALID marks a mesh of this model; another value is the key of the
 * model it was borrowed from, and the writers depend on that difference. Binding to a skeleton
 * comes last, once the slices are in place.
 */
#include "Cross/RenderAnim/LegacyMeshChunks.h"

#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/ChunkNames.h"
#include "Cross/RenderAnim/LegacyAnimChunks.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshChunks.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/Shader.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/BoundVolumeIO.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLegacyMsgrId = Chunky::MakeID("MSGR");
constexpr uint32_t kLegacyMslcId = Chunky::MakeID("MSLC");
constexpr uint32_t kLegacyMeshDataId = Chunky::MakeID("DATA");
constexpr uint32_t kLegacyMeshBvolId = Chunky::MakeID("BVOL");
constexpr uint32_t kLegacyMeshId = Chunky::MakeID("MESH");
constexpr uint32_t kLegacyGeomId = Chunky::MakeID("GEOM");
constexpr uint32_t kLegacyGgrpId = Chunky::MakeID("GGRP");
constexpr uint32_t kLegacyNodeId = Chunky::MakeID("NODE");
constexpr uint32_t kLegacyMeshInfoId = Chunky::MakeID("INFO");
constexpr uint32_t kLegacyMeshXrefId = Chunky::MakeID("XREF");
constexpr uint32_t kLegacyMeshArtCode = DB_CODE("ART");
constexpr int32_t kLegacyPrimary = ra::Mesh::kMainVertexSet;
constexpr uint32_t kLegacyWeightsBit = 1u << 1;
// In "DATA" v4 and older of the "MESH" form this bit is taken out of the format and passed to
// ReadMeshVertexSet as 4 extra bytes instead.
constexpr uint32_t kLegacyExtraBit = 1u << 3;
// Even an empty string takes these bytes, so the count checks use it as the smallest size a name
// can have.
constexpr uint64_t kLegacyMinStringBytes = 4; // a u32 length before the bytes
constexpr uint64_t kLegacyMatrixBytes = 48;   // 12 x f32

std::string ReadLegacyMeshString(ByteStreamAdapter& in)
{
    char buffer[kChunkNameSize];
    in.ReadString(buffer, sizeof buffer);
    return buffer;
}

const char* LegacyMeshKeyText(uint32_t key)
{
    return ChunkKeyText(Dictionary::Key(key));
}

bool LegacyMeshChild(const Chunky::ChunkHeader& child, int type, uint32_t id)
{
    return child.GetType() == type && child.GetID() == id;
}

// Null when the shader resource is null or holds no data, so callers can pass on whatever the
// warehouse gave them.
vx::Shader* LegacyDeviceShader(const Inv::Resource* shader)
{
    return shader && shader->GetData() ? shader->GetDataAs<Shader>()->GetDeviceShader() : nullptr;
}

// Tests bit 1 of the vertex format alone: format 3 gives mode 2, format 1 gives mode 0.
int32_t LegacyPrimMode(uint32_t format)
{
    return (format & kLegacyWeightsBit) ? 2 : 0;
}

// Registers the mesh; a name registered already keeps the registered mesh.
// Borrowed.
Inv::Resource* RegisterLegacyMesh(std::unique_ptr<ra::Mesh> mesh)
{
    // The name is copied first, because the move below leaves nothing to ask for it when the
    // lookup or the exception needs it.
    const std::string name = mesh->GetName();
    Inv::Resource* holder = AddMeshToWarehouse(std::move(mesh));
    if (!holder) holder = FindNamedMesh(name.c_str());
    if (!holder) Chunky::ThrowBadData("mesh '" + name + "' cannot be registered");
    return holder;
}

void ReadLegacyGroupBounds(Chunky& chunky, MeshGroup& group)
{
    // Load opens and closes the "BVOL" chunk by itself, so the caller must still be in front of
    // the chunk and not inside it.
    BoundVolume bounds;
    BoundVolumeIO::Load(chunky, bounds);
    group.SetBounds(bounds);
}

// Appends a slice of a mesh of this model.
void AppendLegacySlice(MeshGroup& group, Inv::Resource* mesh)
{
    const int32_t slice = group.GetSliceCount();
    group.ResizeSlices(slice + 1);
    // INVALID marks the slice as the model's own, which is what makes WriteLegacyMeshSlices write
    // its mesh.
    group.SetSliceValue(slice, Dictionary::Key::INVALID.value);
    group.SetSliceName(slice, mesh->GetDataAs<ra::Mesh>()->GetNameKey());
    group.SetSliceMesh(slice, mesh);
}

// The world-axis box of a bound volume's oriented box, as min and max.
void LegacyBoxCorners(const BoundVolume& volume, float* low, float* high)
{
    for (int a = 0; a < 3; ++a) {
        float reach = 0.0f;
        // Each box axis adds its share along world axis a; the absolute value keeps axes that
        // point the other way from cancelling. Extents 2 and 1 turned by 45 degrees in the plane
        // reach 0.707 * 2 + 0.707 * 1 = 2.12 along both world axes of that plane.
        for (int k = 0; k < 3; ++k) reach += std::fabs(volume.boxAxes[k][a]) * volume.boxExtents[k];
        low[a] = volume.boxCentre[a] - reach;
        high[a] = volume.boxCentre[a] + reach;
    }
}

// Grows `into` to hold `add` as well: an axis-aligned box around both
// boxes and a sphere around both spheres.
void AddLegacyBounds(BoundVolume& into, const BoundVolume& add)
{
    if (add.IsEmpty()) return;
    // The first volume is taken over whole, so a group of one mesh keeps that mesh's oriented box;
    // the box becomes axis-aligned only from the second volume on.
    if (into.IsEmpty()) {
        into = add;
        return;
    }
    float lowA[3], highA[3], lowB[3], highB[3];
    LegacyBoxCorners(into, lowA, highA);
    LegacyBoxCorners(add, lowB, highB);
    float offset[3];
    float distance = 0.0f;
    for (int a = 0; a < 3; ++a) {
        offset[a] = add.sphereCentre[a] - into.sphereCentre[a];
        distance += offset[a] * offset[a];
    }
    distance = std::sqrt(distance);
    float centre[3] = {into.sphereCentre[0], into.sphereCentre[1], into.sphereCentre[2]};
    float radius = into.sphereRadius;
    // Three cases: `add` lies inside the present sphere and nothing changes, the present sphere
    // lies inside `add` and is replaced by it, or neither holds the other and a new sphere spans
    // both.
    if (distance + add.sphereRadius > radius) {
        if (distance + into.sphereRadius <= add.sphereRadius) {
            radius = add.sphereRadius;
            for (int a = 0; a < 3; ++a) centre[a] = add.sphereCentre[a];
        } else {
            // The new sphere touches the far side of both. With radii 1 and 2 at distance 5, grown
            // is 0.5 * (5 + 1 + 2) = 4 and shift is (4 - 1) / 5 = 0.6, so the centre moves 3
            // towards `add` and the sphere covers -1 to 7 on that line.
            const float grown = 0.5f * (distance + into.sphereRadius + add.sphereRadius);
            const float shift = distance > 0.0f ? (grown - into.sphereRadius) / distance : 0.0f;
            for (int a = 0; a < 3; ++a) centre[a] += offset[a] * shift;
            radius = grown;
        }
    }
    // Only centres, extents, radius and flags are filled in below. The box axes stay as a new
    // BoundVolume has them, and the result relies on those being the world axes.
    BoundVolume both;
    for (int a = 0; a < 3; ++a) {
        const float low = std::min(lowA[a], lowB[a]);
        const float high = std::max(highA[a], highB[a]);
        both.boxCentre[a] = 0.5f * (low + high);
        both.boxExtents[a] = 0.5f * (high - low);
        both.sphereCentre[a] = centre[a];
    }
    both.sphereRadius = radius;
    both.flags = BoundVolume::kHasVolume;
    into = both;
}

// The mesh of the source model's slice of that name (first: its first
// slice), add-referenced; null when there is none.
Inv::Resource* LegacySourceMesh(Inv::Resource* model, uint32_t nameKey, bool first)
{
    // The cast gives null for a resource whose data is not a RenderModel, which then counts as
    // having no mesh.
    const RenderModel* source =
        model && model->GetData() ? dynamic_cast<const RenderModel*>(model->GetData()) : nullptr;
    const MeshGroup* group = source ? source->GetMeshGroup() : nullptr;
    if (!group || group->GetSliceCount() == 0) return nullptr;
    // With `first` set the name key is not looked at; a negative slice from FindSlice means the
    // name was not found.
    const int32_t slice = first ? 0 : group->FindSlice(nameKey);
    Inv::Resource* mesh = slice >= 0 ? group->GetSlice(slice).mesh : nullptr;
    // The reference is taken here so that the mesh outlasts the source model, which ReadMeshXref
    // releases straight after this call.
    if (mesh) mesh->AddRef();
    return mesh;
}

} // namespace

// --- the legacy "MSGR" form -------------------------------------------------

void ReadLegacyMeshData(Chunky& chunky, ra::Mesh& mesh)
{
    // The fields follow in the order WriteLegacyMeshData writes them, so a change to one of the
    // two needs the same change in the other.
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kLegacyMeshDataId, 2);
    ByteStreamAdapter& in = chunky.GetAdapter();
    mesh.SetFileValue(in.ReadInt32());
    // Version 1 has no flags byte; the mesh then keeps the flags it was created with.
    if (header.GetVersion() >= 2) mesh.SetFlags(in.ReadUInt8());
    mesh.SetGeometryValue(1, in.ReadInt32()); // high detail
    mesh.SetGeometryValue(0, in.ReadInt32()); // low detail
    // A bone link takes at least 8 bytes, a string length and an i32. With 80 bytes left in the
    // chunk, a count above 10 is refused before the list is resized.
    const uint32_t bones = Chunky::ReadCount(in, kLegacyMinStringBytes + 4, "skin bone count past the chunk");
    mesh.ResizeBoneLinks(static_cast<int32_t>(bones));
    for (uint32_t b = 0; b < bones; ++b) {
        const std::string name = ReadLegacyMeshString(in);
        const int32_t value = in.ReadInt32();
        mesh.SetBoneLink(static_cast<int32_t>(b), KeyFromName(name.c_str()).value, value);
    }
    const int32_t vertexCount = in.ReadInt32();
    const uint32_t format = in.ReadUInt32();
    // This must come before the materials, as each primitive set below is built on this vertex
    // set.
    mesh.SetVertexSet(kLegacyPrimary, ReadMeshVertexSet(in, vertexCount, format, 0));

    const uint32_t materials = Chunky::ReadCount(in, kLegacyMinStringBytes + 4, "material count past the chunk");
    mesh.ResizeMaterials(static_cast<int32_t>(materials));
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    for (uint32_t m = 0; m < materials; ++m) {
        const int32_t material = static_cast<int32_t>(m);
        const std::string shaderName = ReadLegacyMeshString(in);
        // The lookup comes first only to give the warning for a shader that is not in the
        // warehouse yet; GetResource is then asked for it, and the material is read either way.
        Inv::Resource* shader = warehouse.FindNamedResource(shaderName.c_str(), ShaderTypeInfo::Instance());
        if (!shader) {
            dbWarningf(kLegacyMeshArtCode,
                       "Mesh '%s': Unable to load shader '%s' (Make sure the MAX Ref does not have IgnoreShaders on!",
                       mesh.GetName(), shaderName.c_str());
            shader = warehouse.GetResource(shaderName.c_str(), ShaderTypeInfo::Instance());
        }
        mesh.SetMaterialShader(material, shader);
        mesh.SetMaterialPrimSet(
            material, kLegacyPrimary,
            ReadMeshPrimSet(in, mesh.GetVertexSet(kLegacyPrimary), LegacyDeviceShader(shader), LegacyPrimMode(format)));
    }
    chunky.PopChunk();
}

void WriteLegacyMeshData(Chunky& chunky, const ra::Mesh& mesh)
{
    vx::VertexSet* vertices = mesh.GetVertexSet(kLegacyPrimary);
    // Checked before the chunk is opened, so a mesh without vertices leaves no half-written "DATA"
    // chunk of its own. A mesh read without a device can be in this state.
    if (!vertices) Chunky::ThrowBadData(std::string("mesh '") + mesh.GetName() + "' has no vertices");
    chunky.WriteDataChunk(kLegacyMeshDataId, 2);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(mesh.GetFileValue());
    out.Write(mesh.GetFlags());
    out.Write(mesh.GetGeometryValue(1));
    out.Write(mesh.GetGeometryValue(0));
    out.Write(mesh.GetBoneLinkCount());
    for (int32_t b = 0; b < mesh.GetBoneLinkCount(); ++b) {
        out.WriteString(LegacyMeshKeyText(mesh.GetBoneLink(b).nameKey));
        out.Write(mesh.GetBoneLink(b).value);
    }
    WriteMeshVertexSet(out, vertices);
    out.Write(mesh.GetMaterialCount());
    for (int32_t m = 0; m < mesh.GetMaterialCount(); ++m) {
        const Inv::Resource* shader = mesh.GetMaterialShader(m);
        // A material without shader data still writes a name and its primitives, so that the
        // records match the count written above.
        out.WriteString(shader && shader->GetData() ? shader->GetData()->GetName() : "");
        WriteMeshPrimSet(out, mesh.GetMaterialPrimSet(m, kLegacyPrimary));
    }
    chunky.PopChunk();
}

std::unique_ptr<ra::Mesh> ReadLegacyMeshSlice(Chunky& chunky)
{
    // The mesh takes its name from the folder. "DATA" and then the bounds are read in that fixed
    // order, without peeking, so the writer must keep to it.
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kLegacyMslcId, 1);
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetName(ChunkHeaderName(folder).c_str());
    ReadLegacyMeshData(chunky, *mesh);
    BoundVolume bounds;
    BoundVolumeIO::Load(chunky, bounds);
    mesh->SetBounds(bounds);
    chunky.PopChunk();
    return mesh;
}

void WriteLegacyMeshSlice(Chunky& chunky, const ra::Mesh& mesh)
{
    chunky.WriteFolderChunk(kLegacyMslcId, 1, mesh.GetName());
    WriteLegacyMeshData(chunky, mesh);
    BoundVolumeIO::Save(chunky, mesh.GetBoundVolume());
    chunky.PopChunk();
}

void WriteLegacyMeshSlices(Chunky& chunky, const MeshGroup& group)
{
    // Slices can share a mesh, and each mesh is written once: slices using A, B, A give the two
    // folders A and B.
    std::vector<const Inv::Resource*> written;
    for (int32_t s = 0; s < group.GetSliceCount(); ++s) {
        const MeshSlice& slice = group.GetSlice(s);
        // Slices borrowed from another model are left out, as are slices whose mesh is missing or
        // has no data.
        if (slice.value != Dictionary::Key::INVALID.value || !slice.mesh || !slice.mesh->GetData()) continue;
        if (std::find(written.begin(), written.end(), slice.mesh) != written.end()) continue;
        written.push_back(slice.mesh);
        WriteLegacyMeshSlice(chunky, *slice.mesh->GetDataAs<ra::Mesh>());
    }
}

// The slice list is stored as in the current form.
void ReadLegacyMeshList(Chunky& chunky, MeshGroup& group)
{
    ReadMeshList(chunky, group);
}

void WriteLegacyMeshList(Chunky& chunky, const MeshGroup& group)
{
    WriteMeshList(chunky, group);
}

void ResolveLegacyMeshSlice(const char* slicePath, MeshGroup& group, int32_t slice, const char* sliceName)
{
    ResolveMeshSlice(slicePath, group, slice, sliceName);
}

bool BindLegacySkinnedMeshes(MeshGroup& group, const BoneList& skeleton)
{
    // A slice drawn under a bone the skeleton lacks would read past its
    // bones on every frame.
    for (int32_t s = 0; s < group.GetSliceCount(); ++s) {
        // Bone -1 is let through besides the real indices: with 30 bones, -1 to 29 pass and 30
        // throws.
        const int32_t bone = group.GetSliceBone(s);
        if (bone < -1 || bone >= skeleton.GetCount())
            Chunky::ThrowBadData("slice " + std::to_string(s) + " hangs from bone " + std::to_string(bone) + " of " +
                                 std::to_string(skeleton.GetCount()));
    }
    return BindSkinnedMeshes(group, skeleton, nullptr);
}

// For groups read before their skeleton was at hand: ReadLegacyMeshGroupChunks with a null
// skeleton, and ReadLegacyMeshFolder, leave the bone indices unchecked and the meshes unbound
// until this is called. Returns false when the binding fails.
bool SetSkeletonAndBind(MeshGroup& group, const BoneList& skeleton)
{
    group.SetSkeleton(&skeleton);
    return BindLegacySkinnedMeshes(group, skeleton);
}

std::unique_ptr<MeshGroup> ReadLegacyMeshGroupChunks(Chunky& chunky, const BoneList* skeleton)
{
    auto group = std::make_unique<MeshGroup>();
    group->SetSkeleton(skeleton);
    chunky.ReadFolderChunk(kLegacyMsgrId, 1);
    Chunky::ChunkHeader child;
    // The loop relies on PeekNextChunk to pass over a child that no branch has read.
    while (chunky.PeekNextChunk(child)) {
        if (LegacyMeshChild(child, Chunky::Type_Data, kLegacyMeshBvolId)) {
            ReadLegacyGroupBounds(chunky, *group);
        } else if (LegacyMeshChild(child, Chunky::Type_Folder, kLegacyMslcId)) {
            // The mesh goes to the warehouse and not into the group; the group gets its slices
            // from the list in the "DATA" child.
            RegisterLegacyMesh(ReadLegacyMeshSlice(chunky));
        } else if (LegacyMeshChild(child, Chunky::Type_Data, kLegacyMeshDataId)) {
            // Directly under "MSGR" a "DATA" chunk is the slice list, while the one inside "MSLC"
            // holds a mesh and has been consumed with its folder.
            ReadLegacyMeshList(chunky, *group);
        }
    }
    chunky.PopChunk();
    // Done after the loop, when the slice list is complete. If the binding fails the group is
    // dropped, but meshes registered on the way stay in the warehouse.
    if (skeleton && !BindLegacySkinnedMeshes(*group, *skeleton)) return nullptr;
    return group;
}

void WriteLegacyMeshGroupChunks(Chunky& chunky, const MeshGroup& group)
{
    chunky.WriteFolderChunk(kLegacyMsgrId, 1);
    // The meshes go before the list, so that a reader taking the children in file order has
    // registered them by the time it reaches the list.
    WriteLegacyMeshSlices(chunky, group);
    WriteLegacyMeshList(chunky, group);
    BoundVolumeIO::Save(chunky, group.GetBoundVolume());
    chunky.PopChunk();
}

// --- the older "MESH" form --------------------------------------------------

int32_t ReadGeometryData(Chunky& chunky, ra::Mesh& mesh)
{
    // Returns the number of node records, which ReadGeometryFolder needs because that many bound
    // volumes follow this chunk.
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kLegacyMeshDataId, 5);
    const uint32_t version = header.GetVersion();
    ByteStreamAdapter& in = chunky.GetAdapter();
    mesh.SetFileValue(version >= 4 ? in.ReadInt32() : 0);
    const int32_t vertexCount = in.ReadInt32();
    uint32_t format = in.ReadUInt32();
    uint32_t extraBytes = 0;
    // Format 11 in version 4 becomes format 3 with 4 extra bytes; in version 5 the bit stays in
    // the format.
    if (version <= 4 && (format & kLegacyExtraBit)) {
        format &= ~kLegacyExtraBit;
        extraBytes = 4;
    }
    mesh.SetVertexSet(kLegacyPrimary, ReadMeshVertexSet(in, vertexCount, format, extraBytes));
    // The byte is not used, but it must be consumed or the material count would be read one byte
    // early.
    if (version >= 3) in.ReadUInt8();

    const uint32_t materials = Chunky::ReadCount(in, kLegacyMinStringBytes + 4, "material count past the chunk");
    mesh.ResizeMaterials(static_cast<int32_t>(materials));
    int32_t polygons = 0;
    for (uint32_t m = 0; m < materials; ++m) {
        const int32_t material = static_cast<int32_t>(m);
        const std::string shaderName = ReadLegacyMeshString(in);
        Inv::Resource* shader = Inv::Warehouse::Instance().GetResource(shaderName.c_str(), ShaderTypeInfo::Instance());
        mesh.SetMaterialShader(material, shader);
        // An index is a u16, hence 2 bytes for each.
        const uint32_t count = Chunky::ReadCount(in, 2, "index count past the chunk");
        // The indices are counted as triangles, so 36 of them add 12. This comes before the early
        // exits below, so the total holds without a device too.
        polygons += static_cast<int32_t>(count / 3);
        // An empty material keeps its shader and gets no primitive set.
        if (count == 0) continue;
        std::vector<uint16_t> indices(count);
        // The indices are read even when there is no vertex set to use them, as the next material
        // starts right behind them.
        in.ReadArray(indices.data(), indices.size());
        vx::VertexSet* vertices = mesh.GetVertexSet(kLegacyPrimary);
        if (!vertices) continue; // no device
        // The primitive set is given the range of vertices it touches: indices from 10 to 25 give
        // first vertex 10 and 16 vertices.
        const auto [low, high] = std::minmax_element(indices.begin(), indices.end());
        mesh.SetMaterialPrimSet(material, kLegacyPrimary,
                                MakeMeshPrimSet(vertices, LegacyDeviceShader(shader), LegacyPrimMode(format),
                                                indices.data(), count, *low, static_cast<uint16_t>(*high - *low + 1)));
    }
    // The older form stores no polygon count, so the high-detail value is the sum from the index
    // lists.
    mesh.SetGeometryValue(1, polygons);

    // The smallest record is 4 + 48 = 52 bytes in version 1, and 53 from version 2 on with its
    // flag byte.
    const uint64_t recordBytes = kLegacyMinStringBytes + kLegacyMatrixBytes + (version >= 2 ? 1 : 0);
    const uint32_t records = Chunky::ReadCount(in, recordBytes, "node record count past the chunk");
    std::vector<ra::MeshBoneLink> skin;
    for (uint32_t r = 0; r < records; ++r) {
        const std::string name = ReadLegacyMeshString(in);
        in.Skip(kLegacyMatrixBytes);
        // Only flagged records become bone links, and a link keeps the record's own number, not
        // its place among the links: flags 0, 1, 1 give two links with values 1 and 2. Version 1
        // has no flag byte and so yields no links.
        if (version >= 2 && in.ReadUInt8() != 0)
            skin.push_back({KeyFromName(name.c_str()).value, static_cast<int32_t>(r)});
    }
    mesh.ResizeBoneLinks(static_cast<int32_t>(skin.size()));
    for (size_t b = 0; b < skin.size(); ++b) mesh.SetBoneLink(static_cast<int32_t>(b), skin[b].nameKey, skin[b].value);
    chunky.PopChunk();
    return static_cast<int32_t>(records);
}

std::unique_ptr<ra::Mesh> ReadGeometryFolder(Chunky& chunky)
{
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kLegacyGeomId, 2);
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetName(ChunkHeaderName(folder).c_str());
    const int32_t records = ReadGeometryData(chunky, *mesh);
    BoundVolume bounds;
    BoundVolumeIO::Load(chunky, bounds);
    mesh->SetBounds(bounds);
    // After the mesh's own bounds comes one volume for each node record, flagged or not; they are
    // read past and dropped.
    for (int32_t r = 0; r < records; ++r) {
        BoundVolume dropped;
        BoundVolumeIO::Load(chunky, dropped);
    }
    chunky.PopChunk();
    return mesh;
}

// Unlike the outer "MESH" folder of ReadLegacyMeshFolder, the one inside a node is read as holding
// a single "GEOM" folder.
std::unique_ptr<ra::Mesh> ReadNestedMeshFolder(Chunky& chunky)
{
    chunky.ReadFolderChunk(kLegacyMeshId, 2);
    std::unique_ptr<ra::Mesh> mesh = ReadGeometryFolder(chunky);
    chunky.PopChunk();
    return mesh;
}

// Returns the mesh add-referenced and never null: when neither the source nor the substitute model
// has one, it throws. It also stores the source model's key in the slice, which must exist
// already.
Inv::Resource* ReadMeshXref(Chunky& chunky, MeshGroup& group, int32_t slice, const char* streamName)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kLegacyMeshXrefId, 6);
    ByteStreamAdapter& in = chunky.GetAdapter();
    std::string path = ReadLegacyMeshString(in);
    const std::string meshName = ReadLegacyMeshString(in);
    // Up to version 3 a flag byte follows, and two more strings if it is not 0; both are dropped.
    if (header.GetVersion() <= 3 && in.ReadUInt8() != 0) {
        ReadLegacyMeshString(in);
        ReadLegacyMeshString(in);
    }
    chunky.PopChunk();
    // Versions 1 and 2 can store the path with an alias and an extension; only folder and file
    // name are kept. They are joined without adding a separator, so the folder has to end with its
    // own.
    if (header.GetVersion() <= 2 && fs::HasAlias(path.c_str())) {
        char folder[kChunkNameSize];
        char file[kChunkNameSize];
        FilePath::SplitPath(path.c_str(), nullptr, folder, file, nullptr);
        path = std::string(folder) + file;
    }
    // The name is looked up under the data roots only.
    if (!IsModelFileReference(path.c_str())) Chunky::ThrowBadData("bad source model name '" + path + "'");
    // Set before the mesh is looked up and kept when a substitute is used, so the slice still
    // names its real source and the substitute is not written out as a mesh of this model.
    group.SetSliceValue(slice, KeyFromName(path.c_str()).value);

    Inv::Resource* source = LoadReferencedModel(path.c_str());
    Inv::Resource* mesh = LegacySourceMesh(source, KeyFromName(meshName.c_str()).value, false);
    if (source) source->Release();
    if (mesh) return mesh;
    dbWarningf(kLegacyMeshArtCode, "MODELS -- '%s': Unable to load XREF Mesh '%s' from '%s'!",
               streamName ? streamName : "", meshName.c_str(), path.c_str());
    // The substitute is the first slice of the missing-model resource; the 0 passed as name key
    // plays no part.
    mesh = LegacySourceMesh(
        Inv::Warehouse::Instance().GetResource(RenderModelTypeInfo::kMissingModel, RenderModelTypeInfo::Instance()), 0,
        true);
    if (!mesh) Chunky::ThrowBadData("no mesh for '" + meshName + "' from '" + path + "'");
    return mesh;
}

void ReadGeometryNode(Chunky& chunky, MeshGroup& group, const char* streamName)
{
    // The slice is added before its mesh is known because ReadMeshXref writes into it by index.
    const int32_t slice = group.GetSliceCount();
    group.ResizeSlices(slice + 1);
    chunky.ReadFolderChunk(kLegacyNodeId, 1);
    const Chunky::ChunkHeader info = chunky.ReadDataChunk(kLegacyMeshInfoId, 2);
    ByteStreamAdapter& in = chunky.GetAdapter();
    in.Skip(kLegacyMatrixBytes);
    const int32_t bone = in.ReadInt32();
    // Version 1 has one more i32, which is dropped like the matrix above.
    if (info.GetVersion() == 1) in.ReadInt32();
    chunky.PopChunk();

    Inv::Resource* mesh = nullptr; // add-referenced
    uint32_t source = Dictionary::Key::INVALID.value;
    try {
        Chunky::ChunkHeader child;
        while (chunky.PeekNextChunk(child)) {
            Inv::Resource* next = nullptr;
            if (LegacyMeshChild(child, Chunky::Type_Folder, kLegacyMeshId)) {
                next = RegisterLegacyMesh(ReadNestedMeshFolder(chunky));
                // RegisterLegacyMesh returns a borrowed mesh, while ReadMeshXref returns a
                // referenced one. Taking a reference here lets both be released in the same way
                // below.
                next->AddRef();
                // Clears the key an earlier cross-reference in the same node may have left, as the
                // last mesh read wins.
                source = Dictionary::Key::INVALID.value;
            } else if (LegacyMeshChild(child, Chunky::Type_Data, kLegacyMeshXrefId)) {
                next = ReadMeshXref(chunky, group, slice, streamName);
                source = group.GetSliceValue(slice);
            } else {
                continue;
            }
            // The earlier mesh is released only after the next one was read. If that read throws,
            // `mesh` still holds the earlier one and the handler releases it once.
            if (mesh) mesh->Release();
            mesh = next;
        }
        chunky.PopChunk();
        // A slice without a mesh would crash whoever draws or binds it.
        if (!mesh) Chunky::ThrowBadData("node " + std::to_string(slice) + " has no mesh");
    } catch (...) {
        if (mesh) mesh->Release();
        throw;
    }
    group.SetSliceBone(slice, bone);
    // Written again because a cross-reference followed by a mesh of the model's own would
    // otherwise leave the other model's key in the slice.
    group.SetSliceValue(slice, source);
    group.SetSliceName(slice, mesh->GetDataAs<ra::Mesh>()->GetNameKey());
    group.SetSliceMesh(slice, mesh);
    // Gives back this function's reference; from here on the mesh relies on the one the group
    // holds.
    mesh->Release();
}

std::unique_ptr<MeshGroup> ReadGeometryGroup(Chunky& chunky, const char* streamName)
{
    auto group = std::make_unique<MeshGroup>();
    chunky.ReadFolderChunk(kLegacyGgrpId, 1);
    // The "INFO" chunk must come first in the folder, but nothing in it is used.
    chunky.ReadDataChunk(kLegacyMeshInfoId, 1);
    chunky.PopChunk();
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) {
        if (LegacyMeshChild(child, Chunky::Type_Data, kLegacyMeshBvolId)) {
            ReadLegacyGroupBounds(chunky, *group);
        } else if (LegacyMeshChild(child, Chunky::Type_Folder, kLegacyNodeId)) {
            ReadGeometryNode(chunky, *group, streamName);
        }
    }
    chunky.PopChunk();
    return group;
}

// Returns null when the folder has neither a "GEOM" nor a "GGRP" child. The stream name serves
// only for the warning about a failed cross-reference.
std::unique_ptr<MeshGroup> ReadLegacyMeshFolder(Chunky& chunky, const char* streamName)
{
    chunky.ReadFolderChunk(kLegacyMeshId, 2);
    std::unique_ptr<MeshGroup> result;
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) {
        if (LegacyMeshChild(child, Chunky::Type_Folder, kLegacyGeomId)) {
            if (!result) result = std::make_unique<MeshGroup>();
            Inv::Resource* mesh = RegisterLegacyMesh(ReadGeometryFolder(chunky));
            AppendLegacySlice(*result, mesh);
            // Loose "GEOM" meshes come without bounds for the whole group, so these are grown mesh
            // by mesh.
            BoundVolume bounds = result->GetBoundVolume();
            AddLegacyBounds(bounds, mesh->GetDataAs<ra::Mesh>()->GetBoundVolume());
            result->SetBounds(bounds);
        } else if (LegacyMeshChild(child, Chunky::Type_Folder, kLegacyGgrpId)) {
            // Replaces whatever was gathered so far: slices of "GEOM" folders before this one are
            // lost from the result, while those after it are appended to the new group.
            result = ReadGeometryGroup(chunky, streamName);
        }
    }
    chunky.PopChunk();
    return result;
}
