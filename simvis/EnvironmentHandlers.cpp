/*
 * Finds the render terrain of the frame's world with SimVisTerrainOf and hands the work to it,
 * ending the pass when there is none. The handlers keep no terrain pointer and look it up again on
 * each call. Two of them touch the device's fog switch: EnviroHandler sets it for the frame, and
 * TerrainOverlayHandler clears it for its own drawing and then puts it back.
 */
#include "simvis/EnvironmentHandlers.h"

#include "Cross/RenderAnim/LightManager.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainMesh.h"

void EnviroHandler::Render(const SimVisFrameContext& context)
{
    const Terrain* terrain = SimVisTerrainOf(context);
    if (!terrain) return;
    // Switching the handler off darkens the environment's light as well.
    LightManager* lights = LightManager::Instance();
    if (lights && terrain->GetSunLight() != LightManager::kInvalidId) {
        lights->SetLightEnabled(terrain->GetSunLight(), IsEnabled());
    }
    // Equal start and end still count as fog. A start of 100 with an end of 50 takes the other
    // branch, which leaves the fog description alone.
    if (terrain->GetFogEnd() >= terrain->GetFogStart()) {
        vx::FogDesc fog;
        fog.mode = kLinearFog;
        fog.start = terrain->GetFogStart();
        fog.end = terrain->GetFogEnd();
        fog.colour = terrain->GetFogColour();
        vxSetFog(&fog);
        vxEnableFog(IsEnabled());
    } else {
        vxEnableFog(false);
    }
}

void TerrainOverlayHandler::Render(const SimVisFrameContext& context)
{
    Terrain* terrain = SimVisTerrainOf(context);
    if (!terrain) return;
    // Told before the enabled test, so that switching the handler off reaches the terrain too.
    terrain->SetOverlayVisible(IsEnabled());
    if (!IsEnabled()) return;
    // Read before it is cleared, so that later passes find the fog switch as it was.
    const bool fog = vxIsFogEnabled();
    vxEnableFog(false);
    TerrainMesh::SetShaderMode(TerrainMesh::kShaderModeOverlay);
    terrain->DrawOverlay();
    TerrainMesh::SetShaderMode(TerrainMesh::kShaderModeNone);
    vxEnableFog(fog);
}

void SkyHandlerStencil::Render(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    if (Terrain* terrain = SimVisTerrainOf(context)) terrain->DrawSkyStencil(*context.camera, context.animationStep);
}

void SkyHandler::Render(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    if (Terrain* terrain = SimVisTerrainOf(context)) terrain->DrawSky(*context.camera);
}

void OceanHandler::Update(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    if (Terrain* terrain = SimVisTerrainOf(context)) terrain->UpdateWater(context.animationStep);
}

void OceanHandler::Render(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    if (Terrain* terrain = SimVisTerrainOf(context)) terrain->DrawWater();
}
