// The OpenGL driver's S3TC block decoder (Cross/Vantix/GL/GlBlockDecode.h),
// which turns the block levels of textures loaded from files into 32-bit
// texels when the context does not take them compressed. The input's first
// byte picks the format ("dxt1", "dxt3", "dxt5"), the next two the level's
// width and height (1 to 64 each); the rest are the level's blocks, cut or
// padded with zeros to what the texture holds for that size. A crash or a
// read or write past the buffers is a finding.
#include "Cross/Vantix/GL/GlBlockDecode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const int32_t format = vx::TF_DXT1 + data[0] % 3;
    const int32_t width = 1 + data[1] % 64;
    const int32_t height = 1 + data[2] % 64;
    // What the texture holds for the level: max(1, side / 4) blocks a side.
    const int32_t blocksWide = std::max(1, width / 4);
    const int32_t blocksHigh = std::max(1, height / 4);
    std::vector<uint8_t> blocks(size_t(blocksWide) * size_t(blocksHigh) * size_t(vx::TextureBlockBytes(format)), 0);
    std::memcpy(blocks.data(), data + 3, std::min(blocks.size(), size - 3));
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4);
    vx::DecodeBlocks(format, blocks.data(), blocksWide, blocksHigh, width, height, texels.data());
    return 0;
}
