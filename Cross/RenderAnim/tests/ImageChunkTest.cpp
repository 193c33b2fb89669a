#include "Cross/RenderAnim/ImageChunk.h"

#include "Cross/RenderAnim/Image.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t kImag = Chunky::MakeID("IMAG");
constexpr uint32_t kAttr = Chunky::MakeID("ATTR");
constexpr uint32_t kData = Chunky::MakeID("DATA");

TEST(ImageChunk, RoundTripKeepsNameSizeAndPixels)
{
    ImageRGBA32 image;
    image.Create(3, 2, true);
    for (uint32_t i = 0; i < 6; ++i) image.GetPixels()[i] = MathPrim::Colour::FromARGB(0x80000000u | i * 0x010203u);
    image.SetName("badge");

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        Chunky writer(adapter);
        WriteImageChunk(writer, image);
    }
    // The first pixel's bytes follow the DATA header as B, G, R, A.
    const std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetSize());

    stream.Seek(0);
    Chunky reader(adapter);
    std::unique_ptr<Image> back = ReadImageChunk(reader);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetName(), "badge");
    EXPECT_EQ(back->GetType(), IMAGETYPE_RGBA32);
    ASSERT_EQ(back->GetWidth(), 3u);
    ASSERT_EQ(back->GetHeight(), 2u);
    ASSERT_EQ(back->GetPixelDataSize(), image.GetPixelDataSize());
    EXPECT_EQ(std::memcmp(back->GetPixelData(), image.GetPixelData(), image.GetPixelDataSize()), 0);
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    const uint8_t last[4] = {0x0F, 0x0A, 0x05, 0x80}; // pixel 5 = 0x80050A0F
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
    if (attrVersion >= 2) adapter.Write(levels);
    writer.PopChunk();
    writer.WriteDataChunk(kData, 2);
    for (size_t i = 0; i < dataBytes; ++i) adapter.Write(uint8_t(i));
    writer.PopChunk();
    writer.PopChunk();
    stream.Seek(0);
    return stream;
}

TEST(ImageChunk, ReadsOrRefusesHandMadeChunks)
{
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
    const Case cases[] = {
        {"version 1 attributes", 1, 0, 2, 2, 0, 16, 0, true, 2, 2, 0},
        {"drop one of two levels", 2, 0, 4, 2, 2, 32 + 8, 1, true, 2, 1, 32},
        {"drop asked on one level", 2, 0, 2, 2, 1, 16, 1, true, 2, 2, 0},
        {"short pixel data", 2, 0, 4, 4, 1, 60, 0, false, 0, 0, 0},
        {"huge size, no data", 2, 0, 100000, 100000, 1, 4, 0, false, 0, 0, 0},
        {"pixel type not held", 2, 8, 4, 4, 1, 8, 0, false, 0, 0, 0},
        {"invalid pixel type", 2, 3, 1, 1, 1, 4, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RamStream stream = HandMade(c.attrVersion, c.type, c.w, c.h, c.levels, c.dataBytes);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        if (!c.ok) {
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
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
}

} // namespace
