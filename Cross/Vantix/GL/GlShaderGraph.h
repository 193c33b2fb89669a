#pragma once
// The OpenGL driver's form of a shader graph: one small GLSL program per
// shape of graph and fog mode, generated on first use and kept, so that a
// graph of any depth draws in one pass. What a node holds beyond its shape
// (colours, textures, texture matrices, materials, the fog's values and
// whether fog is on) reaches the program as uniforms at every draw; a null
// shader draws with the program of a lone diffuse colour node. On a software rasteriser
// every instruction of a fragment runs for each pixel: the programs leave
// out what a draw does not need (the other fog modes' terms, clamps of
// values already within 0 to 1) and transform texture coordinates per
// vertex wherever that gives the same coordinates.
//
// Every node gives a colour with alpha, all four channels from 0 to 1:
//   colour node     its constant colour, or the vertex's diffuse or
//                   specular colour
//   texture node    its texture at the coordinates of its source (a vertex
//                   texture coordinate set; or the eye-space position,
//                   normal or reflected view ray for the generated ones),
//                   through its texture matrix; opaque white without a
//                   texture that has a picture
//   light node      the vertex lit by the device lights in its mask:
//                   emissive + ambient x material ambient
//                   + material diffuse x lights' diffuse x N.L
//                   + material specular x lights' specular x (N.H)^power,
//                   alpha the material diffuse's (material colours in the
//                   order diffuse, ambient, specular, emissive)
// and the operations:
//   selecta, selectb   the left or the right input
//   add                the colours added (saturated), the left's alpha
//   mult               all four channels multiplied
//   invert             one minus the left's colour, its alpha kept
//   alphareplicate     the left's alpha in all four channels
//   blend              the right laid over the left by the right's alpha,
//                      the left's alpha kept
//   alphacombine       the left's colour with the right's alpha
//   dot3               4 (l - 0.5).(r - 0.5) in all four channels
//   lookup             the right texture node read at the left's red and
//                      green as coordinates
//   lookupdudv         the right texture node read at its own coordinates
//                      moved by the left's red and green (0.5 is no move)
// A missing input reads as opaque white (add adds nothing for it); an
// unknown operation gives its left input.
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Cross/Vantix/GL/GlFunctions.h"
#include "Cross/Vantix/GL/GlStateCache.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx {

// Attribute slots of the programs, which the draws feed.
enum GlAttribute : GLuint {
    ATTR_POSITION = 0,
    ATTR_NORMAL = 1,
    ATTR_DIFFUSE = 2,
    ATTR_SPECULAR = 3,
    ATTR_UV0 = 4, // to ATTR_UV0 + 3
    ATTR_COUNT = 8,
};

// The device lights and fog a draw is made with. Light positions and
// directions are in eye space (after the model-view matrix), which is
// where the device layer's transformed lights put them.
struct GlLighting {
    LightDesc lights[8];
    uint32_t mask = 0; // bit i: light i is on
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

struct GlFog {
    bool enabled = false;
    FogDesc desc;
};

class GlShaderGraph {
public:
    // `state` is the device's record of the context; it outlives the graph.
    explicit GlShaderGraph(GlStateCache& state);
    ~GlShaderGraph();
    GlShaderGraph(const GlShaderGraph&) = delete;
    GlShaderGraph& operator=(const GlShaderGraph&) = delete;

    // Makes the program of the shader's graph current with this draw's
    // values and binds its textures, leaving texture unit 0 active. A null
    // shader draws the vertex colour; a shader without a graph draws opaque
    // white. False when no program could be made: the draw is then left
    // out, with no program current.
    bool Apply(Shader* shader, const GlLighting& lighting, const GlFog& fog);
    // Back to texture unit 0, where textures are bound for their uploads.
    // The program stays current: nothing draws without one.
    void Finish();
    // Deletes every program (the context must be current).
    void Release();

    size_t GetProgramCount() const { return m_programs.size(); }
    // Whether a program was made since the last call: its first draws
    // built the software rasteriser's code for it.
    bool TakeProgramsMade()
    {
        const bool made = m_programsMade;
        m_programsMade = false;
        return made;
    }

private:
    struct Program;
    struct Walk;

    Program* Find(Walk& walk);

    GlStateCache& m_state;
    std::map<std::string, std::unique_ptr<Program>> m_programs;
    bool m_programsMade = false;
};

// Hands the pages of the heap's free blocks back to the system. A
// program's compile (the compiler's built-in functions, 6.5 MiB, and the
// code generator's work) frees most of what it took, but the freed blocks
// stay in the process between live ones, where the next compile, made when
// the battle has grown the rest, would not reuse all of them: the process's
// peak would hold both.
void ReleaseFreeHeapPages();

} // namespace vx
