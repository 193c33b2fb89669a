#pragma once
// Bounding volume of a mesh, a mesh group or a model: an oriented box and a
// sphere around the same geometry, 80 bytes copied as a whole. An empty
// volume (flags 0) bounds nothing. The box's axes are unit and mutually
// perpendicular; extents are half sizes along them.
#include <cstdint>

struct BoundVolume {
    static constexpr uint32_t kHasVolume = 1;

    float boxCentre[3] = {0.0f, 0.0f, 0.0f};
    float boxExtents[3] = {0.0f, 0.0f, 0.0f};
    float boxAxes[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float sphereCentre[3] = {0.0f, 0.0f, 0.0f};
    float sphereRadius = 0.0f;
    uint32_t flags = 0;

    bool IsEmpty() const { return (flags & kHasVolume) == 0; }
};
static_assert(sizeof(BoundVolume) == 80);
