#include "Cross/Vantix/GL/GlShaderGraph.h"

#include "Cross/Vantix/GL/GlDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <set>
#include <string>

namespace vx {
namespace {

// A graph deeper or larger than this is cut there: the cut input reads as
// a missing one. The game's graphs have about twenty nodes.
constexpr int kMaxDepth = 32;
constexpr size_t kMaxNodes = 64;
// A texture node that comes after eight bound ones gets no unit and is drawn as one without a
// picture.
constexpr int kMaxTextureUnits = 8;
// Each light node takes a varying of its own; those past the fourth read as white.
constexpr int kMaxLightNodes = 4;

void Trace(const char* text, const char* detail)
{
    std::fprintf(stderr, "VANTIX - OpenGL driver: %s%s\n", text, detail ? detail : "");
}

void ArgbToFloats(uint32_t argb, float* rgba)
{
    rgba[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    rgba[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    rgba[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    rgba[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// Sets the node's filter and address mode on the texture itself, so it is called at each walk: two
// nodes may show one texture with different settings, and the later node's then hold for both.
void SetTextureSampling(GlTexture& texture, const ShaderNode& node)
{
    const int8_t filter = node.filter;
    const bool linear =
        filter != FILTER_POINT && filter != FILTER_POINTMIPMAPPOINT && filter != FILTER_POINTMIPMAPLINEAR;
    GLenum minFilter = linear ? GL_LINEAR : GL_NEAREST;
    // A texture of one level keeps the plain filter, as there are no smaller levels for a
    // mipmapping one to read.
    if (texture.GetLevelCount() > 1 && filter >= FILTER_POINTMIPMAPPOINT) {
        static constexpr GLenum kMip[] = {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
                                          GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
        // Indexed by the distance from FILTER_POINTMIPMAPPOINT, so the table has to follow the
        // order of the filter codes; codes past its end take the last entry.
        minFilter = kMip[std::min(filter - FILTER_POINTMIPMAPPOINT, 4)];
    }
    const GLint wrap = node.addressMode == ADDRESS_TILE     ? GL_REPEAT
                       : node.addressMode == ADDRESS_MIRROR ? GL_MIRRORED_REPEAT
                                                            : GL_CLAMP_TO_EDGE;
    texture.SetSampling(static_cast<GLint>(minFilter), linear ? GL_LINEAR : GL_NEAREST, wrap);
}

const char* const kVertexHead = R"(#version 130
in vec3 a_position;
in vec3 a_normal;
in vec4 a_diffuse;
in vec4 a_specular;
in vec2 a_uv0;
in vec2 a_uv1;
in vec2 a_uv2;
in vec2 a_uv3;
out vec4 v_diffuse;
out vec4 v_specular;
out vec3 v_eye;
out vec3 v_normal;
out float v_depth;
uniform int u_lightType[8];
uniform vec4 u_lightDiffuse[8];
uniform vec4 u_lightSpecular[8];
uniform vec3 u_lightPosition[8];
uniform vec3 u_lightDirection[8];
uniform vec4 u_lightShape[8];
uniform vec3 u_lightCone[8];
uniform vec4 u_ambient;

vec3 Unit(vec3 v)
{
    float n = length(v);
    return n > 0.0 ? v / n : vec3(0.0);
}

vec4 Lit(vec3 p, vec3 n, vec4 md, vec4 ma, vec4 ms, vec4 me, float power, int mask)
{
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    vec3 toEye = length(p) > 0.0 ? -normalize(p) : vec3(0.0, 0.0, 1.0);
    for (int i = 0; i < 8; ++i) {
        if ((mask & (1 << i)) == 0) continue;
        vec3 l;
        float att = 1.0;
        int type = u_lightType[i];
        if (type == 0 || type == 3) {
            l = -Unit(u_lightDirection[i]);
        } else {
            vec3 d = u_lightPosition[i] - p;
            float dist = length(d);
            if (dist > u_lightShape[i].x) continue;
            l = dist > 0.0 ? d / dist : vec3(0.0);
            float k = u_lightShape[i].y + u_lightShape[i].z * dist + u_lightShape[i].w * dist * dist;
            att = k > 0.0 ? 1.0 / k : 1.0;
            if (type == 2) {
                float rho = dot(-l, Unit(u_lightDirection[i]));
                float inner = u_lightCone[i].x;
                float outer = u_lightCone[i].y;
                if (rho <= outer) continue;
                if (rho < inner) att *= pow((rho - outer) / max(inner - outer, 1e-6), u_lightCone[i].z);
            }
        }
        float nl = max(dot(n, l), 0.0);
        diffuse += u_lightDiffuse[i].rgb * nl * att;
        if (power > 0.0 && nl > 0.0)
            specular += u_lightSpecular[i].rgb * pow(max(dot(n, Unit(l + toEye)), 0.0), power) * att;
    }
    vec3 c = me.rgb + u_ambient.rgb * ma.rgb + md.rgb * diffuse + ms.rgb * specular;
    return vec4(clamp(c, 0.0, 1.0), md.a);
}
)";

// Left without its closing brace: Find appends the light terms and texture coordinates and then
// closes it. Those lines read v_eye and v_normal, so both have to be written here first.
const char* const kVertexMain = R"(
void main()
{
    vec4 eye = gl_ModelViewMatrix * vec4(a_position, 1.0);
    gl_Position = gl_ProjectionMatrix * eye;
    v_eye = eye.xyz;
    v_depth = eye.z;
    v_normal = Unit(gl_NormalMatrix * a_normal);
    v_diffuse = a_diffuse;
    v_specular = a_specular;
)";

const char* const kFragmentHead = R"(#version 130
in vec4 v_diffuse;
in vec4 v_specular;
in vec3 v_eye;
in vec3 v_normal;
in float v_depth; // the fog's depth alone: two values fewer a fragment than v_eye
uniform bool u_fogOn;
uniform vec3 u_fog;
uniform vec4 u_fogColour;

vec3 Unit(vec3 v)
{
    float n = length(v);
    return n > 0.0 ? v / n : vec3(0.0);
}
)";

// The fog of each mode, by the eye-space depth; a program is made for
// the fog mode it draws with, so that a fragment runs no test of the mode
// and none of the other modes' terms. Whether fog is on at all is a
// uniform: a graph drawn with and without fog (the world, then the
// interface over it) is one program, not two, and every program costs the
// OpenGL library about a MiB whatever its size.
const char* FogTerm(int mode)
{
    // The term is the share of the drawn colour that stays, which Find's text clamps to 0 to 1.
    // Linear fog from 10 to 30 keeps (30 - 15) / 20 = 0.75 at depth 15. With an end not past the
    // start it becomes a step at the start, which avoids dividing by zero.
    switch (mode) {
    case 1: return "exp(-u_fog.z * z)";
    case 2: return "exp(-(u_fog.z * z) * (u_fog.z * z))";
    default: return "u_fog.y > u_fog.x ? (u_fog.y - z) / (u_fog.y - u_fog.x) : (z < u_fog.x ? 1.0 : 0.0)";
    }
}

// Returns the compiled shader, which the caller has to delete, or 0 after tracing the log and
// deleting the failed one.
GLuint CompileStage(GLenum stage, const std::string& text)
{
    const GLuint id = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(id, 1, &source, nullptr);
    glCompileShader(id);
    GLint ok = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(id, sizeof log, nullptr, log);
        Trace("a shader graph's program did not compile: ", log);
        glDeleteShader(id);
        return 0;
    }
    return id;
}

// The fragment shader's local variable that holds the value of the node of this number.
std::string N(int index)
{
    return "n" + std::to_string(index);
}

} // namespace

struct GlShaderGraph::Program {
    GLuint id = 0;
    bool lit = false;
    // Per node of the walk: its main uniform (constant colour, texture
    // matrix, material diffuse) and, for light nodes, the rest.
    std::vector<GLint> main;
    std::vector<GLint> ambient, specular, emissive, power, mask;
    GLint fogOn = -1, fog = -1, fogColour = -1;
    GLint lightType = -1, lightDiffuse = -1, lightSpecular = -1, lightPosition = -1, lightDirection = -1,
          lightShape = -1, lightCone = -1, globalAmbient = -1;
};

namespace {

// A node of the tree laid out in a vector, its inputs given as indices, with -1 for a missing one.
// The node itself belongs to the shader and is only read during Apply.
struct WalkNode {
    ShaderNode* node = nullptr;
    int left = -1;
    int right = -1;
    int unit = -1;         // texture nodes with a picture: the texture unit
    bool identity = false; // texture nodes: the texture matrix changes nothing
    int light = -1;        // light nodes: which of the program's light terms
};

// Where a texture node's coordinates come from, before its texture matrix,
// in the vertex shader's names.
std::string CoordinateSource(int8_t source)
{
    // Texture coordinates are widened with z 0 and w 1, so that the last row of the texture matrix
    // moves them. The reflected ray has no case here, as TexCoordOf writes it in the fragment
    // shader.
    switch (source) {
    case TEXCOORD_UV1: return "vec4(a_uv1, 0.0, 1.0)";
    case TEXCOORD_UV2: return "vec4(a_uv2, 0.0, 1.0)";
    case TEXCOORD_UV3: return "vec4(a_uv3, 0.0, 1.0)";
    case TEXCOORD_VERTEX: return "vec4(v_eye, 1.0)";
    case TEXCOORD_NORMAL: return "vec4(v_normal, 1.0)";
    default: return "vec4(a_uv0, 0.0, 1.0)";
    }
}

// Every source but the reflected view ray is linear across a triangle
// (the normal is not made unit again per fragment), so its coordinates are
// transformed once per vertex and interpolated; the reflected ray is not,
// and is transformed per fragment.
bool CoordinatesPerFragment(int8_t source)
{
    return source == TEXCOORD_REFLECTEDNORMAL;
}

// The varying that carries a texture node's coordinates. Nodes whose matrix
// changes nothing share one for each source: the ground's lighting and fog of war
// textures are read at the same coordinates.
std::string CoordinateVarying(int index, int8_t source, bool identity)
{
    // Two unchanged nodes of source code 2 both read v_source2, while node 5 with a matrix of its
    // own reads v_tc5.
    return identity ? "v_source" + std::to_string(source) : "v_tc" + std::to_string(index);
}

std::string TexCoordOf(int index, const WalkNode& w)
{
    const std::string i = std::to_string(index);
    // The matrix is applied here even when it is the identity, so Find has to declare u_tm for
    // every such node that has a picture.
    if (CoordinatesPerFragment(w.node->texCoordSource))
        return "(u_tm" + i + " * vec4(reflect(Unit(v_eye), v_normal), 1.0)).xy";
    return CoordinateVarying(index, w.node->texCoordSource, w.identity);
}

bool IsIdentity(const float (&m)[4][3])
{
    // The comparison is exact, and row 3, the translation, must be all zeros, as r never equals c
    // there. A matrix that is off by a rounding error merely gets its own uniform and varying.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

// Whether a node's value is already within 0 to 1, so that the clamp
// every node's value passes through would change nothing: colours and
// texture reads are, and so is what multiplying, selecting or inverting
// such values gives.
bool InUnitRange(const ShaderNode& node)
{
    if (node.kind == NODE_COLOUR || node.kind == NODE_TEXTURE) return true;
    if (node.kind != NODE_OPERATION) return false;
    // An operation belongs in this list only when its expression in Emit cannot leave 0 to 1.
    // OP_ADD can, as 0.7 + 0.6 gives 1.3, and so falls to the default and is clamped.
    switch (node.operation) {
    case OP_SELECTA:
    case OP_SELECTB:
    case OP_MULT:
    case OP_INVERT:
    case OP_ALPHAREPLICATE:
    case OP_ALPHACOMBINE:
    case OP_DOT3:
    case OP_LOOKUP:
    case OP_LOOKUPDUDV: return true;
    default: return false;
    }
}

// Writes the statements of a node and its inputs into body; returns the
// expression that holds its value.
std::string Emit(const std::vector<WalkNode>& nodes, int index, std::string& body)
{
    // A missing input reads as white, which leaves the other side of a multiplication unchanged.
    if (index < 0) return "vec4(1.0)";
    const WalkNode& w = nodes[static_cast<size_t>(index)];
    const ShaderNode& node = *w.node;
    std::string value;
    switch (node.kind) {
    case NODE_COLOUR:
        value = node.colourSource == COLOUR_DIFFUSE    ? "v_diffuse"
                : node.colourSource == COLOUR_SPECULAR ? "v_specular"
                                                       : "u_c" + std::to_string(index);
        break;
    case NODE_TEXTURE:
        value = w.unit >= 0 ? "texture(s" + std::to_string(index) + ", " + TexCoordOf(index, w) + ")" : "vec4(1.0)";
        break;
    case NODE_LIGHT: value = w.light >= 0 ? "v_light" + std::to_string(w.light) : "vec4(1.0)"; break;
    default: {
        const int op = node.operation;
        const bool rightTexture = w.right >= 0 && nodes[static_cast<size_t>(w.right)].node->kind == NODE_TEXTURE &&
                                  nodes[static_cast<size_t>(w.right)].unit >= 0;
        // A right input that is missing, or a texture node shown no picture
        // (a ground without its detail texture), has nothing to add or lay
        // over: the left passes as it is. Read as white it would wash the
        // left out.
        const bool rightAbsent = w.right < 0 || (nodes[static_cast<size_t>(w.right)].node->kind == NODE_TEXTURE &&
                                                 nodes[static_cast<size_t>(w.right)].unit < 0);
        // Only the inputs an operation uses are written, so an unused branch costs no texture
        // read. The lookups leave out the right node's own read because they sample its texture at
        // other coordinates below.
        const std::string l = op == OP_SELECTB ? std::string() : Emit(nodes, w.left, body);
        std::string r;
        if (op != OP_SELECTA && op != OP_INVERT && op != OP_ALPHAREPLICATE && op != OP_LOOKUP && op != OP_LOOKUPDUDV)
            r = Emit(nodes, w.right, body);
        switch (op) {
        case OP_SELECTA: value = l; break;
        case OP_SELECTB: value = r; break;
        case OP_ADD:
            // With no left input the right colour stands alone with alpha 1, as adding it to white
            // would always give white. Otherwise alpha comes from the left input only.
            value = rightAbsent  ? l
                    : w.left < 0 ? "vec4(" + r + ".rgb, 1.0)"
                                 : "vec4(" + l + ".rgb + " + r + ".rgb, " + l + ".a)";
            break;
        case OP_MULT: value = l + " * " + r; break;
        case OP_INVERT: value = "vec4(1.0 - " + l + ".rgb, " + l + ".a)"; break;
        case OP_ALPHAREPLICATE: value = "vec4(" + l + ".a)"; break;
        case OP_BLEND:
            // The right colour is laid over the left by the right's alpha: 0.8 over 0.2 at alpha
            // 0.25 gives 0.35.
            value = rightAbsent ? l : "vec4(mix(" + l + ".rgb, " + r + ".rgb, " + r + ".a), " + l + ".a)";
            break;
        case OP_ALPHACOMBINE: value = "vec4(" + l + ".rgb, " + r + ".a)"; break;
        // Both inputs store the range -1 to 1 as 0 to 1; the factor 4 undoes the halving of both.
        // Two vectors stored as (0.5, 0.5, 1.0) give 4 * 0.25 = 1.
        case OP_DOT3: value = "vec4(clamp(4.0 * dot(" + l + ".rgb - 0.5, " + r + ".rgb - 0.5), 0.0, 1.0))"; break;
        case OP_LOOKUP:
        case OP_LOOKUPDUDV:
            if (rightTexture) {
                // OP_LOOKUP takes the left value itself as coordinates. OP_LOOKUPDUDV shifts the
                // right node's own coordinates by it: 0.5 means no shift and 0.75 a quarter of the
                // texture.
                const std::string coords = op == OP_LOOKUP ? l + ".xy"
                                                           : TexCoordOf(w.right, nodes[static_cast<size_t>(w.right)]) +
                                                                 " + (" + l + ".xy - 0.5)";
                value = "texture(s" + std::to_string(w.right) + ", " + coords + ")";
            } else {
                value = l;
            }
            break;
        default: value = l; break;
        }
        break;
    }
    }
    // The inputs were emitted above, so their variables are already declared in body when this
    // statement reads them.
    body += "    vec4 " + N(index) + " = " + (InUnitRange(node) ? value : "clamp(" + value + ", 0.0, 1.0)") + ";\n";
    return N(index);
}

} // namespace

struct GlShaderGraph::Walk {
    explicit Walk(GlStateCache& s) : state(s) {}

    GlStateCache& state;
    std::vector<WalkNode> nodes;
    std::string key;
    int units = 0;
    int lights = 0;
    int fogMode = 0; // as in FogTerm

    int Visit(ShaderNode* node, int depth)
    {
        // The mark in the key tells a missing or cut input from a present one; without it, an
        // operation with only a left input and one with only a right input would have the same
        // key.
        if (!node || depth > kMaxDepth || nodes.size() >= kMaxNodes) {
            key += '_';
            return -1;
        }
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(WalkNode{node});
        switch (node->kind) {
        case NODE_COLOUR:
            key += 'C';
            key += std::to_string(node->colourSource);
            break;
        case NODE_TEXTURE: {
            auto* texture = dynamic_cast<GlTexture*>(node->texture);
            // A null texture, or one that is not a GlTexture, leaves the node without a unit.
            if (texture && units < kMaxTextureUnits) {
                // The unit is made active first, as OpenGL binds a texture into the active unit.
                // If Bind fails, units does not advance and the next texture node takes the same
                // unit.
                state.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(units));
                if (texture->Bind()) {
                    SetTextureSampling(*texture, *node);
                    nodes[static_cast<size_t>(index)].unit = units++;
                }
            }
            WalkNode& w = nodes[static_cast<size_t>(index)];
            w.identity = w.unit >= 0 && IsIdentity(node->texMatrix);
            key += 'T';
            key += w.unit >= 0 ? '1' : '0';
            key += std::to_string(node->texCoordSource);
            if (w.identity) key += 'i';
            break;
        }
        case NODE_LIGHT:
            // The key needs no light number: the order of the light nodes in the walk decides
            // which four are lit.
            key += 'L';
            if (lights < kMaxLightNodes) nodes[static_cast<size_t>(index)].light = lights++;
            break;
        default: {
            key += 'O';
            key += std::to_string(node->operation);
            key += '(';
            // Visit can grow the vector and move its nodes, so the results are held in locals and
            // the node is looked up again by index; a reference taken before these calls could
            // dangle.
            const int left = Visit(node->left, depth + 1);
            const int right = Visit(node->right, depth + 1);
            nodes[static_cast<size_t>(index)].left = left;
            nodes[static_cast<size_t>(index)].right = right;
            key += ')';
            break;
        }
        }
        return index;
    }
};

void ReleaseFreeHeapPages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The programs die with the context; only the records are ours here.
GlShaderGraph::GlShaderGraph(GlStateCache& state) : m_state(state) {}
// Defined here because destroying the records needs the full Program type, which only this source
// file has.
GlShaderGraph::~GlShaderGraph() = default;

// Needs the programs' context to be current. Failed graphs are forgotten too, so they are compiled
// and traced again at their next draw.
void GlShaderGraph::Release()
{
    for (auto& [key, program] : m_programs)
        if (program->id) glDeleteProgram(program->id);
    m_programs.clear();
}

GlShaderGraph::Program* GlShaderGraph::Find(Walk& walk)
{
    auto found = m_programs.find(walk.key);
    if (found != m_programs.end()) return found->second.get();

    std::string vertex = kVertexHead;
    std::string vertexMain = kVertexMain;
    for (const WalkNode& w : walk.nodes) {
        if (w.light < 0) continue;
        const std::string k = std::to_string(w.light);
        const std::string i = std::to_string(&w - walk.nodes.data());
        vertex += "out vec4 v_light" + k + ";\nuniform vec4 u_c" + i + ";\nuniform vec4 u_ma" + i +
                  ";\nuniform vec4 u_ms" + i + ";\nuniform vec4 u_me" + i + ";\nuniform float u_mp" + i +
                  ";\nuniform int u_ml" + i + ";\n";
        vertexMain += "    v_light" + k + " = Lit(v_eye, v_normal, u_c" + i + ", u_ma" + i + ", u_ms" + i + ", u_me" +
                      i + ", u_mp" + i + ", u_ml" + i + ");\n";
    }
    std::string fragment = kFragmentHead;
    std::set<std::string> varyings;
    for (const WalkNode& w : walk.nodes) {
        const std::string i = std::to_string(&w - walk.nodes.data());
        if (w.node->kind == NODE_COLOUR) fragment += "uniform vec4 u_c" + i + ";\n";
        if (w.node->kind == NODE_TEXTURE && w.unit >= 0) {
            fragment += "uniform sampler2D s" + i + ";\n";
            if (CoordinatesPerFragment(w.node->texCoordSource)) {
                fragment += "uniform mat4 u_tm" + i + ";\n";
            } else {
                const int8_t source = w.node->texCoordSource;
                const std::string varying =
                    CoordinateVarying(static_cast<int>(&w - walk.nodes.data()), source, w.identity);
                if (varyings.insert(varying).second) {
                    const std::string coordinates = CoordinateSource(source);
                    vertex += "out vec2 " + varying + ";\n";
                    fragment += "in vec2 " + varying + ";\n";
                    if (w.identity) {
                        vertexMain += "    " + varying + " = " + coordinates + ".xy;\n";
                    } else {
                        vertex += "uniform mat4 u_tm" + i + ";\n";
                        vertexMain += "    " + varying + " = (u_tm" + i + " * " + coordinates + ").xy;\n";
                    }
                }
            }
        }
        if (w.light >= 0) fragment += "in vec4 v_light" + std::to_string(w.light) + ";\n";
    }
    vertex += vertexMain + "}\n";
    std::string body;
    const std::string colour = walk.nodes.empty() ? "vec4(1.0)" : Emit(walk.nodes, 0, body);
    fragment += "\nvoid main()\n{\n" + body + "    vec4 colour = clamp(" + colour + ", 0.0, 1.0);\n";
    // Without fog the colour is left as it is, not mixed by a factor of
    // one, so that it is the same to the bit as a program without fog.
    fragment +=
        "    if (u_fogOn) {\n        float z = abs(v_depth);\n        float f = " + std::string(FogTerm(walk.fogMode)) +
        ";\n        colour.rgb = mix(u_fogColour.rgb, colour.rgb, clamp(f, 0.0, 1.0));\n    }\n";
    fragment += "    gl_FragColor = colour;\n}\n";

    // Kept also when it fails, so that a graph OpenGL refuses is traced
    // once, not at every draw.
    Program* program = m_programs.emplace(walk.key, std::make_unique<Program>()).first->second.get();
    const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex);
    const GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, fragment) : 0;
    if (!fs) {
        if (vs) glDeleteShader(vs);
        return program;
    }
    const GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    static const char* const kNames[ATTR_COUNT] = {"a_position", "a_normal", "a_diffuse", "a_specular",
                                                   "a_uv0",      "a_uv1",    "a_uv2",     "a_uv3"};
    for (GLuint a = 0; a < ATTR_COUNT; ++a) glBindAttribLocation(id, a, kNames[a]);
    glLinkProgram(id);
    // The linked program needs its stages no more: detached and deleted,
    // the driver frees their compiled code now rather than with the
    // program.
    glDetachShader(id, vs);
    glDetachShader(id, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    // The compiler's set-up (its library of built-in functions, about
    // 6.5 MiB on Mesa's software rasteriser) would stay for the life of the
    // context; the next program builds it again, a small price beside the
    // compile itself. Every compile builds it, even one the disk cache
    // answers, so a program first needed once the battle runs adds that
    // much to the process's peak while it is made. What a linked program
    // keeps in the library (1.2 to 1.7 MiB) is the same when it is made
    // again from its own binary: only fewer programs keep less.
    glReleaseShaderCompiler();
    ReleaseFreeHeapPages();
    m_programsMade = true;
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetProgramInfoLog(id, sizeof log, nullptr, log);
        Trace("a shader graph's program did not link: ", log);
        glDeleteProgram(id);
        return program;
    }
    program->id = id;
    program->lit = walk.lights > 0;
    m_state.UseProgram(id);
    const size_t count = walk.nodes.size();
    program->main.assign(count, -1);
    program->ambient.assign(count, -1);
    program->specular.assign(count, -1);
    program->emissive.assign(count, -1);
    program->power.assign(count, -1);
    program->mask.assign(count, -1);
    for (size_t n = 0; n < count; ++n) {
        const WalkNode& w = walk.nodes[n];
        const std::string i = std::to_string(n);
        if (w.node->kind == NODE_COLOUR || w.light >= 0)
            program->main[n] = glGetUniformLocation(id, ("u_c" + i).c_str());
        if (w.node->kind == NODE_TEXTURE && w.unit >= 0) {
            program->main[n] = glGetUniformLocation(id, ("u_tm" + i).c_str());
            glUniform1i(glGetUniformLocation(id, ("s" + i).c_str()), w.unit);
        }
        if (w.light >= 0) {
            program->ambient[n] = glGetUniformLocation(id, ("u_ma" + i).c_str());
            program->specular[n] = glGetUniformLocation(id, ("u_ms" + i).c_str());
            program->emissive[n] = glGetUniformLocation(id, ("u_me" + i).c_str());
            program->power[n] = glGetUniformLocation(id, ("u_mp" + i).c_str());
            program->mask[n] = glGetUniformLocation(id, ("u_ml" + i).c_str());
        }
    }
    program->fogOn = glGetUniformLocation(id, "u_fogOn");
    program->fog = glGetUniformLocation(id, "u_fog");
    program->fogColour = glGetUniformLocation(id, "u_fogColour");
    program->lightType = glGetUniformLocation(id, "u_lightType");
    program->lightDiffuse = glGetUniformLocation(id, "u_lightDiffuse");
    program->lightSpecular = glGetUniformLocation(id, "u_lightSpecular");
    program->lightPosition = glGetUniformLocation(id, "u_lightPosition");
    program->lightDirection = glGetUniformLocation(id, "u_lightDirection");
    program->lightShape = glGetUniformLocation(id, "u_lightShape");
    program->lightCone = glGetUniformLocation(id, "u_lightCone");
    program->globalAmbient = glGetUniformLocation(id, "u_ambient");
    return program;
}

bool GlShaderGraph::Apply(Shader* shader, const GlLighting& lighting, const GlFog& fog)
{
    Walk walk(m_state);
    if (!shader) {
        // The vertex colour is what a graph of one diffuse colour node
        // draws: the same program serves both.
        static ShaderNode s_vertexColour = [] {
            ShaderNode node;
            node.kind = NODE_COLOUR;
            node.colourSource = COLOUR_DIFFUSE;
            return node;
        }();
        walk.Visit(&s_vertexColour, 0);
    } else {
        walk.Visit(shader->GetRoot(), 0);
    }
    // Fog modes: 0 linear from start to end, 1 exponential and 2 squared
    // exponential by the density; any other mode is taken as linear. A
    // draw without fog takes the program of the mode set, which the draws
    // with fog around it use too.
    walk.fogMode = fog.desc.mode == 1 || fog.desc.mode == 2 ? fog.desc.mode : 0;
    walk.key += "/F" + std::to_string(walk.fogMode);
    Program* program = Find(walk);
    if (!program || !program->id) {
        m_state.UseProgram(0);
        Finish();
        return false;
    }
    m_state.UseProgram(program->id);

    for (size_t n = 0; n < walk.nodes.size(); ++n) {
        const WalkNode& w = walk.nodes[n];
        const ShaderNode& node = *w.node;
        if (node.kind == NODE_COLOUR) {
            float rgba[4];
            ArgbToFloats(node.constantColour, rgba);
            glUniform4fv(program->main[n], 1, rgba);
        } else if (node.kind == NODE_TEXTURE && w.unit >= 0) {
            // Row-vector rows are the columns OpenGL reads.
            float m[16];
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 3; ++c) m[r * 4 + c] = node.texMatrix[r][c];
                m[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
            }
            glUniformMatrix4fv(program->main[n], 1, GL_FALSE, m);
        } else if (w.light >= 0) {
            glUniform4fv(program->main[n], 1, node.material.colour[0]);
            glUniform4fv(program->ambient[n], 1, node.material.colour[1]);
            glUniform4fv(program->specular[n], 1, node.material.colour[2]);
            glUniform4fv(program->emissive[n], 1, node.material.colour[3]);
            glUniform1f(program->power[n], std::isfinite(node.material.power) ? node.material.power : 0.0f);
            glUniform1i(program->mask[n], static_cast<GLint>(node.lightMask & lighting.mask & 0xFFu));
        }
    }

    if (program->lit) {
        GLint type[8];
        float diffuse[8][4], specular[8][4], position[8][3], direction[8][3], shape[8][4], cone[8][3];
        for (int i = 0; i < 8; ++i) {
            const LightDesc& l = lighting.lights[i];
            type[i] = l.type;
            std::copy(l.diffuse, l.diffuse + 4, diffuse[i]);
            std::copy(l.specular, l.specular + 4, specular[i]);
            std::copy(l.position, l.position + 3, position[i]);
            std::copy(l.direction, l.direction + 3, direction[i]);
            shape[i][0] = l.range;
            shape[i][1] = l.attenuation0;
            shape[i][2] = l.attenuation1;
            shape[i][3] = l.attenuation2;
            // The cone angles are whole angles: their halves bound the cone.
            cone[i][0] = std::cos(l.innerCone * 0.5f);
            cone[i][1] = std::cos(l.outerCone * 0.5f);
            cone[i][2] = l.falloff;
        }
        glUniform1iv(program->lightType, 8, type);
        glUniform4fv(program->lightDiffuse, 8, &diffuse[0][0]);
        glUniform4fv(program->lightSpecular, 8, &specular[0][0]);
        glUniform3fv(program->lightPosition, 8, &position[0][0]);
        glUniform3fv(program->lightDirection, 8, &direction[0][0]);
        glUniform4fv(program->lightShape, 8, &shape[0][0]);
        glUniform3fv(program->lightCone, 8, &cone[0][0]);
        glUniform4fv(program->globalAmbient, 1, lighting.ambient);
    }

    glUniform1i(program->fogOn, fog.enabled ? 1 : 0);
    if (fog.enabled) {
        const float params[3] = {fog.desc.start, fog.desc.end, fog.desc.density};
        glUniform3fv(program->fog, 1, params);
        float fogColour[4];
        ArgbToFloats(fog.desc.colour, fogColour);
        glUniform4fv(program->fogColour, 1, fogColour);
    }
    Finish();
    return true;
}

// The walk leaves the last texture's unit active; going back to unit 0 keeps a later bind from
// replacing the texture in that unit.
void GlShaderGraph::Finish()
{
    m_state.ActiveTexture(GL_TEXTURE0);
}

} // namespace vx
