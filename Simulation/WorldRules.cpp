/*
 * Holds the process-wide pointers through which the simulation reaches the game rules, the
 * campaign state and the entity visuals, and supplies the plain factory methods used when no rules
 * are registered. The setters only store a pointer and the getters hand it back, so a registered
 * object must outlive its registration.
 */
#include "Simulation/WorldRules.h"

#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"

namespace {

struct Registrations {
    WorldRules defaults;
    WorldRules* rules = nullptr;
    CampaignStateIO* campaign = nullptr;
    EntityVisuals* visuals = nullptr;
};

Registrations& Registered()
{
    // Built on the first call, so a setter that runs while other files' globals are still being
    // constructed finds it ready.
    static Registrations registrations;
    return registrations;
}

} // namespace

std::unique_ptr<World> WorldRules::CreateWorld()
{
    return std::make_unique<World>();
}
std::unique_ptr<Player> WorldRules::CreatePlayer(int32_t id)
{
    return std::make_unique<Player>(id);
}

std::unique_ptr<Entity> WorldRules::CreateEntity(uint32_t id, const EntityBlueprint* blueprint)
{
    return std::make_unique<Entity>(id, blueprint);
}

std::unique_ptr<EntityController> WorldRules::CreateEntityController(Entity& entity)
{
    (void)entity;
    // Null means an entity without a controller, which the saving code accepts by writing no
    // controller chunk for it.
    return nullptr;
}

std::unique_ptr<Squad> WorldRules::CreateSquad(uint32_t id, const SquadBlueprint* blueprint)
{
    return std::make_unique<Squad>(id, blueprint);
}

std::unique_ptr<SquadController> WorldRules::CreateSquadController(Squad& squad)
{
    (void)squad;
    return nullptr;
}

WorldRules& GetWorldRules()
{
    Registrations& r = Registered();
    return r.rules ? *r.rules : r.defaults;
}

void SetWorldRules(WorldRules* rules)
{
    Registered().rules = rules;
}
CampaignStateIO* GetCampaignStateIO()
{
    return Registered().campaign;
}
void SetCampaignStateIO(CampaignStateIO* campaign)
{
    Registered().campaign = campaign;
}
EntityVisuals* GetEntityVisuals()
{
    return Registered().visuals;
}
void SetEntityVisuals(EntityVisuals* visuals)
{
    Registered().visuals = visuals;
}
