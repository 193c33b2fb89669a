#pragma once
// The world view: the custom widget of the game screen in which the
// simulated world is drawn during a match. It owns the 22 render handlers
// of the simulation visuals and a debug-render proxy for the debug views,
// adds the handlers to SimVis when it is made (when SimVis exists) and
// takes them out again when it goes, and draws the world each frame
// through its view of the camera manager's camera.
//
// Registration: the terrain animator of the running game (when there is
// one) goes to the two ground decorator passes and the debug-render proxy
// to the debug views first; then the handlers are added in a fixed order,
// which with SimVis's sort by order value gives the frame order
// environment, terrain, stencil sky, cinematics, overlay, ground
// decorators, markers, script groups, animators, ghosts, bodies, shadows,
// water, sky, effects, lights, band box, decorators, placement, building
// decorators, sound, bound volumes. The terrain overlay, the markers and
// the script groups are switched off once added (the bound-volume view is
// off from the start). The selection controller reaches the band box and
// the decorators through SetSelection once the game's interface has made
// it; removal clears every reference before the handlers go.
//
// Drawing (the widget's render handler, run by the widget library while
// the "GameScreen" screen is active and the bound widget visible): save
// the device's depth comparison and depth write, set comparison 2
// (less-or-equal) and depth write on, apply the view of the current
// camera, let SimVis run its handlers' Render for the running game's world
// and local player, draw the debug views and the cinematics' screen fade,
// then put the view and both states back.
//
// Input: the world-view state machine (made once the game's controllers
// are attached) takes the widget's input events, its per-frame update (run
// at the start of each drawn frame) and the mouse enter and exit notices.
// While it wants the mouse (a band box, a mouse camera or a pan drag) the
// widget holds the widget library's mouse lock, and lets it go after.
// Becoming shown takes the keyboard lock; being shown or hidden cancels
// every input state.
//
// A cinematic view (SetCinematicView, while the game screen shows the
// letterbox) disables the decorator pass and the animator pass's occlusion
// silhouettes; ending it enables both again.
//
// Rectangle: every camera that draws into the world view takes the
// widget's rectangle as its viewport (and its aspect from it): the game
// camera, the cinematic camera and the camera blend on binding, and the
// animator camera path's too on every change; the selection controller
// clips its band box to it.
//
// Captures (WorldViewCapture): the script's functions "superscreenshot_res"
// n, "superscreenshot", "capturemoviestart" frames half and
// "capturemoviestop" drive the jittered super-screenshot and movie
// capture, whose step runs at the start of every drawn frame;
// "superscreenshotworld" draws n x n tiles of the current camera's view at
// once, each through an off-centre projection, with the HUD hidden (the
// game screen's mode 1), the decorators off and the silhouettes off, saves
// each and stitches them together.
//
// Made and deleted by the game screen. Main thread only.
#include "Cross/RenderAnim/DebugRenderProxyImp.h"
#include "Cross/Vantix/Common/View.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/UI/Widget.h"
#include "Src/GameObj/GUI/AnimatorHandlerRelationsImp.h"
#include "Src/GameObj/GUI/WorldViewCapture.h"
#include "Src/GameObj/GUI/WorldViewControls.h"
#include "Src/GameObj/GUI/WorldViewPickers.h"
#include "Src/GameObj/GUI/WorldViewSM.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/DebugHandlers.h"
#include "simvis/EffectHandlers.h"
#include "simvis/EnvironmentHandlers.h"
#include "simvis/InterfaceHandlers.h"
#include "simvis/ObjectHandlers.h"
#include "simvis/TerrainHandler.h"

#include <functional>
#include <memory>
#include <vector>

class CameraCL;
struct CameraDesc;
class SimVis;
class ContextOrder;
class KeyBindings;
class Player;
class SelectionCL;
class SimVisTerrainAnimator;
class World;

namespace Plat {
struct InputEvent;
}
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
    const UI::CustomWidget& GetWidget() const { return m_widget; }
    // Nothing changes per frame here.
    void Update(float dt) { (void)dt; }

    // One frame of the world, as the widget's render handler does it. The
    // world and the local player are the running game's (none: SimVis
    // still draws, with its handlers skipping what needs a world).
    void Render();

    // The game interface's selection controller (not owned; null to clear)
    // for the band box and the decorators.
    void SetSelection(SelectionCL* selection);

    // A cinematic view (the game screen's letterbox): the selection's
    // decorators are not drawn and units behind buildings lose their
    // silhouettes (occlusion shown off, program-wide) until the view ends.
    // The widget going away ends it too.
    void SetCinematicView(bool cinematic);
    bool IsCinematicView() const { return m_cinematicView; }
    // The view the world is drawn through: its near and far distances are
    // the game camera's once controllers are attached, then every frame's
    // camera's.
    const vx::View& GetView() const { return m_view; }

    // The game's controllers (not owned; they outlive the widget or are
    // detached first): makes the state machine over them, with the
    // application's key bindings (null: the default table). Without a
    // camera or a selection controller there is no state machine.
    void AttachControllers(CameraCL* camera, SelectionCL* selection, ContextOrder* contextOrder,
                           const KeyBindings* bindings);
    // Where input the world view's states leave goes first (the game
    // screen hands it to the rules' game UI); true: taken. Empty: such
    // input goes back to the widget library unconsumed.
    void SetRulesInput(std::function<bool(const Plat::InputEvent&)> handler);
    // The same over the commands' seams (not owned).
    void AttachControls(WorldViewCamera& camera, WorldViewSelection& selection, ContextOrder* contextOrder,
                        const KeyBindings* bindings);
    // Drops the state machine and lets the mouse lock go.
    void DetachControllers();
    // The attached client camera and context order (null: none).
    CameraCL* GetCameraCL() const { return m_cameraCL; }
    ContextOrder* GetContextOrder() const { return m_contextOrder; }
    // Null until controllers are attached.
    WorldViewSM* GetStateMachine() { return m_stateMachine.get(); }
    const WorldViewSM* GetStateMachine() const { return m_stateMachine.get(); }
    const PositionPicker& GetPositionPicker() const { return m_positionPicker; }

    // The state machine's input handling and the mouse-lock rule, without
    // the widget's own checks (the game screen's way in); whether the
    // event was consumed.
    bool HandleInput(const Plat::InputEvent& event);
    // Gives the cameras and the selection controller the rectangle; the
    // animator camera path's camera too when `withPath`.
    void ApplyRect(const UI::Rect2f& rect, bool withPath);
    // Every input state cancelled, the state machine idle, the mouse lock
    // let go (the game screen's hook, and losing focus).
    void CancelModes();

    AnimatorHandler& GetAnimatorHandler() { return m_animatorHandler; }
    TerrainHandler& GetTerrainHandler() { return m_terrainHandler; }
    // Every handler, in the order they are added to SimVis.
    const std::vector<SimVisHandler*>& GetHandlers() const { return m_registration; }
    DebugRenderProxyImp& GetDebugRender() { return m_debugRender; }

    WorldViewCapture& GetCapture() { return m_capture; }
    // How the world shot reads and sets the game screen's mode (the game
    // screen's own; empty: the mode is left alone).
    void SetScreenModeAccess(std::function<int32_t()> get, std::function<void(int32_t)> set);
    // The tiled world shot: n x n tiles of the display mode's size, then
    // their composite; false when a tile or the composite could not be
    // written (the shot's number then stays).
    bool TakeWorldShot();
    // The left-handed off-centre projection (row vectors) of tile (row i,
    // column j) of an n x n grid over the view of a camera with field of
    // view `fov`, aspect `aspect` and near and far distances.
    static void TileProjection(int32_t n, int32_t i, int32_t j, float fov, float aspect, float nearDistance,
                               float farDistance, float out[16]);

private:
    void OnVisibleChanged(bool visible);
    void OnMouseExit();
    void SyncMouseLock();
    void RegisterLuaFunctions();
    // The world through the camera, with the given projection (null: the
    // camera's own).
    void DrawWorld(SimVis& visuals, const CameraDesc& camera, const float* projection, World* world,
                   Player* localPlayer);

    UI::CustomWidget m_widget;
    WorldPickQueriesImp m_pickQueries;
    PositionPicker m_positionPicker{m_pickQueries};
    EntityPicker m_entityPicker{m_pickQueries};
    // The handlers, members in the order the game screen's design lists
    // them.
    AnimatorHandler m_animatorHandler;
    BandBoxHandler m_bandBoxHandler;
    CLHandler m_clHandler;
    FXHandler m_fxHandler;
    LightManagerHandler m_lightManagerHandler;
    DecoratorHandler m_decoratorHandler;
    TerrainDecoratorHandler m_terrainDecoratorHandler;
    BuildingDecoratorHandler m_buildingDecoratorHandler;
    EnviroHandler m_enviroHandler;
    SkyHandler m_skyHandler;
    SkyHandlerStencil m_skyHandlerStencil;
    TerrainHandler m_terrainHandler;
    TerrainOverlayHandler m_terrainOverlayHandler;
    OceanHandler m_oceanHandler;
    SoundHandler m_soundHandler;
    ShadowHandler m_shadowHandler;
    BoundVolumeHandler m_boundVolumeHandler;
    MarkersHandler m_markersHandler;
    ZarvGroupsHandler m_zarvGroupsHandler;
    NISletAnimHandler m_nisletAnimHandler;
    GhostHandler m_ghostHandler;
    PersistentBodiesHandler m_persistentBodiesHandler;
    DebugRenderProxyImp m_debugRender;
    // The handlers in their order of registration.
    std::vector<SimVisHandler*> m_registration;
    std::vector<LuaBinding::Obj> m_luaFunctions;
    vx::View m_view;
    bool m_cinematicView = false;
    AnimatorHandlerRelationsImp m_playerRelations;
    // The state machine and what it drives.
    SelectionCL* m_selectionCL = nullptr;       // not owned
    CameraCL* m_cameraCL = nullptr;             // not owned
    ContextOrder* m_contextOrder = nullptr;     // not owned
    std::unique_ptr<KeyBindings> m_ownBindings; // the default table when none is given
    std::unique_ptr<WorldViewCamera> m_cameraControls;
    std::unique_ptr<WorldViewSelection> m_selectionControls;
    std::unique_ptr<WorldViewHostImp> m_host;
    std::function<bool(const Plat::InputEvent&)> m_rulesInput;
    std::unique_ptr<WorldViewSM> m_stateMachine;
    WorldViewCapture m_capture;
    std::function<int32_t()> m_getScreenMode;
    std::function<void(int32_t)> m_setScreenMode;
};
