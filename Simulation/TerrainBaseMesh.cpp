/*
 * Gives bounds-checked access to a mesh's vertices and triangles and keeps its bounding box.
 * LockVertices records the stream pointers, strides and vertex count that GetVertex and SetVertex
 * work from, and UnlockVertices clears them, so vertex access belongs between the two. SetVertex
 * also feeds the pending box that GetBounds commits. Triangle access goes straight to the index
 * set and needs no vertex lock. TerrainFillLock is a separate scoped lock that leaves the mesh's
 * own lock state alone.
 */
#include "Simulation/TerrainBaseMesh.h"

#include "Cross/Vantix/Common/vxInterfaces.h"

#include <algorithm>
#include <cstring>

namespace {

// The box that growing by a point turns into that point.
constexpr float kMeshBoundsHuge = 3.4028235e38f;
constexpr Math::Vector3f kEmptyMin{kMeshBoundsHuge, kMeshBoundsHuge, kMeshBoundsHuge};
constexpr Math::Vector3f kEmptyMax{-kMeshBoundsHuge, -kMeshBoundsHuge, -kMeshBoundsHuge};

} // namespace

TerrainBaseMesh::TerrainBaseMesh(TerrainMeshHost& terrain)
    : m_terrain(terrain), m_indexSet(terrain.GetPatchIndexSet()), m_min(kEmptyMin), m_max(kEmptyMax),
      m_pendingMin(kEmptyMin), m_pendingMax(kEmptyMax)
{}

TerrainBaseMesh::~TerrainBaseMesh()
{
    if (m_vertexSet) m_vertexSet->Release();
}

bool TerrainBaseMesh::LockVertices()
{
    // Dropping an earlier lock also zeroes m_lockedCount, so a failed return below leaves
    // GetVertex and SetVertex inert.
    UnlockVertices();
    if (m_vertexSet == nullptr) return false;
    const auto lock = [this](int32_t stream, LockedStream& out) {
        if (!m_vertexSet->HasComponent(stream)) return;
        out.data = static_cast<uint8_t*>(m_vertexSet->Lock(stream, &out.stride, 0, kAllVertices));
        if (out.data == nullptr) out.stride = 0;
    };
    lock(kPositionStream, m_positions);
    if (m_positions.data == nullptr) return false;
    lock(kUv0Stream, m_uv0);
    lock(kUv1Stream, m_uv1);
    // A negative count cast unclamped would become a huge limit and defeat the index checks.
    m_lockedCount = static_cast<uint32_t>(std::max(0, m_vertexSet->GetCount()));
    return true;
}

TerrainFillLock::TerrainFillLock(vx::VertexSet& set) : m_set(set)
{
    positions = static_cast<uint8_t*>(
        set.Lock(TerrainBaseMesh::kPositionStream, &positionStride, 0, TerrainBaseMesh::kAllVertices));
    // Without positions the texture coordinates are not tried, so a non-null `uvs` implies
    // non-null `positions`.
    if (positions != nullptr && set.HasComponent(TerrainBaseMesh::kUv0Stream)) {
        uvs = static_cast<uint8_t*>(set.Lock(TerrainBaseMesh::kUv0Stream, &uvStride, 0, TerrainBaseMesh::kAllVertices));
    }
}

TerrainFillLock::~TerrainFillLock()
{
    if (uvs != nullptr) m_set.Unlock(TerrainBaseMesh::kUv0Stream);
    if (positions != nullptr) m_set.Unlock(TerrainBaseMesh::kPositionStream);
}

void TerrainBaseMesh::UnlockVertices()
{
    const auto unlock = [this](int32_t stream, LockedStream& s) {
        // The data pointer marks a held lock, so a repeated call unlocks nothing twice.
        if (s.data && m_vertexSet) m_vertexSet->Unlock(stream);
        s = {};
    };
    unlock(kUv1Stream, m_uv1);
    unlock(kUv0Stream, m_uv0);
    unlock(kPositionStream, m_positions);
    m_lockedCount = 0;
}

TerrainVertex TerrainBaseMesh::GetVertex(uint32_t index) const
{
    TerrainVertex v;
    // The count is zero outside a lock, so this one test also guards the null position pointer.
    if (index >= m_lockedCount) return v;
    // Strides are in bytes: with a stride of 32, vertex 3 starts at byte 96.
    std::memcpy(&v.position, m_positions.data + static_cast<size_t>(index) * m_positions.stride, sizeof(v.position));
    if (m_uv0.data) std::memcpy(&v.uv0, m_uv0.data + static_cast<size_t>(index) * m_uv0.stride, sizeof(v.uv0));
    if (m_uv1.data) std::memcpy(&v.uv1, m_uv1.data + static_cast<size_t>(index) * m_uv1.stride, sizeof(v.uv1));
    return v;
}

void TerrainBaseMesh::SetVertex(uint32_t index, const TerrainVertex& vertex, bool restartBounds)
{
    if (index >= m_lockedCount) return;
    std::memcpy(m_positions.data + static_cast<size_t>(index) * m_positions.stride, &vertex.position,
                sizeof(vertex.position));
    if (m_uv0.data)
        std::memcpy(m_uv0.data + static_cast<size_t>(index) * m_uv0.stride, &vertex.uv0, sizeof(vertex.uv0));
    if (m_uv1.data)
        std::memcpy(m_uv1.data + static_cast<size_t>(index) * m_uv1.stride, &vertex.uv1, sizeof(vertex.uv1));
    // Restarting at the first vertex of a rebuild drops the old extents, which growing alone could
    // never shrink.
    if (restartBounds)
        RestartBounds(vertex.position);
    else
        ExtendBounds(vertex.position);
}

void TerrainBaseMesh::RestartBounds(const Math::Vector3f& position)
{
    m_pendingMin = position;
    m_pendingMax = position;
    m_pending = true;
}

void TerrainBaseMesh::ExtendBounds(const Math::Vector3f& p)
{
    m_pendingMin = {std::min(m_pendingMin.x, p.x), std::min(m_pendingMin.y, p.y), std::min(m_pendingMin.z, p.z)};
    m_pendingMax = {std::max(m_pendingMax.x, p.x), std::max(m_pendingMax.y, p.y), std::max(m_pendingMax.z, p.z)};
    m_pending = true;
}

bool TerrainBaseMesh::GetBounds(Math::Vector3f& min, Math::Vector3f& max)
{
    // The pending box keeps its values after the commit, so a later ExtendBounds grows the same
    // box.
    if (m_pending) {
        m_min = m_pendingMin;
        m_max = m_pendingMax;
        m_pending = false;
    }
    min = m_min;
    max = m_max;
    // A single point passes because equal corners count; the outputs are written even when this is
    // false.
    return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z;
}

uint32_t TerrainBaseMesh::GetVertexCount() const
{
    return m_vertexSet ? static_cast<uint32_t>(std::max(0, m_vertexSet->GetCount())) : 0;
}

uint32_t TerrainBaseMesh::GetIndexCount() const
{
    return m_indexSet ? static_cast<uint32_t>(std::max(0, m_indexSet->GetIndexCount())) : 0;
}

bool TerrainBaseMesh::SetTriangle(uint32_t triangle, const uint16_t indices[3])
{
    if (triangle >= GetTriangleCount()) return false;
    // Seven indices make two triangles, so the last index is out of reach. While m_indexSet is
    // still the host's shared set, this write changes every mesh drawing through it.
    m_indexSet->SetIndices(static_cast<int32_t>(triangle * 3), 3, indices);
    return true;
}

bool TerrainBaseMesh::GetTriangle(uint32_t triangle, uint16_t indices[3]) const
{
    if (triangle >= GetTriangleCount()) return false;
    m_indexSet->GetIndices(static_cast<int32_t>(triangle * 3), 3, indices);
    return true;
}
