#include "Engine/Gfx/GImage.h"

#include <limits>
#include <new>

namespace {
// Larger than any image the interface draws; asking for more counts as
// having no memory for it.
constexpr uint64_t kMaxImageBytes = 1ull << 30;

// Bytes of one 4x4 block of a compressed format, 0 for others.
uint32_t BlockBytes(int32_t format)
{
    switch (format) {
    case GImage::Format_DXT1: return 8;
    case GImage::Format_DXT3:
    case GImage::Format_DXT5: return 16;
    default: return 0;
    }
}
} // namespace

GImage::GImage(int32_t format, uint32_t width, uint32_t height, uint32_t pitch, std::vector<uint8_t> pixels)
    : m_format(format), m_width(width), m_height(height), m_pitch(pitch), m_pixels(std::move(pixels))
{}

GImage* GImage::Create(int32_t format, uint32_t width, uint32_t height)
{
    uint64_t pitch = 0;
    uint64_t rows = 0;
    if (format == Format_RGBA) {
        pitch = uint64_t(width) * 4;
        rows = height;
    } else if (const uint32_t block = BlockBytes(format)) {
        if (width == 0 || height == 0) return nullptr;
        pitch = ((uint64_t(width) + 3) / 4) * block;
        rows = (uint64_t(height) + 3) / 4;
    } else {
        return nullptr;
    }
    const uint64_t bytes = pitch * rows;
    if (pitch > std::numeric_limits<uint32_t>::max() || bytes > kMaxImageBytes) return nullptr;
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return nullptr; // no memory: refused, as the kit does
    }
    return new GImage(format, width, height, static_cast<uint32_t>(pitch), std::move(pixels)); // counted
}
