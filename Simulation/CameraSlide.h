#pragma once
// The smoothing of every camera value that glides towards a goal: the
// remaining distance D is moved along a logarithmic scale offset by a
// threshold T, log_B(D + T), by a cubic Hermite step from the current
// position with the slide's velocity towards log_B(T) with end slope 0,
// evaluated at t = rate x dt (at most 1). So the camera moves fast while
// far from its goal and eases in near it.
//
// The camera files allow a base of 0 for some slides, and a base of 1 or
// less has no logarithmic scale (ln B <= 0): such a slide moves the
// fraction t of the way, linearly, and keeps no velocity. A step whose
// numbers overflow does the same, so a slide is always finite.
#include "math/Vector3f.h"

// The fraction (0 to 1) of the way to the goal to move in this step, for a
// remaining distance D > 0; updates the velocity.
float SlideStep(float remaining, float& velocity, float rateDt, float base, float threshold);

// One step of a value towards its goal: current = (1 - F) current + F goal.
// At the goal the velocity returns to 0 and nothing moves.
void SlideValue(float& current, float goal, float& velocity, float rateDt, float base, float threshold);
// The same for a point, on its straight-line distance to the goal.
void SlidePoint(Math::Vector3f& current, const Math::Vector3f& goal, float& velocity, float rateDt, float base,
                float threshold);
