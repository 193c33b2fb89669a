#pragma once
// The Flash-UI kit's image: a counted pixel buffer the kit draws from.
//
// Formats: RGBA (4 bytes a pixel, pitch = width * 4) and the block-
// compressed DXT1, DXT3 and DXT5 (4x4 blocks of 8, 16 and 16 bytes; pitch =
// blocks across * block size). Create refuses a compressed image without
// width or height, and any image whose size does not fit in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

class GImage {
public:
    enum Format : int32_t {
        Format_None = 0,
        Format_RGBA = 1,
        Format_DXT1 = 10,
        Format_DXT3 = 11,
        Format_DXT5 = 12,
    };

    // A new image with one reference (the caller's), pixels zeroed; null
    // when refused (see above, or an unknown format).
    static GImage* Create(int32_t format, uint32_t width, uint32_t height);

    void AddRef() { ++m_refs; }
    void Release()
    {
        if (--m_refs == 0) delete this;
    }
    int32_t GetRefCount() const { return m_refs; }

    int32_t GetFormat() const { return m_format; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetPitch() const { return m_pitch; }
    uint8_t* GetData() { return m_pixels.data(); }
    const uint8_t* GetData() const { return m_pixels.data(); }
    size_t GetDataSize() const { return m_pixels.size(); }

    GImage(const GImage&) = delete;
    GImage& operator=(const GImage&) = delete;

private:
    GImage(int32_t format, uint32_t width, uint32_t height, uint32_t pitch, std::vector<uint8_t> pixels);
    ~GImage() = default;

    int32_t m_format;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_pitch;
    std::vector<uint8_t> m_pixels;
    int32_t m_refs = 1;
};
