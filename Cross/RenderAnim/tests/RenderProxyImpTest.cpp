#include "Cross/RenderAnim/RenderProxyImp.h"

#include <gtest/gtest.h>

#include "Cross/Vantix/Common/Vantix.h"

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
    vxResetState();
    RenderProxyImp proxy;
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
    EXPECT_EQ(shader.GetOperation(root), 2);
    vx::ShaderNode* modulate = shader.GetChild(root, 0);
    EXPECT_EQ(shader.GetOperation(modulate), 3);
    EXPECT_EQ(shader.GetNodeKind(shader.GetChild(modulate, 0)), 2);
    EXPECT_EQ(shader.GetColourSource(shader.GetChild(modulate, 1)), 1);
    EXPECT_EQ(shader.GetColourSource(shader.GetChild(root, 1)), 0);

    vxSetDepthFunc(2);
    proxy.BeginRender();
    EXPECT_EQ(vxGetDepthFunc(), 7); // widgets always pass the depth test
    proxy.EndRender();
    EXPECT_EQ(vxGetDepthFunc(), 2);

    proxy.ReleaseUIShader();
    EXPECT_FALSE(proxy.IsUIShaderReady());
    vxDestroyDevice();
    vxResetState();
}

} // namespace
