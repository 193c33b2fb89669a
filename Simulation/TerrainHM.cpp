#include "Simulation/TerrainHM.h"

#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

bool CellLookup(float x, float z, float ox, float oz, int64_t limitX, int64_t limitZ, float invCell, int32_t& column,
                int32_t& row)
{
    column = INT32_MAX;
    row = INT32_MAX;
    if (!(x >= -ox) || !(z >= -oz)) return false;
    const float c = std::floor((x + ox) * invCell);
    const float r = std::floor((z + oz) * invCell);
    if (!(c < static_cast<float>(limitX)) || !(r < static_cast<float>(limitZ))) return false;
    column = static_cast<int32_t>(c);
    row = static_cast<int32_t>(r);
    return true;
}

} // namespace

void TerrainHM::SetCellSize(float cellSize)
{
    m_cellSize = cellSize;
    m_invCellSize = 1.0f / cellSize;
}

void TerrainHM::SetGridSize(int32_t width, int32_t height)
{
    m_gridWidth = width;
    m_gridHeight = height;
}

void TerrainHM::CreateGrid()
{
    m_width = m_cellSize * static_cast<float>(m_gridWidth - 1);
    m_halfWidth = m_width * 0.5f;
    m_depth = m_cellSize * static_cast<float>(m_gridHeight - 1);
    m_halfDepth = m_depth * 0.5f;
    const int32_t w = std::max(m_gridWidth, 0);
    const int32_t h = std::max(m_gridHeight, 0);
    m_arrayWidth = static_cast<uint32_t>(m_border && w > 0 ? 2 * w - 1 : w);
    m_arrayHeight = static_cast<uint32_t>(m_border && h > 0 ? 2 * h - 1 : h);
    m_heights.assign(static_cast<size_t>(m_arrayWidth) * m_arrayHeight, 0.0f);
    m_waterHeight = kWaterHeight;
}

bool TerrainHM::WorldToGrid(float x, float z, int32_t& column, int32_t& row) const
{
    return CellLookup(x, z, OffsetX(), OffsetZ(), m_arrayWidth, m_arrayHeight, m_invCellSize, column, row);
}

bool TerrainHM::WorldToCell(float x, float z, int32_t& column, int32_t& row) const
{
    return CellLookup(x, z, m_halfWidth, m_halfDepth, int64_t{m_gridWidth} - 1, int64_t{m_gridHeight} - 1,
                      m_invCellSize, column, row);
}

TerrainHM::Point2 TerrainHM::ClampPosToTerrain(float offsetX, float offsetZ, uint32_t arrayWidth, uint32_t arrayHeight,
                                               float cellSize, float x, float z)
{
    const float minX = -offsetX;
    const float maxX = static_cast<float>(arrayWidth) * cellSize - offsetX;
    const float minZ = -offsetZ;
    const float maxZ = static_cast<float>(arrayHeight) * cellSize - offsetZ;
    if (minX <= x && x < maxX && minZ <= z && z < maxZ) return {x, z};

    // A ray from the origin toward the point leaves the inset rectangle at
    // the largest factor that keeps both coordinates inside.
    const float x0 = minX + 0.5f, x1 = maxX - 0.5f, z0 = minZ + 0.5f, z1 = maxZ - 0.5f;
    const bool originInside = x0 <= 0.0f && 0.0f <= x1 && z0 <= 0.0f && 0.0f <= z1;
    if (originInside && std::isfinite(x) && std::isfinite(z)) {
        float t = std::numeric_limits<float>::infinity();
        if (x > 0.0f) t = std::min(t, x1 / x);
        if (x < 0.0f) t = std::min(t, x0 / x);
        if (z > 0.0f) t = std::min(t, z1 / z);
        if (z < 0.0f) t = std::min(t, z0 / z);
        if (std::isfinite(t)) return {t * x, t * z};
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "Crash TerrainHM::ClampPosToTerrain\n\tx: %0.6f, z: %0.6f\n\tminX: %0.6f, maxX: %0.6f\n"
                  "\tminZ: %0.6f, maxZ: %0.6f\nCallstack:\n",
                  x, z, minX, maxX, minZ, maxZ);
    dbFatalf("%s", text);
    return {0.0f, 0.0f};
}

float TerrainHM::GetHeight(float x, float z) const
{
    if (m_arrayWidth == 0 || m_arrayHeight == 0) return 0.0f;
    const float ox = OffsetX();
    const float oz = OffsetZ();
    const Point2 p = ClampPosToTerrain(ox, oz, m_arrayWidth, m_arrayHeight, m_cellSize, x, z);
    int32_t column = 0, row = 0;
    if (!WorldToGrid(p.x, p.z, column, row)) {
        // Rounding at the far edge: the clamp keeps the point within one
        // cell of the last vertex, so the last vertex is the right one.
        column = static_cast<int32_t>(std::clamp((p.x + ox) * m_invCellSize, 0.0f, float(m_arrayWidth - 1)));
        row = static_cast<int32_t>(std::clamp((p.z + oz) * m_invCellSize, 0.0f, float(m_arrayHeight - 1)));
    }
    const uint32_t c0 = static_cast<uint32_t>(column), r0 = static_cast<uint32_t>(row);
    const uint32_t c1 = std::min(c0 + 1, m_arrayWidth - 1);
    const uint32_t r1 = std::min(r0 + 1, m_arrayHeight - 1);

    const float x0 = static_cast<float>(c0) * m_cellSize - ox;
    const float z0 = static_cast<float>(r0) * m_cellSize - oz;
    const float x1 = x0 + m_cellSize;
    const float z1 = z0 + m_cellSize;

    // Each cell is split along its (x0, z0)-(x1, z1) diagonal; points on it
    // take the first triangle.
    const float p0[3] = {x0, GetHeightAt(c0, r0), z0};
    const float p1[3] = {x1, GetHeightAt(c1, r1), z1};
    float p2[3];
    if (p.z - z0 >= p.x - x0) {
        p2[0] = x0, p2[1] = GetHeightAt(c0, r1), p2[2] = z1;
    } else {
        p2[0] = x1, p2[1] = GetHeightAt(c1, r0), p2[2] = z0;
    }
    const float a[3] = {p0[0] - p2[0], p0[1] - p2[1], p0[2] - p2[2]};
    const float b[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    if (std::fabs(n[1]) <= 1e-6f) return 0.0f;
    // The plane is evaluated at the point asked for, so outside the grid the
    // height continues along the edge triangle.
    return -(n[0] * x + n[2] * z - n[0] * p0[0] - n[1] * p0[1] - n[2] * p0[2]) / n[1];
}

float TerrainHM::GetSurfaceHeight(float x, float z) const
{
    const float ground = GetHeight(x, z);
    return m_waterHeight > ground ? m_waterHeight : ground;
}
