#pragma once
// The world view: the custom widget of the game screen in which the
// simulated world is drawn during a match. It owns the render handlers of
// the simulation visuals that exist so far (the terrain and the animators),
// adds them to SimVis when it is made (when SimVis exists) and takes them
// out again when it goes, and draws the world each frame through its view
// of the camera manager's camera.
//
// Drawing (the widget's render handler, run by the widget library while
// the "GameScreen" screen is active and the bound widget visible): save
// the device's depth comparison and depth write, set comparison 2
// (less-or-equal) and depth write on, apply the view of the current
// camera, let SimVis run its handlers' Render for the running game's world
// and local player, then put the view and both states back.
//
// Made and deleted by the game screen. Main thread only.
#include "Cross/Vantix/Common/View.h"
#include "Engine/UI/Widget.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/TerrainHandler.h"

class Player;
class World;

namespace UI {
class Screen;
}

class SimVisWidget {
public:
    // The device's depth comparison while the world is drawn
    // (less-or-equal).
    static constexpr int32_t kDepthLessEqual = 2;

    SimVisWidget();
    ~SimVisWidget();
    SimVisWidget(const SimVisWidget&) = delete;
    SimVisWidget& operator=(const SimVisWidget&) = delete;

    // Binds the custom widget of that name on the screen (created when
    // missing) and hooks its drawing; false when it cannot be bound.
    bool Bind(UI::Screen* screen, const char* widgetName);
    UI::CustomWidget& GetWidget() { return m_widget; }
    // Nothing changes per frame here.
    void Update(float dt) { (void)dt; }

    // One frame of the world, as the widget's render handler does it. The
    // world and the local player are the running game's (none: SimVis
    // still draws, with its handlers skipping what needs a world).
    void Render();

    AnimatorHandler& GetAnimatorHandler() { return m_animatorHandler; }
    TerrainHandler& GetTerrainHandler() { return m_terrainHandler; }

private:
    UI::CustomWidget m_widget;
    // In member order of the full set of handlers; registered with SimVis
    // in its order (the terrain before the animators).
    AnimatorHandler m_animatorHandler;
    TerrainHandler m_terrainHandler;
    vx::View m_view;
};
