#pragma once
// One pass of drawing the world (terrain, animators, ghosts, shadows...),
// and the record every pass gets.
//
// SimVis keeps its handlers sorted by ascending order value (equal values
// in the order they were added) and calls Update of each during its frame
// update and Render of each when the world view draws. The handlers belong
// to the world view of the in-game screen, which makes them, adds them to
// SimVis and removes them again before deleting them; SimVis never deletes
// a handler. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

class Frustum;
class SimVisSceneGraphNode;
class Terrain;
class Player;
class World;
struct CameraDesc;

// What SimVis hands every handler, built anew for each pass. The camera and
// the frustum are SimVis's own (the camera manager's camera of this frame,
// or a default camera without a manager, and the view volume built from it
// by the frame update); a context SimVis made never has them null, nor the
// two node lists.
struct SimVisFrameContext {
    World* world = nullptr;   // the running world, or null
    Player* player = nullptr; // the local player, or null
    const CameraDesc* camera = nullptr;
    const Frustum* frustum = nullptr;
    // The dynamic nodes in view, in ascending address order.
    const std::vector<SimVisSceneGraphNode*>* visibleDynamicNodes = nullptr;
    // The nodes drawn this frame.
    const std::vector<SimVisSceneGraphNode*>* renderList = nullptr;
    float animationStep = 0.0f; // advance of the picture's clock, seconds
    float realStep = 0.0f;      // this frame's real time step, seconds
    bool eventRunning = false;  // a mission-scripting event runs
};

class SimVisHandler {
public:
    // The device's matrix stacks the passes push and pop.
    static constexpr int32_t kProjectionStack = 0;
    static constexpr int32_t kModelViewStack = 1;

    SimVisHandler(const char* name, float order) : m_name(name ? name : ""), m_order(order) {}
    virtual ~SimVisHandler() = default;
    SimVisHandler(const SimVisHandler&) = delete;
    SimVisHandler& operator=(const SimVisHandler&) = delete;

    virtual void Update(const SimVisFrameContext& context) { (void)context; }
    virtual void Render(const SimVisFrameContext& context) { (void)context; }

    // Most handlers skip their work while disabled.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    float GetOrder() const { return m_order; }
    // The key of SimVis::FindHandler (case is ignored there).
    const char* GetName() const { return m_name.c_str(); }

private:
    std::string m_name;
    float m_order;
    bool m_enabled = true;
};

// The render terrain of the context's world; null without a world, a
// camera or a view volume, or when the world's terrain is the bare height
// map (no device at load).
Terrain* SimVisTerrainOf(const SimVisFrameContext& context);
