#pragma once
// Decoding of S3TC blocks ("dxt1", "dxt3", "dxt5") into 32-bit texels, for
// a context that does not take them compressed. Header-only, so that the
// driver library and the fuzz harness share it.
#include "Cross/Vantix/Common/TextureFormats.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vx {
namespace s3tc {

inline uint32_t ReadLe(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

struct Texel {
    uint8_t b, g, r, a;
};

inline Texel FromRgb565(uint32_t c)
{
    const uint32_t r = (c >> 11) & 31;
    const uint32_t g = (c >> 5) & 63;
    const uint32_t b = c & 31;
    return {uint8_t((b << 3) | (b >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((r << 3) | (r >> 2)), 255};
}

inline Texel Mix(const Texel& p, const Texel& q, int wp, int wq)
{
    const int sum = wp + wq;
    return {uint8_t((p.b * wp + q.b * wq) / sum), uint8_t((p.g * wp + q.g * wq) / sum),
            uint8_t((p.r * wp + q.r * wq) / sum), 255};
}

// The 16 texels of a colour block, rows of four. Only "dxt1" has the
// three-colour form with transparent black; the others always take four.
inline void DecodeColourBlock(const uint8_t* block, bool threeColourForm, Texel out[16])
{
    const uint32_t c0 = ReadLe(block, 2);
    const uint32_t c1 = ReadLe(block + 2, 2);
    Texel colours[4] = {FromRgb565(c0), FromRgb565(c1), {}, {}};
    if (c0 > c1 || !threeColourForm) {
        colours[2] = Mix(colours[0], colours[1], 2, 1);
        colours[3] = Mix(colours[0], colours[1], 1, 2);
    } else {
        colours[2] = Mix(colours[0], colours[1], 1, 1);
        colours[3] = {0, 0, 0, 0};
    }
    const uint32_t indices = ReadLe(block + 4, 4);
    for (int i = 0; i < 16; ++i) out[i] = colours[(indices >> (2 * i)) & 3];
}

inline void DecodeExplicitAlpha(const uint8_t* block, Texel texels[16])
{
    for (int i = 0; i < 16; ++i) {
        const uint8_t nibble = static_cast<uint8_t>((block[i / 2] >> (4 * (i % 2))) & 0xF);
        texels[i].a = static_cast<uint8_t>(nibble * 17);
    }
}

inline void DecodeInterpolatedAlpha(const uint8_t* block, Texel texels[16])
{
    const int a0 = block[0];
    const int a1 = block[1];
    int alphas[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i <= 4; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    }
    uint64_t bits = 0;
    for (int i = 5; i >= 0; --i) bits = (bits << 8) | block[2 + i];
    for (int i = 0; i < 16; ++i) texels[i].a = static_cast<uint8_t>(alphas[(bits >> (3 * i)) & 7]);
}

} // namespace s3tc

// Decodes a level of S3TC blocks (format 5 "dxt1", 6 "dxt3" or 7 "dxt5",
// blocksWide x blocksHigh blocks in rows) into width x height texels of
// blue, green, red, alpha bytes. Texels beyond the last block repeat its
// edge, so a level that is not a whole number of blocks is still filled.
inline void DecodeBlocks(int32_t format, const uint8_t* blocks, int32_t blocksWide, int32_t blocksHigh, int32_t width,
                         int32_t height, uint8_t* bgra)
{
    if (!IsBlockTextureFormat(format) || !blocks || !bgra || blocksWide <= 0 || blocksHigh <= 0) return;
    const auto blockBytes = static_cast<size_t>(TextureBlockBytes(format));
    s3tc::Texel texels[16];
    for (int32_t by = 0; by * 4 < height; ++by) {
        for (int32_t bx = 0; bx * 4 < width; ++bx) {
            const size_t index =
                size_t(std::min(by, blocksHigh - 1)) * size_t(blocksWide) + size_t(std::min(bx, blocksWide - 1));
            const uint8_t* block = blocks + index * blockBytes;
            if (format == TF_DXT1) {
                s3tc::DecodeColourBlock(block, true, texels);
            } else {
                s3tc::DecodeColourBlock(block + 8, false, texels);
                if (format == TF_DXT3) {
                    s3tc::DecodeExplicitAlpha(block, texels);
                } else {
                    s3tc::DecodeInterpolatedAlpha(block, texels);
                }
            }
            for (int32_t ty = 0; ty < 4 && by * 4 + ty < height; ++ty) {
                for (int32_t tx = 0; tx < 4 && bx * 4 + tx < width; ++tx) {
                    const s3tc::Texel& t = texels[ty * 4 + tx];
                    uint8_t* to = bgra + (size_t(by * 4 + ty) * size_t(width) + size_t(bx * 4 + tx)) * 4;
                    to[0] = t.b;
                    to[1] = t.g;
                    to[2] = t.r;
                    to[3] = t.a;
                }
            }
        }
    }
}

} // namespace vx
