#pragma once
// The visuals of hand-to-hand combat (EntityMeleeInterface): the simulation
// says when an entity starts and stops fighting an opponent, and the
// visuals keep the pairing in the two animators, from which the fight is
// shown. The game makes one per game and hands it to the simulation; it
// keeps no state of its own. Animators that are not the visuals' own
// (SimVisAnimator) are ignored. Main thread only.
#include "Engine/Sim/EntityMeleeInterface.h"

class SimVisEntityMelee final : public EntityMeleeInterface {
public:
    SimVisEntityMelee() = default;
    ~SimVisEntityMelee() override = default;
    SimVisEntityMelee(const SimVisEntityMelee&) = delete;
    SimVisEntityMelee& operator=(const SimVisEntityMelee&) = delete;

    // The animator fights the opponent from now on; a new fight starts
    // with no exchange won. A null animator does nothing.
    void BeginMelee(EntityAnimator* animator, EntityAnimator* opponent) override;
    // The animator fights no one.
    void EndMelee(EntityAnimator* animator) override;
};
