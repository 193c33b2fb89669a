/*
 * Checks TGA decoding and the in-memory images it fills: sizes, storage, mip levels, block copies
 * and names. The TGA tests build a file in memory from a header and a payload, pass it to
 * ReadTgaImage and compare either the decoded pixels or the reason for refusal. The image tests
 * call Create first, because dimensions, level sizes and pixel storage come from that call, and
 * then look at what a second Create or a CopyRect changes. Tables of cases drive the larger tests,
 * with the case name traced into failures.
 */
#include "Cross/RenderAnim/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"

namespace {

// An 18-byte TGA header.
std::vector<uint8_t> TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp)
{
    // TGA stores 16-bit fields low byte first, so a width of 24576 (0x6000) becomes 0x00, 0x60 at
    // offsets 12 and 13. The zeros before it leave out the id text and the colour map and put the
    // origin at 0,0.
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

// The first vector is taken by value, so a header built in the call can be extended and returned
// without touching the caller's data.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TgaImage, ReadsOrRejects)
{
    // The pixels are compared only when ok is true, so rejected rows leave them empty.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<uint32_t> pixels; // ARGB
    };
    // Pixels are stored blue, green, red, alpha: 1, 2, 3, 4 reads as 0x04030201, and 24-bit pixels
    // get alpha 0xFF. In type 10 a packet byte with the top bit set is a run of its low seven bits
    // plus one, so 0x82 repeats one pixel three times, while 0x00 announces one raw pixel. The
    // same run of three is refused in an image two pixels wide.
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
        // Fatal to the test on a mismatch, because the lines below dereference the image.
        ASSERT_EQ(image != nullptr, c.ok);
        if (!c.ok) continue;
        ASSERT_EQ(image->GetType(), IMAGETYPE_RGBA32);
        // The cast is unchecked and relies on the type test just above.
        const auto& map = static_cast<const ImageRGBA32&>(*image);
        // The counts must agree before the loop indexes both arrays.
        ASSERT_EQ(size_t(map.GetWidth()) * map.GetHeight(), c.pixels.size());
        for (size_t i = 0; i < c.pixels.size(); ++i) {
            EXPECT_EQ(map.GetPixels()[i].ToARGB(), c.pixels[i]) << i;
        }
        // Four bytes a pixel whatever the file had: the 24-bit 1x1 case gives 4, not 3.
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
    // With the 18-byte header this makes the 30-byte file of the case names.
    const std::vector<uint8_t> twelve(12, 0x7F);
    // The reasons also fix the order of the checks. 24576x17152 is 421527552 pixels and fails the
    // image limit, although the file is far too short as well; 16384x16384 is 268435456 pixels,
    // passes that limit and fails on the file size. For raw 24-bit data 12 bytes hold 12 / 3 = 4
    // pixels, so a width of 4 reads and 5 does not.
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
        // The reason is an optional last argument; the test above calls without it.
        std::unique_ptr<Image> image = ReadTgaImage(c.bytes.data(), c.bytes.size(), &reason);
        if (c.reason) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(reason, c.reason);
        } else {
            EXPECT_NE(image, nullptr) << reason;
        }
    }
}

// The arguments after the source are the source corner, the target corner, then width and height.
// A block must fit on both sides: 3 + 2 is past a source 4 wide, while 1 + 2 = 3 just fits the 3x3
// target.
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
    // Still zero from Create, which also shows that the refused copies wrote nothing here.
    EXPECT_EQ(target.At(0, 0).ToARGB(), 0u);
}

TEST(Image, UnknownTypeIsFatal)
{
    EXPECT_THROW(Image::CreateOfType(3), db::FatalError);
    EXPECT_NE(Image::CreateOfType(IMAGETYPE_RGBA32), nullptr);
}

// Every type makes its own class; the values that are not types are the
// caller's fault and fatal.
TEST(Image, CreateOfTypeMakesEachClass)
{
    struct Case {
        int32_t type;
        uint32_t bytesFor8x8; // level 0 after Create(8, 8)
    };
    // An 8x8 level has 64 pixels, so the size is 64 times the bytes per pixel: 4, 1, 2 or 3. The
    // DXT types count 4x4 blocks instead: four blocks of 8 bytes for DXT1, four of 16 for DXT3 and
    // DXT5. The palette of PAL8 is not part of its 64 bytes.
    const Case cases[] = {
        {IMAGETYPE_RGBA32, 256},   {IMAGETYPE_L8, 64},        {IMAGETYPE_PAL8, 64},    {IMAGETYPE_RGB565, 128},
        {IMAGETYPE_RGBA5551, 128}, {IMAGETYPE_RGBA4444, 128}, {IMAGETYPE_RGB888, 192}, {IMAGETYPE_DXT1, 32},
        {IMAGETYPE_DXT3, 64},      {IMAGETYPE_DXT5, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<Image> image = Image::CreateOfType(c.type);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetType(), c.type);
        EXPECT_EQ(image->GetMipCount(), 1u);
        // The type alone brings no storage; the bytes appear with Create.
        EXPECT_EQ(image->GetPixelDataSize(), 0u);
        image->Create(8, 8, true);
        EXPECT_EQ(image->GetPixelDataSize(), c.bytesFor8x8);
        EXPECT_NE(image->GetPixelData(), nullptr);
        EXPECT_EQ(image->GetWidth(), 8u);
    }
    EXPECT_NE(dynamic_cast<Image_Palette*>(Image::CreateOfType(IMAGETYPE_PAL8).get()), nullptr);
    // IsImageType and CreateOfType must agree on these values. IMAGETYPE_ANY is a named constant,
    // yet no image can be made from it.
    for (int32_t bad : {-1, 3, 9, int32_t(IMAGETYPE_ANY), 13}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsImageType(bad));
        EXPECT_THROW(Image::CreateOfType(bad), db::FatalError);
    }
}

TEST(Image, PixelmapStorageFollowsCreate)
{
    ImageRGBA32 image;
    image.Create(0, 0, true);
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_EQ(image.GetCapacity(), 0u);
    EXPECT_EQ(image.GetPixelDataSize(), 0u);

    // Storage comes from the pool "Image", made on first use.
    image.Create(4, 4, true);
    // Looked up after the first Create with pixels, since that call makes the pool.
    const MemoryPool* pool = MemoryPoolFind("Image");
    ASSERT_NE(pool, nullptr);
    const size_t withSixteen = pool->GetStats().liveBytes;
    // 16 pixels of 4 bytes are 64; the pool may count other live images too, so this is a lower
    // bound.
    EXPECT_GE(withSixteen, 64u);
    const MathPrim::Colour* storage = image.GetPixels();

    image.Create(2, 2, false); // smaller, not exact: the storage stays
    EXPECT_EQ(image.GetPixels(), storage);
    // The capacity follows the 4 pixels now in use, not the 64-byte block that is still held.
    EXPECT_EQ(image.GetCapacity(), 4u);
    EXPECT_EQ(image.GetPixelDataSize(), 16u);
    image.Create(2, 2, true); // same count: nothing to do
    EXPECT_EQ(image.GetPixels(), storage);
    image.Create(1, 1, true); // smaller and exact: new storage
    EXPECT_NE(image.GetPixels(), storage);
    // The block shrinks from 64 bytes to 4, which is 60 less. The figure also shows that the two
    // calls before had kept the full 64.
    EXPECT_EQ(pool->GetStats().liveBytes, withSixteen - 60);
    EXPECT_EQ(image.GetCapacity(), 1u);
}

TEST(Image, FullSizeIsNeverLowered)
{
    ImageL8 image;
    image.SetFullSize(256, 256);
    // The pair is replaced as a whole, so the width drops from 256 to 128 because the height grew.
    // The 128x128 call below grows neither side and is ignored.
    image.SetFullSize(128, 512); // the height grew: both are taken
    EXPECT_EQ(image.GetFullWidth(), 128u);
    EXPECT_EQ(image.GetFullHeight(), 512u);
    image.SetFullSize(128, 128);
    EXPECT_EQ(image.GetFullWidth(), 128u);
    EXPECT_EQ(image.GetFullHeight(), 512u);
    image.Create(16, 16, true); // a smaller level 0 leaves it too
    uint32_t w = 0, h = 0;
    image.GetFullSize(w, h);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 512u);
}

TEST(Image, ChunkmapLevelsHalveDownToOneBlock)
{
    struct Case {
        const char* name;
        int32_t type;
        uint32_t w, h, levels;
        std::vector<uint32_t> sizes;
    };
    // Sizes are whole 4x4 blocks, at least one a level. DXT5 16x8 is 4 x 2 blocks of 16 bytes =
    // 128, then 2 x 1 = 32, then one block for 4x2 and one for 2x1. DXT1 4x4 is a single 8-byte
    // block from the start and stays so.
    const Case cases[] = {
        {"DXT1 4x4, 3 levels", IMAGETYPE_DXT1, 4, 4, 3, {8, 8, 8}},
        {"DXT5 16x8, 4 levels", IMAGETYPE_DXT5, 16, 8, 4, {128, 32, 16, 16}},
        {"DXT3 6x2 (partial blocks)", IMAGETYPE_DXT3, 6, 2, 2, {16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Image> image = Image::CreateOfType(c.type);
        // The level count has to be set before Create, which sizes the levels from it.
        image->SetMipCount(c.levels);
        image->Create(c.w, c.h, true);
        ASSERT_EQ(image->GetMipCount(), c.levels);
        for (uint32_t i = 0; i < c.levels; ++i) {
            EXPECT_EQ(image->GetLevelSize(i), c.sizes[i]) << i;
            EXPECT_NE(image->GetLevelData(i), nullptr) << i;
        }
        EXPECT_EQ(image->GetLevelData(c.levels), nullptr);
    }
    ImageDXT1 image;
    image.SetMipCount(0);
    image.Create(8, 8, true); // no levels: nothing to size
    EXPECT_EQ(image.GetWidth(), 0u);
}

TEST(Image, CopyRectWholeSourceAndTypes)
{
    ImageL8 source;
    source.Create(2, 2, true);
    for (uint8_t i = 0; i < 4; ++i) source.GetPixels()[i] = uint8_t(i + 1);
    ImageL8 big;
    big.Create(3, 3, true);
    // A width and height of 0 stand for the source's own, here 2x2, so the values 1 to 4 land at
    // 1,1 to 2,2.
    EXPECT_TRUE(big.CopyRect(source, 0, 0, 1, 1, 0, 0));
    EXPECT_EQ(big.At(1, 1), 1);
    EXPECT_EQ(big.At(2, 2), 4);
    EXPECT_EQ(big.At(0, 0), 0);
    ImageL8 small;
    small.Create(1, 2, true);
    EXPECT_FALSE(small.CopyRect(source, 0, 0, 0, 0, 0, 0));
    // Column 1 of the source holds 2 and 4; the second row of the copy is therefore 4.
    EXPECT_TRUE(small.CopyRect(source, 1, 0, 0, 0, 1, 0)); // height 0: the source's
    EXPECT_EQ(small.At(0, 1), 4);

    Image_Palette palette;
    palette.Create(2, 2, true);
    EXPECT_FALSE(palette.CopyRect(source, 0, 0, 0, 0, 0, 0)); // L8 into PAL8
    Image_Palette other;
    other.Create(2, 2, true);
    other.GetPixels()[3] = 9;
    other.GetPalette()[9] = MathPrim::Colour::FromARGB(0xFF010203);
    EXPECT_TRUE(palette.CopyRect(other, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(palette.GetPixels()[3], 9);
    EXPECT_EQ(palette.GetPalette()[9].ToARGB(), 0u); // indices only

    // Block-compressed images refuse the copy even when type and size match, as they do here.
    ImageDXT1 blocks;
    blocks.Create(4, 4, true);
    EXPECT_FALSE(blocks.CopyRect(blocks, 0, 0, 0, 0, 0, 0));
}

TEST(Image, NameSetThroughTheResourceBase)
{
    ImageRGBA32 image;
    // Both views must share one name: it is set through the base and read through the image, then
    // cleared through the image with null, which reads as empty.
    Inv::NamedResource& resource = image;
    resource.SetName("art/badge");
    EXPECT_EQ(image.GetName(), "art/badge");
    EXPECT_STREQ(resource.GetName(), "art/badge");
    image.SetName(nullptr);
    EXPECT_EQ(image.GetName(), "");
}

} // namespace
