// The animation pose: its fresh tables, copies that leave the event updates
// behind, the event-update list (run, finished, removed), visibility from
// an anim's channels, and the skeleton drawing.
#include "Cross/RenderAnim/AnimPose.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/tests/RecordingDebugRender.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Counts its runs, remembers the last transform and finishes after `lives`.
class PoseTestUpdate final : public AnimPose::EventUpdate {
public:
    PoseTestUpdate(int* deaths, int lives) : m_deaths(deaths), m_lives(lives) {}
    ~PoseTestUpdate() override { ++*m_deaths; }
    bool Update(const Math::Matrix43f& transform) override
    {
        last = transform;
        return --m_lives > 0;
    }
    Math::Matrix43f last;

private:
    int* m_deaths;
    int m_lives;
};

TEST(AnimPoseTest, FreshTablesAndCopies)
{
    int deaths = 0; // outlives the poses
    AnimPose pose(2, 3, 1);
    for (int32_t s = 0; s < 3; ++s) EXPECT_EQ(pose.GetSliceVisibility(s), 1.0f);
    const AnimChannelEntry& c = pose.GetChannel(1, 5);
    EXPECT_EQ(c.intensity, 1.0f);
    EXPECT_EQ(c.offsetU, 0.0f);
    EXPECT_EQ(c.offsetV, 0.0f);
    EXPECT_EQ(c.scaleU, 1.0f);
    EXPECT_EQ(c.scaleV, 1.0f);
    pose.ShaderParameter(30 + 5 * 2 + 4) = 3.0f; // material 1, channel 2, scale V
    EXPECT_EQ(pose.GetChannel(1, 2).scaleV, 3.0f);

    pose.AddEventUpdate(-1, std::make_unique<PoseTestUpdate>(&deaths, 5));
    AnimPose copy(pose);
    EXPECT_EQ(copy.GetEventUpdateCount(), 0u);
    EXPECT_EQ(copy.GetChannel(1, 2).scaleV, 3.0f);

    AnimPose target(1, 1, 1);
    target.AddEventUpdate(-1, std::make_unique<PoseTestUpdate>(&deaths, 5));
    target = pose;
    EXPECT_EQ(target.GetEventUpdateCount(), 1u); // keeps its own
    EXPECT_EQ(target.GetSliceCount(), 3);
    EXPECT_EQ(target.GetChannel(1, 2).scaleV, 3.0f);
    target.Destroy();
    EXPECT_EQ(deaths, 1);
}

TEST(AnimPoseTest, EventUpdatesFollowTheirBoneUntilFinished)
{
    int deaths = 0;
    AnimPose pose(0, 0, 2);
    const Math::Matrix43f moved = Math::Matrix43f::MakeTranslation({1.0f, 2.0f, 3.0f});
    pose.SetBoneTransform(1, moved);
    auto* onBone = static_cast<PoseTestUpdate*>(pose.AddEventUpdate(1, std::make_unique<PoseTestUpdate>(&deaths, 2)));
    auto* loose = static_cast<PoseTestUpdate*>(pose.AddEventUpdate(-1, std::make_unique<PoseTestUpdate>(&deaths, 9)));
    pose.UpdateEvents();
    EXPECT_EQ(onBone->last, moved);
    EXPECT_EQ(loose->last, Math::Matrix43f::Identity());
    pose.UpdateEvents(); // the first one finishes
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(pose.GetEventUpdateCount(), 1u);

    PoseTestUpdate stranger(&deaths, 1);
    pose.RemoveEventUpdate(&stranger); // not in the list: nothing
    EXPECT_EQ(pose.GetEventUpdateCount(), 1u);
    pose.RemoveEventUpdate(loose);
    EXPECT_EQ(pose.GetEventUpdateCount(), 0u);
    EXPECT_EQ(deaths, 2);
}

TEST(AnimPoseTest, SliceVisibilityFromAnimAddsItsChannels)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName("vis");
    anim->SetDuration(1.0f);
    anim->ResizeControlChannels(3);
    const float values[] = {0.75f, 0.5f, 9.0f};
    for (int32_t k = 0; k < 3; ++k) {
        auto keys = AnimStaticNew<SmallScalarKeys>();
        keys->PushBack(ScalarKey{0.0f, values[k]});
        ControlDesc desc;
        desc.kind = k < 2 ? ControlDesc::kSliceVisibility : ControlDesc::kMaterialParameter;
        anim->SetControlChannel(k, desc, std::move(keys));
    }
    Inv::Resource holder(std::move(anim));
    AnimListEntry entry(0, 0, 3);
    entry.SetAnim(&holder);
    entry.SetControlMap(0, 1);
    entry.SetControlMap(1, 1); // two channels on one slice add up
    entry.SetControlMap(2, 0); // a material parameter: not visibility
    AnimPose pose(0, 3, 0);
    pose.SetSliceVisibilityFromAnim(entry, 0.3f);
    EXPECT_EQ(pose.GetSliceVisibility(0), 0.0f);
    EXPECT_NEAR(pose.GetSliceVisibility(1), 1.25f, 1e-6f);
    EXPECT_EQ(pose.GetSliceVisibility(2), 0.0f);
    EXPECT_TRUE(pose.IsSliceVisible(1));
    pose.SetSliceVisible(1, false);
    EXPECT_FALSE(pose.IsSliceVisible(1));
    entry.SetAnim(nullptr);
}

using PoseLineRecorder = rendertest::RecordingDebugRender;

TEST(AnimPoseTest, SkeletonDrawsParentLinksAndAxes)
{
    auto bones = std::make_unique<BoneList>(2);
    bones->SetPosition(1, {0.0f, 1.0f, 0.0f});
    ASSERT_TRUE(bones->SetParent(1, 0));
    bones->ComputeBindTransforms();
    RenderModel model;
    model.SetSkeleton(std::move(bones));
    AnimPose pose(model); // bones at their bind transforms
    PoseLineRecorder recorder;
    pose.DebugDrawSkeleton(recorder, "skeleton");
    ASSERT_EQ(recorder.lines.size(), 3u + 4u); // root: axes; child: link, axes
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (size_t i = 0; i < recorder.lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.lines[i].colour, colours[i]);
    }
    const DebugRender::Line& link = recorder.lines[3];
    EXPECT_EQ(link.y0, 1.0f);
    EXPECT_EQ(link.y1, 0.0f);
    const DebugRender::Line& childY = recorder.lines[5];
    EXPECT_NEAR(childY.y0, 1.03f, 1e-6f);
    EXPECT_NEAR(childY.y1, 0.97f, 1e-6f);
}

} // namespace
