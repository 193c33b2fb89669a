#pragma once
// Images: pictures in main memory, one pixel type, a width and a height.
//
// The one pixel type is the 32-bit colour pixel map (type 0), which the
// cursors, team colours and the lobby's badges use; TGA files (below) are
// the one file format read into it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/MathPrim.h"

enum ImageType : int32_t {
    IMAGETYPE_RGBA32 = 0,
    IMAGETYPE_ANY = 12,
};

class Image {
public:
    virtual ~Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A new empty image of the pixel type. An unknown type is a fatal error
    // "Invalid image type specified".
    static std::unique_ptr<Image> CreateOfType(int32_t type);

    void SetName(const char* name) { m_name = name ? name : ""; }
    const std::string& GetName() const { return m_name; }
    int32_t GetType() const { return m_type; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    // Level 0's storage and its size in bytes.
    virtual const uint8_t* GetPixelData() const = 0;
    virtual uint8_t* GetPixelData() = 0;
    virtual size_t GetPixelDataSize() const = 0;
    // Sizes the image to width x height pixels (see Image_Pixelmap).
    virtual void Create(uint32_t width, uint32_t height, bool exact) = 0;

protected:
    explicit Image(int32_t type) : m_type(type) {}
    void SetSize(uint32_t width, uint32_t height)
    {
        m_width = width;
        m_height = height;
    }

private:
    int32_t m_type;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::string m_name;
};

// A pixel map of pixel type P and type number T. Row 0 comes first in
// storage; rows follow each other directly.
template <class P, int32_t T>
class Image_Pixelmap final : public Image {
public:
    Image_Pixelmap() : Image(T) {}

    // New storage is taken when the pixel count grows, or changes while
    // `exact` is set; the capacity then follows the count.
    void Create(uint32_t width, uint32_t height, bool exact) override
    {
        const size_t count = size_t(width) * height;
        if (count > m_pixels.size() || (exact && count != m_pixels.size())) {
            m_pixels.assign(count, P());
        }
        SetSize(width, height);
    }
    // Copies a block of pixels (zeros for the size mean the whole source at
    // 0, 0); false when the block does not fit either image.
    bool CopyRect(const Image_Pixelmap& source, uint32_t srcX, uint32_t srcY, uint32_t dstX, uint32_t dstY,
                  uint32_t width, uint32_t height)
    {
        if (width == 0 && height == 0) {
            width = source.GetWidth();
            height = source.GetHeight();
        }
        if (uint64_t(srcX) + width > source.GetWidth() || uint64_t(srcY) + height > source.GetHeight() ||
            uint64_t(dstX) + width > GetWidth() || uint64_t(dstY) + height > GetHeight()) {
            return false;
        }
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t col = 0; col < width; ++col) {
                At(dstX + col, dstY + row) = source.At(srcX + col, srcY + row);
            }
        }
        return true;
    }
    void Fill(const P& value) { std::fill(m_pixels.begin(), m_pixels.end(), value); }

    P& At(uint32_t x, uint32_t y) { return m_pixels[size_t(y) * GetWidth() + x]; }
    const P& At(uint32_t x, uint32_t y) const { return m_pixels[size_t(y) * GetWidth() + x]; }
    P* GetPixels() { return m_pixels.data(); }
    const P* GetPixels() const { return m_pixels.data(); }

    const uint8_t* GetPixelData() const override { return reinterpret_cast<const uint8_t*>(m_pixels.data()); }
    uint8_t* GetPixelData() override { return reinterpret_cast<uint8_t*>(m_pixels.data()); }
    size_t GetPixelDataSize() const override { return size_t(GetWidth()) * GetHeight() * sizeof(P); }

private:
    std::vector<P> m_pixels;
};

using ImageRGBA32 = Image_Pixelmap<MathPrim::Colour, IMAGETYPE_RGBA32>;

// Reads an image file (uncompressed or run-length TGA, 24 or 32 bits per
// pixel) through the file library into a 32-bit colour image named after
// the path. Rows keep the file's order (a bottom-up TGA stays bottom-up).
// Null when the file cannot be read or is not such an image.
std::unique_ptr<Image> LoadImageFile(const char* path, int32_t options, int32_t flags);
// The same from bytes in memory. A header that declares more pixels than
// the bytes after it can hold is refused before anything is allocated. On
// refusal, `reason` (when given) says why.
std::unique_ptr<Image> ReadTgaImage(const uint8_t* bytes, size_t size, std::string* reason = nullptr);
