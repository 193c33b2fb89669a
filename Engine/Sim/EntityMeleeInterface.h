#pragma once
// The visual side of hand-to-hand combat. The simulation decides who fights
// whom and the damage; the program implements this interface to show the
// fight, and one object per game is handed to the simulation, which calls
// BeginMelee when an entity starts fighting an opponent and EndMelee when it
// stops. Nothing flows back into the simulation.
//
// The order of the operations is part of the interface.
class EntityAnimator;

class EntityMeleeInterface {
public:
    virtual ~EntityMeleeInterface() = default;
    // The animator's entity starts fighting the opponent's entity.
    virtual void BeginMelee(EntityAnimator* animator, EntityAnimator* opponent) = 0;
    // The animator's entity stops fighting.
    virtual void EndMelee(EntityAnimator* animator) = 0;
};
