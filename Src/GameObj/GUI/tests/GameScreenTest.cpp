// The game screen: the letterbox and its glide, the layouts, the input
// lock, the status lines under the script's hide count, input routing and
// the script functions.
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Simulation/NISletAnim.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/MiniMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a GameScreen over hooks that answer from plain flags and write each notice to m_calls, so a
// test can check both which hooks ran and in what order. The hooks go to the screen in Make; a
// test that wants further ones, such as focusLost, sets them in m_hooks before that.
class GameScreenTest : public ::testing::Test {
protected:
    // The window size is global and the letterbox is worked out from it, so it is fixed before a
    // screen is made. 1280 x 720 gives a height over width of 720 / 1280 = 0.5625, the value the
    // letterbox tests pass on.
    void SetUp() override
    {
        Plat::Window::SetWindowSize(0, 0, 1280, 720);
        m_hooks.isGamePaused = [this] { return m_paused; };
        m_hooks.setPaused = [this](bool pause) { m_paused = pause; };
        m_hooks.inputDisabled = [this](bool disabled) { m_calls.push_back(disabled ? "disabled" : "enabled"); };
        m_hooks.cinematic = [this](bool started) { m_calls.push_back(started ? "cinematic" : "normal"); };
        m_hooks.isIntelEventPlaying = [this] { return m_intelPlaying; };
        // Clears the flag as well as noting the call, so that an escape after this one finds no
        // intel event playing and can go on to the mission event.
        m_hooks.stopIntelEvents = [this] {
            m_intelPlaying = false;
            m_calls.push_back("stop intel");
        };
        m_hooks.isMissionEventRunning = [this] { return m_missionRunning; };
        m_hooks.skipMissionEvent = [this] { m_calls.push_back("skip"); };
        m_hooks.requestExit = [this] { m_calls.push_back("exit"); };
    }
    // The game screen is built on a screen that the manager holds, so it goes before the manager
    // unloads. The window size is put back because it would carry over into later tests.
    void TearDown() override
    {
        m_screen.reset();
        UI::ScreenManager::i().UnloadAllScreens();
        Plat::Window::SetWindowSize(0, 0, 1024, 768);
    }

    // Loads the screen by name and hands it over with the hooks. "frmHud" is bound as the HUD
    // panel, which is why the tests read that widget's visible and enabled flags to see what a
    // layout or a lock did.
    GameScreen& Make()
    {
        m_screen = std::make_unique<GameScreen>(UI::ScreenManager::i().LoadScreen(GameScreen::kScreenName), m_hooks);
        m_screen->BindHudPanel("frmHud");
        return *m_screen;
    }
    // A missing widget fails the test but still yields a placeholder, so callers can read fields
    // without a null check. The placeholder is static and shared, so anything written to it stays
    // for later calls.
    UI::Widget& Widget(const char* name)
    {
        UI::Widget* widget = UI::ScreenManager::i().FindWidget(GameScreen::kScreenName, name);
        EXPECT_NE(widget, nullptr) << name;
        static UI::Widget missing("missing", UI::WidgetKind::Generic);
        return widget ? *widget : missing;
    }
    // Reads the rectangle the widget really has, which during a glide lies between the screen's
    // normal and letterbox rectangles.
    UI::Rect2f ViewRect() { return Widget(GameScreen::kDefaultWorldViewName).rect; }

    GameScreen::Hooks m_hooks;
    bool m_paused = false;
    bool m_intelPlaying = false;
    bool m_missionRunning = false;
    std::vector<std::string> m_calls;
    std::unique_ptr<GameScreen> m_screen;
};

// Sides are fractions of the window, so 1e-4 is about 0.13 pixels at a width of 1280. A band that
// is one pixel off, 1 / 720 = 0.0014, still fails.
void ExpectRect(const UI::Rect2f& got, const UI::Rect2f& want, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.left, want.left, tolerance);
    EXPECT_NEAR(got.right, want.right, tolerance);
    EXPECT_NEAR(got.top, want.top, tolerance);
    EXPECT_NEAR(got.bottom, want.bottom, tolerance);
}

TEST(GameScreenLetterboxTest, TheBandIsTheLargestOneSevenToOneInsideACentredFourThreeArea)
{
    struct Case {
        int32_t width, height;
        UI::Rect2f want;
    };
    // Each rectangle is written as left, right, top, bottom. Top and bottom lie half the band's
    // height from the middle: for 564 of 720 lines that is 0.5 -/+ 0.39167.
    const Case cases[] = {
        // 16:9: the 4:3 area is 960 wide, offset 0.125; 960 x 564.
        {1280, 720, {0.125f, 0.875f, (1.0f - 564.0f / 720.0f) * 0.5f, 0.5f + 564.0f / 720.0f * 0.5f}},
        {1920, 1080, {0.125f, 0.875f, (1.0f - 847.0f / 1080.0f) * 0.5f, 0.5f + 847.0f / 1080.0f * 0.5f}},
        // 4:3 and taller windows use their whole width.
        {1024, 768, {0.0f, 1.0f, (1.0f - 602.0f / 768.0f) * 0.5f, 0.5f + 602.0f / 768.0f * 0.5f}},
        {600, 800, {0.0f, 1.0f, (1.0f - 352.0f / 800.0f) * 0.5f, 0.5f + 352.0f / 800.0f * 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Height over width, the reverse of the usual ratio: 0.5625 for 16:9 and 0.75 for 4:3.
        const float aspect = static_cast<float>(c.height) / static_cast<float>(c.width);
        ExpectRect(GameScreen::ComputeLetterboxRect(c.width, c.height, aspect), c.want);
    }
    // 1280 x 720 by the numbers worked out by hand.
    ExpectRect(GameScreen::ComputeLetterboxRect(1280, 720, 0.5625f), {0.125f, 0.875f, 0.10833f, 0.89167f});
}

// Making the screen is enough to have a letterbox for the current window, and setting the world
// view's rectangle works it out again from the size the window has by then.
TEST_F(GameScreenTest, BindingTheWorldViewReadsTheWindowForTheLetterbox)
{
    GameScreen& screen = Make();
    ExpectRect(screen.GetLetterboxRect(), GameScreen::ComputeLetterboxRect(1280, 720, 0.5625f));
    Plat::Window::SetWindowSize(0, 0, 1024, 768);
    // The window is now 1024 x 768, so the letterbox has to match the 4:3 result, full width, and
    // no longer the one from Make.
    screen.SetWorldViewRect({0.0f, 1.0f, 0.0f, 0.8f});
    ExpectRect(screen.GetNormalRect(), {0.0f, 1.0f, 0.0f, 0.8f});
    ExpectRect(screen.GetLetterboxRect(), GameScreen::ComputeLetterboxRect(1024, 768, 0.75f));
}

// Follows one full glide in and out with a length of one second, then the lengths that cannot be
// divided by. The HUD goes as the glide in starts but comes back once the glide out has ended, so
// it does not lie over a moving view.
TEST_F(GameScreenTest, TheCinematicLayoutGlidesInAndOutOnTheGamesTime)
{
    GameScreen& screen = Make();
    screen.SetWorldViewRect({0.0f, 1.0f, 0.0f, 0.8f});
    const UI::Rect2f normal = screen.GetNormalRect();
    const UI::Rect2f box = screen.GetLetterboxRect();
    screen.SetLetterboxDuration(1.0f);
    // The layout switches at once; the rectangle alone takes time. The HUD, the clear colour and
    // the world view's cinematic flag are therefore checked before any Update.
    screen.SetMode(UIInterface::kModeCinematic);
    EXPECT_TRUE(screen.IsTransitioning());
    EXPECT_FALSE(Widget("frmHud").visible);
    EXPECT_EQ(UI::ScreenManager::i().GetClearColour(), 0xff000000u);
    EXPECT_TRUE(screen.GetWorldView().IsCinematicView()) << "no decorators in the letterbox";

    // Frame times that are not finite or negative, and paused frames, stand still.
    for (float dt : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()}) {
        // A single NaN or infinity added to the progress would spoil it for good, and a negative
        // time would run the glide backwards, so progress must still be exactly 0 after each.
        screen.Update(dt);
        EXPECT_EQ(screen.GetTransitionProgress(), 0.0f) << dt;
    }
    // The pause state is asked through the isGamePaused hook, so setting the flag is all it takes
    // to hold the glide.
    m_paused = true;
    screen.Update(0.5f);
    EXPECT_EQ(screen.GetTransitionProgress(), 0.0f);
    m_paused = false;

    // Half a second of one second puts each side half-way between the two rectangles: the left
    // side goes from 0 to 0.125 and stands at 0.0625.
    screen.Update(0.5f);
    ExpectRect(ViewRect(), {(normal.left + box.left) * 0.5f, (normal.right + box.right) * 0.5f,
                            (normal.top + box.top) * 0.5f, (normal.bottom + box.bottom) * 0.5f});
    // The times add up to 1.25 s. Without the clamp the view would overshoot the letterbox by a
    // quarter of the way.
    screen.Update(0.75f); // clamped at the end
    EXPECT_FALSE(screen.IsTransitioning());
    ExpectRect(ViewRect(), box);
    EXPECT_FALSE(Widget("frmHud").visible);

    screen.SetMode(UIInterface::kModeNormal);
    EXPECT_TRUE(screen.IsTransitioning());
    // Input comes back as the glide out starts, while the cinematic view lasts until it ends.
    EXPECT_EQ(screen.GetInputLockCount(), 0);
    EXPECT_TRUE(screen.GetWorldView().IsCinematicView()) << "until the glide out ends";
    screen.Update(1.0f);
    EXPECT_FALSE(screen.GetWorldView().IsCinematicView());
    EXPECT_FALSE(screen.IsTransitioning());
    ExpectRect(ViewRect(), normal);
    EXPECT_TRUE(Widget("frmHud").visible);
    // The cinematic notices enclose the input ones: the layout is announced before input is
    // locked, and input is released before the normal layout is announced.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"cinematic", "disabled", "enabled", "normal"}));

    // No length, or one that would never end: done on the next frame.
    for (float seconds : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(seconds);
        screen.SetLetterboxDuration(seconds);
        screen.SetMode(UIInterface::kModeCinematic);
        // A frame of zero length has to be enough here. Progress worked out as time over length
        // would be 0 / 0 for the first case, and a NaN length would leave a comparison that never
        // comes true.
        screen.Update(0.0f);
        EXPECT_FALSE(screen.IsTransitioning());
        ExpectRect(ViewRect(), box);
        screen.SetMode(UIInterface::kModeNormal);
        screen.Update(0.0f);
        EXPECT_FALSE(screen.IsTransitioning());
        ExpectRect(ViewRect(), normal);
    }
}

// The no-HUD layout changes the view's rectangle at once, without an Update, unlike the cinematic
// one. Going back must restore both the HUD and the rectangle that was set.
TEST_F(GameScreenTest, LayoutsHideAndShowTheHudAndIgnoreRepeatsAndUnknownModes)
{
    GameScreen& screen = Make();
    screen.SetWorldViewRect({0.1f, 0.9f, 0.0f, 0.75f});
    // Gives the status line something to show, so that its hiding and its return with the HUD can
    // be told apart from a line that is simply empty.
    screen.ShowStatusMessage(LocString(u"paused"));

    screen.SetMode(UIInterface::kModeNoHud);
    EXPECT_EQ(screen.GetMode(), UIInterface::kModeNoHud);
    EXPECT_FALSE(Widget("frmHud").visible);
    EXPECT_FALSE(Widget("txtSystemMessage").visible);
    ExpectRect(ViewRect(), {0.0f, 1.0f, 0.0f, 1.0f});
    screen.SetMode(UIInterface::kModeNormal);
    EXPECT_TRUE(Widget("frmHud").visible);
    EXPECT_TRUE(Widget("txtSystemMessage").visible);
    ExpectRect(ViewRect(), {0.1f, 0.9f, 0.0f, 0.75f});

    screen.SetMode(UIInterface::kModeCinematic);
    screen.SetMode(UIInterface::kModeCinematic); // no second lock or glide
    EXPECT_EQ(screen.GetInputLockCount(), 1);
    // 7 is taken as an unknown mode: the current one stays and no hook runs, as the list of calls
    // below shows.
    screen.SetMode(7);
    EXPECT_EQ(screen.GetMode(), UIInterface::kModeCinematic);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"cinematic", "disabled"}));

    // With the letterbox keeping input, the cinematic layout locks nothing.
    screen.SetMode(UIInterface::kModeNormal);
    screen.Update(5.0f);
    // Set before the layout is entered, since entering is where the cinematic layout takes its
    // lock. The count stays at 0.
    screen.SetLetterboxInputEnabled(true);
    screen.SetMode(UIInterface::kModeCinematic);
    EXPECT_EQ(screen.GetInputLockCount(), 0);
}

// Locks are counted: the first argument takes or releases one, the second picks whether the world
// view's input is cancelled altogether or its selection kept. The HUD's enabled flag follows the
// count, not the last call.
TEST_F(GameScreenTest, InputLocksNestAndNeverCountBelowNone)
{
    GameScreen& screen = Make();
    screen.DisableInput(true, true);
    EXPECT_EQ(screen.GetWorldViewInputMode(), GameScreen::kWorldViewInputCancelAll);
    screen.DisableInput(true, false); // the first lock chose the mode
    EXPECT_EQ(screen.GetInputLockCount(), 2);
    EXPECT_FALSE(Widget("frmHud").enabled);

    // The count goes from 2 to 1, so the HUD stays disabled and the mode stays, yet IsInputLocked
    // answers false. Code that needs to know whether a lock is held has to look at the count.
    screen.DisableInput(false, false);
    EXPECT_EQ(screen.GetInputLockCount(), 1);
    EXPECT_FALSE(screen.IsInputLocked()); // the last call's flag
    EXPECT_EQ(screen.GetWorldViewInputMode(), GameScreen::kWorldViewInputCancelAll);
    EXPECT_FALSE(Widget("frmHud").enabled);

    screen.DisableInput(false, false);
    // One release more than there were locks. The count stays at 0, so the next lock counts as a
    // first one and takes effect.
    screen.DisableInput(false, false);
    EXPECT_EQ(screen.GetInputLockCount(), 0);
    EXPECT_EQ(screen.GetWorldViewInputMode(), GameScreen::kWorldViewInputNormal);
    EXPECT_TRUE(Widget("frmHud").enabled);
    // The hook runs when the count leaves 0 and when it returns there; the nested lock and the
    // surplus release are silent.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"disabled", "enabled"}));

    screen.DisableInput(true, false);
    EXPECT_EQ(screen.GetWorldViewInputMode(), GameScreen::kWorldViewInputKeepSelection);
    // Switching letterbox input on gives back one lock, here the one taken just above by
    // DisableInput and not by a cinematic layout.
    screen.SetLetterboxInputEnabled(true); // releases one
    EXPECT_EQ(screen.GetInputLockCount(), 0);
}

// Hiding is counted, but showing acts at once: two hides and one show leave a count of 1 with the
// lines visible. While the count is above 0, adding or removing a message changes the text and
// leaves the visibility alone.
TEST_F(GameScreenTest, TheScriptsHideCountHoldsTheStatusLinesVisibility)
{
    GameScreen& screen = Make();
    screen.HideMessages();
    screen.HideMessages();
    // The text is stored even though the line is hidden, so it is there when the script shows the
    // lines again.
    screen.ShowStatusMessage(LocString(u"one"));
    EXPECT_EQ(Widget("txtSystemMessage").text, u"one");
    EXPECT_FALSE(Widget("txtSystemMessage").visible);

    screen.ShowMessages(); // visible at once, though the count is still 1
    EXPECT_EQ(screen.GetStatusHideCount(), 1);
    for (const char* name : {"txtSystemMessage", "txtSystemMessage2", "txtSystemMessage3", "txtBuildNum"}) {
        EXPECT_TRUE(Widget(name).visible) << name;
    }
    // Removes the last message. With a count of 0 this would hide the line; at 1 the line stays
    // visible.
    EXPECT_TRUE(screen.RemoveStatusMessage(LocString(u"one")));
    EXPECT_TRUE(Widget("txtSystemMessage").visible); // held while the count is above 0

    screen.ShowMessages();
    screen.ShowStatusMessage(LocString(u"a"), LocString(u"b"), LocString(u"c"));
    // A removal that finds nothing returns false but still redraws the top message. The stack
    // keeps the main line only, so "a" comes back while "b" and "c" are lost.
    EXPECT_FALSE(screen.RemoveStatusMessage(LocString(u"missing")));
    EXPECT_EQ(Widget("txtSystemMessage").text, u"a"); // redrawn from the stack
    EXPECT_EQ(Widget("txtSystemMessage2").text, u"");
    EXPECT_TRUE(Widget("txtSystemMessage").visible);
}

// Keys that belong to the game are looked at before anything else, and a true result means the
// event was used. What the screen passes on is seen by a spy bound to the world view's own widget.
TEST_F(GameScreenTest, InputGoesToTheGameKeysFirstThenWheelsToTheWorldViewsCentre)
{
    GameScreen& screen = Make();
    // Puts the view in the upper left quarter, so its centre is (0.25, 0.25), far from the wheel
    // event's own (0.9, 0.9).
    screen.SetWorldViewRect({0.0f, 0.5f, 0.0f, 0.5f});
    std::vector<Plat::InputEvent> seen;
    UI::CustomWidget spy;
    ASSERT_TRUE(spy.Bind(screen.GetScreen(), GameScreen::kDefaultWorldViewName));
    // Takes each event it gets, so a true result from HandleInput for a wheel means that it
    // reached the world view.
    spy.BindInput([&](const Plat::InputEvent& event) {
        seen.push_back(event);
        return true;
    });
    auto key = [](int32_t code) {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.key = code;
        return event;
    };
    Plat::InputEvent wheel;
    wheel.kind = Plat::InputEventKind::Wheel;
    wheel.wheel = 1.0f;
    wheel.x = 0.9f;
    wheel.y = 0.9f;

    // Escape: nothing to stop passes on; intel events stop; mission events skip.
    EXPECT_FALSE(screen.HandleInput(key(Plat::InputKey::Escape)));
    m_intelPlaying = true;
    EXPECT_TRUE(screen.HandleInput(key(Plat::InputKey::Escape)));
    // The intel flag was cleared by the stop hook, so escape now falls through to the mission
    // event, which also sets the cinematics' skipping flag.
    m_missionRunning = true;
    EXPECT_TRUE(screen.HandleInput(key(Plat::InputKey::Escape)));
    EXPECT_EQ(m_calls, (std::vector<std::string>{"stop intel", "skip"}));
    EXPECT_TRUE(NISletAnim::IsSkipping());
    // The skipping flag is global and would otherwise remain set for the tests that follow.
    NISletAnim::SetSkipping(false);
    // The pause key toggles even while input is locked; escape then does nothing.
    screen.DisableInput(true, true);
    EXPECT_TRUE(screen.HandleInput(key(Plat::InputKey::Pause)));
    EXPECT_TRUE(m_paused);
    // Drops the notice of the lock, so the check after escape sees that key's calls alone.
    m_calls.clear();
    EXPECT_FALSE(screen.HandleInput(key(Plat::InputKey::Escape)));
    EXPECT_TRUE(m_calls.empty());
    Plat::InputEvent altF4 = key(Plat::InputKey::F4);
    // Leaving by Alt+F4 works although the game is paused and input is locked at this point.
    altF4.modifiers = Plat::InputModifier::Alt;
    EXPECT_TRUE(screen.HandleInput(altF4));
    EXPECT_EQ(m_calls, (std::vector<std::string>{"exit"}));

    // Wheels: not while locked or in another layout; otherwise at the centre.
    EXPECT_FALSE(screen.HandleInput(wheel));
    // The game is still paused here. Wheels depend on the lock and the layout, so this one goes
    // through and arrives with its position replaced by the view's centre.
    screen.DisableInput(false, false);
    EXPECT_TRUE(screen.HandleInput(wheel));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].x, 0.25f);
    EXPECT_EQ(seen[0].y, 0.25f);
    screen.SetMode(UIInterface::kModeNoHud);
    EXPECT_FALSE(screen.HandleInput(wheel));
    Plat::InputEvent other = wheel;
    // A pointer move is not passed on by this route even in the normal layout; the wheel is.
    other.kind = Plat::InputEventKind::PointerMove;
    screen.SetMode(UIInterface::kModeNormal);
    EXPECT_FALSE(screen.HandleInput(other));
    // The world view's own keys go to it unchanged in any layout.
    screen.SetMode(UIInterface::kModeNoHud);
    // Keys from kWorldViewKeyFirst on are meant for the world view, so the layout does not hold
    // them back and the position 0.9 arrives as given.
    Plat::InputEvent own = key(GameScreen::kWorldViewKeyFirst);
    own.x = 0.9f;
    EXPECT_TRUE(screen.HandleInput(own));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].x, 0.9f);
}

// The pointer's place, taken from Plat::Input and not from the event, decides between minimap and
// world view. The spy counts what the world view gets: seen grows when the event went there and
// stands still when it did not.
TEST_F(GameScreenTest, TheMainMinimapIsBoundShownWithTheHudAndTakesWheelsOverItFirst)
{
    GameScreen& screen = Make();
    MiniMap* main = screen.GetMainMinimap();
    ASSERT_NE(main, nullptr);
    // The interface pointer may differ in address from the MiniMap pointer, so the cast is made
    // before the two are compared.
    EXPECT_EQ(screen.GetMinimap(), static_cast<MiniMapInterface*>(main));
    ASSERT_NE(screen.GetSecondMinimap(), nullptr);
    EXPECT_EQ(main->GetFollower(), screen.GetSecondMinimap());
    EXPECT_TRUE(main->GetWidget().showViewArea);
    EXPECT_FALSE(main->GetFollower()->GetWidget().showViewArea);

    UI::CustomWidget placed;
    ASSERT_TRUE(placed.Bind(screen.GetScreen(), "cstMinimap"));
    placed.SetRect({0.8f, 1.0f, 0.6f, 0.9f});
    // Binding again after the move makes the minimap take the widget's new place: half-way between
    // 0.8 and 1.0 is 0.9.
    screen.BindMinimap("cstMinimap");
    EXPECT_TRUE(main->GetWidget().IsBound());
    EXPECT_NEAR(main->GetWidget().centreX, 0.9f, 1e-6f);

    std::vector<Plat::InputEvent> seen;
    UI::CustomWidget spy;
    ASSERT_TRUE(spy.Bind(screen.GetScreen(), GameScreen::kDefaultWorldViewName));
    spy.BindInput([&](const Plat::InputEvent& event) {
        seen.push_back(event);
        return true;
    });
    Plat::InputEvent wheel;
    wheel.kind = Plat::InputEventKind::Wheel;
    wheel.wheel = 1.0f;
    // Over the minimap with its zoom off, and away from it: the world view's.
    Plat::Input::SetCursorPos(0.9f, 0.7f);
    EXPECT_TRUE(screen.HandleInput(wheel));
    Plat::Input::SetCursorPos(0.2f, 0.2f);
    // Zoom is switched on while the pointer is elsewhere, which shows that the switch alone does
    // not catch wheels. The zoom is still 0.65 afterwards.
    main->GetWidget().zoomEnabled = true;
    EXPECT_TRUE(screen.HandleInput(wheel));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FLOAT_EQ(main->GetWidget().zoom, 0.65f);
    // Over it with zoom on: the minimap's.
    Plat::Input::SetCursorPos(0.9f, 0.7f);
    EXPECT_TRUE(screen.HandleInput(wheel));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FLOAT_EQ(main->GetWidget().zoom, 0.65f * 1.3f);
    // Presses go to the world view, but for mouse presses over the shown
    // minimap, which are left to it: a right click there would otherwise
    // also order the units to the ground behind it.
    Plat::InputEvent press;
    press.kind = Plat::InputEventKind::Press;
    press.state = 1;
    press.key = Plat::InputKey::MouseRight;
    EXPECT_FALSE(screen.HandleInput(press));
    EXPECT_EQ(seen.size(), 2u);
    // The pointer is still over the minimap, so the key code is all that differs from the press
    // that was refused.
    press.key = 'a';
    EXPECT_TRUE(screen.HandleInput(press));
    EXPECT_EQ(seen.size(), 3u) << "keys go to the world view wherever the pointer is";
    Plat::Input::SetCursorPos(0.5f, 0.5f);
    press.key = Plat::InputKey::MouseRight;
    EXPECT_TRUE(screen.HandleInput(press));
    EXPECT_EQ(seen.size(), 4u);

    // Hidden and shown with the HUD.
    screen.SetMode(UIInterface::kModeNoHud);
    EXPECT_FALSE(Widget("cstMinimap").visible);
    screen.SetMode(UIInterface::kModeNormal);
    EXPECT_TRUE(Widget("cstMinimap").visible);

    // An entity pick puts it into targeting mode until the pick ends.
    const UICallback some{nullptr, [](void*, const void*) {}};
    // All callbacks are given, even though they do nothing, because a pick with one missing does
    // not start.
    screen.BeginEntityPick(5, some, some, some);
    EXPECT_TRUE(main->GetWidget().targetingMode);
    screen.CancelPick();
    EXPECT_FALSE(main->GetWidget().targetingMode);

    // Its pings age with the screen's frame.
    main->AddPositionPing(0.0f, 0.0f, 1.0f, "ping.tga");
    // The screen's Update carries the minimap along, so no separate call is needed for the pings
    // to run out.
    screen.Update(0.25f);
    EXPECT_FLOAT_EQ(main->GetPings()->GetPing(0).GetElapsed(), 0.25f);
}

// Becoming the top screen is silent. Losing that place first tells the rules and then drops the
// world view's modes.
TEST_F(GameScreenTest, LosingTopMostTellsTheRulesAndCancelsTheWorldViewsStates)
{
    // Both hooks are set ahead of Make, which is where the screen gets them.
    m_hooks.focusLost = [this] { m_calls.push_back("focus lost"); };
    m_hooks.cancelWorldViewModes = [this] { m_calls.push_back("cancel modes"); };
    GameScreen& screen = Make();
    screen.GetScreen()->NotifyTopMost(true);
    EXPECT_TRUE(m_calls.empty());
    screen.GetScreen()->NotifyTopMost(false);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"focus lost", "cancel modes"}));
    m_calls.clear();
    screen.DisableInput(true, false); // the selection's input stays
    screen.DisableInput(false, false);
    // Asks for everything to be cancelled, so the modes are dropped before the rules hear that
    // input is off. The lock above kept the selection and dropped nothing.
    screen.DisableInput(true, true);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"disabled", "enabled", "cancel modes", "disabled"}));
}

// Each of the first three calls lacks one thing: the placement, the second callback and the third
// one. None may leave a pick half started, since its end would have no one to tell.
TEST_F(GameScreenTest, PicksStartOnlyWithEveryCallbackGiven)
{
    GameScreen& screen = Make();
    const UICallback some{nullptr, [](void*, const void*) {}};
    const UICallback none;
    // The value is not looked at in this test; the address stands for a placement that is not
    // null.
    const int placement = 0;
    screen.BeginPositionPick(nullptr, some, some, some);
    screen.BeginPositionPick(&placement, some, none, some);
    screen.BeginEntityPick(5, some, some, none);
    EXPECT_EQ(screen.GetPickKind(), UIInterface::kPickNone);
    screen.BeginPositionPick(&placement, some, some, some);
    EXPECT_EQ(screen.GetPickKind(), UIInterface::kPickPosition);
    // Begins while the position pick is still on, and takes its place. GetPickKind then gives back
    // the number passed in, 5.
    screen.BeginEntityPick(5, some, some, some);
    EXPECT_EQ(screen.GetPickKind(), 5);
    screen.CancelPick();
    EXPECT_EQ(screen.GetPickKind(), UIInterface::kPickNone);
}

// The script functions act on the living screen, so they come and go with it. The Lua state is set
// up before the screen and shut down after it.
TEST_F(GameScreenTest, TheScriptFunctionsSwitchTheLayoutAndTheMessages)
{
    GlobalLua::Initialize();
    {
        GameScreen& screen = Make();
        LuaConfig& lua = GlobalLua::GetState();
        ASSERT_TRUE(lua.RunString("taskbar_hide()"));
        EXPECT_EQ(screen.GetMode(), UIInterface::kModeNoHud);
        ASSERT_TRUE(lua.RunString("taskbar_show()"));
        EXPECT_EQ(screen.GetMode(), UIInterface::kModeNormal);
        ASSERT_TRUE(lua.RunString("message_hide()"));
        EXPECT_EQ(screen.GetStatusHideCount(), 1);
        EXPECT_FALSE(Widget("txtSystemMessage").visible);
        ASSERT_TRUE(lua.RunString("message_show()"));
        EXPECT_EQ(screen.GetStatusHideCount(), 0);
        EXPECT_TRUE(Widget("txtBuildNum").visible);
        // The screen goes before Shutdown, which also lets the next call show that taskbar_hide
        // can no longer be run.
        m_screen.reset();
        // Gone with the screen.
        EXPECT_FALSE(lua.RunString("taskbar_hide()", false));
    }
    GlobalLua::Shutdown();
}

TEST_F(GameScreenTest, TheTooltipCallbackHandlesRequestsOnlyWhenSet)
{
    GameScreen& screen = Make();
    EXPECT_FALSE(screen.GetScreen()->NotifyToolTip("tipA", "btnA", true));
    // Static, so that the callback can reach it without a capture; its context pointer is left
    // null.
    static std::string got;
    screen.SetTooltipCallback(nullptr,
                              [](void*, const char* name, bool show) { got = std::string(name) + (show ? "+" : "-"); });
    EXPECT_TRUE(screen.GetScreen()->NotifyToolTip("tipA", "btnA", true));
    EXPECT_EQ(got, "tipA+");
}

} // namespace
