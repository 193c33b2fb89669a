/*
 * Checks Texture::UploadImage against an in-memory texture whose format and pixel layout the test
 * picks. A test fills in TextureRules, creates a RuleTexture from them, uploads a tiny picture and
 * compares the result, mostly as raw level bytes. The rules must be set before Create, which sizes
 * the levels from them, and must outlive the texture, which holds them by reference. Fresh levels
 * are filled with a marker byte, so refused uploads and row padding can be checked for stray
 * writes.
 */
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/TextureTestDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using textest::RuleTexture;
using textest::TextureRules;

// No byte expected from a successful upload equals this value, so a texel that was skipped shows
// up as a mismatch.
constexpr uint8_t kUnwritten = 0xCD; // what a fresh rule texture holds

// Arguments run in the byte order of a Bgra8888 texel: UpBgra(0x10, 0x20, 0x30, 0x40) is expected
// in the level as 10 20 30 40.
MathPrim::Colour UpBgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    MathPrim::Colour c;
    c.b = b, c.g = g, c.r = r, c.a = a;
    return c;
}

// Two-pixel pictures of each source kind.
std::unique_ptr<Image> UploadSourceRgba32()
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(2, 1, true);
    // Each channel has a different high nibble, so a swapped channel is visible even after packing
    // to 4 bits: the 4444 value is 0x4321.
    image->At(0, 0) = UpBgra(0x10, 0x20, 0x30, 0x40);
    // Blue is at full range, while red 0x08 drops to 0 in 4 bits but to 1 in 5 bits. Alpha 0x80
    // keeps its single bit in 1555, where the first pixel's 0x40 loses it.
    image->At(1, 0) = UpBgra(0xFF, 0x80, 0x08, 0x80);
    return image;
}
std::unique_ptr<Image> UploadSourceRgb888()
{
    auto image = std::make_unique<ImageRGB888>();
    image->Create(2, 1, true);
    // Red comes first here, so the expected blue-first bytes are 3, 2, 1.
    image->At(0, 0) = Colour_RGB888{1, 2, 3};
    image->At(1, 0) = Colour_RGB888{0xF0, 0x0F, 0x88};
    return image;
}
std::unique_ptr<Image> UploadSourceL8()
{
    auto image = std::make_unique<ImageL8>();
    image->Create(2, 1, true);
    image->At(0, 0) = 0x80;
    image->At(1, 0) = 0x11;
    return image;
}
std::unique_ptr<Image> UploadSourcePal8()
{
    auto image = std::make_unique<Image_Palette>();
    image->Create(2, 1, true);
    // The two indices lead to the same colours as the 32-bit picture, so both sources share their
    // expected bytes. Index 200 also needs the pixel read as unsigned.
    image->At(0, 0) = 7;
    image->At(1, 0) = 200;
    image->GetPalette()[7] = UpBgra(0x10, 0x20, 0x30, 0x40);
    image->GetPalette()[200] = UpBgra(0xFF, 0x80, 0x08, 0x80);
    return image;
}
std::unique_ptr<Image> UploadSourceRgb565()
{
    auto image = std::make_unique<ImageRGB565>();
    // The pixels stay unset because the upload must be refused, even into a texture with the same
    // 565 layout.
    image->Create(2, 1, true);
    return image;
}

struct UploadCase {
    const char* name;
    // A factory instead of an image, so that the table can be copied and each case builds its own
    // picture.
    std::function<std::unique_ptr<Image>()> make;
    int32_t format;
    // Matters for the colour formats; palette and luminance levels take one byte a texel whatever
    // stands here.
    vx::PixelFormat layout;
    bool ok;
    std::vector<uint8_t> level; // the whole of level 0 afterwards
};

TEST(TextureUpload, EveryImageTypeIntoEveryTargetLayout)
{
    using namespace textest;
    // Two 32-bit texels, eight bytes in all.
    const std::vector<uint8_t> untouched4(8, kUnwritten);
    // 16-bit results are listed low byte first. For 565 the first pixel gives red 0x30 >> 3 = 6,
    // green 0x20 >> 2 = 8 and blue 0x10 >> 3 = 2, so 6 << 11 | 8 << 5 | 2 = 0x3102, listed as 02
    // 31. With no alpha bits in the layout, a copied 32-bit picture still carries its alpha into
    // the spare byte (0x40), while a repacked 24-bit picture leaves 0 there.
    const UploadCase cases[] = {
        // 32-bit pictures.
        {"rgba32 -> bgra copy",
         UploadSourceRgba32,
         vx::TF_RGBA,
         Bgra8888(),
         true,
         {0x10, 0x20, 0x30, 0x40, 0xFF, 0x80, 0x08, 0x80}},
        {"rgba32 -> xrgb copy",
         UploadSourceRgba32,
         vx::TF_RGB,
         Xrgb8888(),
         true,
         {0x10, 0x20, 0x30, 0x40, 0xFF, 0x80, 0x08, 0x80}},
        {"rgba32 -> abgr repacked",
         UploadSourceRgba32,
         vx::TF_RGBA,
         Abgr8888(),
         true,
         {0x30, 0x20, 0x10, 0x40, 0x08, 0x80, 0xFF, 0x80}},
        {"rgba32 -> 4444", UploadSourceRgba32, vx::TF_RGBA, Argb4444(), true, {0x21, 0x43, 0x8F, 0x80}},
        {"rgba32 -> 565", UploadSourceRgba32, vx::TF_RGB, Rgb565(), true, {0x02, 0x31, 0x1F, 0x0C}},
        {"rgba32 -> 1555", UploadSourceRgba32, vx::TF_RGBAMASK, Argb1555(), true, {0x82, 0x18, 0x1F, 0x86}},
        {"rgba32 -> 24-bit", UploadSourceRgba32, vx::TF_RGB, Rgb888(), true, {0x10, 0x20, 0x30, 0xFF, 0x80, 0x08}},
        {"rgba32 -> luminance refused",
         UploadSourceRgba32,
         vx::TF_LUMINANCE,
         Bgra8888(),
         false,
         {kUnwritten, kUnwritten}},
        // 24-bit pictures: always repacked, alpha 255.
        {"rgb888 -> bgra", UploadSourceRgb888, vx::TF_RGB, Bgra8888(), true, {3, 2, 1, 255, 0x88, 0x0F, 0xF0, 255}},
        {"rgb888 -> no alpha bits",
         UploadSourceRgb888,
         vx::TF_RGB,
         Xrgb8888(),
         true,
         {3, 2, 1, 0, 0x88, 0x0F, 0xF0, 0}},
        {"rgb888 -> 4444", UploadSourceRgb888, vx::TF_RGBA, Argb4444(), true, {0x00, 0xF0, 0x08, 0xFF}},
        {"rgb888 -> 24-bit", UploadSourceRgb888, vx::TF_RGB, Rgb888(), true, {3, 2, 1, 0x88, 0x0F, 0xF0}},
        {"rgb888 -> palette refused", UploadSourceRgb888, vx::TF_PALETTE, Bgra8888(), false, {kUnwritten, kUnwritten}},
        // Luminance pictures.
        {"l8 -> luminance copy", UploadSourceL8, vx::TF_LUMINANCE, Bgra8888(), true, {0x80, 0x11}},
        {"l8 -> palette copy", UploadSourceL8, vx::TF_PALETTE, Bgra8888(), true, {0x80, 0x11}},
        {"l8 -> rgb grey",
         UploadSourceL8,
         vx::TF_RGB,
         Bgra8888(),
         true,
         {0x80, 0x80, 0x80, 255, 0x11, 0x11, 0x11, 255}},
        {"l8 -> rgb 565", UploadSourceL8, vx::TF_RGB, Rgb565(), true, {0x10, 0x84, 0x82, 0x10}},
        {"l8 -> rgb 24-bit", UploadSourceL8, vx::TF_RGB, Rgb888(), true, {0x80, 0x80, 0x80, 0x11, 0x11, 0x11}},
        {"l8 -> rgba refused", UploadSourceL8, vx::TF_RGBA, Bgra8888(), false, untouched4},
        // Palette pictures.
        {"pal8 -> palette indices", UploadSourcePal8, vx::TF_PALETTE, Bgra8888(), true, {7, 200}},
        {"pal8 -> bgra colours",
         UploadSourcePal8,
         vx::TF_RGBA,
         Bgra8888(),
         true,
         {0x10, 0x20, 0x30, 0x40, 0xFF, 0x80, 0x08, 0x80}},
        {"pal8 -> 4444 colours", UploadSourcePal8, vx::TF_RGBA, Argb4444(), true, {0x21, 0x43, 0x8F, 0x80}},
        {"pal8 -> 24-bit colours", UploadSourcePal8, vx::TF_RGB, Rgb888(), true, {0x10, 0x20, 0x30, 0xFF, 0x80, 0x08}},
        {"pal8 -> luminance refused", UploadSourcePal8, vx::TF_LUMINANCE, Bgra8888(), false, {kUnwritten, kUnwritten}},
        // 16-bit pictures go into no texture.
        {"rgb565 refused",
         UploadSourceRgb565,
         vx::TF_RGB,
         Rgb565(),
         false,
         {kUnwritten, kUnwritten, kUnwritten, kUnwritten}},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextureRules rules;
        rules.colourLayout = c.layout;
        RuleTexture texture(rules);
        ASSERT_TRUE(texture.Create(c.format, 2, 1, false, 0, false));
        std::unique_ptr<Image> image = c.make();
        EXPECT_EQ(Texture::UploadImage(*image, &texture, 0), c.ok);
        // Compares the size as well as the contents, so a refused upload must have left the whole
        // level as Create filled it.
        EXPECT_EQ(texture.Level(0), c.level);
    }
}

TEST(TextureUpload, RowPitchPaddingIsSteppedOverUnwritten)
{
    using namespace textest;
    // The bit counts 24, 16 and 32 differ, so the trace below is enough to tell which layout
    // failed.
    for (const vx::PixelFormat& layout : {textest::Rgb888(), textest::Argb4444(), textest::Abgr8888()}) {
        SCOPED_TRACE(layout.bitsPerPixel);
        TextureRules rules;
        rules.colourLayout = layout;
        // An odd padding makes the pitch differ from the packed row width: 9, 7 and 11 bytes for
        // the three layouts. Code that steps by width * texel size would put the second row into
        // the first row's padding.
        rules.extraPitch = 3;
        RuleTexture texture(rules);
        ASSERT_TRUE(texture.Create(vx::TF_RGB, 2, 2, false, 0, false));
        auto image = std::make_unique<ImageRGBA32>();
        image->Create(2, 2, true);
        image->Fill(UpBgra(1, 2, 3, 4));
        ASSERT_TRUE(Texture::UploadImage(*image, &texture, 0));
        const size_t texel = size_t(layout.bitsPerPixel / 8);
        const std::vector<uint8_t>& level = texture.Level(0);
        const size_t pitch = 2 * texel + 3;
        // The last row has its padding too, so writes past the final texel are caught inside the
        // buffer.
        ASSERT_EQ(level.size(), 2 * pitch);
        for (size_t row = 0; row < 2; ++row) {
            for (size_t i = 0; i < 3; ++i) EXPECT_EQ(level[row * pitch + 2 * texel + i], kUnwritten) << row;
            EXPECT_NE(level[row * pitch + texel], kUnwritten) << row; // the second texel is written
        }
    }
}

// A mip chain shares one palette. Level 0 brings it along, and later levels deliver just their
// indices, so their own palettes are ignored.
TEST(TextureUpload, PaletteIsSetForLevelZeroOnly)
{
    TextureRules rules;
    RuleTexture texture(rules);
    ASSERT_TRUE(texture.Create(vx::TF_PALETTE, 2, 2, true, 0, false));
    auto level0 = std::make_unique<Image_Palette>();
    level0->Create(2, 2, true);
    level0->GetPalette()[3] = UpBgra(9, 8, 7, 6);
    auto level1 = std::make_unique<Image_Palette>();
    level1->Create(1, 1, true);
    // Level 1 of a 2x2 texture is a single texel; its index must arrive unchanged.
    level1->At(0, 0) = 3;

    ASSERT_TRUE(Texture::UploadImage(*level0, &texture, 0));
    EXPECT_EQ(texture.paletteSets, 1);
    ASSERT_EQ(texture.palette.size(), 1024u);
    // Entry 3 starts at byte 3 * 4 = 12 of the 256 * 4 = 1024, stored blue, green, red, alpha.
    EXPECT_EQ(std::vector<uint8_t>(texture.palette.begin() + 12, texture.palette.begin() + 16),
              (std::vector<uint8_t>{9, 8, 7, 6}));
    ASSERT_TRUE(Texture::UploadImage(*level1, &texture, 1));
    EXPECT_EQ(texture.paletteSets, 1);
    EXPECT_EQ(texture.Level(1), std::vector<uint8_t>{3});
}

// A pixel picture must match the chosen level's size exactly; a larger one is refused just like a
// smaller one.
TEST(TextureUpload, RefusesWhatWouldReadOrWritePastTheLevel)
{
    TextureRules rules;
    RuleTexture texture(rules);
    ASSERT_TRUE(texture.Create(vx::TF_RGBA, 4, 4, true, 0, false));
    struct RefusedCase {
        const char* name;
        uint32_t w, h;
        int32_t level;
    };
    // The 4x4 texture has levels 4x4, 2x2 and 1x1, so index 3 is the first one past the end. Its
    // picture is 1x1, the size that halving with a floor of 1 would give, which leaves the index
    // as the sole reason to refuse. The negative case likewise uses the full 4x4 size.
    const RefusedCase cases[] = {
        {"smaller than the level", 2, 2, 0},
        {"larger than the level", 4, 4, 1},
        {"level past the texture", 1, 1, 3},
        {"negative level", 4, 4, -1},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImageRGBA32 image;
        image.Create(c.w, c.h, true);
        EXPECT_FALSE(Texture::UploadImage(image, &texture, c.level));
    }
    // Create was not called on this image, so it has no pixels to offer.
    ImageRGBA32 empty;
    EXPECT_FALSE(Texture::UploadImage(empty, &texture, 0));
    ImageRGBA32 fits;
    fits.Create(4, 4, true);
    EXPECT_FALSE(Texture::UploadImage(fits, nullptr, 0));
    // The same picture and texture succeed here, which ties the refusals above to their arguments
    // and not to the setup.
    EXPECT_TRUE(Texture::UploadImage(fits, &texture, 0));

    // Block images: the level of the same index, whole; a level the image
    // lacks or one too small for the texture level is refused.
    RuleTexture blocks(rules);
    ASSERT_TRUE(blocks.Create(vx::TF_DXT1, 8, 8, true, 0, false));
    ImageDXT1 dxt;
    dxt.SetMipCount(2);
    dxt.Create(8, 8, true);
    // Level 1 is 4x4 texels, one DXT1 block of 8 bytes. Marking byte 7, the last, shows that the
    // block is copied to its end.
    dxt.GetLevelData(1)[7] = 0x77;
    EXPECT_TRUE(Texture::UploadImage(dxt, &blocks, 1));
    EXPECT_EQ(blocks.Level(1)[7], 0x77);
    // The texture does have a level 2, but the image stops after levels 0 and 1.
    EXPECT_FALSE(Texture::UploadImage(dxt, &blocks, 2));
    ImageDXT1 tooSmall;
    tooSmall.SetMipCount(1);
    // One block of 8 bytes, where level 0 of the 8x8 texture needs 2 * 2 blocks, 32 bytes.
    tooSmall.Create(4, 4, true);
    EXPECT_FALSE(Texture::UploadImage(tooSmall, &blocks, 0));
}

} // namespace
