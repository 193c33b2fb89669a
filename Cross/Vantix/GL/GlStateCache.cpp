/*
 * Passes OpenGL state calls on only when they would change something. A setter hands its new value
 * to Changes, which compares it with the value last recorded in that state's slot and tells the
 * setter whether to make the GL call. The record holds only while GL state goes through here;
 * after a change made elsewhere, Invalidate must run before the next setter, or a needed call
 * could be skipped. Texture binds also depend on the recorded active unit, since each kept unit
 * has its own slot.
 */
#include "Cross/Vantix/GL/GlStateCache.h"

#include <algorithm>

namespace vx {

// Records the value before GL has it, so a caller that gets true must make the GL call, or the
// slot no longer matches the context. With the cache disabled the slots are still written, but the
// answer is always true.
template <class T>
bool GlStateCache::Changes(GlStateSlot<T>& slot, const T& value)
{
    if (m_enabled && slot.known && slot.value == value) {
        ++m_counts.skipped;
        return false;
    }
    slot.value = value;
    slot.known = true;
    ++m_counts.issued;
    return true;
}

void GlStateCache::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_counts = GlStateCounts{};
    // Makes the next setting of each state reach GL, whatever was recorded before the switch.
    Invalidate();
}

// Clears only the known flags; the old values stay but are not compared. A slot added to the class
// must be cleared here too, or its stale value could suppress a call.
void GlStateCache::Invalidate()
{
    for (GlStateSlot<bool>* slot : {&m_blend, &m_alphaTest, &m_cullFace, &m_depthTest, &m_stencilTest, &m_scissorTest,
                                    &m_polygonOffsetFill, &m_lighting, &m_depthMask})
        slot->known = false;
    m_blendFunc.known = m_alphaFunc.known = m_depthFunc.known = m_depthRange.known = false;
    m_polygonOffset.known = m_polygonMode.known = m_cullFaceMode.known = m_frontFace.known = false;
    m_colorMask.known = m_stencilMask.known = m_stencilFunc.known = m_stencilOp.known = false;
    m_scissor.known = m_viewport.known = m_matrixMode.known = m_projection.known = m_modelView.known = false;
    m_program.known = m_activeTexture.known = false;
    for (GlStateSlot<GLuint>& bound : m_boundTexture) bound.known = false;
}

GlStateSlot<bool>* GlStateCache::CapabilitySlot(GLenum capability)
{
    switch (capability) {
    case GL_BLEND: return &m_blend;
    case GL_ALPHA_TEST: return &m_alphaTest;
    case GL_CULL_FACE: return &m_cullFace;
    case GL_DEPTH_TEST: return &m_depthTest;
    case GL_STENCIL_TEST: return &m_stencilTest;
    case GL_SCISSOR_TEST: return &m_scissorTest;
    case GL_POLYGON_OFFSET_FILL: return &m_polygonOffsetFill;
    case GL_LIGHTING: return &m_lighting;
    default: return nullptr;
    }
}

void GlStateCache::Enable(GLenum capability, bool enable)
{
    GlStateSlot<bool>* slot = CapabilitySlot(capability);
    if (slot && !Changes(*slot, enable)) return;
    // A capability without a slot bypasses Changes, so its call is counted here and is made every
    // time.
    if (!slot) ++m_counts.issued;
    if (enable) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

void GlStateCache::BlendFunc(GLenum source, GLenum destination)
{
    // The arguments are compared as one value: a new destination alone issues the call with both
    // factors.
    if (Changes(m_blendFunc, {source, destination})) glBlendFunc(source, destination);
}

void GlStateCache::AlphaFunc(GLenum comparison, GLfloat reference)
{
    if (Changes(m_alphaFunc, {comparison, reference})) glAlphaFunc(comparison, reference);
}

void GlStateCache::DepthFunc(GLenum comparison)
{
    if (Changes(m_depthFunc, comparison)) glDepthFunc(comparison);
}

void GlStateCache::DepthMask(bool write)
{
    if (Changes(m_depthMask, write)) glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void GlStateCache::DepthRange(GLdouble nearValue, GLdouble farValue)
{
    if (Changes(m_depthRange, {nearValue, farValue})) glDepthRange(nearValue, farValue);
}

void GlStateCache::PolygonOffset(GLfloat factor, GLfloat units)
{
    if (Changes(m_polygonOffset, {factor, units})) glPolygonOffset(factor, units);
}

void GlStateCache::PolygonMode(GLenum mode)
{
    if (Changes(m_polygonMode, mode)) glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void GlStateCache::CullFace(GLenum face)
{
    if (Changes(m_cullFaceMode, face)) glCullFace(face);
}

void GlStateCache::FrontFace(GLenum winding)
{
    if (Changes(m_frontFace, winding)) glFrontFace(winding);
}

void GlStateCache::ColorMask(bool red, bool green, bool blue, bool alpha)
{
    if (Changes(m_colorMask, {red, green, blue, alpha}))
        glColorMask(red ? GL_TRUE : GL_FALSE, green ? GL_TRUE : GL_FALSE, blue ? GL_TRUE : GL_FALSE,
                    alpha ? GL_TRUE : GL_FALSE);
}

void GlStateCache::StencilMask(GLuint mask)
{
    if (Changes(m_stencilMask, mask)) glStencilMask(mask);
}

void GlStateCache::StencilFunc(GLenum comparison, GLint reference, GLuint mask)
{
    if (Changes(m_stencilFunc, {comparison, reference, mask})) glStencilFunc(comparison, reference, mask);
}

void GlStateCache::StencilOp(GLenum fail, GLenum depthFail, GLenum pass)
{
    if (Changes(m_stencilOp, {fail, depthFail, pass})) glStencilOp(fail, depthFail, pass);
}

void GlStateCache::Scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (Changes(m_scissor, {x, y, width, height})) glScissor(x, y, width, height);
}

void GlStateCache::Viewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height)
{
    // The indexed form takes floats, so a fractional origin or size such as 0.5 survives, where
    // glViewport takes integers.
    if (Changes(m_viewport, {x, y, width, height})) glViewportIndexedf(0, x, y, width, height);
}

// Reads 16 floats. Any mode other than GL_PROJECTION is recorded in the model-view slot, so pass
// only those two modes.
void GlStateCache::LoadMatrix(GLenum mode, const GLfloat* matrix)
{
    std::array<GLfloat, 16> m;
    std::copy(matrix, matrix + 16, m.begin());
    GlStateSlot<std::array<GLfloat, 16>>& slot = mode == GL_PROJECTION ? m_projection : m_modelView;
    if (!Changes(slot, m)) {
        ++m_counts.skipped; // the matrix mode's call is left out with it
        return;
    }
    // The mode must be set before the load, which acts on the current matrix stack. Each
    // LoadMatrix adds two to the counts, whether issued or skipped.
    if (Changes(m_matrixMode, mode)) glMatrixMode(mode);
    glLoadMatrixf(matrix);
}

void GlStateCache::UseProgram(GLuint program)
{
    if (Changes(m_program, program)) glUseProgram(program);
}

void GlStateCache::ActiveTexture(GLenum unit)
{
    if (Changes(m_activeTexture, unit)) glActiveTexture(unit);
}

void GlStateCache::BindTexture(GLuint texture)
{
    // GL_TEXTURE0 + 2 gives index 2. The subtraction is unsigned, so a value below GL_TEXTURE0
    // wraps to a huge index and fails the range test.
    const GLenum unit = m_activeTexture.value - GL_TEXTURE0;
    if (m_activeTexture.known && unit < kTextureUnits) {
        if (Changes(m_boundTexture[unit], texture)) glBindTexture(GL_TEXTURE_2D, texture);
        return;
    }
    // Bound to a unit not kept, or to one not known: the call is made, and
    // with an unknown unit what any unit holds is unknown from now on.
    if (!m_activeTexture.known)
        for (GlStateSlot<GLuint>& bound : m_boundTexture) bound.known = false;
    ++m_counts.issued;
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Deleting a bound texture makes GL bind 0 in its place, and GL may hand the name out again. If
// texture 7 were still recorded, binding a new texture 7 would be skipped while the unit holds 0.
void GlStateCache::ForgetTexture(GLuint texture)
{
    for (GlStateSlot<GLuint>& bound : m_boundTexture)
        if (bound.known && bound.value == texture) bound.value = 0;
}

// The slot comes from the caller and must belong to the texture bound to the active unit, because
// that is the one glTexParameteri changes. Invalidate does not reset these slots.
void GlStateCache::TexParameter(GlStateSlot<GLint>& slot, GLenum name, GLint value)
{
    if (Changes(slot, value)) glTexParameteri(GL_TEXTURE_2D, name, value);
}

void GlStateCache::TexParameter(GlStateSlot<GLfloat>& slot, GLenum name, GLfloat value)
{
    if (Changes(slot, value)) glTexParameterf(GL_TEXTURE_2D, name, value);
}

} // namespace vx
