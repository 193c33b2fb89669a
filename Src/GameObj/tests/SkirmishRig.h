#pragma once
// A whole game on the bundled sample mod, headless: the mod's rules library
// loaded for real, a skirmish of computer players on a sample scenario, run
// through the game object's start-up list, loading and frames as the
// application runs it. Recordings go to a "playback:" folder of the run's
// own. Used by the game's tests and its benchmark.
#include "Engine/File/FilePath.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/Inventory.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/AppInitMod.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/ModInterface.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace skirmish {

inline constexpr const char* kScenario = "zubr_crossing";
// Application frames of 1/8 s: one simulation frame each.
inline constexpr float kFrameTime = 0.125f;

// What a played game left: the world's checksum after every frame
// and the players that won.
struct Outcome {
    std::vector<uint32_t> checksums;
    std::vector<int32_t> winners;
    int32_t frames = 0;
    bool ended = false;
};

// Loads the sample mod from the bundled data in the working folder (the
// caller copied it there) as the application does: its configuration, the
// engine's data folder, the mod manager and the mod; mounts "playback:" on
// `recordings`. False when something does not load.
inline bool StartSampleMod(const std::filesystem::path& recordings)
{
    std::filesystem::create_directories(recordings);
    if (AppConfig::Instance() == nullptr && !LoadConfigFiles()) return false;
    if (!FilePath::AddAlias("playback", "skirmish", 100,
                            FilePathHD::Create(recordings.string().c_str(), FilePath::Mode_ReadWrite)) ||
        !FilePath::AddAlias("data", "engine", 150, FilePathHD::Create("Engine/Data", FilePath::Mode_Read))) {
        return false;
    }
    if (!Inv::Warehouse::IsSetup()) Inv::Warehouse::Setup();
    return LoadModManager() && StartMod("zubr");
}

// Undoes StartSampleMod (the aliases stay for the caller to remove).
inline void StopSampleMod()
{
    StopMod();
    UnloadModManager();
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Shutdown();
}

// A skirmish of two computer players on different teams.
inline GameInfo MakeSkirmish(uint32_t seed)
{
    GameInfo info;
    info.SetGameType(GameType::Skirmish);
    info.SetGameName(u"Skirmish");
    info.SetRandomSeed(seed);
    ScenarioInfo scenario = GetWorldManager().FindScenarioByFileName(kScenario, true);
    scenario.SetValidated(true);
    info.CopyScenarioInfo(scenario);
    info.SetPlayerCount(2);
    for (uint32_t i = 0; i < 2; ++i) {
        info.ResetPlayer(i, PlayerType::AI);
        GameInfoPlayer& slot = info.GetPlayer(i);
        slot.name = i == 0 ? u"North" : u"South";
        slot.team = i;
        slot.peerKey = 0;
    }
    return info;
}

// The game object of one run with the application's objects it uses.
class Run {
public:
    explicit Run(GameInfo info) : m_info(std::move(info))
    {
        m_game.SetGameInfo(&m_info);
        m_game.SetGameRecorder(&m_recorder);
        m_game.SetGameEndState(&m_end);
    }
    ~Run() { m_game.EndGame(true); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    GameObj& Game() { return m_game; }
    GameInfo& Info() { return m_info; }
    GameRecorder& Recorder() { return m_recorder; }
    GameEndState& End() { return m_end; }

    // Starts the game and loads it to its first frame (the start button is
    // pressed at once). False when loading failed.
    bool Load(int maxFrames = 200)
    {
        m_game.StartGame();
        m_game.OnStartButton();
        for (int i = 0; i < maxFrames && m_game.IsLoading(); ++i) m_game.Update(true, kFrameTime);
        return m_game.IsGameRunning();
    }

    // Runs application frames until the game stops or `maxFrames` passed;
    // `frameLimit` stops after that many simulated frames of this run.
    Outcome Play(int maxFrames, int frameLimit = -1)
    {
        Outcome out;
        SimulationController* controller = m_game.GetSimulationController();
        for (int i = 0; i < maxFrames && controller != nullptr && !controller->IsStopped(); ++i) {
            if (frameLimit >= 0 && out.frames >= frameLimit) break;
            const int32_t before = controller->GetFrame();
            m_game.Update(true, kFrameTime);
            if (controller->GetFrame() != before) {
                out.checksums.push_back(WorldChecksum());
                ++out.frames;
            }
        }
        out.ended = controller != nullptr && controller->IsStopped();
        if (World* world = m_game.GetWorld()) {
            GameRulesInterface* rules = ModInterface::Instance()->GetGameRulesInterface();
            for (size_t p = 0; p < world->GetPlayerCount(); ++p) {
                const int32_t id = world->GetPlayerAt(p)->GetID();
                if (rules != nullptr && rules->HasPlayerWon(id)) out.winners.push_back(id);
            }
        }
        return out;
    }

    // The world's state as the peers' frame checksums cover it, at the
    // high level (transforms and running states included).
    uint32_t WorldChecksum() const
    {
        CRCBlock block;
        if (const World* world = m_game.GetWorld()) block.AddWorld(*world, 1);
        return block.GetCRC();
    }

private:
    GameInfo m_info;
    GameRecorder m_recorder;
    GameEndState m_end;
    GameObj m_game;
};

} // namespace skirmish
