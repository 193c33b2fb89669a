#pragma once
// The world view's coarse visibility structure: the terrain's rectangle on
// the x-z plane cut into a regular grid of cells, each holding which objects
// overlap it, in four independent layers (0 static terrain decals, 1 dynamic
// decals, 2 and 3 the simulation visuals' objects). Once a frame the visuals
// hand it the camera's frustum (QueryFrustum); each client then takes the
// objects of its own layer in view (CollectInView: exact, each object's box
// against the frustum, made by the grid beside the cells), or the objects of
// the cells found (CollectVisible, ForEachVisibleCell) to test itself.
//
// Objects are opaque: the grid keeps bare addresses, compares them as such
// and never dereferences them, so a client removes its objects before it
// frees them, with the box it last inserted or moved them with
// (RemoveEverywhere when it no longer has that box). Beside each address a
// cell keeps that box, so the grid can test it without the object.
//
// Cells: index = row * cellsX + column, the row running along z and the
// column along x. A box covers the columns from trunc((min x - origin x) /
// cell size x) up to, not including, trunc((max x - origin x) / cell size x)
// + 1, each end clamped to [0, cellsX]; rows alike along z. Truncation goes
// toward zero, so a box ending less than a cell before the origin still
// lands in the first column or row, and a box whose max lies exactly on a
// border also covers the next cell. Boxes wholly outside cover edge cells
// or nothing.
//
// Heights: each cell keeps the vertical extent of everything ever inserted
// into or moved within it, all layers together; removing never narrows it
// (only Clear empties it), so a cell may be reported visible while it is
// empty. A cell never given an object keeps the empty range (1000, 0) and
// is never reported.
//
// Query: the cells are taken in square blocks of kBlockCells x kBlockCells,
// each with the union of its cells' height ranges, and the blocks in
// squares of kSuperBlocks x kSuperBlocks alike. A square the frustum
// rejects whole, or holds whole, settles all its blocks with one test, and
// a block all its cells; the blocks of a square across the view are tested
// against the planes it crosses alone, from terms of each plane shared by
// the blocks of a column and of a row; only the cells of blocks across a
// plane are tested one by one (a block's row of cells side by side),
// against the planes their block crosses alone; a view that holds the
// whole grid (every range together) whole takes the kept list of cells
// with a range without a test of any block. The cells found are exactly
// those a test of every cell would find, in the same order.
//
// Collection: when the query's cells take in every cell of the layer that
// holds anything (counted as cells gain their first object and lose their
// last), CollectVisible's answer is the layer's whole object list, kept in
// address order and rebuilt only on the first collection after an object
// entered or left the layer (a move from cells to cells keeps it);
// otherwise the visible cells' runs are copied, sorted and their repeats
// dropped. Both give the same set in the same order.
//
// Exact collection: the query also notes, for each cell it finds, the
// planes the cell is not wholly inside of, with a margin far above
// rounding. An object of a cell wholly inside is in view without a test of
// its own (its box holds a point of the cell's box); one of a cell across
// the view is tested against the planes that cell crosses alone. Entries
// whose box is not a sound finite box meeting the cell's rectangle within
// two cells' size (a box off the grid that truncation files in an edge
// cell, one that rounding filed a cell on, a cell kept by index through a
// resize) are tested against all five planes wherever they are; so is every
// entry once any cell's height range widened since the query (an object
// moved higher or lower after it) or a SetBounds followed it. Each object
// found marks its place in the layer's address-ordered list, so the marks
// read in order give the answer ordered and once, without a sort; when
// every occupied cell of the layer is wholly inside and nothing wants its
// own test, the answer is that list. When every occupied cell of the layer
// is in view but some want tests, every place starts marked and the tests
// that reject an object take its mark off (a box decides alike in every
// cell that holds it), so cells wholly inside cost nothing.
//
// Where it pays: measured (a 32 x 32 grid, objects scattered, a camera
// above; CollectInView with its query against a test of every object's box,
// the same answer, medians): 1,000 objects 4.8x at 1 % of the view in
// sight, 2.3x at 10 %, 1.6x at 25 %, 1.15x at half and 1.35x with all of it
// (1,024 cells for 1,000 objects: at half the view the cells cost nearly as
// much as the objects; with every occupied cell in view only the cells
// across its edges cost a test); 10,000 and 100,000 objects 4.2x to 5.5x
// with all in view, 3.3x to 3.6x at half, 6.2x to 6.6x at a quarter and more
// with less. Fewer objects than cells were not measured.
// A client that tests candidates itself (CollectVisible)
// pays its own test on top of the grid's work and wins only while the
// candidates are a small share of the objects.
//
// Storage: each cell's set is a sorted array of addresses, each with the
// number of the slot that holds its box, place and flags, all in one block
// from the memory pool "VIS-CullGrid". An insert or erase shifts only the
// addresses and slot numbers (12 bytes an entry); the slots stay put but
// for the last one, which an erase moves into the slot it frees. A block goes back to the pool only
// when it outgrows itself or the cell is destroyed. So objects moving every
// frame allocate nothing in steady state; the layers' object lists keep
// their storage too.
//
// Calling order: construct; SetBounds when the terrain's size is known (the
// terrain sizes it with its world rectangle and one cell per patch); then
// inserts, moves and removals interleaved with one QueryFrustum per frame
// followed by the clients' CollectVisible; Clear or destruction at the end
// of the world. Before SetBounds (0 x 0 cells) nothing touches a cell and
// queries find nothing. CollectVisible reads the cells of the last query;
// neither SetBounds nor Clear empties that list, but the cells it names that
// no longer exist are passed over.
//
// Failures are silent: a layer outside 0..3 or a null object is ignored.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/Frustum.h"
#include "math/MathPrim.h"

class MemoryPool;

// Vertical extent of a cell: empty while min > max (or either is not a
// number).
struct CullHeightRange {
    float minY = 1000.0f;
    float maxY = 0.0f;

    bool IsEmpty() const { return !(minY <= maxY); }
};

// An address-ordered set of objects without duplicates that keeps its
// storage when emptied, so a client that collects into the same set every
// frame allocates nothing once it has grown.
class CullObjectSet {
public:
    void Clear() { m_objects.clear(); }
    // False when the object was already held.
    bool Insert(void* object);
    bool Contains(const void* object) const;
    size_t Size() const { return m_objects.size(); }
    bool Empty() const { return m_objects.empty(); }
    void* operator[](size_t i) const { return m_objects[i]; }
    std::vector<void*>::const_iterator begin() const { return m_objects.begin(); }
    std::vector<void*>::const_iterator end() const { return m_objects.end(); }

private:
    friend class CullGrid;
    std::vector<void*> m_objects; // ascending addresses
    std::vector<void*> m_scratch; // CollectVisible's sorting room, kept
};

// The objects of one cell of one layer, with the box each was last filed
// or moved with and how the grid's exact collection treats it.
class CullCellSet {
public:
    // Entry flags: tested against the view even where the cell is wholly
    // inside it (a box that is not a sound, finite box near this cell's
    // rectangle); and kept without a test in any visible cell.
    static constexpr uint8_t kMustTest = 0x1;
    static constexpr uint8_t kAlwaysIn = 0x2;

    CullCellSet() = default;
    ~CullCellSet();
    CullCellSet(CullCellSet&& other) noexcept;
    CullCellSet& operator=(CullCellSet&& other) noexcept;
    CullCellSet(const CullCellSet&) = delete;
    CullCellSet& operator=(const CullCellSet&) = delete;

    // Whether the object was added (false when already held); a held one
    // takes the new box and flags.
    bool Insert(void* object, const MathPrim::AABBf& box = {}, uint8_t flags = kMustTest, uint32_t rank = 0);
    // Whether the object was held.
    bool Erase(const void* object);
    // Takes out entry i (i < Size()).
    void EraseAt(uint32_t i);
    bool Contains(const void* object) const;
    // The slot of the object, or Size() when not held.
    uint32_t Find(const void* object) const;
    uint32_t Size() const { return m_size; }
    // How many entries carry kMustTest.
    uint32_t MustTestCount() const { return m_mustTest; }
    // Ascending addresses.
    void* const* begin() const { return m_objects; }
    void* const* end() const { return m_objects + m_size; }
    // Entry i's box and flags (i in address order).
    const MathPrim::AABBf& BoxAt(uint32_t i) const { return m_boxes[m_slots[i]]; }
    uint8_t FlagsAt(uint32_t i) const { return m_flags[m_slots[i]]; }
    void SetEntry(uint32_t i, const MathPrim::AABBf& box, uint8_t flags);
    // Entry i's place in the grid's address-ordered list of its layer,
    // which the grid keeps beside the entry (valid while that list is).
    uint32_t RankAt(uint32_t i) const { return m_ranks[m_slots[i]]; }
    void SetRankAt(uint32_t i, uint32_t rank) const { m_ranks[m_slots[i]] = rank; }
    // The same by slot, for readers that go through every entry in no
    // particular order: the slots 0 .. Size() - 1 are the entries'.
    const MathPrim::AABBf& BoxInSlot(uint32_t slot) const { return m_boxes[slot]; }
    uint8_t FlagsInSlot(uint32_t slot) const { return m_flags[slot]; }
    uint32_t RankInSlot(uint32_t slot) const { return m_ranks[slot]; }

private:
    void Release();
    // Trades the block for one twice its size (or takes the first).
    void Grow();

    // One block from the grid's pool, m_capacity slots of each: addresses,
    // the address in each slot, slot numbers, then boxes, ranks and flags.
    // The first m_size addresses ascend, each with the slot its box, rank
    // and flags lie in; the first m_size slots are taken. An insert or
    // erase shifts the addresses and slot numbers alone: an insert takes
    // the slot after the taken ones, an erase moves the last taken slot's
    // contents into the one it frees.
    void** m_objects = nullptr;
    void** m_owners = nullptr;
    uint32_t* m_slots = nullptr;
    MathPrim::AABBf* m_boxes = nullptr;
    uint32_t* m_ranks = nullptr;
    uint8_t* m_flags = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    uint32_t m_mustTest = 0;
};

class CullGrid {
public:
    static constexpr int kLayerCount = 4;
    // Above this many cells SetBounds leaves the grid 0 x 0: four layers of
    // a million cells are 64 MB of empty sets already.
    static constexpr int64_t kMaxCells = int64_t(1) << 20;
    // The pool every cell's storage comes from.
    static constexpr const char* kPoolName = "VIS-CullGrid";
    // Cells per side of the query's blocks.
    static constexpr int32_t kBlockCells = 4;
    // Blocks per side of the squares the query settles first.
    static constexpr int32_t kSuperBlocks = 2;

    CullGrid();
    ~CullGrid();
    CullGrid(const CullGrid&) = delete;
    CullGrid& operator=(const CullGrid&) = delete;

    // Destroys every cell of every layer and every height range: 0 x 0.
    void Clear();
    // Origin = the min corner; cell size = extent / count per axis. Every
    // layer and the height ranges are resized to cellsX x cellsZ by index:
    // surplus cells at the end are destroyed (their objects are held nowhere
    // any more), missing ones appended empty, the others keep their
    // contents and ranges. A negative count counts as 0.
    void SetBounds(float minX, float minZ, float maxX, float maxZ, int32_t cellsX, int32_t cellsZ);

    // Files the object in the box's cells of the layer (once per cell) and
    // widens those cells' height ranges to the box's.
    void Insert(int layer, void* object, const MathPrim::AABBf& box);
    // Takes the object out of the box's cells of the layer; cells that do
    // not hold it stay as they are.
    void Remove(int layer, const void* object, const MathPrim::AABBf& box);
    // Takes the object out of every cell of the layer.
    void RemoveEverywhere(int layer, const void* object);
    // Re-files the object when the boxes cover different cells: it leaves
    // the cells of the old box alone and enters those of the new one alone;
    // in the cells of both, as when the boxes cover the same cells, its
    // entries take the new box. The new box's cells' height ranges widen to
    // it.
    void Move(int layer, void* object, const MathPrim::AABBf& oldBox, const MathPrim::AABBf& newBox);

    // Rebuilds the visible-cell list: every cell with a non-empty height
    // range whose box (cell rectangle x height range) the frustum does not
    // reject, in row-major order.
    void QueryFrustum(const Frustum& frustum);
    // Adds every object of the layer held by the cells of the last query to
    // the set.
    void CollectVisible(int layer, CullObjectSet& set) const;
    // The exact answer of the last query for the layer, added to the set:
    // every object whose box (the one it was last inserted or moved with)
    // the query's frustum does not reject, computed as
    // Frustum::IntersectsAABB computes it, plus the objects marked always
    // in (SetAlwaysIn) that a visible cell holds. Objects in cells wholly
    // inside the view are taken without a test of their own.
    void CollectInView(int layer, CullObjectSet& set) const;
    // Whether the last query was made with this very frustum (the same
    // planes, bit for bit).
    bool WasQueriedWith(const Frustum& frustum) const;
    // Marks the object, filed under the box, as taken by CollectInView
    // without a test wherever a visible cell holds it (clients that draw
    // some objects whatever their box says). A move keeps the mark; an
    // object taken out of every cell (removed, or moved off the grid) loses
    // it.
    void SetAlwaysIn(int layer, const void* object, const MathPrim::AABBf& box, bool on);
    // Calls visit(cell) with the layer's set of each cell of the last query,
    // in the query's order; an object over several of those cells is seen
    // once per cell. For clients that only mark what they find and need
    // neither the address order nor the repeats dropped, which is most of
    // CollectVisible's cost.
    template <typename Visit>
    void ForEachVisibleCell(int layer, Visit&& visit) const
    {
        if (!ValidLayer(layer)) return;
        const std::vector<CullCellSet>& cells = m_layers[layer];
        for (const int32_t index : m_visibleCells) {
            // A query made before a SetBounds that dropped cells may name them.
            if (static_cast<size_t>(index) < cells.size()) visit(cells[static_cast<size_t>(index)]);
        }
    }

    int32_t GetCellsX() const { return m_cellsX; }
    int32_t GetCellsZ() const { return m_cellsZ; }
    float GetOriginX() const { return m_originX; }
    float GetOriginZ() const { return m_originZ; }
    float GetCellSizeX() const { return m_cellSizeX; }
    float GetCellSizeZ() const { return m_cellSizeZ; }
    const std::vector<int32_t>& GetVisibleCells() const { return m_visibleCells; }
    // Beside each visible cell, the frustum planes it is not wholly inside
    // of (0: wholly inside the view).
    const std::vector<uint8_t>& GetVisibleCellPlanes() const { return m_visiblePlanes; }
    // The cell's set and height range; the cell must exist (debug views and
    // tests).
    const CullCellSet& GetCell(int layer, int32_t cell) const { return m_layers[layer][cell]; }
    const CullHeightRange& GetHeightRange(int32_t cell) const { return m_heights[cell]; }

    // The pool named kPoolName (created on first use, kept to program exit).
    static MemoryPool* Pool();

private:
    // Covered columns x0 <= column < x1 and rows z0 <= row < z1.
    struct CellRect {
        int32_t x0, z0, x1, z1;
        bool operator==(const CellRect&) const = default;
    };
    CellRect CellRange(const MathPrim::AABBf& box) const;
    // Rebuilds the blocks' height ranges and the cells' edges.
    void UpdateBlocks();
    void UpdateOccupiedCells();
    // Where a block lies against the volume (empty blocks are not asked);
    // across it, the planes its cells are tested against.
    enum class BlockSide : uint8_t { Empty, Outside, Inside, Across };
    static BlockSide ClassifyBlock(const Frustum& frustum, const MathPrim::AABBf& box, uint8_t test, uint8_t& planes);
    // The entry flags of a box filed in the cell (keeping the always-in bit).
    uint8_t EntryFlags(const MathPrim::AABBf& box, int32_t column, int32_t row, uint8_t keep) const;
    // Widens the cell's height range, its block's and the grid's to the box.
    void Widen(int32_t index, int32_t column, int32_t row, const MathPrim::AABBf& box);
    void InsertFlagged(int layer, void* object, const MathPrim::AABBf& box, uint8_t always, uint32_t rank);
    static bool ValidLayer(int layer) { return layer >= 0 && layer < kLayerCount; }
    // Remove's work; how many of the cells held the object.
    uint32_t RemoveFromCells(int layer, const void* object, const CellRect& r);
    // The layer's cell `index` gained or lost an object.
    void Gained(int layer, const CullCellSet& cell);
    void Lost(int layer, const CullCellSet& cell);
    // Every object of the layer, ascending and once, rebuilt when stale.
    const std::vector<void*>& LayerObjects(int layer) const;

    MemoryPool* m_pool; // the program's, outlives us
    std::vector<int32_t> m_visibleCells;
    std::vector<uint8_t> m_visiblePlanes;
    Frustum m_frustum; // the last query's
    std::vector<CullCellSet> m_layers[kLayerCount];
    std::vector<CullHeightRange> m_heights;
    // Whether any cell's range widened (or the bounds changed) since the
    // last query.
    bool m_widenedSinceQuery = false;
    // QueryFrustum's blocks: their height ranges (row-major, m_blocksX per
    // row), widened with their cells' and rebuilt when the bounds changed; the
    // cells' min x and min z edges; one block row's classification and
    // crossed planes.
    std::vector<CullHeightRange> m_blockHeights;
    std::vector<float> m_columnMinX;
    std::vector<float> m_rowMinZ;
    // One plane's share of a cell test along one axis: the normal's
    // component times the cell's centre, its magnitude, and the magnitude of
    // the component times the cell's half size.
    struct PlaneTerms {
        float centre, absCentre, absHalf;
    };
    // The columns' terms by plane, then by field (centre, magnitude,
    // half), then by column (padded to whole blocks): four columns load
    // side by side.
    std::vector<float> m_columnLanes;
    std::vector<PlaneTerms> m_rowTerms; // 5 planes x rows
    // The same for the blocks' columns and rows (each block's whole extent).
    std::vector<PlaneTerms> m_blockColumnTerms; // 5 planes x block columns
    std::vector<PlaneTerms> m_blockRowTerms;    // 5 planes x block rows
    std::vector<uint8_t> m_columnTermsReady;
    std::vector<uint8_t> m_rowTermsReady;
    std::vector<BlockSide> m_blockSides;
    std::vector<uint8_t> m_blockPlanes;
    // One row of squares of kSuperBlocks x kSuperBlocks blocks: their
    // classification and crossed planes.
    std::vector<BlockSide> m_superSides;
    std::vector<uint8_t> m_superPlanes;
    // Per layer: how many cells hold at least one object, and every object
    // the layer holds (ascending, once), rebuilt on the first collection
    // after the layer's membership may have changed.
    uint32_t m_occupied[kLayerCount] = {};
    mutable std::vector<void*> m_layerObjects[kLayerCount];
    mutable bool m_layerStale[kLayerCount] = {true, true, true, true};
    mutable std::vector<void*> m_layerScratch;
    // CollectInView's marks, one bit a place in the layer's list.
    mutable std::vector<uint64_t> m_marks;
    // The cells with a non-empty height range in row-major order (rebuilt
    // when a cell first gets one) and the union of all the ranges.
    std::vector<int32_t> m_occupiedCells;
    bool m_occupiedStale = true;
    CullHeightRange m_gridHeight;
    int32_t m_blocksX = 0;
    int32_t m_blocksZ = 0;
    bool m_blocksStale = true;
    float m_originX = 0.0f;
    float m_originZ = 0.0f;
    float m_cellSizeX = 0.0f;
    float m_cellSizeZ = 0.0f;
    int32_t m_cellsX = 0;
    int32_t m_cellsZ = 0;
};
