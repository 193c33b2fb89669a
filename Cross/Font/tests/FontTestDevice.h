#pragma once
// The font tests' device: the render tests' recording device (immediate
// draws recorded, textures kept), in a scene for each test; Use16BitTextures
// makes it give textures of the 4-4-4-4 layout from then on.
#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/GlyphPage.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/NullDevice.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace fonttest {

// 4-4-4-4 texels, two bytes each, in rows of the texture's width.
class Texture16 final : public vx::NullTexture {
public:
    bool Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable) override
    {
        if (!vx::NullTexture::Create(format, width, height, mipmaps, dynamic, renderable)) return false;
        m_texels.assign(static_cast<size_t>(width) * height, 0);
        return true;
    }
    bool Lock(void** data, int32_t* pitch, int32_t, int32_t level, int32_t x, int32_t y, int32_t, int32_t,
              int32_t) override
    {
        if (level != 0 || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return false;
        *data = m_texels.data() + static_cast<size_t>(GetWidth()) * y + x;
        *pitch = GetWidth() * 2;
        return true;
    }
    bool GetPixelFormat(vx::PixelFormat* format) override
    {
        vx::PixelFormat pf;
        pf.bitsPerPixel = 16;
        pf.redMask = 0x0F00;
        pf.greenMask = 0x00F0;
        pf.blueMask = 0x000F;
        pf.alphaMask = 0xF000;
        pf.redShift = 8;
        pf.greenShift = 4;
        pf.alphaShift = 12;
        pf.redLoss = pf.greenLoss = pf.blueLoss = pf.alphaLoss = 4;
        *format = pf;
        return true;
    }
    uint16_t Texel(int32_t x, int32_t y) { return m_texels[static_cast<size_t>(GetWidth()) * y + x]; }

private:
    std::vector<uint16_t> m_texels;
};

// The 32-bit texel at (x, y) of a page.
inline uint32_t PageTexel(GlyphPage& page, int32_t x, int32_t y)
{
    void* bits = nullptr;
    int32_t pitch = 0;
    vx::Texture* texture = page.GetDeviceTexture();
    EXPECT_TRUE(texture->Lock(&bits, &pitch, 0, 0, 0, 0, -1, -1, 0));
    uint32_t texel = 0;
    std::memcpy(&texel, static_cast<uint8_t*>(bits) + pitch * y + 4 * x, 4);
    texture->Unlock(0);
    return texel;
}

// Where a glyph's bitmap starts on a 256 x 256 page: its cell's corner plus
// the border (uMin and vMin are the first texel's centre).
inline std::pair<int32_t, int32_t> BitmapCorner(const FontGlyph& glyph)
{
    return {static_cast<int32_t>(glyph.uMin * 256.0f), static_cast<int32_t>(glyph.vMin * 256.0f)};
}

class DeviceTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        vxBeginScene();
    }
    static void Use16BitTextures()
    {
        rendertest::DeviceTextureMaker() = []() -> vx::Texture* { return new Texture16(); };
    }
};

} // namespace fonttest
