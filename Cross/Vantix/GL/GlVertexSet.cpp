/*
 * Feeds a draw's vertex attributes straight from client memory, either from a vertex set's locked
 * components or from an array of immediate vertices. For a set, Bind locks each component it
 * finds, points the matching slot at it and notes which locks are its own; Unbind turns the slots
 * off and gives those locks back. The draw has to fall between the two, and the set must outlive
 * the binding.
 */
#include "Cross/Vantix/GL/GlVertexSet.h"

#include "Cross/Vantix/GL/GlShaderGraph.h"

namespace vx {
namespace {

constexpr int32_t kAllVertices = 0xFFFF;

// A slot whose array is off reads these constant values, so they cover whatever components a set
// lacks.
void SetDefaults()
{
    glVertexAttrib3f(ATTR_NORMAL, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(ATTR_DIFFUSE, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(ATTR_SPECULAR, 0.0f, 0.0f, 0.0f, 0.0f);
    for (GLuint uv = 0; uv < 4; ++uv) glVertexAttrib2f(ATTR_UV0 + uv, 0.0f, 0.0f);
}

// ARGB words are blue, green, red, alpha in memory.
void ColourPointer(GLuint slot, GLsizei stride, const void* data)
{
    // Normalised bytes: 255 reads as 1.0. GL_BGRA puts the third byte in red.
    glVertexAttribPointer(slot, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, data);
    glEnableVertexAttribArray(slot);
}

void FloatPointer(GLuint slot, GLint size, GLsizei stride, const void* data)
{
    glVertexAttribPointer(slot, size, GL_FLOAT, GL_FALSE, stride, data);
    glEnableVertexAttribArray(slot);
}

} // namespace

bool GlVertexArrays::Bind(VertexSet& set)
{
    Unbind();
    const int32_t count = set.GetCount();
    if (count <= 0 || !set.HasComponent(0)) return false;
    auto* memory = dynamic_cast<MemoryVertexSet*>(&set);
    SetDefaults();
    // Recorded before the first lock, as Unbind does nothing without a set and the failure path
    // below relies on it.
    m_set = &set;
    m_count = count;
    // Component -> slot and float count (0: a colour word).
    static constexpr struct {
        int32_t component;
        GLuint slot;
        GLint floats;
    } kSlots[] = {{0, ATTR_POSITION, 3}, {2, ATTR_NORMAL, 3},  {3, ATTR_DIFFUSE, 0}, {4, ATTR_SPECULAR, 0},
                  {5, ATTR_UV0, 2},      {6, ATTR_UV0 + 1, 2}, {7, ATTR_UV0 + 2, 2}, {8, ATTR_UV0 + 3, 2}};
    for (const auto& s : kSlots) {
        if (!set.HasComponent(s.component)) continue;
        // A component the caller holds locked stays locked after the draw.
        const bool heldByCaller = memory && memory->IsLocked(s.component);
        int32_t stride = 0;
        const void* data = set.Lock(s.component, &stride, 0, kAllVertices);
        if (!data) {
            if (s.component == 0) {
                Unbind();
                return false;
            }
            continue;
        }
        // One bit per component: locking 0, 3 and 5 gives 1 + 8 + 32 = 41.
        if (!heldByCaller) m_lockedByUs |= 1u << s.component;
        if (s.floats == 0) {
            ColourPointer(s.slot, stride, data);
        } else {
            FloatPointer(s.slot, s.floats, stride, data);
        }
    }
    return true;
}

void GlVertexArrays::Unbind()
{
    if (!m_set) return;
    // Slots go off first, so no enabled array points into memory already unlocked.
    UnbindVertexSlots();
    for (int32_t c = 0; c < kVertexComponentCount; ++c)
        if (m_lockedByUs & (1u << c)) m_set->Unlock(c);
    m_set = nullptr;
    m_lockedByUs = 0;
    m_count = 0;
}

// Nothing is locked or recorded here: the vertices must stay alive until drawn, and
// GlVertexArrays::Unbind does not undo this, UnbindVertexSlots does.
void BindImmediateVertices(const ImmediateVertex* vertices)
{
    SetDefaults();
    constexpr GLsizei kStride = sizeof(ImmediateVertex);
    FloatPointer(ATTR_POSITION, 3, kStride, &vertices->x);
    FloatPointer(ATTR_NORMAL, 3, kStride, &vertices->nx);
    ColourPointer(ATTR_DIFFUSE, kStride, &vertices->diffuse);
    ColourPointer(ATTR_SPECULAR, kStride, &vertices->specular);
    FloatPointer(ATTR_UV0, 2, kStride, &vertices->u);
}

void UnbindVertexSlots()
{
    for (GLuint slot = 0; slot < ATTR_COUNT; ++slot) glDisableVertexAttribArray(slot);
}

} // namespace vx
