#include "Cross/RenderAnim/MedianCutQuantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Colours are written 0xAARRGGBB; channel 0 is blue.
std::unique_ptr<ImageRGBA32> QuantizeSource(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(width, height, true);
    for (size_t i = 0; i < argb.size(); ++i) image->GetPixels()[i] = MathPrim::Colour::FromARGB(argb[i]);
    return image;
}

TEST(MedianCutQuantizer, PalettesAndIndices)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;
        uint32_t maxColours;
        std::vector<uint32_t> palette; // entries written, in box order
        std::vector<uint8_t> indices;
    };
    const Case cases[] = {
        {"one colour", {0x80405060, 0x80405060, 0x80405060}, 256, {0x80405060}, {0, 0, 0}},
        // Split on channel 0 (blue) at 127: each box holds one colour.
        {"two colours", {0xFF0000FF, 0xFF000000, 0xFF0000FF}, 256, {0xFF000000, 0xFF0000FF}, {1, 0, 1}},
        {"three colours, each its own entry",
         {0xFF102030, 0x00000000, 0xFFFFFFFF, 0x00000000},
         256,
         {0x00000000, 0xFF102030, 0xFFFFFFFF},
         {1, 0, 2, 0}},
        // One box: the centre of 10..21 is 15 (rounded down), as for 10..20.
        {"centre rounds down", {0x0000000A, 0x00000015}, 1, {0x0000000F}, {0, 0}},
        // Blue 0, 10, 200, 255 in two boxes: 0..10 and 200..255.
        {"more colours than entries",
         {0x000000C8, 0x00000000, 0x000000FF, 0x0000000A},
         2,
         {0x00000005, 0x000000E3},
         {1, 0, 1, 0}},
        // Blue and red both span 0..100: the later channel (red) is split
        // first, leaving blue 0..100 together in box 0.
        {"ties go to the later channel", {0x00000000, 0x00000064, 0x00640000}, 2, {0x00000032, 0x00640000}, {0, 0, 1}},
        {"alpha counts like the others", {0x00123456, 0xFF123456}, 256, {0x00123456, 0xFF123456}, {0, 1}},
        {"a limit of 0 is one entry", {0x00000000, 0x000000FE}, 0, {0x0000007F}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ImageRGBA32> sourcePtr = QuantizeSource(uint32_t(c.pixels.size()), 1, c.pixels);
        const ImageRGBA32& source = *sourcePtr;
        Image_Palette palette;
        for (uint32_t i = 0; i < Image_Palette::kPaletteEntries; ++i)
            palette.GetPalette()[i] = MathPrim::Colour::FromARGB(0x12345678);
        QuantizeToPalette(source, palette, c.maxColours);
        ASSERT_EQ(palette.GetWidth(), source.GetWidth());
        ASSERT_EQ(palette.GetHeight(), 1u);
        for (size_t i = 0; i < c.palette.size(); ++i) EXPECT_EQ(palette.GetPalette()[i].ToARGB(), c.palette[i]) << i;
        // Entries past the boxes are not written.
        EXPECT_EQ(palette.GetPalette()[c.palette.size()].ToARGB(), 0x12345678u);
        for (size_t i = 0; i < c.indices.size(); ++i) EXPECT_EQ(palette.GetPixels()[i], c.indices[i]) << i;
    }
}

TEST(MedianCutQuantizer, ManyColoursStayWithinTheLimitAndTheirBoxes)
{
    ImageRGBA32 source;
    source.Create(64, 64, true);
    for (uint32_t i = 0; i < 64 * 64; ++i) source.GetPixels()[i] = MathPrim::Colour::FromARGB(i * 2654435761u);
    Image_Palette palette;
    QuantizeToPalette(source, palette, 256);
    // Every pixel's entry lies near it: each channel within the box that
    // holds it, so no further than the widest box allows.
    int worst = 0;
    for (uint32_t i = 0; i < 64 * 64; ++i) {
        const MathPrim::Colour p = source.GetPixels()[i];
        const MathPrim::Colour e = palette.GetPalette()[palette.GetPixels()[i]];
        worst = std::max({worst, std::abs(p.b - e.b), std::abs(p.g - e.g), std::abs(p.r - e.r), std::abs(p.a - e.a)});
    }
    EXPECT_LT(worst, 128);
}

TEST(MedianCutQuantizer, EmptyAndTwentyFourBitSources)
{
    ImageRGBA32 empty;
    empty.Create(0, 5, true);
    Image_Palette palette;
    palette.Create(2, 2, true);
    QuantizeToPalette(empty, palette, 256);
    EXPECT_EQ(palette.GetWidth(), 0u);
    EXPECT_EQ(palette.GetHeight(), 5u);
    EXPECT_EQ(palette.GetPixelDataSize(), 0u);

    ImageRGB888 rgb;
    rgb.Create(2, 1, true);
    rgb.GetPixels()[0] = Colour_RGB888{1, 2, 3};
    rgb.GetPixels()[1] = Colour_RGB888{1, 2, 3};
    QuantizeToPalette(rgb, palette, 256);
    EXPECT_EQ(palette.GetPalette()[0].ToARGB(), 0xFF010203u);
    EXPECT_EQ(palette.GetPixels()[1], 0);
}

} // namespace
