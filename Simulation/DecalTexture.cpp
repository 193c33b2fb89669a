/*
 * Brings decal names into one canonical form and builds the shader and texture that static and
 * dynamic decals are drawn with. A record's constructor creates a shader without a texture;
 * SetTexture then hands it one and picks the blend mode from the texture's name. A dynamic type
 * does all of this while it is constructed, whereas a static one waits for SetTexture. Without a
 * device the shader and its nodes are null, which binding and releasing check for.
 */
#include "Simulation/DecalTexture.h"

#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr uint32_t kDecalArtCode = DB_CODE("ART");
constexpr uint32_t kStaticDecalColour = 0x2080FF80;
// Length of kDecalFolder without its terminating zero; the prefix test and the result's length
// both rely on it, so the two must change together.
constexpr size_t kDecalFolderLength = 11;

// The shader both records draw with; null without a device. The colour node
// reads a constant (static decals) or the vertex colour (dynamic ones).
struct DecalShaderNodes {
    vx::Shader* shader = nullptr;
    vx::ShaderNode* operation = nullptr;
    vx::ShaderNode* texture = nullptr;
    vx::ShaderNode* colour = nullptr;
};

DecalShaderNodes BuildDecalShader(bool vertexColour)
{
    DecalShaderNodes nodes;
    nodes.shader = vxCreateShader();
    vx::Shader* shader = nodes.shader;
    if (shader == nullptr) return nodes;
    shader->Invalidate();
    nodes.texture = shader->CreateNode(vx::NODE_TEXTURE);
    shader->SetTexture(nodes.texture, nullptr);
    shader->SetAddressMode(nodes.texture, vx::ADDRESS_CLAMP); // edge texels repeat outside 0..1
    nodes.colour = shader->CreateNode(vx::NODE_COLOUR);
    if (vertexColour) {
        shader->SetColourSource(nodes.colour, vx::COLOUR_DIFFUSE);
    } else {
        shader->SetColourSource(nodes.colour, vx::COLOUR_CONSTANT);
        shader->SetConstantColour(nodes.colour, kStaticDecalColour);
    }
    nodes.operation = shader->CreateNode(vx::NODE_OPERATION);
    shader->SetOperation(nodes.operation, vx::OP_MULT);
    shader->SetChild(nodes.operation, 0, nodes.texture);
    shader->SetChild(nodes.operation, 1, nodes.colour);
    shader->SetRoot(nodes.operation);
    shader->Invalidate();
    shader->SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
    // The renderer driver's two states after the blend pair.
    shader->SetRenderState(5);
    shader->SetFlag(2 != 0);
    if (vertexColour) shader->SetFilter(nodes.texture, vx::FILTER_LINEARMIPMAPPOINT);
    return nodes;
}

// Binds the texture and applies the blend rule to its name.
void BindDecalTexture(vx::Shader* shader, vx::ShaderNode* textureNode, const Texture* texture)
{
    if (shader == nullptr) return;
    shader->SetTexture(textureNode, texture ? texture->GetDeviceTexture() : nullptr);
    if (texture && IsAdditiveDecalName(texture->GetName())) {
        shader->SetBlendFactors(vx::Blend_One, vx::Blend_One);
    } else {
        // Set here as well, because the shader may still hold the additive factors of an earlier
        // texture.
        shader->SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
    }
}

void ReleaseDecalShader(vx::Shader*& shader)
{
    if (shader) shader->Release();
    shader = nullptr;
}

} // namespace

// Drops everything up to the last colon, one leading slash and the extension, unifies slashes and
// case, and adds the folder if it is absent: "C:\Art\Decals\Fire.TGA" and "fire.tga" both give
// "art/decals/fire". Null or empty gives an empty name and counts as success; false means too
// long, with the destination left empty.
bool NormaliseDecalName(char (&destination)[kDecalNameBuffer], const char* name)
{
    destination[0] = '\0';
    if (name == nullptr || *name == '\0') return true;
    std::string_view rest(name);
    if (const size_t colon = rest.rfind(':'); colon != std::string_view::npos) rest.remove_prefix(colon + 1);
    if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);

    std::string stripped(rest);
    for (char& c : stripped)
        if (c == '\\') c = '/';
    if (const size_t dot = stripped.rfind('.'); dot != std::string::npos) stripped.resize(dot);
    // The cast is needed because a plain char may be negative, for which std::tolower is
    // undefined.
    for (char& c : stripped) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // Compared after slashes and case are unified, so "Art\Decals\" counts as the prefix too.
    const bool prefixed = stripped.compare(0, kDecalFolderLength, kDecalFolder) == 0;
    const size_t resultLength = prefixed ? stripped.size() : kDecalFolderLength + stripped.size();
    // The stripped name is measured before the cut at the extension, as
    // the working buffer receives it whole.
    if (rest.size() >= kDecalStrippedBuffer || resultLength >= kDecalNameBuffer) {
        dbWarningf(kDecalArtCode, "DECAL -- Decal name too long, ignored: '%s'.", name);
        return false;
    }
    std::string result = prefixed ? stripped : std::string(kDecalFolder) + stripped;
    std::memcpy(destination, result.c_str(), result.size() + 1);
    return true;
}

// Spellings that normalise alike share one key. A name that is too long gives INVALID; null and
// empty are both keyed as the empty string.
Dictionary::Key DecalNameKey(const char* name)
{
    char canonical[kDecalNameBuffer];
    if (!NormaliseDecalName(canonical, name)) return Dictionary::Key::INVALID;
    return KeyFromName(canonical);
}

std::unique_ptr<Texture> LoadDecalTexture(const char* canonicalName)
{
    const char* name = canonicalName ? canonicalName : "";
    std::unique_ptr<Texture> texture = Texture::LoadFromFile(name, false);
    if (!texture) {
        dbWarningf(kDecalArtCode, "DECAL -- Failed to load decal '%s', using default.", name);
        texture = Texture::LoadFromFile(kFallbackDecal, false);
        if (!texture) dbFatalf("DECAL -- Failed to load default decal '%s'!", kFallbackDecal);
    }
    // The fallback also takes the requested name, so the blend rule follows the decal asked for
    // and not the default picture.
    texture->SetName(name);
    return texture;
}

bool IsAdditiveDecalName(const char* name)
{
    if (name == nullptr) return false;
    // A canonical name has lost its extension, so "fire_add.tga" is kept as
    // "art/decals/fire_add": the marker counts at the end of the name too.
    const std::string_view text(name);
    return text.find("_add.") != std::string_view::npos || text.ends_with("_add");
}

// A full width above 1 wins, otherwise the device texture's own width is taken: 256 gives 256
// whatever the device holds, 1 gives the device's width. Without a device texture the answer is 1,
// not 0.
int32_t DecalTextureSize::Width(const Texture* texture)
{
    if (texture == nullptr || texture->GetDeviceTexture() == nullptr) return 1;
    if (texture->GetFullWidth() > 1) return static_cast<int32_t>(texture->GetFullWidth());
    return texture->GetDeviceTexture()->GetWidth();
}

int32_t DecalTextureSize::Height(const Texture* texture)
{
    if (texture == nullptr || texture->GetDeviceTexture() == nullptr) return 1;
    if (texture->GetFullHeight() > 1) return static_cast<int32_t>(texture->GetFullHeight());
    return texture->GetDeviceTexture()->GetHeight();
}

int32_t DecalTextureSize::DeviceWidth(const Texture* texture)
{
    if (texture == nullptr || texture->GetDeviceTexture() == nullptr) return 1;
    return texture->GetDeviceTexture()->GetWidth();
}

int32_t DecalTextureSize::DeviceHeight(const Texture* texture)
{
    if (texture == nullptr || texture->GetDeviceTexture() == nullptr) return 1;
    return texture->GetDeviceTexture()->GetHeight();
}

// --- Records -------------------------------------------------------------------

DecalShaderRecord::DecalShaderRecord(bool vertexColour)
{
    const DecalShaderNodes nodes = BuildDecalShader(vertexColour);
    m_shader = nodes.shader;
    m_operationNode = nodes.operation;
    m_textureNode = nodes.texture;
    m_colourNode = nodes.colour;
}

DecalShaderRecord::~DecalShaderRecord()
{
    // The shader goes first, since its texture node was given the device texture that came from
    // m_texture.
    ReleaseDecalShader(m_shader);
    m_texture.reset();
}

// Takes ownership and destroys the texture held before. Null is allowed: it clears the node and
// selects alpha blending.
void DecalShaderRecord::SetTexture(std::unique_ptr<Texture> texture)
{
    m_texture = std::move(texture);
    BindDecalTexture(m_shader, m_textureNode, m_texture.get());
}

DecalTexture::DecalTexture(const char* canonicalName, int32_t id)
    : DecalShaderRecord(false), m_id(id), m_name(canonicalName ? canonicalName : "")
{}

DecalTexture::~DecalTexture() = default;

DynamicDecalType::DynamicDecalType(const char* name) : DecalShaderRecord(true)
{
    char canonical[kDecalNameBuffer];
    // The result is not needed: a name that is too long leaves the buffer empty, and the key and
    // the texture are then taken from the empty name.
    NormaliseDecalName(canonical, name);
    m_key = DecalNameKey(canonical);
    SetTexture(LoadDecalTexture(canonical));
}

DynamicDecalType::~DynamicDecalType() = default;

bool DynamicDecalType::Bind(vx::PrimSet& primSet) const
{
    // Without a shader the primitive set is left untouched and the caller learns it from false.
    if (GetShader() == nullptr) return false;
    primSet.SetShader(GetShader());
    return true;
}
