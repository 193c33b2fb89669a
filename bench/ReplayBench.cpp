// Replays per second: a 10,000-frame recording of a two-player game on the
// stand-in world, replayed through the playback network as fast as the
// simulation controller runs frames (every update one frame). Beside it the
// stand-in world's own step (the same commands executed and simulated
// directly), so the controller's share shows as the counter
// "ratioToWorldStep" (replay time / world-only time, 1.0 = no overhead),
// with and without the per-frame checksum.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/EncodedWorldCommand.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/RecordedGame.h"
#include "Src/GameObj/SimulationController.h"

namespace {

constexpr int kFrames = 10000;
constexpr const char* kMod = "bench";
constexpr float kPeriod = 0.125f;

// Two players with six units each, always built the same.
struct BenchWorld {
    BenchWorld() : blueprint(3, "unit")
    {
        blueprint.m_speed = 0.5f;
        world = std::make_unique<World>();
        for (int32_t p = 1; p <= 2; ++p) {
            world->AddPlayer(std::make_unique<Player>(p));
            for (uint32_t i = 0; i < 6; ++i) {
                const uint32_t id = Id(p, i);
                world->AddEntity(std::make_unique<Entity>(id, &blueprint));
                world->GetEntity(id)->SetPosition(5.0f * static_cast<float>(p), 0.0f, static_cast<float>(i));
                world->GetPlayerFromID(p)->AddEntity(*world->GetEntity(id));
            }
        }
        world->SetRandomSeed(99);
    }
    static uint32_t Id(int32_t player, uint32_t i) { return 100u * static_cast<uint32_t>(player) + i; }

    EntityBlueprint blueprint;
    std::unique_ptr<World> world;
};

// The commands the players give before frame f (1-based).
std::vector<std::unique_ptr<WorldCommand>> CommandsOfFrame(const World& world, int f)
{
    std::vector<std::unique_ptr<WorldCommand>> out;
    Player* p1 = world.GetPlayerFromID(1);
    Player* p2 = world.GetPlayerFromID(2);
    if (f % 2 == 0) {
        out.push_back(std::make_unique<WorldCommand>(
            WorldCommandType::Move, 0, 0, p1,
            std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Entity, BenchWorld::Id(1, f % 6)}},
            std::vector<WorldCommandTarget>{
                WorldCommandTarget(WorldPosition(static_cast<float>(f % 50), 0.0f, static_cast<float>(f % 31)))}));
    }
    if (f % 3 == 0) {
        out.push_back(std::make_unique<WorldCommand>(
            WorldCommandType::Scatter, 20, 0, p2,
            std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Entity, BenchWorld::Id(2, f % 6)}}));
    }
    if (f % 5 == 0) out.push_back(std::make_unique<WorldCommand>(WorldCommandType::GiveResources, 1, 0, p2));
    return out;
}

// A temporary "playback:" and "data:" (with the scenario the recording
// names) and, made once, the recording "playback:bench.rec".
class BenchFolder {
public:
    static BenchFolder& Get()
    {
        static BenchFolder folder;
        return folder;
    }
    GameInfo MakeInfo() const
    {
        GameInfo info;
        ScenarioInfo scenario;
        scenario.SetScenarioType(ScenarioInfo::Type_Multiplayer);
        scenario.SetFileKind(ScenarioInfo::Kind_Scenario);
        scenario.SetValidated(true);
        scenario.SetPath("Data:Scenarios/MP/bench");
        info.CopyScenarioInfo(scenario);
        return info;
    }

private:
    BenchFolder()
    {
        m_dir = std::filesystem::temp_directory_path() / "gravetide_replay_bench";
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "data" / "Scenarios" / "MP");
        FilePath::AddAlias("playback", "bench", 100,
                           FilePathHD::Create(m_dir.string().c_str(), FilePath::Mode_ReadWrite));
        FilePath::AddAlias("data", "bench", 100,
                           FilePathHD::Create((m_dir / "data").string().c_str(), FilePath::Mode_ReadWrite));
        {
            ScenarioInfo header;
            header.SetMaxPlayers(2);
            header.SetModName(kMod);
            header.SetScenarioType(ScenarioInfo::Type_Multiplayer);
            ByteStreamProxy stream = FilePath::OpenStream("Data:Scenarios/MP/bench.sgb", FilePath::Mode_Write);
            ByteStreamAdapter adapter(stream.Get());
            Chunky chunky(adapter);
            chunky.WriteFolderChunk(Chunky::MakeID("SCEN"), 2004);
            WorldManager::WriteScenarioHeader(chunky, header);
            chunky.PopChunk();
        }
        Record();
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void Record()
    {
        GameRecorder recorder;
        recorder.SetModName(kMod);
        BenchWorld sim;
        GameObj game;
        game.SetGameRecorder(&recorder);
        game.GetWorldUnchecked() = sim.world.get();
        GameInfo info = MakeInfo();
        recorder.OpenForWrite("playback:bench.rec", info);
        game.CreateNetwork();
        SimulationController& controller = *game.GetSimulationController();
        for (int f = 1; f <= kFrames; ++f) {
            for (auto& command : CommandsOfFrame(*sim.world, f)) controller.SubmitCommand(std::move(command));
            game.Update(true, kPeriod);
        }
        game.EndGame(false);
        recorder.Close();
    }

    std::filesystem::path m_dir;
};

// The world-only run: every frame's commands (built beforehand) executed
// and the world simulated, as the controller would, without the controller.
double WorldOnlySeconds()
{
    BenchWorld sim;
    std::vector<std::vector<std::unique_ptr<WorldCommand>>> frames;
    frames.reserve(kFrames);
    for (int f = 1; f <= kFrames; ++f) frames.push_back(CommandsOfFrame(*sim.world, f));
    const auto start = std::chrono::steady_clock::now();
    for (auto& commands : frames) {
        sim.world->UnLockRandom();
        for (auto& command : commands) sim.world->ExecuteCommand(std::move(command));
        sim.world->Simulate();
        sim.world->LockRandom();
    }
    benchmark::DoNotOptimize(sim.world->GetFramesSimulated());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Arg 1: every frame checksummed, as a replay runs; 0: without the
// checksum manager, to tell the controller's own share from the checksum's.
void BM_ReplayRecording(benchmark::State& state)
{
    BenchFolder& folder = BenchFolder::Get();
    (void)folder;
    if (state.range(0) != 0) CRCBlockManager::Initialize();
    double replaySeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        GameRecorder recorder;
        recorder.SetModName(kMod);
        GameInfo info;
        if (!recorder.OpenForRead("playback:bench.rec", info)) {
            state.SkipWithError("the recording could not be loaded");
            break;
        }
        BenchWorld sim;
        sim.world->SimulatePre();
        GameObj game;
        game.SetGameRecorder(&recorder);
        game.GetWorldUnchecked() = sim.world.get();
        game.CreateNetwork();
        SimulationController& controller = *game.GetSimulationController();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();

        for (int i = 0; i <= kFrames && !controller.IsStopped(); ++i) game.Update(true, kPeriod);

        state.PauseTiming();
        replaySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (sim.world->GetFramesSimulated() != kFrames) state.SkipWithError("the replay did not run every frame");
        sim.world->SimulatePost();
        game.EndGame(true);
        state.ResumeTiming();
    }
    if (state.range(0) != 0) CRCBlockManager::Shutdown();
    state.SetItemsProcessed(state.iterations() * kFrames);
    const double worldSeconds = WorldOnlySeconds();
    if (state.iterations() > 0 && worldSeconds > 0.0) {
        state.counters["ratioToWorldStep"] = (replaySeconds / static_cast<double>(state.iterations())) / worldSeconds;
    }
}
BENCHMARK(BM_ReplayRecording)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StandInWorldStep(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchWorld sim;
        std::vector<std::vector<std::unique_ptr<WorldCommand>>> frames;
        frames.reserve(kFrames);
        for (int f = 1; f <= kFrames; ++f) frames.push_back(CommandsOfFrame(*sim.world, f));
        state.ResumeTiming();
        for (auto& commands : frames) {
            sim.world->UnLockRandom();
            for (auto& command : commands) sim.world->ExecuteCommand(std::move(command));
            sim.world->Simulate();
            sim.world->LockRandom();
        }
        benchmark::DoNotOptimize(sim.world->GetFramesSimulated());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_StandInWorldStep)->Unit(benchmark::kMillisecond);

} // namespace
