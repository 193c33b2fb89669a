#pragma once
// The passes of what the world shows besides the entities' own models:
// - GhostHandler (order 1.2): the fog-of-war ghosts, through the global
//   ghost manager (GhostManager::Update with the view volume, then Render);
// - PersistentBodiesHandler (1.21): the remains of dead entities, through
//   the global persistent-body manager;
// - TerrainDecoratorHandler (1.0) and BuildingDecoratorHandler (4.0): what
//   the game rules show on the ground (the terrain animator): the first
//   collects the animator's finished terrain objects every frame, enabled
//   or not;
// - DecoratorHandler (2.0): the entities' decorators (health bars and the
//   like) for the selection controller's view;
// - NISletAnimHandler (0.25): its place in the order for the cinematics;
//   it draws nothing (the cinematics' camera paths move the camera through
//   the camera manager).
// Each skips what it needs while its outside object is missing (no
// manager, no terrain animator, no selection controller). The world view
// of the in-game screen makes the handlers, hands them its references
// before adding them to SimVis and clears the references after removing
// them. Main thread only.
#include "simvis/SimVisHandler.h"

class SelectionCL;
class SimVisTerrainAnimator;

class GhostHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "GhostHandler";
    static constexpr float kOrder = 1.2f;
    GhostHandler() : SimVisHandler(kName, kOrder) {}
    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;
};

class PersistentBodiesHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "PersistentBodiesHandler";
    static constexpr float kOrder = 1.21f;
    PersistentBodiesHandler() : SimVisHandler(kName, kOrder) {}
    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;
};

// The terrain animator both ground passes work on: not owned (the game's),
// null before the world view sets it.
class TerrainAnimatorPass {
public:
    void SetTerrainAnimator(SimVisTerrainAnimator* animator) { m_terrainAnimator = animator; }
    SimVisTerrainAnimator* GetTerrainAnimator() const { return m_terrainAnimator; }

private:
    SimVisTerrainAnimator* m_terrainAnimator = nullptr;
};

class TerrainDecoratorHandler final : public SimVisHandler, public TerrainAnimatorPass {
public:
    static constexpr const char* kName = "TerrainDecoratorHandler";
    static constexpr float kOrder = 1.0f;
    TerrainDecoratorHandler() : SimVisHandler(kName, kOrder) {}
    void Update(const SimVisFrameContext& context) override;
    // The animator's item groups, while enabled.
    void Render(const SimVisFrameContext& context) override;
};

class BuildingDecoratorHandler final : public SimVisHandler, public TerrainAnimatorPass {
public:
    static constexpr const char* kName = "BuildingDecoratorHandler";
    static constexpr float kOrder = 4.0f;
    BuildingDecoratorHandler() : SimVisHandler(kName, kOrder) {}
    // The animator's box records, while enabled.
    void Render(const SimVisFrameContext& context) override;
};

class DecoratorHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "DecoratorHandler";
    static constexpr float kOrder = 2.0f;
    DecoratorHandler() : SimVisHandler(kName, kOrder) {}
    // Not owned (the world view's); null before it is set.
    void SetSelection(SelectionCL* selection) { m_selection = selection; }
    SelectionCL* GetSelection() const { return m_selection; }

private:
    SelectionCL* m_selection = nullptr;
};

class NISletAnimHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "NISletAnimHandler";
    static constexpr float kOrder = 0.25f;
    NISletAnimHandler() : SimVisHandler(kName, kOrder) {}
};
