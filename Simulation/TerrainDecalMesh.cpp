/*
 * Holds the geometry of one decal laid on the terrain and draws it, and fills the vertices that
 * geometry is made of. FillDecalVertices samples the height array into a vertex set; Init then
 * takes that set with an index set and measures its box, and Draw submits the index set. The
 * vertices must be filled before Init, because the box is computed there once from the positions
 * found in the set.
 */
#include "Simulation/TerrainDecalMesh.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainMesh.h"
#include "math/Matrix22f.h"

#include <cstring>

TerrainDecalMesh::TerrainDecalMesh(TerrainMeshHost& terrain) : TerrainBaseMesh(terrain) {}

TerrainDecalMesh::~TerrainDecalMesh()
{
    if (m_ownsIndexSet && m_indexSet) m_indexSet->Release();
    m_indexSet = nullptr;
}

void TerrainDecalMesh::Init(vx::VertexSet* vertexSet, vx::PrimSet* indexSet, int32_t cellsX, int32_t cellsZ)
{
    // Any lock is dropped first, since the set it belongs to may be released two lines down.
    UnlockVertices();
    // The comparison with the incoming set lets a caller hand in the same set again without it
    // being released under its feet; the vertex set is treated alike.
    if (m_ownsIndexSet && m_indexSet && m_indexSet != indexSet) m_indexSet->Release();
    if (m_vertexSet && m_vertexSet != vertexSet) m_vertexSet->Release();
    m_vertexSet = vertexSet;
    m_indexSet = indexSet;
    m_ownsIndexSet = true;
    if (m_indexSet) m_indexSet->SetVertexSet(m_vertexSet);

    if (LockVertices()) {
        const uint32_t count = GetVertexCount();
        for (uint32_t v = 0; v < count; ++v) {
            const Math::Vector3f position = GetVertex(v).position;
            // The first vertex restarts the box so that nothing of an earlier geometry stays in
            // it. If the lock fails, the box is left as it was.
            if (v == 0)
                RestartBounds(position);
            else
                ExtendBounds(position);
        }
        UnlockVertices();
    }
    m_cellsX = cellsX;
    m_cellsZ = cellsZ;
}

void TerrainDecalMesh::Draw(vx::Shader* shader, vx::ShaderNode* textureNode, vx::ShaderNode* colourNode)
{
    // Until Init the index set is not this decal's own, so there is nothing to draw.
    if (m_indexSet == nullptr || !m_ownsIndexSet) return;
    m_indexSet->SetShader(shader);
    if (shader) {
        if (textureNode) shader->SetFilter(textureNode, TerrainMesh::GetDecalTextureFilter());
        // Alpha 128 gives 0x80FFFFFF: white, so only the opacity changes.
        if (colourNode) shader->SetConstantColour(colourNode, (uint32_t{m_alpha} << 24) | 0xFFFFFFu);
    }
    vxDrawPrimSet(m_indexSet);
    m_indexSet->SetShader(nullptr);
}

bool FillDecalVertices(const TerrainHM& heights, const TerrainPatchLayout& layout, vx::VertexSet& set, int32_t x0,
                       int32_t x1, int32_t z0, int32_t z1, const Math::Matrix22f& m, float centreX, float centreZ,
                       bool addHalf)
{
    if (x0 < 0 || z0 < 0 || x1 < x0 || z1 < z0) return false;
    // Row z1 + 1 and column x1 + 1 are read too, so they must lie inside the array. The sum is
    // widened so that x1 = INT32_MAX cannot overflow.
    if (int64_t{x1} + 1 >= heights.GetArrayWidth() || int64_t{z1} + 1 >= heights.GetArrayHeight()) return false;
    const int64_t columns = int64_t{x1} - x0 + 2;
    const int64_t rows = int64_t{z1} - z0 + 2;
    if (columns * rows > set.GetCount()) return false;

    const TerrainFillLock lock(set);
    if (lock.positions == nullptr) return false;
    uint8_t* const positions = lock.positions;
    const int32_t positionStride = lock.positionStride;
    uint8_t* const uvs = lock.uvs;
    const int32_t uvStride = lock.uvStride;

    const bool border = heights.HasBorder();
    const int64_t acrossCells = int64_t{layout.patchSize} * layout.patchColumns;
    const int64_t downCells = int64_t{layout.patchSize} * layout.patchRows;
    const int64_t originX = border ? acrossCells : acrossCells / 2;
    // Without a border, 8 patches of 16 cells span 128 cells and the origin is 64; vertex 66 at
    // cell size 4 then lies at (66 - 64) x 4 = 8.
    const int64_t originZ = border ? downCells : downCells / 2;
    const float s = heights.GetCellSize();
    const float half = addHalf ? 0.5f : 0.0f;

    size_t k = 0;
    for (int32_t r = z0; r <= z1 + 1; ++r) {
        for (int32_t c = x0; c <= x1 + 1; ++c, ++k) {
            const float x = static_cast<float>(c - originX) * s;
            const float z = static_cast<float>(r - originZ) * s;
            const float p[3] = {x, heights.GetHeightAt(static_cast<uint32_t>(c), static_cast<uint32_t>(r)), z};
            std::memcpy(positions + k * static_cast<size_t>(positionStride), p, sizeof(p));
            if (uvs) {
                const float dx = x - centreX;
                const float dz = z - centreZ;
                // The offset is a row vector multiplied from the left, so u uses the matrix's
                // first column and v its second.
                const float uv[2] = {dx * m.m[0][0] + dz * m.m[1][0] + half, dx * m.m[0][1] + dz * m.m[1][1] + half};
                std::memcpy(uvs + k * static_cast<size_t>(uvStride), uv, sizeof(uv));
            }
        }
    }
    return true;
}
