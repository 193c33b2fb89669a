// The OpenGL driver through the device layer's own discovery and flat
// functions: pictures drawn off screen and read back with the frame grab.
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/GL/GlDriverInfo.h"
#include "Cross/Vantix/GL/tests/GlTestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint32_t kClearColour = 0xFF102030; // ARGB
constexpr int kTolerance = 12;

// Blue, green, red, alpha of an ARGB word, as the grab stores it.
struct Bgra {
    int b, g, r, a;
};

Bgra FromArgb(uint32_t argb)
{
    return {int(argb & 0xFF), int((argb >> 8) & 0xFF), int((argb >> 16) & 0xFF), int(argb >> 24)};
}

class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gl_test::OpenDevice(kWidth, kHeight);
        for (const vx::DriverDesc& d : vxGetDriverList())
            if (d.name == vx::kGlDeviceName) m_desc = d;
    }
    void TearDown() override
    {
        for (vx::Texture* t : m_textures) t->Release();
        for (vx::Shader* s : m_shaders) s->Release();
        gl_test::CloseDevice();
    }

    // Clears the whole frame, runs the drawing inside a scene, presents and
    // grabs.
    template <class Draw>
    void Frame(Draw draw)
    {
        gl_test::DrawFrame(kClearColour, kWidth, kHeight, draw, m_pixels);
    }
    void Grab() { gl_test::GrabFrame(kWidth, kHeight, m_pixels); }
    // Checks the pixel in column x, row y (from the top) against an ARGB
    // colour.
    void ExpectPixel(int x, int y, uint32_t argb, const char* what) const
    {
        const uint8_t* p = &m_pixels[(size_t(y) * kWidth + x) * 4];
        const Bgra want = FromArgb(argb);
        const Bgra got{p[0], p[1], p[2], p[3]};
        EXPECT_TRUE(std::abs(got.b - want.b) <= kTolerance && std::abs(got.g - want.g) <= kTolerance &&
                    std::abs(got.r - want.r) <= kTolerance && std::abs(got.a - want.a) <= kTolerance)
            << what << " at (" << x << ", " << y << "): got b g r a " << got.b << " " << got.g << " " << got.r << " "
            << got.a << ", want " << want.b << " " << want.g << " " << want.r << " " << want.a;
    }

    static std::vector<vx::ImmediateVertex> Quad(float x0, float y0, float x1, float y1, uint32_t argb)
    {
        return gl_test::Quad(x0, y0, x1, y1, argb);
    }
    static void Draw(vx::Shader* shader, const std::vector<vx::ImmediateVertex>& vertices)
    {
        gl_test::Draw(shader, vertices);
    }

    vx::Shader* TextureShader(vx::Texture* texture)
    {
        vx::Shader* shader = vxCreateShader();
        m_shaders.push_back(shader);
        vx::ShaderNode* node = shader->CreateNode(vx::NODE_TEXTURE);
        shader->SetTexture(node, texture);
        shader->SetFilter(node, vx::FILTER_POINT);
        shader->SetRoot(node);
        return shader;
    }

    vx::DriverDesc m_desc;
    std::vector<uint8_t> m_pixels;
    std::vector<vx::Texture*> m_textures;
    std::vector<vx::Shader*> m_shaders;
};

TEST_F(GlDeviceTest, DiscoveryFindsTheLibraryByItsPatternAndOpensItsDevice)
{
    EXPECT_EQ(std::filesystem::path(m_desc.libraryPath).filename().string(), vx::kGlDriverFile);
    EXPECT_FALSE(m_desc.modes.empty());
    ASSERT_NE(vxGetDevice(), nullptr);
    EXPECT_EQ(vxGetDriverInfo()->name, vx::kGlDeviceName);
    EXPECT_EQ(vxGetMode()->width, kWidth);
}

TEST_F(GlDeviceTest, GrabHoldsTheLastPresentedFrameOnly)
{
    // Nothing presented yet: no picture, as on the null device.
    EXPECT_EQ(vxControl(vx::CONTROL_GRAB_FRAME, nullptr), 0);
    Frame([] {});
    ExpectPixel(0, 0, kClearColour, "cleared top left");
    ExpectPixel(kWidth - 1, kHeight - 1, kClearColour, "cleared bottom right");

    // Drawing after the present is not in the grab until the next present.
    ASSERT_TRUE(vxBeginScene());
    vxClear(vx::CLEAR_COLOUR, 0xFFFFFFFF, 1.0f, 0);
    ASSERT_TRUE(vxEndScene());
    Grab();
    ExpectPixel(kWidth / 2, kHeight / 2, kClearColour, "still the presented frame");
}

TEST_F(GlDeviceTest, FramesAfterAPresentGoOnOverThePresentedPicture)
{
    // A frame that is not cleared whole keeps what the last presented one
    // showed, however many frames come between: every frame here starts
    // from the one before it.
    static constexpr float kWhole[4] = {0, 1, 0, 1};
    static constexpr float kLeftHalf[4] = {0, 0.5f, 0, 1};
    constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
    struct Step {
        const char* what;
        const float* viewport;
        bool clear;      // a colour clear of the viewport
        uint32_t colour; // the clear's, or the quad's over the top half
        uint32_t topLeft, topRight, bottomRight;
    };
    const Step kSteps[] = {
        {"a whole clear", kWhole, true, kRed, kRed, kRed, kRed},
        {"a quad drawn without a clear", kWhole, false, kGreen, kGreen, kGreen, kRed},
        {"a frame with nothing drawn", kWhole, false, 0, kGreen, kGreen, kRed},
        {"a second frame with nothing drawn", kWhole, false, 0, kGreen, kGreen, kRed},
        {"the left half cleared", kLeftHalf, true, kBlue, kBlue, kGreen, kRed},
        {"a quad over the left half's top", kLeftHalf, false, kRed, kRed, kGreen, kRed},
        {"a whole clear again", kWhole, true, kGreen, kGreen, kGreen, kGreen},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(vxBeginScene());
        vxSetViewport(step.viewport);
        vxSetClipRect(step.viewport);
        if (step.clear) {
            vxClear(vx::CLEAR_COLOUR | vx::CLEAR_DEPTH, step.colour, 1.0f, 0);
        } else if (step.colour != 0) {
            Draw(nullptr, Quad(-1, 0, 1, 1, step.colour));
        }
        ASSERT_TRUE(vxEndScene());
        vxPresent();
        Grab();
        ExpectPixel(2, 2, step.topLeft, "top left");
        ExpectPixel(kWidth - 3, 2, step.topRight, "top right");
        ExpectPixel(kWidth - 3, kHeight - 3, step.bottomRight, "bottom right");
    }
}

TEST_F(GlDeviceTest, GrabRowsRunFromThePicturesBottomAsImageFilesStoreThem)
{
    // Red over the top half of the picture (clip y above 0), the clear
    // colour below: the grab's first row is the bottom one, so that a TGA
    // saved as grabbed (bottom row first) shows the picture upright.
    Frame([&] { Draw(nullptr, Quad(-1, 0, 1, 1, 0xFFFF0000)); });
    ExpectPixel(kWidth / 2, kHeight / 4, 0xFFFF0000, "top half, named from the top");
    const auto* grab = reinterpret_cast<const vx::FrameGrab*>(vxControl(vx::CONTROL_GRAB_FRAME, nullptr));
    ASSERT_NE(grab, nullptr);
    const size_t row = size_t(kWidth) * 4;
    const uint8_t* first = grab->pixels + row / 2;
    const uint8_t* last = grab->pixels + (kHeight - 1) * row + row / 2;
    const Bgra clear = FromArgb(kClearColour);
    EXPECT_EQ(int(first[0]), clear.b) << "the first row is the bottom";
    EXPECT_EQ(int(first[2]), clear.r) << "the first row is the bottom";
    EXPECT_EQ(int(last[0]), 0) << "the last row is the top";
    EXPECT_EQ(int(last[2]), 0xFF) << "the last row is the top";
    vxControl(vx::CONTROL_RELEASE_GRAB, nullptr);
}

TEST_F(GlDeviceTest, VertexColouredTriangleKeepsItsCornersAndOrientation)
{
    Frame([] { gl_test::DrawCornerTriangle(); });
    // The top of clip space is the first row of the grab.
    ExpectPixel(0, 0, 0xFFFF0000, "red corner, top left");
    ExpectPixel(kWidth - 3, 0, 0xFF0AF500, "green corner, top right");
    ExpectPixel(0, kHeight - 3, 0xFF0A00F0, "blue corner, bottom left");
    ExpectPixel(kWidth - 2, kHeight - 2, kClearColour, "outside the triangle");
}

TEST_F(GlDeviceTest, TexturedQuadShowsEachTexelWhereItsCoordinatesPutIt)
{
    vx::Texture* texture = vxCreateTexture();
    ASSERT_NE(texture, nullptr);
    m_textures.push_back(texture);
    ASSERT_TRUE(texture->Create(vx::TF_RGBA, 2, 2, false, 0, false));
    // Row 0 is the top (v = 0): red, green; row 1: blue, white.
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    ASSERT_TRUE(texture->CopyFromMemory(texels, 0, 0, 0, 2, 2));
    vx::Shader* shader = TextureShader(texture);
    Frame([&] { Draw(shader, Quad(-1, -1, 1, 1, 0xFFFFFFFF)); });
    ExpectPixel(kWidth / 4, kHeight / 4, texels[0], "top left texel");
    ExpectPixel(3 * kWidth / 4, kHeight / 4, texels[1], "top right texel");
    ExpectPixel(kWidth / 4, 3 * kHeight / 4, texels[2], "bottom left texel");
    ExpectPixel(3 * kWidth / 4, 3 * kHeight / 4, texels[3], "bottom right texel");
}

TEST_F(GlDeviceTest, ViewportClipRectangleAndMatricesPlaceTheDrawing)
{
    struct Case {
        const char* name;
        float viewport[4];
        float clip[4];
        float translateX;
        bool drawn[4]; // quadrants: top left, top right, bottom left, bottom right
    };
    const Case cases[] = {
        {"whole frame", {0, 1, 0, 1}, {0, 1, 0, 1}, 0.0f, {true, true, true, true}},
        {"viewport left half", {0, 0.5f, 0, 1}, {0, 1, 0, 1}, 0.0f, {true, false, true, false}},
        {"clip top half", {0, 1, 0, 1}, {0, 1, 0, 0.5f}, 0.0f, {true, true, false, false}},
        {"both", {0, 0.5f, 0, 1}, {0, 1, 0.5f, 1}, 0.0f, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame([&] {
            vxSetViewport(c.viewport);
            vxSetClipRect(c.clip);
            Draw(nullptr, Quad(-1, -1, 1, 1, 0xFFFFFFFF));
        });
        const int xs[4] = {kWidth / 4, 3 * kWidth / 4, kWidth / 4, 3 * kWidth / 4};
        const int ys[4] = {kHeight / 4, kHeight / 4, 3 * kHeight / 4, 3 * kHeight / 4};
        for (int q = 0; q < 4; ++q) ExpectPixel(xs[q], ys[q], c.drawn[q] ? 0xFFFFFFFF : kClearColour, "quadrant");
    }

    // A clear fills the viewport, not the clip rectangle.
    Frame([] {
        const float rightHalf[4] = {0.5f, 1, 0, 1};
        const float topHalf[4] = {0, 1, 0, 0.5f};
        vxSetViewport(rightHalf);
        vxSetClipRect(topHalf);
        vxClear(vx::CLEAR_COLOUR, 0xFFFFFFFF, 1.0f, 0);
    });
    ExpectPixel(kWidth / 4, kHeight / 4, kClearColour, "left of the viewport");
    ExpectPixel(3 * kWidth / 4, 3 * kHeight / 4, 0xFFFFFFFF, "viewport outside the clip rectangle");

    // The model-view top moves a left-half quad to the right half (row
    // vectors: the translation is in the last row); popping puts it back.
    const float right[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    Frame([&] {
        vxPushMatrix(vx::MATRIX_MODELVIEW);
        vxMultMatrix(vx::MATRIX_MODELVIEW, right);
        Draw(nullptr, Quad(-1, -1, 0, 1, 0xFF00FF00));
        vxPopMatrix(vx::MATRIX_MODELVIEW);
        Draw(nullptr, Quad(-1, 0, 0, 1, 0xFFFF0000));
    });
    ExpectPixel(3 * kWidth / 4, 3 * kHeight / 4, 0xFF00FF00, "moved quad");
    ExpectPixel(kWidth / 4, kHeight / 4, 0xFFFF0000, "quad drawn after the pop");
    ExpectPixel(kWidth / 4, 3 * kHeight / 4, kClearColour, "left half below it");
}

TEST_F(GlDeviceTest, EveryPrimitiveTypeDrawsAndPartialPrimitivesAreLeftOut)
{
    struct Case {
        int32_t type;
        int count;
        bool centreDrawn;
    };
    // A fan and a strip over the whole frame; lists cut short of a whole
    // primitive draw nothing.
    const Case cases[] = {{vx::PRIM_TRIANGLEFAN, 4, true},
                          {vx::PRIM_TRIANGLESTRIP, 4, true},
                          {vx::PRIM_TRIANGLELIST, 2, false},
                          {vx::PRIM_LINELIST, 1, false},
                          {vx::PRIM_LINESTRIP, 1, false},
                          {vx::PRIM_POINTLIST, 0, false},
                          {99, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        vx::ImmediateVertex v[4];
        const float fan[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        const float strip[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            const float(*p)[2] = c.type == vx::PRIM_TRIANGLESTRIP ? strip : fan;
            v[i].x = p[i][0];
            v[i].y = p[i][1];
            v[i].z = 0.5f;
            v[i].diffuse = 0xFFFFFFFF;
        }
        Frame([&] { vxDrawPrimitives(nullptr, c.type, v, uint16_t(c.count)); });
        ExpectPixel(kWidth / 2 + 3, kHeight / 2 + 5, c.centreDrawn ? 0xFFFFFFFF : kClearColour, "centre");
    }

    // Lines and points land on the pixels they name.
    Frame([] {
        vx::ImmediateVertex line[2];
        line[0].x = -1.0f;
        line[1].x = 1.0f;
        line[0].y = line[1].y = 1.0f / kHeight; // through the middle of row kHeight / 2 - 1
        line[0].diffuse = line[1].diffuse = 0xFF00FF00;
        vxDrawPrimitives(nullptr, vx::PRIM_LINELIST, line, 2);
        vx::ImmediateVertex point;
        point.x = -1.0f + 1.0f / kWidth;
        point.y = -1.0f + 1.0f / kHeight; // the bottom-left pixel's centre
        point.diffuse = 0xFFFF0000;
        vxDrawPrimitives(nullptr, vx::PRIM_POINTLIST, &point, 1);
    });
    ExpectPixel(kWidth / 3, kHeight / 2 - 1, 0xFF00FF00, "line");
    ExpectPixel(0, kHeight - 1, 0xFFFF0000, "point");
}

TEST_F(GlDeviceTest, ShaderBlendFactorsBlendBySourceAlpha)
{
    vx::Shader* shader = vxCreateShader();
    m_shaders.push_back(shader);
    vx::ShaderNode* colour = shader->CreateNode(vx::NODE_COLOUR);
    shader->SetColourSource(colour, vx::COLOUR_DIFFUSE);
    shader->SetRoot(colour);
    shader->SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
    Frame([&] { Draw(shader, Quad(-1, -1, 1, 1, 0x80FFFFFF)); });
    // Half of white over the clear colour; alpha blends by the same factors.
    const Bgra clear = FromArgb(kClearColour);
    auto half = [](int c) { return uint32_t((c * 127 + 255 * 128) / 255); };
    const uint32_t alpha = uint32_t((clear.a * 127 + 128 * 128) / 255);
    const uint32_t want = (alpha << 24) | (half(clear.r) << 16) | (half(clear.g) << 8) | half(clear.b);
    ExpectPixel(kWidth / 2, kHeight / 2, want, "blended");
}

} // namespace

namespace {

TEST_F(GlDeviceTest, AlphaTestKeepsOnlyFragmentsThatPassTheShadersComparison)
{
    struct Case {
        int32_t comparison;
        bool leftDrawn, rightDrawn; // left alpha 0x40, right alpha 0xFF
    };
    const Case cases[] = {{5, false, true}, {0, true, false}, {vx::kCompareAlways, true, true}, {6, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comparison);
        vx::Shader* shader = vxCreateShader();
        m_shaders.push_back(shader);
        shader->SetAlphaCompare(c.comparison);
        shader->SetAlphaReference(128);
        EXPECT_EQ(shader->GetAlphaCompare(), c.comparison);
        vx::ShaderNode* colour = shader->CreateNode(vx::NODE_COLOUR);
        shader->SetColourSource(colour, vx::COLOUR_DIFFUSE);
        shader->SetRoot(colour);
        Frame([&] {
            Draw(shader, Quad(-1, -1, 0, 1, 0x40FFFFFF));
            Draw(shader, Quad(0, -1, 1, 1, 0xFFFFFFFF));
        });
        ExpectPixel(kWidth / 4, kHeight / 2, c.leftDrawn ? 0x40FFFFFF : kClearColour, "left");
        ExpectPixel(3 * kWidth / 4, kHeight / 2, c.rightDrawn ? 0xFFFFFFFF : kClearColour, "right");
    }
}

TEST_F(GlDeviceTest, DepthFunctionAndDepthWriteDecideWhatAFartherQuadCovers)
{
    struct Case {
        const char* name;
        int32_t comparison;
        bool nearWritesDepth;
        uint32_t expected;
    };
    const Case cases[] = {{"less or equal", vx::kCompareLessEqual, true, 0xFF00FF00},
                          {"always", vx::kCompareAlways, true, 0xFFFF0000},
                          {"near quad without depth write", vx::kCompareLessEqual, false, 0xFFFF0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame([&] {
            vxSetDepthFunc(c.comparison);
            vxSetDepthWrite(c.nearWritesDepth);
            std::vector<vx::ImmediateVertex> nearQuad = Quad(-1, -1, 1, 1, 0xFF00FF00);
            for (vx::ImmediateVertex& v : nearQuad) v.z = 0.2f;
            Draw(nullptr, nearQuad);
            vxSetDepthWrite(true);
            std::vector<vx::ImmediateVertex> farQuad = Quad(-1, -1, 1, 1, 0xFFFF0000);
            for (vx::ImmediateVertex& v : farQuad) v.z = 0.8f;
            Draw(nullptr, farQuad);
        });
        ExpectPixel(kWidth / 2, kHeight / 2, c.expected, "centre");
    }
}

// The shadow volumes' use: count into the stencil with colour writes off,
// then draw where the count is at least 1.
TEST_F(GlDeviceTest, StencilCountsAndMasksWhereTheSecondPassDraws)
{
    Frame([] {
        vxEnableStencil(true);
        vxSetStencilWriteMask(0xFFFFFFFF);
        vxSetStencilFunc(vx::kCompareAlways, 1, 0xFFFFFFFF);
        vxSetStencilOps(0, 0, 6);
        vxSetColourWriteMask(0);
        Draw(nullptr, Quad(-1, -1, 0, 1, 0xFFFF0000));
        vxSetColourWriteMask(0xF);
        vxSetStencilFunc(vx::kCompareLessEqual, 1, 0xFFFFFFFF);
        vxSetStencilOps(0, 0, 0);
        Draw(nullptr, Quad(-1, -1, 1, 1, 0xFF00FF00));
        vxEnableStencil(false);
    });
    ExpectPixel(kWidth / 4, kHeight / 2, 0xFF00FF00, "counted half");
    ExpectPixel(3 * kWidth / 4, kHeight / 2, kClearColour, "uncounted half");
}

TEST_F(GlDeviceTest, CullModesCullOneScreenWindingEach)
{
    // Top left, top right, bottom left: clockwise on the screen.
    vx::ImmediateVertex clockwise[3];
    const float corners[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
    for (int i = 0; i < 3; ++i) {
        clockwise[i].x = corners[i][0];
        clockwise[i].y = corners[i][1];
        clockwise[i].z = 0.5f;
        clockwise[i].diffuse = 0xFFFFFFFF;
    }
    vx::ImmediateVertex counterClockwise[3] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        int32_t mode;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (int winding = 0; winding < 2; ++winding) {
            Frame([&] {
                vxSetCullMode(c.mode);
                vxDrawPrimitives(nullptr, vx::PRIM_TRIANGLELIST, winding == 0 ? clockwise : counterClockwise, 3);
                vxSetCullMode(0);
            });
            const bool drawn = winding == 0 ? c.clockwiseDrawn : c.counterClockwiseDrawn;
            ExpectPixel(kWidth / 4, kHeight / 4, drawn ? 0xFFFFFFFF : kClearColour,
                        winding == 0 ? "clockwise" : "counter-clockwise");
        }
    }
}

} // namespace

namespace {

// Sizes OpenGL cannot draw are refused, and the device goes on drawing
// the frame it had.
TEST_F(GlDeviceTest, SizesBeyondWhatOpenGLDrawsAreRefused)
{
    const int32_t sizes[][2] = {{1 << 20, 16}, {16, 1 << 20}, {0, 16}, {-4, -4}};
    for (const auto& size : sizes) {
        vx::DisplayMode mode;
        mode.width = size[0];
        mode.height = size[1];
        mode.modeFlags = vx::MODE_NOVSYNC;
        EXPECT_EQ(vxSetMode(&mode), 0) << size[0] << " x " << size[1];
        vx::Texture* texture = vxCreateTexture();
        ASSERT_NE(texture, nullptr);
        m_textures.push_back(texture);
        EXPECT_FALSE(texture->Create(vx::TF_RGBA, size[0], size[1], false, 0, false)) << size[0] << " x " << size[1];
    }
    Frame([] {}); // the grab still has the 64 x 48 frame
    ExpectPixel(kWidth - 1, kHeight - 1, kClearColour, "cleared");
}

} // namespace
