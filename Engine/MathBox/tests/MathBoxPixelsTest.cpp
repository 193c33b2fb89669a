/*
 * Checks the pixel and fog operations against values worked out by hand. Bytes turns readable
 * 0xAARRGGBB values into the byte order the operations use, and Pixel turns one result back for
 * comparison. The fixture gives every test a fresh instance and removes it afterwards, so no test
 * depends on another having run.
 */
#include "Engine/MathBox/MathBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Pixels as 0xAARRGGBB values, stored as the little-endian bytes the
// operations work on.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> out;
    for (uint32_t v : argb) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v >> 16));
        out.push_back(uint8_t(v >> 24));
    }
    return out;
}

uint32_t Pixel(const std::vector<uint8_t>& bytes, size_t i)
{
    // Each byte is widened to 32 bits before the shift, so an alpha of 0x80 or more does not run
    // into the sign bit of an int.
    return uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 | uint32_t(bytes[i * 4 + 2]) << 16 |
           uint32_t(bytes[i * 4 + 3]) << 24;
}

// Creates the library with extensions disabled. ASSERT_TRUE in SetUp stops the test body when that
// fails, so box() is not reached with a null pointer.
class MathBoxPixels : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(MathBox::Initialize(true, MathBox::kVersion)); }
    void TearDown() override { MathBox::Shutdown(); }
    MathBox& box() { return *MathBox::s_pMathBox; }
};

TEST_F(MathBoxPixels, BlendsByMaskFromKeepToReplace)
{
    // Mask 0 keeps, 255 replaces, 128 mixes about half way (rounded).
    std::vector<uint8_t> image = Bytes({0xFF000000, 0xFF000000, 0xFF000000, 0x00FFFFFF});
    // One mask byte per pixel, not per channel: the 128 applies to all four channels of the third
    // pixel.
    const uint8_t mask[] = {0, 255, 128, 255};
    box().BlendColourMasked(image.data(), 4, 0xFFC86400, mask);
    EXPECT_EQ(Pixel(image, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(image, 1), 0xFFC86400u);
    EXPECT_EQ(Pixel(image, 2), 0xFF643200u); // 200*128/255 = 100.4, 100*128/255 = 50.2
    EXPECT_EQ(Pixel(image, 3), 0xFFC86400u); // alpha takes part too

    // The third pixel has mask 255 over an all-zero source, so it must become exactly 0, with
    // nothing of the old 0x80 left by rounding.
    std::vector<uint8_t> target = Bytes({0xFF102030, 0xFF102030, 0x80808080});
    const std::vector<uint8_t> source = Bytes({0xFFFFFFFF, 0xFFFFFFFF, 0x00000000});
    const uint8_t mask2[] = {0, 255, 255};
    box().BlendPixelsMasked(target.data(), 3, source.data(), mask2);
    EXPECT_EQ(Pixel(target, 0), 0xFF102030u);
    EXPECT_EQ(Pixel(target, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(target, 2), 0x00000000u);
}

TEST_F(MathBoxPixels, CopiesWholeRange)
{
    std::vector<uint8_t> image(3 * 4, 0);
    // The values differ from pixel to pixel, so a copy that is too short or out of place shows up
    // in the comparison.
    const std::vector<uint8_t> source = Bytes({1, 2, 3});
    box().CopyPixels(image.data(), 3, source.data());
    EXPECT_EQ(image, source);
}

TEST_F(MathBoxPixels, CopyIntoRectPlacesAndClipsToTheImage)
{
    struct Case {
        const char* name;
        int32_t left, top;
        std::vector<uint32_t> expected; // 4x3 image after placing a 2x2 insignia of 1,2 / 3,4
    };
    // The insignia's pixels are numbered 1 to 4, so the expected image shows which of them landed
    // where. At (-1, -1) only its bottom right pixel, 4, falls inside, at image position 0. At (3,
    // 2) only pixel 1 does, at position 11. The INT32_MIN case exercises the 64-bit clipping sums.
    const Case cases[] = {
        {"inside", 1, 1, {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0}},
        {"top left corner", 0, 0, {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0}},
        {"overhangs right and bottom", 3, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"overhangs left and top", -1, -1, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"wholly outside", 10, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"far negative", INT32_MIN, INT32_MIN, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    const std::vector<uint8_t> insignia = Bytes({1, 2, 3, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new zeroed image for each case keeps pixels of the previous placement out of the
        // comparison.
        std::vector<uint8_t> image(4 * 3 * 4, 0);
        box().CopyIntoRect(image.data(), 4, 3, c.left, c.top, insignia.data(), 2, 2);
        EXPECT_EQ(image, Bytes(c.expected));
    }
}

} // namespace

TEST_F(MathBoxPixels, FogOfWarGridGivesBrightnessInTheTopByte)
{
    // Never seen, explored, visible, visible (any code above 1); the values
    // are clamped to a byte.
    const uint8_t grid[4] = {0, 1, 2, 7};
    uint32_t words[4] = {};
    // 112 is 0x70, hence 0x70707070 for the explored cell.
    box().ConvertFogOfWarGrid(grid, 4, 112, 255, words);
    EXPECT_EQ(words[0], 0x00000000u);
    EXPECT_EQ(words[1], 0x70707070u);
    EXPECT_EQ(words[2], 0xFFFFFFFFu);
    EXPECT_EQ(words[3], 0xFFFFFFFFu);
    // -5 is clamped to 0 and 300 to 255. Without the clamp the repeated bytes would spill into one
    // another.
    box().ConvertFogOfWarGrid(grid, 4, -5, 300, words);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0xFFFFFFFFu);
}
