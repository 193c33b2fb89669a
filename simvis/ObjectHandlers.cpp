#include "simvis/ObjectHandlers.h"

#include "Engine/Sim/World.h"
#include "simvis/GhostManager.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVisTerrainAnimator.h"

void GhostHandler::Update(const SimVisFrameContext& context)
{
    GhostManager* ghosts = GhostManager::Instance();
    if (IsEnabled() && ghosts && context.frustum) ghosts->Update(*context.frustum);
}

void GhostHandler::Render(const SimVisFrameContext& context)
{
    (void)context;
    if (GhostManager* ghosts = GhostManager::Instance(); IsEnabled() && ghosts) ghosts->Render();
}

void PersistentBodiesHandler::Update(const SimVisFrameContext& context)
{
    PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    if (IsEnabled() && bodies && context.frustum) bodies->Update(*context.frustum, context.animationStep);
}

void PersistentBodiesHandler::Render(const SimVisFrameContext& context)
{
    (void)context;
    if (PersistentBodyManager* bodies = PersistentBodyManager::Instance(); IsEnabled() && bodies) bodies->Render();
}

void TerrainDecoratorHandler::Update(const SimVisFrameContext& context)
{
    // No world (nothing ticks): tick 0, so finished objects still go.
    if (SimVisTerrainAnimator* animator = GetTerrainAnimator())
        animator->CollectFinishedObjects(context.world ? context.world->GetGameTicks() : 0);
}

void TerrainDecoratorHandler::Render(const SimVisFrameContext& context)
{
    if (SimVisTerrainAnimator* animator = GetTerrainAnimator(); animator && IsEnabled())
        animator->DrawGroups(context.world);
}

void BuildingDecoratorHandler::Render(const SimVisFrameContext& context)
{
    (void)context;
    if (SimVisTerrainAnimator* animator = GetTerrainAnimator(); animator && IsEnabled()) animator->DrawRecords();
}
