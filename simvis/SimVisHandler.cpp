/*
 * Narrows a pass's world to its drawable terrain; a failed cast also yields null.
 */
#include "simvis/SimVisHandler.h"

#include "Engine/Sim/World.h"
#include "Simulation/Terrain.h"

Terrain* SimVisTerrainOf(const SimVisFrameContext& context)
{
    if (!context.world || !context.camera || !context.frustum) return nullptr;
    return dynamic_cast<Terrain*>(context.world->GetTerrain());
}
