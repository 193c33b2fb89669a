// The world view's captures on small synthetic frames: the jittered
// super-screenshot's interleaved composite and the world shot's tiled one
// byte for byte, movie capture's numbering, the grids refused, composites
// that cannot be finished removed, and every capture failing cleanly on
// the null device.
#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GUI/SimVisWidget.h"
#include "Src/GameObj/GUI/WorldViewCapture.h"
#include "Src/GameObj/GUI/tests/FrameGrabDevice.h"
#include "simvis/SimVis.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

using capturetest::CaptureTest;
using capturetest::Grab;
using capturetest::GrabPixel;

// Lets a test start a capture and then step it frame by frame, with no window or message loop. The
// output lands in the base fixture's screen folder, where the tests look for files and read their
// bytes.
class WorldViewCaptureTest : public CaptureTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. captureDone is a static member, so it would otherwise
        // carry over whatever value an earlier test left in it.
        CaptureTest::SetUp();
        WorldViewCapture::captureDone = true;
    }
    // Each FrameStep stands for one drawn frame. The default 3 by 2 window matches the size of the
    // grabbed frames, so only a test that passes its own size can tell the two apart.
    void Run(WorldViewCapture& capture, int32_t frames, int32_t windowWidth = 3, int32_t windowHeight = 2)
    {
        for (int32_t f = 0; f < frames; ++f) capture.FrameStep(windowWidth, windowHeight);
    }
    // Patterns may use fewer than three placeholders, because printf formatting ignores surplus
    // arguments. A name longer than 127 characters would be cut off rather than overrun the
    // buffer.
    std::string Name(const char* pattern, int32_t a, int32_t b = 0, int32_t c = 0)
    {
        char name[128];
        std::snprintf(name, sizeof(name), pattern, a, b, c);
        return name;
    }
};

// A grid of 2 makes four tiles. With nothing saved by the first step, tiles 0 to 3 are saved by
// steps two to five. The sixth step is one too many on purpose: the grab count must still be 4
// after it.
TEST_F(WorldViewCaptureTest, ASuperScreenshotInterleavesItsJitteredTiles)
{
    WorldViewCapture capture;
    ASSERT_TRUE(capture.SetGridSize(2));
    capture.StartSuperScreenshot();
    // The first frame has nothing to save; the fifth saves the last tile
    // and composes.
    Run(capture, 6);
    EXPECT_FALSE(capture.IsRunning());
    EXPECT_EQ(Grab().grabs, 4);
    for (int32_t k = 0; k < 4; ++k) EXPECT_TRUE(Exists(Name("tellan_composite_%d.tga", k))) << k;

    // Output row y * n + t, column x * n + i is pixel (x, y) of tile
    // n * t + i (tile k holds grab k).
    const int32_t n = 2, w = 3, h = 2;
    std::vector<uint8_t> pixels;
    for (int32_t r = 0; r < n * h; ++r) {
        for (int32_t c = 0; c < n * w; ++c) {
            // For example r = 1 and c = 4 give tile 2 * 1 + 0 = 2 and its pixel (2, 0). Only the
            // first three bytes of the grabbed pixel are kept, because the tiles are 32-bit and
            // the composite is 24-bit.
            const std::vector<uint8_t> p = GrabPixel(n * (r % n) + c % n, c / n, r / n);
            pixels.insert(pixels.end(), p.begin(), p.begin() + 3);
        }
    }
    EXPECT_EQ(Bytes("tellan_composite_out.tga"), Tga24(n * w, n * h, pixels));

    // The projection moves before each frame of the countdown and goes
    // back when the composite is made.
    const std::vector<capturetest::ControlCall>& calls = Grab().controls;
    // Three pairs of operation 6 then 7 come from the countdown, and one last pair in the reverse
    // order, 7 then 6, undoes them. The size is asserted first because the checks below index up
    // to call 7.
    ASSERT_EQ(calls.size(), 8u);
    const int32_t operations[] = {6, 7, 6, 7, 6, 7, 7, 6};
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].operation, operations[i]) << i;
    // With the 3 by 2 frame this is 0.4905 / 3 = 0.1635 across, and 0.4905 / 2 = 0.24525 down on
    // the next line.
    EXPECT_FLOAT_EQ(calls[0].offset[0], 0.5f * 0.981f / 3.0f); // countdown 3
    EXPECT_FLOAT_EQ(calls[0].offset[1], 0.5f * 0.981f / 2.0f);
    EXPECT_FLOAT_EQ(calls[0].offset[2], 1.0f);
    EXPECT_EQ(calls[1].value, 0);
    EXPECT_EQ(calls[6].value, 1);
    // The comparison is exact, so an offset that was taken back by subtraction and left a rounding
    // remainder would fail here.
    EXPECT_EQ(calls[7].offset[0], 0.0f);
    EXPECT_EQ(calls[7].offset[1], 0.0f);
}

TEST_F(WorldViewCaptureTest, MoviesTakeTheFirstFreeNumberAndOneFilePerFrame)
{
    WorldViewCapture capture;
    capture.StartMovie(3, false);
    capture.StartSuperScreenshot(); // ignored while a movie runs
    // Five steps are more than the three frames asked for, so the absence of file 3 shows that the
    // movie ends by itself at its limit.
    Run(capture, 5);
    for (int32_t f = 0; f < 3; ++f) EXPECT_TRUE(Exists(Name("moviecap_%02d_%05d.tga", 0, f))) << f;
    EXPECT_FALSE(Exists(Name("moviecap_%02d_%05d.tga", 0, 3)));
    EXPECT_FALSE(Exists("tellan_composite_0.tga"));

    // The next movie, halved, stopped after two frames: the frame drawn
    // when it stops is still saved.
    capture.StartMovie(10, true);
    // Movie 0 already has files in the folder, so the next free number is 1.
    EXPECT_EQ(capture.GetMovieNumber(), 1);
    // The first of the three steps saves nothing and the other two save frames 0 and 1. The step
    // after StopMovie saves frame 2, which makes the frame count 3, and the remaining steps add no
    // frame 3.
    Run(capture, 3);
    capture.StopMovie();
    Run(capture, 3);
    EXPECT_FALSE(capture.IsRunning());
    EXPECT_EQ(capture.GetMovieFrame(), 3);
    // Halving rounds down: 3 / 2 = 1 and 2 / 2 = 1. The file is then an 18-byte header and a
    // single 32-bit pixel.
    EXPECT_EQ(Bytes(Name("moviecap_%02d_%05d.tga", 1, 2)).size(), 18u + 4u) << "halved to 1x1";
    EXPECT_FALSE(Exists(Name("moviecap_%02d_%05d.tga", 1, 3)));

    // A movie cannot start over a super-screenshot.
    capture.StartSuperScreenshot();
    capture.StartMovie(5, false);
    EXPECT_FALSE(capture.IsMovie());
}

// A refused size must leave the old grid in place, here the default whose 100 tiles are 10 by 10.
// INT_MAX is among the cases because squaring it for a tile count would overflow, so the range has
// to be checked before any multiplication.
TEST_F(WorldViewCaptureTest, GridsBelowOneOrTooLargeAreRefused)
{
    WorldViewCapture capture;
    db::CaptureSink log;
    for (int32_t n : {0, -1, WorldViewCapture::kMaxGridSize + 1, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(capture.SetGridSize(n)) << n;
        EXPECT_EQ(capture.GetGridSize(), WorldViewCapture::kDefaultGridSize);
        EXPECT_EQ(capture.GetTileCount(), 100);
    }
    EXPECT_TRUE(log.Contains("superscreenshot_res: a grid of 0 is refused (1 to 16)"));
    EXPECT_TRUE(capture.SetGridSize(WorldViewCapture::kMaxGridSize));
    EXPECT_EQ(capture.GetTileCount(), 256);

    // A running super-screenshot keeps its grid; its composite takes the
    // frames' size, not the window's.
    ASSERT_TRUE(capture.SetGridSize(1));
    capture.StartSuperScreenshot();
    // The new size is accepted but must not reach the capture already under way. One 3 by 2 tile
    // at three bytes a pixel gives 18 + 18 = 36 bytes, while a grid of 3 would give 18 + 9 * 6 * 3
    // = 180.
    ASSERT_TRUE(capture.SetGridSize(3));
    Run(capture, 3, 640, 480);
    EXPECT_TRUE(Exists("tellan_composite_out.tga"));
    EXPECT_EQ(Bytes("tellan_composite_out.tga").size(), 18u + 3u * 3u * 2u);
}

TEST_F(WorldViewCaptureTest, ACompositeThatCannotBeFinishedIsRemoved)
{
    WorldViewCapture capture;
    ASSERT_TRUE(capture.SetGridSize(2));
    capture.StartSuperScreenshot();
    // Five steps are just enough for the four tiles and the composite, so the file removed further
    // down is at first a complete one.
    Run(capture, 5);
    ASSERT_TRUE(Exists("tellan_composite_out.tga"));
    std::filesystem::remove(m_screen / "tellan_composite_2.tga");
    // Tiles are read in order, and each case fails at a different one. At width 3 tiles 0 and 1
    // fit and the missing tile 2 stops the work. At width 4 tile 0, which is 3 by 2, is already
    // refused, so the missing tile is not reached.
    const struct {
        int32_t width;
        const char* why;
    } cases[] = {
        {3, "capture: 'Screen:tellan_composite_out.tga' removed: 'Screen:tellan_composite_2.tga' cannot be opened"},
        {4, "capture: 'Screen:tellan_composite_out.tga' removed: 'Screen:tellan_composite_0.tga' is not a 32-bit "
            "picture of 4x2"},
    };
    for (const auto& c : cases) {
        db::CaptureSink log;
        EXPECT_FALSE(WorldViewCapture::ComposeInterleaved(2, c.width, 2));
        EXPECT_FALSE(Exists("tellan_composite_out.tga"));
        EXPECT_TRUE(log.Contains(c.why)) << c.why;
    }
    db::CaptureSink log;
    // No tiles of shot 7 were ever written, so the first one, row 0 and column 0, is already
    // missing.
    EXPECT_FALSE(WorldViewCapture::ComposeTiled(7, 1, 3, 2));
    EXPECT_FALSE(Exists("superscreenshot_final_7.tga"));
    EXPECT_TRUE(log.Contains("capture: 'Screen:superscreenshot_final_7.tga' removed: "
                             "'Screen:superscreenshot_tmp_7x0x0.tga' cannot be opened"));
}

// Adds SimVis around the capture fixture for the tests that build a SimVisWidget. It is created
// after the base set-up and destroyed before the base tear-down.
class WorldShotTest : public WorldViewCaptureTest {
protected:
    void SetUp() override
    {
        WorldViewCaptureTest::SetUp();
        // A fatal failure here skips the test body, but gtest still calls TearDown, so Destroy
        // runs even when Create has failed.
        ASSERT_TRUE(SimVis::Create(false));
    }
    void TearDown() override
    {
        SimVis::Destroy();
        WorldViewCaptureTest::TearDown();
    }
};

TEST_F(WorldShotTest, TheWorldShotStitchesItsTilesBottomRowFirst)
{
    SimVisWidget view;
    std::vector<int32_t> modes;
    int32_t mode = 0;
    // The widget reads and changes the screen mode through these two functions. Logging the sets
    // shows that the shot switches to mode 1 and afterwards puts back the 0 it started from.
    view.SetScreenModeAccess([&] { return mode; },
                             [&](int32_t m) {
                                 mode = m;
                                 modes.push_back(m);
                             });
    ASSERT_TRUE(view.GetCapture().SetGridSize(2));
    ASSERT_TRUE(view.TakeWorldShot());
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 0}));
    // The number is that of the next shot: shot 0 has been written, and the second call below
    // writes final_1.
    EXPECT_EQ(view.GetCapture().GetWorldShotNumber(), 1);

    // Tile (i, j) holds grab 2i + j; the picture's top band is tile row 1.
    const int32_t n = 2, w = 3, h = 2;
    std::vector<uint8_t> pixels;
    for (int32_t r = 0; r < n * h; ++r) {
        // Rows 0 and 1 give t = 1 and rows 2 and 3 give t = 0. Rows inside a band are not flipped:
        // r = 3, j = 1, x = 2 reads grab 1 at pixel (2, 1).
        const int32_t t = n - r / h - 1;
        for (int32_t j = 0; j < n; ++j) {
            for (int32_t x = 0; x < w; ++x) {
                const std::vector<uint8_t> p = GrabPixel(n * t + j, x, r % h);
                pixels.insert(pixels.end(), p.begin(), p.begin() + 3);
            }
        }
    }
    EXPECT_EQ(Bytes("superscreenshot_final_0.tga"), Tga24(n * w, n * h, pixels));
    // The tiles stay on disk after the picture has been put together.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) EXPECT_TRUE(Exists(Name("superscreenshot_tmp_%dx%dx%d.tga", 0, i, j)));
    }
    ASSERT_TRUE(view.TakeWorldShot());
    EXPECT_TRUE(Exists("superscreenshot_final_1.tga"));
}

TEST(WorldShotProjection, EachTileCoversItsShareOfTheView)
{
    // A 90-degree view with aspect 1 at near 1 spans -1..1 both ways.
    const struct {
        int32_t n, i, j;
        float left, right, top, bottom;
    } cases[] = {
        {1, 0, 0, -1.0f, 1.0f, 1.0f, -1.0f},
        {2, 0, 0, -1.0f, 0.0f, 1.0f, 0.0f},
        {2, 1, 1, 0.0f, 1.0f, 0.0f, -1.0f},
    };
    const float nearDistance = 1.0f, farDistance = 101.0f;
    for (const auto& c : cases) {
        float m[16];
        SimVisWidget::TileProjection(c.n, c.i, c.j, float(M_PI / 2), 1.0f, nearDistance, farDistance, m);
        // For tile (0, 0) of a grid of 2 the scale is 2 / (0 + 1) = 2, and the shifts are m[8] =
        // -1 / -1 = 1 and m[9] = 1 / -1 = -1.
        EXPECT_NEAR(m[0], 2.0f / (c.right - c.left), 1e-5f);
        EXPECT_NEAR(m[5], 2.0f / (c.top - c.bottom), 1e-5f);
        EXPECT_NEAR(m[8], (c.left + c.right) / (c.left - c.right), 1e-5f);
        EXPECT_NEAR(m[9], (c.top + c.bottom) / (c.bottom - c.top), 1e-5f);
        // Depth runs from 0 to 1. Here m[10] is 1.01 and m[14] is -1.01, so z = 1 gives 0 / 1 = 0
        // and z = 101 gives 101 / 101 = 1. With m[11] = 1 and m[15] = 0 the divisor w is z itself.
        EXPECT_FLOAT_EQ(m[10], farDistance / (farDistance - nearDistance));
        EXPECT_EQ(m[11], 1.0f);
        EXPECT_FLOAT_EQ(m[14], nearDistance * farDistance / (nearDistance - farDistance));
        EXPECT_EQ(m[15], 0.0f);
    }
}

TEST_F(WorldShotTest, OnTheNullDeviceEveryCaptureStopsWithItsReason)
{
    // The null device is opened before the mode is set, so that the small 3 by 2 mode applies to
    // it. One log sink then gathers the messages of all three kinds of capture.
    OpenNullDevice();
    vx::DisplayMode small;
    small.width = 3;
    small.height = 2;
    vxSetMode(&small);
    db::CaptureSink log;

    WorldViewCapture capture;
    ASSERT_TRUE(capture.SetGridSize(2));
    capture.StartSuperScreenshot();
    Run(capture, 3);
    EXPECT_FALSE(capture.IsRunning());
    EXPECT_TRUE(log.Contains(
        "superscreenshot: 'Screen:tellan_composite_0.tga' could not be written; super-screenshot stopped"));

    capture.StartMovie(3, true);
    Run(capture, 3);
    EXPECT_FALSE(capture.IsRunning());
    EXPECT_TRUE(
        log.Contains("capturemoviestart: 'Screen:moviecap_00_00000.tga' could not be written; movie capture stopped"));

    SimVisWidget view;
    EXPECT_FALSE(view.TakeWorldShot());
    // A failed shot does not use up its number.
    EXPECT_EQ(view.GetCapture().GetWorldShotNumber(), 0);
    EXPECT_TRUE(log.Contains(
        "superscreenshotworld: 'Screen:superscreenshot_tmp_0x0x0.tga' could not be written; shot stopped"));
    // A failed write must not leave an empty or partial file behind either.
    EXPECT_TRUE(std::filesystem::is_empty(m_screen.Path()));
}

} // namespace
