#include "Cross/RenderAnim/RenderProxyImp.h"

#include "Cross/Vantix/Common/Vantix.h"

namespace {
// Shader node kinds, operations and sources of the device layer.
constexpr int32_t kNodeOperation = 0;
constexpr int32_t kNodeColour = 1;
constexpr int32_t kNodeTexture = 2;
constexpr int32_t kOperationAdd = 2;
constexpr int32_t kOperationMult = 3;
constexpr int32_t kColourSourceConstant = 0;
constexpr int32_t kColourSourceDiffuse = 1;
constexpr int32_t kAddressClamp = 0;
constexpr int32_t kFilterLinear = 1;
constexpr int32_t kBlendSourceAlpha = 6;
constexpr int32_t kBlendInverseSourceAlpha = 7;
constexpr int32_t kDepthAlways = 7;
constexpr int32_t kClearColourAndStencil = 5;
} // namespace

RenderProxyImp::~RenderProxyImp() = default;

void RenderProxyImp::BeginRender()
{
    m_savedDepthFunc = vxGetDepthFunc();
    vxSetDepthFunc(kDepthAlways);
}

void RenderProxyImp::EndRender()
{
    vxSetDepthFunc(m_savedDepthFunc);
}

void RenderProxyImp::CreateUIShader()
{
    ReleaseUIShader();
    m_uiShader = vxCreateShader();
    if (m_uiShader == nullptr) {
        return; // no device
    }
    vx::Shader& shader = *m_uiShader;
    shader.Invalidate();
    m_textureNode = shader.CreateNode(kNodeTexture);
    shader.SetTexture(m_textureNode, nullptr);
    shader.SetAddressMode(m_textureNode, kAddressClamp);
    shader.SetFilter(m_textureNode, kFilterLinear);
    shader.SetBlendFactors(kBlendSourceAlpha, kBlendInverseSourceAlpha);
    vx::ShaderNode* diffuse = shader.CreateNode(kNodeColour);
    shader.SetColourSource(diffuse, kColourSourceDiffuse);
    m_tintNode = shader.CreateNode(kNodeColour);
    shader.SetColourSource(m_tintNode, kColourSourceConstant);
    vx::ShaderNode* modulate = shader.CreateNode(kNodeOperation);
    shader.SetOperation(modulate, kOperationMult);
    shader.SetChild(modulate, 0, m_textureNode);
    shader.SetChild(modulate, 1, diffuse);
    vx::ShaderNode* root = shader.CreateNode(kNodeOperation);
    shader.SetOperation(root, kOperationAdd);
    shader.SetChild(root, 0, modulate);
    shader.SetChild(root, 1, m_tintNode);
    shader.SetRoot(root);
    shader.Invalidate();

    vxClear(kClearColourAndStencil, 0xFF000000u, 1.0f, 0);
    m_uiShaderReady = true;
}

void RenderProxyImp::ReleaseUIShader()
{
    if (m_uiShader != nullptr) {
        m_uiShader->Release();
        m_uiShader = nullptr;
    }
    m_textureNode = nullptr;
    m_tintNode = nullptr;
    m_uiShaderReady = false;
}
