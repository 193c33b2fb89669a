// Pose evaluation on a two-bone skeleton (a root and a child one unit up)
// with anims of constant keys: a full-weight motion takes the bone, the
// fade-out crossfade, the remaining weight of a third motion composed on
// the right (against hand-computed quaternions), states and anims that add
// nothing, bones no motion moves,
// transforms set from outside, no play states, visibility channels and
// the animated bounds (their fallback is the model's box, not shifted to
// its sphere), and a camera no motion animates coming back to its record
// after anything changed it.
#include "Cross/RenderAnim/PoseEvaluator.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Util/BoundVolume.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kHalfRoot2 = 0.70710678f;
const Math::Quatf kAboutZ{0.0f, 0.0f, kHalfRoot2, kHalfRoot2}; // 90 degrees
const Math::Quatf kAboutX{kHalfRoot2, 0.0f, 0.0f, kHalfRoot2};
const Math::Quatf kAboutY{0.0f, kHalfRoot2, 0.0f, kHalfRoot2};

void ExpectPoseMatrixNear(const Math::Matrix43f& got, const Math::Matrix43f& want)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-4f) << "row " << r << " col " << c;
}

class PoseEvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto bones = std::make_unique<BoneList>(2);
        bones->SetPosition(1, {0.0f, 1.0f, 0.0f});
        ASSERT_TRUE(bones->SetParent(1, 0));
        bones->ComputeBindTransforms();
        m_model.SetSkeleton(std::move(bones));
        m_model.BuildDefaultPose();
    }

    // A motion of one anim whose channel 0 holds the root bone at (q, t),
    // one second long and looping; slice `slice` (-1 = none) gets a
    // visibility channel of that value.
    Motion& MakeMotion(const Math::Quatf& q, const Math::Vector3f& t, int32_t slice = -1, float visibility = 0.0f)
    {
        auto anim = std::make_unique<Anim>();
        anim->SetName(("pose" + std::to_string(m_holders.size())).c_str());
        anim->SetDuration(1.0f);
        anim->ResizeBoneChannels(1);
        anim->SetBoneChannelActive(0, 1);
        auto positions = AnimStaticNew<PositionKeyArray>();
        positions->push_back(PositionKey{0.0f, t.x, t.y, t.z});
        auto rotations = AnimStaticNew<RotationKeyArray>();
        rotations->push_back(RotationKey{0.0f, q.x, q.y, q.z, q.w});
        EXPECT_TRUE(anim->SetBonePositionKeys(0, std::move(positions)));
        EXPECT_TRUE(anim->SetBoneRotationKeys(0, std::move(rotations)));
        if (slice >= 0) {
            anim->ResizeControlChannels(1);
            auto keys = AnimStaticNew<SmallScalarKeys>();
            keys->PushBack(ScalarKey{0.0f, visibility});
            ControlDesc desc;
            desc.kind = ControlDesc::kSliceVisibility;
            anim->SetControlChannel(0, desc, std::move(keys));
        }
        m_holders.push_back(std::make_unique<Inv::Resource>(std::move(anim)));
        auto entry = std::make_unique<AnimListEntry>(2, 0, slice >= 0 ? 1 : 0);
        entry->SetAnim(m_holders.back().get());
        entry->SetBoneMap(0, 0);
        entry->SetBoneMap(1, -1); // the child is not animated
        if (slice >= 0) entry->SetControlMap(0, slice);
        m_entries.push_back(std::move(entry));
        m_motions.push_back(std::make_unique<Motion>());
        Motion& motion = *m_motions.back();
        motion.SetName(KeyFromName(("pose" + std::to_string(m_motions.size())).c_str()));
        motion.AddAnim(m_entries.back().get());
        return motion;
    }

    int32_t Play(const Motion& motion)
    {
        const int32_t index = m_list.StartMotion(&motion, nullptr);
        m_list.Get(index).SetState(PlayState_Playing);
        return index;
    }

    std::vector<std::unique_ptr<Inv::Resource>> m_holders;
    std::vector<std::unique_ptr<AnimListEntry>> m_entries;
    std::vector<std::unique_ptr<Motion>> m_motions;
    RenderModel m_model;
    PlayList m_list{KeyFromName("posed")};
    PoseEvaluator m_evaluator{&m_model, &m_list};
};

TEST_F(PoseEvaluatorTest, FirstFullWeightMotionTakesTheBone)
{
    Play(MakeMotion(kAboutZ, {1.0f, 0.0f, 0.0f}));
    Play(MakeMotion(kAboutX, {0.0f, 0.0f, 2.0f})); // not consulted
    AnimPose pose(m_model);
    m_evaluator.Evaluate(pose);
    EXPECT_TRUE(m_evaluator.AreBonesSampled());
    ExpectPoseMatrixNear(pose.GetBoneTransform(0), Math::Matrix43f::FromQuatTranslation(kAboutZ, {1.0f, 0.0f, 0.0f}));
    // The child keeps its bind offset, carried by the root: a quarter turn
    // about z takes (0, 1, 0) to (-1, 0, 0).
    EXPECT_NEAR(pose.GetBoneTransform(1).m[3][0], 0.0f, 1e-5f);
    EXPECT_NEAR(pose.GetBoneTransform(1).m[3][1], 0.0f, 1e-5f);
    ExpectPoseMatrixNear(pose.GetBoneTransform(1), Math::Matrix43f::FromQuatTranslation(kAboutZ, {0.0f, 0.0f, 0.0f}));
}

TEST_F(PoseEvaluatorTest, FadingMotionCrossfadesIntoTheNextAndTheRestComposesOnTheRight)
{
    Motion& old = MakeMotion(kAboutZ, {1.0f, 0.0f, 0.0f});
    old.SetTransitionOut(0.4f);
    Play(old);
    Play(MakeMotion(kAboutX, {0.0f, 0.0f, 2.0f}));
    m_list.Get(0).SetState(PlayState_TransitionOut);
    for (int i = 0; i < 3; ++i) m_list.Update(0.1f, nullptr);
    ASSERT_NEAR(m_list.Get(0).GetWeight(), 0.25f, 1e-5f);

    // Blend(z90, x90, 0.75): the arc is 60 degrees, weights sin 15 / sin 60
    // and sin 45 / sin 60.
    const Math::Quatf blended{0.577350f, 0.0f, 0.211325f, 0.788675f};
    AnimPose pose(m_model);
    m_evaluator.Evaluate(pose);
    ExpectPoseMatrixNear(pose.GetBoneTransform(0), Math::Matrix43f::FromQuatTranslation(blended, {0.25f, 0.0f, 1.5f}));

    // A third motion gets what is left, (1 - 0.75) x 0.75 = 0.1875: its
    // rotation scaled to 16.875 degrees about y, multiplied on the right.
    Play(MakeMotion(kAboutY, {0.0f, 4.0f, 0.0f}));
    m_evaluator.Evaluate(pose);
    const Math::Quatf composed{0.540093f, 0.115722f, 0.293753f, 0.780139f}; // blended * (0, .146730, 0, .989177)
    ExpectPoseMatrixNear(pose.GetBoneTransform(0),
                         Math::Matrix43f::FromQuatTranslation(composed, {0.25f, 0.75f, 1.5f}));

    // With nothing after it, a fading motion holds the bone at full strength.
    m_list.Remove(2);
    m_list.Remove(1);
    m_evaluator.Evaluate(pose);
    ExpectPoseMatrixNear(pose.GetBoneTransform(0), Math::Matrix43f::FromQuatTranslation(kAboutZ, {1.0f, 0.0f, 0.0f}));
}

// Play states without weight or anims, and anims that move no bone, add
// nothing: a list that holds many of them (more weighted states and more
// anims than the evaluator looks up on its stack) gives the same pose to
// the bit as the three states that count (a fade-out into the next, the
// rest composed).
TEST_F(PoseEvaluatorTest, StatesAndAnimsThatMoveNothingLeaveEveryBitAsItWas)
{
    Motion& fading = MakeMotion(kAboutZ, {1.0f, 0.0f, 0.0f});
    fading.SetTransitionOut(0.4f);
    Motion& next = MakeMotion(kAboutX, {0.0f, 0.0f, 2.0f});
    AnimListEntry* nextEntry = m_entries.back().get();
    Motion& rest = MakeMotion(kAboutY, {0.0f, 4.0f, 0.0f});
    std::vector<Motion*> idle;
    for (int i = 0; i < 10; ++i) idle.push_back(&MakeMotion(kAboutY, {3.0f, 3.0f, 3.0f}));
    // Played at full weight, but their anims map no bone.
    std::vector<Motion*> unmapped;
    for (int i = 0; i < 9; ++i) {
        unmapped.push_back(&MakeMotion(kAboutX, {6.0f, 0.0f, 0.0f}));
        m_entries.back()->SetBoneMap(0, -1);
    }
    // Nineteen anims that leave the root alone, then next's.
    Motion& wide = *m_motions.emplace_back(std::make_unique<Motion>());
    wide.SetName(KeyFromName("posewide"));
    for (int i = 0; i < 19; ++i) {
        MakeMotion(kAboutZ, {5.0f, 0.0f, 0.0f});
        m_entries.back()->SetBoneMap(0, -1);
        wide.AddAnim(m_entries.back().get());
    }
    wide.AddAnim(nextEntry);
    // A motion whose only entry has no anim.
    m_entries.push_back(std::make_unique<AnimListEntry>(2, 0, 0));
    m_entries.back()->SetBoneMap(0, 0);
    Motion& empty = *m_motions.emplace_back(std::make_unique<Motion>());
    empty.SetName(KeyFromName("poseempty"));
    empty.AddAnim(m_entries.back().get());

    const auto evaluate = [&](const std::vector<std::pair<const Motion*, int32_t>>& plays) {
        PlayList list(KeyFromName("posedmany"));
        for (const auto& [motion, state] : plays) list.Get(list.StartMotion(motion, nullptr)).SetState(state);
        for (int32_t p = 0; p < list.GetCount(); ++p)
            if (list.Get(p).GetState() == PlayState_TransitionOut)
                for (int i = 0; i < 3; ++i) list.Get(p).Update(0.1f); // weight 0.25
        PoseEvaluator evaluator(&m_model, &list);
        AnimPose pose(m_model);
        evaluator.Evaluate(pose);
        EXPECT_TRUE(evaluator.AreBonesSampled());
        return pose;
    };
    const AnimPose want =
        evaluate({{&fading, PlayState_TransitionOut}, {&next, PlayState_Playing}, {&rest, PlayState_Playing}});
    std::vector<std::pair<const Motion*, int32_t>> crowded;
    for (int i = 0; i < 8; ++i) {
        crowded.emplace_back(idle[static_cast<size_t>(i)], PlayState_StartDelay);
        crowded.emplace_back(unmapped[static_cast<size_t>(i)], PlayState_Playing);
    }
    crowded.emplace_back(&fading, PlayState_TransitionOut);
    crowded.emplace_back(&empty, PlayState_Playing);
    crowded.emplace_back(idle[8], PlayState_Finished);
    crowded.emplace_back(&next, PlayState_Playing);
    crowded.emplace_back(unmapped[8], PlayState_Playing);
    crowded.emplace_back(idle[9], PlayState_StartDelay);
    crowded.emplace_back(&rest, PlayState_Playing);
    const std::vector<std::pair<const Motion*, int32_t>> wideList = {
        {&fading, PlayState_TransitionOut}, {&wide, PlayState_Playing}, {&rest, PlayState_Playing}};
    for (const auto& plays : {crowded, wideList}) {
        const AnimPose got = evaluate(plays);
        for (int32_t i = 0; i < want.GetBoneCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::memcmp(&got.GetBoneTransform(i), &want.GetBoneTransform(i), sizeof(Math::Matrix43f)), 0);
        }
    }
    // The three that count, as the crossfade test works them out.
    const Math::Quatf composed{0.540093f, 0.115722f, 0.293753f, 0.780139f};
    ExpectPoseMatrixNear(want.GetBoneTransform(0),
                         Math::Matrix43f::FromQuatTranslation(composed, {0.25f, 0.75f, 1.5f}));
}

TEST_F(PoseEvaluatorTest, TransformSetFromOutsideIsUsedOnce)
{
    Play(MakeMotion(kAboutZ, {1.0f, 0.0f, 0.0f}));
    AnimPose pose(m_model);
    const Math::Matrix43f lifted = Math::Matrix43f::MakeTranslation({0.0f, 5.0f, 0.0f});
    pose.SetBoneTransform(1, lifted);
    m_evaluator.Evaluate(pose);
    Math::Matrix43f want = lifted;
    want.Multiply(pose.GetBoneTransform(0));
    ExpectPoseMatrixNear(pose.GetBoneTransform(1), want);
    EXPECT_FALSE(pose.IsBoneSet(1));
    m_evaluator.Evaluate(pose);
    EXPECT_NEAR(pose.GetBoneTransform(1).m[3][0], -1.0f + 1.0f, 1e-5f); // bind offset again: (0, 1, 0) turned
    EXPECT_NEAR(pose.GetBoneTransform(1).m[3][1], 0.0f, 1e-5f);
}

TEST_F(PoseEvaluatorTest, WithoutPlayStatesBonesAndSlicesTakeTheDefaultPose)
{
    AnimPose pose(2, 3, 2);
    pose.SetBoneTransform(0, Math::Matrix43f::MakeTranslation({7.0f, 0.0f, 0.0f}));
    pose.SetSliceVisibility(1, 0.0f);
    m_evaluator.Evaluate(pose);
    EXPECT_EQ(pose.GetBoneTransform(0), Math::Matrix43f::MakeTranslation({7.0f, 0.0f, 0.0f})); // set: kept once
    EXPECT_FALSE(pose.IsBoneSet(0));
    EXPECT_EQ(pose.GetBoneTransform(1), m_model.GetDefaultPose()->GetBoneTransform(1));
    EXPECT_EQ(pose.GetSliceVisibility(1), 1.0f); // default pose's (none here: shown)
    EXPECT_FALSE(m_evaluator.AreBonesSampled());
}

TEST_F(PoseEvaluatorTest, VisibilityChannelsAddWeightedAndOthersHide)
{
    Motion& a = MakeMotion(kAboutZ, {}, 1, 0.5f);
    a.SetTransitionOut(0.4f);
    Play(a);
    Play(MakeMotion(kAboutX, {}, 1, 1.0f));
    m_list.Get(0).SetState(PlayState_TransitionOut);
    m_list.Update(0.1f, nullptr); // weight 0.75
    AnimPose pose(1, 3, 2);
    EXPECT_TRUE(m_evaluator.Evaluate(pose));
    EXPECT_EQ(pose.GetSliceVisibility(0), 0.0f);
    EXPECT_NEAR(pose.GetSliceVisibility(1), 0.5f * 0.75f + 1.0f, 1e-5f); // no remaining-weight rule
    EXPECT_EQ(pose.GetSliceVisibility(2), 0.0f);
}

TEST_F(PoseEvaluatorTest, AnimatedBoundsUnionTheEntriesAndFallBack)
{
    Play(MakeMotion(kAboutZ, {}));
    BoundVolume volume;
    m_evaluator.GetAnimatedBounds(volume, Math::Matrix43f::Identity());
    EXPECT_FALSE(m_list.IsBoundsDirty());
    EXPECT_EQ(volume.boxExtents[0], 0.0f); // no bounds anywhere: the model's (empty) volume

    m_entries[0]->SetBounds({-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f});
    Play(MakeMotion(kAboutX, {}));
    m_entries[1]->SetBounds({0.0f, -3.0f, 0.0f}, {4.0f, 0.0f, 0.5f});
    m_evaluator.SetBoundsScale(2.0f);
    m_evaluator.GetAnimatedBounds(volume, Math::Matrix43f::MakeTranslation({10.0f, 0.0f, 0.0f}));
    // Box (-1, -3, -1) .. (4, 2, 1), scaled by 2, then moved by 10 along x.
    EXPECT_NEAR(volume.boxCentre[0], 13.0f, 1e-5f);
    EXPECT_NEAR(volume.boxCentre[1], -1.0f, 1e-5f);
    EXPECT_NEAR(volume.boxCentre[2], 0.0f, 1e-5f);
    EXPECT_NEAR(volume.boxExtents[0], 5.0f, 1e-5f);
    EXPECT_NEAR(volume.boxExtents[1], 5.0f, 1e-5f);
    EXPECT_NEAR(volume.boxExtents[2], 2.0f, 1e-5f);
    EXPECT_NEAR(volume.boxAxes[0][0], 1.0f, 1e-5f);
    EXPECT_FALSE(volume.IsEmpty());
}

TEST_F(PoseEvaluatorTest, FallbackBoundsAreTheModelBoxWhereverItsSphereSits)
{
    BoundVolume bounds;
    bounds.boxCentre[0] = 1.0f;
    bounds.boxCentre[2] = -2.0f;
    bounds.boxExtents[0] = 3.0f;
    bounds.boxExtents[1] = 4.0f;
    bounds.boxExtents[2] = 5.0f;
    for (float& v : bounds.sphereCentre) v = 9.0f; // off the box's centre
    bounds.sphereRadius = 1.0f;
    bounds.flags = BoundVolume::kHasVolume;
    auto group = std::make_unique<MeshGroup>();
    group->SetBounds(bounds);
    RenderModel boxed;
    boxed.SetMeshGroup(std::move(group));
    PoseEvaluator evaluator(&boxed, &m_list);
    Play(MakeMotion(kAboutZ, {})); // no bounds of its own
    BoundVolume volume;
    evaluator.GetAnimatedBounds(volume, Math::Matrix43f::Identity());
    const float centre[3] = {1.0f, 0.0f, -2.0f};
    const float extents[3] = {3.0f, 4.0f, 5.0f};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(volume.boxCentre[k], centre[k], 1e-5f);
        EXPECT_NEAR(volume.boxExtents[k], extents[k], 1e-5f);
    }
}

} // namespace

// A model's camera that no play state animates is written once and then
// left as it stands; whatever else changed it (a write from outside, a
// copied pose, a motion that animated it and went) is put back by the next
// evaluation, and a motion that animates it moves it.
TEST_F(PoseEvaluatorTest, CamerasComeBackToTheirRecordsAfterAnythingChangedThem)
{
    RenderModel model;
    model.ResizeCameras(1);
    ModelCamera record;
    record.position[0] = 1.0f;
    record.position[1] = 2.0f;
    record.position[2] = 3.0f;
    record.orientation[1] = kHalfRoot2;
    record.orientation[3] = kHalfRoot2;
    record.fov = 0.8f;
    record.nearDistance = 0.5f;
    record.farDistance = 50.0f;
    model.SetCamera(0, record);
    model.BuildDefaultPose();

    // A motion whose anim holds the camera at (0, 0, 9).
    auto anim = std::make_unique<Anim>();
    anim->SetName("eyes");
    anim->SetDuration(1.0f);
    anim->ResizeCameraChannels(1);
    auto keys = AnimStaticNew<SmallPositionKeys>();
    ASSERT_TRUE(keys->PushBack(PositionKey{0.0f, 0.0f, 0.0f, 9.0f}));
    ASSERT_TRUE(anim->SetCameraPositionKeys(0, std::move(keys)));
    Inv::Resource holder(std::move(anim));
    AnimListEntry entry(0, 1, 0);
    entry.SetAnim(&holder);
    entry.SetCameraMap(0, 0);
    Motion moving;
    moving.SetName(KeyFromName("eyes"));
    moving.AddAnim(&entry);
    // A motion that samples nothing of the camera.
    const Motion& still = MakeMotion(kAboutZ, {1.0f, 0.0f, 0.0f});

    PoseEvaluator evaluator(&model, &m_list);
    AnimPose pose(model);
    Play(still);
    evaluator.Evaluate(pose);
    const CameraDesc want = std::as_const(pose).GetCamera(0);
    EXPECT_FLOAT_EQ(want.fov, 0.8f);
    EXPECT_FLOAT_EQ(want.tanHalfFov, std::tan(0.4f));
    EXPECT_FLOAT_EQ(want.near, 0.5f);
    EXPECT_FLOAT_EQ(want.far, 50.0f);
    const auto expectRecord = [&pose, &want] {
        const CameraDesc& camera = std::as_const(pose).GetCamera(0);
        ExpectPoseMatrixNear(camera.view, want.view);
        EXPECT_EQ(camera.eye, want.eye);
        EXPECT_EQ(camera.forward, want.forward);
        EXPECT_EQ(camera.fov, want.fov);
        EXPECT_EQ(camera.tanHalfFov, want.tanHalfFov);
        EXPECT_EQ(camera.near, want.near);
        EXPECT_EQ(camera.far, want.far);
    };

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"written from outside",
         [&] {
             pose.GetCamera(0).fov = 2.0f;
             pose.GetCamera(0).SetViewMatrix(Math::Matrix43f());
         }},
        {"copied over from another pose",
         [&] {
             AnimPose other(pose);
             other.GetCamera(0).near = 7.0f;
             other.GetCamera(0).SetViewMatrix(Math::Matrix43f());
             pose = other;
         }},
        {"animated by a motion that then went",
         [&] {
             const int32_t index = Play(moving);
             evaluator.Evaluate(pose);
             EXPECT_NE(std::as_const(pose).GetCamera(0).eye, want.eye) << "the motion moves the camera";
             m_list.Remove(index);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        evaluator.Evaluate(pose);
        expectRecord();
        evaluator.Evaluate(pose);
        expectRecord();
    }
}
