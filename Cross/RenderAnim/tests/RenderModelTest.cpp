// Render models: frame look-ups, the default pose, drawing through the
// mesh group, and the warehouse type with its loaders.
#include "Cross/RenderAnim/RenderModel.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/LegacyShaderChunks.h"
#include "Cross/RenderAnim/ShaderFile.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Dictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Gives the bare integer that marker, bone and camera records store, so the tests can compare keys
// as plain numbers.
uint32_t Key(const char* name)
{
    return KeyFromName(name).value;
}

Math::Matrix43f Translation(float x, float y, float z)
{
    return Math::Matrix43f::MakeTranslation({x, y, z});
}

// Two bones ("hip" at y = 1, "head" at y = 3) when asked for.
std::unique_ptr<BoneList> TwoBones()
{
    auto bones = std::make_unique<BoneList>(2);
    bones->SetNameKey(0, Key("hip"));
    bones->SetPosition(0, {0, 1, 0});
    bones->SetNameKey(1, Key("head"));
    bones->SetPosition(1, {0, 3, 0});
    // Runs after the positions are set, because the bind transforms follow from them. Neither bone
    // is given a parent here, so "head" is expected at y = 3 and not at 1 + 3 = 4.
    bones->ComputeBindTransforms();
    return bones;
}

// Markers "muzzle" (on "head", 2 ahead) and "flag" (no parent).
void AddMarkers(RenderModel& model)
{
    // The slots must exist before SetMarker fills them by index.
    model.ResizeMarkers(2);
    ModelMarker muzzle;
    muzzle.nameKey = Key("muzzle");
    muzzle.transform = Translation(0, 0, 2);
    muzzle.parentKey = Key("head");
    model.SetMarker(0, muzzle);
    ModelMarker flag;
    flag.nameKey = Key("flag");
    flag.transform = Translation(5, 0, 0);
    // The flag keeps its default parentKey, which matches no bone, so its parent index is expected
    // to stay -1 with or without a skeleton.
    model.SetMarker(1, flag);
}

// Frames share one index range: markers first, then bones, offset by the marker count. With two
// markers, "hip" is frame 2 and "head" is frame 3. The name "root" means bone 0 when there is a
// skeleton, otherwise marker 0; a name that is not found, or a model without frames, gives -1.
TEST(RenderModel, FindMarkerOverMarkersThenBones)
{
    RenderModel empty;
    RenderModel markersOnly;
    AddMarkers(markersOnly);
    RenderModel rigged;
    AddMarkers(rigged);
    rigged.SetSkeleton(TwoBones());

    struct Case {
        const char* what;
        const RenderModel* model;
        const char* name;
        int32_t expected;
    };
    const Case cases[] = {
        {"no frames: root", &empty, "root", -1},
        {"no frames: random", &empty, "random", -1},
        {"no frames: a name", &empty, "muzzle", -1},
        {"markers: root is the first marker", &markersOnly, "root", 0},
        {"markers: a marker", &markersOnly, "flag", 1},
        {"markers: a bone name without bones", &markersOnly, "hip", -1},
        {"rigged: root is the first bone", &rigged, "root", 2},
        {"rigged: a marker", &rigged, "muzzle", 0},
        {"rigged: a bone", &rigged, "head", 3},
        {"rigged: unknown", &rigged, "tail", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.model->FindMarker(Key(c.name)), c.expected);
    }

    // "random" lands on every frame, and only on frames.
    std::set<int32_t> seen;
    // With four frames and an even pick, the chance of missing a given frame in 200 draws is 0.75
    // to the power 200, about 1 in 10^25, so the exact set can be expected. A stray -1 would also
    // end up in the set and fail the comparison.
    for (int i = 0; i < 200; ++i) seen.insert(rigged.FindMarker(Key("random")));
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2, 3}));
    // The marker count leaves the bones out; the frame count is the sum, 2 + 2 = 4.
    EXPECT_EQ(rigged.GetMarkerCount(), 2);
    EXPECT_EQ(rigged.GetFrameCount(), 4);
}

// A marker names its parent bone by key, and the model turns that key into a bone index. This must
// work in both orders: markers first and skeleton later, or a marker set on a model that already
// has bones.
TEST(RenderModel, FramesResolveTheirParentBones)
{
    RenderModel model;
    AddMarkers(model); // before the skeleton: resolved when it comes
    EXPECT_EQ(model.GetMarker(0).parentIndex, -1);
    model.SetSkeleton(TwoBones());
    EXPECT_EQ(model.GetMarker(0).parentIndex, 1);
    EXPECT_EQ(model.GetMarker(1).parentIndex, -1);

    // A marker set once the skeleton exists is resolved at once.
    ModelMarker hip;
    // The variable is called hip after its parent bone; the marker's own name is "belt".
    hip.nameKey = Key("belt");
    hip.parentKey = Key("hip");
    // Index 7 is out of range for two bones, so keeping it would be caught: SetMarker has to work
    // the index out from parentKey, which gives 0.
    hip.parentIndex = 7; // whatever the record says
    // Growing the list keeps markers 0 and 1, which the table below reads again, and moves the
    // bones up by one: "hip" goes from frame 2 to 3 and "head" from 3 to 4.
    model.ResizeMarkers(3);
    model.SetMarker(2, hip);
    EXPECT_EQ(model.GetMarker(2).parentIndex, 0);

    // The local transform of a marker is the one in its record, and its world transform adds the
    // parent's bind transform: (0, 0, 2) on "head" at (0, 3, 0) gives (0, 3, 2). For a bone frame
    // the world transform is the bind transform, the local one is the identity, and the parent is
    // the bone's own index, so frame 4 answers 1.
    struct Case {
        int32_t frame;
        uint32_t key;
        Math::Vector3f world;
        Math::Vector3f local;
        int32_t parent;
    };
    const Case cases[] = {
        {0, Key("muzzle"), {0, 3, 2}, {0, 0, 2}, 1}, // marker x its bone
        {1, Key("flag"), {5, 0, 0}, {5, 0, 0}, -1},
        {3, Key("hip"), {0, 1, 0}, {0, 0, 0}, 0}, // bones: bind and identity
        {4, Key("head"), {0, 3, 0}, {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(model.GetFrameKey(c.frame), c.key);
        EXPECT_EQ(model.GetFrameTransform(c.frame).GetTranslation(), c.world);
        EXPECT_EQ(model.GetFrameLocalTransform(c.frame).GetTranslation(), c.local);
        EXPECT_EQ(model.GetFrameParent(c.frame), c.parent);
    }

    // The stale entry proves that the list is replaced and not appended to. The two reserved names
    // come first, then the markers in order; bones are left out.
    std::vector<std::string> names{"stale"};
    model.ListFrameNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"root", "random", "muzzle", "flag", "belt"}));
}

// Covers the values a record holds before anything is set, which the other tests lean on when they
// fill in only some fields.
TEST(RenderModel, NewRecordsAndCameraLookUp)
{
    RenderModel model;
    EXPECT_EQ(model.GetFlag(), 1u);
    // A search in a model without cameras gives -1 and does not fail.
    EXPECT_EQ(model.FindCamera(Key("intro")), -1);
    model.ResizeMarkers(1);
    // An unnamed record holds key 1, not 0, for its own name and for its parent alike.
    EXPECT_EQ(model.GetMarker(0).nameKey, 1u);
    EXPECT_EQ(model.GetMarker(0).parentKey, 1u);
    EXPECT_EQ(model.GetMarker(0).parentIndex, -1);
    EXPECT_EQ(model.GetMarker(0).transform, Math::Matrix43f::Identity());

    model.ResizeCameras(2);
    const ModelCamera& fresh = model.GetCamera(1);
    // The default field of view is in radians: 1.0472 is pi / 3, or 60 degrees.
    EXPECT_FLOAT_EQ(fresh.fov, 1.0472f);
    EXPECT_FLOAT_EQ(fresh.nearDistance, 0.1f);
    EXPECT_FLOAT_EQ(fresh.farDistance, 1000.0f);
    EXPECT_FLOAT_EQ(fresh.orientation[3], 1.0f);
    ModelCamera intro;
    intro.nameKey = Key("intro");
    // The defaults are read through the reference above before this call, since replacing slot 1
    // may change the very record it refers to.
    model.SetCamera(1, intro);
    // Camera 0 is still unnamed, so the search has to pass over it and answer 1.
    EXPECT_EQ(model.FindCamera(Key("intro")), 1);
}

// Draws against the test device. The fixture owns two shaders and two meshes, one mesh per shader,
// and the models only point to them, so a model must be gone before TearDown frees the meshes.
class RenderModelDrawTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        // A failed assertion here ends SetUp early, and the framework then skips the test body, so
        // no test runs with half the meshes.
        ASSERT_TRUE(vxBeginScene());
        // Device objects need the device: made once it is open.
        m_red = MakeShader("red");
        m_glass = MakeShader("glass");
        m_meshes.push_back(MakeMesh(m_red.get()));
        m_meshes.push_back(MakeMesh(m_glass.get()));
    }
    void TearDown() override
    {
        // Freed in reverse order of creation: the meshes were built on raw shader pointers, and
        // all of them are device objects that must go before the base class closes the device.
        m_meshes.clear();
        m_red.reset();
        m_glass.reset();
        rendertest::RenderDeviceTest::TearDown();
    }

    std::unique_ptr<Inv::Resource> MakeShader(const char* name)
    {
        auto shader = ShaderImp::CreateNew();
        shader->SetName(name);
        // The resource takes the shader over; later code reaches it again through GetDataAs.
        return std::make_unique<Inv::Resource>(std::move(shader));
    }

    std::unique_ptr<Inv::Resource> MakeMesh(Inv::Resource* shader) { return rendertest::MakeDrawnMesh(shader); }

    // A model of two slices, one shader each, with bones.
    std::unique_ptr<RenderModel> MakeModel()
    {
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(2);
        // Slice i shows mesh i, so slice 0 uses the red shader and slice 1 the glass one. Only a
        // plain pointer is passed; ownership stays with m_meshes.
        for (int i = 0; i < 2; ++i) group->SetSliceMesh(i, m_meshes[static_cast<size_t>(i)].get());
        // The three extents differ, and so do the three centre values (y stays 0), so a swapped
        // axis shows up in the box and footprint checks.
        BoundVolume bounds;
        bounds.boxCentre[0] = 1.0f;
        bounds.boxCentre[2] = -2.0f;
        bounds.boxExtents[0] = 3.0f;
        bounds.boxExtents[1] = 4.0f;
        bounds.boxExtents[2] = 5.0f;
        bounds.flags = BoundVolume::kHasVolume;
        group->SetBounds(bounds);
        auto model = std::make_unique<RenderModel>();
        model->SetMeshGroup(std::move(group));
        // Gives the model two bones, which the default pose test counts and reads back.
        model->SetSkeleton(TwoBones());
        return model;
    }

    std::unique_ptr<Inv::Resource> m_red;
    std::unique_ptr<Inv::Resource> m_glass;
    std::vector<std::unique_ptr<Inv::Resource>> m_meshes;
};

TEST_F(RenderModelDrawTest, MeshGroupGivesBoxAndFootprint)
{
    auto model = MakeModel();
    EXPECT_EQ(model->GetBox().centre, (Math::Vector3f{1.0f, 0.0f, -2.0f}));
    EXPECT_EQ(model->GetBox().extents, (Math::Vector3f{3.0f, 4.0f, 5.0f}));
    const float* footprint = model->GetFootprint();
    // The footprint is the box seen from above: half sizes in x and z, then the centre in x and z.
    // The y values, 4 and 0, do not appear.
    EXPECT_EQ((std::vector<float>(footprint, footprint + 4)), (std::vector<float>{3.0f, 5.0f, 1.0f, -2.0f}));
    EXPECT_FALSE(model->GetBoundVolume().IsEmpty());
    // A model without a mesh group has no bounds to pass on and reports an empty volume.
    EXPECT_TRUE(RenderModel().GetBoundVolume().IsEmpty());
}

TEST_F(RenderModelDrawTest, DefaultPoseTakesShaderChannelsAndBindBones)
{
    // Green byte for every channel but 4, which takes the alpha byte.
    m_red->GetDataAs<ShaderImp>()->SetChannelColour2(0, 0x11335577u);
    // The green byte here is 0x00, so reading green for channel 4 as well would give 0 instead of
    // 0x80 / 255.
    m_red->GetDataAs<ShaderImp>()->SetChannelColour2(4, 0x80FF00FFu);
    // The shader colours are changed before the pose is built, because the pose takes its
    // intensities from them at that moment.
    auto model = MakeModel();
    // The pose is made on request only; until then the getter gives null.
    EXPECT_EQ(model->GetDefaultPose(), nullptr);
    model->BuildDefaultPose();
    const AnimPose* pose = model->GetDefaultPose();
    ASSERT_NE(pose, nullptr);
    // One material for each slice's shader, in slice order: material 0 reads the red shader and
    // material 1 the glass one.
    ASSERT_EQ(pose->GetMaterialCount(), 2);
    EXPECT_EQ(pose->GetSliceCount(), 2);
    ASSERT_EQ(pose->GetBoneCount(), 2);
    // Worked through: 0x11335577 has the green byte 0x55 = 85, giving 85 / 255 = 0.333, and
    // 0x80FF00FF has the top byte 0x80 = 128, giving about 0.502.
    EXPECT_FLOAT_EQ(pose->GetChannel(0, 0).intensity, 0x55 / 255.0f);
    EXPECT_FLOAT_EQ(pose->GetChannel(0, 4).intensity, 0x80 / 255.0f);
    for (int32_t channel = 0; channel < AnimPose::kChannelsPerMaterial; ++channel) {
        SCOPED_TRACE(channel);
        const AnimChannelEntry& entry = pose->GetChannel(1, channel);
        // The glass shader was left alone, so the expected values are computed from whatever
        // colours it holds, which keeps the test independent of the shader's defaults.
        const uint32_t colour = m_glass->GetDataAs<ShaderImp>()->GetChannelColour2(channel);
        const uint32_t byte = channel == 4 ? colour >> 24 : (colour >> 8) & 0xFFu;
        EXPECT_FLOAT_EQ(entry.intensity, static_cast<float>(byte) / 255.0f);
        // Texture offsets of 0 and scales of 1 leave the coordinates unchanged.
        EXPECT_FLOAT_EQ(entry.offsetU, 0.0f);
        EXPECT_FLOAT_EQ(entry.offsetV, 0.0f);
        EXPECT_FLOAT_EQ(entry.scaleU, 1.0f);
        EXPECT_FLOAT_EQ(entry.scaleV, 1.0f);
    }
    EXPECT_TRUE(pose->IsBoneSet(1));
    // The bone is set to its bind transform, the one TwoBones computed.
    EXPECT_EQ(pose->GetBoneTransform(1), Translation(0, 3, 0));

    model->BuildDefaultPose(); // kept: built once
    EXPECT_EQ(model->GetDefaultPose(), pose);

    // New bones make the old pose stale: it goes, and the next build
    // follows the new skeleton.
    auto oneBone = std::make_unique<BoneList>(1);
    // The pose pointer taken above must not be used after this call, as the model drops the pose
    // it pointed to.
    model->SetSkeleton(std::move(oneBone));
    EXPECT_EQ(model->GetDefaultPose(), nullptr);
    model->BuildDefaultPose();
    ASSERT_NE(model->GetDefaultPose(), nullptr);
    EXPECT_EQ(model->GetDefaultPose()->GetBoneCount(), 1);
}

// A pose built from the model shows both slices at first, so one draw per slice is expected, in
// slice order.
TEST_F(RenderModelDrawTest, RenderDrawsTheSlicesThePoseShows)
{
    auto model = MakeModel();
    AnimPose pose(*model);
    model->Render(pose, 1, nullptr, nullptr, 0.0f, 0.0f, false);
    ASSERT_EQ(rendertest::Draws().size(), 2u);
    EXPECT_EQ(rendertest::Draws()[0].primSet, m_meshes[0]->GetDataAs<ra::Mesh>()->GetMaterialPrimSet(0, 1));
    EXPECT_EQ(rendertest::Draws()[1].primSet, m_meshes[1]->GetDataAs<ra::Mesh>()->GetMaterialPrimSet(0, 1));

    // The device adds to its list of draws, so it is emptied before each count.
    rendertest::Draws().clear();
    // Visibility 0 hides the slice entirely: no draw is issued for it, and the only draw left
    // comes from mesh 1.
    pose.SetSliceVisibility(0, 0.0f);
    model->Render(pose, 1, nullptr, nullptr, 0.0f, 0.0f, false);
    ASSERT_EQ(rendertest::Draws().size(), 1u);
    EXPECT_EQ(rendertest::Draws()[0].primSet, m_meshes[1]->GetDataAs<ra::Mesh>()->GetMaterialPrimSet(0, 1));

    rendertest::Draws().clear();
    // Slice 0 is still hidden in this pose; the last argument being true keeps slice 1 from being
    // drawn too.
    model->Render(pose, 1, nullptr, nullptr, 0.0f, 0.0f, true);
    RenderModel().Render(pose, 1, nullptr, nullptr, 0.0f, 0.0f, false); // no group: nothing
    EXPECT_TRUE(rendertest::Draws().empty());
}

// Mounts one temporary folder as DATA and another as GENERIC, so that a test decides which files
// exist and in which of the two places.
class RenderModelTypeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FilePath::AddAlias("data", "models", 100,
                                       FilePathHD::Create(m_data.Path().string().c_str(), FilePath::Mode_Read)));
        ASSERT_TRUE(FilePath::AddAlias("generic", "models", 100,
                                       FilePathHD::Create(m_generic.Path().string().c_str(), FilePath::Mode_Read)));
        Inv::Warehouse::Setup();
    }
    void TearDown() override
    {
        // The warehouse goes first, while its files can still be reached. The loading switch is
        // global and is put back here in case a test stopped half-way, so the next test starts in
        // the normal mode.
        Inv::Warehouse::Shutdown();
        SetModelBlueprintLoading(false);
        FilePath::RemoveAlias("data", "models");
        FilePath::RemoveAlias("generic", "models");
    }

    // As members, the folders exist before SetUp mounts them and are removed only after TearDown
    // has dropped the aliases.
    TempFolder m_data{"models-data"};
    TempFolder m_generic{"models-generic"};
};

TEST_F(RenderModelTypeTest, TypeNamesAndSubstitutesModels)
{
    const RenderModelTypeInfo& type = RenderModelTypeInfo::Instance();
    EXPECT_STREQ(type.GetTypeName(), "Render Model");
    EXPECT_FALSE(type.GetFlag());
    char translated[Inv::kMaxResourceName];
    // The name is written to the caller's buffer in lower case with forward slashes, so different
    // spellings of a path lead to one resource.
    type.TranslateName(translated, "Art\\EBPs\\Tank");
    EXPECT_STREQ(translated, "art/ebps/tank");

    // A model built in memory is found under its name.
    auto built = std::make_unique<RenderModel>();
    built->SetName("Art/EBPs/Built");
    // Kept for the comparison below, since AddResource takes the model over.
    RenderModel* raw = built.get();
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    ASSERT_NE(warehouse.AddResource(std::move(built), type), nullptr);
    EXPECT_EQ(warehouse.GetResource("art\\ebps\\built", type)->GetData(), raw);

    // A model that does not load asks for the missing-model stand-in, in
    // a frame of its own name.
    db::CaptureSink capture;
    // Neither the model nor its substitute exists, so the result is null after two attempts. The
    // substitute is looked for in the same folder: only the last part of "art/ebps/tank" is
    // replaced.
    EXPECT_EQ(warehouse.GetResource("Art/EBPs/Tank", type), nullptr);
    EXPECT_TRUE(capture.Contains("RENDER MODEL USAGE -- Loading model 'art/ebps/tank'..."));
    EXPECT_TRUE(capture.Contains("RENDER MODEL USAGE -- Loading model 'art/ebps/missingmodel'..."));
    EXPECT_TRUE(capture.Contains("RENDER ANIM -- art/ebps/missingmodel: cannot open DATA:art/ebps/missingmodel.ghm"));
    // The frame opened for the substitute has been closed again, even though loading failed.
    EXPECT_STREQ(warehouse.GetFrame(), "");
}

// The loaders look in the right place; a file that is not a model file is
// refused in either form.
TEST_F(RenderModelTypeTest, LoadersFindTheFileAndRefuseWhatTheyCannotRead)
{
    // Four bytes are enough for a file to be found but not to be read as a model. One file goes
    // with each route: DATA with .ghm, DATA with .sgm, and GENERIC with .sgm.
    m_data.Write("art/ebps/tank.ghm", "MXGM");
    m_data.Write("art/ebps/scout.sgm", "MXGM");
    m_generic.Write("art/ebps/jeep.sgm", "MXGM");
    db::CaptureSink capture;
    struct Case {
        bool legacy;
        const char* name;
        // Where a file exists, only the name part is compared, so the wording of the read error
        // stays free. Where none exists, the line also names the paths tried: one in normal mode,
        // GENERIC and then DATA in legacy mode.
        const char* line; // the start of the failure line
    };
    const Case cases[] = {
        {false, "art/ebps/tank", "RENDER ANIM -- art/ebps/tank: "},
        {false, "DATA:art/ebps/tank.ghm", "RENDER ANIM -- DATA:art/ebps/tank.ghm: "},
        {false, "art/ebps/none", "RENDER ANIM -- art/ebps/none: cannot open DATA:art/ebps/none.ghm"},
        {true, "art/ebps/jeep", "RENDER ANIM -- art/ebps/jeep: "},
        {true, "art/ebps/scout", "RENDER ANIM -- art/ebps/scout: "}, // DATA
        {true, "art/ebps/none",
         "RENDER ANIM -- art/ebps/none: cannot open GENERIC:art/ebps/none.sgm or DATA:art/ebps/none.sgm"},
        {false, "", "RENDER ANIM -- : no usable model name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a line logged by an earlier case could satisfy the checks of this one.
        capture.Clear();
        SetModelBlueprintLoading(c.legacy);
        EXPECT_EQ(GetLegacyShaderLoading(), c.legacy) << "the shader switch goes with it";
        EXPECT_EQ(LoadCurrentRenderModel(c.name), nullptr);
        EXPECT_TRUE(HasLineStarting(capture, c.line)) << testing::PrintToString(capture.Texts());
        // The usage line belongs to the normal loader alone, which logs it before it looks at the
        // name, so even the empty name produces one.
        EXPECT_EQ(HasLineStarting(capture, "RENDER MODEL USAGE -- Loading model"), !c.legacy);
    }
    SetModelBlueprintLoading(false);
}

} // namespace
