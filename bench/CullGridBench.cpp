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
// CullGrid::Move; items are moves. Beside it the same moves of a copy of
// the boxes in a plain array (what a brute-force test keeps):
//   vs_flat = the array's time / the grid's time.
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
    // The reference moves a copy of the same boxes in a plain array: what
    // keeping the objects for a brute-force test costs a frame.
    std::vector<MathPrim::AABBf> flat(count);
    for (size_t i = 0; i < count; ++i) flat[i] = units[i].box;
    float step = 1.5f;
    float flatStep = 1.5f;
    benchpair::RunPaired(
        state, "vs_flat", 0,
        [&] {
            for (CullObject& u : units) {
                const MathPrim::AABBf old = u.box;
                u.box.min.x += step;
                u.box.max.x += step;
                grid.Move(kLayer, &u, old, u.box);
            }
            step = -step;
        },
        [&] {
            for (MathPrim::AABBf& box : flat) {
                box.min.x += flatStep;
                box.max.x += flatStep;
            }
            benchmark::DoNotOptimize(flat.data());
            flatStep = -flatStep;
        });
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
