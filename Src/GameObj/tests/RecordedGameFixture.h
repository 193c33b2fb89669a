#pragma once
// Shared by the tests of the lockstep game and its recordings: a temporary
// folder mounted as the alias "playback:", a small stand-in world of two
// players with units, its checksum, and commands of a game.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/GameInfo.h"
#include "Engine/TestSupport/TempFolder.h"

namespace replaytest {

inline constexpr const char* kMod = "zubr";

// A fresh folder behind "playback:" for the test's life, and beside it a
// "data:" folder with the multiplayer scenarios kScenarios (a recording's
// game description is read back only for a scenario that exists).
inline constexpr const char* kScenarios[] = {"2p_valley", "a", "b"};

class PlaybackFolder {
public:
    PlaybackFolder()
    {
        m_folder.MakeFolder("data/Scenarios/MP");
        m_folder.MakeFolder("data/Scenarios/SP");
        m_mounted = FilePath::AddAlias("playback", "replay test", 100,
                                       FilePathHD::Create(m_dir.string().c_str(), FilePath::Mode_ReadWrite)) &&
                    FilePath::AddAlias("data", "replay test", 100,
                                       FilePathHD::Create((m_dir / "data").string().c_str(), FilePath::Mode_ReadWrite));
        for (const char* name : kScenarios) m_mounted = m_mounted && WriteScenario(name);
    }
    ~PlaybackFolder()
    {
        FilePath::RemoveAlias("playback", "replay test");
        FilePath::RemoveAlias("data", "replay test");
    }
    PlaybackFolder(const PlaybackFolder&) = delete;
    PlaybackFolder& operator=(const PlaybackFolder&) = delete;

    bool IsMounted() const { return m_mounted; }
    std::filesystem::path OsPath(const std::string& name) const { return m_dir / name; }
    std::vector<uint8_t> ReadBytes(const std::string& name) const
    {
        std::ifstream in(OsPath(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        m_folder.WriteBytes(name, bytes);
    }

private:
    static bool WriteScenario(const char* baseName)
    {
        ScenarioInfo info;
        info.SetMaxPlayers(2);
        info.SetMapSize(64);
        info.SetModName(kMod);
        info.SetName(u"Test Map");
        info.SetScenarioType(ScenarioInfo::Type_Multiplayer);
        const std::string path = std::string("Data:Scenarios/MP/") + baseName + ".sgb";
        ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Write);
        if (!stream) return false;
        ByteStreamAdapter adapter(stream.Get());
        Chunky chunky(adapter);
        chunky.WriteFolderChunk(Chunky::MakeID("SCEN"), 2004);
        WorldManager::WriteScenarioHeader(chunky, info);
        chunky.PopChunk();
        return true;
    }

    TempFolder m_folder{"replay"};
    const std::filesystem::path m_dir = m_folder.Path();
    bool m_mounted = false;
};

// Two players (ids 1 and 2) with four units each, always built the same.
class StandInWorld {
public:
    StandInWorld() : m_blueprint(7, "grunt")
    {
        m_blueprint.m_speed = 0.75f;
        world = std::make_unique<World>();
        for (int32_t p = 1; p <= 2; ++p) {
            auto player = std::make_unique<Player>(p);
            Player* raw = player.get();
            world->AddPlayer(std::move(player));
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t id = EntityId(p, i);
                world->AddEntity(std::make_unique<Entity>(id, &m_blueprint));
                Entity* entity = world->GetEntity(id);
                entity->SetPosition(10.0f * static_cast<float>(p), 0.0f, 3.0f * static_cast<float>(i));
                raw->AddEntity(*entity);
            }
        }
        world->SetRandomSeed(12345);
    }
    static uint32_t EntityId(int32_t player, uint32_t index) { return 1000u * static_cast<uint32_t>(player) + index; }
    Player* GetPlayer(int32_t id) const { return world->GetPlayerFromID(id); }

    std::unique_ptr<World> world;

private:
    EntityBlueprint m_blueprint;
};

// A game description on a validated scenario (as every running game's
// is), so that it can be written into a recording. The scenario should be
// one of kScenarios for the description to read back.
inline GameInfo MakeGameInfo(const char* scenarioPath = "Data:Scenarios/MP/2p_valley", const char16_t* name = u"a game")
{
    GameInfo info;
    ScenarioInfo scenario;
    scenario.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    scenario.SetFileKind(ScenarioInfo::Kind_Scenario);
    scenario.SetValidated(true);
    scenario.SetPath(scenarioPath);
    info.CopyScenarioInfo(scenario);
    info.SetGameName(name);
    return info;
}

inline uint32_t WorldCrc(const World& world)
{
    CRCBlock block;
    block.AddWorld(world, 0);
    return block.GetCRC();
}

inline std::unique_ptr<WorldCommand> MoveOrder(Player* player, std::vector<uint32_t> entities, float x, float z)
{
    std::vector<WorldCommandReceiver> receivers;
    for (uint32_t id : entities) receivers.push_back({WorldCommandReceiver::Kind_Entity, id});
    return std::make_unique<WorldCommand>(
        WorldCommandType::Move, 0, 0, player, receivers,
        std::vector<WorldCommandTarget>{WorldCommandTarget(WorldPosition(x, 0.0f, z))});
}

inline std::unique_ptr<WorldCommand> Scatter(Player* player, uint32_t entity, uint32_t tenths)
{
    return std::make_unique<WorldCommand>(
        WorldCommandType::Scatter, tenths, 0, player,
        std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Entity, entity}});
}

inline std::unique_ptr<WorldCommand> GiveResources(Player* player, uint32_t amount)
{
    return std::make_unique<WorldCommand>(WorldCommandType::GiveResources, amount, 0, player);
}

} // namespace replaytest
