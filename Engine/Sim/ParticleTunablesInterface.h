#pragma once
// Tuning of thrown bodies (units flung by explosions and the like), which
// the game rules set and the visuals apply: the program implements it and
// hands one object per game to the rules.
//
// Exactly three operations in this slot order, and no destructor slot: the
// rules never own or delete the object, so the destructor is protected and
// not virtual.
class ParticleTunablesInterface {
public:
    // Gravity pulling thrown bodies down.
    virtual void SetGravity(float gravity) = 0;
    // Simulated steps per second of a thrown body's flight.
    virtual void SetUpdateRate(float rate) = 0;
    // Factor on a thrown body's velocity after it hits the ground.
    virtual void SetBounce(float bounce) = 0;

protected:
    ParticleTunablesInterface() = default;
    ~ParticleTunablesInterface() = default;
    ParticleTunablesInterface(const ParticleTunablesInterface&) = default;
    ParticleTunablesInterface& operator=(const ParticleTunablesInterface&) = default;
};
