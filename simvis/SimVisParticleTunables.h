#pragma once
// The game's tuning of thrown bodies, as the game rules set it: gravity,
// the step of a body's flight and the bounce on hitting the ground. The
// values are program-wide, read by whatever moves thrown bodies; the object
// only writes them, so the game may make one per game and hand it to the
// rules (ParticleTunablesInterface) without owning the values.
//
// Before the first call: gravity 1, step 1 s, bounce 0. Main thread only.
#include "Engine/Sim/ParticleTunablesInterface.h"

class SimVisParticleTunables final : public ParticleTunablesInterface {
public:
    SimVisParticleTunables() = default;
    ~SimVisParticleTunables() = default;
    SimVisParticleTunables(const SimVisParticleTunables&) = delete;
    SimVisParticleTunables& operator=(const SimVisParticleTunables&) = delete;

    // Gravity applied downwards to thrown bodies.
    void SetGravity(float gravity) override;
    // Stores the step 1 / rate. A rate that is not a positive finite number
    // would give an infinite or negative step: it is refused (trace line)
    // and the step kept.
    void SetUpdateRate(float rate) override;
    // Factor on a thrown body's velocity after it hits the ground.
    void SetBounce(float bounce) override;

    static float GetGravity();
    // Seconds of one step of a thrown body.
    static float GetUpdateStep();
    static float GetBounce();
};
