// The visibility cull grid: one frame's culling of 10,000 small objects
// scattered over a 1024 x 1024 world cut into 32 x 32 cells (one per
// terrain patch), seen by a perspective camera straight above a square
// whose area is the benchmark's argument in percent of the world's, beside
// a plain loop that tests every object's box against the same frustum.
//
// Two pairs, each reporting the grid's time as the benchmark's (manual
// time) and
//   vs_loop = plain loop's time / grid's time
// as a counter, so above 1 the grid is faster:
//   - BM_CullGridCollect: CullGrid::QueryFrustum, then CollectVisible of
//     the layer into a set reused from frame to frame: the candidates a
//     client gets (a superset of the visible objects).
//   - BM_CullGridCollectAndTest: the same, then the client's exact box test
//     on each candidate, giving the very objects the loop gives.
// Reference: for each object, Frustum::IntersectsAABB on its box and, when
// it passes, its address appended to a vector reused from frame to frame.
// Before timing both sides must agree on the visible objects.
#include "Simulation/CullGrid.h"
#include "math/Frustum.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

constexpr int kObjectCount = 10000;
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

    CullScene()
    {
        objects.resize(kObjectCount);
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

CullScene& Scene()
{
    static CullScene scene;
    return scene;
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
    grid.CollectVisible(kLayer, set);
}

void GridExact(const CullObjectSet& candidates, const Frustum& frustum, std::vector<void*>& out)
{
    out.clear();
    for (void* object : candidates)
        if (frustum.IntersectsAABB(static_cast<const CullObject*>(object)->box)) out.push_back(object);
}

// Empty when the two sides agree, else why not.
const char* CheckAgreement(const Frustum& frustum, double percent)
{
    CullScene& scene = Scene();
    std::vector<void*> loop;
    PlainLoop(scene.objects, frustum, loop);
    CullObjectSet candidates;
    GridCollect(scene.grid, frustum, candidates);
    std::vector<void*> exact;
    GridExact(candidates, frustum, exact);
    std::sort(loop.begin(), loop.end(), std::less<const void*>());
    if (exact != loop) return "the grid and the loop find different objects";
    const double seen = 100.0 * double(loop.size()) / kObjectCount;
    if (seen < percent * 0.5 || seen > percent * 1.5 + 1.0) return "the camera does not see the intended share";
    return nullptr;
}

// The camera over the share of the grid the benchmark's argument names (in
// percent), checked to see about that share; false (the benchmark skipped)
// when it does not.
bool PrepareCamera(benchmark::State& state, Frustum& frustum)
{
    const double percent = double(state.range(0));
    frustum = CameraOver(percent);
    if (const char* error = CheckAgreement(frustum, percent)) {
        state.SkipWithError(error);
        return false;
    }
    return true;
}

void BM_CullGridCollect(benchmark::State& state)
{
    Frustum frustum;
    if (!PrepareCamera(state, frustum)) return;
    CullScene& scene = Scene();
    CullObjectSet set;
    std::vector<void*> loop;
    benchpair::RunPaired(
        state, "vs_loop", 0,
        [&] {
            GridCollect(scene.grid, frustum, set);
            benchmark::DoNotOptimize(set.Size());
        },
        [&] {
            PlainLoop(scene.objects, frustum, loop);
            benchmark::DoNotOptimize(loop.data());
        });
    state.counters["visible"] = double(loop.size());
    state.counters["candidates"] = double(set.Size());
    state.counters["cells"] = double(scene.grid.GetVisibleCells().size());
}

void BM_CullGridCollectAndTest(benchmark::State& state)
{
    Frustum frustum;
    if (!PrepareCamera(state, frustum)) return;
    CullScene& scene = Scene();
    CullObjectSet set;
    std::vector<void*> exact;
    std::vector<void*> loop;
    benchpair::RunPaired(
        state, "vs_loop", 0,
        [&] {
            GridCollect(scene.grid, frustum, set);
            GridExact(set, frustum, exact);
            benchmark::DoNotOptimize(exact.data());
        },
        [&] {
            PlainLoop(scene.objects, frustum, loop);
            benchmark::DoNotOptimize(loop.data());
        });
    state.counters["visible"] = double(loop.size());
}

} // namespace

BENCHMARK(BM_CullGridCollect)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullGridCollectAndTest)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
