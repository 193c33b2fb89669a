#include "Src/GameObj/WorldHolder.h"

#include "Engine/Sim/World.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/SimFactories.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/WorldManager.h"

namespace {

// Owner of the loaded world. The factories point at it while it is the game
// world; nothing else keeps it alive.
std::unique_ptr<World>& LoadedWorld()
{
    static std::unique_ptr<World> world;
    return world;
}

// Detaches the factories (which start afresh, so nothing keeps pointing at
// the old world's objects), destroys the loaded world and tells the world
// manager.
void DestroyWorld()
{
    const bool hadEntities = GetEntityFactory() != nullptr;
    const bool hadSquads = GetSquadFactory() != nullptr;
    AttachFactoriesToWorld(nullptr);
    LoadedWorld().reset();
    if (hadEntities) CreateEntityFactory();
    if (hadSquads) CreateSquadFactory();
    GetWorldManager().OnWorldDestroyed();
}

} // namespace

std::unique_ptr<WorldHolder> WorldHolder::Load(const ScenarioInfo& info, ScenarioInfo& infoOut,
                                               AppDataBase* savedGameSections, bool singlePlayerLookup)
{
    AppDataBase* sections = info.GetFileKind() == ScenarioInfo::Kind_SavedGame ? savedGameSections : nullptr;
    std::unique_ptr<World> world = GetWorldManager().LoadScenario(info, sections, &infoOut, singlePlayerLookup);
    if (!world) {
        // The world manager discards the world it made; a world from before
        // does not survive a failed load either.
        if (LoadedWorld() || GetSimWorld()) DestroyWorld();
        return nullptr;
    }
    LoadedWorld() = std::move(world);
    if (TerrainHolder* terrain = TerrainHolder::Instance()) terrain->DestroyEditor();
    return std::unique_ptr<WorldHolder>(new WorldHolder());
}

WorldHolder::~WorldHolder()
{
    DestroyWorld();
}

World* GetSimWorld()
{
    const EntityFactoryImp* entities = GetEntityFactory();
    return entities ? entities->GetWorld() : nullptr;
}

TerrainHM* GetWorldTerrainHM()
{
    World* world = GetSimWorld();
    return world ? dynamic_cast<TerrainHM*>(world->GetTerrain()) : nullptr;
}
