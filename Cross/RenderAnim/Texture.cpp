/*
 * Makes device textures from pictures and ties each device object to the resource that releases
 * it. Block-compressed pictures go up with the mip levels they already store; others are halved
 * where needed, with further levels built by halving again or taken from a list. Texture::Create
 * makes the device object, falling back to other formats, and UploadImage then fills it level by
 * level. A failed creation or upload returns null, and the partly filled texture is released when
 * its owner goes out of scope. The detail level is one setting shared by all textures.
 */
#include "Cross/RenderAnim/Texture.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageConvert.h"
#include "Cross/Vantix/Common/TextureFormats.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>

namespace {

// The detail level textures load with: 3 keeps every mip level.
int32_t g_textureDetailLevel = 3;

constexpr int32_t kSmallTextureSide = 256;
constexpr int32_t kLargeTextureSide = 1024;
constexpr uint32_t kPaletteEntries = 256;

// Maps index i to the grey (i, i, i), fully opaque, so 8-bit luminance values can serve unchanged
// as palette indices.
void SetGreyPalette(vx::Texture& texture)
{
    uint8_t entries[kPaletteEntries * 4];
    for (uint32_t i = 0; i < kPaletteEntries; ++i) {
        entries[i * 4 + 0] = static_cast<uint8_t>(i); // B
        entries[i * 4 + 1] = static_cast<uint8_t>(i); // G
        entries[i * 4 + 2] = static_cast<uint8_t>(i); // R
        entries[i * 4 + 3] = 255;                     // A
    }
    texture.SetPalette(kPaletteEntries, entries);
}

bool SmallTexturesOnly()
{
    // Without driver information the answer is false, so the large limit applies.
    const vx::DriverDesc* driver = vxGetDriverInfo();
    return driver && (driver->capabilityFlags & vx::CAPS_SMALLTEXTURES) != 0;
}

// Levels of a mip chain built from a working picture of w x h: one, plus one
// per halving while the height is above 1, stopping once the width is 3 or
// less (a 256 x 64 picture gives 7 levels, down to 4 x 1).
int32_t BuiltMipLevels(uint32_t w, uint32_t h)
{
    int32_t levels = 1;
    // A picture one texel wide gets a single level whatever its height. Taller pictures stop on
    // the width instead: 64 x 256 gives 7 levels, down to 1 x 4.
    if (w <= 1) return levels;
    while (h > 1) {
        ++levels;
        if (w <= 3) break;
        w /= 2;
        h /= 2;
    }
    return levels;
}

// Uploads the stored levels as they are, without decoding or halving, so the texture has the size
// and level count of the image.
std::unique_ptr<Texture> CreateFromBlockImage(int32_t textureFormat, const Image& image)
{
    std::unique_ptr<Texture> texture =
        Texture::Create(textureFormat, static_cast<int32_t>(image.GetWidth()), static_cast<int32_t>(image.GetHeight()),
                        image.GetMipCount() > 1, 0, false);
    if (!texture) return nullptr;
    texture->SetName(image.GetName().c_str());
    for (uint32_t level = 0; level < image.GetMipCount(); ++level) {
        if (!Texture::UploadImage(image, texture->GetDeviceTexture(), static_cast<int32_t>(level))) return nullptr;
    }
    // Create does not record a full size, so it is taken from the image, which keeps its own value
    // for it.
    texture->SetFullSize(image.GetFullWidth(), image.GetFullHeight());
    return texture;
}

} // namespace

// --- The resource ----------------------------------------------------------------

Texture::~Texture()
{
    if (m_device) m_device->Release();
}

void Texture::SetName(const char* name)
{
    if (m_device) m_device->SetName(name);
    Inv::NamedResource::SetName(name);
}

// Takes over the caller's reference without adding one; the destructor gives it back. With
// releaseOld false the old device texture is dropped unreleased, so someone else must hold it.
// Setting the same pointer again never releases it.
void Texture::SetDeviceTexture(vx::Texture* deviceTexture, bool releaseOld)
{
    if (m_device && releaseOld && m_device != deviceTexture) m_device->Release();
    m_device = deviceTexture;
    if (m_device) {
        // The clamp comes before the conversion to unsigned, where a size of -1 would become
        // 4294967295.
        m_fullWidth = static_cast<uint32_t>(std::max(0, m_device->GetWidth()));
        m_fullHeight = static_cast<uint32_t>(std::max(0, m_device->GetHeight()));
    } else {
        m_fullWidth = 0;
        m_fullHeight = 0;
    }
}

void Texture::SetDetailLevel(int32_t level)
{
    // Values outside 1 to 3 are ignored and the previous level stays.
    if (level >= 1 && level <= 3) g_textureDetailLevel = level;
}

int32_t Texture::GetDetailLevel()
{
    return g_textureDetailLevel;
}

// The number of top mip levels to leave out: none at detail 3, one at 2, two at 1.
int32_t GetDetailMipDrop()
{
    switch (g_textureDetailLevel) {
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

int32_t GetDetailMipDropFor(int32_t levelCount, int32_t textureFormat)
{
    if (levelCount <= 0) return 0;
    const int32_t drop = GetDetailMipDrop();
    if (vx::IsBlockTextureFormat(textureFormat)) return drop;
    // At least one level is kept: a chain of 2 levels at detail 1 drops min(2, 1) = 1. Block
    // formats returned above without this limit.
    return std::min(drop, levelCount - 1);
}

int32_t GetMaxTextureSide()
{
    return SmallTexturesOnly() ? kSmallTextureSide : kLargeTextureSide;
}

// --- Creation ----------------------------------------------------------------------

std::unique_ptr<Texture> Texture::Create(int32_t format, int32_t width, int32_t height, bool mipmap, int32_t dynamic,
                                         bool renderable)
{
    // Reports the format tried last, which after a fallback is not the one the caller asked for.
    auto fail = [&](int32_t tried) -> std::unique_ptr<Texture> {
        dbTracef("Could not create a texture of type %d, w: %d, h: %d, mipmap: %d, dynamic: %d, renderable: %d.", tried,
                 width, height, mipmap ? 1 : 0, dynamic, renderable ? 1 : 0);
        return nullptr;
    };
    vx::Texture* device = vxCreateTexture();
    if (!device) return fail(format);
    auto texture = std::make_unique<Texture>();
    texture->m_device = device; // owned from here: released with the texture

    const int32_t dynamicFlag = dynamic ? 1 : 0;
    auto attempt = [&](int32_t f) { return device->Create(f, width, height, mipmap, dynamicFlag, renderable); };

    int32_t tried = format;
    bool created = attempt(tried);
    // Luminance falls back to a grey palette, then to RGB; a palette falls back straight to RGB.
    // Other formats get one attempt. On success the device's format can therefore differ from the
    // requested one.
    if (!created && format == vx::TF_LUMINANCE) {
        // Without luminance textures a palette of greys shows the same.
        tried = vx::TF_PALETTE;
        created = attempt(tried);
        if (created) {
            SetGreyPalette(*device);
            return texture;
        }
        tried = vx::TF_RGB;
        created = attempt(tried);
    } else if (!created && format == vx::TF_PALETTE) {
        tried = vx::TF_RGB;
        created = attempt(tried);
    }
    if (!created) return fail(tried);
    return texture;
}

// Picks the format from the picture's type, and for 32-bit pictures from their alpha. One partly
// transparent texel settles on RGBA and ends the scan. A mask needs both 0 and 255 to occur; alpha
// that is 0 throughout counts as unused and gives RGB, just like 255 throughout.
int32_t TextureFormatOfImage(const Image& image)
{
    switch (image.GetType()) {
    case IMAGETYPE_RGBA32: {
        const auto& pixels = static_cast<const ImageRGBA32&>(image);
        const size_t count = size_t(image.GetWidth()) * image.GetHeight();
        const MathPrim::Colour* p = pixels.GetPixels();
        bool seenClear = false;
        bool seenOpaque = false;
        for (size_t i = 0; p && i < count; ++i) {
            const uint8_t a = p[i].a;
            if (a == 0) {
                seenClear = true;
            } else if (a == 255) {
                seenOpaque = true;
            } else {
                return vx::TF_RGBA;
            }
        }
        return seenClear && seenOpaque ? vx::TF_RGBAMASK : vx::TF_RGB;
    }
    case IMAGETYPE_L8: return vx::TF_LUMINANCE;
    case IMAGETYPE_PAL8: return vx::TF_PALETTE;
    case IMAGETYPE_DXT1: return vx::TF_DXT1;
    case IMAGETYPE_DXT3: return vx::TF_DXT3;
    case IMAGETYPE_DXT5: return vx::TF_DXT5;
    default: return vx::TF_NONE;
    }
}

// The colour is 0xAARRGGBB: 0x80FF0000 gives b 0, g 0, r 255, a 128.
std::unique_ptr<Texture> CreateSolidTexture(uint32_t colour)
{
    std::unique_ptr<Texture> texture = Texture::Create(vx::TF_RGBA, 1, 1, false, 0, false);
    if (!texture) return nullptr;
    // Through the upload, so a texture of 16 or 24 bits gets the colour in
    // its own layout instead of four bytes written into a smaller texel.
    ImageRGBA32 texel;
    texel.Create(1, 1, true);
    MathPrim::Colour& c = texel.At(0, 0);
    c.b = static_cast<uint8_t>(colour);
    c.g = static_cast<uint8_t>(colour >> 8);
    c.r = static_cast<uint8_t>(colour >> 16);
    c.a = static_cast<uint8_t>(colour >> 24);
    if (!Texture::UploadImage(texel, texture->GetDeviceTexture(), 0)) return nullptr;
    return texture;
}

std::unique_ptr<Texture> Texture::CreateFromImage(int32_t textureFormat, Image& image, bool mayModifyImage,
                                                  bool buildMips, int32_t extraHalvings)
{
    const uint32_t width = image.GetWidth();
    const uint32_t height = image.GetHeight();

    // Halvings for drivers that take small textures only...
    int32_t halvings = 0;
    if ((width > kSmallTextureSide || height > kSmallTextureSide) && SmallTexturesOnly()) {
        uint32_t w = width;
        uint32_t h = height;
        // Both sides are halved together to keep the proportions: 1024 x 512 takes two halvings,
        // to 256 x 128.
        while (w > kSmallTextureSide || h > kSmallTextureSide) {
            w /= 2;
            h /= 2;
            ++halvings;
        }
    }
    // ...and those the caller asks for, while both sides can be halved.
    {
        uint32_t w = width;
        uint32_t h = height;
        // Counted from the original size and added to the halvings above, so one extra halving on
        // that 1024 x 512 picture makes three in all, ending at 128 x 64.
        for (int32_t i = 0; i < extraHalvings && w >= 2 && h >= 2; ++i) {
            w /= 2;
            h /= 2;
            ++halvings;
        }
    }

    // Block pictures leave here, so the halvings counted above, buildMips and mayModifyImage have
    // no effect on them.
    if (IsBlockImageType(image.GetType())) return CreateFromBlockImage(textureFormat, image);

    // The picture worked on: the caller's own when it may be changed and is
    // already 32-bit, else a copy (converted, or halved once on the way).
    std::unique_ptr<Image> copy;
    Image* work = &image;
    // A copy is needed only if the pixels will change. With no halvings and no mips the picture is
    // uploaded directly, whatever its type.
    if ((halvings > 0 || buildMips) && (!mayModifyImage || image.GetType() != IMAGETYPE_RGBA32)) {
        if (image.GetType() != IMAGETYPE_RGBA32 || halvings == 0) {
            copy = ConvertImage(IMAGETYPE_RGBA32, image);
        } else {
            // The const overload returns a new picture of half the size, which saves a full-size
            // copy. That does one halving already, so the count drops by one.
            copy = CreateMipMap(static_cast<const Image&>(image));
            --halvings;
        }
        if (!copy) return nullptr;
        work = copy.get();
    }
    // The remaining halvings work in place on the copy, or on the caller's own picture if it may
    // be modified.
    while (halvings > 0 && work->GetWidth() > 1 && work->GetHeight() > 1) {
        if (!CreateMipMap(*work)) return nullptr;
        --halvings;
    }

    const int32_t levels = buildMips ? BuiltMipLevels(work->GetWidth(), work->GetHeight()) : 1;
    std::unique_ptr<Texture> texture = Create(textureFormat, static_cast<int32_t>(work->GetWidth()),
                                              static_cast<int32_t>(work->GetHeight()), buildMips, 0, false);
    if (!texture) return nullptr;
    texture->SetName(image.GetName().c_str());

    // Each level is the one before halved in place; the halving keeps
    // max(1, side / 2), which is exactly the device's size of the next
    // level, odd sides included (300 x 200 -> 150 x 100 -> 75 x 50 -> 37 x 25).
    for (int32_t level = 0; level < levels; ++level) {
        // Level 0 goes up before the first halving, as each halving destroys the level before it.
        // A caller that allowed modification of a 32-bit picture gets it back holding the smallest
        // level.
        if (level > 0 && !CreateMipMap(*work)) return nullptr;
        if (!UploadImage(*work, texture->GetDeviceTexture(), level)) return nullptr;
    }
    return texture;
}

std::unique_ptr<Texture> CreateTextureFromLevelImages(int32_t format, const std::vector<std::unique_ptr<Image>>& images)
{
    if (images.empty() || !images.front()) return nullptr;
    const Image& first = *images.front();
    // A block picture carries its own mip levels, so the first entry supplies the whole chain and
    // the others are not read.
    if (IsBlockImageType(first.GetType())) return CreateFromBlockImage(format, first);

    std::unique_ptr<Texture> texture =
        Texture::Create(format, static_cast<int32_t>(first.GetWidth()), static_cast<int32_t>(first.GetHeight()),
                        images.size() > 1, 0, false);
    if (!texture) return nullptr;
    texture->SetName(first.GetName().c_str());
    for (size_t level = 0; level < images.size(); ++level) {
        // A missing entry fails the whole texture, so no level is left unfilled.
        if (!images[level] ||
            !Texture::UploadImage(*images[level], texture->GetDeviceTexture(), static_cast<int32_t>(level))) {
            return nullptr;
        }
    }
    return texture;
}
