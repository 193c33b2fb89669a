/*
 * Implements the pixel and fog operations as plain loops over memory the caller owns. No method
 * reads or changes the instance's state, so a result depends on the arguments alone. Both blends
 * pass each channel through Mix, whereas the copies move whole pixels as bytes.
 */
#include "Engine/MathBox/MathBox.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPixelBytes = 4;

inline uint8_t Mix(uint8_t pixel, uint8_t other, uint8_t mask)
{
    const uint32_t m = mask;
    // Adding 127 rounds to the nearest value without floating point. Pixel 0 and other 200 at mask
    // 128 give (25600 + 127) / 255 = 100. The largest sum is 255 * 255 + 127 = 65152, far inside
    // 32 bits.
    return static_cast<uint8_t>((pixel * (255u - m) + other * m + 127u) / 255u);
}

} // namespace

void MathBox::CopyPixels(uint8_t* pixels, size_t count, const uint8_t* source) const
{
    if (pixels == nullptr || source == nullptr || count == 0) return;
    // memmove lets the source overlap the range, as when pixels are shifted within one image.
    std::memmove(pixels, source, count * kPixelBytes);
}

void MathBox::BlendColourMasked(uint8_t* pixels, size_t count, uint32_t argb, const uint8_t* mask) const
{
    if (pixels == nullptr || mask == nullptr) return;
    // Split by shifts into blue, green, red, alpha, so the order matches the stored bytes whatever
    // the machine's byte order.
    const uint8_t colour[kPixelBytes] = {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t m = mask[i];
        // Mix would return the pixel unchanged for mask 0, so skipping saves work without altering
        // the result.
        if (m == 0) continue;
        uint8_t* p = pixels + i * kPixelBytes;
        for (size_t c = 0; c < kPixelBytes; ++c) p[c] = Mix(p[c], colour[c], m);
    }
}

void MathBox::BlendPixelsMasked(uint8_t* pixels, size_t count, const uint8_t* source, const uint8_t* mask) const
{
    if (pixels == nullptr || source == nullptr || mask == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t m = mask[i];
        if (m == 0) continue;
        uint8_t* p = pixels + i * kPixelBytes;
        const uint8_t* s = source + i * kPixelBytes;
        for (size_t c = 0; c < kPixelBytes; ++c) p[c] = Mix(p[c], s[c], m);
    }
}

void MathBox::CopyIntoRect(uint8_t* pixels, uint32_t width, uint32_t height, int32_t left, int32_t top,
                           const uint8_t* insignia, uint32_t insigniaWidth, uint32_t insigniaHeight) const
{
    if (pixels == nullptr || insignia == nullptr) return;
    // Clip the insignia's rectangle to the image, in 64-bit so that no sum
    // wraps.
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(left) + insigniaWidth, width);
    const int64_t y1 = std::min<int64_t>(int64_t(top) + insigniaHeight, height);
    // An empty overlap ends here, before the subtraction below could go negative and turn into a
    // huge size_t.
    if (x0 >= x1 || y0 >= y1) return;
    const size_t rowBytes = size_t(x1 - x0) * kPixelBytes;
    for (int64_t y = y0; y < y1; ++y) {
        // Clipped rows and columns are skipped in the source: with left = -1, x0 is 0 and copying
        // starts at source column 1.
        const uint8_t* from = insignia + (size_t(y - top) * insigniaWidth + size_t(x0 - left)) * kPixelBytes;
        uint8_t* to = pixels + (size_t(y) * width + size_t(x0)) * kPixelBytes;
        std::memcpy(to, from, rowBytes);
    }
}

void MathBox::ConvertFogOfWarGrid(const uint8_t* grid, size_t count, int32_t value1, int32_t value2,
                                  uint32_t* out) const
{
    const auto clampByte = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    // Multiplying by 0x01010101 repeats the byte in all four places: 112 is 0x70 and becomes
    // 0x70707070.
    const uint32_t words[3] = {0u, clampByte(value1) * 0x01010101u, clampByte(value2) * 0x01010101u};
    for (size_t i = 0; i < count; ++i) out[i] = words[grid[i] < 2 ? grid[i] : 2];
}
