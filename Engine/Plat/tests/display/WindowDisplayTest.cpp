// The window on a display: run by scripts/xvfb-test (the CTest test
// engine_plat_display), which gives the program a virtual X display of its
// own. Run alone it skips, so it never opens windows on a desktop.
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// No header declares this, so the signature has to match the definition by hand. The window
// travels as a plain integer to keep Xlib's types out of this file.
bool SendCloseButton(uint64_t window); // CloseButton.cpp

namespace {

// Runs a shell command, returns what it printed (empty when it failed).
std::string Shell(const std::string& command)
{
    std::string out;
    // popen runs the command through the shell, so "&&" works in it; only its standard output is
    // read.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    // The exit status is known only after the output was read to its end. Output of a failed
    // command is thrown away, so an empty string means failure or silence. Callers add "&& echo
    // ok" to commands that print nothing, to tell the two apart.
    const int status = pclose(pipe);
    return status == 0 ? out : std::string();
}

// Gives each test a real, visible 800x600 window with input set up. Positions in the tests are
// fractions of that size, so a change here changes the expected numbers below.
class WindowDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, but googletest still calls
        // TearDown, so its shutdowns also have to work when nothing was set up.
        if (!std::getenv("GRAVETIDE_VIRTUAL_DISPLAY")) GTEST_SKIP() << "needs the virtual display of scripts/xvfb-test";
        // The request has to stand before Setup, which decides whether a real window is opened.
        Plat::Window::SetScreenRequest(true);
        ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}"));
        // Setup also succeeds without a display, so being on screen needs a check of its own.
        ASSERT_TRUE(Plat::Window::IsOnScreen());
        ASSERT_TRUE(Plat::Input::Setup(false, 0));
        Plat::Window::SetTitle("Gravetide display test");
        Plat::Window::SetWindowSize(0, 0, 800, 600);
        Plat::Window::SetVisible(true);
        handle = Plat::Window::GetWindowHandle();
        // The X11 window id is what xdotool and the close-button helper work with.
        ASSERT_EQ(handle.system, Plat::NativeWindow::X11);
        ASSERT_NE(handle.display, nullptr);
        ASSERT_NE(handle.window, 0u);
        // Kept as decimal text because it is pasted into xdotool commands.
        windowId = std::to_string(handle.window);
        // The window is mapped once the display has seen it.
        ASSERT_TRUE(PumpUntil([&] { return !Shell("xdotool getwindowgeometry " + windowId).empty(); }));
    }

    void TearDown() override
    {
        // Taken down in the opposite order of SetUp, input before the window it listens to.
        Plat::Input::Shutdown();
        Plat::Window::Shutdown();
        Plat::Window::SetScreenRequest(std::nullopt);
    }

    // Pumps the window and polls input until `done` holds, at most 300
    // passes of 10 ms (the display answers in a few).
    template <typename Done>
    bool PumpUntil(Done done)
    {
        for (int pass = 0; pass < 300; ++pass) {
            // Both run before each question, so `done` may look at the window's state, at input
            // events, or at what the display server says.
            Plat::Window::ProcessMessages();
            Plat::Input::Poll();
            // `done` may have effects, such as taking events off the queue. It runs once in a pass
            // and not again after it has held.
            if (done()) return true;
            SDL_Delay(10);
        }
        return false;
    }

    // Pumps until `count` events of this frame were read (all frames' events
    // are gathered).
    std::vector<Plat::InputEvent> Collect(size_t count)
    {
        std::vector<Plat::InputEvent> events;
        // The outcome is not passed on: on a timeout the list is shorter than `count`, and since a
        // pass is drained to its end it can also be longer. Callers therefore compare the size
        // exactly, which also catches events that should not be there.
        PumpUntil([&] {
            Plat::InputEvent e;
            while (Plat::Input::PopEvent(e)) events.push_back(e);
            return events.size() >= count;
        });
        return events;
    }

    // The one window this program has open.
    static SDL_Window* FirstWindow()
    {
        // SDL numbers its windows from 1 upwards, and windows opened later may get higher ids, so
        // a range is tried instead of the first id alone.
        for (uint32_t id = 1; id < 64; ++id) {
            if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
        }
        return nullptr;
    }

    // Both are filled by SetUp and describe the window opened there; a test that opens another
    // window has to ask for the handle again.
    Plat::NativeWindow handle;
    std::string windowId;
};

TEST_F(WindowDisplayTest, OpensAtTheModeSizeWithItsTitle)
{
    EXPECT_EQ(Plat::Window::GetWidth(), 800);
    EXPECT_EQ(Plat::Window::GetHeight(), 600);
    EXPECT_FLOAT_EQ(Plat::Window::GetAspectRatio(), 0.75f);
    // What the display server holds, not what the record says.
    const std::string geometry = Shell("xdotool getwindowgeometry " + windowId);
    // xdotool prints several lines, and the position among them is the display's choice, so only
    // the size is looked for.
    EXPECT_NE(geometry.find("Geometry: 800x600"), std::string::npos) << geometry;
    EXPECT_EQ(Shell("xdotool getwindowname " + windowId), "Gravetide display test\n");

    // A new mode resizes the real window.
    Plat::Window::SetWindowSize(0, 0, 1024, 768);
    // The record changes with the call itself, while the display server resizes later. That is why
    // the check on the real window has to pump.
    EXPECT_EQ(Plat::Window::GetWidth(), 1024);
    EXPECT_EQ(Plat::Window::GetHeight(), 768);
    EXPECT_TRUE(PumpUntil([&] {
        return Shell("xdotool getwindowgeometry " + windowId).find("Geometry: 1024x768") != std::string::npos;
    }));
}

TEST_F(WindowDisplayTest, SyntheticKeyAndClickArriveAsInputEvents)
{
    // "--sync" waits until the window has the focus; without it the key below could go elsewhere.
    ASSERT_FALSE(Shell("xdotool windowfocus --sync " + windowId + " && echo ok").empty());
    // The pointer goes to 200, 150 counted from the window's corner, then the left button is
    // clicked and the "a" key struck.
    ASSERT_FALSE(
        Shell("xdotool mousemove --window " + windowId + " 200 150 && xdotool click 1 && xdotool key a && echo ok")
            .empty());
    // The button's press and release, the key's press and release, and the
    // moves before them (the display may add its own, the pointer entering).
    std::vector<Plat::InputEvent> keys;
    std::vector<Plat::InputEvent> moves;
    // Collect would not do here: the number of moves is not fixed, so the wait counts only the
    // events that are not moves.
    EXPECT_TRUE(PumpUntil([&] {
        Plat::InputEvent e;
        while (Plat::Input::PopEvent(e)) {
            (e.kind == Plat::InputEventKind::PointerMove ? moves : keys).push_back(e);
        }
        return keys.size() >= 4;
    }));
    ASSERT_EQ(keys.size(), 4u);
    // Checked before back() is called below, which must not be done on an empty vector.
    ASSERT_FALSE(moves.empty());
    // 200 of 800 and 150 of 600 both give 0.25; the tolerance of 0.002 is under two pixels in
    // either direction.
    EXPECT_NEAR(moves.back().x, 200.0f / 800.0f, 0.002f);
    EXPECT_NEAR(moves.back().y, 150.0f / 600.0f, 0.002f);
    const int32_t kinds[] = {Plat::InputEventKind::Press, Plat::InputEventKind::Release, Plat::InputEventKind::Press,
                             Plat::InputEventKind::Release};
    // The key arrives as the code of the capital letter, though "a" was struck without Shift.
    const int32_t codes[] = {Plat::InputKey::MouseLeft, Plat::InputKey::MouseLeft, 'A', 'A'};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(keys[i].kind, kinds[i]) << i;
        EXPECT_EQ(keys[i].key, codes[i]) << i;
    }
    EXPECT_NEAR(keys[0].x, 0.25f, 0.002f);
    EXPECT_NEAR(keys[0].y, 0.25f, 0.002f);
    EXPECT_NEAR(Plat::Input::GetCursorPos().x, 0.25f, 0.002f);
    // The release has been read as well, so the key no longer counts as held.
    EXPECT_FALSE(Plat::Input::IsKeyPressed('A'));
}

TEST_F(WindowDisplayTest, FullScreenTakesTheDisplaysModeAndTheRecordFollows)
{
    Plat::Window::SetFullscreenSize(1280, 1024); // the virtual display's one mode
    EXPECT_TRUE(Plat::Window::IsFullscreen());
    EXPECT_TRUE(PumpUntil([&] {
        return Shell("xdotool getwindowgeometry " + windowId).find("Geometry: 1280x1024") != std::string::npos;
    }));
    EXPECT_EQ(Plat::Window::GetWidth(), 1280);
    EXPECT_EQ(Plat::Window::GetHeight(), 1024);
    // Back to a window of the mode's size.
    Plat::Window::SetWindowSize(0, 0, 640, 480);
    // The mode changes with the call, while the size on the display has to be waited for.
    EXPECT_FALSE(Plat::Window::IsFullscreen());
    EXPECT_TRUE(PumpUntil(
        [&] { return Shell("xdotool getwindowgeometry " + windowId).find("Geometry: 640x480") != std::string::npos; }));
    EXPECT_EQ(Plat::Window::GetWidth(), 640);
    EXPECT_FLOAT_EQ(Plat::Window::GetAspectRatio(), 0.75f);
}

TEST_F(WindowDisplayTest, CloseButtonAndQuitRaiseTheCloseRequest)
{
    // Both ways must end in the same request. Each round opens a fresh window, because a raised
    // request stays up until the window is shut down.
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "close button");
        Plat::Window::Shutdown();
        Plat::Window::SetScreenRequest(true);
        ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}"));
        ASSERT_TRUE(Plat::Window::IsOnScreen());
        Plat::Window::SetVisible(true);
        // One pass before the check shows that opening and showing a window raises no request by
        // itself.
        Plat::Window::ProcessMessages();
        EXPECT_FALSE(Plat::Window::ShutdownRequested());
        if (quit) {
            SDL_Event event = {};
            event.type = SDL_QUIT;
            // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
            // negative number on an error.
            ASSERT_EQ(SDL_PushEvent(&event), 1);
        } else {
            // The handle is asked for anew, since the one SetUp stored belongs to the window
            // closed above.
            ASSERT_TRUE(SendCloseButton(Plat::Window::GetWindowHandle().window));
        }
        EXPECT_TRUE(PumpUntil([] { return Plat::Window::ShutdownRequested(); }));
        // The request is the game's to act on: the window stays open.
        EXPECT_TRUE(Plat::Window::IsOnScreen());
    }
}

// Takes the event by value because SDL wants a pointer it may write through. A failed ASSERT
// leaves only this helper; the test goes on and then fails on the missing event.
void PushSdl(SDL_Event event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Builds a key event by its symbol. The modifiers stay zero, so a test that needs some has to set
// them itself.
SDL_Event KeyEvent(uint32_t type, SDL_Keycode sym, bool repeat = false)
{
    SDL_Event e = {};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    return e;
}

// Positions are window pixels. A `clicks` of 2 marks the second press of a double click, which SDL
// itself would count by time and distance.
SDL_Event ButtonEvent(uint32_t type, uint8_t button, int x, int y, uint8_t clicks = 1)
{
    SDL_Event e = {};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The position and the relative movement are separate fields, and nothing here makes them agree:
// the caller passes both.
SDL_Event MotionEvent(int x, int y, int dx, int dy)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

TEST_F(WindowDisplayTest, KeysBecomeTheGamesCodes)
{
    struct Case {
        SDL_Keycode sym;
        int32_t key;
    };
    // Several keys may share one code: both Enter keys, both Ctrl keys, and the keypad's 5 with
    // the 5 above the letters. Letters use the code of their capital, so SDLK_q becomes 'Q'.
    const Case cases[] = {
        {SDLK_q, 'Q'},
        {SDLK_7, '7'},
        {SDLK_BACKQUOTE, '`'},
        {SDLK_SPACE, Plat::InputKey::Space},
        {SDLK_BACKSPACE, Plat::InputKey::Backspace},
        {SDLK_TAB, Plat::InputKey::Tab},
        {SDLK_RETURN, Plat::InputKey::Enter},
        {SDLK_KP_ENTER, Plat::InputKey::Enter},
        {SDLK_ESCAPE, Plat::InputKey::Escape},
        {SDLK_UP, Plat::InputKey::Up},
        {SDLK_DOWN, Plat::InputKey::Down},
        {SDLK_LEFT, Plat::InputKey::Left},
        {SDLK_RIGHT, Plat::InputKey::Right},
        {SDLK_LCTRL, Plat::InputKey::Control},
        {SDLK_RCTRL, Plat::InputKey::Control},
        {SDLK_RSHIFT, Plat::InputKey::Shift},
        {SDLK_LALT, Plat::InputKey::Alt},
        {SDLK_PAUSE, Plat::InputKey::Pause},
        {SDLK_PAGEUP, Plat::InputKey::PageUp},
        {SDLK_PAGEDOWN, Plat::InputKey::PageDown},
        {SDLK_F1, Plat::InputKey::F1},
        {SDLK_F4, Plat::InputKey::F4},
        {SDLK_F10, Plat::InputKey::F10},
        {SDLK_F12, Plat::InputKey::F12},
        {SDLK_PRINTSCREEN, Plat::InputKey::PrintScreen},
        {SDLK_KP_5, '5'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        PushSdl(KeyEvent(SDL_KEYDOWN, c.sym));
        // The same key down again with the repeat mark, which must come out as KeyOther and not as
        // a second Press.
        PushSdl(KeyEvent(SDL_KEYDOWN, c.sym, true));
        PushSdl(KeyEvent(SDL_KEYUP, c.sym));
        const std::vector<Plat::InputEvent> events = Collect(3);
        ASSERT_EQ(events.size(), 3u);
        const int32_t kinds[] = {Plat::InputEventKind::Press, Plat::InputEventKind::KeyOther,
                                 Plat::InputEventKind::Release};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(events[i].kind, kinds[i]);
            EXPECT_EQ(events[i].key, c.key);
        }
    }
    // A key the game has no code for makes no event; Alt+F4 holds Alt in
    // both the key state and the modifiers.
    PushSdl(KeyEvent(SDL_KEYDOWN, SDLK_CAPSLOCK));
    PushSdl(KeyEvent(SDL_KEYDOWN, SDLK_LALT));
    SDL_Event f4 = KeyEvent(SDL_KEYDOWN, SDLK_F4);
    // KeyEvent leaves the modifiers empty, and pushing the Alt key does not fill them in, so they
    // are set by hand as a real keyboard event would have them.
    f4.key.keysym.mod = KMOD_LALT;
    PushSdl(f4);
    const std::vector<Plat::InputEvent> events = Collect(2);
    // Three key events went in and two come out; Caps Lock would have been the third.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key, Plat::InputKey::Alt);
    EXPECT_EQ(events[1].key, Plat::InputKey::F4);
    // Masked, so that other modifier bits do not matter.
    EXPECT_EQ(events[1].modifiers & Plat::InputModifier::Alt, Plat::InputModifier::Alt);
    EXPECT_TRUE(Plat::Input::IsComboKeyPressed(Plat::Input::GetComboKeyFromName("alt+f4"), events[1]));
}

TEST_F(WindowDisplayTest, MouseButtonsWheelDragsAndDoubleClicks)
{
    // 400, 300 is the middle of the 800x600 window, hence the 0.5, 0.5 of the first expected
    // event.
    PushSdl(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 400, 300));
    PushSdl(MotionEvent(402, 301, 2, 1)); // inside the drag threshold
    // This move goes past the threshold, so it gives two events: a DragStart at the place of the
    // press, then the move itself.
    PushSdl(MotionEvent(480, 360, 78, 59));
    PushSdl(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 480, 360));
    // With a click count of 2 the button's press comes out as DoubleClick in place of Press.
    PushSdl(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 80, 60, 2));
    PushSdl(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 80, 60));
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    PushSdl(wheel);
    // The same wheel event again with only the direction flipped: its +1 must be read as -1.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    PushSdl(wheel);

    struct Want {
        int32_t kind;
        int32_t key;
        float x, y;
    };
    // The events in the order they must come. The moves carry no key, and the drag names the
    // button that is held.
    const Want wanted[] = {
        {Plat::InputEventKind::Press, Plat::InputKey::MouseRight, 0.5f, 0.5f},
        {Plat::InputEventKind::PointerMove, 0, 402.0f / 800.0f, 301.0f / 600.0f},
        {Plat::InputEventKind::DragStart, Plat::InputKey::MouseRight, 0.5f, 0.5f}, // where the press was
        {Plat::InputEventKind::PointerMove, 0, 0.6f, 0.6f},
        {Plat::InputEventKind::Release, Plat::InputKey::MouseRight, 0.6f, 0.6f},
        {Plat::InputEventKind::DoubleClick, Plat::InputKey::MouseLeft, 0.1f, 0.1f},
        {Plat::InputEventKind::Press, Plat::InputKey::MouseMiddle, 0.1f, 0.1f},
    };
    // The two extra events are the wheel's, which are checked on their own below because the table
    // has no column for the wheel.
    const std::vector<Plat::InputEvent> events = Collect(std::size(wanted) + 2);
    ASSERT_EQ(events.size(), std::size(wanted) + 2);
    for (size_t i = 0; i < std::size(wanted); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, wanted[i].kind);
        EXPECT_EQ(events[i].key, wanted[i].key);
        EXPECT_NEAR(events[i].x, wanted[i].x, 1e-4f);
        EXPECT_NEAR(events[i].y, wanted[i].y, 1e-4f);
    }
    // Event 3 is the second move; its step is scaled like a position, 78 of 800 pixels across and
    // 59 of 600 down.
    EXPECT_NEAR(events[3].dx, 78.0f / 800.0f, 1e-5f);
    EXPECT_NEAR(events[3].dy, 59.0f / 600.0f, 1e-5f);
    EXPECT_EQ(events[7].kind, Plat::InputEventKind::Wheel);
    EXPECT_FLOAT_EQ(events[7].wheel, 1.0f);
    EXPECT_FLOAT_EQ(events[8].wheel, -1.0f);
    // No release was pushed for the left button, so the double click must have left it held.
    EXPECT_TRUE(Plat::Input::IsKeyPressed(Plat::InputKey::MouseLeft));
}

TEST_F(WindowDisplayTest, ThePointerAtAScreenEdgeHoldsTheEdgesKey)
{
    struct Step {
        int x, y;
        std::vector<std::pair<int32_t, int32_t>> keys; // kind, key after the move
    };
    constexpr int32_t kPress = Plat::InputEventKind::Press;
    constexpr int32_t kRelease = Plat::InputEventKind::Release;
    // The steps build on each other, as an edge stays held until the pointer leaves it. 799, 599
    // is the last pixel of the 800x600 window: the pointer jumps from the top left corner to the
    // bottom right, so both old edges are released and both new ones pressed, the horizontal pair
    // first. One pixel further in, at 798, 598, both are let go.
    const Step steps[] = {
        {400, 300, {}},
        {0, 300, {{kPress, Plat::InputKey::ScreenEdgeLeft}}},
        {0, 200, {}}, // still there
        {0, 0, {{kPress, Plat::InputKey::ScreenEdgeUp}}},
        {799,
         599,
         {{kRelease, Plat::InputKey::ScreenEdgeLeft},
          {kPress, Plat::InputKey::ScreenEdgeRight},
          {kRelease, Plat::InputKey::ScreenEdgeUp},
          {kPress, Plat::InputKey::ScreenEdgeDown}}},
        {798, 598, {{kRelease, Plat::InputKey::ScreenEdgeRight}, {kRelease, Plat::InputKey::ScreenEdgeDown}}},
        {0, 10, {{kPress, Plat::InputKey::ScreenEdgeLeft}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.x) + ", " + std::to_string(step.y));
        // The relative movement is zero throughout, so the edges have to be found from the
        // position alone.
        PushSdl(MotionEvent(step.x, step.y, 0, 0));
        // One event more than the edge keys, for the move itself, which comes first.
        const std::vector<Plat::InputEvent> events = Collect(1 + step.keys.size());
        ASSERT_EQ(events.size(), 1 + step.keys.size());
        EXPECT_EQ(events[0].kind, Plat::InputEventKind::PointerMove);
        for (size_t i = 0; i < step.keys.size(); ++i) {
            EXPECT_EQ(events[i + 1].kind, step.keys[i].first) << i;
            EXPECT_EQ(events[i + 1].key, step.keys[i].second) << i;
        }
    }
    EXPECT_TRUE(Plat::Input::IsKeyPressed(Plat::InputKey::ScreenEdgeLeft));
    // Leaving the window (or its focus) lets go of the edge.
    SDL_Event leave = {};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    PushSdl(leave);
    // The left edge is the only one still held after the last step, so one release is due.
    const std::vector<Plat::InputEvent> events = Collect(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, kRelease);
    EXPECT_EQ(events[0].key, Plat::InputKey::ScreenEdgeLeft);
    EXPECT_FALSE(Plat::Input::IsKeyPressed(Plat::InputKey::ScreenEdgeLeft));
}

TEST_F(WindowDisplayTest, FocusIsTheActiveStateAndTypedTextReachesTheCapture)
{
    SDL_Event focus = {};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    PushSdl(focus);
    // The pushed event is only queued; IsActive changes when the messages are processed.
    Plat::Window::ProcessMessages();
    EXPECT_FALSE(Plat::Window::IsActive());
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    PushSdl(focus);
    Plat::Window::ProcessMessages();
    EXPECT_TRUE(Plat::Window::IsActive());

    const float rect[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    Plat::Input::EnableTextCapture(u"say ", -1, 256, rect, "Console", 0, 0);
    // Enabling the capture also has to switch on SDL's text input, without which SDL sends no
    // typed text.
    EXPECT_TRUE(SDL_IsTextInputActive());
    // The keys are typed 20 ms apart and may arrive over several passes, so the loop below reads
    // the whole line each time instead of counting events.
    ASSERT_FALSE(
        Shell("xdotool windowfocus --sync " + windowId + " && xdotool type --delay 20 'hi!' && echo ok").empty());
    // Lives outside the lambda so that a failure can print the last line seen.
    std::u16string line;
    EXPECT_TRUE(PumpUntil([&] {
        char16_t buffer[256];
        int32_t cursor = 0;
        Plat::Input::GetTextInfo(buffer, std::size(buffer), cursor);
        line = buffer;
        return line == u"say hi!";
    })) << std::string(line.begin(), line.end());
    Plat::Input::DisableTextCapture();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(WindowDisplayTest, CursorOperationsReachTheDisplay)
{
    Plat::Input::HideCursor();
    // SDL_QUERY asks for the state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    Plat::Input::ShowCursor();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // Left, top, right and bottom as fractions of the window: 0.25 and 0.75 of 800 are 200 and
    // 600, a width of 400; 0.5 and 1 of 600 are 300 and 600, a height of 300.
    Plat::Input::ClipCursor(0.25f, 0.5f, 0.75f, 1.0f);
    const SDL_Rect* clip = SDL_GetWindowMouseRect(FirstWindow());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->x, 200);
    EXPECT_EQ(clip->y, 300);
    EXPECT_EQ(clip->w, 400);
    EXPECT_EQ(clip->h, 300);
    Plat::Input::UnclipCursor();
    // A null rectangle means the pointer is not confined.
    EXPECT_EQ(SDL_GetWindowMouseRect(FirstWindow()), nullptr);

    Plat::Input::LockCursor();
    // Locking keeps the pointer in the window by a grab, whereas freezing, further down, uses
    // SDL's relative mouse mode.
    EXPECT_EQ(SDL_GetWindowGrab(FirstWindow()), SDL_TRUE);
    Plat::Input::UnLockCursor();
    EXPECT_EQ(SDL_GetWindowGrab(FirstWindow()), SDL_FALSE);

    Plat::Input::FreezeCursor();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    Plat::Input::UnFreezeCursor();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);

    // The pointer goes where the game puts the cursor.
    Plat::Input::SetCursorPos(0.5f, 0.25f);
    // xdotool gives the pointer's place on the whole screen, so the window's own place is
    // subtracted below: 0.5 of 800 is 400 and 0.25 of 600 is 150.
    const std::string location = Shell("xdotool getmouselocation --shell");
    const std::string geometry = Shell("xdotool getwindowgeometry --shell " + windowId);
    // Picks the number after "NAME=" from xdotool's shell output, or -1 when the name is not
    // there.
    auto value = [](const std::string& text, const std::string& name) {
        const size_t at = text.find(name + "=");
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + name.size() + 1));
    };
    EXPECT_EQ(value(location, "X") - value(geometry, "X"), 400) << location << geometry;
    EXPECT_EQ(value(location, "Y") - value(geometry, "Y"), 150) << location << geometry;

    // A made cursor becomes the display's, and falls back to the arrow when
    // destroyed.
    Plat::Input::CursorImage image;
    image.hotX = 3;
    image.hotY = 40; // held inside the image
    for (size_t i = 0; i < 128; ++i) image.xorMask[i] = static_cast<uint8_t>(i);
    const uint32_t id = Plat::Input::CreateCursor(image);
    ASSERT_TRUE(Plat::Input::SetCursor(id));
    EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());
    // Needed beside the check above, which a null cursor would pass too.
    EXPECT_NE(SDL_GetCursor(), nullptr);
    // The cursor is destroyed while it is the one in use, the case in which the display must not
    // be left holding it.
    ASSERT_TRUE(Plat::Input::DestroyCursor(id));
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
}

} // namespace
