/*
 * Exercises the reading and writing of mesh groups and meshes as chunks, plus the name check for
 * references to other model files. Most tests build a group from hand-made meshes, write it to a
 * memory stream, rewind and read it back, then compare the result with the source; others write
 * the bytes themselves to pin the layout, an older version or a refusal. The fixture brings up a
 * render device and then the resource warehouse, and the reader finds shaders, meshes and source
 * models there by name. The stream names shaders without holding them, so one must be registered
 * before a mesh that draws with it is read. Geometry set 1 is the primary one and set 0 the
 * secondary one throughout.
 */
#include "Cross/RenderAnim/MeshChunks.h"

#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/Util/BoundVolumeIO.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bit n of a vertex format stands for component n, so kUv0 (bit 5) goes with component 5 in the
// SetAttributeData, GetAttributeData and HasComponent calls below.
constexpr uint32_t kPosition = 1u << 0;
constexpr uint32_t kWeights = 1u << 1;
constexpr uint32_t kNormal = 1u << 2;
constexpr uint32_t kUv0 = 1u << 5;
// The same ID marks two different chunks: the mesh data inside a slice and the slice list directly
// inside the group. Their place in the tree tells them apart.
constexpr uint32_t kMeshDataTestId = Chunky::MakeID("DATA");

// Positions 0.5 * v + component offset, so every vertex and component
// differs.
vx::VertexSet* MeshChunkVertexSet(uint32_t format, int32_t count)
{
    vx::VertexSet* set = vxCreateVertexSet();
    EXPECT_TRUE(set->Create(&format, count, 0));
    // Only these four components get values. A format may ask for others, as SkinnedMesh does with
    // bit 3; those stay unfilled here and the round trip test leaves their contents out of its
    // comparison.
    for (int32_t c : {0, 1, 2, 5}) {
        if (!(format & (1u << c))) continue;
        // The component size is in bytes and the data is floats, hence the division by 4: four
        // positions of 12 bytes give 12 floats.
        std::vector<float> values(static_cast<size_t>(count * vx::VertexComponentSize(c) / 4));
        // The value depends on both the float's place and the component, so data read at the wrong
        // offset or into the wrong component shows up. Float 3 of component 2 is 0.5 * 3 + 2 =
        // 3.5.
        for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5f * static_cast<float>(i) + static_cast<float>(c);
        vx::VertexSet::SetAttributeData(set, c, values.data(), 0, static_cast<uint16_t>(count));
    }
    return set;
}

// Builds an indexed prim set over vertices first to first + range - 1 of the given set. The range
// is added to the vertex set and the prim set keeps only what AddRange returned, so GetRange on
// that same vertex set is needed to get the numbers back.
vx::PrimSet* MeshChunkPrimSet(vx::VertexSet* vertices, const std::vector<uint16_t>& indices, uint16_t first,
                              uint16_t range)
{
    vx::PrimSet* primSet = vxCreatePrimSet();
    EXPECT_TRUE(primSet->Create(vertices, nullptr, 0));
    // The index count comes before SetIndices, which then fills that many entries from 0 on.
    primSet->SetIndexCount(static_cast<int32_t>(indices.size()));
    primSet->SetPrimitiveType(3);
    primSet->SetVertexRange(vertices->AddRange(first, range));
    primSet->SetIndices(0, static_cast<int32_t>(indices.size()), indices.data());
    return primSet;
}

// Reads one component of all vertices back as a flat float array, the mirror of the fill in
// MeshChunkVertexSet. Callers ask only for components that are in the set's format.
std::vector<float> ComponentOf(vx::VertexSet* set, int32_t component)
{
    std::vector<float> values(static_cast<size_t>(set->GetCount() * vx::VertexComponentSize(component) / 4));
    vx::VertexSet::GetAttributeData(set, component, values.data(), 0, static_cast<uint16_t>(set->GetCount()));
    return values;
}

// Holds the device, the warehouse and one registered shader for each test, and the helpers that
// build a group, write it and read it back. The warehouse lives inside the device's lifetime
// because its meshes hold vertex and prim sets made with the device; TearDown therefore undoes
// SetUp in reverse.
class MeshChunksTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        Inv::Warehouse::Setup();
        auto shader = ShaderImp::CreateNew();
        // The tests that write a shader name by hand use exactly this one, so the reader finds
        // this resource.
        shader->SetName("art/shaders/hull");
        m_shader = Inv::Warehouse::Instance().AddResource(std::move(shader), ShaderTypeInfo::Instance());
    }
    void TearDown() override
    {
        Inv::Warehouse::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }

    // A skinned mesh with secondary geometry and a plain one, both drawn
    // with the registered shader.
    std::unique_ptr<ra::Mesh> SkinnedMesh(const char* name, const char* bone)
    {
        // Sets nearly every stored field to something other than its default, so a field that is
        // dropped or swapped on the way through the stream is noticed.
        auto mesh = std::make_unique<ra::Mesh>();
        mesh->SetName(name);
        // Negative, to show that the sign survives.
        mesh->SetFileValue(-7);
        mesh->SetFlags(0xA5); // every bit of the byte survives
        mesh->SetGeometryValue(0, 12);
        mesh->SetGeometryValue(1, 4);
        mesh->ResizeBoneLinks(1);
        // The link pairs a bone's name key with slot 3. The bone's index is not known here; it is
        // looked up in the skeleton when a group is read.
        mesh->SetBoneLink(0, KeyFromName(bone).value, 3);
        mesh->ResizeMaterials(1);
        mesh->SetMaterialShader(0, m_shader);
        // Bit 3 is in the format although no values are written for it, so the round trip also
        // covers a component that the helper does not fill.
        vx::VertexSet* primary = MeshChunkVertexSet(kPosition | kWeights | kNormal | kUv0 | (1u << 3), 4);
        vx::VertexSet* secondary = MeshChunkVertexSet(kPosition | kWeights, 3);
        mesh->SetVertexSet(1, primary);
        mesh->SetVertexSet(0, secondary);
        // Each prim set has to be built over the vertex set of its own geometry: set 1 with the
        // primary vertices, set 0 with the secondary ones. The index lists differ in length and
        // order, so mixing them up would fail the comparison.
        mesh->SetMaterialPrimSet(0, 1, MeshChunkPrimSet(primary, {0, 1, 2, 2, 3, 0}, 0, 4));
        mesh->SetMaterialPrimSet(0, 0, MeshChunkPrimSet(secondary, {2, 1, 0}, 0, 3));
        mesh->ShadowPositions() = {{1, 2, 3}, {4, 5, 6}};
        mesh->ShadowFaces().resize(1);
        mesh->ShadowFaces()[0].normal = {0, 1, 0};
        // Values go into the last vertex, face and end of the shadow records, which come out wrong
        // if a record is read with the wrong size or order.
        mesh->ShadowFaces()[0].vertices[2] = 1;
        mesh->ShadowEdges().resize(1);
        mesh->ShadowEdges()[0].faces[1] = 5;
        mesh->ShadowEdges()[0].ends[1] = {7, 8, 9};
        BoundVolume bounds;
        bounds.sphereRadius = 2.0f;
        bounds.flags = BoundVolume::kHasVolume;
        mesh->SetBounds(bounds);
        return mesh;
    }

    // The counterpart without weights, bone links or secondary geometry: one triangle in set 1 and
    // nothing in set 0.
    std::unique_ptr<ra::Mesh> PlainMesh(const char* name)
    {
        auto mesh = std::make_unique<ra::Mesh>();
        mesh->SetName(name);
        mesh->ResizeMaterials(1);
        mesh->SetMaterialShader(0, m_shader);
        vx::VertexSet* primary = MeshChunkVertexSet(kPosition, 3);
        mesh->SetVertexSet(1, primary);
        mesh->SetMaterialPrimSet(0, 1, MeshChunkPrimSet(primary, {0, 1, 2}, 0, 3));
        return mesh;
    }

    // A group over meshes (held through unregistered holders), slices in
    // order, with a source model key per slice ("" = local).
    struct GroupSource {
        // Owns the meshes that the group's slices only point to. Declared before the group, so it
        // is destroyed after it. The holders stay out of the warehouse because the reader prefers
        // a registered mesh of the same name to the one in the stream.
        std::vector<std::unique_ptr<Inv::Resource>> holders;
        MeshGroup group;
    };
    // Appends one slice and keeps its mesh alive in holders. A source model key of 0 marks a local
    // slice, whose mesh is written with the group; any other key makes it a cross reference. A
    // bone of -1 means the slice is tied to no bone.
    void AddSlice(GroupSource& source, std::unique_ptr<ra::Mesh> mesh, const char* sourceModel, int32_t bone)
    {
        const int32_t slice = source.group.GetSliceCount();
        source.group.ResizeSlices(slice + 1);
        // The name key must be taken before the mesh is moved into its holder below.
        source.group.SetSliceName(slice, mesh->GetNameKey());
        source.group.SetSliceValue(slice, *sourceModel ? KeyFromName(sourceModel).value : 0u);
        source.group.SetSliceBone(slice, bone);
        source.holders.push_back(std::make_unique<Inv::Resource>(std::move(mesh)));
        source.group.SetSliceMesh(slice, source.holders.back().get());
    }

    // Returns the stream rewound to its start, ready to be handed to Read.
    static RamStream Write(const MeshGroup& group)
    {
        RamStream stream;
        ByteStreamAdapter out(stream);
        Chunky writer(out);
        WriteMeshGroupChunks(writer, group);
        stream.Seek(0);
        return stream;
    }
    // Leaves the stream where the reader stopped, so a test can compare position and length to
    // prove that everything was consumed. The last argument is the model name that appears in the
    // reader's warnings. With a null skeleton a mesh with bone links is still accepted.
    static std::unique_ptr<MeshGroup> Read(RamStream& stream, const BoneList* skeleton)
    {
        ByteStreamAdapter in(stream);
        Chunky reader(in);
        return ReadMeshGroupChunks(reader, skeleton, "art/ebps/unit");
    }
    // A bone's index is its place in the list: in {"root", "spine"} the spine is bone 1.
    static BoneList Skeleton(const std::vector<const char*>& names)
    {
        BoneList bones(static_cast<int32_t>(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
            bones.SetNameKey(static_cast<int32_t>(i), KeyFromName(names[i]).value);
        return bones;
    }

    // Points at the warehouse's entry and is good only until the warehouse is shut down. A test
    // that restarts the warehouse has to register its own shader or use meshes without materials.
    Inv::Resource* m_shader = nullptr;
};

// Two local slices, one skinned and one plain, go through the stream together, which covers both
// the values kept per slice and those gathered over the group.
TEST_F(MeshChunksTest, GroupRoundTripKeepsGeometryIndicesAndSkin)
{
    GroupSource source;
    AddSlice(source, SkinnedMesh("art/meshes/body", "spine"), "", -1);
    AddSlice(source, PlainMesh("art/meshes/gun"), "", 1);
    BoundVolume bounds;
    bounds.boxExtents[0] = 3.0f;
    bounds.flags = BoundVolume::kHasVolume;
    source.group.SetBounds(bounds);
    RamStream stream = Write(source.group);
    const BoneList skeleton = Skeleton({"root", "spine"});
    std::unique_ptr<MeshGroup> group = Read(stream, &skeleton);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());

    EXPECT_EQ(group->GetBoundVolume().boxExtents[0], 3.0f);
    ASSERT_EQ(group->GetSliceCount(), 2);
    EXPECT_EQ(group->GetSliceBone(0), -1);
    EXPECT_EQ(group->GetSliceBone(1), 1);
    EXPECT_EQ(group->GetSliceValue(0), 0u);
    // Only the skinned mesh sets polygon counts, so the totals are its own 12 and 4.
    EXPECT_EQ(group->GetPolygonTotal(0), 12);
    EXPECT_EQ(group->GetPolygonTotal(1), 4);
    // Both meshes draw with the same shader, and the group lists it once.
    ASSERT_EQ(group->GetMaterialCount(), 1);
    EXPECT_EQ(group->GetMaterial(0).shader, m_shader);
    EXPECT_TRUE(group->GetMaterialFlag(0));
    ASSERT_EQ(group->GetSkinPairCount(0), 1);
    // Slot 3 comes from SkinnedMesh's bone link; bone 1 is where "spine" stands in this skeleton.
    EXPECT_EQ(group->GetSlice(0).skinPairs[0].slot, 3);
    EXPECT_EQ(group->GetSlice(0).skinPairs[0].bone, 1);
    EXPECT_TRUE(group->HasBoneLinks());

    // The meshes were registered and are the group's.
    Inv::Resource* body = FindNamedMesh("art/meshes/body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(group->GetSlice(0).mesh, body);
    const ra::Mesh& mesh = *body->GetDataAs<ra::Mesh>();
    const ra::Mesh& original = *source.holders[0]->GetDataAs<ra::Mesh>();
    EXPECT_EQ(mesh.GetFileValue(), -7);
    EXPECT_EQ(mesh.GetFlags(), 0xA5);
    EXPECT_EQ(mesh.GetBoundVolume().sphereRadius, 2.0f);
    for (int32_t set : {0, 1}) {
        SCOPED_TRACE(set);
        vx::VertexSet* got = mesh.GetVertexSet(set);
        vx::VertexSet* want = original.GetVertexSet(set);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(*got->GetFormat(), *want->GetFormat());
        ASSERT_EQ(got->GetCount(), want->GetCount());
        for (int32_t c : {0, 1, 2, 5})
            if (want->HasComponent(c)) {
                EXPECT_EQ(ComponentOf(got, c), ComponentOf(want, c)) << c;
            }
        vx::PrimSet* primSet = mesh.GetMaterialPrimSet(0, set);
        ASSERT_NE(primSet, nullptr);
        EXPECT_EQ(primSet->GetFlags(), 2); // skinned: the last format read has weights
        EXPECT_EQ(primSet->GetPrimitiveType(), 3);
        // The stream stores the shader's name, so this shows that the name was resolved to the
        // registered resource and its device shader was put on the prim set.
        EXPECT_EQ(primSet->GetShader(), m_shader->GetDataAs<ShaderImp>()->GetDeviceShader());
        const int32_t count = original.GetMaterialPrimSet(0, set)->GetIndexCount();
        ASSERT_EQ(primSet->GetIndexCount(), count);
        std::vector<uint16_t> gotIndices(static_cast<size_t>(count)), wantIndices(static_cast<size_t>(count));
        primSet->GetIndices(0, count, gotIndices.data());
        original.GetMaterialPrimSet(0, set)->GetIndices(0, count, wantIndices.data());
        EXPECT_EQ(gotIndices, wantIndices);
        // Starts at 9 so that the expected 0 must really come from GetRange.
        uint16_t first = 9, range = 0;
        got->GetRange(primSet->GetVertexRange(), &first, &range);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(range, want->GetCount());
    }
    EXPECT_TRUE(mesh.ShadowPositions().empty()); // the shadow volumes are off
    // The plain mesh draws unskinned.
    EXPECT_EQ(group->GetSlice(1).mesh->GetDataAs<ra::Mesh>()->GetMaterialPrimSet(0, 1)->GetFlags(), 0);
}

// The third argument of ReadMeshData asks for the shadow data, which the group reader leaves out.
// The mesh is written and read directly here, without a group or slice around it.
TEST_F(MeshChunksTest, ShadowDataRoundTripsWhenAskedFor)
{
    std::unique_ptr<ra::Mesh> original = SkinnedMesh("art/meshes/body", "spine");
    RamStream stream;
    ByteStreamAdapter io(stream);
    {
        Chunky writer(io);
        WriteMeshData(writer, *original);
    }
    stream.Seek(0);
    Chunky reader(io);
    ra::Mesh mesh;
    ReadMeshData(reader, mesh, true);
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    ASSERT_EQ(mesh.ShadowPositions().size(), 2u);
    EXPECT_EQ(mesh.ShadowPositions()[1].z, 6.0f);
    ASSERT_EQ(mesh.ShadowFaces().size(), 1u);
    EXPECT_EQ(mesh.ShadowFaces()[0].vertices[2], 1);
    EXPECT_EQ(mesh.ShadowFaces()[0].normal.y, 1.0f);
    ASSERT_EQ(mesh.ShadowEdges().size(), 1u);
    EXPECT_EQ(mesh.ShadowEdges()[0].faces[1], 5);
    EXPECT_EQ(mesh.ShadowEdges()[0].ends[1].y, 8.0f);
}

// Compares the written bytes with a literal, so a change of layout that writer and reader share,
// and that a round trip would not notice, fails here.
TEST_F(MeshChunksTest, MeshDataHasItsFixedBytes)
{
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetFileValue(5);
    mesh->SetVertexSet(1, MeshChunkVertexSet(kPosition, 1));
    RamStream stream;
    {
        ByteStreamAdapter out(stream);
        Chunky writer(out);
        WriteMeshData(writer, *mesh);
    }
    // A 20-byte header precedes the data. Its size field counts only what follows: 5 + 8 + 4 + 8 +
    // 12 + 4 + 4 + 12 = 57. Numbers are little-endian, so 0.5 (0x3F000000) ends in 0x3F, and the
    // IDs appear back to front. The flags byte is 1 because that is a new mesh's default.
    const std::vector<uint8_t> expected = {
        'A', 'T', 'A', 'D', 'A', 'T', 'A', 'D',  2, 0, 0,    0,    57, 0, 0, 0, 0, 0, 0, 0, // header
        5,   0,   0,   0,   1,                                                              // value, flags
        0,   0,   0,   0,   0,   0,   0,   0,                                               // polygon counts
        0,   0,   0,   0,                                                                   // skin bones
        1,   0,   0,   0,   1,   0,   0,   0,                                               // 1 vertex, position
        0,   0,   0,   0,   0,   0,   0,   0x3F, 0, 0, 0x80, 0x3F,                          // 0, 0.5, 1
        0,   0,   0,   0,                                                                   // no secondary
        0,   0,   0,   0,                                                                   // no groups
        0,   0,   0,   0,   0,   0,   0,   0,    0, 0, 0,    0,                             // no shadow data
    };
    // Must stop the test on a mismatch, since memcmp reads expected.size() bytes from the stream.
    ASSERT_EQ(stream.GetSize(), expected.size());
    EXPECT_EQ(std::memcmp(stream.GetData(), expected.data(), expected.size()), 0);
}

// Version 1 has no flags byte; a secondary count of 0 is followed by the
// group count; an index count of 0 stores nothing more and makes no prim
// set. Shadow data is passed over while the shadow volumes are off.
TEST_F(MeshChunksTest, HandMadeVersionOneMeshReadsWithDefaultsAndSkipsShadowsWhenTheyAreOff)
{
    RamStream stream;
    ByteStreamAdapter io(stream);
    {
        Chunky writer(io);
        writer.WriteDataChunk(kMeshDataTestId, 1);
        for (int32_t v : {9, 1, 2, 0}) io.Write(v); // value, polygons, skin bones
        io.Write(int32_t{3});
        io.Write(kPosition);
        for (int i = 0; i < 9; ++i) io.Write(static_cast<float>(i));
        io.Write(int32_t{0}); // no secondary geometry
        io.Write(int32_t{1});
        io.WriteString("art/shaders/hull");
        io.Write(int32_t{0}); // nothing over the primary geometry
        // The index count for the secondary geometry is stored even though the mesh has none;
        // without it the shadow point count would be taken for it.
        io.Write(int32_t{0});
        io.Write(int32_t{1}); // one shadow point
        for (int i = 0; i < 3; ++i) io.Write(1.0f);
        io.Write(int32_t{0});
        io.Write(int32_t{0});
        writer.PopChunk();
    }
    stream.Seek(0);
    Chunky reader(io);
    ra::Mesh mesh;
    ReadMeshData(reader, mesh);
    // Reaching the end shows that the shadow point was stepped over rather than left unread.
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    EXPECT_EQ(mesh.GetFileValue(), 9);
    EXPECT_EQ(mesh.GetFlags(), 1);
    EXPECT_EQ(mesh.GetGeometryValue(1), 2);
    ASSERT_NE(mesh.GetVertexSet(1), nullptr);
    EXPECT_EQ(mesh.GetVertexSet(1)->GetCount(), 3);
    // Three vertices of three floats each make float 8 the last one, so the whole array was read.
    EXPECT_EQ(ComponentOf(mesh.GetVertexSet(1), 0)[8], 8.0f);
    EXPECT_EQ(mesh.GetVertexSet(0), nullptr);
    ASSERT_EQ(mesh.GetMaterialCount(), 1);
    EXPECT_EQ(mesh.GetMaterialShader(0), m_shader);
    EXPECT_EQ(mesh.GetMaterialPrimSet(0, 1), nullptr);
    EXPECT_TRUE(mesh.ShadowPositions().empty());
}

// Keys ignore letter case: the registered name is spelled differently from the one in the stream
// and still matches. The registered mesh is skinned and the stream's is plain, but the pointer
// comparison alone decides.
TEST_F(MeshChunksTest, RegisteredMeshOfTheSameNameWinsOverTheFilesCopy)
{
    GroupSource first;
    AddSlice(first, PlainMesh("art/meshes/shared"), "", -1);
    RamStream stream = Write(first.group);
    // Another model registered a mesh of that name before.
    Inv::Resource* registered = AddMeshToWarehouse(SkinnedMesh("ART/Meshes/Shared", "spine"));
    ASSERT_NE(registered, nullptr);
    std::unique_ptr<MeshGroup> group = Read(stream, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetSlice(0).mesh, registered);
}

// Each mesh lacks a different bone. Both must be reported, so binding goes on after the first
// failure and only then is the whole group given up as null.
TEST_F(MeshChunksTest, MissingSkinBonesWarnOncePerBoneAndFailTheGroupOnce)
{
    GroupSource source;
    AddSlice(source, SkinnedMesh("art/meshes/a", "arm"), "", -1);
    AddSlice(source, SkinnedMesh("art/meshes/b", "leg"), "", -1);
    RamStream stream = Write(source.group);
    const BoneList skeleton = Skeleton({"root"});
    // Has to exist before the read to catch its warnings.
    db::CaptureSink capture;
    EXPECT_EQ(Read(stream, &skeleton), nullptr);
    const std::vector<std::string> lines = LinesStarting(capture, "'art/ebps/unit': Mesh '");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "'art/ebps/unit': Mesh 'art/meshes/a' requires bone 'arm' for skinning, but it is missing!");
    EXPECT_EQ(lines[1], "'art/ebps/unit': Mesh 'art/meshes/b' requires bone 'leg' for skinning, but it is missing!");
}

TEST_F(MeshChunksTest, CrossReferencedSlicesComeFromTheirModelOrTheMissingModel)
{
    // Two models in the warehouse: a source with a "barrel" slice and the
    // missing model.
    for (const char* name : {"art/ebps/source", RenderModelTypeInfo::kMissingModel}) {
        auto model = std::make_unique<RenderModel>();
        model->SetName(name);
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(1);
        // The mesh is registered under a name of its own per model, while the slice is called just
        // "barrel". The cross reference is looked up by slice name within the model, so the two
        // models' barrels stay distinct.
        const std::string meshName = std::string(name) + "/barrel";
        Inv::Resource* mesh = AddMeshToWarehouse(PlainMesh(meshName.c_str()));
        group->SetSliceName(0, KeyFromName("barrel").value);
        group->SetSliceMesh(0, mesh);
        model->SetMeshGroup(std::move(group));
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
    }
    GroupSource source;
    AddSlice(source, PlainMesh("barrel"), "art/ebps/source", -1);
    // The source model has no "lid", so this slice falls back to the missing model and gets its
    // barrel, although the names differ.
    AddSlice(source, PlainMesh("lid"), "art/ebps/source", -1);
    RamStream stream = Write(source.group);
    {
        // No "MSLC" for cross-referenced slices.
        ByteStreamAdapter in(stream);
        Chunky reader(in);
        // Steps into the group folder and peeks at its first child. Finding the slice list there
        // proves that no slice folder was written before it; the stream is then rewound for the
        // real read.
        reader.ReadFolderChunk(Chunky::MakeID("MSGR"), 1);
        Chunky::ChunkHeader child;
        ASSERT_TRUE(reader.PeekNextChunk(child));
        EXPECT_EQ(child.GetID(), kMeshDataTestId);
        stream.Seek(0);
    }
    db::CaptureSink capture;
    Inv::Warehouse::Instance().PushFrame("art/ebps/reader");
    std::unique_ptr<MeshGroup> group = Read(stream, nullptr);
    Inv::Warehouse::Instance().PopFrame();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetSlice(0).mesh, FindNamedMesh("art/ebps/source/barrel"));
    EXPECT_EQ(group->GetSlice(1).mesh, FindNamedMesh("art/ebps/missingmodel/barrel"));
    EXPECT_EQ(group->GetSliceValue(0), KeyFromName("art/ebps/source").value);
    EXPECT_FALSE(group->GetMaterialFlag(0)); // used by cross-referenced slices only
    EXPECT_TRUE(capture.Contains("MODELS -- Unable to load XREF Mesh 'lid' from 'art/ebps/source'!"));
}

// A headless game has no device: the geometry is passed over and the
// group keeps its slices, shaders and skin binding.
TEST_F(MeshChunksTest, WithoutADeviceTheGeometryIsPassedOver)
{
    RamStream stream;
    {
        // The source meshes hold vertex sets made with the device, so they must be gone before
        // Close; only the bytes outlive this scope.
        GroupSource source;
        AddSlice(source, SkinnedMesh("art/meshes/body", "spine"), "", -1);
        stream = Write(source.group);
    }
    Inv::Warehouse::Shutdown(); // what the device made goes before the device
    Inv::Warehouse::Setup();
    Close();
    ASSERT_EQ(vxGetDevice(), nullptr);
    // The restart dropped the fixture's shader, and the mesh in the stream refers to it by name.
    auto shader = ShaderImp::CreateNew();
    shader->SetName("art/shaders/hull");
    Inv::Warehouse::Instance().AddResource(std::move(shader), ShaderTypeInfo::Instance());
    const BoneList skeleton = Skeleton({"root", "spine"});
    std::unique_ptr<MeshGroup> group = Read(stream, &skeleton);
    ASSERT_NE(group, nullptr);
    // Skipped geometry must still be passed over by its exact size, or the fields after it would
    // be read from the wrong place.
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    ASSERT_EQ(group->GetSliceCount(), 1);
    const ra::Mesh& mesh = *group->GetSlice(0).mesh->GetDataAs<ra::Mesh>();
    EXPECT_EQ(mesh.GetVertexSet(0), nullptr);
    EXPECT_EQ(mesh.GetVertexSet(1), nullptr);
    ASSERT_EQ(mesh.GetMaterialCount(), 1);
    EXPECT_EQ(mesh.GetMaterialPrimSet(0, 1), nullptr);
    EXPECT_EQ(group->GetMaterialCount(), 1);
    ASSERT_EQ(group->GetSkinPairCount(0), 1);
    EXPECT_EQ(group->GetSlice(0).skinPairs[0].bone, 1);
    group.reset();
}

// What a file cannot make the reader do: hand on a slice without a mesh,
// read a vertex set the device cannot hold, allocate for counts the chunk
// cannot hold, or reach outside the data roots.
TEST_F(MeshChunksTest, RefusedMeshGroups)
{
    struct Case {
        const char* label;
        int32_t vertexCount;
        uint32_t boneCount;
        const char* listedMesh;
        const char* sourceModel;
        const char* message;
    };
    const Case cases[] = {
        {"vertex count above 65535", 65536, 0, "art/meshes/m", "", "bad vertex count 65536"},
        {"skin bone count past the chunk", 1, 0x10000000u, "art/meshes/m", "", "skin bone count past the chunk"},
        {"list names an unregistered local mesh", 1, 0, "art/meshes/other", "",
         "mesh 'art/meshes/other' is not in the file"},
        {"source model climbs out of the data", 1, 0, "art/meshes/m", "../../etc/passwd",
         "bad source model name '../../etc/passwd'"},
        {"source model names an alias", 1, 0, "art/meshes/m", "player:art/x", "bad source model name 'player:art/x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cases share the mesh name "art/meshes/m". A fresh warehouse keeps a mesh registered by
        // one case from being found in the next.
        Inv::Warehouse::Shutdown();
        Inv::Warehouse::Setup();
        RamStream stream;
        ByteStreamAdapter io(stream);
        {
            Chunky writer(io);
            // The layout is a group folder holding one slice folder, named after its mesh, with
            // mesh data and a bounding volume, then the slice list: a count and, per slice, mesh
            // name, source model name and bone.
            writer.WriteFolderChunk(Chunky::MakeID("MSGR"), 1);
            writer.WriteFolderChunk(Chunky::MakeID("MSLC"), 1, "art/meshes/m");
            writer.WriteDataChunk(kMeshDataTestId, 2);
            io.Write(int32_t{0});
            io.Write(uint8_t{1});
            io.Write(int32_t{0});
            io.Write(int32_t{0});
            io.Write(c.boneCount);
            // One vertex of positions follows whatever this count says.
            io.Write(c.vertexCount);
            io.Write(kPosition);
            for (int i = 0; i < 3; ++i) io.Write(0.0f);
            for (int i = 0; i < 6; ++i) io.Write(int32_t{0});
            writer.PopChunk();
            BoundVolumeIO::Save(writer, BoundVolume());
            writer.PopChunk();
            writer.WriteDataChunk(kMeshDataTestId, 1);
            io.Write(int32_t{1});
            io.WriteString(c.listedMesh);
            io.WriteString(c.sourceModel);
            io.Write(int32_t{-1});
            writer.PopChunk();
            writer.PopChunk();
        }
        stream.Seek(0);
        // Only a chunk exception with the expected text passes. Returning at all is a failure, and
        // matching the message shows that the case was refused for its own reason and not for some
        // other defect in the bytes.
        try {
            Read(stream, nullptr);
            ADD_FAILURE() << "read";
        } catch (const Chunky::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Both slashes count as separators. A name is refused if it is null, empty or too long, starts
// with a separator, contains a colon, or has ".." as a whole path component; "..hidden" merely
// begins with two dots and is accepted.
TEST(ModelFileReference, PlainNamesUnderTheDataRootsOnly)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"art/ebps/tank", true}, {"art\\ebps\\tank", true}, {"art/..hidden/x", true}, {"", false},
        {"../art/x", false},     {"art/../../x", false},    {"art\\..\\x", false},    {"/etc/passwd", false},
        {"\\art\\x", false},     {"data:art/x", false},     {"c:art", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsModelFileReference(c.name), c.accepted);
    }
    EXPECT_FALSE(IsModelFileReference(nullptr));
    // Nothing but the length is wrong with this name.
    EXPECT_FALSE(IsModelFileReference(std::string(300, 'a').c_str()));
}

} // namespace
