#pragma once
// The pass that keeps the ground up to date and draws it (name
// "TerrainHandler", order 0.0, so it runs right after the environment's
// fog and before everything that stands on the ground).
//
// Update runs whether or not the handler is enabled (switching it off only
// stops the drawing): the world's render terrain rebuilds its dirty patches
// and culls them against the frame's camera and view volume, then its fog
// of war follows the world's ticks. With the game rules' visual hook
// (SimVis::GetRulesVisualHook) it is refreshed from the hook's grid when
// the terrain asks for it and when the tick changed to 0, 1 or a multiple
// of 4 (a hook without a grid shows the whole map). Without a hook it
// shows the whole map, written at every new tick.
// Update also advances the water's frame animation. Render, while
// enabled, draws the visible patches with their lighting pass, then the
// water, then the sky (no separate water and sky passes exist yet).
//
// A world without a terrain, or whose terrain is the bare height map (no
// device at load), is passed over. The world view of the in-game screen
// makes the handler and adds it to SimVis. Main thread only.
#include "simvis/SimVisHandler.h"

#include <cstdint>

class Terrain;

class TerrainHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "TerrainHandler";
    static constexpr float kOrder = 0.0f;

    TerrainHandler() : SimVisHandler(kName, kOrder) {}

    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;

    // The world tick the fog of war last saw; -1 before the first.
    int64_t GetLastTick() const { return m_lastTick; }

private:
    int64_t m_lastTick = -1;
};
