// The OpenGL driver drawing into a real X11 window on the (virtual)
// display: what Present shows is read back from the window itself.
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/GL/GlDriverInfo.h"
#include "Engine/Plat/NativeWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr uint32_t kClearColour = 0xFF2060A0; // ARGB
constexpr int kTolerance = 12;

struct Rgb {
    int r, g, b;
};

Rgb FromArgb(uint32_t argb)
{
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

bool Near(Rgb got, Rgb want)
{
    return std::abs(got.r - want.r) <= kTolerance && std::abs(got.g - want.g) <= kTolerance &&
           std::abs(got.b - want.b) <= kTolerance;
}

class GlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr) << "no X display (run under scripts/xvfb-test)";
        const int screen = DefaultScreen(m_x);
        m_window =
            XCreateSimpleWindow(m_x, RootWindow(m_x, screen), 0, 0, kWidth, kHeight, 0, 0, BlackPixel(m_x, screen));
        XSelectInput(m_x, m_window, StructureNotifyMask);
        XMapWindow(m_x, m_window);
        for (XEvent event; XNextEvent(m_x, &event), event.type != MapNotify;) {}

        int32_t status = 0;
        vxEnumerateDrivers(&status, VX_DRIVER_DIR);
        for (const vx::DriverDesc& d : vxGetDriverList())
            if (d.name == vx::kGlDeviceName) m_desc = d;
        ASSERT_EQ(m_desc.name, vx::kGlDeviceName) << "the OpenGL driver was not listed";
        ASSERT_TRUE(vxOpenDevice(&m_desc));
    }
    void TearDown() override
    {
        while (vxEndScene()) {}
        if (vxGetDevice()) {
            vxControl(vx::CONTROL_HOOK_WINDOW, nullptr);
            vxDestroyDevice();
        }
        vxResetState();
        if (m_x) {
            XDestroyWindow(m_x, m_window);
            XCloseDisplay(m_x);
        }
    }

    Plat::NativeWindow Native() const
    {
        Plat::NativeWindow native;
        native.system = Plat::NativeWindow::X11;
        native.display = m_x;
        native.window = m_window;
        return native;
    }
    static void SetMode(int32_t modeFlags)
    {
        vx::DisplayMode mode;
        mode.width = kWidth;
        mode.height = kHeight;
        mode.modeFlags = modeFlags | vx::MODE_WINDOWED;
        ASSERT_NE(vxSetMode(&mode), 0);
    }
    static intptr_t SwapInterval() { return vxControl(vx::kGlControlSwapInterval, nullptr); }

    // A cleared frame with a vertex-coloured triangle over its top left
    // half, presented.
    static void DrawFrame()
    {
        ASSERT_TRUE(vxBeginScene());
        static constexpr float kWhole[4] = {0, 1, 0, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        vxLoadMatrix(vx::MATRIX_PROJECTION, identity);
        vxLoadMatrix(vx::MATRIX_MODELVIEW, identity);
        vxSetViewport(kWhole);
        vxSetClipRect(kWhole);
        vxClear(vx::CLEAR_COLOUR | vx::CLEAR_DEPTH | vx::CLEAR_STENCIL, kClearColour, 1.0f, 0);
        std::vector<vx::ImmediateVertex> v(3);
        const float corners[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
        const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
        for (int i = 0; i < 3; ++i) {
            v[i].x = corners[i][0];
            v[i].y = corners[i][1];
            v[i].z = 0.5f;
            v[i].diffuse = colours[i];
        }
        vxDrawPrimitives(nullptr, vx::PRIM_TRIANGLELIST, v.data(), 3);
        ASSERT_TRUE(vxEndScene());
        vxPresent();
    }

    // The window's pixel in column x, row y from the top, as the display
    // shows it.
    Rgb WindowPixel(int x, int y) const
    {
        XSync(m_x, False);
        XImage* image = XGetImage(m_x, m_window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        const unsigned long pixel = XGetPixel(image, 0, 0);
        const Rgb out{int((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask)),
                      int((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask)),
                      int((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask))};
        XDestroyImage(image);
        return out;
    }
    // The frame grab still holds what was presented (x, y from the top; the
    // grab's rows run from the picture's bottom).
    static bool GrabShows(int x, int y, uint32_t argb)
    {
        const auto* grab = reinterpret_cast<const vx::FrameGrab*>(vxControl(vx::CONTROL_GRAB_FRAME, nullptr));
        if (!grab || grab->width != kWidth || grab->height != kHeight) return false;
        const uint8_t* p = &grab->pixels[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
        const bool near = Near({p[2], p[1], p[0]}, FromArgb(argb));
        vxControl(vx::CONTROL_RELEASE_GRAB, nullptr);
        return near;
    }

    Display* m_x = nullptr;
    Window m_window = 0;
    vx::DriverDesc m_desc;
};

TEST_F(GlWindowTest, PresentShowsTheClearedFrameAndTriangleInTheWindow)
{
    Plat::NativeWindow native = Native();
    vxControl(vx::CONTROL_HOOK_WINDOW, &native);
    SetMode(vx::MODE_NOVSYNC);
    ASSERT_EQ(SwapInterval(), 0) << "the device did not take the window";
    DrawFrame();
    struct Point {
        int x, y;
        uint32_t argb;
        const char* what;
    };
    const Point points[] = {{0, 0, 0xFFFF0000, "red corner, top left"},
                            {kWidth - 3, 0, 0xFF0AF500, "green corner, top right"},
                            {0, kHeight - 3, 0xFF0A00F0, "blue corner, bottom left"},
                            {kWidth - 2, kHeight - 2, kClearColour, "cleared, bottom right"}};
    for (const Point& p : points) {
        const Rgb got = WindowPixel(p.x, p.y);
        EXPECT_TRUE(Near(got, FromArgb(p.argb)))
            << p.what << " at (" << p.x << ", " << p.y << "): got " << got.r << " " << got.g << " " << got.b;
        EXPECT_TRUE(GrabShows(p.x, p.y, p.argb)) << p.what << " in the frame grab";
    }
}

TEST_F(GlWindowTest, StatesSetAgainOnTheWindowsNewContextReachIt)
{
    // Cull mode 1 on the off-screen context: the corner triangle winds
    // clockwise on the screen and is kept.
    vxSetCullMode(1);
    Plat::NativeWindow native = Native();
    vxControl(vx::CONTROL_HOOK_WINDOW, &native);
    SetMode(vx::MODE_NOVSYNC);
    ASSERT_EQ(SwapInterval(), 0) << "the device did not take the window";
    // The same mode again on the window's context, which starts from
    // OpenGL's defaults (another front face): a record of the old
    // context's states would leave the call out and cull the triangle.
    vxSetCullMode(1);
    DrawFrame();
    EXPECT_TRUE(Near(WindowPixel(0, 0), FromArgb(0xFFFF0000))) << "the triangle was culled";
    EXPECT_TRUE(GrabShows(0, 0, 0xFFFF0000)) << "the triangle was culled in the frame grab";
}

TEST_F(GlWindowTest, SwapIntervalFollowsTheModesVsyncAndLeavesWithTheWindow)
{
    EXPECT_EQ(SwapInterval(), -1) << "off screen before the hook";
    Plat::NativeWindow native = Native();
    vxControl(vx::CONTROL_HOOK_WINDOW, &native);
    struct Case {
        int32_t flags;
        intptr_t interval;
    };
    for (const Case c : {Case{0, 1}, Case{vx::MODE_NOVSYNC, 0}, Case{0, 1}}) {
        SetMode(c.flags);
        EXPECT_EQ(SwapInterval(), c.interval) << "mode flags " << c.flags;
    }
    // Unhooked, the device draws off screen again and the grab goes on.
    vxControl(vx::CONTROL_HOOK_WINDOW, nullptr);
    EXPECT_EQ(SwapInterval(), -1);
    DrawFrame();
    EXPECT_TRUE(GrabShows(kWidth - 2, kHeight - 2, kClearColour));
}

TEST_F(GlWindowTest, AWindowThatCannotBeDrawnIntoLeavesTheDeviceOffScreen)
{
    SetMode(vx::MODE_NOVSYNC);
    Plat::NativeWindow none;
    Plat::NativeWindow wayland;
    wayland.system = Plat::NativeWindow::Wayland;
    Plat::NativeWindow noDisplay = Native();
    noDisplay.display = nullptr;
    Plat::NativeWindow gone = Native();
    gone.window = 0x7FFFFFF; // no window has this id
    for (Plat::NativeWindow* window : {&none, &wayland, &noDisplay, &gone}) {
        vxControl(vx::CONTROL_HOOK_WINDOW, window);
        EXPECT_EQ(SwapInterval(), -1) << "window system " << window->system << ", id " << window->window;
        DrawFrame();
        EXPECT_TRUE(GrabShows(0, 0, 0xFFFF0000)) << "window system " << window->system;
    }
}

} // namespace
