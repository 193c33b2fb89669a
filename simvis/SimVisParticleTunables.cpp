/*
 * Keeps one program-wide set of flight values, so every SimVisParticleTunables object writes the
 * same three numbers and a new object starts from what an earlier one left.
 */
#include "simvis/SimVisParticleTunables.h"

#include "Engine/Debug/Debug.h"

#include <cmath>

namespace {

struct ThrownBodyTuning {
    float gravity = 1.0f;
    float step = 1.0f;
    float bounce = 0.0f;
};

ThrownBodyTuning& Tuning()
{
    static ThrownBodyTuning tuning;
    return tuning;
}

} // namespace

void SimVisParticleTunables::SetGravity(float gravity)
{
    Tuning().gravity = gravity;
}

void SimVisParticleTunables::SetUpdateRate(float rate)
{
    // The negated comparison also catches NaN, which fails every ordering test; a rate of 10
    // passes and stores 0.1 s.
    if (!(rate > 0.0f) || !std::isfinite(rate)) {
        dbTracef("SIMVIS -- Particle update rate %f refused", static_cast<double>(rate));
        return;
    }
    Tuning().step = 1.0f / rate;
}

void SimVisParticleTunables::SetBounce(float bounce)
{
    Tuning().bounce = bounce;
}

float SimVisParticleTunables::GetGravity()
{
    return Tuning().gravity;
}

float SimVisParticleTunables::GetUpdateStep()
{
    return Tuning().step;
}

float SimVisParticleTunables::GetBounce()
{
    return Tuning().bounce;
}
