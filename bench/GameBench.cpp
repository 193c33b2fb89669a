// A whole skirmish of computer players on the sample mod: simulation frames
// per second with the game object around them (AI players, lockstep
// controller, recording, visuals), beside the bare world step on the same
// world, so that the game object's cost per frame shows as their ratio.
//
// Runs in a temporary copy of the bundled data, with the sample mod's rules
// library beside this program.
#if defined(GRAVETIDE_DATA_DIR)
#include "bench/SampleModData.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using benchdata::Data;

std::unique_ptr<skirmish::Run> NewGame(uint32_t seed)
{
    auto run = std::make_unique<skirmish::Run>(skirmish::MakeSkirmish(seed));
    return run->Load() ? std::move(run) : nullptr;
}

// One simulation frame per iteration, game object included; a game that
// ends is replaced (outside the timing) by a new one.
void BM_SkirmishFrame(benchmark::State& state)
{
    if (!Data().IsReady()) {
        state.SkipWithError("the sample mod did not load");
        return;
    }
    uint32_t seed = 1;
    std::unique_ptr<skirmish::Run> run = NewGame(seed);
    for (auto _ : state) {
        if (!run || run->Game().GetSimulationController()->IsStopped()) {
            state.PauseTiming();
            run.reset();
            run = NewGame(++seed);
            state.ResumeTiming();
            if (!run) {
                state.SkipWithError("the skirmish did not load");
                return;
            }
        }
        run->Game().Update(true, skirmish::kFrameTime);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkirmishFrame)->Unit(benchmark::kMicrosecond);

// The same world stepped on its own: commands none, just the world's frame.
void BM_BareWorldFrame(benchmark::State& state)
{
    if (!Data().IsReady()) {
        state.SkipWithError("the sample mod did not load");
        return;
    }
    std::unique_ptr<skirmish::Run> run = NewGame(1);
    if (!run) {
        state.SkipWithError("the skirmish did not load");
        return;
    }
    World& world = *run->Game().GetWorld();
    for (auto _ : state) {
        world.UnLockRandom();
        world.Simulate();
        world.LockRandom();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareWorldFrame)->Unit(benchmark::kMicrosecond);

} // namespace

#endif
