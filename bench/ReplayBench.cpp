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
// Where the replay without checksum stands: 0.95-0.96x of the bare step
// on a quiet machine (medians of 5: 0.954x and 0.961x in two runs; with
// the checksum 0.71x). Instructions per replayed frame (callgrind, release, collecting
// only the timed loops ReplayFrames and BareFrames of RecordedSkirmish.h;
// the shared machine's load does not change them, and the measured ratio
// follows them closely): a bare frame is ~3,760 (the world's step, with
// the frame's commands decoded and executed); 0.95x allows ~198 more. The
// replay added ~571 at 0.85x, ~287 at 0.92x and adds ~198 now, nearly all
// of it in one function, the game object's Update, with the controller's
// update and the replayed frame's body inline in it:
//   the frame body: the recorded sync command taken where the
//     recording keeps it, the recorder test, the random lock, the
//     checksum hooks (without a manager a test each), the look for
//     events after the frame, the paid step                        ~70
//   the visuals' clock (the step and rate checks, the two ticks the
//     clock lies between), the camera and handler test             ~40
//   the game object's tests (loading, controller, halted, the AI's
//     turn, a peer network) and the frame counter                  ~43
//   the controller's state flag and pacing clock                    ~12
//   saved registers of the one function that holds it all           ~16
//   the game object's after-frame checks (a leaf now)               ~12
//   the benchmark's loop (the bare loop's own is ~14)                ~8
//   rare work spread over the frames (the end's trace lines, the lag
//     statistics of the own player's commands)                     ~11
// Gone since 0.92x, the same work in fewer instructions: the camera
// manager asked through a call (a pointer read now), the controller's
// update and frame as calls of their own (inline; one flag word tells the
// replay's usual path: started, not paused, not stopped, local pacing, the
// playback network), the network's kind tested at each step of the frame
// (the body is made once per kind), the visuals' update as a call with its
// rare camera and handler work inline (the usual clock case comes first,
// the handlers' test is one flag), the after-frame checks saving registers
// for their rare work (moved out of line), the AI's turn cleared twice, the
// next record found by its index (its place is kept), and the paid step's
// compare and select (one min).
// Below ~198 would take dropping whole layers of the game's frame.
#if defined(GRAVETIDE_DATA_DIR)
#include "bench/RecordedSkirmish.h"

#include "Engine/Sim/CRCBlockManager.h"

namespace {

using namespace benchgame;

void BM_ReplaySkirmish(benchmark::State& state)
{
    const benchdata::ModSession mod;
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
