/*
 * Reads and writes the mesh part of a render model: a group folder with one folder per embedded
 * mesh, a list tying slices to meshes, and a bounding volume. ReadMeshGroupChunks drives reading:
 * mesh folders become ra::Mesh objects in the warehouse, the list then finds them there by name or
 * borrows them from another model, and the skeleton is bound last. Embedded meshes must therefore
 * precede the list, the order WriteMeshGroupChunks keeps. Names are text in the file but mostly
 * dictionary keys in memory. Bad data throws through Chunky::ThrowBadData, while a missing bone
 * makes the group read return null.
 */
#include "Cross/RenderAnim/MeshChunks.h"

#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/ChunkNames.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/Shader.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Util/BoundVolumeIO.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <bit>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMsgrId = Chunky::MakeID("MSGR");
constexpr uint32_t kMslcId = Chunky::MakeID("MSLC");
// Used at two levels: inside a mesh folder it is the geometry (version 2 when written), directly
// inside the group folder it is the slice list (version 1). Only the parent chunk tells them
// apart.
constexpr uint32_t kMeshDataId = Chunky::MakeID("DATA");
constexpr uint32_t kMeshBvolId = Chunky::MakeID("BVOL");
constexpr uint32_t kMeshArtCode = DB_CODE("ART");
// Keeps vertex counts within 16 bits, so the uint16_t casts in the attribute calls lose nothing
// and 16-bit indices can reach every vertex.
constexpr int32_t kMeshMaxVertices = 65535;
// The file stores set 1 first and set 0 second, for the vertex data and for the prim sets of each
// material alike.
constexpr int32_t kMeshPrimary = ra::Mesh::kMainVertexSet; // vertex set 1
constexpr int32_t kMeshSecondary = 0;
// The components stored, in stored order.
constexpr int32_t kMeshStoredComponents[] = {0, 1, 2, 5};
constexpr int32_t kMeshUvComponent = 5;
// Bits 0 to 8 are accepted, but only components 0, 1, 2 and 5 have data in the file. Another
// accepted bit adds no bytes to the stored vertex and still reaches the device set through the
// format.
constexpr uint32_t kMeshKnownFormatBits = 0x1FFu;
constexpr uint32_t kMeshWeightsBit = 1u << 1;
constexpr int32_t kMeshTriangleList = 3;
// Smallest stored entries, for the count checks: a string is a u32 length
// and its bytes.
constexpr uint64_t kMeshMinStringBytes = 4;

// Returns a copy, so the text outlives the stack buffer. At most 259 characters and the terminator
// fit.
std::string ReadMeshString(ByteStreamAdapter& in)
{
    char buffer[260];
    in.ReadString(buffer, sizeof buffer);
    return buffer;
}

// Slices and bone links keep only the 32-bit key, so the writers get the text for the file back
// through the dictionary.
const char* MeshKeyName(uint32_t key)
{
    return ChunkKeyText(Dictionary::Key(key));
}

// Fills the three silhouette lists from packed 32-bit words, in the order WriteMeshShadowData
// writes them. Each count is checked against the chunk before anything is sized by it, so a
// corrupt count cannot cause a huge allocation. One word buffer serves all three lists, and floats
// are recovered by bit pattern, not by conversion.
void ReadMeshShadowData(ByteStreamAdapter& in, ra::Mesh& mesh)
{
    std::vector<uint32_t> words;
    const uint32_t points = Chunky::ReadCount(in, 12, "shadow point count past the chunk");
    words.resize(static_cast<size_t>(points) * 3);
    in.ReadArray(words.data(), words.size());
    std::vector<Math::Vector3f>& positions = mesh.ShadowPositions();
    positions.resize(points);
    for (size_t i = 0; i < points; ++i)
        positions[i] = {std::bit_cast<float>(words[i * 3]), std::bit_cast<float>(words[i * 3 + 1]),
                        std::bit_cast<float>(words[i * 3 + 2])};
    // A face takes 24 bytes: three normal floats in words 0 to 2, then three vertex indices in
    // words 3 to 5.
    const uint32_t faces = Chunky::ReadCount(in, 24, "shadow face count past the chunk");
    words.resize(static_cast<size_t>(faces) * 6);
    in.ReadArray(words.data(), words.size());
    std::vector<ra::ShadowFace>& faceList = mesh.ShadowFaces();
    faceList.resize(faces);
    for (size_t i = 0; i < faces; ++i) {
        const uint32_t* w = &words[i * 6];
        faceList[i].normal = {std::bit_cast<float>(w[0]), std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2])};
        for (int k = 0; k < 3; ++k) faceList[i].vertices[k] = static_cast<int32_t>(w[3 + k]);
    }
    // An edge takes 40 bytes: four integers, then two end points of three floats. End 0 lies in
    // words 4 to 6 and end 1 in words 7 to 9.
    const uint32_t edges = Chunky::ReadCount(in, 40, "shadow edge count past the chunk");
    words.resize(static_cast<size_t>(edges) * 10);
    in.ReadArray(words.data(), words.size());
    std::vector<ra::ShadowEdge>& edgeList = mesh.ShadowEdges();
    edgeList.resize(edges);
    for (size_t i = 0; i < edges; ++i) {
        const uint32_t* w = &words[i * 10];
        ra::ShadowEdge& edge = edgeList[i];
        edge.vertex = static_cast<int32_t>(w[0]);
        edge.unused = static_cast<int32_t>(w[1]);
        edge.faces[0] = static_cast<int32_t>(w[2]);
        edge.faces[1] = static_cast<int32_t>(w[3]);
        for (int e = 0; e < 2; ++e)
            edge.ends[e] = {std::bit_cast<float>(w[4 + e * 3]), std::bit_cast<float>(w[5 + e * 3]),
                            std::bit_cast<float>(w[6 + e * 3])};
    }
}

// Field order and widths must match ReadMeshShadowData, including the edge's unused word, without
// which each edge would be 36 bytes instead of 40. A mesh read without shadow data has empty lists
// and is written with three zero counts.
void WriteMeshShadowData(ByteStreamAdapter& out, const ra::Mesh& mesh)
{
    out.Write(static_cast<int32_t>(mesh.ShadowPositions().size()));
    for (const Math::Vector3f& p : mesh.ShadowPositions()) {
        out.Write(p.x);
        out.Write(p.y);
        out.Write(p.z);
    }
    out.Write(static_cast<int32_t>(mesh.ShadowFaces().size()));
    for (const ra::ShadowFace& face : mesh.ShadowFaces()) {
        out.Write(face.normal.x);
        out.Write(face.normal.y);
        out.Write(face.normal.z);
        for (int32_t v : face.vertices) out.Write(v);
    }
    out.Write(static_cast<int32_t>(mesh.ShadowEdges().size()));
    for (const ra::ShadowEdge& edge : mesh.ShadowEdges()) {
        out.Write(edge.vertex);
        out.Write(edge.unused);
        out.Write(edge.faces[0]);
        out.Write(edge.faces[1]);
        for (const Math::Vector3f& end : edge.ends) {
            out.Write(end.x);
            out.Write(end.y);
            out.Write(end.z);
        }
    }
}

// The model of a cross-referenced mesh, asked for outside the frame of
// the model being read (it is shared, not this model's).
const RenderModel* GetMeshSourceModel(const char* name)
{
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    // Copied because the name is needed again after the pop, to push the same frame back.
    const std::string frame = warehouse.GetFrame();
    if (!frame.empty()) warehouse.PopFrame();
    const Inv::Resource* holder = warehouse.GetResource(name, RenderModelTypeInfo::Instance());
    if (!frame.empty()) warehouse.PushFrame(frame.c_str());
    return holder && holder->GetData() ? holder->GetDataAs<RenderModel>() : nullptr;
}

// The mesh of the model's slice of that name, or of its first slice.
Inv::Resource* MeshOfSourceSlice(const RenderModel* model, uint32_t nameKey, bool first)
{
    const MeshGroup* group = model ? model->GetMeshGroup() : nullptr;
    if (!group) return nullptr;
    // The range test below also covers a failed search and an empty group: with no slices, slice 0
    // fails 0 < 0 and the result is null.
    const int32_t slice = first ? 0 : group->FindSlice(nameKey);
    return slice >= 0 && slice < group->GetSliceCount() ? group->GetSlice(slice).mesh : nullptr;
}

} // namespace

// Reads component blocks stored one after another, not interleaved vertices. The caller has
// already read the count and format and owns the returned set. extraBytes is the size per vertex
// of a block that is passed over just before component 5. Null comes back only when there is no
// device; other failures throw.
vx::VertexSet* ReadMeshVertexSet(ByteStreamAdapter& in, int32_t count, uint32_t format, uint32_t extraBytes)
{
    if (count < 0 || count > kMeshMaxVertices) Chunky::ThrowBadData("bad vertex count " + std::to_string(count));
    if (format & ~kMeshKnownFormatBits) Chunky::ThrowBadData("bad vertex format " + std::to_string(format));
    // Summed in 64 bits over the components really stored, so the fit check sees the whole vertex
    // block before a set is made or a buffer allocated. Format 0x27, for example, has bits 0, 1, 2
    // and 5 and so counts all four stored components plus extraBytes.
    uint64_t bytesPerVertex = extraBytes;
    for (int32_t c : kMeshStoredComponents)
        if (format & (1u << c)) bytesPerVertex += static_cast<uint64_t>(vx::VertexComponentSize(c));
    Chunky::CheckFitsInChunk(in, static_cast<uint64_t>(count), bytesPerVertex, "vertex data past the chunk");
    // Without a device (a headless game) there is nothing to draw with: the
    // geometry is passed over and the model keeps everything else.
    if (!vxGetDevice()) {
        // The data must still be consumed, or the caller would read its next field out of the
        // middle of the vertices.
        in.Skip(static_cast<uint64_t>(count) * bytesPerVertex);
        return nullptr;
    }
    vx::VertexSet* set = vxCreateVertexSet();
    if (!set) Chunky::ThrowBadData("the device made no vertex set");
    if (!set->Create(&format, count, 0)) {
        set->Release();
        Chunky::ThrowBadData("the device refused a vertex set of " + std::to_string(count) + " vertices");
    }
    // The set is a raw counted pointer, so a read that throws part way has to release it here
    // before passing the exception on.
    try {
        // One block per component, read whole, then spread into the set;
        // the block is not cleared first (every word of it is read).
        const std::unique_ptr<uint32_t[]> words(new uint32_t[static_cast<size_t>(count) * 4 + 1]);
        for (int32_t c : kMeshStoredComponents) {
            // Component 5 comes last in the stored order, so the extra block lies between the
            // other components and it. The skip comes before the format test because the block is
            // there even when the format lacks component 5.
            if (c == kMeshUvComponent) in.Skip(static_cast<uint64_t>(count) * extraBytes);
            if (!(format & (1u << c))) continue;
            // The buffer holds four words per vertex, so a stored component may be at most 16
            // bytes. A 12-byte component over 100 vertices reads 300 words.
            in.ReadArray(words.get(), static_cast<size_t>(count) * static_cast<size_t>(vx::VertexComponentSize(c) / 4));
            if (count > 0) vx::VertexSet::SetAttributeData(set, c, words.get(), 0, static_cast<uint16_t>(count));
        }
    } catch (...) {
        set->Release();
        throw;
    }
    return set;
}

// Writes the count, the format and one block per stored component, as ReadMeshVertexSet expects
// them with extraBytes 0. The set must not be null.
void WriteMeshVertexSet(ByteStreamAdapter& out, vx::VertexSet* set)
{
    const int32_t count = set->GetCount();
    const uint32_t format = *set->GetFormat();
    out.Write(count);
    out.Write(format);
    std::vector<uint32_t> words;
    for (int32_t c : kMeshStoredComponents) {
        if (!(format & (1u << c))) continue;
        // Resizes and zeroes the shared buffer for each component, so no words of the previous one
        // remain.
        words.assign(static_cast<size_t>(count) * static_cast<size_t>(vx::VertexComponentSize(c) / 4), 0u);
        if (count > 0) vx::VertexSet::GetAttributeData(set, c, words.data(), 0, static_cast<uint16_t>(count));
        for (uint32_t w : words) out.Write(w);
    }
}

// A null or empty prim set becomes a lone zero count with no indices and no vertex range, which
// ReadMeshPrimSet turns back into null. Otherwise the 16-bit indices follow, then the first vertex
// and the length of the range.
void WriteMeshPrimSet(ByteStreamAdapter& out, vx::PrimSet* primSet)
{
    const int32_t count = primSet ? primSet->GetIndexCount() : 0;
    out.Write(count);
    if (count <= 0) return;
    std::vector<uint16_t> indices(static_cast<size_t>(count));
    primSet->GetIndices(0, count, indices.data());
    for (uint16_t index : indices) out.Write(index);
    uint16_t first = 0;
    uint16_t rangeCount = 0;
    vx::VertexSet* vertices = primSet->GetVertexSet();
    // Without a vertex set the range is written as 0, 0.
    if (vertices) vertices->GetRange(primSet->GetVertexRange(), &first, &rangeCount);
    out.Write(first);
    out.Write(rangeCount);
}

// Builds a triangle-list prim set that the caller owns. Range and indices are checked before the
// device object exists, so those failures leave nothing to release. vertices must not be null;
// shader may be null when the material's shader did not resolve.
vx::PrimSet* MakeMeshPrimSet(vx::VertexSet* vertices, vx::Shader* shader, int32_t mode, const uint16_t* indices,
                             uint32_t count, uint16_t first, uint16_t rangeCount)
{
    const int32_t vertexCount = vertices->GetCount();
    // Added as 32-bit integers, so two 16-bit values cannot wrap. With 30 vertices, first 10 and
    // count 20 pass, while first 11 and count 20 give 31 and throw.
    if (static_cast<int32_t>(first) + rangeCount > vertexCount)
        Chunky::ThrowBadData("vertex range past the vertex set");
    // Indices are checked against the whole vertex set, not the given range. Starting at 0 also
    // means that a set without vertices is refused, since 0 >= 0.
    uint16_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) highest = indices[i] > highest ? indices[i] : highest;
    if (highest >= vertexCount) Chunky::ThrowBadData("index past the vertex set");
    vx::PrimSet* primSet = vxCreatePrimSet();
    if (!primSet) Chunky::ThrowBadData("no device for the prim set");
    if (!primSet->Create(vertices, shader, mode)) {
        primSet->Release();
        Chunky::ThrowBadData("the device refused a prim set");
    }
    primSet->SetIndexCount(static_cast<int32_t>(count));
    primSet->SetPrimitiveType(kMeshTriangleList);
    primSet->SetVertexRange(vertices->AddRange(first, rangeCount));
    primSet->SetIndices(0, static_cast<int32_t>(count), indices);
    return primSet;
}

// Returns null for an empty prim set and for a game without a device. When there is a device,
// indices over a missing vertex set are bad data.
vx::PrimSet* ReadMeshPrimSet(ByteStreamAdapter& in, vx::VertexSet* vertices, vx::Shader* shader, int32_t mode)
{
    const uint32_t count = Chunky::ReadCount(in, 2, "index count past the chunk");
    if (count == 0) return nullptr;
    if (!vertices && !vxGetDevice()) {
        // Six indices, for example, skip 6 * 2 + 4 = 16 bytes, leaving the stream at the next
        // count.
        in.Skip(static_cast<uint64_t>(count) * 2 + 4); // the indices, first vertex and range count
        return nullptr;
    }
    if (!vertices) Chunky::ThrowBadData("indices over a missing vertex set");
    const std::unique_ptr<uint16_t[]> indices(new uint16_t[count]);
    in.ReadArray(indices.get(), count);
    const uint16_t first = in.ReadUInt16();
    const uint16_t rangeCount = in.ReadUInt16();
    return MakeMeshPrimSet(vertices, shader, mode, indices.get(), count, first, rangeCount);
}

void ReadMeshData(Chunky& chunky, ra::Mesh& mesh)
{
    // Whether shadow data is kept depends on the manager existing at this moment. Meshes read
    // before it is created keep empty shadow lists.
    ReadMeshData(chunky, mesh, ShadowVolumeManager::Instance() != nullptr);
}

// Fills an empty mesh from its data chunk. The order is fixed by the file and by the dependencies:
// vertex sets come before materials, because each prim set is built over them and its indices are
// checked against them.
void ReadMeshData(Chunky& chunky, ra::Mesh& mesh, bool withShadowData)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kMeshDataId, 2);
    ByteStreamAdapter& in = chunky.GetAdapter();
    mesh.SetFileValue(in.ReadInt32());
    // A version 1 chunk goes straight on to the geometry values, so reading a byte there would
    // shift everything after it; the mesh keeps its default flags of 1.
    if (header.GetVersion() >= 2) mesh.SetFlags(in.ReadUInt8());
    mesh.SetGeometryValue(0, in.ReadInt32());
    mesh.SetGeometryValue(1, in.ReadInt32());

    // The smallest link is 8 bytes: a string length of 0 and the value.
    const uint32_t bones = Chunky::ReadCount(in, kMeshMinStringBytes + 4, "skin bone count past the chunk");
    mesh.ResizeBoneLinks(static_cast<int32_t>(bones));
    for (uint32_t b = 0; b < bones; ++b) {
        const std::string name = ReadMeshString(in);
        const int32_t value = in.ReadInt32();
        mesh.SetBoneLink(static_cast<int32_t>(b), KeyFromName(name.c_str()).value, value);
    }

    const int32_t primaryCount = in.ReadInt32();
    uint32_t format = in.ReadUInt32();
    // The mesh takes ownership of the set. It is null without a device, and the prim sets below
    // are then skipped too.
    mesh.SetVertexSet(kMeshPrimary, ReadMeshVertexSet(in, primaryCount, format, 0));
    const int32_t secondaryCount = in.ReadInt32();
    // Refused here because the test for a positive count would otherwise treat a negative one as
    // an absent second set.
    if (secondaryCount < 0) Chunky::ThrowBadData("bad vertex count " + std::to_string(secondaryCount));
    if (secondaryCount > 0) {
        // The second format is stored only with a positive count, and it replaces the first one
        // for the mode below. A main set of format 0x27 alone gives mode 2; followed by a second
        // set of format 0x21, which lacks bit 1, it gives mode 0.
        format = in.ReadUInt32();
        mesh.SetVertexSet(kMeshSecondary, ReadMeshVertexSet(in, secondaryCount, format, 0));
    }
    // Skinned drawing follows the format read last.
    const int32_t mode = (format & kMeshWeightsBit) ? 2 : 0;

    // The smallest material is 12 bytes: an empty name's length and two zero index counts.
    const uint32_t groups = Chunky::ReadCount(in, kMeshMinStringBytes + 8, "primitive group count past the chunk");
    mesh.ResizeMaterials(static_cast<int32_t>(groups));
    for (uint32_t g = 0; g < groups; ++g) {
        const int32_t material = static_cast<int32_t>(g);
        const std::string shaderName = ReadMeshString(in);
        Inv::Resource* shader = Inv::Warehouse::Instance().GetResource(shaderName.c_str(), ShaderTypeInfo::Instance());
        // The shader may be null or hold no data. The material is kept either way, and its prim
        // sets are then made with a null device shader.
        mesh.SetMaterialShader(material, shader);
        vx::Shader* deviceShader =
            shader && shader->GetData() ? shader->GetDataAs<Shader>()->GetDeviceShader() : nullptr;
        mesh.SetMaterialPrimSet(material, kMeshPrimary,
                                ReadMeshPrimSet(in, mesh.GetVertexSet(kMeshPrimary), deviceShader, mode));
        mesh.SetMaterialPrimSet(material, kMeshSecondary,
                                ReadMeshPrimSet(in, mesh.GetVertexSet(kMeshSecondary), deviceShader, mode));
    }

    // Without the shadow volumes nobody reads these: popping skips them.
    if (withShadowData) ReadMeshShadowData(in, mesh);
    chunky.PopChunk();
}

// Always writes version 2, with the flags byte and the shadow lists. The mesh needs its main
// vertex set, so one read without a device cannot be written back and throws.
void WriteMeshData(Chunky& chunky, const ra::Mesh& mesh)
{
    chunky.WriteDataChunk(kMeshDataId, 2);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(mesh.GetFileValue());
    out.Write(mesh.GetFlags());
    out.Write(mesh.GetGeometryValue(0));
    out.Write(mesh.GetGeometryValue(1));
    out.Write(mesh.GetBoneLinkCount());
    for (int32_t b = 0; b < mesh.GetBoneLinkCount(); ++b) {
        out.WriteString(MeshKeyName(mesh.GetBoneLink(b).nameKey));
        out.Write(mesh.GetBoneLink(b).value);
    }
    if (!mesh.GetVertexSet(kMeshPrimary))
        Chunky::ThrowBadData(std::string("mesh '") + mesh.GetName() + "' has no vertices");
    WriteMeshVertexSet(out, mesh.GetVertexSet(kMeshPrimary));
    // A missing or empty second set is stored as a zero count without a format, matching the test
    // on the count in ReadMeshData.
    if (vx::VertexSet* secondary = mesh.GetVertexSet(kMeshSecondary); secondary && secondary->GetCount() > 0) {
        WriteMeshVertexSet(out, secondary);
    } else {
        out.Write(int32_t{0});
    }
    out.Write(mesh.GetMaterialCount());
    for (int32_t m = 0; m < mesh.GetMaterialCount(); ++m) {
        const Inv::Resource* shader = mesh.GetMaterialShader(m);
        out.WriteString(shader && shader->GetData() ? shader->GetData()->GetName() : "");
        WriteMeshPrimSet(out, mesh.GetMaterialPrimSet(m, kMeshPrimary));
        WriteMeshPrimSet(out, mesh.GetVertexSet(kMeshSecondary) ? mesh.GetMaterialPrimSet(m, kMeshSecondary) : nullptr);
    }
    WriteMeshShadowData(out, mesh);
    chunky.PopChunk();
}

// Reads one embedded mesh and registers it under the folder's name, where ResolveMeshSlice finds
// it later. If the name is already registered, the contents are left unread and the pop moves past
// them.
void ReadMeshSlice(Chunky& chunky)
{
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kMslcId, 1);
    // Meshes are shared by name: the first model to register one wins.
    if (!FindNamedMesh(folder.GetName())) {
        auto mesh = std::make_unique<ra::Mesh>();
        mesh->SetName(folder.GetName());
        ReadMeshData(chunky, *mesh);
        BoundVolume bounds;
        BoundVolumeIO::Load(chunky, bounds);
        mesh->SetBounds(bounds);
        // The mesh is handed over only once it is complete, so a throw while reading destroys it
        // and leaves no half-filled mesh in the warehouse.
        if (!AddMeshToWarehouse(std::move(mesh)))
            Chunky::ThrowBadData(std::string("mesh '") + folder.GetName() + "' cannot be registered");
    }
    chunky.PopChunk();
}

void WriteMeshSlice(Chunky& chunky, const ra::Mesh& mesh)
{
    chunky.WriteFolderChunk(kMslcId, 1, mesh.GetName());
    WriteMeshData(chunky, mesh);
    BoundVolumeIO::Save(chunky, mesh.GetBoundVolume());
    chunky.PopChunk();
}

// Writes each mesh the group embeds once, however many slices share it; sharing is recognised by
// the same warehouse holder. The linear search costs time with the square of the mesh count.
void WriteMeshSlices(Chunky& chunky, const MeshGroup& group)
{
    std::vector<const Inv::Resource*> written;
    for (int32_t s = 0; s < group.GetSliceCount(); ++s) {
        const MeshSlice& slice = group.GetSlice(s);
        // A slice value other than INVALID is the key of a source model: that mesh belongs to
        // another file, and only its reference goes into the list.
        if (slice.value != Dictionary::Key::INVALID.value || !slice.mesh || !slice.mesh->GetData()) continue;
        bool seen = false;
        for (const Inv::Resource* other : written) seen = seen || other == slice.mesh;
        if (seen) continue;
        written.push_back(slice.mesh);
        WriteMeshSlice(chunky, *slice.mesh->GetDataAs<ra::Mesh>());
    }
}

// Gives a slice its mesh and records where it came from in the slice value. With a source model
// the mesh comes from the slice of that name in the other model; otherwise it must already be
// registered in the warehouse. It either sets a mesh or throws.
void ResolveMeshSlice(const char* sourceModel, MeshGroup& group, int32_t slice, const char* meshName)
{
    Inv::Resource* mesh = nullptr;
    if (sourceModel && *sourceModel) {
        if (!IsModelFileReference(sourceModel))
            Chunky::ThrowBadData(std::string("bad source model name '") + sourceModel + "'");
        // Set before the lookup, so a slice that ends up with the substitute mesh still names its
        // real source and WriteMeshList stores that reference again.
        group.SetSliceValue(slice, KeyFromName(sourceModel).value);
        mesh = MeshOfSourceSlice(GetMeshSourceModel(sourceModel), KeyFromName(meshName).value, false);
        if (!mesh) {
            dbWarningf(kMeshArtCode, "MODELS -- Unable to load XREF Mesh '%s' from '%s'!", meshName, sourceModel);
            // The substitute is the first slice of the missing-model model, whatever its name.
            mesh = MeshOfSourceSlice(GetMeshSourceModel(RenderModelTypeInfo::kMissingModel), 0, true);
        }
        if (!mesh) Chunky::ThrowBadData(std::string("no mesh for '") + meshName + "' from '" + sourceModel + "'");
    } else {
        group.SetSliceValue(slice, Dictionary::Key::INVALID.value);
        mesh = FindNamedMesh(meshName);
        // A slice without its mesh would draw nothing and crash its users.
        if (!mesh) Chunky::ThrowBadData(std::string("mesh '") + meshName + "' is not in the file");
    }
    group.SetSliceMesh(slice, mesh);
}

// Rebuilds the group's slices from entries of mesh name, source model name and bone. Meshes are
// resolved while reading, so embedded ones must have been registered by ReadMeshSlice already. The
// smallest entry is 12 bytes: two string lengths and the bone.
void ReadMeshList(Chunky& chunky, MeshGroup& group)
{
    chunky.ReadDataChunk(kMeshDataId, 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    const uint32_t count = Chunky::ReadCount(in, 2 * kMeshMinStringBytes + 4, "slice count past the chunk");
    group.ResizeSlices(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t slice = static_cast<int32_t>(i);
        const std::string meshName = ReadMeshString(in);
        group.SetSliceName(slice, KeyFromName(meshName.c_str()).value);
        const std::string source = ReadMeshString(in);
        ResolveMeshSlice(source.c_str(), group, slice, meshName.c_str());
        group.SetSliceBone(slice, in.ReadInt32());
    }
    chunky.PopChunk();
}

// Writes one entry per slice, in the field order ReadMeshList takes. Slices that share an embedded
// mesh each get their own entry here, although the mesh itself is stored once.
void WriteMeshList(Chunky& chunky, const MeshGroup& group)
{
    chunky.WriteDataChunk(kMeshDataId, 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(group.GetSliceCount());
    for (int32_t s = 0; s < group.GetSliceCount(); ++s) {
        const MeshSlice& slice = group.GetSlice(s);
        out.WriteString(MeshKeyName(slice.nameKey));
        out.WriteString(slice.value == Dictionary::Key::INVALID.value ? "" : MeshKeyName(slice.value));
        out.Write(slice.linkBone);
    }
    chunky.PopChunk();
}

// Translates each mesh's bone links from name keys to indices in this skeleton and stores them as
// skin pairs on the slice, not on the mesh, since a shared mesh may be bound to different
// skeletons. Slices without a mesh or without links are left alone. Returns false when a bone was
// missing.
bool BindSkinnedMeshes(MeshGroup& group, const BoneList& skeleton, const char* modelName)
{
    bool complete = true;
    for (int32_t s = 0; s < group.GetSliceCount(); ++s) {
        const Inv::Resource* holder = group.GetSlice(s).mesh;
        if (!holder || !holder->GetData()) continue;
        const ra::Mesh& mesh = *holder->GetDataAs<ra::Mesh>();
        const int32_t links = mesh.GetBoneLinkCount();
        if (links <= 0) continue;
        group.ResizeSkinPairs(s, links);
        for (int32_t j = 0; j < links; ++j) {
            const ra::MeshBoneLink& link = mesh.GetBoneLink(j);
            int32_t bone = skeleton.Find(link.nameKey);
            if (bone < 0) {
                if (modelName) {
                    dbWarningf(kMeshArtCode, "'%s': Mesh '%s' requires bone '%s' for skinning, but it is missing!",
                               modelName, MeshKeyName(group.GetSliceName(s)), MeshKeyName(link.nameKey));
                } else {
                    dbWarningf(kMeshArtCode, "Mesh '%s' requires bone '%s' for skinning, but it is missing!",
                               MeshKeyName(group.GetSliceName(s)), MeshKeyName(link.nameKey));
                }
                // Falls back to bone 0 and carries on, so every pair is filled and all missing
                // bones are warned about in one pass.
                bone = 0;
                complete = false;
            }
            group.SetSkinPair(s, j, link.value, bone);
        }
    }
    return complete;
}

// Reads the group folder by dispatching on the type and id of each child. Bad data throws; null
// means that the skeleton lacks a bone some mesh needs. Without a skeleton nothing is bound and
// the group is returned as read.
std::unique_ptr<MeshGroup> ReadMeshGroupChunks(Chunky& chunky, const BoneList* skeleton, const char* modelName)
{
    auto group = std::make_unique<MeshGroup>();
    group->SetSkeleton(skeleton);
    chunky.ReadFolderChunk(kMsgrId, 1);
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) {
        if (child.GetType() == Chunky::Type_Data && child.GetID() == kMeshBvolId) {
            BoundVolume bounds;
            BoundVolumeIO::Load(chunky, bounds);
            group->SetBounds(bounds);
        } else if (child.GetType() == Chunky::Type_Data && child.GetID() == kMeshDataId) {
            ReadMeshList(chunky, *group);
        } else if (child.GetType() == Chunky::Type_Folder && child.GetID() == kMslcId) {
            ReadMeshSlice(chunky);
        }
    }
    chunky.PopChunk();
    // Binding waits until the whole folder is read, because it needs the slices from the list and
    // their resolved meshes.
    if (skeleton && !BindSkinnedMeshes(*group, *skeleton, modelName)) return nullptr;
    return group;
}

void WriteMeshGroupChunks(Chunky& chunky, const MeshGroup& group)
{
    chunky.WriteFolderChunk(kMsgrId, 1);
    // The meshes go before the list, because ReadMeshList looks them up as soon as it reads an
    // entry.
    WriteMeshSlices(chunky, group);
    WriteMeshList(chunky, group);
    BoundVolumeIO::Save(chunky, group.GetBoundVolume());
    chunky.PopChunk();
}
