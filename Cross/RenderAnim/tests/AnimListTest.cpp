// Anim lists: binding an anim's bone, camera and control channels to a
// model's parts, the animated-shader bits and the entry bookkeeping.
#include "Cross/RenderAnim/AnimList.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Dictionary.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Channels, bones, cameras and slices store the bare key value, so the Key wrapper is taken off
// here.
uint32_t NameKeyOf(const char* name)
{
    return KeyFromName(name).value;
}

// The name is what a control channel binds to, and the kind decides whether it is searched among
// the materials or the slices.
struct ControlSpec {
    const char* name;
    int32_t kind;
};

// An anim with the named bone and camera channels and the control channels.
std::unique_ptr<Anim> MakeListAnim(const char* name, const std::vector<const char*>& bones,
                                   const std::vector<const char*>& cameras = {},
                                   const std::vector<ControlSpec>& controls = {})
{
    auto anim = std::make_unique<Anim>();
    anim->SetName(name);
    // Each channel list is sized before its names are set, because the setters address channels
    // that must already exist.
    anim->ResizeBoneChannels(static_cast<int32_t>(bones.size()));
    for (size_t i = 0; i < bones.size(); ++i) anim->SetBoneChannelName(static_cast<int32_t>(i), NameKeyOf(bones[i]));
    anim->ResizeCameraChannels(static_cast<int32_t>(cameras.size()));
    for (size_t i = 0; i < cameras.size(); ++i)
        anim->SetCameraChannelName(static_cast<int32_t>(i), NameKeyOf(cameras[i]));
    anim->ResizeControlChannels(static_cast<int32_t>(controls.size()));
    for (size_t i = 0; i < controls.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        anim->SetControlChannelName(index, NameKeyOf(controls[i].name));
        // The control channels have no keys, since binding looks only at the name and the
        // descriptor.
        anim->SetControlChannel(index, ControlDesc{controls[i].kind, 0, 1, 2}, nullptr);
    }
    return anim;
}

// A model "soldier": bones hip, spine, head; cameras "eyes" and "chase";
// slices "body" and "flag" whose mesh has the materials "skin" and "metal".
class AnimListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Inv::Warehouse::Setup();
        // Fatal reports become db::FatalError exceptions, which lets a test catch one and check
        // its text.
        db::SetFatalThrows(true);
        // The order matters: "skin" becomes material 0 and "metal" material 1, and the control
        // maps expected below are these indices.
        for (const char* name : {"skin", "metal"}) {
            auto shader = ShaderImp::CreateNew();
            shader->SetName(name);
            m_shaders.push_back(std::make_unique<Inv::Resource>(std::move(shader)));
        }
        auto mesh = std::make_unique<ra::Mesh>();
        mesh->ResizeMaterials(2);
        // The mesh gets bare pointers, so m_shaders has to own the shader resources for as long as
        // the mesh is used.
        for (int32_t i = 0; i < 2; ++i) mesh->SetMaterialShader(i, m_shaders[static_cast<size_t>(i)].get());
        m_mesh = std::make_unique<Inv::Resource>(std::move(mesh));

        m_model = std::make_unique<RenderModel>();
        m_model->SetName("soldier");
        auto bones = std::make_unique<BoneList>(3);
        const char* boneNames[3] = {"hip", "spine", "head"};
        for (int32_t i = 0; i < 3; ++i) bones->SetNameKey(i, NameKeyOf(boneNames[i]));
        bones->ComputeBindTransforms();
        m_model->SetSkeleton(std::move(bones));
        m_model->ResizeCameras(2);
        ModelCamera camera;
        camera.nameKey = NameKeyOf("eyes");
        m_model->SetCamera(0, camera);
        camera.nameKey = NameKeyOf("chase");
        m_model->SetCamera(1, camera);
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(2);
        group->SetSliceName(0, NameKeyOf("body"));
        group->SetSliceName(1, NameKeyOf("flag"));
        // Only "body" has a mesh. "flag" is a slice without one and still has to be found by name.
        group->SetSliceMesh(0, m_mesh.get());
        m_model->SetMeshGroup(std::move(group));
        ASSERT_EQ(m_model->GetMeshGroup()->GetMaterialCount(), 2);
        // The list refers to this model, so it is made once skeleton, cameras and mesh group are
        // in place; entries are bound against those when they are added.
        m_list = std::make_unique<AnimList>(*m_model);
    }
    void TearDown() override
    {
        // The list goes first because it refers to the model and its entries hold references to
        // warehouse anims. The warehouse closes last, when nothing uses it any more.
        m_list.reset();
        m_model.reset();
        Inv::Warehouse::Shutdown();
    }

    // Registers the anim and adds its entry (controls sized to the anim).
    int32_t AddAnim(std::unique_ptr<Anim> anim, const char* sourceModel = nullptr)
    {
        // The count is read before the anim is moved away. Add treats an entry with a different
        // number of controls as a fatal error.
        const int32_t controls = anim->GetControlChannelCount();
        Inv::Resource* holder = nullptr;
        EXPECT_NE(AddAnimToWarehouse(holder, std::move(anim)), nullptr);
        auto entry = std::make_unique<AnimListEntry>(3, 2, controls);
        entry->SetAnim(holder);
        entry->SetSourceName(sourceModel);
        // The entry took a reference of its own in SetAnim, so the one that came with the holder
        // is given back. Keeping it would leave the anim's count one too high after the list is
        // cleared.
        holder->Release();
        // False leaves the bounds uncomputed, so tests that need them ask for them separately.
        return m_list->Add(std::move(entry), false);
    }

    // Members are destroyed in reverse order, so the list, model and mesh each go before the
    // things they point to.
    std::vector<std::unique_ptr<Inv::Resource>> m_shaders;
    std::unique_ptr<Inv::Resource> m_mesh;
    std::unique_ptr<RenderModel> m_model;
    std::unique_ptr<AnimList> m_list;
};

TEST_F(AnimListTest, BonesBindByIndexForOwnAnimsAndByNameForCrossReferencedOnes)
{
    struct Case {
        const char* what;
        const char* anim;
        std::vector<const char*> channels;
        const char* source;
        // Indexed by the model's bone; the value is the anim's channel, or -1 for a bone the anim
        // does not move.
        std::vector<int32_t> boneMap; // hip, spine, head
    };
    // For "borrowed" the channels are head 0, tail 1 and hip 2, so hip takes 2, spine finds
    // nothing and gets -1, and head takes 0. "tail" matches no bone and is ignored.
    const Case cases[] = {
        {"own anim: bone i takes channel i whatever the names", "own", {"a", "b", "c"}, nullptr, {0, 1, 2}},
        {"own anim with fewer channels: no channel past the end", "short", {"hip", "spine"}, nullptr, {0, 1, -1}},
        {"cross-referenced: by name, in any order", "borrowed", {"head", "tail", "hip"}, "tank", {2, -1, 0}},
        {"cross-referenced without bones", "still", {}, "tank", {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source name alone selects the way of binding: null binds by index, anything else by
        // name.
        const int32_t index = AddAnim(MakeListAnim(c.anim, c.channels), c.source);
        const AnimListEntry& entry = m_list->GetEntry(index);
        ASSERT_EQ(entry.GetBoneCount(), 3);
        for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(entry.GetBoneMap(b), c.boneMap[static_cast<size_t>(b)]) << b;
        EXPECT_EQ(m_list->FindByName(NameKeyOf(c.anim)), index);
    }
    EXPECT_EQ(m_list->CountCrossReferenced(), 2);
    EXPECT_STREQ(m_list->GetEntry(2).GetSourceName(), "tank");
    EXPECT_EQ(m_list->GetEntry(0).GetSourceName(), nullptr);
}

TEST_F(AnimListTest, CamerasAndControlsBindByName)
{
    const int32_t index = AddAnim(MakeListAnim("salute", {"hip", "spine", "head"}, {"chase", "orbit"},
                                               {
                                                   {"metal", ControlDesc::kMaterialParameter},
                                                   {"glass", ControlDesc::kMaterialParameter},
                                                   {"flag", ControlDesc::kSliceVisibility},
                                                   {"wing", ControlDesc::kSliceVisibility},
                                                   {"skin", 1}, // a kind that drives nothing
                                               }));
    const AnimListEntry& entry = m_list->GetEntry(index);
    // The two maps run in opposite directions. A camera map goes from the model's camera to the
    // anim's channel, so "chase", camera 1, gives channel 0. A control map goes from the anim's
    // channel to the model's material or slice.
    EXPECT_EQ(entry.GetCameraMap(0), -1); // "eyes" is not animated
    EXPECT_EQ(entry.GetCameraMap(1), 0);
    EXPECT_EQ(entry.GetCameraMap(2), -1); // past the end
    // "metal" is material 1 and "flag" is slice 1, while "glass" and "wing" match nothing. "skin"
    // has kind 1 and still maps to material 0, so a valid map does not mean that the channel
    // drives anything.
    const int32_t expected[] = {1, -1, 1, -1, 0};
    ASSERT_EQ(entry.GetControlCount(), 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(entry.GetControlMap(i), expected[i]) << i;

    // Only the kind-0 channel that found its material marks it.
    m_list->RebuildAnimatedShaders();
    // Material 0 is mapped by the kind 1 channel but stays unmarked. Indices outside the two
    // materials, 2 and -1, answer false.
    EXPECT_FALSE(m_list->IsShaderAnimated(0));
    EXPECT_TRUE(m_list->IsShaderAnimated(1));
    EXPECT_FALSE(m_list->IsShaderAnimated(2));
    EXPECT_FALSE(m_list->IsShaderAnimated(-1));

    // Removing the entry clears its bits.
    m_list->RemoveEntry(index);
    EXPECT_EQ(m_list->GetCount(), 0);
    // No rebuild is asked for here, so RemoveEntry has to bring the bits up to date itself.
    EXPECT_FALSE(m_list->IsShaderAnimated(1));
}

TEST_F(AnimListTest, MismatchingControlCountsAreFatal)
{
    Inv::Resource* holder = nullptr;
    ASSERT_NE(AddAnimToWarehouse(holder, MakeListAnim("wave", {"hip"}, {}, {{"metal", 0}, {"flag", 2}})), nullptr);
    // The entry is made for 0 controls while the anim has 2, which is the mismatch under test.
    auto entry = std::make_unique<AnimListEntry>(3, 2, 0);
    entry->SetAnim(holder);
    holder->Release();
    try {
        m_list->Add(std::move(entry), false);
        // Reached only if Add returns normally, which would otherwise let the test pass without
        // any report.
        ADD_FAILURE() << "no fatal report";
    } catch (const db::FatalError& e) {
        EXPECT_STREQ(e.what(), "soldier: Animation wave has mismatching control counts (node = 0, anim = 2)!");
        // The report's file name and line number are compared exactly as well, so a change to
        // either shows up here.
        EXPECT_EQ(e.File(), "AnimList");
        EXPECT_EQ(e.Line(), 267);
    }
    // The check comes before the entry is stored, so a refused entry leaves the list as it was.
    EXPECT_EQ(m_list->GetCount(), 0);
}

TEST_F(AnimListTest, PlaceholdersAndTheReferencesEntriesHold)
{
    EXPECT_EQ(m_list->FindByName(NameKeyOf("idle")), -1); // empty list
    // The entry is sized to the model, three bones and two cameras, while its new anim has three
    // bone channels, no camera channels and no keys.
    const int32_t index = m_list->AddEmpty("idle", "barracks");
    ASSERT_EQ(index, 0);
    const AnimListEntry& entry = m_list->GetEntry(index);
    EXPECT_EQ(entry.GetBoneCount(), 3);
    EXPECT_EQ(entry.GetCameraCount(), 2);
    EXPECT_EQ(entry.GetControlCount(), 0);
    EXPECT_STREQ(entry.GetSourceName(), "barracks");
    ASSERT_NE(entry.GetAnim(), nullptr);
    EXPECT_EQ(entry.GetAnim()->GetBoneChannelCount(), 3);
    EXPECT_EQ(entry.GetAnim()->GetCameraChannelCount(), 0);
    // Nothing is animated, so nothing maps (never to a channel it lacks).
    for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(entry.GetBoneMap(b), -1) << b;
    for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(entry.GetCameraMap(c), -1) << c;
    EXPECT_EQ(m_list->FindByName(NameKeyOf("idle")), 0);
    Inv::Resource* idle = Inv::Warehouse::Instance().FindNamedResource("idle", AnimTypeInfo::Instance());
    ASSERT_EQ(entry.GetAnimHolder(), idle);
    // The list entry holds the only reference. Neither the registration nor the look-up above adds
    // one that stays.
    EXPECT_EQ(idle->GetRefCount(), 1u);

    // A second list shares the registered anim.
    AnimList other(*m_model);
    // "Idle" finds the anim registered as "idle", so anim names are matched without regard to
    // case.
    ASSERT_EQ(other.AddEmpty("Idle", nullptr), 0);
    EXPECT_EQ(other.GetEntry(0).GetAnimHolder(), idle);
    EXPECT_EQ(idle->GetRefCount(), 2u);
    other.Clear();
    m_list->Clear();
    // The resource can still be asked for its count at 0, because the warehouse keeps it after the
    // last entry has let go.
    EXPECT_EQ(idle->GetRefCount(), 0u);
    EXPECT_EQ(m_list->GetCount(), 0);

    // An entry needs no anim and no parts to carry bounds. It reports them only once SetBounds has
    // been called.
    AnimListEntry bounded(0, 0, 0);
    EXPECT_FALSE(bounded.HasBounds());
    bounded.SetBounds({-1, 0, -2}, {1, 3, 2});
    EXPECT_TRUE(bounded.HasBounds());
    EXPECT_EQ(bounded.GetBoundsMax(), Math::Vector3f(1, 3, 2));
}

// Each axis grows on its own: points that keep lowering the minimum still
// raise the maximum.
TEST(AnimListBounds, AccumulateBoxGrowsBothEnds)
{
    struct Case {
        const char* name;
        std::vector<Math::Vector3f> points;
        Math::Vector3f min, max;
    };
    // In "descending" the first point has to set both ends: if a point that lowers the minimum
    // were not also tested against the maximum, the maximum would never reach 3. In the mixed case
    // x runs over 0, 4, -3, 2, 1 and gives -3 to 4, while y and z find their ends at other points.
    const Case cases[] = {
        {"one point", {{1, 2, 3}}, {1, 2, 3}, {1, 2, 3}},
        {"descending", {{3, 3, 3}, {2, 2, 2}, {1, 1, 1}}, {1, 1, 1}, {3, 3, 3}},
        {"mixed, five points", {{0, 5, -1}, {4, -2, 0}, {-3, 1, 7}, {2, 2, 2}, {1, -6, 3}}, {-3, -6, -1}, {4, 5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box starts inside out, so the first point replaces both ends on every axis.
        Math::Vector3f min{FLT_MAX, FLT_MAX, FLT_MAX};
        Math::Vector3f max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        // The maximum is passed before the minimum. Both have the same type, so swapping them
        // would compile and give a wrong box.
        AccumulateBox(c.points.data(), static_cast<int32_t>(c.points.size()), max, min);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
}

// Computed when asked for and none are stored. While an anim plays only
// its visibility channels show slices, so one without them sweeps no box
// and gets the box at the origin; stored bounds are kept.
TEST_F(AnimListTest, ComputedBoundsOnlyWhenNoneAreStored)
{
    // The box is centred at (0, 1, 0) with extents of 1, so a swept slice would reach from (-1, 0,
    // -1) to (1, 2, 1). The zero box expected below can then only mean that the slice was not
    // counted.
    BoundVolume volume;
    volume.boxCentre[1] = 1.0f;
    for (float& e : volume.boxExtents) e = 1.0f;
    volume.flags = BoundVolume::kHasVolume;
    m_mesh->GetDataAs<ra::Mesh>()->SetBounds(volume);

    Inv::Resource* holder = nullptr;
    auto anim = MakeListAnim("sweep", {});
    // A real duration and five frames give the computation poses to sample, so the empty result
    // comes from the hidden slices and not from a lack of samples.
    anim->SetDuration(1.0f);
    anim->SetFrameCount(5);
    ASSERT_NE(AddAnimToWarehouse(holder, std::move(anim)), nullptr);
    auto entry = std::make_unique<AnimListEntry>(3, 2, 0);
    entry->SetAnim(holder);
    holder->Release();
    // True asks Add to compute bounds for an entry that has none.
    const int32_t index = m_list->Add(std::move(entry), true);
    const AnimListEntry& added = m_list->GetEntry(index);
    ASSERT_TRUE(added.HasBounds());
    EXPECT_EQ(added.GetBoundsMin(), Math::Vector3f(0, 0, 0));
    EXPECT_EQ(added.GetBoundsMax(), Math::Vector3f(0, 0, 0));

    auto stored = std::make_unique<AnimListEntry>(3, 2, 0);
    // The second entry shares the anim of the first, so the two differ only in having bounds set
    // before Add.
    stored->SetAnim(m_list->GetEntry(index).GetAnimHolder());
    stored->SetBounds({-5, -5, -5}, {5, 5, 5});
    const int32_t kept = m_list->Add(std::move(stored), true);
    EXPECT_EQ(m_list->GetEntry(kept).GetBoundsMax(), Math::Vector3f(5, 5, 5));
}

// One pose per declared frame, but never more than the anim's keys (or the
// floor) call for; fewer samples still cover the whole duration.
TEST_F(AnimListTest, BoundsWorkFollowsTheKeysNotTheDeclaredCount)
{
    struct Case {
        const char* name;
        int32_t frames;
        int32_t keys; // position keys of bone "hip"
        int32_t poses;
    };
    // The expected number is the smaller of the frame count and the larger of key count and floor.
    // With 5000 frames and 6000 keys that is 5000; with the most frames and two keys it is the
    // floor. A frame count of zero or less gives no poses.
    const Case cases[] = {
        {"a frame count within the floor", 5, 0, 5},
        {"no frames", 0, 0, 0},
        {"a negative count", -3, 0, 0},
        {"the most frames over two keys", kMaxAnimFrames, 2, AnimList::kMinBoundsSamples},
        {"one key per frame", 6000, 6000, 6000},
        {"more keys than frames", 5000, 6000, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own anim name, because the warehouse shares anims by name and would
        // otherwise hand back the one from an earlier case.
        auto anim = MakeListAnim(c.name, {"hip", "spine", "head"});
        anim->SetDuration(2.0f);
        anim->SetFrameCount(c.frames);
        if (c.keys > 0) {
            AnimStaticPtr<PositionKeyArray> keys = AnimStaticNew<PositionKeyArray>();
            keys->resize(static_cast<size_t>(c.keys));
            // Only the times matter for the count. They are spread evenly from 0 to just below 1,
            // so four keys would lie at 0, 0.25, 0.5 and 0.75.
            for (int32_t k = 0; k < c.keys; ++k) (*keys)[static_cast<size_t>(k)].time = float(k) / float(c.keys);
            ASSERT_TRUE(anim->SetBonePositionKeys(0, std::move(keys)));
        }
        // Asked before the anim is moved into the warehouse on the next line.
        EXPECT_EQ(AnimList::BoundsSampleCount(*anim), c.poses);
        const int32_t index = AddAnim(std::move(anim));
        // The counter runs on across calls and cases, so the work of one call is the difference
        // between two readings.
        const uint64_t before = AnimList::BoundsPosesEvaluated();
        // AddAnim adds the entry without computing bounds, so this call is the only one that
        // evaluates poses between the two readings.
        m_list->ComputeBounds(m_list->GetEntry(index));
        EXPECT_EQ(AnimList::BoundsPosesEvaluated() - before, uint64_t(c.poses));
        // Bounds are set even when no pose was evaluated, as with zero or negative frame counts.
        EXPECT_TRUE(m_list->GetEntry(index).HasBounds());
    }
}

} // namespace
