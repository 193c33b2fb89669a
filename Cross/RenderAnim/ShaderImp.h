#pragma once
// ShaderImp: the shader resource. It owns one device shader and builds a
// fixed node graph in it on the first Apply:
//
//   outputSum         = litProduct "add" reflectionProduct        (the root)
//   litProduct        = lightSum "mult" diffuseAlpha
//   lightSum          = lightSelect "add" channel 3
//   lightSelect       = "selecta" (lighting material, channel 6)
//   diffuseAlpha      = "alphacombine" (channel 0, channel 4)
//   reflectionProduct = channel 2 "mult" channel 1
//
// Each channel owns up to three nodes (operation, colour, texture) and is
// plugged into its place above. Setters only mark channels dirty; Apply
// rebuilds the dirty ones and recomputes blending and the alpha test just
// before the shader draws, so a shader filled field by field is built once.
//
// Program-wide state shared by every shader: the active variant (per-player
// textures that replace the diffuse texture, e.g. team colours), channel
// overrides (a mode, colour and texture that replace a channel in every
// shader) and an apply hook that may answer Apply in place of the shader.
//
// Construction calls Apply once, so the device layer should have a device;
// without one the shader keeps its settings and Apply answers null.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Cross/RenderAnim/Shader.h"

namespace vx {
struct ShaderNode;
}

class ShaderImp final : public Shader {
public:
    // Answers Apply in place of the shader when it returns non-null.
    using ApplyHook = vx::Shader* (*)(ShaderImp& shader);

    ShaderImp();
    ~ShaderImp() override;

    static std::unique_ptr<ShaderImp> CreateNew();

    // Renames the device shader too.
    void SetName(const char* name) override;
    uint32_t GetNameKey() const override { return m_nameKey; }
    void SetShared(bool shared) override { m_shared = shared; }
    bool IsShared() const override { return m_shared; }

    vx::Shader* Apply() override;
    bool IsOpaque() const override;
    bool IsInvisible() const override;
    vx::Shader* GetDeviceShader() override { return m_deviceShader; }
    vx::Shader* GetDeviceShader() const override { return m_deviceShader; }

    // (1, 0) is opaque, (6, 7) source-alpha blending. Apply may lower (6, 7)
    // to (1, 0) when nothing is see-through; it stays so until set again.
    void SetBlend(int32_t source, int32_t destination) override;
    void GetBlend(int32_t* source, int32_t* destination) const override;
    void SetParamFloat(float value) override { m_paramFloat = value; }
    float GetParamFloat() const override { return m_paramFloat; }
    void SetParamInt(int32_t value) override { m_paramInt = value; }
    int32_t GetParamInt() const override { return m_paramInt; }
    void SetParamFlag(bool value) override { m_paramFlag = value; }
    bool GetParamFlag() const override { return m_paramFlag; }
    // Fixes the alpha reference: Apply no longer computes it.
    void SetAlphaRef(uint8_t value) override;
    uint8_t GetAlphaRef() const override { return m_alphaRef; }

    void SetChannelMode(int32_t channel, int32_t mode) override;
    int32_t GetChannelMode(int32_t channel) const override;
    // Channels 0 and 4 share the diffuse colour's alpha: setting either
    // marks both.
    void SetChannelColour(int32_t channel, uint32_t colour) override;
    uint32_t GetChannelColour(int32_t channel) const override;
    void SetChannelColour2(int32_t channel, uint32_t colour) override;
    uint32_t GetChannelColour2(int32_t channel) const override;
    void SetChannelTexture(int32_t channel, Inv::Resource* texture) override;
    Inv::Resource* GetChannelTexture(int32_t channel) const override;
    void SetChannelAddressMode(int32_t channel, int32_t mode) override;
    int32_t GetChannelAddressMode(int32_t channel) const override;
    void SetChannelFilter(int32_t channel, int32_t filter) override;
    int32_t GetChannelFilter(int32_t channel) const override;
    void SetChannelTexCoordSource(int32_t channel, int32_t source) override;
    int32_t GetChannelTexCoordSource(int32_t channel) const override;
    void SetChannelTextureMatrix(int32_t channel, const float* matrix16) override;
    void GetChannelTextureMatrix(int32_t channel, float* matrix16) const override;
    void SetChannelMatrix2(int32_t channel, const float* matrix16) override;
    void GetChannelMatrix2(int32_t channel, float* matrix16) const override;
    void SetChannelMatrix3(int32_t channel, const float* matrix16) override;
    void GetChannelMatrix3(int32_t channel, float* matrix16) const override;

    // Variants: per-player textures for the diffuse channel. New entries
    // are empty; an empty entry keeps the channel's own texture.
    void SetVariantCount(int32_t count);
    int32_t GetVariantCount() const { return static_cast<int32_t>(m_variants.size()); }
    // Stores `replacement` (add-referenced) in the entry and hands the
    // previous holder to the caller, still referenced for it. Nothing is
    // rebuilt: the change shows once the active variant changes.
    void SwapVariantTexture(Inv::Resource** previous, int32_t index, Inv::Resource* replacement);
    // Makes the next apply build the variant channel afresh: after a swap
    // whose old texture may leave the warehouse, the device shader must not
    // keep drawing with it.
    void Rebuild();

    // The dirty channels as bits 0..6 (for reports and tests).
    uint32_t GetDirtyChannels() const { return m_dirtyChannels; }

    // Program-wide settings.
    static void SetActiveVariant(int32_t index);
    static void ClearActiveVariant();
    static int32_t GetActiveVariant();
    static void EnableChannelOverride(int32_t channel, bool on);
    static bool IsChannelOverridden(int32_t channel);
    static void SetChannelOverrideMode(int32_t channel, int32_t mode);
    static int32_t GetChannelOverrideMode(int32_t channel);
    static void SetChannelOverrideColour(int32_t channel, uint32_t colour);
    static uint32_t GetChannelOverrideColour(int32_t channel);
    // The override keeps a reference on the holder it stores; the getter
    // lends it.
    static void SetChannelOverrideTexture(int32_t channel, Inv::Resource* texture);
    static Inv::Resource* GetChannelOverrideTexture(int32_t channel);
    static void SetApplyHook(ApplyHook hook);
    static ApplyHook GetApplyHook();

    struct Channel;

private:
    struct ChannelNodes {
        vx::ShaderNode* operation = nullptr;
        vx::ShaderNode* colour = nullptr;
        vx::ShaderNode* texture = nullptr;
        vx::ShaderNode* target = nullptr;
        int32_t targetInput = 0;
    };

    const Channel& Record(int32_t channel) const;
    Channel& OwnRecord(int32_t channel);
    void MarkDirty(int32_t channel) { m_dirtyChannels |= 1u << channel; }
    void BuildGraph();
    void BuildChannel(int32_t channel);
    void UpdateBlending();

    uint32_t m_nameKey = 1;
    bool m_shared = false;
    Channel* m_channels[kChannelCount] = {}; // owned, from "ShaderChannelPool"; null = default record
    ChannelNodes m_channelNodes[kChannelCount];
    uint32_t m_dirtyChannels = 0x7F;
    vx::Shader* m_deviceShader = nullptr; // owned; Release
    vx::ShaderNode* m_outputSum = nullptr;
    vx::ShaderNode* m_litProduct = nullptr;
    vx::ShaderNode* m_lightSum = nullptr;
    vx::ShaderNode* m_lightSelect = nullptr;
    vx::ShaderNode* m_diffuseAlpha = nullptr;
    vx::ShaderNode* m_reflectionProduct = nullptr;
    vx::ShaderNode* m_materialNode = nullptr;
    int32_t m_blendSrc = 1;
    int32_t m_blendDst = 0;
    bool m_blendDirty = true;
    float m_paramFloat = 0.0f;
    int32_t m_paramInt = 1;
    bool m_paramFlag = false;
    uint8_t m_alphaRef = 1;
    bool m_alphaRefAuto = true;
    int32_t m_variantChannel = 0;
    std::vector<Inv::Resource*> m_variants; // each add-referenced, or null
    int32_t m_cachedVariant = -1;
    uint32_t m_overrideSnapshot = 0;
};

// The warehouse type "Shader": names translated with
// InvUtil::TranslateResourceName(dst, src, true, true); a name that fails to
// load gets a shader of that name whose diffuse colour is opaque magenta
// (0xFFFF00FF); loading goes through LoadLegacySharedShader when the legacy
// shader switch is on (LegacyShaderChunks.h), else LoadSharedShader
// (ShaderFile.h).
class ShaderTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const ShaderTypeInfo& Instance();

    static constexpr uint32_t kSubstituteColour = 0xFFFF00FFu;

    const char* GetTypeName() const override;
    std::unique_ptr<Inv::NamedResource> CreateSubstitute(const char* name) const override;
    std::unique_ptr<Inv::NamedResource> LoadByName(const char* name) const override;
    ~ShaderTypeInfo() override;
};
