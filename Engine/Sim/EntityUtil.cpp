/*
 * Turns two entity positions into a ground direction by dividing the x and z offsets by their
 * length.
 */
#include "Engine/Sim/EntityUtil.h"

#include <cmath>

#include "Engine/Sim/Entity.h"

namespace EntityUtil {

GroundDirection GetDirToTarget(const Entity& from, const Entity& target)
{
    float fx = 0.0f, fy = 0.0f, fz = 0.0f;
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    from.GetPosition(fx, fy, fz);
    target.GetPosition(tx, ty, tz);
    const float dx = tx - fx;
    const float dz = tz - fz;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Negated so that a NaN length also gives (0, 0).
    if (!(length > 0.0f)) return {};
    return {dx / length, dz / length};
}

} // namespace EntityUtil
