// The visibility cull grid: which cells a box lands in, what a frustum finds,
// moving objects between cells and layers, the height ranges, resizing and
// grids without usable bounds, and the pool its cells draw from.
#include "Simulation/CullGrid.h"

#include "Engine/Memory/MemoryPool.h"
#include "math/Frustum.h"
#include "simvis/SimVis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

using MathPrim::AABBf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

AABBf Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    AABBf b;
    b.min = {x0, y0, z0};
    b.max = {x1, y1, z1};
    return b;
}

// A box on the ground of one cell of the 10-unit test grid, well inside it.
AABBf InCell(int column, int row, float y0 = 0.0f, float y1 = 5.0f)
{
    const float x = float(column) * 10.0f;
    const float z = float(row) * 10.0f;
    return Box(x + 2.0f, y0, z + 2.0f, x + 8.0f, y1, z + 8.0f);
}

// A volume seen straight down onto the rectangle [x0, x1] x [z0, z1] of the
// ground, reaching up to `top`: four side planes and a ceiling as the far
// plane, normals pointing inside.
Frustum Window(float x0, float x1, float z0, float z1, float top = 1000.0f)
{
    Frustum f;
    f.planes[0] = {{1.0f, 0.0f, 0.0f}, -x0};
    f.planes[1] = {{-1.0f, 0.0f, 0.0f}, x1};
    f.planes[2] = {{0.0f, 0.0f, 1.0f}, -z0};
    f.planes[3] = {{0.0f, 0.0f, -1.0f}, z1};
    f.planes[4] = {{0.0f, -1.0f, 0.0f}, top};
    return f;
}

Frustum Everything()
{
    return Window(-1e6f, 1e6f, -1e6f, 1e6f, 1e6f);
}

// 4 x 4 cells of 10 x 10 units on [0, 40] x [0, 40].
class CullGridTest : public ::testing::Test {
protected:
    void SetUp() override { grid.SetBounds(0.0f, 0.0f, 40.0f, 40.0f, 4, 4); }

    // The cells of the layer that hold the object, ascending.
    std::vector<int32_t> CellsHolding(int layer, const void* object) const
    {
        std::vector<int32_t> cells;
        for (int32_t i = 0; i < grid.GetCellsX() * grid.GetCellsZ(); ++i)
            if (grid.GetCell(layer, i).Contains(object)) cells.push_back(i);
        return cells;
    }

    std::vector<void*> Collect(int layer) const
    {
        CullObjectSet set;
        grid.CollectVisible(layer, set);
        return {set.begin(), set.end()};
    }

    // Layer 2: objects[2] over cells 0 and 1, objects[0] in cell 1 and
    // objects[3] out of view in cell 15; layer 3: objects[1] in cell 1. The
    // query sees cells 0 and 1.
    void FileAndViewTheFirstTwoCells()
    {
        grid.Insert(2, &objects[2], Box(5, 0, 2, 15, 1, 8));
        grid.Insert(2, &objects[0], InCell(1, 0));
        grid.Insert(3, &objects[1], InCell(1, 0));
        grid.Insert(2, &objects[3], InCell(3, 3));
        grid.QueryFrustum(Window(0, 19, 0, 9));
    }

    CullGrid grid;
    int objects[8] = {};
};

TEST_F(CullGridTest, BoxesLandInTheCellsTheirRectangleTruncatesTo)
{
    std::vector<int32_t> all(16);
    for (int32_t i = 0; i < 16; ++i) all[i] = i;
    struct Case {
        const char* name;
        AABBf box;
        std::vector<int32_t> cells;
    };
    const Case cases[] = {
        {"inside one cell", Box(12, 0, 22, 18, 1, 28), {9}},
        {"max on a border also covers the next cell", Box(5, 0, 5, 10, 1, 8), {0, 1}},
        {"min on a border starts in that cell", Box(10, 0, 10, 15, 1, 15), {5}},
        {"two by two", Box(15, 0, 15, 25, 1, 25), {5, 6, 9, 10}},
        {"ends less than a cell before the origin", Box(-8, 0, -8, -1, 1, -1), {0}},
        {"ends a whole cell before the origin", Box(-25, 0, 5, -10, 1, 8), {}},
        {"ends more than a cell before the origin", Box(-25, 0, 5, -11, 1, 8), {}},
        {"starts on the far edge", Box(40, 0, 5, 50, 1, 8), {}},
        {"starts beyond the far edge", Box(5, 0, 41, 8, 1, 50), {}},
        {"straddles the far corner", Box(35, 0, -5, 60, 1, 3), {3}},
        {"covers the whole grid and more", Box(-100, 0, -100, 100, 1, 100), all},
        {"inverted", Box(30, 0, 30, 10, 1, 10), {}},
        {"not a number", Box(kNaN, 0, kNaN, kNaN, 1, kNaN), {}},
        {"infinite", Box(-INFINITY, 0, 31, INFINITY, 1, 39), {12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CullGrid fresh;
        fresh.SetBounds(0.0f, 0.0f, 40.0f, 40.0f, 4, 4);
        fresh.Insert(1, &objects[0], c.box);
        std::vector<int32_t> held;
        for (int32_t i = 0; i < 16; ++i) {
            if (fresh.GetCell(1, i).Contains(&objects[0])) held.push_back(i);
            // Only the covered cells' ranges widen.
            EXPECT_EQ(fresh.GetHeightRange(i).IsEmpty(), !fresh.GetCell(1, i).Contains(&objects[0])) << i;
        }
        EXPECT_EQ(held, c.cells);
    }
}

TEST_F(CullGridTest, QueryFindsOccupiedCellsTheFrustumDoesNotReject)
{
    grid.Insert(2, &objects[0], InCell(0, 0));
    grid.Insert(2, &objects[1], InCell(1, 1));
    grid.Insert(3, &objects[2], InCell(2, 2, 50.0f, 60.0f)); // high above the ground
    grid.Insert(0, &objects[3], InCell(3, 3, 0.0f, 2.0f));
    struct Case {
        const char* name;
        Frustum frustum;
        std::vector<int32_t> cells;
    };
    const Case cases[] = {
        {"whole grid, row-major", Window(-1, 41, -1, 41), {0, 5, 10, 15}},
        {"ceiling below the high cell", Window(-1, 41, -1, 41, 20), {0, 5, 15}},
        {"ceiling just touching the high cell", Window(-1, 41, -1, 41, 50), {0, 5, 10, 15}},
        {"inner window", Window(12, 28, 12, 28), {5, 10}},
        // The cells' own rectangles count, not their objects' boxes: the
        // object in cell 0 ends at x = 8.
        {"window touching a cell's border", Window(10, 20, 0, 8), {0}},
        {"only cells never given an object", Window(22, 38, 2, 18), {}},
        {"beside the grid", Window(50, 60, 0, 40), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.QueryFrustum(c.frustum);
        EXPECT_EQ(grid.GetVisibleCells(), c.cells);
    }
}

// The query settles whole blocks of cells at once where it can; it must
// still find exactly the cells a test of every cell finds, in row-major
// order: on a grid whose sides are no multiple of the block, with cells at
// many heights, through windows and perspective views that take in none,
// part or all of it, and after a height range widens or the bounds change.
TEST(CullGridQuery, FindsExactlyTheCellsATestOfEachCellFinds)
{
    CullGrid grid;
    std::vector<int> objects(300);
    uint32_t random = 7u;
    const auto unit = [&random] {
        random = random * 1664525u + 1013904223u;
        return float(random >> 8) / 16777216.0f;
    };
    const auto perCell = [&grid](const Frustum& frustum) {
        std::vector<int32_t> cells;
        for (int32_t row = 0; row < grid.GetCellsZ(); ++row)
            for (int32_t column = 0; column < grid.GetCellsX(); ++column) {
                const int32_t index = row * grid.GetCellsX() + column;
                const CullHeightRange& h = grid.GetHeightRange(index);
                if (h.IsEmpty()) continue;
                const float x = grid.GetOriginX() + float(column) * grid.GetCellSizeX();
                const float z = grid.GetOriginZ() + float(row) * grid.GetCellSizeZ();
                if (frustum.IntersectsAABB(Box(x, h.minY, z, x + grid.GetCellSizeX(), h.maxY, z + grid.GetCellSizeZ())))
                    cells.push_back(index);
            }
        return cells;
    };
    const auto views = [&unit] {
        std::vector<Frustum> frusta = {Everything(), Window(-1000, -900, -1000, -900), Window(-130, 130, -90, 90, 3)};
        for (int i = 0; i < 40; ++i) {
            const float x0 = (unit() - 0.5f) * 300.0f, z0 = (unit() - 0.5f) * 200.0f;
            frusta.push_back(Window(x0, x0 + unit() * 150.0f, z0, z0 + unit() * 100.0f, unit() * 30.0f));
            const Math::Vector3f eye((unit() - 0.5f) * 200.0f, 20.0f + unit() * 200.0f, (unit() - 0.5f) * 150.0f);
            const float h = 5.0f + unit() * 100.0f, cx = eye.x + (unit() - 0.5f) * 50.0f, cz = eye.z + h;
            const Math::Vector3f corners[4] = {
                {cx - h, 0.0f, cz + h}, {cx + h, 0.0f, cz + h}, {cx + h, 0.0f, cz - h}, {cx - h, 0.0f, cz - h}};
            Frustum f;
            f.FromPerspectiveCorners(eye, corners, 1.0f, 100.0f + unit() * 400.0f);
            frusta.push_back(f);
        }
        return frusta;
    };
    const auto check = [&](const char* stage) {
        SCOPED_TRACE(stage);
        for (const Frustum& frustum : views()) {
            grid.QueryFrustum(frustum);
            ASSERT_EQ(grid.GetVisibleCells(), perCell(frustum));
        }
    };
    // 13 x 9 cells of 10 units; objects over about half of them.
    grid.SetBounds(-65.0f, -45.0f, 65.0f, 45.0f, 13, 9);
    for (size_t i = 0; i < 150; ++i) {
        const float x = (unit() - 0.5f) * 130.0f, z = (unit() - 0.5f) * 90.0f, y = unit() * 20.0f;
        grid.Insert(2, &objects[i], Box(x, y, z, x + 1.0f, y + 1.0f + unit() * 5.0f, z + 1.0f));
    }
    check("scattered");
    // One tall object widens its cell's range after the queries above.
    grid.Insert(3, &objects[150], Box(30.0f, 0.0f, 30.0f, 31.0f, 500.0f, 31.0f));
    check("a range widened");
    grid.SetBounds(-45.0f, -65.0f, 45.0f, 65.0f, 9, 13);
    for (size_t i = 151; i < objects.size(); ++i) {
        const float x = (unit() - 0.5f) * 90.0f, z = (unit() - 0.5f) * 130.0f;
        grid.Insert(1, &objects[i], Box(x, 0.0f, z, x + 2.0f, 3.0f, z + 2.0f));
    }
    check("resized");
}

TEST_F(CullGridTest, CollectingGivesEachVisibleObjectOfTheLayerOnceInAddressOrder)
{
    int outsider = 0;
    FileAndViewTheFirstTwoCells();
    ASSERT_EQ(grid.GetVisibleCells(), (std::vector<int32_t>{0, 1}));

    CullObjectSet set;
    // What the caller's set held stays, and is not repeated.
    set.Insert(&objects[2]);
    set.Insert(&outsider);
    grid.CollectVisible(2, set);
    std::vector<void*> expected = {&objects[0], &objects[2], &outsider};
    std::sort(expected.begin(), expected.end(), std::less<const void*>());
    EXPECT_EQ(std::vector<void*>(set.begin(), set.end()), expected);

    EXPECT_EQ(Collect(3), (std::vector<void*>{&objects[1]}));
    EXPECT_TRUE(Collect(0).empty());
    CullObjectSet untouched;
    grid.CollectVisible(4, untouched);
    grid.CollectVisible(-1, untouched);
    EXPECT_TRUE(untouched.Empty());
}

TEST_F(CullGridTest, WalkingTheVisibleCellsGivesEachCellsSetInQueryOrderWithRepeats)
{
    FileAndViewTheFirstTwoCells();
    ASSERT_EQ(grid.GetVisibleCells(), (std::vector<int32_t>{0, 1}));

    std::vector<std::vector<void*>> seen;
    const auto walk = [&](int layer) {
        seen.clear();
        grid.ForEachVisibleCell(layer, [&](const CullCellSet& cell) { seen.emplace_back(cell.begin(), cell.end()); });
    };
    walk(2);
    std::vector<void*> second = {&objects[0], &objects[2]};
    std::sort(second.begin(), second.end(), std::less<const void*>());
    EXPECT_EQ(seen, (std::vector<std::vector<void*>>{{&objects[2]}, second}));
    walk(3);
    EXPECT_EQ(seen, (std::vector<std::vector<void*>>{{}, {&objects[1]}}));
    walk(4);
    EXPECT_TRUE(seen.empty());
    walk(-1);
    EXPECT_TRUE(seen.empty());
    // Cells of the last query that a smaller grid dropped are passed over.
    grid.SetBounds(0.0f, 0.0f, 10.0f, 10.0f, 1, 1);
    walk(2);
    EXPECT_EQ(seen, (std::vector<std::vector<void*>>{{&objects[2]}}));
}

TEST_F(CullGridTest, ObjectsMoveBetweenCellsAndLayersIndependently)
{
    void* const unit = &objects[0];
    grid.Insert(2, unit, InCell(0, 0));
    grid.Move(2, unit, InCell(0, 0), InCell(2, 1));
    EXPECT_EQ(CellsHolding(2, unit), (std::vector<int32_t>{6}));
    EXPECT_EQ(grid.GetCell(2, 0).Size(), 0u);

    // The same object in another layer is another entry.
    grid.Insert(3, unit, InCell(2, 1));
    grid.Remove(2, unit, InCell(2, 1));
    EXPECT_TRUE(CellsHolding(2, unit).empty());
    EXPECT_EQ(CellsHolding(3, unit), (std::vector<int32_t>{6}));

    // Back in, across a border, then off the grid and on again.
    grid.Insert(2, unit, InCell(3, 3));
    grid.Move(2, unit, InCell(3, 3), Box(28, 0, 28, 35, 1, 35));
    EXPECT_EQ(CellsHolding(2, unit), (std::vector<int32_t>{10, 11, 14, 15}));
    grid.Move(2, unit, Box(28, 0, 28, 35, 1, 35), Box(100, 0, 100, 110, 1, 110));
    EXPECT_TRUE(CellsHolding(2, unit).empty());
    grid.Move(2, unit, Box(100, 0, 100, 110, 1, 110), InCell(1, 2));
    EXPECT_EQ(CellsHolding(2, unit), (std::vector<int32_t>{9}));

    // A caller that lost the box.
    grid.Insert(3, unit, Box(0, 0, 0, 40, 1, 40));
    grid.RemoveEverywhere(3, unit);
    EXPECT_TRUE(CellsHolding(3, unit).empty());
    EXPECT_EQ(CellsHolding(2, unit), (std::vector<int32_t>{9}));
}

TEST_F(CullGridTest, AnObjectIsHeldOncePerCellAndOneRemovalTakesItOut)
{
    grid.Insert(1, &objects[0], InCell(1, 1));
    grid.Insert(1, &objects[0], InCell(1, 1));
    grid.Insert(1, &objects[1], InCell(1, 1));
    EXPECT_EQ(grid.GetCell(1, 5).Size(), 2u);
    grid.Remove(1, &objects[0], InCell(1, 1));
    EXPECT_FALSE(grid.GetCell(1, 5).Contains(&objects[0]));
    EXPECT_TRUE(grid.GetCell(1, 5).Contains(&objects[1]));
    // Removing what is not there changes nothing.
    grid.Remove(1, &objects[0], InCell(1, 1));
    grid.Remove(1, &objects[2], InCell(1, 1));
    EXPECT_EQ(grid.GetCell(1, 5).Size(), 1u);
}

TEST_F(CullGridTest, HeightRangesOnlyWidenUntilCleared)
{
    EXPECT_EQ(grid.GetHeightRange(5).minY, 1000.0f);
    EXPECT_EQ(grid.GetHeightRange(5).maxY, 0.0f);
    // All layers widen the one range.
    grid.Insert(0, &objects[0], InCell(1, 1, 2.0f, 5.0f));
    grid.Insert(3, &objects[1], InCell(1, 1, -1.0f, 3.0f));
    EXPECT_EQ(grid.GetHeightRange(5).minY, -1.0f);
    EXPECT_EQ(grid.GetHeightRange(5).maxY, 5.0f);

    // A move within the same cells at another height keeps the cells and
    // widens their range, so a view of that height alone still finds it.
    grid.Move(0, &objects[0], InCell(1, 1, 2.0f, 5.0f), InCell(1, 1, 30.0f, 40.0f));
    EXPECT_EQ(grid.GetHeightRange(5).maxY, 40.0f);
    EXPECT_TRUE(grid.GetCell(0, 5).Contains(&objects[0]));
    Frustum high = Window(0, 40, 0, 40);
    high.planes[4] = {{0.0f, 1.0f, 0.0f}, -25.0f}; // a floor at 25
    grid.QueryFrustum(high);
    EXPECT_EQ(grid.GetVisibleCells(), (std::vector<int32_t>{5}));
    EXPECT_EQ(Collect(0), (std::vector<void*>{&objects[0]}));
    grid.Move(0, &objects[0], InCell(1, 1, 30.0f, 40.0f), InCell(1, 1, 2.0f, 5.0f));

    // Emptied, the cell keeps its extent and is still found.
    grid.Remove(0, &objects[0], InCell(1, 1, 2.0f, 5.0f));
    grid.Remove(3, &objects[1], InCell(1, 1, -1.0f, 3.0f));
    EXPECT_EQ(grid.GetHeightRange(5).minY, -1.0f);
    grid.QueryFrustum(Window(0, 40, 0, 40));
    EXPECT_EQ(grid.GetVisibleCells(), (std::vector<int32_t>{5}));
    EXPECT_TRUE(Collect(0).empty());
    EXPECT_TRUE(Collect(3).empty());

    grid.Clear();
    EXPECT_EQ(grid.GetCellsX(), 0);
    grid.SetBounds(0.0f, 0.0f, 40.0f, 40.0f, 4, 4);
    EXPECT_TRUE(grid.GetHeightRange(5).IsEmpty());
    grid.QueryFrustum(Window(0, 40, 0, 40));
    EXPECT_TRUE(grid.GetVisibleCells().empty());
}

TEST_F(CullGridTest, ResizingKeepsCellsByIndexAndDropsTheSurplus)
{
    grid.Insert(1, &objects[0], InCell(3, 3)); // the last cell only
    grid.Insert(1, &objects[1], InCell(0, 0));
    grid.QueryFrustum(Everything());
    ASSERT_EQ(grid.GetVisibleCells(), (std::vector<int32_t>{0, 15}));

    grid.SetBounds(0.0f, 0.0f, 20.0f, 20.0f, 2, 2);
    EXPECT_TRUE(CellsHolding(1, &objects[0]).empty());
    EXPECT_EQ(CellsHolding(1, &objects[1]), (std::vector<int32_t>{0}));
    EXPECT_EQ(grid.GetHeightRange(0).maxY, 5.0f);
    // The list of the last query still names cell 15; collecting passes
    // over what no longer exists.
    EXPECT_EQ(Collect(1), (std::vector<void*>{&objects[1]}));

    grid.SetBounds(0.0f, 0.0f, 40.0f, 40.0f, 4, 4);
    EXPECT_TRUE(CellsHolding(1, &objects[0]).empty());
    EXPECT_TRUE(grid.GetHeightRange(15).IsEmpty());
    EXPECT_EQ(grid.GetCellSizeX(), 10.0f);
    grid.QueryFrustum(Everything());
    EXPECT_EQ(grid.GetVisibleCells(), (std::vector<int32_t>{0}));
}

TEST(CullGridBounds, UnusableBoundsHoldAndFindSafely)
{
    struct Case {
        const char* name;
        float minX, minZ, maxX, maxZ;
        int32_t cellsX, cellsZ;
        int32_t cells;  // after SetBounds
        bool collected; // whether a box across the origin is found
    };
    const Case cases[] = {
        {"never sized", 0, 0, 0, 0, -2, -2, 0, false}, // SetBounds skipped
        {"no cells", -10, -10, 10, 10, 0, 0, 0, false},
        {"no columns", -10, -10, 10, 10, 0, 5, 0, false},
        {"negative counts", -10, -10, 10, 10, -4, 4, 0, false},
        {"too many cells", -10, -10, 10, 10, 1 << 11, 1 << 11, 0, false},
        {"zero extent", 0, 0, 0, 0, 4, 4, 16, true},
        {"inverted extent", 10, 10, -10, -10, 2, 2, 4, false},
        {"not a number", kNaN, kNaN, kNaN, kNaN, 2, 2, 4, false},
        {"one cell", -10, -10, 10, 10, 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CullGrid grid;
        if (c.cellsX != -2) grid.SetBounds(c.minX, c.minZ, c.maxX, c.maxZ, c.cellsX, c.cellsZ);
        EXPECT_EQ(grid.GetCellsX() * grid.GetCellsZ(), c.cells);
        int object = 0;
        const AABBf box = Box(-1, 0, -1, 1, 1, 1);
        grid.Insert(2, &object, box);
        grid.Move(2, &object, box, Box(-2, 0, -2, 2, 1, 2));
        grid.QueryFrustum(Everything());
        CullObjectSet set;
        grid.CollectVisible(2, set);
        EXPECT_EQ(set.Contains(&object), c.collected);
        grid.RemoveEverywhere(2, &object);
        set.Clear();
        grid.CollectVisible(2, set);
        EXPECT_TRUE(set.Empty());
    }
}

TEST(CullGridBounds, NullObjectsAndUnknownLayersTouchNoCell)
{
    CullGrid grid;
    grid.SetBounds(0.0f, 0.0f, 40.0f, 40.0f, 4, 4);
    int object = 0;
    const AABBf box = Box(0, 0, 0, 40, 1, 40);
    grid.Insert(2, nullptr, box);
    grid.Insert(4, &object, box);
    grid.Insert(-1, &object, box);
    for (int32_t i = 0; i < 16; ++i) EXPECT_TRUE(grid.GetHeightRange(i).IsEmpty());
    grid.Remove(4, &object, box);
    grid.RemoveEverywhere(-1, &object);
    grid.Move(9, &object, box, Box(0, 0, 0, 5, 1, 5));
    grid.QueryFrustum(Everything());
    EXPECT_TRUE(grid.GetVisibleCells().empty());
}

// Steady state: objects moving between the same cells every frame take
// nothing from the pool once the cells have grown, and everything goes back
// when the grid does.
TEST(CullGridPool, MovingObjectsRecycleTheirCellsStorage)
{
    MemoryPool* pool = CullGrid::Pool();
    ASSERT_EQ(pool, MemoryPoolFind(CullGrid::kPoolName));
    const size_t liveBefore = pool->GetStats().liveAllocations;
    std::vector<int> objects(200);
    {
        CullGrid grid;
        grid.SetBounds(0.0f, 0.0f, 80.0f, 80.0f, 8, 8);
        auto at = [](size_t i, int frame) {
            const float x = float(i % 20) * 4.0f + float(frame % 2) * 3.0f;
            const float z = float(i / 20) * 8.0f;
            return Box(x, 0, z, x + 1.5f, 2, z + 1.5f);
        };
        for (size_t i = 0; i < objects.size(); ++i) grid.Insert(2, &objects[i], at(i, 0));
        EXPECT_GT(pool->GetStats().liveAllocations, liveBefore);
        for (int frame = 1; frame <= 2; ++frame)
            for (size_t i = 0; i < objects.size(); ++i) grid.Move(2, &objects[i], at(i, frame - 1), at(i, frame));
        const size_t totalSettled = pool->GetStats().totalAllocations;
        for (int frame = 3; frame <= 40; ++frame)
            for (size_t i = 0; i < objects.size(); ++i) grid.Move(2, &objects[i], at(i, frame - 1), at(i, frame));
        EXPECT_EQ(pool->GetStats().totalAllocations, totalSettled);
        grid.QueryFrustum(Everything());
        CullObjectSet set;
        grid.CollectVisible(2, set);
        EXPECT_EQ(set.Size(), objects.size());

        grid.Clear();
        EXPECT_EQ(pool->GetStats().liveAllocations, liveBefore);
        for (size_t i = 0; i < objects.size(); ++i) grid.Insert(2, &objects[i], at(i, 0));
        EXPECT_EQ(pool->GetStats().liveAllocations, liveBefore); // 0 x 0 now
        grid.SetBounds(0.0f, 0.0f, 80.0f, 80.0f, 8, 8);
        for (size_t i = 0; i < objects.size(); ++i) grid.Insert(3, &objects[i], at(i, 0));
    }
    EXPECT_EQ(pool->GetStats().liveAllocations, liveBefore);
}

// Many objects in one cell: the cell's set stays ordered and exact through
// interleaved inserts and removals.
TEST(CullGridPool, OneCrowdedCellStaysAnExactSet)
{
    CullGrid grid;
    grid.SetBounds(0.0f, 0.0f, 10.0f, 10.0f, 1, 1);
    std::vector<int> objects(300);
    const AABBf box = Box(1, 0, 1, 2, 1, 2);
    // Scattered order: 7 is prime to 300.
    for (size_t k = 0; k < objects.size(); ++k) grid.Insert(0, &objects[(k * 7) % objects.size()], box);
    for (size_t k = 0; k < objects.size(); k += 3) grid.Remove(0, &objects[k], box);
    const CullCellSet& cell = grid.GetCell(0, 0);
    EXPECT_EQ(cell.Size(), 200u);
    EXPECT_TRUE(std::is_sorted(cell.begin(), cell.end(), std::less<const void*>()));
    for (size_t k = 0; k < objects.size(); ++k) EXPECT_EQ(cell.Contains(&objects[k]), k % 3 != 0) << k;
}

// Entries come and go in a crowded cell in scattered order, and objects
// step across borders keeping a cell: each entry keeps its own box, flags
// and place whatever was shifted or reused around it.
TEST(CullGridPool, EntriesKeepTheirOwnBoxesThroughShiftsAndReuse)
{
    CullGrid grid;
    grid.SetBounds(0.0f, 0.0f, 20.0f, 10.0f, 2, 1);
    std::vector<int> objects(100);
    // Object k's box, told apart by its height; a wide one spans both cells.
    const auto box = [](size_t k, bool wide) {
        const float y = float(k);
        return wide ? Box(8, y, 1, 12, y + 1, 2) : Box(1, y, 1, 2, y + 1, 2);
    };
    std::vector<bool> wide(objects.size(), false), held(objects.size(), false);
    for (size_t k = 0; k < objects.size(); ++k) {
        const size_t i = (k * 37) % objects.size();
        grid.Insert(0, &objects[i], box(i, false));
        held[i] = true;
    }
    for (size_t k = 0; k < objects.size(); k += 3) {
        grid.Remove(0, &objects[k], box(k, false));
        held[k] = false;
    }
    for (size_t k = 0; k < objects.size(); k += 2) {
        if (!held[k]) continue;
        grid.SetAlwaysIn(0, &objects[k], box(k, false), true);
        grid.Move(0, &objects[k], box(k, false), box(k, true));
        wide[k] = true;
    }
    for (size_t k = 0; k < objects.size(); k += 4) {
        if (!wide[k]) continue;
        grid.Move(0, &objects[k], box(k, true), box(k, false));
        wide[k] = false;
    }
    for (size_t k = 0; k < objects.size(); k += 3) {
        grid.Insert(0, &objects[k], box(k, false));
        held[k] = true;
    }
    for (int32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const CullCellSet& cell = grid.GetCell(0, c);
        ASSERT_TRUE(std::is_sorted(cell.begin(), cell.end(), std::less<const void*>()));
        size_t expected = 0;
        for (size_t k = 0; k < objects.size(); ++k) expected += held[k] && (c == 0 || wide[k]) ? 1 : 0;
        ASSERT_EQ(cell.Size(), expected);
        uint32_t mustTest = 0;
        for (uint32_t i = 0; i < cell.Size(); ++i) {
            const size_t k = static_cast<size_t>(static_cast<int*>(cell.begin()[i]) - objects.data());
            EXPECT_EQ(cell.BoxAt(i).min.y, float(k)) << k;
            EXPECT_EQ(cell.BoxAt(i).max.x, wide[k] ? 12.0f : 2.0f) << k;
            // Marked before they moved, they keep the mark.
            EXPECT_EQ((cell.FlagsAt(i) & CullCellSet::kAlwaysIn) != 0, k % 2 == 0 && k % 3 != 0) << k;
            mustTest += cell.FlagsAt(i) & CullCellSet::kMustTest;
        }
        EXPECT_EQ(cell.MustTestCount(), mustTest);
    }
    // Every object is found, once, in a view that crosses the first cell
    // (its entries tested by their boxes) and holds the second whole (its
    // entries taken by their places in the layer's list).
    grid.QueryFrustum(Window(1.5f, 100.0f, -100.0f, 100.0f));
    ASSERT_EQ(grid.GetVisibleCellPlanes(), (std::vector<uint8_t>{1, 0}));
    CullObjectSet set;
    grid.CollectInView(0, set);
    EXPECT_EQ(set.Size(), objects.size());
    for (size_t k = 0; k < objects.size(); ++k) EXPECT_TRUE(set.Contains(&objects[k])) << k;
}

// A frame's worth of objects from several allocations far apart, many of
// them across cell borders: the collection is exactly the set of objects in
// the visible cells, in address order, merged with what the set held.
TEST(CullGridCollect, ManyObjectsFromScatteredAllocationsComeOutOrderedOnce)
{
    CullGrid grid;
    grid.SetBounds(0.0f, 0.0f, 80.0f, 80.0f, 8, 8);
    std::vector<int> near(700);
    auto far = std::make_unique<double[]>(300);
    int onStack[20] = {};
    std::vector<void*> all;
    for (int& o : near) all.push_back(&o);
    for (int i = 0; i < 300; ++i) all.push_back(&far[i]);
    for (int& o : onStack) all.push_back(&o);
    std::set<void*> expected;
    for (size_t i = 0; i < all.size(); ++i) {
        // Scattered over the grid; every third one spans a border.
        const float x = float((i * 37) % 78);
        const float z = float((i * 53) % 78);
        const float size = i % 3 == 0 ? 9.0f : 1.0f;
        grid.Insert(2, all[i], Box(x, 0, z, x + size, 1, z + size));
        // Visible: the cells of columns 0-3 (x up to 40, touching included).
        if (x < 40.0f) expected.insert(all[i]);
    }
    grid.QueryFrustum(Window(0, 39.5f, -1, 81));
    ASSERT_EQ(grid.GetVisibleCells().size(), 32u);

    CullObjectSet set;
    int earlier = 0;
    set.Insert(&earlier);
    set.Insert(&near[0]);
    expected.insert(&earlier);
    expected.insert(&near[0]);
    grid.CollectVisible(2, set);
    EXPECT_TRUE(std::is_sorted(set.begin(), set.end(), std::less<const void*>()));
    EXPECT_EQ(std::set<void*>(set.begin(), set.end()), expected);
    EXPECT_EQ(set.Size(), expected.size());
    // Collecting again adds nothing.
    grid.CollectVisible(2, set);
    EXPECT_EQ(set.Size(), expected.size());

    // Addresses within one block, all of their bits in play: byte offsets
    // spread over 256 KB, the lowest bit set on half of them.
    std::vector<char> block(1 << 18);
    std::set<void*> expectedBytes;
    for (size_t i = 0; i < 400; ++i) {
        void* object = &block[(i * 40503) % block.size()];
        const float x = float((i * 37) % 78);
        const float z = float((i * 53) % 78);
        grid.Insert(3, object, Box(x, 0, z, x + 1, 1, z + 1));
        if (x < 40.0f) expectedBytes.insert(object);
    }
    CullObjectSet bytes;
    grid.CollectVisible(3, bytes);
    EXPECT_TRUE(std::is_sorted(bytes.begin(), bytes.end(), std::less<const void*>()));
    EXPECT_EQ(std::set<void*>(bytes.begin(), bytes.end()), expectedBytes);
}

// Whatever share of the world is in view, the collection is exactly the
// objects held by the cells a test of every cell finds, and after the exact
// box test exactly what a test of every object finds: with few and many
// objects, views taking in a sliver, part, every occupied cell or the whole
// grid whole, and objects moving between cells, leaving and re-entering the
// grid, inserted and removed between frames, and the grid resized.
TEST(CullGridCollect, MatchesATestOfEveryObjectAtEveryShareOfTheView)
{
    struct Object {
        AABBf box;
        bool filed = false;
        bool always = false; // marked to be taken untested
    };
    uint32_t random = 99u;
    const auto unit = [&random] {
        random = random * 1664525u + 1013904223u;
        return float(random >> 8) / 16777216.0f;
    };
    const auto placed = [&unit](float extent) {
        const float x = unit() * extent, z = unit() * extent, half = 0.3f + unit() * 4.0f;
        return Box(x - half, 0.0f, z - half, x + half, 1.0f + unit() * 5.0f, z + half);
    };
    for (const size_t count : {size_t(40), size_t(600), size_t(3000)}) {
        SCOPED_TRACE(count);
        CullGrid grid;
        grid.SetBounds(0.0f, 0.0f, 160.0f, 160.0f, 16, 16);
        std::vector<Object> objects(count);
        for (Object& o : objects) {
            o.box = placed(160.0f);
            o.filed = true;
            grid.Insert(2, &o, o.box);
        }
        // Whether every occupied cell is in view, so both ways of
        // collecting are taken.
        bool sawEveryCell = false, sawPart = false, sawWhole = false, sawCrossed = false, keptByIndex = false;
        // Every eleventh object is marked.
        for (size_t i = 0; i < count; i += 11) {
            objects[i].always = true;
            grid.SetAlwaysIn(2, &objects[i], objects[i].box, true);
        }
        const auto check = [&](const Frustum& frustum, const char* what) {
            SCOPED_TRACE(what);
            grid.QueryFrustum(frustum);
            std::set<void*> expected, anywhere;
            std::set<int32_t> visible(grid.GetVisibleCells().begin(), grid.GetVisibleCells().end());
            bool every = true;
            for (int32_t i = 0; i < grid.GetCellsX() * grid.GetCellsZ(); ++i) {
                const CullCellSet& cell = grid.GetCell(2, i);
                if (cell.Size() == 0) continue;
                anywhere.insert(cell.begin(), cell.end());
                if (visible.count(i) != 0) {
                    expected.insert(cell.begin(), cell.end());
                } else {
                    every = false;
                }
            }
            (every ? sawEveryCell : sawPart) = true;
            CullObjectSet set;
            grid.CollectVisible(2, set);
            ASSERT_TRUE(std::is_sorted(set.begin(), set.end(), std::less<const void*>()));
            EXPECT_EQ(std::vector<void*>(set.begin(), set.end()), std::vector<void*>(expected.begin(), expected.end()));
            // Merged with what the set held, repeats dropped.
            CullObjectSet held;
            int outsider = 0;
            held.Insert(&outsider);
            if (!objects.empty()) held.Insert(&objects[count / 2]);
            grid.CollectVisible(2, held);
            std::set<void*> merged = expected;
            merged.insert(&outsider);
            merged.insert(&objects[count / 2]);
            EXPECT_EQ(std::vector<void*>(held.begin(), held.end()), std::vector<void*>(merged.begin(), merged.end()));
            // The exact test keeps what a test of every object the grid
            // holds keeps, and the grid holds just the filed objects on it.
            std::vector<void*> exact, direct;
            for (void* object : set)
                if (frustum.IntersectsAABB(static_cast<Object*>(object)->box)) exact.push_back(object);
            // After a resize the cells keep their objects by index, so an
            // object may sit in a cell its box no longer covers: only what
            // visible cells hold can be found then.
            for (void* object : keptByIndex ? expected : anywhere) {
                EXPECT_TRUE(static_cast<Object*>(object)->filed);
                if (frustum.IntersectsAABB(static_cast<Object*>(object)->box)) direct.push_back(object);
            }
            EXPECT_EQ(exact, direct);
            // The exact collection is that test of every held object, plus
            // the marked ones its visible cells hold; merged alike.
            CullObjectSet inView;
            grid.CollectInView(2, inView);
            std::set<void*> wanted(direct.begin(), direct.end());
            for (void* object : expected)
                if (static_cast<Object*>(object)->always) wanted.insert(object);
            EXPECT_EQ(std::vector<void*>(inView.begin(), inView.end()),
                      std::vector<void*>(wanted.begin(), wanted.end()));
            CullObjectSet heldInView;
            heldInView.Insert(&outsider);
            heldInView.Insert(&objects[count / 2]);
            grid.CollectInView(2, heldInView);
            wanted.insert(&outsider);
            wanted.insert(&objects[count / 2]);
            EXPECT_EQ(std::vector<void*>(heldInView.begin(), heldInView.end()),
                      std::vector<void*>(wanted.begin(), wanted.end()));
            for (const uint8_t planes : grid.GetVisibleCellPlanes()) (planes == 0 ? sawWhole : sawCrossed) = true;
        };
        const auto views = [&](const char* what) {
            check(Everything(), what);
            check(Window(-1, 161, -1, 161), what);
            check(Window(-1, 161, -1, 161, 3), what); // a low ceiling
            for (const float share : {0.02f, 0.1f, 0.3f, 0.6f, 0.9f, 0.99f}) {
                const float side = 160.0f * std::sqrt(share);
                const float x0 = unit() * (160.0f - side), z0 = unit() * (160.0f - side);
                check(Window(x0, x0 + side, z0, z0 + side), what);
            }
            const Math::Vector3f eye(80.0f, 150.0f, 80.0f);
            const Math::Vector3f corners[4] = {
                {-5.0f, 0.0f, 165.0f}, {165.0f, 0.0f, 165.0f}, {165.0f, 0.0f, -5.0f}, {-5.0f, 0.0f, -5.0f}};
            Frustum f;
            f.FromPerspectiveCorners(eye, corners, 1.0f, 1000.0f);
            check(f, what);
        };
        views("filed");
        for (int frame = 0; frame < 3; ++frame) {
            for (size_t i = 0; i < count; ++i) {
                Object& o = objects[i];
                const AABBf old = o.box;
                switch ((i + size_t(frame)) % 9) {
                case 7: // a nudge, mostly within the same cells
                    o.box.min.x += 0.25f;
                    o.box.max.x += 0.25f;
                    o.box.max.y += 0.5f;
                    break;
                case 8: // grown or shrunk about its centre
                    o.box = Box(o.box.min.x - 1.0f, o.box.min.y, o.box.min.z - 1.0f, o.box.max.x + 1.0f, o.box.max.y,
                                o.box.max.z + 1.0f);
                    if (frame % 2 == 1)
                        o.box = Box(o.box.min.x + 1.5f, 0.0f, o.box.min.z + 1.5f, o.box.min.x + 2.0f, 1.0f,
                                    o.box.min.z + 2.0f);
                    break;
                case 0: // a step, often into the next cell
                    o.box.min.x += 6.0f;
                    o.box.max.x += 6.0f;
                    break;
                case 1: // off the grid and, the next time, back
                    o.box = o.box.min.x < 1000.0f ? Box(2000, 0, 2000, 2001, 1, 2001) : placed(160.0f);
                    // Held by no cell, it loses its mark.
                    if (o.box.min.x >= 1000.0f) o.always = false;
                    break;
                case 2: // out, and in again elsewhere
                    if (o.filed) {
                        grid.Remove(2, &o, o.box);
                    } else {
                        o.box = placed(160.0f);
                        grid.Insert(2, &o, o.box);
                        // Filed anew, it starts unmarked.
                        o.always = false;
                    }
                    o.filed = !o.filed;
                    continue;
                case 3:
                    if (o.filed) grid.RemoveEverywhere(2, &o);
                    o.filed = false;
                    continue;
                default: // far across the grid
                    o.box = placed(160.0f);
                    break;
                }
                if (o.filed) grid.Move(2, &o, old, o.box);
            }
            views("moved");
        }
        // Objects far beyond the others' cells do not belong to them.
        grid.SetBounds(0.0f, 0.0f, 80.0f, 80.0f, 8, 8);
        for (Object& o : objects)
            if (o.box.max.x > 80.0f || o.box.max.z > 80.0f) {
                grid.RemoveEverywhere(2, &o);
                o.filed = false;
            }
        keptByIndex = true;
        views("resized");
        EXPECT_TRUE(sawEveryCell);
        EXPECT_TRUE(sawPart);
        EXPECT_TRUE(sawWhole);
        EXPECT_TRUE(sawCrossed);
    }
}

// The exact collection against a view that holds the first two columns and
// rows of cells wholly and crosses the third: objects the shortcuts could
// get wrong, each against Frustum::IntersectsAABB on its box.
TEST_F(CullGridTest, CollectingInViewAgreesWithATestOfEachBoxAtTheEdges)
{
    const Frustum view = Window(-5, 25, -5, 25, 100);
    struct Case {
        const char* what;
        AABBf box;
    };
    const Case cases[] = {
        {"inside", InCell(1, 1)},
        {"on the border of two whole cells", Box(5, 0, 2, 10, 1, 3)},
        {"ending on a border into the crossed column", Box(18, 0, 2, 20, 1, 3)},
        {"in the crossed column, in view", Box(22, 0, 2, 24, 1, 3)},
        {"in the crossed column, out of view", Box(26, 0, 2, 28, 1, 3)},
        {"before the origin, truncated into a whole cell", Box(-9, 0, 2, -6, 1, 3)},
        {"before the origin on both axes", Box(-9, 0, -9, -6, 1, -6)},
        {"a not-a-number corner", Box(kNaN, 0, 2, 5, 1, 3)},
        {"inverted along x", Box(8, 0, 2, 3, 1, 3)},
        {"far wider than a cell", Box(-1000, 0, 2, 8, 1, 3)},
        {"above the ceiling in a whole cell", InCell(0, 1, 150.0f, 160.0f)},
    };
    std::vector<int> items(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) grid.Insert(1, &items[i], cases[i].box);
    grid.QueryFrustum(view);
    const std::vector<void*> got = [&] {
        CullObjectSet set;
        grid.CollectInView(1, set);
        return std::vector<void*>(set.begin(), set.end());
    }();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const bool found = std::find(got.begin(), got.end(), &items[i]) != got.end();
        const bool held = !CellsHolding(1, &items[i]).empty();
        EXPECT_EQ(found, held && view.IntersectsAABB(cases[i].box)) << cases[i].what;
    }
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), std::less<const void*>()));
    EXPECT_EQ(std::set<void*>(got.begin(), got.end()).size(), got.size());

    // Moved after the query within its whole cell, up out of the view: the
    // cell's range has widened past what the query saw, so it is tested.
    grid.QueryFrustum(view);
    grid.Move(1, &items[0], cases[0].box, InCell(1, 1, 120.0f, 130.0f));
    {
        CullObjectSet set;
        grid.CollectInView(1, set);
        EXPECT_FALSE(set.Contains(&items[0]));
        EXPECT_TRUE(set.Contains(&items[1]));
    }
    grid.Move(1, &items[0], InCell(1, 1, 120.0f, 130.0f), cases[0].box);

    // A marked object is taken from a visible cell whatever its box says,
    // keeps the mark through a move, and is tested again once unmarked.
    void* const marked = &items[4];
    grid.SetAlwaysIn(1, marked, cases[4].box, true);
    const AABBf moved = Box(36, 0, 2, 38, 1, 3);
    grid.Move(1, marked, cases[4].box, moved);
    // The view crosses the new cell and misses the box.
    grid.QueryFrustum(Window(-5, 32, -5, 25, 100));
    CullObjectSet set;
    grid.CollectInView(1, set);
    EXPECT_TRUE(set.Contains(marked));
    grid.SetAlwaysIn(1, marked, moved, false);
    set.Clear();
    grid.CollectInView(1, set);
    EXPECT_FALSE(set.Contains(marked));
}

TEST(CullGridOwner, TheSimulationVisualsOwnAnUnsizedGrid)
{
    ASSERT_TRUE(SimVis::Create(false));
    CullGrid* grid = SimVis::Instance()->GetCullGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetCellsX(), 0);
    EXPECT_EQ(grid->GetCellsZ(), 0);
    const size_t liveBefore = CullGrid::Pool()->GetStats().liveAllocations;
    grid->SetBounds(-64.0f, -64.0f, 64.0f, 64.0f, 8, 8);
    int object = 0;
    grid->Insert(0, &object, Box(0, 0, 0, 1, 1, 1));
    EXPECT_GT(CullGrid::Pool()->GetStats().liveAllocations, liveBefore);
    SimVis::Destroy();
    EXPECT_EQ(SimVis::Instance(), nullptr);
    EXPECT_EQ(CullGrid::Pool()->GetStats().liveAllocations, liveBefore);
}

} // namespace
