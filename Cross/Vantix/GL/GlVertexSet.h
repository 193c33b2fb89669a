#pragma once
// Vertex sets and prim sets of the OpenGL driver. The vertices stay in
// memory as the null device keeps them and are drawn from there as client
// arrays at every draw, so a lock never has to wait for OpenGL or copy
// back, and a set filled through its locks draws at once.
#include "Cross/Vantix/Common/NullDevice.h"

#include <cstdint>
#include <vector>

namespace vx {

class GlVertexSet : public MemoryVertexSet {};

class GlPrimSet : public NullPrimSet {
public:
    // Set once a draw of this prim set was refused and traced, so that a
    // broken set drawn every frame traces once.
    bool refusalTraced = false;
};

// The attribute slots of a draw fed from a vertex set's components:
// position, normal, diffuse and specular colour, four texture coordinate
// sets. Components the set lacks read as their defaults (normal zero,
// diffuse opaque white, specular zero, coordinates zero). The component
// of weights (1) is not drawn.
class GlVertexArrays {
public:
    ~GlVertexArrays() { Unbind(); }
    // False, with nothing bound, when the set has no vertices or no
    // positions.
    bool Bind(VertexSet& set);
    void Unbind();

    int32_t GetCount() const { return m_count; }

private:
    VertexSet* m_set = nullptr;
    uint32_t m_lockedByUs = 0;
    int32_t m_count = 0;
};

// The immediate vertices' slots: position, normal, diffuse, specular and
// the one texture coordinate set (the other sets read zero).
void BindImmediateVertices(const ImmediateVertex* vertices);
// Every slot back to off.
void UnbindVertexSlots();

} // namespace vx
