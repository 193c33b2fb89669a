/*
 * Keeps a shader's channel settings and turns them into a node graph on a Vantix device shader.
 * Setters change a channel record and mark the channel dirty; nothing reaches the graph until
 * Apply, which builds it on first use, settles the blending, rebuilds the dirty channels and
 * returns the device shader. The active variant, the channel overrides and the apply hook are
 * shared by all shaders, and Apply compares them with what this shader last used. Texture holders
 * are reference counted: each record, variant slot and override owns one reference to what it
 * holds.
 */
#include "Cross/RenderAnim/ShaderImp.h"

#include "Cross/RenderAnim/LegacyShaderChunks.h"
#include "Cross/RenderAnim/ShaderFile.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Util/Dictionary.h"

#include <cstring>
#include <new>

// A channel's own settings, made when the channel is first changed.
struct ShaderImp::Channel {
    int32_t kind = 0;
    int32_t mode = 0;
    uint32_t colour = 0xFF000000u;
    Inv::Resource* texture = nullptr; // add-referenced, or none
    int32_t addressMode = vx::ADDRESS_CLAMP;
    int32_t filter = vx::FILTER_LINEARMIPMAPPOINT;
    int32_t texCoordSource = vx::TEXCOORD_UV0;
    float textureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // This and the two matrices below are kept for callers to read back; BuildChannel draws from
    // colour and textureMatrix alone.
    uint32_t colour2 = 0xFF000000u;
    float matrix2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float matrix3[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

namespace {

constexpr int32_t kDiffuse = 0;
constexpr int32_t kOpacity = 4;
constexpr int32_t kSpare = 5;
constexpr int32_t kLightReplace = 6;

enum class TextureAlpha { None, Smooth, OneBit };

// The settings a channel has until it is first changed. Every texture here is null, so copying a
// default into a new record needs no AddRef.
struct ShaderDefaults {
    ShaderImp::Channel channels[Shader::kChannelCount];
    ShaderDefaults()
    {
        for (int32_t i = 0; i < Shader::kChannelCount; ++i) channels[i].kind = i;
        channels[0].colour = channels[0].colour2 = 0xFFFFFFFFu;
        channels[4].colour = channels[4].colour2 = 0xFFFFFFFFu;
        channels[1].colour = channels[1].colour2 = 0xFFE5E5E5u;
        channels[2].texCoordSource = vx::TEXCOORD_REFLECTEDNORMAL;
        channels[6].texCoordSource = vx::TEXCOORD_VERTEX;
        // Alpha 0 makes Apply pick OP_SELECTA for the light selection, so an untouched channel 6
        // leaves the material node in charge. Setting this colour's alpha to 255 switches to the
        // channel instead.
        channels[6].colour = channels[6].colour2 = 0x00000000u;
    }
};

const ShaderDefaults& Defaults()
{
    static const ShaderDefaults s_defaults;
    return s_defaults;
}

struct ChannelOverride {
    int32_t mode = 0;
    uint32_t colour = 0xFF000000u;
    Inv::Resource* texture = nullptr; // add-referenced
};

// Settings shared by every shader for the run.
struct ShaderProgramState {
    // An index into each shader's own variant list; -1 means none. A shader whose list is too
    // short for it, or has an empty slot there, draws with the channel's own texture.
    int32_t activeVariant = -1;
    // Bit n stands for channel n. Switching a bit off keeps the values in overrides for the next
    // time it is switched on.
    uint32_t overrideMask = 0;
    ChannelOverride overrides[Shader::kChannelCount];
    ShaderImp::ApplyHook hook = nullptr;
};

ShaderProgramState& ProgramState()
{
    static ShaderProgramState s_state;
    return s_state;
}

MemoryPool* ChannelPool()
{
    static MemoryPool* s_pool = MemoryPoolObj("ShaderChannelPool", 0, 0, false);
    return s_pool;
}

// The top byte of an ARGB colour: 0x80FFFFFF gives 128, and 255 counts as opaque in the tests
// below.
uint8_t Alpha(uint32_t argb)
{
    return static_cast<uint8_t>(argb >> 24);
}

vx::Texture* DeviceTextureOf(const Inv::Resource* holder)
{
    if (!holder || !holder->GetData()) return nullptr;
    return holder->GetDataAs<Texture>()->GetDeviceTexture();
}

bool HasTexture(const Inv::Resource* holder)
{
    return holder && holder->GetData();
}

// Judges a texture by its device format, not by its pixels, so an RGBA texture counts as smooth
// even if every pixel is solid. No holder, no data or no device texture counts as no alpha.
TextureAlpha AlphaOf(const Inv::Resource* holder)
{
    vx::Texture* texture = DeviceTextureOf(holder);
    if (!texture) return TextureAlpha::None;
    switch (texture->GetFormat()) {
    case vx::TF_RGBA:
    case vx::TF_DXT3:
    case vx::TF_DXT5: return TextureAlpha::Smooth;
    case vx::TF_RGBAMASK:
    case vx::TF_DXT1: return TextureAlpha::OneBit;
    default: return TextureAlpha::None;
    }
}

// The new reference is taken before the old one is given up. If slot and replacement are the same
// resource with a count of one, the other order could destroy it before it is stored again.
void Hold(Inv::Resource*& slot, Inv::Resource* replacement)
{
    if (replacement) replacement->AddRef();
    if (slot) slot->Release();
    slot = replacement;
}

} // namespace

// --- Lifetime ----------------------------------------------------------------------------

ShaderImp::ShaderImp()
{
    // A hook may answer in place of the build, and device creation may fail, so m_deviceShader can
    // still be null after this call. In that case a later Apply tries the build again.
    Apply();
    if (m_deviceShader) m_deviceShader->SetAlphaReference(m_alphaRef);
}

std::unique_ptr<ShaderImp> ShaderImp::CreateNew()
{
    return std::make_unique<ShaderImp>();
}

ShaderImp::~ShaderImp()
{
    // Variant slots are raw pointers, so clearing the vector would not give their references back;
    // each one is released first.
    for (Inv::Resource*& variant : m_variants) Hold(variant, nullptr);
    m_variants.clear();
    for (Channel*& channel : m_channels) {
        if (!channel) continue;
        Hold(channel->texture, nullptr);
        // The record was made by placement new in a pool block, so its destructor is called by
        // hand and the block goes back to the pool; delete would not match the allocation.
        channel->~Channel();
        ChannelPool()->Free(channel);
        channel = nullptr;
    }
    if (!m_deviceShader) return;
    // Only our own root is taken off. If someone has put a node above it, that root stays in place
    // and is what the GetRoot test further down finds.
    if (m_deviceShader->GetRoot() == m_outputSum) m_deviceShader->SetRoot(nullptr);
    for (vx::ShaderNode* node :
         {m_outputSum, m_litProduct, m_lightSum, m_lightSelect, m_diffuseAlpha, m_reflectionProduct, m_materialNode})
        m_deviceShader->FreeNode(node);
    for (ChannelNodes& nodes : m_channelNodes) {
        m_deviceShader->FreeNode(nodes.operation);
        m_deviceShader->FreeNode(nodes.colour);
        m_deviceShader->FreeNode(nodes.texture);
    }
    // Nodes others grafted above our root (the projected-fog overlay) are
    // all that is left under a root now: they go with the shader.
    if (m_deviceShader->GetRoot()) m_deviceShader->FreeGraph();
    m_deviceShader->Release();
}

// The name is kept in three places: the device shader, the key and the base class. A shader named
// before its device shader exists gets the name there from BuildGraph.
void ShaderImp::SetName(const char* name)
{
    if (m_deviceShader) m_deviceShader->SetName(name);
    m_nameKey = KeyFromName(name).value;
    Inv::NamedResource::SetName(name);
}

// --- Channel records -----------------------------------------------------------------------

const ShaderImp::Channel& ShaderImp::Record(int32_t channel) const
{
    return m_channels[channel] ? *m_channels[channel] : Defaults().channels[channel];
}

// The writing side: the first change copies the default into a pool block, so the channel's other
// settings keep their default values. The reference stays valid until the shader is destroyed.
ShaderImp::Channel& ShaderImp::OwnRecord(int32_t channel)
{
    if (!m_channels[channel]) {
        void* block = ChannelPool()->Alloc(sizeof(Channel));
        m_channels[channel] = new (block) Channel(Defaults().channels[channel]);
    }
    return *m_channels[channel];
}

void ShaderImp::SetChannelMode(int32_t channel, int32_t mode)
{
    if (Record(channel).mode == mode) return;
    OwnRecord(channel).mode = mode;
    MarkDirty(channel);
}

int32_t ShaderImp::GetChannelMode(int32_t channel) const
{
    return Record(channel).mode;
}

void ShaderImp::SetChannelColour(int32_t channel, uint32_t colour)
{
    if (Record(channel).colour == colour) return;
    OwnRecord(channel).colour = colour;
    MarkDirty(channel);
    // The opacity channel draws with the diffuse colour: both follow it.
    if (channel == kDiffuse || channel == kOpacity) {
        MarkDirty(kDiffuse);
        MarkDirty(kOpacity);
    }
}

uint32_t ShaderImp::GetChannelColour(int32_t channel) const
{
    return Record(channel).colour;
}

// Marks nothing dirty, since neither BuildChannel nor UpdateBlending reads colour2.
void ShaderImp::SetChannelColour2(int32_t channel, uint32_t colour)
{
    if (Record(channel).colour2 == colour) return;
    OwnRecord(channel).colour2 = colour;
}

uint32_t ShaderImp::GetChannelColour2(int32_t channel) const
{
    return Record(channel).colour2;
}

void ShaderImp::SetChannelTexture(int32_t channel, Inv::Resource* texture)
{
    const Inv::Resource* held = Record(channel).texture;
    // Two holders with the same data count as the same texture, so the old holder is kept and the
    // graph is left alone. GetChannelTexture may therefore return a different holder from the one
    // passed in.
    if (held && texture && held->GetData() == texture->GetData()) return;
    if (held == texture) return;
    Hold(OwnRecord(channel).texture, texture);
    MarkDirty(channel);
}

Inv::Resource* ShaderImp::GetChannelTexture(int32_t channel) const
{
    return Record(channel).texture;
}

void ShaderImp::SetChannelAddressMode(int32_t channel, int32_t mode)
{
    if (Record(channel).addressMode == mode) return;
    OwnRecord(channel).addressMode = mode;
    MarkDirty(channel);
}

int32_t ShaderImp::GetChannelAddressMode(int32_t channel) const
{
    return Record(channel).addressMode;
}

void ShaderImp::SetChannelFilter(int32_t channel, int32_t filter)
{
    if (Record(channel).filter == filter) return;
    OwnRecord(channel).filter = filter;
    MarkDirty(channel);
}

int32_t ShaderImp::GetChannelFilter(int32_t channel) const
{
    return Record(channel).filter;
}

void ShaderImp::SetChannelTexCoordSource(int32_t channel, int32_t source)
{
    if (Record(channel).texCoordSource == source) return;
    OwnRecord(channel).texCoordSource = source;
    MarkDirty(channel);
}

int32_t ShaderImp::GetChannelTexCoordSource(int32_t channel) const
{
    return Record(channel).texCoordSource;
}

void ShaderImp::SetChannelTextureMatrix(int32_t channel, const float* matrix16)
{
    // The comparison is by bytes, not by value: a matrix that differs only in 0.0 against -0.0
    // counts as changed and costs one rebuild of the channel.
    if (std::memcmp(Record(channel).textureMatrix, matrix16, sizeof(float) * 16) == 0) return;
    std::memcpy(OwnRecord(channel).textureMatrix, matrix16, sizeof(float) * 16);
    MarkDirty(channel);
}

void ShaderImp::GetChannelTextureMatrix(int32_t channel, float* matrix16) const
{
    std::memcpy(matrix16, Record(channel).textureMatrix, sizeof(float) * 16);
}

void ShaderImp::SetChannelMatrix2(int32_t channel, const float* matrix16)
{
    if (std::memcmp(Record(channel).matrix2, matrix16, sizeof(float) * 16) == 0) return;
    std::memcpy(OwnRecord(channel).matrix2, matrix16, sizeof(float) * 16);
    MarkDirty(channel);
}

void ShaderImp::GetChannelMatrix2(int32_t channel, float* matrix16) const
{
    std::memcpy(matrix16, Record(channel).matrix2, sizeof(float) * 16);
}

void ShaderImp::SetChannelMatrix3(int32_t channel, const float* matrix16)
{
    if (std::memcmp(Record(channel).matrix3, matrix16, sizeof(float) * 16) == 0) return;
    std::memcpy(OwnRecord(channel).matrix3, matrix16, sizeof(float) * 16);
    MarkDirty(channel);
}

void ShaderImp::GetChannelMatrix3(int32_t channel, float* matrix16) const
{
    std::memcpy(matrix16, Record(channel).matrix3, sizeof(float) * 16);
}

// --- Shader-wide settings --------------------------------------------------------------------

void ShaderImp::SetBlend(int32_t source, int32_t destination)
{
    if (m_blendSrc == source && m_blendDst == destination) return;
    m_blendSrc = source;
    m_blendDst = destination;
    m_blendDirty = true;
}

void ShaderImp::GetBlend(int32_t* source, int32_t* destination) const
{
    *source = m_blendSrc;
    *destination = m_blendDst;
}

// Fixes the device's alpha reference by hand: with m_alphaRefAuto off, UpdateBlending no longer
// sends the device the value it works out.
void ShaderImp::SetAlphaRef(uint8_t value)
{
    m_alphaRef = value;
    if (m_deviceShader) m_deviceShader->SetAlphaReference(value);
    m_alphaRefAuto = false;
}

// --- Variants ----------------------------------------------------------------------------------

void ShaderImp::SetVariantCount(int32_t count)
{
    if (count < 0) count = 0;
    // Slots about to be cut off are released before resize drops their pointers. Going from 5 to 2
    // releases slots 2, 3 and 4; growing adds null slots, which draw with the channel's own
    // texture.
    for (size_t i = static_cast<size_t>(count); i < m_variants.size(); ++i) Hold(m_variants[i], nullptr);
    m_variants.resize(static_cast<size_t>(count), nullptr);
}

// Forgets which variant was last used and marks the variant channel, so the next Apply looks the
// texture up again even if the active index has not moved. Needed after SwapVariantTexture, which
// marks nothing itself.
void ShaderImp::Rebuild()
{
    m_cachedVariant = -1;
    MarkDirty(m_variantChannel);
}

void ShaderImp::SwapVariantTexture(Inv::Resource** previous, int32_t index, Inv::Resource* replacement)
{
    // The index is not checked: it must be at least 0 and below the count given to
    // SetVariantCount.
    Inv::Resource*& slot = m_variants[static_cast<size_t>(index)];
    // The slot's reference passes to the caller; the new holder gets one.
    *previous = slot;
    if (replacement) replacement->AddRef();
    slot = replacement;
}

// --- Program-wide settings ------------------------------------------------------------------

void ShaderImp::SetActiveVariant(int32_t index)
{
    ProgramState().activeVariant = index;
}

void ShaderImp::ClearActiveVariant()
{
    ProgramState().activeVariant = -1;
}

int32_t ShaderImp::GetActiveVariant()
{
    return ProgramState().activeVariant;
}

// Apply rebuilds a channel when its bit here flips, so set the override's mode, colour and texture
// before switching it on. The channel must be 0 to 6, since the shift and the overrides array rely
// on it.
void ShaderImp::EnableChannelOverride(int32_t channel, bool on)
{
    if (on)
        ProgramState().overrideMask |= 1u << channel;
    else
        ProgramState().overrideMask &= ~(1u << channel);
}

bool ShaderImp::IsChannelOverridden(int32_t channel)
{
    return (ProgramState().overrideMask >> channel) & 1u;
}

void ShaderImp::SetChannelOverrideMode(int32_t channel, int32_t mode)
{
    ProgramState().overrides[channel].mode = mode;
}

int32_t ShaderImp::GetChannelOverrideMode(int32_t channel)
{
    return ProgramState().overrides[channel].mode;
}

void ShaderImp::SetChannelOverrideColour(int32_t channel, uint32_t colour)
{
    ProgramState().overrides[channel].colour = colour;
}

uint32_t ShaderImp::GetChannelOverrideColour(int32_t channel)
{
    return ProgramState().overrides[channel].colour;
}

void ShaderImp::SetChannelOverrideTexture(int32_t channel, Inv::Resource* texture)
{
    Hold(ProgramState().overrides[channel].texture, texture);
}

Inv::Resource* ShaderImp::GetChannelOverrideTexture(int32_t channel)
{
    return ProgramState().overrides[channel].texture;
}

// The hook runs first in each Apply, including the one in the constructor. A device shader it
// returns is used as it is, and null lets the normal path go on.
void ShaderImp::SetApplyHook(ApplyHook hook)
{
    ProgramState().hook = hook;
}

ShaderImp::ApplyHook ShaderImp::GetApplyHook()
{
    return ProgramState().hook;
}

// --- Building ----------------------------------------------------------------------------------

void ShaderImp::BuildGraph()
{
    m_deviceShader = vxCreateShader();
    if (!m_deviceShader) return;
    if (GetName()[0]) m_deviceShader->SetName(GetName());
    vx::Shader& s = *m_deviceShader;
    // The fixed part of the graph works out (light select + channel 3) * (channel 0 with channel
    // 4) + channel 2 * channel 1, where the light select chooses between the material node and
    // channel 6.
    m_outputSum = s.CreateNode(vx::NODE_OPERATION);
    m_litProduct = s.CreateNode(vx::NODE_OPERATION);
    m_lightSum = s.CreateNode(vx::NODE_OPERATION);
    m_lightSelect = s.CreateNode(vx::NODE_OPERATION);
    m_diffuseAlpha = s.CreateNode(vx::NODE_OPERATION);
    m_reflectionProduct = s.CreateNode(vx::NODE_OPERATION);
    s.SetOperation(m_outputSum, vx::OP_ADD);
    s.SetOperation(m_litProduct, vx::OP_MULT);
    s.SetOperation(m_lightSum, vx::OP_ADD);
    s.SetOperation(m_lightSelect, vx::OP_SELECTA);
    s.SetOperation(m_diffuseAlpha, vx::OP_ALPHACOMBINE);
    s.SetOperation(m_reflectionProduct, vx::OP_MULT);

    m_materialNode = s.CreateNode(vx::NODE_LIGHT);
    vx::Material material;
    const float colours[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    std::memcpy(material.colour, colours, sizeof(colours));
    material.power = 0.0f;
    s.SetMaterial(m_materialNode, &material);

    s.SetChild(m_outputSum, 0, m_litProduct);
    s.SetChild(m_outputSum, 1, m_reflectionProduct);
    s.SetChild(m_litProduct, 0, m_lightSum);
    s.SetChild(m_litProduct, 1, m_diffuseAlpha);
    s.SetChild(m_lightSum, 0, m_lightSelect);
    s.SetChild(m_lightSelect, 0, m_materialNode);

    // Where each channel's result plugs into the fixed nodes. Channel 5 has no row and is given no
    // target, and BuildChannel returns at once for a channel without one.
    const struct {
        int32_t channel;
        vx::ShaderNode* target;
        int32_t input;
    } places[] = {{3, m_lightSum, 1},     {6, m_lightSelect, 1},       {0, m_diffuseAlpha, 0},
                  {4, m_diffuseAlpha, 1}, {2, m_reflectionProduct, 0}, {1, m_reflectionProduct, 1}};
    for (const auto& place : places) {
        m_channelNodes[place.channel].target = place.target;
        m_channelNodes[place.channel].targetInput = place.input;
        BuildChannel(place.channel);
    }
    s.SetRoot(m_outputSum);
    // Bits 0 to 6, all seven channels. Apply goes on after the build, so this makes it settle the
    // blending and choose the light operation for the new graph too.
    m_dirtyChannels = 0x7F;
}

// Makes the channel's part of the graph match its mode and plugs it into the target. Mode 0 draws
// the colour alone, mode 1 the texture alone, and modes 2, 3 and 4 add, multiply or blend the two
// through an operation node. Texture and colour nodes are kept when not in use and picked up again
// on a later mode change; the operation node is freed and made anew.
void ShaderImp::BuildChannel(int32_t channel)
{
    ChannelNodes& nodes = m_channelNodes[channel];
    if (!nodes.target || !m_deviceShader) return;
    vx::Shader& s = *m_deviceShader;
    s.Invalidate();

    const Channel& record = Record(channel);
    int32_t mode = record.mode;
    uint32_t colour = record.colour;
    const Inv::Resource* texture = record.texture;
    const ShaderProgramState& program = ProgramState();
    // An override wins over a variant, and a variant over the record. The override replaces mode,
    // colour and texture only; address mode, filter, coordinate source and matrix still come from
    // the record.
    if (IsChannelOverridden(channel)) {
        mode = program.overrides[channel].mode;
        colour = program.overrides[channel].colour;
        texture = program.overrides[channel].texture;
    } else if (channel == m_variantChannel && m_cachedVariant >= 0 &&
               static_cast<size_t>(m_cachedVariant) < m_variants.size() && m_variants[m_cachedVariant]) {
        texture = m_variants[m_cachedVariant];
    }

    if (mode != 0) {
        if (!nodes.texture) nodes.texture = s.CreateNode(vx::NODE_TEXTURE);
        s.SetTexture(nodes.texture, DeviceTextureOf(texture));
        s.SetAddressMode(nodes.texture, record.addressMode);
        s.SetFilter(nodes.texture, record.filter);
        s.SetTexCoordSource(nodes.texture, record.texCoordSource);
        s.SetTextureMatrix(nodes.texture, record.textureMatrix);
    }

    vx::ShaderNode* result = nullptr;
    if (mode == 1) {
        if (nodes.colour) {
            // The operation drops its link before the colour node is detached, so that freeing the
            // operation leaves the colour node to be used again.
            if (nodes.operation) s.SetChild(nodes.operation, 1, nullptr);
            s.DetachNode(nodes.colour);
        }
        // Freed and forgotten: a later mode change or the destructor must
        // not use or free it again.
        s.FreeNode(nodes.operation);
        nodes.operation = nullptr;
        result = nodes.texture;
    } else {
        if (mode == 0 && nodes.texture) {
            if (nodes.operation) s.SetChild(nodes.operation, 0, nullptr);
            s.DetachNode(nodes.texture);
        }
        if (!nodes.colour) nodes.colour = s.CreateNode(vx::NODE_COLOUR);
        uint32_t constant = colour;
        // The opacity channel's own colour is not drawn. Its alpha matters only to UpdateBlending,
        // where a value below 255 marks the channel as in use.
        if (channel == kOpacity) constant = Record(kDiffuse).colour;
        if (channel == kSpare) constant = 0xFF000000u;
        s.SetConstantColour(nodes.colour, constant);
        if (mode == 2 || mode == 3 || mode == 4) {
            if (!nodes.operation) nodes.operation = s.CreateNode(vx::NODE_OPERATION);
            s.SetOperation(nodes.operation, mode == 2 ? vx::OP_ADD : mode == 3 ? vx::OP_MULT : vx::OP_BLEND);
            s.SetChild(nodes.operation, 0, nodes.texture);
            s.SetChild(nodes.operation, 1, nodes.colour);
            result = nodes.operation;
        } else {
            s.FreeNode(nodes.operation);
            nodes.operation = nullptr;
            result = nodes.colour;
        }
    }
    s.SetChild(nodes.target, nodes.targetInput, result);
    s.Invalidate();
}

// Works out from the diffuse and opacity channels whether source-alpha blending is really needed,
// and picks the alpha reference. Any other pair of factors is passed on unchanged. A diffuse
// texture in mode 1 with an untouched opacity channel shows the three outcomes: DXT5 keeps
// blending with reference 1, DXT1 turns blending off with reference 128, and a format without
// alpha turns it off with reference 0.
void ShaderImp::UpdateBlending()
{
    bool opaque = true;
    bool alphaTest = false;
    bool decided = false;
    // Sets the reference and the alpha-test flag as a side effect, so the mode cases that follow
    // can overrule both. The opacity texture is classified second and its values replace the
    // diffuse ones.
    auto classify = [&](const Inv::Resource* texture) {
        TextureAlpha alpha = AlphaOf(texture);
        if (alpha == TextureAlpha::Smooth) m_alphaRef = 1;
        if (alpha == TextureAlpha::OneBit) {
            m_alphaRef = 128;
            alphaTest = true;
        }
        return alpha;
    };
    if (m_blendSrc == vx::Blend_SrcAlpha && m_blendDst == vx::Blend_InvSrcAlpha) {
        const Channel& diffuse = Record(kDiffuse);
        if (HasTexture(diffuse.texture)) {
            const bool texOpaque = classify(diffuse.texture) == TextureAlpha::None;
            const bool colourOpaque = Alpha(diffuse.colour) == 255;
            switch (diffuse.mode) {
            case 0:
                opaque = colourOpaque;
                m_alphaRef = 1;
                alphaTest = false;
                break;
            case 1: opaque = texOpaque; break;
            case 2:
            case 4:
                // Blending or adding needs both sides to have alpha before the result counts as
                // translucent. A DXT5 texture with a colour alpha of 255 stays opaque; with 128 it
                // does not.
                opaque = texOpaque || colourOpaque;
                alphaTest = false;
                break;
            case 3:
                opaque = texOpaque && colourOpaque;
                m_alphaRef = 1;
                alphaTest = false;
                break;
            default: break;
            }
        }
        const Channel& opacity = Record(kOpacity);
        if (HasTexture(opacity.texture) || Alpha(opacity.colour) < 255) {
            const bool texOpaque = HasTexture(opacity.texture) && classify(opacity.texture) == TextureAlpha::None;
            switch (opacity.mode) {
            case 0:
            case 2:
            case 4:
                opaque = true;
                m_alphaRef = 0;
                // The resolved factors replace the stored ones, so GetBlend and IsOpaque see the
                // result, not the pair that was set.
                m_blendSrc = vx::Blend_One;
                m_blendDst = vx::Blend_Zero;
                decided = true;
                break;
            case 1: opaque = texOpaque; break;
            case 3:
                opaque = texOpaque;
                m_alphaRef = 1;
                break;
            default: break;
            }
        }
        if (!decided) {
            if (opaque) {
                m_alphaRef = 0;
                m_blendSrc = vx::Blend_One;
                m_blendDst = vx::Blend_Zero;
            } else if (alphaTest) {
                // One-bit alpha is the alpha test's work, not blending's.
                m_blendSrc = vx::Blend_One;
                m_blendDst = vx::Blend_Zero;
            }
        }
    }
    if (m_deviceShader) {
        m_deviceShader->SetBlendFactors(m_blendSrc, m_blendDst);
        const Channel& opacity = Record(kOpacity);
        const bool opacityUsed = HasTexture(opacity.texture) || Alpha(opacity.colour) < 255;
        // With no opacity in play the diffuse input passes through alone; otherwise the two inputs
        // are multiplied.
        m_deviceShader->SetOperation(m_diffuseAlpha, opaque || !opacityUsed ? vx::OP_SELECTA : vx::OP_MULT);
        if (m_alphaRefAuto) m_deviceShader->SetAlphaReference(m_alphaRef);
    }
    m_blendDirty = false;
}

// --- Drawing -----------------------------------------------------------------------------------

vx::Shader* ShaderImp::Apply()
{
    if (ApplyHook hook = ProgramState().hook) {
        if (vx::Shader* answer = hook(*this)) return answer;
    }
    if (!m_deviceShader) BuildGraph();
    if (!m_deviceShader) return nullptr;

    const int32_t active = ProgramState().activeVariant;
    // A shader without variants skips this, so changing the active index costs it nothing.
    if (m_cachedVariant != active && !m_variants.empty()) {
        MarkDirty(m_variantChannel);
        m_cachedVariant = active;
    }
    // Must come before the rebuild, which clears the dirty bits tested here. It also comes before
    // the override bits are merged in, because blending is judged from the records and not from
    // overrides.
    if (m_blendDirty || (m_dirtyChannels & ((1u << kDiffuse) | (1u << kOpacity)))) UpdateBlending();

    const uint32_t overrideMask = ProgramState().overrideMask;
    // The exclusive or leaves the bits that flipped since the last rebuild. A mask of 0b001
    // against a snapshot of 0b101 gives 0b100, so only channel 2 is added to the dirty set.
    m_dirtyChannels |= (overrideMask ^ m_overrideSnapshot) & 0x7Fu;
    if (m_dirtyChannels) {
        for (int32_t channel = 0; channel < kChannelCount; ++channel)
            if (m_dirtyChannels & (1u << channel)) BuildChannel(channel);
        m_overrideSnapshot = overrideMask;
        m_dirtyChannels = 0;
        const Channel& light = Record(kLightReplace);
        const Inv::Resource* lightTexture =
            IsChannelOverridden(kLightReplace) ? ProgramState().overrides[kLightReplace].texture : light.texture;
        // Chooses the light source: the material by default, channel 6 mixed with it when that
        // channel has a texture, or channel 6 alone when it has none and its colour alpha is 255.
        int32_t operation = vx::OP_SELECTA;
        if (HasTexture(lightTexture))
            operation = vx::OP_BLEND;
        else if (Alpha(light.colour) == 255)
            operation = vx::OP_SELECTB;
        m_deviceShader->SetOperation(m_lightSelect, operation);
    }
    return m_deviceShader;
}

// Judged from the records alone, without variants or overrides. Diffuse mode 1 skips the colour
// test because only the texture is drawn there, while a texture format with alpha gives false in
// any mode.
bool ShaderImp::IsOpaque() const
{
    if (m_blendSrc == vx::Blend_One && m_blendDst == vx::Blend_Zero) return true;
    const Channel& diffuse = Record(kDiffuse);
    const int32_t mode = diffuse.mode;
    if ((mode == 0 || mode == 2 || mode == 3 || mode == 4) && Alpha(diffuse.colour) < 255) return false;
    if (AlphaOf(Record(kOpacity).texture) != TextureAlpha::None) return false;
    if (AlphaOf(diffuse.texture) != TextureAlpha::None) return false;
    return true;
}

bool ShaderImp::IsInvisible() const
{
    const Channel& diffuse = Record(kDiffuse);
    // In modes 0 and 3 a colour alpha of 0 makes the final alpha 0 whatever the texture holds. The
    // other modes can still take alpha from the texture, so they never count as invisible.
    return m_blendSrc == vx::Blend_SrcAlpha && m_blendDst == vx::Blend_InvSrcAlpha &&
           (diffuse.mode == 0 || diffuse.mode == 3) && Alpha(diffuse.colour) == 0;
}

// --- Warehouse type ---------------------------------------------------------------------------

const ShaderTypeInfo& ShaderTypeInfo::Instance()
{
    static const ShaderTypeInfo s_instance;
    return s_instance;
}

const char* ShaderTypeInfo::GetTypeName() const
{
    return "Shader";
}

std::unique_ptr<Inv::NamedResource> ShaderTypeInfo::CreateSubstitute(const char* name) const
{
    char translated[Inv::kMaxResourceName];
    TranslateName(translated, name);
    std::unique_ptr<ShaderImp> shader = ShaderImp::CreateNew();
    shader->SetName(translated);
    shader->SetChannelMode(0, 0);
    shader->SetChannelColour(0, kSubstituteColour);
    shader->SetChannelColour2(0, kSubstituteColour);
    return shader;
}

std::unique_ptr<Inv::NamedResource> ShaderTypeInfo::LoadByName(const char* name) const
{
    // The legacy switch is read on each call, so it affects shaders loaded from then on and not
    // those already loaded.
    if (GetLegacyShaderLoading()) return LoadLegacySharedShader(name);
    return LoadSharedShader(name);
}

ShaderTypeInfo::~ShaderTypeInfo() = default;
