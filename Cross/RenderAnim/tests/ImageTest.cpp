#include "Cross/RenderAnim/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"

namespace {

// An 18-byte TGA header.
std::vector<uint8_t> TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp)
{
    return {0,
            0,
            type,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            uint8_t(width),
            uint8_t(width >> 8),
            uint8_t(height),
            uint8_t(height >> 8),
            bpp,
            0};
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TgaImage, ReadsOrRejects)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<uint32_t> pixels; // ARGB
    };
    const Case cases[] = {
        {"32-bit 2x1", Cat(TgaHeader(2, 2, 1, 32), {1, 2, 3, 4, 5, 6, 7, 8}), true, {0x04030201, 0x08070605}},
        {"24-bit is opaque", Cat(TgaHeader(2, 1, 1, 24), {1, 2, 3}), true, {0xFF030201}},
        {"run-length: run of 3, raw 1",
         Cat(TgaHeader(10, 4, 1, 24), {0x82, 9, 8, 7, 0x00, 1, 2, 3}),
         true,
         {0xFF070809, 0xFF070809, 0xFF070809, 0xFF030201}},
        {"run past the image", Cat(TgaHeader(10, 2, 1, 24), {0x82, 9, 8, 7}), false, {}},
        {"pixels missing", Cat(TgaHeader(2, 2, 1, 32), {1, 2, 3, 4}), false, {}},
        {"palette image", Cat(TgaHeader(1, 1, 1, 8), {0}), false, {}},
        {"16-bit", Cat(TgaHeader(2, 1, 1, 16), {0, 0}), false, {}},
        {"header only", std::vector<uint8_t>(10, 0), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Image> image = ReadTgaImage(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(image != nullptr, c.ok);
        if (!c.ok) continue;
        ASSERT_EQ(image->GetType(), IMAGETYPE_RGBA32);
        const auto& map = static_cast<const ImageRGBA32&>(*image);
        ASSERT_EQ(size_t(map.GetWidth()) * map.GetHeight(), c.pixels.size());
        for (size_t i = 0; i < c.pixels.size(); ++i) {
            EXPECT_EQ(map.GetPixels()[i].ToARGB(), c.pixels[i]) << i;
        }
        EXPECT_EQ(image->GetPixelDataSize(), c.pixels.size() * 4);
    }
}

// A header may declare up to 65535x65535 pixels in a few bytes; what the
// file cannot hold is refused before the image is allocated, with the
// reason. Files that hold what they declare still read.
TEST(TgaImage, RefusesSizesTheFileCannotHold)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason; // null: reads
    };
    const std::vector<uint8_t> twelve(12, 0x7F);
    const Case cases[] = {
        {"30-byte file declaring 24576x17152", Cat(TgaHeader(2, 24576, 17152, 32), twelve),
         "declares more pixels than an image may have"},
        {"30-byte file declaring 16384x16384", Cat(TgaHeader(2, 16384, 16384, 32), twelve),
         "declares more pixels than the file holds"},
        {"run-length 16384x16384 in 30 bytes", Cat(TgaHeader(10, 16384, 16384, 24), twelve),
         "declares more pixels than the file holds"},
        {"largest declared size", Cat(TgaHeader(10, 65535, 65535, 32), twelve),
         "declares more pixels than an image may have"},
        {"raw: one pixel short", Cat(TgaHeader(2, 5, 1, 24), twelve), "declares more pixels than the file holds"},
        {"raw: exactly enough", Cat(TgaHeader(2, 4, 1, 24), twelve), nullptr},
        // 12 bytes are three 4-byte packets at most: 384 pixels.
        {"run-length: more than 128 per packet", Cat(TgaHeader(10, 385, 1, 24), twelve),
         "declares more pixels than the file holds"},
        {"run-length: 128 per packet", Cat(TgaHeader(10, 384, 1, 24), {0xFF, 1, 2, 3, 0xFF, 1, 2, 3, 0xFF, 1, 2, 3}),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        std::unique_ptr<Image> image = ReadTgaImage(c.bytes.data(), c.bytes.size(), &reason);
        if (c.reason) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(reason, c.reason);
        } else {
            EXPECT_NE(image, nullptr) << reason;
        }
    }
}

TEST(Image, CopyRectRefusesBlocksThatDoNotFit)
{
    ImageRGBA32 source;
    source.Create(4, 4, true);
    source.Fill(MathPrim::Colour::FromARGB(0xFF112233));
    ImageRGBA32 target;
    target.Create(3, 3, true);
    EXPECT_FALSE(target.CopyRect(source, 0, 0, 0, 0, 0, 0)); // whole 4x4 source into 3x3
    EXPECT_FALSE(target.CopyRect(source, 3, 0, 0, 0, 2, 1)); // past the source's edge
    EXPECT_TRUE(target.CopyRect(source, 1, 1, 1, 1, 2, 2));
    EXPECT_EQ(target.At(2, 2).ToARGB(), 0xFF112233u);
    EXPECT_EQ(target.At(0, 0).ToARGB(), 0u);
}

TEST(Image, UnknownTypeIsFatal)
{
    EXPECT_THROW(Image::CreateOfType(3), db::FatalError);
    EXPECT_NE(Image::CreateOfType(IMAGETYPE_RGBA32), nullptr);
}

} // namespace
