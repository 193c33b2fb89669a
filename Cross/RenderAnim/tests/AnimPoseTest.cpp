// The animation pose: its fresh tables, copies that leave the event updates
// behind, the event-update list (run, finished, removed), visibility from
// an anim's channels, the evaluation's resets of the channel and slice
// tables (skipped only while nothing was written), and the skeleton
// drawing.
#include "Cross/RenderAnim/AnimPose.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/tests/DebugRenderRecorder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// Counts its runs, remembers the last transform and finishes after `lives`.
class PoseTestUpdate final : public AnimPose::EventUpdate {
public:
    PoseTestUpdate(int* deaths, int lives) : m_deaths(deaths), m_lives(lives) {}
    // The count is the one trace a destroyed update leaves, so the tests read it to see when a
    // pose deletes an update. The counter is written through a plain pointer and must outlive the
    // update.
    ~PoseTestUpdate() override { ++*m_deaths; }
    bool Update(const Math::Matrix43f& transform) override
    {
        last = transform;
        // The run that uses up the last life answers false. With lives = 2 the first run leaves 1
        // and returns true, the second leaves 0 and returns false, which tells the pose to drop
        // the update.
        return --m_lives > 0;
    }
    Math::Matrix43f last;

private:
    int* m_deaths;
    int m_lives;
};

TEST(AnimPoseTest, FreshTablesAndCopies)
{
    // Locals are destroyed in reverse order, so a counter declared before the poses still exists
    // when their remaining updates increment it.
    int deaths = 0; // outlives the poses
    // The arguments are the numbers of materials, slices and bones, in that order.
    AnimPose pose(2, 3, 1);
    for (int32_t s = 0; s < 3; ++s) EXPECT_EQ(pose.GetSliceVisibility(s), 1.0f);
    const AnimChannelEntry& c = pose.GetChannel(1, 5);
    EXPECT_EQ(c.intensity, 1.0f);
    EXPECT_EQ(c.offsetU, 0.0f);
    EXPECT_EQ(c.offsetV, 0.0f);
    EXPECT_EQ(c.scaleU, 1.0f);
    EXPECT_EQ(c.scaleV, 1.0f);
    // The index counts floats: six channels of five floats make 30 per material, in the order
    // intensity, offset U, offset V, scale U, scale V. Here 30 + 10 + 4 = 44, which GetChannel(1,
    // 2) must show as scaleV.
    pose.ShaderParameter(30 + 5 * 2 + 4) = 3.0f; // material 1, channel 2, scale V
    EXPECT_EQ(pose.GetChannel(1, 2).scaleV, 3.0f);

    // Bone -1 ties the update to no bone.
    pose.AddEventUpdate(-1, std::make_unique<PoseTestUpdate>(&deaths, 5));
    AnimPose copy(pose);
    EXPECT_EQ(copy.GetEventUpdateCount(), 0u);
    EXPECT_EQ(copy.GetChannel(1, 2).scaleV, 3.0f);

    AnimPose target(1, 1, 1);
    target.AddEventUpdate(-1, std::make_unique<PoseTestUpdate>(&deaths, 5));
    // The assignment replaces the tables along with their sizes, so one slice becomes three, but
    // it neither takes over the update of `pose` nor drops the target's.
    target = pose;
    EXPECT_EQ(target.GetEventUpdateCount(), 1u); // keeps its own
    EXPECT_EQ(target.GetSliceCount(), 3);
    EXPECT_EQ(target.GetChannel(1, 2).scaleV, 3.0f);
    target.Destroy();
    // One death is the target's own update. The one given to `pose` is still alive; had the
    // assignment shared it, the count would differ.
    EXPECT_EQ(deaths, 1);
}

TEST(AnimPoseTest, EventUpdatesFollowTheirBoneUntilFinished)
{
    int deaths = 0;
    AnimPose pose(0, 0, 2);
    const Math::Matrix43f moved = Math::Matrix43f::MakeTranslation({1.0f, 2.0f, 3.0f});
    pose.SetBoneTransform(1, moved);
    // The pose takes ownership and hands back a plain pointer to the same object. That pointer is
    // good until the pose deletes the update, so `onBone` is not read after the second
    // UpdateEvents.
    auto* onBone = static_cast<PoseTestUpdate*>(pose.AddEventUpdate(1, std::make_unique<PoseTestUpdate>(&deaths, 2)));
    auto* loose = static_cast<PoseTestUpdate*>(pose.AddEventUpdate(-1, std::make_unique<PoseTestUpdate>(&deaths, 9)));
    pose.UpdateEvents();
    EXPECT_EQ(onBone->last, moved);
    // An update without a bone gets the identity. Bone 1 was moved first so that the two results
    // cannot be mistaken for each other.
    EXPECT_EQ(loose->last, Math::Matrix43f::Identity());
    pose.UpdateEvents(); // the first one finishes
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(pose.GetEventUpdateCount(), 1u);

    // This one lives on the stack and the pose never owned it. A removal that deleted its argument
    // without finding it in the list would destroy a local.
    PoseTestUpdate stranger(&deaths, 1);
    pose.RemoveEventUpdate(&stranger); // not in the list: nothing
    EXPECT_EQ(pose.GetEventUpdateCount(), 1u);
    pose.RemoveEventUpdate(loose);
    EXPECT_EQ(pose.GetEventUpdateCount(), 0u);
    // Two deaths are the finished update and the removed one. The stranger shares the counter but
    // dies at the end of the scope, after this check.
    EXPECT_EQ(deaths, 2);
}

TEST(AnimPoseTest, SetBonesCarryThroughCopiesAndClearOnce)
{
    const Math::Matrix43f moved = Math::Matrix43f::MakeTranslation({1.0f, 2.0f, 3.0f});
    AnimPose pose(0, 0, 3);
    pose.SetBoneTransform(2, moved);
    // Setting a bone that is already set must not count twice, because a single ClearBoneSet has
    // to undo both calls.
    pose.SetBoneTransform(2, moved);
    AnimPose copy(pose);
    AnimPose assigned(0, 0, 3);
    assigned = pose;
    // The same checks run on the pose itself, a copy-constructed one and an assigned one, so
    // whatever records the set bones must travel both ways of copying and still be independent
    // afterwards.
    const std::pair<const char*, AnimPose*> poses[] = {{"original", &pose}, {"copy", &copy}, {"assigned", &assigned}};
    for (const auto& [name, each] : poses) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(each->IsBoneSet(0));
        EXPECT_TRUE(each->IsBoneSet(2));
        EXPECT_EQ(each->GetBoneTransform(2), moved);
        each->ClearBoneSet(2);
        each->ClearBoneSet(2); // cleared already: nothing
        EXPECT_FALSE(each->IsBoneSet(2));
        // Setting another bone after the clear must not bring back the mark of bone 2.
        each->SetBoneTransform(0, moved);
        EXPECT_TRUE(each->IsBoneSet(0));
        EXPECT_FALSE(each->IsBoneSet(2));
    }
}

TEST(AnimPoseTest, SliceVisibilityFromAnimAddsItsChannels)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName("vis");
    anim->SetDuration(1.0f);
    anim->ResizeControlChannels(3);
    // The last value is large on purpose: if the material parameter were added as well, slice 0
    // would read 9 instead of 0.
    const float values[] = {0.75f, 0.5f, 9.0f};
    for (int32_t k = 0; k < 3; ++k) {
        auto keys = AnimStaticNew<SmallScalarKeys>();
        // With a single key the channel samples as that value at any time, so the 0.3 s passed
        // below does not affect the sums.
        keys->PushBack(ScalarKey{0.0f, values[k]});
        ControlDesc desc;
        desc.kind = k < 2 ? ControlDesc::kSliceVisibility : ControlDesc::kMaterialParameter;
        anim->SetControlChannel(k, desc, std::move(keys));
    }
    // The resource takes the anim over, and the entry refers to it by address, so `holder` is
    // declared before `entry` and outlives it.
    Inv::Resource holder(std::move(anim));
    AnimListEntry entry(0, 0, 3);
    entry.SetAnim(&holder);
    entry.SetControlMap(0, 1);
    entry.SetControlMap(1, 1); // two channels on one slice add up
    entry.SetControlMap(2, 0); // a material parameter: not visibility
    AnimPose pose(0, 3, 0);
    pose.SetSliceVisibilityFromAnim(entry, 0.3f);
    // The sum starts from 0, not from a fresh table's 1, so a slice that no visibility channel
    // maps to ends up hidden.
    EXPECT_EQ(pose.GetSliceVisibility(0), 0.0f);
    // 0.75 + 0.5 = 1.25: the sum is not clamped to 1.
    EXPECT_NEAR(pose.GetSliceVisibility(1), 1.25f, 1e-6f);
    EXPECT_EQ(pose.GetSliceVisibility(2), 0.0f);
    EXPECT_TRUE(pose.IsSliceVisible(1));
    pose.SetSliceVisible(1, false);
    EXPECT_FALSE(pose.IsSliceVisible(1));
    entry.SetAnim(nullptr);
}

// A few slices' weights lie in the pose, more in a block of their own:
// copies, assignments and resets between poses on either side of that
// limit keep every weight, and a table that grows or shrinks across it reads
// from the right place.
TEST(AnimPoseTest, SliceWeightsSurviveCopiesAcrossTheInPlaceLimit)
{
    const auto weights = [](const AnimPose& pose) {
        std::vector<float> out;
        for (int32_t s = 0; s < pose.GetSliceCount(); ++s) out.push_back(pose.GetSliceVisibility(s));
        return out;
    };
    // The weights 0.5, 1.5, 2.5 and so on are distinct and never 0 or 1, so a lost, shifted or
    // defaulted weight shows up in the comparison.
    const auto numbered = [](int32_t slices) {
        AnimPose pose(0, slices, 0);
        for (int32_t s = 0; s < slices; ++s) pose.SetSliceVisibility(s, 0.5f + static_cast<float>(s));
        return pose;
    };
    // The pairs cover growing (1 onto 7), shrinking (9 onto 2), equal sizes (4 onto 4) and empty
    // tables on either side.
    for (const int32_t from : {0, 1, 4, 5, 9}) {
        for (const int32_t to : {0, 2, 4, 7}) {
            SCOPED_TRACE(testing::Message() << from << " slices onto " << to);
            const AnimPose source = numbered(from);
            AnimPose target = numbered(to);
            target = source;
            EXPECT_EQ(weights(target), weights(source));
            const AnimPose copy(target);
            EXPECT_EQ(weights(copy), weights(source));
            // The copy's table is its own.
            if (from > 0) {
                target.SetSliceVisibility(from - 1, -1.0f);
                EXPECT_EQ(copy.GetSliceVisibility(from - 1), 0.5f + static_cast<float>(from - 1));
            }
            // With false the slices take the source's weights, which undoes the -1 written above;
            // with true they become 0 whatever the source holds.
            target.ResetSlices(&copy, false);
            EXPECT_EQ(weights(target), weights(copy));
            target.ResetSlices(&copy, true);
            EXPECT_EQ(weights(target), std::vector<float>(static_cast<size_t>(from), 0.0f));
            // Index `from` is one past the last slice and must answer false instead of reading
            // beyond the table.
            EXPECT_FALSE(target.IsSliceShown(from));
        }
    }
}

// The resets leave a table alone while it holds what they would write; every
// way of writing it, or its source, must bring the next reset back to work.
TEST(AnimPoseTest, ResetsRestoreTheirSourceAfterEveryKindOfWrite)
{
    // The source differs from the plain entries in one channel and one slice, so a reset that
    // wrote plain values instead of the source's would be noticed.
    AnimPose defaults(2, 3, 0);
    defaults.GetChannel(0, 1) = AnimChannelEntry{0.25f, 0.5f, 0.0f, 2.0f, 1.0f};
    defaults.SetSliceVisibility(2, 0.0f);
    AnimPose other(2, 3, 0);
    other.GetChannel(1, 0).intensity = 7.0f;
    other.SetSliceVisibility(0, 3.0f);
    AnimPose smaller(1, 1, 0); // materials and slices past its tables stay
    smaller.GetChannel(0, 0).intensity = 0.5f;
    smaller.SetSliceVisibility(0, 0.25f);

    struct Case {
        const char* name;
        const AnimPose* source; // null: the plain entries
        bool playing;
        // Runs between two resets. It gets the pose and the case's private copy of the source, and
        // may change either.
        std::function<void(AnimPose& pose, AnimPose& source)> write;
    };
    // Parameter 31 is material 1, channel 0, offset U (30 + 1), and parameter 0 is material 0,
    // channel 0, intensity.
    const Case cases[] = {
        {"nothing written", &defaults, false, [](AnimPose&, AnimPose&) {}},
        {"a channel", &defaults, false, [](AnimPose& p, AnimPose&) { p.GetChannel(0, 1).offsetV = 9.0f; }},
        {"a shader parameter", &defaults, false, [](AnimPose& p, AnimPose&) { p.ShaderParameter(31) = 9.0f; }},
        {"a slice", &defaults, false, [](AnimPose& p, AnimPose&) { p.SetSliceVisibility(2, 9.0f); }},
        {"a slice shown", &defaults, true, [](AnimPose& p, AnimPose&) { p.SetSliceVisible(0, true); }},
        {"the tables of a copy", &defaults, false, [&other](AnimPose& p, AnimPose&) { p = other; }},
        {"the source's channel", &defaults, false, [](AnimPose&, AnimPose& s) { s.GetChannel(1, 5).scaleU = 4.0f; }},
        {"the source's slice", &defaults, false, [](AnimPose&, AnimPose& s) { s.SetSliceVisibility(1, 0.5f); }},
        {"no source, a channel", nullptr, false, [](AnimPose& p, AnimPose&) { p.GetChannel(1, 3).intensity = 0.0f; }},
        {"no source, a slice", nullptr, true, [](AnimPose& p, AnimPose&) { p.SetSliceVisibility(1, 1.0f); }},
        {"a smaller source's", &smaller, false, [](AnimPose& p, AnimPose&) { p.ShaderParameter(0) = 2.0f; }},
    };
    const auto expectReset = [](const AnimPose& pose, const AnimPose* source, bool playing, const AnimPose& before) {
        for (int32_t m = 0; m < pose.GetMaterialCount(); ++m) {
            for (int32_t c = 0; c < AnimPose::kChannelsPerMaterial; ++c) {
                const bool fromSource = source && m < source->GetMaterialCount();
                // Channels have three outcomes: the source's entry, the pose's earlier entry where
                // the source has fewer materials, and the plain entry without a source.
                const AnimChannelEntry want = fromSource ? source->GetChannel(m, c)
                                              : source   ? before.GetChannel(m, c)
                                                         : AnimChannelEntry{};
                const AnimChannelEntry& got = pose.GetChannel(m, c);
                EXPECT_EQ(got.intensity, want.intensity) << m << "/" << c;
                EXPECT_EQ(got.offsetU, want.offsetU) << m << "/" << c;
                EXPECT_EQ(got.offsetV, want.offsetV) << m << "/" << c;
                EXPECT_EQ(got.scaleU, want.scaleU) << m << "/" << c;
                EXPECT_EQ(got.scaleV, want.scaleV) << m << "/" << c;
            }
        }
        for (int32_t s = 0; s < pose.GetSliceCount(); ++s) {
            // Playing wins over the source. Unlike channels, slices past the source's end are
            // written as 1: with a one-slice source, slices 1 and 2 come back from 0 to 1.
            const float want = playing                                 ? 0.0f
                               : source && s < source->GetSliceCount() ? source->GetSliceVisibility(s)
                                                                       : 1.0f;
            EXPECT_EQ(pose.GetSliceVisibility(s), want) << "slice " << s;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for this case, so a write to the source does not leak into the following cases.
        // Without a source the callback still needs a pose to receive.
        AnimPose source = c.source ? *c.source : AnimPose(0, 0, 0);
        const AnimPose* from = c.source ? &source : nullptr;
        AnimPose pose(2, 3, 0);
        pose.ShaderParameter(30 + 4) = 5.0f; // material 1 past a smaller source keeps it
        // Taken after the marker is written and before the first reset, as it holds what a smaller
        // source must leave in place.
        const AnimPose before = pose;
        pose.ResetChannels(from);
        pose.ResetSlices(from, c.playing);
        expectReset(pose, from, c.playing, before);
        c.write(pose, source);
        pose.ResetChannels(from);
        pose.ResetSlices(from, c.playing);
        expectReset(pose, from, c.playing, before);
        // The other kind of reset for the slices, and back.
        pose.ResetSlices(from, !c.playing);
        expectReset(pose, from, !c.playing, before);
        pose.ResetSlices(from, c.playing);
        expectReset(pose, from, c.playing, before);
    }
    // A source of the same address but made anew is another source.
    auto first = std::make_unique<AnimPose>(1, 1, 0);
    first->ShaderParameter(0) = 0.5f;
    first->SetSliceVisibility(0, 0.5f);
    AnimPose pose(1, 1, 0);
    pose.ResetChannels(first.get());
    pose.ResetSlices(first.get(), false);
    const AnimPose* address = first.get();
    first->~AnimPose();
    // Building the new pose in the same storage guarantees the same address, and leaves the
    // unique_ptr owning a live object that it can delete as usual.
    new (first.get()) AnimPose(1, 1, 0);
    first->ShaderParameter(0) = 0.125f;
    first->SetSliceVisibility(0, 0.375f);
    ASSERT_EQ(first.get(), address);
    // Its write counts are those of the first one's: only the generation
    // tells them apart.
    pose.ResetChannels(first.get());
    pose.ResetSlices(first.get(), false);
    EXPECT_EQ(pose.GetChannel(0, 0).intensity, 0.125f);
    EXPECT_EQ(pose.GetSliceVisibility(0), 0.375f);
}

TEST(AnimPoseTest, SkeletonDrawsParentLinksAndAxes)
{
    auto bones = std::make_unique<BoneList>(2);
    bones->SetPosition(1, {0.0f, 1.0f, 0.0f});
    ASSERT_TRUE(bones->SetParent(1, 0));
    // Runs after the position and the parent are set, because the bind transforms are computed
    // from them.
    bones->ComputeBindTransforms();
    RenderModel model;
    model.SetSkeleton(std::move(bones));
    AnimPose pose(model); // bones at their bind transforms
    rendertest::DebugRenderRecorder recorder;
    pose.DebugDrawSkeleton(recorder, "skeleton");
    ASSERT_EQ(recorder.lines.size(), 3u + 4u); // root: axes; child: link, axes
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (size_t i = 0; i < recorder.lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.lines[i].record.colour, colours[i]);
        EXPECT_EQ(recorder.lines[i].display, "skeleton");
    }
    const DebugRender::Line& link = recorder.lines[3].record;
    // The link runs from the child at y = 1 to the root at y = 0.
    EXPECT_EQ(link.y0, 1.0f);
    EXPECT_EQ(link.y1, 0.0f);
    const DebugRender::Line& childY = recorder.lines[5].record;
    // An axis line is centred on its bone and reaches 0.03 to both sides: 1 + 0.03 down to 1 -
    // 0.03.
    EXPECT_NEAR(childY.y0, 1.03f, 1e-6f);
    EXPECT_NEAR(childY.y1, 0.97f, 1e-6f);
}

} // namespace
