/*
 * Tests the window's record of size, focus, title and close request without needing a display.
 * Events and signals change the record: queued events take effect in ProcessMessages, while the
 * size setters act at once. The last test takes the display variables away and checks that asking
 * for a real window is answered with one log line and a headless window, not with a failure.
 * Window, options and environment are shared by the whole process, so every Setup needs its
 * Shutdown and changed settings are put back.
 */
#include "Engine/Plat/Window.h"

#include "Engine/Plat/Options.h"

#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}")); }
    void TearDown() override
    {
        // The hook may refer to variables of the test body, which are gone by now, so it is
        // removed first.
        Plat::Window::SetSleepHook({});
        Plat::Window::Shutdown();
    }
};

TEST_F(WindowTest, SignalRaisesCloseRequestUntilShutdown)
{
    EXPECT_FALSE(Plat::Window::ShutdownRequested());
    // raise returns only after the handler has run, so the request can be read on the next line
    // without ProcessMessages.
    ASSERT_EQ(std::raise(SIGINT), 0); // handled: the test process lives on
    EXPECT_TRUE(Plat::Window::ShutdownRequested());
    Plat::Window::ProcessMessages();
    EXPECT_TRUE(Plat::Window::ShutdownRequested()); // latched, not consumed by reading

    // A new window starts without the old request, and SIGTERM works too.
    Plat::Window::Shutdown();
    // Leaves a window set up for TearDown to shut down.
    ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}"));
    EXPECT_FALSE(Plat::Window::ShutdownRequested());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    Plat::Window::ProcessMessages();
    EXPECT_TRUE(Plat::Window::ShutdownRequested());
}

TEST_F(WindowTest, ShutdownRestoresThePreviousHandler)
{
    Plat::Window::Shutdown();
    struct sigaction current = {};
    // With a null new action sigaction only reads the present one. The check expects SIGINT to
    // have had its default action before the fixture's Setup.
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}"));
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    // Setting up again must install the handler again, not just the first time.
    EXPECT_NE(current.sa_handler, SIG_DFL);
}

TEST_F(WindowTest, MessagesChangeFocusSizeAndCloseInOrder)
{
    EXPECT_TRUE(Plat::Window::IsActive());
    Plat::Window::QueueEvent({Plat::WindowEvent::Deactivate, 0, 0});
    Plat::Window::QueueEvent({Plat::WindowEvent::Resize, 1280, 720});
    Plat::Window::QueueEvent({Plat::WindowEvent::Resize, 0, 0}); // minimised: size kept
    EXPECT_TRUE(Plat::Window::IsActive());                       // nothing happens before dispatch
    Plat::Window::ProcessMessages();
    EXPECT_FALSE(Plat::Window::IsActive());
    EXPECT_EQ(Plat::Window::GetWidth(), 1280);
    EXPECT_EQ(Plat::Window::GetHeight(), 720);
    EXPECT_FALSE(Plat::Window::ShutdownRequested());

    Plat::Window::QueueEvent({Plat::WindowEvent::Activate, 0, 0});
    Plat::Window::QueueEvent({Plat::WindowEvent::Close, 0, 0});
    Plat::Window::ProcessMessages();
    EXPECT_TRUE(Plat::Window::IsActive());
    // Close only raises the request; the window stays active and it is for the caller to end the
    // program.
    EXPECT_TRUE(Plat::Window::ShutdownRequested());
}

TEST_F(WindowTest, AspectRatioIsHeightOverWidth)
{
    struct Case {
        bool fullscreen;
        int32_t width, height;
        float ratio;
    };
    // The ratio is height by width, so 1024x768 gives 0.75 and an upright 600x800 gives more than
    // 1. The last row's size is also what the refused sizes below must leave in place.
    const Case cases[] = {
        {false, 1024, 768, 0.75f},
        {true, 1920, 1080, 0.5625f},
        {false, 600, 800, 800.0f / 600.0f},
    };
    for (const Case& c : cases) {
        // The mode follows from which setter is called; there is no separate switch.
        if (c.fullscreen)
            Plat::Window::SetFullscreenSize(c.width, c.height);
        else
            Plat::Window::SetWindowSize(0, 0, c.width, c.height);
        EXPECT_EQ(Plat::Window::IsFullscreen(), c.fullscreen);
        EXPECT_EQ(Plat::Window::GetWidth(), c.width);
        EXPECT_EQ(Plat::Window::GetHeight(), c.height);
        EXPECT_FLOAT_EQ(Plat::Window::GetAspectRatio(), c.ratio);
    }
    // A zero size is refused, so the ratio never divides by zero.
    Plat::Window::SetWindowSize(0, 0, 0, 0);
    Plat::Window::SetFullscreenSize(-1, 600);
    EXPECT_FLOAT_EQ(Plat::Window::GetAspectRatio(), 800.0f / 600.0f);
}

TEST_F(WindowTest, RecordsTitleVisibilityAndSleeps)
{
    EXPECT_EQ(Plat::Window::GetName(), "{guid}");
    Plat::Window::SetTitle("Emberfall: Gravetide");
    EXPECT_EQ(Plat::Window::GetTitle(), "Emberfall: Gravetide");
    EXPECT_FALSE(Plat::Window::IsVisible());
    Plat::Window::SetVisible(true);
    EXPECT_TRUE(Plat::Window::IsVisible());

    std::vector<uint32_t> slept;
    Plat::Window::SetSleepHook([&](uint32_t ms) { slept.push_back(ms); });
    Plat::Window::Sleep(10);
    Plat::Window::Sleep(0);
    // The hook is told of a sleep of 0 as well.
    EXPECT_EQ(slept, (std::vector<uint32_t>{10, 0}));
}

// Hides the display variables for the test's life.
class NoDisplay {
public:
    NoDisplay()
    {
        for (Saved& v : m_saved) {
            // The value is copied before unsetenv, which may invalidate the pointer getenv
            // returned.
            if (const char* value = std::getenv(v.name)) v.value = value;
            unsetenv(v.name);
        }
    }
    ~NoDisplay()
    {
        for (const Saved& v : m_saved) {
            if (v.value) setenv(v.name, v.value->c_str(), 1);
        }
    }
    // A copy would write the saved values back a second time, at the end of its own life.
    NoDisplay(const NoDisplay&) = delete;
    NoDisplay& operator=(const NoDisplay&) = delete;

private:
    struct Saved {
        const char* name;
        // Empty when the variable was not set, which is not the same as set to an empty string.
        std::optional<std::string> value;
    };
    Saved m_saved[3] = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"SDL_VIDEODRIVER", {}}};
};

TEST(WindowWithoutDisplay, AskingForAWindowSaysWhyAndStaysHeadless)
{
    // Declared first, so the variables stay hidden until everything else in the test is gone.
    const NoDisplay noDisplay;
    struct Case {
        std::vector<const char*> argv;
        bool asked;
    };
    const Case cases[] = {
        {{"gravetide"}, false},
        {{"gravetide", "-window"}, true},
        {{"gravetide", "-FullScreen"}, true},
        {{"gravetide", "-dev", "-nosound"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        Plat::Options::SetCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        // The options have to be parsed before the window is set up, since the wish for a real
        // window is read from them.
        ASSERT_TRUE(Plat::Options::Setup());
        // The sink must exist before Setup to catch what Setup logs.
        db::CaptureSink sink;
        // Setup succeeds in every row: a window that cannot be opened is reported, not treated as
        // an error.
        ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}"));
        EXPECT_FALSE(Plat::Window::IsOnScreen());
        EXPECT_EQ(Plat::Window::GetWindowHandle().system, Plat::NativeWindow::None);
        size_t said = 0;
        for (const std::string& line : sink.Texts()) {
            // Other lines may be logged too, so only those that start with this message are
            // counted.
            if (line.rfind("PLAT -- No window could be opened (", 0) != 0) continue;
            ++said;
            // The reason stands between the brackets and depends on the machine, so only the text
            // around it is compared.
            EXPECT_NE(line.find("): running without one"), std::string::npos) << line;
        }
        EXPECT_EQ(said, c.asked ? 1u : 0u);
        // The headless record behaves as ever.
        EXPECT_EQ(Plat::Window::GetWidth(), 1024);
        Plat::Window::SetWindowSize(0, 0, 800, 600);
        Plat::Window::SetVisible(true);
        Plat::Window::ProcessMessages();
        EXPECT_EQ(Plat::Window::GetWidth(), 800);
        EXPECT_EQ(Plat::Window::GetHeight(), 600);
        EXPECT_TRUE(Plat::Window::IsVisible());
        EXPECT_FALSE(Plat::Window::ShutdownRequested());
        Plat::Window::Shutdown();
        Plat::Options::Shutdown();
    }

    // A display that is named but cannot be reached is no display either.
    setenv("DISPLAY", ":65000", 1);
    // Asks for a real window directly, without a command line; the options are already shut down
    // here.
    Plat::Window::SetScreenRequest(true);
    db::CaptureSink sink;
    ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}"));
    EXPECT_FALSE(Plat::Window::IsOnScreen());
    const std::vector<std::string> lines = sink.Texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("PLAT -- No window could be opened (", 0), 0u) << lines[0];
    Plat::Window::Shutdown();
    // An empty request takes the setting back, so that it does not reach later tests.
    Plat::Window::SetScreenRequest(std::nullopt);
}

} // namespace
