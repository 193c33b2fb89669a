#include "simvis/TerrainHandler.h"

#include "Engine/Sim/World.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"

void TerrainHandler::Update(const SimVisFrameContext& context)
{
    Terrain* terrain = SimVisTerrainOf(context);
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
}

void TerrainHandler::Render(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    if (Terrain* terrain = SimVisTerrainOf(context)) terrain->Draw(*context.camera, *context.frustum, true);
}
