#pragma once
// One static decal draped over the terrain: a grid of vertices that follows
// the height array under the decal's rectangle, with its own index set,
// drawn with the decal set's shader at the decal's alpha. The static decal
// set makes one per decal: it creates a vertex set (format 0x21: position
// and one texture-coordinate pair), fills it with FillDecalVertices,
// creates an index set over it and hands both to Init.
//
// Main thread only; without a device nothing is drawn.
#include "Simulation/TerrainBaseMesh.h"

#include <cstdint>

class TerrainHM;

namespace Math {
struct Matrix22f;
}

namespace vx {
class Shader;
struct ShaderNode;
} // namespace vx

class TerrainDecalMesh : public TerrainBaseMesh {
public:
    // Alpha 255, no geometry until Init.
    explicit TerrainDecalMesh(TerrainMeshHost& terrain);
    // Releases the index set and the vertex set it was given.
    ~TerrainDecalMesh() override;

    // Takes ownership of both sets (releasing any given before), gives the
    // index set the vertex set, computes the pending box over every position
    // and keeps the decal's size in cells.
    void Init(vx::VertexSet* vertexSet, vx::PrimSet* indexSet, int32_t cellsX, int32_t cellsZ);
    void SetAlpha(uint8_t alpha) { m_alpha = alpha; }
    uint8_t GetAlpha() const { return m_alpha; }
    int32_t GetCellsX() const { return m_cellsX; }
    int32_t GetCellsZ() const { return m_cellsZ; }

    // Draws the index set with `shader`: the texture node gets the module's
    // decal texture filter and the colour node the colour (alpha << 24) |
    // 0xFFFFFF. The index set is left without a shader.
    void Draw(vx::Shader* shader, vx::ShaderNode* textureNode, vx::ShaderNode* colourNode);

private:
    bool m_ownsIndexSet = false; // the terrain's shared set until Init
    uint8_t m_alpha = 255;
    int32_t m_cellsX = 0;
    int32_t m_cellsZ = 0;
};

// The render terrain's vertex fill for a decal over the cell rectangle
// (x0..x1, z0..z1): (x1 - x0 + 2) x (z1 - z0 + 2) vertices, rows z0..z1 + 1
// outer and columns x0..x1 + 1 inner. Vertex (c, r) gets the position x =
// (c - Ox) x cell size, z = (r - Oz) x cell size, y = the height of
// height-array vertex (c, r), where Ox = P x patch columns and Oz = P x
// patch rows with the height map's border and half of each (integer
// division) without; its texture coordinates are (x - centre x, z - centre
// z) times `m`, plus 0.5 in both when `addHalf` is set.
//
// The rectangle comes from decal positions read from scenario files: one
// that runs off the height array (vertex x1 + 1 or z1 + 1 outside it) or
// holds more vertices than the set is refused with false, nothing written.
bool FillDecalVertices(const TerrainHM& heights, const TerrainPatchLayout& layout, vx::VertexSet& set, int32_t x0,
                       int32_t x1, int32_t z0, int32_t z1, const Math::Matrix22f& m, float centreX, float centreZ,
                       bool addHalf);
