// The model instance's frame sequence: a pushed action plays its motion,
// the motion's events reach the sink once per window they pass (the wrap
// included), stopping the motions tells the play state's callbacks to
// stop, Clear stops what still plays, and an instance made again starts
// its animation afresh. Drawing on the recording device:
// which slices are drawn under which matrices, when the pose's shader
// parameters and the receiver's lights are applied, the light receiver's
// life, mesh flags and the debug boxes.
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
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/tests/DebugRenderRecorder.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Util/BoundVolume.h"
#include "Engine/Util/Inventory.h"
#include "math/Frustum.h"
#include "math/Matrix44f.h"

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
        EXPECT_EQ(instance.GetMotionController(), nullptr);
        EXPECT_EQ(instance.GetPoseEvaluator(), nullptr);

        // Made again, over the same place in the instance: nothing of the
        // first life plays on, and the new parts drive one another.
        std::vector<std::string> firedAgain;
        int stopsAgain = 0;
        instance.Init(model, std::make_unique<CountingSink>(firedAgain, stopsAgain));
        ASSERT_NE(instance.GetPlayList(), nullptr);
        ASSERT_NE(instance.GetMotionController(), nullptr);
        ASSERT_NE(instance.GetPoseEvaluator(), nullptr);
        EXPECT_EQ(instance.GetPlayList()->GetCount(), 0);
        EXPECT_EQ(instance.GetMotionController()->GetStackSize(), 0u);
        frame(0.0f);
        EXPECT_TRUE(firedAgain.empty());
        instance.GetMotionController()->PushAction(&action);
        frame(0.0f);
        EXPECT_EQ(instance.GetPlayList()->GetCount(), 1);
        EXPECT_EQ(firedAgain, std::vector<std::string>{"step"});
        EXPECT_EQ(fired.size(), static_cast<size_t>(tied)); // the first sink hears no more
        instance.Clear();
        EXPECT_EQ(stopsAgain, 1);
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

// A model of two slices on the recording device: "hull" (its shader
// animated by the model's one anim) and "glass"; the mesh group's sphere
// has radius 2.5. The scene is open and stack 1 holds a parent view (z 10)
// with the instance's own transform (x 5) pushed above it.
class RenderModelInstanceDrawTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        ASSERT_TRUE(vxBeginScene());
        for (const char* name : {"hull", "glass"}) {
            auto shader = ShaderImp::CreateNew();
            shader->SetName(name);
            m_shaders.push_back(std::make_unique<Inv::Resource>(std::move(shader)));
            m_meshes.push_back(rendertest::MakeDrawnMesh(m_shaders.back().get()));
            m_meshes.back()->GetDataAs<ra::Mesh>()->SetFlags(m_meshes.size() == 1 ? 0x25 : 0);
        }
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(2);
        for (int i = 0; i < 2; ++i) group->SetSliceMesh(i, m_meshes[static_cast<size_t>(i)].get());
        BoundVolume bounds;
        for (float& e : bounds.boxExtents) e = 1.0f;
        bounds.sphereRadius = 2.5f;
        bounds.flags = BoundVolume::kHasVolume;
        group->SetBounds(bounds);
        m_model.SetName("drawn model");
        m_model.SetMeshGroup(std::move(group));

        auto anim = std::make_unique<Anim>();
        anim->SetName("hull shimmer");
        anim->SetDuration(1.0f);
        anim->ResizeControlChannels(1);
        anim->SetControlChannelName(0, KeyFromName("hull").value);
        anim->SetControlChannel(0, ControlDesc{ControlDesc::kMaterialParameter, 0, 0, 0}, nullptr);
        m_anim = std::make_unique<Inv::Resource>(std::move(anim));
        auto list = std::make_unique<AnimList>(m_model);
        auto entry = std::make_unique<AnimListEntry>(0, 0, 1);
        entry->SetAnim(m_anim.get());
        list->Add(std::move(entry), false);
        list->RebuildAnimatedShaders();
        ASSERT_TRUE(list->IsShaderAnimated(0));
        m_model.SetAnimList(std::move(list));

        const Math::Matrix44f parent = Math::Matrix44f::MakeTranslation({0.0f, 0.0f, 10.0f});
        vxLoadMatrix(1, &parent.m[0][0]);
        vxPushMatrix(1);
        const Math::Matrix44f own = Math::Matrix44f::MakeTranslation({5.0f, 0.0f, 0.0f});
        vxMultMatrix(1, &own.m[0][0]);
    }
    void TearDown() override
    {
        // The device goes last: the meshes' prim and vertex sets first.
        m_model.SetAnimList(nullptr);
        m_model.SetMeshGroup(nullptr);
        m_meshes.clear();
        m_shaders.clear();
        LightManager::Destroy();
        rendertest::RenderDeviceTest::TearDown();
    }

    // A light manager whose one point light at (1, 2, 3) reaches the
    // instance's receiver once the instance is lit.
    static void LightTheScene(RenderModelInstance& instance)
    {
        vx::LightDesc light;
        light.type = vx::LightDesc::Point;
        light.position[0] = 1.0f;
        light.position[1] = 2.0f;
        light.position[2] = 3.0f;
        light.range = 10.0f;
        LightManager::Instance()->AddLight(light, "lamp");
        instance.SetLightLevel(true);
        Frustum everything;
        for (MathPrim::Planef& plane : everything.planes) plane = {{0.0f, 0.0f, 0.0f}, 1.0f};
        LightManager::Instance()->Update(0.0f, everything);
    }

    ShaderImp& Hull() { return *m_shaders[0]->GetDataAs<ShaderImp>(); }

    std::vector<std::unique_ptr<Inv::Resource>> m_shaders;
    std::vector<std::unique_ptr<Inv::Resource>> m_meshes;
    std::unique_ptr<Inv::Resource> m_anim;
    RenderModel m_model;
};

TEST_F(RenderModelInstanceDrawTest, PreparationAppliesShaderParametersAndLightsUnderTheParent)
{
    struct Case {
        const char* what;
        bool receiver;
        bool drawWithMatrix; // else Render, preparing
        bool shaderApplied;
        bool lightsSet;
        float drawnX; // the drawn slice's model-view translation x
    };
    const Case cases[] = {
        {"render without receiver: parameters, no lights", false, false, true, false, 5.0f},
        {"render with receiver: parameters and lights", true, false, true, true, 5.0f},
        {"draw with matrix: neither, under the world pushed on top", true, true, false, false, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LightManager::Create(4);
        rendertest::Draws().clear();
        rendertest::Lights().clear();
        Hull().SetChannelColour(0, 0xFF000000u);
        RenderModelInstance instance;
        instance.Init(m_model, nullptr, c.receiver);
        EXPECT_EQ(instance.GetLightReceiver() != LightManager::kInvalidId, c.receiver);
        LightTheScene(instance);
        instance.GetPose()->GetChannel(0, 0).intensity = 0.5f;
        instance.GetPose()->SetSliceVisible(1, false);
        float before[16];
        vxGetMatrix(1, before);

        if (c.drawWithMatrix)
            instance.DrawWithMatrix(Math::Matrix43f::MakeTranslation({7.0f, 0.0f, 0.0f}));
        else
            instance.Render(1, nullptr, nullptr, 0.0f, 0.0f, false);

        // Only the shown slice, under the current model-view.
        ASSERT_EQ(rendertest::Draws().size(), 1u);
        EXPECT_EQ(rendertest::Draws()[0].primSet, m_meshes[0]->GetDataAs<ra::Mesh>()->GetMaterialPrimSet(0, 1));
        EXPECT_FLOAT_EQ(rendertest::Draws()[0].modelView[12], c.drawnX);
        EXPECT_FLOAT_EQ(rendertest::Draws()[0].modelView[14], 10.0f);
        // trunc(0.5 x 255.99) = 127 in the three grey bytes.
        EXPECT_EQ(Hull().GetChannelColour(0), c.shaderApplied ? 0xFF7F7F7Fu : 0xFF000000u);
        if (c.lightsSet) {
            ASSERT_EQ(rendertest::Lights().size(), 1u);
            EXPECT_EQ(rendertest::Lights()[0].index, 0);
            // Under the parent (z + 10), not the instance's own x + 5.
            EXPECT_FLOAT_EQ(rendertest::Lights()[0].desc.position[0], 1.0f);
            EXPECT_FLOAT_EQ(rendertest::Lights()[0].desc.position[2], 13.0f);
            EXPECT_EQ(vxGetLightMask(), 1u);
        } else {
            EXPECT_TRUE(rendertest::Lights().empty());
        }
        float after[16];
        vxGetMatrix(1, after);
        EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(before, before + 16));
        vxPopMatrix(1); // the stack kept its depth: the parent is one level down
        vxGetMatrix(1, after);
        EXPECT_FLOAT_EQ(after[12], 0.0f);
        vxPushMatrix(1);
        vxLoadMatrix(1, before);
        instance.Clear();
        LightManager::Destroy();
    }
}

// The instance tells its receiver only of changes: the receiver made for
// an instance lit before it had one, or made again after a clear, starts
// at the instance's level, and repeated sets of one level leave it there.
TEST_F(RenderModelInstanceDrawTest, TheReceiverStartsAtTheInstancesLevelAndFollowsEachChange)
{
    LightManager::Create(4);
    LightManager& lights = *LightManager::Instance();
    vx::LightDesc light;
    light.type = vx::LightDesc::Point;
    light.range = 10.0f;
    lights.AddLight(light, "lamp");
    Frustum everything;
    for (MathPrim::Planef& plane : everything.planes) plane = {{0.0f, 0.0f, 0.0f}, 1.0f};
    RenderModelInstance instance;
    const auto litAfterUpdate = [&] {
        lights.Update(0.0f, everything);
        return !lights.GetReceiverLights(instance.GetLightReceiver()).empty();
    };
    instance.SetLightLevel(true);
    instance.Init(m_model, nullptr, true);
    EXPECT_TRUE(litAfterUpdate());
    const bool levels[] = {true, false, false, true, true, false, true};
    for (bool lit : levels) {
        instance.SetLightLevel(lit);
        EXPECT_EQ(instance.GetLightLevel(), lit);
        EXPECT_EQ(litAfterUpdate(), lit);
    }
    instance.Clear();
    instance.Init(m_model, nullptr, true);
    EXPECT_TRUE(litAfterUpdate());
    instance.SetLightLevel(false);
    instance.Clear();
    instance.Init(m_model, nullptr, true);
    EXPECT_FALSE(litAfterUpdate());
    instance.Clear();
    LightManager::Destroy();
}

TEST_F(RenderModelInstanceDrawTest, TheReceiverLivesWithTheInstanceAndFollowsTheLitFlag)
{
    LightManager::Create(4);
    LightManager& lights = *LightManager::Instance();
    RenderModelInstance instance;
    instance.Init(m_model, nullptr, true);
    const uint32_t receiver = instance.GetLightReceiver();
    ASSERT_EQ(lights.FindReceiver("RenderModelInstance"), receiver);
    EXPECT_FLOAT_EQ(lights.GetReceiverRadius(receiver), 2.5f);
    EXPECT_EQ(lights.GetReceiverPosition(receiver), (Math::Vector3f{0.0f, 0.0f, 0.0f}));

    // Lit, the update gives the receiver the lamp; unlit, nothing.
    LightTheScene(instance);
    EXPECT_EQ(lights.GetReceiverLights(receiver).size(), 1u);
    instance.SetLightLevel(false);
    EXPECT_FALSE(instance.GetLightLevel());
    Frustum everything;
    for (MathPrim::Planef& plane : everything.planes) plane = {{0.0f, 0.0f, 0.0f}, 1.0f};
    lights.Update(0.0f, everything);
    EXPECT_TRUE(lights.GetReceiverLights(receiver).empty());

    instance.Clear();
    EXPECT_EQ(lights.GetReceiverCount(), 0u);
    EXPECT_EQ(instance.GetLightReceiver(), LightManager::kInvalidId);
    instance.Clear(); // twice: nothing more to remove

    // Without a light manager nothing is registered, and drawing at the
    // bottom of the stack touches no matrix.
    LightManager::Destroy();
    instance.Init(m_model, nullptr, true);
    EXPECT_EQ(instance.GetLightReceiver(), LightManager::kInvalidId);
    vxPopMatrix(1);
    instance.Render(1, nullptr, nullptr, 0.0f, 0.0f, false);
    EXPECT_EQ(rendertest::Draws().size(), 2u);
    vxPushMatrix(1);
}

TEST_F(RenderModelInstanceDrawTest, MeshFlagsComeFromTheSlicesMesh)
{
    RenderModelInstance instance;
    instance.Init(m_model);
    const struct {
        int32_t slice;
        uint8_t flags;
    } cases[] = {{0, 0x25}, {1, 0}, {2, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slice);
        EXPECT_EQ(instance.GetMeshFlags(c.slice), c.flags);
    }
}

TEST_F(RenderModelInstanceDrawTest, DebugBoundsDrawAnimatedModelAndSliceBoxes)
{
    RenderModelInstance instance;
    instance.Init(m_model);
    instance.GetPose()->SetSliceVisible(1, false);
    const Math::Matrix43f world = Math::Matrix43f::MakeTranslation({0.0f, 4.0f, 0.0f});
    struct Case {
        bool highlight;
        bool visibleOnly;
        std::vector<uint32_t> colours; // animated, model, then each slice
    };
    const Case cases[] = {
        {false, false, {0x80000080u, 0x80800000u, 0x80008000u, 0x80008000u}},
        {true, false, {0x800000FFu, 0x80FF0000u, 0x8000FF00u, 0x8000FF00u}},
        {false, true, {0x80000080u, 0x80800000u, 0x80008000u}}, // the hidden slice is left out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.highlight << c.visibleOnly);
        rendertest::DebugRenderRecorder recorder;
        instance.DebugDrawBounds(world, c.highlight, c.visibleOnly, recorder, DebugRender::GlobalFrame);
        ASSERT_EQ(recorder.cubes.size(), c.colours.size());
        for (size_t i = 0; i < c.colours.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(recorder.cubes[i].record.colour, c.colours[i]);
            EXPECT_EQ(recorder.cubes[i].display, DebugRender::GlobalFrame);
        }
        // The model's unit box under the world: corner 0 is (+, +, +),
        // corner 6 (-, -, -), both raised by 4.
        const DebugRender::Cube& model = recorder.cubes[1].record;
        EXPECT_EQ(std::vector<float>(model.corners[0], model.corners[0] + 3), (std::vector<float>{1.0f, 5.0f, 1.0f}));
        EXPECT_EQ(std::vector<float>(model.corners[6], model.corners[6] + 3), (std::vector<float>{-1.0f, 3.0f, -1.0f}));
    }
}

} // namespace
