#pragma once
// The simulation visuals as the entity factory reaches them (EntityVisuals,
// declared by the simulation below): every entity gets a SimVisAnimator
// made with its visual blueprint (the factory's), and while SimVis exists
// the factory's filing and removal go to SimVis::AddAnimator and
// SimVis::RemoveAnimator.
//
// Holds no state. The application makes one, registers it with
// SetEntityVisuals for its whole run and unregisters it before deleting it.
// Main thread only.
#include "Simulation/WorldRules.h"

class EntityVisualsImp final : public EntityVisuals {
public:
    std::unique_ptr<EntityAnimator> CreateAnimator(Entity& entity, const AnimatorBlueprint* visual) override;
    void AddAnimator(Entity& entity, bool hasDynamics, bool interpolate, bool staysOnceSeen) override;
    void RemoveAnimator(Entity& entity) override;
};
