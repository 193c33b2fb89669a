// The scene of a frame: animator nodes found through the cull grid as their
// entities move, entering and leaving the view, the render list and its
// stat channels, and the render transform between ticks.
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/RulesVisualHook.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Engine/Util/StatGraph.h"
#include "Simulation/CameraManager.h"
#include "Simulation/Terrain.h"
#include "math/Matrix43f.h"
#include "simvis/EnvironmentHandlers.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisHandler.h"

#include "simvis/tests/EyeCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace simvis_scene_test {

using simvistest::EyeCamera;

// Notes the render list it sees in each pass.
class ListNotingHandler final : public SimVisHandler {
public:
    explicit ListNotingHandler(float order) : SimVisHandler("ListNoting", order) {}
    void Update(const SimVisFrameContext& context) override
    {
        updateListSize = context.renderList ? context.renderList->size() : 99;
        if (onUpdate) onUpdate();
    }
    void Render(const SimVisFrameContext& context) override
    {
        renderListSize = context.renderList ? context.renderList->size() : 99;
    }
    size_t updateListSize = 0;
    size_t renderListSize = 0;
    std::function<void()> onUpdate;
};

float LastSample(const char* channel)
{
    const StatGraph::Channel* c = StatGraph::ChannelGet(StatGraph::ChannelFind(channel));
    if (!c || c->samples.empty()) return -1.0f;
    const size_t newest = (c->oldest + c->samples.size() - 1) % c->samples.size();
    return c->samples[newest];
}

class SimVisSceneTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        ASSERT_TRUE(SimVis::Create(false));
        ra::CameraManager::Create();
        auto eye = std::make_unique<EyeCamera>(Math::Vector3f(0.0f, 1.0f, -10.0f));
        m_eye = eye.get();
        ra::CameraManager::Instance()->AddInput(std::move(eye), 100);
        // Ten by ten cells of 10 units around the origin.
        SimVis::Instance()->SetWorldBounds(-50.0f, -50.0f, 50.0f, 50.0f, 10, 10);
    }
    void TearDown() override
    {
        m_entities.clear();
        LightManager::Destroy();
        ra::CameraManager::Destroy();
        SimVis::Destroy();
        rendertest::RenderDeviceTest::TearDown();
    }

    Entity& Add(float x, float z, bool dynamics, bool staysOnceSeen = false)
    {
        m_entities.push_back(std::make_unique<Entity>(100 + static_cast<uint32_t>(m_entities.size()), &m_blueprint));
        Entity& entity = *m_entities.back();
        entity.SetPosition(x, 0.0f, z);
        entity.SetAnimator(std::make_unique<SimVisAnimator>(entity, nullptr));
        SimVis::Instance()->AddAnimator(entity, dynamics, true, staysOnceSeen);
        return entity;
    }
    static SimVisAnimator& AnimatorOf(Entity& entity) { return static_cast<SimVisAnimator&>(*entity.GetAnimator()); }
    static bool InView(Entity& entity)
    {
        return (AnimatorOf(entity).GetVisualFlags() & SimVisAnimator::Flag_InView) != 0;
    }
    static bool Drawn(Entity& entity)
    {
        for (SimVisSceneGraphNode* node : SimVis::Instance()->GetRenderList()) {
            if (&static_cast<SimVisAnimatorNode*>(node)->GetAnimator() == entity.GetAnimator()) return true;
        }
        return false;
    }
    void Frame()
    {
        SimVis::Instance()->Update(&m_world, nullptr, 0.125f, 8.0f);
        SimVis::Instance()->Render(&m_world, nullptr);
    }

    World m_world;
    EyeCamera* m_eye = nullptr; // owned by the camera manager
    EntityBlueprint m_blueprint{7, "scout"};
    std::vector<std::unique_ptr<Entity>> m_entities;
};

TEST_F(SimVisSceneTest, MovingEntitiesEnterAndLeaveTheViewThroughTheGrid)
{
    Entity& unit = Add(0.0f, 10.0f, true);
    // A new node starts out of view.
    EXPECT_FALSE(InView(unit));
    struct Step {
        const char* why;
        float x, z;
        bool drawn;
        bool inView;
        bool renderTransformValid; // drawn-this-frame flag (set on entry, cleared on leaving)
    };
    const Step steps[] = {
        {"in front of the camera", 0.0f, 10.0f, true, true, true},
        {"behind the camera: its cells are out of view", 0.0f, -30.0f, false, false, false},
        {"back in front: enters again", 2.0f, 20.0f, true, true, true},
        {"far to the side, in no cell in view", 45.0f, 0.0f, false, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        unit.SetPosition(s.x, 0.0f, s.z);
        AnimatorOf(unit).Teleport(false); // all three ticks there
        Frame();
        EXPECT_EQ(Drawn(unit), s.drawn);
        EXPECT_EQ(InView(unit), s.inView);
        EXPECT_EQ((AnimatorOf(unit).GetVisualFlags() & SimVisAnimator::Flag_Drawn) != 0, s.renderTransformValid);
        EXPECT_EQ(LastSample("simvis_rendercount"), s.drawn ? 1.0f : 0.0f);
    }
}

TEST_F(SimVisSceneTest, CountsGoToTheFourChannels)
{
    Add(0.0f, 10.0f, true);
    Add(3.0f, 15.0f, true);
    Add(0.0f, -30.0f, true); // behind the camera
    Add(-2.0f, 12.0f, false);
    Frame();
    SimVis& vis = *SimVis::Instance();
    EXPECT_EQ(vis.GetRenderList().size(), 3u);
    EXPECT_EQ(LastSample("simvis_dynamiccount"), 2.0f);
    EXPECT_EQ(LastSample("simvis_staticcount"), 1.0f);
    EXPECT_EQ(LastSample("simvis_offscreencount"), 0.0f);
    EXPECT_EQ(LastSample("simvis_rendercount"), 3.0f);
    // The channels go with the object.
    SimVis::Destroy();
    EXPECT_FALSE(StatGraph::ChannelFind("simvis_rendercount").IsValid());
}

TEST_F(SimVisSceneTest, ANodeThatStaysOnceSeenIsDrawnWhereverItsCellsAreInView)
{
    Entity& tower = Add(0.0f, 10.0f, true, true);
    Frame();
    ASSERT_TRUE(Drawn(tower));
    // Beside the view volume but in a cell that the view touches: an
    // ordinary node is dropped by the box test, this one is still drawn.
    Entity& scout = Add(9.0f, 4.0f, true);
    tower.SetPosition(9.0f, 0.0f, 4.0f);
    AnimatorOf(tower).Teleport(false);
    Frame();
    EXPECT_FALSE(Drawn(scout));
    EXPECT_TRUE(Drawn(tower));
    EXPECT_TRUE(InView(tower));
}

TEST_F(SimVisSceneTest, RemovingAnEntityEmptiesTheRenderListForTheRestOfTheFrame)
{
    Add(0.0f, 10.0f, true);
    Entity& doomed = Add(1.0f, 12.0f, true);
    ListNotingHandler early(0.5f);
    ListNotingHandler late(2.0f);
    early.onUpdate = [&] { SimVis::Instance()->RemoveAnimator(doomed); };
    SimVis::Instance()->AddHandler(&early);
    SimVis::Instance()->AddHandler(&late);
    Frame();
    EXPECT_EQ(early.updateListSize, 2u);
    EXPECT_EQ(late.updateListSize, 0u);
    EXPECT_EQ(late.renderListSize, 0u);
    early.onUpdate = nullptr;
    Frame();
    EXPECT_EQ(late.renderListSize, 1u);
    SimVis::Instance()->RemoveHandler(&early);
    SimVis::Instance()->RemoveHandler(&late);
}

// Notes the dynamic nodes in view that each pass is given.
class VisibleNotingHandler final : public SimVisHandler {
public:
    explicit VisibleNotingHandler(float order) : SimVisHandler("VisibleNoting", order) {}
    void Update(const SimVisFrameContext& context) override
    {
        if (onUpdate) onUpdate(*context.visibleDynamicNodes);
        updated = *context.visibleDynamicNodes;
    }
    void Render(const SimVisFrameContext& context) override { rendered = *context.visibleDynamicNodes; }
    std::function<void(const SimVisRenderList&)> onUpdate;
    SimVisRenderList updated;
    SimVisRenderList rendered;
};

// Entities killed in numbers leave the frame's lists of nodes in view with
// the rest in their address order, whenever in the frame they go: between
// frames, while the handlers update, or between the update and the render;
// a node struck twice, or one that is gone already, changes nothing.
TEST_F(SimVisSceneTest, NodesThatGoLeaveTheRestInViewInTheirOrder)
{
    enum class When { BetweenFrames, DuringHandlers, BeforeRender };
    const struct {
        const char* why;
        When when;
        std::vector<size_t> places; // in the list's address order, before any goes
    } cases[] = {
        {"the first between frames", When::BetweenFrames, {0}},
        {"first, middle and last between frames", When::BetweenFrames, {0, 4, 8}},
        {"the last while the handlers update", When::DuringHandlers, {8}},
        {"middle ones and the first, one twice, while the handlers update", When::DuringHandlers, {5, 3, 0, 3}},
        {"all but one between update and render", When::BeforeRender, {0, 1, 2, 3, 5, 6, 7, 8}},
        {"every one between update and render", When::BeforeRender, {8, 7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        m_entities.clear();
        for (int i = 0; i < 9; ++i) Add(static_cast<float>(i % 3) - 1.0f, 10.0f + static_cast<float>(i / 3), true);
        Frame();
        SimVisRenderList before = SimVis::Instance()->GetRenderList();
        ASSERT_EQ(before.size(), 9u);
        std::sort(before.begin(), before.end(), std::less<>());
        SimVisRenderList survivors = before;
        std::vector<Entity*> doomed;
        for (size_t place : c.places) {
            auto* node = static_cast<SimVisAnimatorNode*>(before[place]);
            for (const auto& entity : m_entities) {
                if (entity->GetAnimator() == &node->GetAnimator()) doomed.push_back(entity.get());
            }
            std::erase(survivors, before[place]);
        }
        ASSERT_EQ(doomed.size(), c.places.size());
        // An entity already gone: its node went before this frame.
        Entity& gone = Add(0.0f, 11.5f, true);
        SimVis::Instance()->RemoveAnimator(gone);
        const auto kill = [&] {
            for (Entity* entity : doomed) {
                if (SimVis::Instance()->FindNode(*entity))
                    SimVis::Instance()->RemoveAnimator(*entity);
                else
                    SimVis::Instance()->DropAnimator(AnimatorOf(*entity)); // struck already
            }
            SimVis::Instance()->DropAnimator(AnimatorOf(gone));
        };

        VisibleNotingHandler early(0.5f), late(2.0f);
        if (c.when == When::DuringHandlers) early.onUpdate = [&](const SimVisRenderList&) { kill(); };
        SimVis::Instance()->AddHandler(&early);
        SimVis::Instance()->AddHandler(&late);
        if (c.when == When::BetweenFrames) kill();
        SimVis::Instance()->Update(&m_world, nullptr, 0.125f, 8.0f);
        if (c.when == When::BeforeRender) kill();
        SimVis::Instance()->Render(&m_world, nullptr);
        EXPECT_EQ(late.updated, c.when == When::BeforeRender ? before : survivors);
        EXPECT_EQ(early.rendered, survivors);
        EXPECT_EQ(late.rendered, survivors);
        // The next frame finds the same nodes in view.
        early.onUpdate = nullptr;
        Frame();
        EXPECT_EQ(late.updated, survivors);
        EXPECT_EQ(late.rendered, survivors);
        EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), survivors.size());
        SimVis::Instance()->RemoveHandler(&early);
        SimVis::Instance()->RemoveHandler(&late);
    }
}

// Every frame each dynamic node's box follows its entity, however the
// removals (each moving the last filed node into the gap) and new filings
// (at addresses the gone ones freed) have mixed filing and address order,
// and whether the nodes go before or after a frame put them in order:
// moved behind the camera, no node is drawn; moved back, every living one
// is, once.
TEST_F(SimVisSceneTest, EveryDynamicNodeFollowsItsEntityThroughRemovalsAndNewFilings)
{
    struct Case {
        const char* why;
        bool frameFirst;
        std::vector<size_t> gone; // places among the living, in filing order, taken one after another
        int filed;                // new entities filed once those went
        bool frameBetween;
        std::vector<size_t> goneLater; // then these
    };
    const Case cases[] = {
        {"none go", true, {}, 0, false, {}},
        {"the first, a middle and the last go, as many come", true, {0, 5, 9}, 3, false, {}},
        {"most go, then more come than went", true, {1, 1, 1, 1, 1, 1, 2}, 9, false, {}},
        {"gone before any frame, then the new ones go at once", false, {2, 0}, 4, false, {11, 10, 3}},
        {"the new ones go after a frame", true, {0, 4, 8}, 3, true, {11, 10, 9, 0}},
        {"many come and go over frames", true, {3, 3, 3, 3}, 10, true, {17, 2, 12, 13, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_entities.clear();
        for (int i = 0; i < 12; ++i) Add(static_cast<float>(i % 4) - 1.5f, 10.0f + static_cast<float>(i / 4), true);
        const auto take = [&](const std::vector<size_t>& places) {
            for (size_t place : places) {
                ASSERT_LT(place, m_entities.size());
                SimVis::Instance()->RemoveAnimator(*m_entities[place]);
                m_entities.erase(m_entities.begin() + static_cast<std::ptrdiff_t>(place));
            }
        };
        if (c.frameFirst) Frame();
        take(c.gone);
        for (int i = 0; i < c.filed; ++i) Add(static_cast<float>(i % 4) - 1.5f, 13.0f, true);
        if (c.frameBetween) Frame();
        take(c.goneLater);
        ASSERT_EQ(SimVis::Instance()->GetDynamicCount(), m_entities.size());
        for (float z : {-30.0f, 11.0f, -30.0f, 12.0f}) {
            SCOPED_TRACE(z);
            for (size_t i = 0; i < m_entities.size(); ++i) {
                m_entities[i]->SetPosition(static_cast<float>(i % 6) - 2.5f, 0.0f, z + static_cast<float>(i / 6));
                AnimatorOf(*m_entities[i]).Teleport(false);
            }
            Frame();
            const bool inView = z > 0.0f;
            EXPECT_EQ(SimVis::Instance()->GetRenderList().size(), inView ? m_entities.size() : 0u);
            for (const auto& entity : m_entities) EXPECT_EQ(Drawn(*entity), inView);
        }
    }
}

// Unselectable entities are hidden under the fog of war.
TEST_F(SimVisSceneTest, UnselectableEntitiesAreConsideredOnlyWithTheFogOfWarOff)
{
    Terrain terrain;
    m_world.SetTerrain(&terrain);
    Entity& ghostly = Add(0.0f, 10.0f, true);
    AnimatorOf(ghostly).ChangeVisualFlags(SimVisAnimator::Flag_Unselectable, 0);
    for (bool fogOff : {false, true}) {
        SCOPED_TRACE(fogOff ? "fog off" : "fog on");
        terrain.SetFogOfWarOff(fogOff);
        Frame();
        EXPECT_EQ(Drawn(ghostly), fogOff);
    }
    m_world.SetTerrain(nullptr);
}

// The frame's view volume is kept while the camera stands still and built
// anew when it moves; either way it is the camera's volume over the whole
// screen, and the scene is culled with it.
TEST_F(SimVisSceneTest, TheViewVolumeFollowsTheCameraFrameByFrame)
{
    Entity& unit = Add(0.0f, 10.0f, true);
    const auto expectCamerasVolume = [] {
        Frustum fresh;
        Frustum::FromScreenRect(fresh, SimVis::Instance()->GetCamera(), MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(std::memcmp(SimVis::Instance()->GetFrustum().planes, fresh.planes, sizeof fresh.planes), 0);
        // The lights are tested against the same volume.
        EXPECT_EQ(std::memcmp(GetLightCullFrustum().planes, fresh.planes, sizeof fresh.planes), 0);
    };
    struct Step {
        const char* why;
        float eyeZ;
        float lookZ; // +1 along +z, -1 turned about
        bool drawn;
    };
    const Step steps[] = {
        {"first frame", -10.0f, 1.0f, true},
        {"standing still", -10.0f, 1.0f, true},
        {"turned about: the unit is behind", -10.0f, -1.0f, false},
        {"turned about, still", -10.0f, -1.0f, false},
        {"facing again from beyond the unit", 40.0f, -1.0f, true},
        {"back where it began", -10.0f, 1.0f, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        Math::Matrix43f view;
        view.m[0][0] = s.lookZ; // x turns with z: still a rotation
        view.m[2][2] = s.lookZ;
        view.SetTranslation(Math::Vector3f(0.0f, -1.0f, -s.eyeZ * s.lookZ));
        m_eye->GetCamera().SetViewMatrix(view);
        Frame();
        EXPECT_EQ(SimVis::Instance()->GetCamera().eye.z, s.eyeZ);
        expectCamerasVolume();
        EXPECT_EQ(Drawn(unit), s.drawn);
    }
}

// The world's terrain may be replaced between frames, by another render
// terrain, by a ground of another kind, or by one of another kind built
// where the last one lay: the fog decision follows the terrain there is.
TEST_F(SimVisSceneTest, TheFogFollowsTheWorldsTerrainAsItIsReplaced)
{
    Entity& ghostly = Add(0.0f, 10.0f, true);
    AnimatorOf(ghostly).ChangeVisualFlags(SimVisAnimator::Flag_Unselectable, 0);
    Terrain foggy;
    Terrain clear;
    clear.SetFogOfWarOff(true);
    FlatTerrain ground;
    struct Step {
        const char* why;
        SimTerrain* terrain;
        bool drawn;
    };
    const Step steps[] = {
        {"fog on", &foggy, false},          {"another terrain, fog off", &clear, true},
        {"the first again", &foggy, false}, {"no render terrain: nothing hides", &ground, true},
        {"no terrain", nullptr, true},      {"the first once more", &foggy, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        m_world.SetTerrain(s.terrain);
        Frame();
        EXPECT_EQ(Drawn(ghostly), s.drawn);
    }

    // One address, first a plain ground, then a foggy render terrain.
    alignas(Terrain) alignas(
        FlatTerrain) unsigned char place[sizeof(Terrain) > sizeof(FlatTerrain) ? sizeof(Terrain) : sizeof(FlatTerrain)];
    FlatTerrain* first = new (place) FlatTerrain;
    m_world.SetTerrain(first);
    Frame();
    EXPECT_TRUE(Drawn(ghostly));
    m_world.SetTerrain(nullptr);
    first->~FlatTerrain();
    Terrain* second = new (place) Terrain;
    ASSERT_EQ(static_cast<SimTerrain*>(second), static_cast<SimTerrain*>(first));
    m_world.SetTerrain(second);
    Frame();
    EXPECT_FALSE(Drawn(ghostly));
    m_world.SetTerrain(nullptr);
    second->~Terrain();
}

TEST(SimVisInterpolationTest, TheRenderTransformFollowsTheTicks)
{
    const Math::Matrix43f older = Math::Matrix43f::MakeTranslation({0.0f, 0.0f, 0.0f});
    const Math::Matrix43f previous = Math::Matrix43f::MakeTranslation({1.0f, 0.0f, 0.0f});
    const Math::Matrix43f current = Math::Matrix43f::MakeTranslation({3.0f, 0.0f, 2.0f});
    struct Case {
        const char* why;
        float t;
        bool normalControl;
        Math::Vector3f position;
    };
    const Case cases[] = {
        {"spline at 0: midpoint of older and previous", 0.0f, true, {0.5f, 0.0f, 0.0f}},
        {"spline at 1: midpoint of previous and current", 1.0f, true, {2.0f, 0.0f, 1.0f}},
        {"spline halfway", 0.5f, true, {1.125f, 0.0f, 0.25f}},
        {"override: straight from previous", 0.0f, false, {1.0f, 0.0f, 0.0f}},
        {"override: straight halfway", 0.5f, false, {2.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Math::Vector3f p = SimVis::BlendTicks(older, previous, current, c.t, c.normalControl).GetTranslation();
        EXPECT_NEAR(p.x, c.position.x, 1e-5f);
        EXPECT_NEAR(p.y, c.position.y, 1e-5f);
        EXPECT_NEAR(p.z, c.position.z, 1e-5f);
    }
    // Orientations blend the same way: a quarter turn between the last two
    // ticks shows an eighth of a turn at t = 1.
    const float quarter = 1.5707964f;
    const Math::Matrix43f blended = SimVis::BlendTicks(Math::Matrix43f::Identity(), Math::Matrix43f::Identity(),
                                                       Math::Matrix43f::MakeRotationY(quarter), 1.0f, true);
    const Math::Matrix43f eighth = Math::Matrix43f::MakeRotationY(quarter * 0.5f);
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) EXPECT_NEAR(blended.m[r][col], eighth.m[r][col], 1e-5f) << r << col;
    }
}

TEST_F(SimVisSceneTest, TheEnvironmentSetsTheFogEvenWhenSwitchedOff)
{
    // Made before the terrain, which files its sun with the manager.
    LightManager::Create(4);
    Terrain terrain;
    const uint32_t sun = terrain.GetSunLight();
    ASSERT_NE(sun, LightManager::kInvalidId);
    terrain.SetFogStart(20.0f);
    terrain.SetFogEnd(80.0f);
    terrain.SetFogColour(0xFF336699u);
    m_world.SetTerrain(&terrain);
    EnviroHandler enviro;
    SimVis::Instance()->AddHandler(&enviro);
    struct Case {
        const char* why;
        bool enabled;
        float end;
        bool fogOn;
    };
    const Case cases[] = {
        {"enabled", true, 80.0f, true},
        {"disabled: the fog is switched off", false, 80.0f, false},
        {"an end before the start: no fog", true, 10.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        enviro.SetEnabled(c.enabled);
        terrain.SetFogEnd(c.end);
        vxEnableFog(!c.fogOn);
        LightManager::Instance()->SetLightEnabled(sun, !c.enabled);
        Frame();
        EXPECT_EQ(vxIsFogEnabled(), c.fogOn);
        // The light follows the handler whatever the fog does.
        EXPECT_EQ(LightManager::Instance()->IsLightEnabled(sun), c.enabled);
    }
    vx::FogDesc fog;
    vxGetFog(&fog);
    EXPECT_EQ(fog.mode, EnviroHandler::kLinearFog);
    EXPECT_EQ(fog.start, 20.0f);
    EXPECT_EQ(fog.colour, 0xFF336699u);
    SimVis::Instance()->RemoveHandler(&enviro);
    m_world.SetTerrain(nullptr);
}

TEST_F(SimVisSceneTest, AnAnimatorLeftInCinematicModeIsResetOnlyOnceNoEventRuns)
{
    Entity& unit = Add(0.0f, 10.0f, true);
    SimVisAnimator& animator = AnimatorOf(unit);
    Zarv& zarv = m_world.GetZarv();
    animator.SetCinematicCount(1);
    zarv.OnEventStarted();
    Frame();
    EXPECT_TRUE(SimVis::Instance()->IsEventRunning());
    EXPECT_EQ(animator.GetCinematicCount(), 1);
    zarv.OnEventEnded();
    zarv.OnEventEnded(); // an unmatched end is ignored
    EXPECT_FALSE(zarv.IsAnyEventRunning());
    int fatalErrors = 0;
    zarv.SetFatalErrorHandler([&fatalErrors] { ++fatalErrors; });
    db::CaptureSink capture;
    Frame();
    EXPECT_FALSE(SimVis::Instance()->IsEventRunning());
    EXPECT_EQ(animator.GetCinematicCount(), 0);
    // The mission scripts' error log, then their fatal error, with the text.
    const char* text = "Fatal Error -- NIS mode not removed from 'scout'";
    EXPECT_EQ(zarv.GetErrorLog(), std::vector<std::string>{text});
    EXPECT_EQ(zarv.GetLastFatalError(), text);
    EXPECT_EQ(fatalErrors, 1);
    EXPECT_EQ(capture.Count(std::string("ZARV -- ") + text), 1u);
    Frame();
    EXPECT_EQ(fatalErrors, 1) << "reported once";
}

// Notes what the simulation visuals tell the rules.
class NotingHook final : public RulesVisualHook {
public:
    void PrecacheVisuals() override { log.push_back("precache"); }
    void OnEntityDrawn(const Entity& entity, const float* at, bool selected, bool underCursor) override
    {
        log.push_back("drawn " + std::to_string(entity.GetID()) + " at " + std::to_string(int(at[0])) + "," +
                      std::to_string(int(at[2])) + (selected ? " selected" : "") + (underCursor ? " hovered" : ""));
    }
    void OnFrameRendered(float step) override { log.push_back("rendered " + std::to_string(step)); }
    std::vector<std::string> log;
};

TEST_F(SimVisSceneTest, TheRulesHookHearsOfDrawnEntitiesOnlyInDeveloperModeAndOfEveryRender)
{
    NotingHook hook;
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer mode" : "player mode");
        m_entities.clear();
        SimVis::Destroy();
        ASSERT_TRUE(SimVis::Create(developer));
        SimVis& vis = *SimVis::Instance();
        vis.SetWorldBounds(-50.0f, -50.0f, 50.0f, 50.0f, 10, 10);
        // Without a source there is no hook, and precaching does nothing.
        vis.PrecacheRulesVisuals();
        EXPECT_EQ(vis.GetRulesVisualHook(), nullptr);
        vis.SetRulesVisualHookSource([&hook]() -> RulesVisualHook* { return &hook; });
        Entity& shown = Add(2.0f, 10.0f, true);
        Add(0.0f, -30.0f, true); // behind the camera: not drawn
        AnimatorOf(shown).ChangeVisualFlags(SimVisAnimator::Flag_Selected, 0u);
        hook.log.clear();
        vis.PrecacheRulesVisuals();
        for (int tick = 0; tick < 2; ++tick) m_world.Simulate();
        Frame();
        std::vector<std::string> expected = {"precache"};
        if (developer) expected.push_back("drawn 100 at 2,10 selected");
        expected.push_back("rendered " + std::to_string(vis.GetAnimationStep()));
        EXPECT_EQ(hook.log, expected);
        vis.SetRulesVisualHookSource(nullptr);
    }
}

} // namespace simvis_scene_test
