// The texture formats' facts, every format pinned, and the null device's
// textures measured against them (the OpenGL driver's are in its own
// tests).
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/TextureFormats.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct FormatCase {
    const char* name;
    int32_t format;
    int32_t bitsPerPixel;
    bool argb32;
    int32_t blockBytes; // 0: not block-compressed
    bool nullDeviceTakes;
    size_t bytes8x8; // level 0 of an 8 x 8 texture
    int32_t pitch8x8;
};

// Written out by hand, not derived from the table under test.
const FormatCase kFormats[] = {
    {"rgb", vx::TF_RGB, 32, true, 0, true, 256, 32},
    {"rgba", vx::TF_RGBA, 32, true, 0, true, 256, 32},
    {"rgbamask", vx::TF_RGBAMASK, 32, true, 0, true, 256, 32},
    {"luminance", vx::TF_LUMINANCE, 8, false, 0, false, 64, 8},
    {"palette", vx::TF_PALETTE, 8, false, 0, false, 64, 8},
    {"dxt1", vx::TF_DXT1, 4, false, 8, true, 32, 4},
    {"dxt3", vx::TF_DXT3, 8, false, 16, true, 64, 8},
    {"dxt5", vx::TF_DXT5, 8, false, 16, true, 64, 8},
    {"none", vx::TF_NONE, 0, false, 0, false, 0, 0},
    {"below the formats", -1, 0, false, 0, false, 0, 0},
    {"above the formats", 9, 0, false, 0, false, 0, 0},
};

struct TextureReleaser {
    void operator()(vx::Core* c) const { c->Release(); }
};

} // namespace

TEST(TextureFormats, EveryFormatsBitsPerPixelAndStorage)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vx::TextureFormatBitsPerPixel(c.format), c.bitsPerPixel);
        EXPECT_EQ(vx::Is32BitTextureFormat(c.format), c.argb32);
        EXPECT_EQ(vx::IsBlockTextureFormat(c.format), c.blockBytes != 0);
        EXPECT_EQ(vx::TextureBlockBytes(c.format), c.blockBytes);
        if (c.bitsPerPixel != 0) {
            EXPECT_EQ(vx::TextureLevelBytes(c.format, 8, 8, c.bitsPerPixel), c.bytes8x8);
        }
    }
    const vx::PixelFormat argb = vx::Argb32PixelFormat();
    EXPECT_EQ(argb.bitsPerPixel, 32);
    EXPECT_EQ(argb.redMask, 0x00FF0000u);
    EXPECT_EQ(argb.greenMask, 0x0000FF00u);
    EXPECT_EQ(argb.blueMask, 0x000000FFu);
    EXPECT_EQ(argb.alphaMask, 0xFF000000u);
    EXPECT_EQ(argb.redShift, 16);
    EXPECT_EQ(argb.greenShift, 8);
    EXPECT_EQ(argb.blueShift, 0);
    EXPECT_EQ(argb.alphaShift, 24);
    EXPECT_EQ(argb.redLoss + argb.greenLoss + argb.blueLoss + argb.alphaLoss, 0);
}

// What the null device takes, the pixel format it reports and the storage
// and pitch it gives each format it takes.
TEST(TextureFormats, NullTexturesFollowTheFormats)
{
    vx::NullDevice device;
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<vx::NullTexture, TextureReleaser> texture(
            static_cast<vx::NullTexture*>(device.CreateTexture()));
        ASSERT_EQ(texture->Create(c.format, 8, 8, false, 0, false), c.nullDeviceTakes);
        vx::PixelFormat pf;
        ASSERT_EQ(texture->GetPixelFormat(&pf), c.nullDeviceTakes);
        if (!c.nullDeviceTakes) continue;
        EXPECT_EQ(pf.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(pf.alphaMask, c.argb32 ? 0xFF000000u : 0u);
        EXPECT_EQ(texture->GetLevelBytes(0), c.bytes8x8);
        void* data = nullptr;
        int32_t pitch = 0;
        ASSERT_TRUE(texture->Lock(&data, &pitch, 1, 0, 0, 0, -1, -1, 0));
        EXPECT_EQ(pitch, c.pitch8x8);
        texture->Unlock(0);
    }
}
