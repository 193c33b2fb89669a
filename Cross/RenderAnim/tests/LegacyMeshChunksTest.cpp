/*
 * Checks the readers and writers of the older mesh chunks. Helpers build the chunk bytes by hand
 * or through the writers, the readers turn them into meshes and mesh groups, and the tests compare
 * fields, slices, skin bones and logged warnings. Meshes, shaders and source models are found by
 * name in the shared warehouse, so a test that must prove something came from the bytes restarts
 * the warehouse between writing and reading. The shader has to be registered again after such a
 * restart. The geometry itself lives on the test device; the last test closes it first.
 */
#include "Cross/RenderAnim/LegacyMeshChunks.h"

#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/Chunky.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/Util/BoundVolumeIO.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using chunktest::Bytes;
using chunktest::LeBytes;

// Bit c of a format announces vertex component c, which is how LegacyComponents tests it.
constexpr uint32_t kLegacyPos = 1u << 0;
constexpr uint32_t kLegacyWeights = 1u << 1;
constexpr uint32_t kLegacyNormal = 1u << 2;
constexpr uint32_t kLegacyExtra = 1u << 3;
constexpr uint32_t kLegacyUv = 1u << 5;

// Writes the payload raw as one chunk, so a test can store versions and damaged contents that the
// writers do not produce.
void LegacyData(Chunky& w, const char* id, uint32_t version, const Bytes& payload, const char* name = nullptr)
{
    w.WriteDataChunk(Chunky::MakeID(id), version, name);
    w.GetAdapter().WriteArray(payload.data(), payload.size());
    w.PopChunk();
}

// The radius is what tells volumes apart in the tests: 5 for a geometry's own, 1 for the ones
// after it, 8 for a geometry group and 3 for the written mesh group.
void LegacyBounds(Chunky& w, float radius)
{
    BoundVolume bounds;
    bounds.sphereRadius = radius;
    bounds.flags = BoundVolume::kHasVolume;
    BoundVolumeIO::Save(w, bounds);
}

// Low byte first: 0x0102 is written as 02 01. It returns the buffer, so nested calls write from
// the innermost outwards.
LeBytes& LegacyU16(LeBytes& b, uint16_t v)
{
    return b.U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8));
}

// Component c of vertex v, element e: 100 c + 10 v + e, so every value
// differs.
float LegacyValue(int32_t c, int32_t v, int32_t e)
{
    // For example component 5, vertex 9, element 1 is 500 + 90 + 1 = 591. Values stay distinct as
    // long as vertex and element are below 10.
    return static_cast<float>(100 * c + 10 * v + e);
}

// Components are stored one after the other, not interleaved: every vertex's component 0, then
// every vertex's component 1, and so on.
void LegacyComponents(LeBytes& b, int32_t vertices, uint32_t format, bool extra)
{
    for (int32_t c : {0, 1, 2, 5}) {
        // The extra words sit just before component 5, one 32-bit word a vertex. They are written
        // ahead of the format test, so they do not depend on bit 5.
        if (c == 5 && extra)
            for (int32_t v = 0; v < vertices; ++v) b.U32(0xDEADBEEFu);
        if (!(format & (1u << c))) continue;
        for (int32_t v = 0; v < vertices; ++v)
            for (int32_t e = 0; e < vx::VertexComponentSize(c) / 4; ++e) b.F32(LegacyValue(c, v, e));
    }
}

// Reads a component back as one flat list, so element e of vertex v is at v times the floats per
// vertex, plus e. The component has to be in the set's format.
std::vector<float> LegacyComponentOf(vx::VertexSet* set, int32_t component)
{
    std::vector<float> values(static_cast<size_t>(set->GetCount() * vx::VertexComponentSize(component) / 4));
    vx::VertexSet::GetAttributeData(set, component, values.data(), 0, static_cast<uint16_t>(set->GetCount()));
    return values;
}

// One node in the geometry's trailing list. The skin flag is stored from version 2 on; a record
// that has it becomes a skin bone of the mesh.
struct LegacyNodeRecord {
    const char* name;
    bool skin;
};

// The older "GEOM" geometry "DATA" of that version.
Bytes GeometryBytes(uint32_t version, int32_t vertices, uint32_t format,
                    const std::vector<std::vector<uint16_t>>& materials, const std::vector<LegacyNodeRecord>& records)
{
    LeBytes b;
    // Versions 2 and 3 start with the vertex count straight away, so a reader that expected the
    // mesh value there would be off by four bytes.
    if (version >= 4) b.U32(7); // mesh value
    b.U32(static_cast<uint32_t>(vertices)).U32(format);
    // Bit 3 stays set in the stored format in every version, but up to version 4 it also means
    // that the extra words are in the data. From version 5 the same bit brings no bytes.
    LegacyComponents(b, vertices, format & ~kLegacyExtra, version <= 4 && (format & kLegacyExtra));
    if (version >= 3) b.U8(0x55);
    b.U32(static_cast<uint32_t>(materials.size()));
    // Unlike the newer mesh data, no vertex range follows the indices; the reader has to work it
    // out from them.
    for (const std::vector<uint16_t>& indices : materials) {
        b.Text("art/shaders/hull").U32(static_cast<uint32_t>(indices.size()));
        for (uint16_t i : indices) LegacyU16(b, i);
    }
    b.U32(static_cast<uint32_t>(records.size()));
    for (const LegacyNodeRecord& r : records) {
        b.Text(r.name);
        for (int i = 0; i < 12; ++i) b.F32(1.0f);
        // Version 1 records end after the twelve floats.
        if (version >= 2) b.U8(r.skin ? 1 : 0);
    }
    return b.bytes;
}

// A "GEOM" folder with its data, its own "BVOL" (radius 5) and `extraBounds`
// more.
void WriteGeometry(Chunky& w, const char* name, uint32_t version, const Bytes& data, int32_t extraBounds)
{
    // The mesh's name is on the folder, not in the data. The order matters: the first volume after
    // the data is the mesh's own, and the later ones belong to the node records, one for each.
    w.WriteFolderChunk(Chunky::MakeID("GEOM"), 2, name);
    LegacyData(w, "DATA", version, data);
    LegacyBounds(w, 5.0f);
    for (int32_t i = 0; i < extraBounds; ++i) LegacyBounds(w, 1.0f);
    w.PopChunk();
}

// A device, a warehouse with the shader "art/shaders/hull", and models to
// borrow meshes from.
class LegacyMeshChunksTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        // The device comes first, then the warehouse, then the shader that is registered in it.
        // TearDown goes the other way, so warehouse meshes give up their vertex and index sets
        // while the device is still there.
        rendertest::RenderDeviceTest::SetUp();
        Inv::Warehouse::Setup();
        // Makes a fatal error an exception, so it fails one test and does not end the run.
        db::SetFatalThrows(true);
        RegisterShader();
    }
    void TearDown() override
    {
        Inv::Warehouse::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }
    void RegisterShader()
    {
        // The stored pointer belongs to the warehouse. After a Shutdown it is stale, and tests
        // that restart the warehouse call this again before they compare shaders.
        auto shader = ShaderImp::CreateNew();
        shader->SetName("art/shaders/hull");
        m_shader = Inv::Warehouse::Instance().AddResource(std::move(shader), ShaderTypeInfo::Instance());
    }

    // A registered mesh of three positions drawn by the shader, with a skin
    // bone per name.
    Inv::Resource* RegisterMesh(const char* name, const std::vector<const char*>& bones)
    {
        // The file value 9 and the positions 1 to 9 are markers that the read-back tests look for.
        auto mesh = std::make_unique<ra::Mesh>();
        mesh->SetName(name);
        mesh->SetFileValue(9);
        mesh->SetGeometryValue(1, 1);
        // Link b gets the value b + 4, so the first bone has 4 and the second 5. The offset keeps
        // a link's value from being mistaken for its index.
        mesh->ResizeBoneLinks(static_cast<int32_t>(bones.size()));
        for (size_t b = 0; b < bones.size(); ++b)
            mesh->SetBoneLink(static_cast<int32_t>(b), KeyFromName(bones[b]).value, static_cast<int32_t>(b) + 4);
        mesh->ResizeMaterials(1);
        mesh->SetMaterialShader(0, m_shader);
        // Weights are announced only for a mesh with bones, which gives the writers both vertex
        // formats to deal with.
        const uint32_t format = kLegacyPos | (bones.empty() ? 0u : kLegacyWeights);
        vx::VertexSet* vertices = vxCreateVertexSet();
        EXPECT_TRUE(vertices->Create(&format, 3, 0));
        const float positions[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        vx::VertexSet::SetAttributeData(vertices, 0, positions, 0, 3);
        mesh->SetVertexSet(1, vertices);
        vx::PrimSet* primSet = vxCreatePrimSet();
        EXPECT_TRUE(primSet->Create(vertices, nullptr, 0));
        // The index count has to be set before SetIndices fills the three places.
        primSet->SetIndexCount(3);
        // The range covers vertices 0 to 2, which is what the indices below refer to.
        primSet->SetVertexRange(vertices->AddRange(0, 3));
        const uint16_t indices[3] = {2, 1, 0};
        primSet->SetIndices(0, 3, indices);
        mesh->SetMaterialPrimSet(0, 1, primSet);
        return AddMeshToWarehouse(std::move(mesh));
    }

    // Registers the model `name` whose one slice "gun" has the mesh `mesh`.
    void RegisterSourceModel(const char* name, const char* mesh)
    {
        // Cross-references look a mesh up by the model's name and then by the slice's name, here
        // 'gun', which differs from the name of the mesh itself.
        auto model = std::make_unique<RenderModel>();
        model->SetName(name);
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(1);
        group->SetSliceName(0, KeyFromName("gun").value);
        // INVALID marks a slice whose mesh is the model's own; a borrowed mesh has the key of its
        // source model here.
        group->SetSliceValue(0, Dictionary::Key::INVALID.value);
        // Also puts the mesh in the warehouse, so FindNamedMesh gives it afterwards.
        group->SetSliceMesh(0, RegisterMesh(mesh, {}));
        model->SetMeshGroup(std::move(group));
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
    }

    static std::unique_ptr<BoneList> Skeleton(const std::vector<const char*>& bones)
    {
        // A bone's index is its place in the list, so tests reorder the names to prove that
        // binding goes by name.
        auto skeleton = std::make_unique<BoneList>(static_cast<int32_t>(bones.size()));
        for (size_t b = 0; b < bones.size(); ++b)
            skeleton->SetNameKey(static_cast<int32_t>(b), KeyFromName(bones[b]).value);
        skeleton->ComputeBindTransforms();
        return skeleton;
    }

    Inv::Resource* m_shader = nullptr;
};

// The legacy geometry of a one-vertex mesh, field by field; reading those
// bytes gives the same mesh back.
TEST_F(LegacyMeshChunksTest, MeshDataHasItsFixedBytesAndReadsBack)
{
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetName("m");
    mesh->SetFileValue(5);
    mesh->SetFlags(0x5A);
    mesh->SetGeometryValue(1, 2); // high detail
    mesh->SetGeometryValue(0, 1); // low detail
    mesh->ResizeBoneLinks(1);
    mesh->SetBoneLink(0, KeyFromName("b").value, 3);
    mesh->ResizeMaterials(2);
    mesh->SetMaterialShader(0, m_shader);
    // This material gets a shader but no index data, to cover the shorter form in which it is
    // stored.
    mesh->SetMaterialShader(1, m_shader);
    const uint32_t format = kLegacyPos;
    vx::VertexSet* vertices = vxCreateVertexSet();
    ASSERT_TRUE(vertices->Create(&format, 1, 0));
    const float position[3] = {1.5f, 2.5f, 3.5f};
    vx::VertexSet::SetAttributeData(vertices, 0, position, 0, 1);
    mesh->SetVertexSet(1, vertices);
    vx::PrimSet* primSet = vxCreatePrimSet();
    ASSERT_TRUE(primSet->Create(vertices, nullptr, 0));
    primSet->SetIndexCount(3);
    primSet->SetVertexRange(vertices->AddRange(0, 1));
    // One vertex is enough for a triangle that uses it three times, which keeps the expected bytes
    // short.
    const uint16_t indices[3] = {0, 0, 0};
    primSet->SetIndices(0, 3, indices);
    mesh->SetMaterialPrimSet(0, 1, primSet);

    const Bytes bytes = chunktest::Written([&](Chunky& w) { WriteLegacyMeshData(w, *mesh); });
    LeBytes expected;
    // Kind, id, version 2, payload size and a zero word: five words, 20 bytes. The size is left at
    // 0 and filled in once the payload is complete.
    expected.U32(Chunky::MakeID("DATA")).U32(Chunky::MakeID("DATA")).U32(2).U32(0).U32(0);
    expected.U32(5).U8(0x5A).U32(2).U32(1);          // value, flags, high, low
    expected.U32(1).Text("b").U32(3);                // skin bones
    expected.U32(1).U32(format);                     // vertices
    expected.F32(1.5f).F32(2.5f).F32(3.5f);          // positions
    expected.U32(2).Text("art/shaders/hull").U32(3); // materials
    LegacyU16(LegacyU16(LegacyU16(expected, 0), 0), 0);
    LegacyU16(LegacyU16(expected, 0), 1);     // first vertex, vertex count
    // With an index count of 0 the record ends there: neither indices nor a vertex range follow.
    expected.Text("art/shaders/hull").U32(0); // a material without indices
    // The payload is all that comes after the 20-byte header. The loop below puts its size, low
    // byte first, at offset 12, where the fourth header word starts.
    const uint32_t size = static_cast<uint32_t>(expected.bytes.size() - 20);
    for (int i = 0; i < 4; ++i) expected.bytes[12 + i] = static_cast<uint8_t>(size >> (8 * i));
    EXPECT_EQ(bytes, expected.bytes);

    ra::Mesh back;
    // The payload does not hold the mesh's name, so the reader's caller has to set it.
    back.SetName("m");
    chunktest::ReadBytes(bytes, [&](Chunky& r) { ReadLegacyMeshData(r, back); });
    EXPECT_EQ(back.GetFileValue(), 5);
    EXPECT_EQ(back.GetFlags(), 0x5A);
    EXPECT_EQ(back.GetGeometryValue(1), 2);
    EXPECT_EQ(back.GetGeometryValue(0), 1);
    ASSERT_EQ(back.GetBoneLinkCount(), 1);
    EXPECT_EQ(back.GetBoneLink(0).nameKey, KeyFromName("b").value);
    EXPECT_EQ(back.GetBoneLink(0).value, 3);
    ASSERT_NE(back.GetVertexSet(1), nullptr);
    EXPECT_EQ(LegacyComponentOf(back.GetVertexSet(1), 0), std::vector<float>({1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(back.GetVertexSet(0), nullptr) << "the legacy geometry has no secondary set";
    ASSERT_EQ(back.GetMaterialCount(), 2);
    EXPECT_EQ(back.GetMaterialShader(1), m_shader);
    ASSERT_NE(back.GetMaterialPrimSet(0, 1), nullptr);
    EXPECT_EQ(back.GetMaterialPrimSet(0, 1)->GetIndexCount(), 3);
    // A stored index count of 0 comes back as no primitive set at all, so users of a material must
    // test for null.
    EXPECT_EQ(back.GetMaterialPrimSet(1, 1), nullptr);
}

// Older versions and formats: v1 has no flags byte; only the components
// the format announces are stored.
TEST_F(LegacyMeshChunksTest, MeshDataReadsTheStoredComponentsOfEachVersion)
{
    struct Case {
        const char* what;
        uint32_t version;
        uint32_t format;
    };
    const Case cases[] = {
        {"v1 without weights", 1, kLegacyPos | kLegacyNormal | kLegacyUv},
        {"v2 with weights", 2, kLegacyPos | kLegacyWeights | kLegacyNormal | kLegacyUv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeBytes b;
        // The fields in order: mesh value, flags byte from version 2, high and low detail values,
        // skin bone count, vertex count and format. After the components comes the material count,
        // 0 here.
        b.U32(1);
        if (c.version >= 2) b.U8(0);
        b.U32(0).U32(0).U32(0).U32(2).U32(c.format);
        LegacyComponents(b, 2, c.format, false);
        b.U32(0);
        const Bytes bytes = chunktest::Written([&](Chunky& w) { LegacyData(w, "DATA", c.version, b.bytes); });
        ra::Mesh mesh;
        chunktest::ReadBytes(bytes, [&](Chunky& r) { ReadLegacyMeshData(r, mesh); });
        // The version 2 record stores a flags byte of 0, which replaces the default; version 1 has
        // none, so the nonzero default stays.
        EXPECT_EQ(mesh.GetFlags() != 0, c.version == 1) << "v1 keeps the default flag";
        vx::VertexSet* set = mesh.GetVertexSet(1);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(*set->GetFormat(), c.format);
        // Normals have three floats a vertex, so entry 3 is vertex 1, element 0: 210. In the first
        // case this holds only if no weights are skipped before them.
        EXPECT_EQ(LegacyComponentOf(set, 2)[3], LegacyValue(2, 1, 0));
        // Texture coordinates have two floats a vertex, so entry 3 is vertex 1, element 1: 511.
        EXPECT_EQ(LegacyComponentOf(set, 5)[3], LegacyValue(5, 1, 1));
    }
}

TEST_F(LegacyMeshChunksTest, UnregisteredShaderIsWarnedAboutAndGivesThePlaceholder)
{
    LeBytes b;
    // A mesh without bones or vertices and with one material, whose shader is not in the
    // warehouse.
    b.U32(0).U8(1).U32(0).U32(0).U32(0).U32(0).U32(kLegacyPos).U32(1).Text("art/shaders/none").U32(0);
    const Bytes bytes = chunktest::Written([&](Chunky& w) { LegacyData(w, "DATA", 2, b.bytes); });
    db::CaptureSink capture;
    ra::Mesh mesh;
    // Set before the reading because the warning names the mesh.
    mesh.SetName("art/meshes/hull");
    chunktest::ReadBytes(bytes, [&](Chunky& r) { ReadLegacyMeshData(r, mesh); });
    EXPECT_TRUE(capture.Contains("Mesh 'art/meshes/hull': Unable to load shader 'art/shaders/none' (Make sure the "
                                 "MAX Ref does not have IgnoreShaders on!"))
        << testing::PrintToString(capture.Texts());
    // The material must not be left without a shader. The placeholder has the name that was asked
    // for, so the missing shader can still be told from the mesh.
    ASSERT_NE(mesh.GetMaterialShader(0), nullptr);
    EXPECT_STREQ(mesh.GetMaterialShader(0)->GetData()->GetName(), "art/shaders/none");
}

// Damaged geometry is refused before anything is made from it.
TEST_F(LegacyMeshChunksTest, MeshDataRefusesWhatTheVerticesCannotHold)
{
    struct Case {
        const char* what;
        int32_t vertices;
        uint16_t index;
        uint16_t first;
        uint16_t count;
    };
    // Indices and ranges are 16-bit, so 65536 vertices are one too many. With 2 vertices the valid
    // indices are 0 and 1, which makes 2 wrong, and a range from 1 with 2 vertices would end at 3.
    const Case cases[] = {
        {"vertex count above 65535", 65536, 0, 0, 1},
        {"negative vertex count", -1, 0, 0, 1},
        {"index past the vertices", 2, 2, 0, 2},
        {"range past the vertices", 2, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeBytes b;
        b.U32(0).U8(1).U32(0).U32(0).U32(0).U32(static_cast<uint32_t>(c.vertices)).U32(kLegacyPos);
        // The rows with an impossible count carry no vertex data; the count itself has to be
        // refused.
        if (c.vertices > 0 && c.vertices < 10) LegacyComponents(b, c.vertices, kLegacyPos, false);
        b.U32(1).Text("art/shaders/hull").U32(1);
        // Written from the inside out: the single index, then the first vertex and the vertex
        // count of the range.
        LegacyU16(LegacyU16(LegacyU16(b, c.index), c.first), c.count);
        const Bytes bytes = chunktest::Written([&](Chunky& w) { LegacyData(w, "DATA", 2, b.bytes); });
        ra::Mesh mesh;
        EXPECT_THROW(chunktest::ReadBytes(bytes, [&](Chunky& r) { ReadLegacyMeshData(r, mesh); }), Chunky::Exception);
    }
}

// The older geometry: the extra component of v4, the vertex range computed
// from the indices, polygons from the index counts, skin bones from the
// node records and their bound volumes.
TEST_F(LegacyMeshChunksTest, GeometryFolderReadsEachVersion)
{
    struct Case {
        const char* what;
        uint32_t version;
        uint32_t format;
        uint32_t formatRead;
        int32_t value;
    };
    // Version 4 clears bit 3 from the format and passes its words over. Version 5 keeps the bit
    // and finds no words for it. Version 2 has no mesh value, so it reads as 0.
    const Case cases[] = {
        {"v4 drops the extra component", 4, kLegacyPos | kLegacyExtra | kLegacyUv, kLegacyPos | kLegacyUv, 7},
        {"v5 keeps bit 3 and reads nothing more", 5, kLegacyPos | kLegacyExtra | kLegacyUv,
         kLegacyPos | kLegacyExtra | kLegacyUv, 7},
        {"v2 has no mesh value", 2, kLegacyPos | kLegacyUv, kLegacyPos | kLegacyUv, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only b is marked as skin, so the mesh gets one link, with the record's index 1 as its
        // value.
        const std::vector<LegacyNodeRecord> records = {{"a", false}, {"b", true}, {"c", false}};
        const Bytes data = GeometryBytes(c.version, 10, c.format, {{4, 9, 7}, {0, 1, 2, 3, 4, 5}}, records);
        const Bytes bytes =
            chunktest::Written([&](Chunky& w) { WriteGeometry(w, "art/meshes/rock", c.version, data, 3); });
        std::unique_ptr<ra::Mesh> mesh;
        chunktest::ReadBytes(bytes, [&](Chunky& r) { mesh = ReadGeometryFolder(r); });
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), "art/meshes/rock");
        EXPECT_EQ(mesh->GetFileValue(), c.value);
        vx::VertexSet* set = mesh->GetVertexSet(1);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(*set->GetFormat(), c.formatRead);
        // Entry 19 is vertex 9, element 1, that is 591. It is the last value stored, so it also
        // shows that the extra words before it were passed over in full.
        EXPECT_EQ(LegacyComponentOf(set, 5)[19], LegacyValue(5, 9, 1));
        // Polygons are indices divided by three: 3 / 3 + 6 / 3 = 3 over the two materials.
        EXPECT_EQ(mesh->GetGeometryValue(1), 3) << "one and two triangles";
        vx::PrimSet* primSet = mesh->GetMaterialPrimSet(0, 1);
        ASSERT_NE(primSet, nullptr);
        uint16_t first = 0;
        uint16_t count = 0;
        set->GetRange(primSet->GetVertexRange(), &first, &count);
        // The range runs from the lowest to the highest index used: 4, 9, 7 gives a first vertex
        // of 4 and 9 - 4 + 1 = 6 vertices.
        EXPECT_EQ(first, 4);
        EXPECT_EQ(count, 6);
        ASSERT_EQ(mesh->GetBoneLinkCount(), 1);
        EXPECT_EQ(mesh->GetBoneLink(0).nameKey, KeyFromName("b").value);
        EXPECT_EQ(mesh->GetBoneLink(0).value, 1);
        // The radius is that of the mesh's own volume; the three node volumes of radius 1 do not
        // change it.
        EXPECT_EQ(mesh->GetBoundVolume().sphereRadius, 5.0f);
    }
    // Each node record has a bound volume of its own after the mesh's.
    const Bytes data = GeometryBytes(5, 3, kLegacyPos, {}, {{"a", false}, {"b", false}});
    // Two node records but one volume after the mesh's own, so the reader runs out of volumes and
    // must throw.
    const Bytes short_ = chunktest::Written([&](Chunky& w) { WriteGeometry(w, "art/meshes/rock", 5, data, 1); });
    EXPECT_THROW(chunktest::ReadBytes(short_, [](Chunky& r) { ReadGeometryFolder(r); }), Chunky::Exception);
}

TEST_F(LegacyMeshChunksTest, MeshFolderOfGeometriesGivesOneSlicePerGeometry)
{
    const Bytes data = GeometryBytes(5, 3, kLegacyPos, {{0, 1, 2}}, {});
    const Bytes bytes = chunktest::Written([&](Chunky& w) {
        w.WriteFolderChunk(Chunky::MakeID("MESH"), 2, "whatever");
        WriteGeometry(w, "art/meshes/a", 5, data, 0);
        WriteGeometry(w, "art/meshes/b", 5, data, 0);
        w.PopChunk();
    });
    std::unique_ptr<MeshGroup> group;
    chunktest::ReadBytes(bytes, [&](Chunky& r) { group = ReadLegacyMeshFolder(r, "art/ebps/rock.sgm"); });
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSliceCount(), 2);
    // Slices keep the order of the folders, and the meshes are registered under the folder names.
    EXPECT_EQ(group->GetSlice(1).mesh, FindNamedMesh("art/meshes/b"));
    EXPECT_EQ(group->GetSliceName(1), KeyFromName("art/meshes/b").value);
    EXPECT_EQ(group->GetSliceValue(1), Dictionary::Key::INVALID.value);
    EXPECT_EQ(group->GetBoundVolume().sphereRadius, 5.0f) << "both meshes' bounds";
    EXPECT_FALSE(group->GetBoundVolume().IsEmpty());

    const Bytes empty = chunktest::Written([&](Chunky& w) {
        w.WriteFolderChunk(Chunky::MakeID("MESH"), 2);
        w.PopChunk();
    });
    // The variable still holds the first group, so null afterwards shows that the reader returned
    // null for a folder without geometries.
    chunktest::ReadBytes(empty, [&](Chunky& r) { group = ReadLegacyMeshFolder(r, "art/ebps/rock.sgm"); });
    EXPECT_EQ(group, nullptr);
}

// A geometry group: nested meshes and cross-references to other models'
// meshes, each node's link bone.
TEST_F(LegacyMeshChunksTest, GeometryGroupReadsNestedAndCrossReferencedMeshes)
{
    RegisterSourceModel("art/ebps/source", "art/meshes/gun");
    RegisterSourceModel(RenderModelTypeInfo::kMissingModel, "art/meshes/missing");
    const Bytes geometry = GeometryBytes(5, 3, kLegacyPos, {{0, 1, 2}}, {});
    // A node is an INFO record of twelve floats and the link bone, followed by what the child
    // callback writes. Version 1 has one more word after the bone, which must not be taken for
    // something else.
    auto node = [&](Chunky& w, uint32_t infoVersion, int32_t bone, const std::function<void()>& child) {
        w.WriteFolderChunk(Chunky::MakeID("NODE"), 1);
        LeBytes info;
        for (int i = 0; i < 12; ++i) info.F32(0.0f);
        info.U32(static_cast<uint32_t>(bone));
        if (infoVersion == 1) info.U32(77);
        LegacyData(w, "INFO", infoVersion, info.bytes);
        child();
        w.PopChunk();
    };
    auto xref = [&](Chunky& w, uint32_t version, const char* path, const char* mesh) {
        LeBytes b;
        b.Text(path).Text(mesh);
        // Up to version 3 the record goes on with a byte and two more strings. They have to be
        // consumed although nothing below depends on them.
        if (version <= 3) b.U8(1).Text("x").Text("y");
        LegacyData(w, "XREF", version, b.bytes);
    };
    const Bytes bytes = chunktest::Written([&](Chunky& w) {
        w.WriteFolderChunk(Chunky::MakeID("MESH"), 2);
        w.WriteFolderChunk(Chunky::MakeID("GGRP"), 1);
        LegacyData(w, "INFO", 1, {1});
        // The group's own volume wins: the nested hull has radius 5, yet the group reads back as
        // 8.
        LegacyBounds(w, 8.0f);
        node(w, 1, 3, [&] {
            w.WriteFolderChunk(Chunky::MakeID("MESH"), 2);
            WriteGeometry(w, "art/meshes/hull", 5, geometry, 0);
            w.PopChunk();
        });
        node(w, 2, -1, [&] { xref(w, 6, "art/ebps/source", "gun"); });
        node(w, 2, 0, [&] { xref(w, 2, "DATA:art/ebps/source.sgm", "gun"); });
        node(w, 2, 1, [&] { xref(w, 3, "art/ebps/source", "nope"); });
        w.PopChunk();
        w.PopChunk();
    });
    db::CaptureSink capture;
    std::unique_ptr<MeshGroup> group;
    chunktest::ReadBytes(bytes, [&](Chunky& r) { group = ReadLegacyMeshFolder(r, "art/ebps/tank.sgm"); });
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetBoundVolume().sphereRadius, 8.0f);
    ASSERT_EQ(group->GetSliceCount(), 4);
    const struct {
        int32_t bone;
        const char* mesh;
        const char* source;
    } expected[] = {
        {3, "art/meshes/hull", nullptr},
        {-1, "art/meshes/gun", "art/ebps/source"},
        {0, "art/meshes/gun", "art/ebps/source"}, // the alias and extension dropped
        {1, "art/meshes/missing", "art/ebps/source"},
    };
    for (int32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(group->GetSliceBone(s), expected[s].bone);
        EXPECT_EQ(group->GetSlice(s).mesh, FindNamedMesh(expected[s].mesh));
        // The slice is named after the mesh it got, not after the name in the cross-reference.
        EXPECT_EQ(group->GetSliceName(s), KeyFromName(expected[s].mesh).value);
        EXPECT_EQ(group->GetSliceValue(s),
                  expected[s].source ? KeyFromName(expected[s].source).value : Dictionary::Key::INVALID.value);
    }
    EXPECT_TRUE(capture.Contains("MODELS -- 'art/ebps/tank.sgm': Unable to load XREF Mesh 'nope' from "
                                 "'art/ebps/source'!"))
        << testing::PrintToString(capture.Texts());
}

// Names from the file stay under the data roots, and a node must bring a
// mesh.
TEST_F(LegacyMeshChunksTest, GeometryNodeRefusesBadPathsAndMissingMeshes)
{
    // The source model is present, so a refusal below comes from the path and not from a failed
    // lookup.
    RegisterSourceModel("art/ebps/source", "art/meshes/gun");
    const char* const paths[] = {"../art/ebps/source", "/art/ebps/source", "c:/art/ebps/source", "art/../../x", ""};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const Bytes bytes = chunktest::Written([&](Chunky& w) {
            w.WriteFolderChunk(Chunky::MakeID("NODE"), 1);
            LeBytes info;
            // Thirteen zero words: the twelve floats and link bone 0.
            for (int i = 0; i < 13; ++i) info.U32(0);
            LegacyData(w, "INFO", 2, info.bytes);
            LeBytes b;
            b.Text(path).Text("gun");
            LegacyData(w, "XREF", 6, b.bytes);
            w.PopChunk();
        });
        MeshGroup group;
        EXPECT_THROW(chunktest::ReadBytes(bytes, [&](Chunky& r) { ReadGeometryNode(r, group, "s"); }),
                     Chunky::Exception);
    }
    // A node that ends after its INFO has nothing to draw and is refused, instead of leaving a
    // slice without a mesh.
    const Bytes bare = chunktest::Written([&](Chunky& w) {
        w.WriteFolderChunk(Chunky::MakeID("NODE"), 1);
        LeBytes info;
        for (int i = 0; i < 13; ++i) info.U32(0);
        LegacyData(w, "INFO", 2, info.bytes);
        w.PopChunk();
    });
    MeshGroup group;
    EXPECT_THROW(chunktest::ReadBytes(bare, [&](Chunky& r) { ReadGeometryNode(r, group, "s"); }), Chunky::Exception);
}

// The legacy "MSGR" written and read back, bound to the skeleton by bone
// name.
TEST_F(LegacyMeshChunksTest, MeshGroupWritesAndReadsBack)
{
    // The group is owned through a pointer so that it can be destroyed in the middle of the test;
    // the reference is for the filling and is dead after the reset.
    auto owned = std::make_unique<MeshGroup>();
    MeshGroup& group = *owned;
    group.ResizeSlices(3);
    const char* const meshes[] = {"art/meshes/body", "art/meshes/cape", "art/meshes/gun"};
    const std::vector<const char*> bones[] = {{"spine", "hip"}, {}, {}};
    for (int32_t s = 0; s < 2; ++s) {
        group.SetSliceName(s, KeyFromName(meshes[s]).value);
        group.SetSliceValue(s, Dictionary::Key::INVALID.value);
        group.SetSliceMesh(s, RegisterMesh(meshes[s], bones[s]));
        // Link bones -1 and 0: one slice without a bone and one on the first bone.
        group.SetSliceBone(s, s - 1);
    }
    RegisterSourceModel("art/ebps/source", meshes[2]);
    // The third slice is borrowed: its name is the slice name in the source model and its value
    // the key of that model. The writer must store it as a reference, not as mesh data.
    group.SetSliceName(2, KeyFromName("gun").value);
    group.SetSliceValue(2, KeyFromName("art/ebps/source").value);
    group.SetSliceMesh(2, FindNamedMesh(meshes[2]));
    BoundVolume bounds;
    bounds.sphereRadius = 3.0f;
    bounds.flags = BoundVolume::kHasVolume;
    group.SetBounds(bounds);
    const Bytes bytes = chunktest::Written([&](Chunky& w) { WriteLegacyMeshGroupChunks(w, group); });
    // Copied out now because the group is gone by the time the results are compared.
    std::vector<uint32_t> names, values;
    std::vector<int32_t> links;
    for (int32_t s = 0; s < 3; ++s) {
        names.push_back(group.GetSliceName(s));
        values.push_back(group.GetSliceValue(s));
        links.push_back(group.GetSliceBone(s));
    }
    // The group refers to warehouse meshes, so it has to go before the warehouse is shut down.
    owned.reset();

    // Read into a warehouse that has only the shader and the source model.
    Inv::Warehouse::Shutdown();
    Inv::Warehouse::Setup();
    RegisterShader();
    RegisterSourceModel("art/ebps/source", meshes[2]);
    // The order differs from the mesh's own bone list, spine before hip, so matching by position
    // would give the wrong bones.
    const std::unique_ptr<BoneList> skeleton = Skeleton({"root", "hip", "spine"});
    std::unique_ptr<MeshGroup> back;
    chunktest::ReadBytes(bytes, [&](Chunky& r) { back = ReadLegacyMeshGroupChunks(r, skeleton.get()); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetBoundVolume().sphereRadius, 3.0f);
    ASSERT_EQ(back->GetSliceCount(), 3);
    for (int32_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(back->GetSlice(s).mesh, FindNamedMesh(meshes[s]));
        EXPECT_EQ(back->GetSliceName(s), names[s]);
        EXPECT_EQ(back->GetSliceValue(s), values[s]);
        EXPECT_EQ(back->GetSliceBone(s), links[s]);
    }
    const ra::Mesh& body = *back->GetSlice(0).mesh->GetDataAs<ra::Mesh>();
    EXPECT_EQ(body.GetFileValue(), 9);
    // Entry 8 is the z of the third vertex, the last of the values 1 to 9 set in RegisterMesh.
    EXPECT_EQ(LegacyComponentOf(body.GetVertexSet(1), 0)[8], 9.0f);
    ASSERT_EQ(back->GetSkinPairCount(0), 2);
    // The slot is the link value stored with the mesh, 4 for its first bone, while the bone is the
    // index in this skeleton.
    EXPECT_EQ(back->GetSlice(0).skinPairs[0].slot, 4);
    EXPECT_EQ(back->GetSlice(0).skinPairs[0].bone, 2); // spine
    EXPECT_EQ(back->GetSlice(0).skinPairs[1].bone, 1); // hip
}

TEST_F(LegacyMeshChunksTest, MissingSkinBonesFailTheGroupAfterOneWarningEach)
{
    Bytes bytes;
    {
        // The scope ends the group before the warehouse that owns its mesh is shut down.
        MeshGroup group;
        group.ResizeSlices(1);
        group.SetSliceName(0, KeyFromName("art/meshes/body").value);
        group.SetSliceValue(0, Dictionary::Key::INVALID.value);
        group.SetSliceMesh(0, RegisterMesh("art/meshes/body", {"spine", "tail", "hip"}));
        bytes = chunktest::Written([&](Chunky& w) { WriteLegacyMeshGroupChunks(w, group); });
    }
    Inv::Warehouse::Shutdown();
    Inv::Warehouse::Setup();
    RegisterShader();
    // Has hip but neither spine nor tail. The reading must go on past the first missing bone so
    // that both are reported, and then give no group.
    const std::unique_ptr<BoneList> skeleton = Skeleton({"hip"});
    db::CaptureSink capture;
    std::unique_ptr<MeshGroup> back;
    chunktest::ReadBytes(bytes, [&](Chunky& r) { back = ReadLegacyMeshGroupChunks(r, skeleton.get()); });
    EXPECT_EQ(back, nullptr);
    for (const char* bone : {"spine", "tail"})
        EXPECT_EQ(capture.Count(std::string("Mesh 'art/meshes/body' requires bone '") + bone +
                                "' for skinning, but it is missing!"),
                  1u)
            << testing::PrintToString(capture.Texts());

    // Without a skeleton the group is read unbound; binding later fails the
    // same way.
    chunktest::ReadBytes(bytes, [&](Chunky& r) { back = ReadLegacyMeshGroupChunks(r, nullptr); });
    ASSERT_NE(back, nullptr);
    // Fails by returning false, and the group stays usable: the next call binds the same group to
    // a complete skeleton.
    EXPECT_FALSE(SetSkeletonAndBind(*back, *skeleton));
    const std::unique_ptr<BoneList> full = Skeleton({"hip", "tail", "spine"});
    EXPECT_TRUE(SetSkeletonAndBind(*back, *full));
    // A link bone the skeleton lacks is refused rather than drawn from.
    for (int32_t bone : {3, -2}) {
        SCOPED_TRACE(bone);
        back->SetSliceBone(0, bone);
        EXPECT_THROW(SetSkeletonAndBind(*back, *full), Chunky::Exception);
    }
}

// Two "MSLC" of one name: the first registered stays, and the slice list
// gets it.
TEST_F(LegacyMeshChunksTest, SecondMeshOfANameKeepsTheRegisteredOne)
{
    // The two slices differ in their mesh value alone, which is how the last line tells them
    // apart.
    auto slice = [&](Chunky& w, int32_t value) {
        w.WriteFolderChunk(Chunky::MakeID("MSLC"), 1, "art/meshes/m");
        LeBytes b;
        b.U32(static_cast<uint32_t>(value)).U8(1).U32(0).U32(0).U32(0).U32(0).U32(kLegacyPos).U32(0);
        LegacyData(w, "DATA", 2, b.bytes);
        LegacyBounds(w, 1.0f);
        w.PopChunk();
    };
    const Bytes bytes = chunktest::Written([&](Chunky& w) {
        w.WriteFolderChunk(Chunky::MakeID("MSGR"), 1);
        slice(w, 1);
        slice(w, 2);
        LeBytes list;
        list.U32(1).Text("art/meshes/m").Text("").U32(static_cast<uint32_t>(-1));
        LegacyData(w, "DATA", 1, list.bytes);
        w.PopChunk();
    });
    std::unique_ptr<MeshGroup> group;
    chunktest::ReadBytes(bytes, [&](Chunky& r) { group = ReadLegacyMeshGroupChunks(r, nullptr); });
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSliceCount(), 1);
    // The value 1 is from the first folder; the second mesh of that name was read and not kept.
    EXPECT_EQ(group->GetSlice(0).mesh->GetDataAs<ra::Mesh>()->GetFileValue(), 1);
}

// A headless game has no device to keep vertices in: both forms pass the
// vertex and index data over and keep the rest of the mesh.
TEST_F(LegacyMeshChunksTest, WithoutADeviceTheGeometryIsPassedOver)
{
    Bytes group;
    {
        MeshGroup source;
        source.ResizeSlices(1);
        source.SetSliceName(0, KeyFromName("art/meshes/body").value);
        source.SetSliceValue(0, Dictionary::Key::INVALID.value);
        source.SetSliceMesh(0, RegisterMesh("art/meshes/body", {}));
        // Written while the device is still open, because the vertices and indices come from it.
        group = chunktest::Written([&](Chunky& w) { WriteLegacyMeshGroupChunks(w, source); });
    }
    const Bytes data = GeometryBytes(5, 10, kLegacyPos | kLegacyUv, {{4, 9, 7}}, {});
    const Bytes folder = chunktest::Written([&](Chunky& w) {
        w.WriteFolderChunk(Chunky::MakeID("MESH"), 2);
        WriteGeometry(w, "art/meshes/rock", 5, data, 0);
        w.PopChunk();
    });
    // The order matters: the warehouse releases its meshes before the device that holds their
    // geometry is closed. Then a new warehouse is set up, and the shader is registered without a
    // device.
    Inv::Warehouse::Shutdown();
    Close();
    Inv::Warehouse::Setup();
    RegisterShader();

    std::unique_ptr<MeshGroup> back;
    chunktest::ReadBytes(group, [&](Chunky& r) { back = ReadLegacyMeshGroupChunks(r, nullptr); });
    ASSERT_NE(back, nullptr);
    std::unique_ptr<MeshGroup> rock;
    chunktest::ReadBytes(folder, [&](Chunky& r) { rock = ReadLegacyMeshFolder(r, "art/ebps/rock.sgm"); });
    ASSERT_NE(rock, nullptr);
    // Materials are stored behind the vertices, so finding the right shader shows that the vertex
    // data was passed over by its exact size.
    for (const MeshGroup* read : {back.get(), rock.get()}) {
        ASSERT_EQ(read->GetSliceCount(), 1);
        const ra::Mesh& mesh = *read->GetSlice(0).mesh->GetDataAs<ra::Mesh>();
        EXPECT_EQ(mesh.GetVertexSet(1), nullptr);
        ASSERT_EQ(mesh.GetMaterialCount(), 1);
        EXPECT_EQ(mesh.GetMaterialShader(0), m_shader);
        // The shader is kept, the indices are not, so code that draws must expect materials
        // without a primitive set.
        EXPECT_EQ(mesh.GetMaterialPrimSet(0, 1), nullptr);
    }
    EXPECT_EQ(back->GetSlice(0).mesh->GetDataAs<ra::Mesh>()->GetFileValue(), 9);
}

} // namespace
