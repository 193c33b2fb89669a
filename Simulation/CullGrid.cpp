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
    // Each plane's terms of the cells' tests along the columns and the rows,
    // computed as a test of the cell's box computes them, on the first test
    // that needs the plane.
    m_columnTerms.resize(static_cast<size_t>(5) * m_cellsX);
    m_rowTerms.resize(static_cast<size_t>(5) * m_cellsZ);
    // Per block column and block row, the planes whose terms are ready.
    m_columnTermsReady.assign(static_cast<size_t>(m_blocksX), 0);
    m_rowTermsReady.assign(static_cast<size_t>(m_blocksZ), 0);
    const auto prepareTerms = [this, &frustum](int i, int32_t blockColumn, int32_t blockRow) {
        const auto terms = [](float edge, float size, float normal, PlaneTerms& t) {
            const float centre = ((edge + size) + edge) * 0.5f;
            const float half = ((edge + size) - edge) * 0.5f;
            t.centre = normal * centre;
            t.absCentre = std::fabs(t.centre);
            t.absHalf = std::fabs(normal * half);
        };
        const MathPrim::Planef& p = frustum.planes[i];
        const uint8_t bit = static_cast<uint8_t>(1u << i);
        if ((m_columnTermsReady[blockColumn] & bit) == 0) {
            const int32_t first = blockColumn * kBlockCells, last = std::min(first + kBlockCells, m_cellsX);
            for (int32_t column = first; column < last; ++column)
                terms(m_columnMinX[column], m_cellSizeX, p.normal.x,
                      m_columnTerms[static_cast<size_t>(i) * m_cellsX + column]);
            m_columnTermsReady[blockColumn] |= bit;
        }
        if ((m_rowTermsReady[blockRow] & bit) == 0) {
            const int32_t first = blockRow * kBlockCells, last = std::min(first + kBlockCells, m_cellsZ);
            for (int32_t row = first; row < last; ++row)
                terms(m_rowMinZ[row], m_cellSizeZ, p.normal.z, m_rowTerms[static_cast<size_t>(i) * m_cellsZ + row]);
            m_rowTermsReady[blockRow] |= bit;
        }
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
    // At most every cell with a range is found.
    m_visibleCells.reserve(m_occupiedCells.size());
    m_visiblePlanes.reserve(m_occupiedCells.size());
    m_blockSides.resize(static_cast<size_t>(m_blocksX));
    m_blockPlanes.resize(static_cast<size_t>(m_blocksX));
    MathPrim::AABBf box;
    for (int32_t blockRow = 0; blockRow < m_blocksZ; ++blockRow) {
        const int32_t row0 = blockRow * kBlockCells;
        const int32_t row1 = std::min(row0 + kBlockCells, m_cellsZ);
        bool any = false;
        for (int32_t blockColumn = 0; blockColumn < m_blocksX; ++blockColumn) {
            const CullHeightRange& h = m_blockHeights[static_cast<size_t>(blockRow) * m_blocksX + blockColumn];
            BlockSide& side = m_blockSides[blockColumn];
            if (h.IsEmpty()) {
                side = BlockSide::Empty;
                continue;
            }
            const int32_t column0 = blockColumn * kBlockCells;
            const int32_t column1 = std::min(column0 + kBlockCells, m_cellsX);
            box.min = {m_columnMinX[column0], h.minY, m_rowMinZ[row0]};
            box.max = {m_columnMinX[column1 - 1] + m_cellSizeX, h.maxY, m_rowMinZ[row1 - 1] + m_cellSizeZ};
            side = ClassifyBlock(frustum, box, kAllPlanes, m_blockPlanes[blockColumn]);
            any = any || side != BlockSide::Outside;
        }
        if (!any) continue;
        // Row by row, so the cells come in row-major order.
        for (int32_t row = row0; row < row1; ++row) {
            const CullHeightRange* heights = m_heights.data() + static_cast<size_t>(row) * m_cellsX;
            for (int32_t blockColumn = 0; blockColumn < m_blocksX; ++blockColumn) {
                const BlockSide blockSide = m_blockSides[blockColumn];
                if (blockSide == BlockSide::Empty || blockSide == BlockSide::Outside) continue;
                const int32_t column0 = blockColumn * kBlockCells;
                const int32_t column1 = std::min(column0 + kBlockCells, m_cellsX);
                for (int32_t column = column0; column < column1; ++column) {
                    const CullHeightRange& h = heights[column];
                    if (h.IsEmpty()) continue;
                    uint8_t planes = 0;
                    if (blockSide == BlockSide::Across) {
                        // The cell's test against the planes its block
                        // crosses, and the planes it crosses itself.
                        const float maxY = h.maxY, minY = h.minY;
                        const float cy = (maxY + minY) * 0.5f;
                        const float hy = (maxY - minY) * 0.5f;
                        const uint8_t test = m_blockPlanes[blockColumn];
                        bool passes = true;
                        for (int i = 0; i < 5 && passes; ++i) {
                            if ((test & (1u << i)) == 0) continue;
                            if (((m_columnTermsReady[blockColumn] & m_rowTermsReady[blockRow]) & (1u << i)) == 0)
                                prepareTerms(i, blockColumn, blockRow);
                            const MathPrim::Planef& p = frustum.planes[i];
                            const PlaneTerms& tx = m_columnTerms[static_cast<size_t>(i) * m_cellsX + column];
                            const PlaneTerms& tz = m_rowTerms[static_cast<size_t>(i) * m_cellsZ + row];
                            const float ny = p.normal.y * cy;
                            const float r = tx.absHalf + std::fabs(p.normal.y * hy) + tz.absHalf;
                            const float sd = tx.centre + ny + tz.centre + p.d;
                            if (-r > sd) {
                                passes = false;
                                break;
                            }
                            const float scale = tx.absCentre + std::fabs(ny) + tz.absCentre + r + std::fabs(p.d);
                            // Not a number anywhere leaves the plane crossed.
                            if (!(sd - r > 1e-5f * scale)) planes |= static_cast<uint8_t>(1u << i);
                        }
                        if (!passes) continue;
                    }
                    m_visibleCells.push_back(row * m_cellsX + column);
                    m_visiblePlanes.push_back(planes);
                }
            }
        }
    }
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
    // Every cell of the layer that holds anything is wholly in view and
    // holds nothing that wants a test of its own: the whole kept list.
    uint32_t occupied = 0;
    bool whole = allPlanes == 0;
    for (size_t k = 0; k < visible && whole; ++k) {
        const size_t index = static_cast<size_t>(m_visibleCells[k]);
        // A query made before a SetBounds that dropped cells may name them.
        if (index >= cells.size()) continue;
        const CullCellSet& cell = cells[index];
        if (cell.Size() == 0) continue;
        ++occupied;
        whole = m_visiblePlanes[k] == 0 && cell.MustTestCount() == 0;
    }
    if (occupied == 0 && whole) return;
    const std::vector<void*>& all = LayerObjects(layer);
    if (all.empty()) return;
    std::vector<void*>& merged = set.m_scratch;
    if (whole && occupied == m_occupied[layer]) {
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
    // Each object found marks its place in the layer's address-ordered
    // list (an object over several cells marks it again); the marks read
    // in order give the answer ordered and once.
    const size_t words = (all.size() + 63) / 64;
    m_marks.assign(words, 0);
    uint64_t* const marks = m_marks.data();
    const Frustum& frustum = m_frustum;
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
