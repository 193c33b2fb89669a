// The OpenGL driver's prim sets, shader graphs, lights and fog, drawn
// through the flat device functions and read back with the frame grab.
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/GL/GlDriverInfo.h"
#include "Cross/Vantix/GL/tests/GlTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Named, not anonymous: the test program is built in unity batches with
// the other driver tests.
namespace gl_draw_test {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint32_t kClearColour = 0xFF102030; // ARGB
constexpr int kTolerance = 12;

constexpr uint32_t kPosition = 1u << 0;
constexpr uint32_t kNormal = 1u << 2;
constexpr uint32_t kDiffuse = 1u << 3;
constexpr uint32_t kUv0 = 1u << 5;
constexpr uint32_t kUv1 = 1u << 6;

struct Vec3 {
    float x, y, z;
};

struct Uv {
    float u, v;
};

class GlDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gl_test::OpenDevice(kWidth, kHeight);
        if (HasFatalFailure() || IsSkipped()) return;
        vxSetCullMode(0);
    }
    void TearDown() override
    {
        for (vx::PrimSet* p : m_primSets) p->Release();
        for (vx::VertexSet* v : m_vertexSets) v->Release();
        for (vx::Texture* t : m_textures) t->Release();
        for (vx::Shader* s : m_shaders) s->Release();
        gl_test::CloseDevice();
    }

    template <class Draw>
    void Frame(Draw draw)
    {
        gl_test::DrawFrame(kClearColour, kWidth, kHeight, draw, m_pixels);
    }

    void ExpectPixel(int x, int y, uint32_t argb, const std::string& what) const
    {
        const uint8_t* p = &m_pixels[(size_t(y) * kWidth + x) * 4];
        const int want[4] = {int(argb & 0xFF), int((argb >> 8) & 0xFF), int((argb >> 16) & 0xFF), int(argb >> 24)};
        bool near = true;
        for (int c = 0; c < 4; ++c) near = near && std::abs(int(p[c]) - want[c]) <= kTolerance;
        EXPECT_TRUE(near) << what << " at (" << x << ", " << y << "): got b g r a " << int(p[0]) << " " << int(p[1])
                          << " " << int(p[2]) << " " << int(p[3]) << ", want " << want[0] << " " << want[1] << " "
                          << want[2] << " " << want[3];
    }

    // The shared quad with this file's order of depth and colour.
    static std::vector<vx::ImmediateVertex> Quad(float x0, float y0, float x1, float y1, float z, uint32_t argb)
    {
        return gl_test::Quad(x0, y0, x1, y1, argb, z);
    }
    static void Draw(vx::Shader* shader, const std::vector<vx::ImmediateVertex>& vertices)
    {
        gl_test::Draw(shader, vertices);
    }

    vx::Shader* NewShader()
    {
        vx::Shader* shader = vxCreateShader();
        m_shaders.push_back(shader);
        return shader;
    }
    static vx::ShaderNode* Colour(vx::Shader* shader, uint32_t argb)
    {
        vx::ShaderNode* node = shader->CreateNode(vx::NODE_COLOUR);
        shader->SetColourSource(node, vx::COLOUR_CONSTANT);
        shader->SetConstantColour(node, argb);
        return node;
    }
    static vx::ShaderNode* Operation(vx::Shader* shader, int32_t op, vx::ShaderNode* left, vx::ShaderNode* right)
    {
        vx::ShaderNode* node = shader->CreateNode(vx::NODE_OPERATION);
        shader->SetOperation(node, op);
        if (left) shader->SetChild(node, 0, left);
        if (right) shader->SetChild(node, 1, right);
        return node;
    }
    vx::ShaderNode* TextureNode(vx::Shader* shader, int width, int height, const std::vector<uint32_t>& texels)
    {
        vx::Texture* texture = vxCreateTexture();
        m_textures.push_back(texture);
        EXPECT_TRUE(texture->Create(vx::TF_RGBA, width, height, false, 0, false));
        EXPECT_TRUE(texture->CopyFromMemory(texels.data(), 0, 0, 0, width, height));
        vx::ShaderNode* node = shader->CreateNode(vx::NODE_TEXTURE);
        shader->SetTexture(node, texture);
        shader->SetFilter(node, vx::FILTER_POINT);
        shader->SetAddressMode(node, vx::ADDRESS_CLAMP);
        return node;
    }

    vx::VertexSet* NewVertexSet(uint32_t format, int32_t count)
    {
        vx::VertexSet* set = vxCreateVertexSet();
        m_vertexSets.push_back(set);
        EXPECT_TRUE(set->Create(&format, count, 0));
        return set;
    }
    vx::PrimSet* NewPrimSet(vx::VertexSet* vertices, vx::Shader* shader, const std::vector<uint16_t>& indices)
    {
        vx::PrimSet* prims = vxCreatePrimSet();
        m_primSets.push_back(prims);
        EXPECT_TRUE(prims->Create(vertices, shader, 0));
        prims->SetPrimitiveType(vx::PRIM_TRIANGLELIST);
        prims->SetIndexCount(int32_t(indices.size()));
        prims->SetIndices(0, int32_t(indices.size()), indices.data());
        return prims;
    }
    // Corners of the quad from (x0, y0) to (x1, y1) at depth z, in the
    // order top left, top right, bottom left, bottom right; each quad is
    // wound the same way on screen by QuadIndices.
    static void AddCorners(std::vector<Vec3>& out, float x0, float y0, float x1, float y1, float z)
    {
        out.insert(out.end(), {{x0, y1, z}, {x1, y1, z}, {x0, y0, z}, {x1, y0, z}});
    }
    static std::vector<uint16_t> QuadIndices(int quads, bool clockwise = true)
    {
        static constexpr uint16_t kClockwise[6] = {0, 1, 2, 1, 3, 2};
        static constexpr uint16_t kCounter[6] = {0, 2, 1, 1, 2, 3};
        const uint16_t* corners = clockwise ? kClockwise : kCounter;
        std::vector<uint16_t> out;
        out.reserve(size_t(quads) * 6);
        for (int q = 0; q < quads; ++q)
            for (int i = 0; i < 6; ++i) out.push_back(uint16_t(q * 4 + corners[i]));
        return out;
    }

    std::vector<uint8_t> m_pixels;
    std::vector<vx::PrimSet*> m_primSets;
    std::vector<vx::VertexSet*> m_vertexSets;
    std::vector<vx::Texture*> m_textures;
    std::vector<vx::Shader*> m_shaders;
};

// A mesh whose left half faces the light and right half faces away, lit
// by each kind of light: only the ambient reaches what a light misses.
TEST_F(GlDrawTest, LitMeshThroughAPrimSetLightsOnlyWhatFacesAReachingLight)
{
    std::vector<Vec3> positions;
    AddCorners(positions, -1, -1, 0, 1, 0.5f);
    AddCorners(positions, 0, -1, 1, 1, 0.5f);
    // Toward the viewer (depth grows into the screen), then away.
    std::vector<Vec3> normals(8, Vec3{0, 0, -1});
    for (int i = 4; i < 8; ++i) normals[i] = Vec3{0, 0, 1};
    vx::VertexSet* set = NewVertexSet(kPosition | kNormal, 8);
    ASSERT_TRUE(vx::VertexSet::SetAttributeData(set, 0, positions.data(), 0, 8));
    ASSERT_TRUE(vx::VertexSet::SetAttributeData(set, 2, normals.data(), 0, 8));

    vx::Shader* shader = NewShader();
    vx::ShaderNode* light = shader->CreateNode(vx::NODE_LIGHT);
    vx::Material material;
    const float colours[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    std::copy(&colours[0][0], &colours[0][0] + 16, &material.colour[0][0]);
    shader->SetMaterial(light, &material);
    shader->SetRoot(light);
    vx::PrimSet* prims = NewPrimSet(set, shader, QuadIndices(2));

    constexpr uint32_t kLit = 0xFFFFB333;     // ambient 0.2 + light (1, 0.5, 0)
    constexpr uint32_t kAmbient = 0xFF333333; // ambient alone
    struct Case {
        const char* what;
        int32_t type;
        Vec3 position, direction;
        float range;
        bool on;
        uint32_t nodeMask;
        uint32_t left;
    };
    const Case cases[] = {
        {"directional", vx::LightDesc::Directional, {0, 0, 0}, {0, 0, 1}, 1e5f, true, 0xFF, kLit},
        {"point in range", vx::LightDesc::Point, {-0.5f, 0, -100}, {0, 0, 1}, 1000, true, 0xFF, kLit},
        {"point out of range", vx::LightDesc::Point, {-0.5f, 0, -100}, {0, 0, 1}, 50, true, 0xFF, kAmbient},
        {"spot toward the mesh", vx::LightDesc::Spot, {-0.5f, 0, -100}, {0, 0, 1}, 1000, true, 0xFF, kLit},
        {"spot turned away", vx::LightDesc::Spot, {-0.5f, 0, -100}, {0, 0, -1}, 1000, true, 0xFF, kAmbient},
        {"light switched off", vx::LightDesc::Directional, {0, 0, 0}, {0, 0, 1}, 1e5f, false, 0xFF, kAmbient},
        {"not in the node's mask", vx::LightDesc::Directional, {0, 0, 0}, {0, 0, 1}, 1e5f, true, 0xFE, kAmbient},
    };
    for (const Case& c : cases) {
        vx::LightDesc desc;
        desc.type = c.type;
        desc.diffuse[0] = 1.0f;
        desc.diffuse[1] = 0.5f;
        desc.diffuse[2] = 0.0f;
        desc.position[0] = c.position.x;
        desc.position[1] = c.position.y;
        desc.position[2] = c.position.z;
        desc.direction[0] = c.direction.x;
        desc.direction[1] = c.direction.y;
        desc.direction[2] = c.direction.z;
        desc.range = c.range;
        desc.innerCone = 0.2f;
        desc.outerCone = 0.4f;
        shader->SetLightMask(light, c.nodeMask);
        Frame([&] {
            const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
            vxSetAmbientColour(ambient);
            vxSetLight(0, &desc);
            vxEnableLight(0, c.on);
            vxDrawPrimSet(prims);
        });
        ExpectPixel(kWidth / 4, kHeight / 2, c.left, std::string(c.what) + ", the side facing the light");
        ExpectPixel(3 * kWidth / 4, kHeight / 2, kAmbient, std::string(c.what) + ", the side facing away");
    }
}

// A texture on the first coordinate set modulated by a constant colour,
// times a second texture on the second set (which runs right to left).
TEST_F(GlDrawTest, TwoTextureStagesAndAConstantColourCombine)
{
    std::vector<Vec3> positions;
    AddCorners(positions, -1, -1, 1, 1, 0.5f);
    const std::vector<Uv> uv0 = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const std::vector<Uv> uv1 = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    vx::VertexSet* set = NewVertexSet(kPosition | kUv0 | kUv1, 4);
    ASSERT_TRUE(vx::VertexSet::SetAttributeData(set, 0, positions.data(), 0, 4));
    ASSERT_TRUE(vx::VertexSet::SetAttributeData(set, 5, uv0.data(), 0, 4));
    ASSERT_TRUE(vx::VertexSet::SetAttributeData(set, 6, uv1.data(), 0, 4));

    vx::Shader* shader = NewShader();
    vx::ShaderNode* first = TextureNode(shader, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    vx::ShaderNode* second = TextureNode(shader, 2, 1, {0xFFFFFFFF, 0xFFFFFF00});
    shader->SetTexCoordSource(second, vx::TEXCOORD_UV1);
    shader->SetRoot(
        Operation(shader, vx::OP_MULT, Operation(shader, vx::OP_MULT, first, Colour(shader, 0xFF808080)), second));
    vx::PrimSet* prims = NewPrimSet(set, shader, QuadIndices(1));
    Frame([&] { vxDrawPrimSet(prims); });
    ExpectPixel(kWidth / 4, kHeight / 4, 0xFF800000, "red x half x yellow");
    ExpectPixel(3 * kWidth / 4, kHeight / 4, 0xFF008000, "green x half x white");
    ExpectPixel(kWidth / 4, 3 * kHeight / 4, 0xFF000000, "blue x half x yellow");
    ExpectPixel(3 * kWidth / 4, 3 * kHeight / 4, 0xFF808080, "white x half x white");
}

// Two texture nodes read the same vertex coordinates, each through its own
// matrix: one that changes nothing and one that turns u over (u' = 1 - u)
// read different texels, and a node's matrix changed between two draws of
// the same shader is the one the second draw reads through.
TEST_F(GlDrawTest, TextureNodesOnOneSourceReadThroughTheirOwnMatrices)
{
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static constexpr float kTurnU[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    struct Case {
        const char* what;
        const float* leftMatrix;  // the red | green texture's
        const float* rightMatrix; // the white | blue one's
        uint32_t left, right;     // the quad's left and right halves
    };
    const Case kCases[] = {
        {"both unchanged", kIdentity, kIdentity, 0xFFFF0000, 0xFF000000},
        {"the second turned over", kIdentity, kTurnU, 0xFF000000, 0xFF00FF00},
        {"the first turned over", kTurnU, kIdentity, 0xFF00FF00, 0xFF000000},
        {"both unchanged again", kIdentity, kIdentity, 0xFFFF0000, 0xFF000000},
    };
    vx::Shader* shader = NewShader();
    vx::ShaderNode* redGreen = TextureNode(shader, 2, 1, {0xFFFF0000, 0xFF00FF00});
    vx::ShaderNode* whiteBlue = TextureNode(shader, 2, 1, {0xFFFFFFFF, 0xFF0000FF});
    shader->SetRoot(Operation(shader, vx::OP_MULT, redGreen, whiteBlue));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        shader->SetTextureMatrix(redGreen, c.leftMatrix);
        shader->SetTextureMatrix(whiteBlue, c.rightMatrix);
        Frame([&] { Draw(shader, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF)); });
        ExpectPixel(kWidth / 4, kHeight / 2, c.left, "left half");
        ExpectPixel(3 * kWidth / 4, kHeight / 2, c.right, "right half");
    }
}

// Coordinates made from the eye-space position, mapped to the texture by
// the node's matrix (rows: u and v from x and y, then the offsets). The
// reflected view ray (the vertices have no normal, so it is the unit eye
// ray) keeps the position's signs and reaches the same texels, through the
// per-fragment path instead of the per-vertex one.
TEST_F(GlDrawTest, GeneratedCoordinatesGoThroughTheTextureMatrix)
{
    for (const int8_t source : {vx::TEXCOORD_VERTEX, vx::TEXCOORD_REFLECTEDNORMAL}) {
        SCOPED_TRACE(source == vx::TEXCOORD_VERTEX ? "eye-space position" : "reflected view ray");
        vx::Shader* shader = NewShader();
        vx::ShaderNode* node = TextureNode(shader, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
        shader->SetTexCoordSource(node, source);
        const float matrix[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
        shader->SetTextureMatrix(node, matrix);
        shader->SetRoot(node);
        // Texture coordinates of the vertices all point at the blue texel:
        // only the generated ones can give the four texels.
        std::vector<vx::ImmediateVertex> quad = Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF);
        for (vx::ImmediateVertex& v : quad) v.u = 0.25f, v.v = 0.75f;
        Frame([&] { Draw(shader, quad); });
        ExpectPixel(kWidth / 4, kHeight / 4, 0xFFFF0000, "top left texel");
        ExpectPixel(3 * kWidth / 4, kHeight / 4, 0xFF00FF00, "top right texel");
        ExpectPixel(kWidth / 4, 3 * kHeight / 4, 0xFF0000FF, "bottom left texel");
        ExpectPixel(3 * kWidth / 4, 3 * kHeight / 4, 0xFFFFFFFF, "bottom right texel");
    }
}

TEST_F(GlDrawTest, EachOperationCombinesItsInputsAsDocumented)
{
    struct Case {
        const char* what;
        int32_t op;
        uint32_t left, right, expected;
    };
    const Case cases[] = {
        {"selecta", vx::OP_SELECTA, 0xFF123456, 0xFF654321, 0xFF123456},
        {"selectb", vx::OP_SELECTB, 0xFF123456, 0xFF654321, 0xFF654321},
        {"add keeps the left alpha", vx::OP_ADD, 0xFF402000, 0x80204080, 0xFF606080},
        {"add saturates", vx::OP_ADD, 0xFFC0C0C0, 0xFF808080, 0xFFFFFFFF},
        {"mult", vx::OP_MULT, 0xFF808080, 0x80FF4000, 0x80802000},
        {"invert", vx::OP_INVERT, 0xFF204080, 0, 0xFFDFBF7F},
        {"alphareplicate", vx::OP_ALPHAREPLICATE, 0x80FFFFFF, 0, 0x80808080},
        {"blend lays the right over by its alpha", vx::OP_BLEND, 0xFF0000FF, 0x40FF0000, 0xFF4000BF},
        {"alphacombine", vx::OP_ALPHACOMBINE, 0xFF00FF00, 0x40FFFFFF, 0x4000FF00},
        {"dot3", vx::OP_DOT3, 0xFFFF8080, 0xFFFF8080, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        vx::Shader* shader = NewShader();
        shader->SetRoot(Operation(shader, c.op, Colour(shader, c.left), Colour(shader, c.right)));
        Frame([&] { Draw(shader, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF)); });
        ExpectPixel(kWidth / 2, kHeight / 2, c.expected, c.what);
    }
}

// The ground's graph, a colour texture with a detail texture laid over it:
// a far patch (or a map without detail textures) shows its detail node no
// picture, and the colour must come through as it is, not washed white.
TEST_F(GlDrawTest, AnOperationsRightTextureNodeWithoutAPictureLetsTheLeftPass)
{
    for (const int32_t op : {vx::OP_BLEND, vx::OP_ADD, vx::OP_MULT}) {
        vx::Shader* shader = NewShader();
        vx::ShaderNode* colour = TextureNode(shader, 1, 1, {0xFF306090});
        vx::ShaderNode* detail = shader->CreateNode(vx::NODE_TEXTURE);
        shader->SetTexCoordSource(detail, vx::TEXCOORD_UV1);
        shader->SetRoot(Operation(shader, op, colour, detail));
        Frame([&] { Draw(shader, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF)); });
        ExpectPixel(kWidth / 2, kHeight / 2, 0xFF306090, "operation " + std::to_string(op));
    }
}

// The shape of graph the game's materials build: lighting plus
// self-illumination, times the diffuse channel with the opacity channel's
// alpha, plus reflection times specular. With the reflection black, a lit
// half-transparent material must blend its texture by the opacity alone.
TEST_F(GlDrawTest, TheGamesMaterialGraphBlendsTheLitTextureByItsOpacity)
{
    vx::Shader* s = NewShader();
    vx::ShaderNode* light = s->CreateNode(vx::NODE_LIGHT);
    vx::Material material;
    const float colours[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    std::copy(&colours[0][0], &colours[0][0] + 16, &material.colour[0][0]);
    s->SetMaterial(light, &material);
    vx::ShaderNode* lightSelect = Operation(s, vx::OP_SELECTA, light, Colour(s, 0x00000000));
    vx::ShaderNode* lightSum = Operation(s, vx::OP_ADD, lightSelect, Colour(s, 0xFF000000));
    vx::ShaderNode* diffuseAlpha =
        Operation(s, vx::OP_ALPHACOMBINE, TextureNode(s, 1, 1, {0xFF40C080}), Colour(s, 0x80FFFFFF));
    vx::ShaderNode* reflection = Operation(s, vx::OP_MULT, Colour(s, 0xFF000000), Colour(s, 0xFFE5E5E5));
    s->SetRoot(Operation(s, vx::OP_ADD, Operation(s, vx::OP_MULT, lightSum, diffuseAlpha), reflection));
    s->SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);

    std::vector<vx::ImmediateVertex> quad = Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF);
    for (vx::ImmediateVertex& v : quad) v.nz = -1.0f;
    vx::LightDesc sun;
    sun.type = vx::LightDesc::Directional;
    Frame([&] {
        vxSetLight(0, &sun);
        vxSetLightMask(1);
        Draw(s, quad);
    });
    // Half the texel over half the clear colour.
    ExpectPixel(kWidth / 2, kHeight / 2, 0xBF287058, "half-transparent lit texel");
}

// Fog by the eye-space depth: a red quad near (0.1) and one far (0.9),
// fading to white.
TEST_F(GlDrawTest, FogFadesTowardItsColourByDepth)
{
    struct Case {
        const char* what;
        bool on;
        int32_t mode;
        float density;
        uint32_t nearColour, farColour;
    };
    const Case cases[] = {
        {"off", false, 0, 0, 0xFFFF0000, 0xFFFF0000},
        {"linear from 0 to 1", true, 0, 0, 0xFFFF1A1A, 0xFFFFE6E6},
        {"exponential", true, 1, 2, 0xFFFF2E2E, 0xFFFFD5D5},
        {"squared exponential", true, 2, 2, 0xFFFF0A0A, 0xFFFFF5F5},
        // The same drawing again after the other modes: each mode draws
        // with its own fog, never with the one drawn before it.
        {"off after fog", false, 0, 0, 0xFFFF0000, 0xFFFF0000},
        {"linear after the exponential ones", true, 0, 0, 0xFFFF1A1A, 0xFFFFE6E6},
    };
    for (const Case& c : cases) {
        vx::FogDesc fog;
        fog.mode = c.mode;
        fog.start = 0.0f;
        fog.end = 1.0f;
        fog.density = c.density;
        fog.colour = 0xFFFFFFFF;
        Frame([&] {
            vxSetFog(&fog);
            EXPECT_EQ(vxEnableFog(c.on), c.on);
            Draw(nullptr, Quad(-1, -1, 0, 1, 0.1f, 0xFFFF0000));
            Draw(nullptr, Quad(0, -1, 1, 1, 0.9f, 0xFFFF0000));
            vxEnableFog(false);
        });
        ExpectPixel(kWidth / 4, kHeight / 2, c.nearColour, std::string(c.what) + ", near");
        ExpectPixel(3 * kWidth / 4, kHeight / 2, c.farColour, std::string(c.what) + ", far");
    }
}

// Every program costs the OpenGL library memory of its own: a graph drawn
// with fog and without is one program, fog on or off a uniform of it, and
// the null shader draws with the program of a lone diffuse colour node.
// Each draw still shows its own fog, whatever the one before it had.
TEST_F(GlDrawTest, FogOnOrOffAndTheNullShaderShareOneProgram)
{
    vx::Shader* diffuse = NewShader();
    vx::ShaderNode* node = diffuse->CreateNode(vx::NODE_COLOUR);
    diffuse->SetColourSource(node, vx::COLOUR_DIFFUSE);
    diffuse->SetRoot(node);
    struct Case {
        const char* what;
        bool fogOn;
        vx::Shader* shader;
        uint32_t colour;
    };
    const Case cases[] = {
        {"fog, null shader", true, nullptr, 0xFFFF1A1A},
        {"no fog after fog, null shader", false, nullptr, 0xFFFF0000},
        {"no fog, diffuse node", false, diffuse, 0xFFFF0000},
        {"fog after no fog, diffuse node", true, diffuse, 0xFFFF1A1A},
        {"no fog after fog, diffuse node", false, diffuse, 0xFFFF0000},
    };
    vx::FogDesc fog;
    fog.mode = 0;
    fog.start = 0.0f;
    fog.end = 1.0f;
    fog.colour = 0xFFFFFFFF;
    const intptr_t before = vxControl(vx::kGlControlProgramCount, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame([&] {
            vxSetFog(&fog);
            vxEnableFog(c.fogOn);
            Draw(c.shader, Quad(-1, -1, 1, 1, 0.1f, 0xFFFF0000));
            vxEnableFog(false);
        });
        ExpectPixel(kWidth / 2, kHeight / 2, c.colour, c.what);
    }
    EXPECT_EQ(vxControl(vx::kGlControlProgramCount, nullptr) - before, 1);
}

// The shadow volumes' passes: a volume over the left half of a ground
// counted into the stencil where its back face lies behind the ground,
// then the shadow colour blended in by the destination alpha there.
TEST_F(GlDrawTest, StencilShadowVolumeDarkensOnlyTheShadowedGround)
{
    // Front face (nearer) and back face of the volume; the front is wound
    // clockwise on screen, the back counter-clockwise.
    std::vector<Vec3> positions;
    AddCorners(positions, -1, -1, 0, 1, 0.3f);
    AddCorners(positions, -1, -1, 0, 1, 0.7f);
    vx::VertexSet* set = NewVertexSet(kPosition | kNormal, 8);
    ASSERT_TRUE(vx::VertexSet::SetAttributeData(set, 0, positions.data(), 0, 8));
    std::vector<uint16_t> indices = QuadIndices(1, true);
    for (uint16_t i : QuadIndices(1, false)) indices.push_back(uint16_t(i + 4));
    vx::Shader* volumeShader = NewShader();
    volumeShader->SetRoot(Colour(volumeShader, 0xFFFFFFFF));
    volumeShader->SetBlendFactors(0, 1);
    vx::PrimSet* volume = NewPrimSet(set, volumeShader, indices);

    vx::Shader* shadow = NewShader();
    shadow->SetRoot(Colour(shadow, 0xA0000000));
    constexpr uint32_t kGround = 0xFFC0C0C0;
    Frame([&] {
        vxSetDepthFunc(vx::kCompareLessEqual);
        vxSetDepthWrite(true);
        Draw(nullptr, Quad(-1, -1, 1, 1, 0.5f, kGround));

        vxSetDepthWrite(false);
        vxEnableStencil(true);
        vxSetStencilWriteMask(0xFFFFFFFF);
        vxSetStencilFunc(vx::kCompareAlways, 1, 0xFFFFFFFF);
        vxSetCullMode(2);
        vxSetStencilOps(0, 6, 0);
        vxDrawPrimSet(volume);
        vxSetCullMode(1);
        vxSetStencilOps(0, 7, 0);
        vxDrawPrimSet(volume);

        vxSetCullMode(0);
        vxSetDepthFunc(vx::kCompareAlways);
        vxSetStencilFunc(vx::kCompareLessEqual, 1, 0xFFFFFFFF);
        vxSetStencilOps(0, 0, 0);
        vxSetColourWriteMask(8);
        shadow->SetBlendFactors(0, 6);
        Draw(shadow, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF));
        vxSetColourWriteMask(0xF);
        shadow->SetBlendFactors(8, 9);
        Draw(shadow, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF));
        vxEnableStencil(false);
    });
    // 0xC0 x (1 - 160/255) = 0x47; the destination alpha is the shadow's.
    ExpectPixel(kWidth / 4, kHeight / 2, 0xA0474747, "shadowed ground");
    ExpectPixel(3 * kWidth / 4, kHeight / 2, kGround, "lit ground");
}

// What a prim set asks beyond its data is refused or cut, never read.
TEST_F(GlDrawTest, PrimSetIndicesBeyondTheirDataAreRefusedOrCut)
{
    std::vector<Vec3> positions;
    AddCorners(positions, -1, -1, 1, 1, 0.5f);
    const std::vector<uint32_t> colours(4, 0xFF00FF00);
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<uint16_t> indices;
        int32_t rangeFirst, rangeCount;
        bool drawn;
    };
    const Case cases[] = {
        {"indices within the vertices", kPosition | kDiffuse, {0, 1, 2, 1, 3, 2}, 0, 6, true},
        {"an index past the vertices", kPosition | kDiffuse, {0, 1, 2, 1, 3, 4}, 0, 6, false},
        {"a far index past the vertices", kPosition | kDiffuse, {0, 1, 65535, 1, 3, 2}, 0, 6, false},
        {"an index range past the indices", kPosition | kDiffuse, {0, 1, 2, 1, 3, 2}, 0, 600, true},
        {"an index range before the indices", kPosition | kDiffuse, {0, 1, 2, 1, 3, 2}, -3, 9, true},
        {"a vertex set without positions", kDiffuse, {0, 1, 2, 1, 3, 2}, 0, 6, false},
    };
    for (const Case& c : cases) {
        vx::VertexSet* set = NewVertexSet(c.format, 4);
        if (c.format & kPosition) {
            ASSERT_TRUE(vx::VertexSet::SetAttributeData(set, 0, positions.data(), 0, 4));
        }
        ASSERT_TRUE(vx::VertexSet::SetAttributeData(set, 3, colours.data(), 0, 4));
        vx::PrimSet* prims = NewPrimSet(set, nullptr, c.indices);
        prims->SetIndexRange(c.rangeFirst, c.rangeCount);
        Frame([&] {
            vxDrawPrimSet(prims);
            vxDrawPrimSet(prims); // a refused set is refused again, quietly
        });
        ExpectPixel(kWidth / 2, kHeight / 2, c.drawn ? 0xFF00FF00 : kClearColour, c.what);
        ExpectPixel(3, 3, c.drawn ? 0xFF00FF00 : kClearColour, c.what);
    }
}

} // namespace gl_draw_test
