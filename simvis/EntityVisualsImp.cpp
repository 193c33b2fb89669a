/*
 * Creates an entity's animator whether or not SimVis exists, but passes filing and removal on only
 * while there is an instance.
 */
#include "simvis/EntityVisualsImp.h"

#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

std::unique_ptr<EntityAnimator> EntityVisualsImp::CreateAnimator(Entity& entity, const AnimatorBlueprint* visual)
{
    return std::make_unique<SimVisAnimator>(entity, visual);
}

void EntityVisualsImp::AddAnimator(Entity& entity, bool hasDynamics, bool interpolate, bool staysOnceSeen)
{
    // Without an instance the call is dropped, not queued: nothing here files the entity later.
    if (SimVis* visuals = SimVis::Instance()) visuals->AddAnimator(entity, hasDynamics, interpolate, staysOnceSeen);
}

void EntityVisualsImp::RemoveAnimator(Entity& entity)
{
    if (SimVis* visuals = SimVis::Instance()) visuals->RemoveAnimator(entity);
}
