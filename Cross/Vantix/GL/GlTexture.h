#pragma once
// The OpenGL driver's textures.
#include "Cross/Vantix/Common/NullDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace vx {

// A texture whose levels live in memory as on the null device and are
// uploaded to OpenGL on Unlock. The 32-bit formats draw; the others keep
// their texels and draw untextured.
class GlTexture : public NullTexture {
public:
    explicit GlTexture(GLint maxSize) : m_maxSize(maxSize) {}
    ~GlTexture() override;

    bool Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable) override;
    bool CreateCopy(Texture* source, int32_t dynamic) override;
    void Destroy() override;
    void Unlock(int32_t level) override;

    // Binds the texture to the current unit; false when it has no picture.
    bool Bind();

private:
    void Upload(int32_t level);

    GLint m_maxSize;
    GLuint m_name = 0;
};

} // namespace vx
