// The OpenGL driver's state cache: a frame drawn the way the game draws one
// (every pass setting its states again, views saving and restoring theirs)
// is drawn with and without the cache; the cached frame makes fewer state
// calls and gives the same picture, byte for byte.
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/GL/GlDriverInfo.h"
#include "Cross/Vantix/GL/tests/GlTestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Named, not anonymous: the test program is built in unity batches with
// the other driver tests.
namespace gl_state_cache_test {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
// Comparison codes (the device's): 1 equal, 3 greater.
constexpr int32_t kCompareEqual = 1;
constexpr int32_t kCompareGreater = 3;

struct FrameResult {
    std::vector<uint8_t> pixels;
    vx::GlStateCounts counts;
};

class GlStateCacheTest : public ::testing::Test {
protected:
    void SetUp() override { gl_test::OpenDevice(kWidth, kHeight); }
    void TearDown() override
    {
        for (vx::Texture* t : m_textures) t->Release();
        for (vx::Shader* s : m_shaders) s->Release();
        gl_test::CloseDevice();
    }

    vx::Shader* MakeShader(vx::Texture* texture, int32_t source, int32_t destination, int32_t alphaCompare)
    {
        vx::Shader* shader = vxCreateShader();
        m_shaders.push_back(shader);
        vx::ShaderNode* colour = shader->CreateNode(vx::NODE_COLOUR);
        shader->SetColourSource(colour, vx::COLOUR_DIFFUSE);
        vx::ShaderNode* root = colour;
        if (texture) {
            vx::ShaderNode* node = shader->CreateNode(vx::NODE_TEXTURE);
            shader->SetTexture(node, texture);
            shader->SetFilter(node, vx::FILTER_POINT);
            root = shader->CreateNode(vx::NODE_OPERATION);
            shader->SetOperation(root, vx::OP_MULT);
            shader->SetChild(root, 0, colour);
            shader->SetChild(root, 1, node);
        }
        shader->SetRoot(root);
        shader->SetBlendFactors(source, destination);
        shader->SetAlphaCompare(alphaCompare);
        shader->SetAlphaReference(100);
        return shader;
    }

    vx::Texture* MakeChecker()
    {
        vx::Texture* texture = vxCreateTexture();
        m_textures.push_back(texture);
        EXPECT_TRUE(texture->Create(vx::TF_RGBA, 4, 4, false, 0, false));
        uint32_t texels[16];
        for (int i = 0; i < 16; ++i) texels[i] = ((i + i / 4) % 2) ? 0xFFFFFFFF : 0x60FF8040;
        EXPECT_TRUE(texture->CopyFromMemory(texels, 0, 0, 0, 4, 4));
        return texture;
    }

    // One frame of a battle as the game draws it: the terrain's opaque
    // meshes, translucent effects, a stencil shadow pass and the interface
    // on top, each pass setting its states as it starts and the interface
    // saving and restoring the depth states around every widget.
    void DrawBattleFrame()
    {
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        vxLoadMatrix(vx::MATRIX_PROJECTION, kIdentity);
        for (int tile = 0; tile < 8; ++tile) {
            vxSetCullMode(1);
            vxSetDepthFunc(vx::kCompareLessEqual);
            vxSetDepthWrite(true);
            float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            model[12] = -0.75f + 0.2f * float(tile % 4);
            model[13] = tile < 4 ? 0.4f : -0.4f;
            vxLoadMatrix(vx::MATRIX_MODELVIEW, model);
            gl_test::Draw(m_opaque, gl_test::Quad(-0.2f, -0.3f, 0.2f, 0.3f, 0xFFC0A080, 0.6f));
        }
        vxLoadMatrix(vx::MATRIX_MODELVIEW, kIdentity);
        for (int effect = 0; effect < 6; ++effect) {
            vxSetDepthWrite(false);
            vxSetCullMode(0);
            const float x = -0.9f + 0.3f * float(effect);
            gl_test::Draw(m_translucent, gl_test::Quad(x, -0.2f, x + 0.4f, 0.5f, 0xA040C0FF, 0.4f));
            vxSetDepthWrite(true);
            vxSetCullMode(1);
        }
        vxEnableStencil(true);
        vxSetStencilFunc(vx::kCompareAlways, 1, 0xFF);
        vxSetStencilOps(0, 0, 2);
        vxSetColourWriteMask(0);
        gl_test::Draw(m_opaque, gl_test::Quad(-0.5f, -0.8f, 0.1f, -0.1f, 0xFFFFFFFF, 0.3f));
        vxSetColourWriteMask(15);
        vxSetStencilFunc(kCompareEqual, 1, 0xFF);
        vxSetStencilOps(0, 0, 0);
        gl_test::Draw(m_translucent, gl_test::Quad(-1, -1, 1, 1, 0x80000000, 0.2f));
        vxEnableStencil(false);
        for (int widget = 0; widget < 12; ++widget) {
            const int32_t depthFunc = vxGetDepthFunc();
            const bool depthWrite = vxGetDepthWrite();
            vxSetDepthFunc(vx::kCompareAlways);
            vxSetDepthWrite(false);
            vxSetCullMode(0);
            const float x = -1.0f + 0.16f * float(widget);
            gl_test::Draw(widget % 3 ? m_interface : m_cutout,
                          gl_test::Quad(x, 0.7f, x + 0.15f, 0.95f, 0xFFFFFFFF, 0.0f));
            vxSetDepthFunc(depthFunc);
            vxSetDepthWrite(depthWrite);
        }
    }

    // The battle frame drawn twice (the second shows what a frame costs
    // once the first has set the states) with the cache on or off; the
    // second frame's picture and the state calls over both.
    FrameResult DrawWithCache(bool cached)
    {
        FrameResult result;
        vxControl(vx::kGlControlStateCache, cached ? reinterpret_cast<void*>(1) : nullptr);
        for (int frame = 0; frame < 2; ++frame) {
            gl_test::DrawFrame(
                0xFF203040, kWidth, kHeight, [&] { DrawBattleFrame(); }, result.pixels);
            if (::testing::Test::HasFatalFailure()) return result;
        }
        const auto* counts = reinterpret_cast<const vx::GlStateCounts*>(vxControl(vx::kGlControlStateCounts, nullptr));
        EXPECT_NE(counts, nullptr);
        if (counts) result.counts = *counts;
        return result;
    }

    vx::Shader* m_opaque = nullptr;
    vx::Shader* m_translucent = nullptr;
    vx::Shader* m_interface = nullptr;
    vx::Shader* m_cutout = nullptr;
    std::vector<vx::Texture*> m_textures;
    std::vector<vx::Shader*> m_shaders;
};

TEST_F(GlStateCacheTest, CachedFrameMakesFewerStateCallsAndTheSamePicture)
{
    if (HasFatalFailure() || IsSkipped()) return;
    vx::Texture* checker = MakeChecker();
    m_opaque = MakeShader(checker, vx::Blend_One, vx::Blend_Zero, vx::kCompareAlways);
    m_translucent = MakeShader(nullptr, vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha, vx::kCompareAlways);
    m_interface = MakeShader(checker, vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha, vx::kCompareAlways);
    m_cutout = MakeShader(checker, vx::Blend_One, vx::Blend_Zero, kCompareGreater);

    // First a frame that makes the shaders' programs, which asks for a call
    // of its own per program.
    DrawWithCache(true);
    ASSERT_FALSE(HasFatalFailure());
    const FrameResult uncached = DrawWithCache(false);
    ASSERT_FALSE(HasFatalFailure());
    const FrameResult cached = DrawWithCache(true);
    ASSERT_FALSE(HasFatalFailure());

    // Uncached, every call asked for is made.
    EXPECT_EQ(uncached.counts.skipped, 0u);
    // The same calls are asked for; the cache leaves most of them out.
    EXPECT_EQ(cached.counts.issued + cached.counts.skipped, uncached.counts.issued);
    EXPECT_LT(cached.counts.issued, uncached.counts.issued / 2)
        << "issued " << cached.counts.issued << " of " << uncached.counts.issued;
    // The picture shows every pass (not one colour) and is the same.
    ASSERT_EQ(cached.pixels.size(), uncached.pixels.size());
    EXPECT_TRUE(cached.pixels == uncached.pixels) << "the cached frame differs";
    size_t differentFromFirst = 0;
    for (size_t i = 0; i < cached.pixels.size(); i += 4)
        differentFromFirst += cached.pixels[i] != cached.pixels[0] || cached.pixels[i + 2] != cached.pixels[2];
    EXPECT_GT(differentFromFirst, cached.pixels.size() / 16);
}

} // namespace gl_state_cache_test
