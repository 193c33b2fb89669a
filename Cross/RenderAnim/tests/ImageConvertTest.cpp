/*
 * Pins down what ConvertImage, CreateMipMap and Rescale produce, value by value, and which inputs
 * they turn away. Small builders make the sources: one-row images for the conversions and RedImage
 * for the filters, whose results are read back through the red channel. A refusal is a null
 * pointer or false, in some cases with a log line, which a db::CaptureSink alive during the call
 * collects. CreateMipMap has two forms chosen by constness: a const image gives a new half-size
 * image, a non-const one is reduced in place. That is why the tests cast the reference they pass.
 */
#include "Cross/RenderAnim/ImageConvert.h"

#include "Cross/RenderAnim/Image.h"
#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One-row images; colours are written 0xAARRGGBB.
std::unique_ptr<Image> RowRGBA32(const std::vector<uint32_t>& argb)
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(uint32_t(argb.size()), 1, true);
    // The pixel lies in memory as B, G, R, A, so 0x01020304 shows up in Level0 as 4, 3, 2, 1.
    for (size_t i = 0; i < argb.size(); ++i) image->GetPixels()[i] = MathPrim::Colour::FromARGB(argb[i]);
    return image;
}

std::unique_ptr<Image> RowBytes(int32_t type, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<Image> image = Image::CreateOfType(type);
    // The width follows from the byte count: six bytes of RGB888 make two pixels. The bytes must
    // be a whole number of units, since all of them are copied into a row of that width.
    const uint32_t unit = ImageUnitBytes(type);
    image->Create(uint32_t(bytes.size() / unit), 1, true);
    std::memcpy(image->GetPixelData(), bytes.data(), bytes.size());
    return image;
}

std::unique_ptr<Image> RowPalette(const std::vector<uint8_t>& indices, const std::vector<uint32_t>& entries)
{
    auto image = std::make_unique<Image_Palette>();
    image->Create(uint32_t(indices.size()), 1, true);
    std::memcpy(image->GetPixels(), indices.data(), indices.size());
    // The first value becomes entry 0. Entries past the list keep what Create gave them, and the
    // list may not be longer than the palette.
    for (size_t i = 0; i < entries.size(); ++i) image->GetPalette()[i] = MathPrim::Colour::FromARGB(entries[i]);
    return image;
}

std::vector<uint8_t> Level0(const Image& image)
{
    // A copy, so that the bytes can still be compared after later calls on the image.
    return std::vector<uint8_t>(image.GetPixelData(), image.GetPixelData() + image.GetPixelDataSize());
}

TEST(ConvertImage, PairsGiveExactPixels)
{
    // source is a function, so an image is built only when its case runs and within that case's
    // trace.
    struct Case {
        const char* name;
        int32_t target;
        std::function<std::unique_ptr<Image>()> source;
        std::vector<uint8_t> bytes; // level 0 of the result
    };
    // L8 repeats its byte in three channels and gets alpha 0xFF. Going to RGB888 drops the alpha:
    // 0x12345678 becomes 34 56 78, red first.
    const Case cases[] = {
        {"L8 to RGBA32",
         IMAGETYPE_RGBA32,
         [] {
             return RowBytes(IMAGETYPE_L8, {0x80, 0x00});
         },
         {0x80, 0x80, 0x80, 0xFF, 0x00, 0x00, 0x00, 0xFF}},
        {"PAL8 to RGBA32",
         IMAGETYPE_RGBA32,
         [] {
             // The first pixel uses entry 7, the eighth value in the list, and the second uses
             // entry 0. The entries' own alpha, 0x80 and 0x01, is kept.
             return RowPalette({7, 0}, {0x01020304, 0, 0, 0, 0, 0, 0, 0x80112233});
         },
         {0x33, 0x22, 0x11, 0x80, 0x04, 0x03, 0x02, 0x01}},
        {"RGB888 to RGBA32",
         IMAGETYPE_RGBA32,
         [] {
             // RGB888 stores red first and RGBA32 blue first, so the three bytes come out
             // reversed, followed by alpha 0xFF.
             return RowBytes(IMAGETYPE_RGB888, {0x12, 0x34, 0x56});
         },
         {0x56, 0x34, 0x12, 0xFF}},
        {"RGBA32 to RGBA4444",
         IMAGETYPE_RGBA4444,
         [] {
             // Each channel keeps its high four bits: 0x12345678 gives 0x1357, stored as 57 13.
             // 0x0F0F0F0F gives 0, which shows that the low bits are cut off and not rounded.
             return RowRGBA32({0x12345678, 0xFFFFFFFF, 0x0F0F0F0F});
         },
         {0x57, 0x13, 0xFF, 0xFF, 0x00, 0x00}},
        {"RGBA32 to RGB888", IMAGETYPE_RGB888, [] { return RowRGBA32({0x12345678}); }, {0x34, 0x56, 0x78}},
        // The indices, not the colours' brightness.
        {"PAL8 to L8",
         IMAGETYPE_L8,
         [] {
             return RowPalette({3, 200}, {0xFFFFFFFF, 0xFFFFFFFF});
         },
         {3, 200}},
        {"PAL8 to PAL8",
         IMAGETYPE_PAL8,
         [] {
             return RowPalette({1, 0, 1}, {0, 0xFF00FF00});
         },
         {1, 0, 1}},
        {"RGBA32 to PAL8 (quantised)",
         IMAGETYPE_PAL8,
         [] {
             // The indices follow the quantiser's palette order and not the order of the pixels:
             // blue comes first in the row but gets 1, black gets 0. PalettesComeAlong checks the
             // entries behind them.
             return RowRGBA32({0xFF0000FF, 0xFF000000});
         },
         {1, 0}},
        {"RGB888 to PAL8 (quantised)",
         IMAGETYPE_PAL8,
         [] {
             // Two equal pixels share one palette entry.
             return RowBytes(IMAGETYPE_RGB888, {9, 9, 9, 9, 9, 9});
         },
         {0, 0}},
        {"RGBA32 copy", IMAGETYPE_RGBA32, [] { return RowRGBA32({0x01020304}); }, {4, 3, 2, 1}},
        {"RGBA5551 copy",
         IMAGETYPE_RGBA5551,
         [] {
             // The type stays the same, so the two bytes must come through untouched.
             return RowBytes(IMAGETYPE_RGBA5551, {0xAB, 0xCD});
         },
         {0xAB, 0xCD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Image> source = c.source();
        // Kept aside to show at the end of the loop that the conversion leaves its source alone.
        const std::vector<uint8_t> before = Level0(*source);
        std::unique_ptr<Image> result = ConvertImage(c.target, *source);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetType(), c.target);
        EXPECT_EQ(result->GetWidth(), source->GetWidth());
        EXPECT_EQ(result->GetHeight(), source->GetHeight());
        EXPECT_EQ(Level0(*result), c.bytes);
        EXPECT_EQ(Level0(*source), before);
    }
}

TEST(ConvertImage, PalettesComeAlong)
{
    const std::unique_ptr<Image> source = RowPalette({1, 0}, {0xFF000000, 0x80FF00FF});
    std::unique_ptr<Image> copy = ConvertImage(IMAGETYPE_PAL8, *source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<Image_Palette&>(*copy).GetPalette()[1].ToARGB(), 0x80FF00FFu);

    // Quantised: two colours, each its own entry.
    std::unique_ptr<Image> quantised = ConvertImage(IMAGETYPE_PAL8, *RowRGBA32({0xFF0000FF, 0xFF000000}));
    const auto& palette = static_cast<Image_Palette&>(*quantised);
    EXPECT_EQ(palette.GetPalette()[0].ToARGB(), 0xFF000000u);
    EXPECT_EQ(palette.GetPalette()[1].ToARGB(), 0xFF0000FFu);
    // A 24-bit source is quantised as opaque colours.
    std::unique_ptr<Image> wide = ConvertImage(IMAGETYPE_PAL8, *RowBytes(IMAGETYPE_RGB888, {1, 2, 3}));
    // The bytes 1, 2, 3 are red, green and blue, and the alpha that the source lacks is filled in
    // as 0xFF.
    EXPECT_EQ(static_cast<Image_Palette&>(*wide).GetPalette()[0].ToARGB(), 0xFF010203u);
}

TEST(ConvertImage, BlockImagesCopyEveryLevel)
{
    ImageDXT5 source;
    source.SetMipCount(3);
    source.Create(8, 8, true);
    // The levels take 64, 16 and 16 bytes, so byte 5 exists in each of them. A different value per
    // level shows if one was copied twice or left out.
    for (uint32_t level = 0; level < 3; ++level) source.GetLevelData(level)[5] = uint8_t(level + 1);
    std::unique_ptr<Image> copy = ConvertImage(IMAGETYPE_DXT5, source);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetMipCount(), 3u);
    for (uint32_t level = 0; level < 3; ++level) {
        ASSERT_EQ(copy->GetLevelSize(level), source.GetLevelSize(level));
        EXPECT_EQ(copy->GetLevelData(level)[5], level + 1);
    }
}

TEST(ConvertImage, PairsNotHandledGiveNoImage)
{
    struct Case {
        const char* name;
        int32_t target;
        int32_t source;
        const char* line; // null: nothing reported
    };
    // There are three outcomes: a 16-bit source to RGBA32 reports "TBD", RGBA32 to L8 and L8 to
    // PAL8 fail without a word, and the rest report that the conversion is not handled. Target 3
    // is no image type and must be refused like a known type that has no conversion.
    const Case cases[] = {
        {"RGB565 to RGBA32", IMAGETYPE_RGBA32, IMAGETYPE_RGB565, "TEXTURES -- TBD"},
        {"RGBA5551 to RGBA32", IMAGETYPE_RGBA32, IMAGETYPE_RGBA5551, "TEXTURES -- TBD"},
        {"RGBA4444 to RGBA32", IMAGETYPE_RGBA32, IMAGETYPE_RGBA4444, "TEXTURES -- TBD"},
        {"DXT1 to RGBA32", IMAGETYPE_RGBA32, IMAGETYPE_DXT1, "TEXTURES -- Conversion not handled"},
        {"RGBA32 to L8", IMAGETYPE_L8, IMAGETYPE_RGBA32, nullptr},
        {"L8 to PAL8", IMAGETYPE_PAL8, IMAGETYPE_L8, nullptr},
        {"L8 to RGBA4444", IMAGETYPE_RGBA4444, IMAGETYPE_L8, "TEXTURES -- Conversion not handled"},
        {"PAL8 to RGB888", IMAGETYPE_RGB888, IMAGETYPE_PAL8, "TEXTURES -- Conversion not handled"},
        {"RGBA32 to DXT1", IMAGETYPE_DXT1, IMAGETYPE_RGBA32, "TEXTURES -- Conversion not handled"},
        {"RGBA32 to RGB565", IMAGETYPE_RGB565, IMAGETYPE_RGBA32, "TEXTURES -- Conversion not handled"},
        {"to a value that is no type", 3, IMAGETYPE_RGBA32, "TEXTURES -- Conversion not handled"},
        {"to IMAGETYPE_ANY", IMAGETYPE_ANY, IMAGETYPE_L8, "TEXTURES -- Conversion not handled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Image> source = Image::CreateOfType(c.source);
        source->Create(4, 4, true);
        // The sink is made after the source image, so that it holds lines from the conversion
        // alone; the silent cases need it to be empty.
        db::CaptureSink log;
        EXPECT_EQ(ConvertImage(c.target, *source), nullptr);
        if (c.line) {
            EXPECT_TRUE(log.Contains(c.line));
        } else {
            EXPECT_TRUE(log.Texts().empty());
        }
    }
}

// ---- mip maps ----

// A width x height image whose red channel holds `red`, row by row, with
// green 10, blue 20 and alpha 255.
std::unique_ptr<ImageRGBA32> RedImage(uint32_t width, uint32_t height, const std::vector<uint8_t>& red)
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(width, height, true);
    // The shift binds before the "or", which puts the value in the red byte. The other channels
    // stay flat, so a single masked compare can tell whether a filter disturbed them.
    for (size_t i = 0; i < red.size(); ++i)
        image->GetPixels()[i] = MathPrim::Colour::FromARGB(0xFF000A14 | red[i] << 16);
    return image;
}

std::vector<uint8_t> Reds(const ImageRGBA32& image)
{
    std::vector<uint8_t> reds;
    // The current width and height set the count, so after a reduction in place only the smaller
    // picture is read.
    for (size_t i = 0; i < size_t(image.GetWidth()) * image.GetHeight(); ++i) reds.push_back(image.GetPixels()[i].r);
    return reds;
}

TEST(CreateMipMap, AveragesEachFootprint)
{
    struct Case {
        const char* name;
        uint32_t w, h;
        std::vector<uint8_t> red;
        uint32_t outW, outH;
        std::vector<uint8_t> outRed;
    };
    // Sums are divided by the number of pixels and the rest is dropped: 1 + 1 + 1 + 2 = 5 gives 1,
    // and 10 + 21 = 31 over two pixels gives 15. In the 4x2 case the left footprint is (0 + 4 + 4
    // + 8) / 4 = 4 and the right one (8 + 12 + 12 + 16) / 4 = 12. With 5 columns the footprints
    // are 2 and 3 wide.
    const Case cases[] = {
        {"2x2: (1 + 2 + 3 + 4) >> 2", 2, 2, {1, 2, 3, 4}, 1, 1, {2}},
        {"remainder dropped", 2, 2, {1, 1, 1, 2}, 1, 1, {1}},
        {"4x2", 4, 2, {0, 4, 8, 12, 4, 8, 12, 16}, 2, 1, {4, 12}},
        {"4x4 rows in order",
         4,
         4,
         {0, 0, 100, 100, 0, 0, 100, 100, 40, 40, 200, 200, 40, 40, 200, 200},
         2,
         2,
         {0, 100, 40, 200}},
        // Odd sides: the last column (row) joins the last footprint.
        {"3x2: six pixels", 3, 2, {1, 2, 3, 4, 5, 6}, 1, 1, {3}},
        {"1x2: a side of 1 stays", 1, 2, {10, 21}, 1, 1, {15}},
        {"2x1", 2, 1, {10, 21}, 1, 1, {15}},
        {"1x1 stays", 1, 1, {77}, 1, 1, {77}},
        // (0 + 0 + 0 + 0 + 90 + 90) / 6 and (6 x 9 + 3 x 90) / 9.
        {"5x3", 5, 3, {0, 0, 9, 9, 9, 0, 0, 9, 9, 9, 90, 90, 90, 90, 90}, 2, 1, {30, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy first: the source stays as it is.
        std::unique_ptr<ImageRGBA32> image = RedImage(c.w, c.h, c.red);
        // The const cast picks the form that returns a new image.
        std::unique_ptr<Image> half = CreateMipMap(static_cast<const Image&>(*image));
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->GetWidth(), c.outW);
        EXPECT_EQ(half->GetHeight(), c.outH);
        EXPECT_EQ(Reds(static_cast<const ImageRGBA32&>(*half)), c.outRed);
        EXPECT_EQ(Reds(*image), c.red);
        // The mask leaves out red; what remains must still be alpha 255, green 10 and blue 20.
        EXPECT_EQ(static_cast<const ImageRGBA32&>(*half).GetPixels()[0].ToARGB() & 0xFF00FFFFu, 0xFF000A14u);

        // In place: the same values on the image's own storage.
        const MathPrim::Colour* storage = image->GetPixels();
        const size_t capacity = image->GetCapacity();
        // The non-const cast picks the form that reduces the image itself and returns a bool.
        ASSERT_TRUE(CreateMipMap(static_cast<Image&>(*image)));
        EXPECT_EQ(image->GetWidth(), c.outW);
        EXPECT_EQ(image->GetHeight(), c.outH);
        EXPECT_EQ(image->GetPixelDataSize(), size_t(c.outW) * c.outH * 4);
        EXPECT_EQ(Reds(*image), c.outRed);
        EXPECT_EQ(image->GetPixels(), storage);
        EXPECT_EQ(image->GetCapacity(), capacity);
        // The full size keeps the sides the image was created with, so after a reduction it
        // differs from width and height.
        EXPECT_EQ(image->GetFullWidth(), c.w);
        EXPECT_EQ(image->GetFullHeight(), c.h);
    }
}

// A picture reduced from 300x200 meets odd sides on its way to 1x1; every
// step halves and keeps a flat colour flat.
TEST(CreateMipMap, OddSidesReachOnePixel)
{
    ImageRGBA32 image;
    image.Create(300, 200, true);
    image.Fill(MathPrim::Colour::FromARGB(0x80C0FFEE));
    // Sides are halved with the rest dropped and stop at 1: 75 becomes 37, 25 becomes 12 and 3
    // becomes 1. The second 1x1 is one call more, which must still succeed and change nothing.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{150, 100}, {75, 50}, {37, 25}, {18, 12}, {9, 6},
                                                              {4, 3},     {2, 1},   {1, 1},   {1, 1}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ASSERT_TRUE(CreateMipMap(static_cast<Image&>(image)));
        ASSERT_EQ(image.GetWidth(), w);
        ASSERT_EQ(image.GetHeight(), h);
        // An average of equal values leaves no rest, whether a footprint has 4, 6 or 9 pixels, so
        // the match has to be exact.
        for (size_t i = 0; i < size_t(w) * h; ++i) ASSERT_EQ(image.GetPixels()[i].ToARGB(), 0x80C0FFEEu) << i;
    }
}

TEST(CreateMipMap, PaletteImagesPickTheNearestEntry)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> indices; // 2x2
        std::vector<std::pair<uint8_t, uint32_t>> entries;
        uint8_t out;
    };
    // Two entries of the same colour are equally near, and the lower index is taken even if the
    // pixels used the other. In the last case the average is (0 + 0xFE + 0xFE + 0) / 4 = 0x7F,
    // which is 15 away from 0x70 and 17 from 0x90.
    const Case cases[] = {
        {"all 7", {7, 7, 7, 7}, {{7, 0xFF102030}}, 7},
        {"a lower index with the same colour wins", {7, 7, 7, 7}, {{3, 0xFF102030}, {7, 0xFF102030}}, 3},
        // Black and white average to grey 0x7F: nearer to 0x70 than 0x90.
        {"average then nearest", {1, 2, 2, 1}, {{1, 0xFF000000}, {2, 0xFFFEFEFE}, {5, 0xFF909090}, {9, 0xFF707070}}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image_Palette source;
        source.Create(2, 2, true);
        std::memcpy(source.GetPixels(), c.indices.data(), 4);
        // The search may pick any entry, so those a case does not set need a colour that cannot
        // win.
        for (uint32_t i = 0; i < Image_Palette::kPaletteEntries; ++i)
            source.GetPalette()[i] = MathPrim::Colour::FromARGB(0x00FFFFFF); // far from every test colour
        for (const auto& [index, argb] : c.entries) source.GetPalette()[index] = MathPrim::Colour::FromARGB(argb);
        std::unique_ptr<Image> half = CreateMipMap(static_cast<const Image&>(source));
        ASSERT_NE(half, nullptr);
        ASSERT_EQ(half->GetType(), IMAGETYPE_PAL8);
        const auto& palette = static_cast<const Image_Palette&>(*half);
        EXPECT_EQ(palette.GetPixels()[0], c.out);
        // The whole palette, 256 entries of 4 bytes, goes along unchanged; only the indices are
        // new.
        EXPECT_EQ(std::memcmp(palette.GetPalette(), source.GetPalette(), 1024), 0);
    }
}

TEST(CreateMipMap, OtherTypesAreRefused)
{
    ImageL8 image;
    image.Create(2, 2, true);
    db::CaptureSink log;
    EXPECT_FALSE(CreateMipMap(static_cast<Image&>(image)));
    EXPECT_TRUE(log.Contains("TEXTURES -- CreateMipMap only handles IMAGETYPE_RGBA32"));
    // A refused reduction leaves the image at its old size.
    EXPECT_EQ(image.GetWidth(), 2u);
    EXPECT_EQ(CreateMipMap(static_cast<const Image&>(image)), nullptr);
    // Create was not called, so there are no pixels to average and both forms refuse even the
    // right type.
    ImageRGBA32 empty;
    EXPECT_FALSE(CreateMipMap(static_cast<Image&>(empty)));
    EXPECT_EQ(CreateMipMap(static_cast<const Image&>(empty)), nullptr);
}

// ---- rescaling ----

TEST(Rescale, BellFilterWeights)
{
    struct Case {
        const char* name;
        uint32_t srcW, srcH;
        std::vector<uint8_t> red;
        uint32_t dstW, dstH;
        std::vector<uint8_t> outRed;
    };
    // A neighbour missing on the left is mirrored, so the first pixel counts pixel 1 twice: 0.25 x
    // 80 = 20. On the right the last pixel is used again: 0.875 x 240 + 0.125 x 160 = 230. For 4
    // to 2 the first result is 2 x 0.25 x 80 + 2 x 0.0625 x 160 = 60. The column case gives the
    // same numbers, so both directions use the same weights.
    const Case cases[] = {
        // Same size: 0.125, 0.75, 0.125, reflected at the edges.
        {"4 to 4", 4, 1, {0, 80, 160, 240}, 4, 1, {20, 80, 160, 230}},
        // Halving widens the filter: 0.0625, 0.25, 0.375, 0.25, 0.0625.
        {"4 to 2", 4, 1, {0, 80, 160, 240}, 2, 1, {60, 155}},
        {"4 to 2 down a column", 1, 4, {0, 80, 160, 240}, 1, 2, {60, 155}},
        {"2 to 4", 2, 1, {0, 200}, 4, 1, {50, 100, 175, 200}},
        // Sums are truncated, not rounded: 0.75, 1.5, 2.625, 3.
        {"truncated", 2, 1, {0, 3}, 4, 1, {0, 1, 2, 3}},
        // Thirds: the weights of the middle column sum to just under 1 in
        // doubles, and the truncation shows it.
        {"1 to 3", 1, 1, {90}, 3, 1, {90, 89, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ImageRGBA32> source = RedImage(c.srcW, c.srcH, c.red);
        ImageRGBA32 destination;
        // The size of the destination sets the scale, so it must be created before the call.
        destination.Create(c.dstW, c.dstH, true);
        ASSERT_TRUE(Rescale(*source, destination));
        EXPECT_EQ(Reds(destination), c.outRed);
        // Weights summing to exactly 1 keep the flat channels.
        EXPECT_EQ(destination.GetPixels()[0].ToARGB() & 0xFF00FFFFu, 0xFF000A14u);
    }
}

TEST(Rescale, OnlyThirtyTwoBitImages)
{
    ImageRGBA32 source;
    source.Create(2, 2, true);
    ImageL8 destination;
    destination.Create(1, 1, true);
    db::CaptureSink log;
    // Either side being other than RGBA32 is enough for a refusal, and each of the two calls logs
    // one line.
    EXPECT_FALSE(Rescale(source, destination));
    EXPECT_FALSE(Rescale(destination, source));
    EXPECT_EQ(log.Count("TEXTURES -- Rescale not handled"), 2u);
    ImageRGBA32 empty;
    // An empty source is refused too. It comes after the count above, so a line it might log does
    // not matter there.
    EXPECT_FALSE(Rescale(empty, source));
}

} // namespace
