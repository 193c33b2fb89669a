/*
 * Checks how a shader's settings become a graph of device shader nodes. Setters store a value and
 * mark the affected channels dirty; Apply then rebuilds those channels, settles the blend pair and
 * alpha reference, and returns the device shader to draw with. The tests compare the shader's own
 * getters with the nodes reached from the device shader's root. Channel overrides, the active
 * variant and the apply hook are shared by all shaders, so the fixture resets them after each
 * test. The last tests cover what happens when a shader file cannot be loaded.
 */
#include "Cross/RenderAnim/ShaderImp.h"

#include "Cross/RenderAnim/LegacyShaderChunks.h"
#include "Cross/RenderAnim/ShaderFile.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/NodeBox.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Dictionary.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using rendertest::RecordingShader;

// A warehouse-free texture holder whose device texture has the format.
std::unique_ptr<Inv::Resource> ShaderTestTextureHolder(int32_t format)
{
    // The holder owns the resource without a warehouse, so its reference count starts at 0 and
    // shows just what the code under test holds. The holder has to outlive the shaders and
    // settings that point at it.
    std::unique_ptr<Texture> texture = Texture::Create(format, 4, 4, false, 0, false);
    EXPECT_NE(texture, nullptr);
    return std::make_unique<Inv::Resource>(std::move(texture));
}

vx::Texture* ShaderTestDeviceTexture(const Inv::Resource& holder)
{
    return holder.GetDataAs<Texture>()->GetDeviceTexture();
}

// The graph below the root, by the fixed wiring.
struct ShaderGraph {
    // The result is lightSum times diffuseAlpha, plus channel 2 times channel 1. lightSum adds
    // channel 3 to lightSelect, which chooses between the light node and channel 6. diffuseAlpha
    // joins channel 0 on its left with channel 4 on its right.
    vx::ShaderNode* outputSum;
    vx::ShaderNode* litProduct;
    vx::ShaderNode* lightSum;
    vx::ShaderNode* lightSelect;
    vx::ShaderNode* diffuseAlpha;
    vx::ShaderNode* reflectionProduct;
    explicit ShaderGraph(ShaderImp& shader)
    {
        // A snapshot of the nodes at this moment. Apply may replace nodes, so build a new
        // ShaderGraph after each call. It also needs a device shader, which is null when no device
        // was open.
        outputSum = shader.GetDeviceShader()->GetRoot();
        litProduct = outputSum->left;
        reflectionProduct = outputSum->right;
        lightSum = litProduct->left;
        diffuseAlpha = litProduct->right;
        lightSelect = lightSum->left;
    }
    // Where each channel's result is plugged in; null for channel 5.
    vx::ShaderNode* ChannelResult(int32_t channel) const
    {
        switch (channel) {
        case 0: return diffuseAlpha->left;
        case 1: return reflectionProduct->right;
        case 2: return reflectionProduct->left;
        case 3: return lightSum->right;
        case 4: return diffuseAlpha->right;
        case 6: return lightSelect->right;
        default: return nullptr;
        }
    }
};

class ShaderImpTest : public rendertest::RenderDeviceTest {
protected:
    void TearDown() override
    {
        // Program-wide settings must not leak into the next test.
        ShaderImp::ClearActiveVariant();
        ShaderImp::SetApplyHook(nullptr);
        // Setting the texture to null also gives back the reference the override held. This is
        // done before the base class closes the device.
        for (int32_t c = 0; c < Shader::kChannelCount; ++c) {
            ShaderImp::EnableChannelOverride(c, false);
            ShaderImp::SetChannelOverrideTexture(c, nullptr);
        }
        rendertest::RenderDeviceTest::TearDown();
    }
};

TEST_F(ShaderImpTest, FreshShaderIsOpaqueWhiteAndWired)
{
    ShaderImp shader;
    ASSERT_NE(shader.GetDeviceShader(), nullptr);
    // Starting from -1 shows a getter that leaves its outputs alone.
    int32_t src = -1, dst = -1;
    shader.GetBlend(&src, &dst);
    EXPECT_EQ(src, 1);
    EXPECT_EQ(dst, 0);
    EXPECT_TRUE(shader.IsOpaque());
    EXPECT_FALSE(shader.IsInvisible());
    EXPECT_EQ(shader.GetChannelColour(0), 0xFFFFFFFFu);
    EXPECT_EQ(shader.GetChannelColour(1), 0xFFE5E5E5u);
    EXPECT_EQ(shader.GetChannelColour(6), 0u);
    EXPECT_EQ(shader.GetChannelTexCoordSource(2), vx::TEXCOORD_REFLECTEDNORMAL);
    EXPECT_EQ(shader.GetChannelTexCoordSource(6), vx::TEXCOORD_VERTEX);
    EXPECT_EQ(shader.GetChannelFilter(3), vx::FILTER_LINEARMIPMAPPOINT);
    for (int32_t c = 0; c < Shader::kChannelCount; ++c) EXPECT_EQ(shader.GetChannelTexture(c), nullptr);
    // Nothing is dirty although Apply was not called: the constructor already left the graph
    // built, as the checks below confirm.
    EXPECT_EQ(shader.GetDirtyChannels(), 0u);

    ShaderGraph g(shader);
    EXPECT_EQ(g.outputSum->operation, vx::OP_ADD);
    EXPECT_EQ(g.litProduct->operation, vx::OP_MULT);
    EXPECT_EQ(g.lightSum->operation, vx::OP_ADD);
    EXPECT_EQ(g.reflectionProduct->operation, vx::OP_MULT);
    EXPECT_EQ(g.lightSelect->left->kind, vx::NODE_LIGHT);
    EXPECT_EQ(g.lightSelect->left->material.colour[2][0], 0.0f);
    EXPECT_EQ(g.lightSelect->left->material.colour[0][0], 1.0f);
    // Light replacement colour is transparent: lighting is kept.
    EXPECT_EQ(g.lightSelect->operation, vx::OP_SELECTA);
    // Opaque: the opacity channel is not combined in.
    EXPECT_EQ(g.diffuseAlpha->operation, vx::OP_SELECTA);
    // Channel 5 is left out because it has no place in the graph. With no texture set, the other
    // channels give plain colour nodes.
    for (int32_t c : {0, 1, 2, 3, 4, 6}) {
        SCOPED_TRACE(c);
        ASSERT_NE(g.ChannelResult(c), nullptr);
        EXPECT_EQ(g.ChannelResult(c)->kind, vx::NODE_COLOUR);
    }
    EXPECT_EQ(g.ChannelResult(1)->constantColour, 0xFFE5E5E5u);
    EXPECT_EQ(static_cast<RecordingShader*>(shader.GetDeviceShader())->alphaReference, 1);
}

// The blend and alpha decision of Apply, for blending shaders.
TEST_F(ShaderImpTest, BlendAndAlphaDecisionTable)
{
    // Stands for no texture in the table; it is never passed to Texture::Create.
    constexpr int32_t kNone = -1;
    struct Case {
        const char* name;
        int32_t src, dst;
        // The mode says how a channel joins its colour and texture: 0 colour alone, 1 texture
        // alone, 2 sum, 3 product.
        int32_t mode0;
        uint32_t colour0;
        int32_t texture0; // device format or kNone
        int32_t mode4;
        uint32_t colour4;
        int32_t texture4;
        int32_t wantSrc, wantDst;
        uint8_t wantRef;
        // The operation joining channels 0 and 4: OP_SELECTA takes channel 0 and ignores channel
        // 4, OP_MULT multiplies the two.
        int32_t wantDiffuseAlpha;
        bool wantOpaque;
    };
    // The pair 6 and 7 stays, with reference 1, only if the result can be see-through. Otherwise
    // it is lowered to 1 and 0 with reference 0, or 128 when a texture used alone has one-bit
    // alpha. In the sum, a colour alpha of 0xFF is already full whatever the texture adds, so that
    // row is opaque; with 0x80 the texture still counts and blending stays. Pairs other than 6 and
    // 7 are not changed by these rows.
    const Case cases[] = {
        {"opaque pair untouched", 1, 0, 1, 0xFFFFFFFF, vx::TF_RGBA, 0, 0xFFFFFFFF, kNone, 1, 0, 1, vx::OP_SELECTA,
         true},
        {"additive pair untouched", 1, 1, 0, 0x80FFFFFF, kNone, 0, 0xFFFFFFFF, kNone, 1, 1, 1, vx::OP_SELECTA, false},
        {"blend without textures is lowered", 6, 7, 0, 0xFFFFFFFF, kNone, 0, 0xFFFFFFFF, kNone, 1, 0, 0, vx::OP_SELECTA,
         true},
        {"dxt1 texture only: alpha test", 6, 7, 1, 0xFFFFFFFF, vx::TF_DXT1, 0, 0xFFFFFFFF, kNone, 1, 0, 128,
         vx::OP_SELECTA, true},
        {"rgba texture only: keeps blending", 6, 7, 1, 0xFFFFFFFF, vx::TF_RGBA, 0, 0xFFFFFFFF, kNone, 6, 7, 1,
         vx::OP_SELECTA, false},
        {"rgbamask texture only: alpha test", 6, 7, 1, 0xFFFFFFFF, vx::TF_RGBAMASK, 0, 0xFFFFFFFF, kNone, 1, 0, 128,
         vx::OP_SELECTA, true},
        {"rgb texture only: opaque", 6, 7, 1, 0xFFFFFFFF, vx::TF_RGB, 0, 0xFFFFFFFF, kNone, 1, 0, 0, vx::OP_SELECTA,
         true},
        {"colour mode with translucent colour", 6, 7, 0, 0x80FFFFFF, vx::TF_RGB, 0, 0xFFFFFFFF, kNone, 6, 7, 1,
         vx::OP_SELECTA, false},
        {"add: opaque colour wins", 6, 7, 2, 0xFFFFFFFF, vx::TF_DXT5, 0, 0xFFFFFFFF, kNone, 1, 0, 0, vx::OP_SELECTA,
         true},
        {"add: both see-through", 6, 7, 2, 0x80FFFFFF, vx::TF_DXT3, 0, 0xFFFFFFFF, kNone, 6, 7, 1, vx::OP_SELECTA,
         false},
        {"mult: one-bit texture, no alpha test", 6, 7, 3, 0xFFFFFFFF, vx::TF_DXT1, 0, 0xFFFFFFFF, kNone, 6, 7, 1,
         vx::OP_SELECTA, false},
        {"mult: both opaque", 6, 7, 3, 0xFFFFFFFF, vx::TF_RGB, 0, 0xFFFFFFFF, kNone, 1, 0, 0, vx::OP_SELECTA, true},
        {"opacity colour in mode 0 forces opaque", 6, 7, 1, 0xFFFFFFFF, vx::TF_RGBA, 0, 0x80FFFFFF, kNone, 1, 0, 0,
         vx::OP_SELECTA, true},
        {"opacity texture in mode 1", 6, 7, 0, 0xFFFFFFFF, kNone, 1, 0xFFFFFFFF, vx::TF_RGBA, 6, 7, 1, vx::OP_MULT,
         false},
        {"opacity rgb texture in mode 1", 6, 7, 0, 0xFFFFFFFF, kNone, 1, 0xFFFFFFFF, vx::TF_RGB, 1, 0, 0,
         vx::OP_SELECTA, true},
        {"opacity mode 3 with translucent colour", 6, 7, 0, 0xFFFFFFFF, kNone, 3, 0x80FFFFFF, kNone, 6, 7, 1,
         vx::OP_MULT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the shader so that the textures are destroyed after it.
        std::unique_ptr<Inv::Resource> t0, t4;
        ShaderImp shader;
        shader.SetBlend(c.src, c.dst);
        shader.SetChannelMode(0, c.mode0);
        shader.SetChannelColour(0, c.colour0);
        if (c.texture0 != kNone) {
            t0 = ShaderTestTextureHolder(c.texture0);
            shader.SetChannelTexture(0, t0.get());
        }
        shader.SetChannelMode(4, c.mode4);
        shader.SetChannelColour(4, c.colour4);
        if (c.texture4 != kNone) {
            t4 = ShaderTestTextureHolder(c.texture4);
            shader.SetChannelTexture(4, t4.get());
        }
        vx::Shader* device = shader.Apply();
        ASSERT_EQ(device, shader.GetDeviceShader());
        int32_t src = 0, dst = 0;
        // Apply writes its decision back into the shader: a pair set as 6 and 7 can read as 1 and
        // 0 from here on. The device shader must agree with it.
        shader.GetBlend(&src, &dst);
        EXPECT_EQ(src, c.wantSrc);
        EXPECT_EQ(dst, c.wantDst);
        device->GetBlendFactors(&src, &dst);
        EXPECT_EQ(src, c.wantSrc);
        EXPECT_EQ(dst, c.wantDst);
        EXPECT_EQ(shader.GetAlphaRef(), c.wantRef);
        EXPECT_EQ(static_cast<RecordingShader*>(device)->alphaReference, c.wantRef);
        // The graph is walked again here because the operation is settled during Apply.
        EXPECT_EQ(ShaderGraph(shader).diffuseAlpha->operation, c.wantDiffuseAlpha);
        EXPECT_EQ(shader.IsOpaque(), c.wantOpaque);
        // Gives the references back while the holders are still alive.
        shader.SetChannelTexture(0, nullptr);
        shader.SetChannelTexture(4, nullptr);
    }
}

TEST_F(ShaderImpTest, FixedAlphaReferenceIsKeptAndInvisibleNeedsBlending)
{
    ShaderImp shader;
    shader.SetAlphaRef(77);
    // Reaches the device shader at once, without an Apply.
    EXPECT_EQ(static_cast<RecordingShader*>(shader.GetDeviceShader())->alphaReference, 77);
    shader.SetBlend(6, 7);
    // Zero alpha in colour mode means nothing can show. In mode 2 a texture could add alpha, so
    // the shader no longer counts as invisible; in mode 3 zero times anything is still zero.
    shader.SetChannelColour(0, 0x00FFFFFF);
    EXPECT_TRUE(shader.IsInvisible());
    shader.SetChannelMode(0, 2);
    EXPECT_FALSE(shader.IsInvisible());
    shader.SetChannelMode(0, 3);
    EXPECT_TRUE(shader.IsInvisible());
    // Without a texture the diffuse alpha is not looked at: Apply lowers the
    // pair to opaque, and an opaque shader is never invisible.
    shader.Apply();
    // Lowering the pair would normally set the reference to 0, but one given through SetAlphaRef
    // wins.
    EXPECT_EQ(static_cast<RecordingShader*>(shader.GetDeviceShader())->alphaReference, 77);
    EXPECT_FALSE(shader.IsInvisible());
}

// The steps run in order on one shader and build on each other: "same texture" only repeats a
// value because the step before it set that texture.
TEST_F(ShaderImpTest, SettersMarkOnlyRealChanges)
{
    auto texture = ShaderTestTextureHolder(vx::TF_RGB);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float scaled[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ShaderImp shader;
    struct Step {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so the texture, the
        // identity matrix and the scaled matrix are passed in as arguments.
        void (*change)(ShaderImp&, Inv::Resource*, const float*, const float*);
        // One bit for each channel, bit 0 for channel 0. 0x11 is channels 0 and 4, which mark each
        // other because the alpha decision looks at both; 0x40 is channel 6.
        uint32_t dirty;
    };
    const Step steps[] = {
        {"same colour",
         [](ShaderImp& s, Inv::Resource*, const float*, const float*) { s.SetChannelColour(0, 0xFFFFFFFF); }, 0},
        {"diffuse colour marks opacity",
         [](ShaderImp& s, Inv::Resource*, const float*, const float*) { s.SetChannelColour(0, 0xFF808080); }, 0x11},
        {"opacity colour marks diffuse",
         [](ShaderImp& s, Inv::Resource*, const float*, const float*) { s.SetChannelColour(4, 0xFF808080); }, 0x11},
        {"colour2 marks nothing",
         [](ShaderImp& s, Inv::Resource*, const float*, const float*) { s.SetChannelColour2(3, 0xFF123456); }, 0},
        {"same mode", [](ShaderImp& s, Inv::Resource*, const float*, const float*) { s.SetChannelMode(2, 0); }, 0},
        {"mode", [](ShaderImp& s, Inv::Resource*, const float*, const float*) { s.SetChannelMode(2, 1); }, 0x04},
        {"texture", [](ShaderImp& s, Inv::Resource* t, const float*, const float*) { s.SetChannelTexture(2, t); },
         0x04},
        {"same texture", [](ShaderImp& s, Inv::Resource* t, const float*, const float*) { s.SetChannelTexture(2, t); },
         0},
        {"same matrix",
         [](ShaderImp& s, Inv::Resource*, const float* m, const float*) { s.SetChannelTextureMatrix(3, m); }, 0},
        {"matrix", [](ShaderImp& s, Inv::Resource*, const float*, const float* m) { s.SetChannelTextureMatrix(3, m); },
         0x08},
        {"filter", [](ShaderImp& s, Inv::Resource*, const float*, const float*) { s.SetChannelFilter(6, 1); }, 0x40},
        {"spare channel", [](ShaderImp& s, Inv::Resource*, const float*, const float*) { s.SetChannelMode(5, 2); },
         0x20},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(shader, texture.get(), identity, scaled);
        EXPECT_EQ(shader.GetDirtyChannels(), step.dirty);
        shader.Apply();
        // Apply clears the marks for channel 5 too, though it has no nodes to rebuild.
        EXPECT_EQ(shader.GetDirtyChannels(), 0u);
    }
    EXPECT_EQ(shader.GetChannelColour2(3), 0xFF123456u);
    // The texture was set twice but is held once: setting the same texture again takes no second
    // reference.
    EXPECT_EQ(texture->GetRefCount(), 1u);
    // The spare channel is stored but has no place in the graph.
    EXPECT_EQ(shader.GetChannelMode(5), 2);
    shader.SetChannelTexture(2, nullptr);
    EXPECT_EQ(texture->GetRefCount(), 0u);
}

// Cycling a channel through every mode rebuilds its nodes in place; the
// operation node freed on the way is never freed again (the node store's
// free count comes back to where it started).
TEST_F(ShaderImpTest, ChannelRebuildsThroughModesWithoutDoubleFree)
{
    auto texture = ShaderTestTextureHolder(vx::TF_RGB);
    // Counted after the texture is made and before the shader exists, so the difference at the end
    // comes from the shader alone.
    const size_t freeBefore = vx::NodeBox::FreeCount();
    const size_t blocksBefore = vx::NodeBox::BlockCount();
    {
        ShaderImp shader;
        shader.SetChannelTexture(3, texture.get());
        struct Step {
            int32_t mode;
            int16_t kind; // kind of the channel's result
            int32_t op;   // its operation when an operation node
        };
        // The order moves between results that need an operation node and results that do not, in
        // both directions. Mode 9 is not a known mode and gives the plain colour. The last two
        // steps repeat earlier modes on nodes that have already been rebuilt.
        const Step steps[] = {{2, vx::NODE_OPERATION, vx::OP_ADD},
                              {1, vx::NODE_TEXTURE, 0},
                              {3, vx::NODE_OPERATION, vx::OP_MULT},
                              {0, vx::NODE_COLOUR, 0},
                              {4, vx::NODE_OPERATION, vx::OP_BLEND},
                              {9, vx::NODE_COLOUR, 0},
                              {1, vx::NODE_TEXTURE, 0},
                              {2, vx::NODE_OPERATION, vx::OP_ADD}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.mode);
            shader.SetChannelMode(3, step.mode);
            shader.Apply();
            vx::ShaderNode* result = ShaderGraph(shader).ChannelResult(3);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->kind, step.kind);
            if (step.kind == vx::NODE_OPERATION) {
                EXPECT_EQ(result->operation, step.op);
                // An operation node has the texture on its left and the colour on its right, which
                // matters for OP_BLEND.
                EXPECT_EQ(result->left->texture, ShaderTestDeviceTexture(*texture));
                EXPECT_EQ(result->right->kind, vx::NODE_COLOUR);
            }
            if (step.kind == vx::NODE_TEXTURE) {
                EXPECT_EQ(result->texture, ShaderTestDeviceTexture(*texture));
            }
        }
        shader.SetChannelMode(3, 1);
        shader.Apply();
        shader.SetChannelTexture(3, nullptr);
    }
    // The free counts can only be compared if no new block was added in between. The shader's
    // scope has ended here, so its nodes must all be back.
    ASSERT_EQ(vx::NodeBox::BlockCount(), blocksBefore);
    EXPECT_EQ(vx::NodeBox::FreeCount(), freeBefore);
}

TEST_F(ShaderImpTest, OverrideRebuildsEveryShaderAtItsNextApply)
{
    ShaderImp a, b;
    // This shader is built with its own colour first, so the override has to replace nodes that
    // are already there.
    b.SetChannelColour(1, 0xFF0000FF);
    b.Apply();
    ShaderImp::SetChannelOverrideMode(1, 0);
    ShaderImp::SetChannelOverrideColour(1, 0xFF000000);
    // Neither shader is touched by a setter after this, yet both must rebuild at their next Apply.
    ShaderImp::EnableChannelOverride(1, true);
    EXPECT_TRUE(ShaderImp::IsChannelOverridden(1));
    for (ShaderImp* s : {&a, &b}) {
        s->Apply();
        EXPECT_EQ(ShaderGraph(*s).ChannelResult(1)->constantColour, 0xFF000000u);
    }
    // The shader's own setting is untouched and comes back.
    EXPECT_EQ(b.GetChannelColour(1), 0xFF0000FFu);
    // Switching off works like switching on: the shader's own colour returns at the next Apply,
    // not before.
    ShaderImp::EnableChannelOverride(1, false);
    b.Apply();
    EXPECT_EQ(ShaderGraph(b).ChannelResult(1)->constantColour, 0xFF0000FFu);

    // An override texture in texture mode.
    auto texture = ShaderTestTextureHolder(vx::TF_RGB);
    ShaderImp::SetChannelOverrideTexture(2, texture.get());
    ShaderImp::SetChannelOverrideMode(2, 1);
    ShaderImp::EnableChannelOverride(2, true);
    EXPECT_EQ(ShaderImp::GetChannelOverrideTexture(2), texture.get());
    a.Apply();
    EXPECT_EQ(ShaderGraph(a).ChannelResult(2)->texture, ShaderTestDeviceTexture(*texture));
    // The override held the only reference, so the count falls to 0 before the local holder goes
    // away.
    ShaderImp::SetChannelOverrideTexture(2, nullptr);
    EXPECT_EQ(texture->GetRefCount(), 0u);
}

TEST_F(ShaderImpTest, VariantsReplaceTheDiffuseTextureOfTheActiveSlot)
{
    auto own = ShaderTestTextureHolder(vx::TF_RGB);
    auto red = ShaderTestTextureHolder(vx::TF_RGB);
    auto blue = ShaderTestTextureHolder(vx::TF_RGB);
    ShaderImp shader;
    // In mode 1 the channel's result is the texture node itself, so the checks below can read its
    // texture directly.
    shader.SetChannelMode(0, 1);
    shader.SetChannelTexture(0, own.get());
    shader.SetVariantCount(8);
    Inv::Resource* previous = nullptr;
    // Puts the new texture in the slot and hands back the old one, null here because the slot was
    // empty.
    shader.SwapVariantTexture(&previous, 2, red.get());
    EXPECT_EQ(previous, nullptr);

    struct Step {
        const char* name;
        int32_t active;
        Inv::Resource* want;
    };
    // A variant takes effect only if its slot holds a texture. Slot 3 is within the 8 slots but
    // empty, so the shader's own texture is drawn; -1 means no variant is active.
    const Step steps[] = {{"no variant", -1, own.get()},
                          {"slot 2", 2, red.get()},
                          {"empty slot keeps own", 3, own.get()},
                          {"cleared", -1, own.get()}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ShaderImp::SetActiveVariant(step.active);
        shader.Apply();
        EXPECT_EQ(ShaderGraph(shader).ChannelResult(0)->texture, ShaderTestDeviceTexture(*step.want));
    }

    // A swap for the cached slot shows only once the active slot changes.
    ShaderImp::SetActiveVariant(2);
    shader.Apply();
    // The slot now holds blue, but the active slot is still 2, so the next Apply goes on drawing
    // red.
    shader.SwapVariantTexture(&previous, 2, blue.get());
    EXPECT_EQ(previous, red.get());
    EXPECT_EQ(red->GetRefCount(), 1u); // the caller's now
    // The swap passed the slot's reference to the caller, who has to release it. The holder keeps
    // red alive for the comparison below.
    previous->Release();
    shader.Apply();
    EXPECT_EQ(ShaderGraph(shader).ChannelResult(0)->texture, ShaderTestDeviceTexture(*red));
    // Going to the empty slot 1 and back to 2 makes Apply look the slot up again, and only then
    // does blue appear.
    ShaderImp::SetActiveVariant(1);
    shader.Apply();
    ShaderImp::SetActiveVariant(2);
    shader.Apply();
    EXPECT_EQ(ShaderGraph(shader).ChannelResult(0)->texture, ShaderTestDeviceTexture(*blue));

    // Dropping the slots releases the textures in them.
    shader.SetVariantCount(0);
    EXPECT_EQ(blue->GetRefCount(), 0u);
    shader.SetChannelTexture(0, nullptr);
}

TEST_F(ShaderImpTest, LightReplacementChoosesTheLightingSelection)
{
    auto texture = ShaderTestTextureHolder(vx::TF_RGB);
    ShaderImp shader;
    // Fully opaque: channel 6 replaces the light node, which is the left input of the selection.
    shader.SetChannelColour(6, 0xFF203040);
    shader.Apply();
    EXPECT_EQ(ShaderGraph(shader).lightSelect->operation, vx::OP_SELECTB);
    shader.SetChannelMode(6, 1);
    shader.SetChannelTexture(6, texture.get());
    shader.Apply();
    // With a texture the alpha can differ from place to place, so light and replacement are
    // blended and neither is simply selected.
    EXPECT_EQ(ShaderGraph(shader).lightSelect->operation, vx::OP_BLEND);
    EXPECT_EQ(ShaderGraph(shader).ChannelResult(6)->texCoordSource, vx::TEXCOORD_VERTEX);
    shader.SetChannelTexture(6, nullptr);
    // Alpha 0x80 without a texture is not enough to replace the light, so the selection returns to
    // the light node.
    shader.SetChannelColour(6, 0x80203040);
    shader.Apply();
    EXPECT_EQ(ShaderGraph(shader).lightSelect->operation, vx::OP_SELECTA);
}

// The hook is a plain function pointer and cannot carry data, so its answer and call count live in
// globals. A test sets both before relying on them.
vx::Shader* s_shaderHookAnswer = nullptr;
int s_shaderHookCalls = 0;
vx::Shader* ShaderCountingHook(ShaderImp&)
{
    ++s_shaderHookCalls;
    return s_shaderHookAnswer;
}

TEST_F(ShaderImpTest, ApplyHookAnswersFirstWhenItReturnsAShader)
{
    ShaderImp shader;
    ShaderImp other;
    s_shaderHookCalls = 0;
    // A null answer lets Apply carry on with the shader's own device shader; any other answer is
    // returned in its place. The hook is asked on each Apply, hence two calls.
    ShaderImp::SetApplyHook(&ShaderCountingHook);
    EXPECT_EQ(ShaderImp::GetApplyHook(), &ShaderCountingHook);
    s_shaderHookAnswer = nullptr;
    EXPECT_EQ(shader.Apply(), shader.GetDeviceShader());
    // This pointer outlives the local shader it belongs to, so the hook must be gone before
    // another shader is applied. TearDown removes it.
    s_shaderHookAnswer = other.GetDeviceShader();
    EXPECT_EQ(shader.Apply(), other.GetDeviceShader());
    EXPECT_EQ(s_shaderHookCalls, 2);
}

TEST_F(ShaderImpTest, WithoutADeviceTheShaderKeepsItsSettings)
{
    // The device has to be closed before the shader is built, as the constructor is what makes the
    // device shader. TearDown calls Close again, which checks for a device before destroying one.
    Close();
    ShaderImp shader;
    EXPECT_EQ(shader.GetDeviceShader(), nullptr);
    shader.SetChannelColour(0, 0xFF00FF00);
    shader.SetAlphaRef(9);
    // Null tells the caller there is nothing to draw with, while the stored settings stay
    // readable.
    EXPECT_EQ(shader.Apply(), nullptr);
    EXPECT_EQ(shader.GetChannelColour(0), 0xFF00FF00u);
}

TEST_F(ShaderImpTest, NameKeyFollowsTheName)
{
    ShaderImp shader;
    // An unnamed shader has key 1; SetName replaces it with the key made from the name and passes
    // the name on to the device shader.
    EXPECT_EQ(shader.GetNameKey(), 1u);
    shader.SetName("art/shaders/hull");
    EXPECT_EQ(shader.GetNameKey(), KeyFromName("art/shaders/hull").value);
    EXPECT_STREQ(shader.GetName(), "art/shaders/hull");
    EXPECT_STREQ(shader.GetDeviceShader()->GetName(), "art/shaders/hull");
}

TEST_F(ShaderImpTest, WarehouseGivesTheMagentaSubstituteForAnUnreadableShader)
{
    Inv::Warehouse::Setup();
    db::CaptureSink capture;
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        // Chooses which of the two loaders the warehouse uses for shaders. It is a program-wide
        // setting, so it is switched off again after the loop.
        SetLegacyShaderLoading(chunked);
        // Each pass needs its own name, or the second would find the first pass's substitute
        // already in the warehouse. The names are also folded: "Art\\Missing1" becomes
        // "art/missing1".
        const char* name = chunked ? "Art\\Missing2" : "Art\\Missing1";
        Inv::Resource* held = Inv::Warehouse::Instance().GetResource(name, ShaderTypeInfo::Instance());
        ASSERT_NE(held, nullptr);
        auto* shader = held->GetDataAs<ShaderImp>();
        EXPECT_EQ(shader->GetChannelMode(0), 0);
        EXPECT_EQ(shader->GetChannelColour(0), 0xFFFF00FFu);
        EXPECT_EQ(shader->GetChannelColour2(0), 0xFFFF00FFu);
        EXPECT_STREQ(shader->GetName(), chunked ? "art/missing2" : "art/missing1");
    }
    SetLegacyShaderLoading(false);
    // Only the current loader announces a load, so the legacy pass leaves no such line. Both trace
    // their failure, which makes two lines with the shared prefix.
    EXPECT_EQ(LinesStarting(capture, "SHADER USAGE -- Loading shared shader 'art/missing1'...").size(), 1u);
    EXPECT_EQ(LinesStarting(capture, "SHADER USAGE -- Loading shared shader 'art/missing2'").size(), 0u);
    EXPECT_EQ(LinesStarting(capture, "RENDER ANIM -- 'art/missing").size(), 2u);
    // Done here because this fixture knows nothing of the warehouse, and it must be gone before
    // TearDown closes the device.
    Inv::Warehouse::Shutdown();
}

// The loaders look in the right place; a file that is not a shader file is
// refused in either form, so the warehouse substitutes and nothing is
// half-read.
TEST(ShaderFile, LoadersFindTheFileUnderTheirAliasAndRefuseWhatTheyCannotRead)
{
    TempFolder folder{"shaderfiles"};
    folder.Write("art/hull.msh", "not a shader file");
    // Both aliases lead to the same folder, since the current loader looks under DATA and the
    // legacy one under GENERIC. The path in the trace then tells which was used.
    for (const char* alias : {"data", "generic"})
        ASSERT_TRUE(FilePath::AddAlias(alias, "shaderfiles", 100,
                                       FilePathHD::Create(folder.Path().string().c_str(), FilePath::Mode_Read)));
    struct Case {
        const char* name;
        bool chunked;
        const char* line; // the start of the trace
    };
    // The first two rows name a file that exists with unusable contents. In the others there is no
    // file, and the trace shows how the path was made: ".msh" is added, and a name that brings its
    // own alias keeps it in place of DATA.
    const Case cases[] = {
        {"art/hull", false, "RENDER ANIM -- 'art/hull': "},
        {"art/hull.msh", true, "RENDER ANIM -- 'art/hull.msh': "},
        {"art/none", true, "RENDER ANIM -- 'art/none': cannot open GENERIC:art/none.msh"},
        {"art/none", false, "RENDER ANIM -- 'art/none': cannot open DATA:art/none.msh"},
        {"generic:art/none", false, "RENDER ANIM -- 'generic:art/none': cannot open generic:art/none.msh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        EXPECT_EQ(c.chunked ? LoadLegacySharedShader(c.name) : LoadSharedShader(c.name), nullptr);
        EXPECT_TRUE(HasLineStarting(capture, c.line));
        // The current loader announces the load even when it then fails; the legacy one stays
        // silent.
        EXPECT_EQ(HasLineStarting(capture, "SHADER USAGE -- Loading shared shader"), !c.chunked);
    }
    for (const char* alias : {"data", "generic"}) FilePath::RemoveAlias(alias, "shaderfiles");
}

} // namespace
