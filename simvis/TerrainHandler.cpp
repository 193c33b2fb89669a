#include "simvis/TerrainHandler.h"

#include "Engine/Sim/RulesVisualHook.h"
#include "Engine/Sim/World.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"
#include "simvis/SimVis.h"

void TerrainHandler::Update(const SimVisFrameContext& context)
{
    Terrain* terrain = SimVisTerrainOf(context);
    if (!terrain) return;
    terrain->UpdateVisibility(*context.camera, *context.frustum);
    terrain->GetStaticDecals().CollectVisible(*context.camera, *context.frustum, context.animationStep);
    terrain->GetDynamicDecals().Update(context.animationStep);

    const int64_t tick = context.world->GetGameTicks();
    const bool tickChanged = tick != m_lastTick;
    m_lastTick = tick;
    const SimVis* visuals = SimVis::Instance();
    RulesVisualHook* hook = visuals ? visuals->GetRulesVisualHook() : nullptr;
    if (!hook) {
        // The game rules keep no fog of war: the whole map shows, written
        // anew at every new tick (there is nothing else to follow).
        terrain->UpdateFogOfWar(nullptr, 0, 0, 0, 0, tickChanged);
        return;
    }
    // The rules' grid is rewritten when the terrain asks (a changed
    // fog-of-war switch must show at once), and at ticks 0 and 1 and every
    // fourth tick after.
    const bool refresh = terrain->IsFogOfWarRefreshRequested() || (tickChanged && (tick < 2 || tick % 4 == 0));
    if (!refresh) return;
    int32_t width = 0, height = 0;
    const uint8_t* grid = nullptr;
    // A hook without a grid of its own, or with an empty one, shows the
    // whole map too.
    if (!hook->GetFogOfWarGrid(width, height, grid) || !grid || width <= 0 || height <= 0) {
        grid = nullptr;
        width = height = 0;
    }
    terrain->UpdateFogOfWar(grid, width, height, 0, 0, true);
}

void TerrainHandler::Render(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    if (Terrain* terrain = SimVisTerrainOf(context)) terrain->Draw(*context.camera, *context.frustum, true);
}
