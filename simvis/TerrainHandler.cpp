#include "simvis/TerrainHandler.h"

#include "Engine/Sim/World.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"

Terrain* TerrainHandler::TerrainOf(const SimVisFrameContext& context)
{
    if (!context.world || !context.camera || !context.frustum) return nullptr;
    return dynamic_cast<Terrain*>(context.world->GetTerrain());
}

void TerrainHandler::Update(const SimVisFrameContext& context)
{
    Terrain* terrain = TerrainOf(context);
    if (!terrain) return;
    terrain->UpdateVisibility(*context.camera, *context.frustum);
    terrain->GetStaticDecals().CollectVisible(*context.camera, *context.frustum, context.animationStep);
    terrain->GetDynamicDecals().Update(context.animationStep);

    // The game rules hand no fog-of-war grid yet: the whole map shows. It
    // is rewritten when the terrain asks (a changed fog-of-war switch must
    // show at once), and at ticks 0 and 1 and every fourth tick after.
    const int64_t tick = context.world->GetGameTicks();
    const bool newTick = tick != m_lastTick && (tick < 2 || tick % 4 == 0);
    terrain->UpdateFogOfWar(nullptr, 0, 0, 0, 0, terrain->IsFogOfWarRefreshRequested() || newTick);
    m_lastTick = tick;
    // The water's frames follow the frame's time, drawn or not.
    terrain->UpdateWater(context.animationStep);
}

void TerrainHandler::Render(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    Terrain* terrain = TerrainOf(context);
    if (!terrain) return;
    // Ground first; the water blends over it, and the sky fills what is
    // left behind both.
    terrain->Draw(*context.camera, *context.frustum, true);
    terrain->DrawWater();
    terrain->DrawSky(*context.camera);
}
