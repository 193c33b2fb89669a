// A whole skirmish of computer players played live on the sample mod:
// frames per second with the game object around the world (AI players,
// lockstep controller, recording, visuals), against the bare step of the
// same game (RecordedSkirmish.h: the same seed gives the same game, whose
// recorded commands the bare step executes straight on the world), so the
// game object's cost per frame shows as their ratio "vs_bare_step" (1.0 =
// no overhead). The live game also carries what is not the game object and
// what the bare step does not do: the computer players' thinking and the
// world's visuals (SimVis and its handlers update every frame, with the
// view volume of the camera). "vs_bare_ai_visuals" is the ratio against a
// fuller bare step that does those too, over the same states: the bare
// step with the same computer players thinking before each frame (their
// orders thrown away: the recording's are executed) and the visuals
// updated after it (RecordedSkirmish.h, BareFramesWithRules). What it
// leaves out is the game object's own: the controller, the local network's
// trip of the frame's sync command, the recorder, the game object's update
// and what its data does to the world step's caches. Each iteration times
// one whole game and one whole run of each bare step over its frames;
// loading is not timed. All must reach the recorded game's final state.
//
// Where the live game's time goes (callgrind, instructions of the live
// frames): the world step 73%, the computer players' thinking 18% (which
// the bare step does not do), the recorder 2.4% (7% while each record went
// through a message stream and two temporary buffers), the controller and
// the rest of the game object about 5%. So even a game object that cost
// nothing would leave vs_bare_step near 0.8; measured 0.68 to 0.71 before
// the recorder's direct write and 0.71 to 0.75 after (a shared machine).
// Since the computer players' searches skip the enemies' grid when the
// place asked about lies beyond its bounding box (nearly every search:
// idle walkers at home) and their lists keep their storage, their thinking
// costs 45M instructions of the skirmish instead of 100M and 114M of the
// crowded game instead of 463M; by instructions the live frames against
// the bare step went from 0.76 to 0.84 (skirmish) and from 0.76 to 0.92
// (crowded). Timed on a machine under a load of 8 to 10, runs
// interleaved: 0.65 to 0.76 before and 0.70 to 0.82 after for the
// skirmish, 0.73 to 0.82 before and 0.81 to 0.92 after for the crowded
// game (the last, least loaded runs 0.75 against 0.80 to 0.82 and 0.81 to
// 0.82 against 0.91 to 0.92).
// Then the computer players read each of their units once per thought,
// take the enemies from the enemy players' lists instead of walking the
// world, and ask the production periods once a thought per blueprint; the recorder
// stores a record in place: thinking 37M instructions of the skirmish
// became 29M (crowded game 115M, 89M), the recorder 14M became 5M; the
// live frames against the bare step by instructions went from 0.84 to 0.87
// (skirmish) and from 0.92 to 0.94 (crowded). Timed, load 8 to 11, seven
// runs interleaved with the build before: skirmish 0.73 to 0.83 before,
// 0.83 to 0.85 after; crowded 0.89 to 0.92 before, 0.89 to 0.94 after. Sampled
// (perf) in the live skirmish: the world step 83.5% (2% slower than in the
// bare step, its data spread among the game object's), the thinking 7.9%,
// the recorder 2.6% (a third of it the kernel's page cache), the sync
// command's trip through the local network 2%, the rest of the controller
// and game object 4%: even thinking that cost nothing would leave the
// skirmish near 0.89.
// With the visuals in the live frames (the world view on the null device):
// by instructions (callgrind, six games) the live frames ran 503M against
// the bare step's 386M (0.77): the world step 384M (76%, as in the bare
// step), the visuals 66M (13%: the camera's view volume, four screen rays
// and five planes, 28M; the four counts SimVis gives the stat graph 23M),
// the thinking 30M (6%), the controller with the local network, the
// recorder and the game object's update 20M (4%). Sampled (perf, pinned):
// the world step 73.6%, the visuals 14.4%, the thinking 6.1%, the
// controller 2.3%, the local network 1.6%, the recorder 1.0%, the game
// object's update 1.0%; the world step took 4.7% longer than in the bare
// step. The local network now holds the frame's one sync command outside
// its queue, a local frame asks no network for peers to destroy, the view
// volume's four rays share the camera's axes (normalised once) and the
// stat graph's usual submission takes a path of its own (23M became
// 13M): the live frames run 482M (0.80 by instructions), the visuals 49M.
// The fuller bare step runs 464M: the game object's own cost is 19M, 4%
// (0.96). Sampled, the fuller bare step's world step is 0.7% slower than
// the bare step's and the live game's 4.5% (spread over all of the step,
// which points at where the world's data lies, not at one piece of
// work). Timed, pinned, load 2 to 5,
// six runs interleaved with the build before (medians, ranges): the
// skirmish's vs_bare_step 0.72 (0.68 to 0.73) before, 0.75 (0.67 to 0.76)
// after, vs_bare_ai_visuals 0.92 (0.84 to 0.94); the crowded game's
// vs_bare_step 0.92 (0.89 to 0.93) before, 0.93 (0.92 to 0.95) after,
// vs_bare_ai_visuals 0.99 (0.98 to 0.99). What keeps the skirmish's
// vs_bare_step below 0.9 is not the game object: the visuals (0.13 of a
// bare frame) and the thinking (0.08).
// The visuals then keep the view volume while the camera and the screen
// rectangle stay the same bit for bit (the skirmish's camera never moves:
// a comparison of their bytes a frame instead of four rays and five
// planes) and find the render terrain once per terrain: by instructions
// (callgrind, six games) the live frames went from 483M to 462M (0.80 to
// 0.84 of the bare step), the visuals from 49M to 27M, of which the four
// counts to the stat graph are now half (13M, about 53 instructions a
// count) and the rest of the frame's scene work on an empty cull grid
// 14M. The fuller bare step does the same visuals, so vs_bare_ai_visuals
// stays where it was by instructions (0.96). Timed, pinned, load 6 to 8,
// six runs interleaved with the build before (medians, ranges): the
// skirmish's vs_bare_step 0.76 (0.71 to 0.77) before, 0.80 (0.74 to 0.82)
// after; vs_bare_ai_visuals 0.93 (0.89 to 0.97) before, 0.92 (0.84 to
// 0.94) after.
// Until then the pairs registered no entity visuals, so the visuals of the
// live game and of the fuller bare step updated an empty scene (all the
// figures above). They now register them as the application does
// (ApplicationVisuals, with the null device): every unit has its animator
// in both, and both must end holding the same scene (counter
// "visual_nodes"); the bare step's world has none (the simulation alone).
// So vs_bare_step now weighs the whole visual update against the world
// step, and vs_bare_ai_visuals stays the measure of the game object's own
// cost.
#if defined(GRAVETIDE_DATA_DIR)
#include "bench/RecordedSkirmish.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Simulation/SimFactories.h"
#include "Simulation/WorldRules.h"
#include "math/Matrix43f.h"
#include "simvis/EntityVisualsImp.h"
#include "simvis/SimVis.h"

namespace {

using namespace benchgame;

// The entity visuals as the application has them (every entity the
// factories make gets its animator, filed with the visuals), for as long as
// it lives, and the null device the application draws on; the registration
// before it comes back at its end, so what another benchmark left makes no
// difference here. Made before the run whose world it serves and ended
// after it: destroying that world's entities takes their animators out
// again. `visuals` null: entities get no animator (the bare step's world,
// the simulation alone).
class ApplicationVisuals {
public:
    explicit ApplicationVisuals(bool visuals) : m_before(GetEntityVisuals())
    {
        if (!vxGetDevice()) {
            vx::DriverDesc null;
            null.name = "Null";
            vxOpenDevice(&null);
        }
        static EntityVisualsImp s_visuals;
        SetEntityVisuals(visuals ? &s_visuals : nullptr);
    }
    ~ApplicationVisuals() { SetEntityVisuals(m_before); }
    ApplicationVisuals(const ApplicationVisuals&) = delete;
    ApplicationVisuals& operator=(const ApplicationVisuals&) = delete;

private:
    EntityVisuals* m_before;
};

// The live game's timed loop: updates the game until its controller stops.
// Kept out of line so a profiler can collect exactly this loop (callgrind
// --toggle-collect), as ReplayFrames and BareFrames are.
[[gnu::noinline]] void LiveFrames(GameObj& game)
{
    const SimulationController& controller = *game.GetSimulationController();
    for (int i = 0; i < kMaxUpdates && !controller.IsStopped(); ++i) game.Update(true, skirmish::kFrameTime);
}

// Entities the visuals hold at the end of a run (the scene they update).
size_t VisualNodes()
{
    return SimVis::Instance() ? SimVis::Instance()->GetDynamicCount() : 0;
}

// The live game from its first frame to its end.
bool TimeLiveGame(const Recording& recording, double& seconds, uint32_t& finalChecksum, size_t& nodes)
{
    const ApplicationVisuals visuals(true);
    skirmish::Run run(skirmish::MakeSkirmish(kRecordedSeed));
    if (!run.Load()) return false;
    GameObj& game = run.Game();
    const Clock::time_point start = Clock::now();
    LiveFrames(game);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finalChecksum = FinalChecksum(*game.GetWorld());
    nodes = VisualNodes();
    return game.GetWorld()->GetFramesSimulated() >= recording.frames;
}

void BM_SkirmishGame(benchmark::State& state)
{
    const benchdata::ModSession mod;
    const Recording& recording = Recording::Get();
    if (!recording.ready) {
        state.SkipWithError(recording.error.c_str());
        return;
    }
    benchquiet::QuietOutput quiet;
    double liveSeconds = 0.0;
    double bareSeconds = 0.0;
    double fullerSeconds = 0.0;
    for (auto _ : state) {
        double live = 0.0, bare = 0.0, fuller = 0.0;
        uint32_t liveEnd = 0, bareEnd = 0, fullerEnd = 0;
        size_t liveNodes = 0, fullerNodes = 0;
        bool ran = TimeLiveGame(recording, live, liveEnd, liveNodes);
        if (ran) {
            const ApplicationVisuals none(false);
            ran = TimeBareStep(recording, bare, bareEnd);
        }
        if (ran) {
            const ApplicationVisuals visuals(true);
            std::unique_ptr<skirmish::Run> start = LoadReplay();
            ran = start && TimeBareStepWithRules(*start, recording.commands, fuller, fullerEnd);
            fullerNodes = VisualNodes();
        }
        if (!ran) {
            state.SkipWithError("the game did not run every frame");
            return;
        }
        if (liveEnd != recording.finalChecksum || bareEnd != recording.finalChecksum ||
            fullerEnd != recording.finalChecksum) {
            state.SkipWithError("the game or the bare step did not reach the recorded game's final state");
            return;
        }
        if (liveNodes == 0 || fullerNodes != liveNodes) {
            state.SkipWithError("the visuals of the live game and of the fuller bare step hold other scenes");
            return;
        }
        state.counters["visual_nodes"] = static_cast<double>(liveNodes);
        state.SetIterationTime(live);
        liveSeconds += live;
        bareSeconds += bare;
        fullerSeconds += fuller;
    }
    const double frames = static_cast<double>(state.iterations()) * recording.frames;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames"] = recording.frames;
    if (liveSeconds > 0.0 && bareSeconds > 0.0) {
        state.counters["game_fps"] = frames / liveSeconds;
        state.counters["bare_fps"] = frames / bareSeconds;
        state.counters["vs_bare_step"] = bareSeconds / liveSeconds;
        state.counters["vs_bare_ai_visuals"] = fullerSeconds / liveSeconds;
    }
}
BENCHMARK(BM_SkirmishGame)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The crowded skirmish: the same start with kCrowd more warriors for each
// player lined up before its totem, kCrowdFrames frames of it played live
// against the bare step of those frames (the live game's recorded commands
// on the same start and crowd). With so many units the computer players'
// choice of targets weighs: "vs_bare_step" shows what thinking costs.
constexpr int kCrowd = 750;
constexpr int32_t kCrowdFrames = 320;
constexpr const char* kCrowdReplayPath = "playback:crowd_bench.rec";

// Adds the crowd to a world just loaded: the same warriors with the same
// ids on every world of the same start.
bool AddCrowd(World& world)
{
    EntityFactory* factory = SimInterfaceImp::Instance()->GetEntityFactory();
    const EntityBlueprint* warrior = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_warrior");
    if (!factory || !warrior) return false;
    for (size_t p = 0; p < world.GetPlayerCount(); ++p) {
        Player& player = *world.GetPlayerAt(p);
        const Entity* home = nullptr;
        for (uint32_t id : player.GetEntityIDs()) {
            const Entity* unit = world.GetEntity(id);
            if (unit && unit->GetBlueprint() && unit->GetBlueprint()->m_speed <= 0.0f) home = unit;
        }
        if (!home) return false;
        float x, y, z;
        home->GetPosition(x, y, z);
        const float inward = x < 0.0f ? 1.0f : -1.0f;
        for (int i = 0; i < kCrowd; ++i) {
            Math::Matrix43f at;
            at.SetTranslation({x + inward * (12.0f + 1.5f * static_cast<float>(i / 25)), y,
                               z + 1.5f * static_cast<float>(i % 25 - 12)});
            Entity* unit = factory->CreateEntity(warrior, at);
            if (!unit) return false;
            player.AddEntity(*unit);
        }
    }
    return true;
}

// The crowded game from its first frame for kCrowdFrames frames, on a
// fresh run.
bool PlayCrowdedGame(skirmish::Run& run, double& seconds, uint32_t& finalChecksum)
{
    if (!run.Load() || !AddCrowd(*run.Game().GetWorld())) return false;
    GameObj& game = run.Game();
    const World& world = *game.GetWorld();
    const int32_t end = world.GetFramesSimulated() + kCrowdFrames;
    const Clock::time_point start = Clock::now();
    ReplayFrames(game, world, end);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finalChecksum = FinalChecksum(world);
    return world.GetFramesSimulated() == end;
}

// The crowded game's commands, frame by frame, read back from its recording.
struct CrowdRecording {
    bool ready = false;
    std::string error;
    uint32_t finalChecksum = 0;
    FrameCommands commands;

    static const CrowdRecording& Get()
    {
        static const CrowdRecording recording = Make();
        return recording;
    }

private:
    static CrowdRecording Make()
    {
        CrowdRecording out;
        if (!Recording::Get().ready) {
            out.error = Recording::Get().error;
            return out;
        }
        benchquiet::QuietOutput quiet;
        {
            skirmish::Run run(skirmish::MakeSkirmish(kRecordedSeed));
            double seconds = 0.0;
            if (!PlayCrowdedGame(run, seconds, out.finalChecksum)) {
                out.error = "the crowded game did not run";
                return out;
            }
            run.Game().EndGame(false);
        }
        if (!ReadRecordedCommands("crowd_bench.rec", kCrowdReplayPath, kCrowdFrames, out.commands)) {
            out.error = "the crowded game's recording could not be read, or has fewer frames than it played";
            return out;
        }
        out.commands.resize(static_cast<size_t>(kCrowdFrames));
        out.ready = true;
        return out;
    }
};

// The crowded game's start (its recording's, with the crowd), for a bare
// step.
std::unique_ptr<skirmish::Run> LoadCrowdStart()
{
    auto run = std::make_unique<skirmish::Run>(GameInfo{});
    if (!run->Recorder().OpenForRead(kCrowdReplayPath, run->Info()) || !run->Load() ||
        !AddCrowd(*run->Game().GetWorld())) {
        return nullptr;
    }
    return run;
}

// The same frames on the same start and crowd, without the controller.
bool TimeCrowdBareStep(const CrowdRecording& recording, double& seconds, uint32_t& finalChecksum)
{
    std::unique_ptr<skirmish::Run> run = LoadCrowdStart();
    if (!run) return false;
    World& world = *run->Game().GetWorld();
    WorldCommand command(0, 0, 0, nullptr);
    const Clock::time_point start = Clock::now();
    BareFrames(world, recording.commands, command);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finalChecksum = FinalChecksum(world);
    return true;
}

void BM_CrowdedSkirmishGame(benchmark::State& state)
{
    const benchdata::ModSession mod;
    const CrowdRecording& recording = CrowdRecording::Get();
    if (!recording.ready) {
        state.SkipWithError(recording.error.c_str());
        return;
    }
    benchquiet::QuietOutput quiet;
    double liveSeconds = 0.0;
    double bareSeconds = 0.0;
    double fullerSeconds = 0.0;
    for (auto _ : state) {
        double live = 0.0, bare = 0.0, fuller = 0.0;
        uint32_t liveEnd = 0, bareEnd = 0, fullerEnd = 0;
        bool ran = false;
        size_t liveNodes = 0, fullerNodes = 0;
        {
            const ApplicationVisuals visuals(true);
            skirmish::Run run(skirmish::MakeSkirmish(kRecordedSeed));
            ran = PlayCrowdedGame(run, live, liveEnd);
            liveNodes = VisualNodes();
        }
        if (ran) {
            const ApplicationVisuals none(false);
            ran = TimeCrowdBareStep(recording, bare, bareEnd);
        }
        if (ran) {
            const ApplicationVisuals visuals(true);
            std::unique_ptr<skirmish::Run> start = LoadCrowdStart();
            ran = start && TimeBareStepWithRules(*start, recording.commands, fuller, fullerEnd);
            fullerNodes = VisualNodes();
        }
        if (!ran) {
            state.SkipWithError("the crowded game did not run every frame");
            return;
        }
        if (liveEnd != recording.finalChecksum || bareEnd != recording.finalChecksum ||
            fullerEnd != recording.finalChecksum) {
            state.SkipWithError("the crowded game or its bare step did not reach the recorded final state");
            return;
        }
        if (liveNodes == 0 || fullerNodes != liveNodes) {
            state.SkipWithError("the visuals of the crowded game and of its fuller bare step hold other scenes");
            return;
        }
        state.counters["visual_nodes"] = static_cast<double>(liveNodes);
        state.SetIterationTime(live);
        liveSeconds += live;
        bareSeconds += bare;
        fullerSeconds += fuller;
    }
    const double frames = static_cast<double>(state.iterations()) * kCrowdFrames;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["entities"] = 2.0 * kCrowd;
    if (liveSeconds > 0.0 && bareSeconds > 0.0) {
        state.counters["game_fps"] = frames / liveSeconds;
        state.counters["bare_fps"] = frames / bareSeconds;
        state.counters["vs_bare_step"] = bareSeconds / liveSeconds;
        state.counters["vs_bare_ai_visuals"] = fullerSeconds / liveSeconds;
    }
}
BENCHMARK(BM_CrowdedSkirmishGame)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

#endif
