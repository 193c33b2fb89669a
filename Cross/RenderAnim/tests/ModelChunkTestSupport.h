/*
 * Supports round trips through the chunk format: a callback writes into a memory stream, the bytes
 * come back as a vector, and a second callback reads them or a test compares them with a
 * hand-built expectation. The model builders register textures, shaders, meshes and anims in the
 * shared warehouse and link them by holder, so the warehouse has to be set up first and shut down
 * after the models are gone. The matching checks look things up by name and by resolved bone
 * index, which shows that links were rebuilt and not just copied.
 */
#pragma once
// What the tests of the model chunk readers share: a chunked stream in
// memory (written with the real writers or by hand, for inputs the writers
// never make), reading bytes back through a Chunky, a small model with a
// skeleton, a camera, an anim list and a warehouse, and a whole unit model
// for the model file tests (a render device and a warehouse must be up).
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/LegacyAnimChunks.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshChunks.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace chunktest {

using Bytes = std::vector<uint8_t>;

// Stacks a Chunky on an adapter on a memory stream. The members are constructed in declaration
// order and each layer is built on the one before it, so their order must not change.
class ChunkMaker {
public:
    ChunkMaker() : m_adapter(m_stream), m_chunky(m_adapter) {}
    Chunky& Writer() { return m_chunky; }
    // Gives access below the chunk layer, for bytes that Chunky itself would not produce.
    ByteStreamAdapter& Out() { return m_adapter; }
    // Returns a copy, so the bytes remain valid after the maker is destroyed.
    Bytes GetBytes() const { return Bytes(m_stream.GetData(), m_stream.GetData() + m_stream.GetSize()); }

private:
    RamStream m_stream;
    ByteStreamAdapter m_adapter;
    Chunky m_chunky;
};

// Little-endian fields of a hand-written expectation.
struct LeBytes {
    Bytes bytes;
    // Shifting makes the result independent of the host's byte order: 0x01020304 becomes 04 03 02
    // 01. Like the other appenders it returns the object, so fields can be chained in file order.
    LeBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Stores the bit pattern and not a converted number: 1.0f is 0x3F800000 and becomes 00 00 80
    // 3F.
    LeBytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // A 32-bit length followed by the characters without a terminator: "hip" takes 7 bytes, 03 00
    // 00 00 and then the three letters. The pointer must not be null.
    LeBytes& Text(const char* s)
    {
        U32(static_cast<uint32_t>(std::strlen(s)));
        bytes.insert(bytes.end(), s, s + std::strlen(s));
        return *this;
    }
    LeBytes& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
};

inline Bytes Written(const std::function<void(Chunky&)>& write)
{
    ChunkMaker maker;
    write(maker.Writer());
    return maker.GetBytes();
}

// The stream is a view of the caller's vector, which must stay unchanged during the call. The
// Chunky is a local, so the callback must not keep a reference to it.
inline void ReadBytes(const Bytes& bytes, const std::function<void(Chunky&)>& read)
{
    auto stream = RamStream::CreateView(bytes.data(), bytes.size());
    ByteStreamAdapter adapter(*stream);
    Chunky chunky(adapter);
    read(chunky);
}

inline Dictionary::Key Key(const char* name)
{
    return KeyFromName(name);
}

// A key without a known name gives an empty string, because building a std::string from a null
// pointer is undefined. Tests can therefore compare the result directly.
inline std::string Text(Dictionary::Key key)
{
    const char* name = NameFromKey(key);
    return name ? name : "";
}

// An anim with one channel per name, each with the given number of keys.
inline std::unique_ptr<Anim> MakeKeyedAnim(const char* name, const std::vector<const char*>& bones, int32_t keys)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName(name);
    anim->SetFrameCount(30);
    anim->SetDuration(1.5f);
    anim->ResizeBoneChannels(static_cast<int32_t>(bones.size()));
    for (size_t b = 0; b < bones.size(); ++b) {
        const auto i = static_cast<int32_t>(b);
        anim->SetBoneChannelName(i, Key(bones[b]).value);
        anim->SetBoneChannelActive(i, 1);
        // With zero keys the channel is named and active but gets no key arrays.
        if (keys == 0) continue;
        auto positions = AnimStaticNew<PositionKeyArray>();
        auto rotations = AnimStaticNew<RotationKeyArray>();
        for (int32_t k = 0; k < keys; ++k) {
            // Key times run from 0 to 1 whatever the duration: three keys fall at 0, 0.5 and 1. A
            // single key is placed at 0, since the division would otherwise be by zero.
            const float t = keys == 1 ? 0.0f : static_cast<float>(k) / static_cast<float>(keys - 1);
            // The x value depends on the channel, 1 for the first and 2 for the second, so swapped
            // channels would be noticed.
            positions->push_back(PositionKey{t, 1.0f + static_cast<float>(b), 2.0f, 3.0f});
            // The last four values are the identity quaternion.
            rotations->push_back(RotationKey{t, 0.0f, 0.0f, 0.0f, 1.0f});
        }
        anim->SetBonePositionKeys(i, std::move(positions));
        anim->SetBoneRotationKeys(i, std::move(rotations));
    }
    return anim;
}

// "art/ebps/unit": bones root and spine (spine under root), one skinned
// mesh drawn with a textured shader, two markers (one on spine, one on
// a bone it lacks), a camera and one anim; a legacy anim list when asked.
inline std::unique_ptr<RenderModel> BuildUnitModel(bool legacyList)
{
    // Resources are registered from the bottom up, texture, shader, then mesh, because each one
    // needs the holder of the one it uses.
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    std::unique_ptr<Texture> texture = CreateSolidTexture(0xFF804020u);
    texture->SetName("art/textures/unit");
    // The warehouse takes ownership here; the code below keeps just the holder.
    Inv::Resource* textureHolder = warehouse.AddResource(std::move(texture), TextureTypeInfo::Instance());
    auto shader = ShaderImp::CreateNew();
    shader->SetName("art/shaders/unit");
    shader->SetChannelMode(0, 1);
    shader->SetChannelTexture(0, textureHolder);
    Inv::Resource* shaderHolder = warehouse.AddResource(std::move(shader), ShaderTypeInfo::Instance());

    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetName("art/meshes/unit");
    mesh->ResizeBoneLinks(1);
    // The link names its bone by key; the index in the skeleton is worked out later by
    // BindSkinnedMeshes.
    mesh->SetBoneLink(0, KeyFromName("spine").value, 0);
    mesh->ResizeMaterials(1);
    mesh->SetMaterialShader(0, shaderHolder);
    const uint32_t format = 1u | 2u;
    vx::VertexSet* vertices = vxCreateVertexSet();
    EXPECT_TRUE(vertices->Create(&format, 3, 0));
    mesh->SetVertexSet(1, vertices);
    vx::PrimSet* primSet = vxCreatePrimSet();
    EXPECT_TRUE(primSet->Create(vertices, nullptr, 2));
    primSet->SetIndexCount(3);
    primSet->SetVertexRange(vertices->AddRange(0, 3));
    const uint16_t indices[3] = {0, 1, 2};
    primSet->SetIndices(0, 3, indices);
    mesh->SetMaterialPrimSet(0, 1, primSet);
    Inv::Resource* meshHolder = AddMeshToWarehouse(std::move(mesh));

    auto model = std::make_unique<RenderModel>();
    model->SetName("art/ebps/unit");
    auto bones = std::make_unique<BoneList>(2);
    bones->SetNameKey(0, KeyFromName("root").value);
    bones->SetNameKey(1, KeyFromName("spine").value);
    bones->SetParent(1, 0);
    // The offset is relative to the root, which stays at the origin, so the bind transform of
    // spine also ends up at y = 1.5. It has to be set before ComputeBindTransforms runs.
    bones->SetPosition(1, {0.0f, 1.5f, 0.0f});
    bones->ComputeBindTransforms();
    model->SetSkeleton(std::move(bones));
    auto group = std::make_unique<MeshGroup>();
    group->ResizeSlices(1);
    group->SetSliceName(0, KeyFromName("art/meshes/unit").value);
    group->SetSliceValue(0, 0);
    group->SetSliceMesh(0, meshHolder);
    BoundVolume bounds;
    bounds.boxExtents[0] = 2.0f;
    bounds.boxExtents[2] = 3.0f;
    bounds.flags = BoundVolume::kHasVolume;
    group->SetBounds(bounds);
    // Turns the mesh's bone names into skin pairs, so the slice must already have its mesh and the
    // model its skeleton. It also has to happen before the group is moved into the model.
    BindSkinnedMeshes(*group, *model->GetSkeleton(), model->GetName());
    model->SetMeshGroup(std::move(group));
    model->ResizeMarkers(2);
    ModelMarker marker;
    marker.nameKey = KeyFromName("muzzle").value;
    marker.parentKey = KeyFromName("spine").value;
    marker.transform.m[3][2] = 4.0f;
    model->SetMarker(0, marker);
    // The marker variable is reused, so the second marker keeps the translation of 4 set for the
    // first.
    marker.nameKey = KeyFromName("lost").value;
    marker.parentKey = KeyFromName("tail").value;
    model->SetMarker(1, marker);
    model->ResizeCameras(1);
    ModelCamera camera;
    camera.nameKey = KeyFromName("eyes").value;
    camera.position[1] = 2.0f;
    camera.extra[2] = 9.0f;
    camera.fov = 0.5f;
    model->SetCamera(0, camera);
    // Either list is built on a reference to the model. The model lives on the heap, so that
    // reference stays valid when the owning pointer is returned.
    if (legacyList) {
        model->SetAnimList(std::make_unique<AnimListGeneric>(*model));
    } else {
        model->SetAnimList(std::make_unique<AnimList>(*model));
    }
    Inv::Resource* animHolder = nullptr;
    EXPECT_NE(AddAnimToWarehouse(animHolder, MakeKeyedAnim("art/anims/walk", {"root", "spine"}, 2)), nullptr);
    // The sizes are the model's two bones and one camera, and no control channels.
    auto entry = std::make_unique<AnimListEntry>(2, 1, 0);
    entry->SetAnim(animHolder);
    // Gives back the reference received from AddAnimToWarehouse. The entry is given the anim
    // first, so that the count does not drop to zero in between.
    animHolder->Release();
    model->GetAnimList()->Add(std::move(entry), false);
    return model;
}

// What a unit model of BuildUnitModel keeps through a file: bones, markers,
// camera, skinned mesh, shader and texture.
inline void ExpectUnitModel(const RenderModel& model)
{
    // Assertions here leave just this function, so a caller that goes on to use the model should
    // check HasFatalFailure. The floats are compared exactly because values such as 1.5 and 0.5
    // have an exact binary form.
    ASSERT_EQ(model.GetBoneCount(), 2);
    const BoneList& bones = *model.GetSkeleton();
    EXPECT_EQ(bones.GetParent(1), 0);
    EXPECT_EQ(bones.GetNameKey(1), KeyFromName("spine").value);
    EXPECT_EQ(bones.GetBindTransform(1).m[3][1], 1.5f);
    ASSERT_EQ(model.GetMarkerCount(), 2);
    EXPECT_EQ(model.GetMarker(0).nameKey, KeyFromName("muzzle").value);
    // The parent key "spine" resolves to the second bone.
    EXPECT_EQ(model.GetMarker(0).parentIndex, 1);
    EXPECT_EQ(model.GetMarker(0).transform.m[3][2], 4.0f);
    EXPECT_EQ(model.GetMarker(1).parentIndex, -1); // no bone "tail"
    ASSERT_EQ(model.GetCameraCount(), 1);
    EXPECT_EQ(model.GetCamera(0).nameKey, KeyFromName("eyes").value);
    EXPECT_EQ(model.GetCamera(0).position[1], 2.0f);
    EXPECT_EQ(model.GetCamera(0).extra[2], 9.0f);
    EXPECT_EQ(model.GetCamera(0).fov, 0.5f);
    const MeshGroup* group = model.GetMeshGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSliceCount(), 1);
    // Comparing pointers shows that the slice refers to the mesh registered in the warehouse and
    // not to a duplicate.
    EXPECT_EQ(group->GetSlice(0).mesh, FindNamedMesh("art/meshes/unit"));
    ASSERT_EQ(group->GetSkinPairCount(0), 1);
    // The link to "spine" has become bone index 1.
    EXPECT_EQ(group->GetSlice(0).skinPairs[0].bone, 1);
    ASSERT_EQ(group->GetMaterialCount(), 1);
    const ShaderImp& shader = *group->GetMaterial(0).shader->GetDataAs<ShaderImp>();
    EXPECT_STREQ(shader.GetName(), "art/shaders/unit");
    ASSERT_NE(shader.GetChannelTexture(0), nullptr);
    EXPECT_STREQ(shader.GetChannelTexture(0)->GetData()->GetName(), "art/textures/unit");
}

// A warehouse and the model "soldier" with the bones hip and head, the
// camera "eyes" and an empty anim list.
class ModelChunkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Inv::Warehouse::Setup();
        // Fatal errors become exceptions, so a test can expect a reader to reject bad input
        // without ending the process.
        db::SetFatalThrows(true);
        m_model = MakeModel("soldier", {"hip", "head"});
    }
    void TearDown() override
    {
        // The model's anim list can refer to anims held by the warehouse, so the model has to go
        // before the warehouse is shut down.
        m_model.reset();
        Inv::Warehouse::Shutdown();
    }

    // Static, so a test can make further models with other bones, for instance to try anims from a
    // different skeleton. No parents or positions are set, and each model has the one camera
    // "eyes".
    static std::unique_ptr<RenderModel> MakeModel(const char* name, const std::vector<const char*>& bones)
    {
        auto model = std::make_unique<RenderModel>();
        model->SetName(name);
        auto skeleton = std::make_unique<BoneList>(static_cast<int32_t>(bones.size()));
        for (size_t b = 0; b < bones.size(); ++b) skeleton->SetNameKey(static_cast<int32_t>(b), Key(bones[b]).value);
        skeleton->ComputeBindTransforms();
        model->SetSkeleton(std::move(skeleton));
        model->ResizeCameras(1);
        ModelCamera camera;
        camera.nameKey = Key("eyes").value;
        model->SetCamera(0, camera);
        model->SetAnimList(std::make_unique<AnimList>(*model));
        return model;
    }

    // Registers the anim and appends its entry to the model's list.
    static int32_t AddAnim(RenderModel& model, std::unique_ptr<Anim> anim, const char* sourceModel = nullptr)
    {
        // Read before the anim is moved into the warehouse, after which this pointer is empty.
        const int32_t controls = anim->GetControlChannelCount();
        Inv::Resource* holder = nullptr;
        EXPECT_NE(AddAnimToWarehouse(holder, std::move(anim)), nullptr);
        // Bone and camera sizes come from the model, not from the anim, which may have channels
        // for other bones.
        auto entry = std::make_unique<AnimListEntry>(model.GetBoneCount(), model.GetCameraCount(), controls);
        entry->SetAnim(holder);
        entry->SetSourceName(sourceModel);
        // The entry already has the anim, so the reference held by this function can be given
        // back.
        holder->Release();
        return model.GetAnimList()->Add(std::move(entry), false);
    }

    std::unique_ptr<RenderModel> m_model;
};

} // namespace chunktest
