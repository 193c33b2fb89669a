// The whole frame of a big battle: the game object (two computer players,
// the lockstep controller, recording), the world's visuals updated and
// drawn on the null device and seen through the game's default camera,
// over N units in all (N / 2 warriors a side) in ranks that take turns in
// the middle of the sample skirmish's map, so that the armies are engaged
// from the first frames (AddArmies). Beside it, the bare
// world step of the same frames (the live game's recorded commands
// executed straight on the same start world with the same armies,
// World::Simulate each frame: RecordedSkirmish.h).
//
// BM_FrameAtScale/N plays kWarmFrames frames untimed (the fights begin),
// then times kTimedFrames frames of the fight, in which about half of the
// warriors fall and the computer players send the others on. The one
// iteration plays the battle in several rounds (more for the smaller
// battles, whose frames are short) and times each live frame on its own:
// the median of the rounds at each frame, summed over the frames, is a
// battle's cost that one frame stalled by another process on a shared
// machine does not move. Counters:
//   ms_frame       the live frame (update and draw), milliseconds, the
//                  mean over every round,
//   us_unit        the same per unit, microseconds: it should stay flat
//                  from 100 to 5,000 units,
//   ms_frame_median, us_unit_median
//                  the same by the rounds' median at each frame,
//   rounds         battles played,
//   bare_ms_frame  the bare world step of the same frames, milliseconds,
//   bare_us_unit   the same per unit,
//   vs_bare_step   bare step / live frame (1.0: the frame costs only its
//                  world step),
//   drawn          objects in view of the visuals' last frame (their render
//                  list; no world view registers its drawing handlers here,
//                  so the frame's cost is the visuals' update, not drawing).
// Both runs must end in the recorded game's state.
//
// Where the cost per unit grows (callgrind and perf, pinned): not in the
// work, which per unit and frame is about 6,900 instructions at 100 units
// and 5,700 at 5,000 (no list grows faster than the battle: no sort or
// search over all units a frame), but in memory. 1,000 units cost about
// what 100 do per unit; at 5,000 the animators' data (animator, entity,
// motion controller, play states, pose tables, several kilobytes a unit)
// no longer stays in the caches, and the visuals' update (nearly nine
// tenths of the live frame) takes 1.5 to 2.5 times as long per unit (a shared machine), its misses
// spread over the animators' frame update, the pose evaluation's writes,
// the play states' notifications and the visibility tests.
#if defined(GRAVETIDE_DATA_DIR)
#include "bench/NullDeviceVisuals.h"
#include "bench/RecordedSkirmish.h"

#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Simulation/CameraManager.h"
#include "Simulation/SimFactories.h"
#include "Simulation/WorldRules.h"
#include "math/Matrix43f.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace benchgame;

constexpr int32_t kWarmFrames = 8;
constexpr int32_t kTimedFrames = 24;
constexpr int32_t kRecordedFrames = kWarmFrames + kTimedFrames;
// Between neighbours in a rank and between ranks: within a warrior's reach.
constexpr float kSpacing = 1.5f;

// The player's view of the battle: a game camera zoomed out to distance 90
// (declination 50 degrees, field of view 60 degrees; the sample rules'
// default is 40) over the armies' middle, looking along their ranks' normal
// from one flank. It sees nearly all of a 5,000-unit battle.
class BattleCamera final : public ra::CameraManager::CameraInput {
public:
    BattleCamera(const Math::Vector3f& centre, const Math::Vector3f& across)
        : CameraInput("BenchBattleCamera", ra::CameraManager::Absolute, true)
    {
        constexpr float kDistance = 90.0f;
        constexpr float kDeclination = 50.0f * 3.14159265f / 180.0f;
        const float back = kDistance * std::cos(kDeclination), height = kDistance * std::sin(kDeclination);
        const Math::Vector3f eye{centre.x - back * across.x, centre.y + height, centre.z - back * across.z};
        const Math::Vector3f forward =
            Math::Vector3f{centre.x - eye.x, centre.y - eye.y, centre.z - eye.z}.Normalised();
        const Math::Vector3f right = Math::Vector3f{0.0f, 1.0f, 0.0f}.Cross(forward).Normalised();
        const Math::Vector3f up = forward.Cross(right);
        // World to view: the view axes are the rotation's columns.
        Math::Matrix43f view;
        view.SetRow(0, {right.x, up.x, forward.x});
        view.SetRow(1, {right.y, up.y, forward.y});
        view.SetRow(2, {right.z, up.z, forward.z});
        view.SetTranslation({-eye.Dot(right), -eye.Dot(up), -eye.Dot(forward)});
        GetCamera().SetViewMatrix(view);
        GetCamera().SetFov(60.0f * 3.14159265f / 180.0f);
    }
    void Update(float) override {}
};

// Two armies of `perSide` warriors, one for each of the first two players,
// in the middle between their homes (their first building that cannot
// walk): one square block of ranks, the two armies' ranks taking turns, each
// warrior sent against the one across from it in the next rank, within its
// reach. So every warrior fights from the first frames at every size of the
// battle, and the cost per unit compares across sizes. The same units with
// the same ids and orders on every world of the same start. `centre` and
// `across` (a unit vector along the ranks) say where the battle is.
bool AddArmies(World& world, int perSide, Math::Vector3f* centre = nullptr, Math::Vector3f* across = nullptr)
{
    EntityFactory* factory = SimInterfaceImp::Instance()->GetEntityFactory();
    const EntityBlueprint* warrior = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_warrior");
    if (!factory || !warrior || world.GetPlayerCount() < 2 || perSide <= 0) return false;
    float homes[2][3] = {};
    for (size_t p = 0; p < 2; ++p) {
        const Entity* home = nullptr;
        for (uint32_t id : world.GetPlayerAt(p)->GetEntityIDs()) {
            const Entity* unit = world.GetEntity(id);
            if (unit && unit->GetBlueprint() && unit->GetBlueprint()->m_speed <= 0.0f) home = unit;
        }
        if (!home) return false;
        home->GetPosition(homes[p][0], homes[p][1], homes[p][2]);
    }
    // Along: from the middle toward the first player's home; across: square
    // to it.
    const float mx = 0.5f * (homes[0][0] + homes[1][0]), mz = 0.5f * (homes[0][2] + homes[1][2]);
    float ax = homes[0][0] - mx, az = homes[0][2] - mz;
    const float length = std::sqrt(ax * ax + az * az);
    if (length <= 0.0f) return false;
    ax /= length;
    az /= length;
    if (centre) *centre = {mx, 0.5f * (homes[0][1] + homes[1][1]), mz};
    if (across) *across = {-az, 0.0f, ax};
    // Each pair of ranks holds `columns` warriors a side.
    int columns = 1;
    while (columns * columns < 2 * perSide) ++columns;
    const int pairs = (perSide + columns - 1) / columns;
    std::vector<Entity*> armies[2];
    for (size_t p = 0; p < 2; ++p) {
        Player& player = *world.GetPlayerAt(p);
        for (int i = 0; i < perSide; ++i) {
            const int rank = 2 * (i / columns) + static_cast<int>(p);
            const float back = kSpacing * (static_cast<float>(rank) - static_cast<float>(pairs));
            const float side = kSpacing * (static_cast<float>(i % columns) - 0.5f * static_cast<float>(columns - 1));
            Math::Matrix43f at;
            at.SetTranslation({mx + back * ax - side * az, homes[p][1], mz + back * az + side * ax});
            Entity* unit = factory->CreateEntity(warrior, at);
            if (!unit) return false;
            player.AddEntity(*unit);
            armies[p].push_back(unit);
        }
    }
    for (size_t p = 0; p < 2; ++p)
        for (int i = 0; i < perSide; ++i) armies[p][i]->SetAttackTarget(armies[1 - p][i]->GetID());
    return true;
}

// The live game's timed loop: updates and draws as the application's frame
// does (the world view draws the visuals between the device's scene begin
// and end) until the world has simulated `end` frames, each frame's
// seconds appended to `frameSeconds` when given. Out of line for a profiler
// (callgrind --toggle-collect).
[[gnu::noinline]] void LiveFramesAtScale(GameObj& game, const World& world, int32_t end,
                                         std::vector<double>* frameSeconds = nullptr)
{
    for (int i = 0; i < kMaxUpdates && world.GetFramesSimulated() < end; ++i) {
        const Clock::time_point start = frameSeconds ? Clock::now() : Clock::time_point{};
        game.Update(true, skirmish::kFrameTime);
        if (SimVis* visuals = SimVis::Instance(); visuals && vxBeginScene()) {
            visuals->Render(game.GetWorld(), game.GetLocalPlayer());
            vxEndScene();
        }
        if (frameSeconds) frameSeconds->push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    const size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 != 0) return upper;
    return 0.5 * (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half)));
}

// Rounds of a battle of `units` in the one iteration: about a second of
// battles at each size (a small battle's start costs more than its frames).
int RoundsFor(int units)
{
    return units <= 100 ? 15 : units <= 1000 ? 5 : 3;
}

// The mean frame of the rounds' median at each frame: `rounds` holds each
// round's frame times, in frame order.
double MedianFrame(const std::vector<std::vector<double>>& rounds)
{
    if (rounds.empty()) return 0.0;
    size_t frames = rounds.front().size();
    for (const std::vector<double>& round : rounds) frames = std::min(frames, round.size());
    if (frames == 0) return 0.0;
    double sum = 0.0;
    std::vector<double> atFrame(rounds.size());
    for (size_t f = 0; f < frames; ++f) {
        for (size_t r = 0; r < rounds.size(); ++r) atFrame[r] = rounds[r][f];
        sum += Median(atFrame);
    }
    return sum / static_cast<double>(frames);
}

// A fresh game with the armies, played live through its warm frames
// (untimed) and then its timed frames (each frame's seconds appended to
// `frameSeconds` when given). Every round plays the same battle: the
// animation's random stream starts from its seed, and a camera manager
// that is not the battle's own gets its input back.
bool PlayBattle(int perSide, double& seconds, uint32_t& finalChecksum, uint32_t& drawn,
                std::vector<double>* frameSeconds = nullptr)
{
    AnimRandom::SetSeed(AnimRandom::kStartSeed);
    skirmish::Run run(skirmish::MakeSkirmish(kRecordedSeed));
    Math::Vector3f centre, across;
    if (!run.Load() || !AddArmies(*run.Game().GetWorld(), perSide, &centre, &across)) return false;
    // The game has no camera of its own here: the application makes the
    // manager.
    const bool ownCameras = ra::CameraManager::Instance() == nullptr;
    if (ownCameras) ra::CameraManager::Create();
    auto camera = std::make_unique<BattleCamera>(centre, across);
    BattleCamera* const battleCamera = camera.get();
    ra::CameraManager::Instance()->AddInput(std::move(camera), 1000);
    GameObj& game = run.Game();
    const World& world = *game.GetWorld();
    const int32_t first = world.GetFramesSimulated();
    LiveFramesAtScale(game, world, first + kWarmFrames);
    const Clock::time_point start = Clock::now();
    LiveFramesAtScale(game, world, first + kRecordedFrames, frameSeconds);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finalChecksum = FinalChecksum(world);
    drawn = SimVis::Instance() ? SimVis::Instance()->GetRenderCount() : 0;
    game.EndGame(false);
    if (ownCameras) {
        ra::CameraManager::Destroy();
    } else if (ra::CameraManager* cameras = ra::CameraManager::Instance()) {
        cameras->RemoveInput(battleCamera);
    }
    return world.GetFramesSimulated() == first + kRecordedFrames;
}

std::string ReplayAlias(int perSide)
{
    return "playback:scale_bench_" + std::to_string(perSide) + ".rec";
}

// The battle's commands, frame by frame, read back from its recording.
struct BattleRecording {
    bool ready = false;
    std::string error;
    uint32_t finalChecksum = 0;
    FrameCommands commands;

    static const BattleRecording& Get(int perSide)
    {
        static std::map<int, BattleRecording> recordings;
        auto it = recordings.find(perSide);
        if (it == recordings.end()) it = recordings.emplace(perSide, Make(perSide)).first;
        return it->second;
    }

private:
    static BattleRecording Make(int perSide)
    {
        BattleRecording out;
        const benchdata::ModSession mod;
        if (!mod.IsReady()) {
            out.error = "the sample mod did not load";
            return out;
        }
        benchquiet::QuietOutput quiet;
        double seconds = 0.0;
        uint32_t drawn = 0;
        if (!PlayBattle(perSide, seconds, out.finalChecksum, drawn)) {
            out.error = "the battle did not run";
            return out;
        }
        const std::string alias = ReplayAlias(perSide);
        const std::string copy = alias.substr(alias.find(':') + 1);
        if (!ReadRecordedCommands(copy.c_str(), alias.c_str(), kRecordedFrames, out.commands)) {
            out.error = "the battle's recording could not be read, or has fewer frames than it played";
            return out;
        }
        out.commands.resize(static_cast<size_t>(kRecordedFrames));
        out.ready = true;
        return out;
    }
};

// The same frames bare on the battle's start (its recording's, with the
// armies): the warm frames untimed, then the timed ones.
bool TimeBareBattle(int perSide, const BattleRecording& recording, double& seconds, uint32_t& finalChecksum)
{
    auto run = std::make_unique<skirmish::Run>(GameInfo{});
    if (!run->Recorder().OpenForRead(ReplayAlias(perSide).c_str(), run->Info()) || !run->Load() ||
        !AddArmies(*run->Game().GetWorld(), perSide)) {
        return false;
    }
    World& world = *run->Game().GetWorld();
    WorldCommand command(0, 0, 0, nullptr);
    const FrameCommands warm(recording.commands.begin(), recording.commands.begin() + kWarmFrames);
    const FrameCommands timed(recording.commands.begin() + kWarmFrames, recording.commands.end());
    BareFrames(world, warm, command);
    const Clock::time_point start = Clock::now();
    BareFrames(world, timed, command);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finalChecksum = FinalChecksum(world);
    return true;
}

void BM_FrameAtScale(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    const int perSide = units / 2;
    const benchdata::ModSession mod;
    benchvis::OpenNullDeviceAndVisuals();
    const BattleRecording& recording = BattleRecording::Get(perSide);
    if (!recording.ready) {
        state.SkipWithError(recording.error.c_str());
        return;
    }
    benchquiet::QuietOutput quiet;
    double liveSeconds = 0.0;
    double bareSeconds = 0.0;
    uint32_t drawn = 0;
    const int rounds = RoundsFor(units);
    std::vector<std::vector<double>> frameSeconds;
    for (auto _ : state) {
        double iterationSeconds = 0.0;
        for (int round = 0; round < rounds; ++round) {
            double live = 0.0, bare = 0.0;
            uint32_t liveEnd = 0, bareEnd = 0;
            frameSeconds.emplace_back();
            if (!PlayBattle(perSide, live, liveEnd, drawn, &frameSeconds.back()) ||
                !TimeBareBattle(perSide, recording, bare, bareEnd)) {
                state.SkipWithError("the battle did not run every frame");
                return;
            }
            if (liveEnd != recording.finalChecksum || bareEnd != recording.finalChecksum) {
                state.SkipWithError("the battle or its bare step did not reach the recorded final state");
                return;
            }
            iterationSeconds += live;
            bareSeconds += bare;
        }
        state.SetIterationTime(iterationSeconds / (rounds * kTimedFrames));
        liveSeconds += iterationSeconds;
    }
    const double frames = static_cast<double>(state.iterations()) * rounds * kTimedFrames;
    state.counters["units"] = 2.0 * perSide;
    state.counters["drawn"] = drawn;
    state.counters["rounds"] = rounds;
    if (liveSeconds > 0.0 && bareSeconds > 0.0) {
        state.counters["ms_frame"] = 1e3 * liveSeconds / frames;
        state.counters["us_unit"] = 1e6 * liveSeconds / frames / (2.0 * perSide);
        state.counters["bare_ms_frame"] = 1e3 * bareSeconds / frames;
        state.counters["bare_us_unit"] = 1e6 * bareSeconds / frames / (2.0 * perSide);
        state.counters["vs_bare_step"] = bareSeconds / liveSeconds;
        const double median = MedianFrame(frameSeconds);
        state.counters["ms_frame_median"] = 1e3 * median;
        state.counters["us_unit_median"] = 1e6 * median / (2.0 * perSide);
    }
}
BENCHMARK(BM_FrameAtScale)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

#endif
