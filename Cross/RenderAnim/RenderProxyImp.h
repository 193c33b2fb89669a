#pragma once
// The widget library's render proxy: the widget library draws through it.
// Created by the application object; the application calls CreateUIShader
// when it creates the front end and ReleaseUIShader when it destroys it.
//
// The widget shader computes texture times vertex colour, plus a tint.
#include <cstdint>

#include "Engine/UI/RenderProxy.h"

namespace vx {
class Shader;
struct ShaderNode;
} // namespace vx

class RenderProxyImp final : public RenderProxy {
public:
    RenderProxyImp() = default;
    ~RenderProxyImp() override;
    RenderProxyImp(const RenderProxyImp&) = delete;
    RenderProxyImp& operator=(const RenderProxyImp&) = delete;

    // Saves the depth test and lets every widget pass it.
    void BeginRender() override;
    // Restores the depth test saved by BeginRender.
    void EndRender() override;

    // Builds the widget shader on the active device and clears the target;
    // without a device nothing is built and the proxy stays not ready.
    void CreateUIShader();
    // Releases the widget shader.
    void ReleaseUIShader();
    bool IsUIShaderReady() const { return m_uiShaderReady; }
    vx::Shader* GetUIShader() const { return m_uiShader; }

private:
    int32_t m_savedDepthFunc = 0;
    vx::Shader* m_uiShader = nullptr; // the device's; released by ReleaseUIShader
    vx::ShaderNode* m_textureNode = nullptr;
    vx::ShaderNode* m_tintNode = nullptr;
    bool m_uiShaderReady = false;
};
