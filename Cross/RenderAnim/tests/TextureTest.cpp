/*
 * Tests the path of a texture from an image, a colour, a TXTR chunk or a file to the device
 * texture that holds its levels. The fixtures put a rule-driven test device under Texture: Rules()
 * says which formats it refuses and how it lays out colours, and RuleTexture keeps the uploaded
 * bytes and counts the locks, so a test can compare levels byte for byte. Detail level and
 * chunk-writing options are global state, which the fixture resets after each of its tests. The
 * chunk helpers write to memory and read back from there, also with damaged data.
 */
#include "Cross/RenderAnim/Texture.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Cross/RenderAnim/ImageConvert.h"
#include "Cross/RenderAnim/TextureV3.h"
#include "Cross/RenderAnim/tests/TextureTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using textest::Rules;
using textest::RuleTexture;
using textest::TexTgaBytes;
using textest::TextureDataFolder;
using textest::TextureDeviceTest;

constexpr uint32_t kTxtrId = Chunky::MakeID("TXTR");
constexpr uint32_t kHeadId = Chunky::MakeID("HEAD");

// The cast is unchecked and relies on the test device handing out RuleTexture objects. The
// reference belongs to the texture and ends with it.
RuleTexture& TexDeviceOf(const Texture& texture)
{
    return *static_cast<RuleTexture*>(texture.GetDeviceTexture());
}

MathPrim::Colour TexPx(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    MathPrim::Colour c;
    c.b = b, c.g = g, c.r = r, c.a = a;
    return c;
}

// A w x h picture whose pixels all differ, so a wrong level or offset shows.
std::unique_ptr<ImageRGBA32> TexPicture(uint32_t w, uint32_t h, const char* name = "picture")
{
    auto image = std::make_unique<ImageRGBA32>();
    image->SetName(name);
    image->Create(w, h, true);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            image->At(x, y) = TexPx(uint8_t(x * 7 + y), uint8_t(y * 5 + x), uint8_t(x ^ y), 255);
    return image;
}

// Takes a copy, so the bytes from before a call can be compared with the image after it.
std::vector<uint8_t> TexBytes(const Image& image)
{
    return {image.GetPixelData(), image.GetPixelData() + image.GetPixelDataSize()};
}

// Puts the global texture settings back to what the tests start from: detail level 3, which drops
// nothing, and chunk writing from level 0 with all levels and any format. Without this a test that
// changes them would alter the results of later ones.
class TextureTest : public TextureDeviceTest {
protected:
    void TearDown() override
    {
        Texture::SetDetailLevel(3);
        SetTextureWriteFirstLevel(0);
        SetTextureWriteAllLevels(true);
        SetTextureWriteCompressedOnly(false);
        SetTextureFormatV3(false);
        TextureDeviceTest::TearDown();
    }
};

TEST_F(TextureTest, CreateFallsBackWhenTheDriverLacksAFormat)
{
    struct Case {
        const char* name;
        int32_t format;
        std::set<int32_t> refused;
        std::optional<int32_t> made; // none: no texture
        int32_t lastTried;
    };
    // Luminance falls back to a palette and then to RGB, a palette falls back to RGB, and the RGBA
    // and DXT5 rows are tried once only. With luminance and palette refused, for example, the
    // request ends as RGB after three tries.
    const Case cases[] = {
        {"luminance kept", vx::TF_LUMINANCE, {}, vx::TF_LUMINANCE, vx::TF_LUMINANCE},
        {"luminance as grey palette", vx::TF_LUMINANCE, {vx::TF_LUMINANCE}, vx::TF_PALETTE, vx::TF_PALETTE},
        {"luminance as rgb", vx::TF_LUMINANCE, {vx::TF_LUMINANCE, vx::TF_PALETTE}, vx::TF_RGB, vx::TF_RGB},
        {"luminance nowhere", vx::TF_LUMINANCE, {vx::TF_LUMINANCE, vx::TF_PALETTE, vx::TF_RGB}, {}, vx::TF_RGB},
        {"palette as rgb", vx::TF_PALETTE, {vx::TF_PALETTE}, vx::TF_RGB, vx::TF_RGB},
        {"rgba tried once", vx::TF_RGBA, {vx::TF_RGBA}, {}, vx::TF_RGBA},
        {"dxt5 tried once", vx::TF_DXT5, {vx::TF_DXT5}, {}, vx::TF_DXT5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rules also collect the formats tried, so they are cleared for each row; otherwise an
        // earlier row's tries would still be in the list.
        Rules() = {};
        Rules().refused = c.refused;
        db::CaptureSink capture;
        std::unique_ptr<Texture> texture = Texture::Create(c.format, 4, 2, false, 5, false);
        EXPECT_EQ(Rules().formatsTried.back(), c.lastTried);
        if (!c.made) {
            EXPECT_EQ(texture, nullptr);
            // The report names the format tried last, not the one asked for: a luminance request
            // refused everywhere is reported as RGB.
            EXPECT_TRUE(capture.Contains("Could not create a texture of type " + std::to_string(c.lastTried) +
                                         ", w: 4, h: 2, mipmap: 0, dynamic: 5, renderable: 0."));
            continue;
        }
        ASSERT_NE(texture, nullptr);
        RuleTexture& device = TexDeviceOf(*texture);
        EXPECT_EQ(device.GetFormat(), *c.made);
        EXPECT_EQ(device.GetDynamic(), 1); // any non-zero request is 1
        if (*c.made == vx::TF_PALETTE) {
            // 256 entries of 4 bytes make 1024. Entry i is the opaque grey i, so luminance values
            // can be used as palette indices without change.
            ASSERT_EQ(device.palette.size(), 1024u);
            for (int i : {0, 1, 128, 255}) {
                const uint8_t entry[4] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
                EXPECT_EQ(std::memcmp(device.palette.data() + i * 4, entry, 4), 0) << i;
            }
        }
    }
}

TEST_F(TextureTest, CreateWithoutADeviceGivesNone)
{
    // With the device closed, creating a texture must give null instead of reaching for a driver
    // that is gone.
    Close();
    EXPECT_EQ(Texture::Create(vx::TF_RGBA, 4, 4, false, 0, false), nullptr);
    EXPECT_EQ(CreateSolidTexture(0xFFFFFFFFu), nullptr);
}

TEST(TextureFormatOfImage, FollowsThePixelsAndTheType)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> alphas;
        int32_t format;
    };
    // Alphas of 0 and 255 together make a mask, and one value in between makes the picture RGBA
    // wherever it stands. A picture with nothing but 0 is taken as having no alpha in use and
    // gives RGB.
    const Case rgba[] = {
        {"opaque", {255, 255, 255}, vx::TF_RGB},        {"mask", {255, 0, 255}, vx::TF_RGBAMASK},
        {"one soft alpha", {255, 0, 128}, vx::TF_RGBA}, {"soft first", {128, 0, 255}, vx::TF_RGBA},
        {"all clear", {0, 0, 0}, vx::TF_RGB},
    };
    for (const Case& c : rgba) {
        SCOPED_TRACE(c.name);
        ImageRGBA32 image;
        image.Create(uint32_t(c.alphas.size()), 1, true);
        for (size_t i = 0; i < c.alphas.size(); ++i) image.GetPixels()[i] = TexPx(1, 2, 3, c.alphas[i]);
        EXPECT_EQ(TextureFormatOfImage(image), c.format);
    }
    // For these image types the type alone decides. The two RGB types have no direct match and
    // give TF_NONE, so a caller must be ready for that answer.
    const std::pair<int32_t, int32_t> types[] = {
        {IMAGETYPE_L8, vx::TF_LUMINANCE}, {IMAGETYPE_PAL8, vx::TF_PALETTE}, {IMAGETYPE_DXT1, vx::TF_DXT1},
        {IMAGETYPE_DXT3, vx::TF_DXT3},    {IMAGETYPE_DXT5, vx::TF_DXT5},    {IMAGETYPE_RGB888, vx::TF_NONE},
        {IMAGETYPE_RGB565, vx::TF_NONE},
    };
    for (const auto& [type, format] : types) {
        EXPECT_EQ(TextureFormatOfImage(*Image::CreateOfType(type)), format) << type;
    }
}

TEST(TextureDetail, DropTables)
{
    struct Case {
        int32_t level;
        int32_t drop;
        int32_t levelCount;
        int32_t format;
        int32_t dropFor;
    };
    // The drop is 3 minus the detail level. Pixel formats always keep one level: a drop of 2
    // becomes 1 with two levels and 0 with one. Block formats are not limited that way, so DXT1
    // with a count of 1 still gives 2, but a count of 0 gives 0 for them too.
    const Case cases[] = {
        {3, 0, 10, vx::TF_RGB, 0}, {2, 1, 10, vx::TF_RGB, 1}, {1, 2, 10, vx::TF_RGB, 2},
        {1, 2, 2, vx::TF_RGB, 1},  {1, 2, 1, vx::TF_RGBA, 0}, {1, 2, 0, vx::TF_RGB, 0},
        {1, 2, 1, vx::TF_DXT1, 2}, {2, 1, 1, vx::TF_DXT5, 1}, {1, 2, 0, vx::TF_DXT3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " count " << c.levelCount << " format " << c.format);
        Texture::SetDetailLevel(c.level);
        EXPECT_EQ(GetDetailMipDrop(), c.drop);
        EXPECT_EQ(GetDetailMipDropFor(c.levelCount, c.format), c.dropFor);
    }
    // The last row above left the level at 1, and values outside 1 to 3 must not change it.
    for (int32_t ignored : {0, 4, -1}) {
        Texture::SetDetailLevel(ignored);
        EXPECT_EQ(Texture::GetDetailLevel(), 1);
    }
    // This test runs without the fixture, so it has to restore the level itself.
    Texture::SetDetailLevel(3);
}

TEST_F(TextureTest, MaxSideFollowsTheDriversSmallTextureFlag)
{
    EXPECT_EQ(GetMaxTextureSide(), 1024);
    SmallTextures(true);
    EXPECT_EQ(GetMaxTextureSide(), 256);
}

TEST_F(TextureTest, CreateFromImageReducesAndBuildsLevels)
{
    struct Case {
        const char* name;
        uint32_t w, h;
        bool small;
        bool buildMips;
        int32_t extra;
        int32_t texW, texH;
        int32_t uploads; // levels written
    };
    // Reduction halves both sides until they fit the driver's limit: 1024 x 512 becomes 512 x 256
    // and then 256 x 128 under a limit of 256. Building levels stops once a side is 1, so 256 x 64
    // gives seven uploads, the last 4 x 1, and 2 x 256 gives two, the last 1 x 128. Extra halvings
    // stop there as well, which leaves 4 x 1 as it is.
    const Case cases[] = {
        {"small driver halves twice", 1024, 512, true, false, 0, 256, 128, 1},
        {"large driver keeps the size", 1024, 512, false, false, 0, 1024, 512, 1},
        {"mips down to 4 x 1", 256, 64, false, true, 0, 256, 64, 7},
        {"narrow stops at width 2", 2, 256, false, true, 0, 2, 256, 2},
        {"width 1 has one level", 1, 8, false, true, 0, 1, 8, 1},
        {"extra halvings", 64, 32, false, false, 2, 16, 8, 1},
        {"extra halving stops at side 1", 4, 1, false, false, 3, 4, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTextures(c.small);
        std::unique_ptr<ImageRGBA32> image = TexPicture(c.w, c.h);
        const std::vector<uint8_t> before = TexBytes(*image);
        std::unique_ptr<Texture> texture = Texture::CreateFromImage(vx::TF_RGBA, *image, false, c.buildMips, c.extra);
        ASSERT_NE(texture, nullptr);
        RuleTexture& device = TexDeviceOf(*texture);
        EXPECT_EQ(device.GetWidth(), c.texW);
        EXPECT_EQ(device.GetHeight(), c.texH);
        // Writing a level takes one lock, so the lock count is the number of levels filled, which
        // can be lower than the number the device texture has.
        EXPECT_EQ(device.locks, c.uploads);
        EXPECT_STREQ(texture->GetName(), "picture");
        EXPECT_STREQ(device.GetName(), "picture");
        EXPECT_EQ(TexBytes(*image), before); // the caller's image is untouched
    }
}

// Odd sides halve to max(1, side / 2) at every step, which is the device's
// size of each level: every level is built and holds the halved picture.
TEST_F(TextureTest, CreateFromImageBuildsEveryLevelOfOddSizes)
{
    struct Case {
        uint32_t w, h;
        bool small;
        int32_t extra;
        uint32_t texW, texH;
        int32_t levels;
    };
    // In the first row 300 x 200 is halved to 150 x 100 to fit 256, and the extra halving gives 75
    // x 50. From there the levels are 37 x 25, 18 x 12, 9 x 6, 4 x 3 and 2 x 1, six in all, with
    // each odd side rounded down.
    const Case cases[] = {
        {300, 200, true, 1, 75, 50, 6}, // 300 x 200 reduced to 75 x 50
        {75, 50, false, 0, 75, 50, 6},
        {33, 17, false, 0, 33, 17, 5},
        {5, 3, false, 0, 5, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        SmallTextures(c.small);
        std::unique_ptr<ImageRGBA32> image = TexPicture(c.w, c.h);
        for (bool mayModify : {false, true}) {
            // A fresh source is made for each pass because mayModify lets the call overwrite it.
            // The other copy, image, stays intact as the start of the reference chain, and both
            // passes must give the same levels.
            std::unique_ptr<ImageRGBA32> source = TexPicture(c.w, c.h);
            std::unique_ptr<Texture> texture = Texture::CreateFromImage(vx::TF_RGBA, *source, mayModify, true, c.extra);
            ASSERT_NE(texture, nullptr);
            RuleTexture& device = TexDeviceOf(*texture);
            ASSERT_EQ(uint32_t(device.GetWidth()), c.texW);
            ASSERT_EQ(uint32_t(device.GetHeight()), c.texH);
            EXPECT_EQ(device.locks, c.levels);

            // The reference chain: halved copies of the same picture.
            std::unique_ptr<Image> expected = CreateMipMap(static_cast<const Image&>(*image));
            // Without a reduction the reference starts from a full-size copy; on the small driver
            // it starts one halving down. The loop below then goes on to the texture's width, so
            // 150 x 100 becomes 75 x 50 before level 0 is compared.
            if (!c.small) expected = ConvertImage(IMAGETYPE_RGBA32, *image);
            while (expected->GetWidth() > c.texW) expected = CreateMipMap(static_cast<const Image&>(*expected));
            for (int32_t level = 0; level < c.levels; ++level) {
                SCOPED_TRACE(level);
                if (level > 0) expected = CreateMipMap(static_cast<const Image&>(*expected));
                ASSERT_EQ(expected->GetWidth(), uint32_t(device.LevelWidth(level)));
                ASSERT_EQ(expected->GetHeight(), uint32_t(device.LevelHeight(level)));
                EXPECT_EQ(device.Level(level), TexBytes(*expected));
            }
        }
    }
}

TEST_F(TextureTest, CreateFromImageUploadsOtherTypesAndBlocks)
{
    // A luminance picture without mips goes in as it is.
    ImageL8 grey;
    grey.Create(2, 2, true);
    grey.Fill(0x40);
    std::unique_ptr<Texture> texture = Texture::CreateFromImage(vx::TF_LUMINANCE, grey, false, false, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(TexDeviceOf(*texture).Level(0), std::vector<uint8_t>(4, 0x40));

    // With mips it is converted to 32 bits first, which a luminance texture
    // cannot take: no texture rather than a half-filled one.
    EXPECT_EQ(Texture::CreateFromImage(vx::TF_LUMINANCE, grey, false, true, 0), nullptr);
    // The same grey picture works with mips when the texture is RGB, which shows that the refusal
    // above comes from the luminance format and not from the picture.
    EXPECT_NE(Texture::CreateFromImage(vx::TF_RGB, grey, false, true, 0), nullptr);

    // Block images keep their own levels and full size, never reduced.
    SmallTextures(true);
    ImageDXT1 blocks;
    // The level count is set before Create so that the image has room for level 1, which is marked
    // below.
    blocks.SetMipCount(2);
    blocks.Create(512, 8, true);
    // The full size is kept apart from the stored size: the blocks stay 512 x 8 while the texture
    // reports 2048 x 32.
    blocks.SetFullSize(2048, 32);
    blocks.GetLevelData(1)[0] = 0x5A;
    blocks.SetName("blocks");
    // The width of 512 is above the small driver's 256 and three extra halvings are asked for, yet
    // neither applies to blocks. The 0x5A found in level 1 shows that the image's own level was
    // uploaded and not one built from level 0.
    texture = Texture::CreateFromImage(vx::TF_DXT1, blocks, true, true, 3);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(TexDeviceOf(*texture).GetWidth(), 512);
    EXPECT_EQ(TexDeviceOf(*texture).Level(1)[0], 0x5A);
    EXPECT_EQ(texture->GetFullWidth(), 2048u);
    EXPECT_EQ(texture->GetFullHeight(), 32u);
}

TEST_F(TextureTest, SolidTextureHoldsTheColourInTheDevicesLayout)
{
    struct Case {
        const char* name;
        vx::PixelFormat layout;
        std::vector<uint8_t> texel;
    };
    // The colour has alpha, red and blue at full and green at zero. In 4444 that is the 16-bit
    // value 0xFF0F, stored low byte first as 0F FF; the 24-bit layout has no alpha byte. The
    // texture is requested as RGBA in all three rows, and only the device's layout differs.
    const Case cases[] = {
        {"32-bit", textest::Bgra8888(), {0xFF, 0x00, 0xFF, 0xFF}},
        {"16-bit 4444", textest::Argb4444(), {0x0F, 0xFF}},
        {"24-bit", textest::Rgb888(), {0xFF, 0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rules().colourLayout = c.layout;
        std::unique_ptr<Texture> texture = CreateSolidTexture(0xFFFF00FFu);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(TexDeviceOf(*texture).GetFormat(), vx::TF_RGBA);
        EXPECT_EQ(TexDeviceOf(*texture).Level(0), c.texel);
    }
}

TEST_F(TextureTest, SetDeviceTextureAdoptsAndTakesTheFullSize)
{
    std::unique_ptr<Texture> texture = Texture::Create(vx::TF_RGB, 4, 4, false, 0, false);
    ASSERT_NE(texture, nullptr);
    vx::Texture* other = vxCreateTexture();
    ASSERT_TRUE(other->Create(vx::TF_RGBA, 32, 16, false, 0, false));
    // The texture takes over the device texture in place of its own 4 x 4 one, so the test must
    // not free it. The full size follows the new device texture, and a name set afterwards reaches
    // it too.
    texture->SetDeviceTexture(other, true);
    EXPECT_EQ(texture->GetDeviceTexture(), other);
    EXPECT_EQ(texture->GetFullWidth(), 32u);
    EXPECT_EQ(texture->GetFullHeight(), 16u);
    texture->SetName("adopted");
    EXPECT_STREQ(other->GetName(), "adopted");
}

// --- The TXTR chunk -----------------------------------------------------------------

RamStream WriteTxtrChunk(const Texture& texture, bool* ok = nullptr)
{
    // The result of writing goes to ok when the caller passes one, and the stream comes back even
    // after a refused write, so a test can look at either.
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    const bool written = WriteTextureChunk(writer, texture);
    if (ok) *ok = written;
    stream.Seek(0);
    return stream;
}

std::unique_ptr<Texture> ReadTxtrChunk(RamStream& stream, bool buildMips = false)
{
    // Rewinding first lets a test read the same stream several times, for example at two detail
    // levels.
    stream.Seek(0);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    return ReadTextureChunk(reader, buildMips);
}

TEST_F(TextureTest, TxtrChunkRoundTripsEveryLevel)
{
    std::unique_ptr<ImageRGBA32> image = TexPicture(8, 4, "tex");
    image->At(1, 1).a = 0; // a mask picture: format 2
    std::unique_ptr<Texture> texture = Texture::CreateFromImage(vx::TF_RGBAMASK, *image, false, true, 0);
    ASSERT_NE(texture, nullptr);
    texture->SetName("tex");
    bool ok = false;
    RamStream stream = WriteTxtrChunk(*texture, &ok);
    ASSERT_TRUE(ok);

    // Fixed bytes: the TXTR header (20 + 3 name bytes), the HEAD header (20)
    // and its 8 bytes: format 2, four IMAG chunks (8x4 .. 1x1).
    const uint8_t* bytes = stream.GetData();
    const uint8_t head[8] = {2, 0, 0, 0, 4, 0, 0, 0};
    // The size is checked first so the comparisons stay inside the buffer: HEAD's data starts at
    // 23 + 20 = 43 and ends at 51.
    ASSERT_GT(stream.GetSize(), 51u);
    EXPECT_EQ(std::memcmp(bytes + 4, "RTXT", 4), 0); // the id, most significant byte first
    EXPECT_EQ(std::memcmp(bytes + 43, head, 8), 0);

    std::unique_ptr<Texture> back = ReadTxtrChunk(stream);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->GetName(), "tex");
    RuleTexture& from = TexDeviceOf(*texture);
    RuleTexture& to = TexDeviceOf(*back);
    EXPECT_EQ(to.GetFormat(), vx::TF_RGBAMASK);
    ASSERT_EQ(to.GetLevelCount(), 4);
    for (int32_t level = 0; level < 4; ++level) EXPECT_EQ(to.Level(level), from.Level(level)) << level;

    // The detail level drops the largest levels of the file.
    Texture::SetDetailLevel(1);
    // Level 1 drops two levels: 8 x 4 and 4 x 2 go, 2 x 1 becomes the new level 0, and 1 x 1 stays
    // below it.
    back = ReadTxtrChunk(stream);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TexDeviceOf(*back).GetWidth(), 2);
    EXPECT_EQ(TexDeviceOf(*back).GetLevelCount(), 2);
    EXPECT_EQ(TexDeviceOf(*back).Level(0), from.Level(2));

    // One kept level and mip building: the levels are built again.
    Texture::SetDetailLevel(3);
    // With these two settings only the 4 x 2 level is written. Reading with mip building then
    // fills 4 x 2 and 2 x 1, and stops because a side has reached 1.
    SetTextureWriteFirstLevel(1);
    SetTextureWriteAllLevels(false);
    stream = WriteTxtrChunk(*texture);
    back = ReadTxtrChunk(stream, true);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TexDeviceOf(*back).GetWidth(), 4);
    EXPECT_EQ(TexDeviceOf(*back).Level(0), from.Level(1));
    EXPECT_EQ(TexDeviceOf(*back).locks, 2); // 4 x 2 and 2 x 1
}

TEST_F(TextureTest, TxtrChunkKeepsBlockTexturesWhole)
{
    ImageDXT5 blocks;
    blocks.SetMipCount(3);
    blocks.Create(16, 8, true);
    // The first byte of each level gets its own mark, 0x10, 0x11 and 0x12, so a level that is lost
    // or swapped on the way shows up.
    for (uint32_t l = 0; l < 3; ++l) blocks.GetLevelData(l)[0] = uint8_t(0x10 + l);
    blocks.SetName("dxt");
    std::unique_ptr<Texture> texture = Texture::CreateFromImage(vx::TF_DXT5, blocks, false, false, 0);
    ASSERT_NE(texture, nullptr);
    SetTextureWriteCompressedOnly(true);
    RamStream stream = WriteTxtrChunk(*texture);
    std::unique_ptr<Texture> back = ReadTxtrChunk(stream);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TexDeviceOf(*back).GetFormat(), vx::TF_DXT5);
    EXPECT_EQ(TexDeviceOf(*back).GetWidth(), 16);
    for (int32_t l = 0; l < 3; ++l) EXPECT_EQ(TexDeviceOf(*back).Level(l)[0], 0x10 + l) << l;

    // Compressed-only refuses to write an uncompressed texture.
    std::unique_ptr<Texture> plain = Texture::Create(vx::TF_RGB, 2, 2, false, 0, false);
    plain->SetName("plain");
    db::CaptureSink capture;
    // Starts as true so that a false below can only come from the writer.
    bool ok = true;
    WriteTxtrChunk(*plain, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(capture.Contains("TEXTURES -- 'plain': Unable to convert mip-map 0 to an image!"));
}

// A TXTR chunk written by hand: HEAD (format, count) and the images.
RamStream HandMadeTxtrChunk(const char* name, int32_t format, int32_t count, const std::vector<const Image*>& images)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    writer.WriteFolderChunk(kTxtrId, 1, name);
    writer.WriteDataChunk(kHeadId, 1);
    adapter.Write(format);
    adapter.Write(count);
    writer.PopChunk();
    for (const Image* image : images) WriteImageChunk(writer, *image);
    writer.PopChunk();
    return stream;
}

TEST_F(TextureTest, TxtrChunkLeavesOutWhatTheDriverCannotTake)
{
    ImageRGBA32 wide;
    wide.Create(2048, 1, true);
    // The only image is wider than the normal limit of 1024, so leaving it out leaves nothing, and
    // the read gives null with a report.
    RamStream stream = HandMadeTxtrChunk("big", vx::TF_RGB, 1, {&wide});
    db::CaptureSink capture;
    EXPECT_EQ(ReadTxtrChunk(stream), nullptr);
    EXPECT_TRUE(capture.Contains("TEXTURES -- 'big': Unable to load images!"));

    // On a small-texture driver the levels above 256 are left out.
    SmallTextures(true);
    std::unique_ptr<ImageRGBA32> l0 = TexPicture(512, 2);
    std::unique_ptr<ImageRGBA32> l1 = TexPicture(256, 1);
    // Level 0 is 512 wide and is skipped, so the 256 x 1 image takes its place as the texture's
    // first and only level.
    stream = HandMadeTxtrChunk("levels", vx::TF_RGB, 2, {l0.get(), l1.get()});
    std::unique_ptr<Texture> back = ReadTxtrChunk(stream);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TexDeviceOf(*back).GetWidth(), 256);
    EXPECT_EQ(TexDeviceOf(*back).GetLevelCount(), 1);
}

TEST_F(TextureTest, HostileTxtrChunksAreRefusedByException)
{
    std::unique_ptr<ImageRGBA32> l0 = TexPicture(4, 4);
    std::unique_ptr<ImageRGBA32> l1 = TexPicture(2, 2);
    std::unique_ptr<ImageRGBA32> odd = TexPicture(3, 2);
    struct Case {
        const char* name;
        RamStream stream;
        bool texture; // a texture comes back (else null or an exception)
    };
    // Each bad row breaks one rule of the chunk. After 4 x 4 the next level has to be 2 x 2, so 3
    // x 2 is refused, and a 2 x 2 texture has two levels, so four images are too many. The plain
    // row uses the same helper with matching data, which shows that the others fail for their
    // content.
    Case cases[] = {
        {"more images claimed than present", HandMadeTxtrChunk("t", vx::TF_RGB, 5, {l0.get(), l1.get()}), false},
        {"levels of the wrong size", HandMadeTxtrChunk("t", vx::TF_RGB, 2, {l0.get(), odd.get()}), false},
        {"more levels than the texture has",
         HandMadeTxtrChunk("t", vx::TF_RGB, 4, {l1.get(), l1.get(), l1.get(), l1.get()}), false},
        {"format out of range", HandMadeTxtrChunk("t", 99, 1, {l0.get()}), false},
        {"negative count", HandMadeTxtrChunk("t", vx::TF_RGB, -7, {l0.get()}), false},
        {"block format with pixel images", HandMadeTxtrChunk("t", vx::TF_DXT1, 1, {l0.get()}), false},
        {"plain", HandMadeTxtrChunk("t", vx::TF_RGB, 2, {l0.get(), l1.get()}), true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the try block so that it is still null after an exception; a null
        // result and a throw both count as a refusal.
        std::unique_ptr<Texture> back;
        try {
            back = ReadTxtrChunk(c.stream);
        } catch (const std::exception&) {}
        EXPECT_EQ(back != nullptr, c.texture);
    }

    // Every cut of a valid chunk is refused cleanly, and every byte flip
    // either reads or is refused: never a crash or a fatal report.
    RamStream valid = HandMadeTxtrChunk("t", vx::TF_RGB, 2, {l0.get(), l1.get()});
    const std::vector<uint8_t> bytes(valid.GetData(), valid.GetData() + valid.GetSize());
    // The cuts start at the empty stream and stay short of the full length. Here an exception is
    // required, where the rows above also accept null.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        RamStream cutStream;
        cutStream.Write(bytes.data(), cut);
        EXPECT_ANY_THROW(ReadTxtrChunk(cutStream)) << cut;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> flipped = bytes;
        // XOR with a non-zero value is sure to change the byte. The result is not checked, since a
        // flip in pixel data still reads; only an exception not derived from std::exception would
        // get out and fail the test.
        flipped[at] ^= 0xA5;
        RamStream flippedStream;
        flippedStream.Write(flipped.data(), flipped.size());
        try {
            ReadTxtrChunk(flippedStream);
        } catch (const std::exception&) {}
    }
}

// --- Files and the warehouse --------------------------------------------------------

class TextureFileTest : public TextureTest {
protected:
    // Being a member, the folder is removed only after TearDown has run, so the files outlast the
    // textures made from them.
    TextureDataFolder m_folder{"texfiles"};
};

TEST_F(TextureFileTest, LoadsImageFilesAndChunkedFiles)
{
    m_folder.WriteBytes("soft.tga", TexTgaBytes(4, 2, 0x80));
    m_folder.WriteBytes("solid.tga", TexTgaBytes(8, 8, 0xFF));
    m_folder.WriteBytes("broken.mtx", {1, 2, 3, 4, 5});
    m_folder.WriteBytes("broken.tga", {1, 2, 3});

    // The image reader's hint chooses the format; a TGA drops no level
    // whatever the detail level.
    Texture::SetDetailLevel(1);
    std::unique_ptr<Texture> soft = Texture::LoadFromFile("soft.tga", false);
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(TexDeviceOf(*soft).GetFormat(), vx::TF_RGBA);
    EXPECT_EQ(TexDeviceOf(*soft).GetWidth(), 4);
    std::unique_ptr<Texture> solid = Texture::LoadFromFile("solid.tga", true);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(TexDeviceOf(*solid).GetWidth(), 8);
    EXPECT_EQ(TexDeviceOf(*solid).locks, 4); // 8, 4, 2, 1

    // A DDS drops levels by the detail level: at level 1 a 512 x 512 picture
    // of 10 levels loads at 128 x 128 with 8.
    std::unique_ptr<Image> dds = Image::CreateOfType(IMAGETYPE_DXT1);
    dds->SetMipCount(10);
    dds->Create(512, 512, true);
    // Saving names the DATA alias in full, while loading takes the bare file name and finds it in
    // the same folder.
    ASSERT_TRUE(SaveImageFile("DATA:big.dds", *dds));
    std::unique_ptr<Texture> big = Texture::LoadFromFile("big.dds", false);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(TexDeviceOf(*big).GetWidth(), 128);
    EXPECT_EQ(TexDeviceOf(*big).GetHeight(), 128);
    EXPECT_EQ(TexDeviceOf(*big).GetLevelCount(), 8);

    // Saved as .mtx (any case) and loaded back, levels and all.
    Texture::SetDetailLevel(3);
    solid->SetName("solid");
    // The picture was loaded with mip building, so there are four levels to carry through the
    // file, and the level counts can be compared as well as the first level.
    ASSERT_TRUE(Texture::SaveToFile("solid.MTX", *solid));
    std::unique_ptr<Texture> back = Texture::LoadFromFile("solid.MTX", false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TexDeviceOf(*back).GetLevelCount(), TexDeviceOf(*solid).GetLevelCount());
    EXPECT_EQ(TexDeviceOf(*back).Level(0), TexDeviceOf(*solid).Level(0));

    // Broken or missing files are a failed load, not an exception.
    EXPECT_EQ(Texture::LoadFromFile("broken.mtx", false), nullptr);
    EXPECT_EQ(Texture::LoadFromFile("broken.tga", false), nullptr);
    EXPECT_EQ(Texture::LoadFromFile("missing.mtx", false), nullptr);
    EXPECT_EQ(Texture::LoadFromFile(nullptr, false), nullptr);
}

TEST_F(TextureFileTest, FileKindAccessors)
{
    EXPECT_EQ(GetTextureFileChunkId(), kTxtrId);
    EXPECT_EQ(GetTextureFileVersion(), 1u);
    EXPECT_STREQ(GetTextureFileExtension(), "MTX");
    // Only what follows the last dot of the file name itself counts, in any case. "a.mtx.tga" ends
    // in another extension, "dir.mtx/b" has its dot in the folder, "mtx" has no dot, and "a.mtxx"
    // is longer than the extension.
    for (const char* yes : {"a.mtx", "a.MTX", "dir.x/b.Mtx"}) EXPECT_TRUE(IsTextureFileName(yes)) << yes;
    for (const char* no : {"a.tga", "a.mtx.tga", "mtx", "dir.mtx/b", "a.mtxx"})
        EXPECT_FALSE(IsTextureFileName(no)) << no;
}

TEST_F(TextureFileTest, WarehouseLoadsOrSubstitutesMagenta)
{
    m_folder.WriteBytes("art/grass.tga", TexTgaBytes(2, 2, 0xFF));
    const TextureTypeInfo& type = TextureTypeInfo::Instance();
    EXPECT_STREQ(type.GetTypeName(), "Texture");
    EXPECT_FALSE(type.GetFlag());
    char translated[Inv::kMaxResourceName];
    // The name is put in lower case with forward slashes, so different spellings of one path lead
    // to the same resource.
    type.TranslateName(translated, "Art\\Grass.TGA");
    EXPECT_STREQ(translated, "art/grass.tga");

    // A warehouse of its own keeps the count from Flush below free of textures from other tests.
    Inv::Warehouse store;
    Inv::Resource* grass = store.GetResource("Art\\Grass.tga", type);
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(TexDeviceOf(*grass->GetDataAs<Texture>()).GetWidth(), 2);

    // A missing file still gives a resource, so callers can draw without a null check. The 1 x 1
    // magenta texture carries the name asked for, which tells which file was not found.
    Inv::Resource* missing = store.GetResource("art/missing.tga", type);
    ASSERT_NE(missing, nullptr);
    const Texture& substitute = *missing->GetDataAs<Texture>();
    EXPECT_STREQ(substitute.GetName(), "art/missing.tga");
    EXPECT_EQ(TexDeviceOf(substitute).GetWidth(), 1);
    EXPECT_EQ(TexDeviceOf(substitute).Level(0), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0xFF}));
    // The substitute is stored like a loaded texture, so it is counted together with the grass:
    // two.
    EXPECT_EQ(store.Flush(type), 2u);
}

} // namespace
