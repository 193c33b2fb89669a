/*
 * Tests saving and loading of render models in the legacy chunk format: an ".sgm" model file and
 * an ".ebp" blueprint beside it under the same path. The fixture maps "generic:" and "data:" to
 * temporary folders, and tests fill them either through the real writers or by composing chunks by
 * hand for layouts and versions that need exact control. Loading then goes through
 * LoadLegacyRenderModel, and the result is checked on the returned model and on captured log
 * lines. The resource warehouse is state shared by every step, so tests that load restart it
 * before each load and register what the load must find only after that.
 */
#include "Cross/RenderAnim/RenderModelFile.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BlueprintFile.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/LegacyAnimChunks.h"
#include "Cross/RenderAnim/LegacyMeshChunks.h"
#include "Cross/RenderAnim/LegacySkeletonChunks.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/BoundVolumeIO.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using chunktest::Bytes;
using chunktest::LeBytes;

constexpr uint32_t kLegacyFileMxgm = Chunky::MakeID("MXGM");

// Writes one complete data chunk, from header to pop, so it lands in whichever folder chunk is
// open on the writer at the time. The payload goes out as raw bytes with no length of its own.
// Without a name argument, a null name is passed on to the chunk header.
void LegacyFileData(Chunky& w, const char* id, uint32_t version, const Bytes& payload, const char* name = nullptr)
{
    w.WriteDataChunk(Chunky::MakeID(id), version, name);
    w.GetAdapter().WriteArray(payload.data(), payload.size());
    w.PopChunk();
}

// A device, a warehouse and writable "generic:" and "data:" folders.
class LegacyModelFileTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        // Both aliases must exist before a test saves or loads by path. A failed ASSERT here makes
        // gtest skip the test body but still run TearDown.
        for (auto [alias, folder] : {std::pair{"generic", &m_generic}, std::pair{"data", &m_data}})
            ASSERT_TRUE(
                FilePath::AddAlias(alias, "legacymodel", 100,
                                   FilePathHD::Create(folder->Path().string().c_str(), FilePath::Mode_ReadWrite)));
        Inv::Warehouse::Setup();
        db::SetFatalThrows(true);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the warehouse goes first, while the aliases and the base
        // class's device are still there. The TempFolder members outlive this call, since they are
        // destroyed with the fixture.
        Inv::Warehouse::Shutdown();
        for (const char* alias : {"generic", "data"}) FilePath::RemoveAlias(alias, "legacymodel");
        rendertest::RenderDeviceTest::TearDown();
    }
    // Empties the warehouse so that a load has to take its data from the files and not from
    // resources an earlier step registered. Resource pointers obtained before this call must not
    // be used after it, and RegisterOtherModel has to be called again if the case needs it.
    static void RestartWarehouse()
    {
        Inv::Warehouse::Shutdown();
        Inv::Warehouse::Setup();
    }

    // The model "art/ebps/other" with the anim "art/anims/wave", for
    // cross-references.
    static void RegisterOtherModel()
    {
        // The ASSERTs below leave only this helper, not the calling test, so a failure here is
        // reported but the test goes on.
        auto other = std::make_unique<RenderModel>();
        other->SetName("art/ebps/other");
        other->SetMeshGroup(std::make_unique<MeshGroup>());
        other->SetAnimList(std::make_unique<AnimListGeneric>(*other));
        Inv::Resource* holder = nullptr;
        auto anim = std::make_unique<Anim>();
        anim->SetName("art/anims/wave");
        ASSERT_NE(AddAnimToWarehouse(holder, std::move(anim)), nullptr);
        auto entry = std::make_unique<AnimListEntry>(0, 0, 0);
        entry->SetAnim(holder);
        // Gives up the reference received from AddAnimToWarehouse. It comes after SetAnim, so the
        // entry is handed the resource while this reference still holds it.
        holder->Release();
        other->GetAnimList()->Add(std::move(entry), false);
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(other), RenderModelTypeInfo::Instance()), nullptr);
    }

    // The unit of chunktest::BuildUnitModel with a legacy anim list, an anim
    // borrowed from "art/ebps/other" and the footprint setting 5.
    static std::unique_ptr<RenderModel> BuildLegacyUnit()
    {
        std::unique_ptr<RenderModel> model = chunktest::BuildUnitModel(true);
        Inv::Resource* waveHolder = nullptr;
        auto wave = std::make_unique<Anim>();
        wave->SetName("art/anims/wave");
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        EXPECT_NE(AddAnimToWarehouse(waveHolder, std::move(wave)), nullptr);
        auto borrowed = std::make_unique<AnimListEntry>(2, 1, 0);
        borrowed->SetAnim(waveHolder);
        // The source name is what marks this entry as borrowed: it names the model the anim comes
        // from, and the first test expects it back after loading through the blueprint.
        borrowed->SetSourceName("art/ebps/other");
        waveHolder->Release();
        model->GetAnimList()->Add(std::move(borrowed), false);
        model->SetFlag(5);
        return model;
    }

    // The path is relative to the folder and carries no alias, so "art/ebps/rock.sgm" written to
    // m_generic is what loading "art/ebps/rock" reads. The callback must pop every chunk it opens.
    void WriteFile(const TempFolder& folder, const char* path, const std::function<void(Chunky&)>& write)
    {
        folder.WriteBytes(path, chunktest::Written(write));
    }

    TempFolder m_generic{"legacymodel-generic"};
    TempFolder m_data{"legacymodel-data"};
};

TEST_F(LegacyModelFileTest, SavedModelAndBlueprintLoadBackWhole)
{
    {
        // The inner block destroys the source model before the loop restarts the warehouse, so the
        // model does not outlive the resources it refers to.
        std::unique_ptr<RenderModel> model = BuildLegacyUnit();
        ASSERT_TRUE(SaveLegacyRenderModel("generic:art/ebps/unit.sgm", *model));
        ASSERT_TRUE(WriteLegacyBlueprint("generic:art/ebps/unit.ebp", *model));
    }
    for (bool withBlueprint : {true, false}) {
        SCOPED_TRACE(withBlueprint);
        RestartWarehouse();
        // Must follow the restart, which would otherwise drop it. The blueprint stores the
        // borrowed anim as a reference, so "art/ebps/other" has to be registered before the load.
        RegisterOtherModel();
        db::CaptureSink capture;
        std::unique_ptr<RenderModel> model = LoadLegacyRenderModel("art/ebps/unit", withBlueprint);
        ASSERT_NE(model, nullptr) << testing::PrintToString(capture.Texts());
        EXPECT_FALSE(HasLineStarting(capture, "RENDER MODEL USAGE --"));
        EXPECT_STREQ(model->GetName(), "art/ebps/unit");
        chunktest::ExpectUnitModel(*model);

        const auto* anims = dynamic_cast<const AnimListGeneric*>(model->GetAnimList());
        ASSERT_NE(anims, nullptr);
        EXPECT_EQ(anims->GetDataVersion(), 3);
        // "walk" comes from the .sgm and is there either way; "wave" is known only to the .ebp.
        // Hence 2 entries with the blueprint and 1 without.
        ASSERT_EQ(anims->GetCount(), withBlueprint ? 2 : 1);
        EXPECT_STREQ(anims->GetEntry(0).GetAnim()->GetName(), "art/anims/walk");
        EXPECT_EQ(anims->GetEntry(0).GetAnim()->GetBoneChannelCount(), 2);
        if (withBlueprint) {
            EXPECT_STREQ(anims->GetEntry(1).GetAnim()->GetName(), "art/anims/wave");
            EXPECT_STREQ(anims->GetEntry(1).GetSourceName(), "art/ebps/other");
        }
        // The 5 set in BuildLegacyUnit travels in the blueprint alone. Loading the .sgm by itself
        // leaves the flag at 1.
        EXPECT_EQ(model->GetFlag(), withBlueprint ? 5u : 1u);
        EXPECT_NE(model->GetDefaultPose(), nullptr);
    }
}

// Markers and cameras of the legacy folder, one named chunk each, field by
// field.
TEST_F(LegacyModelFileTest, MarkersAndCamerasHaveTheirFixedBytes)
{
    RenderModel model;
    model.SetName("m");
    model.SetMeshGroup(std::make_unique<MeshGroup>());
    model.ResizeMarkers(1);
    ModelMarker marker;
    marker.nameKey = KeyFromName("a").value;
    marker.parentKey = Dictionary::Key::INVALID.value;
    marker.transform.m[3][0] = 2.0f;
    model.SetMarker(0, marker);
    model.ResizeCameras(1);
    ModelCamera camera;
    camera.nameKey = KeyFromName("c").value;
    camera.position[0] = 1.0f;
    camera.extra[1] = 3.0f;
    model.SetCamera(0, camera);
    const Bytes bytes = chunktest::Written([&](Chunky& w) { WriteLegacyRenderModelChunks(w, model); });
    // An empty mesh group is written separately and spliced into the expected bytes, so this test
    // fixes the marker and camera layout without depending on how the group is laid out.
    const Bytes group = chunktest::Written([&](Chunky& w) { WriteLegacyMeshGroupChunks(w, MeshGroup()); });

    LeBytes marks;
    // The payload is 52 bytes: 4 for the length of the empty parent name, which is how the invalid
    // parent key is written, and 48 for twelve floats. The marker's own name is not in the payload
    // but in the chunk header, as length 1 and 'a'.
    marks.U32(Chunky::MakeID("DATA")).U32(Chunky::MakeID("MARK")).U32(1).U32(4 + 48).U32(1).U8('a');
    marks.Text("");
    // The transform is written as four rows of three. Indices 0, 4 and 8 are the diagonal ones,
    // and m[3][0] falls at 3 * 3 + 0 = 9, where the 2 is expected.
    for (int i = 0; i < 12; ++i) marks.F32(i == 9 ? 2.0f : (i % 4 == 0 ? 1.0f : 0.0f));
    LeBytes cams;
    cams.U32(Chunky::MakeID("DATA")).U32(Chunky::MakeID("CMRA")).U32(2).U32(52).U32(1).U8('c');
    // Thirteen floats make the 52 bytes: the position comes first and the three extra values last,
    // so extra[1] = 3 is the second from the end. The fov is taken from the camera object, so its
    // default may change without breaking the test.
    for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, camera.fov, 0.1f, 1000.0f, 0.0f, 3.0f, 0.0f}) cams.F32(v);
    LeBytes expected;
    // A folder's size counts its children with their headers but not its own header or name. Each
    // of the two data chunks is 20 bytes of header, 1 of name and 52 of payload, so the size is
    // the group plus 146.
    const uint32_t size = static_cast<uint32_t>(group.size() + marks.bytes.size() + cams.bytes.size());
    expected.U32(Chunky::MakeID("FOLD")).U32(kLegacyFileMxgm).U32(1).U32(size).U32(1).U8('m');
    expected.bytes.insert(expected.bytes.end(), group.begin(), group.end());
    expected.bytes.insert(expected.bytes.end(), marks.bytes.begin(), marks.bytes.end());
    expected.bytes.insert(expected.bytes.end(), cams.bytes.begin(), cams.bytes.end());
    EXPECT_EQ(bytes, expected.bytes);
}

// The older "MESH" folder before the skeleton: bound when the skeleton
// comes, and the load fails when a skin bone is missing. A v1 camera has
// no target.
TEST_F(LegacyModelFileTest, OlderMeshFolderIsBoundToTheSkeletonThatFollows)
{
    struct Case {
        const char* what;
        std::vector<const char*> bones;
        bool loads;
    };
    const Case cases[] = {
        {"the skeleton has the bone", {"root", "spine"}, true},
        {"the skeleton lacks it", {"root"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestartWarehouse();
        WriteFile(m_generic, "art/ebps/rock.sgm", [&](Chunky& w) {
            w.WriteFolderChunk(kLegacyFileMxgm, 1, "art/ebps/rock");
            w.WriteFolderChunk(Chunky::MakeID("MESH"), 2);
            w.WriteFolderChunk(Chunky::MakeID("GEOM"), 2, "art/meshes/rock");
            LeBytes geometry;
            // The 3 is the vertex count and must agree with the nine position floats that follow.
            geometry.U32(0).U32(3).U32(1);
            for (int i = 0; i < 9; ++i) geometry.F32(static_cast<float>(i));
            // One slice: its shader name, an index count of 3, then the indices 0, 1 and 2 as
            // 16-bit little-endian values, written byte by byte.
            geometry.U8(0).U32(1).Text("art/shaders/rock").U32(3).U8(0).U8(0).U8(1).U8(0).U8(2).U8(0);
            // The skin bone is stored by name. It can be turned into an index only once a skeleton
            // is known, and that is written later in this file.
            geometry.U32(1).Text("spine");
            for (int i = 0; i < 12; ++i) geometry.F32(0.0f);
            geometry.U8(1);
            LegacyFileData(w, "DATA", 5, geometry.bytes);
            BoundVolumeIO::Save(w, BoundVolume());
            BoundVolumeIO::Save(w, BoundVolume());
            // These two pops close GEOM and MESH. MXGM stays open, so the skeleton and the camera
            // become its children, after the mesh.
            w.PopChunk();
            w.PopChunk();
            BoneList skeleton(static_cast<int32_t>(c.bones.size()));
            for (size_t b = 0; b < c.bones.size(); ++b)
                skeleton.SetNameKey(static_cast<int32_t>(b), KeyFromName(c.bones[b]).value);
            skeleton.ComputeBindTransforms();
            WriteSkeleton(w, skeleton);
            LeBytes camera;
            // Version 1 holds ten floats, the thirteen of version 2 without the last three. All
            // are 7, so the fov check below shows that the values were read, not their order.
            for (int i = 0; i < 10; ++i) camera.F32(7.0f);
            LegacyFileData(w, "CMRA", 1, camera.bytes, "eyes");
            w.PopChunk();
        });
        db::CaptureSink capture;
        std::unique_ptr<RenderModel> model = LoadLegacyRenderModel("art/ebps/rock", true);
        ASSERT_EQ(model != nullptr, c.loads) << testing::PrintToString(capture.Texts());
        if (!c.loads) {
            EXPECT_TRUE(
                capture.Contains("Mesh 'art/meshes/rock' requires bone 'spine' for skinning, but it is missing!"));
            continue;
        }
        const MeshGroup& group = *model->GetMeshGroup();
        ASSERT_EQ(group.GetSkinPairCount(0), 1);
        // "spine" is the second bone of the skeleton, so the name resolves to index 1.
        EXPECT_EQ(group.GetSlice(0).skinPairs[0].bone, 1);
        ASSERT_EQ(model->GetCameraCount(), 1);
        EXPECT_EQ(model->GetCamera(0).fov, 7.0f);
        for (float v : model->GetCamera(0).extra) EXPECT_EQ(v, 0.0f) << "a v1 camera has no target";
    }
}

// The shared shader reference of the legacy folder is of version 1.
TEST_F(LegacyModelFileTest, SharedShaderReferenceOfVersionOneOnly)
{
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        // Each version needs a fresh shader; otherwise the shared mark left by the version 1 pass
        // would still be set when version 2 is checked.
        RestartWarehouse();
        auto shared = ShaderImp::CreateNew();
        shared->SetName("art/shaders/shared");
        Inv::Resource* holder = Inv::Warehouse::Instance().AddResource(std::move(shared), ShaderTypeInfo::Instance());
        WriteFile(m_generic, "art/ebps/crate.sgm", [&](Chunky& w) {
            w.WriteFolderChunk(kLegacyFileMxgm, 1, "art/ebps/crate");
            LeBytes name;
            name.Text("art/shaders/shared");
            // The shader is found by the name in the payload. The chunk's own name is deliberately
            // different and must have no effect.
            LegacyFileData(w, "SSHR", version, name.bytes, "ignored");
            WriteLegacyMeshGroupChunks(w, MeshGroup());
            w.PopChunk();
        });
        db::CaptureSink capture;
        std::unique_ptr<RenderModel> model = LoadLegacyRenderModel("art/ebps/crate", true);
        EXPECT_EQ(model != nullptr, version == 1);
        // Read through the resource registered before the load, which shows that the load marked
        // that very shader and that a rejected reference leaves it unmarked.
        EXPECT_EQ(holder->GetDataAs<ShaderImp>()->IsShared(), version == 1);
        if (version == 2) {
            EXPECT_TRUE(HasLineStarting(capture, "RENDER ANIM -- art/ebps/crate: "));
        }
    }
}

// The legacy blueprint is read tolerantly: an "ACTS" is passed over and a
// borrowed anim held locally is left out; only a broken file fails it.
TEST_F(LegacyModelFileTest, LegacyBlueprintSkipsWhatItCannotUse)
{
    {
        std::unique_ptr<RenderModel> model = BuildLegacyUnit();
        ASSERT_TRUE(SaveLegacyRenderModel("generic:art/ebps/unit.sgm", *model));
    }
    // Wraps a case's chunks in the blueprint's root folder and writes them to the same path each
    // time. The .sgm saved above stays as it is, so the cases differ only in their blueprint.
    auto blueprint = [&](const std::function<void(Chunky&)>& children) {
        WriteFile(m_generic, "art/ebps/unit.ebp", [&](Chunky& w) {
            w.WriteFolderChunk(Chunky::MakeID("MXBP"), 4);
            children(w);
            w.PopChunk();
        });
    };
    struct Case {
        const char* what;
        std::function<void(Chunky&)> children;
        bool loads;
        // Expected anim count, looked at only when the load succeeds.
        int32_t anims;
    };
    const Case cases[] = {
        {"ACTS is skipped",
         [](Chunky& w) {
             LegacyFileData(w, "ACTS", 1, {1, 2, 3});
         },
         true, 1},
        {"a local name borrowed is left out",
         [](Chunky& w) {
             w.WriteFolderChunk(Chunky::MakeID("ANIM"), 2, "art/anims/walk");
             LeBytes xref;
             // The source model comes first, then the anim's name. The .sgm already supplies
             // "art/anims/walk", so the count must stay at 1 and not become 2.
             xref.Text("art/ebps/other").Text("art/anims/walk");
             LegacyFileData(w, "XREF", 3, xref.bytes);
             w.PopChunk();
         },
         true, 1},
        {"a truncated footprint fails",
         [](Chunky& w) {
             // Four bytes are fewer than a version 3 footprint needs, so reading runs out of data
             // and the whole load fails, not just this chunk.
             LegacyFileData(w, "SEUI", 3, {1, 0, 0, 0});
         },
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestartWarehouse();
        RegisterOtherModel();
        blueprint(c.children);
        db::CaptureSink capture;
        std::unique_ptr<RenderModel> model = LoadLegacyRenderModel("art/ebps/unit", true);
        ASSERT_EQ(model != nullptr, c.loads) << testing::PrintToString(capture.Texts());
        if (!c.loads) {
            EXPECT_TRUE(HasLineStarting(capture, "RENDER ANIM -- '"));
            continue;
        }
        EXPECT_EQ(model->GetAnimList()->GetCount(), c.anims);
        // Checked for both loading cases: the bytes of the skipped "ACTS" must not turn into
        // actions.
        EXPECT_EQ(model->GetActionList().GetCount(), 0);
    }
}

} // namespace
