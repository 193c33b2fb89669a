/*
 * Makes pictures in main memory and manages their storage. CreateOfType picks the class for a type
 * number, Create sizes that class's own storage, and SetLevel then gives the base a raw pointer
 * and byte count per level, which the type-blind accessors return. Code that replaces storage must
 * therefore call SetLevel again, or the base keeps a stale pointer. Pixel maps free their pool
 * block themselves; block maps hold a vector per level and need SetMipCount before Create.
 */
#include "Cross/RenderAnim/Image.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

bool IsImageType(int32_t type)
{
    // Types are recognised by their unit size, so a type added to ImageUnitBytes also needs a case
    // in CreateOfType, or a value that passes here ends in the fatal report.
    return ImageUnitBytes(type) != 0;
}

bool IsBlockImageType(int32_t type)
{
    return type == IMAGETYPE_DXT1 || type == IMAGETYPE_DXT3 || type == IMAGETYPE_DXT5;
}

uint32_t ImageUnitBytes(int32_t type)
{
    switch (type) {
    case IMAGETYPE_RGBA32: return 4;
    case IMAGETYPE_L8:
    case IMAGETYPE_PAL8: return 1;
    case IMAGETYPE_RGB565:
    case IMAGETYPE_RGBA5551:
    case IMAGETYPE_RGBA4444: return 2;
    case IMAGETYPE_RGB888: return 3;
    case IMAGETYPE_DXT1: return 8;
    case IMAGETYPE_DXT3:
    case IMAGETYPE_DXT5: return 16;
    default: return 0;
    }
}

namespace {

MemoryPool* ImagePool()
{
    static MemoryPool* pool = MemoryPoolObj("Image", 0, 0, false);
    return pool;
}

// Level sizes are 32-bit; a picture whose level 0 needs more is refused
// before anything is allocated.
uint32_t CheckedLevelBytes(uint64_t units, uint64_t unitBytes)
{
    // Dividing avoids overflowing the product itself. For 65536 x 16384 pixels of 4 bytes, units
    // is 2^30 and the quotient 3; 4 is above 3, so a level of exactly 4 GiB is refused. The zero
    // test guards the division.
    if (units != 0 && unitBytes > std::numeric_limits<uint32_t>::max() / units) {
        throw std::length_error("image level larger than 4 GiB");
    }
    return static_cast<uint32_t>(units * unitBytes);
}

} // namespace

void* ImagePoolAlloc(size_t count, size_t size)
{
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size) throw std::bad_alloc();
    return ImagePool()->Alloc(count * size);
}

void ImagePoolFree(void* block)
{
    if (block) ImagePool()->Free(block);
}

// ---- Image ----

Image::Image(int32_t type) : m_type(type), m_levelSizes(1, 0), m_levelData(1, nullptr) {}

Image::~Image() = default;

std::unique_ptr<Image> Image::CreateOfType(int32_t type)
{
    switch (type) {
    case IMAGETYPE_RGBA32: return std::make_unique<ImageRGBA32>();
    case IMAGETYPE_L8: return std::make_unique<ImageL8>();
    // This has to be the derived class, because ReadImageChunk casts an image of this type to it
    // to fill the palette.
    case IMAGETYPE_PAL8: return std::make_unique<Image_Palette>();
    case IMAGETYPE_RGB565: return std::make_unique<ImageRGB565>();
    case IMAGETYPE_RGBA5551: return std::make_unique<ImageRGBA5551>();
    case IMAGETYPE_RGBA4444: return std::make_unique<ImageRGBA4444>();
    case IMAGETYPE_RGB888: return std::make_unique<ImageRGB888>();
    case IMAGETYPE_DXT1: return std::make_unique<ImageDXT1>();
    case IMAGETYPE_DXT3: return std::make_unique<ImageDXT3>();
    case IMAGETYPE_DXT5: return std::make_unique<ImageDXT5>();
    default: dbFatalf("Invalid image type specified");
    }
}

void Image::SetName(const char* name)
{
    m_nameText = name ? name : "";
    Inv::NamedResource::SetName(name);
}

void Image::SetMipCount(uint32_t n)
{
    m_levelSizes.resize(n, 0);
    m_levelData.resize(n, nullptr);
}

uint32_t Image::GetMipCount() const
{
    return static_cast<uint32_t>(m_levelData.size());
}

void Image::SetLevel(uint32_t width, uint32_t height, uint32_t bytes, uint8_t* data, uint32_t level)
{
    if (level >= m_levelData.size()) return;
    m_levelSizes[level] = bytes;
    m_levelData[level] = data;
    if (level == 0) {
        m_width = width;
        m_height = height;
        SetFullSize(width, height);
    }
}

uint32_t Image::GetLevelSize(uint32_t level) const
{
    return level < m_levelSizes.size() ? m_levelSizes[level] : 0;
}

uint8_t* Image::GetLevelData(uint32_t level)
{
    return level < m_levelData.size() ? m_levelData[level] : nullptr;
}

const uint8_t* Image::GetLevelData(uint32_t level) const
{
    return level < m_levelData.size() ? m_levelData[level] : nullptr;
}

void Image::SetFullSize(uint32_t w, uint32_t h)
{
    // Both sides are replaced as a pair. With 256x256 recorded, 64x64 changes nothing, while
    // 512x128 is larger in one side and becomes the full size, height included.
    if (m_fullWidth == 0 || m_fullHeight == 0 || m_fullWidth < w || m_fullHeight < h) {
        m_fullWidth = w;
        m_fullHeight = h;
    }
}

// ---- Image_Pixelmap ----

template <class P, int32_t T>
Image_Pixelmap<P, T>::~Image_Pixelmap()
{
    if (m_ownsPixels) ImagePoolFree(m_pixels);
}

template <class P, int32_t T>
void Image_Pixelmap<P, T>::Create(uint32_t width, uint32_t height, bool exact)
{
    const uint64_t count = uint64_t(width) * height;
    const uint32_t bytes = CheckedLevelBytes(count, sizeof(P));
    // Without `exact`, a smaller picture reuses the block, and its old pixels are not zeroed.
    // m_capacity still drops to the new count: after 100 pixels shrink to 64 in place, asking for
    // 81 allocates a new block.
    if (!m_ownsPixels || count > m_capacity || (count < m_capacity && exact)) {
        P* fresh = nullptr;
        if (count != 0) {
            fresh = static_cast<P*>(ImagePoolAlloc(count, sizeof(P)));
            std::memset(static_cast<void*>(fresh), 0, bytes);
        }
        // The old block is freed only once the new one exists, so an allocation that throws leaves
        // the image as it was.
        if (m_ownsPixels) ImagePoolFree(m_pixels);
        m_pixels = fresh;
        m_ownsPixels = true;
    }
    m_capacity = count;
    SetLevel(width, height, bytes, reinterpret_cast<uint8_t*>(m_pixels), 0);
}

template <class P, int32_t T>
bool Image_Pixelmap<P, T>::CopyRect(const Image& source, uint32_t srcX, uint32_t srcY, uint32_t dstX, uint32_t dstY,
                                    uint32_t width, uint32_t height)
{
    if (source.GetType() != GetType()) return false;
    // Every image of type T is an Image_Pixelmap<P, T> (or a palette image
    // over one).
    const auto& from = static_cast<const Image_Pixelmap<P, T>&>(source);
    if (width == 0) width = from.GetWidth();
    if (height == 0) height = from.GetHeight();
    // The sums are 64-bit so that they cannot wrap: an x of 4294967295 plus a width of 2 would be
    // 1 in 32 bits and pass the test.
    if (uint64_t(srcX) + width > from.GetWidth() || uint64_t(srcY) + height > from.GetHeight() ||
        uint64_t(dstX) + width > GetWidth() || uint64_t(dstY) + height > GetHeight()) {
        return false;
    }
    if (width == 0 || height == 0) return true;
    for (uint32_t row = 0; row < height; ++row) {
        std::memmove(static_cast<void*>(&At(dstX, dstY + row)), &from.At(srcX, srcY + row), size_t(width) * sizeof(P));
    }
    return true;
}

template <class P, int32_t T>
void Image_Pixelmap<P, T>::Fill(const P& value)
{
    std::fill(m_pixels, m_pixels + size_t(GetWidth()) * GetHeight(), value);
}

// The member templates are defined in this file, so each pixel type needs its instantiation here
// beside the extern declaration in the header; without it, other files that use the type fail to
// link.
template class Image_Pixelmap<MathPrim::Colour, IMAGETYPE_RGBA32>;
template class Image_Pixelmap<uint8_t, IMAGETYPE_L8>;
template class Image_Pixelmap<uint8_t, IMAGETYPE_PAL8>;
template class Image_Pixelmap<Colour_RGBA16<5, 6, 5, 0>, IMAGETYPE_RGB565>;
template class Image_Pixelmap<Colour_RGBA16<5, 5, 5, 1>, IMAGETYPE_RGBA5551>;
template class Image_Pixelmap<Colour_RGBA16<4, 4, 4, 4>, IMAGETYPE_RGBA4444>;
template class Image_Pixelmap<Colour_RGB888, IMAGETYPE_RGB888>;

// ---- Image_Chunkmap ----

template <class C, int32_t T, int BW, int BH>
Image_Chunkmap<C, T, BW, BH>::Image_Chunkmap() : Image(T), m_blockLevels(1)
{}

template <class C, int32_t T, int BW, int BH>
Image_Chunkmap<C, T, BW, BH>::~Image_Chunkmap() = default;

template <class C, int32_t T, int BW, int BH>
void Image_Chunkmap<C, T, BW, BH>::SetMipCount(uint32_t n)
{
    // The base's list and m_blockLevels must keep the same length, since Create walks the second
    // while SetLevel ignores a level past the first. A new level has no storage until Create runs.
    Image::SetMipCount(n);
    m_blockLevels.resize(n);
    // Moving the surviving vectors kept their storage, so the recorded
    // pointers stay right.
}

template <class C, int32_t T, int BW, int BH>
uint32_t Image_Chunkmap<C, T, BW, BH>::GetMipCount() const
{
    return static_cast<uint32_t>(m_blockLevels.size());
}

template <class C, int32_t T, int BW, int BH>
void Image_Chunkmap<C, T, BW, BH>::Create(uint32_t width, uint32_t height, bool exact)
{
    uint32_t w = width;
    uint32_t h = height;
    for (uint32_t i = 0; i < m_blockLevels.size(); ++i) {
        // Block counts round down but stay at 1 or more. A 16x8 DXT1 image has 4x2, 2x1 and 1x1
        // blocks in its first three levels, so 64, 16 and 8 bytes. BlockLevelBytes in
        // ImageChunk.cpp must follow the same rule.
        const uint64_t blocks = uint64_t(std::max(1u, w / BW)) * std::max(1u, h / BH);
        const uint32_t bytes = CheckedLevelBytes(blocks, sizeof(C));
        std::vector<C>& level = m_blockLevels[i];
        // A reused vector keeps its old blocks and may be longer than needed, so GetBlockCount can
        // exceed what the recorded byte size covers.
        if (exact || level.size() < blocks) level.assign(blocks, C());
        SetLevel(w, h, bytes, reinterpret_cast<uint8_t*>(level.data()), i);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

template <class C, int32_t T, int BW, int BH>
bool Image_Chunkmap<C, T, BW, BH>::CopyRect(const Image&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return false;
}

template <class C, int32_t T, int BW, int BH>
C* Image_Chunkmap<C, T, BW, BH>::GetBlocks(uint32_t level)
{
    return level < m_blockLevels.size() ? m_blockLevels[level].data() : nullptr;
}

template <class C, int32_t T, int BW, int BH>
size_t Image_Chunkmap<C, T, BW, BH>::GetBlockCount(uint32_t level) const
{
    return level < m_blockLevels.size() ? m_blockLevels[level].size() : 0;
}

template class Image_Chunkmap<Chunk_S3TC_64, IMAGETYPE_DXT1, 4, 4>;
template class Image_Chunkmap<Chunk_S3TC_128, IMAGETYPE_DXT3, 4, 4>;
template class Image_Chunkmap<Chunk_S3TC_128, IMAGETYPE_DXT5, 4, 4>;
