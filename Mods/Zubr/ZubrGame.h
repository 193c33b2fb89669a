#pragma once
// The running game under the Zubr rules: creation of the simulation's
// world, players, entities and squads, the rules' world data, the game UI's
// bookkeeping, terrain types and scenario facts.
#include "Mods/ModApi/ModGameInterfaces.h"

#include <cstdint>
#include <vector>

class SimEngineInterface;

namespace Zubr {

class Game;

class GameRules final : public GameRulesInterface {
public:
    void ReadWorldExtras(Chunky& chunky) override;
    void WriteWorldExtras(Chunky& chunky) override;
    std::unique_ptr<World> CreateWorld() override;
    std::unique_ptr<Player> CreatePlayer(int32_t playerId) override;
    std::unique_ptr<Entity> CreateEntity(uint32_t entityId, const EntityBlueprint* blueprint) override;
    std::unique_ptr<EntityController> CreateEntityController(Entity* entity) override;
    std::unique_ptr<Squad> CreateSquad(uint32_t squadId, const SquadBlueprint* blueprint) override;
    std::unique_ptr<SquadController> CreateSquadController(Squad* squad) override;
    bool AreAllies(int32_t otherPlayerId, int32_t playerId) override;

    // Entities and squads created in this game, per kind (the rules' world
    // data).
    uint32_t GetEntitiesCreated() const { return m_entitiesCreated; }
    uint32_t GetSquadsCreated() const { return m_squadsCreated; }
    // Players created in this game, in order.
    const std::vector<int32_t>& GetPlayers() const { return m_players; }

private:
    std::vector<int32_t> m_players;
    uint32_t m_entitiesCreated = 0;
    uint32_t m_squadsCreated = 0;
};

class GameUI final : public GameUIInterface {
public:
    void OnEntityCreated(Entity* entity) override;
    void OnSquadCreated(Squad* squad) override;
    uint32_t GetEntitiesSeen() const { return m_entitiesSeen; }
    uint32_t GetSquadsSeen() const { return m_squadsSeen; }

private:
    uint32_t m_entitiesSeen = 0;
    uint32_t m_squadsSeen = 0;
};

class AI final : public AIInterface {
public:
    bool CanCreateAIPlayer(int32_t simPlayerId) override;
};

class TerrainTypes final : public TerrainTypeInterface {
public:
    int32_t GetLayerCount() override;
    int32_t GetTypeCount(int32_t layer) override;
    uint8_t GetTypeCode(int32_t n, int32_t layer) override;
    bool GetTypeColour(uint32_t& argb, uint8_t code, int32_t layer) override;
    const char* GetTypeName(uint8_t code, int32_t layer) override;
};

class ScenarioData final : public ScenarioDataInterface {
public:
    int32_t GetMaxPlayers(bool multiplayer) override;
};

class Game final : public ModGameInterface {
public:
    explicit Game(SimEngineInterface* sim) : m_sim(sim) {}
    ~Game() override = default;

    AIInterface* GetAIInterface() override { return &m_ai; }
    GameUIInterface* GetGameUIInterface() override { return &m_ui; }
    GameRulesInterface* GetGameRulesInterface() override { return &m_rules; }
    TerrainTypeInterface* GetTerrainOverlaySource() override { return &m_terrain; }
    ScenarioDataInterface* GetScenarioDataInterface() override { return &m_scenario; }

    SimEngineInterface* GetSim() const { return m_sim; }

private:
    SimEngineInterface* m_sim;
    AI m_ai;
    GameUI m_ui;
    GameRules m_rules;
    TerrainTypes m_terrain;
    ScenarioData m_scenario;
};

} // namespace Zubr
