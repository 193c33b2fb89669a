#pragma once
// ra::Mesh: the drawable geometry of one mesh slice of a render model. It
// owns one or two device vertex sets (entry 1 the main one, entry 0 an
// optional second set), a list of materials (a shader holder and one
// device prim set per vertex set), bone links, a bounding volume and the
// silhouette data the stencil shadow volumes extrude. The mesh file reader
// fills it through the setters; the warehouse keeps it under MeshTypeInfo.
//
// Draw can lay two projected textures over every material without touching
// the shader resources: a map-sized texture projected from above (the
// caller's, e.g. the fog-of-war map) and a distance fade made from the
// device fog. It does so through the shaders' program-wide apply hook,
// which grafts three texture/operation nodes onto each shader's device
// graph the first time that shader draws projected (kept for the shader's
// life) and remembers them in a cache that lives from InitProjectedFog to
// ShutdownProjectedFog.
//
// Ownership: vertex sets and prim sets are owned (Release); shader holders
// are add-referenced and released. Indices must be in range (callers
// guarantee it). No operation reports errors. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Util/BoundVolume.h"
#include "Engine/Util/Inventory.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"
#include "math/Matrix44f.h"
#include "math/Vector3f.h"

class Texture;
namespace vx {
class PrimSet;
class VertexSet;
} // namespace vx

namespace ra {

struct MeshBoneLink {
    uint32_t nameKey = 1; // KeyFromName of the bone
    int32_t value = 0;
};

struct MeshMaterial {
    Inv::Resource* shader = nullptr;               // "Shader" holder, add-referenced
    vx::PrimSet* primSets[2] = {nullptr, nullptr}; // owned; over vertex set 0 and 1
};

struct ShadowFace {
    Math::Vector3f normal;
    int32_t vertices[3] = {0, 0, 0}; // into the shadow positions
};

struct ShadowEdge {
    int32_t vertex = 0; // a vertex of the edge
    int32_t unused = 0;
    int32_t faces[2] = {0, 0}; // the two adjacent faces
    Math::Vector3f ends[2];
};

class Mesh : public Inv::NamedResource {
public:
    static constexpr int32_t kMainVertexSet = 1;

    Mesh() = default;
    ~Mesh() override;

    void SetName(const char* name) override;
    uint32_t GetNameKey() const { return m_nameKey; }

    // Draws every visible material once over vertex set `geometry` (the main
    // set when that one is missing). With a view transform and a projected
    // texture, and no other apply hook installed, the texture is projected
    // from above onto a map of width x height (a size of 0 keeps the
    // projection of the previous draw) and faded by the device fog.
    void Draw(int32_t geometry, const Math::Matrix43f* view, const Texture* projected, float mapWidth, float mapHeight);

    int32_t GetFileValue() const { return m_fileValue; }
    void SetFileValue(int32_t value) { m_fileValue = value; }
    // The file's flags byte, kept whole (the model instance hands it on).
    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }
    int32_t GetGeometryValue(int32_t index) const { return m_geometryValues[index]; }
    void SetGeometryValue(int32_t index, int32_t value) { m_geometryValues[index] = value; }

    int32_t GetBoneLinkCount() const { return static_cast<int32_t>(m_boneLinks.size()); }
    // New links get the key 1.
    void ResizeBoneLinks(int32_t count);
    void SetBoneLink(int32_t index, uint32_t nameKey, int32_t value);
    const MeshBoneLink& GetBoneLink(int32_t index) const { return m_boneLinks[static_cast<size_t>(index)]; }

    // Takes the vertex set (releasing the one held there) and binds it to
    // every material's prim set of that index.
    void SetVertexSet(int32_t index, vx::VertexSet* vertexSet);
    vx::VertexSet* GetVertexSet(int32_t index) const { return m_geometry[index]; }

    int32_t GetMaterialCount() const { return static_cast<int32_t>(m_materials.size()); }
    // New materials are empty; dropped ones release what they hold.
    void ResizeMaterials(int32_t count);
    void SetMaterialShader(int32_t material, Inv::Resource* shader);
    Inv::Resource* GetMaterialShader(int32_t material) const
    {
        return m_materials[static_cast<size_t>(material)].shader;
    }
    // Takes the prim set (releasing one held there).
    void SetMaterialPrimSet(int32_t material, int32_t geometry, vx::PrimSet* primSet);
    vx::PrimSet* GetMaterialPrimSet(int32_t material, int32_t geometry) const
    {
        return m_materials[static_cast<size_t>(material)].primSets[geometry];
    }
    // First material whose shader has the name key; -1 when none.
    int32_t FindMaterial(uint32_t nameKey) const;

    void SetBounds(const BoundVolume& bounds) { m_bounds = bounds; }
    const BoundVolume& GetBoundVolume() const { return m_bounds; }

    std::vector<Math::Vector3f>& ShadowPositions() { return m_shadowPositions; }
    std::vector<ShadowFace>& ShadowFaces() { return m_shadowFaces; }
    std::vector<ShadowEdge>& ShadowEdges() { return m_shadowEdges; }
    const std::vector<Math::Vector3f>& ShadowPositions() const { return m_shadowPositions; }
    const std::vector<ShadowFace>& ShadowFaces() const { return m_shadowFaces; }
    const std::vector<ShadowEdge>& ShadowEdges() const { return m_shadowEdges; }

private:
    uint32_t m_nameKey = 1;
    int32_t m_fileValue = 0;
    uint8_t m_flags = 1; // a version 1 mesh has no flags byte
    std::vector<MeshBoneLink> m_boneLinks;
    vx::VertexSet* m_geometry[2] = {nullptr, nullptr}; // owned
    int32_t m_geometryValues[2] = {0, 0};
    std::vector<MeshMaterial> m_materials;
    std::vector<Math::Vector3f> m_shadowPositions;
    std::vector<ShadowFace> m_shadowFaces;
    std::vector<ShadowEdge> m_shadowEdges;
    BoundVolume m_bounds;
};

// The projected-fog state: InitProjectedFog at game loading (empties the
// cache and makes the 2 x 1 fade texture "Geometry Projected Fog Texture",
// opaque white then transparent white), ShutdownProjectedFog at unloading
// (empties the cache, releasing its shaders, and drops the fade texture).
void InitProjectedFog();
void ShutdownProjectedFog();
// Shaders the projection has extended so far (for reports and tests).
int32_t GetProjectedFogCacheSize();
// The fade texture between InitProjectedFog and ShutdownProjectedFog, or
// null (also when the device could not make it).
const Texture* GetProjectedFogTexture();

// The texture matrices of a projected draw (row vectors, 4x4). The
// projection maps view-space positions back to the world and the world's
// horizontal plane onto 0..1 over a map of width x height (both > 0). The
// fade maps view depth from the fog start (at least 55) to its end (at
// least 10 further) onto 0.25..0.75 in u.
Math::Matrix44f MakeProjectionTextureMatrix(const Math::Matrix43f& view, float mapWidth, float mapHeight);
Math::Matrix44f MakeFogFadeTextureMatrix(float fogStart, float fogEnd);

} // namespace ra

// The oriented box of a bound volume (centre, half extents, axes).
MathPrim::OBBf BoxOfBoundVolume(const BoundVolume& volume);

// The warehouse type "Mesh": names are lower-cased copies; meshes are only
// registered by the readers, never loaded by name, and have no substitute.
class MeshTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const MeshTypeInfo& Instance();

    const char* GetTypeName() const override;
    void TranslateName(char* dst, const char* src) const override;
    std::unique_ptr<Inv::NamedResource> CreateSubstitute(const char* name) const override;
    std::unique_ptr<Inv::NamedResource> LoadByName(const char* name) const override;
    ~MeshTypeInfo() override;
};

// The registered mesh of a name, borrowed; null when none (meshes are
// never loaded by name).
Inv::Resource* FindNamedMesh(const char* name);
// Registers the mesh under its name in the current warehouse frame; null
// (and the mesh destroyed) when the name is taken or empty.
Inv::Resource* AddMeshToWarehouse(std::unique_ptr<ra::Mesh> mesh);
