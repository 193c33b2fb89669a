// The screenshot writer: numbered names, the overlay blend, halving (odd
// sides too), and the frame grab given back on every path.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GUI/ScreenshotWriter.h"
#include "Src/GameObj/GUI/tests/FrameGrabDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using capturetest::CaptureTest;
using capturetest::Grab;
using capturetest::GrabPixel;

std::unique_ptr<ImageRGBA32> Picture(uint32_t width, uint32_t height, const std::vector<MathPrim::Colour>& pixels)
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(width, height, true);
    for (uint32_t i = 0; i < pixels.size(); ++i) image->GetPixels()[i] = pixels[i];
    return image;
}

MathPrim::Colour Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    MathPrim::Colour c;
    c.b = b;
    c.g = g;
    c.r = r;
    c.a = a;
    return c;
}

std::vector<MathPrim::Colour> PixelsOf(const Image& image)
{
    const auto& rgba = static_cast<const ImageRGBA32&>(image);
    return {rgba.GetPixels(), rgba.GetPixels() + size_t(rgba.GetWidth()) * rgba.GetHeight()};
}

using ScreenshotWriterTest = CaptureTest;

TEST_F(ScreenshotWriterTest, NumberedNamesFollowTheLargestNumberOfTheirExtension)
{
    const struct {
        std::vector<std::string> present;
        const char* extension;
        const char* expected;
    } cases[] = {
        {{}, ".tga", "morvane00000.tga"},
        {{"morvane00007.tga", "morvane00003.tga"}, ".tga", "morvane00008.tga"},
        // Another extension's numbers and names without digits do not count.
        {{"morvane00041.jpg", "morvaneX.tga", "morvane.tga", "morvane00002.tga"}, ".tga", "morvane00003.tga"},
        {{"morvane00041.jpg", "morvane00002.tga"}, ".jpg", "morvane00042.jpg"},
    };
    for (const auto& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(m_screen.Path())) {
            std::filesystem::remove(entry.path());
        }
        for (const std::string& name : c.present) m_screen.Write(name, "x");
        SetScreenshotExtension(c.extension);
        EXPECT_TRUE(WriteScreenshot(nullptr, false, false)) << c.expected;
        EXPECT_TRUE(Exists(c.expected)) << c.expected;
    }
    // The number goes on without a new look; a new extension looks again.
    SetScreenshotExtension(".tga");
    m_screen.Write("morvane00010.tga", "x");
    ASSERT_TRUE(WriteScreenshot(nullptr, false, false));
    ASSERT_TRUE(WriteScreenshot(nullptr, false, false));
    EXPECT_TRUE(Exists("morvane00011.tga"));
    EXPECT_TRUE(Exists("morvane00012.tga"));
    EXPECT_EQ(ScreenshotWriter::Instance()->GetNextNumber(), 13);
    SetScreenshotExtension(".tga");
    EXPECT_EQ(ScreenshotWriter::Instance()->GetNextNumber(), -1);
    EXPECT_EQ(Grab().grabs, Grab().releases);
}

TEST_F(ScreenshotWriterTest, TheOverlayBlendsIntoTheRightEdgeByItsAlpha)
{
    // A 3x2 picture under a 2x1 overlay: columns 1 and 2 of row 0 change.
    auto picture = Picture(3, 2,
                           {Bgra(100, 100, 100, 7), Bgra(100, 150, 200, 7), Bgra(10, 20, 30, 7), Bgra(1, 2, 3, 4),
                            Bgra(5, 6, 7, 8), Bgra(9, 10, 11, 12)});
    const auto overlay = Picture(2, 1, {Bgra(255, 0, 128, 128), Bgra(40, 50, 60, 0)});
    ScreenshotWriter::BlendOverlay(*picture, *overlay);
    // 255*128/256 + (100*127 >> 8) = 127 + 49; 0 + (150*127 >> 8) = 74;
    // 128*128/256 + (200*127 >> 8) = 64 + 99. Alpha 0 keeps 255/256 of
    // the picture: (v * 255) >> 8.
    const std::vector<MathPrim::Colour> expected = {Bgra(100, 100, 100, 7), Bgra(176, 74, 163, 7), Bgra(9, 19, 29, 7),
                                                    Bgra(1, 2, 3, 4),       Bgra(5, 6, 7, 8),      Bgra(9, 10, 11, 12)};
    EXPECT_EQ(PixelsOf(*picture), expected);

    // An overlay wider and taller than the picture starts at its left edge
    // and is cut to it.
    auto small = Picture(1, 1, {Bgra(0, 0, 0, 9)});
    ScreenshotWriter::BlendOverlay(*small, *Picture(2, 2, {Bgra(255, 255, 255, 255)}));
    EXPECT_EQ(PixelsOf(*small), std::vector<MathPrim::Colour>{Bgra(254, 254, 254, 9)});

    // Through the writer: only a write with the overlay blends it.
    ScreenshotWriter::Get().SetOverlay(Picture(1, 1, {Bgra(255, 255, 255, 255)}));
    ASSERT_TRUE(WriteScreenshot("Screen:with.tga", true, false));
    ASSERT_TRUE(WriteScreenshot("Screen:without.tga", false, false));
    const auto with = LoadImageFile("Screen:with.tga", IMAGETYPE_RGBA32, 0);
    const auto without = LoadImageFile("Screen:without.tga", IMAGETYPE_RGBA32, 0);
    ASSERT_TRUE(with && without);
    const auto& w = static_cast<const ImageRGBA32&>(*with);
    const auto& wo = static_cast<const ImageRGBA32&>(*without);
    EXPECT_EQ(w.At(2, 0), Bgra(254, 254, 254, 200));
    EXPECT_EQ(w.At(0, 0), Bgra(0, 0, 0, 200));
    EXPECT_EQ(wo.At(2, 0), Bgra(1, 2, 0, 201));
}

TEST_F(ScreenshotWriterTest, HalvingAveragesTheEvenPartOfEveryFrame)
{
    // 5x3: the last column and row are dropped, the 4x2 rest is halved.
    std::vector<MathPrim::Colour> pixels;
    for (uint8_t y = 0; y < 3; ++y) {
        for (uint8_t x = 0; x < 5; ++x) pixels.push_back(Bgra(uint8_t(10 * x), uint8_t(20 * y), 99, 255));
    }
    const auto odd = ScreenshotWriter::Halve(*Picture(5, 3, pixels));
    ASSERT_EQ(odd->GetWidth(), 2u);
    ASSERT_EQ(odd->GetHeight(), 1u);
    // Blue (0 + 10 + 0 + 10) / 4 = 5 and (20 + 30) * 2 / 4 = 25; green
    // (0 + 0 + 20 + 20) / 4 = 10.
    EXPECT_EQ(PixelsOf(*odd), (std::vector<MathPrim::Colour>{Bgra(5, 10, 99, 255), Bgra(25, 10, 99, 255)}));

    const auto even = ScreenshotWriter::Halve(
        *Picture(2, 2, {Bgra(0, 1, 2, 3), Bgra(4, 5, 6, 7), Bgra(8, 9, 10, 11), Bgra(12, 13, 14, 15)}));
    EXPECT_EQ(PixelsOf(*even), std::vector<MathPrim::Colour>{Bgra(6, 7, 8, 9)});

    // A side of 1 has no even part: the frame is kept as it is.
    const auto thin = ScreenshotWriter::Halve(*Picture(1, 2, {Bgra(1, 1, 1, 1), Bgra(2, 2, 2, 2)}));
    EXPECT_EQ(thin->GetWidth(), 1u);
    EXPECT_EQ(thin->GetHeight(), 2u);

    // The writer halves a 3x2 grab to 1x1.
    ASSERT_TRUE(WriteScreenshot("Screen:half.tga", false, true));
    const auto half = LoadImageFile("Screen:half.tga", IMAGETYPE_RGBA32, 0);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->GetWidth(), 1u);
    EXPECT_EQ(half->GetHeight(), 1u);
}

TEST_F(ScreenshotWriterTest, AFrameThatIsNotWrittenIsReportedAndTheGrabGivenBack)
{
    db::CaptureSink log;
    // An extension the image library does not write.
    EXPECT_FALSE(WriteScreenshot("Screen:shot.png", false, false));
    EXPECT_FALSE(Exists("shot.png"));
    EXPECT_TRUE(log.Contains("screenshot: 'Screen:shot.png' was not written"));
    SetScreenshotExtension(".bmp");
    EXPECT_FALSE(ScreenshotWriter::Instance()->Write(nullptr, 1, nullptr));
    EXPECT_EQ(Grab().grabs, 2);
    EXPECT_EQ(Grab().releases, 2);

    // The null device has no frame to give.
    OpenNullDevice();
    log.Clear();
    EXPECT_FALSE(WriteScreenshot("Screen:none.tga", false, false));
    EXPECT_FALSE(Exists("none.tga"));
    EXPECT_TRUE(log.Contains("screenshot: the render device gave no frame"));
}

} // namespace
