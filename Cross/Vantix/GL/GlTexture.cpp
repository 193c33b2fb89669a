#include "Cross/Vantix/GL/GlTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx {
namespace {

constexpr int32_t kPaletteEntries = 256;
// Levels tracked by the write-lock mask; a texture of OpenGL's largest
// size has far fewer.
constexpr int32_t kMaxLevels = 32;

bool Is32BitFormat(int32_t format)
{
    return format == TF_RGB || format == TF_RGBA || format == TF_RGBAMASK;
}

bool IsBlockFormat(int32_t format)
{
    return format >= TF_DXT1 && format <= TF_DXT5;
}

int32_t BitsPerPixel(int32_t format)
{
    switch (format) {
    case TF_RGB:
    case TF_RGBA:
    case TF_RGBAMASK: return 32;
    case TF_LUMINANCE:
    case TF_PALETTE: return 8;
    case TF_DXT1: return 4;
    case TF_DXT3:
    case TF_DXT5: return 8;
    default: return 0;
    }
}

int32_t LevelSide(int32_t side, int32_t level)
{
    return level >= 31 ? 1 : std::max(1, side >> level);
}

int32_t BlocksOf(int32_t side)
{
    return std::max(1, side / 4);
}

GLenum CompressedFormatOf(int32_t format)
{
    switch (format) {
    case TF_DXT1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case TF_DXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
}

uint32_t ReadLe(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

struct Texel {
    uint8_t b, g, r, a;
};

Texel FromRgb565(uint32_t c)
{
    const uint32_t r = (c >> 11) & 31;
    const uint32_t g = (c >> 5) & 63;
    const uint32_t b = c & 31;
    return {uint8_t((b << 3) | (b >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((r << 3) | (r >> 2)), 255};
}

Texel Mix(const Texel& p, const Texel& q, int wp, int wq)
{
    const int sum = wp + wq;
    return {uint8_t((p.b * wp + q.b * wq) / sum), uint8_t((p.g * wp + q.g * wq) / sum),
            uint8_t((p.r * wp + q.r * wq) / sum), 255};
}

// The 16 texels of a colour block, rows of four. Only "dxt1" has the
// three-colour form with transparent black; the others always take four.
void DecodeColourBlock(const uint8_t* block, bool threeColourForm, Texel out[16])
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

void DecodeExplicitAlpha(const uint8_t* block, Texel texels[16])
{
    for (int i = 0; i < 16; ++i) {
        const uint8_t nibble = static_cast<uint8_t>((block[i / 2] >> (4 * (i % 2))) & 0xF);
        texels[i].a = static_cast<uint8_t>(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, Texel texels[16])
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

} // namespace

void DecodeBlocks(int32_t format, const uint8_t* blocks, int32_t blocksWide, int32_t blocksHigh, int32_t width,
                  int32_t height, uint8_t* bgra)
{
    if (!IsBlockFormat(format) || !blocks || !bgra || blocksWide <= 0 || blocksHigh <= 0) return;
    const size_t blockBytes = format == TF_DXT1 ? 8 : 16;
    Texel texels[16];
    for (int32_t by = 0; by * 4 < height; ++by) {
        for (int32_t bx = 0; bx * 4 < width; ++bx) {
            const size_t index =
                size_t(std::min(by, blocksHigh - 1)) * size_t(blocksWide) + size_t(std::min(bx, blocksWide - 1));
            const uint8_t* block = blocks + index * blockBytes;
            if (format == TF_DXT1) {
                DecodeColourBlock(block, true, texels);
            } else {
                DecodeColourBlock(block + 8, false, texels);
                if (format == TF_DXT3) {
                    DecodeExplicitAlpha(block, texels);
                } else {
                    DecodeInterpolatedAlpha(block, texels);
                }
            }
            for (int32_t ty = 0; ty < 4 && by * 4 + ty < height; ++ty) {
                for (int32_t tx = 0; tx < 4 && bx * 4 + tx < width; ++tx) {
                    const Texel& t = texels[ty * 4 + tx];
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

GlTexture::~GlTexture()
{
    if (m_name) glDeleteTextures(1, &m_name);
}

bool GlTexture::Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable)
{
    // Larger than OpenGL takes: refused, so that callers reduce it.
    if (BitsPerPixel(format) == 0 || width <= 0 || height <= 0 || width > m_limits.maxSize || height > m_limits.maxSize)
        return false;
    // The device draws into 32-bit colour only.
    if (renderable && !Is32BitFormat(format)) return false;
    Destroy();
    m_format = format;
    m_width = width;
    m_height = height;
    m_dynamic = dynamic;
    m_renderable = renderable;
    m_levelCount = std::min(TextureLevelCount(width, height, mipmaps), kMaxLevels);
    m_levels.reserve(static_cast<size_t>(m_levelCount));
    for (int32_t level = 0; level < m_levelCount; ++level) m_levels.emplace_back(GetLevelBytes(level), 0);
    UploadAll();
    return true;
}

bool GlTexture::CreateCopy(Texture* source, int32_t dynamic)
{
    auto* from = dynamic_cast<GlTexture*>(source);
    if (!from || from == this || from->m_format == TF_NONE) return false;
    if (from->m_renderable)
        for (int32_t level = 0; level < from->m_levelCount; ++level) from->ReadBack(level);
    Destroy();
    m_format = from->m_format;
    m_width = from->m_width;
    m_height = from->m_height;
    m_levelCount = from->m_levelCount;
    m_dynamic = dynamic;
    m_levels = from->m_levels;
    std::memcpy(m_palette, from->m_palette, sizeof m_palette);
    UploadAll();
    return true;
}

void GlTexture::Destroy()
{
    if (m_name) glDeleteTextures(1, &m_name);
    m_name = 0;
    m_levels.clear();
    m_format = TF_NONE;
    m_width = 0;
    m_height = 0;
    m_levelCount = 0;
    m_renderable = false;
    m_writeLocked = 0;
}

size_t GlTexture::GetLevelBytes(int32_t level) const
{
    if (level < 0 || level >= m_levelCount) return 0;
    return TextureLevelBytes(m_format, LevelSide(m_width, level), LevelSide(m_height, level), BitsPerPixel(m_format));
}

bool GlTexture::Lock(void** data, int32_t* pitch, int32_t mode, int32_t level, int32_t x, int32_t y, int32_t, int32_t,
                     int32_t)
{
    if (level < 0 || level >= m_levelCount) return false;
    const int32_t levelWidth = LevelSide(m_width, level);
    const int32_t levelHeight = LevelSide(m_height, level);
    if (x < 0 || y < 0 || x >= levelWidth || y >= levelHeight) return false;
    // What was drawn into it is in OpenGL only.
    if (m_renderable) ReadBack(level);
    if (mode != 0) m_writeLocked |= 1u << level;

    const int32_t bpp = BitsPerPixel(m_format);
    const bool blocks = IsBlockFormat(m_format);
    const int32_t rowUnits = blocks ? 4 * BlocksOf(levelWidth) : levelWidth;
    const int32_t rowPitch = bpp * rowUnits / 8;
    // A block format moves in whole 4x4 blocks: x counts blocks of 16
    // texels' bytes, and y texel rows of the row pitch.
    const size_t xBytes = blocks ? static_cast<size_t>(x / 4) * (bpp * 16 / 8) : static_cast<size_t>(bpp) * x / 8;
    if (data) *data = m_levels[static_cast<size_t>(level)].data() + xBytes + static_cast<size_t>(rowPitch) * y;
    if (pitch) *pitch = rowPitch;
    return true;
}

void GlTexture::Unlock(int32_t level)
{
    if (level < 0 || level >= m_levelCount || !(m_writeLocked & (1u << level))) return;
    m_writeLocked &= ~(1u << level);
    Upload(level);
}

bool GlTexture::SetPalette(int32_t count, const uint8_t* entries)
{
    if (m_format != TF_PALETTE || !entries || count <= 0) return false;
    std::memcpy(m_palette, entries, static_cast<size_t>(std::min(count, kPaletteEntries)) * 4);
    UploadAll();
    return true;
}

bool GlTexture::GetPalette(int32_t count, uint8_t* entries)
{
    if (m_format != TF_PALETTE || !entries || count <= 0) return false;
    std::memcpy(entries, m_palette, static_cast<size_t>(std::min(count, kPaletteEntries)) * 4);
    return true;
}

bool GlTexture::GetPixelFormat(PixelFormat* format)
{
    PixelFormat pf;
    if (Is32BitFormat(m_format)) {
        pf.bitsPerPixel = 32;
        pf.redMask = 0x00FF0000u;
        pf.greenMask = 0x0000FF00u;
        pf.blueMask = 0x000000FFu;
        pf.alphaMask = 0xFF000000u;
        pf.redShift = 16;
        pf.greenShift = 8;
        pf.blueShift = 0;
        pf.alphaShift = 24;
    } else if (m_format == TF_LUMINANCE) {
        // One byte of grey, read as red, green and blue alike; no alpha.
        pf.bitsPerPixel = 8;
        pf.redMask = pf.greenMask = pf.blueMask = 0xFFu;
        pf.alphaLoss = 8;
    } else if (IsBlockFormat(m_format)) {
        pf.bitsPerPixel = BitsPerPixel(m_format);
    } else {
        // Palette indices are no pixel layout.
        return false;
    }
    *format = pf;
    return true;
}

void GlTexture::UploadAll()
{
    for (int32_t level = 0; level < m_levelCount; ++level) Upload(level);
}

void GlTexture::Upload(int32_t level)
{
    if (level < 0 || level >= m_levelCount) return;
    const int32_t width = LevelSide(m_width, level);
    const int32_t height = LevelSide(m_height, level);
    const std::vector<uint8_t>& texels = m_levels[static_cast<size_t>(level)];
    if (texels.size() < GetLevelBytes(level)) return;
    if (!m_name) glGenTextures(1, &m_name);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, m_levelCount - 1);

    if (Is32BitFormat(m_format)) {
        // The "rgb" format's alpha byte is not used.
        glTexImage2D(GL_TEXTURE_2D, level, m_format == TF_RGB ? GL_RGB8 : GL_RGBA8, width, height, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, texels.data());
        return;
    }
    if (m_format == TF_LUMINANCE) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_LUMINANCE8, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                     texels.data());
        return;
    }
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (m_format == TF_PALETTE) {
        for (size_t i = 0; i < texels.size(); ++i) std::memcpy(&bgra[i * 4], &m_palette[size_t(texels[i]) * 4], 4);
    } else {
        // OpenGL wants whole blocks over the level; a level that is not a
        // whole number of blocks wide or high is decoded instead.
        const size_t wholeBlocks = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4) *
                                   (m_format == TF_DXT1 ? 8u : 16u);
        if (m_limits.compressedBlocks && wholeBlocks == texels.size()) {
            glCompressedTexImage2D(GL_TEXTURE_2D, level, CompressedFormatOf(m_format), width, height, 0,
                                   static_cast<GLsizei>(texels.size()), texels.data());
            return;
        }
        DecodeBlocks(m_format, texels.data(), BlocksOf(width), BlocksOf(height), width, height, bgra.data());
    }
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
}

void GlTexture::ReadBack(int32_t level)
{
    if (!m_name || !Is32BitFormat(m_format) || level < 0 || level >= m_levelCount) return;
    std::vector<uint8_t>& texels = m_levels[static_cast<size_t>(level)];
    if (texels.size() < GetLevelBytes(level)) return;
    glBindTexture(GL_TEXTURE_2D, m_name);
    glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
}

bool GlTexture::Bind()
{
    if (!m_name) return false;
    glBindTexture(GL_TEXTURE_2D, m_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, m_levelCount - 1);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, std::isfinite(m_lodBias) ? m_lodBias : 0.0f);
    return true;
}

} // namespace vx
