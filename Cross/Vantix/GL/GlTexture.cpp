#include "Cross/Vantix/GL/GlTexture.h"

#include <algorithm>

namespace vx {
namespace {

bool Is32BitFormat(int32_t format)
{
    return format == TF_RGB || format == TF_RGBA || format == TF_RGBAMASK;
}

} // namespace

// --- GlTexture -------------------------------------------------------------------

GlTexture::~GlTexture()
{
    if (m_name) glDeleteTextures(1, &m_name);
}

bool GlTexture::Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable)
{
    // Larger than OpenGL takes: refused, so that callers reduce it.
    if (Is32BitFormat(format) && (width > m_maxSize || height > m_maxSize)) return false;
    if (!NullTexture::Create(format, width, height, mipmaps, dynamic, renderable)) return false;
    for (int32_t level = 0; level < GetLevelCount(); ++level) Upload(level);
    return true;
}

bool GlTexture::CreateCopy(Texture* source, int32_t dynamic)
{
    if (!NullTexture::CreateCopy(source, dynamic)) return false;
    for (int32_t level = 0; level < GetLevelCount(); ++level) Upload(level);
    return true;
}

void GlTexture::Destroy()
{
    if (m_name) glDeleteTextures(1, &m_name);
    m_name = 0;
    NullTexture::Destroy();
}

void GlTexture::Unlock(int32_t level)
{
    if (level >= 0 && level < GetLevelCount()) Upload(level);
}

void GlTexture::Upload(int32_t level)
{
    if (!Is32BitFormat(GetFormat())) return;
    void* data = nullptr;
    int32_t pitch = 0;
    if (!Lock(&data, &pitch, 0, level, 0, 0, -1, -1, 0) || !data) return;
    const int32_t width = std::max(1, GetWidth() >> level);
    const int32_t height = std::max(1, GetHeight() >> level);
    if (pitch != width * 4 || GetLevelBytes(level) < static_cast<size_t>(width) * height * 4) return;
    if (!m_name) glGenTextures(1, &m_name);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GetLevelCount() - 1);
    // Texels are blue, green, red, alpha bytes; the RGB format's alpha byte
    // is not used.
    glTexImage2D(GL_TEXTURE_2D, level, GetFormat() == TF_RGB ? GL_RGB8 : GL_RGBA8, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, data);
}

bool GlTexture::Bind()
{
    if (!m_name) return false;
    glBindTexture(GL_TEXTURE_2D, m_name);
    return true;
}

} // namespace vx
