// The visibility cull grid: one frame's culling of N small objects (1,000,
// 10,000 and 100,000) scattered over a 1024 x 1024 world cut into 32 x 32
// cells (one per terrain patch), seen by a perspective camera straight
// above a square whose area is the second argument in percent of the
// world's, beside a plain loop that tests every object's box against the
// same frustum.
//
// BM_CullGridCollect/N/percent times what the visuals do with the grid each
// frame: CullGrid::QueryFrustum, then CollectInView of the layer into a set
// reused from frame to frame, which is the exact visible set in address
// order. It reports the grid's time as the benchmark's (manual time) and
//   vs_loop = plain loop's time / grid's time
// as a counter, so above 1 the grid is faster.
// BM_CullGridMove/N times one frame of a battle's moves: N units packed
// into a square of 16 cells (hundreds a cell) each step 1.5 units to and
// fro along x, so that many cross a cell border every frame, filed with
// CullGrid::Move; items are moves. Beside it the same moves filed in a
// plain index that can answer the same question: one vector of (address,
// box) a cell over the same cells, an object in every cell its box covers
// (the grid's rule), a move erasing it (swap with the last) from the cells
// it leaves, appending it to those it enters and giving the new box to the
// cells it stays in:
//   vs_cells = the plain index's time / the grid's time.
// Before timing and after it, both must find the same objects in view of a
// camera over the crowd.
// Reference: for each object, Frustum::IntersectsAABB on its box and, when
// it passes, its address appended to a vector reused from frame to frame
// (the objects lie in one array, so that is address order too). Before
// timing both sides must give the same objects in the same order.
#include "Simulation/CullGrid.h"
#include "math/Frustum.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr float kWorldHalf = 512.0f;
constexpr int kCells = 32;
constexpr int kLayer = 2;

struct CullObject {
    MathPrim::AABBf box;
};

// A fixed linear congruential sequence: the same scene every run.
class SceneRandom {
public:
    float Unit()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return float(m_state >> 8) / 16777216.0f;
    }

private:
    uint32_t m_state = 12345u;
};

struct CullScene {
    std::vector<CullObject> objects;
    CullGrid grid;

    explicit CullScene(size_t count)
    {
        objects.resize(count);
        SceneRandom random;
        for (CullObject& o : objects) {
            const float x = (random.Unit() * 2.0f - 1.0f) * (kWorldHalf - 4.0f);
            const float z = (random.Unit() * 2.0f - 1.0f) * (kWorldHalf - 4.0f);
            const float half = 0.5f + random.Unit() * 1.5f;
            const float height = 2.0f + random.Unit() * 6.0f;
            o.box.min = {x - half, 0.0f, z - half};
            o.box.max = {x + half, height, z + half};
        }
        grid.SetBounds(-kWorldHalf, -kWorldHalf, kWorldHalf, kWorldHalf, kCells, kCells);
        for (CullObject& o : objects) grid.Insert(kLayer, &o, o.box);
    }
};

// One scene of each size, made on first use and kept for the run.
CullScene& Scene(size_t count)
{
    static std::map<size_t, std::unique_ptr<CullScene>> scenes;
    std::unique_ptr<CullScene>& scene = scenes[count];
    if (!scene) scene = std::make_unique<CullScene>(count);
    return *scene;
}

// Eye 300 units above a point off the world's centre, looking straight
// down through a ground square of `percent` of the world's area.
Frustum CameraOver(double percent)
{
    const float side = 2.0f * kWorldHalf * float(std::sqrt(percent / 100.0));
    const float h = side * 0.5f;
    const float cx = std::min(100.0f, kWorldHalf - h);
    const float cz = std::max(-60.0f, -kWorldHalf + h);
    const Math::Vector3f eye(cx, 300.0f, cz);
    // Top-left, top-right, bottom-right, bottom-left as seen looking down
    // with +z up the screen.
    const Math::Vector3f corners[4] = {
        {cx - h, 0.0f, cz + h}, {cx + h, 0.0f, cz + h}, {cx + h, 0.0f, cz - h}, {cx - h, 0.0f, cz - h}};
    Frustum f;
    f.FromPerspectiveCorners(eye, corners, 1.0f, 2000.0f);
    return f;
}

void PlainLoop(const std::vector<CullObject>& objects, const Frustum& frustum, std::vector<void*>& out)
{
    out.clear();
    for (const CullObject& o : objects)
        if (frustum.IntersectsAABB(o.box)) out.push_back(const_cast<CullObject*>(&o));
}

void GridCollect(CullGrid& grid, const Frustum& frustum, CullObjectSet& set)
{
    grid.QueryFrustum(frustum);
    set.Clear();
    grid.CollectInView(kLayer, set);
}

// Empty when the two sides agree, else why not.
const char* CheckAgreement(CullScene& scene, const Frustum& frustum, double percent)
{
    std::vector<void*> loop;
    PlainLoop(scene.objects, frustum, loop);
    CullObjectSet set;
    GridCollect(scene.grid, frustum, set);
    if (std::vector<void*>(set.begin(), set.end()) != loop) return "the grid and the loop find different objects";
    const double seen = 100.0 * double(loop.size()) / double(scene.objects.size());
    if (seen < percent * 0.5 || seen > percent * 1.5 + 1.0) return "the camera does not see the intended share";
    return nullptr;
}

// The camera over the share of the grid the benchmark's second argument
// names (in percent), checked to see about that share; false (the benchmark
// skipped) when it does not.
bool PrepareCamera(benchmark::State& state, CullScene& scene, Frustum& frustum)
{
    const double percent = double(state.range(1));
    frustum = CameraOver(percent);
    if (const char* error = CheckAgreement(scene, frustum, percent)) {
        state.SkipWithError(error);
        return false;
    }
    return true;
}

void BM_CullGridCollect(benchmark::State& state)
{
    CullScene& scene = Scene(static_cast<size_t>(state.range(0)));
    Frustum frustum;
    if (!PrepareCamera(state, scene, frustum)) return;
    CullObjectSet set;
    std::vector<void*> loop;
    benchpair::RunPaired(
        state, "vs_loop", 0,
        [&] {
            GridCollect(scene.grid, frustum, set);
            benchmark::DoNotOptimize(set.begin());
        },
        [&] {
            PlainLoop(scene.objects, frustum, loop);
            benchmark::DoNotOptimize(loop.data());
        });
    state.counters["visible"] = double(loop.size());
    state.counters["cells"] = double(scene.grid.GetVisibleCells().size());
}

// The plain index of BM_CullGridMove's reference: the grid's cells and its
// rule of which cells a box covers, each cell a vector of its objects and
// their boxes, in no order.
class PlainCellIndex {
public:
    PlainCellIndex() : m_cells(size_t{kCells} * kCells) {}

    void Insert(void* object, const MathPrim::AABBf& box)
    {
        const Range r = Cover(box);
        for (int32_t row = r.z0; row < r.z1; ++row)
            for (int32_t column = r.x0; column < r.x1; ++column) m_cells[Index(column, row)].push_back({object, box});
    }

    void Move(void* object, const MathPrim::AABBf& oldBox, const MathPrim::AABBf& newBox)
    {
        const Range from = Cover(oldBox), to = Cover(newBox);
        for (int32_t row = from.z0; row < from.z1; ++row) {
            for (int32_t column = from.x0; column < from.x1; ++column) {
                std::vector<Entry>& cell = m_cells[Index(column, row)];
                const auto it =
                    std::find_if(cell.begin(), cell.end(), [object](const Entry& e) { return e.object == object; });
                if (it == cell.end()) continue;
                if (to.Holds(column, row)) {
                    it->box = newBox;
                } else {
                    *it = cell.back();
                    cell.pop_back();
                }
            }
        }
        for (int32_t row = to.z0; row < to.z1; ++row)
            for (int32_t column = to.x0; column < to.x1; ++column)
                if (!from.Holds(column, row)) m_cells[Index(column, row)].push_back({object, newBox});
    }

    // The objects whose box meets the frustum, in address order, once each.
    void InView(const Frustum& frustum, std::vector<void*>& out) const
    {
        out.clear();
        for (const std::vector<Entry>& cell : m_cells)
            for (const Entry& e : cell)
                if (frustum.IntersectsAABB(e.box)) out.push_back(e.object);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    struct Entry {
        void* object;
        MathPrim::AABBf box;
    };
    struct Range {
        int32_t x0, x1, z0, z1;
        bool Holds(int32_t column, int32_t row) const { return column >= x0 && column < x1 && row >= z0 && row < z1; }
    };
    static int32_t Bound(float quotient, float add)
    {
        const float t = std::trunc(quotient) + add;
        if (!(t > 0.0f)) return 0;
        return t >= float(kCells) ? kCells : int32_t(t);
    }
    static Range Cover(const MathPrim::AABBf& box)
    {
        constexpr float kCellSize = 2.0f * kWorldHalf / float(kCells);
        return {Bound((box.min.x + kWorldHalf) / kCellSize, 0.0f), Bound((box.max.x + kWorldHalf) / kCellSize, 1.0f),
                Bound((box.min.z + kWorldHalf) / kCellSize, 0.0f), Bound((box.max.z + kWorldHalf) / kCellSize, 1.0f)};
    }
    static size_t Index(int32_t column, int32_t row) { return size_t(row) * kCells + size_t(column); }

    std::vector<std::vector<Entry>> m_cells;
};

void BM_CullGridMove(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<CullObject> units(count);
    SceneRandom random;
    // Four cells a side, the grid's cells being 32 units wide.
    constexpr float kCrowdHalf = 64.0f;
    for (CullObject& u : units) {
        const float x = (random.Unit() * 2.0f - 1.0f) * kCrowdHalf;
        const float z = (random.Unit() * 2.0f - 1.0f) * kCrowdHalf;
        u.box.min = {x - 0.5f, 0.0f, z - 0.5f};
        u.box.max = {x + 0.5f, 2.0f, z + 0.5f};
    }
    CullGrid grid;
    grid.SetBounds(-kWorldHalf, -kWorldHalf, kWorldHalf, kWorldHalf, kCells, kCells);
    for (CullObject& u : units) grid.Insert(kLayer, &u, u.box);
    // The reference files the same objects (the same addresses) with boxes
    // of its own, moved alike.
    std::vector<MathPrim::AABBf> plainBoxes(count);
    PlainCellIndex plain;
    for (size_t i = 0; i < count; ++i) {
        plainBoxes[i] = units[i].box;
        plain.Insert(&units[i], plainBoxes[i]);
    }
    // A camera over the crowd's east half, which the moves carry objects
    // into and out of.
    const Frustum frustum = [] {
        const Math::Vector3f eye(32.0f, 200.0f, 0.0f);
        const Math::Vector3f corners[4] = {
            {0.0f, 0.0f, 64.0f}, {64.0f, 0.0f, 64.0f}, {64.0f, 0.0f, -64.0f}, {0.0f, 0.0f, -64.0f}};
        Frustum f;
        f.FromPerspectiveCorners(eye, corners, 1.0f, 2000.0f);
        return f;
    }();
    const auto agree = [&] {
        grid.QueryFrustum(frustum);
        CullObjectSet set;
        grid.CollectInView(kLayer, set);
        std::vector<void*> found;
        plain.InView(frustum, found);
        return !found.empty() && found.size() < count && std::vector<void*>(set.begin(), set.end()) == found;
    };
    float step = 1.5f;
    float plainStep = 1.5f;
    const auto gridFrame = [&] {
        for (CullObject& u : units) {
            const MathPrim::AABBf old = u.box;
            u.box.min.x += step;
            u.box.max.x += step;
            grid.Move(kLayer, &u, old, u.box);
        }
        step = -step;
    };
    const auto plainFrame = [&] {
        for (size_t i = 0; i < count; ++i) {
            MathPrim::AABBf& box = plainBoxes[i];
            const MathPrim::AABBf old = box;
            box.min.x += plainStep;
            box.max.x += plainStep;
            plain.Move(&units[i], old, box);
        }
        plainStep = -plainStep;
    };
    gridFrame();
    plainFrame();
    if (!agree()) {
        state.SkipWithError("the grid and the plain index find different objects in view");
        return;
    }
    benchpair::RunPaired(state, "vs_cells", 0, gridFrame, plainFrame);
    if (!agree()) state.SkipWithError("the grid and the plain index found different objects after the moves");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}

} // namespace

BENCHMARK(BM_CullGridMove)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_CullGridCollect)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 10, 25, 50, 100}})
    // The loop takes up to twenty times the grid's time.
    ->MinTime(0.05)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
