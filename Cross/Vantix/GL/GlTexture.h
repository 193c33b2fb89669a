#pragma once
// The OpenGL driver's textures: every level lives in memory in the layout
// the program locks and writes (as on the null device: 32-bit texels as
// blue, green, red, alpha bytes, one byte a texel for luminance and palette
// indices, 4x4 blocks for the block formats) and is uploaded to OpenGL when
// the level is unlocked after a write.
//
// What OpenGL is given: the 32-bit formats as RGBA8 ("rgb" with its alpha
// read as one, and as RGB8 when renderable), luminance as LUMINANCE8,
// palette indices turned into RGBA8 through the texture's palette
// (SetPalette uploads every level again), and the block formats compressed
// when the context decodes S3TC blocks, else decoded here to RGBA8.
//
// A renderable texture (32-bit formats only) is drawn into by the device;
// locking one reads back what was drawn before the caller sees the level.
//
// The memory of a level is let go once it is uploaded after a write when
// OpenGL gives the same bytes back (the 32-bit formats, luminance, blocks
// uploaded compressed, and what is drawn into a renderable texture) and the
// texture is neither dynamic nor ever locked for reading: the next lock
// reads the level back from OpenGL first.
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Cross/Vantix/GL/GlFunctions.h"
#include "Cross/Vantix/GL/GlStateCache.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx {

// What the context offers textures, fixed when the device opens.
struct GlTextureLimits {
    GLint maxSize = 0;             // the largest side OpenGL takes
    bool compressedBlocks = false; // S3TC blocks are uploaded as they are
};

class GlTexture : public Texture {
public:
    // `state` is the device's record of the context, shared so that a
    // texture released after its device still forgets itself safely.
    GlTexture(const GlTextureLimits& limits, std::shared_ptr<GlStateCache> state)
        : m_limits(limits), m_state(std::move(state))
    {}
    ~GlTexture() override;

    // Refuses a size beyond the context's limit, an unknown format, and a
    // renderable texture of a format that is not 32-bit.
    bool Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable) override;
    // Takes another OpenGL texture's format, size, levels, texels and
    // palette (a renderable source gives what was drawn into it).
    bool CreateCopy(Texture* source, int32_t dynamic) override;
    void Destroy() override;
    // Points into the level's memory; rows are rows of texels also for the
    // block formats. False for a level or position outside the texture.
    bool Lock(void** data, int32_t* pitch, int32_t mode, int32_t level, int32_t x, int32_t y, int32_t width,
              int32_t height, int32_t flags) override;
    // Uploads the level when it was locked for writing.
    void Unlock(int32_t level) override;
    // Only a palette texture: up to 256 entries of blue, green, red, alpha.
    bool SetPalette(int32_t count, const uint8_t* entries) override;
    bool GetPalette(int32_t count, uint8_t* entries) override;
    int32_t GetFormat() override { return m_format; }
    int32_t GetDynamic() override { return m_dynamic; }
    int32_t GetWidth() override { return m_width; }
    int32_t GetHeight() override { return m_height; }
    bool GetPixelFormat(PixelFormat* format) override;
    bool IsRenderable() override { return m_renderable; }
    int32_t GetLevelCount() override { return m_levelCount; }
    void SetUserValue(int32_t value) override { m_userValue = value; }
    int32_t GetUserValue() override { return m_userValue; }
    void SetLodBias(float bias) override { m_lodBias = bias; }
    float GetLodBias() override { return m_lodBias; }

    // Binds the texture to the current unit with its level range and LOD
    // bias; false when it has no picture.
    bool Bind();
    // The sampling of the bound texture (after Bind).
    void SetSampling(GLint minFilter, GLint magFilter, GLint wrap);
    // OpenGL's name of the texture (0 without a picture).
    GLuint GetName() const { return m_name; }
    size_t GetLevelBytes(int32_t level) const;

private:
    void Upload(int32_t level);
    void UploadAll();
    // Reads the level back from OpenGL into its memory (when OpenGL has the
    // same bytes; else the memory is left as it is).
    void ReadBack(int32_t level);
    // Whether OpenGL gives the level back byte for byte.
    bool GivesBackExactly(int32_t level) const;
    // Lets go of the level's memory when OpenGL can give it back and the
    // texture is static and unread.
    void DropCopyIfUnread(int32_t level);
    // Brings back the level's memory, as OpenGL holds it when it was let go
    // or drawn into; false when no memory is left.
    bool HoldLevel(int32_t level);
    void DeleteName();

    GlTextureLimits m_limits;
    std::shared_ptr<GlStateCache> m_state; // the device's (shared)
    GLuint m_name = 0;
    GlTextureParameters m_parameters; // of m_name, as last set
    int32_t m_format = TF_NONE;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_levelCount = 0;
    int32_t m_dynamic = 3;
    bool m_renderable = false;
    int32_t m_userValue = 0;
    float m_lodBias = 0.0f;
    uint32_t m_writeLocked = 0; // bit n: level n is locked for writing
    bool m_readLocked = false;  // locked for reading once: levels stay held
    std::vector<std::vector<uint8_t>> m_levels;
    uint8_t m_palette[256 * 4] = {};
};

} // namespace vx
