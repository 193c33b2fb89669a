#pragma once
// One ground patch of the render terrain as a mesh: the vertices of a cell
// rectangle of the height array, drawn with the patch's colour texture and,
// near the camera, a tiling detail texture, or with the editor's overlay
// texture during the overlay pass.
//
// Life: the render terrain makes a mesh when it first rebuilds the patch
// and sets its cell rectangle; the mesh is then unbuilt and builds its
// vertices (format 97: position, first and second texture coordinates) on
// the next Rebuild or Draw. Setting the rectangle again, even to the same
// one, makes it unbuilt: that is how a height change reaches the mesh.
//
// Drawing: every patch mesh draws through the terrain's one shared patch
// index set and through one of two shaders shared by all meshes (made by
// the first mesh, released with the last), so between patches only
// textures, the filter and one operation code change. Which shader is the
// module-wide mesh shader mode:
//   0  the ground shader: colour texture (uv0, clamp) blended with the
//      detail texture (uv1, tile) when detail is on, colour alone else;
//   2  the overlay shader: the overlay texture (uv0, clamp), alpha-blended;
//   any other value (3 is the default): no shader.
//
// Module-wide values (the render terrain, the overlay handler and the
// terrain editor set them; they outlive meshes and terrains): shader mode
// 3, texture filter 4, detail repeats 4, decal texture filter 4, maximum
// level 0. ResetModuleValues puts them back.
//
// Only level 0 exists: the render terrain sets one level, so the level
// selector is kept (and clamped) but every level draws the mesh's own
// vertex set. Main thread only; without a device nothing is made or drawn.
#include "Simulation/TerrainBaseMesh.h"

#include <cstdint>
#include <vector>

class TerrainHM;

namespace vx {
class Shader;
class Texture;
struct ShaderNode;
} // namespace vx

class TerrainMesh : public TerrainBaseMesh {
public:
    static constexpr uint32_t kVertexFormat = 97;
    static constexpr int32_t kMaxLevel = 4;
    static constexpr int32_t kShaderModeGround = 0;
    static constexpr int32_t kShaderModeOverlay = 2;
    static constexpr int32_t kShaderModeNone = 3;

    // Built (nothing to build until a rectangle is set), no textures, detail
    // off; creates the shared shaders when they do not exist.
    explicit TerrainMesh(TerrainMeshHost& terrain);
    // Releases the shared shaders when this was the last mesh.
    ~TerrainMesh() override;

    void SetCellRect(int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow);
    // Device textures, not owned: the render terrain keeps them alive.
    void SetTexture(vx::Texture* texture) { m_colourTexture = texture; }
    void SetDetailTexture(vx::Texture* texture) { m_detailTexture = texture; }
    void SetOverlayTexture(vx::Texture* texture) { m_overlayTexture = texture; }
    void SetDetail(bool detail) { m_detail = detail; }
    // Clamped to 0 .. the module's maximum level.
    void SetLevel(int32_t level);
    // Not owned.
    void SetIndexSet(vx::PrimSet* indexSet);

    bool IsBuilt() const { return m_built; }
    int32_t GetLevel() const { return m_level; }
    bool IsIndexSetChanged() const { return m_indexSetChanged; }

    // Texture coordinates of the rectangle's (nx + 1) x (nz + 1) vertices,
    // row by row: uv0 runs 0..1 across the patch, uv1 = detail repeats x
    // uv0. They depend only on the rectangle's size, so one pair serves
    // every patch of a rebuild.
    void ComputeTexCoords(std::vector<Math::Vector2f>& uv0, std::vector<Math::Vector2f>& uv1) const;
    // When unbuilt: (re)creates the vertex set for the rectangle, lets the
    // terrain write the positions, writes the two coordinate arrays (which
    // must hold a pair per vertex; they are computed here otherwise) and
    // restarts the pending bounds over the new positions. Stays unbuilt
    // when there is no device, no rectangle or too many vertices (65535).
    void BuildVertices(const std::vector<Math::Vector2f>& uv0, const std::vector<Math::Vector2f>& uv1);
    // BuildVertices with arrays of its own, when unbuilt.
    void Rebuild();
    // Rebuild, then draw the index set with this mesh's vertex set and the
    // shader of the module's mode; the index set is left without either.
    void Draw();

    // --- Module-wide values --------------------------------------------
    static void SetShaderMode(int32_t mode);
    static int32_t GetShaderMode();
    static void SetTextureFilter(int32_t filter);
    static int32_t GetTextureFilter();
    static void SetDetailRepeats(int32_t repeats);
    static int32_t GetDetailRepeats();
    static int32_t GetDecalTextureFilter();
    // Maximum level = min(count - 1, 4), at least 0.
    static void SetLevelCount(int32_t count);
    static int32_t GetMaxLevel();
    static void ResetModuleValues();

    // The shared shaders (null while no mesh exists, or without a device)
    // and the number of live meshes that keep them.
    static vx::Shader* GetGroundShader();
    static vx::Shader* GetOverlayShader();
    static int32_t GetLiveMeshCount();

private:
    static void CreateSharedShaders();
    static void ReleaseSharedShaders();
    // Points the shared shader of `mode` at this mesh's textures; null for
    // a mode without a shader.
    vx::Shader* SelectShader(int32_t mode) const;

    int32_t m_firstColumn = 0;
    int32_t m_lastColumn = -1;
    int32_t m_firstRow = 0;
    int32_t m_lastRow = -1;
    bool m_built = true;
    vx::Texture* m_colourTexture = nullptr;
    vx::Texture* m_detailTexture = nullptr;
    vx::Texture* m_overlayTexture = nullptr;
    bool m_detail = false;
    bool m_indexSetChanged = false;
    int32_t m_level = 0;
};

// The render terrain's patch vertex layout, for TerrainMeshHost::
// FillPatchVertices: writes the vertices of the cell rectangle, row by row,
// into the set's position and first texture-coordinate streams. Vertex
// (C, R) of the height array lies at x = (C - Ox) x cell size, z = (R - Oz)
// x cell size, y = its height, with the origin cells (Ox, Oz) = (P x patch
// columns, P x patch rows) with the height map's border and half of each
// (integer division) without, as FillDecalVertices has them: decals lie on
// the drawn ground even with an odd patch count. u = C x cell size / W,
// v = R x cell size / D with W and D the terrain's width and depth,
// doubled with the border.
// False, nothing written, when the rectangle runs off the height array or
// the set holds fewer vertices than the rectangle has.
bool FillPatchVertices(const TerrainHM& heights, const TerrainPatchLayout& layout, vx::VertexSet& set,
                       int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow);
