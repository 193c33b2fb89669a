/*
 * Shows the game world inside a user interface widget: it registers the drawing handlers with
 * SimVis, feeds the widget's events to a state machine and draws the world from SimVis's camera.
 * Bind ties it to a screen, and AttachControllers supplies the camera and selection that the input
 * acts on. Each frame Render steps the capture, updates the state machine and then draws.
 * TakeWorldShot uses the same drawing with one projection per tile to make a picture larger than
 * the screen.
 */
#include "Src/GameObj/GUI/SimVisWidget.h"

#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraNIS.h"
#include "Simulation/KeyBindings.h"
#include "Simulation/NISletFade.h"
#include "Simulation/SelectionCL.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GUI/ScreenshotWriter.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameSetup/TeamColourUIDefaults.h"
#include "simvis/AnimatorCameraPath.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

GameObj* RunningGame()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app ? app->GetRunningGameObj() : nullptr;
}

// The outlines' colours: the game's team colours while it has them.
class TeamRelationColours final : public DecoratorHandler::RelationColours {
public:
    bool GetRelationColour(const Player* local, const Player* owner, int32_t variant, uint32_t& colour,
                           int32_t& relation) const override
    {
        // While there are no team colour defaults, the answer is false and both outputs are left
        // untouched.
        const TeamColourUIDefaults* defaults = GetTeamColourUIDefaults();
        if (!defaults) return false;
        colour = defaults->GetRelationColour(local, owner, variant, relation);
        return true;
    }
};
const TeamRelationColours kTeamRelationColours;

void SetViewport(CameraDesc& camera, const MathPrim::Rect2f& viewport)
{
    camera.SetViewport(viewport);
}

} // namespace

// The list holds the addresses of handler members and serves both AddHandler here and
// RemoveHandler in the destructor, so a new handler needs its entry only in this one place.
// Without a SimVis the constructor stops after the Lua functions and registers no handler.
SimVisWidget::SimVisWidget()
    : m_registration{&m_enviroHandler,
                     &m_skyHandlerStencil,
                     &m_skyHandler,
                     &m_terrainHandler,
                     &m_terrainOverlayHandler,
                     &m_animatorHandler,
                     &m_ghostHandler,
                     &m_shadowHandler,
                     &m_fxHandler,
                     &m_lightManagerHandler,
                     &m_decoratorHandler,
                     &m_terrainDecoratorHandler,
                     &m_buildingDecoratorHandler,
                     &m_bandBoxHandler,
                     &m_clHandler,
                     &m_oceanHandler,
                     &m_markersHandler,
                     &m_zarvGroupsHandler,
                     &m_nisletAnimHandler,
                     &m_persistentBodiesHandler,
                     &m_soundHandler,
                     &m_boundVolumeHandler}
{
    m_view.SetProjectionKind(vx::View::kPerspective);
    m_animatorHandler.SetPlayerRelations(&m_playerRelations);
    m_ghostHandler.SetPlayerRelations(&m_playerRelations);
    m_persistentBodiesHandler.SetPlayerRelations(&m_playerRelations);
    m_animatorHandler.SetDebugRender(&m_debugRender);
    RegisterLuaFunctions();
    SimVis* visuals = SimVis::Instance();
    if (!visuals) return;
    // The game object keeps its terrain animator as the rules see it.
    GameObj* game = RunningGame();
    // The cast is unchecked: it relies on the game object holding no other kind of terrain
    // animator. Without a game the decorators get null.
    auto* terrainAnimator = game ? static_cast<SimVisTerrainAnimator*>(game->GetTerrainAnimator()) : nullptr;
    m_terrainDecoratorHandler.SetTerrainAnimator(terrainAnimator);
    m_buildingDecoratorHandler.SetTerrainAnimator(terrainAnimator);
    m_decoratorHandler.SetRelationColours(&kTeamRelationColours);
    for (DebugViewPass* view :
         std::initializer_list<DebugViewPass*>{&m_markersHandler, &m_zarvGroupsHandler, &m_boundVolumeHandler}) {
        view->SetDebugRender(&m_debugRender);
    }
    for (SimVisHandler* handler : m_registration) visuals->AddHandler(handler);
    // These three start switched off but stay registered, so showing one later takes no more than
    // SetEnabled.
    m_terrainOverlayHandler.SetEnabled(false);
    m_markersHandler.SetEnabled(false);
    m_zarvGroupsHandler.SetEnabled(false);
}

SimVisWidget::~SimVisWidget()
{
    // The occlusion switch is the program's: a view that goes during a
    // cinematic must not leave the silhouettes off for the next game.
    SetCinematicView(false);
    // The Lua functions capture this, so they go before the things they call are taken apart.
    m_luaFunctions.clear();
    // Must come before Unbind, because a mouse lock still held is given back through the widget.
    DetachControllers();
    m_widget.Unbind();
    SetSelection(nullptr);
    m_terrainDecoratorHandler.SetTerrainAnimator(nullptr);
    m_buildingDecoratorHandler.SetTerrainAnimator(nullptr);
    if (SimVis* visuals = SimVis::Instance()) {
        for (SimVisHandler* handler : m_registration) visuals->RemoveHandler(handler);
    }
}

void SimVisWidget::SetSelection(SelectionCL* selection)
{
    m_bandBoxHandler.SetSelection(selection);
    m_decoratorHandler.SetSelection(selection);
}

void SimVisWidget::SetCinematicView(bool cinematic)
{
    // Acts only on a change. TakeWorldShot reads the stored flag to know whether the outlines and
    // silhouettes should come back after a shot.
    if (cinematic == m_cinematicView) return;
    m_cinematicView = cinematic;
    m_decoratorHandler.SetEnabled(!cinematic);
    AnimatorHandler::SetOcclusionShown(!cinematic);
}

void SimVisWidget::RegisterLuaFunctions()
{
    // Without an initialised Lua state the view works but has none of the capture commands.
    if (!GlobalLua::IsInitialized()) return;
    LuaConfig& lua = GlobalLua::GetState();
    // The grid size set here is the number of tiles along each side, which TakeWorldShot reads
    // from the capture.
    m_luaFunctions.push_back(
        LuaBinding::MakeObj<void(int)>(lua, "superscreenshot_res", [this](int n) { m_capture.SetGridSize(n); }));
    m_luaFunctions.push_back(
        LuaBinding::MakeObj<void()>(lua, "superscreenshot", [this] { m_capture.StartSuperScreenshot(); }));
    m_luaFunctions.push_back(LuaBinding::MakeObj<void()>(lua, "superscreenshotworld", [this] { TakeWorldShot(); }));
    m_luaFunctions.push_back(LuaBinding::MakeObj<void(int, int)>(
        lua, "capturemoviestart", [this](int frames, int halfSize) { m_capture.StartMovie(frames, halfSize != 0); }));
    m_luaFunctions.push_back(LuaBinding::MakeObj<void()>(lua, "capturemoviestop", [this] { m_capture.StopMovie(); }));
}

bool SimVisWidget::Bind(UI::Screen* screen, const char* widgetName)
{
    // On failure no handler is bound, and the caller may try again with another screen or name.
    if (!m_widget.Bind(screen, widgetName)) return false;
    m_widget.BindRender([this] { Render(); });
    m_widget.BindInput([this](const Plat::InputEvent& event) { return HandleInput(event); });
    m_widget.BindMouseEnter([this] {
        if (m_stateMachine) m_stateMachine->MouseEntered();
    });
    m_widget.BindMouseExit([this] { OnMouseExit(); });
    m_widget.BindVisibleChanged([this](bool visible) { OnVisibleChanged(visible); });
    m_widget.BindRectChanged([this](const UI::Rect2f& rect) { ApplyRect(rect, true); });
    // The current rectangle is applied once by hand, since the handler above runs only on later
    // changes. The camera path's own viewport is left alone here.
    ApplyRect(m_widget.GetRect(), false);
    return true;
}

void SimVisWidget::AttachControllers(CameraCL* camera, SelectionCL* selection, ContextOrder* contextOrder,
                                     const KeyBindings* bindings)
{
    DetachControllers();
    SetSelection(selection);
    // The cameras and the band box's clip follow the rectangle even
    // without a state machine.
    m_cameraCL = camera;
    m_selectionCL = selection;
    // Until the first frame sets the view from the current camera, it
    // clips where the game camera does.
    if (CameraGamePan* pan = camera ? camera->GetGamePan() : nullptr) {
        const CameraDesc& desc = pan->GetCamera();
        m_view.SetNearFar(desc.near, desc.far);
    }
    if (camera == nullptr || selection == nullptr) {
        ApplyRect(m_widget.GetRect(), false);
        return;
    }
    // The state machine is given references to these two objects. Moving the unique_ptrs into the
    // members afterwards changes the owner but not the objects' addresses, so the references stay
    // good.
    auto cameraControls = std::make_unique<CameraCLControls>(*camera);
    auto selectionControls = std::make_unique<SelectionCLControls>(*selection);
    AttachControls(*cameraControls, *selectionControls, contextOrder, bindings);
    m_cameraControls = std::move(cameraControls);
    m_selectionControls = std::move(selectionControls);
}

void SimVisWidget::SetRulesInput(std::function<bool(const Plat::InputEvent&)> handler)
{
    // Kept as well as passed on, so that a host made by a later AttachControls gets the same
    // handler.
    m_rulesInput = std::move(handler);
    if (m_host) m_host->SetGameUIInputHandler(m_rulesInput);
}

void SimVisWidget::AttachControls(WorldViewCamera& camera, WorldViewSelection& selection, ContextOrder* contextOrder,
                                  const KeyBindings* bindings)
{
    // The old state machine goes first, because it refers to the host that is replaced below.
    m_stateMachine.reset();
    if (bindings == nullptr) {
        // The fallback bindings are a member because the state machine refers to them beyond this
        // call. They are made once and used again on later attachments.
        if (!m_ownBindings) m_ownBindings = std::make_unique<KeyBindings>();
        bindings = m_ownBindings.get();
    }
    GameObj* game = RunningGame();
    // The world and the rules' filter are handed over at attachment and not refreshed by Render,
    // so a view that moves to another world has to be attached again.
    m_pickQueries.SetWorld(game ? game->GetWorld() : nullptr);
    ModInterface* mod = ModInterface::Instance();
    GameUIInterface* rulesUI = mod ? mod->GetGameUIInterface() : nullptr;
    m_pickQueries.SetFilter(rulesUI ? rulesUI->GetEntityFilter() : nullptr);
    m_contextOrder = contextOrder;
    m_host = std::make_unique<WorldViewHostImp>(contextOrder);
    m_host->SetGameUIInputHandler(m_rulesInput);
    m_stateMachine =
        std::make_unique<WorldViewSM>(*bindings, camera, selection, *m_host, m_positionPicker, m_entityPicker);
    ApplyRect(m_widget.GetRect(), false);
}

// Can be called with nothing attached, as AttachControllers does the first time. Afterwards
// HandleInput consumes nothing, and ApplyRect passes over the game camera and the selection's clip
// rectangle.
void SimVisWidget::DetachControllers()
{
    if (m_widget.HasMouseLock()) m_widget.ReleaseMouseLock();
    // The state machine is destroyed before the host and the controls it refers to.
    m_stateMachine.reset();
    m_host.reset();
    m_selectionControls.reset();
    m_cameraControls.reset();
    m_cameraCL = nullptr;
    m_selectionCL = nullptr;
    m_contextOrder = nullptr;
}

bool SimVisWidget::HandleInput(const Plat::InputEvent& event)
{
    if (!m_stateMachine) return false;
    const bool consumed = m_stateMachine->HandleInput(event);
    // Any event may start or end a mode that needs the mouse, so the lock is brought into line
    // after each one, whether or not it was consumed.
    SyncMouseLock();
    return consumed;
}

void SimVisWidget::SyncMouseLock()
{
    // Without a state machine nothing wants the mouse, so a lock that is still held is released.
    // The lock is requested or released only when its state differs from what is wanted.
    const bool wants = m_stateMachine && m_stateMachine->WantsMouse();
    if (wants) {
        if (!m_widget.HasMouseLock()) m_widget.RequestMouseLock();
    } else if (m_widget.HasMouseLock()) {
        m_widget.ReleaseMouseLock();
    }
}

void SimVisWidget::CancelModes()
{
    if (!m_stateMachine) return;
    m_stateMachine->CancelModes(WorldViewSM::kCancelAll, true);
    // Cancelling can end a mode outside any input event, so the lock is matched here too.
    SyncMouseLock();
}

void SimVisWidget::OnVisibleChanged(bool visible)
{
    if (visible) m_widget.RequestKeyboardLock();
    // Modes are dropped on showing as well as on hiding, so a half-finished drag does not carry
    // over.
    CancelModes();
}

void SimVisWidget::OnMouseExit()
{
    if (m_stateMachine) m_stateMachine->MouseLeft();
    // The cursor goes back to the default even when no state machine is attached.
    if (CursorManager* cursors = CursorManager::Instance()) cursors->SetCursor("default");
}

// Gives the widget's rectangle to each camera that exists at the moment and, as its clip, to the
// selection box. Missing managers and cameras are skipped. The path camera is included only when
// the rectangle really changed, not on binding or attaching.
void SimVisWidget::ApplyRect(const UI::Rect2f& rect, bool withPath)
{
    // The order is left, right, top, bottom, so the whole screen is (0, 1, 0, 1), as in
    // TakeWorldShot.
    const MathPrim::Rect2f viewport(rect.left, rect.right, rect.top, rect.bottom);
    if (m_cameraCL != nullptr) {
        if (CameraGamePan* pan = m_cameraCL->GetGamePan()) SetViewport(pan->GetCamera(), viewport);
    }
    if (CameraNISManager* cinematics = CameraNISManager::Instance()) {
        if (CameraNIS* camera = cinematics->GetCameraNIS()) SetViewport(camera->GetCamera(), viewport);
    }
    if (withPath) {
        if (AnimatorCameraPathManager* paths = AnimatorCameraPathManager::Instance()) {
            if (AnimatorCameraPath* path = paths->GetPath()) SetViewport(path->GetCamera(), viewport);
        }
    }
    if (CameraEffects* effects = CameraEffects::Instance()) {
        if (ra::CameraBlend* blend = effects->GetBlend()) SetViewport(blend->GetCamera(), viewport);
    }
    if (m_selectionCL != nullptr) m_selectionCL->SetBoxClipRect(viewport);
}

void SimVisWidget::Render()
{
    // Saves the frame drawn before this one when a capture runs.
    m_capture.FrameStep(Plat::Window::GetWidth(), Plat::Window::GetHeight());
    World* world = nullptr;
    Player* localPlayer = nullptr;
    if (GameObj* game = RunningGame()) {
        world = game->GetWorld();
        localPlayer = game->GetLocalPlayer();
    }
    // Whom the game is played or watched as may change at any frame.
    m_positionPicker.SetLocalPlayer(localPlayer);
    // Runs after the picker has this frame's player, and also when there is no SimVis to draw
    // with.
    if (m_stateMachine) m_stateMachine->Update();
    SimVis* visuals = SimVis::Instance();
    if (!visuals) return;
    DrawWorld(*visuals, visuals->GetCamera(), nullptr, world, localPlayer);
}

// Draws one view of the world with the given camera. A null projection means the camera's own;
// otherwise it is a 16-float matrix used in its place, as for a tile. Depth states, view and
// projection are put back before returning.
void SimVisWidget::DrawWorld(SimVis& visuals, const CameraDesc& camera, const float* projection, World* world,
                             Player* localPlayer)
{
    vx::ScopedStates saved{vx::SavedState::DepthFunc, vx::SavedState::DepthWrite};
    vxSetDepthFunc(kDepthLessEqual);
    vxSetDepthWrite(true);
    // Must precede Apply, so that the view leaves the projection to the matrix pushed below.
    if (projection) vx::View::SuppressProjection(true);
    m_view.SetFromCamera(camera);
    m_view.Apply();
    if (projection) {
        vxPushMatrix(vx::MATRIX_PROJECTION);
        vxLoadMatrix(vx::MATRIX_PROJECTION, projection);
    }
    visuals.Render(world, localPlayer);
    m_debugRender.Render();
    // The cinematics' screen fade covers the drawn world.
    if (FadeAnim* fade = FadeAnim::Instance()) fade->Render();
    // Undone in reverse order: the pushed matrix comes off first, and the suppression lasts until
    // the view is restored, so that Restore matches Apply.
    if (projection) vxPopMatrix(vx::MATRIX_PROJECTION);
    m_view.Restore();
    if (projection) vx::View::SuppressProjection(false);
    saved.Restore();
}

void SimVisWidget::SetScreenModeAccess(std::function<int32_t()> get, std::function<void(int32_t)> set)
{
    m_getScreenMode = std::move(get);
    m_setScreenMode = std::move(set);
}

void SimVisWidget::TileProjection(int32_t n, int32_t i, int32_t j, float fov, float aspect, float nearDistance,
                                  float farDistance, float out[16])
{
    const float d = nearDistance;
    const float e = farDistance;
    const float h = std::tan(fov * 0.5f) * d;
    const float fn = float(n);
    const float step = h / fn;
    const float stepY = h * aspect / fn;
    const float left = float(n - j) * -step + float(j) * step;
    // This is the expression for left with j + 1 put in, so neighbouring tiles share the very same
    // edge and leave no seam.
    const float right = float(n - j - 1) * -step + float(j + 1) * step;
    const float top = float(n - i) * stepY + float(i) * -stepY;
    const float bottom = float(n - i - 1) * stepY + float(i + 1) * -stepY;
    // For row vectors, with w taken from z: depth comes out as 0 at the near distance and 1 at the
    // far one. The third row shifts the tile's off-centre window to the middle; tile (0, 0) of the
    // example gets 1 and -1 there.
    const float rows[16] = {2.0f * d / (right - left),
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            2.0f * d / (top - bottom),
                            0.0f,
                            0.0f,
                            (left + right) / (left - right),
                            (top + bottom) / (bottom - top),
                            e / (e - d),
                            1.0f,
                            0.0f,
                            0.0f,
                            d * e / (d - e),
                            0.0f};
    std::copy(std::begin(rows), std::end(rows), out);
}

// Draws and saves n * n full-screen frames, then has them joined into one picture; n = 4 in a 1920
// by 1080 mode makes 16 tiles, 7680 by 4320 together. Returns false when there is nothing to draw
// with, a tile cannot be written or the joining fails.
bool SimVisWidget::TakeWorldShot()
{
    SimVis* visuals = SimVis::Instance();
    const vx::DisplayMode* mode = vxGetMode();
    if (!visuals || !mode || mode->width <= 0 || mode->height <= 0) {
        dbWarningf(WorldViewCapture::kWarning, "superscreenshotworld: no world view or display mode to draw");
        return false;
    }
    World* world = nullptr;
    Player* localPlayer = nullptr;
    if (GameObj* game = RunningGame()) {
        world = game->GetWorld();
        localPlayer = game->GetLocalPlayer();
    }
    // The shot's own copy of the camera, over the whole screen: the game's
    // camera is left as it is.
    CameraDesc camera = visuals->GetCamera();
    camera.SetViewport(MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f));
    const int32_t n = m_capture.GetGridSize();
    const int32_t width = mode->width;
    const int32_t height = mode->height;
    const int32_t number = m_capture.GetWorldShotNumber();

    // Remembered before the switch, to be put back after the tiles. Without a getter, the setter
    // is handed 0 at the end.
    const int32_t screenMode = m_getScreenMode ? m_getScreenMode() : 0;
    if (m_setScreenMode) m_setScreenMode(1);
    m_decoratorHandler.SetEnabled(false);
    AnimatorHandler::SetOcclusionShown(false);
    CursorManager* cursors = CursorManager::Instance();
    if (cursors) cursors->HideCursor();

    bool tilesWritten = true;
    // Both loops test the flag, so one failed tile ends the whole run, yet control still reaches
    // the restoring steps below.
    for (int32_t i = 0; i < n && tilesWritten; ++i) {
        for (int32_t j = 0; j < n && tilesWritten; ++j) {
            const bool began = vxBeginScene();
            vxClear(15, 0xff000000u, 1.0f, 0);
            float projection[16];
            TileProjection(n, i, j, camera.fov, camera.aspect, camera.near, camera.far, projection);
            if (m_stateMachine) m_stateMachine->Update();
            DrawWorld(*visuals, camera, projection, world, localPlayer);
            // Only a scene that was begun is ended and presented.
            if (began) {
                vxEndScene();
                vxPresent();
            }
            char name[FilePath::kMaxPath] = {};
            std::snprintf(name, sizeof(name), "Screen:superscreenshot_tmp_%dx%dx%d.tga", number, i, j);
            // The tile is grabbed after the present. No overlay, or it would show up in every
            // tile, and no halving, because ComposeTiled is given the full screen size.
            if (!WriteScreenshot(name, false, false)) {
                dbWarningf(WorldViewCapture::kWarning, "superscreenshotworld: '%s' could not be written; shot stopped",
                           name);
                tilesWritten = false;
            }
        }
    }

    if (m_setScreenMode) m_setScreenMode(screenMode);
    // Restored from the cinematic flag rather than simply to true, so a shot taken during a
    // cinematic does not bring the outlines back.
    m_decoratorHandler.SetEnabled(!m_cinematicView);
    AnimatorHandler::SetOcclusionShown(!m_cinematicView);
    if (cursors) cursors->ShowCursor();
    // The number moves on only after success, so another try after a failure writes over the same
    // tile names.
    if (!tilesWritten || !WorldViewCapture::ComposeTiled(number, n, width, height)) return false;
    m_capture.AdvanceWorldShotNumber();
    return true;
}
