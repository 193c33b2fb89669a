#pragma once
// The minimap's pings as the game object sees them. The minimap itself lives
// with the game screen, above the game object, so the game object reaches it
// through this interface; the game screen's minimap implements it.
#include <cstdint>

class MinimapPingTarget {
public:
    virtual ~MinimapPingTarget() = default;

    // Adds a ping on the ground at (x, z) that lasts `lifetime` seconds (-1:
    // until removed), drawn with the picture of that image file. Returns the
    // ping's id in the minimap's list.
    virtual int32_t AddPing(float x, float z, float lifetime, const char* pictureName) = 0;
    // Removes the ping of that id; an id not in the list does nothing.
    virtual void RemovePing(int32_t id) = 0;
};
