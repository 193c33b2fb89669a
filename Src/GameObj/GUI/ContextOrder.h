#pragma once
// The context order of a right click: finds what lies under the mouse
// cursor in the world view (an entity, the entity a fog-of-war ghost still
// stands for, or the ground), or takes a world point chosen on the
// minimap, and hands it as a WorldCommandTarget to the rules' user
// interface (GameUIInterface::DoContextOrder), which decides what the
// order means and submits the world command. With nothing selected
// nothing is picked and the filter is not touched.
//
// One per game, made by the game UI with the key bindings, the selection
// and the rules' filter (none owned; all outlive it). Main thread only.
#include "math/Vector3f.h"

class EntityFilter;
class GameUIInterface;
class KeyBindings;
class SelectionInterface;
class World;
struct CameraDesc;

class ContextOrder {
public:
    // The filter may be null (every entity can be picked).
    ContextOrder(KeyBindings* bindings, SelectionInterface* selection, EntityFilter* filter);

    void SetWorld(World* world) { m_world = world; }
    void Reset() {}
    // The rules' user interface to hand orders to; null (the default) takes
    // the loaded mod's.
    void SetGameUI(GameUIInterface* ui) { m_ui = ui; }
    // The camera to pick through; null (the default) takes the camera
    // manager's.
    void SetPickCamera(const CameraDesc* camera) { m_pickCamera = camera; }

    // The order at whatever lies under the cursor; nothing for the sky.
    void AtCursor();
    // The order at a world point.
    void AtPoint(const Math::Vector3f& position);

private:
    GameUIInterface* UI() const;
    const CameraDesc* PickCamera() const;

    KeyBindings* m_bindings;         // not owned; kept for the input states
    SelectionInterface* m_selection; // not owned
    EntityFilter* m_filter;          // not owned; may be null
    World* m_world = nullptr;        // not owned
    GameUIInterface* m_ui = nullptr; // not owned
    const CameraDesc* m_pickCamera = nullptr;
};
