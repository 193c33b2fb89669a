#include "simvis/ObjectHandlers.h"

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
    if (GhostManager* ghosts = GhostManager::Instance(); IsEnabled() && ghosts)
        ghosts->Render(SimVisTerrainOf(context));
}

void PersistentBodiesHandler::Update(const SimVisFrameContext& context)
{
    PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    if (IsEnabled() && bodies && context.frustum) bodies->Update(*context.frustum, context.animationStep);
}

void PersistentBodiesHandler::Render(const SimVisFrameContext& context)
{
    if (PersistentBodyManager* bodies = PersistentBodyManager::Instance(); IsEnabled() && bodies)
        bodies->Render(SimVisTerrainOf(context));
}

void TerrainDecoratorHandler::Update(const SimVisFrameContext& context)
{
    (void)context;
    if (SimVisTerrainAnimator* animator = GetTerrainAnimator()) animator->CollectFinishedObjects();
}
