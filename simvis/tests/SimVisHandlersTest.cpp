// The render handlers' own work: the statistics they publish, the ground
// decorator pass collecting finished terrain objects, and the switches the
// world view reads.
#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Sound/tests/QuietSoundManager.h"
#include "Engine/Util/StatGraph.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"
#include "math/Frustum.h"
#include "Simulation/SelectionCL.h"
#include "simvis/EffectHandlers.h"
#include "simvis/InterfaceHandlers.h"
#include "simvis/ObjectHandlers.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <gtest/gtest.h>

#include <vector>

namespace simvis_handlers_test {

float Newest(const char* name)
{
    const StatGraph::Channel* channel = StatGraph::ChannelGet(StatGraph::ChannelFind(name));
    if (!channel || channel->samples.empty()) return -1.0f;
    return channel->samples[(channel->oldest + channel->samples.size() - 1) % channel->samples.size()];
}

class SimVisHandlersTest : public rendertest::RenderDeviceTest {
protected:
    SimVisFrameContext Context()
    {
        Frustum::FromScreenRect(m_frustum, m_camera, MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f));
        SimVisFrameContext context;
        context.camera = &m_camera;
        context.frustum = &m_frustum;
        context.animationStep = 0.125f;
        return context;
    }

    CameraDesc m_camera;
    Frustum m_frustum;
};

TEST_F(SimVisHandlersTest, TheEffectsPassPublishesTheManagersCountsAndZerosWhileOff)
{
    ASSERT_TRUE(FXManager::Create(false, false));
    const char* const channels[] = {"fx_types", "fx", "fx_max", "fx_updated", "fx_rendered", "fx_dead", "fx_culled"};
    const size_t words[] = {FXManager::Stat_Types,   FXManager::Stat_Objects,  FXManager::Stat_ObjectsMax,
                            FXManager::Stat_Updated, FXManager::Stat_Rendered, FXManager::Stat_Dead,
                            FXManager::Stat_Culled};
    {
        FXHandler effects;
        effects.Update(Context());
        effects.Render(Context());
        FXManager::Statistics stats{};
        FXManager::Instance()->GetStatistics(stats);
        for (size_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(channels[i]);
            EXPECT_EQ(Newest(channels[i]), static_cast<float>(stats[words[i]]));
        }
        // Switched off, the pass still submits once a frame: zeros.
        const size_t before = StatGraph::ChannelGet(StatGraph::ChannelFind("fx"))->samples.size();
        effects.SetEnabled(false);
        effects.Render(Context());
        EXPECT_EQ(StatGraph::ChannelGet(StatGraph::ChannelFind("fx"))->samples.size(), before + 1);
        for (const char* channel : channels) EXPECT_EQ(Newest(channel), 0.0f) << channel;
    }
    // The channels go with the handler.
    EXPECT_FALSE(StatGraph::ChannelFind("fx_types").IsValid());
    FXManager::Destroy();
}

TEST_F(SimVisHandlersTest, TheLightPassAgesTheLightsAndPublishesTheirCounts)
{
    LightManager::Create(4);
    vx::LightDesc sun;
    sun.type = vx::LightDesc::Directional;
    LightManager::Instance()->AddLight(sun, "sun");
    LightManagerHandler lights;
    lights.SetEnabled(false); // the lights are kept up to date regardless
    lights.Update(Context());
    const LightManager::Counters& counters = LightManager::Instance()->GetCounters();
    EXPECT_EQ(counters.lightCount, 1);
    EXPECT_EQ(Newest("lm_lcount"), 1.0f);
    EXPECT_EQ(Newest("lm_rcount"), static_cast<float>(counters.receiverCount));
    EXPECT_EQ(Newest("lm_lvis"), static_cast<float>(counters.visibleLightCount));
    LightManager::Destroy();
}

TEST_F(SimVisHandlersTest, TheBandBoxIsDrawnOnlyWhileADragIsInProgress)
{
    SelectionCL selection(nullptr, nullptr, nullptr);
    BandBoxHandler box;
    box.Render(Context()); // no selection controller, nothing to draw
    box.SetSelection(&selection);
    box.Update(Context());
    ASSERT_TRUE(vxBeginScene());
    box.Render(Context());
    vxEndScene();
    EXPECT_TRUE(rendertest::ImmediateDraws().empty());

    selection.SetBandBoxColour(0xFF102030u);
    selection.BeginBox({0.25f, 0.5f});
    vxSetDepthFunc(2);
    vxSetDepthWrite(true);
    box.SetEnabled(false); // drawn while disabled too
    box.Update(Context());
    ASSERT_TRUE(vxBeginScene());
    box.Render(Context());
    vxEndScene();
    ASSERT_EQ(rendertest::ImmediateDraws().size(), 1u);
    const rendertest::ImmediateDraw& strip = rendertest::ImmediateDraws()[0];
    EXPECT_EQ(strip.type, BandBoxHandler::kLineStrip);
    ASSERT_EQ(strip.vertices.size(), 5u);
    // A closed strip, pulled in by a thousandth at each side.
    EXPECT_FLOAT_EQ(strip.vertices[0].x, -0.499f);
    EXPECT_FLOAT_EQ(strip.vertices[1].x, -0.501f);
    EXPECT_NEAR(strip.vertices[0].y, -0.001f, 1e-6f);
    EXPECT_NEAR(strip.vertices[2].y, 0.001f, 1e-6f);
    EXPECT_EQ(strip.vertices[4].x, strip.vertices[0].x);
    EXPECT_EQ(strip.vertices[4].y, strip.vertices[0].y);
    for (const vx::ImmediateVertex& v : strip.vertices) EXPECT_EQ(v.diffuse, 0xFF102030u);
    EXPECT_EQ(vxGetDepthFunc(), 2);
    EXPECT_TRUE(vxGetDepthWrite());

    selection.EndBox();
    box.Update(Context());
    box.Render(Context());
    EXPECT_EQ(rendertest::ImmediateDraws().size(), 1u);
}

// Notes where the listener is put.
class ListenerNotingSound final : public QuietSoundManager {
public:
    void SetListener(const se::Vector3f& at, const se::Vector3f& ahead, const se::Vector3f& above, float step) override
    {
        ++calls;
        position = at;
        forward = ahead;
        up = above;
        timeStep = step;
    }
    int calls = 0;
    se::Vector3f position, forward, up;
    float timeStep = -1.0f;
};

TEST_F(SimVisHandlersTest, TheSoundListenerFollowsTheCameraWhileTheSoundPassIsOn)
{
    ListenerNotingSound sound;
    se::SoundManagerInterface::SetInstance(&sound);
    Math::Matrix43f view;
    view.SetTranslation({-3.0f, -4.0f, -5.0f}); // the eye at (3, 4, 5)
    m_camera.SetViewMatrix(view);
    SoundHandler listener;
    listener.Render(Context());
    EXPECT_EQ(sound.calls, 1);
    EXPECT_EQ(sound.position.x, 3.0f);
    EXPECT_EQ(sound.position.y, 4.0f);
    EXPECT_EQ(sound.position.z, 5.0f);
    EXPECT_EQ(sound.forward.z, 1.0f);
    EXPECT_EQ(sound.up.y, 1.0f);
    EXPECT_EQ(sound.timeStep, 0.0f);
    listener.SetEnabled(false);
    listener.Render(Context());
    EXPECT_EQ(sound.calls, 1);
    se::SoundManagerInterface::SetInstance(nullptr);
    listener.SetEnabled(true);
    listener.Render(Context()); // no sound manager: nothing
}

// A control that answers the poll as it is told to.
struct PolledControl {
    bool* running;
    int* polls;
    bool operator()(int32_t command) const
    {
        if (command == SimVisTerrainAnimator::Control_Poll) ++*polls;
        return command != SimVisTerrainAnimator::Control_Poll || *running;
    }
};

TEST(TerrainDecoratorHandlerTest, FinishedEffectsOfTerrainObjectsAreDroppedEveryFrameEvenWhileOff)
{
    SimVisTerrainAnimator animator;
    bool firstRuns = true, secondRuns = true;
    int firstPolls = 0, secondPolls = 0;
    const uint32_t id =
        animator.AddObject({PolledControl{&firstRuns, &firstPolls}, PolledControl{&secondRuns, &secondPolls}});
    TerrainDecoratorHandler ground;
    ground.Update(SimVisFrameContext{}); // no animator yet: nothing
    ground.SetTerrainAnimator(&animator);
    ground.SetEnabled(false);
    ground.Update(SimVisFrameContext{});
    EXPECT_EQ(animator.GetObjectControlCount(id), 2u);
    secondRuns = false;
    ground.Update(SimVisFrameContext{});
    EXPECT_EQ(animator.GetObjectControlCount(id), 1u);
    EXPECT_TRUE(animator.HasObject(id)); // the rules remove the object itself
    ground.Update(SimVisFrameContext{});
    EXPECT_EQ(firstPolls, 3);
    EXPECT_EQ(secondPolls, 2);
}

} // namespace simvis_handlers_test
