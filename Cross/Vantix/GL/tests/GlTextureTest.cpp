// The OpenGL driver's textures, render targets and projection offset,
// through the device layer's flat functions: pictures drawn off screen and
// read back with the frame grab (or by locking a render target).
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/GL/GlDriverInfo.h"
#include "Cross/Vantix/GL/tests/GlTestDevice.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Named, so that the test programs' unity batches keep it apart from the
// other driver tests' constants.
namespace gltexturetest {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint32_t kClearColour = 0xFF102030; // ARGB
constexpr int kTolerance = 12;

bool Near(const uint8_t* bgra, uint32_t argb)
{
    const int want[4] = {int(argb & 0xFF), int((argb >> 8) & 0xFF), int((argb >> 16) & 0xFF), int(argb >> 24)};
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(bgra[i]) - want[i]) > kTolerance) return false;
    return true;
}

std::string Describe(const uint8_t* bgra)
{
    char text[64];
    std::snprintf(text, sizeof text, "ARGB %02X%02X%02X%02X", bgra[3], bgra[2], bgra[1], bgra[0]);
    return text;
}

class GlTextureTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void TearDown() override
    {
        ReleaseAll();
        gl_test::CloseDevice();
        unsetenv("GRAVETIDE_GL_DECODE_BLOCKS");
    }
    void ReleaseAll()
    {
        for (vx::Texture* t : m_textures) t->Release();
        for (vx::Shader* s : m_shaders) s->Release();
        m_textures.clear();
        m_shaders.clear();
    }
    // Opens the OpenGL device afresh at the frame's size.
    void Open() { gl_test::OpenDevice(kWidth, kHeight); }

    // Clears the frame, runs the drawing inside a scene, presents and grabs.
    template <class Draw>
    void Frame(Draw draw)
    {
        gl_test::DrawFrame(kClearColour, kWidth, kHeight, draw, m_pixels);
    }
    // The pixel in column x, row y (from the top) of the last frame.
    void ExpectPixel(int x, int y, uint32_t argb, const std::string& what) const
    {
        const uint8_t* p = &m_pixels[(size_t(y) * kWidth + x) * 4];
        EXPECT_TRUE(Near(p, argb)) << what << " at (" << x << ", " << y << "): got " << Describe(p);
    }

    static std::vector<vx::ImmediateVertex> Quad(float x0, float y0, float x1, float y1, uint32_t argb = 0xFFFFFFFF,
                                                 float z = 0.5f)
    {
        return gl_test::Quad(x0, y0, x1, y1, argb, z);
    }
    // The quad of s x s pixels at the frame's top left corner.
    static std::vector<vx::ImmediateVertex> CornerQuad(int s)
    {
        return Quad(-1.0f, 1.0f - 2.0f * float(s) / kHeight, -1.0f + 2.0f * float(s) / kWidth, 1.0f);
    }
    static void Draw(vx::Shader* shader, const std::vector<vx::ImmediateVertex>& vertices)
    {
        vxDrawPrimitives(shader, vx::PRIM_TRIANGLELIST, vertices.data(), uint16_t(vertices.size()));
    }

    vx::Shader* TextureShader(vx::Texture* texture, int32_t filter = vx::FILTER_POINT)
    {
        vx::Shader* shader = vxCreateShader();
        m_shaders.push_back(shader);
        vx::ShaderNode* node = shader->CreateNode(vx::NODE_TEXTURE);
        shader->SetTexture(node, texture);
        shader->SetFilter(node, filter);
        shader->SetAddressMode(node, vx::ADDRESS_CLAMP);
        shader->SetRoot(node);
        return shader;
    }
    vx::Shader* ColourShader()
    {
        vx::Shader* shader = vxCreateShader();
        m_shaders.push_back(shader);
        vx::ShaderNode* node = shader->CreateNode(vx::NODE_COLOUR);
        shader->SetColourSource(node, vx::COLOUR_DIFFUSE);
        shader->SetRoot(node);
        return shader;
    }
    vx::Texture* MakeTexture(int32_t format, int32_t width, int32_t height, bool mipmaps = false,
                             bool renderable = false)
    {
        vx::Texture* texture = vxCreateTexture();
        if (!texture) return nullptr;
        m_textures.push_back(texture);
        return texture->Create(format, width, height, mipmaps, 0, renderable) ? texture : nullptr;
    }
    // Fills a 32-bit level with one ARGB colour through a write lock.
    static void FillLevel(vx::Texture* texture, int32_t level, uint32_t argb)
    {
        void* data = nullptr;
        int32_t pitch = 0;
        ASSERT_TRUE(texture->Lock(&data, &pitch, 1, level, 0, 0, -1, -1, 0));
        const int32_t w = std::max(1, texture->GetWidth() >> level);
        const int32_t h = std::max(1, texture->GetHeight() >> level);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) std::memcpy(static_cast<uint8_t*>(data) + y * pitch + x * 4, &argb, 4);
        texture->Unlock(level);
    }

    std::vector<uint8_t> m_pixels;
    std::vector<vx::Texture*> m_textures;
    std::vector<vx::Shader*> m_shaders;
};

// One 4x4 block whose texel rows take codes 0, 1, 2 and 3 of its colours
// (and, for the formats with alpha, of its alphas), drawn over the frame:
// each row of the block is a quarter of the frame's height.
struct BlockCase {
    const char* name;
    int32_t format;
    uint8_t block[16];
    uint32_t rows[4]; // ARGB of each texel row
};

// The index bytes of a colour block with every texel of row r on code r.
constexpr uint8_t kRowCodes[4] = {0x00, 0x55, 0xAA, 0xFF};

TEST_F(GlTextureTest, BlockCompressedTexturesShowTheirBlocksColoursUploadedOrDecoded)
{
    const BlockCase cases[] = {
        // Red over blue: four colours, all opaque.
        {"dxt1 four colours",
         vx::TF_DXT1,
         {0x00, 0xF8, 0x1F, 0x00, kRowCodes[0], kRowCodes[1], kRowCodes[2], kRowCodes[3]},
         {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
        // Blue below red: three colours and transparent black.
        {"dxt1 three colours",
         vx::TF_DXT1,
         {0x1F, 0x00, 0x00, 0xF8, kRowCodes[0], kRowCodes[1], kRowCodes[2], kRowCodes[3]},
         {0xFF0000FF, 0xFFFF0000, 0xFF80007F, 0x00000000}},
        // Alphas 15, 8, 4, 0 of 15 by row; black below green still gives
        // four opaque colours (code 3 is two thirds green).
        {"dxt3",
         vx::TF_DXT3,
         {0xFF, 0xFF, 0x88, 0x88, 0x44, 0x44, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x07, 0xFF, 0xFF, 0xFF, 0xFF},
         {0xFF00AA00, 0x8800AA00, 0x4400AA00, 0x0000AA00}},
        // Alphas 255 and 0 with six steps between; rows take codes 0, 1, 2
        // and 7; white.
        {"dxt5 eight alphas",
         vx::TF_DXT5,
         {255, 0, 0x00, 0x90, 0x24, 0x92, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {0xFFFFFFFF, 0x00FFFFFF, 0xDAFFFFFF, 0x24FFFFFF}},
        // Alphas 40 below 200: four steps, then 0 and 255 (codes 0, 1, 6, 7).
        {"dxt5 six alphas",
         vx::TF_DXT5,
         {40, 200, 0x00, 0x90, 0x24, 0xB6, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {0x28FFFFFF, 0xC8FFFFFF, 0x00FFFFFF, 0xFFFFFFFF}},
    };
    for (const bool decoded : {false, true}) {
        SCOPED_TRACE(decoded ? "decoded by the driver" : "as the context takes them");
        if (decoded) {
            ReleaseAll();
            setenv("GRAVETIDE_GL_DECODE_BLOCKS", "1", 1);
            Open();
        }
        for (const BlockCase& c : cases) {
            SCOPED_TRACE(c.name);
            vx::Texture* texture = MakeTexture(c.format, 4, 4);
            ASSERT_NE(texture, nullptr);
            ASSERT_TRUE(texture->CopyFromMemory(c.block, 0, 0, 0, -1, -1));
            vx::Shader* shader = TextureShader(texture);
            Frame([&] { Draw(shader, Quad(-1, -1, 1, 1)); });
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    ExpectPixel(column * 16 + 8, row * 12 + 6, c.rows[row], "texel row " + std::to_string(row));
        }
    }
}

TEST_F(GlTextureTest, LuminanceAndPaletteTexturesShowTheirTexels)
{
    // Luminance: grey, opaque.
    vx::Texture* grey = MakeTexture(vx::TF_LUMINANCE, 2, 2);
    ASSERT_NE(grey, nullptr);
    vx::PixelFormat pf;
    ASSERT_TRUE(grey->GetPixelFormat(&pf));
    EXPECT_EQ(pf.bitsPerPixel, 8);
    const uint8_t values[4] = {0x00, 0x40, 0x80, 0xFF};
    ASSERT_TRUE(grey->CopyFromMemory(values, 0, 0, 0, -1, -1));
    vx::Shader* greyShader = TextureShader(grey);
    Frame([&] { Draw(greyShader, Quad(-1, -1, 1, 1)); });
    ExpectPixel(16, 12, 0xFF000000, "luminance 0");
    ExpectPixel(48, 12, 0xFF404040, "luminance 0x40");
    ExpectPixel(16, 36, 0xFF808080, "luminance 0x80");
    ExpectPixel(48, 36, 0xFFFFFFFF, "luminance 0xFF");

    // Palette: indices through the texture's palette, which can change.
    vx::Texture* indexed = MakeTexture(vx::TF_PALETTE, 2, 1);
    ASSERT_NE(indexed, nullptr);
    std::vector<uint8_t> palette(256 * 4, 0);
    const uint8_t red[4] = {0x00, 0x00, 0xFF, 0xFF}; // B, G, R, A
    const uint8_t green[4] = {0x00, 0xFF, 0x00, 0x80};
    std::memcpy(&palette[0], red, 4);
    std::memcpy(&palette[4], green, 4);
    ASSERT_TRUE(indexed->SetPalette(256, palette.data()));
    const uint8_t indices[2] = {0, 1};
    ASSERT_TRUE(indexed->CopyFromMemory(indices, 0, 0, 0, -1, -1));
    vx::Shader* indexedShader = TextureShader(indexed);
    Frame([&] { Draw(indexedShader, Quad(-1, -1, 1, 1)); });
    ExpectPixel(16, 24, 0xFFFF0000, "entry 0");
    ExpectPixel(48, 24, 0x8000FF00, "entry 1");

    const uint8_t blue[4] = {0xFF, 0x00, 0x00, 0xFF};
    std::memcpy(&palette[4], blue, 4);
    ASSERT_TRUE(indexed->SetPalette(256, palette.data()));
    std::vector<uint8_t> readBack(256 * 4, 0);
    ASSERT_TRUE(indexed->GetPalette(256, readBack.data()));
    EXPECT_EQ(readBack, palette);
    Frame([&] { Draw(indexedShader, Quad(-1, -1, 1, 1)); });
    ExpectPixel(16, 24, 0xFFFF0000, "entry 0 after the change");
    ExpectPixel(48, 24, 0xFF0000FF, "entry 1 after the change");
}

// OpenGL keeps an "rgb" texture's alpha bytes (so that its memory can be let
// go), but a draw reads its alpha as one whatever they are, also after the
// level was read back and written again.
TEST_F(GlTextureTest, RgbTexturesDrawOpaqueWhateverTheirAlphaBytes)
{
    vx::Texture* rgb = MakeTexture(vx::TF_RGB, 2, 1);
    ASSERT_NE(rgb, nullptr);
    const uint8_t texels[8] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x40}; // B, G, R, A
    ASSERT_TRUE(rgb->CopyFromMemory(texels, 0, 0, 0, -1, -1));
    vx::Shader* shader = TextureShader(rgb);
    Frame([&] { Draw(shader, Quad(-1, -1, 1, 1)); });
    ExpectPixel(16, 24, 0xFFFF0000, "red over an alpha byte of 0");
    ExpectPixel(48, 24, 0xFF0000FF, "blue over an alpha byte of 0x40");

    void* data = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(rgb->Lock(&data, &pitch, 1, 0, 0, 0, -1, -1, 0));
    EXPECT_EQ(std::memcmp(data, texels, sizeof texels), 0);
    static_cast<uint8_t*>(data)[1] = 0xFF; // the first texel yellow, its alpha byte still 0
    rgb->Unlock(0);
    Frame([&] { Draw(shader, Quad(-1, -1, 1, 1)); });
    ExpectPixel(16, 24, 0xFFFFFF00, "yellow over an alpha byte of 0");
    ExpectPixel(48, 24, 0xFF0000FF, "blue left as it was");
}

TEST_F(GlTextureTest, CreateRefusesWhatOpenGLCannotTake)
{
    // Beyond OpenGL's largest texture, for every format.
    for (int32_t format = vx::TF_RGB; format <= vx::TF_DXT5; ++format) {
        vx::Texture* texture = vxCreateTexture();
        ASSERT_NE(texture, nullptr);
        m_textures.push_back(texture);
        EXPECT_FALSE(texture->Create(format, 1 << 20, 4, false, 0, false)) << "format " << format;
        EXPECT_TRUE(texture->Create(format, 4, 4, false, 0, false)) << "format " << format;
        EXPECT_EQ(texture->GetFormat(), format);
        // Only 32-bit colour is drawn into.
        EXPECT_EQ(texture->Create(format, 4, 4, false, 0, true), format <= vx::TF_RGBAMASK) << "format " << format;
    }
}

// Every format as the driver takes it: the pixel format it reports (none
// for palette indices) and the pitch of a level of 8 x 8, written out by
// hand so that the driver and the device layer's table cannot drift apart.
TEST_F(GlTextureTest, EveryFormatsBitsPerPixelAndPitch)
{
    struct Case {
        const char* name;
        int32_t format;
        bool pixelFormat;
        int32_t bitsPerPixel;
        int32_t pitch8x8;
    };
    const Case cases[] = {
        {"rgb", vx::TF_RGB, true, 32, 32},           {"rgba", vx::TF_RGBA, true, 32, 32},
        {"rgbamask", vx::TF_RGBAMASK, true, 32, 32}, {"luminance", vx::TF_LUMINANCE, true, 8, 8},
        {"palette", vx::TF_PALETTE, false, 0, 8},    {"dxt1", vx::TF_DXT1, true, 4, 4},
        {"dxt3", vx::TF_DXT3, true, 8, 8},           {"dxt5", vx::TF_DXT5, true, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vx::Texture* texture = MakeTexture(c.format, 8, 8);
        ASSERT_NE(texture, nullptr);
        vx::PixelFormat pf;
        ASSERT_EQ(texture->GetPixelFormat(&pf), c.pixelFormat);
        if (c.pixelFormat) {
            EXPECT_EQ(pf.bitsPerPixel, c.bitsPerPixel);
        }
        void* data = nullptr;
        int32_t pitch = 0;
        ASSERT_TRUE(texture->Lock(&data, &pitch, 0, 0, 0, 0, -1, -1, 0));
        EXPECT_EQ(pitch, c.pitch8x8);
        texture->Unlock(0);
    }
    EXPECT_EQ(MakeTexture(vx::TF_NONE, 8, 8), nullptr);
}

// The bytes written into every level come back from later locks, also
// once the driver has let go of its own copy after the upload: a second
// write of one texel (one block) keeps the rest of the level, a copy of the
// texture takes every level, and both read back what was written. Both
// static and dynamic textures, of each format.
TEST_F(GlTextureTest, LockedLevelsKeepWhatWasWrittenAfterTheUpload)
{
    struct Case {
        const char* name;
        int32_t format;
        int32_t bytesPerUnit; // of a texel, or of a 4x4 block
        bool blocks;
    };
    const Case cases[] = {
        {"rgb", vx::TF_RGB, 4, false},           {"rgba", vx::TF_RGBA, 4, false},
        {"rgbamask", vx::TF_RGBAMASK, 4, false}, {"luminance", vx::TF_LUMINANCE, 1, false},
        {"palette", vx::TF_PALETTE, 1, false},   {"dxt1", vx::TF_DXT1, 8, true},
        {"dxt3", vx::TF_DXT3, 16, true},         {"dxt5", vx::TF_DXT5, 16, true},
    };
    constexpr int32_t kSide = 8;
    for (const Case& c : cases) {
        for (int32_t dynamic = 0; dynamic <= 1; ++dynamic) {
            SCOPED_TRACE(std::string(c.name) + (dynamic ? " dynamic" : " static"));
            vx::Texture* texture = vxCreateTexture();
            ASSERT_NE(texture, nullptr);
            m_textures.push_back(texture);
            ASSERT_TRUE(texture->Create(c.format, kSide, kSide, true, dynamic, false));
            const int32_t levels = texture->GetLevelCount();
            ASSERT_GT(levels, 2);
            std::vector<std::vector<uint8_t>> want(static_cast<size_t>(levels));
            std::vector<int32_t> pitches(static_cast<size_t>(levels));
            for (int32_t level = 0; level < levels; ++level) {
                const int32_t side = std::max(1, kSide >> level);
                const int32_t rows = c.blocks ? std::max(1, side / 4) * 4 : side;
                void* data = nullptr;
                int32_t pitch = 0;
                ASSERT_TRUE(texture->Lock(&data, &pitch, 1, level, 0, 0, -1, -1, 0));
                std::vector<uint8_t>& bytes = want[static_cast<size_t>(level)];
                bytes.resize(size_t(pitch) * size_t(rows));
                for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + size_t(level) * 13 + 1);
                std::memcpy(data, bytes.data(), bytes.size());
                texture->Unlock(level);
                pitches[static_cast<size_t>(level)] = pitch;
            }
            // One texel (block) of level 0 written again, at (4, 4).
            {
                void* data = nullptr;
                int32_t pitch = 0;
                ASSERT_TRUE(texture->Lock(&data, &pitch, 1, 0, 4, 4, 1, 1, 0));
                const size_t at = size_t(pitch) * 4 + size_t(c.blocks ? 1 : 4) * size_t(c.bytesPerUnit);
                for (int32_t b = 0; b < c.bytesPerUnit; ++b) {
                    static_cast<uint8_t*>(data)[b] = uint8_t(0xA5 ^ b);
                    want[0][at + size_t(b)] = uint8_t(0xA5 ^ b);
                }
                texture->Unlock(0);
            }
            vx::Texture* copy = vxCreateTexture();
            ASSERT_NE(copy, nullptr);
            m_textures.push_back(copy);
            ASSERT_TRUE(copy->CreateCopy(texture, dynamic));
            for (vx::Texture* t : {copy, texture}) {
                SCOPED_TRACE(t == copy ? "the copy" : "the texture");
                ASSERT_EQ(t->GetLevelCount(), levels);
                for (int32_t level = 0; level < levels; ++level) {
                    SCOPED_TRACE("level " + std::to_string(level));
                    void* data = nullptr;
                    int32_t pitch = 0;
                    ASSERT_TRUE(t->Lock(&data, &pitch, 0, level, 0, 0, -1, -1, 0));
                    ASSERT_EQ(pitch, pitches[static_cast<size_t>(level)]);
                    const std::vector<uint8_t>& bytes = want[static_cast<size_t>(level)];
                    EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
                    t->Unlock(level);
                }
            }
        }
    }
}

TEST_F(GlTextureTest, MipLevelIsChosenByTheDrawnSizeAndTheLodBias)
{
    vx::Texture* texture = MakeTexture(vx::TF_RGBA, 16, 16, true);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetLevelCount(), 5);
    const uint32_t levelColours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF};
    for (int32_t level = 0; level < 5; ++level) FillLevel(texture, level, levelColours[level]);
    vx::Shader* shader = TextureShader(texture, vx::FILTER_POINTMIPMAPPOINT);

    struct Case {
        int pixels; // the quad's side on the frame
        float bias;
        int level;
    } const cases[] = {{16, 0.0f, 0}, {8, 0.0f, 1}, {4, 0.0f, 2}, {4, 1.0f, 3}, {8, -1.0f, 0}};
    for (const Case& c : cases) {
        texture->SetLodBias(c.bias);
        Frame([&] { Draw(shader, CornerQuad(c.pixels)); });
        ExpectPixel(c.pixels / 2, c.pixels / 2, levelColours[c.level],
                    std::to_string(c.pixels) + " pixels, bias " + std::to_string(c.bias));
    }

    // A level written again shows its new texels; the others stay.
    texture->SetLodBias(0.0f);
    FillLevel(texture, 2, 0xFF00FFFF);
    Frame([&] {
        Draw(shader, CornerQuad(4));
        Draw(shader, Quad(0.0f, -1.0f, 0.5f, -1.0f + 2.0f * 16 / kHeight));
    });
    ExpectPixel(2, 2, 0xFF00FFFF, "level 2 rewritten");
    ExpectPixel(40, 40, levelColours[0], "level 0 unchanged");
}

TEST_F(GlTextureTest, RenderTargetIsDrawnIntoThenDrawnWithAndLockedForReading)
{
    vx::Texture* target = MakeTexture(vx::TF_RGBA, 16, 16, false, true);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->IsRenderable());
    vx::Shader* colour = ColourShader();
    vx::Shader* textured = TextureShader(target);
    Frame([&] {
        // As the shadow maps do: the target with a depth buffer of its own.
        ASSERT_TRUE(vxSetRenderTarget(target));
        ASSERT_TRUE(vxSetDepthBuffer(2));
        const float whole[4] = {0, 1, 0, 1};
        const float leftHalf[4] = {0, 0.5f, 0, 1};
        vxSetViewport(whole);
        vxSetClipRect(whole);
        vxClear(vx::CLEAR_COLOUR | vx::CLEAR_DEPTH, 0xFF00FF00, 1.0f, 0);
        // The viewport is a fraction of the target, not of the frame.
        vxSetViewport(leftHalf);
        vxClear(vx::CLEAR_COLOUR, 0xFFFF0000, 1.0f, 0);
        vxSetViewport(whole);
        // A near quad over the bottom half, then a far one over the bottom
        // right quarter: the target's own depth buffer keeps the near one.
        Draw(colour, Quad(-1, -1, 1, 0, 0xFF0000FF, 0.2f));
        Draw(colour, Quad(0, -1, 1, 0, 0xFFFFFFFF, 0.8f));
        ASSERT_TRUE(vxSetRenderTarget(nullptr));
        ASSERT_TRUE(vxSetDepthBuffer(1));
        // The target on the frame's left half; the right half stays clear.
        vxSetViewport(whole);
        Draw(textured, Quad(-1, -1, 0, 1));
    });
    const struct {
        int x, y; // texel of the target
        uint32_t argb;
    } texels[] = {{2, 2, 0xFFFF0000}, {12, 2, 0xFF00FF00}, {2, 12, 0xFF0000FF}, {12, 12, 0xFF0000FF}};
    for (const auto& t : texels) ExpectPixel(t.x * 2 + 1, t.y * 3 + 1, t.argb, "the target drawn on the frame");
    ExpectPixel(48, 24, kClearColour, "the frame beside it");

    // Writing one texel keeps what was drawn around it.
    const uint32_t yellow = 0xFFFFFF00;
    ASSERT_TRUE(target->CopyFromMemory(&yellow, 0, 6, 6, 1, 1));
    Frame([&] { Draw(textured, Quad(-1, -1, 0, 1)); });
    ExpectPixel(6 * 2 + 1, 6 * 3 + 1, yellow, "the texel written");
    for (const auto& t : texels) ExpectPixel(t.x * 2 + 1, t.y * 3 + 1, t.argb, "drawn before the write");

    void* data = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(target->Lock(&data, &pitch, 0, 0, 0, 0, -1, -1, 0));
    ASSERT_EQ(pitch, 16 * 4);
    for (const auto& t : texels) {
        const uint8_t* p = static_cast<const uint8_t*>(data) + t.y * pitch + t.x * 4;
        EXPECT_TRUE(Near(p, t.argb)) << "locked texel (" << t.x << ", " << t.y << "): got " << Describe(p);
    }
    target->Unlock(0);
}

TEST_F(GlTextureTest, ProjectionOffsetShiftsTheFramesUntilTheJitterEnds)
{
    // A white quad over the top left quarter: columns 0 to 31, rows 0 to 23.
    auto drawQuarter = [this] { Draw(ColourShader(), Quad(-1, 0, 0, 1)); };
    // A quarter of the frame to the right and up: columns 16 to 47, rows
    // up to 11.
    float offset[3] = {0.25f, 0.25f, 1.0f};
    EXPECT_NE(vxControl(6, offset), 0);
    EXPECT_NE(vxControl(7, nullptr), 0);
    for (int frame = 0; frame < 2; ++frame) {
        Frame(drawQuarter);
        ExpectPixel(40, 5, 0xFFFFFFFF, "shifted right and up");
        ExpectPixel(8, 5, kClearColour, "left of the shifted quad");
        ExpectPixel(40, 18, kClearColour, "below the shifted quad");
    }
    // A texture drawn into meanwhile is not offset.
    vx::Texture* target = MakeTexture(vx::TF_RGBA, 16, 16, false, true);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(vxBeginScene());
    ASSERT_TRUE(vxSetRenderTarget(target));
    const float whole[4] = {0, 1, 0, 1};
    vxSetViewport(whole);
    vxSetClipRect(whole);
    vxClear(vx::CLEAR_COLOUR | vx::CLEAR_DEPTH, 0xFF000000, 1.0f, 0);
    drawQuarter();
    ASSERT_TRUE(vxSetRenderTarget(nullptr));
    ASSERT_TRUE(vxEndScene());
    std::vector<uint32_t> texels(16 * 16);
    ASSERT_TRUE(target->CopyToMemory(texels.data(), 16, 16, 0));
    EXPECT_EQ(texels[1 * 16 + 1], 0xFFFFFFFFu) << "top left of the target";
    EXPECT_EQ(texels[1 * 16 + 12], 0xFF000000u) << "right of the quarter";

    // The end of the jitter puts the picture back.
    EXPECT_NE(vxControl(7, reinterpret_cast<void*>(intptr_t{1})), 0);
    Frame(drawQuarter);
    ExpectPixel(8, 18, 0xFFFFFFFF, "back in place");
    ExpectPixel(40, 5, kClearColour, "no longer shifted");
}

// Without its EGL library the driver still loads and answers that its
// device cannot run, with a trace line naming the library; once the
// library is there again, it lists its device.
TEST(GlDriverLoading, MissingEglLibraryAnswersStatusOneAndNoDevices)
{
    const std::string path = std::string(VX_DRIVER_DIR) + vx::kGlDriverFile;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto inspect = reinterpret_cast<vx::InspectFunction>(dlsym(library, vx::kInspectExport));
    ASSERT_NE(inspect, nullptr);

    constexpr const char* kMissing = "libgravetide-no-such-egl.so.1";
    setenv("GRAVETIDE_GL_EGL_LIBRARY", kMissing, 1);
    int32_t version = 0;
    int32_t revision = 0;
    int32_t status = 0;
    testing::internal::CaptureStderr();
    vx::DriverArray devices = inspect(&version, &revision, &status);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(devices.begin, devices.end);
    EXPECT_EQ(version, vx::kDriverVersion);
    EXPECT_NE(trace.find(kMissing), std::string::npos) << trace;
    int32_t discovered = 0;
    for (const vx::DriverDesc& d : vxEnumerateDrivers(&discovered, VX_DRIVER_DIR))
        EXPECT_NE(d.name, vx::kGlDeviceName) << "listed without its library";
    vxResetState();

    unsetenv("GRAVETIDE_GL_EGL_LIBRARY");
    status = 0;
    devices = inspect(&version, &revision, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(devices.end - devices.begin, 1);
    dlclose(library);
}

} // namespace gltexturetest
