#pragma once
// The shader resource interface: how a mesh surface is coloured. Seven
// colour channels, each a constant colour, a texture or the two combined,
// plus blending and alpha-test state, turned into a device shader by Apply.
//
// Channels: 0 diffuse, 1 specular, 2 reflection, 3 self-illumination,
// 4 opacity, 5 spare (stored and saved, never drawn), 6 light replacement.
// Channel modes: 0 colour only, 1 texture only, 2 texture "add" colour,
// 3 texture "mult" colour, 4 texture "blend" colour; any other value gives
// the colour alone.
//
// Textures are held through warehouse holders (Inv::Resource of a Texture):
// a setter add-references the new holder and releases the old one. Channel
// numbers must be 0..6 (callers guarantee it). ShaderImp is the only
// implementation. Main thread only.
#include <cstdint>

#include "Engine/Util/Inventory.h"

namespace vx {
class Shader;
}

class Shader : public Inv::NamedResource {
public:
    static constexpr int32_t kChannelCount = 7;

    ~Shader() override = default;

    virtual uint32_t GetNameKey() const = 0;
    virtual void SetShared(bool shared) = 0;
    virtual bool IsShared() const = 0;

    // The device shader to draw with (null without a device).
    virtual vx::Shader* Apply() = 0;
    virtual bool IsOpaque() const = 0;
    virtual bool IsInvisible() const = 0;
    virtual vx::Shader* GetDeviceShader() = 0;
    virtual vx::Shader* GetDeviceShader() const = 0;

    virtual void SetBlend(int32_t source, int32_t destination) = 0;
    virtual void GetBlend(int32_t* source, int32_t* destination) const = 0;
    virtual void SetParamFloat(float value) = 0;
    virtual float GetParamFloat() const = 0;
    virtual void SetParamInt(int32_t value) = 0;
    virtual int32_t GetParamInt() const = 0;
    virtual void SetParamFlag(bool value) = 0;
    virtual bool GetParamFlag() const = 0;
    virtual void SetAlphaRef(uint8_t value) = 0;
    virtual uint8_t GetAlphaRef() const = 0;

    virtual void SetChannelMode(int32_t channel, int32_t mode) = 0;
    virtual int32_t GetChannelMode(int32_t channel) const = 0;
    virtual void SetChannelColour(int32_t channel, uint32_t colour) = 0;
    virtual uint32_t GetChannelColour(int32_t channel) const = 0;
    virtual void SetChannelColour2(int32_t channel, uint32_t colour) = 0;
    virtual uint32_t GetChannelColour2(int32_t channel) const = 0;
    virtual void SetChannelTexture(int32_t channel, Inv::Resource* texture) = 0;
    virtual Inv::Resource* GetChannelTexture(int32_t channel) const = 0;
    virtual void SetChannelAddressMode(int32_t channel, int32_t mode) = 0;
    virtual int32_t GetChannelAddressMode(int32_t channel) const = 0;
    virtual void SetChannelFilter(int32_t channel, int32_t filter) = 0;
    virtual int32_t GetChannelFilter(int32_t channel) const = 0;
    virtual void SetChannelTexCoordSource(int32_t channel, int32_t source) = 0;
    virtual int32_t GetChannelTexCoordSource(int32_t channel) const = 0;
    // Matrices are 16 floats, row after row.
    virtual void SetChannelTextureMatrix(int32_t channel, const float* matrix16) = 0;
    virtual void GetChannelTextureMatrix(int32_t channel, float* matrix16) const = 0;
    virtual void SetChannelMatrix2(int32_t channel, const float* matrix16) = 0;
    virtual void GetChannelMatrix2(int32_t channel, float* matrix16) const = 0;
    virtual void SetChannelMatrix3(int32_t channel, const float* matrix16) = 0;
    virtual void GetChannelMatrix3(int32_t channel, float* matrix16) const = 0;
};
