#include "Engine/Plat/Window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}")); }
    void TearDown() override
    {
        Plat::Window::SetSleepHook({});
        Plat::Window::Shutdown();
    }
};

TEST_F(WindowTest, SignalRaisesCloseRequestUntilShutdown)
{
    EXPECT_FALSE(Plat::Window::ShutdownRequested());
    ASSERT_EQ(std::raise(SIGINT), 0); // handled: the test process lives on
    EXPECT_TRUE(Plat::Window::ShutdownRequested());
    Plat::Window::ProcessMessages();
    EXPECT_TRUE(Plat::Window::ShutdownRequested()); // latched, not consumed by reading

    // A new window starts without the old request, and SIGTERM works too.
    Plat::Window::Shutdown();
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
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    ASSERT_TRUE(Plat::Window::Setup(nullptr, "{guid}"));
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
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
    EXPECT_TRUE(Plat::Window::ShutdownRequested());
}

TEST_F(WindowTest, AspectRatioIsHeightOverWidth)
{
    struct Case {
        bool fullscreen;
        int32_t width, height;
        float ratio;
    };
    const Case cases[] = {
        {false, 1024, 768, 0.75f},
        {true, 1920, 1080, 0.5625f},
        {false, 600, 800, 800.0f / 600.0f},
    };
    for (const Case& c : cases) {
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
    EXPECT_EQ(slept, (std::vector<uint32_t>{10, 0}));
}

} // namespace
