// The render handlers' own work: the statistics they publish, the ground
// decorator pass collecting finished terrain objects, and the switches the
// world view reads.
#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Sound/tests/QuietSoundManager.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/StatGraph.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"
#include "math/Frustum.h"
#include "Simulation/SelectionCL.h"
#include "Simulation/Terrain.h"
#include "simvis/EffectHandlers.h"
#include "simvis/InterfaceHandlers.h"
#include "simvis/ObjectHandlers.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace simvis_handlers_test {

float Newest(const char* name)
{
    const StatGraph::Channel* channel = StatGraph::ChannelGet(StatGraph::ChannelFind(name));
    // Minus one marks a missing or empty channel; a published count is not negative, so it cannot
    // be mistaken for one.
    if (!channel || channel->samples.empty()) return -1.0f;
    // The samples form a ring, and the newest lies just before the oldest. Adding the size before
    // taking one away keeps the unsigned sum from wrapping: with 4 samples and oldest at 0, (0 + 4
    // - 1) % 4 gives 3.
    return channel->samples[(channel->oldest + channel->samples.size() - 1) % channel->samples.size()];
}

class SimVisHandlersTest : public rendertest::RenderDeviceTest {
protected:
    // Rebuilds the frustum from the camera on each call, so camera changes take effect at the next
    // call and hand-made changes to m_frustum are lost. The context points into the fixture and
    // must not outlive it.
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
    // Kept in the same order as the channel names above, since the loop pairs the two arrays by
    // index.
    const size_t words[] = {FXManager::Stat_Types,   FXManager::Stat_Objects,  FXManager::Stat_ObjectsMax,
                            FXManager::Stat_Updated, FXManager::Stat_Rendered, FXManager::Stat_Dead,
                            FXManager::Stat_Culled};
    {
        // The enclosing braces end the handler before the check that its channels are gone, and
        // before the manager it reads is destroyed.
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
        // With no effects alive many counts may have been 0 already, so the extra sample is what
        // proves that the pass submitted again.
        EXPECT_EQ(StatGraph::ChannelGet(StatGraph::ChannelFind("fx"))->samples.size(), before + 1);
        for (const char* channel : channels) EXPECT_EQ(Newest(channel), 0.0f) << channel;
    }
    // The channels go with the handler.
    EXPECT_FALSE(StatGraph::ChannelFind("fx_types").IsValid());
    FXManager::Destroy();
}

// What the effect manager hands an effect style when it draws.
struct ProbeSeen {
    // The starting values are ones that a real draw would not hand over, so a pass that fails to
    // reach EndRender is noticed.
    Texture* sceneObject = nullptr;
    float a = -1.0f, b = -1.0f;
    int draws = 0;
    int submissions = 0; // SubmitStatistics calls
};

class ProbeObject final : public FXManager::Object {
public:
    ProbeObject(FXManager::Type* type, FXHandle own, FXHandle parent, int arg, ProbeSeen& seen)
        : FXManager::Object(type, own, parent, arg), m_seen(seen)
    {}
    // The one effect made by the test must last through all its cases, and it does with this
    // answer.
    bool Update(float) override { return false; }
    void Render(float) override { ++m_seen.draws; }

private:
    // Refers to the record inside the type, which the test resets by assigning to it in place, so
    // the reference stays good from case to case.
    ProbeSeen& m_seen;
};

class ProbeType final : public FXManager::Type {
public:
    int GetStyle() const override { return Style_Ring; }
    // Far longer than the three steps of 0.125 that the test runs, so the effect does not run out
    // before the last case.
    float GetLifetime() const override { return 10.0f; }
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int arg) override
    {
        // The object is built in the storage the manager supplies, and is given the type's record
        // to write its draws to.
        return FXManager::Construct<ProbeObject>(storage, this, own, parent, arg, seen);
    }
    void Precache(const char*) override {}
    void ReleaseResources() override {}
    void BeginRender() override {}
    void EndRender(const CameraDesc&, Texture* sceneObject, float a, float b) override
    {
        seen.sceneObject = sceneObject;
        seen.a = a;
        seen.b = b;
    }
    void SubmitStatistics() override { ++seen.submissions; }
    void ListSubEffects(FXManager::SubEffectList& list) override { list.clear(); }
    ProbeSeen seen;
};

// Faction-only effects show only to the faction's viewers, under the fog
// of war of the render terrain; each frame the types submit their
// statistics.
TEST_F(SimVisHandlersTest, EffectsDrawWithTheFogOfWarTextureAndThePlayersFaction)
{
    ASSERT_TRUE(FXManager::Create(false, false));
    {
        // The test shares ownership of the type with the manager, so it can still read the record
        // after AddType.
        auto type = std::make_shared<ProbeType>();
        type->SetManager(FXManager::Instance());
        type->SetName("kin_probe");
        type->BuildProperties();
        FXValue yes;
        yes.SetBool(true);
        // This property is what limits the effect to the faction's viewers. It is set after
        // BuildProperties and before the effect is created.
        ASSERT_TRUE(type->SetProperty("Hollow_Kin", yes));
        ProbeSeen& seen = type->seen;
        FXManager::Instance()->AddType(type);
        ASSERT_FALSE(FXManager::Instance()->CreateFX("kin_probe").IsNull());

        Terrain terrain;
        terrain.SetPatchSize(2);
        terrain.SetCellSize(1.0f);
        terrain.SetGridSize(9, 9);
        terrain.CreateGrid();
        // Without this a missing texture would go unnoticed: the comparison in the loop would
        // accept two null pointers.
        ASSERT_NE(terrain.GetFogOfWarTexture(), nullptr);
        World world;
        world.SetTerrain(&terrain);
        Player player(1);
        FXHandler effects;
        struct Case {
            const char* why;
            bool withPlayer;
            bool viewer;
            int draws;
        };
        const Case cases[] = {
            {"no player: not the faction", false, false, 0},
            {"a player of another faction", true, false, 0},
            {"the faction's viewer", true, true, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            player.SetFactionViewer(c.viewer);
            // Context has to be called before the planes are replaced, because it rebuilds the
            // frustum. The context holds a pointer to m_frustum, so it still sees the replaced
            // planes.
            SimVisFrameContext context = Context();
            // Everything with x >= -100 is in view.
            for (MathPrim::Planef& plane : m_frustum.planes) plane = {{1.0f, 0.0f, 0.0f}, 100.0f};
            context.world = &world;
            context.player = c.withPlayer ? &player : nullptr;
            seen = ProbeSeen{};
            effects.Update(context);
            effects.Render(context);
            EXPECT_EQ(seen.draws, c.draws);
            EXPECT_EQ(seen.submissions, 1); // the frame's statistics, drawn or not
            // Checked in the cases without a draw as well: the type's EndRender is reached and
            // given the terrain's texture and size even when the effect is hidden.
            EXPECT_EQ(seen.sceneObject, terrain.GetFogOfWarTexture());
            EXPECT_EQ(seen.a, terrain.GetWidth());
            EXPECT_EQ(seen.b, terrain.GetDepth());
        }
        // The world was given a pointer to a local terrain, so it is detached before the block
        // ends.
        world.SetTerrain(nullptr);
    }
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
    // One light was added, so this value is known. The receiver and visible counts are instead
    // compared with the manager's own counters.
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
    // A selection controller alone draws nothing; a drag has to be under way.
    EXPECT_TRUE(rendertest::ImmediateDraws().empty());

    selection.SetBandBoxColour(0xFF102030u);
    // Screen x of 0.25 maps to 2 * 0.25 - 1 = -0.5, and the middle y of 0.5 maps to 0. The drag
    // has not moved, so the box is a point, and pulling each side in by 0.001 makes the sides
    // cross: x runs from -0.499 to -0.501 and y from -0.001 to 0.001.
    selection.BeginBox({0.25f, 0.5f});
    // Known depth states, read again after the draw to show that the handler leaves them as it
    // found them.
    vxSetDepthFunc(2);
    vxSetDepthWrite(true);
    box.SetEnabled(false); // drawn while disabled too
    box.Update(Context());
    ASSERT_TRUE(vxBeginScene());
    box.Render(Context());
    vxEndScene();
    // Must stop the test on failure, because the first draw is indexed next.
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
    // The list still holds the strip from the drag; the size staying at 1 means that nothing was
    // added after EndBox.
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
    // The count tells a pass that made no call from one that set the same values again.
    int calls = 0;
    se::Vector3f position, forward, up;
    // Starts at a value other than the 0 expected, so the check cannot pass unless the call was
    // made.
    float timeStep = -1.0f;
};

TEST_F(SimVisHandlersTest, TheSoundListenerFollowsTheCameraWhileTheSoundPassIsOn)
{
    ListenerNotingSound sound;
    // The instance is global and sound is a local, so it must be reset to null before the test
    // returns.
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
    // The view has no rotation, so ahead is plain +z and above is plain +y.
    EXPECT_EQ(sound.forward.z, 1.0f);
    EXPECT_EQ(sound.up.y, 1.0f);
    // The listener gets a step of 0 although the context carries an animation step of 0.125.
    EXPECT_EQ(sound.timeStep, 0.0f);
    listener.SetEnabled(false);
    listener.Render(Context());
    EXPECT_EQ(sound.calls, 1);
    se::SoundManagerInterface::SetInstance(nullptr);
    // Switched on again so that it is the missing manager, not the switch, that the last call
    // exercises.
    listener.SetEnabled(true);
    listener.Render(Context()); // no sound manager: nothing
}

// A control that answers the poll as it is told to.
struct PolledControl {
    // Both are pointers so that the test can end an effect, and read its polls, after the control
    // was handed to the animator.
    bool* running;
    int* polls;
    bool operator()(int32_t command) const
    {
        if (command == SimVisTerrainAnimator::Control_Poll) ++*polls;
        // False is returned for a poll once *running is cleared, and that answer makes the
        // animator drop the control. Other commands get true.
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
    // The change is noticed at the next Update, when the control is polled and answers false.
    secondRuns = false;
    ground.Update(SimVisFrameContext{});
    EXPECT_EQ(animator.GetObjectControlCount(id), 1u);
    EXPECT_TRUE(animator.HasObject(id)); // the rules remove the object itself
    ground.Update(SimVisFrameContext{});
    // Three updates ran with the animator set, so the first control was polled three times. The
    // second answered false on the second of them and was dropped, which leaves it at two.
    EXPECT_EQ(firstPolls, 3);
    EXPECT_EQ(secondPolls, 2);
}

} // namespace simvis_handlers_test
