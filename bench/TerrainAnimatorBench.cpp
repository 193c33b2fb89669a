// The terrain animator's per-frame work on 10,000 terrain objects: one
// collection pass (SimVisTerrainAnimator::CollectFinishedObjects on a tick
// that polls) in which each object's one control culls its effect's box
// against the camera and advances the effects it sees, beside a plain loop
// that does the same culling and updating over a vector of the same boxes.
//
// BM_TerrainObjectsCullAndUpdate reports the animator's time (manual time)
// and
//   vs_loop = plain loop's time / animator's time
// as a counter: what the animator's bookkeeping (ordered map of objects,
// a vector of type-erased controls each, the drop of finished ones) costs
// over the bare work. Before timing both sides must see the same objects.
#include "math/Frustum.h"
#include "math/MathPrim.h"
#include "simvis/SimVisTerrainAnimator.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace terrain_animator_bench {

constexpr int kTerrainObjects = 10000;
constexpr float kGroundHalf = 512.0f;

// One started effect: its bounds and its clock.
struct GroundEffect {
    MathPrim::AABBf box;
    float age = 0.0f;
};

// A fixed linear congruential sequence: the same ground every run.
class GroundRandom {
public:
    float Unit()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return float(m_state >> 8) / 16777216.0f;
    }

private:
    uint32_t m_state = 424242u;
};

std::vector<GroundEffect> MakeEffects()
{
    std::vector<GroundEffect> effects(kTerrainObjects);
    GroundRandom random;
    for (GroundEffect& e : effects) {
        const float x = (random.Unit() * 2.0f - 1.0f) * (kGroundHalf - 4.0f);
        const float z = (random.Unit() * 2.0f - 1.0f) * (kGroundHalf - 4.0f);
        const float half = 0.5f + random.Unit() * 3.0f;
        e.box.min = {x - half, 0.0f, z - half};
        e.box.max = {x + half, 4.0f, z + half};
    }
    return effects;
}

// Looking straight down on a quarter of the ground.
Frustum GroundCamera()
{
    const float h = kGroundHalf * 0.5f;
    const Math::Vector3f eye(60.0f, 300.0f, -40.0f);
    const Math::Vector3f corners[4] = {{eye.x - h, 0.0f, eye.z + h},
                                       {eye.x + h, 0.0f, eye.z + h},
                                       {eye.x + h, 0.0f, eye.z - h},
                                       {eye.x - h, 0.0f, eye.z - h}};
    Frustum f;
    f.FromPerspectiveCorners(eye, corners, 1.0f, 2000.0f);
    return f;
}

constexpr float kFrameStep = 1.0f / 30.0f;

// The control an effect registers: on poll, cull and update; never ends.
struct CullingControl {
    GroundEffect* effect;
    const Frustum* frustum;
    int* seen;
    bool operator()(int32_t command) const
    {
        if (command != SimVisTerrainAnimator::Control_Poll) return command != SimVisTerrainAnimator::Control_Stop;
        if (frustum->IntersectsAABB(effect->box)) {
            effect->age += kFrameStep;
            ++*seen;
        }
        return true;
    }
};

int PlainLoop(std::vector<GroundEffect>& effects, const Frustum& frustum)
{
    int seen = 0;
    for (GroundEffect& e : effects) {
        if (frustum.IntersectsAABB(e.box)) {
            e.age += kFrameStep;
            ++seen;
        }
    }
    return seen;
}

void BM_TerrainObjectsCullAndUpdate(benchmark::State& state)
{
    const Frustum frustum = GroundCamera();
    std::vector<GroundEffect> animatorEffects = MakeEffects();
    std::vector<GroundEffect> loopEffects = MakeEffects();
    int seen = 0;
    SimVisTerrainAnimator animator;
    for (GroundEffect& e : animatorEffects) animator.AddObject({CullingControl{&e, &frustum, &seen}});

    animator.CollectFinishedObjects(0);
    const int loopSeen = PlainLoop(loopEffects, frustum);
    if (seen != loopSeen || seen == 0 || animator.GetObjectCount() != size_t(kTerrainObjects)) {
        state.SkipWithError("the animator and the loop see different objects");
        return;
    }
    benchpair::RunPaired(
        state, "vs_loop", 0,
        [&] {
            seen = 0;
            animator.CollectFinishedObjects(0);
            benchmark::DoNotOptimize(seen);
        },
        [&] { benchmark::DoNotOptimize(PlainLoop(loopEffects, frustum)); });
}
BENCHMARK(BM_TerrainObjectsCullAndUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace terrain_animator_bench
