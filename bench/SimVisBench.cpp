// One visual frame of the simulation visuals (SimVis::Update and Render:
// the clock, the view volume, the dynamic boxes refreshed in the cull
// grid, the candidates' tests, enter and leave, interpolation, the stat
// channels) over a world of N moving entities scattered over a 1024 x 1024
// world cut into 32 x 32 cells, seen by a camera at one edge looking across
// it, beside a plain per-entity loop of the same cull and interpolation
// over flat arrays. Between frames, untimed, the world takes a step
// (World::Simulate: every entity moves toward its target and its animator
// takes the tick) and the loop's arrays take the animators' ticks.
//
// BM_SimVisFrame/N reports the frame's time as the benchmark's (manual
// time) and as counters
//   vs_loop    = plain loop's time / visual frame's time (1.0: as fast),
//   ns_per_ent = visual frame's nanoseconds per entity, which should stay
//                flat from 200 to 20,000 entities.
// Reference, per entity: the box the visuals file in the grid (its current
// tick's position padded by the blueprint's bounds radius) tested against
// the frame's frustum; for those in view, the oriented box the visuals keep
// (made again only once the render transform moved) tested too, and the
// visuals' own blend of the three ticks (SimVis::BlendTicks) stored as the
// render transform. Before timing both sides must draw the same number of
// entities.
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Simulation/CameraManager.h"
#include "math/Frustum.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr float kHalfWorld = 512.0f;

// An absolute camera at the world's -z edge, looking along +z.
class EdgeCamera final : public ra::CameraManager::CameraInput {
public:
    EdgeCamera() : CameraInput("BenchEdgeCamera", ra::CameraManager::Absolute, true)
    {
        Math::Matrix43f view;
        view.SetTranslation(Math::Vector3f(0.0f, -20.0f, kHalfWorld));
        GetCamera().SetViewMatrix(view);
        GetCamera().far = 4.0f * kHalfWorld;
    }
    void Update(float) override {}
};

// A fixed linear congruential sequence: the same world every run.
class WorldRandom {
public:
    float Signed()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (float(m_state >> 8) / 16777216.0f) * 2.0f - 1.0f;
    }

private:
    uint32_t m_state = 2024u;
};

// The plain side, in flat arrays: each entity's three ticks, its render
// transform, the transform its kept oriented box was made from, whether
// that box is stale (the render transform moved since) and whether the
// entity was in view last frame (its render transform is the one shown).
struct PlainVisuals {
    std::vector<Math::Matrix43f> older, previous, current, render, boxFrom;
    std::vector<char> stale, inView;
    float pad = 0.0f;
    uint32_t drawnCount = 0;

    void Resize(size_t count)
    {
        older.resize(count);
        previous.resize(count);
        current.resize(count);
        render.resize(count);
        boxFrom.resize(count);
        stale.assign(count, 1);
        inView.assign(count, 0);
    }
    void TakeTicks(const std::vector<const SimVisAnimator*>& animators)
    {
        for (size_t i = 0; i < animators.size(); ++i) {
            older[i] = animators[i]->GetOlderTransform();
            previous[i] = animators[i]->GetPreviousTransform();
            current[i] = animators[i]->GetCurrentTransform();
        }
    }
    void Frame(const Frustum& frustum, float fraction)
    {
        drawnCount = 0;
        for (size_t i = 0; i < current.size(); ++i) {
            const Math::Vector3f p = current[i].GetTranslation();
            const MathPrim::AABBf box{{p.x - pad, p.y, p.z - pad}, {p.x + pad, p.y, p.z + pad}};
            if (!frustum.IntersectsAABB(box)) {
                inView[i] = 0;
                continue;
            }
            if (stale[i]) {
                boxFrom[i] = inView[i] ? render[i] : current[i];
                stale[i] = 0;
            }
            MathPrim::OBBf obb;
            obb.centre = boxFrom[i].GetTranslation();
            obb.extents = {0.0f, 0.0f, 0.0f};
            for (int a = 0; a < 3; ++a) obb.axis[a] = boxFrom[i].Row(a);
            if (frustum.IntersectsOBB(obb)) ++drawnCount;
            render[i] = SimVis::BlendTicks(older[i], previous[i], current[i], fraction, true);
            stale[i] = 1;
            inView[i] = 1;
        }
    }
};

void BM_SimVisFrame(benchmark::State& state)
{
    const int64_t count = state.range(0);
    SimVis::Create(false);
    ra::CameraManager::Create();
    ra::CameraManager::Instance()->AddInput(std::make_unique<EdgeCamera>(), 100);
    SimVis& visuals = *SimVis::Instance();
    visuals.SetWorldBounds(-kHalfWorld, -kHalfWorld, kHalfWorld, kHalfWorld, 32, 32);
    {
        EntityBlueprint blueprint(1, "bench_unit");
        blueprint.m_speed = 0.01f;
        World world;
        WorldRandom random;
        std::vector<const SimVisAnimator*> animators;
        PlainVisuals plain;
        plain.Resize(static_cast<size_t>(count));
        plain.pad = blueprint.m_boundsRadius;
        for (int64_t i = 0; i < count; ++i) {
            auto entity = std::make_unique<Entity>(static_cast<uint32_t>(i + 1), &blueprint);
            const float x = random.Signed() * (kHalfWorld - 8.0f);
            const float z = random.Signed() * (kHalfWorld - 8.0f);
            entity->SetPosition(x, 0.0f, z);
            entity->SetMoveTarget(-x, 0.0f, -z);
            Entity& filed = *entity;
            world.AddEntity(std::move(entity));
            auto animator = std::make_unique<SimVisAnimator>(filed, nullptr);
            animators.push_back(animator.get());
            filed.SetAnimator(std::move(animator));
            visuals.AddAnimator(filed, true, true, false);
        }
        // Two frames first: the candidates of the last frame exist. Then
        // one more of both sides, which must draw as many entities.
        for (int i = 0; i < 3; ++i) {
            world.Simulate();
            visuals.Update(&world, nullptr, 0.125f, 8.0f);
            plain.TakeTicks(animators);
            plain.Frame(visuals.GetFrustum(), visuals.GetTickFraction());
        }
        if (plain.drawnCount != visuals.GetRenderCount()) {
            state.SkipWithError("the visuals and the loop draw different numbers of entities");
            ra::CameraManager::Destroy();
            SimVis::Destroy();
            return;
        }
        using SteadyClock = std::chrono::steady_clock;
        double frameSeconds = 0.0;
        double loopSeconds = 0.0;
        bool visualsFirst = true;
        for (auto _ : state) {
            world.Simulate();
            plain.TakeTicks(animators);
            double oursTime = 0.0;
            for (int side = 0; side < 2; ++side) {
                const SteadyClock::time_point start = SteadyClock::now();
                if ((side == 0) == visualsFirst) {
                    visuals.Update(&world, nullptr, 0.125f, 8.0f);
                    visuals.Render(&world, nullptr);
                    oursTime = std::chrono::duration<double>(SteadyClock::now() - start).count();
                    frameSeconds += oursTime;
                } else {
                    // The visuals' frustum and fraction: the camera stands
                    // still and every frame steps the clock alike.
                    plain.Frame(visuals.GetFrustum(), visuals.GetTickFraction());
                    benchmark::DoNotOptimize(plain.drawnCount);
                    loopSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
                }
            }
            visualsFirst = !visualsFirst;
            state.SetIterationTime(oursTime);
        }
        if (frameSeconds > 0.0) state.counters["vs_loop"] = loopSeconds / frameSeconds;
        if (state.iterations() > 0) {
            state.counters["ns_per_ent"] =
                frameSeconds * 1e9 / static_cast<double>(state.iterations()) / static_cast<double>(count);
            state.counters["drawn"] = static_cast<double>(visuals.GetRenderCount());
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    }
    ra::CameraManager::Destroy();
    SimVis::Destroy();
}

} // namespace

BENCHMARK(BM_SimVisFrame)->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);
