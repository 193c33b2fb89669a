// The game's side of the simulation visuals: the per-game visual objects
// handed to the rules, the steps that make and remove the visuals, and
// their frame update.
#include "Src/GameObj/GameObj.h"

#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/Inventory.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameObj/TeamColourTextures.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/TeamColourUIDefaults.h"
#include "Simulation/SimFactories.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/EntityShadowManager.h"
#include "simvis/GhostManager.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVis.h"

#include <vector>

namespace {

// Without an application services instance the answer is false, so LoadSimVis then creates the
// visuals outside dev mode.
bool IsDevMode()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr && app->IsDevMode();
}

} // namespace

// Each object is reset before its replacement is made, as a plain assignment would construct the
// new one while the old one still lived. Pointers taken earlier from the getters go stale.
void GameObj::Data::CreateVisualObjects()
{
    sound.reset();
    sound = std::make_unique<ModSound>();
    terrainAnimator.reset();
    terrainAnimator = std::make_unique<SimVisTerrainAnimator>();
    entityMelee.reset();
    entityMelee = std::make_unique<SimVisEntityMelee>();
    particleTunables.reset();
    particleTunables = std::make_unique<SimVisParticleTunables>();
}

// Leaves the four getters below answering null, so whoever holds one of these pointers must drop
// it first. Calling this twice does no harm.
void GameObj::Data::DeleteVisualObjects()
{
    sound.reset();
    terrainAnimator.reset();
    entityMelee.reset();
    particleTunables.reset();
}

ZarvPersistentState* GameObj::GetZarvPersistentState() const
{
    return m_data->zarvState.get();
}

// The void pointer loses the type: a caller must cast back to exactly the type m_data holds, and
// never delete it.
void* GameObj::GetTerrainAnimator() const
{
    return m_data->terrainAnimator.get();
}

void* GameObj::GetEntityMelee() const
{
    return m_data->entityMelee.get();
}

void* GameObj::GetParticleTunables() const
{
    return m_data->particleTunables.get();
}

void* GameObj::GetSound() const
{
    return m_data->sound.get();
}

// 5
bool GameObj::LoadRenderingSystems()
{
    dbTracef("GAME -- Initializing Rendering Systems...");
    // The settings are read first and the options then override them, each in one direction: smap
    // and svol can only switch on, noblobs can only switch off. With ShadowBlob at 1 and noblobs
    // given, shadowBlob ends as 0 and EntityShadowManager::Create gets false.
    int shadowMap = LocalIniSetting("ShadowMap", 0);
    int shadowBlob = LocalIniSetting("ShadowBlob", 1);
    int shadowVolume = LocalIniSetting("ShadowVolume", 0);
    if (Plat::Options::Exist("smap")) shadowMap = 1;
    if (Plat::Options::Exist("noblobs")) shadowBlob = 0;
    if (Plat::Options::Exist("svol")) shadowVolume = 1;
    vxResetResources();
    ra::InitProjectedFog();
    // The manager itself declines (with a trace) on a device without colour
    // write masks or a stencil buffer; the setting is kept either way.
    m_data->shadowVolumes = shadowVolume > 0;
    if (shadowVolume > 0) ShadowVolumeManager::Create();
    EntityShadowManager::Create(shadowBlob > 0, shadowMap > 0);
    GhostManager::Create();
    PersistentBodyManager::Create();
    if (PersistentBodyManager* bodies = PersistentBodyManager::Instance()) {
        bodies->SetLevel(LocalIniSetting("persistent_bodies", 0));
    }
    return true;
}

// The resource reset that opens LoadRenderingSystems comes last here, after the managers and the
// fog are gone.
void GameObj::UnloadRenderingSystems()
{
    EntityShadowManager::Destroy();
    GhostManager::Destroy();
    PersistentBodyManager::Destroy();
    ShadowVolumeManager::Destroy();
    ra::ShutdownProjectedFog();
    m_data->shadowVolumes = false;
    vxResetResources();
}

// 8
bool GameObj::LoadSimVis()
{
    dbTracef("GAME -- Initializing Scene Graph...");
    // The one load step here that can report failure. The hook source is set only after Create
    // succeeds, because Instance() is dereferenced without a test.
    if (!SimVis::Create(IsDevMode())) return false;
    // The rules' game UI is asked for at every use: it may come and go.
    SimVis::Instance()->SetRulesVisualHookSource([]() -> RulesVisualHook* {
        GameUIInterface* ui = CurrentGameUI();
        return ui ? ui->GetRulesVisualHook() : nullptr;
    });
    return true;
}

void GameObj::UnloadSimVis()
{
    SimVis::Destroy();
}

// The blueprints the rules use in this game, in the factory's order,
// without those that every player using them left out (a script's
// Player_DoNotPrecache before this step).
namespace {
std::vector<const EntityBlueprint*> UsedBlueprints(GameRulesInterface* rules, const World* world)
{
    std::vector<const EntityBlueprint*> used;
    EntityBlueprintFactory* factory = EntityBlueprintFactory::Instance();
    if (factory == nullptr || rules == nullptr) return used;
    std::vector<int32_t> players;
    for (const EntityBlueprint* blueprint : factory->GetAllBlueprints()) {
        // One vector serves every blueprint; clearing it keeps the previous blueprint's players
        // out of this one's vote.
        players.clear();
        if (!rules->IsBlueprintUsed(blueprint, &players)) continue;
        // Exclusion must be unanimous. The loop starts from true and stops at the first player who
        // did not exclude the blueprint: with players 3 and 4, where only 3 did, the second pass
        // sets false and the blueprint is kept. An id without a player counts as not excluding,
        // and a used blueprint with no player ids is kept too.
        bool excluded = world != nullptr && !players.empty();
        for (size_t i = 0; excluded && i < players.size(); ++i) {
            const Player* player = world->GetPlayerFromID(players[i]);
            excluded = player != nullptr && player->IsPrecacheExcluded(blueprint->GetID());
        }
        if (!excluded) used.push_back(blueprint);
    }
    return used;
}

} // namespace

// 15
bool GameObj::LoadModelPrecache()
{
    if (Plat::Options::Exist("noprecachemodels")) {
        dbTracef("GAME -- Skipping model preload...");
    } else {
        dbTracef("GAME -- Preloading all models...");
        EntityFactoryImp* entities = GetEntityFactory();
        for (const EntityBlueprint* blueprint : UsedBlueprints(CurrentGameRules(), m_data->world)) {
            dbWarningf(DB_CODE("PREC"), "GAME - '%s': Precaching", blueprint->GetName().c_str());
            // The returned visual blueprint is dropped, as the call is made only for the work of
            // fetching it ahead of time.
            if (entities) entities->GetVisualBlueprint(blueprint);
        }
    }
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Flush();
    return true;
}

// 16
bool GameObj::LoadTeamColour()
{
    // The option noprecachemodels stops this step too. After a skip fullResTeamColour keeps the
    // value it had.
    if (Plat::Options::Exist("noprecachemodels") || Plat::Options::Exist("noteamcolour") ||
        Plat::Options::Exist("nomodeltextures")) {
        dbTracef("GAME -- Skipping Team Colours...");
        return true;
    }
    dbTracef("GAME -- Applying Team Colours...");
    m_data->fullResTeamColour = LocalIniSetting("fullres_teamcolour", 0) != 0;
    GameRulesInterface* rules = CurrentGameRules();
    EntityBlueprintFactory* blueprints = EntityBlueprintFactory::Instance();
    EntityFactoryImp* entities = GetEntityFactory();
    const TeamColourUIDefaults* defaults = GetTeamColourUIDefaults();
    World* world = m_data->world;
    // A missing collaborator means no colouring, not a failed load. The test comes after
    // fullResTeamColour is stored, so the setting is taken over even then.
    if (!rules || !blueprints || !entities || !defaults || !world) return true;
    for (const EntityBlueprint* blueprint : blueprints->GetAllBlueprints()) {
        std::vector<int32_t> ids;
        // The ids decide here, not the returned flag: a blueprint that lists no player has
        // nobody's colours to apply.
        rules->IsBlueprintUsed(blueprint, &ids);
        if (ids.empty()) continue;
        const AnimatorBlueprint* visual = entities->GetVisualBlueprint(blueprint);
        const RenderModel* model = visual ? visual->GetRenderModel() : nullptr;
        if (!model) continue;
        std::vector<const Player*> players;
        for (int32_t id : ids) players.push_back(world->GetPlayerFromID(id));
        ApplyTeamColourTextures(*model, players, *defaults, m_data->fullResTeamColour);
    }
    return true;
}

// 20
bool GameObj::LoadEventPrecache()
{
    if (Plat::Options::Exist("noprecacheevents") || Plat::Options::Exist("noprecachemodels")) {
        dbTracef("GAME -- Skipping Event Precache...");
        return true;
    }
    dbTracef("GAME -- Precaching Events...");
    // Only models carry animation events; blueprints without a model have
    // none to trigger. What the rules add to the picture is precached last.
    if (SimVis* visuals = SimVis::Instance()) visuals->PrecacheRulesVisuals();
    return true;
}

// 21
bool GameObj::LoadSimVisHandlers()
{
    dbTracef("GAME -- Initializing Sim-Vis Handlers...");
    const bool occlusion = LocalIniSetting("unit_occlusion", 0) != 0;
    if (SimVis* visuals = SimVis::Instance()) {
        // The cast gives null both when no handler is found under that name and when it is of
        // another type; the setting is then ignored without a trace.
        if (auto* animators = dynamic_cast<AnimatorHandler*>(visuals->FindHandler(AnimatorHandler::kName))) {
            animators->SetUnitOcclusion(occlusion);
        }
    }
    return true;
}

// 27
bool GameObj::LoadSimVisPreUpdate()
{
    dbTracef("GAME -- Preparing Sim-Vis...");
    // Runs the frame update once with 0.0f, so the visuals have been through it before this load
    // step reports success.
    m_data->UpdateVisuals(0.0f);
    return true;
}
