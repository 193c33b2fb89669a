// Packing 0..1 colour channels into 0xAARRGGBB.
#include "math/ColourPack.h"

#include "math/Vector4f.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

TEST(ColourPack, ScalesClampsAndTruncates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float r, g, b, a;
        uint32_t packed;
    };
    // With truncation, the scale must lie between about 255.26 and 256: 0.999 has to reach 0xFF
    // while 0.25 stays at 0x3F. A plain 255 would give 0.999 * 255 = 254.7, truncated to 0xFE.
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 1.0f, 0xFFFF7F00u},       {2.0f, -1.0f, 0.0f, 0.0f, 0x00FF0000u},
        {1.0f, 1.0f, 1.0f, 1.0f, 0xFFFFFFFFu},       {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
        {0.25f, 0.75f, 0.004f, 0.999f, 0xFF3FBF01u}, {nan, 1.0f, nan, 1.0f, 0xFF00FF00u}, // not a number: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b << "," << c.a);
        // A non-zero start shows that all four bytes are overwritten, even in the row that packs
        // to 0.
        uint32_t out = 0xDEADBEEFu;
        EXPECT_EQ(&PackColourARGB(out, c.r, c.g, c.b, c.a), &out);
        EXPECT_EQ(out, c.packed);
        uint32_t fromVector = 0;
        PackColourARGB(fromVector, Math::Vector4f(c.r, c.g, c.b, c.a));
        EXPECT_EQ(fromVector, c.packed);
    }
    // In memory: blue, green, red, alpha.
    uint32_t packed = 0;
    PackColourARGB(packed, 1.0f, 0.5f, 0.0f, 0.25f);
    uint8_t bytes[4];
    // The order checked below is that of a little-endian machine, which stores the low byte, blue,
    // first.
    std::memcpy(bytes, &packed, 4);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x7F);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0x3F);
}

TEST(LerpColour, BlendsEachByteAndTruncatesTowardZero)
{
    struct Case {
        uint32_t from, to;
        float t;
        uint32_t expected;
    };
    // The sum is truncated, not the step: truncating 127.5 first would give 255 - 127 = 128. In
    // the last row red is 16 + 48 * 0.25 = 28 (0x1C) and blue, falling, 48 - 16 * 0.25 = 44
    // (0x2C).
    const Case cases[] = {
        {0xFF000000u, 0xFF00FF00u, 0.0f, 0xFF000000u},  {0xFF000000u, 0xFF00FF00u, 1.0f, 0xFF00FF00u},
        {0xFF000000u, 0xFF00FF00u, 0.5f, 0xFF007F00u},  // 127.5 truncated
        {0xFFFF0000u, 0xFF000000u, 0.5f, 0xFF7F0000u},  // 255 - 127.5 = 127.5, toward zero
        {0x00102030u, 0xFF403020u, 0.25f, 0x3F1C242Cu}, // every channel on its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        uint32_t out = 1;
        EXPECT_EQ(LerpColour(out, c.from, c.to, c.t), c.expected);
        EXPECT_EQ(out, c.expected);
    }
}

} // namespace
