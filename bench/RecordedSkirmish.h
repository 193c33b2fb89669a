#pragma once
// The recorded skirmish the game benchmarks measure against: two computer
// players of the sample mod play a skirmish to its end once, in-process
// (seed kRecordedSeed), and every frame's commands are read back from the
// recording. The reference of the benchmarks, "the bare step", runs those
// frames on the game's start world with the commands decoded and executed
// straight on it and each frame simulated: no controller, network,
// recorder, game object or checksum. Its fuller form also does each frame
// what the live game carries besides the game object: the computer
// players' thinking (their orders thrown away: the recording's are the
// ones executed) and the world's visuals, over the same states.
#include "bench/QuietOutput.h"
#include "bench/SampleModData.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/WorldCommand.h"
#include "Mods/ModApi/CommandInterface.h"
#include "Src/GameObj/EncodedWorldCommand.h"
#include "Src/GameObj/GameAI.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/RecordedGame.h"
#include "simvis/SimVis.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace benchgame {

constexpr const char* kReplayPath = "playback:replay_bench.rec";
constexpr uint32_t kRecordedSeed = 0x5EED;
constexpr int kMaxUpdates = 6000; // past the sample rules' time limit (5760 frames)

inline uint32_t FinalChecksum(const World& world)
{
    CRCBlock block;
    block.AddWorld(world, 1);
    return block.GetCRC();
}

// Copies the game just recorded ("temp.rec", which every game records to)
// to `copyName` in the playback folder and reads back, per frame, its sync
// command's entries (encoded world commands) from `aliasPath` (the copy's
// aliased path). False when it cannot be read or holds fewer than `frames`.
inline bool ReadRecordedCommands(const char* copyName, const char* aliasPath, int32_t frames,
                                 std::vector<std::vector<std::vector<uint8_t>>>& commands)
{
    const std::filesystem::path folder = benchdata::Data().PlaybackFolder();
    std::error_code failed;
    std::filesystem::copy_file(folder / "temp.rec", folder / copyName,
                               std::filesystem::copy_options::overwrite_existing, failed);
    GameRecorder reader;
    GameInfo info;
    if (failed || !reader.OpenForRead(aliasPath, info)) return false;
    while (std::unique_ptr<RecordedGameRecord> record = reader.NextRecord()) {
        if (record->type != RecordType_SyncCommand || !record->syncCommand) continue;
        std::vector<std::vector<uint8_t>>& frame = commands.emplace_back();
        for (const GameMsgSyncCommand::Entry& entry : record->syncCommand->GetEntries()) frame.push_back(entry.bytes);
    }
    return static_cast<int32_t>(commands.size()) >= frames;
}

// The recorded skirmish: made once, with every frame's commands read back
// for the bare step.
struct Recording {
    bool ready = false;
    std::string error;
    int32_t frames = 0;
    uint32_t finalChecksum = 0;
    // Per frame, the sync command's entries (encoded world commands).
    std::vector<std::vector<std::vector<uint8_t>>> commands;

    static const Recording& Get()
    {
        static const Recording recording = Make();
        return recording;
    }

private:
    static Recording Make()
    {
        Recording out;
        const benchdata::ModSession mod;
        if (!mod.IsReady()) {
            out.error = "the sample mod did not load";
            return out;
        }
        benchquiet::QuietOutput quiet;
        {
            skirmish::Run run(skirmish::MakeSkirmish(kRecordedSeed));
            if (!run.Load()) {
                out.error = "the skirmish did not load";
                return out;
            }
            const skirmish::Outcome played = run.Play(kMaxUpdates);
            if (!played.ended || played.checksums.empty()) {
                out.error = "the skirmish did not end";
                return out;
            }
            out.frames = played.frames;
            out.finalChecksum = played.checksums.back();
            run.Game().EndGame(false);
        }
        if (!ReadRecordedCommands("replay_bench.rec", kReplayPath, out.frames, out.commands)) {
            out.error = "the recording could not be read, or has fewer frames than the game played";
            return out;
        }
        out.commands.resize(static_cast<size_t>(out.frames));
        out.ready = true;
        return out;
    }
};

// A game loaded from the recording to its first frame (the replay's start).
inline std::unique_ptr<skirmish::Run> LoadReplay()
{
    auto run = std::make_unique<skirmish::Run>(GameInfo{});
    if (!run->Recorder().OpenForRead(kReplayPath, run->Info()) || !run->Load()) return nullptr;
    return run;
}

using Clock = std::chrono::steady_clock;

// The replay's timed loop: updates the game until the world has simulated
// `end` frames (or kMaxUpdates updates ran). Kept out of line so a profiler
// can collect exactly this loop (callgrind --toggle-collect).
[[gnu::noinline]] inline void ReplayFrames(GameObj& game, const World& world, int32_t end)
{
    for (int i = 0; i < kMaxUpdates && world.GetFramesSimulated() < end; ++i) game.Update(true, skirmish::kFrameTime);
}

// The whole replay through the game object; false when it did not run.
inline bool TimeReplay(const Recording& recording, bool checksum, double& seconds, uint32_t& finalChecksum)
{
    std::unique_ptr<skirmish::Run> run = LoadReplay();
    if (!run) return false;
    // The game keeps the checksum manager from its start to its end; without
    // it, the networks make no checksum.
    if (!checksum) CRCBlockManager::Shutdown();
    if ((CRCBlockManager::Instance() != nullptr) != checksum) return false;
    GameObj& game = run->Game();
    const World& world = *game.GetWorld();
    const int32_t end = world.GetFramesSimulated() + recording.frames;
    const Clock::time_point start = Clock::now();
    ReplayFrames(game, world, end);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finalChecksum = FinalChecksum(world);
    return world.GetFramesSimulated() == end;
}

// One frame's entry, decoded and executed as the controller does it (into
// one command reused from decode to decode).
inline void ExecuteBare(World& world, const std::vector<uint8_t>& bytes, WorldCommand& command)
{
    size_t offset = 0;
    while (offset < bytes.size()) {
        const uint16_t length = EncodedWorldCommandLength(bytes.data() + offset, bytes.size() - offset);
        if (length < kEncodedWorldCommandMinSize || length > bytes.size() - offset) return;
        const bool decoded = DecodeWorldCommand(bytes.data() + offset, length, world, command);
        offset += length;
        if (decoded && command.GetType() != SimulationController::kSkippedCommandType) world.ExecuteCommand(command);
    }
}

// Per frame, the recorded commands (a frame's sync command's entries).
using FrameCommands = std::vector<std::vector<std::vector<uint8_t>>>;

// The bare step's timed loop, out of line for the same reason as
// ReplayFrames.
[[gnu::noinline]] inline void BareFrames(World& world, const FrameCommands& frames, WorldCommand& command)
{
    for (const std::vector<std::vector<uint8_t>>& frame : frames) {
        world.UnLockRandom();
        for (const std::vector<uint8_t>& entry : frame) ExecuteBare(world, entry, command);
        world.Simulate();
        world.LockRandom();
    }
}

inline void BareFrames(World& world, const Recording& recording, WorldCommand& command)
{
    BareFrames(world, recording.commands, command);
}

// The same frames on the same start world, without the controller.
inline bool TimeBareStep(const Recording& recording, double& seconds, uint32_t& finalChecksum)
{
    std::unique_ptr<skirmish::Run> run = LoadReplay();
    if (!run) return false;
    World& world = *run->Game().GetWorld();
    WorldCommand command(0, 0, 0, nullptr);
    const Clock::time_point start = Clock::now();
    BareFrames(world, recording, command);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(world.GetFramesSimulated());
    finalChecksum = FinalChecksum(world);
    return true;
}

// Where the computer players' orders go in the fuller bare step: nowhere
// (the recording holds what they ordered in the live game).
class DroppedCommands final : public CommandInterface {
public:
    void SubmitCommand(std::unique_ptr<WorldCommand> command) override { benchmark::DoNotOptimize(command.get()); }
};

// What the live game does each frame besides the game object: its computer
// players think on the frame that just ran (made and updated as the game's
// own GameAI makes and updates them, for the players and at the level the
// game gives them) and after the next frame the world's visuals update,
// as the game's frame does it.
class RulesAndVisuals {
public:
    static constexpr int32_t kAILevel = 1; // the game's computer players' level

    // Computer players for the players the loaded game's own computers
    // play (a replay's stay idle); the visuals are the game's. False when
    // there is no such player or no visuals.
    bool Make(GameObj& game)
    {
        const GameAI* own = game.GetAIManager();
        World* world = game.GetWorld();
        if (!own || !world || !SimVis::Instance()) return false;
        for (size_t i = 0; i < own->GetAIPlayerCount(); ++i) {
            const Player* player = world->GetPlayerFromID(own->GetAIPlayer(i)->GetPlayerID());
            if (!player || !m_thinkers.CreateAIPlayer(*player, kAILevel, &m_dropped, nullptr)) return false;
        }
        m_world = world;
        m_localPlayer = game.GetLocalPlayer();
        m_simRate = game.GetSimRate();
        return m_thinkers.GetAIPlayerCount() > 0;
    }

    void Think() { m_thinkers.Update(); }
    void UpdateVisuals(float dt) { SimVis::Instance()->Update(m_world, m_localPlayer, dt, m_simRate); }

private:
    World* m_world = nullptr;
    Player* m_localPlayer = nullptr;
    float m_simRate = 0.0f;
    DroppedCommands m_dropped;
    GameAI m_thinkers{AIPlayer::GameCallback{}};
};

// The fuller bare step's timed loop: the bare step with the thinking before
// each frame and the visuals after it.
[[gnu::noinline]] inline void BareFramesWithRules(World& world, const FrameCommands& frames, WorldCommand& command,
                                                  RulesAndVisuals& rules)
{
    for (const std::vector<std::vector<uint8_t>>& frame : frames) {
        rules.Think();
        world.UnLockRandom();
        for (const std::vector<uint8_t>& entry : frame) ExecuteBare(world, entry, command);
        world.Simulate();
        world.LockRandom();
        rules.UpdateVisuals(skirmish::kFrameTime);
    }
}

// The recorded frames, bare with the thinking and the visuals, on the
// world of `run` (loaded from the recording, ready for the first frame).
// False when the players or the visuals are missing.
inline bool TimeBareStepWithRules(skirmish::Run& run, const FrameCommands& frames, double& seconds,
                                  uint32_t& finalChecksum)
{
    RulesAndVisuals rules;
    if (!rules.Make(run.Game())) return false;
    World& world = *run.Game().GetWorld();
    WorldCommand command(0, 0, 0, nullptr);
    const Clock::time_point start = Clock::now();
    BareFramesWithRules(world, frames, command, rules);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finalChecksum = FinalChecksum(world);
    return true;
}

inline bool TimeBareStepWithRules(const Recording& recording, double& seconds, uint32_t& finalChecksum)
{
    std::unique_ptr<skirmish::Run> run = LoadReplay();
    return run && TimeBareStepWithRules(*run, recording.commands, seconds, finalChecksum);
}

} // namespace benchgame
