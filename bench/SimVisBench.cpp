// One visual frame of the simulation visuals (SimVis::Update and Render:
// the clock, the view volume, the dynamic boxes refreshed in the cull
// grid, the candidates' tests, enter and leave, interpolation, the stat
// channels) over a world of N moving entities scattered over a 1024 x 1024
// world cut into 32 x 32 cells, seen by a camera at one edge looking across
// it, beside the bare simulation step of the same world (World::Simulate:
// every entity moves toward its target and its animator takes the tick).
//
// BM_SimVisFrame/N reports the frame's time as the benchmark's (manual
// time) and as counters
//   vs_sim     = simulation step's time / visual frame's time (above 1: the
//                frame costs less than the step),
//   ns_per_ent = visual frame's nanoseconds per entity, which should stay
//                flat from 200 to 20,000 entities.
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Simulation/CameraManager.h"
#include "math/Matrix43f.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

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
        for (int64_t i = 0; i < count; ++i) {
            auto entity = std::make_unique<Entity>(static_cast<uint32_t>(i + 1), &blueprint);
            const float x = random.Signed() * (kHalfWorld - 8.0f);
            const float z = random.Signed() * (kHalfWorld - 8.0f);
            entity->SetPosition(x, 0.0f, z);
            entity->SetMoveTarget(-x, 0.0f, -z);
            Entity& filed = *entity;
            world.AddEntity(std::move(entity));
            filed.SetAnimator(std::make_unique<SimVisAnimator>(filed, nullptr));
            visuals.AddAnimator(filed, true, true, false);
        }
        // Two frames first: the candidates of the last frame exist.
        for (int i = 0; i < 2; ++i) {
            world.Simulate();
            visuals.Update(&world, nullptr, 0.125f, 8.0f);
        }
        double frameSeconds = 0.0;
        benchpair::RunPaired(
            state, "vs_sim", 0,
            [&] {
                const auto start = std::chrono::steady_clock::now();
                visuals.Update(&world, nullptr, 0.125f, 8.0f);
                visuals.Render(&world, nullptr);
                frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            },
            [&] { world.Simulate(); });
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
