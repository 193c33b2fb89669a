// The model instance's frame sequence: a pushed action plays its motion,
// the motion's events reach the sink once per window they pass (the wrap
// included), stopping the motions tells the play state's callbacks to
// stop, and Clear stops what still plays.
#include "Cross/RenderAnim/RenderModelInstance.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Util/BoundVolume.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records the events it is given and ties one callback to each.
class CountingSink final : public ra::EventSink {
public:
    explicit CountingSink(std::vector<std::string>& fired, int& stops) : m_fired(fired), m_stops(stops) {}
    void OnEvent(EventTrigger&, const char*) override {}
    void OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool) override
    {
        m_fired.emplace_back(trigger.GetEvent()->GetName());
        if (callbacks) {
            callbacks->Add([this](int32_t code) {
                if (code == CallbackList::Code_Stop) ++m_stops;
                return code != CallbackList::Code_Stop;
            });
        }
    }
    void Reset() override {}

private:
    std::vector<std::string>& m_fired;
    int& m_stops;
};

std::unique_ptr<Inv::Resource> MakeInstanceEvent(const char* name)
{
    auto data = std::make_unique<ra::EventData>();
    data->SetName(name);
    return std::make_unique<Inv::Resource>(std::move(data));
}

TEST(RenderModelInstanceFrames, EventsFireOncePerWindowAndStopWithTheirMotion)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName("instance walk");
    anim->SetDuration(1.0f);
    anim->SetFrameCount(30);
    Inv::Resource animHolder(std::move(anim));
    AnimListEntry entry(0, 0, 0);
    entry.SetAnim(&animHolder);
    const std::unique_ptr<Inv::Resource> step = MakeInstanceEvent("step");
    const std::unique_ptr<Inv::Resource> half = MakeInstanceEvent("half");
    {
        Motion motion;
        motion.SetName(KeyFromName("walk"));
        motion.AddAnim(&entry);
        motion.AddEvent(step.get(), 0.0f);
        motion.AddEvent(half.get(), 0.5f);
        ActionSlot action;
        action.SetName(KeyFromName("walking"));
        action.AddMotion(&motion, ActionCondition_Always, nullptr);

        RenderModel model;
        model.SetName("instance model");
        std::vector<std::string> fired;
        int stops = 0;
        RenderModelInstance instance;
        instance.Init(model, std::make_unique<CountingSink>(fired, stops));
        ASSERT_NE(instance.GetMotionController(), nullptr);
        instance.GetMotionController()->PushAction(&action);

        auto frame = [&](float dt) {
            instance.SetEventsEnabled(2);
            instance.UpdateMotions(dt);
            instance.UpdatePoseEvents();
            instance.FlushMotionNotifications();
        };
        // Steps of 0.3 s: 0 -> 0.3 -> 0.6 -> 0.9 -> 1.2 (wraps to 0.2).
        const std::vector<std::vector<std::string>> expected = {
            {"step"}, {"step"}, {"step", "half"}, {"step", "half"}, {"step", "half", "step"}};
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            frame(i == 0 ? 0.0f : 0.3f);
            EXPECT_EQ(fired, expected[i]);
        }
        const int tied = static_cast<int>(fired.size());
        // Stopping the motions tells every callback tied to them.
        instance.RestartMotions();
        EXPECT_EQ(stops, tied);
        instance.Clear();
        EXPECT_EQ(instance.GetModel(), nullptr);
        EXPECT_EQ(instance.GetPlayList(), nullptr);
    }
}

// Slice bounds: moved by the world transform; none for a slice without a
// mesh or, when only visible ones count, for one whose weight is exactly 0.
TEST(RenderModelInstanceBounds, SliceBoundsInTheWorld)
{
    BoundVolume volume;
    volume.boxCentre[1] = 1.0f;
    for (float& e : volume.boxExtents) e = 0.5f;
    volume.sphereCentre[1] = 1.0f;
    volume.sphereRadius = 1.0f;
    volume.flags = BoundVolume::kHasVolume;
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetBounds(volume);
    Inv::Resource meshHolder(std::move(mesh));
    {
        RenderModel model;
        model.SetName("bounded model");
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(2);
        group->SetSliceMesh(0, &meshHolder);
        model.SetMeshGroup(std::move(group));
        RenderModelInstance instance;
        instance.Init(model);
        ASSERT_EQ(instance.GetMeshCount(), 2);

        const Math::Matrix43f world = Math::Matrix43f::MakeTranslation({10.0f, 0.0f, 0.0f});
        BoundVolume out;
        ASSERT_TRUE(instance.GetMeshBounds(0, out, world, true));
        EXPECT_EQ(out.boxCentre[0], 10.0f);
        EXPECT_EQ(out.boxCentre[1], 1.0f);
        EXPECT_EQ(out.boxExtents[0], 0.5f);
        EXPECT_EQ(out.sphereCentre[0], 10.0f);
        EXPECT_FALSE(instance.GetMeshBounds(1, out, world, false)); // no mesh
        instance.GetPose()->SetSliceVisibility(0, 0.0f);
        EXPECT_FALSE(instance.GetMeshBounds(0, out, world, true));
        EXPECT_TRUE(instance.GetMeshBounds(0, out, world, false));
        instance.Clear();
    }
}

} // namespace
