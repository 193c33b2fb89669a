// The world view widget: the mouse lock while its state machine holds the
// mouse, the cameras' viewports following its rectangle, the view clipping
// where the game camera does, the cinematic view, and the game screen's
// picks and input modes reaching its state machine.
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraManager.h"
#include "Simulation/CameraNIS.h"
#include "Simulation/SelectionCL.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/WorldViewControls.h"
#include "Src/GameObj/GUI/WorldViewSM.h"
#include "simvis/AnimatorCameraPath.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/ObjectHandlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace Key = Plat::InputKey;
namespace Kind = Plat::InputEventKind;

// Does nothing on every call, so the mouse camera states can run without a camera being set up.
// The tests that use it look only at the state, the lock and the input results.
class QuietCamera final : public WorldViewCamera {
public:
    void SetPanKey(int32_t, bool) override {}
    void ClearPanKeys() override {}
    void AddOrbit(float) override {}
    void AddDeclination(float) override {}
    void Zoom(float) override {}
    void MousePan(float, float) override {}
    void WheelZoom(float) override {}
    void DefaultView() override {}
};

// Every query answers false: no pick, no box hit, no hover, no captured cursor. State changes in
// the tests therefore come from the input fed in and not from something the selection found.
class QuietSelection final : public WorldViewSelection {
public:
    void ResetClickCycle() override {}
    bool PickUnderCursor(bool) override { return false; }
    bool PickWithCompanions() override { return false; }
    void CommitPicks() override {}
    void ApplyPendingPicks(bool, bool) override {}
    void BeginBox(const Math::Vector2f&) override {}
    void UpdateBox() override {}
    bool BoxSelect() override { return false; }
    void EndBox() override {}
    void CaptureCursor() override {}
    void ReleaseCursor() override {}
    bool IsCursorCaptured() const override { return false; }
    void UpdateCapturedCursor() override {}
    void ClearPicked() override {}
    void ClearPendingPicks() override {}
    void ClearPicks() override {}
    void SelectHotkeyGroup(uint32_t) override {}
    void AssignHotkeyGroup(uint32_t) override {}
    void AddHotkeyGroupToSelection(uint32_t) override {}
    void PruneSelection() override {}
    bool UpdateHover() override { return false; }
};

// Builds a game screen on demand and feeds input to its world view. Tests that need real cameras
// or controllers make them in their own body and must drop the screen before those go.
class WorldViewWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Screen manager, window size and input are shared by the whole process, so TearDown has
        // to undo what is set up here before another test runs.
        Plat::Window::SetWindowSize(0, 0, 1280, 720);
        Plat::Input::Setup(false, 0);
    }
    void TearDown() override
    {
        // The screen goes first, while the UI screen it was built on is still loaded and input is
        // still up.
        m_screen.reset();
        UI::ScreenManager::i().UnloadAllScreens();
        Plat::Input::Shutdown();
        Plat::Window::SetWindowSize(0, 0, 1024, 768);
    }

    // Loads the UI screen by name, hands it to a new GameScreen and activates it. Pass false when
    // the test attaches real controllers itself or needs none.
    GameScreen& Make(bool withControls = true, GameScreen::Hooks hooks = {})
    {
        UI::ScreenManager& screens = UI::ScreenManager::i();
        m_screen = std::make_unique<GameScreen>(screens.LoadScreen(GameScreen::kScreenName), std::move(hooks));
        screens.ActivateScreen(GameScreen::kScreenName, 0);
        // Activation is queued until the flush, so without it the test would run against a screen
        // that is not active yet.
        screens.Flush();
        if (withControls) m_screen->GetWorldView().AttachControls(m_camera, m_selection, nullptr, nullptr);
        return *m_screen;
    }
    // Dereferences the machine unchecked, so it may be called only after Make() and once controls
    // are attached.
    WorldViewSM& Machine() { return *m_screen->GetWorldView().GetStateMachine(); }
    // Through the platform's queue, so the key state is what it would be.
    bool Feed(int32_t kind, int32_t key)
    {
        // One call pushes one event and pops one, which keeps the queue empty between calls. The
        // position is the same point, 0.5 by 0.5, for each event, so no test here depends on where
        // the mouse is. The result tells whether the view took the event.
        Plat::InputEvent event;
        event.kind = kind;
        event.key = key;
        event.x = 0.5f;
        event.y = 0.5f;
        Plat::Input::PushEvent(event);
        Plat::Input::Poll();
        Plat::InputEvent polled;
        // The view is given the event that came out of the queue, not the local one, after the
        // poll has dealt with it.
        EXPECT_TRUE(Plat::Input::PopEvent(polled));
        return m_screen->GetWorldView().HandleInput(polled);
    }

    // The controls are attached by reference. Members are destroyed in reverse order, so declaring
    // them before the screen keeps them alive for as long as the screen can call them.
    QuietCamera m_camera;
    QuietSelection m_selection;
    std::unique_ptr<GameScreen> m_screen;
};

// Walks the machine through each kind of input and compares the lock after every single step, then
// ends a running drag in the ways that need no button release.
TEST_F(WorldViewWidgetTest, TheMouseLockIsHeldWhileABandBoxOrAMouseCameraRuns)
{
    struct Step {
        int32_t kind;
        int32_t key;
        bool locked; // afterwards
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the first case Alt takes the lock and gives it back, the plain left press takes none, and
    // only the drag start that follows does. A click without a drag therefore never locks the
    // mouse. The key case shows that panning by keyboard leaves the lock alone too.
    const Case cases[] = {
        {"band box",
         {{Kind::Press, Key::Alt, true},
          {Kind::Release, Key::Alt, false},
          {Kind::Press, Key::MouseLeft, false},
          {Kind::DragStart, Key::MouseLeft, true},
          {Kind::Release, Key::MouseLeft, false}}},
        {"mouse camera", {{Kind::Press, Key::Alt, true}, {Kind::Release, Key::Alt, false}}},
        {"pan drag", {{Kind::Press, Key::MouseMiddle, true}, {Kind::Release, Key::MouseMiddle, false}}},
        {"keys alone", {{Kind::Press, Key::Left, false}, {Kind::Release, Key::Left, false}}},
    };
    GameScreen& screen = Make();
    UI::CustomWidget& widget = screen.GetWorldView().GetWidget();
    // Feed() sends only buttons and keys, so the machine is told directly that the mouse is over
    // the view.
    Machine().MouseEntered();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            Feed(c.steps[i].kind, c.steps[i].key);
            EXPECT_EQ(widget.HasMouseLock(), c.steps[i].locked) << "step " << i;
            // Besides the expected value, the widget's lock has to match what the machine asks for
            // after each step, so the two cannot drift apart.
            EXPECT_EQ(widget.HasMouseLock(), Machine().WantsMouse()) << "step " << i;
        }
        // Each case must end idle, since the next one goes on with the same machine.
        EXPECT_EQ(Machine().GetState(), WorldViewSM::kIdle);
    }

    // Cancelling a running drag (losing focus) lets the lock go too.
    Feed(Kind::Press, Key::MouseMiddle);
    // Asserted, because the check after the focus loss would prove nothing if the drag had never
    // taken the lock.
    ASSERT_TRUE(widget.HasMouseLock());
    screen.GetScreen()->NotifyTopMost(false);
    EXPECT_FALSE(widget.HasMouseLock());
    EXPECT_EQ(Machine().GetState(), WorldViewSM::kIdle);

    // Hiding the widget, or showing it again, cancels a band box.
    for (const bool visible : {false, true}) {
        // The first round leaves the widget hidden. Feed() calls the view directly, so in the
        // second round a band box still starts on the hidden widget, and showing it is then a real
        // change.
        SCOPED_TRACE(visible);
        Feed(Kind::Press, Key::Alt);
        Feed(Kind::Release, Key::Alt);
        Feed(Kind::Press, Key::MouseLeft);
        Feed(Kind::DragStart, Key::MouseLeft);
        ASSERT_EQ(Machine().GetState(), WorldViewSM::kSelectionDrag);
        widget.SetVisible(visible);
        EXPECT_EQ(Machine().GetState(), WorldViewSM::kIdle);
        EXPECT_FALSE(widget.HasMouseLock());
        // The drag was cancelled with the button still down. The release brings the key state back
        // up before the next round presses it again.
        Feed(Kind::Release, Key::MouseLeft);
    }
}

// Attaches real controllers and cameras, moves the widget in three ways (set directly, glided by
// the cinematic layout, bound anew) and compares every viewport with the rectangle after each.
TEST_F(WorldViewWidgetTest, EveryCameraViewportFollowsTheWidgetIntoTheLetterbox)
{
    ra::CameraManager::Create();
    CameraEffects::Create();
    auto pan = std::make_unique<CameraGamePan>("DATA:no_such_camera.lua");
    // The reference is taken before the move, as the pointer is empty afterwards. The camera
    // manager owns the camera from then on, so the reference holds until that manager is
    // destroyed.
    CameraGamePan& gamePan = *pan;
    ra::CameraManager::Instance()->AddInput(std::move(pan), CameraGamePan::kPriority);
    CameraNISManager::Create(gamePan);
    GameScreen& screen = Make(false);
    // The test creates no path manager itself, and the lambda below dereferences the path without
    // a check.
    ASSERT_NE(AnimatorCameraPathManager::Instance()->GetPath(), nullptr);
    CameraCL cameraCL;
    cameraCL.Init(&gamePan, nullptr);
    SelectionCL selection(nullptr, &cameraCL, nullptr);
    screen.GetWorldView().AttachControllers(&cameraCL, &selection, nullptr, nullptr);
    ASSERT_NE(screen.GetWorldView().GetStateMachine(), nullptr);

    // The path's camera second: binding leaves it out.
    auto viewports = [&] {
        // Holds copies of the rectangles, so it has to be called again after each change. The last
        // entry is no camera: the selection's box must be clipped to the same rectangle.
        return std::vector<MathPrim::Rect2f>{
            CameraNISManager::Instance()->GetCameraNIS()->GetCamera().viewport,
            AnimatorCameraPathManager::Instance()->GetPath()->GetCamera().viewport,
            CameraEffects::Instance()->GetBlend()->GetCamera().viewport,
            gamePan.GetCamera().viewport,
            selection.GetBoxClipRect(),
        };
    };
    // A UI rectangle is written left, right, top, bottom, and a viewport x0, x1, y0, y1, so the
    // fields are compared by name. Index 1 is the path's camera, which is skipped on request.
    auto expectAll = [&](const UI::Rect2f& rect, bool withPath) {
        const std::vector<MathPrim::Rect2f> got = viewports();
        for (size_t i = 0; i < got.size(); ++i) {
            if (i == 1 && !withPath) continue;
            SCOPED_TRACE(i);
            EXPECT_NEAR(got[i].x0, rect.left, 1e-5f);
            EXPECT_NEAR(got[i].x1, rect.right, 1e-5f);
            EXPECT_NEAR(got[i].y0, rect.top, 1e-5f);
            EXPECT_NEAR(got[i].y1, rect.bottom, 1e-5f);
        }
    };

    screen.SetWorldViewRect({0.1f, 0.9f, 0.0f, 0.8f});
    expectAll({0.1f, 0.9f, 0.0f, 0.8f}, true);
    // The aspect comes from the camera's window aspect and the rectangle.
    const CameraDesc& blend = CameraEffects::Instance()->GetBlend()->GetCamera();
    // The factor is height over width. Here the rectangle is 0.9 - 0.1 = 0.8 wide and 0.8 high, so
    // the factor is 1 and the camera keeps the window's aspect.
    EXPECT_NEAR(blend.aspect, blend.windowAspect * 0.8f / 0.8f, 1e-5f);

    // The cinematic layout glides the widget into the letterbox; the
    // cameras follow every step of it and end in the band.
    screen.SetLetterboxDuration(1.0f);
    screen.SetMode(UIInterface::kModeCinematic);
    // Half of the one second glide. The expected rectangle is read from the widget, because what
    // matters midway is that the cameras are where the widget is, whatever the curve of the glide.
    screen.Update(0.5f);
    expectAll(screen.GetWorldView().GetWidget().GetRect(), true);
    screen.Update(0.5f);
    ASSERT_FALSE(screen.IsTransitioning());
    // Now the glide has ended, and the cameras are held against the letterbox itself rather than
    // against the widget.
    expectAll(screen.GetLetterboxRect(), true);
    const UI::Rect2f band = screen.GetLetterboxRect();
    const CameraDesc& cinematic = CameraNISManager::Instance()->GetCameraNIS()->GetCamera();
    EXPECT_NEAR(cinematic.aspect, cinematic.windowAspect * (band.bottom - band.top) / (band.right - band.left), 1e-5f);

    // Rebinding reaches the cameras too, the path's aside.
    AnimatorCameraPathManager::Instance()->GetPath()->GetCamera().SetViewport({0.0f, 1.0f, 0.0f, 1.0f});
    // Writes the widget's rectangle directly, past SetWorldViewRect(), so the cameras can only
    // learn of it through the BindWorldView() call.
    UI::ScreenManager::i().FindWidget(GameScreen::kScreenName, GameScreen::kDefaultWorldViewName)->rect = {0.2f, 0.6f,
                                                                                                           0.1f, 0.5f};
    screen.BindWorldView(GameScreen::kDefaultWorldViewName);
    expectAll({0.2f, 0.6f, 0.1f, 0.5f}, false);
    EXPECT_EQ(viewports()[1].x0, 0.0f);

    // The view was given controllers that are local to this test and would be gone by the time
    // TearDown() runs, so the screen is dropped here. The managers follow in the reverse order of
    // their creation, and the reset in TearDown() then has nothing left to do.
    m_screen.reset();
    CameraNISManager::Destroy();
    CameraEffects::Destroy();
    ra::CameraManager::Destroy();
}

TEST_F(WorldViewWidgetTest, TheViewClipsWhereTheGameCameraDoesOnceControllersAreAttached)
{
    ra::CameraManager::Create();
    auto pan = std::make_unique<CameraGamePan>("DATA:no_such_camera.lua");
    CameraGamePan& gamePan = *pan;
    ra::CameraManager::Instance()->AddInput(std::move(pan), CameraGamePan::kPriority);
    // Set before the controllers are attached, since the view is expected to have them right
    // after. Both numbers are exact as floats, which allows the comparison without a tolerance.
    gamePan.GetCamera().near = 2.5f;
    gamePan.GetCamera().far = 640.0f;
    GameScreen& screen = Make(false);
    CameraCL cameraCL;
    cameraCL.Init(&gamePan, nullptr);
    SelectionCL selection(nullptr, &cameraCL, nullptr);
    screen.GetWorldView().AttachControllers(&cameraCL, &selection, nullptr, nullptr);
    float nearDistance = 0.0f, farDistance = 0.0f;
    screen.GetWorldView().GetView().GetNearFar(&nearDistance, &farDistance);
    EXPECT_EQ(nearDistance, 2.5f);
    EXPECT_EQ(farDistance, 640.0f);
    // Dropped before the camera manager and the local controllers, which the view was attached to.
    m_screen.reset();
    ra::CameraManager::Destroy();
}

// Two separate things are switched: the decorator handler of this view, and a static flag of
// AnimatorHandler that outlives the view.
TEST_F(WorldViewWidgetTest, ACinematicViewHidesTheDecoratorsAndSilhouettesUntilItEnds)
{
    GameScreen& screen = Make(false);
    SimVisWidget& view = screen.GetWorldView();
    DecoratorHandler* decorators = nullptr;
    // The view lists its handlers by their base type, so the decorator's is found by a cast.
    for (SimVisHandler* handler : view.GetHandlers()) {
        if (auto* found = dynamic_cast<DecoratorHandler*>(handler)) decorators = found;
    }
    ASSERT_NE(decorators, nullptr);
    // The flag is shared by the whole process, so the test first makes sure that it starts out on.
    ASSERT_TRUE(AnimatorHandler::IsOcclusionShown());
    // Starts are not counted: after two starts a single end brings everything back, and a second
    // end does no harm. The last step leaves the cinematic running on purpose, for the check after
    // the screen is gone.
    const struct {
        bool cinematic;
        bool decoratorsOn;
        bool silhouettes;
    } steps[] = {
        {true, false, false}, {true, false, false}, // a second start changes nothing
        {false, true, true},  {false, true, true},  {true, false, false},
    };
    for (const auto& step : steps) {
        view.SetCinematicView(step.cinematic);
        EXPECT_EQ(view.IsCinematicView(), step.cinematic);
        EXPECT_EQ(decorators->IsEnabled(), step.decoratorsOn);
        EXPECT_EQ(AnimatorHandler::IsOcclusionShown(), step.silhouettes);
    }
    // A view that goes during a cinematic leaves the silhouettes on for the
    // next game.
    m_screen.reset();
    EXPECT_TRUE(AnimatorHandler::IsOcclusionShown());
}

// The callbacks are plain function pointers with a user pointer, so the lambdas below capture
// nothing and reach this record through that pointer. It has to outlive the picks.
struct UIPickLog {
    std::vector<std::string> calls;
};

// Marks a call that came with data, so a confirm with its payload is logged as "confirm+data" and
// one without as "confirm elsewhere".
void NotePick(void* user, const void* data, const char* what)
{
    static_cast<UIPickLog*>(user)->calls.push_back(std::string(what) + (data ? "+data" : ""));
}

// Begins and cancels a position pick and then an entity pick, and checks each time that the
// machine's state and the game screen's pick kind change together.
TEST_F(WorldViewWidgetTest, PicksStartedOnTheGameScreenRunInTheWorldViewUntilEnded)
{
    GameScreen& screen = Make();
    UIPickLog record;
    const UICallback cancel{&record, [](void* u, const void* d) { NotePick(u, d, "cancel"); }};
    const UICallback confirm{&record, [](void* u, const void* d) {
                                 // Checks the payload while the call runs and logs only the
                                 // verdict: no entity, and the point 1, 2, 3 that TargetAt() is
                                 // given below. Anything else is logged under another name and
                                 // fails the search.
                                 const auto* pick = static_cast<const UIPickConfirm*>(d);
                                 const bool atTarget = pick && pick->entity == nullptr && pick->point[0] == 1.0f &&
                                                       pick->point[1] == 2.0f && pick->point[2] == 3.0f;
                                 NotePick(u, d, atTarget ? "confirm" : "confirm elsewhere");
                             }};
    const UICallback update{&record, [](void* u, const void* d) { NotePick(u, d, "update"); }};
    const int placement = 0;

    screen.BeginPositionPick(&placement, cancel, confirm, update);
    EXPECT_EQ(Machine().GetState(), WorldViewSM::kPositionPick);
    EXPECT_EQ(screen.GetPickKind(), UIInterface::kPickPosition);
    screen.CancelPick();
    EXPECT_EQ(Machine().GetState(), WorldViewSM::kIdle);
    EXPECT_EQ(screen.GetPickKind(), UIInterface::kPickNone);

    screen.BeginEntityPick(5, cancel, confirm, update);
    EXPECT_EQ(Machine().GetState(), WorldViewSM::kEntityPick);
    // The kind handed to BeginEntityPick() has to arrive unchanged; the screen's own pick kind is
    // a different value.
    EXPECT_EQ(Machine().GetPickKind(), 5);
    // A minimap target confirms through the rules' own callback form.
    Machine().TargetAt({1.0f, 2.0f, 3.0f});
    // Searched for rather than compared as a whole, so cancel and update calls may stand beside
    // the confirm.
    EXPECT_NE(std::find(record.calls.begin(), record.calls.end(), "confirm+data"), record.calls.end());
    screen.CancelPick();
    EXPECT_EQ(Machine().GetState(), WorldViewSM::kIdle);
    EXPECT_EQ(screen.GetPickKind(), UIInterface::kPickNone);
}

// What the world view's states leave goes to the rules through the game
// screen, and counts as taken when they take it; what the states use never
// reaches them.
TEST_F(WorldViewWidgetTest, InputTheWorldViewLeavesIsOfferedToTheRules)
{
    std::vector<int32_t> offered;
    bool rulesTake = false;
    GameScreen::Hooks hooks;
    // Captures by reference, so the test can change the rules' answer between two events.
    hooks.rulesInput = [&](const Plat::InputEvent& event) {
        offered.push_back(event.key);
        return rulesTake;
    };
    Make(true, std::move(hooks));
    // Offered but refused, so the view reports the event as not taken. With rulesTake set, the
    // release of the same key is reported as taken.
    EXPECT_FALSE(Feed(Kind::Press, Key::LetterA + 16));
    rulesTake = true;
    EXPECT_TRUE(Feed(Kind::Release, Key::LetterA + 16));
    EXPECT_TRUE(Feed(Kind::Press, Key::MouseMiddle)); // the pan drag's
    EXPECT_TRUE(Feed(Kind::Release, Key::MouseMiddle));
    // Two entries for four events: the letter's press and release. The middle button started and
    // ended a pan drag, so neither of its events was offered.
    EXPECT_EQ(offered, (std::vector<int32_t>{Key::LetterA + 16, Key::LetterA + 16}));
}

TEST_F(WorldViewWidgetTest, InputLocksSetTheWorldViewsInputMode)
{
    GameScreen& screen = Make();
    // The locks held after each step are 1, 2, 1, 0, 1, 0. The mode is chosen when the count
    // leaves 0 and stays until it is back at 0, so the second step's cancelAll has no effect,
    // while the fifth step's, as the first lock, does.
    const struct {
        bool disable;
        bool cancelAll;
        int32_t mode;
    } steps[] = {
        {true, false, WorldViewSM::kInputDisabledKeepSelection},
        {true, true, WorldViewSM::kInputDisabledKeepSelection}, // nested: the first lock's mode holds
        {false, false, WorldViewSM::kInputDisabledKeepSelection},
        {false, false, WorldViewSM::kInputEnabled},
        {true, true, WorldViewSM::kInputDisabled},
        {false, false, WorldViewSM::kInputEnabled},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        screen.DisableInput(steps[i].disable, steps[i].cancelAll);
        EXPECT_EQ(Machine().GetInputMode(), steps[i].mode) << "step " << i;
        // The screen's own idea of the mode must agree with the machine's at every step.
        EXPECT_EQ(Machine().GetInputMode(), screen.GetWorldViewInputMode()) << "step " << i;
    }
}

TEST_F(WorldViewWidgetTest, TheCaptureFunctionsLiveWithTheWorldViewAndTakeOnlyWholeNumbers)
{
    // Lua has to be up before the screen is made, because the capture functions come with the
    // world view.
    GlobalLua::Initialize();
    {
        Make();
        LuaConfig& lua = GlobalLua::GetState();
        // Collects the debug output from here on, for the two messages checked below.
        db::CaptureSink log;
        const struct {
            const char* call;
            bool runs;
        } calls[] = {
            {"superscreenshot_res(4)", true},    {"superscreenshot()", true},
            {"superscreenshotworld()", true},    {"capturemoviestart(1, 0)", true},
            {"capturemoviestop()", true},        {"superscreenshot_res(2.5)", false},
            {"superscreenshot_res('x')", false}, {"capturemoviestart(1, {})", false},
            {"superscreenshot_res(0)", true},
        };
        // False means that the script raised an error, as a fraction, a string or a table does. A
        // grid of 0 is a whole number, so that call runs and is refused only with a message.
        for (const auto& c : calls) EXPECT_EQ(lua.RunString(c.call, false), c.runs) << c.call;
        EXPECT_TRUE(log.Contains("superscreenshotworld: no world view or display mode to draw"));
        EXPECT_TRUE(log.Contains("superscreenshot_res: a grid of 0 is refused (1 to 16)"));
        // Still the 4 of the first call: neither the failed calls nor the refused 0 changed it.
        EXPECT_EQ(m_screen->GetWorldView().GetCapture().GetGridSize(), 4);
        // With the view gone the same call must fail, as its function has gone too. This also
        // takes the functions out while the Lua state still exists.
        m_screen.reset();
        EXPECT_FALSE(lua.RunString("superscreenshot()", false));
    }
    GlobalLua::Shutdown();
}

} // namespace
