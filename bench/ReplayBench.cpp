// Replaying a recorded skirmish of the sample mod: frames per second of the
// replay (recording, playback network, lockstep controller and game object
// around the world), with the world's checksum made every frame as a replay
// makes it (checksum:1) and without it (checksum:0), each against the same
// world stepped bare.
//
// The recording and the reference, "the bare step", are those of
// RecordedSkirmish.h. Each iteration times one whole replay and one whole bare run of
// the same frames, one after the other (so both see the same machine load);
// loading the games is not timed. The iteration time (manual) is the
// replay's; the counters give both rates ("replay_fps", "bare_fps") and
// their ratio "vs_bare_step" = replay frames/s over bare frames/s (1.0 = no
// overhead). Both runs must reach the recorded game's final state, or the
// benchmark fails. Their trace lines go to the log sink only, not the
// terminal.
//
// Why the replay without checksum stays near 0.83-0.85x of the bare step:
// instructions a frame (callgrind over the timed loops, which the shared
// machine's load does not change; time follows them closely here). A bare
// frame is ~3,735 (the world's step); the replay adds ~765:
//   the game object's test for a peer network, a dynamic_cast    ~193
//   the visuals update                                           ~142
//   the controller around the step: Update and UpdateLocal ~46,
//     the sync command it makes each frame ~60, the frame body ~97 ~203
//   the playback network's record hand-over                      ~64
//   the game object's own Update ~60 and PostFrame ~41            ~101
//   the checksum hooks (release, compute, send: nothing to do)    ~41
//   commands decoded, executed and recorded beyond the bare step  ~21
// 3,735 / (3,735 + 765) = 0.83, as measured. 0.95x allows ~195 a frame:
// the visuals update and the game object's own frame alone take ~200.
// The controller keeps its network's peer-network pointer from the start
// (SimulationController::GetPeerNetwork); the game object asking it instead
// of casting every frame measured 0.84-0.86x.
#if defined(GRAVETIDE_DATA_DIR)
#include "bench/RecordedSkirmish.h"

#include "Engine/Sim/CRCBlockManager.h"

namespace {

using namespace benchgame;

void BM_ReplaySkirmish(benchmark::State& state)
{
    const Recording& recording = Recording::Get();
    if (!recording.ready) {
        state.SkipWithError(recording.error.c_str());
        return;
    }
    const bool checksum = state.range(0) != 0;
    QuietTrace quiet;
    double replaySeconds = 0.0;
    double bareSeconds = 0.0;
    for (auto _ : state) {
        double replay = 0.0, bare = 0.0;
        uint32_t replayEnd = 0, bareEnd = 0;
        if (!TimeReplay(recording, checksum, replay, replayEnd) || !TimeBareStep(recording, bare, bareEnd)) {
            state.SkipWithError("the replay did not run every frame");
            return;
        }
        if (replayEnd != recording.finalChecksum || bareEnd != recording.finalChecksum) {
            state.SkipWithError("the replay or the bare step did not reach the recorded game's final state");
            return;
        }
        state.SetIterationTime(replay);
        replaySeconds += replay;
        bareSeconds += bare;
    }
    const double frames = static_cast<double>(state.iterations()) * recording.frames;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames"] = recording.frames;
    if (replaySeconds > 0.0 && bareSeconds > 0.0) {
        state.counters["replay_fps"] = frames / replaySeconds;
        state.counters["bare_fps"] = frames / bareSeconds;
        state.counters["vs_bare_step"] = bareSeconds / replaySeconds;
    }
}
BENCHMARK(BM_ReplaySkirmish)
    ->ArgName("checksum")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

#endif
