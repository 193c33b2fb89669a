/*
 * Checks how the widget renderer builds its shaders, sets the depth test around a pass, turns
 * quads, lines, rectangles and triangles into immediate draws, and keeps its clip stack. The
 * shader test runs on the plain null device. The drawing tests open a subclass of it that copies
 * whatever reaches DrawPrimitives into one static list, along with the texture and tint read
 * through two watched shader nodes. The list and the nodes are shared by the drawing tests, so the
 * fixture clears the one and sets the others before a test draws.
 */
#include "Cross/RenderAnim/RenderProxyImp.h"

#include <gtest/gtest.h>

#include <vector>

#include "Cross/RenderAnim/ProxyResources.h"
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

namespace {

// A description named "Null" opens the device layer's null device.
bool OpenNullDevice()
{
    vx::DriverDesc desc;
    desc.name = "Null";
    return vxOpenDevice(&desc);
}

TEST(RenderProxyImp, BuildsTheWidgetShaderOnlyWithADevice)
{
    // The device layer keeps global state; this makes sure no device is open for the first half of
    // the test.
    vxResetState();
    RenderProxyImp proxy;
    // Without a device the call leaves the proxy unready and its shader null, and it can be
    // repeated once a device is open.
    proxy.CreateUIShader();
    EXPECT_FALSE(proxy.IsUIShaderReady());
    EXPECT_EQ(proxy.GetUIShader(), nullptr);

    ASSERT_TRUE(OpenNullDevice());
    proxy.CreateUIShader();
    ASSERT_TRUE(proxy.IsUIShaderReady());
    vx::Shader& shader = *proxy.GetUIShader();
    int32_t src = 0, dst = 0;
    shader.GetBlendFactors(&src, &dst);
    EXPECT_EQ(src, 6);
    EXPECT_EQ(dst, 7);
    // root = (texture * diffuse) + tint
    vx::ShaderNode* root = shader.GetRoot();
    ASSERT_NE(root, nullptr);
    // The tree is read from the root down: child 0 of the root is the product of texture and
    // vertex colour, and child 1 is the constant tint that is added to it.
    EXPECT_EQ(shader.GetOperation(root), 2);
    vx::ShaderNode* modulate = shader.GetChild(root, 0);
    EXPECT_EQ(shader.GetOperation(modulate), 3);
    EXPECT_EQ(shader.GetNodeKind(shader.GetChild(modulate, 0)), 2);
    EXPECT_EQ(shader.GetColourSource(shader.GetChild(modulate, 1)), 1);
    EXPECT_EQ(shader.GetColourSource(shader.GetChild(root, 1)), 0);

    // Any value other than 7 will do here; it lets the test tell the restored depth function from
    // the one the pass sets.
    vxSetDepthFunc(2);
    proxy.BeginRender();
    EXPECT_EQ(vxGetDepthFunc(), 7); // widgets always pass the depth test
    proxy.EndRender();
    EXPECT_EQ(vxGetDepthFunc(), 2);

    // The shader is released while its device still exists.
    proxy.ReleaseUIShader();
    EXPECT_FALSE(proxy.IsUIShaderReady());
    vxDestroyDevice();
    vxResetState();
}

// One immediate draw as the device saw it, with the widget shader's
// texture and tint at that moment.
struct ImmediateDraw {
    vx::Shader* shader = nullptr;
    int32_t type = -1;
    std::vector<vx::ImmediateVertex> vertices;
    vx::Texture* texture = nullptr;
    uint32_t tint = 0;
};

// The device is created by the driver layer, out of the test's hands, so it reports through this
// static list.
std::vector<ImmediateDraw>& ImmediateDraws()
{
    static std::vector<ImmediateDraw> s_draws;
    return s_draws;
}

// Nodes of the widget shader whose texture and tint are recorded with each draw. They belong to
// the current proxy's shader, so the fixture looks them up afresh for each test.
vx::ShaderNode* s_watchedTexture = nullptr;
vx::ShaderNode* s_watchedTint = nullptr;

class ImmediateRecordingDevice final : public vx::NullDevice {
public:
    int32_t DrawPrimitives(vx::Shader* shader, int32_t type, const vx::ImmediateVertex* vertices,
                           int32_t count) override
    {
        // The vertices are copied, because the caller's array need not outlive the call.
        ImmediateDraw draw{shader, type, {vertices, vertices + count}};
        if (shader != nullptr) {
            // Read at the time of the draw, since the next draw may put another texture and tint
            // on the same shader.
            draw.texture = shader->GetTexture(s_watchedTexture);
            shader->GetConstantColour(&draw.tint, s_watchedTint);
        }
        ImmediateDraws().push_back(std::move(draw));
        return count;
    }
    const vx::DriverDesc* GetDriverInfo() override
    {
        m_desc.name = "ImmediateRecording";
        return &m_desc;
    }

private:
    vx::DriverDesc m_desc;
};

vx::DriverArray InspectImmediateRecording(int32_t* version, int32_t* revision, int32_t*)
{
    // Static, because the function returns pointers into it: the range from the description to one
    // past it, so a list of one driver.
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "ImmediateRecording";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

vx::Device* CreateImmediateRecording(int32_t, const char*)
{
    return new ImmediateRecordingDevice();
}

// Opens the recording device through the normal driver list, then prepares a proxy, its shader and
// a texture, and leaves the scene open for drawing.
class RenderProxyDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        vxResetState();
        ImmediateDraws().clear();
        // Gives the search a folder of its own whose single file cannot be loaded, so the driver
        // used here comes from the registration below.
        m_drivers.Write("vxnone.so", "not a library");
        // Registered before the enumeration, which is what fills the driver list.
        vxRegisterBuiltInDriver(&InspectImmediateRecording, &CreateImmediateRecording);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "ImmediateRecording") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        // Also catches the case where the loop found no driver of that name and so opened nothing.
        ASSERT_NE(vxGetDevice(), nullptr);
        Inv::Warehouse::Setup();
        m_proxy.CreateUIShader();
        ASSERT_TRUE(m_proxy.IsUIShaderReady());
        vx::Shader& shader = *m_proxy.GetUIShader();
        // The same path the shader test walks: root, then product, then texture; the tint is the
        // root's second child.
        s_watchedTexture = shader.GetChild(shader.GetChild(shader.GetRoot(), 0), 0);
        s_watchedTint = shader.GetChild(shader.GetRoot(), 1);
        // The file does not exist, and the substitute saves the test from needing an image. The
        // warehouse has to be set up by now.
        m_texture = m_proxy.GetTexture("art/ui/missing"); // the magenta substitute
        ASSERT_NE(m_texture, nullptr);
        m_device = m_texture->GetDataAs<RenderProxyImp::TextureImp>()->GetDeviceTexture();
        ASSERT_NE(m_device, nullptr);
        vxBeginScene();
        // Emptied once more, so that draws issued during the set-up are not counted.
        ImmediateDraws().clear();
    }
    void TearDown() override
    {
        if (vxIsInScene()) vxEndScene();
        // The shader and the warehouse's textures go before the device they were made on. The
        // built-in driver is removed last, since the next SetUp registers it again.
        m_proxy.ReleaseUIShader();
        Inv::Warehouse::Shutdown();
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

    TempFolder m_drivers{"vxdrivers"};
    RenderProxyImp m_proxy;
    Inv::Resource* m_texture = nullptr;
    vx::Texture* m_device = nullptr;
};

RenderProxy::TexturedPoint Corner(float x, float y, uint32_t colour, float u, float v)
{
    RenderProxy::TexturedPoint p;
    p.x = x, p.y = y, p.colour = colour, p.u = u, p.v = v;
    return p;
}

RenderProxy::ColouredPoint Dot(float x, float y, uint32_t colour)
{
    RenderProxy::ColouredPoint p;
    p.x = x, p.y = y, p.colour = colour;
    return p;
}

// Corners are passed in order around the edge, but a strip needs them zigzag. c1, c2, c4, c3 gives
// the triangles c1-c2-c4 and c2-c4-c3, which fill the square; in the order passed, the two
// triangles would overlap and leave a quarter of it empty.
TEST_F(RenderProxyDrawing, QuadCornersBecomeAZigZagStrip)
{
    const uint32_t tint = 0x10203040u;
    // The lowest colour byte numbers the corners 1 to 4, so the order of the vertices can be read
    // from their colours.
    m_proxy.DrawQuad(m_texture, Corner(0, 0, 0xFF000001u, 0, 0), Corner(10, 0, 0xFF000002u, 1, 0),
                     Corner(10, 10, 0xFF000003u, 1, 1), Corner(0, 10, 0xFF000004u, 0, 1), &tint);
    ASSERT_EQ(ImmediateDraws().size(), 1u);
    const ImmediateDraw& draw = ImmediateDraws()[0];
    EXPECT_EQ(draw.type, vx::PRIM_TRIANGLESTRIP);
    EXPECT_EQ(draw.shader, m_proxy.GetUIShader());
    EXPECT_EQ(draw.texture, m_device);
    EXPECT_EQ(draw.tint, tint);
    ASSERT_EQ(draw.vertices.size(), 4u);
    const uint32_t order[] = {0xFF000001u, 0xFF000002u, 0xFF000004u, 0xFF000003u}; // c1, c2, c4, c3
    const float us[] = {0, 1, 0, 1};
    const float vs[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const vx::ImmediateVertex& v = draw.vertices[i];
        EXPECT_EQ(v.diffuse, order[i]);
        // A corner carries only position, colour and texture coordinates; the proxy fills in depth
        // 1 and leaves the specular colour and normal at 0.
        EXPECT_FLOAT_EQ(v.z, 1.0f);
        EXPECT_FLOAT_EQ(v.u, us[i]);
        EXPECT_FLOAT_EQ(v.v, vs[i]);
        EXPECT_EQ(v.specular, 0u);
        EXPECT_FLOAT_EQ(v.nx, 0.0f);
    }
}

TEST_F(RenderProxyDrawing, PrimitivesTakeTheirTypeShaderAndTint)
{
    const uint32_t tint = 0x00FF0000u;
    const auto a = Dot(1, 2, 0xFF112233u), b = Dot(3, 4, 0xFF445566u), c = Dot(5, 6, 0xFF778899u),
               d = Dot(7, 8, 0xFFAABBCCu);
    const auto t0 = Corner(1, 2, 1, 0.5f, 0.5f), t1 = Corner(3, 4, 2, 0, 0), t2 = Corner(5, 6, 3, 1, 1);
    struct Case {
        const char* name;
        bool textured;
        int32_t type;
        size_t count;
        uint32_t tint;
    };
    // Lines and rectangles take no tint argument, so opaque black is expected, which adds nothing
    // to the colour. A rectangle has five vertices because its strip returns to the first corner.
    const Case cases[] = {
        {"line", true, vx::PRIM_LINELIST, 2, 0xFF000000u},
        {"line without texture", false, vx::PRIM_LINELIST, 2, 0xFF000000u},
        {"rectangle", true, vx::PRIM_LINESTRIP, 5, 0xFF000000u},
        {"rectangle without texture", false, vx::PRIM_LINESTRIP, 5, 0xFF000000u},
        {"triangle", true, vx::PRIM_TRIANGLELIST, 3, tint},
        {"triangle without texture", false, vx::PRIM_TRIANGLELIST, 3, tint},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ImmediateDraws().clear();
        Inv::Resource* texture = k.textured ? m_texture : nullptr;
        // The primitive type is different for each of the three calls, so it also selects which
        // one to make.
        if (k.type == vx::PRIM_LINELIST) m_proxy.DrawLine(texture, a, b);
        if (k.type == vx::PRIM_LINESTRIP) m_proxy.DrawRectangle(texture, a, b, c, d);
        if (k.type == vx::PRIM_TRIANGLELIST) m_proxy.DrawTriangle(texture, t0, t1, t2, &tint);
        ASSERT_EQ(ImmediateDraws().size(), 1u);
        const ImmediateDraw& draw = ImmediateDraws()[0];
        EXPECT_EQ(draw.type, k.type);
        ASSERT_EQ(draw.vertices.size(), k.count);
        if (k.textured) {
            EXPECT_EQ(draw.shader, m_proxy.GetUIShader());
            EXPECT_EQ(draw.texture, m_device);
        } else {
            ASSERT_NE(m_proxy.GetColourShader(), nullptr);
            EXPECT_EQ(draw.shader, m_proxy.GetColourShader()) << "vertex colours alone, blended";
            int32_t source = 0;
            int32_t destination = 0;
            draw.shader->GetBlendFactors(&source, &destination);
            EXPECT_EQ(source, vx::Blend_SrcAlpha);
            EXPECT_EQ(destination, vx::Blend_InvSrcAlpha);
            // Drawing without a texture also clears the one left on the widget shader.
            EXPECT_EQ(m_proxy.GetUIShader()->GetTexture(s_watchedTexture), nullptr);
        }
        uint32_t setTint = 0;
        m_proxy.GetUIShader()->GetConstantColour(&setTint, s_watchedTint);
        EXPECT_EQ(setTint, k.tint) << "the tint is set either way";
        if (k.type == vx::PRIM_LINESTRIP) {
            EXPECT_EQ(draw.vertices.front().diffuse, draw.vertices.back().diffuse) << "closed outline";
            // The outline keeps the order given, a, b, c, d and then a again, so vertex 2 is c
            // with x = 5.
            EXPECT_FLOAT_EQ(draw.vertices[2].x, 5.0f);
        }
        if (k.type == vx::PRIM_TRIANGLELIST) {
            EXPECT_FLOAT_EQ(draw.vertices[0].u, 0.5f);
        } else {
            EXPECT_FLOAT_EQ(draw.vertices[0].u, 0.0f) << "coloured points have no texture coordinates";
        }
    }
}

TEST(RenderProxyImp, ClipStackIsKeptButPoppingEmptyDoesNothing)
{
    RenderProxyImp proxy;
    proxy.PopClipRect();
    EXPECT_TRUE(proxy.GetClipStack().empty());
    RenderProxy::Rect2f outer{0, 100, 0, 50};
    RenderProxy::Rect2f inner{10, 20, 5, 15};
    proxy.PushClipRect(outer);
    proxy.PushClipRect(inner);
    ASSERT_EQ(proxy.GetClipStack().size(), 2u);
    proxy.PopClipRect();
    ASSERT_EQ(proxy.GetClipStack().size(), 1u);
    // The rectangle fields run left, right, top, bottom. A right edge of 100 shows that the outer
    // rectangle is left: the last one pushed is the first to go.
    EXPECT_FLOAT_EQ(proxy.GetClipStack()[0].right, 100.0f);
    proxy.PopClipRect();
    // One pop more than there were pushes, which has to leave the stack empty without failing.
    proxy.PopClipRect();
    EXPECT_TRUE(proxy.GetClipStack().empty());
}

} // namespace
