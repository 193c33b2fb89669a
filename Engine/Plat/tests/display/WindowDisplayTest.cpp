// The window on a display: run by scripts/xvfb-test (the CTest test
// engine_plat_display), which gives the program a virtual X display of its
// own. Run alone it skips, so it never opens windows on a desktop.
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs a shell command, returns what it printed (empty when it failed).
std::string Shell(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    const int status = pclose(pipe);
    return status == 0 ? out : std::string();
}

class WindowDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("GRAVETIDE_VIRTUAL_DISPLAY")) GTEST_SKIP() << "needs the virtual display of scripts/xvfb-test";
        Plat::Window::SetScreenRequest(true);
        ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}"));
        ASSERT_TRUE(Plat::Window::IsOnScreen());
        ASSERT_TRUE(Plat::Input::Setup(false, 0));
        Plat::Window::SetTitle("Gravetide display test");
        Plat::Window::SetWindowSize(0, 0, 800, 600);
        Plat::Window::SetVisible(true);
        handle = Plat::Window::GetWindowHandle();
        ASSERT_EQ(handle.system, Plat::NativeWindow::X11);
        ASSERT_NE(handle.display, nullptr);
        ASSERT_NE(handle.window, 0u);
        windowId = std::to_string(handle.window);
        // The window is mapped once the display has seen it.
        ASSERT_TRUE(PumpUntil([&] { return !Shell("xdotool getwindowgeometry " + windowId).empty(); }));
    }

    void TearDown() override
    {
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
            Plat::Window::ProcessMessages();
            Plat::Input::Poll();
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
        PumpUntil([&] {
            Plat::InputEvent e;
            while (Plat::Input::PopEvent(e)) events.push_back(e);
            return events.size() >= count;
        });
        return events;
    }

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
    EXPECT_NE(geometry.find("Geometry: 800x600"), std::string::npos) << geometry;
    EXPECT_EQ(Shell("xdotool getwindowname " + windowId), "Gravetide display test\n");

    // A new mode resizes the real window.
    Plat::Window::SetWindowSize(0, 0, 1024, 768);
    EXPECT_EQ(Plat::Window::GetWidth(), 1024);
    EXPECT_EQ(Plat::Window::GetHeight(), 768);
    EXPECT_TRUE(PumpUntil([&] {
        return Shell("xdotool getwindowgeometry " + windowId).find("Geometry: 1024x768") != std::string::npos;
    }));
}

TEST_F(WindowDisplayTest, SyntheticKeyAndClickArriveAsInputEvents)
{
    ASSERT_FALSE(Shell("xdotool windowfocus --sync " + windowId + " && echo ok").empty());
    ASSERT_FALSE(
        Shell("xdotool mousemove --window " + windowId + " 200 150 && xdotool click 1 && xdotool key a && echo ok")
            .empty());
    std::vector<Plat::InputEvent> events = Collect(5);
    // The move, the button's press and release, the key's press and release;
    // the display may add moves of its own (the pointer entering).
    std::vector<Plat::InputEvent> wanted;
    for (const Plat::InputEvent& e : events) {
        if (e.kind != Plat::InputEventKind::PointerMove || wanted.empty()) wanted.push_back(e);
    }
    ASSERT_EQ(wanted.size(), 5u);
    EXPECT_EQ(wanted[0].kind, Plat::InputEventKind::PointerMove);
    EXPECT_NEAR(wanted[0].x, 200.0f / 800.0f, 0.002f);
    EXPECT_NEAR(wanted[0].y, 150.0f / 600.0f, 0.002f);
    const int32_t kinds[] = {Plat::InputEventKind::Press, Plat::InputEventKind::Release, Plat::InputEventKind::Press,
                             Plat::InputEventKind::Release};
    const int32_t keys[] = {Plat::InputKey::MouseLeft, Plat::InputKey::MouseLeft, 'A', 'A'};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(wanted[i + 1].kind, kinds[i]) << i;
        EXPECT_EQ(wanted[i + 1].key, keys[i]) << i;
    }
    EXPECT_NEAR(wanted[1].x, 0.25f, 0.002f);
    EXPECT_NEAR(Plat::Input::GetCursorPos().y, 0.25f, 0.002f);
    EXPECT_FALSE(Plat::Input::IsKeyPressed('A'));
}

TEST_F(WindowDisplayTest, CloseButtonAndQuitRaiseTheCloseRequest)
{
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "close button");
        Plat::Window::Shutdown();
        Plat::Window::SetScreenRequest(true);
        ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}"));
        ASSERT_TRUE(Plat::Window::IsOnScreen());
        Plat::Window::ProcessMessages();
        EXPECT_FALSE(Plat::Window::ShutdownRequested());
        SDL_Event event = {};
        if (quit) {
            event.type = SDL_QUIT;
        } else {
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        Plat::Window::ProcessMessages();
        EXPECT_TRUE(Plat::Window::ShutdownRequested());
    }
}

} // namespace
