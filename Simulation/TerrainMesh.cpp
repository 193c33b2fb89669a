/*
 * Builds and draws the ground patches of the terrain, one vertex set per mesh, with shaders and
 * settings that all meshes share. Setting a cell rectangle marks a mesh unbuilt; the next Draw or
 * Rebuild computes texture coordinates, has the terrain write the positions, then merges the
 * coordinates in under a lock. Drawing points a shared shader at the mesh's own textures just
 * before the draw call, so mesh state and shared state meet only there. The shared state is
 * counted by live meshes: the first creates the shaders, the last releases them. A free function
 * at the end turns height array cells into world positions.
 */
#include "Simulation/TerrainMesh.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Simulation/TerrainHM.h"

#include <algorithm>
#include <cstring>

namespace {

// Counts vertices, not cells: 254 x 256 cells need 255 x 257 = 65535 vertices and just fit, while
// 255 x 255 cells need 65536 and are refused.
constexpr int32_t kMaxMeshVertices = 65535;

constexpr int32_t kDefaultMeshShaderMode = TerrainMesh::kShaderModeNone;
constexpr int32_t kDefaultMeshFilter = vx::FILTER_LINEARMIPMAPPOINT;
constexpr int32_t kDefaultMeshDetailRepeats = 4;

// Module-wide state of the terrain meshes: the values every mesh reads
// when it draws, and the two shaders all of them share.
struct TerrainMeshModule {
    int32_t shaderMode = kDefaultMeshShaderMode;
    int32_t textureFilter = kDefaultMeshFilter;
    // Read while texture coordinates are computed, not at draw time, unlike the shader mode and
    // the texture filter.
    int32_t detailRepeats = kDefaultMeshDetailRepeats;
    int32_t decalTextureFilter = kDefaultMeshFilter;
    int32_t maxLevel = 0;

    int32_t liveMeshes = 0;
    vx::Shader* groundShader = nullptr; // owned while a mesh lives
    vx::ShaderNode* colourNode = nullptr;
    vx::ShaderNode* detailNode = nullptr;
    vx::ShaderNode* blendNode = nullptr;
    vx::Shader* overlayShader = nullptr; // owned while a mesh lives
    vx::ShaderNode* overlayNode = nullptr;
};

// A function-local static is constructed on the first call, so the state is ready however early a
// caller asks for it.
TerrainMeshModule& MeshModule()
{
    static TerrainMeshModule s_module;
    return s_module;
}

vx::ShaderNode* MakeMeshTextureNode(vx::Shader& shader, int32_t coordinateSource, int32_t addressMode)
{
    vx::ShaderNode* node = shader.CreateNode(vx::NODE_TEXTURE);
    shader.SetTexCoordSource(node, coordinateSource);
    shader.SetAddressMode(node, addressMode);
    return node;
}

} // namespace

TerrainMesh::TerrainMesh(TerrainMeshHost& terrain) : TerrainBaseMesh(terrain)
{
    // Each constructor adds one and each destructor takes one away; the shaders' lifetime rests on
    // this balance.
    ++MeshModule().liveMeshes;
    CreateSharedShaders();
}

TerrainMesh::~TerrainMesh()
{
    TerrainMeshModule& module = MeshModule();
    if (--module.liveMeshes == 0) ReleaseSharedShaders();
}

// Each shader is tested on its own, so one whose creation failed stays null and is tried again
// when the next mesh is constructed.
void TerrainMesh::CreateSharedShaders()
{
    TerrainMeshModule& module = MeshModule();
    if (module.groundShader == nullptr) {
        module.groundShader = vxCreateShader();
        if (vx::Shader* shader = module.groundShader) {
            shader->Invalidate();
            module.colourNode = MakeMeshTextureNode(*shader, vx::TEXCOORD_UV0, vx::ADDRESS_CLAMP);
            module.detailNode = MakeMeshTextureNode(*shader, vx::TEXCOORD_UV1, vx::ADDRESS_TILE);
            module.blendNode = shader->CreateNode(vx::NODE_OPERATION);
            shader->SetOperation(module.blendNode, vx::OP_BLEND);
            // Colour must be child 0: SelectShader switches the operation to OP_SELECTA when
            // detail is off, and that has to yield the colour texture.
            shader->SetChild(module.blendNode, 0, module.colourNode);
            shader->SetChild(module.blendNode, 1, module.detailNode);
            shader->SetRoot(module.blendNode);
            shader->Invalidate();
        }
    }
    if (module.overlayShader == nullptr) {
        module.overlayShader = vxCreateShader();
        if (vx::Shader* shader = module.overlayShader) {
            shader->Invalidate();
            module.overlayNode = MakeMeshTextureNode(*shader, vx::TEXCOORD_UV0, vx::ADDRESS_CLAMP);
            shader->SetRoot(module.overlayNode);
            shader->Invalidate();
            shader->SetBlendFactors(6, 7); // source alpha, inverse source alpha
        }
    }
}

// The node pointers are cleared together with their shaders, since they would otherwise point into
// released graphs. Null shader pointers are also what makes CreateSharedShaders build them anew
// for a later mesh.
void TerrainMesh::ReleaseSharedShaders()
{
    TerrainMeshModule& module = MeshModule();
    if (module.groundShader) module.groundShader->Release();
    if (module.overlayShader) module.overlayShader->Release();
    module.groundShader = nullptr;
    module.overlayShader = nullptr;
    module.colourNode = module.detailNode = module.blendNode = module.overlayNode = nullptr;
}

// Both ends are inclusive cell indices: columns 8 to 11 are four cells and give five vertices
// across. The existing vertex set is kept here, and BuildVertices decides whether it can be
// reused.
void TerrainMesh::SetCellRect(int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow)
{
    m_firstColumn = firstColumn;
    m_lastColumn = lastColumn;
    m_firstRow = firstRow;
    m_lastRow = lastRow;
    m_built = false;
}

// The clamp uses the maximum at the time of the call; lowering the maximum later leaves a stored
// level as it is.
void TerrainMesh::SetLevel(int32_t level)
{
    m_level = std::clamp(level, 0, MeshModule().maxLevel);
}

void TerrainMesh::SetIndexSet(vx::PrimSet* indexSet)
{
    m_indexSet = indexSet;
    m_indexSetChanged = true;
}

void TerrainMesh::ComputeTexCoords(std::vector<Math::Vector2f>& uv0, std::vector<Math::Vector2f>& uv1) const
{
    // Widened before subtracting, so that distant bounds cannot overflow 32 bits. The initial
    // rectangle 0 to -1 gives 0 cells and ends in the empty result below.
    const int64_t nx = int64_t{m_lastColumn} - m_firstColumn + 1;
    const int64_t nz = int64_t{m_lastRow} - m_firstRow + 1;
    if (nx <= 0 || nz <= 0 || (nx + 1) * (nz + 1) > kMaxMeshVertices) {
        uv0.clear();
        uv1.clear();
        return;
    }
    const size_t count = static_cast<size_t>((nx + 1) * (nz + 1));
    uv0.resize(count);
    uv1.resize(count);
    const float s = m_terrain.GetCellSize();
    const float repeats = static_cast<float>(MeshModule().detailRepeats);
    const float spanX = static_cast<float>(nx) * s;
    const float spanZ = static_cast<float>(nz) * s;
    size_t k = 0;
    for (int64_t i = 0; i <= nz; ++i) {
        for (int64_t j = 0; j <= nx; ++j, ++k) {
            // With four cells across, j = 0..4 gives 0, 0.25, 0.5, 0.75 and 1; with 4 repeats uv1
            // then runs from 0 to 4, which the tiling detail node repeats.
            uv0[k] = {static_cast<float>(j) * s / spanX, static_cast<float>(i) * s / spanZ};
            uv1[k] = uv0[k] * repeats;
        }
    }
}

// The built flag is set only at the very end, so every early return leaves the mesh unbuilt and
// the next Rebuild or Draw tries again.
void TerrainMesh::BuildVertices(const std::vector<Math::Vector2f>& uv0, const std::vector<Math::Vector2f>& uv1)
{
    if (m_built) return;
    const int64_t nx = int64_t{m_lastColumn} - m_firstColumn + 1;
    const int64_t nz = int64_t{m_lastRow} - m_firstRow + 1;
    if (nx <= 0 || nz <= 0 || (nx + 1) * (nz + 1) > kMaxMeshVertices) return;
    const int32_t count = static_cast<int32_t>((nx + 1) * (nz + 1));

    // A set with the right count is rewritten in place, which is the usual case when only heights
    // changed.
    if (m_vertexSet && m_vertexSet->GetCount() != count) {
        m_vertexSet->Destroy();
        if (!m_vertexSet->Create(&kVertexFormat, count, 0)) return;
    }
    if (m_vertexSet == nullptr) {
        m_vertexSet = vxCreateVertexSet();
        if (m_vertexSet == nullptr) return; // no device
        if (!m_vertexSet->Create(&kVertexFormat, count, 0)) return;
    }
    // Has to come before the loop below, which reads each vertex back and changes only its texture
    // coordinates, keeping the position written here.
    m_terrain.FillPatchVertices(*m_vertexSet, m_firstColumn, m_lastColumn, m_firstRow, m_lastRow);

    std::vector<Math::Vector2f> ownUv0;
    std::vector<Math::Vector2f> ownUv1;
    const std::vector<Math::Vector2f>* first = &uv0;
    const std::vector<Math::Vector2f>* second = &uv1;
    // One array of the wrong size replaces both. The rectangle has already passed the same limits
    // that ComputeTexCoords checks, so the replacements hold exactly one pair per vertex.
    if (uv0.size() != static_cast<size_t>(count) || uv1.size() != static_cast<size_t>(count)) {
        ComputeTexCoords(ownUv0, ownUv1);
        first = &ownUv0;
        second = &ownUv1;
    }

    if (!LockVertices()) return;
    // The box restarts at the first vertex: a patch whose ground was lowered
    // must not keep the old, taller box.
    for (int32_t v = 0; v < count; ++v) {
        TerrainVertex vertex = GetVertex(static_cast<uint32_t>(v));
        vertex.uv0 = (*first)[static_cast<size_t>(v)];
        vertex.uv1 = (*second)[static_cast<size_t>(v)];
        SetVertex(static_cast<uint32_t>(v), vertex, v == 0);
    }
    UnlockVertices();
    m_built = true;
}

void TerrainMesh::Rebuild()
{
    // Checked here as well as in BuildVertices, to spare a built mesh the coordinate arrays on
    // every Draw.
    if (m_built) return;
    std::vector<Math::Vector2f> uv0;
    std::vector<Math::Vector2f> uv1;
    ComputeTexCoords(uv0, uv1);
    BuildVertices(uv0, uv1);
}

// The shader returned is shared, so its textures are right for this mesh only until another mesh
// selects the same one; call it directly before drawing.
vx::Shader* TerrainMesh::SelectShader(int32_t mode) const
{
    const TerrainMeshModule& module = MeshModule();
    if (mode == kShaderModeGround && module.groundShader) {
        vx::Shader& shader = *module.groundShader;
        shader.SetTexture(module.colourNode, m_colourTexture);
        // Set to null when detail is off, so that the detail texture of the previously drawn mesh
        // does not stay bound to the shared node.
        shader.SetTexture(module.detailNode, m_detail ? m_detailTexture : nullptr);
        shader.SetFilter(module.colourNode, module.textureFilter);
        shader.SetFilter(module.detailNode, module.textureFilter);
        // Far patches show the colour texture alone.
        shader.SetOperation(module.blendNode, m_detail ? vx::OP_BLEND : vx::OP_SELECTA);
        return module.groundShader;
    }
    if (mode == kShaderModeOverlay && module.overlayShader) {
        module.overlayShader->SetTexture(module.overlayNode, m_overlayTexture);
        module.overlayShader->SetFilter(module.overlayNode, module.textureFilter);
        return module.overlayShader;
    }
    return nullptr;
}

void TerrainMesh::Draw()
{
    Rebuild();
    if (m_indexSet == nullptr || m_vertexSet == nullptr) return;
    // Every level draws level 0's vertex set: the others are never made.
    m_indexSet->SetVertexSet(m_vertexSet);
    // A null shader does not stop the draw: in mode 3 the patch is still submitted, just without a
    // shader.
    m_indexSet->SetShader(SelectShader(MeshModule().shaderMode));
    vxDrawPrimSet(m_indexSet);
    // The index set is shared and not owned, so it must not keep pointing at a vertex set that may
    // go away with this mesh.
    m_indexSet->SetVertexSet(nullptr);
    m_indexSet->SetShader(nullptr);
}

void TerrainMesh::SetShaderMode(int32_t mode)
{
    MeshModule().shaderMode = mode;
}

int32_t TerrainMesh::GetShaderMode()
{
    return MeshModule().shaderMode;
}

void TerrainMesh::SetTextureFilter(int32_t filter)
{
    MeshModule().textureFilter = filter;
}

int32_t TerrainMesh::GetTextureFilter()
{
    return MeshModule().textureFilter;
}

// Affects meshes built from now on. Those already built keep the repeats stored in their uv1 until
// their rectangle is set again.
void TerrainMesh::SetDetailRepeats(int32_t repeats)
{
    MeshModule().detailRepeats = repeats;
}

int32_t TerrainMesh::GetDetailRepeats()
{
    return MeshModule().detailRepeats;
}

int32_t TerrainMesh::GetDecalTextureFilter()
{
    return MeshModule().decalTextureFilter;
}

void TerrainMesh::SetLevelCount(int32_t count)
{
    // A count of 1 gives level 0, 3 gives 2, and 9 is held at 4; a count of 0 also gives 0.
    MeshModule().maxLevel = std::clamp(count - 1, 0, kMaxLevel);
}

int32_t TerrainMesh::GetMaxLevel()
{
    return MeshModule().maxLevel;
}

// Leaves the mesh count and the shaders alone, because live meshes still depend on them.
void TerrainMesh::ResetModuleValues()
{
    TerrainMeshModule& module = MeshModule();
    module.shaderMode = kDefaultMeshShaderMode;
    module.textureFilter = kDefaultMeshFilter;
    module.detailRepeats = kDefaultMeshDetailRepeats;
    module.decalTextureFilter = kDefaultMeshFilter;
    module.maxLevel = 0;
}

// The pointer is borrowed and becomes invalid when the last mesh is destroyed.
vx::Shader* TerrainMesh::GetGroundShader()
{
    return MeshModule().groundShader;
}

vx::Shader* TerrainMesh::GetOverlayShader()
{
    return MeshModule().overlayShader;
}

int32_t TerrainMesh::GetLiveMeshCount()
{
    return MeshModule().liveMeshes;
}

// All range checks come before the lock, so a refused rectangle leaves the set untouched.
bool FillPatchVertices(const TerrainHM& heights, const TerrainPatchLayout& layout, vx::VertexSet& set,
                       int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow)
{
    if (firstColumn < 0 || firstRow < 0 || lastColumn < firstColumn || lastRow < firstRow) return false;
    // Plus 2 because the last cell is inclusive and its far edge needs a vertex too: columns 0 to
    // 3 have 5 vertices.
    const int64_t columns = int64_t{lastColumn} - firstColumn + 2;
    const int64_t rows = int64_t{lastRow} - firstRow + 2;
    // The far edge reads height column lastColumn + 1, so an array 65 wide allows cells up to 63.
    if (int64_t{lastColumn} + 1 >= heights.GetArrayWidth() || int64_t{lastRow} + 1 >= heights.GetArrayHeight())
        return false;
    if (columns * rows > set.GetCount()) return false;

    // Halving the cell count rather than the patch count: with an odd
    // number of patches the ground then lies where the decals (and the
    // height map's own queries) put it.
    const bool border = heights.HasBorder();
    const int64_t acrossCells = int64_t{layout.patchSize} * layout.patchColumns;
    const int64_t downCells = int64_t{layout.patchSize} * layout.patchRows;
    // Three patches of 32 cells are 96 across, so the origin is column 48 without a border;
    // halving the patch count first would give 32. With a border it is column 96.
    const int64_t originColumn = border ? acrossCells : acrossCells / 2;
    const int64_t originRow = border ? downCells : downCells / 2;
    const float s = heights.GetCellSize();
    // Doubled in step with the origin: for those 96 cells at cell size 1 and width 96, the origin
    // column has u = 96 / 192 = 0.5 with a border and 48 / 96 = 0.5 without.
    const float width = border ? 2.0f * heights.GetWidth() : heights.GetWidth();
    const float depth = border ? 2.0f * heights.GetDepth() : heights.GetDepth();

    const TerrainFillLock lock(set);
    if (lock.positions == nullptr) return false;
    uint8_t* const positions = lock.positions;
    const int32_t positionStride = lock.positionStride;
    uint8_t* const uvs = lock.uvs;
    const int32_t uvStride = lock.uvStride;
    size_t k = 0;
    // Row by row, the same order as ComputeTexCoords, so index k means the same vertex in both.
    for (int32_t r = firstRow; r <= lastRow + 1; ++r) {
        for (int32_t c = firstColumn; c <= lastColumn + 1; ++c, ++k) {
            const float p[3] = {static_cast<float>(c - originColumn) * s,
                                heights.GetHeightAt(static_cast<uint32_t>(c), static_cast<uint32_t>(r)),
                                static_cast<float>(r - originRow) * s};
            // Strides are in bytes, and copying through memcpy makes no demand on the alignment of
            // the stream.
            std::memcpy(positions + k * static_cast<size_t>(positionStride), p, sizeof(p));
            // A set without a coordinate stream still gets its positions and counts as success.
            // For a patch mesh, BuildVertices later replaces these terrain-wide coordinates with
            // ones running 0 to 1 across the patch.
            if (uvs) {
                const float uv[2] = {static_cast<float>(c) * s / width, static_cast<float>(r) * s / depth};
                std::memcpy(uvs + k * static_cast<size_t>(uvStride), uv, sizeof(uv));
            }
        }
    }
    return true;
}
