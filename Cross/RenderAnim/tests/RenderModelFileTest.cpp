/*
 * Checks how render models pass between memory and chunk streams. Tests build a model and save it,
 * or write chunks by hand through WriteModelFile into a temporary folder that stands behind
 * "data:", then load it by name and look at the result or the log; others compare written bytes,
 * or read stored files straight from memory. Named textures and shaders live in the warehouse,
 * which is shared by all loads in a test, so a test that must prove its data came from the stream
 * restarts it first. The SampleModels tests have no fixture: they add the alias, make sure of a
 * device and set up the warehouse themselves, and take the warehouse down first at the end.
 */
#include "Cross/RenderAnim/RenderModelFile.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshChunks.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/PoseEvaluator.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderChunks.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/BoundVolumeIO.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Ids for the hand-made files, spelled out apart from the reader's own. MXGM is the outer folder
// of each file that WriteModelFile makes here, and the other chunks go inside it.
constexpr uint32_t kFileTestMxgm = Chunky::MakeID("MXGM");
constexpr uint32_t kFileTestMsgr = Chunky::MakeID("MSGR");
constexpr uint32_t kFileTestSkel = Chunky::MakeID("SKEL");
constexpr uint32_t kFileTestMark = Chunky::MakeID("MARK");

// A device, a warehouse and a writable "data:" folder.
class RenderModelFileTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        // The base class goes first, so the device is there before the alias and the warehouse
        // are.
        rendertest::RenderDeviceTest::SetUp();
        ASSERT_TRUE(FilePath::AddAlias("data", "modelfile", 100,
                                       FilePathHD::Create(m_data.Path().string().c_str(), FilePath::Mode_ReadWrite)));
        Inv::Warehouse::Setup();
    }
    void TearDown() override
    {
        // The warehouse goes before the base class tears down, so resources it still holds are
        // released while the device is up. The alias goes before m_data, a member that lives until
        // the fixture is destroyed.
        Inv::Warehouse::Shutdown();
        FilePath::RemoveAlias("data", "modelfile");
        rendertest::RenderDeviceTest::TearDown();
    }
    // A fresh warehouse: what a load reads cannot come from what a build
    // registered.
    static void RestartWarehouse()
    {
        // Pointers to resources taken before this call must not be used after it, and a model that
        // refers to them should be gone by then.
        Inv::Warehouse::Shutdown();
        Inv::Warehouse::Setup();
    }

    static std::unique_ptr<RenderModel> BuildUnit() { return chunktest::BuildUnitModel(false); }

    // Hand-made model streams, written into the data folder.
    void WriteModelFile(const char* path, const std::function<void(Chunky&, ByteStreamAdapter&)>& write)
    {
        // The stream is built in memory and copied to disk in one go. The writer has its own
        // scope, so it is destroyed before the bytes are taken and anything it does at its end is
        // in them. The callback must pop each chunk it opens.
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        {
            Chunky writer(adapter);
            write(writer, adapter);
        }
        m_data.WriteBytes(path, std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize()));
    }
    // A model without a mesh group is refused, so even the barest file that should load needs this
    // one.
    static void WriteEmptyGroup(Chunky& writer) { WriteMeshGroupChunks(writer, MeshGroup()); }
    static void WriteSkeleton(Chunky& writer, ByteStreamAdapter& out, int32_t parent)
    {
        // One bone named "root" with the parent the caller picks: -1 makes it a root, and with a
        // single bone any index from 1 up lies outside the list. The seven floats are a zero
        // position and a rotation that turns nothing, its w last.
        writer.WriteDataChunk(kFileTestSkel, 5);
        out.Write(int32_t{1});
        out.WriteString("root");
        out.Write(parent);
        for (int i = 0; i < 7; ++i) out.Write(i == 6 ? 1.0f : 0.0f);
        writer.PopChunk();
    }

    // Holds the files behind "data:". Each test gets a new fixture object, and so its own folder.
    TempFolder m_data{"modelfile"};
};

TEST_F(RenderModelFileTest, SavedModelLoadsBackWhole)
{
    {
        // The built model dies with this scope, before the warehouse is restarted, so it is not
        // left pointing at resources that went with the old one.
        std::unique_ptr<RenderModel> model = BuildUnit();
        ASSERT_TRUE(SaveRenderModel("data:art/ebps/unit.ghm", *model, true));
    }
    RestartWarehouse();
    // Set up before the load, so that it catches the usage line and, if the load fails, can print
    // the reason.
    db::CaptureSink capture;
    std::unique_ptr<RenderModel> model = LoadRenderModel("art/ebps/unit");
    ASSERT_NE(model, nullptr) << testing::PrintToString(capture.Texts());
    EXPECT_TRUE(capture.Contains("RENDER MODEL USAGE -- Loading model 'art/ebps/unit'..."));
    // Saved as "data:art/ebps/unit.ghm" and loaded as "art/ebps/unit": the model's name has
    // neither alias nor extension.
    EXPECT_STREQ(model->GetName(), "art/ebps/unit");

    chunktest::ExpectUnitModel(*model);
    EXPECT_EQ(model->GetFootprint()[0], 2.0f);
    EXPECT_EQ(model->GetFootprint()[1], 3.0f);

    ASSERT_NE(model->GetAnimList(), nullptr);
    ASSERT_EQ(model->GetAnimList()->GetCount(), 1);
    EXPECT_STREQ(model->GetAnimList()->GetEntry(0).GetAnim()->GetName(), "art/anims/walk");
    EXPECT_NE(model->GetDefaultPose(), nullptr);
}

// The bytes of a model with an empty mesh group and one marker, with the
// chunk headers spelled out (kind, id, version, size, name length, name).
TEST_F(RenderModelFileTest, SmallModelHasItsFixedBytes)
{
    RenderModel model;
    model.SetName("m");
    model.SetMeshGroup(std::make_unique<MeshGroup>());
    model.ResizeMarkers(1);
    ModelMarker marker;
    marker.nameKey = KeyFromName("a").value;
    // An invalid parent key is written as an empty name, which is the lone zero length after "a"
    // in the expected bytes.
    marker.parentKey = Dictionary::Key::INVALID.value;
    model.SetMarker(0, marker);
    RamStream stream;
    {
        ByteStreamAdapter out(stream);
        Chunky writer(out);
        WriteRenderModelChunks(writer, model);
    }
    std::vector<uint8_t> expected;
    // Pushes the low byte first, so 3 becomes 03 00 00 00. Ids go through it as well, which fixes
    // the order of their four letters in the file.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { u32(Chunky::MakeID(t)); };
    // MXGM v3 "m": MSGR (DATA list + BVOL) and MARK.
    tag("FOLD"), tag("MXGM"), u32(3), u32(0), u32(1); // size patched below
    expected.push_back('m');
    // The size follows kind, id and version, 4 bytes each, so it starts at byte 12. It is written
    // as 0 and filled in once the rest is known.
    const size_t mxgmSizeAt = 12;
    // The two children with their headers: 20 + 4 bytes for the list, 20 + 84 for the volume. An
    // unnamed chunk's header is five 4-byte words, so 20 bytes.
    tag("FOLD"), tag("MSGR"), u32(1), u32(24 + 104), u32(0);
    tag("DATA"), tag("DATA"), u32(1), u32(4), u32(0), u32(0); // no slices
    // 84 bytes are 21 words: 3 for the centre, 3 for the extents, 9 for the axes, 4 for the
    // sphere, and the last 2.
    tag("DATA"), tag("BVOL"), u32(1), u32(84), u32(0);
    // Centre, extents and axes come from a default volume, so a change to its defaults changes
    // what is expected here, while the sphere and flags are written out as zeros.
    BoundVolume empty;
    for (float v : empty.boxCentre) u32(std::bit_cast<uint32_t>(v));
    for (float v : empty.boxExtents) u32(std::bit_cast<uint32_t>(v));
    for (const auto& row : empty.boxAxes)
        for (float v : row) u32(std::bit_cast<uint32_t>(v));
    for (int i = 0; i < 4; ++i) u32(0); // sphere
    u32(0), u32(0);                     // flags, reserved
    // 61 bytes: the count (4), the name as length and one letter (5), the empty parent name (4)
    // and twelve floats (48).
    tag("DATA"), tag("MARK"), u32(1), u32(4 + 5 + 4 + 48), u32(0);
    u32(1), u32(1), expected.push_back('a'), u32(0); // one marker "a", no parent
    // Four rows of three: the unit axes, then a zero translation.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float v : identity) u32(std::bit_cast<uint32_t>(v));
    // The folder's size is everything after its 21-byte header.
    const uint32_t folderSize = static_cast<uint32_t>(expected.size() - 21);
    std::memcpy(expected.data() + mxgmSizeAt, &folderSize, 4);
    // Must stop the test on a mismatch: the comparison below reads expected.size() bytes from both
    // buffers.
    ASSERT_EQ(stream.GetSize(), expected.size());
    EXPECT_EQ(std::memcmp(stream.GetData(), expected.data(), expected.size()), 0);
}

TEST_F(RenderModelFileTest, FolderWithOnlyAMeshGroupLoadsABareModel)
{
    WriteModelFile("art/ebps/bare.ghm", [](Chunky& writer, ByteStreamAdapter&) {
        writer.WriteFolderChunk(kFileTestMxgm, 3, "art/ebps/bare");
        WriteEmptyGroup(writer);
        writer.PopChunk();
    });
    // The alias in capitals and the extension are both accepted here, where other tests give the
    // bare name.
    std::unique_ptr<RenderModel> model = LoadRenderModel("DATA:art/ebps/bare.ghm");
    ASSERT_NE(model, nullptr);
    // With no SKEL chunk the skeleton is null, but the anim list is still there and empty, so it
    // can be asked for its count.
    EXPECT_EQ(model->GetSkeleton(), nullptr);
    EXPECT_EQ(model->GetMarkerCount(), 0);
    EXPECT_EQ(model->GetCameraCount(), 0);
    EXPECT_EQ(model->GetAnimList()->GetCount(), 0);
}

// The first file to register a name wins: a second "SHDR" of one name and
// a texture another model registered are dropped.
TEST_F(RenderModelFileTest, RegisteredTexturesAndShadersAreKept)
{
    std::unique_ptr<Texture> early = CreateSolidTexture(0xFF0000FFu);
    early->SetName("art/textures/unit");
    // The warehouse takes the texture over. The returned pointer is kept to show later that the
    // name still leads to this same resource, not to an equal one.
    Inv::Resource* registered = Inv::Warehouse::Instance().AddResource(std::move(early), TextureTypeInfo::Instance());
    WriteModelFile("art/ebps/twice.ghm", [](Chunky& writer, ByteStreamAdapter&) {
        writer.WriteFolderChunk(kFileTestMxgm, 3, "art/ebps/twice");
        std::unique_ptr<Texture> texture = CreateSolidTexture(0xFF00FF00u);
        texture->SetName("art/textures/unit");
        WriteTextureChunk(writer, *texture);
        // Two shaders share a name and differ in the colour of channel 0, so the colour found
        // after the load tells which of them was kept: 0xFF111111 is the first.
        for (uint32_t colour : {0xFF111111u, 0xFF222222u}) {
            auto shader = ShaderImp::CreateNew();
            shader->SetName("art/shaders/twice");
            shader->SetChannelColour(0, colour);
            WriteShaderChunks(writer, *shader);
        }
        WriteEmptyGroup(writer);
        writer.PopChunk();
    });
    // Counted after the file is written and before it is loaded, so a difference can come from the
    // load alone. Together with the pointer check this shows that the file's green texture neither
    // replaced the early one nor was added beside it.
    const size_t textures = Inv::Warehouse::Instance().GetCount(TextureTypeInfo::Instance());
    ASSERT_NE(LoadRenderModel("art/ebps/twice"), nullptr);
    EXPECT_EQ(Inv::Warehouse::Instance().FindNamedResource("art/textures/unit", TextureTypeInfo::Instance()),
              registered);
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(TextureTypeInfo::Instance()), textures);
    Inv::Resource* shader =
        Inv::Warehouse::Instance().FindNamedResource("art/shaders/twice", ShaderTypeInfo::Instance());
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetDataAs<ShaderImp>()->GetChannelColour(0), 0xFF111111u);
}

// Files the reader refuses, each with the line that says why.
TEST_F(RenderModelFileTest, RefusedModelFiles)
{
    // The callback writes what goes inside the MXGM folder, and the line is the start of a log
    // line that the refusal must leave.
    struct Case {
        const char* label;
        std::function<void(Chunky&, ByteStreamAdapter&)> children;
        const char* line;
    };
    const Case cases[] = {
        {"an anim before the skeleton, even with one after",
         [](Chunky& writer, ByteStreamAdapter& out) {
             WriteEmptyGroup(writer);
             writer.WriteFolderChunk(Chunky::MakeID("ANIM"), 3, "art/anims/run");
             writer.PopChunk();
             // A valid skeleton, but it comes too late: chunks are judged in stream order, and the
             // anim has been met by then.
             WriteSkeleton(writer, out, -1);
         },
         "art/ebps/bad: Animation 'art/anims/run' - in a model without a valid skeleton!"},
        {"an anim before the mesh group",
         [](Chunky& writer, ByteStreamAdapter& out) {
             WriteSkeleton(writer, out, -1);
             writer.WriteFolderChunk(Chunky::MakeID("ANIM"), 3, "art/anims/run");
             writer.PopChunk();
             WriteEmptyGroup(writer);
         },
         "RENDER ANIM -- art/ebps/bad: animation 'art/anims/run' before the mesh group"},
        {"no mesh group", [](Chunky&, ByteStreamAdapter&) {},
         "RENDER ANIM -- art/ebps/bad: the model has no mesh group"},
        {"a bone's parent outside the list",
         [](Chunky& writer, ByteStreamAdapter& out) {
             // The list holds one bone, so 0 is the last index in it and parent 1 is just past the
             // end.
             WriteSkeleton(writer, out, 1);
             WriteEmptyGroup(writer);
         },
         "RENDER ANIM -- art/ebps/bad: bone 0 has a bad parent 1"},
        {"a marker count the chunk cannot hold",
         [](Chunky& writer, ByteStreamAdapter& out) {
             WriteEmptyGroup(writer);
             writer.WriteDataChunk(kFileTestMark, 1);
             // The chunk ends right after this count, so not even one marker follows. The number
             // is also a trap for 32-bit arithmetic: 0x40000000 times 4 is 2^32, which wraps to 0
             // and would pass a check of size against what is left.
             out.Write(uint32_t{0x40000000u});
             writer.PopChunk();
         },
         "RENDER ANIM -- art/ebps/bad: marker count past the chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case writes over the same file, which is why all the expected lines name
        // art/ebps/bad.
        WriteModelFile("art/ebps/bad.ghm", [&](Chunky& writer, ByteStreamAdapter& out) {
            writer.WriteFolderChunk(kFileTestMxgm, 3, "art/ebps/bad");
            c.children(writer, out);
            writer.PopChunk();
        });
        // A new capture for each case, so a line logged by an earlier one cannot satisfy this one.
        db::CaptureSink capture;
        EXPECT_EQ(LoadRenderModel("art/ebps/bad"), nullptr);
        EXPECT_TRUE(HasLineStarting(capture, c.line)) << testing::PrintToString(capture.Texts());
    }
}

// A blueprint stream beside the model is read into it; a broken one fails
// the load, a missing one does not.
TEST_F(RenderModelFileTest, BrokenBlueprintStreamFailsTheLoad)
{
    WriteModelFile("art/ebps/bp.ghm", [](Chunky& writer, ByteStreamAdapter&) {
        writer.WriteFolderChunk(kFileTestMxgm, 3, "art/ebps/bp");
        WriteEmptyGroup(writer);
        writer.PopChunk();
    });
    // The same model file is loaded twice, and what changes in between is the .ghe file beside it,
    // so the second result is down to that file.
    EXPECT_NE(LoadRenderModel("art/ebps/bp"), nullptr);
    m_data.Write("art/ebps/bp.ghe", "not a blueprint");
    EXPECT_EQ(LoadRenderModel("art/ebps/bp"), nullptr);
}

TEST_F(RenderModelFileTest, StreamPathsKeepAnAliasAndDefaultToData)
{
    // One byte is enough, as the streams are opened and not parsed.
    m_data.Write("art/ebps/p.ghm", "x");
    m_data.Write("art/ebps/p.ghe", "x");
    // A bare name, an alias with another extension, and an alias in capitals. All must lead to the
    // same pair: "data:art/ebps/p.sgm" opens p.ghm as the model and p.ghe as the blueprint.
    for (const char* name : {"art/ebps/p", "data:art/ebps/p.sgm", "DATA:art/ebps/p"}) {
        SCOPED_TRACE(name);
        ByteStreamProxy model = OpenModelStream(name);
        ByteStreamProxy blueprint = OpenModelBlueprintStream(name);
        ASSERT_TRUE(model);
        ASSERT_TRUE(blueprint);
        EXPECT_NE(model->GetStreamName().find("p.ghm"), std::string::npos);
        EXPECT_NE(blueprint->GetStreamName().find("p.ghe"), std::string::npos);
    }
    // The file exists under "data:", so this would open if an alias in the name were dropped for
    // the default.
    EXPECT_FALSE(OpenModelStream("generic:art/ebps/p"));
}

// Model files (one current, one legacy: the fuzz regression inputs) whose
// anim declares 4,161,536 frames over a few keys. The count is clamped as
// it is read, and the anim's bounds cost a bounded number of poses.
TEST_F(RenderModelFileTest, DeclaredFrameCountsDoNotDriveTheBoundsWork)
{
    struct Case {
        const char* file;
        bool legacy;
    };
    const Case cases[] = {{"rendermodel/anim-frame-count.ghm", false}, {"legacymodel/anim-frame-count.sgm", true}};
    const std::filesystem::path crashes =
        std::filesystem::weakly_canonical(std::filesystem::path(GRAVETIDE_TEST_DATA) / "../../../../fuzz/crashes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Both cases start with an empty warehouse, so the second cannot pick up an anim that the
        // first registered.
        RestartWarehouse();
        std::ifstream in(crashes / c.file, std::ios::binary);
        // The extra brackets around the first iterator are needed: without them the line declares
        // a function. A file that cannot be opened gives an empty vector, which the next check
        // catches.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        // The counter is static and keeps running, so the cost of one load is the difference, and
        // this reading must come before the model is read.
        const uint64_t posesBefore = AnimList::BoundsPosesEvaluated();
        std::unique_ptr<RenderModel> model;
        {
            RamStream stream(bytes);
            ByteStreamAdapter adapter(stream);
            Chunky chunky(adapter);
            model = c.legacy ? ReadLegacyRenderModelChunks(chunky, "fault.sgm") : ReadRenderModelChunks(chunky);
        }
        ASSERT_NE(model, nullptr);
        // Without an entry the loop below would check nothing.
        ASSERT_GT(model->GetAnimList()->GetCount(), 0);
        for (int32_t i = 0; i < model->GetAnimList()->GetCount(); ++i) {
            const AnimListEntry& entry = model->GetAnimList()->GetEntry(i);
            ASSERT_NE(entry.GetAnim(), nullptr);
            EXPECT_LE(entry.GetAnim()->GetFrameCount(), kMaxAnimFrames);
            EXPECT_TRUE(entry.HasBounds());
        }
        // The limit depends on the number of anims and not on their declared length: with one anim
        // it is kMinBoundsSamples poses, however many frames the file claims.
        EXPECT_LE(AnimList::BoundsPosesEvaluated() - posesBefore,
                  uint64_t(model->GetAnimList()->GetCount()) * AnimList::kMinBoundsSamples);
    }
}

// The sample mod's checked-in models (tools/MakeSampleModels) load as the
// game loads them: units with their skeleton, motions, actions and events,
// and the campaign map's models with the actions its screens play.
TEST(SampleModels, TheSampleModsModelsLoad)
{
    const std::filesystem::path data =
        std::filesystem::weakly_canonical(std::filesystem::path(GRAVETIDE_TEST_DATA) / "../../../../Data/Zubr/Data");
    ASSERT_TRUE(FilePath::AddAlias("data", "sample models", 100, FilePathHD::Create(data.string().c_str(), 1)));
    vx::DriverDesc null;
    null.name = "Null";
    // Opens the Null driver if no device is there yet; one left open is used as it is.
    const bool opened = vxGetDevice() || vxOpenDevice(&null);
    ASSERT_TRUE(opened);
    Inv::Warehouse::Setup();
    struct Case {
        const char* name;
        // The motions number also serves as the expected count of anims, so these models must have
        // one anim for each motion.
        int32_t bones, motions, actions, events;
        // Actions the screens play by name (names match case exactly).
        std::vector<const char*> played;
        // String variables the war gear preview sets, through clauses.
        std::vector<const char*> variables;
    };
    const Case cases[] = {
        // Events: the footstep, and the ring pulse, dust and scorch of the
        // sample effects and decals; the warrior's swing (a trail), the
        // scout's and the totem's bolt (a beam) and its flash (a light).
        {"art/ebps/zubr_warrior", 3, 5, 12, 5, {"Default", "default", "fontend_ui", "die"}, {"head", "back", "hand"}},
        {"art/ebps/zubr_scout", 3, 5, 12, 6, {"Default", "default", "fontend_ui", "die"}, {"head", "back", "hand"}},
        {"art/ebps/zubr_totem", 1, 2, 6, 3, {}, {}},
        {"art/ebps/zubr_tree", 0, 0, 0, 0, {}, {}},
        // The campaign map's models: zoomed through and played on arrival.
        {"art/ui/3d_models/territory_ford", 1, 1, 5, 0, {"default", "camera_in", "camera_out", "die"}, {}},
        {"art/ui/3d_models/territory_ashfall", 1, 1, 5, 0, {"default", "camera_in", "camera_out", "die"}, {}},
        {"art/ui/3d_models/zubr_map", 1, 1, 3, 0, {"default", "die"}, {}},
        {"art/ui/3d_models/zubr_plain", 1, 1, 5, 0, {"default", "camera_in", "camera_out", "die"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RenderModel> model = LoadRenderModel(c.name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetBoneCount(), c.bones);
        EXPECT_EQ(model->GetMotionTree().GetCount(), c.motions);
        EXPECT_EQ(model->GetActionList().GetCount(), c.actions);
        for (const char* action : c.played) {
            // The list gives an index, so 0 is a hit. "Default" and "default" are looked up
            // separately, and a unit must have both.
            EXPECT_GE(model->GetActionList().Find(KeyFromName(action)), 0) << action;
        }
        for (const char* variable : c.variables) {
            const ra::ClauseList& clauses = model->GetClauseList();
            // Name and type must match in the same clause: a clause on "head" of another type does
            // not count, and the search goes on.
            bool found = false;
            for (int32_t i = 0; i < clauses.Count() && !found; ++i) {
                found = clauses.Get(i)->GetVariable() == KeyFromName(variable) &&
                        clauses.Get(i)->GetType() == ra::VariableType_String;
            }
            EXPECT_TRUE(found) << variable;
        }
        EXPECT_EQ(model->GetEvents().GetCount(), c.events);
        EXPECT_EQ(model->GetAnimList()->GetCount(), c.motions);
        ASSERT_NE(model->GetMeshGroup(), nullptr);
        EXPECT_EQ(model->GetMeshGroup()->GetSliceCount(), 1);
        // While a motion plays only its anims' visibility channels show a
        // slice: every motion shows the model's one slice.
        for (int32_t m = 0; m < model->GetMotionTree().GetCount(); ++m) {
            // A new list and pose for each motion, so a slice shown by one motion cannot hide that
            // the next fails to show it. Setting the state to Playing makes the motion count at
            // once, without waiting for a start delay. A model with no motions, like the tree,
            // skips this loop.
            PlayList list(KeyFromName("sample"));
            const int32_t index = list.StartMotion(model->GetMotionTree().Get(m), nullptr);
            list.Get(index).SetState(PlayState_Playing);
            PoseEvaluator evaluator(model.get(), &list);
            AnimPose pose(*model);
            evaluator.Evaluate(pose);
            EXPECT_TRUE(pose.IsSliceShown(0)) << "motion " << m;
        }
    }
    // The models are gone by now, each at the end of its turn of the loop, so none outlives the
    // warehouse or the device.
    Inv::Warehouse::Shutdown();
    vxDestroyDevice();
    FilePath::RemoveAlias("data", "sample models");
}

// The faces of every sample model turn the way their normals point: a
// device that culls one winding keeps each face of a unit, a totem or a
// tree seen from outside (a face wound against its normal is culled where
// it faces the eye and shows from inside, a hole in the box), and the sky's
// faces, whose normals point in, seen from the eye inside it.
TEST(SampleModels, EveryFaceIsWoundTheWayItsNormalPoints)
{
    const std::filesystem::path data =
        std::filesystem::weakly_canonical(std::filesystem::path(GRAVETIDE_TEST_DATA) / "../../../../Data/Zubr/Data");
    ASSERT_TRUE(FilePath::AddAlias("data", "sample models", 100, FilePathHD::Create(data.string().c_str(), 1)));
    vx::DriverDesc null;
    null.name = "Null";
    const bool opened = vxGetDevice() || vxOpenDevice(&null);
    ASSERT_TRUE(opened);
    Inv::Warehouse::Setup();
    struct Case {
        const char* name;
        // Adds a second check, that the normals point towards the middle of the mesh. The winding
        // check is the same for both kinds.
        bool seenFromInside;
    };
    const Case cases[] = {
        {"art/ebps/zubr_warrior", false},
        {"art/ebps/zubr_scout", false},
        {"art/ebps/zubr_totem", false},
        {"art/ebps/zubr_tree", false},
        {"art/ebps/environment/skies/zubr_sky", true},
        {"art/ui/3d_models/main_menu", false},
        {"art/ui/3d_models/zubr_map", false},
        {"art/ui/3d_models/territory_ford", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RenderModel> model = LoadRenderModel(c.name);
        ASSERT_NE(model, nullptr);
        const MeshGroup* group = model->GetMeshGroup();
        ASSERT_NE(group, nullptr);
        size_t faces = 0;
        for (int32_t s = 0; s < group->GetSliceCount(); ++s) {
            const Inv::Resource* holder = group->GetSlice(s).mesh;
            ASSERT_TRUE(holder != nullptr && holder->GetData() != nullptr);
            const auto& mesh = *holder->GetDataAs<ra::Mesh>();
            vx::VertexSet* vertices = mesh.GetVertexSet(ra::Mesh::kMainVertexSet);
            ASSERT_NE(vertices, nullptr);
            const auto count = static_cast<uint16_t>(vertices->GetCount());
            std::vector<Math::Vector3f> positions(count), normals(count);
            ASSERT_TRUE(vx::VertexSet::GetAttributeData(vertices, 0, positions.data(), 0, count));
            ASSERT_TRUE(vx::VertexSet::GetAttributeData(vertices, 2, normals.data(), 0, count));
            const BoundVolume& bounds = mesh.GetBoundVolume();
            // The middle of the mesh's box, the point that a face seen from inside must look
            // towards.
            const Math::Vector3f centre{bounds.boxCentre[0], bounds.boxCentre[1], bounds.boxCentre[2]};
            for (int32_t m = 0; m < mesh.GetMaterialCount(); ++m) {
                vx::PrimSet* prims = mesh.GetMaterialPrimSet(m, ra::Mesh::kMainVertexSet);
                ASSERT_NE(prims, nullptr);
                ASSERT_EQ(prims->GetPrimitiveType(), 3); // a triangle list
                std::vector<uint16_t> indices(static_cast<size_t>(prims->GetIndexCount()));
                prims->GetIndices(0, prims->GetIndexCount(), indices.data());
                // Written as t + 2 < size so that an empty list ends the loop at once, where size
                // - 2 would wrap round. Indices left over after the last full triple are not
                // looked at.
                for (size_t t = 0; t + 2 < indices.size(); t += 3) {
                    SCOPED_TRACE(testing::Message() << "slice " << s << ", triangle " << t / 3);
                    const uint16_t a = indices[t], b = indices[t + 1], cc = indices[t + 2];
                    // Has to come before the positions are read, since an index past the end would
                    // read outside the vectors. The third index is cc because c is the case.
                    ASSERT_LT(std::max({a, b, cc}), count);
                    // The cross product of two edges points to the side from which a, b, cc run
                    // anticlockwise. With (0,0,0), (1,0,0), (0,1,0) it is (0,0,1), and a normal of
                    // (0,0,1) gives 1; with the last two swapped it gives -1 and fails. A triangle
                    // without area gives 0 and fails too. The normal of the first corner stands
                    // for the face.
                    const Math::Vector3f turn = (positions[b] - positions[a]).Cross(positions[cc] - positions[a]);
                    EXPECT_GT(turn.Dot(normals[a]), 0.0f) << "wound against its normal";
                    if (c.seenFromInside) {
                        // With the centre at the origin, a corner at (0,0,5) and a normal of
                        // (0,0,-1) give -5, so the face looks inwards.
                        EXPECT_LT(normals[a].Dot(positions[a] - centre), 0.0f) << "faces out";
                    }
                    ++faces;
                }
            }
        }
        // A model without triangles would pass all the checks above unseen, so at least one must
        // have been counted.
        EXPECT_GT(faces, 0u);
    }
    Inv::Warehouse::Shutdown();
    vxDestroyDevice();
    FilePath::RemoveAlias("data", "sample models");
}

} // namespace
