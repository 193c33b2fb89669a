#pragma once
// Images: pictures held in main memory. An image has one pixel type, fixed
// when it is made, a width and a height, and a list of levels: the top level
// and, for the block-compressed types, its mip levels. The file readers
// produce images and the writers consume them, textures are built from them
// and turned back into them, and the conversions, mip builders and the
// rescaler (ImageConvert.h) work on them.
//
// Pixel types (the number is what files store):
//
//   0  IMAGETYPE_RGBA32    Image_Pixelmap<MathPrim::Colour>  4 bytes B, G, R, A
//   1  IMAGETYPE_L8        Image_Pixelmap<uint8_t>           1 byte luminance
//   2  IMAGETYPE_PAL8      Image_Palette                     1 byte palette index
//   4  IMAGETYPE_RGB565    Image_Pixelmap<Colour_RGBA16>     2 bytes
//   5  IMAGETYPE_RGBA5551  Image_Pixelmap<Colour_RGBA16>     2 bytes
//   6  IMAGETYPE_RGBA4444  Image_Pixelmap<Colour_RGBA16>     2 bytes, 0xARGB
//   7  IMAGETYPE_RGB888    Image_Pixelmap<Colour_RGB888>     3 bytes R, G, B
//   8  IMAGETYPE_DXT1      Image_Chunkmap<Chunk_S3TC_64>     8 bytes per 4x4 block
//  10  IMAGETYPE_DXT3      Image_Chunkmap<Chunk_S3TC_128>    16 bytes per 4x4 block
//  11  IMAGETYPE_DXT5      Image_Chunkmap<Chunk_S3TC_128>    16 bytes per 4x4 block
//  12  IMAGETYPE_ANY       only a request of the image loader: keep the
//                          file's type
// 3 and 9 are not types. Blocks are only stored and copied, never decoded.
//
// Storage: row 0 first, each row `width` pixels, rows back to back; the
// pixel at (x, y) of level 0 is at index x + y * width. Pixel maps hold one
// level, taken from the memory pool "Image"; chunk maps keep one block
// vector per level. The base only records each level's size and where its
// bytes are; it never owns them.
//
// An image is a warehouse resource (Inv::NamedResource) named after where it
// came from. Not thread-safe; images are made and used on one thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Util/Inventory.h"
#include "math/MathPrim.h"

enum ImageType : int32_t {
    IMAGETYPE_RGBA32 = 0,
    IMAGETYPE_L8 = 1,
    IMAGETYPE_PAL8 = 2,
    IMAGETYPE_RGB565 = 4,
    IMAGETYPE_RGBA5551 = 5,
    IMAGETYPE_RGBA4444 = 6,
    IMAGETYPE_RGB888 = 7,
    IMAGETYPE_DXT1 = 8,
    IMAGETYPE_DXT3 = 10,
    IMAGETYPE_DXT5 = 11,
    IMAGETYPE_ANY = 12,
};

// True for the types an image can have (not 3, 9, IMAGETYPE_ANY or others).
bool IsImageType(int32_t type);
// True for IMAGETYPE_DXT1, IMAGETYPE_DXT3 and IMAGETYPE_DXT5.
bool IsBlockImageType(int32_t type);
// Bytes of one pixel of a pixel type, or of one 4x4 block of a block type;
// 0 for a value that is not a type.
uint32_t ImageUnitBytes(int32_t type);

// A 16-bit pixel with R, G, B and A bits per channel: blue in the lowest
// bits, then green, red and alpha in the highest (4444 is 0xARGB).
template <int R, int G, int B, int A>
struct Colour_RGBA16 {
    static constexpr int kBlueShift = 0;
    static constexpr int kGreenShift = B;
    static constexpr int kRedShift = B + G;
    static constexpr int kAlphaShift = B + G + R;
    uint16_t value = 0;
    constexpr bool operator==(const Colour_RGBA16&) const = default;
};
static_assert(sizeof(Colour_RGBA16<4, 4, 4, 4>) == 2, "a 16-bit pixel is two bytes");

// A 24-bit pixel: the bytes R, G, B.
struct Colour_RGB888 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    constexpr bool operator==(const Colour_RGB888&) const = default;
};
static_assert(sizeof(Colour_RGB888) == 3, "a 24-bit pixel is three bytes");

// S3 texture compression blocks of 4x4 pixels, kept as bytes.
struct Chunk_S3TC_64 {
    uint8_t bytes[8] = {};
};
struct Chunk_S3TC_128 {
    uint8_t bytes[16] = {};
};

// The memory pool "Image" that pixel maps take their storage from, created
// on first use. ImagePoolAlloc never returns null (std::bad_alloc instead);
// ImagePoolFree accepts null.
void* ImagePoolAlloc(size_t count, size_t size);
void ImagePoolFree(void* block);

class Image : public Inv::NamedResource {
public:
    ~Image() override;

    // A new, empty image of the class of `type`. A value that is not a type
    // is a fatal report "Invalid image type specified": callers that take a
    // type from data check it with IsImageType first.
    static std::unique_ptr<Image> CreateOfType(int32_t type);

    // Null clears the name.
    void SetName(const char* name) override;
    const std::string& GetName() const { return m_nameText; }

    int32_t GetType() const { return m_type; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }

    // Resizes the level list to n entries (new ones empty). Chunk maps
    // resize their block vectors with it.
    virtual void SetMipCount(uint32_t n);
    virtual uint32_t GetMipCount() const;
    // Sizes the storage for width x height at level 0 (and, for chunk maps,
    // for every level set with SetMipCount, each half the size of the one
    // before). `exact` makes a pixel map reallocate when it shrinks. New
    // storage is zeroed. A size whose bytes a level cannot record (more than
    // 4 GiB) throws std::length_error.
    virtual void Create(uint32_t width, uint32_t height, bool exact) = 0;
    // Copies a rectangle of level 0 from an image of the same type; a width
    // or height of 0 stands for the source's. False (nothing copied) when
    // the types differ or the rectangle leaves either image; chunk maps
    // always answer false. A palette image copies indices, not its palette.
    virtual bool CopyRect(const Image& source, uint32_t srcX, uint32_t srcY, uint32_t dstX, uint32_t dstY,
                          uint32_t width, uint32_t height) = 0;

    // Records one level's size and storage; level 0 also sets the image's
    // width and height and raises the full size (SetFullSize). A level past
    // the list is ignored.
    void SetLevel(uint32_t width, uint32_t height, uint32_t bytes, uint8_t* data, uint32_t level);
    // Byte size and storage of a level; 0 and null past the list.
    uint32_t GetLevelSize(uint32_t level) const;
    uint8_t* GetLevelData(uint32_t level);
    const uint8_t* GetLevelData(uint32_t level) const;

    // The size the picture had before levels were dropped or it was reduced:
    // set when none is recorded (either side 0) or when w or h is larger
    // than the recorded side; never lowered otherwise.
    void SetFullSize(uint32_t w, uint32_t h);
    void GetFullSize(uint32_t& width, uint32_t& height) const
    {
        width = m_fullWidth;
        height = m_fullHeight;
    }
    uint32_t GetFullWidth() const { return m_fullWidth; }
    uint32_t GetFullHeight() const { return m_fullHeight; }

    // Level 0's storage and byte size.
    const uint8_t* GetPixelData() const { return GetLevelData(0); }
    uint8_t* GetPixelData() { return GetLevelData(0); }
    size_t GetPixelDataSize() const { return GetLevelSize(0); }

protected:
    explicit Image(int32_t type);

private:
    int32_t m_type;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::vector<uint32_t> m_levelSizes;
    std::vector<uint8_t*> m_levelData; // not owned: the derived class's storage
    uint32_t m_fullWidth = 0;
    uint32_t m_fullHeight = 0;
    std::string m_nameText; // the resource's name, kept for GetName's callers
};

// A pixel map: pixel type P, type number T, one level.
template <class P, int32_t T>
class Image_Pixelmap : public Image {
public:
    Image_Pixelmap() : Image(T) {}
    ~Image_Pixelmap() override;

    // With n = width x height: new storage when the image owns none, when n
    // is above the capacity, or when n is below it and `exact` is set; the
    // capacity becomes n either way.
    void Create(uint32_t width, uint32_t height, bool exact) override;
    bool CopyRect(const Image& source, uint32_t srcX, uint32_t srcY, uint32_t dstX, uint32_t dstY, uint32_t width,
                  uint32_t height) override;
    void Fill(const P& value);

    P& At(uint32_t x, uint32_t y) { return m_pixels[size_t(y) * GetWidth() + x]; }
    const P& At(uint32_t x, uint32_t y) const { return m_pixels[size_t(y) * GetWidth() + x]; }
    P* GetPixels() { return m_pixels; }
    const P* GetPixels() const { return m_pixels; }
    size_t GetCapacity() const { return m_capacity; }

private:
    P* m_pixels = nullptr;
    size_t m_capacity = 0; // pixels the storage was sized for
    bool m_ownsPixels = false;
};

using ImageRGBA32 = Image_Pixelmap<MathPrim::Colour, IMAGETYPE_RGBA32>;
using ImageL8 = Image_Pixelmap<uint8_t, IMAGETYPE_L8>;
using ImageRGB565 = Image_Pixelmap<Colour_RGBA16<5, 6, 5, 0>, IMAGETYPE_RGB565>;
using ImageRGBA5551 = Image_Pixelmap<Colour_RGBA16<5, 5, 5, 1>, IMAGETYPE_RGBA5551>;
using ImageRGBA4444 = Image_Pixelmap<Colour_RGBA16<4, 4, 4, 4>, IMAGETYPE_RGBA4444>;
using ImageRGB888 = Image_Pixelmap<Colour_RGB888, IMAGETYPE_RGB888>;

extern template class Image_Pixelmap<MathPrim::Colour, IMAGETYPE_RGBA32>;
extern template class Image_Pixelmap<uint8_t, IMAGETYPE_L8>;
extern template class Image_Pixelmap<uint8_t, IMAGETYPE_PAL8>;
extern template class Image_Pixelmap<Colour_RGBA16<5, 6, 5, 0>, IMAGETYPE_RGB565>;
extern template class Image_Pixelmap<Colour_RGBA16<5, 5, 5, 1>, IMAGETYPE_RGBA5551>;
extern template class Image_Pixelmap<Colour_RGBA16<4, 4, 4, 4>, IMAGETYPE_RGBA4444>;
extern template class Image_Pixelmap<Colour_RGB888, IMAGETYPE_RGB888>;

// A palette image: one index byte per pixel into 256 colours of its own.
class Image_Palette final : public Image_Pixelmap<uint8_t, IMAGETYPE_PAL8> {
public:
    static constexpr uint32_t kPaletteEntries = 256;
    MathPrim::Colour* GetPalette() { return m_palette; }
    const MathPrim::Colour* GetPalette() const { return m_palette; }

private:
    MathPrim::Colour m_palette[kPaletteEntries] = {};
};

// A block map: blocks of type C, BW x BH pixels each, one block vector per
// level. Level i holds max(1, w/BW) x max(1, h/BH) blocks, where (w, h)
// starts at the image's size and halves per level, never below 1.
template <class C, int32_t T, int BW, int BH>
class Image_Chunkmap final : public Image {
public:
    Image_Chunkmap();
    ~Image_Chunkmap() override;

    void SetMipCount(uint32_t n) override;
    uint32_t GetMipCount() const override;
    // Does nothing when the image has no levels; otherwise sizes every
    // level (exactly with `exact`, else only growing a vector that is too
    // small; new blocks zero).
    void Create(uint32_t width, uint32_t height, bool exact) override;
    bool CopyRect(const Image& source, uint32_t srcX, uint32_t srcY, uint32_t dstX, uint32_t dstY, uint32_t width,
                  uint32_t height) override;

    // The blocks of a level; null past the level list.
    C* GetBlocks(uint32_t level);
    size_t GetBlockCount(uint32_t level) const;

private:
    std::vector<std::vector<C>> m_blockLevels;
};

using ImageDXT1 = Image_Chunkmap<Chunk_S3TC_64, IMAGETYPE_DXT1, 4, 4>;
using ImageDXT3 = Image_Chunkmap<Chunk_S3TC_128, IMAGETYPE_DXT3, 4, 4>;
using ImageDXT5 = Image_Chunkmap<Chunk_S3TC_128, IMAGETYPE_DXT5, 4, 4>;

extern template class Image_Chunkmap<Chunk_S3TC_64, IMAGETYPE_DXT1, 4, 4>;
extern template class Image_Chunkmap<Chunk_S3TC_128, IMAGETYPE_DXT3, 4, 4>;
extern template class Image_Chunkmap<Chunk_S3TC_128, IMAGETYPE_DXT5, 4, 4>;

// The image file readers (LoadImageFile, ReadTgaImage) for the callers that
// include this header for them.
#include "Cross/RenderAnim/ImageFile.h"
