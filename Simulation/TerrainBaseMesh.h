#pragma once
// The base of the small meshes that draw the ground: a vertex set that the
// mesh owns, a bounding box of its vertices kept while they are written,
// and an index set to draw through. TerrainMesh (one per ground patch) and
// TerrainDecalMesh (one per static decal) derive from it.
//
// Bounds are lazy: every vertex write grows a pending box, and the first
// reader of the bounds (GetBounds) commits it, so rebuilding a patch costs
// no second pass over its vertices.
//
// Vertex access (GetVertex, SetVertex) reads and writes the streams locked
// by LockVertices: position (stream 0), first texture coordinates (stream
// 5) and second texture coordinates (stream 6), each where the vertex
// set's format has it. Outside a lock, and for an index past the vertex
// count, they read zeros and write nothing.
//
// Main thread only; draws go through the flat device functions and do
// nothing without a device.
#include "math/Vector2f.h"
#include "math/Vector3f.h"

#include <cstdint>

namespace vx {
class PrimSet;
class VertexSet;
} // namespace vx

// How the render terrain cuts its height array into patches: P x P cells
// each, and the playable patch counts (the per-patch grid is twice these
// with the height map's border).
struct TerrainPatchLayout {
    uint32_t patchSize = 0;
    uint32_t patchColumns = 0;
    uint32_t patchRows = 0;
};

// What a terrain mesh needs of the render terrain that made it. The render
// terrain implements it and outlives every mesh it makes.
class TerrainMeshHost {
public:
    virtual ~TerrainMeshHost() = default;
    // The triangle list of one P x P patch that every patch mesh draws
    // through; the host owns it (null before the grid exists).
    virtual vx::PrimSet* GetPatchIndexSet() = 0;
    virtual float GetCellSize() const = 0;
    // Writes the positions (and provisional first texture coordinates) of
    // the vertices of the cell rectangle, row by row, into `set`, which
    // holds (last column - first column + 2) x (last row - first row + 2)
    // vertices. FillPatchVertices (TerrainMesh.h) is the usual body.
    virtual void FillPatchVertices(vx::VertexSet& set, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                                   int32_t lastRow) = 0;
};

struct TerrainVertex {
    Math::Vector3f position;
    Math::Vector2f uv0;
    Math::Vector2f uv1;
};

// The position stream and, when the set has one, the first texture
// coordinate stream of a whole vertex set, locked for writing while this
// lives (the fills of patch and decal vertices). `positions` is null when
// the set could not be locked.
class TerrainFillLock {
public:
    explicit TerrainFillLock(vx::VertexSet& set);
    ~TerrainFillLock();
    TerrainFillLock(const TerrainFillLock&) = delete;
    TerrainFillLock& operator=(const TerrainFillLock&) = delete;

    uint8_t* positions = nullptr;
    int32_t positionStride = 0;
    uint8_t* uvs = nullptr;
    int32_t uvStride = 0;

private:
    vx::VertexSet& m_set;
};

class TerrainBaseMesh {
public:
    static constexpr int32_t kPositionStream = 0;
    static constexpr int32_t kUv0Stream = 5;
    static constexpr int32_t kUv1Stream = 6;
    // Vertex count that locks a whole vertex set.
    static constexpr int32_t kAllVertices = 0xFFFF;

    // Takes the terrain's shared patch index set; no vertex set yet, empty
    // bounds with the pending flag set.
    explicit TerrainBaseMesh(TerrainMeshHost& terrain);
    // Releases the vertex set.
    virtual ~TerrainBaseMesh();
    TerrainBaseMesh(const TerrainBaseMesh&) = delete;
    TerrainBaseMesh& operator=(const TerrainBaseMesh&) = delete;

    // Locks stream 0 and, where the format has them, streams 5 and 6. False
    // when there is no vertex set or its positions cannot be locked.
    bool LockVertices();
    void UnlockVertices();

    TerrainVertex GetVertex(uint32_t index) const;
    // Writes the streams the format has, then restarts the pending box at
    // the position (both corners) or grows it by the position.
    void SetVertex(uint32_t index, const TerrainVertex& vertex, bool restartBounds);
    // Pending box grown to hold the position (and pending again, so that a
    // box read earlier is refreshed by the next GetBounds).
    void ExtendBounds(const Math::Vector3f& position);
    // Commits a pending box, then gives the box. False when it holds no
    // point yet (minimum above maximum).
    bool GetBounds(Math::Vector3f& min, Math::Vector3f& max);
    bool HasPendingBounds() const { return m_pending; }

    uint32_t GetVertexCount() const;
    uint32_t GetIndexCount() const;
    uint32_t GetTriangleCount() const { return GetIndexCount() / 3; }
    // Indices 3t .. 3t + 2 of the index set; false past the last triangle.
    bool SetTriangle(uint32_t triangle, const uint16_t indices[3]);
    bool GetTriangle(uint32_t triangle, uint16_t indices[3]) const;

    vx::VertexSet* GetVertexSet() const { return m_vertexSet; }
    vx::PrimSet* GetIndexSet() const { return m_indexSet; }

protected:
    void RestartBounds(const Math::Vector3f& position);

    TerrainMeshHost& m_terrain;
    vx::VertexSet* m_vertexSet = nullptr; // owned
    vx::PrimSet* m_indexSet = nullptr;    // ownership as the derived class says

private:
    struct LockedStream {
        uint8_t* data = nullptr;
        int32_t stride = 0;
    };
    LockedStream m_positions;
    LockedStream m_uv0;
    LockedStream m_uv1;
    uint32_t m_lockedCount = 0;

    Math::Vector3f m_min;
    Math::Vector3f m_max;
    Math::Vector3f m_pendingMin;
    Math::Vector3f m_pendingMax;
    bool m_pending = true;
};
