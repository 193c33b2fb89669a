// A whole skirmish of computer players played live on the sample mod:
// frames per second with the game object around the world (AI players,
// lockstep controller, recording, visuals), against the bare step of the
// same game (RecordedSkirmish.h: the same seed gives the same game, whose
// recorded commands the bare step executes straight on the world), so the
// game object's cost per frame shows as their ratio "vs_bare_step" (1.0 =
// no overhead). Each iteration times one whole game and one whole bare run
// of its frames; loading is not timed. Both must reach the recorded game's
// final state.
#if defined(GRAVETIDE_DATA_DIR)
#include "bench/RecordedSkirmish.h"

namespace {

using namespace benchgame;

// The live game from its first frame to its end.
bool TimeLiveGame(const Recording& recording, double& seconds, uint32_t& finalChecksum)
{
    skirmish::Run run(skirmish::MakeSkirmish(kRecordedSeed));
    if (!run.Load()) return false;
    GameObj& game = run.Game();
    const SimulationController& controller = *game.GetSimulationController();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMaxUpdates && !controller.IsStopped(); ++i) game.Update(true, skirmish::kFrameTime);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finalChecksum = FinalChecksum(*game.GetWorld());
    return game.GetWorld()->GetFramesSimulated() >= recording.frames;
}

void BM_SkirmishGame(benchmark::State& state)
{
    const Recording& recording = Recording::Get();
    if (!recording.ready) {
        state.SkipWithError(recording.error.c_str());
        return;
    }
    benchquiet::QuietOutput quiet;
    double liveSeconds = 0.0;
    double bareSeconds = 0.0;
    for (auto _ : state) {
        double live = 0.0, bare = 0.0;
        uint32_t liveEnd = 0, bareEnd = 0;
        if (!TimeLiveGame(recording, live, liveEnd) || !TimeBareStep(recording, bare, bareEnd)) {
            state.SkipWithError("the game did not run every frame");
            return;
        }
        if (liveEnd != recording.finalChecksum || bareEnd != recording.finalChecksum) {
            state.SkipWithError("the game or the bare step did not reach the recorded game's final state");
            return;
        }
        state.SetIterationTime(live);
        liveSeconds += live;
        bareSeconds += bare;
    }
    const double frames = static_cast<double>(state.iterations()) * recording.frames;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames"] = recording.frames;
    if (liveSeconds > 0.0 && bareSeconds > 0.0) {
        state.counters["game_fps"] = frames / liveSeconds;
        state.counters["bare_fps"] = frames / bareSeconds;
        state.counters["vs_bare_step"] = bareSeconds / liveSeconds;
    }
}
BENCHMARK(BM_SkirmishGame)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

#endif
