#pragma once
// The passes that set up and draw what surrounds the world's objects: the
// environment's light and fog (EnviroHandler, order -10, first of all), the sky in
// its stencil form before the objects (SkyHandlerStencil, 0.1) and in its
// plain form after them (SkyHandler, 1.45), the water (OceanHandler, 1.4)
// and the terrain overlay (TerrainOverlayHandler, 1.0, off at first).
//
// Each works on the render terrain of the context's world and passes over
// a world without one. The sky and the water are drawn by the terrain's
// own sky and water parts: the stencil sky before the objects, the water
// over the ground and the plain sky after both. The world view of the
// in-game screen makes the handlers and adds them to SimVis. Main thread
// only.
#include "simvis/SimVisHandler.h"

// Switches the terrain's environment light (the sun) on or off with the
// handler and sets the device fog from the terrain's fog start, end and
// colour: linear fog, switched on with the handler (also while disabled,
// which switches light and fog off). An end before the start switches the
// fog off.
class EnviroHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "EnviroHandler";
    static constexpr float kOrder = -10.0f;
    static constexpr int32_t kLinearFog = 0;
    EnviroHandler() : SimVisHandler(kName, kOrder) {}
    void Render(const SimVisFrameContext& context) override;
};

class SkyHandlerStencil final : public SimVisHandler {
public:
    static constexpr const char* kName = "SkyHandlerStencil";
    static constexpr float kOrder = 0.1f;
    SkyHandlerStencil() : SimVisHandler(kName, kOrder) {}
    void Render(const SimVisFrameContext& context) override;
};

class SkyHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "SkyHandler";
    static constexpr float kOrder = 1.45f;
    SkyHandler() : SimVisHandler(kName, kOrder) {}
    void Render(const SimVisFrameContext& context) override;
};

class OceanHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "OceanHandler";
    static constexpr float kOrder = 1.4f;
    OceanHandler() : SimVisHandler(kName, kOrder) {}
    // The water's frames follow the picture's clock while the pass is on.
    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;
};

// Enabled: the terrain's overlay is on and drawn in the overlay mode with
// the device fog off (both put back afterwards). Disabled: the terrain is
// told its overlay is off. The world view switches it off after adding it.
class TerrainOverlayHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "TerrainOverlayHandler";
    static constexpr float kOrder = 1.0f;
    TerrainOverlayHandler() : SimVisHandler(kName, kOrder) {}
    void Render(const SimVisFrameContext& context) override;
};
