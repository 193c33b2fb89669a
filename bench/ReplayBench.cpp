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
// Why the replay without checksum stays near 0.92-0.94x of the bare step,
// not 0.95x: instructions per replayed frame (callgrind, release,
// collecting only the timed loops ReplayFrames and BareFrames of
// RecordedSkirmish.h; the shared machine's load does not change them, and
// the measured ratio follows them closely). A bare frame is ~3,760 (the
// world's step, with the frame's commands decoded and executed); 0.95x
// allows ~198 more. The replay added ~571 when it measured 0.85-0.86x and
// adds ~284 now:
//   the controller's frame around the world's step: the recorded sync
//     command taken where the recording keeps it, the recorder test,
//     the random lock, the checksum hooks (without a manager a test
//     each), the peek for events after the frame                    ~77
//   the visuals update: the picture's clock, the camera, the handler
//     list test                                                     ~74
//   the game object's Update: loading, halted, AI, network and
//     visuals tests, the frame counter                              ~61
//   the controller's Update and its pacing clock                     ~41
//   the game object's after-frame checks (game over, own player)     ~26
//   the benchmark's loop (the bare loop's own is ~14)                 ~8
// Gone since 0.85x: the handler list copied every frame (the copy is kept
// and made again only after the list changed), a sync command built and
// dropped every replayed frame (none is built while nothing is pending),
// the recorded sync command swapped into the controller's, guarded statics
// asked several times a frame (the checksum manager and the visuals are
// plain pointers read inline), virtual hops into the playback network,
// out-of-line record peeks dividing by the record size, the session test
// after each frame (asked only when a drop is due) and the question for
// peers to destroy put to a network that has none.
// What is left is one game-object update, one controller update and one
// frame body, each a handful of state tests a real replay needs (pause,
// stop, game over, loading, the AI, the own player's fate, the picture's
// clock and camera) and their calls; ~198 would take dropping whole
// layers of the game's frame.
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
    benchquiet::QuietOutput quiet;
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
