/*
 * Moves a value or a point towards its goal one frame at a time. Both measure the distance left,
 * get from SlideStep the fraction to cover, and blend by it. The caller keeps the velocity between
 * frames, so each step's curve starts at the speed the last ended with.
 */
#include "Simulation/CameraSlide.h"

#include <algorithm>
#include <cmath>

float SlideStep(float remaining, float& velocity, float rateDt, float base, float threshold)
{
    const float t = std::clamp(rateDt, 0.0f, 1.0f);
    const float lnBase = std::log(base);
    if (!(lnBase > 0.0f) || !(remaining > 0.0f)) {
        velocity = 0.0f;
        return t;
    }
    const float v = velocity;
    // Base 10, threshold 1, distance 99, no velocity, t 0.5: x runs from 2 to 1, 9 remain, and f
    // is about 0.91.
    const float x = std::log(remaining + threshold) / lnBase;
    const float g = std::log(threshold) / lnBase;
    const float a = 2.0f * x - 2.0f * g + v;
    const float c = 3.0f * g - 3.0f * x - 2.0f * v;
    const float x1 = x + v * t + c * t * t + a * t * t * t;
    const float v1 = v + 2.0f * c * t + 3.0f * a * t * t;
    const float left = std::pow(base, x1) - threshold;
    const float f = 1.0f - left / remaining;
    if (!std::isfinite(f) || !std::isfinite(v1)) {
        velocity = 0.0f;
        return t;
    }
    velocity = v1;
    // A velocity pointing away from the goal can give a negative fraction; the clamp keeps the
    // value from moving backwards.
    return std::clamp(f, 0.0f, 1.0f);
}

void SlideValue(float& current, float goal, float& velocity, float rateDt, float base, float threshold)
{
    const float remaining = std::fabs(goal - current);
    if (!(remaining > 0.0f)) {
        velocity = 0.0f;
        return;
    }
    const float f = SlideStep(remaining, velocity, rateDt, base, threshold);
    current = (1.0f - f) * current + f * goal;
}

void SlidePoint(Math::Vector3f& current, const Math::Vector3f& goal, float& velocity, float rateDt, float base,
                float threshold)
{
    const float remaining = (goal - current).Length();
    if (!(remaining > 0.0f)) {
        velocity = 0.0f;
        return;
    }
    const float f = SlideStep(remaining, velocity, rateDt, base, threshold);
    current = current * (1.0f - f) + goal * f;
}
