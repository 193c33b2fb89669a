#include "Simulation/CullGrid.h"

#include "Engine/Memory/MemoryPool.h"
#include "math/Frustum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>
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

// Four cells of a block row side by side, one a lane: every lane runs the
// scalar test's operations in the scalar test's order (IEEE single, no
// contraction), so each cell decides as a test of its own box decides.
using CellLanes = float __attribute__((vector_size(16)));
using CellMask = int32_t __attribute__((vector_size(16)));
static_assert(sizeof(CellLanes) == CullGrid::kBlockCells * sizeof(float));

CellLanes LanesAbs(CellLanes v)
{
    CellMask bits;
    std::memcpy(&bits, &v, sizeof(bits));
    bits &= 0x7FFFFFFF;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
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

static_assert(std::is_trivially_copyable_v<MathPrim::AABBf>);

CullCellSet::~CullCellSet()
{
    Release();
}

CullCellSet::CullCellSet(CullCellSet&& other) noexcept
    : m_objects(std::exchange(other.m_objects, nullptr)), m_owners(std::exchange(other.m_owners, nullptr)),
      m_slots(std::exchange(other.m_slots, nullptr)), m_boxes(std::exchange(other.m_boxes, nullptr)),
      m_ranks(std::exchange(other.m_ranks, nullptr)), m_flags(std::exchange(other.m_flags, nullptr)),
      m_size(std::exchange(other.m_size, 0)), m_capacity(std::exchange(other.m_capacity, 0)),
      m_mustTest(std::exchange(other.m_mustTest, 0))
{}

CullCellSet& CullCellSet::operator=(CullCellSet&& other) noexcept
{
    if (this != &other) {
        Release();
        m_objects = std::exchange(other.m_objects, nullptr);
        m_owners = std::exchange(other.m_owners, nullptr);
        m_slots = std::exchange(other.m_slots, nullptr);
        m_boxes = std::exchange(other.m_boxes, nullptr);
        m_ranks = std::exchange(other.m_ranks, nullptr);
        m_flags = std::exchange(other.m_flags, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mustTest = std::exchange(other.m_mustTest, 0);
    }
    return *this;
}

void CullCellSet::Release()
{
    if (m_objects != nullptr) MemPoolFree(CullGrid::Pool(), m_objects);
    m_objects = nullptr;
    m_owners = nullptr;
    m_slots = nullptr;
    m_boxes = nullptr;
    m_ranks = nullptr;
    m_flags = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_mustTest = 0;
}

uint32_t CullCellSet::Find(const void* object) const
{
    void** const first = m_objects;
    void** const last = m_objects + m_size;
    void** at = std::lower_bound(first, last, object, std::less<const void*>());
    return at != last && *at == object ? static_cast<uint32_t>(at - first) : m_size;
}

void CullCellSet::SetEntry(uint32_t i, const MathPrim::AABBf& box, uint8_t flags)
{
    const uint32_t slot = m_slots[i];
    m_mustTest -= m_flags[slot] & kMustTest;
    m_mustTest += flags & kMustTest;
    m_boxes[slot] = box;
    m_flags[slot] = flags;
}

void CullCellSet::Grow()
{
    const uint32_t capacity = m_capacity == 0 ? kFirstCellCapacity : m_capacity * 2;
    const size_t bytes =
        capacity * (2 * sizeof(void*) + sizeof(uint32_t) + sizeof(MathPrim::AABBf) + sizeof(uint32_t) + 1);
    auto** objects = static_cast<void**>(MemPoolAlloc(CullGrid::Pool(), bytes));
    auto** owners = objects + capacity;
    auto* slots = reinterpret_cast<uint32_t*>(owners + capacity);
    auto* boxes = reinterpret_cast<MathPrim::AABBf*>(slots + capacity);
    auto* ranks = reinterpret_cast<uint32_t*>(boxes + capacity);
    auto* entryFlags = reinterpret_cast<uint8_t*>(ranks + capacity);
    if (m_capacity != 0) {
        std::memcpy(objects, m_objects, m_size * sizeof(void*));
        std::memcpy(owners, m_owners, m_size * sizeof(void*));
        std::memcpy(slots, m_slots, m_size * sizeof(uint32_t));
        std::memcpy(boxes, m_boxes, m_size * sizeof(MathPrim::AABBf));
        std::memcpy(ranks, m_ranks, m_size * sizeof(uint32_t));
        std::memcpy(entryFlags, m_flags, m_size);
        MemPoolFree(CullGrid::Pool(), m_objects);
    }
    m_objects = objects;
    m_owners = owners;
    m_slots = slots;
    m_boxes = boxes;
    m_ranks = ranks;
    m_flags = entryFlags;
    m_capacity = capacity;
}

bool CullCellSet::Insert(void* object, const MathPrim::AABBf& box, uint8_t flags, uint32_t rank)
{
    void** const first = m_objects;
    void** const last = m_objects + m_size;
    void** at = std::lower_bound(first, last, object, std::less<const void*>());
    const uint32_t offset = static_cast<uint32_t>(at - first);
    if (at != last && *at == object) {
        // Its place in the layer's list is the grid's, and stays.
        SetEntry(offset, box, flags);
        return false;
    }
    if (m_size == m_capacity) Grow();
    // The slot after the taken ones; only the addresses and the slot
    // numbers shift.
    const uint32_t slot = m_size;
    const uint32_t after = m_size - offset;
    std::memmove(m_objects + offset + 1, m_objects + offset, after * sizeof(void*));
    std::memmove(m_slots + offset + 1, m_slots + offset, after * sizeof(uint32_t));
    m_objects[offset] = object;
    m_slots[offset] = slot;
    m_owners[slot] = object;
    m_boxes[slot] = box;
    m_ranks[slot] = rank;
    m_flags[slot] = flags;
    m_mustTest += flags & kMustTest;
    ++m_size;
    return true;
}

bool CullCellSet::Erase(const void* object)
{
    const uint32_t at = Find(object);
    if (at == m_size) return false;
    EraseAt(at);
    return true;
}

void CullCellSet::EraseAt(uint32_t at)
{
    const uint32_t slot = m_slots[at];
    const uint32_t after = m_size - at - 1;
    m_mustTest -= m_flags[slot] & kMustTest;
    std::memmove(m_objects + at, m_objects + at + 1, after * sizeof(void*));
    std::memmove(m_slots + at, m_slots + at + 1, after * sizeof(uint32_t));
    --m_size;
    // The last slot's entry moves into the freed one, so the taken slots
    // stay the first m_size; its address finds where its number is kept.
    const uint32_t lastSlot = m_size;
    if (slot == lastSlot) return;
    void* const owner = m_owners[lastSlot];
    m_owners[slot] = owner;
    m_boxes[slot] = m_boxes[lastSlot];
    m_ranks[slot] = m_ranks[lastSlot];
    m_flags[slot] = m_flags[lastSlot];
    m_slots[Find(owner)] = slot;
}

bool CullCellSet::Contains(const void* object) const
{
    return Find(object) != m_size;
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
    m_blocksStale = true;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        m_occupied[layer] = 0;
        m_layerStale[layer] = true;
    }
    m_occupiedStale = true;
    m_gridHeight = CullHeightRange{};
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
    for (int layer = 0; layer < kLayerCount; ++layer) {
        m_layers[layer].resize(cells);
        m_occupied[layer] = static_cast<uint32_t>(std::count_if(
            m_layers[layer].begin(), m_layers[layer].end(), [](const CullCellSet& cell) { return cell.Size() != 0; }));
        m_layerStale[layer] = true;
    }
    // Cells kept by index may now lie elsewhere: their entries' flags follow.
    for (std::vector<CullCellSet>& layer : m_layers) {
        for (size_t index = 0; index < cells; ++index) {
            CullCellSet& cell = layer[index];
            const int32_t row = static_cast<int32_t>(index / static_cast<size_t>(cellsX));
            const int32_t column = static_cast<int32_t>(index % static_cast<size_t>(cellsX));
            for (uint32_t i = 0; i < cell.Size(); ++i)
                cell.SetEntry(i, cell.BoxAt(i), EntryFlags(cell.BoxAt(i), column, row, cell.FlagsAt(i)));
        }
    }
    m_heights.resize(cells);
    // The last query's notes on the cells no longer hold either.
    m_widenedSinceQuery = true;
    m_gridHeight = CullHeightRange{};
    for (const CullHeightRange& h : m_heights) {
        if (h.IsEmpty()) continue;
        if (m_gridHeight.IsEmpty()) {
            m_gridHeight = h;
        } else {
            m_gridHeight.minY = std::min(m_gridHeight.minY, h.minY);
            m_gridHeight.maxY = std::max(m_gridHeight.maxY, h.maxY);
        }
    }
    m_blocksStale = true;
    m_occupiedStale = true;
}

void CullGrid::Gained(int layer, const CullCellSet& cell)
{
    if (cell.Size() == 1) ++m_occupied[layer];
    m_layerStale[layer] = true;
}

void CullGrid::Lost(int layer, const CullCellSet& cell)
{
    if (cell.Size() == 0) --m_occupied[layer];
    m_layerStale[layer] = true;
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

uint8_t CullGrid::EntryFlags(const MathPrim::AABBf& box, int32_t column, int32_t row, uint8_t keep) const
{
    // The exact collection takes an object of a cell wholly in view without
    // its own test, and tests one of a cell across the view against the
    // planes the cell crosses alone. Both rest on the box holding a point
    // of the cell's box: a sound, finite box that meets the cell's
    // rectangle (its height range always takes the box in). And on the
    // box's rounding staying far below the cell's margin, so a box much
    // larger than the cell is tested in full too. Anything else (a box off
    // the grid that truncation still files in an edge cell, one whose
    // rounding filed it one cell on) is tested in full.
    const float x0 = m_originX + static_cast<float>(column) * m_cellSizeX;
    const float z0 = m_originZ + static_cast<float>(row) * m_cellSizeZ;
    const float reachX = 2.0f * m_cellSizeX;
    const float reachZ = 2.0f * m_cellSizeZ;
    const bool sound = box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z &&
                       std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
                       std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z) &&
                       box.max.x - box.min.x <= reachX && box.max.z - box.min.z <= reachZ;
    const bool meets =
        sound && box.max.x >= x0 && box.min.x <= x0 + m_cellSizeX && box.max.z >= z0 && box.min.z <= z0 + m_cellSizeZ;
    return static_cast<uint8_t>((keep & CullCellSet::kAlwaysIn) | (meets ? 0u : CullCellSet::kMustTest));
}

void CullGrid::Widen(int32_t index, int32_t column, int32_t row, const MathPrim::AABBf& box)
{
    CullHeightRange& h = m_heights[index];
    const bool wasEmpty = h.IsEmpty();
    // Comparisons rather than std::min/max: a y that is not a number
    // leaves the range as it was.
    bool widened = false;
    if (box.min.y < h.minY) {
        h.minY = box.min.y;
        widened = true;
    }
    if (box.max.y > h.maxY) {
        h.maxY = box.max.y;
        widened = true;
    }
    // Since the last query: what it noted of this cell no longer holds.
    if (widened) m_widenedSinceQuery = true;
    if (h.IsEmpty()) return;
    if (wasEmpty) m_occupiedStale = true;
    if (m_gridHeight.IsEmpty()) {
        m_gridHeight = h;
    } else {
        m_gridHeight.minY = std::min(m_gridHeight.minY, h.minY);
        m_gridHeight.maxY = std::max(m_gridHeight.maxY, h.maxY);
    }
    // The cell's block widens alike, unless it is rebuilt anyway.
    if (!m_blocksStale) {
        CullHeightRange& b = m_blockHeights[static_cast<size_t>(row / kBlockCells) * m_blocksX +
                                            static_cast<size_t>(column / kBlockCells)];
        if (b.IsEmpty()) {
            b = h;
        } else {
            b.minY = std::min(b.minY, h.minY);
            b.maxY = std::max(b.maxY, h.maxY);
        }
    }
}

void CullGrid::InsertFlagged(int layer, void* object, const MathPrim::AABBf& box, uint8_t always, uint32_t rank)
{
    const CellRect r = CellRange(box);
    std::vector<CullCellSet>& cells = m_layers[layer];
    for (int32_t row = r.z0; row < r.z1; ++row) {
        for (int32_t column = r.x0; column < r.x1; ++column) {
            const int32_t index = row * m_cellsX + column;
            if (cells[index].Insert(object, box, EntryFlags(box, column, row, always), rank))
                Gained(layer, cells[index]);
            Widen(index, column, row, box);
        }
    }
}

void CullGrid::Insert(int layer, void* object, const MathPrim::AABBf& box)
{
    if (!ValidLayer(layer) || object == nullptr) return;
    InsertFlagged(layer, object, box, 0, 0);
}

void CullGrid::SetAlwaysIn(int layer, const void* object, const MathPrim::AABBf& box, bool on)
{
    if (!ValidLayer(layer) || object == nullptr) return;
    const CellRect r = CellRange(box);
    std::vector<CullCellSet>& cells = m_layers[layer];
    for (int32_t row = r.z0; row < r.z1; ++row) {
        for (int32_t column = r.x0; column < r.x1; ++column) {
            CullCellSet& cell = cells[row * m_cellsX + column];
            const uint32_t at = cell.Find(object);
            if (at == cell.Size()) continue;
            const uint8_t flags = cell.FlagsAt(at);
            cell.SetEntry(
                at, cell.BoxAt(at),
                static_cast<uint8_t>(on ? (flags | CullCellSet::kAlwaysIn) : (flags & ~CullCellSet::kAlwaysIn)));
        }
    }
}

uint32_t CullGrid::RemoveFromCells(int layer, const void* object, const CellRect& r)
{
    std::vector<CullCellSet>& cells = m_layers[layer];
    uint32_t erased = 0;
    for (int32_t row = r.z0; row < r.z1; ++row) {
        for (int32_t column = r.x0; column < r.x1; ++column) {
            CullCellSet& cell = cells[row * m_cellsX + column];
            if (!cell.Erase(object)) continue;
            Lost(layer, cell);
            ++erased;
        }
    }
    return erased;
}

void CullGrid::Remove(int layer, const void* object, const MathPrim::AABBf& box)
{
    if (!ValidLayer(layer) || object == nullptr) return;
    RemoveFromCells(layer, object, CellRange(box));
}

void CullGrid::RemoveEverywhere(int layer, const void* object)
{
    if (!ValidLayer(layer) || object == nullptr) return;
    for (CullCellSet& cell : m_layers[layer])
        if (cell.Erase(object)) Lost(layer, cell);
}

void CullGrid::Move(int layer, void* object, const MathPrim::AABBf& oldBox, const MathPrim::AABBf& newBox)
{
    if (!ValidLayer(layer) || object == nullptr) return;
    const CellRect from = CellRange(oldBox);
    const CellRect to = CellRange(newBox);
    std::vector<CullCellSet>& cells = m_layers[layer];
    if (from == to) {
        // The same cells: the entries take the new box, and the cells'
        // height ranges still take it in.
        for (int32_t row = to.z0; row < to.z1; ++row) {
            for (int32_t column = to.x0; column < to.x1; ++column) {
                const int32_t index = row * m_cellsX + column;
                CullCellSet& cell = cells[index];
                const uint32_t at = cell.Find(object);
                if (at == cell.Size()) continue;
                cell.SetEntry(at, newBox, EntryFlags(newBox, column, row, cell.FlagsAt(at)));
                Widen(index, column, row, newBox);
            }
        }
        return;
    }
    // The mark a client set goes along, and the place in the layer's list.
    // Cells of the old box alone lose the entry; cells of both keep it and
    // take the new box in place (the insert below finds it held), so an
    // object crossing a border shifts only the cells it leaves or enters.
    const bool wasStale = m_layerStale[layer];
    uint8_t always = 0;
    uint32_t rank = 0;
    bool held = false;
    for (int32_t row = from.z0; row < from.z1; ++row) {
        for (int32_t column = from.x0; column < from.x1; ++column) {
            CullCellSet& cell = cells[row * m_cellsX + column];
            const uint32_t at = cell.Find(object);
            if (at == cell.Size()) continue;
            if (!held) {
                always = cell.FlagsAt(at) & CullCellSet::kAlwaysIn;
                rank = cell.RankAt(at);
                held = true;
            }
            if (column >= to.x0 && column < to.x1 && row >= to.z0 && row < to.z1) continue;
            cell.EraseAt(at);
            Lost(layer, cell);
        }
    }
    InsertFlagged(layer, object, newBox, always, rank);
    // Held by some cell before and by the new cells after: the layer holds
    // the same objects, so its list stays good.
    if (!wasStale && held && to.x0 < to.x1 && to.z0 < to.z1) m_layerStale[layer] = false;
}

// Where a block's box lies against the volume, asking only the planes of
// `test` (the others are known to keep it whole): Outside when one of them
// rejects it with room to spare, Inside when all keep it whole with room to
// spare, else Across, with `planes` the bits of those that do not keep it
// whole. The room (a thousandth of a percent of the magnitudes
// involved) is far above the rounding of the cells' own tests, so every
// cell of an Outside block fails its test, every cell of an Inside one
// passes it, and the planes that keep a block whole reject none of its
// cells; anything not finite makes a block Across all the planes asked.
CullGrid::BlockSide CullGrid::ClassifyBlock(const Frustum& frustum, const MathPrim::AABBf& box, uint8_t test,
                                            uint8_t& planes)
{
    const Math::Vector3f c = (box.max + box.min) * 0.5f;
    const Math::Vector3f h = (box.max - box.min) * 0.5f;
    planes = 0;
    for (int i = 0; i < 5; ++i) {
        if ((test & (1u << i)) == 0) continue;
        const MathPrim::Planef& p = frustum.planes[i];
        const Math::Vector3f& n = p.normal;
        const float r = std::fabs(n.x * h.x) + std::fabs(n.y * h.y) + std::fabs(n.z * h.z);
        const float s = n.Dot(c) + p.d;
        const float scale = std::fabs(n.x * c.x) + std::fabs(n.y * c.y) + std::fabs(n.z * c.z) + r + std::fabs(p.d);
        const float room = 1e-5f * scale;
        if (!std::isfinite(s) || !std::isfinite(scale)) {
            planes = test;
            return BlockSide::Across;
        }
        if (s + r < -room) return BlockSide::Outside;
        if (s - r <= room) planes |= static_cast<uint8_t>(1u << i);
    }
    return planes == 0 ? BlockSide::Inside : BlockSide::Across;
}

void CullGrid::UpdateBlocks()
{
    m_blocksX = (m_cellsX + kBlockCells - 1) / kBlockCells;
    m_blocksZ = (m_cellsZ + kBlockCells - 1) / kBlockCells;
    m_blockHeights.assign(static_cast<size_t>(m_blocksX) * static_cast<size_t>(m_blocksZ), CullHeightRange{});
    for (int32_t row = 0; row < m_cellsZ; ++row) {
        CullHeightRange* blocks = m_blockHeights.data() + static_cast<size_t>(row / kBlockCells) * m_blocksX;
        const CullHeightRange* heights = m_heights.data() + static_cast<size_t>(row) * m_cellsX;
        for (int32_t column = 0; column < m_cellsX; ++column) {
            const CullHeightRange& h = heights[column];
            if (h.IsEmpty()) continue;
            CullHeightRange& b = blocks[column / kBlockCells];
            if (b.IsEmpty()) {
                b = h;
            } else {
                b.minY = std::min(b.minY, h.minY);
                b.maxY = std::max(b.maxY, h.maxY);
            }
        }
    }
    // The cells' edges as the per-cell tests have always summed them.
    m_columnMinX.resize(static_cast<size_t>(m_cellsX));
    float x = m_originX;
    for (int32_t column = 0; column < m_cellsX; ++column, x += m_cellSizeX) m_columnMinX[column] = x;
    m_rowMinZ.resize(static_cast<size_t>(m_cellsZ));
    float z = m_originZ;
    for (int32_t row = 0; row < m_cellsZ; ++row, z += m_cellSizeZ) m_rowMinZ[row] = z;
    m_blocksStale = false;
}

void CullGrid::UpdateOccupiedCells()
{
    m_occupiedCells.clear();
    const int32_t count = static_cast<int32_t>(m_heights.size());
    for (int32_t index = 0; index < count; ++index)
        if (!m_heights[static_cast<size_t>(index)].IsEmpty()) m_occupiedCells.push_back(index);
    m_occupiedStale = false;
}

void CullGrid::QueryFrustum(const Frustum& frustum)
{
    constexpr uint8_t kAllPlanes = (1u << 5) - 1u;
    static_assert(sizeof(frustum.planes) / sizeof(frustum.planes[0]) == 5);
    m_visibleCells.clear();
    m_visiblePlanes.clear();
    m_frustum = frustum;
    m_widenedSinceQuery = false;
    if (m_cellsX == 0 || m_cellsZ == 0) return;
    if (m_blocksStale) UpdateBlocks();
    if (m_occupiedStale) UpdateOccupiedCells();
    if (m_occupiedCells.empty()) return;
    // One plane's x (or z) terms of a box from `edge` to `far`, computed as
    // a test of that box computes them.
    const auto terms = [](float edge, float far, float normal, PlaneTerms& t) {
        const float centre = (far + edge) * 0.5f;
        const float half = (far - edge) * 0.5f;
        t.centre = normal * centre;
        t.absCentre = std::fabs(t.centre);
        t.absHalf = std::fabs(normal * half);
    };
    // A view that holds the whole grid whole sees every cell with a range,
    // as the cells' own tests would (the room of ClassifyBlock again).
    {
        MathPrim::AABBf whole;
        whole.min = {m_columnMinX[0], m_gridHeight.minY, m_rowMinZ[0]};
        whole.max = {m_columnMinX[static_cast<size_t>(m_cellsX - 1)] + m_cellSizeX, m_gridHeight.maxY,
                     m_rowMinZ[static_cast<size_t>(m_cellsZ - 1)] + m_cellSizeZ};
        uint8_t planes = 0;
        if (ClassifyBlock(frustum, whole, kAllPlanes, planes) == BlockSide::Inside) {
            m_visibleCells = m_occupiedCells;
            m_visiblePlanes.assign(m_visibleCells.size(), 0);
            return;
        }
    }
    // The blocks' terms along their columns and rows, plane by plane, shared
    // by every block of the column or row: a block's test then adds one
    // column's terms, one row's and its own height's.
    m_blockColumnTerms.resize(static_cast<size_t>(5) * m_blocksX);
    m_blockRowTerms.resize(static_cast<size_t>(5) * m_blocksZ);
    for (int i = 0; i < 5; ++i) {
        const MathPrim::Planef& p = frustum.planes[i];
        for (int32_t b = 0; b < m_blocksX; ++b) {
            const int32_t last = std::min((b + 1) * kBlockCells, m_cellsX) - 1;
            terms(m_columnMinX[static_cast<size_t>(b) * kBlockCells], m_columnMinX[last] + m_cellSizeX, p.normal.x,
                  m_blockColumnTerms[static_cast<size_t>(i) * m_blocksX + b]);
        }
        for (int32_t b = 0; b < m_blocksZ; ++b) {
            const int32_t last = std::min((b + 1) * kBlockCells, m_cellsZ) - 1;
            terms(m_rowMinZ[static_cast<size_t>(b) * kBlockCells], m_rowMinZ[last] + m_cellSizeZ, p.normal.z,
                  m_blockRowTerms[static_cast<size_t>(i) * m_blocksZ + b]);
        }
    }
    // The cells' terms, each plane's along the columns and the rows of a
    // block, made on the first block across that plane that needs them; the
    // columns' laid out for four cells side by side (see CellLanes).
    const size_t lanesX = static_cast<size_t>(m_blocksX) * kBlockCells;
    m_columnLanes.resize(static_cast<size_t>(5) * 3 * lanesX);
    m_rowTerms.resize(static_cast<size_t>(5) * m_cellsZ);
    m_columnTermsReady.assign(static_cast<size_t>(m_blocksX), 0);
    m_rowTermsReady.assign(static_cast<size_t>(m_blocksZ), 0);
    const auto prepareTerms = [this, &frustum, &terms, lanesX](uint8_t test, int32_t blockColumn, int32_t blockRow) {
        const uint8_t columnsDue = test & static_cast<uint8_t>(~m_columnTermsReady[blockColumn]);
        const uint8_t rowsDue = test & static_cast<uint8_t>(~m_rowTermsReady[blockRow]);
        const int32_t column0 = blockColumn * kBlockCells, column1 = std::min(column0 + kBlockCells, m_cellsX);
        const int32_t row0 = blockRow * kBlockCells, row1 = std::min(row0 + kBlockCells, m_cellsZ);
        for (unsigned bits = columnsDue; bits != 0; bits &= bits - 1) {
            const int i = std::countr_zero(bits);
            float* const lanes = m_columnLanes.data() + static_cast<size_t>(i) * 3 * lanesX;
            for (int32_t column = column0; column < column0 + kBlockCells; ++column) {
                // Columns past the grid's last fill their lanes with zeros.
                PlaneTerms t{};
                if (column < column1) {
                    const float edge = m_columnMinX[column];
                    terms(edge, edge + m_cellSizeX, frustum.planes[i].normal.x, t);
                }
                lanes[column] = t.centre;
                lanes[lanesX + column] = t.absCentre;
                lanes[2 * lanesX + column] = t.absHalf;
            }
        }
        for (unsigned bits = rowsDue; bits != 0; bits &= bits - 1) {
            const int i = std::countr_zero(bits);
            for (int32_t row = row0; row < row1; ++row) {
                const float edge = m_rowMinZ[row];
                terms(edge, edge + m_cellSizeZ, frustum.planes[i].normal.z,
                      m_rowTerms[static_cast<size_t>(i) * m_cellsZ + row]);
            }
        }
        m_columnTermsReady[blockColumn] |= test;
        m_rowTermsReady[blockRow] |= test;
    };
    // The cells found are written in place, room made a block row at a time
    // (never beyond every cell with a range) and the surplus cut at the end.
    size_t found = 0;
    m_blockSides.resize(static_cast<size_t>(m_blocksX));
    m_blockPlanes.resize(static_cast<size_t>(m_blocksX));
    const int32_t superX = (m_blocksX + kSuperBlocks - 1) / kSuperBlocks;
    const int32_t superZ = (m_blocksZ + kSuperBlocks - 1) / kSuperBlocks;
    m_superSides.resize(static_cast<size_t>(superX));
    m_superPlanes.resize(static_cast<size_t>(superX));
    for (int32_t superRow = 0; superRow < superZ; ++superRow) {
        // The blocks in squares of kSuperBlocks a side first: a square the
        // view rejects or holds whole settles its blocks as a block settles
        // its cells, and the blocks of one across it are asked only about
        // the planes it crosses.
        const int32_t blockRow0 = superRow * kSuperBlocks;
        const int32_t blockRow1 = std::min(blockRow0 + kSuperBlocks, m_blocksZ);
        bool anySuper = false;
        for (int32_t superColumn = 0; superColumn < superX; ++superColumn) {
            const int32_t blockColumn0 = superColumn * kSuperBlocks;
            const int32_t blockColumn1 = std::min(blockColumn0 + kSuperBlocks, m_blocksX);
            CullHeightRange h;
            for (int32_t blockRow = blockRow0; blockRow < blockRow1; ++blockRow) {
                for (int32_t blockColumn = blockColumn0; blockColumn < blockColumn1; ++blockColumn) {
                    const CullHeightRange& b = m_blockHeights[static_cast<size_t>(blockRow) * m_blocksX + blockColumn];
                    if (b.IsEmpty()) continue;
                    if (h.IsEmpty()) {
                        h = b;
                    } else {
                        h.minY = std::min(h.minY, b.minY);
                        h.maxY = std::max(h.maxY, b.maxY);
                    }
                }
            }
            BlockSide& side = m_superSides[superColumn];
            if (h.IsEmpty()) {
                side = BlockSide::Empty;
                continue;
            }
            const int32_t column1 = std::min(blockColumn1 * kBlockCells, m_cellsX);
            const int32_t row1 = std::min(blockRow1 * kBlockCells, m_cellsZ);
            MathPrim::AABBf box;
            box.min = {m_columnMinX[static_cast<size_t>(blockColumn0) * kBlockCells], h.minY,
                       m_rowMinZ[static_cast<size_t>(blockRow0) * kBlockCells]};
            box.max = {m_columnMinX[column1 - 1] + m_cellSizeX, h.maxY, m_rowMinZ[row1 - 1] + m_cellSizeZ};
            side = ClassifyBlock(frustum, box, kAllPlanes, m_superPlanes[superColumn]);
            anySuper = anySuper || side != BlockSide::Outside;
        }
        if (!anySuper) continue;
        for (int32_t blockRow = blockRow0; blockRow < blockRow1; ++blockRow) {
            const int32_t row0 = blockRow * kBlockCells;
            const int32_t row1 = std::min(row0 + kBlockCells, m_cellsZ);
            bool any = false;
            const CullHeightRange* const blockHeights =
                m_blockHeights.data() + static_cast<size_t>(blockRow) * m_blocksX;
            for (int32_t blockColumn = 0; blockColumn < m_blocksX; ++blockColumn) {
                const CullHeightRange& h = blockHeights[blockColumn];
                BlockSide& side = m_blockSides[blockColumn];
                const BlockSide superSide = m_superSides[blockColumn / kSuperBlocks];
                if (h.IsEmpty() || superSide == BlockSide::Empty) {
                    side = BlockSide::Empty;
                    continue;
                }
                if (superSide != BlockSide::Across) {
                    side = superSide;
                    m_blockPlanes[blockColumn] = 0;
                    any = any || side != BlockSide::Outside;
                    continue;
                }
                // ClassifyBlock's test of the block's box against the planes
                // its square crosses, from the shared terms.
                const float cy = (h.maxY + h.minY) * 0.5f;
                const float hy = (h.maxY - h.minY) * 0.5f;
                const uint8_t test = m_superPlanes[blockColumn / kSuperBlocks];
                uint8_t planes = 0;
                side = BlockSide::Inside;
                for (unsigned bits = test; bits != 0; bits &= bits - 1) {
                    const int i = std::countr_zero(bits);
                    const MathPrim::Planef& p = frustum.planes[i];
                    const PlaneTerms& tx = m_blockColumnTerms[static_cast<size_t>(i) * m_blocksX + blockColumn];
                    const PlaneTerms& tz = m_blockRowTerms[static_cast<size_t>(i) * m_blocksZ + blockRow];
                    const float ny = p.normal.y * cy;
                    const float r = tx.absHalf + std::fabs(p.normal.y * hy) + tz.absHalf;
                    const float s = tx.centre + ny + tz.centre + p.d;
                    const float scale = tx.absCentre + std::fabs(ny) + tz.absCentre + r + std::fabs(p.d);
                    const float room = 1e-5f * scale;
                    if (!std::isfinite(s) || !std::isfinite(scale)) {
                        planes = test;
                        side = BlockSide::Across;
                        break;
                    }
                    if (s + r < -room) {
                        side = BlockSide::Outside;
                        break;
                    }
                    if (s - r <= room) {
                        planes |= static_cast<uint8_t>(1u << i);
                        side = BlockSide::Across;
                    }
                }
                m_blockPlanes[blockColumn] = planes;
                if (side == BlockSide::Across) prepareTerms(planes, blockColumn, blockRow);
                any = any || side != BlockSide::Outside;
            }
            if (!any) continue;
            // The cells are written whether found or not (the count moves
            // on only for those found): room for a block's row beyond.
            const size_t room = std::min(found + static_cast<size_t>(row1 - row0) * static_cast<size_t>(m_cellsX),
                                         m_occupiedCells.size()) +
                                kBlockCells;
            if (m_visibleCells.size() < room) {
                m_visibleCells.resize(room);
                m_visiblePlanes.resize(room);
            }
            int32_t* const visibleCells = m_visibleCells.data();
            uint8_t* const visiblePlanes = m_visiblePlanes.data();
            // Row by row, so the cells come in row-major order.
            for (int32_t row = row0; row < row1; ++row) {
                const CullHeightRange* heights = m_heights.data() + static_cast<size_t>(row) * m_cellsX;
                const int32_t rowIndex = row * m_cellsX;
                for (int32_t blockColumn = 0; blockColumn < m_blocksX; ++blockColumn) {
                    const BlockSide blockSide = m_blockSides[blockColumn];
                    if (blockSide == BlockSide::Empty || blockSide == BlockSide::Outside) continue;
                    const int32_t column0 = blockColumn * kBlockCells;
                    const int32_t column1 = std::min(column0 + kBlockCells, m_cellsX);
                    if (blockSide == BlockSide::Inside) {
                        for (int32_t column = column0; column < column1; ++column) {
                            visibleCells[found] = rowIndex + column;
                            visiblePlanes[found] = 0;
                            found += heights[column].IsEmpty() ? 0u : 1u;
                        }
                        continue;
                    }
                    // The block's cells of this row side by side, each
                    // tested against the planes its block crosses as a test
                    // of its box computes it, noting the planes it crosses
                    // itself (with the room of ClassifyBlock).
                    const uint8_t test = m_blockPlanes[blockColumn];
                    CellLanes cy{}, hy{};
                    CellMask occupied{};
                    for (int32_t k = 0; k < kBlockCells && column0 + k < column1; ++k) {
                        const CullHeightRange& h = heights[column0 + k];
                        if (h.IsEmpty()) continue;
                        cy[k] = (h.maxY + h.minY) * 0.5f;
                        hy[k] = (h.maxY - h.minY) * 0.5f;
                        occupied[k] = -1;
                    }
                    if ((occupied[0] | occupied[1] | occupied[2] | occupied[3]) == 0) continue;
                    CellMask passes = occupied;
                    CellMask planes{};
                    for (unsigned bits = test; bits != 0; bits &= bits - 1) {
                        const int i = std::countr_zero(bits);
                        const MathPrim::Planef& p = frustum.planes[i];
                        const float* const lanes = m_columnLanes.data() + static_cast<size_t>(i) * 3 * lanesX + column0;
                        CellLanes txCentre, txAbsCentre, txAbsHalf;
                        std::memcpy(&txCentre, lanes, sizeof(CellLanes));
                        std::memcpy(&txAbsCentre, lanes + lanesX, sizeof(CellLanes));
                        std::memcpy(&txAbsHalf, lanes + 2 * lanesX, sizeof(CellLanes));
                        const PlaneTerms& tz = m_rowTerms[static_cast<size_t>(i) * m_cellsZ + row];
                        const CellLanes ny = p.normal.y * cy;
                        const CellLanes r = txAbsHalf + LanesAbs(p.normal.y * hy) + tz.absHalf;
                        const CellLanes sd = txCentre + ny + tz.centre + p.d;
                        passes &= ~(-r > sd);
                        const CellLanes scale = txAbsCentre + LanesAbs(ny) + tz.absCentre + r + std::fabs(p.d);
                        // Not a number anywhere leaves the plane crossed.
                        planes |= ~(sd - r > 1e-5f * scale) & static_cast<int32_t>(1u << i);
                    }
                    for (int32_t k = 0; k < kBlockCells; ++k) {
                        visibleCells[found] = rowIndex + column0 + k;
                        visiblePlanes[found] = static_cast<uint8_t>(planes[k]);
                        found += static_cast<size_t>(passes[k] & 1);
                    }
                }
            }
        }
    }
    m_visibleCells.resize(found);
    m_visiblePlanes.resize(found);
}

void CullGrid::CollectVisible(int layer, CullObjectSet& set) const
{
    std::vector<void*>& out = set.m_objects;
    const size_t before = out.size();
    // Sized once, then each cell's run copied in: one growth check in all.
    size_t count = 0;
    uint32_t occupied = 0;
    ForEachVisibleCell(layer, [&count, &occupied](const CullCellSet& cell) {
        count += cell.Size();
        occupied += cell.Size() != 0 ? 1u : 0u;
    });
    if (count == 0) return;
    // Every cell of the layer that holds anything is in view (the query's
    // cells are distinct): the answer is the layer's whole kept list, with
    // no copying of cells, sorting or dropping of repeats.
    if (occupied == m_occupied[layer]) {
        const std::vector<void*>& all = LayerObjects(layer);
        if (before == 0) {
            out.assign(all.begin(), all.end());
            return;
        }
        std::vector<void*>& merged = set.m_scratch;
        merged.resize(before + all.size());
        merged.erase(
            std::set_union(out.begin(), out.end(), all.begin(), all.end(), merged.begin(), std::less<const void*>()),
            merged.end());
        out.swap(merged);
        return;
    }
    out.resize(before + count);
    void** to = out.data() + before;
    ForEachVisibleCell(layer, [&to](const CullCellSet& cell) {
        if (cell.Size() == 0) return;
        std::memcpy(to, cell.begin(), cell.Size() * sizeof(void*));
        to += cell.Size();
    });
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

namespace {

// Frustum::IntersectsAABB over the planes of the mask alone, computed alike.
inline bool PassesPlanes(const Frustum& frustum, uint8_t planes, const MathPrim::AABBf& box)
{
    const Math::Vector3f c = (box.max + box.min) * 0.5f;
    const Math::Vector3f h = (box.max - box.min) * 0.5f;
    for (int i = 0; i < 5; ++i) {
        if ((planes & (1u << i)) == 0) continue;
        const MathPrim::Planef& p = frustum.planes[i];
        const Math::Vector3f& n = p.normal;
        const float r = std::fabs(n.x * h.x) + std::fabs(n.y * h.y) + std::fabs(n.z * h.z);
        const float s = n.Dot(c) + p.d;
        if (-r > s) return false;
    }
    return true;
}

} // namespace

bool CullGrid::WasQueriedWith(const Frustum& frustum) const
{
    static_assert(std::is_trivially_copyable_v<Frustum>);
    return std::memcmp(&m_frustum, &frustum, sizeof(Frustum)) == 0;
}

void CullGrid::CollectInView(int layer, CullObjectSet& set) const
{
    if (!ValidLayer(layer)) return;
    const std::vector<CullCellSet>& cells = m_layers[layer];
    std::vector<void*>& out = set.m_objects;
    const size_t visible = m_visibleCells.size();
    // A cell's range widened since the query (an object moved or came in
    // higher or lower): what the query noted of the cells may not hold, so
    // every entry is tested against every plane. Rare once the ranges have
    // settled over the ground.
    const uint8_t allPlanes = m_widenedSinceQuery ? uint8_t(0x1F) : uint8_t(0);
    // Whether every cell of the layer that holds anything is in view, and
    // whether all of them are wholly inside and hold nothing that wants a
    // test of its own (then the answer is the whole kept list). Fewer
    // visible cells than the layer's occupied ones (the query's cells are
    // distinct) cannot take in all of them: no need to count.
    bool everyCell = visible >= m_occupied[layer];
    bool whole = everyCell && allPlanes == 0;
    if (everyCell) {
        uint32_t occupied = 0;
        for (size_t k = 0; k < visible; ++k) {
            const size_t index = static_cast<size_t>(m_visibleCells[k]);
            // A query made before a SetBounds that dropped cells may name
            // them.
            if (index >= cells.size()) continue;
            const CullCellSet& cell = cells[index];
            if (cell.Size() == 0) continue;
            ++occupied;
            whole = whole && m_visiblePlanes[k] == 0 && cell.MustTestCount() == 0;
        }
        if (occupied == 0) return;
        everyCell = occupied == m_occupied[layer];
    }
    if (visible == 0) return;
    const std::vector<void*>& all = LayerObjects(layer);
    if (all.empty()) return;
    std::vector<void*>& merged = set.m_scratch;
    if (whole && everyCell) {
        if (out.empty()) {
            out.assign(all.begin(), all.end());
            return;
        }
        merged.resize(out.size() + all.size());
        merged.erase(
            std::set_union(out.begin(), out.end(), all.begin(), all.end(), merged.begin(), std::less<const void*>()),
            merged.end());
        out.swap(merged);
        return;
    }
    // Marks, one a place in the layer's address-ordered list; read in order
    // they give the answer ordered and once.
    const size_t words = (all.size() + 63) / 64;
    const Frustum& frustum = m_frustum;
    if (everyCell) {
        // Every object of the layer lies in a visible cell: all are marked
        // and only the entries of cells that want tests can take a mark
        // off. An object's box decides alike in every cell that holds it
        // (a box holding a point of a cell wholly inside is in view, and the
        // planes a cell does not cross reject no box meeting it), so the
        // first test that rejects it settles it.
        m_marks.assign(words, ~uint64_t(0));
        if (all.size() % 64 != 0) m_marks[words - 1] = (uint64_t(1) << (all.size() % 64)) - 1;
        uint64_t* const marks = m_marks.data();
        for (size_t k = 0; k < visible; ++k) {
            const size_t index = static_cast<size_t>(m_visibleCells[k]);
            if (index >= cells.size()) continue;
            const CullCellSet& cell = cells[index];
            const uint8_t planes = m_visiblePlanes[k] | allPlanes;
            if (planes == 0 && cell.MustTestCount() == 0) continue;
            const uint32_t size = cell.Size();
            for (uint32_t slot = 0; slot < size; ++slot) {
                const uint8_t flags = cell.FlagsInSlot(slot);
                if ((flags & CullCellSet::kAlwaysIn) != 0) continue;
                bool in = true;
                if ((flags & CullCellSet::kMustTest) != 0) {
                    in = frustum.IntersectsAABB(cell.BoxInSlot(slot));
                } else if (planes != 0) {
                    in = PassesPlanes(frustum, planes, cell.BoxInSlot(slot));
                }
                const uint32_t rank = cell.RankInSlot(slot);
                marks[rank >> 6] &= ~(uint64_t(in ? 0 : 1) << (rank & 63u));
            }
        }
    } else {
        // Each object found marks its place (an object over several cells
        // marks it again).
        m_marks.assign(words, 0);
        uint64_t* const marks = m_marks.data();
        for (size_t k = 0; k < visible; ++k) {
            const size_t index = static_cast<size_t>(m_visibleCells[k]);
            if (index >= cells.size()) continue;
            const CullCellSet& cell = cells[index];
            const uint32_t size = cell.Size();
            if (size == 0) continue;
            const uint8_t planes = m_visiblePlanes[k] | allPlanes;
            if (planes == 0 && cell.MustTestCount() == 0) {
                for (uint32_t slot = 0; slot < size; ++slot) {
                    const uint32_t rank = cell.RankInSlot(slot);
                    marks[rank >> 6] |= uint64_t(1) << (rank & 63u);
                }
                continue;
            }
            // By slot: the marks need no order.
            for (uint32_t slot = 0; slot < size; ++slot) {
                const uint8_t flags = cell.FlagsInSlot(slot);
                bool in = true;
                if ((flags & CullCellSet::kAlwaysIn) == 0) {
                    if ((flags & CullCellSet::kMustTest) != 0) {
                        in = frustum.IntersectsAABB(cell.BoxInSlot(slot));
                    } else if (planes != 0) {
                        in = PassesPlanes(frustum, planes, cell.BoxInSlot(slot));
                    }
                }
                const uint32_t rank = cell.RankInSlot(slot);
                marks[rank >> 6] |= uint64_t(in ? 1 : 0) << (rank & 63u);
            }
        }
    }
    const uint64_t* const marks = m_marks.data();
    const size_t before = out.size();
    std::vector<void*>& found = before == 0 ? out : merged;
    size_t marked = 0;
    for (size_t w = 0; w < words; ++w) marked += static_cast<size_t>(std::popcount(marks[w]));
    found.resize(marked);
    void** to = found.data();
    void* const* const from = all.data();
    for (size_t w = 0; w < words; ++w) {
        for (uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
            *to++ = from[w * 64 + static_cast<size_t>(std::countr_zero(bits))];
    }
    if (before == 0) return;
    // Merged with what the set held, repeats dropped.
    const size_t foundCount = found.size();
    found.resize(foundCount + before + foundCount);
    void** const first = found.data();
    void** const end =
        std::set_union(out.begin(), out.end(), first, first + foundCount, first + foundCount, std::less<const void*>());
    out.assign(first + foundCount, end);
}

const std::vector<void*>& CullGrid::LayerObjects(int layer) const
{
    std::vector<void*>& all = m_layerObjects[layer];
    if (!m_layerStale[layer]) return all;
    all.clear();
    for (const CullCellSet& cell : m_layers[layer]) all.insert(all.end(), cell.begin(), cell.end());
    SortAddresses(all, 0, m_layerScratch);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (const CullCellSet& cell : m_layers[layer]) {
        // Both ascend: a search from where the last one stopped.
        auto from = all.begin();
        for (uint32_t i = 0; i < cell.Size(); ++i) {
            from = std::lower_bound(from, all.end(), cell.begin()[i], std::less<const void*>());
            cell.SetRankAt(i, static_cast<uint32_t>(from - all.begin()));
        }
    }
    m_layerStale[layer] = false;
    return all;
}
