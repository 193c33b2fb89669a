// The frame update of the simulation visuals: the picture's clock and the
// render handlers.
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Simulation/CameraManager.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Notes what each update saw, in a log shared by several handlers.
class LoggingHandler final : public SimVisHandler {
public:
    // The log is kept by reference and has to outlive the handler. Handlers given the same log
    // show in it the order in which they ran.
    LoggingHandler(const char* name, float order, std::vector<std::string>& log)
        : SimVisHandler(name, order), m_log(log)
    {}
    void Update(const SimVisFrameContext& context) override
    {
        m_log.push_back(GetName());
        // The context is copied, because it is only passed in for the call. Its world, player,
        // camera and frustum are pointers, so the copy still refers to the same objects.
        last = context;
        fractionSeen = SimVis::Instance()->GetTickFraction();
    }
    void Render(const SimVisFrameContext& context) override
    {
        m_log.push_back(std::string("render ") + GetName());
        lastRender = context;
    }

    SimVisFrameContext last;
    SimVisFrameContext lastRender;
    // Starts at a value outside the range of a fraction, so a handler that was never updated can
    // be told from one that saw 0.
    float fractionSeen = -1.0f;

private:
    std::vector<std::string>& m_log;
};

class SimVisFrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SimVis::Create(false)); }
    // Runs before the fixture's world is destroyed, so the visuals go first. One test destroys
    // them itself, so this call may also come when there are none.
    void TearDown() override { SimVis::Destroy(); }

    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) m_world.Simulate();
    }

    World m_world;
};

TEST_F(SimVisFrameTest, ClockTrailsTheLatestTickByAtMostOneTick)
{
    // One world tick is 0.125 simulated seconds; at a rate of 8 ticks per
    // real second a real second advances the clock by a second.
    struct Step {
        // The rows form one sequence: each starts from the clock and the tick that the row before
        // left behind, so their order cannot be changed.
        const char* why;
        int newTicks;
        float realStep;
        float rate;
        float clock;
        float fraction;
        float animationStep;
    };
    // A step or rate that is not finite must not reach the clock, since a clock that is no number
    // would stay so in later frames.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Step steps[] = {
        {"would pass the latest tick (0): stops there", 0, 0.1f, 8.0f, 0.0f, 1.0f, 0.0f},
        {"two ticks behind: jumps to one tick behind", 2, 0.05f, 8.0f, 0.125f, 0.0f, 0.125f},
        {"between the two last ticks", 0, 0.05f, 8.0f, 0.175f, 0.4f, 0.05f},
        {"real step 0: clock stays, fraction follows", 0, 0.0f, 8.0f, 0.175f, 0.4f, 0.0f},
        {"double rate", 1, 0.05f, 16.0f, 0.275f, 0.2f, 0.1f},
        {"rate that is no number counts as 0", 0, 0.05f, nan, 0.275f, 0.2f, 0.0f},
        {"negative step counts as 0", 0, -1.0f, 8.0f, 0.275f, 0.2f, 0.0f},
        {"step that is no number counts as 0", 0, nan, 8.0f, 0.275f, 0.2f, 0.0f},
        {"infinite step counts as 0", 0, std::numeric_limits<float>::infinity(), 8.0f, 0.275f, 0.2f, 0.0f},
        {"infinite rate counts as 0", 0, 0.05f, std::numeric_limits<float>::infinity(), 0.275f, 0.2f, 0.0f},
    };
    SimVis& vis = *SimVis::Instance();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        Ticks(s.newTicks);
        // The clock gains realStep * rate * 0.125 and is then held between the last tick but one
        // and the latest. In the second row the latest tick is 0.25, so 0.05 is raised to 0.125.
        // With the double rate, 0.05 * 16 * 0.125 = 0.1 leads from 0.175 to 0.275, and the
        // fraction is (0.275 - 0.25) / 0.125 = 0.2.
        vis.Update(&m_world, nullptr, s.realStep, s.rate);
        EXPECT_NEAR(vis.GetAnimationClock(), s.clock, 1e-5f);
        EXPECT_NEAR(vis.GetTickFraction(), s.fraction, 1e-4f);
        EXPECT_NEAR(vis.GetAnimationStep(), s.animationStep, 1e-5f);
        // The real step is cleaned as well, not only the clock, because it is handed on to the
        // handlers.
        EXPECT_TRUE(std::isfinite(vis.GetRealStep()) && vis.GetRealStep() >= 0.0f);
    }
}

TEST_F(SimVisFrameTest, WithoutWorldTheClockStandsStillAndHandlersStillUpdate)
{
    std::vector<std::string> log;
    LoggingHandler handler("H", 1.0f, log);
    SimVis& vis = *SimVis::Instance();
    vis.AddHandler(&handler);
    // Four ticks bring the latest to 0.5, so even a real step of 0 lifts the clock to 0.375, one
    // tick behind. With a clock above 0, standing still differs from being reset.
    Ticks(4);
    vis.Update(&m_world, nullptr, 0.0f, 8.0f);
    const float clock = vis.GetAnimationClock();
    vis.Update(nullptr, nullptr, 0.5f, 8.0f);
    EXPECT_EQ(vis.GetAnimationClock(), clock);
    EXPECT_EQ(vis.GetAnimationStep(), 0.0f);
    EXPECT_EQ(vis.GetRealStep(), 0.5f);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(handler.last.world, nullptr);
    EXPECT_EQ(handler.last.realStep, 0.5f);
    // The visuals keep only a pointer, so the handler is taken out before it goes out of scope.
    vis.RemoveHandler(&handler);
}

// An absolute camera input that notes the time steps it is given.
class StepNotingCamera final : public ra::CameraManager::CameraInput {
public:
    explicit StepNotingCamera(std::vector<float>& steps) : CameraInput("StepNoting", 0, true), m_steps(steps) {}
    void Update(float dt) override { m_steps.push_back(dt); }

private:
    // Belongs to the test, which destroys the camera manager, and this input with it, before the
    // list goes.
    std::vector<float>& m_steps;
};

TEST_F(SimVisFrameTest, TheCameraMovesByTheRealStepUpToAnEighthOfASecond)
{
    ra::CameraManager::Create();
    std::vector<float> steps;
    ra::CameraManager::Instance()->AddInput(std::make_unique<StepNotingCamera>(steps), 100);
    SimVis& vis = *SimVis::Instance();
    vis.Update(&m_world, nullptr, 0.05f, 8.0f);
    // The step of 0.5 is cut to 0.125 for the camera. The update after it has no world and must
    // still move the camera, by its step of 0.
    vis.Update(&m_world, nullptr, 0.5f, 8.0f);
    vis.Update(nullptr, nullptr, 0.0f, 8.0f);
    EXPECT_EQ(steps, (std::vector<float>{0.05f, 0.125f, 0.0f}));
    ra::CameraManager::Destroy();
}

TEST_F(SimVisFrameTest, HandlersRunByOrderValueAndSeeThePreviousFraction)
{
    std::vector<std::string> log;
    LoggingHandler late("Late", 2.0f, log);
    LoggingHandler firstOfEqual("FirstOfEqual", 1.0f, log);
    LoggingHandler secondOfEqual("SecondOfEqual", 1.0f, log);
    LoggingHandler early("Early", -10.0f, log);
    SimVis& vis = *SimVis::Instance();
    // Added out of order on purpose. Sorting must give -10, 1, 1, 2, and the two equal values must
    // stay in the order in which they were added.
    for (SimVisHandler* h : std::initializer_list<SimVisHandler*>{&late, &firstOfEqual, &secondOfEqual, &early}) {
        vis.AddHandler(h);
    }
    std::vector<std::string> names;
    vis.GetHandlerNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Early", "FirstOfEqual", "SecondOfEqual", "Late"}));

    Player player(1);
    Ticks(1);
    vis.Update(&m_world, &player, 0.0625f, 8.0f); // clock 0.0625 of tick 1: fraction 0.5
    EXPECT_EQ(log, names);
    EXPECT_EQ(late.last.world, &m_world);
    EXPECT_EQ(late.last.player, &player);
    EXPECT_FLOAT_EQ(late.last.animationStep, 0.0625f);
    EXPECT_EQ(late.fractionSeen, 0.0f); // this frame's fraction is kept only after the handlers ran
    EXPECT_FLOAT_EQ(vis.GetTickFraction(), 0.5f);

    // The world view's pass: the same order, the same camera and view
    // volume; the view volume is the camera's over the whole screen.
    log.clear();
    // Comes after Update and has no time step of its own: the camera, the view volume and the
    // animation step are those of the last update.
    vis.Render(&m_world, &player);
    EXPECT_EQ(log,
              (std::vector<std::string>{"render Early", "render FirstOfEqual", "render SecondOfEqual", "render Late"}));
    ASSERT_NE(late.last.camera, nullptr);
    ASSERT_NE(late.last.frustum, nullptr);
    EXPECT_EQ(late.lastRender.camera, late.last.camera);
    EXPECT_EQ(late.lastRender.frustum, late.last.frustum);
    EXPECT_EQ(late.lastRender.world, &m_world);
    EXPECT_FLOAT_EQ(late.lastRender.animationStep, 0.0625f);
    Frustum expected;
    Frustum::FromScreenRect(expected, vis.GetCamera(), MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f));
    // Compared exactly, without a tolerance, as both view volumes are computed in the same way
    // from the same camera.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(late.last.frustum->planes[i].normal.x, expected.planes[i].normal.x) << i;
        EXPECT_EQ(late.last.frustum->planes[i].d, expected.planes[i].d) << i;
    }

    vis.RemoveHandler(&firstOfEqual);
    vis.RemoveHandler(&firstOfEqual); // absent: nothing
    vis.GetHandlerNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Early", "SecondOfEqual", "Late"}));
    for (SimVisHandler* h : std::initializer_list<SimVisHandler*>{&late, &secondOfEqual, &early}) {
        vis.RemoveHandler(h);
    }
}

// Notes its updates in the shared log and runs its action (once) inside
// one.
class ActingHandler final : public SimVisHandler {
public:
    ActingHandler(const char* name, float order, std::vector<std::string>& log) : SimVisHandler(name, order), m_log(log)
    {}
    void Update(const SimVisFrameContext& context) override
    {
        (void)context;
        m_log.push_back(GetName());
        // An empty function must not be called, as that would throw.
        if (!action) return;
        const std::function<void()> once = std::move(action);
        // Cleared before the call, because the action may itself start an update that reaches this
        // handler again; with the action still set, that would go on without end. A moved-from
        // function is not guaranteed to be empty, so the explicit null is needed.
        action = nullptr;
        once();
    }

    std::function<void()> action;

private:
    std::vector<std::string>& m_log;
};

TEST_F(SimVisFrameTest, AnUpdateWalksTheHandlersAsTheyStoodWhenItBegan)
{
    // The list an update walks is kept from frame to frame: every change
    // must reach the next walk, none the walk under way.
    std::vector<std::string> log;
    ActingHandler changer("Changer", 0.0f, log);
    LoggingHandler a("A", 1.0f, log);
    LoggingHandler b("B", 2.0f, log);
    LoggingHandler c("C", 3.0f, log);
    SimVis& vis = *SimVis::Instance();
    vis.AddHandler(&changer);
    vis.AddHandler(&a);
    struct Frame {
        const char* why;
        std::function<void()> before;
        std::function<void()> during;
        std::vector<std::string> walked;
    };
    const Frame frames[] = {
        {"the list as added", {}, {}, {"Changer", "A"}},
        {"added between frames", [&] { vis.AddHandler(&b); }, {}, {"Changer", "A", "B"}},
        {"removed between frames", [&] { vis.RemoveHandler(&a); }, {}, {"Changer", "B"}},
        {"changed during the walk: this walk keeps its list",
         {},
         [&] {
             // The handler removed here still gets its update in this walk, and the one added does
             // not. A removed handler must therefore stay alive until the walk has finished.
             vis.RemoveHandler(&b);
             vis.AddHandler(&c);
         },
         {"Changer", "B"}},
        {"the next walk has the change", {}, {}, {"Changer", "C"}},
        {"an update from inside a handler walks the list as it stands, the outer walk goes on",
         {},
         [&] {
             // The outer walk started with Changer and C. The inner one already has A and logs
             // Changer, A, C; then the outer walk goes on with its own list and logs the second C.
             vis.AddHandler(&a);
             vis.Update(nullptr, nullptr, 0.0f, 8.0f);
         },
         {"Changer", "Changer", "A", "C", "C"}},
        {"after it the next walk has the change", {}, {}, {"Changer", "A", "C"}},
        {"removed to none",
         [&] {
             // The type of the list is spelled out because the handlers are of two classes, from
             // which no common pointer type can be deduced.
             for (SimVisHandler* h : std::initializer_list<SimVisHandler*>{&changer, &a, &c}) vis.RemoveHandler(h);
         },
         {},
         {}},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.why);
        if (frame.before) frame.before();
        // Set for each frame, even when empty, so that no action is left over from the frame
        // before.
        changer.action = frame.during;
        // Cleared after the changes and right before the update, so that the log holds this walk
        // alone.
        log.clear();
        vis.Update(&m_world, nullptr, 0.0625f, 8.0f);
        EXPECT_EQ(log, frame.walked);
    }
}

TEST_F(SimVisFrameTest, AHandlerAddedAfterFramesWithoutHandlersIsWalked)
{
    // Frames without handlers skip the walk: whatever emptied the list, the
    // next handler added must be walked again.
    std::vector<std::string> log;
    LoggingHandler a("A", 1.0f, log);
    LoggingHandler b("B", 2.0f, log);
    SimVis& vis = *SimVis::Instance();
    struct Frame {
        const char* why;
        std::function<void()> before;
        std::vector<std::string> walked;
    };
    const Frame frames[] = {
        {"none yet", {}, {}},
        {"the first added", [&] { vis.AddHandler(&a); }, {"A"}},
        {"removed after a walk", [&] { vis.RemoveHandler(&a); }, {}},
        {"a frame with none", {}, {}},
        {"added again", [&] { vis.AddHandler(&a); }, {"A"}},
        {"every handler out", [&] { vis.RemoveHandler(&a); }, {}},
        {"added and taken out again before a walk",
         [&] {
             // The list changes twice here and ends as empty as it began, with no walk in between
             // to notice. The add in the last row must still be seen.
             vis.AddHandler(&b);
             vis.RemoveHandler(&b);
         },
         {}},
        {"another frame with none", {}, {}},
        {"added after that", [&] { vis.AddHandler(&b); }, {"B"}},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.why);
        if (frame.before) frame.before();
        log.clear();
        vis.Update(&m_world, nullptr, 0.0625f, 8.0f);
        EXPECT_EQ(log, frame.walked);
    }
}

TEST_F(SimVisFrameTest, HandlersAreFoundByNameIgnoringCase)
{
    AnimatorHandler animators;
    std::vector<std::string> log;
    LoggingHandler other("TerrainHandler", 0.0f, log);
    SimVis& vis = *SimVis::Instance();
    EXPECT_EQ(vis.FindHandler("AnimatorHandler"), nullptr);
    vis.AddHandler(&animators);
    vis.AddHandler(&other);
    EXPECT_EQ(vis.FindHandler("AnimatorHandler"), &animators);
    EXPECT_EQ(vis.FindHandler("animatorhandler"), &animators);
    EXPECT_EQ(vis.FindHandler("TERRAINHANDLER"), &other);
    EXPECT_EQ(vis.FindHandler("GhostHandler"), nullptr);
    // A null name finds nothing, even while handlers are present.
    EXPECT_EQ(vis.FindHandler(nullptr), nullptr);
    // Deleting the visuals leaves the handlers to their owner.
    SimVis::Destroy();
    // Reading the name after the visuals are gone shows that the handler itself was not deleted
    // with them.
    EXPECT_STREQ(animators.GetName(), "AnimatorHandler");
}

TEST(AnimatorHandlerTest, OcclusionIsActiveOnlyWithOptionAndShown)
{
    AnimatorHandler handler;
    EXPECT_FLOAT_EQ(handler.GetOrder(), 1.1f);
    struct Case {
        bool option;
        bool shown;
        bool active;
    };
    for (const Case c :
         {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << ", shown " << c.shown);
        // The option is set through the handler but read back through the class as well: both
        // reach the same switch, so it is not kept per handler. Occlusion is active only when the
        // option and the shown switch are both on, which the four cases cover completely.
        handler.SetUnitOcclusion(c.option);
        AnimatorHandler::SetOcclusionShown(c.shown);
        EXPECT_EQ(AnimatorHandler::GetOcclusionOption(), c.option);
        EXPECT_EQ(handler.GetUnitOcclusion(), c.option);
        EXPECT_EQ(AnimatorHandler::IsOcclusionActive(), c.active);
    }
    // Program-wide switches: back to their starting state.
    AnimatorHandler::SetOcclusionOption(true);
    AnimatorHandler::SetOcclusionShown(true);
}

} // namespace
