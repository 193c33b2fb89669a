/*
 * Runs the TGA, BMP, BW, DDS and JPEG readers and writers, mostly on files built in memory byte by
 * byte, and checks pixels, type, hint and log lines. Tga, Bmp, Bw and Dds build the files, and a
 * hostile case spoils a header value or cuts the data short. StreamReader gives the readers one
 * calling shape, and ReadBytes sets the hint to -1 beforehand, so a refusal that leaves it alone
 * can be seen. The ImageFiles fixture maps a temporary folder as "DATA:" for the tests that load
 * and save by name. There a failed load sets the hint to 8 instead.
 */
#include "Cross/RenderAnim/ImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/JpegLibrary.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"

// A namespace of its own: the test program is compiled in unity batches.
namespace imagefile_tests {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v)
{
    // Low byte first, as the TGA, BMP and DDS headers need it. The buffer does not grow, so both
    // positions must exist already.
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const Bytes& b, size_t at)
{
    // Each byte is widened to 32 bits before its shift, so that a top byte of 0x80 or more does
    // not run into the sign of an int.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
Bytes Cat(Bytes a, const Bytes& b)
{
    // The first buffer is taken by value, so the caller's own bytes stay as they are.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The bytes without their last `count`.
Bytes Chop(Bytes b, size_t count)
{
    // count may not exceed the size, since the unsigned difference would wrap to a huge length.
    b.resize(b.size() - count);
    return b;
}
Bytes Pattern(size_t count, size_t from = 0)
{
    Bytes b(count);
    // 251 is prime and so shares no factor with the level sizes, which are multiples of 8: data
    // taken from a wrong offset does not match by chance. from continues the sequence at an
    // offset, so Pattern(16, 300) starts with 300 % 251 = 49, just as byte 300 of a long pattern
    // does.
    for (size_t i = 0; i < count; ++i) b[i] = uint8_t((from + i) % 251);
    return b;
}

Bytes Tga(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, uint8_t idLength = 0)
{
    Bytes b(18, 0);
    // The id length promises that many bytes between header and pixels. They are added at the end,
    // so pixels appended by a caller start at 18 + idLength.
    b[0] = idLength;
    b[2] = type;
    Put16(b, 12, width);
    Put16(b, 14, height);
    b[16] = bits;
    return Cat(b, Bytes(idLength, 'i'));
}

// A BMP header (and palette of `paletteEntries` (B, G, R, 0x7F) entries,
// entry i = (i, 2i, 3i)) followed by `rows`.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t colours, uint32_t paletteEntries, const Bytes& rows,
          uint32_t compression = 0)
{
    // 14 bytes of file header and 40 of info header, which begins with its own size at offset 14.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(width));
    // A negative height keeps its bit pattern, so -1 is stored as 0xFFFFFFFF and the reader has to
    // see it as signed.
    Put32(b, 22, uint32_t(height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 30, compression);
    // The declared count is independent of the entries really written, so a case can claim more
    // than the file holds. A count of 0 stands for the full palette of the bit depth, 16 entries
    // at 4 bits and 256 at 8.
    Put32(b, 46, colours);
    for (uint32_t i = 0; i < paletteEntries; ++i) {
        // The fourth byte, 0x7F, is there to show whether a reader wrongly takes it for alpha.
        b.insert(b.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0x7F});
    }
    return Cat(b, rows);
}

// An SGI ".bw" header (big-endian) followed by `pixels`.
Bytes Bw(uint16_t width, uint16_t height, const Bytes& pixels, uint16_t magic = 474)
{
    Bytes b(512, 0);
    // High byte first, unlike the other formats here: 474 is stored as 01 DA. The pixels start
    // right after the 512 bytes.
    b[0] = uint8_t(magic >> 8);
    b[1] = uint8_t(magic);
    b[6] = uint8_t(width >> 8);
    b[7] = uint8_t(width);
    b[8] = uint8_t(height >> 8);
    b[9] = uint8_t(height);
    return Cat(b, pixels);
}

// The values of a DDS header that the tests vary. The defaults describe a valid 16x16 DXT1 file
// with one level, so a test sets just the fields its case is about.
struct DdsHeader {
    const char* fourCC = "DXT1";
    uint32_t width = 16, height = 16;
    // 0x1007 says that caps, height, width and pixel format are filled in, 0x20000 that the
    // mip-map count is. Without the second part the reader takes the file as one level.
    uint32_t flags = 0x1007 | 0x20000;
    uint32_t mipCount = 1;
    // 0x1000 is the texture bit, and 0x400008 joins the mip-map and complex bits. Without the
    // complex bit a larger mip-map count is not believed.
    uint32_t caps = 0x1000 | 0x400008;
    uint32_t caps2 = 0;
    uint32_t headerSize = 124;
};
// Magic, header, then `payload` bytes of the pattern.
Bytes Dds(const DdsHeader& h, size_t payload)
{
    // 4 bytes of magic and 124 of header. The offsets below count from the start of the file, and
    // the height comes before the width.
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, h.headerSize);
    Put32(b, 8, h.flags);
    Put32(b, 12, h.height);
    Put32(b, 16, h.width);
    Put32(b, 28, h.mipCount);
    // The pixel format record starts here with its own size, 32. The flag 4 after it says that the
    // four-letter code at 84 is the one to use.
    Put32(b, 76, 32);
    Put32(b, 80, 4);
    std::memcpy(b.data() + 84, h.fourCC, 4);
    Put32(b, 108, h.caps);
    Put32(b, 112, h.caps2);
    return Cat(b, Pattern(payload));
}

// Bytes of the levels of a full-size S3TC chain.
size_t ChainBytes(uint32_t w, uint32_t h, uint32_t levels, uint32_t blockBytes)
{
    size_t total = 0;
    for (uint32_t i = 0; i < levels; ++i) {
        // A block covers 4x4 pixels and a level is at least one block, so five levels of 16x16
        // DXT1 take 128 + 32 + 8 + 8 + 8 = 184 bytes. The division rounds down, so the result
        // holds for sides that are powers of two, as in these tests.
        total += size_t(std::max(1u, (w >> i) / 4)) * std::max(1u, (h >> i) / 4) * blockBytes;
    }
    return total;
}

std::unique_ptr<ImageRGBA32> Picture(uint32_t width, uint32_t height, bool opaque)
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(width, height, true);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Each channel has its own formula in x and y, so swapped channels, rows or columns
            // give a different picture. Alpha varies too unless the picture is to be opaque, as
            // for formats that cannot store it.
            MathPrim::Colour& c = image->At(x, y);
            c.b = uint8_t(x * 7 + y);
            c.g = uint8_t(y * 5 + 3);
            c.r = uint8_t(x * 3 + y * 2);
            c.a = opaque ? 0xFF : uint8_t(x + y * 11);
        }
    }
    return image;
}

std::vector<uint32_t> Argb(const Image& image)
{
    // The cast is not checked, so the image must really be of type RGBA32.
    const auto& map = static_cast<const ImageRGBA32&>(image);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < size_t(map.GetWidth()) * map.GetHeight(); ++i) out.push_back(map.GetPixels()[i].ToARGB());
    return out;
}

using StreamReader = std::function<std::unique_ptr<Image>(int32_t&, ByteStream&)>;
// The name "t" is fixed here and comes back in the log lines that the tests expect.
const StreamReader kReadTga = [](int32_t& h, ByteStream& s) { return ReadTGA(h, s, "t"); };
const StreamReader kReadBmp = [](int32_t& h, ByteStream& s) { return ReadBMP(h, s, "t"); };
const StreamReader kReadBw = [](int32_t& h, ByteStream& s) { return ReadBW(h, s, "t"); };
StreamReader ReadDdsDropping(int32_t drop)
{
    // The drop count is captured, so a DDS reader fits the same shape as the others.
    return [drop](int32_t& h, ByteStream& s) { return ReadDDS(h, s, "t", drop); };
}

std::unique_ptr<Image> ReadBytes(const StreamReader& read, const Bytes& bytes, int32_t& hint)
{
    RamStream stream(bytes);
    // None of the cases expects -1 from a successful read, so finding it afterwards means that the
    // reader did not set the hint.
    hint = -1;
    return read(hint, stream);
}

// A data folder mapped as "DATA:" for the test.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is a member, so it exists before SetUp runs. Without the alias the loads
        // could find nothing, hence an assert.
        ASSERT_TRUE(FilePath::AddAlias("data", "image test", 100, FilePathHD::Create(m_folder.Path().c_str(), 3)));
    }
    // The alias is removed while the folder still exists, and the next test can add it again under
    // the same name.
    void TearDown() override { FilePath::RemoveAlias("data", "image test"); }

    TempFolder m_folder{"imagefile"};
};

// ---------------------------------------------------------------------------
// Readers on generated files.

TEST(ImageReaders, ReadGeneratedFiles)
{
    struct Case {
        const char* name;
        StreamReader read;
        Bytes bytes;
        int32_t type;
        int32_t hint;
        uint32_t width, height;
        std::vector<uint32_t> argb;   // RGBA32 results
        std::vector<uint8_t> indices; // PAL8 and L8 results
    };
    // Rows keep the order of the file, for BMP as well: the first row stored is the first row of
    // the image. The hint is 0 for 24-bit files and palette BMPs, 1 for 32-bit files and 3 for BW.
    // In the 4-bit rows the fifth pixel is the high half of 0x5F, and the F belongs to no pixel.
    const Case cases[] = {
        {"TGA 24 bits",
         kReadTga,
         Cat(Tga(2, 2, 1, 24), {1, 2, 3, 4, 5, 6}),
         IMAGETYPE_RGBA32,
         0,
         2,
         1,
         {0xFF030201, 0xFF060504},
         {}},
        {"TGA 32 bits, id of 20 bytes, descriptor ignored",
         kReadTga,
         [] {
             Bytes b = Tga(2, 1, 2, 32, 20);
             // Byte 17 is the descriptor: 0x28 announces 8 alpha bits and top-down rows. The
             // pixels must come out as they would with 0 there, and be found at byte 38, after the
             // 20 bytes of id.
             b[17] = 0x28;
             return Cat(b, {1, 2, 3, 4, 5, 6, 7, 8});
         }(),
         IMAGETYPE_RGBA32,
         1,
         1,
         2,
         {0x04030201, 0x08070605},
         {}},
        // 24 bits, width 5: 15-byte rows and 1 pad byte (0xEE) after each.
        {"BMP 24 bits, width 5",
         kReadBmp,
         Bmp(5, 2, 24, 0, 0, Cat(Cat(Pattern(15), {0xEE}), Cat(Pattern(15, 15), {0xEE}))),
         IMAGETYPE_RGBA32,
         0,
         5,
         2,
         {0xFF020100, 0xFF050403, 0xFF080706, 0xFF0B0A09, 0xFF0E0D0C, 0xFF11100F, 0xFF141312, 0xFF171615, 0xFF1A1918,
          0xFF1D1C1B},
         {}},
        {"BMP 32 bits keeps alpha",
         kReadBmp,
         Bmp(1, 2, 32, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}),
         IMAGETYPE_RGBA32,
         1,
         1,
         2,
         {0x04030201, 0x08070605},
         {}},
        // 8 bits, width 5: 3 pad bytes; colour count 3.
        {"BMP 8 bits, width 5",
         kReadBmp,
         Bmp(5, 2, 8, 3, 3, {0, 1, 2, 1, 0, 9, 9, 9, 2, 2, 2, 2, 2, 9, 9, 9}),
         IMAGETYPE_PAL8,
         0,
         5,
         2,
         {},
         {0, 1, 2, 1, 0, 2, 2, 2, 2, 2}},
        // 4 bits, width 5: 3 bytes a row (high nibble first) and 1 pad byte.
        {"BMP 4 bits, width 5",
         kReadBmp,
         Bmp(5, 2, 4, 0, 16, {0x12, 0x34, 0x5F, 0xEE, 0xAB, 0xCD, 0xEF, 0xEE}),
         IMAGETYPE_PAL8,
         0,
         5,
         2,
         {},
         {1, 2, 3, 4, 5, 10, 11, 12, 13, 14}},
        {"BW 3x2", kReadBw, Bw(3, 2, {10, 20, 30, 40, 50, 60}), IMAGETYPE_L8, 3, 3, 2, {}, {10, 20, 30, 40, 50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t hint = -1;
        std::unique_ptr<Image> image = ReadBytes(c.read, c.bytes, hint);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetType(), c.type);
        EXPECT_EQ(hint, c.hint);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        // Which of the two lists applies depends on the type; the other one is left empty in the
        // table.
        if (c.type == IMAGETYPE_RGBA32) {
            EXPECT_EQ(Argb(*image), c.argb);
        } else {
            const uint8_t* data = image->GetPixelData();
            // Comparing the whole pixel data also shows that row padding is gone: a 5x2 image has
            // 10 index bytes, not the 16 of the file.
            EXPECT_EQ(Bytes(data, data + image->GetPixelDataSize()), c.indices);
        }
    }
}

TEST(ImageReaders, BmpPaletteEntriesAreOpaque)
{
    int32_t hint = -1;
    std::unique_ptr<Image> image = ReadBytes(kReadBmp, Bmp(1, 1, 8, 2, 2, {1, 0, 0, 0}), hint);
    ASSERT_NE(image, nullptr);
    const auto& palette = static_cast<const Image_Palette&>(*image);
    // Entry 1 is stored as 1, 2, 3, 0x7F: blue 1, green 2, red 3. The fourth byte is replaced by
    // full alpha.
    EXPECT_EQ(palette.GetPalette()[1].ToARGB(), 0xFF030201u);
    EXPECT_EQ(palette.GetPalette()[2].ToARGB(), 0u); // past the colour count: untouched
}

// Sizes, counts and truncation: each refused with a trace, never a crash
// or an allocation of what the header claims.
TEST(ImageReaders, RefuseHostileFiles)
{
    struct Case {
        const char* name;
        StreamReader read;
        Bytes bytes;
        const char* trace; // the trace line expected (exactly)
    };
    DdsHeader cube;
    cube.fourCC = "DXT3";
    cube.caps = 0x1000;
    // 0x200 marks a cube map. The file also lacks the complex bit, which the next test looks at.
    cube.caps2 = 0x200;
    DdsHeader tooManyLevels;
    tooManyLevels.mipCount = 6; // 16x16 has 5
    DdsHeader huge;
    // The product of the sides is 2^62, which is 0 in 32 bits. A side of 2^31 really has 32
    // levels, so the level count is consistent and the size has to cause the refusal.
    huge.width = huge.height = 0x80000000u;
    huge.mipCount = 32;
    DdsHeader wide;
    // The largest 32-bit width that is a multiple of 4, in a file without a mip-map count, so that
    // neither blocks nor levels are at fault.
    wide.width = 0xFFFFFFFCu;
    wide.height = 4;
    wide.flags = 0x1007;
    DdsHeader badFormat;
    badFormat.fourCC = "ATI2";
    DdsHeader badSize;
    badSize.headerSize = 100;
    DdsHeader nine;
    nine.width = nine.height = 256;
    // 256 down to 1 is nine levels, so this header is right; the cases below cut its data short.
    nine.mipCount = 9;
    nine.fourCC = "DXT5";
    // The pixel limit is tested before the file's length: BW 65535x65535 reports the limit though
    // its data are short too, while 4096x4096 passes the limit and reports the length. The
    // unsupported code is printed as a number, "ATI2" read low byte first being 0x32495441 =
    // 843666497. In the short skip, two levels of 65536 and 16384 bytes are to be dropped, but
    // only 65636 bytes follow the header, so the data end inside the skipped part.
    const Case cases[] = {
        {"TGA run-length", kReadTga, Cat(Tga(10, 1, 1, 24), {0x80, 1, 2, 3}),
         "TEXTURES -- 't': not an uncompressed true-colour TGA"},
        {"TGA colour map", kReadTga, [] {
             Bytes b = Cat(Tga(2, 1, 1, 24), {1, 2, 3});
             // Byte 1 announces a colour map, which a true-colour file may not have here.
             b[1] = 1;
             return b;
         }(),
         "TEXTURES -- 't': not an uncompressed true-colour TGA"},
        {"TGA origin", kReadTga, [] {
             Bytes b = Cat(Tga(2, 1, 1, 24), {1, 2, 3});
             // Byte 10 belongs to the vertical origin; a picture that does not start at 0 is
             // refused.
             b[10] = 1;
             return b;
         }(),
         "TEXTURES -- 't': not an uncompressed true-colour TGA"},
        {"TGA 16 bits", kReadTga, Cat(Tga(2, 1, 1, 16), {1, 2}),
         "TEXTURES -- 't': TGA of no pixels or not of 24 or 32 bits per pixel"},
        {"TGA no width", kReadTga, Tga(2, 0, 1, 32),
         "TEXTURES -- 't': TGA of no pixels or not of 24 or 32 bits per pixel"},
        {"TGA short header", kReadTga, Bytes(17, 0), "TEXTURES -- 't': shorter than a TGA header"},
        {"TGA short id", kReadTga, Chop(Tga(2, 1, 1, 24, 20), 1),
         "TEXTURES -- 't': TGA image id runs past the end"},
        {"TGA one pixel short", kReadTga, Cat(Tga(2, 2, 1, 24), {1, 2, 3, 4, 5}),
         "TEXTURES -- 't': declares more pixels than the file holds"},
        {"TGA 65535x65535 in 30 bytes", kReadTga, Cat(Tga(2, 65535, 65535, 32), Bytes(12, 1)),
         "TEXTURES -- 't': declares more pixels than an image may have"},

        {"BMP negative height", kReadBmp, Bmp(1, -1, 24, 0, 0, {1, 2, 3, 0}),
         "TEXTURES -- 't': BMP of negative size (top-down rows are not read)"},
        {"BMP 257 colours", kReadBmp, Bmp(1, 1, 8, 257, 257, {0, 0, 0, 0}),
         "TEXTURES -- 't': BMP palette of more than 256 colours"},
        {"BMP colour count 0xFFFFFFFF", kReadBmp, Bmp(1, 1, 4, 0xFFFFFFFFu, 0, {0, 0, 0, 0}),
         "TEXTURES -- 't': BMP palette of more than 256 colours"},
        {"BMP 60000x60000 in a few bytes", kReadBmp, Bmp(60000, 60000, 24, 0, 0, Bytes(16, 1)),
         "TEXTURES -- 't': declares more pixels than an image may have"},
        {"BMP width overflowing the row bytes", kReadBmp, Bmp(0x7FFFFFFF, 1, 32, 0, 0, Bytes(16, 1)),
         "TEXTURES -- 't': declares more pixels than an image may have"},
        {"BMP palette short", kReadBmp, Bmp(2, 1, 8, 0, 255, {0, 0}),
         "TEXTURES -- 't': declares more pixels than the file holds"},
        {"BMP last row short", kReadBmp, Bmp(2, 2, 24, 0, 0, Bytes(8 + 5, 1)),
         "TEXTURES -- 't': declares more pixels than the file holds"},
        {"BMP compressed", kReadBmp, Bmp(1, 1, 8, 0, 256, {0, 0, 0, 0}, 1), "TEXTURES -- 't': compressed BMP"},
        {"BMP 16 bits", kReadBmp, Bmp(1, 1, 16, 0, 0, {0, 0, 0, 0}),
         "TEXTURES -- 't': BMP of an unsupported bit count"},
        {"BMP no height", kReadBmp, Bmp(1, 0, 24, 0, 0, {}), "TEXTURES -- 't': BMP of no pixels"},
        {"BMP short header", kReadBmp, Chop(Bmp(1, 1, 24, 0, 0, {}), 1),
         "TEXTURES -- 't': not a BMP file"},

        {"BW pixels short", kReadBw, Bw(3, 2, {1, 2, 3, 4, 5}),
         "TEXTURES -- 't': declares more pixels than the file holds"},
        {"BW 65535x65535 in a few bytes", kReadBw, Bw(65535, 65535, {1, 2, 3}),
         "TEXTURES -- 't': declares more pixels than an image may have"},
        {"BW 4096x4096 in a few bytes", kReadBw, Bw(4096, 4096, {1, 2, 3}),
         "TEXTURES -- 't': declares more pixels than the file holds"},
        {"BW wrong magic", kReadBw, Bw(1, 1, {1}, 475), "TEXTURES -- 't': not an SGI image file"},
        {"BW short header", kReadBw, Bytes(511, 0), "TEXTURES -- 't': not an SGI image file"},
        {"BW no width", kReadBw, Bw(0, 1, {1}), "TEXTURES -- 't': SGI image of no pixels"},

        {"DDS cube map", ReadDdsDropping(0), Dds(cube, 16), "TEXTURES -- 't': DDS cube maps and volume textures are not read"},
        {"DDS mip count past the chain", ReadDdsDropping(0), Dds(tooManyLevels, 4096),
         "TEXTURES -- 't': DDS mip count larger than the picture's chain"},
        {"DDS 2^31 a side", ReadDdsDropping(0), Dds(huge, 64),
         "TEXTURES -- 't': declares more pixels than an image may have"},
        {"DDS 2^32-4 wide", ReadDdsDropping(0), Dds(wide, 64),
         "TEXTURES -- 't': declares more pixels than an image may have"},
        {"DDS levels past the file", ReadDdsDropping(0), Dds(DdsHeader{}, 100),
         "Malformed DDS file.  Not enough file for image."},
        {"DDS unsupported code", ReadDdsDropping(0), Dds(badFormat, 64), "Unsupported DXTC format! 843666497"},
        {"DDS header size", ReadDdsDropping(0), Dds(badSize, 64), "TEXTURES -- 't': DDS header broken or short"},
        {"DDS magic", ReadDdsDropping(0), Bytes(130, 'D'), "TEXTURES -- 't': not a DDS file"},
        {"DDS short level", ReadDdsDropping(0), Dds(nine, ChainBytes(256, 256, 9, 16) - 1),
         "Malformed DDS file.  Not enough file for image."},
        // The dropped levels are there, the kept ones are not: a short skip.
        {"DDS short skip", ReadDdsDropping(2), Dds(nine, 65536 + 100),
         "Malformed DDS file.  Not enough file for image."},
        {"DDS no pixel format", ReadDdsDropping(0), [] {
             DdsHeader h;
             // Caps, height and width are declared but not the pixel format bit 0x1000, so the
             // code in the header may not be relied on.
             h.flags = 0x7;
             return Dds(h, 64);
         }(),
         "TEXTURES -- 't': DDS header lacks size or pixel format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, so that a line from an earlier case cannot satisfy this one.
        db::CaptureSink sink;
        int32_t hint = -1;
        EXPECT_EQ(ReadBytes(c.read, c.bytes, hint), nullptr);
        // A refused file must leave the hint as it was.
        EXPECT_EQ(hint, -1);
        EXPECT_TRUE(sink.Contains(c.trace)) << ::testing::PrintToString(sink.Texts());
    }
}

TEST(ImageReaders, DdsCubeMapWithoutComplexFlagWarnsFirst)
{
    DdsHeader cube;
    cube.fourCC = "DXT3";
    cube.caps = 0x1000;
    cube.caps2 = 0x200;
    db::CaptureSink sink;
    int32_t hint = -1;
    EXPECT_EQ(ReadBytes(ReadDdsDropping(0), Dds(cube, 16), hint), nullptr);
    // The prefix picks out the warning alone; the refusal that follows starts with "TEXTURES -- ".
    const std::vector<std::string> warnings = LinesStarting(sink, "TEXTURE FORMAT -- ");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "TEXTURE FORMAT -- The tool used to create the DDS file 't' did not save it correctly, "
                           "please check for an updated version of the tool.");
}

TEST(ImageReaders, DdsDropsLevels)
{
    // drop is what the caller asks for and dropped what the reader can grant. The sizes and levels
    // are those of the result.
    struct Case {
        const char* name;
        DdsHeader header;
        uint32_t blockBytes;
        uint32_t fileLevels;
        int32_t drop;
        uint32_t width, height, levels;
        uint32_t dropped; // levels actually left out
        int32_t hint;
    };
    DdsHeader dxt5;
    dxt5.fourCC = "DXT5";
    dxt5.width = dxt5.height = 256;
    dxt5.mipCount = 9;
    DdsHeader dxt1;
    dxt1.mipCount = 5;
    DdsHeader thin;
    thin.width = 64;
    thin.height = 4;
    thin.mipCount = 7;
    DdsHeader flat = dxt5;
    flat.flags = 0x1007; // no mip-map count: one level
    DdsHeader dxt3 = dxt5;
    dxt3.fourCC = "DXT3";
    dxt3.caps = 0x1000; // count without the complex flag: one level, a warning
    // Levels are dropped as long as the smaller side stays at 4 or more: 16x16 allows two steps,
    // 8x8 and 4x4, and 64x4 allows none. A request past the chain is cut back in the same way, so
    // 9 still drops two, where ReadImageChunk drops nothing for a request equal to the level
    // count. A file taken as one level keeps it whatever is asked.
    const Case cases[] = {
        {"256x256 DXT5 of 9, drop 2", dxt5, 16, 9, 2, 64, 64, 7, 2, 7},
        {"16x16 DXT1 of 5, drop 3 keeps a block", dxt1, 8, 5, 3, 4, 4, 3, 2, 5},
        {"64x4 drops nothing", thin, 8, 7, 1, 64, 4, 7, 0, 5},
        {"drop past the chain stops at the last level", dxt1, 8, 5, 9, 4, 4, 3, 2, 5},
        {"no mip-map count flag", flat, 16, 1, 2, 256, 256, 1, 0, 7},
        {"count without complex flag", dxt3, 16, 1, 2, 256, 256, 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes of the dropped levels, which is where level 0 of the result must start: 65536
        // + 16384 = 81920 for the first case.
        const size_t skipped = ChainBytes(c.header.width, c.header.height, c.dropped, c.blockBytes);
        int32_t hint = -1;
        // The payload is the full 256x256 chain of 16-byte blocks whatever the header says. It is
        // long enough for each case, and data left over must not disturb the reader.
        std::unique_ptr<Image> image =
            ReadBytes(ReadDdsDropping(c.drop), Dds(c.header, ChainBytes(256, 256, 9, 16)), hint);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(hint, c.hint);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        EXPECT_EQ(image->GetMipCount(), c.levels);
        EXPECT_EQ(image->GetFullWidth(), c.header.width);
        EXPECT_EQ(image->GetFullHeight(), c.header.height);
        // Each kept level holds the file's bytes from where it starts.
        size_t offset = skipped;
        for (uint32_t level = 0; level < c.levels; ++level) {
            const uint32_t size = image->GetLevelSize(level);
            // One level asked of ChainBytes gives the size of just that level. For 64x4 the
            // shifted height soon becomes 0, which ChainBytes raises to one block.
            ASSERT_EQ(size, ChainBytes(c.header.width >> (c.dropped + level), c.header.height >> (c.dropped + level), 1,
                                       c.blockBytes));
            // Taking the pattern up at the running offset ties the level to its exact place in the
            // file.
            const Bytes expected = Pattern(size, offset);
            EXPECT_EQ(Bytes(image->GetLevelData(level), image->GetLevelData(level) + size), expected) << level;
            offset += size;
        }
    }
}

// ---------------------------------------------------------------------------
// Writers.

TEST(ImageWriters, TgaBytes)
{
    auto rgba = Picture(2, 1, false);
    RamStream out;
    ASSERT_TRUE(WriteTGA(*rgba, out, "t"));
    // Type 2, width 2, height 1, 32 bits. The last byte, the descriptor, is written as 0 even
    // though the pixels have alpha.
    const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0};
    const MathPrim::Colour p0 = rgba->At(0, 0), p1 = rgba->At(1, 0);
    // TakeBytes also empties the stream, so the next write below starts a new file.
    EXPECT_EQ(out.TakeBytes(), Cat(header, {p0.b, p0.g, p0.r, p0.a, p1.b, p1.g, p1.r, p1.a}));

    ImageRGB888 rgb;
    rgb.Create(1, 1, true);
    // Red 0x11, green 0x22 and blue 0x33 must appear in the file in reverse, since TGA stores blue
    // first.
    rgb.At(0, 0) = Colour_RGB888{0x11, 0x22, 0x33};
    ASSERT_TRUE(WriteTGA(rgb, out, "t"));
    EXPECT_EQ(out.TakeBytes(), Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0x33, 0x22, 0x11}));
}

TEST(ImageWriters, TgaRefusesWhatItsHeaderCannotHold)
{
    struct Case {
        const char* name;
        std::unique_ptr<Image> image;
        const char* warning;
    };
    Case cases[3] = {{"65536 wide", nullptr, "TEXTURES -- 't': Image is too big (65536x1)!"},
                     {"65536 high", nullptr, "TEXTURES -- 't': Image is too big (1x65536)!"},
                     {"L8", nullptr, "TEXTURES -- 't': Unrecognized image type!"}};
    cases[0].image = Image::CreateOfType(IMAGETYPE_RGBA32);
    // The header has 16 bits for a side, so 65536 would be stored as 0.
    cases[0].image->Create(65536, 1, true);
    cases[1].image = Image::CreateOfType(IMAGETYPE_RGB888);
    cases[1].image->Create(1, 65536, true);
    cases[2].image = Image::CreateOfType(IMAGETYPE_L8);
    cases[2].image->Create(1, 1, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink sink;
        RamStream out;
        EXPECT_FALSE(WriteTGA(*c.image, out, "t"));
        // The check must come before the header is written, or a refused image would leave part of
        // a file behind.
        EXPECT_EQ(out.GetLength(), 0u);
        EXPECT_TRUE(sink.Contains(c.warning)) << ::testing::PrintToString(sink.Texts());
    }
}

TEST(ImageWriters, DdsHeaderAndLevels)
{
    std::unique_ptr<Image> image = Image::CreateOfType(IMAGETYPE_DXT1);
    image->SetMipCount(10);
    image->Create(512, 256, true);
    // 512x256 is 128 x 64 blocks of 8 bytes, which makes 65536. Each level has a quarter of the
    // last until 8x4 with two blocks; from 4x2 on a level is one block.
    const uint32_t sizes[10] = {65536, 16384, 4096, 1024, 256, 64, 16, 8, 8, 8};
    size_t total = 0;
    for (uint32_t i = 0; i < 10; ++i) {
        ASSERT_EQ(image->GetLevelSize(i), sizes[i]);
        // The levels continue one pattern, so the file's whole body can be compared with a single
        // Pattern call further down.
        const Bytes pattern = Pattern(sizes[i], total);
        std::memcpy(image->GetLevelData(i), pattern.data(), sizes[i]);
        total += sizes[i];
    }
    RamStream out;
    ASSERT_TRUE(WriteDDS(*image, out, "t"));
    const Bytes bytes = out.TakeBytes();
    ASSERT_EQ(bytes.size(), 128 + total);
    // "DDS " read as a number with the low byte first.
    EXPECT_EQ(Get32(bytes, 0), 0x20534444u);
    EXPECT_EQ(Get32(bytes, 4), 124u);
    // 0x1007 for the basic fields, 0x20000 for the mip-map count and 0x80000 for the size of the
    // top level, which is stored at offset 20.
    EXPECT_EQ(Get32(bytes, 8), 0xA1007u);
    EXPECT_EQ(Get32(bytes, 12), 256u);
    EXPECT_EQ(Get32(bytes, 16), 512u);
    EXPECT_EQ(Get32(bytes, 20), 65536u);
    EXPECT_EQ(Get32(bytes, 28), 10u);
    EXPECT_EQ(Get32(bytes, 76), 32u);
    EXPECT_EQ(Get32(bytes, 80), 4u);
    EXPECT_EQ(std::string(bytes.begin() + 84, bytes.begin() + 88), "DXT1");
    // The texture bit 0x1000 with the mip-map and complex bits 0x400008. ReadDDS needs the complex
    // bit to accept more than one level.
    EXPECT_EQ(Get32(bytes, 108), 0x401008u);
    // Fields that do not apply must be zero rather than left unset; offset 112, for one, would
    // otherwise announce a cube map.
    for (size_t at : {24u, 32u, 68u, 88u, 112u, 124u}) EXPECT_EQ(Get32(bytes, at), 0u) << at;
    EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.end()), Pattern(total));

    // One level: no mip-map flags, count 1; a 4x4 DXT5 is one block.
    std::unique_ptr<Image> single = Image::CreateOfType(IMAGETYPE_DXT5);
    single->Create(4, 4, true);
    ASSERT_TRUE(WriteDDS(*single, out, "t"));
    const Bytes one = out.TakeBytes();
    ASSERT_EQ(one.size(), 128u + 16u);
    // The same flags without 0x20000, as there is no chain to count.
    EXPECT_EQ(Get32(one, 8), 0x81007u);
    EXPECT_EQ(Get32(one, 20), 16u);
    EXPECT_EQ(Get32(one, 28), 1u);
    EXPECT_EQ(Get32(one, 108), 0x1000u);
    EXPECT_EQ(std::string(one.begin() + 84, one.begin() + 88), "DXT5");
}

TEST(ImageWriters, DdsRefusals)
{
    db::CaptureSink sink;
    RamStream out;
    auto rgba = Picture(4, 4, true);
    EXPECT_FALSE(WriteDDS(*rgba, out, "t"));
    EXPECT_TRUE(sink.Contains("TEXTURES -- 't': Unrecognized image type 0!"));
    std::unique_ptr<Image> odd = Image::CreateOfType(IMAGETYPE_DXT3);
    // 12x8 consists of whole blocks and is still refused, with the wording used for pictures that
    // are too big.
    odd->Create(12, 8, true);
    EXPECT_FALSE(WriteDDS(*odd, out, "t"));
    EXPECT_TRUE(sink.Contains("TEXTURES -- 't': Image is too big (12x8)!"));
    // Neither refusal may have put a byte into the stream.
    EXPECT_EQ(out.GetLength(), 0u);
}

// Every writer's output read back by its reader gives the picture exactly.
TEST_F(ImageFiles, RoundTripsThroughFiles)
{
    auto rgba = Picture(7, 3, false);
    // Saved with an alias and the ending ".Tga", loaded below without the alias and as ".tga":
    // both must lead to the same file. The test does not create the folder "out" itself.
    ASSERT_TRUE(SaveImageFile("DATA:out/rgba.Tga", *rgba));
    int32_t hint = -1;
    std::unique_ptr<Image> back = LoadImage("out/rgba.tga", IMAGETYPE_ANY, 0, hint);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(hint, 1);
    // The image takes the name that the caller gave, not the full path that was opened.
    EXPECT_EQ(back->GetName(), "out/rgba.tga");
    EXPECT_EQ(Argb(*back), Argb(*rgba));

    ImageRGB888 rgb;
    rgb.Create(2, 2, true);
    for (uint32_t i = 0; i < 4; ++i) rgb.GetPixels()[i] = Colour_RGB888{uint8_t(i), uint8_t(10 + i), uint8_t(20 + i)};
    ASSERT_TRUE(SaveImageFile("DATA:out/rgb.tga", rgb));
    back = LoadImage("DATA:out/rgb.tga", IMAGETYPE_ANY, 0, hint);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(back->GetName(), "DATA:out/rgb.tga");
    // A 24-bit TGA loads as RGBA32 with alpha 0xFF: pixel 0 is red 0, green 10, blue 20.
    EXPECT_EQ(Argb(*back), std::vector<uint32_t>({0xFF000A14, 0xFF010B15, 0xFF020C16, 0xFF030D17}));

    for (int32_t type : {IMAGETYPE_DXT1, IMAGETYPE_DXT3, IMAGETYPE_DXT5}) {
        SCOPED_TRACE(type);
        std::unique_ptr<Image> blocks = Image::CreateOfType(type);
        blocks->SetMipCount(4);
        blocks->Create(16, 8, true);
        size_t offset = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            // The three types use the same file name one after the other. Adding the type shifts
            // the pattern, so a file left from the pass before would not match.
            const Bytes pattern = Pattern(blocks->GetLevelSize(i), offset + type);
            std::memcpy(blocks->GetLevelData(i), pattern.data(), pattern.size());
            offset += pattern.size();
        }
        ASSERT_TRUE(SaveImageFile("DATA:out/blocks.dds", *blocks));
        back = LoadImage("out/blocks.dds", IMAGETYPE_ANY, 0, hint);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetType(), type);
        // The hint tells the block formats apart: 5, 6 and 7 for DXT1, DXT3 and DXT5.
        EXPECT_EQ(hint, type == IMAGETYPE_DXT1 ? 5 : type == IMAGETYPE_DXT3 ? 6 : 7);
        ASSERT_EQ(back->GetMipCount(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(back->GetLevelSize(i), blocks->GetLevelSize(i));
            EXPECT_EQ(std::memcmp(back->GetLevelData(i), blocks->GetLevelData(i), back->GetLevelSize(i)), 0) << i;
        }
    }
}

TEST_F(ImageFiles, JpegRoundTripWithinTolerance)
{
    ASSERT_TRUE(TheJpegLibrary().Load()) << "libjpeg-turbo (libjpeg62-turbo) is installed with the build's packages";
    // A smooth picture: 4:2:0 chroma and quality 100 keep it close.
    auto picture = std::make_unique<ImageRGBA32>();
    picture->Create(32, 16, true);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            // Over the whole picture red runs from 40 to 164, green from 60 to 180 and blue from
            // 200 down to 93. No channel leaves its byte, so none spills into the next.
            picture->At(x, y) = MathPrim::Colour::FromARGB(0x80000000u | (40 + x * 4) << 16 | (60 + y * 8) << 8 |
                                                           (200 - x * 2 - y * 3));
        }
    }
    ASSERT_TRUE(SaveImageFile("DATA:out/photo.JPG", *picture));
    int32_t hint = -1;
    // No extension is given, so the search itself has to find the .JPG saved above.
    std::unique_ptr<Image> back = LoadImage("out/photo", IMAGETYPE_ANY, 0, hint);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(hint, 0);
    ASSERT_EQ(back->GetType(), IMAGETYPE_RGBA32);
    ASSERT_EQ(back->GetWidth(), 32u);
    ASSERT_EQ(back->GetHeight(), 16u);
    const auto& got = static_cast<const ImageRGBA32&>(*back);
    int worst = 0;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const MathPrim::Colour a = picture->At(x, y), b = got.At(x, y);
            // The source had alpha 0x80, but JPEG stores none, so the reader fills in full alpha.
            EXPECT_EQ(b.a, 0xFF);
            // Only the largest difference of a channel is kept, so a bad result gives one failure
            // and not one per pixel.
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    }
    EXPECT_LE(worst, 6);
    // Rows top down: the first row of the image is the picture's first.
    EXPECT_LT(std::abs(got.At(0, 0).g - 60), 6);
    // Green is 60 in the first row and 180 in the last, so an upside-down picture would be off by
    // about 120, far beyond the tolerance.
    EXPECT_LT(std::abs(got.At(0, 15).g - 180), 6);
}

TEST_F(ImageFiles, JpegRefusesBrokenFiles)
{
    ASSERT_TRUE(TheJpegLibrary().Load());
    auto picture = Picture(16, 16, true);
    RamStream encoded;
    ASSERT_TRUE(WriteJPG(*picture, encoded, TheJpegLibrary()));
    const Bytes whole = encoded.TakeBytes();
    // The cases below need a file that is clearly longer than the 100 bytes to which the first one
    // cuts it.
    ASSERT_GT(whole.size(), 200u);
    // Headers declaring other sizes: the SOF0 marker's height and width.
    auto resized = [&whole](uint16_t side) {
        Bytes b = whole;
        // The bound keeps the last write, at i + 8, inside the buffer.
        for (size_t i = 0; i + 8 < b.size(); ++i) {
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                // After the two marker bytes come two of length and one of precision, so height is
                // at 5 and 6 and width at 7 and 8, high byte first.
                b[i + 5] = b[i + 7] = uint8_t(side >> 8);
                b[i + 6] = b[i + 8] = uint8_t(side);
                break;
            }
        }
        return b;
    };
    // 65500 is the largest side that libjpeg itself accepts, so the reader's own pixel limit has
    // to refuse this one. 16384 is within that limit and has to fail because the file is too small
    // for it.
    const Bytes huge = resized(65500);
    const Bytes big = resized(16384);
    // Where the line ends in words that the test does not want to fix, only its start is given.
    const struct {
        const char* name;
        Bytes bytes;
        const char* tracePrefix;
    } cases[] = {
        {"cut in the tables", Chop(whole, whole.size() - 100), "TEXTURES -- 't': "},
        {"cut in the picture", Chop(whole, 40), "TEXTURES -- 't': file ends early"},
        {"not a JPEG", Bytes(100, 0x55), "TEXTURES -- 't': "},
        {"empty", Bytes(), "TEXTURES -- 't': "},
        {"65500x65500", huge, "TEXTURES -- 't': declares more pixels than an image may have"},
        {"16384x16384 in a small file", big, "TEXTURES -- 't': declares more pixels than the file holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink sink;
        RamStream stream(c.bytes);
        int32_t hint = -1;
        EXPECT_EQ(ReadJPG(hint, stream, "t", TheJpegLibrary()), nullptr);
        // As with the other readers, a failure leaves the hint alone.
        EXPECT_EQ(hint, -1);
        EXPECT_TRUE(HasLineStarting(sink, c.tracePrefix)) << ::testing::PrintToString(sink.Texts());
    }
}

TEST(JpegLibraryRecord, MissingLibraryFailsQuietlyAndIsNotLookedForAgain)
{
    db::CaptureSink sink;
    JpegLibrary missing("libgravetide-no-such-jpeg.so.62");
    // A library counts as enabled until it has been tried; the failed Load below switches this
    // object off.
    EXPECT_TRUE(missing.IsEnabled());
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.IsEnabled());
    EXPECT_FALSE(missing.IsLoaded());
    auto picture = Picture(4, 4, true);
    RamStream out;
    // With no library the writer returns false before it puts anything into the stream, and the
    // reader below returns null.
    EXPECT_FALSE(WriteJPG(*picture, out, missing));
    EXPECT_EQ(out.GetLength(), 0u);
    RamStream in(Bytes(64, 0));
    int32_t hint = -1;
    EXPECT_EQ(ReadJPG(hint, in, "t", missing), nullptr);
    EXPECT_EQ(hint, -1);
    // Looked for once: one trace line, no warnings.
    EXPECT_EQ(LinesStarting(sink, "TEXTURES -- JPEG library").size(), 1u);
    // A machine without the library is no fault to warn about, so no captured line may be of level
    // Warning.
    for (const db::CapturedLine& line : sink.Lines()) EXPECT_NE(line.level, db::Level::Warning) << line.text;

    // The failure belongs to the object above: a second object with the default library name still
    // loads.
    JpegLibrary present;
    EXPECT_TRUE(present.Load());
    EXPECT_TRUE(present.IsLoaded());
    EXPECT_NE(present.GetFunctions(), nullptr);
}

// ---------------------------------------------------------------------------
// LoadImage: where it looks and what it returns.

TEST_F(ImageFiles, SearchOrderAndDataPrefix)
{
    const Bytes tga = Cat(Tga(2, 1, 1, 24), {1, 2, 3});
    m_folder.WriteBytes("ui/banner.tga", tga);
    // Two pixels wide where the .tga has one, so the width tells which file was read.
    m_folder.WriteBytes("ui/banner.bmp", Bmp(2, 1, 24, 0, 0, Bytes(8, 9)));
    // The content is a valid TGA, so a failure to load this file can only come from its extension.
    m_folder.WriteBytes("ui/banner.png", tga);
    int32_t hint = -1;

    std::unique_ptr<Image> image = LoadImage("ui/banner", IMAGETYPE_ANY, 0, hint);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 1u) << "the .tga comes before the .bmp";
    EXPECT_EQ(image->GetName(), "ui/banner");
    EXPECT_EQ(hint, 0);

    // A .dds comes first of all (the search does not fall back when it is broken).
    m_folder.WriteBytes("ui/banner.dds", Bytes(10, 0));
    EXPECT_EQ(LoadImage("ui/banner", IMAGETYPE_ANY, 0, hint), nullptr);
    // The hint was 0 after the load before, so 8 here shows that LoadImage resets it on failure.
    EXPECT_EQ(hint, 8);

    // The extension chooses the reader whatever its case; unknown ones load nothing.
    image = LoadImage("ui/banner.BMP", IMAGETYPE_ANY, 0, hint);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 2u);
    EXPECT_EQ(LoadImage("ui/banner.png", IMAGETYPE_ANY, 0, hint), nullptr);
    EXPECT_EQ(hint, 8);
    EXPECT_EQ(LoadImage("ui/missing", IMAGETYPE_ANY, 0, hint), nullptr);
    EXPECT_EQ(hint, 8);
    EXPECT_EQ(LoadImage("ui/missing.tga", IMAGETYPE_ANY, 0, hint), nullptr);
    EXPECT_EQ(hint, 8);

    // Without an alias the name is under "DATA:"; a file of that name in the
    // working folder is not looked at.
    TempWorkingFolder elsewhere("imagefile-cwd");
    elsewhere.WriteBytes("other.tga", tga);
    // The file exists in the working folder but not yet under "DATA:", so this must fail; once it
    // is written there, the same call succeeds.
    EXPECT_EQ(LoadImage("other.tga", IMAGETYPE_ANY, 0, hint), nullptr);
    m_folder.WriteBytes("other.tga", tga);
    image = LoadImage("other.tga", IMAGETYPE_ANY, 0, hint);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetName(), "other.tga");
    image = LoadImage("data:other.tga", IMAGETYPE_ANY, 0, hint);
    ASSERT_NE(image, nullptr);
    // An alias that the caller wrote stays in the name, in the caller's own spelling.
    EXPECT_EQ(image->GetName(), "data:other.tga");
}

TEST_F(ImageFiles, RequestedTypeConverts)
{
    m_folder.WriteBytes("a.tga", Cat(Tga(2, 1, 1, 32), {1, 2, 3, 4}));
    m_folder.WriteBytes("g.bw", Bw(2, 1, {0x80, 0x10}));
    struct Case {
        const char* name;
        int32_t requested;
        bool loads;
        int32_t type;
        int32_t hint;
    };
    // The file's own hint survives only when no conversion takes place, that is for IMAGETYPE_ANY
    // or the type the file has. A converted image gets 8, the same value as a failed load.
    const Case cases[] = {
        {"a.tga", IMAGETYPE_ANY, true, IMAGETYPE_RGBA32, 1},
        {"a.tga", IMAGETYPE_RGBA32, true, IMAGETYPE_RGBA32, 1},
        {"a.tga", IMAGETYPE_RGB888, true, IMAGETYPE_RGB888, 8},
        {"a.tga", IMAGETYPE_L8, false, 0, 8}, // no such conversion
        {"g.bw", IMAGETYPE_L8, true, IMAGETYPE_L8, 3},
        {"g.bw", IMAGETYPE_RGBA32, true, IMAGETYPE_RGBA32, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as " + std::to_string(c.requested));
        int32_t hint = -1;
        std::unique_ptr<Image> image = LoadImage(c.name, c.requested, 0, hint);
        EXPECT_EQ(hint, c.hint);
        // This checks for the presence or absence of an image at once; the refused case has
        // nothing more to look at and moves on.
        ASSERT_EQ(image != nullptr, c.loads);
        if (!image) continue;
        EXPECT_EQ(image->GetType(), c.type);
        // The name must also be on the image that a conversion produced, not just on the one first
        // read.
        EXPECT_EQ(image->GetName(), c.name);
    }
    std::unique_ptr<Image> grey = LoadImageFile("g.bw", IMAGETYPE_RGBA32, 0);
    ASSERT_NE(grey, nullptr);
    // Each grey byte is repeated in red, green and blue with full alpha: 0x80 becomes 0xFF808080.
    EXPECT_EQ(Argb(*grey), std::vector<uint32_t>({0xFF808080, 0xFF101010}));
}

TEST_F(ImageFiles, DdsLoadDropsLevelsAndWarnsWhenMissing)
{
    DdsHeader nine;
    nine.fourCC = "DXT5";
    nine.width = nine.height = 256;
    nine.mipCount = 9;
    m_folder.WriteBytes("t.dds", Dds(nine, ChainBytes(256, 256, 9, 16)));
    int32_t hint = -1;
    std::unique_ptr<Image> image = LoadImage("t", IMAGETYPE_ANY, 2, hint);
    ASSERT_NE(image, nullptr);
    // Two levels are dropped on the way, 256 to 128 to 64, and 7 of 9 remain; the full width still
    // reports the file's 256.
    EXPECT_EQ(image->GetWidth(), 64u);
    EXPECT_EQ(image->GetMipCount(), 7u);
    EXPECT_EQ(image->GetFullWidth(), 256u);
    EXPECT_EQ(hint, 7);

    db::CaptureSink sink;
    EXPECT_EQ(LoadImage("gone.dds", IMAGETYPE_ANY, 0, hint), nullptr);
    // The line names the path with "DATA:" in front, although the caller left it out.
    EXPECT_TRUE(sink.Contains("TEXTURES -- 'DATA:gone.dds': Unable to load!"));
}

TEST_F(ImageFiles, SaveImageFileChoosesByExtension)
{
    auto picture = Picture(2, 2, true);
    {
        db::CaptureSink sink;
        EXPECT_FALSE(SaveImageFile("DATA:noextension", *picture));
        // A name without an extension fails silently, while an unknown extension below is
        // reported.
        EXPECT_TRUE(sink.Texts().empty());
    }
    {
        db::CaptureSink sink;
        EXPECT_FALSE(SaveImageFile("DATA:x.png", *picture));
        EXPECT_TRUE(sink.Contains("TEXTURES -- 'DATA:x.png': Unrecognized file type"));
    }
    // A refused image leaves the file that was there as it was.
    m_folder.WriteBytes("keep.dds", {1, 2, 3});
    // An RGBA32 picture cannot become a DDS file. The refusal has to come before the target is
    // replaced, or the three bytes would be lost.
    EXPECT_FALSE(SaveImageFile("DATA:keep.dds", *picture));
    EXPECT_EQ(m_folder.Read("keep.dds"), std::string("\x01\x02\x03"));
    // A TGA with an upper-case extension.
    EXPECT_TRUE(SaveImageFile("DATA:pic.TGA", *picture));
    // 18 bytes of header and 2 x 2 pixels of 4 bytes.
    EXPECT_EQ(m_folder.Read("pic.TGA").size(), 18u + 16u);
}

} // namespace
} // namespace imagefile_tests
