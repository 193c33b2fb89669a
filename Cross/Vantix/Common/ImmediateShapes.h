#pragma once
// Immediate-mode shapes drawn at once through vxDrawPrimitives (a scene
// must be in progress, or nothing is drawn). Nothing is kept between calls.
#include "math/Vector3f.h"

#include <cstdint>

namespace vx {

// Height of the terrain at (x, z).
using GroundHeightQuery = float (*)(const void* context, float x, float z);

// Lift of every vertex above the height it reads, so a ring on the ground
// is not hidden by the ground it lies on.
constexpr float kGroundCircleLift = 0.02f;

// A circle lying on the terrain: segments + 1 vertices (the last closes
// the ring), a triangle fan when filled, a line strip otherwise, drawn with
// the device's default shader. The ring runs from angle 2 pi down to
// 2 pi / segments. 0 segments draws nothing.
void DrawGroundCircleWith(GroundHeightQuery height, const void* context, const Math::Vector3f& centre, float radius,
                          uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint32_t segments, bool filled);

// Over the simulation's terrain: its ground height (GetHeight), or with
// useSurfaceHeight the greater of ground and water (GetSurfaceHeight).
// Only x and z of the centre are used.
template <class Terrain>
void DrawGroundCircle(Terrain& terrain, const Math::Vector3f& centre, float radius, uint8_t red, uint8_t green,
                      uint8_t blue, uint8_t alpha, uint32_t segments, bool filled, bool useSurfaceHeight)
{
    Terrain* t = &terrain;
    if (useSurfaceHeight) {
        DrawGroundCircleWith(
            [](const void* c, float x, float z) {
                return static_cast<Terrain*>(const_cast<void*>(c))->GetSurfaceHeight(x, z);
            },
            t, centre, radius, red, green, blue, alpha, segments, filled);
    } else {
        DrawGroundCircleWith([](const void* c, float x,
                                float z) { return static_cast<Terrain*>(const_cast<void*>(c))->GetHeight(x, z); },
                             t, centre, radius, red, green, blue, alpha, segments, filled);
    }
}

} // namespace vx
