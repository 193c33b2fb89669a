#include "Simulation/CullGrid.h"

#include "Engine/Memory/MemoryPool.h"
#include "math/Frustum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// Slots of a cell's first block: most cells hold a handful of objects.
constexpr uint32_t kFirstCellCapacity = 4;

// trunc(q) + add as a cell bound clamped to [0, count]; a quotient that is
// not a number gives 0. Clamped as a float first, so that no quotient,
// however large, is converted out of the int range.
int32_t CellBound(float quotient, float add, int32_t count)
{
    const float t = std::trunc(quotient) + add;
    if (!(t > 0.0f)) return 0;
    if (t >= static_cast<float>(count)) return count;
    return static_cast<int32_t>(t);
}

// Below this many addresses a comparison sort beats the radix passes.
constexpr size_t kRadixSortMin = 64;

// Sorts the addresses ascending. Many at once (a frame's collection) go
// through a least-significant-digit radix sort, byte by byte, over only the
// bits in which they differ: objects usually lie in a few allocations, so
// two or three passes do. A comparison sort of such input (runs of cells,
// each ordered, all spanning the same range) took six times as long for
// 5,000 objects.
void SortAddresses(std::vector<void*>& items, size_t first, std::vector<void*>& scratch)
{
    const size_t n = items.size() - first;
    void** const data = items.data() + first;
    if (n < kRadixSortMin) {
        std::sort(data, data + n, std::less<const void*>());
        return;
    }
    const uintptr_t a0 = reinterpret_cast<uintptr_t>(data[0]);
    uintptr_t differ = 0;
    for (size_t i = 0; i < n; ++i) differ |= reinterpret_cast<uintptr_t>(data[i]) ^ a0;
    if (differ == 0) return; // all the same address
    const int low = std::countr_zero(differ);
    const int passes = (std::bit_width(differ) - low + 7) / 8;
    scratch.resize(n);
    void** from = data;
    void** to = scratch.data();
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = low + 8 * pass;
        size_t starts[256] = {};
        for (size_t i = 0; i < n; ++i) ++starts[(reinterpret_cast<uintptr_t>(from[i]) >> shift) & 0xFFu];
        size_t sum = 0;
        for (size_t& start : starts) sum += std::exchange(start, sum);
        for (size_t i = 0; i < n; ++i) to[starts[(reinterpret_cast<uintptr_t>(from[i]) >> shift) & 0xFFu]++] = from[i];
        std::swap(from, to);
    }
    if (from != data) std::memcpy(data, from, n * sizeof(void*));
}

} // namespace

// ---- CullObjectSet ----

bool CullObjectSet::Insert(void* object)
{
    const auto at = std::lower_bound(m_objects.begin(), m_objects.end(), object, std::less<const void*>());
    if (at != m_objects.end() && *at == object) return false;
    m_objects.insert(at, object);
    return true;
}

bool CullObjectSet::Contains(const void* object) const
{
    return std::binary_search(m_objects.begin(), m_objects.end(), object, std::less<const void*>());
}

// ---- CullCellSet ----

CullCellSet::~CullCellSet()
{
    Release();
}

CullCellSet::CullCellSet(CullCellSet&& other) noexcept
    : m_objects(std::exchange(other.m_objects, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{}

CullCellSet& CullCellSet::operator=(CullCellSet&& other) noexcept
{
    if (this != &other) {
        Release();
        m_objects = std::exchange(other.m_objects, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void CullCellSet::Release()
{
    if (m_objects != nullptr) MemPoolFree(CullGrid::Pool(), m_objects);
    m_objects = nullptr;
    m_size = 0;
    m_capacity = 0;
}

bool CullCellSet::Insert(void* object)
{
    void** const first = m_objects;
    void** const last = m_objects + m_size;
    void** at = std::lower_bound(first, last, object, std::less<const void*>());
    if (at != last && *at == object) return false;
    const size_t offset = static_cast<size_t>(at - first);
    if (m_size == m_capacity) {
        const uint32_t capacity = m_capacity == 0 ? kFirstCellCapacity : m_capacity * 2;
        auto** grown = static_cast<void**>(MemPoolAlloc(CullGrid::Pool(), capacity * sizeof(void*)));
        if (m_size != 0) {
            std::memcpy(grown, m_objects, offset * sizeof(void*));
            std::memcpy(grown + offset + 1, m_objects + offset, (m_size - offset) * sizeof(void*));
        }
        if (m_objects != nullptr) MemPoolFree(CullGrid::Pool(), m_objects);
        m_objects = grown;
        m_capacity = capacity;
    } else {
        std::memmove(m_objects + offset + 1, m_objects + offset, (m_size - offset) * sizeof(void*));
    }
    m_objects[offset] = object;
    ++m_size;
    return true;
}

bool CullCellSet::Erase(const void* object)
{
    void** const first = m_objects;
    void** const last = m_objects + m_size;
    void** at = std::lower_bound(first, last, object, std::less<const void*>());
    if (at == last || *at != object) return false;
    std::memmove(at, at + 1, static_cast<size_t>(last - at - 1) * sizeof(void*));
    --m_size;
    return true;
}

bool CullCellSet::Contains(const void* object) const
{
    return std::binary_search(begin(), end(), object, std::less<const void*>());
}

// ---- CullGrid ----

MemoryPool* CullGrid::Pool()
{
    static MemoryPool* const pool = MemoryPoolObj(kPoolName, 1, 2048, false);
    return pool;
}

CullGrid::CullGrid() : m_pool(Pool()) {}

CullGrid::~CullGrid()
{
    Clear();
}

void CullGrid::Clear()
{
    for (std::vector<CullCellSet>& layer : m_layers) std::vector<CullCellSet>().swap(layer);
    std::vector<CullHeightRange>().swap(m_heights);
    m_cellsX = 0;
    m_cellsZ = 0;
}

void CullGrid::SetBounds(float minX, float minZ, float maxX, float maxZ, int32_t cellsX, int32_t cellsZ)
{
    cellsX = std::max(cellsX, 0);
    cellsZ = std::max(cellsZ, 0);
    if (int64_t(cellsX) * cellsZ > kMaxCells) cellsX = cellsZ = 0;
    m_originX = minX;
    m_originZ = minZ;
    m_cellsX = cellsX;
    m_cellsZ = cellsZ;
    // A grid without cells has no cell size (and no division by zero).
    m_cellSizeX = cellsX > 0 ? (maxX - minX) / static_cast<float>(cellsX) : 0.0f;
    m_cellSizeZ = cellsZ > 0 ? (maxZ - minZ) / static_cast<float>(cellsZ) : 0.0f;
    const size_t cells = static_cast<size_t>(cellsX) * static_cast<size_t>(cellsZ);
    for (std::vector<CullCellSet>& layer : m_layers) layer.resize(cells);
    m_heights.resize(cells);
}

CullGrid::CellRect CullGrid::CellRange(const MathPrim::AABBf& box) const
{
    CellRect r;
    r.x0 = CellBound((box.min.x - m_originX) / m_cellSizeX, 0.0f, m_cellsX);
    r.z0 = CellBound((box.min.z - m_originZ) / m_cellSizeZ, 0.0f, m_cellsZ);
    r.x1 = CellBound((box.max.x - m_originX) / m_cellSizeX, 1.0f, m_cellsX);
    r.z1 = CellBound((box.max.z - m_originZ) / m_cellSizeZ, 1.0f, m_cellsZ);
    return r;
}

void CullGrid::Insert(int layer, void* object, const MathPrim::AABBf& box)
{
    if (!ValidLayer(layer) || object == nullptr) return;
    const CellRect r = CellRange(box);
    std::vector<CullCellSet>& cells = m_layers[layer];
    for (int32_t row = r.z0; row < r.z1; ++row) {
        for (int32_t column = r.x0; column < r.x1; ++column) {
            const int32_t index = row * m_cellsX + column;
            cells[index].Insert(object);
            CullHeightRange& h = m_heights[index];
            // Comparisons rather than std::min/max: a y that is not a number
            // leaves the range as it was.
            if (box.min.y < h.minY) h.minY = box.min.y;
            if (box.max.y > h.maxY) h.maxY = box.max.y;
        }
    }
}

void CullGrid::Remove(int layer, const void* object, const MathPrim::AABBf& box)
{
    if (!ValidLayer(layer) || object == nullptr) return;
    const CellRect r = CellRange(box);
    std::vector<CullCellSet>& cells = m_layers[layer];
    for (int32_t row = r.z0; row < r.z1; ++row)
        for (int32_t column = r.x0; column < r.x1; ++column) cells[row * m_cellsX + column].Erase(object);
}

void CullGrid::RemoveEverywhere(int layer, const void* object)
{
    if (!ValidLayer(layer) || object == nullptr) return;
    for (CullCellSet& cell : m_layers[layer]) cell.Erase(object);
}

void CullGrid::Move(int layer, void* object, const MathPrim::AABBf& oldBox, const MathPrim::AABBf& newBox)
{
    if (!ValidLayer(layer) || object == nullptr) return;
    if (CellRange(oldBox) == CellRange(newBox)) return;
    Remove(layer, object, oldBox);
    Insert(layer, object, newBox);
}

void CullGrid::QueryFrustum(const Frustum& frustum)
{
    m_visibleCells.clear();
    MathPrim::AABBf box;
    float cellMinZ = m_originZ;
    for (int32_t row = 0; row < m_cellsZ; ++row, cellMinZ += m_cellSizeZ) {
        float cellMinX = m_originX;
        const CullHeightRange* heights = m_heights.data() + static_cast<size_t>(row) * m_cellsX;
        for (int32_t column = 0; column < m_cellsX; ++column, cellMinX += m_cellSizeX) {
            const CullHeightRange& h = heights[column];
            if (h.IsEmpty()) continue;
            box.min = {cellMinX, h.minY, cellMinZ};
            box.max = {cellMinX + m_cellSizeX, h.maxY, cellMinZ + m_cellSizeZ};
            if (frustum.IntersectsAABB(box)) m_visibleCells.push_back(row * m_cellsX + column);
        }
    }
}

void CullGrid::CollectVisible(int layer, CullObjectSet& set) const
{
    std::vector<void*>& out = set.m_objects;
    const size_t before = out.size();
    ForEachVisibleCell(layer, [&out](const CullCellSet& cell) { out.insert(out.end(), cell.begin(), cell.end()); });
    if (out.size() == before) return;
    // An object spanning several visible cells was appended once per cell:
    // order the new part, merge it with what the set held, drop repeats.
    SortAddresses(out, before, set.m_scratch);
    if (before != 0) {
        // Merged through the set's kept scratch rather than in place, which
        // would take a buffer from the heap each time.
        std::vector<void*>& merged = set.m_scratch;
        merged.resize(out.size());
        const auto mid = out.begin() + static_cast<std::ptrdiff_t>(before);
        std::merge(out.begin(), mid, mid, out.end(), merged.begin(), std::less<const void*>());
        out.swap(merged);
    }
    out.erase(std::unique(out.begin(), out.end()), out.end());
}
