#pragma once
// Texture resources: a Texture is the named warehouse resource that owns one
// device texture (vx::Texture, made by the active device through
// vxCreateTexture). Everything that draws with a picture gets it here:
// textures are created with format fallbacks, built from images (reduced for
// small-texture drivers, with mip levels), loaded from chunked texture files
// (.mtx) or any image file, stored in TXTR chunks and found by name through
// the warehouse type TextureTypeInfo.
//
// Texture formats (vx::TextureFormat): 0 rgb, 1 rgba, 2 rgbamask (one-bit
// alpha), 3 luminance, 4 palette, 5 dxt1, 6 dxt3, 7 dxt5, 8 none.
//
// TXTR chunk (integers 32-bit little-endian, chunks through Chunky):
//   folder TXTR, version 1, named after the texture
//     data HEAD, version 1: +0 texture format (of the first level written)
//                           +4 number of IMAG chunks that follow
//     that many IMAG folder chunks (ImageChunk.h), the largest level first;
//     a block-compressed texture writes multi-level images and readers use
//     only the first.
// A chunked texture file (.mtx) holds one TXTR folder chunk. The newer form
// of the chunk (INFO instead of HEAD) is in TextureV3.h.
//
// Program-wide settings (detail level, writer settings) last for the run.
// Failures are results: none (null) or false, with the trace and warning
// lines named below. Chunk readers let Chunky::Exception pass; the file
// loaders end it with none. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Util/Inventory.h"

class Chunky;
class Image;
namespace vx {
class Texture;
}

class Texture : public Inv::NamedResource {
public:
    Texture() = default;
    // Releases the device texture.
    ~Texture() override;

    // Names the device texture, then the resource.
    void SetName(const char* name) override;

    // A new texture of the active device, or null (no device, or every
    // fallback failed: "Could not create a texture of type ..." traced).
    // Luminance falls back to palette (with 256 grey entries), then rgb;
    // palette falls back to rgb; other formats are tried once.
    static std::unique_ptr<Texture> Create(int32_t format, int32_t width, int32_t height, bool mipmap, int32_t dynamic,
                                           bool renderable);

    // A texture holding the image, or null; the image stays the caller's
    // (it may be halved in place when mayModifyImage is set and it is a
    // 32-bit image). Large pictures are reduced to 256 a side for
    // small-texture drivers, extraHalvings more halvings are made while both
    // sides are at least 2, and with buildMips every mip level is built.
    // Block-compressed images upload their own levels unchanged.
    static std::unique_ptr<Texture> CreateFromImage(int32_t textureFormat, Image& image, bool mayModifyImage,
                                                    bool buildMips, int32_t extraHalvings);

    // A .mtx name reads the chunked file; any other name goes through the
    // image file readers. Null on any failure (broken files included).
    static std::unique_ptr<Texture> LoadFromFile(const char* name, bool buildMips);
    // A .mtx name writes the TXTR chunk; any other name saves one level as an
    // image file. False when nothing was saved.
    static bool SaveToFile(const char* name, const Texture& texture);

    // Writes the image's level into one level of a device texture,
    // repacking pixels into the texture's pixel format where the layouts
    // differ (Texture_Upload.cpp has the table). False, level unwritten,
    // for a combination it cannot carry out.
    static bool UploadImage(const Image& image, vx::Texture* texture, int32_t level);

    vx::Texture* GetDeviceTexture() const { return m_device; }
    // Adopts another device texture (owned from now on), releasing the old
    // one when asked; the full size becomes the new one's size.
    void SetDeviceTexture(vx::Texture* deviceTexture, bool releaseOld);

    // The picture's size before levels were dropped: set from a
    // block-compressed image's full size or an adopted device texture; 0
    // otherwise.
    uint32_t GetFullWidth() const { return m_fullWidth; }
    uint32_t GetFullHeight() const { return m_fullHeight; }
    void SetFullSize(uint32_t width, uint32_t height)
    {
        m_fullWidth = width;
        m_fullHeight = height;
    }

    // Texture detail level: 1 low, 2 medium, 3 high (the start); other
    // values are ignored. Lower levels drop mip levels as files load.
    static void SetDetailLevel(int32_t level);
    static int32_t GetDetailLevel();

private:
    vx::Texture* m_device = nullptr; // owned; Release when replaced or destroyed
    uint32_t m_fullWidth = 0;
    uint32_t m_fullHeight = 0;
};

// The texture format that suits an image: for 32-bit images 1 when some
// alpha is neither 0 nor 255, 2 when both 0 and 255 occur, else 0; L8 3,
// PAL8 4, DXT1/3/5 5/6/7; any other type 8.
int32_t TextureFormatOfImage(const Image& image);

// A 1 x 1 "rgba" texture whose texel is the colour (0xAARRGGBB), or null.
std::unique_ptr<Texture> CreateSolidTexture(uint32_t colour);

// Mip levels dropped at load by the detail level: 2 at level 1, 1 at level
// 2, 0 at level 3.
int32_t GetDetailMipDrop();
// The drop for a file of levelCount levels of a texture format: 0 without
// levels, the full drop for the block formats, else at most levelCount - 1.
int32_t GetDetailMipDropFor(int32_t levelCount, int32_t textureFormat);
// 256 when the active driver reports small textures only (capability flag
// vx::CAPS_SMALLTEXTURES), else 1024.
int32_t GetMaxTextureSide();

// Reads one TXTR folder chunk (see above) into a new texture, dropping the
// detail level's mip levels and every image larger than the largest side.
// Null after "TEXTURES -- '%s': Unable to load images!" when no image is
// kept, or when the texture cannot be made. Chunky::Exception passes.
std::unique_ptr<Texture> ReadTextureChunk(Chunky& chunky, bool buildMips);
// A texture of the format made from the images a chunk reader kept: a
// block-compressed first image gives all of its own levels, else image i
// becomes level i (mip-mapped when there is more than one). Named after
// the first image. Null when the texture cannot be made or an image does
// not go into its level.
std::unique_ptr<Texture> CreateTextureFromLevelImages(int32_t format,
                                                      const std::vector<std::unique_ptr<Image>>& images);
// Writes the texture as one TXTR folder chunk (the levels the writer
// settings choose). False after a warning when a level cannot be read back.
bool WriteTextureChunk(Chunky& chunky, const Texture& texture);

// Writer settings: first level written [0], every level from there [true],
// block-compressed textures only [false] (the last also for SaveToFile).
void SetTextureWriteFirstLevel(int32_t level);
void SetTextureWriteAllLevels(bool on);
void SetTextureWriteCompressedOnly(bool on);
int32_t GetTextureWriteFirstLevel();
bool GetTextureWriteAllLevels();
bool GetTextureWriteCompressedOnly();

// The chunked texture file kind: chunk id TXTR, version 1, extension "MTX".
uint32_t GetTextureFileChunkId();
uint32_t GetTextureFileVersion();
const char* GetTextureFileExtension();
// True when the name's last extension is .mtx (any case).
bool IsTextureFileName(const char* name);

// The warehouse type "Texture": names translated with
// InvUtil::TranslateResourceName(dst, src, true, true); a name that fails
// to load gets a 1 x 1 opaque magenta (0xFFFF00FF) texture of that name;
// loading by name uses the newer texture files when they are switched on
// (TextureV3.h), else Texture::LoadFromFile, without mip building.
class TextureTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const TextureTypeInfo& Instance();

    static constexpr uint32_t kSubstituteColour = 0xFFFF00FFu;

    const char* GetTypeName() const override;
    std::unique_ptr<Inv::NamedResource> CreateSubstitute(const char* name) const override;
    std::unique_ptr<Inv::NamedResource> LoadByName(const char* name) const override;
    ~TextureTypeInfo() override;
};
