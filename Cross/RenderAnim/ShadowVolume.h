#pragma once
// Stencil shadow volumes: models cast hard shadows of the key light by
// extruding each mesh slice's silhouette away from the light, counting the
// volumes into the stencil buffer (depth-fail: back faces increment, front
// faces decrement where the depth test fails) and darkening the pixels whose
// stencil stays at least 1 with a full-screen quad.
//
// One global ShadowVolumeManager, made at game loading only when the device
// can mask colour writes and the frame buffer has a stencil buffer; every
// user asks Instance first and does nothing when it is null.
//
// Each model instance owns a small caster tree (a root with one leaf per
// mesh slice, MeshGroup::CreateShadowCasters); each leaf's ShadowCaster
// keeps the world-space volume of its slice. A frame runs:
//   Cull (view volume)        before models are drawn;
//   per model instance: SetReceiver, BeginModel (tree); the mesh group draw
//     calls ResetSlice, then per slice BuildVolume after the slice's
//     model-view matrix is current, and NextSlice; BeginModel (null) after;
//   Render (camera)           once, after every model is drawn.
// A caster's volume is rebuilt only when its slice moved (some element of
// the world transform by 0.001 or more); otherwise it is reused.
//
// Casters come from the memory pool "ShadowCasterInfoMem". Main thread only.
#include "Cross/RenderAnim/LightManager.h"
#include "math/Frustum.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

class RenderModelInstance;
struct CameraDesc;
namespace ra {
class Mesh;
}
namespace vx {
class PrimSet;
class Shader;
struct ShaderNode;
class VertexSet;
} // namespace vx

// The reciprocal square root in single precision: the bit pattern
// 0x5F3759DF minus half the argument's bits, then two Newton steps.
float InvSqrtFast(float x);

struct ShadowCaster {
    static constexpr int32_t kStateNone = 0;   // no volume is ever built
    static constexpr int32_t kStateVolume = 4; // the mesh has positions, faces and edges

    int32_t state = kStateNone;
    // The mesh's bounding box at first; after a build the axis-aligned box
    // of the slice and its shadow on the ground (y = 0).
    MathPrim::OBBf bounds;
    Math::Matrix43f world;                      // the slice transform the volume was built for
    std::vector<Math::Vector3f> volumeVertices; // world space, three per triangle
    std::vector<Math::Vector3f> volumeNormals;  // one unit normal per triangle
    const RenderModelInstance* owner = nullptr;
    int32_t slice = 0;
    float distanceSq = 0.0f; // from the camera, set by Render
    bool visible = false;    // set by Cull and BuildVolume, cleared by Render
};

// A model instance's casters: a root (kind 0) with one leaf (kind 1) per mesh
// slice, in slice order.
struct ShadowCasterNode {
    static constexpr int32_t kRoot = 0;
    static constexpr int32_t kLeaf = 1;

    int32_t kind = kRoot;
    std::vector<ShadowCasterNode*> children; // owned by the tree's holder
    ShadowCaster* caster = nullptr;          // leaves only; owned by the manager
};

// Per-frame statistics of Render: casters with volume data, visible casters;
// the other entries stay 0.
struct ShadowStats {
    static constexpr int32_t kCasterCount = 6;
    static constexpr int32_t kVisibleCount = 7;
    uint32_t values[10] = {};
};

class ShadowVolumeManager {
public:
    static constexpr int32_t kMaxVertices = 0xFFFF;
    static constexpr uint8_t kDefaultStrength = 160;
    static constexpr uint32_t kDefaultColour = 0xA0000000u; // 0xAARRGGBB
    // A light that drops less than this (sin 1 degree) per unit travelled is
    // taken as grazing: its shadow is tilted down to this slope so that it
    // meets the ground at a finite distance.
    static constexpr float kMinLightDrop = 0.0174524f;

    // Traces and makes nothing without colour write masks (driver capability
    // 0x200) or without a stencil buffer (display mode surface flag 8); both
    // traces can appear. Otherwise replaces the instance.
    static void Create();
    static void Destroy();
    static ShadowVolumeManager* Instance();

    // Needs an open device (it makes its vertex set, prim set and shader).
    ShadowVolumeManager();
    ~ShadowVolumeManager();
    ShadowVolumeManager(const ShadowVolumeManager&) = delete;
    ShadowVolumeManager& operator=(const ShadowVolumeManager&) = delete;

    // A caster for one slice of the owner's mesh group (state none, identity
    // world, bounds = the slice mesh's box). The manager owns it until
    // RemoveCaster.
    ShadowCaster* AddCaster(const RenderModelInstance* owner, int32_t slice);
    void SetCasterState(ShadowCaster* caster, int32_t state);
    // Frees the caster; null or an unknown caster is ignored.
    void RemoveCaster(ShadowCaster* caster);
    const std::vector<ShadowCaster*>& GetCasters() const { return m_casters; }

    // The scene's shadow darkness 0..255: 0 switches shadow volumes off;
    // 255 gives the default alpha 160.
    void SetShadowAlpha(uint8_t value);
    // 0xAARRGGBB; an alpha of 0 becomes 160.
    void SetShadowColour(uint32_t colour);
    uint32_t GetShadowColour() const { return m_shadowColour; }
    uint8_t GetStrength() const { return m_strength; }

    void SetReceiver(uint32_t receiver) { m_receiver = receiver; }
    uint32_t GetReceiver() const { return m_receiver; }
    // The caster tree of the model about to be drawn, or null for geometry
    // that casts no shadow. Resets the slice index.
    void BeginModel(const ShadowCasterNode* casters);
    void ResetSlice() { m_sliceIndex = 0; }
    void NextSlice() { ++m_sliceIndex; }

    // Brings the current slice's volume up to date for the model-view matrix
    // on the device's stack; view is the camera's view transform (null: the
    // identity).
    void BuildVolume(const Math::Matrix43f* view);
    // Marks the casters whose owner shows them and whose bounds meet the
    // view volume.
    void Cull(const Frustum& volume);
    // Draws the visible volumes into the stencil buffer and darkens the
    // shadowed pixels. Returns this frame's statistics.
    const ShadowStats& Render(const CameraDesc& camera);

    uint32_t GetTriangleCount() const { return m_triangleCount; }
    const std::vector<ShadowCaster*>& GetDrawList() const { return m_drawList; }
    vx::VertexSet* GetVertexSet() const { return m_vertexSet; }
    vx::PrimSet* GetPrimSet() const { return m_primSet; }
    vx::Shader* GetShader() const { return m_shader; }

private:
    void RebuildVolume(ShadowCaster& caster, const ra::Mesh& mesh, const Math::Matrix43f& world,
                       const Math::Vector3f& light);
    bool FillVertexSet(uint32_t* total);
    void DrawStencilPass(const CameraDesc& camera);
    void DrawDarkeningPass();

    std::vector<ShadowCaster*> m_casters;
    std::vector<ShadowCaster*> m_drawList;
    Frustum m_cullVolume; // every plane (0, 1, 0, 0) until the first Cull
    uint32_t m_receiver = LightManager::kInvalidId;
    const ShadowCasterNode* m_currentCasters = nullptr;
    int32_t m_sliceIndex = 0;
    vx::PrimSet* m_primSet = nullptr;
    vx::VertexSet* m_vertexSet = nullptr;
    vx::Shader* m_shader = nullptr;
    vx::ShaderNode* m_colourNode = nullptr;
    uint32_t m_triangleCount = 0;
    uint32_t m_shadowColour = kDefaultColour;
    ShadowStats m_stats;
    uint8_t m_strength = kDefaultStrength;
};

// The mesh whose slice the caster shadows (through its owner's mesh group),
// or null.
const ra::Mesh* ShadowCasterMesh(const ShadowCaster& caster);

// The silhouette of a mesh seen from a light: appends, for every silhouette
// edge, the extruded triangle (P0, P1, far) and, for every face turned to
// the light, the face itself, all in world space, with one unit normal per
// triangle. light is the unit direction the light travels in world space.
// Returns the triangles added. BuildVolume's core, public for tests and
// measurement.
uint32_t ExtractShadowVolume(const ra::Mesh& mesh, const Math::Matrix43f& world, const Math::Vector3f& light,
                             std::vector<Math::Vector3f>& vertices, std::vector<Math::Vector3f>& normals);
