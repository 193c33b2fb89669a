#pragma once
// The fog-of-war ghosts as the simulation sees them: remembered images of
// entities a player saw and no longer sees. The simulation decides when an
// image exists, when it is shown and which state bits it carries; the
// program implements this interface to keep and draw the images. A ghost is
// known to the simulation only by the handle CreateGhost gave, which it
// hands back to DestroyGhost (which clears the handle). Nothing flows back
// into the simulation but what it stored itself (state, colour) and where
// the image stands.
//
// The order of the operations is part of the interface.
#include <cstdint>

class Chunky;
class Entity;
namespace Math {
struct Matrix43f;
}

class GhostInterface {
public:
    class Ghost;
    // 32-bit 0xAARRGGBB, blue first in memory.
    struct Colour {
        uint8_t b = 255, g = 255, r = 255, a = 255;
    };

    virtual ~GhostInterface() = default;
    virtual void SaveGhosts(Chunky& chunky, int32_t version) = 0;
    virtual void LoadGhosts(Chunky& chunky, int32_t version) = 0;
    virtual Ghost* CreateGhost(const Entity* entity) = 0;
    virtual void DestroyGhost(Ghost** handle) = 0;
    virtual void HideGhost(Ghost* ghost) = 0;
    virtual void UpdateGhost(const Entity* entity, Ghost** handle) = 0;
    virtual void SetGhostState(Ghost* ghost, int32_t state) = 0;
    virtual int32_t GetGhostState(Ghost* ghost) = 0;
    virtual void SetGhostColour(Ghost* ghost, const Colour& colour) = 0;
    virtual Colour& GetGhostColourRef(Ghost* ghost) = 0;
    virtual const Math::Matrix43f& GetGhostTransform(Ghost* ghost) = 0;
};
