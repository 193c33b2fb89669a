#pragma once
// The OpenGL driver's record of the context's state, which every state
// call of the driver goes through: a call that would set what the context
// already holds is left out. The program sets most states again before
// every draw (a view's depth states, a shader's blend, both matrices), so
// most state calls change nothing.
//
// The record only knows what went through it. Where anything else changes
// the context (a context made, the frame grab's and the presentation's
// framebuffer work), the device calls Invalidate: every state is then
// unknown and its next call is made. A texture's own parameters belong to
// the texture object and are kept by the texture (GlTextureParameters), as
// nothing else changes them.
//
// Switched off (SetEnabled(false)) every call is made, so the same drawing
// can be compared with and without it; the counts tell how many calls were
// made and left out either way. Main thread only, as the device.
#include "Cross/Vantix/GL/GlDriverInfo.h"
#include "Cross/Vantix/GL/GlFunctions.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <utility>

namespace vx {

// One state as the context holds it, or unknown.
template <class T>
struct GlStateSlot {
    T value{};
    bool known = false;
};

// A texture object's parameters as they were last set on it.
struct GlTextureParameters {
    GlStateSlot<GLint> maxLevel;
    GlStateSlot<GLfloat> lodBias;
    GlStateSlot<GLint> minFilter;
    GlStateSlot<GLint> magFilter;
    GlStateSlot<GLint> wrapS;
    GlStateSlot<GLint> wrapT;
};

class GlStateCache {
public:
    static constexpr int kTextureUnits = 8;

    // Off: every call is made (and counted as made). Either way every
    // state becomes unknown and the counts start again.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    // Every state unknown: the next call of each is made.
    void Invalidate();
    const GlStateCounts& GetCounts() const { return m_counts; }

    // GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST,
    // GL_SCISSOR_TEST, GL_POLYGON_OFFSET_FILL and GL_LIGHTING are kept;
    // any other capability is always set.
    void Enable(GLenum capability, bool enable);
    void BlendFunc(GLenum source, GLenum destination);
    void AlphaFunc(GLenum comparison, GLfloat reference);
    void DepthFunc(GLenum comparison);
    void DepthMask(bool write);
    void DepthRange(GLdouble nearValue, GLdouble farValue);
    void PolygonOffset(GLfloat factor, GLfloat units);
    void PolygonMode(GLenum mode); // both faces
    void CullFace(GLenum face);
    void FrontFace(GLenum winding);
    void ColorMask(bool red, bool green, bool blue, bool alpha);
    void StencilMask(GLuint mask);
    void StencilFunc(GLenum comparison, GLint reference, GLuint mask);
    void StencilOp(GLenum fail, GLenum depthFail, GLenum pass);
    void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    void Viewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height); // viewport 0
    // GL_PROJECTION or GL_MODELVIEW; the matrix mode is left at `mode`
    // when the matrix is loaded.
    void LoadMatrix(GLenum mode, const GLfloat* matrix);
    void UseProgram(GLuint program);
    void ActiveTexture(GLenum unit);
    // Binds to GL_TEXTURE_2D of the active unit.
    void BindTexture(GLuint texture);
    // A texture deleted: OpenGL binds 0 where it was bound.
    void ForgetTexture(GLuint texture);
    // A parameter of the texture bound to the active unit, kept in `slot`
    // (one of that texture's GlTextureParameters).
    void TexParameter(GlStateSlot<GLint>& slot, GLenum name, GLint value);
    void TexParameter(GlStateSlot<GLfloat>& slot, GLenum name, GLfloat value);

private:
    // True when the call must be made; `slot` then holds the value.
    template <class T>
    bool Changes(GlStateSlot<T>& slot, const T& value);
    GlStateSlot<bool>* CapabilitySlot(GLenum capability);

    bool m_enabled = true;
    GlStateCounts m_counts;

    GlStateSlot<bool> m_blend, m_alphaTest, m_cullFace, m_depthTest, m_stencilTest, m_scissorTest, m_polygonOffsetFill,
        m_lighting;
    GlStateSlot<std::array<GLenum, 2>> m_blendFunc;
    GlStateSlot<std::pair<GLenum, GLfloat>> m_alphaFunc;
    GlStateSlot<GLenum> m_depthFunc;
    GlStateSlot<bool> m_depthMask;
    GlStateSlot<std::array<GLdouble, 2>> m_depthRange;
    GlStateSlot<std::array<GLfloat, 2>> m_polygonOffset;
    GlStateSlot<GLenum> m_polygonMode;
    GlStateSlot<GLenum> m_cullFaceMode;
    GlStateSlot<GLenum> m_frontFace;
    GlStateSlot<std::array<bool, 4>> m_colorMask;
    GlStateSlot<GLuint> m_stencilMask;
    GlStateSlot<std::tuple<GLenum, GLint, GLuint>> m_stencilFunc;
    GlStateSlot<std::array<GLenum, 3>> m_stencilOp;
    GlStateSlot<std::array<GLint, 4>> m_scissor;
    GlStateSlot<std::array<GLfloat, 4>> m_viewport;
    GlStateSlot<GLenum> m_matrixMode;
    GlStateSlot<std::array<GLfloat, 16>> m_projection;
    GlStateSlot<std::array<GLfloat, 16>> m_modelView;
    GlStateSlot<GLuint> m_program;
    GlStateSlot<GLenum> m_activeTexture;
    GlStateSlot<GLuint> m_boundTexture[kTextureUnits];
};

} // namespace vx
