// Picking under the cursor: a crowd of 200 units, of which a block of
// `range(0)` stand under the cursor (their boxes all hit), seen from 20
// units above. Ours is PickEntity (hits gathered in room for 32
// without allocating, ranked by a stable sort); the reference is the same
// walk and the same box tests collecting its hits into a fresh std::vector
// and ranking them by std::sort, as a plain implementation would.
//   vs_vector = reference's time / ours (above 1: ours is faster).
// Before timing both sides must agree on the entity picked.
#include "Engine/Sim/Entity.h"
#include "Simulation/EntityPicking.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class BenchVisuals final : public PickVisualList {
public:
    size_t GetPickVisualCount() const override { return entries.size(); }
    const PickVisual& GetPickVisual(size_t index) const override { return entries[index]; }
    uint32_t GetVisualFlags(uint32_t) const override { return 0; }
    void ChangeVisualFlags(uint32_t, uint32_t, uint32_t) override {}
    std::vector<PickVisual> entries;
};

struct PickScene {
    std::vector<std::unique_ptr<Entity>> entities;
    BenchVisuals visuals;
    CameraDesc camera;

    explicit PickScene(int underCursor)
    {
        Math::Matrix43f frame;
        // A little off the vertical, so no box side runs parallel to the ray.
        Math::Matrix43f::LookAt(frame, {0.3f, 20.0f, 0.2f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        camera.SetViewMatrix(frame.InvertAffine());
        for (int i = 0; i < 200; ++i) {
            entities.push_back(std::make_unique<Entity>(static_cast<uint32_t>(i + 1), nullptr));
            PickVisual v;
            v.entity = entities.back().get();
            v.pickFlags = PickFlags::WholeBox;
            // The first `underCursor` stand stacked under the middle, the
            // rest in rows beside it.
            const bool under = i < underCursor;
            const float x = under ? 0.0f : 3.0f + static_cast<float>(i % 10) * 1.5f;
            const float z = under ? 0.0f : static_cast<float>(i / 10) * 1.5f - 15.0f;
            v.bounds.centre = Math::Vector3f(x, 0.5f + static_cast<float>(under ? i : 0) * 0.05f, z);
            v.bounds.extents = Math::Vector3f(0.5f, 0.5f, 0.5f);
            v.worldBox = v.bounds;
            visuals.entries.push_back(v);
        }
    }
};

// The plain pick: the same tests, a fresh vector, an unstable sort.
Entity* ReferencePick(const PickScene& scene, const Math::Vector2f& cursor)
{
    MathPrim::Rayf ray;
    CameraDesc::ScreenPointToRay(ray, scene.camera, cursor);
    const Math::Vector3f eye = scene.camera.GetPosition();
    std::vector<PickHit> hits;
    for (const PickVisual& v : scene.visuals.entries) {
        if (v.skip || v.bounds.ContainsPoint(eye)) continue;
        Math::Vector3f hit;
        if (v.worldBox.IntersectRay(ray, hit))
            hits.push_back({v.entity, (hit - eye).LengthSquared(), PickHit::kBox, 0});
    }
    if (hits.empty()) return nullptr;
    std::sort(hits.begin(), hits.end(), PickHitBefore);
    return hits.front().entity;
}

void BM_PickEntity(benchmark::State& state)
{
    PickScene scene(static_cast<int>(state.range(0)));
    SetPickVisualList(&scene.visuals);
    const Math::Vector2f cursor(0.5f, 0.5f);
    if (PickEntity(nullptr, scene.camera, cursor, nullptr, false) != ReferencePick(scene, cursor)) {
        state.SkipWithError("the two picks disagree");
        SetPickVisualList(nullptr);
        return;
    }
    benchpair::RunPaired(
        state, "vs_vector", 0,
        [&] { benchmark::DoNotOptimize(PickEntity(nullptr, scene.camera, cursor, nullptr, false)); },
        [&] { benchmark::DoNotOptimize(ReferencePick(scene, cursor)); });
    SetPickVisualList(nullptr);
}
BENCHMARK(BM_PickEntity)->Arg(4)->Arg(24)->UseManualTime();

} // namespace
