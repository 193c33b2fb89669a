#include "Simulation/TerrainHM.h"

#include "Engine/Debug/Debug.h"
#include "math/MathFunc.h"
#include "math/MathPrim.h"
#include "math/Matrix33f.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Widening of a cell's triangles for rays, in world units on each side.
constexpr float kRayCellMargin = 0.01f;
// A horizontal direction component below this counts as none.
constexpr float kRayAxisEpsilon = 0.001f;
// Longest ground path, in steps; a finer step over a longer path is
// coarsened to fit, so a path always reaches its end.
constexpr float kMaxGroundPathSteps = 65536.0f;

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

bool IsFinite(const Math::Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Truncates a grid coordinate toward zero; false when it lies so far out
// that no cell of any grid can hold it.
bool TruncateCell(float g, int32_t& cell)
{
    if (!(g > -1073741824.0f && g < 1073741824.0f)) return false;
    cell = static_cast<int32_t>(g);
    return true;
}

} // namespace

TerrainHM::TerrainHM()
{
    for (int e = 0; e < kNormalElevations; ++e) {
        for (int a = 0; a < kNormalAzimuths; ++a) {
            Math::Matrix33f m = Math::Matrix33f::Identity();
            m.PostRotateZ(static_cast<float>(e) * m_elevationStep);
            m.PostRotateY(-(static_cast<float>(a) * m_azimuthStep));
            m_normalTable[e * kNormalAzimuths + a] = m.Row(0);
        }
    }
}

TerrainHM::~TerrainHM() = default;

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
    const size_t count = static_cast<size_t>(m_arrayWidth) * m_arrayHeight;
    m_heights.assign(count, 0.0f);
    m_normals.assign(count, kNormalUp);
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
    if (std::isfinite(x) && std::isfinite(z)) {
        const MathPrim::Rect2f inset(minX + 0.5f, maxX - 0.5f, minZ + 0.5f, maxZ - 0.5f);
        const MathPrim::Ray2f ray{{0.0f, 0.0f}, {x, z}};
        int32_t count = 0;
        Math::Vector2f points[2];
        if (inset.ClipRay(ray, count, points) && count == 1) return {points[0].x, points[0].y};
    }
    // Not finite, or a grid too small to hold the origin within the inset:
    // the caller gets the grid's centre and the log says who asked.
    dbTracef("Crash TerrainHM::ClampPosToTerrain\n\tx: %0.6f, z: %0.6f\n\tminX: %0.6f, maxX: %0.6f\n"
             "\tminZ: %0.6f, maxZ: %0.6f\nCallstack:\n",
             x, z, minX, maxX, minZ, maxZ);
    const float cx = std::max(minX, std::min(0.0f, maxX));
    const float cz = std::max(minZ, std::min(0.0f, maxZ));
    return {cx, cz};
}

inline TerrainHM::CellCorner TerrainHM::FindCell(float x, float z) const
{
    const float ox = OffsetX();
    const float oz = OffsetZ();
    CellCorner cell;
    cell.clamped = {x, z};
    // Most queries lie on the grid: only the others pay for the clamp.
    const float maxX = static_cast<float>(m_arrayWidth) * m_cellSize - ox;
    const float maxZ = static_cast<float>(m_arrayHeight) * m_cellSize - oz;
    if (!(-ox <= x && x < maxX && -oz <= z && z < maxZ))
        cell.clamped = ClampPosToTerrain(ox, oz, m_arrayWidth, m_arrayHeight, m_cellSize, x, z);
    // The clamped point lies inside: its grid coordinates are not negative,
    // so truncating floors them, and only rounding at the far edge can reach
    // past the last vertex, which is then the right one. They are limited
    // before the conversion: a cell size so small that its reciprocal is
    // infinite (a damaged scenario's) must not make it undefined.
    const float column =
        std::min(std::max(0.0f, (cell.clamped.x + ox) * m_invCellSize), static_cast<float>(m_arrayWidth - 1));
    const float row =
        std::min(std::max(0.0f, (cell.clamped.z + oz) * m_invCellSize), static_cast<float>(m_arrayHeight - 1));
    cell.c0 = static_cast<uint32_t>(column);
    cell.r0 = static_cast<uint32_t>(row);
    cell.c1 = std::min(cell.c0 + 1, m_arrayWidth - 1);
    cell.r1 = std::min(cell.r0 + 1, m_arrayHeight - 1);
    cell.x0 = static_cast<float>(cell.c0) * m_cellSize - ox;
    cell.z0 = static_cast<float>(cell.r0) * m_cellSize - oz;
    return cell;
}

float TerrainHM::GetHeight(float x, float z) const
{
    if (m_arrayWidth == 0 || m_arrayHeight == 0) return 0.0f;
    const CellCorner cell = FindCell(x, z);
    const float x0 = cell.x0;
    const float z0 = cell.z0;
    const float x1 = x0 + m_cellSize;
    const float z1 = z0 + m_cellSize;

    // Each cell is split along its (x0, z0)-(x1, z1) diagonal; points on it
    // take the first triangle.
    const Math::Vector3f p0(x0, GetHeightAt(cell.c0, cell.r0), z0);
    const Math::Vector3f p1(x1, GetHeightAt(cell.c1, cell.r1), z1);
    const Math::Vector3f p2 = cell.clamped.z - z0 >= cell.clamped.x - x0
                                  ? Math::Vector3f(x0, GetHeightAt(cell.c0, cell.r1), z1)
                                  : Math::Vector3f(x1, GetHeightAt(cell.c1, cell.r0), z0);
    const Math::Vector3f n = (p0 - p2).Cross(p0 - p1);
    if (std::fabs(n.y) <= 1e-6f) return 0.0f;
    // The plane is evaluated at the point asked for, so outside the grid the
    // height continues along the edge triangle; a point that is not finite
    // gets the height where the clamp put it.
    const bool finite = std::isfinite(x) && std::isfinite(z);
    const float px = finite ? x : cell.clamped.x;
    const float pz = finite ? z : cell.clamped.z;
    return -(n.x * px + n.z * pz - n.x * p0.x - n.y * p0.y - n.z * p0.z) / n.y;
}

float TerrainHM::GetSurfaceHeight(float x, float z) const
{
    const float ground = GetHeight(x, z);
    return m_waterHeight > ground ? m_waterHeight : ground;
}

Math::Vector3f& TerrainHM::GetNormal(Math::Vector3f& out, float x, float z) const
{
    if (m_arrayWidth == 0 || m_arrayHeight == 0) {
        out = Math::Vector3f(0.0f, 1.0f, 0.0f);
        return out;
    }
    const CellCorner cell = FindCell(x, z);
    float fx = (cell.clamped.x - cell.x0) / m_cellSize;
    float fz = (cell.clamped.z - cell.z0) / m_cellSize;
    if (fx > -0.0001f && fx < 0.0f) fx = 0.0f;
    if (fz > -0.0001f && fz < 0.0f) fz = 0.0f;
    const Math::Vector3f left = GetNormalAt(cell.c0, cell.r0) * (1.0f - fz) + GetNormalAt(cell.c0, cell.r1) * fz;
    const Math::Vector3f right = GetNormalAt(cell.c1, cell.r0) * (1.0f - fz) + GetNormalAt(cell.c1, cell.r1) * fz;
    const Math::Vector3f n = left * (1.0f - fx) + right * fx;
    // Opposite level normals can cancel: such a point counts as level.
    const float length = n.Length();
    out = length > 0.0f ? n / length : Math::Vector3f(0.0f, 1.0f, 0.0f);
    return out;
}

int32_t TerrainHM::GetSurfaceKind(float x, float z) const
{
    int32_t column = 0, row = 0;
    if (WorldToGrid(x, z, column, row) &&
        GetHeightAt(static_cast<uint32_t>(column), static_cast<uint32_t>(row)) < m_waterHeight)
        return Surface_Water;
    return Surface_Ground;
}

// ---- normals

uint8_t TerrainHM::QuantizeNormal(const Math::Vector3f& n) const
{
    if (!IsFinite(n) || (n.x == 0.0f && n.z == 0.0f)) return kNormalUp;
    const float elevation = std::atan2(n.y, std::sqrt(n.x * n.x + n.z * n.z));
    // Downward vectors have no row of their own: they take the level one.
    const int e = std::max(static_cast<int>((elevation + m_elevationStep * 0.5f) / m_elevationStep), 0);
    if (e >= kNormalElevations) return kNormalUp;
    float azimuth = std::atan2(n.z, n.x);
    if (azimuth < 0.0f) azimuth += Math::kTwoPi;
    int a = static_cast<int>((azimuth + m_azimuthStep * 0.5f) / m_azimuthStep);
    if (a >= kNormalAzimuths) a = 0;
    return static_cast<uint8_t>(e * kNormalAzimuths + a);
}

Math::Vector3f TerrainHM::DecodeNormal(uint8_t code) const
{
    if (code >= kNormalTableSize) return Math::Vector3f(0.0f, 1.0f, 0.0f);
    return m_normalTable[code];
}

uint8_t TerrainHM::ComputeNormal(uint32_t column, uint32_t row)
{
    if (column >= m_arrayWidth || row >= m_arrayHeight) return kNormalUp;
    const float h = GetHeightAt(column, row);
    const float hl = column > 0 ? GetHeightAt(column - 1, row) : h;
    const float hr = column + 1 < m_arrayWidth ? GetHeightAt(column + 1, row) : h;
    const float hu = row > 0 ? GetHeightAt(column, row - 1) : h;
    const float hd = row + 1 < m_arrayHeight ? GetHeightAt(column, row + 1) : h;
    // The four cross products toward the neighbours sum to this.
    const float c = m_cellSize;
    const Math::Vector3f sum(2.0f * c * (hl - hr), 4.0f * c * c, 2.0f * c * (hu - hd));
    const uint8_t code = QuantizeNormal(sum.Normalised());
    m_normals[column + row * m_arrayWidth] = code;
    return code;
}

void TerrainHM::ComputeNormals()
{
    for (uint32_t row = 0; row + 1 < m_arrayHeight; ++row) {
        for (uint32_t column = 0; column + 1 < m_arrayWidth; ++column) ComputeNormal(column, row);
    }
}

// ---- rays

bool TerrainHM::RayCastCell(int32_t column, int32_t row, const Math::Vector3f& origin, const Math::Vector3f& direction,
                            Math::Vector3f& hit, float lowestRayY) const
{
    if (column < 0 || row < 0 || static_cast<uint32_t>(column) + 1 >= m_arrayWidth ||
        static_cast<uint32_t>(row) + 1 >= m_arrayHeight)
        return false;
    const uint32_t c = static_cast<uint32_t>(column), r = static_cast<uint32_t>(row);
    const float h00 = GetHeightAt(c, r);
    const float h01 = GetHeightAt(c, r + 1);
    const float h11 = GetHeightAt(c + 1, r + 1);
    const float h10 = GetHeightAt(c + 1, r);
    // Over the cell the ray stays above all four corners: nothing to meet.
    if (lowestRayY > std::max(std::max(h00, h01), std::max(h11, h10))) return false;
    const float x0 = static_cast<float>(c) * m_cellSize - OffsetX() - kRayCellMargin;
    const float z0 = static_cast<float>(r) * m_cellSize - OffsetZ() - kRayCellMargin;
    const float span = m_cellSize + 2.0f * kRayCellMargin;

    // Both triangles face up (edge 1 x edge 2 has a positive y): a ray that
    // does not run against that normal passes through.
    const MathPrim::Rayf ray{origin, direction};
    const Math::Vector3f base(x0, h00, z0);
    const Math::Vector3f toDiagonal(span, h11 - h00, span);
    const MathPrim::Trianglef first{base, Math::Vector3f(0.0f, h01 - h00, span), toDiagonal};
    if (direction.Dot(first.edge1.Cross(first.edge2)) < 0.0f && first.IntersectRay(ray, hit)) return true;
    const MathPrim::Trianglef second{base, toDiagonal, Math::Vector3f(span, h10 - h00, 0.0f)};
    return direction.Dot(second.edge1.Cross(second.edge2)) < 0.0f && second.IntersectRay(ray, hit);
}

TerrainRayResult& TerrainHM::RayCast(TerrainRayResult& out, const Math::Vector3f& origin,
                                     const Math::Vector3f& direction, bool includeWater, bool includeBorder,
                                     float maxDistance) const
{
    out.kind = Surface_Ground;
    out.point = Math::Vector3f(Math::kFloatMax, Math::kFloatMax, Math::kFloatMax);
    if (!IsFinite(origin) || !IsFinite(direction)) {
        out.kind = Surface_None;
        return out;
    }

    // Cells of the whole height array, and the part of them the walk tests.
    const int32_t cx = static_cast<int32_t>(m_arrayWidth) - 1;
    const int32_t cz = static_cast<int32_t>(m_arrayHeight) - 1;
    int32_t colLo = 0, colHi = cx, rowLo = 0, rowHi = cz;
    if (m_border && !includeBorder) {
        colLo = cx / 4, colHi = cx - cx / 4;
        rowLo = cz / 4, rowHi = cz - cz / 4;
    }
    const auto inRange = [&](int32_t column, int32_t row) {
        return column >= colLo && column < colHi && row >= rowLo && row < rowHi;
    };

    // Grid units: the world origin is the array's centre.
    const float gx = static_cast<float>(cx) * 0.5f + origin.x * m_invCellSize;
    const float gz = static_cast<float>(cz) * 0.5f + origin.z * m_invCellSize;
    // The distance in cell lengths; none means the grid's diagonal.
    float budget = maxDistance * m_invCellSize;
    if (!(budget > 0.0f))
        budget = std::sqrt(static_cast<float>(cx) * static_cast<float>(cx) +
                           static_cast<float>(cz) * static_cast<float>(cz));

    bool hit = false;
    Math::Vector3f point;
    const bool alongY = std::fabs(direction.x) < kRayAxisEpsilon && std::fabs(direction.z) < kRayAxisEpsilon;
    const bool alongZ = !alongY && std::fabs(direction.x) < kRayAxisEpsilon;
    if (alongY) {
        int32_t column = 0, row = 0;
        hit = TruncateCell(gx, column) && TruncateCell(gz, row) && inRange(column, row) &&
              RayCastCell(column, row, origin, direction, point);
    } else if (alongZ) {
        // One column, row by row toward the ray; rows before the range hold
        // nothing to hit and are skipped.
        int32_t column = 0, row = 0;
        const int32_t step = direction.z > 0.0f ? 1 : -1;
        const bool columnIn = TruncateCell(gx, column) && column >= colLo && column < colHi;
        if (columnIn && !TruncateCell(gz, row)) row = gz > 0.0f ? INT32_MAX : INT32_MIN;
        if (columnIn && step > 0 && row < rowLo) row = rowLo;
        if (columnIn && step < 0 && row >= rowHi) row = rowHi - 1;
        for (; columnIn && row >= rowLo && row < rowHi && !hit; row += step)
            hit = RayCastCell(column, row, origin, direction, point);
    } else {
        // Cell by cell along the ray in the ground plane, t counting the
        // horizontal distance from the origin in cell lengths. Cells before
        // the walk range hold nothing to hit: the walk starts where the ray
        // enters it, with the distance up to there spent.
        const float length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
        const float ux = direction.x / length;
        const float uz = direction.z / length;
        float tEnter = 0.0f;
        float tLeave = Math::kFloatMax;
        const auto clip = [&](float g, float u, int32_t lo, int32_t hi) {
            if (u == 0.0f) return g >= static_cast<float>(lo) && g < static_cast<float>(hi);
            float a = (static_cast<float>(lo) - g) / u;
            float b = (static_cast<float>(hi) - g) / u;
            if (a > b) std::swap(a, b);
            tEnter = std::max(tEnter, a);
            tLeave = std::min(tLeave, b);
            return tEnter < tLeave;
        };
        const bool enters = colLo < colHi && rowLo < rowHi && clip(gx, ux, colLo, colHi) &&
                            clip(gz, uz, rowLo, rowHi) && tEnter < budget;
        if (enters) {
            int32_t column = static_cast<int32_t>(
                std::clamp(std::floor(gx + ux * tEnter), static_cast<float>(colLo), static_cast<float>(colHi - 1)));
            int32_t row = static_cast<int32_t>(
                std::clamp(std::floor(gz + uz * tEnter), static_cast<float>(rowLo), static_cast<float>(rowHi - 1)));
            const int32_t stepX = ux > 0.0f ? 1 : -1;
            const int32_t stepZ = uz > 0.0f ? 1 : (uz < 0.0f ? -1 : 0);
            const float deltaX = std::fabs(1.0f / ux);
            const float deltaZ = uz != 0.0f ? std::fabs(1.0f / uz) : Math::kFloatMax;
            float nextX = (static_cast<float>(stepX > 0 ? column + 1 : column) - gx) / ux;
            float nextZ = uz != 0.0f ? (static_cast<float>(stepZ > 0 ? row + 1 : row) - gz) / uz : Math::kFloatMax;
            // Height change of the ray per cell length, and how far before
            // and after a cell its widened triangles reach, in cell lengths.
            const float rise = direction.y / length * m_cellSize;
            const float slack = 4.0f * kRayCellMargin * m_invCellSize;
            float t = tEnter;
            for (;;) {
                const float tOut = std::min(nextX, nextZ);
                const float lowest = std::min(origin.y + rise * (t - slack), origin.y + rise * (tOut + slack));
                if (RayCastCell(column, row, origin, direction, point, lowest)) {
                    hit = true;
                    break;
                }
                if (nextX <= nextZ) { // a tie crosses in x
                    t = nextX;
                    column += stepX;
                    nextX += deltaX;
                } else {
                    t = nextZ;
                    row += stepZ;
                    nextZ += deltaZ;
                }
                // Once out of the range the ray never comes back.
                if (t >= budget || !inRange(column, row)) break;
            }
        }
        budget = 0.0f; // a walk that found nothing has spent its budget
    }

    if (hit) {
        out.kind = Surface_Ground;
        out.point = point;
        if (includeWater && m_waterHeight > point.y) {
            out.kind = Surface_Water;
            if (direction.y != 0.0f) out.point = origin + direction * ((m_waterHeight - origin.y) / direction.y);
        }
        return out;
    }
    if (!(budget > 0.0f)) {
        out.kind = Surface_None;
    } else if (direction.y < 0.0f) {
        out.point = origin + direction * (-origin.y / direction.y);
        out.kind = includeWater ? Surface_Water : Surface_Ground;
    } else {
        out.point = origin;
        out.kind = Surface_None;
    }
    return out;
}

// ---- terrain types

const TerrainTypeLayer* TerrainHM::FindLayer(int32_t id, size_t* index) const
{
    for (size_t i = 0; i < m_layers.size(); ++i) {
        if (m_layers[i].id == id) {
            if (index) *index = i;
            return &m_layers[i];
        }
    }
    return nullptr;
}

TerrainTypeLayer& TerrainHM::GetTypeLayer(uint32_t index)
{
    if (index >= m_layers.size()) {
        m_layers.resize(static_cast<size_t>(index) + 1);
        TerrainTypeLayer& layer = m_layers[index];
        layer.width = static_cast<uint32_t>(std::max(m_gridWidth, 0));
        layer.height = static_cast<uint32_t>(std::max(m_gridHeight, 0));
        layer.data.assign(static_cast<size_t>(layer.width) * layer.height, 0);
    }
    return m_layers[index];
}

void TerrainHM::SetTypeLayerId(uint32_t index, int32_t id)
{
    GetTypeLayer(index).id = id;
}

void TerrainHM::AddTerrainTypeName(uint8_t code, const char* name, uint32_t colour, uint32_t layerIndex)
{
    if (layerIndex >= m_typeNames.size()) m_typeNames.resize(static_cast<size_t>(layerIndex) + 1);
    m_typeNames[layerIndex].emplace(code, TerrainTypeName{name ? name : "", colour});
}

uint8_t TerrainHM::GetTerrainType(float x, float z, int32_t layerId) const
{
    const TerrainTypeLayer* layer = FindLayer(layerId, nullptr);
    int32_t column = 0, row = 0;
    if (!layer || !WorldToCell(x, z, column, row)) return 0;
    // A layer smaller than the playable cells has nothing beyond its edge.
    const uint32_t c = static_cast<uint32_t>(column), r = static_cast<uint32_t>(row);
    const size_t at = static_cast<size_t>(r) * layer->width + c;
    if (c >= layer->width || r >= layer->height || at >= layer->data.size()) return 0;
    return layer->data[at];
}

const char* TerrainHM::GetTerrainTypeName(uint8_t code, int32_t layerId) const
{
    size_t index = 0;
    if (!FindLayer(layerId, &index)) return "";
    if (index >= m_typeNames.size()) return nullptr;
    const auto found = m_typeNames[index].find(code);
    return found != m_typeNames[index].end() ? found->second.name.c_str() : nullptr;
}

bool TerrainHM::FindTerrainType(const char* name, uint8_t& code, uint32_t layerIndex) const
{
    if (!name || layerIndex >= m_typeNames.size()) return false;
    for (const auto& [key, type] : m_typeNames[layerIndex]) {
        if (std::strcmp(type.name.c_str(), name) == 0) {
            code = static_cast<uint8_t>(key);
            return true;
        }
    }
    return false;
}

// ---- paths

void TerrainHM::BuildGroundPath(std::vector<Math::Vector3f>& out, float fromX, float fromZ, float toX, float toZ,
                                float step) const
{
    if (std::fabs(fromX - toX) < 0.01f && std::fabs(fromZ - toZ) < 0.01f) {
        const Math::Vector3f start(fromX, GetSurfaceHeight(fromX, fromZ), fromZ);
        out.push_back(start);
        out.push_back(start);
        return;
    }
    const float dx = toX - fromX;
    const float dz = toZ - fromZ;
    const float distance = std::sqrt(dx * dx + dz * dz);
    // No usable step (or no usable distance) leaves the two ends.
    float steps = std::isfinite(distance) && step > 0.0f ? std::floor(distance / step) : 0.0f;
    if (steps > kMaxGroundPathSteps) {
        steps = kMaxGroundPathSteps;
        step = distance / kMaxGroundPathSteps;
    }
    const uint32_t n = static_cast<uint32_t>(steps);
    out.reserve(out.size() + n + 2);
    const float sx = dx / distance * step;
    const float sz = dz / distance * step;

    float last = GetSurfaceHeight(fromX, fromZ);
    out.emplace_back(fromX, last, fromZ);
    float previousX = fromX, previousZ = fromZ;
    bool pending = false;
    float px = fromX + sx, pz = fromZ + sz;
    for (uint32_t i = 0; i < n; ++i) {
        const float h = GetSurfaceHeight(px, pz);
        if (h != last) {
            // The end of a flat run stays, so the path does not cut across it.
            if (pending) {
                out.emplace_back(previousX, last, previousZ);
                pending = false;
            }
            out.emplace_back(px, h, pz);
            last = h;
        } else {
            pending = true;
        }
        previousX = px, previousZ = pz;
        px += sx, pz += sz;
    }
    out.emplace_back(toX, GetSurfaceHeight(toX, toZ), toZ);
}
