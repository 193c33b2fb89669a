#pragma once
// The render terrain: the height map as the game draws it. It is the same
// object the simulation queries (a TerrainHM), and adds what turns the
// height grid into pixels every frame:
//  - the ground cut into P x P-cell patches, each with a mesh (TerrainMesh),
//    a colour texture, an overlay texture, a detail texture reference and a
//    vertex set of its own (position and the whole-terrain texture
//    coordinates that the lighting and fog-of-war passes map with);
//  - a dirty bit per patch: geometry is rebuilt only for dirty patches, and
//    only right before it is needed (UpdateVisibility, Draw);
//  - a visible bit per patch, written by culling the patches' bounds tree
//    against the frame's frustum; only patches rejected one by one count
//    toward the statistics channel "trisFrustumCulled";
//  - the environment values (sun, ambient, fog) and switches the rest of
//    the visual side reads back.
//
// Patches: columns = (grid width - 1) / P, rows = (grid height - 1) / P;
// with the border flag every per-patch grid is twice that each way. Patch
// (c, r) covers height-array cells c*P .. c*P + P - 1 by r*P .. r*P + P - 1.
//
// The lighting (the sun's shadows marched along x, baked into a lighting
// texture through an 8 x 8 colour table), the fog-of-war textures (two
// that take turns) and the projected fog live in TerrainLighting.cpp; the
// water (an animated, alpha-blended sheet per patch from a water set) in
// TerrainWater.cpp; the sky model drawn around the camera in
// TerrainSky.cpp.
//
// Without a device nothing is made or drawn; the grids, bits and switches
// work the same (headless). Main thread only; every device call is made
// inside a scene.
#include "Engine/Util/StatGraph.h"
#include "Simulation/PatchBoundsTree.h"
#include "Simulation/TerrainBaseMesh.h"
#include "Simulation/TerrainHM.h"
#include "math/BitGrid.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DynamicDecals;
class Frustum;
class RenderModelInstance;
namespace Inv {
class Resource;
}
class StaticDecals;
class TerrainMesh;
namespace Math {
struct Matrix22f;
}
class Texture;
struct CameraDesc;

namespace vx {
class PrimSet;
class Shader;
class Texture;
class VertexSet;
struct ShaderNode;
} // namespace vx

class Terrain : public TerrainHM, public TerrainMeshHost {
public:
    // Patch vertex sets: position (stream 0) and one coordinate pair
    // (stream 5).
    static constexpr uint32_t kPatchVertexFormat = 33;
    static constexpr int32_t kTriangleList = 3;
    static constexpr float kDefaultLodDistanceSq = 40000.0f;
    static constexpr float kDetailDistanceSq = 202500.0f;
    static constexpr const char* kCulledChannel = "trisFrustumCulled";
    // Copies one device texture into another (data: source, destination).
    static constexpr int32_t kControlCopyTexture = 10;
    // The sun outranks every other light.
    static constexpr float kSunLightPriority = 10000.0f;

    // Empty grids, the defaults of every value, the statistics channels;
    // the sun as the key light of the light manager (when one exists) and
    // the device's ambient colour at 0.2 grey. The destructor removes the
    // sun.
    Terrain();
    ~Terrain() override;
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // TerrainHM::CreateGrid, then every per-patch structure sized for the
    // patch size set before: a fresh shared triangle list, vertex sets,
    // empty meshes and textures, every patch dirty and none visible. The
    // bounds tree is sized before the lighting textures are made, so a
    // grid whose lighting textures fail still culls and draws its ground;
    // such a failure ends the call there (the cull grid keeps its size).
    void CreateGrid() override;
    // Unchanged value: nothing. Else stored, and a fog-of-war refresh is
    // requested.
    void SetFogOfWarOff(bool off) override;
    bool IsFogOfWarOff() const override { return m_fogOfWarOff; }

    // --- TerrainMeshHost ----------------------------------------------------
    vx::PrimSet* GetPatchIndexSet() override { return m_patchIndexSet; }
    float GetCellSize() const override { return TerrainHM::GetCellSize(); }
    void FillPatchVertices(vx::VertexSet& set, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                           int32_t lastRow) override;

    // The static decals' vertices over a cell rectangle of the ground
    // (TerrainDecalMesh.h, FillDecalVertices); false, nothing written, for
    // a rectangle off the height array or too large for the set.
    bool FillDecalVertices(vx::VertexSet& set, int32_t x0, int32_t x1, int32_t z0, int32_t z1, const Math::Matrix22f& m,
                           float centreX, float centreZ, bool addHalf) const;

    // --- Frame --------------------------------------------------------------
    // Rebuilds the dirty patches, then culls through the bounds tree; a
    // per-patch grid less than two patches across has a tree without levels
    // and is culled patch by patch against the meshes' boxes (each rejected
    // patch counted).
    void UpdateVisibility(const CameraDesc& camera, const Frustum& frustum);
    // The ground (mesh shader mode 0, back to 3 after) and, with the flag,
    // the lighting pass; the device's fog switch and record come back as
    // they were.
    void Draw(const CameraDesc& camera, const Frustum& frustum, bool withLighting);
    // Every visible patch (every patch while culling is off), detail on
    // where the patch's corner lies within the detail distance.
    void DrawPatches(const CameraDesc& camera);
    // Every visible patch in the overlay mode (the caller sets the mode).
    void DrawOverlay();
    // Mesh, patch vertex set and bounds of every dirty patch, in row order.
    void RebuildDirtyPatches();
    bool IsFogOfWarRefreshRequested() const { return m_fogOfWarRefresh; }
    // The game's fog of war, once a frame: `grid` (width x height cells of
    // the playable area, or null: everything visible) with the rules' two
    // values. Clears the refresh request; only with `refresh` are the two
    // fog-of-war textures swapped and the new one written (a failed lock
    // writes nothing but still swaps).
    void UpdateFogOfWar(const uint8_t* grid, int32_t width, int32_t height, int32_t value1, int32_t value2,
                        bool refresh);
    // Which of the two fog-of-war textures is shown (0 or 1).
    uint32_t GetFogOfWarIndex() const { return m_fogOfWarIndex; }
    // The shown fog-of-war texture; null before the grid is made or
    // without a device.
    Texture* GetFogOfWarTexture() const;

    // --- Lighting and fog-of-war texels (TerrainLighting.cpp) ----------------
    struct LightRecord {
        float intensity = 1.0f;
        float shadowHeight = 0.0f;
    };
    static constexpr int32_t kLightLevels = 8;
    // The sun's rays marched along x over every row of the height array
    // (from column 0 up when the sun's x is positive, else down): each
    // vertex gets its diffuse light (faded out over the first 8 units under
    // water) and the height of the ray over it; a vertex below the ray is
    // in shadow. Makes the lighting dirty.
    void ComputeShadows();
    void RecomputeShadows() { ComputeShadows(); }
    // The light record of a height-array vertex; the caller keeps within it.
    const LightRecord& GetLightRecord(uint32_t column, uint32_t row) const
    {
        return m_lightGrid[column + size_t{row} * GetArrayWidth()];
    }
    // Per channel (red, green, blue) the sum of sun and ambient, saturated
    // at 255; alpha 255.
    static uint32_t LitColour(uint32_t sun, uint32_t ambient);
    // Row s (shadow level) and column k (light level) of 8 x 8, at table[s *
    // 8 + k]: t = k / 7 x f(s), f 1 for rows 0..3 and falling by a quarter a
    // row to 0 at row 7; entry = t x lit + (1 - t) x ambient (alpha 255).
    static void BuildLightColourTable(uint32_t lit, uint32_t ambient, uint32_t table[kLightLevels * kLightLevels]);
    uint32_t GetLightColour(int32_t lightLevel, int32_t shadowLevel) const
    {
        return m_lightColours[shadowLevel * kLightLevels + lightLevel];
    }
    // The lighting texture's texels from the light grid and the table:
    // (array width - 1) x (array height - 1), rows `pitch` bytes apart, at
    // 32 bits the colour as it is (bytes blue, green, red, alpha), at 16
    // bits as A4R4G4B4. False, nothing written, for another depth.
    bool FillLightingTexels(uint8_t* pixels, int32_t pitch, int32_t bitsPerPixel) const;
    // 32-bit texels: every inner texel becomes the 1/16 corner, 1/8 edge,
    // 1/4 centre sum per colour channel, alpha 255; the border stays.
    static void BlurLightingTexels(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                                   std::vector<uint32_t>& scratch);
    // 8-bit texels: every inner texel becomes (4 centre + 2 edges +
    // corners) / 16; a texture 1 or 2 texels wide or high stays as it is.
    static void BlurFogOfWar(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                             std::vector<uint32_t>& scratch);
    // Writes one fog-of-war texture of type `type` (0 colour, 3 luminance,
    // 4 paletted), tw x th texels `pitch` bytes a row, from the grid (null
    // or fog of war off: all 255). The grid lands at (tw / 4, th / 4) under
    // the border flag, else at (0, 0); a grid larger than the block from
    // there to the texture's edge is clipped to it. False (traced) for a
    // type or pitch it cannot write.
    bool WriteFogOfWarTexels(uint8_t* pixels, int32_t type, int32_t pitch, int32_t tw, int32_t th, const uint8_t* grid,
                             int32_t width, int32_t height, int32_t value1, int32_t value2);
    Texture* GetLightingTexture() const { return m_lightingTexture.get(); }
    Texture* GetProjectedFogTexture() const { return m_projectedFogTexture.get(); }
    // The 1 x 1 opaque white texture the sky draws with.
    Texture* GetNullDestAlphaTexture() const { return m_nullDestAlpha.get(); }
    vx::Shader* GetOverlayShader() const { return m_overlayShader; }
    // Half the ambient colour, alpha 255; refreshed with the lighting.
    uint32_t GetFlatShaderColour() const { return m_flatColour; }

    // --- Water (TerrainWater.cpp) ---------------------------------------------
    static constexpr const char* kWaterSetFolder = "DATA:Art/Scenarios/Textures/Water/";
    static constexpr const char* kDefaultWaterSet = "GenericWaves";
    // Water patch vertices: position, normal, colour, one coordinate pair.
    static constexpr uint32_t kWaterVertexFormat = 45;
    // Loads "<folder><name>/water_set.lua" and its textures. The same name
    // (without regard to case) does nothing; a name that is not a plain
    // relative name, a file that does not load, no "files" or not exactly
    // six "reflect" entries is traced and leaves the previous set in place.
    // True when the named set is the one in place afterwards.
    bool SetWaterSet(const char* name);
    const std::string& GetWaterSetName() const { return m_waterSetName; }
    void SetWaterFramePeriod(float seconds) { m_waterFramePeriod = seconds; }
    float GetWaterFramePeriod() const { return m_waterFramePeriod; }
    void SetWaterColour(uint32_t colour);
    uint32_t GetWaterColour() const { return m_waterColour; }
    void SetWaterRepeats(float repeats);
    float GetWaterRepeats() const { return m_waterRepeats; }
    // Clamped to 0..255; takes effect as patches are rebuilt.
    void SetWaterAlphaBase(float alpha);
    float GetWaterAlphaBase() const { return m_waterAlphaBase; }
    // The alpha of the water over a ground vertex: min(255, (depth /
    // surface) x 510 + alpha base), depth = max(0, surface - ground).
    static uint8_t WaterAlpha(float surface, float ground, float alphaBase);
    // Advances the frame animation by the elapsed seconds (nothing while
    // water is off or the set has no textures).
    void UpdateWater(float elapsed);
    // The water of every visible patch (every patch while culling is off),
    // depth writes off around it.
    void DrawWater();
    uint32_t GetWaterFrame() const { return m_waterFrame; }
    float GetWaterAccumulator() const { return m_waterAccumulator; }
    size_t GetWaterTextureCount() const { return m_waterTextures.size(); }
    Texture* GetWaterTexture(size_t i) const { return i < m_waterTextures.size() ? m_waterTextures[i].get() : nullptr; }
    // The six faces of the reflection, one below the other (width x 6 x
    // width texels, face i from row i x width), or null.
    vx::Texture* GetReflectionCube() const { return m_reflectionCube; }
    vx::Shader* GetWaterShader() const { return m_waterShader; }
    // A patch's water (null until its first rebuild).
    vx::PrimSet* GetWaterPrimSet(uint32_t column, uint32_t row) const;

    // --- Sky (TerrainSky.cpp) -------------------------------------------------
    static constexpr float kDefaultSkyRadius = 96.0f;
    static constexpr const char* kSkyFolder = "Art/EBPs/Environment/Skies/";
    // Takes a reference to a render-model resource (null: no sky), makes
    // its shaders opaque without alpha test and a new instance of it with
    // its motion started. Mode 1: `value` is the scale, and the radius
    // follows from the model's first mesh; other modes: `value` is the
    // radius (SetSkyRadius).
    void SetSky(Inv::Resource* model, int32_t mode, float value);
    // Scale = radius / the larger x or z half extent of the first mesh's
    // box; without an instance or its bounds: radius 96, scale 1.
    void SetSkyRadius(float radius);
    float GetSkyRadius() const { return m_skyRadius; }
    float GetSkyScale() const { return m_skyScale; }
    // Row vectors: the scale on the diagonal, the camera's eye as the
    // translation row while drawing.
    const float* GetSkyMatrix() const { return m_skyMatrix; }
    RenderModelInstance* GetSkyInstance() const { return m_skyInstance.get(); }
    Inv::Resource* GetSkyModel() const { return m_skyModel; }
    // The model's "default" action, or its only motion, or its only anim.
    void StartSkyMotion();
    // Around the camera's eye, lights off, full ambient, no fog; every
    // state comes back. Nothing without a sky or while it is off.
    void DrawSky(const CameraDesc& camera);
    // The same after advancing the sky's motions, with depth writes off and
    // the fog pushed behind everything.
    void DrawSkyStencil(const CameraDesc& camera, float elapsed);

    // Bakes a top-down picture of the world rectangle (ww x wd around (cx,
    // cz)) into `target` (S a side; w x h pixels are used) and returns a
    // copy of it as a new texture, or null without a device. The ground is
    // drawn whole (no culling, detail or level of detail) with the static
    // and dynamic decals the cull grid holds in view, unfaded. Every switch
    // and device state it changes is put back. When the target or the
    // off-screen depth buffer cannot be set nothing is drawn, but the copy
    // is still made.
    std::unique_ptr<Texture> RenderToTexture(vx::Texture* target, int32_t targetSize, int32_t width, int32_t height,
                                             float worldWidth, float worldDepth, float centreX, float centreZ,
                                             bool withLighting);

    // --- Set-up -------------------------------------------------------------
    // Takes effect at the next CreateGrid.
    void SetPatchSize(uint32_t patchSize);
    uint32_t GetPatchSize() const { return m_layout.patchSize; }
    const TerrainPatchLayout& GetPatchLayout() const { return m_layout; }
    uint32_t GetTrianglesPerPatch() const { return m_trianglesPerPatch; }
    // The per-patch grid (doubled with the border).
    uint32_t GetPatchGridWidth() const { return m_gridW; }
    uint32_t GetPatchGridHeight() const { return m_gridH; }

    // Owned from now on; a patch outside the grid drops it.
    void SetPatchTexture(uint32_t column, uint32_t row, std::unique_ptr<Texture> texture);
    Texture* GetPatchTexture(uint32_t column, uint32_t row) const;
    void SetPatchOverlayTexture(uint32_t column, uint32_t row, std::unique_ptr<Texture> texture);
    Texture* GetPatchOverlayTexture(uint32_t column, uint32_t row) const;
    // Null erases the id; an id held gets the new texture.
    void SetDetailTexture(int32_t id, std::unique_ptr<Texture> texture);
    // An id the map does not hold changes nothing.
    void SetPatchDetailTexture(uint32_t column, uint32_t row, int32_t id);
    Texture* GetPatchDetailTexture(uint32_t column, uint32_t row) const;

    void MarkPatchDirty(uint32_t column, uint32_t row);
    void MarkAllPatchesDirty();
    uint32_t GetDirtyCount() const { return m_dirtyCount; }
    bool IsPatchDirty(uint32_t column, uint32_t row) const;
    bool IsPatchVisible(uint32_t column, uint32_t row) const;
    // Null until the patch's first rebuild.
    TerrainMesh* GetPatchMesh(uint32_t column, uint32_t row) const;
    vx::VertexSet* GetPatchVertexSet(uint32_t column, uint32_t row) const;
    const PatchBoundsTree& GetBoundsTree() const { return m_boundsTree; }
    uint32_t GetCulledCount() const { return m_culledCount; }

    // --- Environment (stored; the lighting reads them) -----------------------
    // Normalised (an x of exactly 0 becomes 1e-10 first, so the march
    // keeps a finite slope); turns the sun light with it and puts the sun
    // and ambient colours into the light and the device. The shadows are
    // not marched again here (RecomputeLighting does).
    void SetSunDirection(const Math::Vector3f& direction);
    const Math::Vector3f& GetSunDirection() const { return m_sunDirection; }
    // A changed colour makes the lighting dirty; both re-apply the sun
    // light and the device's ambient colour.
    void SetSunColour(uint32_t colour);
    uint32_t GetSunColour() const { return m_sunColour; }
    // The sun's id in the light manager (the environment's light), or
    // LightManager::kInvalidId when there was no light manager at creation.
    uint32_t GetSunLight() const { return m_sunLight; }
    void SetAmbientColour(uint32_t colour);
    uint32_t GetAmbientColour() const { return m_ambientColour; }
    // The tint of the persistent bodies: when on, a body turns from white
    // halfway to the colour over the duration (seconds; 0 at once).
    void SetBodyTint(bool on, float duration, uint32_t colour)
    {
        m_bodyTintOn = on;
        m_bodyTintDuration = duration;
        m_bodyTintColour = colour;
    }
    bool IsBodyTintOn() const { return m_bodyTintOn; }
    float GetBodyTintDuration() const { return m_bodyTintDuration; }
    uint32_t GetBodyTintColour() const { return m_bodyTintColour; }
    bool IsLightingDirty() const { return m_lightingDirty; }
    // After the heights changed: the height map's normals from the heights,
    // then the shadows; the lighting is rebuilt at the next draw.
    void RecomputeLighting();
    void SetFogStart(float start) { m_fogStart = start; }
    float GetFogStart() const { return m_fogStart; }
    void SetFogEnd(float end) { m_fogEnd = end; }
    float GetFogEnd() const { return m_fogEnd; }
    void SetFogColour(uint32_t colour) { m_fogColour = colour; }
    uint32_t GetFogColour() const { return m_fogColour; }
    // Clamped to 0..255.
    void SetShadowDarkness(int32_t darkness);
    uint8_t GetShadowDarkness() const { return m_shadowDarkness; }
    void SetModelShading(bool on) { m_modelShading = on; }
    bool GetModelShading() const { return m_modelShading; }
    void SetModelShadingDistance(float distance) { m_modelShadingDistance = distance; }
    float GetModelShadingDistance() const { return m_modelShadingDistance; }
    void SetModelShadingColour(uint32_t colour) { m_modelShadingColour = colour; }
    uint32_t GetModelShadingColour() const { return m_modelShadingColour; }

    // --- Switches -----------------------------------------------------------
    void SetDrawEnabled(bool on) { m_drawEnabled = on; }
    bool IsDrawEnabled() const { return m_drawEnabled; }
    void SetCullingEnabled(bool on) { m_cullingEnabled = on; }
    bool IsCullingEnabled() const { return m_cullingEnabled; }
    void SetDetailEnabled(bool on) { m_detailEnabled = on; }
    bool IsDetailEnabled() const { return m_detailEnabled; }
    // The static decals laid on this ground (StaticDecals.h); made with the
    // terrain and destroyed with it.
    StaticDecals& GetStaticDecals() { return *m_staticDecals; }
    // The terrain's own light decal ("light_decal.tga"), registered in the
    // static set at creation under an id the decal chunk may not claim; its
    // texture is loaded when it is first used. -1: none.
    int32_t GetLightDecalId() const { return m_lightDecalId; }
    // The game's short-lived decals (DynamicDecals.h); their device buffers
    // are made when the grid is sized. Both sets draw after the ground while
    // decals are visible; the dynamic set's counters feed the channels
    // "dyndec_numdecals" and "dyndec_rendercalls".
    DynamicDecals& GetDynamicDecals() { return *m_dynamicDecals; }
    void SetDecalsVisible(bool on) { m_decalsVisible = on; }
    bool AreDecalsVisible() const { return m_decalsVisible; }
    // The console's decal dumps. The dynamic decals keep nothing worth
    // writing; the static ones write StaticDecals::Dump's file when the
    // ground holds any.
    void DumpDynamicDecals() {}
    void DumpStaticDecals();
    void SetOverlayVisible(bool on) { m_overlayVisible = on; }
    bool IsOverlayVisible() const { return m_overlayVisible; }
    void SetFogOfWarBlur(bool on) { m_fogOfWarBlur = on; }
    bool IsFogOfWarBlur() const { return m_fogOfWarBlur; }
    void SetWaterEnabled(bool on) { m_waterEnabled = on; }
    bool IsWaterEnabled() const { return m_waterEnabled; }
    void SetSkyEnabled(bool on) { m_skyEnabled = on; }
    bool IsSkyEnabled() const { return m_skyEnabled; }
    // On: the static decals fade out with distance (GetLodFadeEnd and
    // GetLodFadeLength, taken at this call); off: no fade. Writes the
    // decaled-texture flag (raising the texture-rebuild flag when it
    // changes); the detail distance goes back to its default.
    void SetLodEnabled(bool on);
    bool IsLodEnabled() const { return m_lodEnabled; }
    // LOD distance squared = minimum distance squared; the level width is
    // not used.
    void SetLodDistance(float minimumDistance, float levelWidth);
    float GetLodDistanceSq() const { return m_lodDistanceSq; }
    float GetDetailDistanceSq() const { return m_detailDistanceSq; }
    // The static decals' distance fade that SetLodEnabled(true) asks for:
    // end = max(0, LOD distance - sqrt(2) x cell size x P), length =
    // min(end / 2, 70).
    float GetLodFadeEnd() const;
    float GetLodFadeLength() const;

    // --- Module flags shared with the terrain factory --------------------------
    static bool IsTextureRebuildRequested();
    static void ClearTextureRebuild();
    static bool IsDecaledTexture();
    static bool IsSmallTexture();
    static void SetSmallTexture(bool on);

protected:
    // Makes the lighting and the two fog-of-war textures; false (a lock
    // failed, traced) ends CreateGrid. Virtual so that a test can fail it.
    virtual bool CreateLightingTextures();

private:
    // Lighting (TerrainLighting.cpp).
    void BuildShaders();
    void ApplySunLight();
    void BuildLightingTexture();
    // The second pass that multiplies in lighting, fog of war and the
    // projected fog; depth writes are off around it.
    void DrawLightingPass(const CameraDesc& camera);
    // Writes fog-of-war texture `index` from the grid and shows it.
    void WriteFogOfWarTexture(uint32_t index, const uint8_t* grid, int32_t width, int32_t height, int32_t value1,
                              int32_t value2);
    // Water (TerrainWater.cpp).
    void BuildWaterShader();
    void SetWaterTextureMatrix();
    void ShowWaterFrame();
    void ReleaseWaterPatches();
    void ReleaseWater();
    // Patch (c, r) was rebuilt: its water surface follows.
    void RebuildWaterPatch(uint32_t column, uint32_t row);
    // Sky (TerrainSky.cpp).
    void ReleaseSky();
    bool SkyMeshHalfExtent(float& halfExtent) const;
    void DrawSkyInstance(const CameraDesc& camera, bool stencil);

    size_t PatchIndex(uint32_t column, uint32_t row) const { return column + size_t{row} * m_gridW; }
    bool InGrid(uint32_t column, uint32_t row) const { return column < m_gridW && row < m_gridH; }
    void ReleasePatchObjects();
    void FillPatchIndexSet();
    // The triangle list of a P x P patch (the ground's and the water's).
    static void WritePatchIndices(vx::PrimSet& set, uint32_t patchSize);
    void SizeCullGrid();
    // Culling of a grid whose bounds tree has no levels; returns the count
    // of patches rejected.
    uint32_t CullPatchByPatch(const Frustum& frustum);

    TerrainPatchLayout m_layout{16, 0, 0};
    uint32_t m_trianglesPerPatch = 2 * 16 * 16;
    uint32_t m_gridW = 0;
    uint32_t m_gridH = 0;

    std::vector<std::unique_ptr<Texture>> m_patchTextures;
    std::vector<std::unique_ptr<Texture>> m_overlayTextures;
    std::vector<std::unique_ptr<TerrainMesh>> m_meshes;
    std::vector<Texture*> m_detailRefs; // held by m_detailTextures
    std::map<int32_t, std::unique_ptr<Texture>> m_detailTextures;
    BitGrid m_dirty;
    uint32_t m_dirtyCount = 0;
    BitGrid m_visible;
    PatchBoundsTree m_boundsTree;
    vx::PrimSet* m_patchIndexSet = nullptr;        // owned
    std::vector<vx::VertexSet*> m_patchVertexSets; // owned, row-major
    std::vector<LightRecord> m_lightGrid;          // one per height-array vertex
    std::vector<uint32_t> m_lightScratch;          // one word per lighting texel
    uint32_t m_lightColours[kLightLevels * kLightLevels];
    uint32_t m_flatColour = 0xFF000000u;

    // Lighting pass: lighting x fog of war x projected fog. Shaders are
    // owned (Release); node handles point into them.
    vx::Shader* m_overlayShader = nullptr;
    vx::ShaderNode* m_lightingNode = nullptr;
    vx::ShaderNode* m_fogOfWarNode = nullptr;
    vx::ShaderNode* m_projectedFogNode = nullptr;
    vx::ShaderNode* m_multiplyNode = nullptr;
    vx::ShaderNode* m_fogNode = nullptr;
    vx::Shader* m_flatShader = nullptr;
    vx::ShaderNode* m_flatColourNode = nullptr;
    std::unique_ptr<Texture> m_lightingTexture;
    std::unique_ptr<Texture> m_fogOfWarTextures[2];
    std::unique_ptr<Texture> m_projectedFogTexture;
    std::unique_ptr<Texture> m_nullDestAlpha;
    bool m_fogStrideTraced = false;
    // RenderToTexture is drawing with its own projection.
    bool m_baking = false;

    // Water.
    struct WaterPatch {
        vx::VertexSet* vertices = nullptr; // owned
        vx::PrimSet* indices = nullptr;    // owned
    };
    vx::Shader* m_waterShader = nullptr;
    vx::ShaderNode* m_waterConstantNode = nullptr;
    vx::ShaderNode* m_waterVertexColourNode = nullptr;
    vx::ShaderNode* m_waterTextureNode = nullptr;
    vx::ShaderNode* m_waterReflectionNode = nullptr;
    vx::ShaderNode* m_waterColourNode = nullptr;
    vx::ShaderNode* m_waterTexturedNode = nullptr;
    vx::ShaderNode* m_waterRootNode = nullptr;
    std::vector<WaterPatch> m_waterPatches; // the per-patch grid
    std::vector<std::unique_ptr<Texture>> m_waterTextures;
    vx::Texture* m_reflectionCube = nullptr; // owned
    std::string m_waterSetName;
    float m_waterFramePeriod = 0.0625f;
    uint32_t m_waterColour = 0xFFFFFFFFu;
    float m_waterAlphaBase = 32.0f;
    float m_waterRepeats = 0.025f;
    uint32_t m_waterFrame = 0;
    float m_waterAccumulator = 0.0f;

    // Sky.
    Inv::Resource* m_skyModel = nullptr; // add-referenced
    std::unique_ptr<RenderModelInstance> m_skyInstance;
    float m_skyRadius = kDefaultSkyRadius;
    float m_skyScale = 1.0f;
    float m_skyMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    bool m_lodEnabled = false;
    float m_lodDistanceSq = kDefaultLodDistanceSq;
    float m_detailDistanceSq = kDetailDistanceSq;

    Math::Vector3f m_sunDirection;
    uint32_t m_sunColour = 0xFFFFBE82u;
    uint32_t m_ambientColour = 0xFF465564u;
    // The sun in the light manager (none when there was no manager).
    uint32_t m_sunLight = 0xFFFFFFFFu;
    bool m_lightingDirty = true;
    bool m_fogOfWarOff = false;
    uint32_t m_fogOfWarIndex = 0;
    float m_fogStart = 50.0f;
    float m_fogEnd = 80.0f;
    uint32_t m_fogColour = 0xFFE9BE70u;
    bool m_modelShading = true;
    float m_modelShadingDistance = 10.0f;
    uint32_t m_modelShadingColour = 0x80808080u;
    uint8_t m_shadowDarkness = 255;

    StatGraph::Handle m_culledChannel;
    StatGraph::Handle m_decalCountChannel;
    StatGraph::Handle m_decalCallsChannel;
    uint32_t m_culledCount = 0;

    bool m_drawEnabled = true;
    bool m_cullingEnabled = true;
    bool m_detailEnabled = true;
    bool m_overlayVisible = false;
    bool m_fogOfWarBlur = true;
    bool m_fogOfWarRefresh = true;
    bool m_decalsVisible = true;
    std::unique_ptr<StaticDecals> m_staticDecals;
    std::unique_ptr<DynamicDecals> m_dynamicDecals;
    int32_t m_lightDecalId = -1;
    bool m_waterEnabled = true;
    bool m_skyEnabled = true;
    bool m_bodyTintOn = false;
    float m_bodyTintDuration = 0.0f;
    uint32_t m_bodyTintColour = 0xFFFFFFFFu;
};
