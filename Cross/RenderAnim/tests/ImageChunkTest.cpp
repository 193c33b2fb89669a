/*
 * Checks that images survive being written as IMAG and IPAL chunks and read back, and that broken
 * attributes are refused by exception. The cases work on a RamStream seen through a
 * ByteStreamAdapter, with a Chunky on top that writes or reads. Writer and reader share the
 * stream's one position, so it has to be rewound between the two. Round trips get their input from
 * WriteImageChunk, while HandMade lays down attributes and pixel bytes that need not agree with
 * each other. Where a test ends by comparing position and length, it shows that the reader
 * consumed the whole chunk and would leave a following one readable.
 */
#include "Cross/RenderAnim/ImageChunk.h"

#include "Cross/RenderAnim/Image.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The folder chunk that holds one image; ATTR and then DATA are its children.
constexpr uint32_t kImag = Chunky::MakeID("IMAG");
constexpr uint32_t kAttr = Chunky::MakeID("ATTR");
constexpr uint32_t kData = Chunky::MakeID("DATA");

TEST(ImageChunk, RoundTripKeepsNameSizeAndPixels)
{
    ImageRGBA32 image;
    image.Create(3, 2, true);
    // Each step adds 1 to red, 2 to green and 3 to blue over alpha 0x80, so the six pixels all
    // differ. For i = 5 the product is 0x050A0F, which gives the 0x80050A0F checked at the end.
    for (uint32_t i = 0; i < 6; ++i) image.GetPixels()[i] = MathPrim::Colour::FromARGB(0x80000000u | i * 0x010203u);
    image.SetName("badge");

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        // The inner scope ends the writer before the bytes are copied and the stream is rewound,
        // so writer and reader are not alive on the adapter together.
        Chunky writer(adapter);
        WriteImageChunk(writer, image);
    }
    // The first pixel's bytes follow the DATA header as B, G, R, A.
    const std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetSize());

    stream.Seek(0);
    Chunky reader(adapter);
    std::unique_ptr<Image> back = ReadImageChunk(reader);
    // An assert and not an expect, because the lines below dereference the image.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetName(), "badge");
    EXPECT_EQ(back->GetType(), IMAGETYPE_RGBA32);
    ASSERT_EQ(back->GetWidth(), 3u);
    ASSERT_EQ(back->GetHeight(), 2u);
    ASSERT_EQ(back->GetPixelDataSize(), image.GetPixelDataSize());
    EXPECT_EQ(std::memcmp(back->GetPixelData(), image.GetPixelData(), image.GetPixelDataSize()), 0);
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    const uint8_t last[4] = {0x0F, 0x0A, 0x05, 0x80}; // pixel 5 = 0x80050A0F
    // The pixels are the last thing in the stream, so its final four bytes must be pixel 5 with no
    // padding after it.
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 4, last, 4), 0);
}

// Writes an IMAG chunk by hand with the given attributes and pixel bytes.
RamStream HandMade(uint32_t attrVersion, int32_t type, uint32_t w, uint32_t h, uint32_t levels, size_t dataBytes)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    writer.WriteFolderChunk(kImag, 1, "x");
    writer.WriteDataChunk(kAttr, attrVersion);
    adapter.Write(type);
    adapter.Write(w);
    adapter.Write(h);
    // The attribute version decides the layout: version 1 ends after the height, version 2 adds
    // the level count. In a version 1 case the levels argument is not written at all.
    if (attrVersion >= 2) adapter.Write(levels);
    // ATTR has to be closed before DATA is opened, or DATA would be nested in it; the last of the
    // three pops closes the IMAG folder.
    writer.PopChunk();
    writer.WriteDataChunk(kData, 2);
    // A byte's value is its offset modulo 256, so the first byte of an image tells where in the
    // data the reader began.
    for (size_t i = 0; i < dataBytes; ++i) adapter.Write(uint8_t(i));
    writer.PopChunk();
    writer.PopChunk();
    // The stream goes back rewound. Callers put their own adapter on it, since the one made here
    // ends with this function.
    stream.Seek(0);
    return stream;
}

TEST(ImageChunk, ReadsOrRefusesHandMadeChunks)
{
    // dataBytes is what the chunk really holds, whatever w, h and levels claim. outW, outH and
    // firstByte are looked at only when ok is set.
    struct Case {
        const char* name;
        uint32_t attrVersion;
        int32_t type;
        uint32_t w, h, levels;
        size_t dataBytes;
        int32_t drop;
        bool ok;
        uint32_t outW, outH;
        uint8_t firstByte;
    };
    // Two levels of a 4x2 image at 4 bytes a pixel take 32 and 8 bytes, so dropping one leaves a
    // 2x1 image that begins at byte 32. With a single level there is nothing to drop to, and the
    // request is ignored. A 4x4 image needs 64 bytes, so 60 are refused.
    const Case cases[] = {
        {"version 1 attributes", 1, 0, 2, 2, 0, 16, 0, true, 2, 2, 0},
        {"drop one of two levels", 2, 0, 4, 2, 2, 32 + 8, 1, true, 2, 1, 32},
        {"drop asked on one level", 2, 0, 2, 2, 1, 16, 1, true, 2, 2, 0},
        {"short pixel data", 2, 0, 4, 4, 1, 60, 0, false, 0, 0, 0},
        {"huge size, no data", 2, 0, 100000, 100000, 1, 4, 0, false, 0, 0, 0},
        {"pixel type not held", 2, IMAGETYPE_ANY, 4, 4, 1, 8, 0, false, 0, 0, 0},
        {"invalid pixel type", 2, 3, 1, 1, 1, 4, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RamStream stream = HandMade(c.attrVersion, c.type, c.w, c.h, c.levels, c.dataBytes);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        if (!c.ok) {
            // This only asks that the read throws; HostileAttributesAreRefused below also checks
            // the error's type and text.
            EXPECT_THROW(ReadImageChunk(reader, c.drop), Chunky::Exception);
            continue;
        }
        std::unique_ptr<Image> image = ReadImageChunk(reader, c.drop);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), c.outW);
        EXPECT_EQ(image->GetHeight(), c.outH);
        EXPECT_EQ(image->GetPixelData()[0], c.firstByte);
    }
}

TEST(ImageChunk, SkipPassesOverTheChunk)
{
    RamStream stream = HandMade(2, 0, 1, 1, 1, 4);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    SkipImageChunk(reader);
    // The folder and its children must be passed over together, not just the first header.
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
}

// PAL8 is an optional child of IMAG that follows DATA and carries a palette. IPAL is a data chunk
// of its own with size, indices and palette in one payload.
constexpr uint32_t kPal8Id = Chunky::MakeID("PAL8");
constexpr uint32_t kIpalId = Chunky::MakeID("IPAL");

// Fills every level with bytes that tell levels and positions apart.
void FillLevels(Image& image)
{
    // Level 0 starts at 0, level 1 at 37 and level 2 at 74, so levels that were swapped or read
    // from a wrong start do not compare equal. For an empty level the inner loop does not run and
    // its data pointer is not used.
    for (uint32_t level = 0; level < image.GetMipCount(); ++level) {
        uint8_t* data = image.GetLevelData(level);
        for (uint32_t i = 0; i < image.GetLevelSize(level); ++i) data[i] = uint8_t(level * 37 + i);
    }
}

// Writes the image as one IMAG chunk and returns the stream rewound, ready for a reader on a new
// adapter.
RamStream WrittenImage(const Image& image)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    WriteImageChunk(writer, image);
    stream.Seek(0);
    return stream;
}

TEST(ImageChunk, EveryTypeRoundTrips)
{
    struct Case {
        int32_t type;
        uint32_t w, h, levels;
    };
    // The sizes include odd sides, a side of 1 and full chains: 16x8 with 5 levels goes 16x8, 8x4,
    // 4x2, 2x1, 1x1. An image of 0x0 still counts one level, which is empty.
    const Case cases[] = {
        {IMAGETYPE_RGBA32, 3, 2, 1}, {IMAGETYPE_L8, 5, 3, 1},       {IMAGETYPE_PAL8, 4, 1, 1},
        {IMAGETYPE_RGB565, 2, 2, 1}, {IMAGETYPE_RGBA5551, 1, 3, 1}, {IMAGETYPE_RGBA4444, 3, 3, 1},
        {IMAGETYPE_RGB888, 3, 1, 1}, {IMAGETYPE_DXT1, 16, 8, 5},    {IMAGETYPE_DXT3, 8, 8, 4},
        {IMAGETYPE_DXT5, 4, 4, 3},   {IMAGETYPE_DXT1, 0, 0, 1},     {IMAGETYPE_RGBA32, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        std::unique_ptr<Image> image = Image::CreateOfType(c.type);
        // The level count is set before Create, so that storage for all the levels is there when
        // FillLevels runs.
        image->SetMipCount(c.levels);
        image->Create(c.w, c.h, true);
        image->SetName("pic");
        FillLevels(*image);
        RamStream stream = WrittenImage(*image);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        std::unique_ptr<Image> back = ReadImageChunk(reader);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetName(), "pic");
        EXPECT_EQ(back->GetType(), c.type);
        EXPECT_EQ(back->GetWidth(), c.w);
        EXPECT_EQ(back->GetHeight(), c.h);
        // The loop below indexes levels of both images by the expected count, so a wrong count has
        // to stop the test here.
        ASSERT_EQ(back->GetMipCount(), c.levels);
        for (uint32_t i = 0; i < c.levels; ++i) {
            ASSERT_EQ(back->GetLevelSize(i), image->GetLevelSize(i)) << i;
            // An empty level may have no storage, and memcmp must not be given a null pointer even
            // for a length of zero.
            if (image->GetLevelSize(i) != 0) {
                EXPECT_EQ(std::memcmp(back->GetLevelData(i), image->GetLevelData(i), image->GetLevelSize(i)), 0) << i;
            }
        }
        EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    }
}

// The stored attributes, byte for byte: a symmetric mistake would survive
// the round trip.
TEST(ImageChunk, AttributesAreLittleEndianFields)
{
    ImageDXT5 image;
    image.SetMipCount(2);
    // Type, width, height and level count all differ here, so two fields written in the wrong
    // order would show.
    image.Create(8, 4, true);
    RamStream stream = WrittenImage(image);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    reader.ReadFolderChunk(kImag, 1);
    reader.ReadDataChunk(kAttr, 2);
    uint8_t attr[16];
    adapter.ReadGenericStruct(attr, sizeof(attr));
    // Four 32-bit fields, low byte first: type 11 (IMAGETYPE_DXT5), width 8, height 4, level count
    // 2.
    const uint8_t expected[16] = {11, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(attr, expected, sizeof(attr)), 0);
    // ATTR must be closed before its sibling DATA can be opened.
    reader.PopChunk();
    const Chunky::ChunkHeader data = reader.ReadDataChunk(kData, 2);
    EXPECT_EQ(data.GetSize(), 32u + 16u); // 2 blocks, then 1
}

// Dropping leading levels of block images never leaves a level smaller
// than a block; the full size stays the file's.
TEST(ImageChunk, DropsLevelsOfBlockImages)
{
    // outLevels is what remains after the levels really dropped, and firstLevel is the source
    // level that becomes level 0 of the result.
    struct Case {
        const char* name;
        int32_t type;
        uint32_t w, h, levels;
        int32_t drop;
        uint32_t outW, outH, outLevels, firstLevel;
    };
    // Dropping 3 levels of 16x16 would leave 2x2, so the drop stops after two at 4x4. One drop
    // would take 64x4 to 32x2, so that image stays whole. A request equal to the level count, or a
    // negative one, drops nothing.
    const Case cases[] = {
        {"256x256 DXT5, drop 2 of 9", IMAGETYPE_DXT5, 256, 256, 9, 2, 64, 64, 7, 2},
        {"16x16 DXT1, drop 3 becomes 2", IMAGETYPE_DXT1, 16, 16, 5, 3, 4, 4, 3, 2},
        {"64x4 DXT1 drops nothing", IMAGETYPE_DXT1, 64, 4, 3, 2, 64, 4, 3, 0},
        {"one level drops nothing", IMAGETYPE_DXT3, 32, 32, 1, 1, 32, 32, 1, 0},
        {"drop as many as there are levels", IMAGETYPE_DXT1, 32, 32, 2, 2, 32, 32, 2, 0},
        {"negative drop", IMAGETYPE_DXT1, 32, 32, 2, -1, 32, 32, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Image> image = Image::CreateOfType(c.type);
        image->SetMipCount(c.levels);
        image->Create(c.w, c.h, true);
        FillLevels(*image);
        RamStream stream = WrittenImage(*image);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        std::unique_ptr<Image> back = ReadImageChunk(reader, c.drop);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetWidth(), c.outW);
        EXPECT_EQ(back->GetHeight(), c.outH);
        ASSERT_EQ(back->GetMipCount(), c.outLevels);
        EXPECT_EQ(back->GetFullWidth(), c.w);
        EXPECT_EQ(back->GetFullHeight(), c.h);
        for (uint32_t i = 0; i < c.outLevels; ++i) {
            // Kept level i must hold the bytes of this source level: after two drops, level 0 is
            // compared with source level 2.
            const uint32_t from = c.firstLevel + i;
            ASSERT_EQ(back->GetLevelSize(i), image->GetLevelSize(from)) << i;
            EXPECT_EQ(std::memcmp(back->GetLevelData(i), image->GetLevelData(from), back->GetLevelSize(i)), 0) << i;
        }
    }
}

TEST(ImageChunk, PaletteTravelsOnlyInPal8AndIpal)
{
    Image_Palette image;
    image.Create(3, 2, true);
    // The indices run from 250 to 255, so the last pixel uses entry 255, the one entry given a
    // colour below.
    for (uint8_t i = 0; i < 6; ++i) image.GetPixels()[i] = uint8_t(250 + i);
    image.GetPalette()[255] = MathPrim::Colour::FromARGB(0x80112233);

    // WriteImageChunk keeps the indices and leaves the palette behind.
    {
        RamStream stream = WrittenImage(image);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        std::unique_ptr<Image> back = ReadImageChunk(reader);
        ASSERT_EQ(back->GetType(), IMAGETYPE_PAL8);
        const auto& palette = static_cast<const Image_Palette&>(*back);
        EXPECT_EQ(palette.GetPixels()[5], 255);
        // The source had 0x80112233 here; without a palette in the file the entry comes back as
        // zero.
        EXPECT_EQ(palette.GetPalette()[255].ToARGB(), 0u);
    }
    // A PAL8 chunk after DATA is read when present.
    {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky writer(adapter);
        writer.WriteFolderChunk(kImag, 1, "p");
        // Version 1 attributes: three fields and no level count, which is read as one level.
        writer.WriteDataChunk(kAttr, 1);
        adapter.Write(int32_t(IMAGETYPE_PAL8));
        adapter.Write(uint32_t(1));
        adapter.Write(uint32_t(1));
        writer.PopChunk();
        writer.WriteDataChunk(kData, 2);
        adapter.Write(uint8_t(1));
        writer.PopChunk();
        writer.WriteDataChunk(kPal8Id, 1);
        // Entry i is the 32-bit value i, 1024 bytes in all, so an entry read from the wrong place
        // has the wrong number.
        for (uint32_t i = 0; i < 256; ++i) adapter.Write(i);
        writer.PopChunk();
        writer.PopChunk();
        stream.Seek(0);
        Chunky reader(adapter);
        std::unique_ptr<Image> back = ReadImageChunk(reader);
        const auto& palette = static_cast<const Image_Palette&>(*back);
        EXPECT_EQ(palette.GetPalette()[1].ToARGB(), 1u);
        EXPECT_EQ(palette.GetPalette()[200].ToARGB(), 200u);
        EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    }
    // IPAL: width, height, indices, palette.
    {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        {
            Chunky writer(adapter);
            EXPECT_TRUE(WritePalettedImageChunk(writer, image));
            // An L8 image has no palette and is turned away. It must add no bytes either, because
            // the offset below counts back from the end of the stream.
            EXPECT_FALSE(WritePalettedImageChunk(writer, ImageL8()));
        }
        const uint8_t head[14] = {3, 0, 0, 0, 2, 0, 0, 0, 250, 251, 252, 253, 254, 255};
        // Two sizes and six indices make 14 bytes and 256 entries of 4 bytes make 1024. Counting
        // from the end keeps the test free of the chunk header's length.
        const size_t payload = stream.GetSize() - 14 - 1024;
        EXPECT_EQ(std::memcmp(stream.GetData() + payload, head, sizeof(head)), 0);
        stream.Seek(0);
        Chunky reader(adapter);
        std::unique_ptr<Image> back = ReadPalettedImageChunk(reader, IMAGETYPE_PAL8);
        ASSERT_NE(back, nullptr);
        const auto& palette = static_cast<const Image_Palette&>(*back);
        EXPECT_EQ(palette.GetWidth(), 3u);
        EXPECT_EQ(palette.GetPixels()[0], 250);
        EXPECT_EQ(palette.GetPalette()[255].ToARGB(), 0x80112233u);
        EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    }
}

// Attributes from a file that would overflow, allocate what the chunk does
// not hold, or name no type are refused as broken data, never fatally.
TEST(ImageChunk, HostileAttributesAreRefused)
{
    struct Case {
        const char* name;
        int32_t type;
        uint32_t w, h, levels;
        size_t dataBytes;
        int32_t drop;
    };
    // 0x10000 x 0x10000 is 2^32, which becomes 0 in 32 bits and would look like an image that
    // needs no data. The 16385x1 image has all its bytes, so it is refused for its side alone. A
    // 4x4 image has three levels (4, 2, 1), so a count of 4 is too many. An 8x8 DXT1 chain needs
    // 32 + 8 + 8 + 8 = 56 bytes and gets 55. The first level of 64x64 DXT3 is 4096 bytes, so 16 do
    // not even cover the skipped one.
    const Case cases[] = {
        {"width x height overflows 32 bits", IMAGETYPE_RGBA32, 0x10000, 0x10000, 1, 16, 0},
        {"largest sides", IMAGETYPE_RGBA32, 0xFFFFFFFF, 0xFFFFFFFF, 1, 16, 0},
        {"one side too large", IMAGETYPE_L8, 16385, 1, 1, 16385, 0},
        {"largest side, no data", IMAGETYPE_RGBA32, 16384, 16384, 1, 16, 0},
        {"block image, no data", IMAGETYPE_DXT5, 16384, 16384, 15, 16, 0},
        {"levels 0xFFFFFFFF", IMAGETYPE_DXT1, 4, 4, 0xFFFFFFFF, 24, 0},
        {"more levels than the size has", IMAGETYPE_DXT1, 4, 4, 4, 32, 0},
        {"levels short by one byte", IMAGETYPE_DXT1, 8, 8, 4, 8 * 4 + 8 + 8 + 7, 0},
        {"skipped levels short", IMAGETYPE_DXT3, 64, 64, 2, 16, 1},
        {"negative type", -7, 1, 1, 1, 4, 0},
        {"type 9", 9, 4, 4, 1, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RamStream stream = HandMade(2, c.type, c.w, c.h, c.levels, c.dataBytes);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        // A catch block is used so that the error's type and text can be checked. An exception of
        // another kind is not caught here and fails the test.
        try {
            ReadImageChunk(reader, c.drop);
            ADD_FAILURE() << "read";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
            EXPECT_NE(std::string(e.what()).find("IMAG: "), std::string::npos) << e.what();
        }
    }
}

TEST(ImageChunk, HostileIpalIsRefused)
{
    struct Case {
        const char* name;
        uint32_t w, h;
        size_t bytes; // after width and height
    };
    // A 4x4 image needs 16 index bytes before the 1024 of the palette and has one too few; 2x2 has
    // its 4 indices but lacks the last palette byte.
    const Case cases[] = {
        {"size overflows", 0xFFFFFFFF, 0xFFFFFFFF, 1024},
        {"indices short", 4, 4, 15 + 1024},
        {"palette short", 2, 2, 4 + 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        {
            Chunky writer(adapter);
            writer.WriteDataChunk(kIpalId, 1);
            adapter.Write(c.w);
            adapter.Write(c.h);
            for (size_t i = 0; i < c.bytes; ++i) adapter.Write(uint8_t(i));
            writer.PopChunk();
        }
        stream.Seek(0);
        Chunky reader(adapter);
        EXPECT_THROW(ReadPalettedImageChunk(reader, IMAGETYPE_PAL8), Chunky::Exception);
    }
    RamStream empty;
    ByteStreamAdapter adapter(empty);
    Chunky reader(adapter);
    // Asking for RGBA32 from this reader ends in db::FatalError, unlike the broken chunks above.
    // The stream is empty, so no file content plays a part in it.
    EXPECT_THROW(ReadPalettedImageChunk(reader, IMAGETYPE_RGBA32), db::FatalError);
}

} // namespace
