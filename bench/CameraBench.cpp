// The camera manager's per-frame walk: one Update over 8 inputs as a game
// has them (the blend 500 and two further absolute inputs, all inactive;
// the follow input 150 following three entities; the game camera 100; an
// unweighted effect; the shake 0, running), beside a plain loop that
// computes the same camera from a second, identical set of inputs by
// calling only the active ones directly in the walk's order (follow, game
// camera, copy, shake).
//
// Reports the walk's time as the benchmark's (manual time) and
//   vs_plain = plain loop's time / walk's time
// as a counter, so near 1 the walk costs little beyond the cameras' own
// work. Before timing both sides must give the same camera.
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraFollowEntity.h"
#include "Simulation/CameraGamePan.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr float kFrameStep = 0.125f;

// An absolute or effect input that does nothing (paths, cinematics).
class IdleCameraInput final : public ra::CameraManager::CameraInput {
public:
    IdleCameraInput(const char* name, int32_t mode, bool active) : CameraInput(name, mode, active) {}
    void Update(float) override {}
};

// One frame's inputs: the manager holds one set, the plain loop another.
struct CameraSet {
    std::unique_ptr<CameraGamePan> pan = std::make_unique<CameraGamePan>("");
    std::unique_ptr<CameraFollowEntity> follow = std::make_unique<CameraFollowEntity>(*pan);
    std::unique_ptr<ra::CameraEventShake> shake = std::make_unique<ra::CameraEventShake>();

    explicit CameraSet(const World& world)
    {
        pan->SetWeight(KeyFromName("CameraFollowEntity"), 1.0f);
        pan->SetWeight(KeyFromName("CameraEventShake"), 1.0f);
        pan->SetWorld(&world);
        pan->ResetView({0.0f, 0.0f, 0.0f});
        follow->SetWorld(&world);
        follow->Follow(EntityGroup{1, 2, 3}, false);
        follow->SetActive(true);
        // Long enough never to end while measured.
        shake->AddShake(1.0e9f, {0.0f, 0.0f, 0.0f}, 0.5f, 1.0e6f, 1.0f);
    }
};

void BM_CameraManagerWalk(benchmark::State& state)
{
    EntityBlueprint blueprint(1, "unit");
    World world;
    for (uint32_t id = 1; id <= 3; ++id) {
        auto entity = std::make_unique<Entity>(id, &blueprint);
        entity->SetPosition(10.0f * float(id), 0.0f, -5.0f * float(id));
        world.AddEntity(std::move(entity));
    }

    ra::CameraManager manager;
    CameraSet walked(world);
    CameraSet plain(world);
    CameraGamePan& pan = *plain.pan;
    CameraFollowEntity& follow = *plain.follow;
    ra::CameraEventShake& shake = *plain.shake;
    manager.AddInput(std::make_unique<ra::CameraBlend>(), ra::CameraBlend::kPriority);
    manager.AddInput(std::make_unique<IdleCameraInput>("BenchPath", ra::CameraManager::Absolute, false), 200);
    manager.AddInput(std::make_unique<IdleCameraInput>("BenchNIS", ra::CameraManager::Absolute, false), 150);
    manager.AddInput(std::move(walked.follow), CameraFollowEntity::kPriority);
    manager.AddInput(std::move(walked.pan), CameraGamePan::kPriority);
    manager.AddInput(std::make_unique<IdleCameraInput>("BenchEffect", ra::CameraManager::Effect, true), 50);
    manager.AddInput(std::move(walked.shake), ra::CameraEventShake::kPriority);
    manager.AddInput(std::make_unique<IdleCameraInput>("BenchLow", ra::CameraManager::Absolute, true), -10);

    CameraDesc camera;
    auto plainFrame = [&] {
        follow.BlendWith(pan, 1.0f);
        pan.Update(kFrameStep);
        camera = pan.GetCamera();
        shake.Update(kFrameStep);
        shake.ApplyTo(camera, 1.0f);
    };
    manager.Update(kFrameStep);
    plainFrame();
    if (!(manager.GetCamera().view == camera.view)) {
        state.SkipWithError("the walk and the plain loop disagree");
        return;
    }
    benchpair::RunPaired(
        state, "vs_plain", 0,
        [&] {
            manager.Update(kFrameStep);
            benchmark::DoNotOptimize(manager.GetCamera());
        },
        [&] {
            plainFrame();
            benchmark::DoNotOptimize(camera);
        });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CameraManagerWalk)->UseManualTime();

} // namespace
