#pragma once
// Decal textures: the rules every decal on the terrain shares, static or
// dynamic. A decal name becomes a canonical texture name (NormaliseDecalName),
// the texture loads with a fallback (LoadDecalTexture), and a record owns the
// texture together with the small shader its kind draws with: DecalTexture
// for static decals (registered by id in the static decal set) and
// DynamicDecalType for dynamic decals (registered by index).
//
// Canonical decal name: lower case, forward slashes, no drive or alias
// prefix, no extension, always starting with "art/decals/". The stripped
// name must fit in 255 characters and the result in 259, so a name needing
// the prefix may keep at most 248 characters once its alias is gone.
//
// Shaders (both kinds): operation 3 (multiply) over a clamped texture node
// and a colour node, alpha-blended (6, 7). A DecalTexture's colour is the
// constant 0x2080FF80 whose alpha the static decal mesh replaces per draw; a
// DynamicDecalType's is the vertex colour and its texture filter is
// "linearmipmappoint". Blend rule: a texture whose name marks it additive
// ("_add." inside it, or "_add" at the end of a canonical name) blends 1, 1.
//
// Failures: a name too long for the buffers is refused with the warning
// "DECAL -- Decal name too long, ignored: '%s'." on channel "ART"; a missing
// texture is the warning "DECAL -- Failed to load decal '%s', using default."
// and "art/decals/baddecal" is used; a missing fallback is fatal. Without a
// device the records have no shader and draw nothing. Main thread only.
#include "Engine/Util/Dictionary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Texture;
struct StaticDecal;

namespace vx {
class PrimSet;
class Shader;
struct ShaderNode;
} // namespace vx

constexpr size_t kDecalNameBuffer = 260; // the result, terminator included
constexpr size_t kDecalStrippedBuffer = 256;
constexpr const char* kDecalFolder = "art/decals/";
constexpr const char* kFallbackDecal = "art/decals/baddecal";

// Writes the canonical name of `name` (null or empty: ""). False, with the
// warning above and "" written, for a name the buffers cannot hold.
bool NormaliseDecalName(char (&destination)[kDecalNameBuffer], const char* name);
// The shared name dictionary's key of the canonical name (added when new);
// INVALID for a refused name.
Dictionary::Key DecalNameKey(const char* name);
// The texture of a canonical name, or the fallback carrying that name; never
// null (a missing fallback is fatal).
std::unique_ptr<Texture> LoadDecalTexture(const char* canonicalName);
// The blend rule's test of a texture resource name.
bool IsAdditiveDecalName(const char* name);

// The four size queries of both records; 1 without a texture.
struct DecalTextureSize {
    static int32_t Width(const Texture* texture);
    static int32_t Height(const Texture* texture);
    static int32_t DeviceWidth(const Texture* texture);
    static int32_t DeviceHeight(const Texture* texture);
};

// What both records hold: the texture (owned, or none yet) and the shader
// built for their kind (owned; none without a device), with its three nodes.
class DecalShaderRecord {
public:
    DecalShaderRecord(const DecalShaderRecord&) = delete;
    DecalShaderRecord& operator=(const DecalShaderRecord&) = delete;

    // Takes ownership, releasing the texture held before; binds it and
    // applies the blend rule.
    void SetTexture(std::unique_ptr<Texture> texture);
    Texture* GetTexture() const { return m_texture.get(); }

    vx::Shader* GetShader() const { return m_shader; }
    vx::ShaderNode* GetOperationNode() const { return m_operationNode; }
    vx::ShaderNode* GetTextureNode() const { return m_textureNode; }
    vx::ShaderNode* GetColourNode() const { return m_colourNode; }

    int32_t Width() const { return DecalTextureSize::Width(m_texture.get()); }
    int32_t Height() const { return DecalTextureSize::Height(m_texture.get()); }
    int32_t DeviceWidth() const { return DecalTextureSize::DeviceWidth(m_texture.get()); }
    int32_t DeviceHeight() const { return DecalTextureSize::DeviceHeight(m_texture.get()); }

protected:
    // vertexColour: the dynamic kind's shader (vertex colour, filtered);
    // else the static kind's (constant colour).
    explicit DecalShaderRecord(bool vertexColour);
    // Releases the shader, then the texture.
    ~DecalShaderRecord();

private:
    std::unique_ptr<Texture> m_texture;
    vx::Shader* m_shader = nullptr; // owned
    vx::ShaderNode* m_operationNode = nullptr;
    vx::ShaderNode* m_textureNode = nullptr;
    vx::ShaderNode* m_colourNode = nullptr;
};

class DecalTexture : public DecalShaderRecord {
public:
    // Builds the shader; no texture yet.
    DecalTexture(const char* canonicalName, int32_t id);
    ~DecalTexture();

    int32_t GetId() const { return m_id; }
    const std::string& GetName() const { return m_name; }
    int32_t GetUseCount() const { return m_useCount; }
    void SetUseCount(int32_t count) { m_useCount = count; }
    std::vector<StaticDecal*>& VisibleDecals() { return m_visible; }

private:
    int32_t m_id = 0;
    std::string m_name;
    int32_t m_useCount = 0;
    std::vector<StaticDecal*> m_visible;
};

class DynamicDecalType : public DecalShaderRecord {
public:
    // Canonical name, key, shader, then the texture of LoadDecalTexture.
    explicit DynamicDecalType(const char* name);
    ~DynamicDecalType();

    // Makes the shader the prim set's; false without a shader.
    bool Bind(vx::PrimSet& primSet) const;
    Dictionary::Key GetKey() const { return m_key; }

private:
    Dictionary::Key m_key = Dictionary::Key::INVALID;
};
