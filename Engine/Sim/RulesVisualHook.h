#pragma once
// What the game rules may add to the picture of the world: an optional
// object that the rules' game UI hands out (GameUIInterface::
// GetRulesVisualHook) and the simulation visuals call while they draw. It
// lives with the simulation library so that both the rules and the visuals,
// which sit below the rules' interfaces, can reach it. Every operation has
// a do-nothing default, so rules implement only what they use.
//
// Calls come on the main thread, between the start-up step that precaches
// the game's visuals and the unload of the visuals; the hook stays the
// rules' own and must outlive those calls.
#include <cstdint>

class Entity;

// The rules' word on what the local player sees through the fog of war, at
// points of the ground rather than entities.
class FogOfWarQuery {
public:
    // Whether any of the circle of that radius round (x, z) is visible to
    // the local player.
    virtual bool IsVisible(float x, float z, float radius) const = 0;

protected:
    ~FogOfWarQuery() = default;
};

class RulesVisualHook {
public:
    // Once per game, when the game's events are precached (skipped with the
    // options "noprecacheevents" and "noprecachemodels").
    virtual void PrecacheVisuals() {}
    // Developer mode only, once a frame for every drawn entity: where it is
    // drawn (x, y, z) and whether it is selected and under the cursor.
    virtual void OnEntityDrawn(const Entity& entity, const float* renderPosition, bool selected, bool underCursor)
    {
        (void)entity;
        (void)renderPosition;
        (void)selected;
        (void)underCursor;
    }
    // Once a frame, after every render pass, with the frame's animation
    // step (simulated seconds).
    virtual void OnFrameRendered(float animationStep) { (void)animationStep; }
    // The local player's fog-of-war grid (width x height cells of the
    // playable area, one byte each, valid until the next call); false, with
    // width, height and grid untouched, when the rules keep none, which
    // shows the whole map.
    virtual bool GetFogOfWarGrid(int32_t& width, int32_t& height, const uint8_t*& grid)
    {
        (void)width;
        (void)height;
        (void)grid;
        return false;
    }
    // The visibility of ground points (the terrain objects' events ask it
    // before they start); null (the default) when the rules keep no fog of
    // war, and then every point is visible. Not owned; valid while the hook
    // is.
    virtual const FogOfWarQuery* GetFogOfWarQuery() { return nullptr; }

protected:
    ~RulesVisualHook() = default;
};
