/*
 * Carries the simulation's factory, notification, save and query calls over to the current mod's
 * library. Each call fetches the interface it needs through the ModInterface singleton and keeps
 * no pointer afterwards, so a game or mod may come and go between calls. What a missing interface
 * means depends on the call: creation uses the base class, notifications and world extras do
 * nothing, queries answer empty or 0, and campaign loading and saving throw. The two objects
 * handed to the engine are function-local statics, put in place and taken out as a pair.
 */
#include "Src/GameSetup/ModWorldRules.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/ModInterface.h"

#include <algorithm>

namespace {

// Null when there is no mod manager or when it has no rules interface to give. Ask again for each
// call: a stored pointer could outlive the game interface it came from.
GameRulesInterface* Rules()
{
    const ModInterface* mods = ModInterface::Instance();
    return mods ? mods->GetGameRulesInterface() : nullptr;
}

GameUIInterface* GameUI()
{
    const ModInterface* mods = ModInterface::Instance();
    return mods ? mods->GetGameUIInterface() : nullptr;
}

CampaignInterface* RulesCampaign()
{
    const ModInterface* mods = ModInterface::Instance();
    return mods ? mods->GetCampaignInterface() : nullptr;
}

// Built on first use and kept until the program exits, so the address given to SetWorldRules stays
// valid however often it is registered.
ModWorldRules& TheRules()
{
    static ModWorldRules rules;
    return rules;
}

ModCampaignStateIO& TheCampaignIO()
{
    static ModCampaignStateIO campaign;
    return campaign;
}

} // namespace

// Only a missing interface selects the base class. A null returned by the library itself goes to
// the caller unchanged, and the other Create methods follow the same rule.
std::unique_ptr<World> ModWorldRules::CreateWorld()
{
    GameRulesInterface* rules = Rules();
    return rules ? rules->CreateWorld() : WorldRules::CreateWorld();
}

std::unique_ptr<Player> ModWorldRules::CreatePlayer(int32_t id)
{
    GameRulesInterface* rules = Rules();
    return rules ? rules->CreatePlayer(id) : WorldRules::CreatePlayer(id);
}

std::unique_ptr<Entity> ModWorldRules::CreateEntity(uint32_t id, const EntityBlueprint* blueprint)
{
    GameRulesInterface* rules = Rules();
    return rules ? rules->CreateEntity(id, blueprint) : WorldRules::CreateEntity(id, blueprint);
}

std::unique_ptr<EntityController> ModWorldRules::CreateEntityController(Entity& entity)
{
    GameRulesInterface* rules = Rules();
    return rules ? rules->CreateEntityController(&entity) : WorldRules::CreateEntityController(entity);
}

std::unique_ptr<Squad> ModWorldRules::CreateSquad(uint32_t id, const SquadBlueprint* blueprint)
{
    GameRulesInterface* rules = Rules();
    return rules ? rules->CreateSquad(id, blueprint) : WorldRules::CreateSquad(id, blueprint);
}

std::unique_ptr<SquadController> ModWorldRules::CreateSquadController(Squad& squad)
{
    GameRulesInterface* rules = Rules();
    return rules ? rules->CreateSquadController(&squad) : WorldRules::CreateSquadController(squad);
}

void ModWorldRules::OnEntityCreated(Entity& entity)
{
    if (GameUIInterface* ui = GameUI()) ui->OnEntityCreated(&entity);
}

void ModWorldRules::OnSquadCreated(Squad& squad)
{
    if (GameUIInterface* ui = GameUI()) ui->OnSquadCreated(&squad);
}

// Without a rules interface nothing is written, and ReadWorldExtras then reads nothing, so the two
// match only if the interface is present for both or absent for both.
void ModWorldRules::WriteWorldExtras(Chunky& chunky)
{
    if (GameRulesInterface* rules = Rules()) rules->WriteWorldExtras(chunky);
}

void ModWorldRules::ReadWorldExtras(Chunky& chunky)
{
    if (GameRulesInterface* rules = Rules()) rules->ReadWorldExtras(chunky);
}

// Gives empty text rather than null when no mod is current, so callers can use it as a string
// unchecked.
const char* ModWorldRules::GetModName() const
{
    const ModInterface* mods = ModInterface::Instance();
    const ModInfo* mod = mods ? mods->GetCurrentModInfo() : nullptr;
    return mod ? mod->Name : "";
}

uint32_t ModWorldRules::GetMaxPlayers(bool multiplayer) const
{
    const ModInterface* mods = ModInterface::Instance();
    ScenarioDataInterface* scenario = mods ? mods->GetScenarioDataInterface() : nullptr;
    if (!scenario) return 0;
    const int32_t count = scenario->GetMaxPlayers(multiplayer);
    // A negative count must not reach the cast: -1 would become 4294967295 players.
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

namespace {

TerrainTypeInterface* RulesTerrainTypes()
{
    const ModInterface* mods = ModInterface::Instance();
    return mods ? mods->GetTerrainTypeInterface() : nullptr;
}

} // namespace

int32_t ModWorldRules::GetTerrainTypeLayerCount() const
{
    TerrainTypeInterface* types = RulesTerrainTypes();
    return types ? std::max(types->GetLayerCount(), 0) : 0;
}

void ModWorldRules::GetTerrainTypes(int32_t layer, std::vector<TerrainTypeInfo>& out) const
{
    // Cleared before the lookup, so a caller's old entries never survive when there is no
    // interface.
    out.clear();
    TerrainTypeInterface* types = RulesTerrainTypes();
    if (!types) return;
    const int32_t count = types->GetTypeCount(layer);
    for (int32_t n = 0; n < count; ++n) {
        TerrainTypeInfo info;
        // The index n serves only to obtain the code; colour and name are then looked up by that
        // code.
        info.code = types->GetTypeCode(n, layer);
        // An unknown code keeps colour 0.
        types->GetTypeColour(info.colour, info.code, layer);
        const char* name = types->GetTypeName(info.code, layer);
        info.name = name ? name : "";
        out.push_back(std::move(info));
    }
}

void ModCampaignStateIO::LoadCampaignState(Chunky& chunky)
{
    // A mod without a campaign can neither take in a campaign save nor
    // write one: the map state would be silently dropped.
    CampaignInterface* campaign = RulesCampaign();
    // The throw also keeps the next line from using a null pointer.
    if (!campaign) Chunky::ThrowBadData("The current mod has no campaign");
    campaign->LoadCampaignState(chunky);
}

void ModCampaignStateIO::SaveCampaignState(Chunky& chunky)
{
    CampaignInterface* campaign = RulesCampaign();
    if (!campaign) Chunky::ThrowBadData("The current mod has no campaign");
    campaign->SaveCampaignState(chunky);
}

// Does not throw, unlike the two above: false means either no campaign interface or a failure
// reported by it.
bool ModCampaignStateIO::PostLoad()
{
    CampaignInterface* campaign = RulesCampaign();
    return campaign && campaign->PostLoad();
}

void RegisterModWorldRules()
{
    SetWorldRules(&TheRules());
    SetCampaignStateIO(&TheCampaignIO());
}

void UnregisterModWorldRules()
{
    SetWorldRules(nullptr);
    SetCampaignStateIO(nullptr);
}
