#include "Cross/Vantix/GL/GlTexture.h"

#include "Cross/Vantix/Common/TextureFormats.h"
#include "Cross/Vantix/GL/GlBlockDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vx {
namespace {

constexpr int32_t kPaletteEntries = 256;
// Levels tracked by the write-lock mask; a texture of OpenGL's largest
// size has far fewer.
constexpr int32_t kMaxLevels = 32;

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

} // namespace

GlTexture::~GlTexture()
{
    DeleteName();
}

void GlTexture::DeleteName()
{
    if (!m_name) return;
    m_state->ForgetTexture(m_name);
    glDeleteTextures(1, &m_name);
    m_name = 0;
}

bool GlTexture::Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable)
{
    // Larger than OpenGL takes: refused, so that callers reduce it.
    if (TextureFormatBitsPerPixel(format) == 0 || width <= 0 || height <= 0 || width > m_limits.maxSize ||
        height > m_limits.maxSize)
        return false;
    // The device draws into 32-bit colour only.
    if (renderable && !Is32BitTextureFormat(format)) return false;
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
    // What a renderable texture holds is drawn by OpenGL and read back at
    // every lock: no copy of it is needed until then.
    if (m_renderable)
        for (int32_t level = 0; level < m_levelCount; ++level) DropCopyIfUnread(level);
    return true;
}

bool GlTexture::CreateCopy(Texture* source, int32_t dynamic)
{
    auto* from = dynamic_cast<GlTexture*>(source);
    if (!from || from == this || from->m_format == TF_NONE) return false;
    for (int32_t level = 0; level < from->m_levelCount; ++level) from->HoldLevel(level);
    Destroy();
    m_format = from->m_format;
    m_width = from->m_width;
    m_height = from->m_height;
    m_levelCount = from->m_levelCount;
    m_dynamic = dynamic;
    m_levels = from->m_levels;
    std::memcpy(m_palette, from->m_palette, sizeof m_palette);
    UploadAll();
    for (int32_t level = 0; level < m_levelCount; ++level) {
        from->DropCopyIfUnread(level);
        DropCopyIfUnread(level);
    }
    return true;
}

void GlTexture::Destroy()
{
    DeleteName();
    m_levels.clear();
    m_format = TF_NONE;
    m_width = 0;
    m_height = 0;
    m_levelCount = 0;
    m_renderable = false;
    m_writeLocked = 0;
    m_readLocked = false;
}

size_t GlTexture::GetLevelBytes(int32_t level) const
{
    if (level < 0 || level >= m_levelCount) return 0;
    return TextureLevelBytes(m_format, LevelSide(m_width, level), LevelSide(m_height, level),
                             TextureFormatBitsPerPixel(m_format));
}

bool GlTexture::Lock(void** data, int32_t* pitch, int32_t mode, int32_t level, int32_t x, int32_t y, int32_t, int32_t,
                     int32_t)
{
    if (level < 0 || level >= m_levelCount) return false;
    const int32_t levelWidth = LevelSide(m_width, level);
    const int32_t levelHeight = LevelSide(m_height, level);
    if (x < 0 || y < 0 || x >= levelWidth || y >= levelHeight) return false;
    if (!HoldLevel(level)) return false;
    if (mode != 0)
        m_writeLocked |= 1u << level;
    else
        m_readLocked = true;

    const int32_t bpp = TextureFormatBitsPerPixel(m_format);
    const bool blocks = IsBlockTextureFormat(m_format);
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
    DropCopyIfUnread(level);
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
    if (Is32BitTextureFormat(m_format)) {
        pf = Argb32PixelFormat();
    } else if (m_format == TF_LUMINANCE) {
        // One byte of grey, read as red, green and blue alike; no alpha.
        pf.bitsPerPixel = 8;
        pf.redMask = pf.greenMask = pf.blueMask = 0xFFu;
        pf.alphaLoss = 8;
    } else if (IsBlockTextureFormat(m_format)) {
        pf.bitsPerPixel = TextureFormatBitsPerPixel(m_format);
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
    const bool created = !m_name;
    if (created) {
        glGenTextures(1, &m_name);
        m_parameters = GlTextureParameters{};
    }
    m_state->BindTexture(m_name);
    m_state->TexParameter(m_parameters.maxLevel, GL_TEXTURE_MAX_LEVEL, m_levelCount - 1);

    if (Is32BitTextureFormat(m_format)) {
        // The "rgb" format's alpha byte is not used: drawn with, it reads as
        // one. OpenGL keeps the byte all the same (the same four bytes a
        // texel as without it), so that the level can be let go once
        // uploaded and read back as it was written. A renderable one stays
        // without alpha, as blending with the alpha drawn into it reads one.
        const bool keepsAlphaByte = m_format != TF_RGB || !m_renderable;
        if (created && m_format == TF_RGB && keepsAlphaByte)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        glTexImage2D(GL_TEXTURE_2D, level, keepsAlphaByte ? GL_RGBA8 : GL_RGB8, width, height, 0, GL_BGRA,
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
                                   static_cast<size_t>(TextureBlockBytes(m_format));
        if (m_limits.compressedBlocks && wholeBlocks == texels.size()) {
            glCompressedTexImage2D(GL_TEXTURE_2D, level, CompressedFormatOf(m_format), width, height, 0,
                                   static_cast<GLsizei>(texels.size()), texels.data());
            return;
        }
        DecodeBlocks(m_format, texels.data(), BlocksOf(width), BlocksOf(height), width, height, bgra.data());
    }
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
}

bool GlTexture::GivesBackExactly(int32_t level) const
{
    if (!m_name) return false;
    // What is drawn into a renderable texture is OpenGL's in any case.
    if (m_renderable) return true;
    if (m_format == TF_RGB || m_format == TF_RGBA || m_format == TF_RGBAMASK || m_format == TF_LUMINANCE) return true;
    // Not palette indices or blocks decoded here: what OpenGL holds is not
    // what was written.
    if (!IsBlockTextureFormat(m_format) || !m_limits.compressedBlocks) return false;
    const int32_t width = LevelSide(m_width, level);
    const int32_t height = LevelSide(m_height, level);
    const size_t wholeBlocks = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4) *
                               static_cast<size_t>(TextureBlockBytes(m_format));
    return wholeBlocks == GetLevelBytes(level);
}

void GlTexture::DropCopyIfUnread(int32_t level)
{
    // A texture that changes often, or that the program reads, keeps its
    // levels, so that no lock waits for OpenGL to hand them back.
    if (m_dynamic != 0 || m_readLocked || level < 0 || level >= m_levelCount || (m_writeLocked & (1u << level)) ||
        !GivesBackExactly(level))
        return;
    std::vector<uint8_t>().swap(m_levels[static_cast<size_t>(level)]);
}

bool GlTexture::HoldLevel(int32_t level)
{
    std::vector<uint8_t>& texels = m_levels[static_cast<size_t>(level)];
    const bool dropped = texels.empty();
    if (dropped) {
        try {
            texels.resize(GetLevelBytes(level));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // What was drawn into a renderable texture is in OpenGL only.
    if (dropped || m_renderable) ReadBack(level);
    return true;
}

void GlTexture::ReadBack(int32_t level)
{
    if (!m_name || level < 0 || level >= m_levelCount) return;
    std::vector<uint8_t>& texels = m_levels[static_cast<size_t>(level)];
    if (texels.size() < GetLevelBytes(level)) return;
    m_state->BindTexture(m_name);
    if (Is32BitTextureFormat(m_format))
        glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    else if (m_format == TF_LUMINANCE)
        glGetTexImage(GL_TEXTURE_2D, level, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
    else if (IsBlockTextureFormat(m_format) && GivesBackExactly(level))
        glGetCompressedTexImage(GL_TEXTURE_2D, level, texels.data());
}

bool GlTexture::Bind()
{
    if (!m_name) return false;
    m_state->BindTexture(m_name);
    m_state->TexParameter(m_parameters.maxLevel, GL_TEXTURE_MAX_LEVEL, m_levelCount - 1);
    m_state->TexParameter(m_parameters.lodBias, GL_TEXTURE_LOD_BIAS, std::isfinite(m_lodBias) ? m_lodBias : 0.0f);
    return true;
}

void GlTexture::SetSampling(GLint minFilter, GLint magFilter, GLint wrap)
{
    m_state->TexParameter(m_parameters.minFilter, GL_TEXTURE_MIN_FILTER, minFilter);
    m_state->TexParameter(m_parameters.magFilter, GL_TEXTURE_MAG_FILTER, magFilter);
    m_state->TexParameter(m_parameters.wrapS, GL_TEXTURE_WRAP_S, wrap);
    m_state->TexParameter(m_parameters.wrapT, GL_TEXTURE_WRAP_T, wrap);
}

} // namespace vx
