// Texture::UploadImage: the one place where image pixels enter device
// textures.
//
//   image type          texture formats   how
//   RGBA32              0, 1, 2           direct copy when the texture is
//                                         B, G, R, A bytes, else repacked
//   L8                  3, 4              direct copy of the bytes
//   L8                  0                 repacked as (v, v, v, 255)
//   PAL8                4                 direct copy of the indices; level 0
//                                         also sets the 256-entry palette
//   PAL8                0, 1, 2           palette colour, repacked
//   RGB888              0, 1, 2           repacked as (R, G, B, 255)
//   DXT1, DXT3, DXT5    any               the image's level of the same
//                                         index, copied in 4x4 blocks
//   anything else                         false, nothing written
//
// Repacking writes straight into the locked level, one loop per source kind
// and destination width: under 24 bits a 16-bit value
// (R >> lossR) << shiftR | ... | (A >> lossA) << shiftA; exactly 24 bits
// the bytes B, G, R (alpha dropped); otherwise the packed 32-bit value.
// Values are stored little-endian, as the device reads them.
//
// A pixel image uploads its level 0 and must have the level's size: an
// image of another size is refused rather than read past its end.
#include "Cross/RenderAnim/Texture.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/Vantix/Common/TextureFormats.h"
#include "Cross/Vantix/Common/vxInterfaces.h"

#include <algorithm>

namespace {

struct TexelChannels {
    uint8_t r, g, b, a;
};

// Source readers: the channels of pixel i of level 0.
struct TexelsOfRGBA32 {
    const MathPrim::Colour* pixels;
    TexelChannels operator()(size_t i) const { return {pixels[i].r, pixels[i].g, pixels[i].b, pixels[i].a}; }
};
struct TexelsOfPAL8 {
    const uint8_t* indices;
    const MathPrim::Colour* palette;
    TexelChannels operator()(size_t i) const
    {
        const MathPrim::Colour& c = palette[indices[i]];
        return {c.r, c.g, c.b, c.a};
    }
};
struct TexelsOfL8 {
    const uint8_t* values;
    TexelChannels operator()(size_t i) const { return {values[i], values[i], values[i], 255}; }
};
struct TexelsOfRGB888 {
    const Colour_RGB888* pixels;
    TexelChannels operator()(size_t i) const { return {pixels[i].r, pixels[i].g, pixels[i].b, 255}; }
};

uint32_t PackTexel(const TexelChannels& c, const vx::PixelFormat& pf)
{
    return (uint32_t(c.r >> pf.redLoss) << pf.redShift) | (uint32_t(c.g >> pf.greenLoss) << pf.greenShift) |
           (uint32_t(c.b >> pf.blueLoss) << pf.blueShift) | (uint32_t(c.a >> pf.alphaLoss) << pf.alphaShift);
}

// Destination writers: Bytes bytes a texel.
struct TexelWriter16 {
    static constexpr size_t kBytes = 2;
    static void Put(uint8_t* to, const TexelChannels& c, const vx::PixelFormat& pf)
    {
        const uint32_t v = PackTexel(c, pf);
        to[0] = static_cast<uint8_t>(v);
        to[1] = static_cast<uint8_t>(v >> 8);
    }
};
struct TexelWriter24 {
    static constexpr size_t kBytes = 3;
    static void Put(uint8_t* to, const TexelChannels& c, const vx::PixelFormat&)
    {
        to[0] = c.b;
        to[1] = c.g;
        to[2] = c.r;
    }
};
struct TexelWriter32 {
    static constexpr size_t kBytes = 4;
    static void Put(uint8_t* to, const TexelChannels& c, const vx::PixelFormat& pf)
    {
        const uint32_t v = PackTexel(c, pf);
        to[0] = static_cast<uint8_t>(v);
        to[1] = static_cast<uint8_t>(v >> 8);
        to[2] = static_cast<uint8_t>(v >> 16);
        to[3] = static_cast<uint8_t>(v >> 24);
    }
};

template <class Writer, class Source>
void RepackLevelRows(const Source& source, const vx::PixelFormat& pf, uint8_t* rows, int32_t pitch, int32_t width,
                     int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* to = rows + static_cast<ptrdiff_t>(pitch) * y;
        const size_t rowStart = static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x, to += Writer::kBytes) Writer::Put(to, source(rowStart + x), pf);
    }
}

int32_t UploadLevelSide(int32_t side, int32_t level)
{
    return level >= 31 ? 1 : std::max(1, side >> level);
}

// Repacks level 0 of the image (read through `source`) into a level.
template <class Source>
bool RepackLevel(const Source& source, vx::Texture& texture, int32_t level)
{
    vx::PixelFormat pf;
    if (!texture.GetPixelFormat(&pf)) return false;
    const size_t bytes = pf.bitsPerPixel < 24 ? 2 : pf.bitsPerPixel == 24 ? 3 : 4;
    const int32_t width = UploadLevelSide(texture.GetWidth(), level);
    const int32_t height = UploadLevelSide(texture.GetHeight(), level);
    void* data = nullptr;
    int32_t pitch = 0;
    if (!texture.Lock(&data, &pitch, 1, level, 0, 0, -1, -1, 0)) return false;
    // A pitch shorter than a row would make rows overwrite each other.
    if (!data || pitch < 0 || static_cast<size_t>(pitch) < bytes * static_cast<size_t>(width)) {
        texture.Unlock(level);
        return false;
    }
    auto* rows = static_cast<uint8_t*>(data);
    switch (bytes) {
    case 2: RepackLevelRows<TexelWriter16>(source, pf, rows, pitch, width, height); break;
    case 3: RepackLevelRows<TexelWriter24>(source, pf, rows, pitch, width, height); break;
    default: RepackLevelRows<TexelWriter32>(source, pf, rows, pitch, width, height); break;
    }
    texture.Unlock(level);
    return true;
}

bool IsBgraLayout(const vx::PixelFormat& pf)
{
    return pf.bitsPerPixel >= 32 && pf.bitsPerPixel <= 39 && pf.redShift == 16 && pf.greenShift == 8 &&
           pf.blueShift == 0 && (pf.alphaShift == 24 || pf.alphaLoss == 8);
}

bool UploadBlockLevel(const Image& image, vx::Texture& texture, int32_t level)
{
    if (level < 0 || static_cast<uint32_t>(level) >= image.GetMipCount()) return false;
    const uint8_t* data = image.GetLevelData(static_cast<uint32_t>(level));
    if (!data) return false;
    // The copy reads the whole texture level: the image level must hold it.
    const int32_t format = texture.GetFormat();
    vx::PixelFormat pf;
    const int32_t bpp = texture.GetPixelFormat(&pf) ? pf.bitsPerPixel : 0;
    const size_t needed = vx::TextureLevelBytes(format, UploadLevelSide(texture.GetWidth(), level),
                                                UploadLevelSide(texture.GetHeight(), level), bpp);
    if (needed == 0 || image.GetLevelSize(static_cast<uint32_t>(level)) < needed) return false;
    return texture.CopyFromMemory(data, level, 0, 0, -1, -1);
}

} // namespace

bool Texture::UploadImage(const Image& image, vx::Texture* texture, int32_t level)
{
    if (!texture || level < 0 || level >= texture->GetLevelCount()) return false;
    const int32_t type = image.GetType();
    if (IsBlockImageType(type)) return UploadBlockLevel(image, *texture, level);

    if (image.GetWidth() != static_cast<uint32_t>(UploadLevelSide(texture->GetWidth(), level)) ||
        image.GetHeight() != static_cast<uint32_t>(UploadLevelSide(texture->GetHeight(), level)) ||
        !image.GetPixelData()) {
        return false;
    }
    const int32_t format = texture->GetFormat();
    switch (type) {
    case IMAGETYPE_RGBA32: {
        if (!vx::Is32BitTextureFormat(format)) return false;
        vx::PixelFormat pf;
        if (!texture->GetPixelFormat(&pf)) return false;
        const auto& pixels = static_cast<const ImageRGBA32&>(image);
        if (IsBgraLayout(pf)) return texture->CopyFromMemory(pixels.GetPixels(), level, 0, 0, -1, -1);
        return RepackLevel(TexelsOfRGBA32{pixels.GetPixels()}, *texture, level);
    }
    case IMAGETYPE_L8: {
        const auto& values = static_cast<const ImageL8&>(image);
        if (format == vx::TF_LUMINANCE || format == vx::TF_PALETTE) {
            return texture->CopyFromMemory(values.GetPixels(), level, 0, 0, -1, -1);
        }
        if (format == vx::TF_RGB) return RepackLevel(TexelsOfL8{values.GetPixels()}, *texture, level);
        return false;
    }
    case IMAGETYPE_PAL8: {
        const auto* palette = dynamic_cast<const Image_Palette*>(&image);
        if (!palette) return false; // indices without a palette of their own
        const Image_Palette& indexed = *palette;
        if (format == vx::TF_PALETTE) {
            if (level == 0) {
                uint8_t entries[Image_Palette::kPaletteEntries * 4];
                for (uint32_t i = 0; i < Image_Palette::kPaletteEntries; ++i) {
                    const MathPrim::Colour& c = indexed.GetPalette()[i];
                    entries[i * 4 + 0] = c.b;
                    entries[i * 4 + 1] = c.g;
                    entries[i * 4 + 2] = c.r;
                    entries[i * 4 + 3] = c.a;
                }
                texture->SetPalette(Image_Palette::kPaletteEntries, entries);
            }
            return texture->CopyFromMemory(indexed.GetPixels(), level, 0, 0, -1, -1);
        }
        if (vx::Is32BitTextureFormat(format)) {
            return RepackLevel(TexelsOfPAL8{indexed.GetPixels(), indexed.GetPalette()}, *texture, level);
        }
        return false;
    }
    case IMAGETYPE_RGB888: {
        if (!vx::Is32BitTextureFormat(format)) return false;
        return RepackLevel(TexelsOfRGB888{static_cast<const ImageRGB888&>(image).GetPixels()}, *texture, level);
    }
    default: return false;
    }
}
