#pragma once
// The current mod's rules as the world manager and the factories see them.
// Each call goes to the game-rules library's interface of the moment (the
// running game's interface exists only during a game), and falls back to
// the plain simulation objects when the library gives none, so tools and the
// front end can still read scenarios.
//
// Registered with the world manager for as long as the mod manager exists
// (RegisterModWorldRules / UnregisterModWorldRules).
#include "Simulation/WorldRules.h"

class ModWorldRules final : public WorldRules {
public:
    std::unique_ptr<World> CreateWorld() override;
    std::unique_ptr<Player> CreatePlayer(int32_t id) override;
    std::unique_ptr<Entity> CreateEntity(uint32_t id, const EntityBlueprint* blueprint) override;
    std::unique_ptr<EntityController> CreateEntityController(Entity& entity) override;
    std::unique_ptr<Squad> CreateSquad(uint32_t id, const SquadBlueprint* blueprint) override;
    std::unique_ptr<SquadController> CreateSquadController(Squad& squad) override;
    void OnEntityCreated(Entity& entity) override;
    void OnSquadCreated(Squad& squad) override;
    void WriteWorldExtras(Chunky& chunky) override;
    void ReadWorldExtras(Chunky& chunky) override;
    const char* GetModName() const override;
    uint32_t GetMaxPlayers(bool multiplayer) const override;
    // The mod's terrain-type interface (none: no types).
    int32_t GetTerrainTypeLayerCount() const override;
    void GetTerrainTypes(int32_t layer, std::vector<TerrainTypeInfo>& types) const override;
};

// The campaign map's state inside campaign saves, kept by the mod's
// campaign interface. Without one, loading and saving both fail (a
// Chunky::Exception), so no save loses the map's state.
class ModCampaignStateIO final : public CampaignStateIO {
public:
    void LoadCampaignState(Chunky& chunky) override;
    void SaveCampaignState(Chunky& chunky) override;
    bool PostLoad() override;
};

void RegisterModWorldRules();
void UnregisterModWorldRules();
