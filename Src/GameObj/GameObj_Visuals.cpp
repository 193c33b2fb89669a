// The game's side of the simulation visuals: the per-game visual objects
// handed to the rules, the steps that make and remove the visuals, and
// their frame update.
#include "Src/GameObj/GameObj.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/ModInterface.h"
#include "simvis/SimVis.h"

void* GameObj::Data::EntityMelee() const
{
    return nullptr;
}

void* GameObj::Data::ParticleTunables() const
{
    return nullptr;
}

void* GameObj::Data::GhostManager() const
{
    return nullptr;
}

void GameObj::Data::CreateVisualObjects() {}

void GameObj::Data::DeleteVisualObjects() {}

void GameObj::Data::UpdateVisuals(float dt)
{
    (void)dt;
}

void* GameObj::GetTerrainAnimator() const
{
    return nullptr;
}

void* GameObj::GetEntityMelee() const
{
    return m_data->EntityMelee();
}

void* GameObj::GetParticleTunables() const
{
    return m_data->ParticleTunables();
}

void* GameObj::GetSound() const
{
    return nullptr;
}

// 5
bool GameObj::LoadRenderingSystems()
{
    dbTracef("GAME -- Initializing Rendering Systems...");
    return true;
}

void GameObj::UnloadRenderingSystems() {}

// 8
bool GameObj::LoadSimVis()
{
    dbTracef("GAME -- Initializing Scene Graph...");
    ApplicationServices* app = ApplicationServices::Instance();
    return SimVis::Create(app != nullptr && app->IsDevMode());
}

void GameObj::UnloadSimVis()
{
    SimVis::Destroy();
}

// 15
bool GameObj::LoadModelPrecache()
{
    return true;
}

// 16
bool GameObj::LoadTeamColour()
{
    return true;
}

// 20
bool GameObj::LoadEventPrecache()
{
    return true;
}

// 21
bool GameObj::LoadSimVisHandlers()
{
    dbTracef("GAME -- Initializing Sim-Vis Handlers...");
    return true;
}

// 27
bool GameObj::LoadSimVisPreUpdate()
{
    dbTracef("GAME -- Preparing Sim-Vis...");
    m_data->UpdateVisuals(0.0f);
    return true;
}

void GameObj::ChooseLocalPlayer()
{
    Data& d = *m_data;
    Player* player = GetLocalSimPlayer();
    bool observer = false;
    if (player == nullptr && d.world != nullptr) {
        // No slot of the user's own (a replay, an observer): watch the first
        // player.
        player = d.world->GetPlayerAt(0);
        observer = true;
    }
    d.localPlayer = player;
    d.localPlayerMode = player == nullptr ? 0 : observer ? 2 : player->IsPlayerDead() ? 0 : 1;
    ModInterface* mods = ModInterface::Instance();
    if (GameUIInterface* ui = mods ? mods->GetGameUIInterface() : nullptr) ui->SetLocalPlayer(player, observer, 0);
}
