/*
 * Draws a top-down map of the terrain inside a bound UI widget and turns mouse input on it into
 * camera moves, panning, zooming, orders and target picks. MiniMap is the face towards scripts and
 * game rules; it passes work to a MiniMapImp, which keeps layout, transform and drag state in a
 * MiniMapWidget. Everything wanted from the game goes through the MiniMapControls interface, which
 * MiniMapGameControls answers from the running game and the world view. Binding computes the
 * scales that blips, circles and cursor positions are converted with, so it comes before they are
 * used. A map can lead a follower, which repeats its blips but takes no input.
 */
#include "Src/GameObj/GUI/MiniMap.h"

#include "Cross/RenderAnim/Texture.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/World.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraManager.h"
#include "Simulation/KeyBindings.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/ContextOrder.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GUI/SimVisWidget.h"
#include "Src/GameObj/GUI/WorldViewSM.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/TeamColourUIDefaults.h"
#include "simvis/GhostManager.h"
#include "math/CameraDesc.h"
#include "math/Matrix33f.h"
#include "math/Matrix44f.h"

#include <algorithm>
#include <cmath>

namespace {

// Set by the first map that registers its script library while the slot is empty; followers do not
// claim it.
MiniMap* s_processMiniMap = nullptr; // the main minimap while it lives

// Opaque grey in ARGB order, for ghosts with neither a colour of their own nor an owner.
constexpr uint32_t kGhostGrey = 0xFFC8C8C8u;
// Bit in a ghost's state: the ghost stays off the map until it has been hidden once.
constexpr int32_t kGhostWaitsForHide = 8;
// Bit in a ghost's state: the ghost's own colour is used, ahead of its owner's.
constexpr int32_t kGhostOwnColour = 64;

// TeamColourUIDefaults' relations.
constexpr int32_t kColourWorld = 0;
// These values also index kMiniMapFallbackColours, and MiniMapGameControls::GetRelationColour
// takes World and Enemy as the ends of the valid range, so numbers, table and range check have to
// change together.
constexpr int32_t kColourSelf = 1;
constexpr int32_t kColourAlly = 2;
constexpr int32_t kColourEnemy = 3;

// The target's fields run x0, x1, y0, y1, so both horizontal edges come first, not the two
// corners.
MathPrim::Rect2f MiniMapRectOf(const UI::Rect2f& r)
{
    return {r.left, r.right, r.top, r.bottom};
}

// The transform's rotation and scale rows as an affine 4x4 matrix without
// translation, inverted.
Math::Matrix44f MiniMapInverseBasis(const Math::Matrix43f& transform)
{
    // With the translation left in, a pointer motion of zero would come out as a non-zero step on
    // the map.
    Math::Matrix43f basis = transform;
    basis.SetTranslation({0.0f, 0.0f, 0.0f});
    Math::Matrix44f inverse = Math::Matrix44f::FromMatrix43(basis);
    inverse.InvertAffine();
    return inverse;
}

} // namespace

// ---- MiniMapImp

MiniMapImp::MiniMapImp(MiniMapControls& controls, bool takesInput)
    : m_controls(controls), m_widget(std::make_unique<MiniMapWidget>())
{
    MiniMapWidget& w = *m_widget;
    // A null worldView marks a display-only map: OnInput turns down its events.
    w.worldView = takesInput ? &controls : nullptr;
    w.keyBindings = &controls.GetKeyBindings();
    w.verticalScale = MiniMapWidget::kVerticalScale;
    // The ping list keeps this pointer inside its lookup function, so the controls have to outlive
    // the pings.
    MiniMapControls* lookup = &controls;
    w.pings = std::make_unique<PingList>([lookup](uint32_t id) { return lookup->FindEntity(id); },
                                         [](const char* file) { return LoadMiniMapPingPicture(file); });
    CreateResources();
    // ScreenToMap inverts the stored transform, so it gets a value here and does not wait for the
    // first frame.
    UpdateTransform();
}

MiniMapImp::~MiniMapImp()
{
    // The widget owns both the resources and the pings, so it is destroyed last, after they have
    // been released through it.
    MiniMapWidget& w = *m_widget;
    w.resources.ReleaseShaders();
    w.pings.reset();
    w.resources.ReleaseTextures();
    m_widget.reset();
}

void MiniMapImp::CreateResources()
{
    MiniMapWidget& w = *m_widget;
    // Without a terrain at this point no resources are made and the aspect keeps its earlier
    // value.
    const SimTerrain* terrain = m_controls.GetTerrain();
    if (terrain == nullptr) return;
    CreateMiniMapResources(w.resources, m_controls.GetScenario(), *terrain, m_controls.GetFogOfWarTexture(),
                           m_controls.IsDoubleGrid());
    w.aspect = ComputeMiniMapAspect(terrain->GetWidth(), terrain->GetDepth());
}

// A missing screen, widget name or widget leaves a trace line and installs no handlers, so the map
// is neither drawn nor fed with input.
void MiniMapImp::Bind(const char* screenName, const char* widgetName)
{
    MiniMapWidget& w = *m_widget;
    UI::Screen* screen = screenName != nullptr ? UI::ScreenManager::i().FindScreen(screenName) : nullptr;
    if (screen == nullptr || widgetName == nullptr || !w.UI::WidgetProxy::Bind(screen, widgetName)) {
        dbTracef("GAME -- Minimap widget %s/%s cannot be bound", screenName ? screenName : "(none)",
                 widgetName ? widgetName : "(none)");
        return;
    }
    // The handlers capture this object, which is why it owns the widget proxy they are attached
    // to.
    w.BindRender([this] { OnRender(); });
    w.BindInput([this](const Plat::InputEvent& event) { return OnInput(event); });
    // The layout is worked out from the rectangle as it is now; OnRender does not repeat this, so
    // a later change of size needs another FitToRect.
    FitToRect(MiniMapRectOf(w.GetRect()));
}

// Computes everything that depends on the widget's place on screen: centre, map and clip
// rectangles, view matrix, the scales between world and map, and the background quad.
void MiniMapImp::FitToRect(const MathPrim::Rect2f& rect)
{
    MiniMapWidget& w = *m_widget;
    // The full widget rectangle is kept for holding the cursor during a drag, before the map's own
    // rectangle is cut down.
    w.cursorRect = rect;
    MathPrim::Rect2f map = rect;
    w.centreX = (map.x0 + map.x1) * 0.5f;
    // The vertical centre is measured from the top edge by a share of the width, not taken as the
    // middle of the height. With x from 0 to 0.26 and the top at 0.7 it is 0.7 + 0.13 * 4 / 3.25 =
    // 0.86.
    w.centreY = map.y0 + ((map.x1 - map.x0) * 0.5f) * 4.0f / 3.25f;
    // Square in the window's proportions.
    const float aspect = Plat::Window::GetAspectRatio();
    const float width = map.x1 - map.x0;
    // Dividing by the aspect ratio puts the height in the same units as the width so that the two
    // can be compared: at an aspect of 1.5, a height of 0.3 counts as 0.2.
    const float height = (map.y1 - map.y0) / aspect;
    if (height < width) {
        // The surplus width is cut equally from both sides: around a centre of 0.13, a height of
        // 0.2 leaves x from 0.03 to 0.23.
        map.x0 = w.centreX - height * 0.5f;
        map.x1 = w.centreX + height * 0.5f;
    } else if (width < height) {
        map.y0 = w.centreY - width * 0.5f;
        map.y1 = w.centreY + width * 0.5f;
    }
    // From here on the map lives in coordinates relative to its centre; the view matrix adds the
    // centre back for drawing, and ScreenToMap subtracts it from cursor positions.
    w.mapRect = {map.x0 - w.centreX, map.x1 - w.centreX, map.y0 - w.centreY, map.y1 - w.centreY};
    const float m = MiniMapWidget::kClipMargin;
    w.clipRect = {w.mapRect.x0 - m, w.mapRect.x1 + m, w.mapRect.y0 - m, w.mapRect.y1 + m};

    // Screen-local points to clip space: (2 (x + cx) - 1, 1 - 2 (y + cy)).
    Math::Matrix44f viewMatrix;
    // The order matters: the scale also acts on the translation already in row 3, so the centre
    // goes in before it and the clip-space offset after it. The map's centre at (0.13, 0.86) ends
    // up at (2 * 0.13 - 1, 1 - 2 * 0.86) = (-0.74, -0.72).
    viewMatrix.m[3][0] += w.centreX;
    viewMatrix.m[3][1] += w.centreY;
    viewMatrix.PostScale({2.0f, -2.0f, 1.0f});
    viewMatrix.m[3][0] += -1.0f;
    viewMatrix.m[3][1] += 1.0f;
    w.view.SetProjectionKind(0);
    w.view.SetViewMatrix(&viewMatrix.m[0][0]);

    const SimTerrain* terrain = m_controls.GetTerrain();
    // A missing terrain or one without extent counts as one unit, which keeps the divisions below
    // finite.
    const float W = terrain != nullptr && terrain->GetWidth() > 0.0f ? terrain->GetWidth() : 1.0f;
    const float L = terrain != nullptr && terrain->GetDepth() > 0.0f ? terrain->GetDepth() : 1.0f;
    const float mapW = w.mapRect.x1 - w.mapRect.x0;
    const float mapH = w.mapRect.y1 - w.mapRect.y0;
    // A widget without area keeps the last scales (a division by zero
    // would put every blip at infinity).
    if (mapW > 0.0f && mapH > 0.0f) {
        // World x = 0, z = 0 falls on the map's centre. With a map width of 0.2, a terrain width
        // of 512 and an aspect of 1, x = 256 becomes 256 * 0.2 / 512 = 0.1, the right edge.
        w.mapScaleX = mapW / W / w.aspect.x;
        // Negative because world z grows up the map while screen y grows downwards.
        w.mapScaleY = -mapH / L / w.aspect.y;
        // The world scales are the reciprocals of the map scales, so a trip there and back gives
        // the same point: 0.1 * 512 / 0.2 = 256. Change both pairs together.
        w.worldScaleX = W / mapW * w.aspect.x;
        w.worldScaleY = -L / mapH * w.aspect.y;
    }
    BuildQuad(w.quad, w.mapRect, w.aspect);
    // Blip vertices built for the former layout no longer fit, so the next frame has to write them
    // anew.
    w.blipsDirty = true;
}

// Takes off the widget's centre and then undoes the whole transform, translation included, so the
// result no longer depends on pan, rotation or zoom and can go straight into MapToWorld.
Math::Vector3f MiniMapImp::ScreenToMap(float x, float y) const
{
    const MiniMapWidget& w = *m_widget;
    Math::Matrix44f inverse = Math::Matrix44f::FromMatrix43(w.transform);
    inverse.InvertAffine();
    Math::Vector3f p{x - w.centreX, y - w.centreY, 0.0f};
    p.TransformPoint44(inverse);
    return {p.x, p.y, 0.0f};
}

// Scales map coordinates to world x and z and reads the height from the terrain's surface. Without
// a terrain the point is neither clamped nor raised: its height is 0.
Math::Vector3f MiniMapImp::MapToWorld(float u, float v) const
{
    const MiniMapWidget& w = *m_widget;
    const SimTerrain* terrain = m_controls.GetTerrain();
    float x = u * w.worldScaleX;
    float z = v * w.worldScaleY;
    if (terrain == nullptr) return {x, 0.0f, z};
    // Half the extents: the map's corners beyond the terrain (the longer
    // side's square) are no place to send the camera or an order.
    const float halfW = terrain->GetWidth() * 0.5f;
    const float halfL = terrain->GetDepth() * 0.5f;
    x = std::clamp(x, -halfW, halfW);
    z = std::clamp(z, -halfL, halfL);
    return {x, terrain->GetSurfaceHeight(x, z), z};
}

Math::Vector3f MiniMapImp::ScreenToWorld(float x, float y) const
{
    const Math::Vector3f map = ScreenToMap(x, y);
    return MapToWorld(map.x, map.y);
}

// Gives the map's origin in map units: the camera's target when locked to the camera, otherwise
// the offset that pan drags have built up. Panning therefore has no effect on a locked map.
void MiniMapImp::GetOrigin(float& u, float& v) const
{
    const MiniMapWidget& w = *m_widget;
    if (w.mode == MiniMapWidget::MMAP_LockedToCamera) {
        const Math::Vector3f target = m_controls.GetCameraTarget();
        u = target.x * w.mapScaleX;
        v = target.z * w.mapScaleY;
    } else {
        u = w.panU;
        v = w.panV;
    }
}

// Rebuilds the transform from the current origin, heading and zoom. The heading stays 0 when
// rotation is off or there is no camera.
void MiniMapImp::UpdateTransform()
{
    MiniMapWidget& w = *m_widget;
    float heading = 0.0f;
    if (w.rotateEnabled) {
        if (const CameraDesc* camera = m_controls.GetCamera()) heading = ComputeMiniMapHeading(camera->GetForward());
    }
    float u = 0.0f;
    float v = 0.0f;
    GetOrigin(u, v);
    w.transform = BuildMiniMapTransform(u, v, w.rotateEnabled, heading, w.zoom, w.verticalScale);
}

void MiniMapImp::AddCircle(float x, float z, float radius, uint32_t colour)
{
    MiniMapWidget& w = *m_widget;
    // The centre is converted with the scales valid now, while the radius is stored as given, so
    // circles added before a FitToRect keep their old places.
    w.circles.push_back({x * w.mapScaleX, z * w.mapScaleY, radius, colour});
}

void MiniMapImp::ClearBlips()
{
    MiniMapWidget& w = *m_widget;
    w.blips.clear();
    w.circles.clear();
    // Also set when no new blips follow, so that the vertices of the old ones are not kept for the
    // next frame.
    w.blipsDirty = true;
}

// ---- input

bool MiniMapImp::OnInput(const Plat::InputEvent& event)
{
    const MiniMapWidget& w = *m_widget;
    // An event meant for another widget (one holding the mouse, or lying
    // over the map) is not the map's, however the game screen came to hand
    // it over: the wheel of a drag the world view holds stays the view's.
    const UI::Widget* target = UI::ScreenManager::i().GetInputTarget(event);
    // An event without any target widget is let through; one aimed at a different widget is
    // refused.
    if (target != nullptr && !w.IsWidget(target)) return false;
    if (w.worldView == nullptr) return false;
    // Targeting mode is looked at only while idle, so a drag under way keeps getting its own
    // events until it ends.
    switch (w.dragState) {
    case MiniMapWidget::kIdle: return w.targetingMode ? OnTargetingInput(event) : OnIdleInput(event);
    case MiniMapWidget::kCameraDrag: return OnCameraDragInput(event);
    case MiniMapWidget::kPanDrag: return OnPanDragInput(event);
    default: return false;
    }
}

bool MiniMapImp::OnIdleInput(const Plat::InputEvent& event)
{
    MiniMapWidget& w = *m_widget;
    const KeyBindings& keys = *w.keyBindings;
    if (event.kind == Plat::InputEventKind::Wheel) {
        // Returning false leaves the event unhandled, so the caller may offer it elsewhere.
        if (!w.zoomEnabled) return false;
        // Zoom changes by a factor per event, whatever the size of the wheel movement, and stays
        // between kZoomFloor and kZoomCeiling. A value of zero falls on the zoom-in side.
        w.zoom =
            event.wheel < 0.0f ? std::max(w.zoom * kZoomOut, kZoomFloor) : std::min(w.zoom * kZoomIn, kZoomCeiling);
        return true;
    }
    if (event.kind == Plat::InputEventKind::Press && keys.Matches(KBA_Select, event)) {
        // The drag starts first, because that cancels the world view's own camera input before the
        // camera is moved. The jump makes a plain click enough to move the view.
        StartDrag(MiniMapWidget::kCameraDrag);
        JumpCameraToCursor();
        return true;
    }
    if (event.kind == Plat::InputEventKind::Press && keys.Matches(KBA_Pan, event)) {
        if (!w.panEnabled) return false;
        StartDrag(MiniMapWidget::kPanDrag);
        return true;
    }
    // Orders are given when the key is released, at the place where the cursor is then.
    if (event.kind == Plat::InputEventKind::Release && keys.Matches(KBA_DoAction, event)) {
        const Plat::CursorPos cursor = Plat::Input::GetCursorPos();
        m_controls.OrderAtPoint(ScreenToWorld(cursor.x, cursor.y));
        return true;
    }
    return false;
}

// Acts on key releases alone: Select picks the target, DoAction gives up targeting. Presses and
// the wheel are refused, so the map cannot be dragged or zoomed in this mode.
bool MiniMapImp::OnTargetingInput(const Plat::InputEvent& event)
{
    const KeyBindings& keys = *m_widget->keyBindings;
    if (event.kind != Plat::InputEventKind::Release) return false;
    if (keys.Matches(KBA_Select, event)) {
        const Plat::CursorPos cursor = Plat::Input::GetCursorPos();
        m_controls.TargetAt(ScreenToWorld(cursor.x, cursor.y));
        return true;
    }
    if (keys.Matches(KBA_DoAction, event)) {
        m_controls.CancelTargeting();
        return true;
    }
    return false;
}

bool MiniMapImp::OnCameraDragInput(const Plat::InputEvent& event)
{
    MiniMapWidget& w = *m_widget;
    if (event.kind == Plat::InputEventKind::PointerMove) {
        KeepCursorInside();
        // With panning enabled the camera goes to the point under the cursor; otherwise it is
        // moved on by the pointer's motion.
        if (w.panEnabled) {
            JumpCameraToCursor();
            return true;
        }
        const Math::Vector3f map = MotionToMap(event.dx, event.dy);
        const Math::Vector3f step = MapToWorld(map.x, map.y);
        const Math::Vector3f target = m_controls.GetCameraTarget();
        m_controls.SetCameraTarget({target.x + step.x, target.y + step.y, target.z + step.z});
        m_controls.StopFollowing();
        return true;
    }
    if (event.kind == Plat::InputEventKind::Release && w.keyBindings->Matches(KBA_Select, event)) {
        // Only the release of the key that began the drag ends it; other releases go unhandled and
        // the drag carries on.
        CancelDrag();
        return true;
    }
    return false;
}

bool MiniMapImp::OnPanDragInput(const Plat::InputEvent& event)
{
    MiniMapWidget& w = *m_widget;
    if (event.kind == Plat::InputEventKind::PointerMove) {
        // If panning is switched off during a drag, motion is ignored, but the release below still
        // ends the drag and gives back the mouse lock and the cursor.
        if (!w.panEnabled) return false;
        KeepCursorInside();
        Math::Matrix33f basis;
        // Copies the rotation and scale rows and leaves out the translation row, since a motion
        // has a direction and length but no position.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) basis.m[row][col] = w.transform.m[row][col];
        }
        basis.Invert();
        Math::Vector3f motion{event.dx, event.dy, 0.0f};
        motion.TransformVector(basis);
        // Guards the divisions below against a zoom of zero.
        const float zoom = w.zoom != 0.0f ? w.zoom : 1.0f;
        // The origin moves against the pointer: motion to the right lowers panU.
        w.panU -= motion.x / zoom;
        w.panV -= motion.y / zoom;
        const float halfW = (w.mapRect.x1 - w.mapRect.x0) * 0.5f;
        const float halfH = (w.mapRect.y1 - w.mapRect.y0) * 0.5f;
        // Keeps the origin on the map: with a map width of 0.2, panU stays between -0.1 and 0.1.
        w.panU = std::clamp(w.panU, -halfW, halfW);
        w.panV = std::clamp(w.panV, -halfH, halfH);
        return true;
    }
    if (event.kind == Plat::InputEventKind::Release && w.keyBindings->Matches(KBA_Pan, event)) {
        CancelDrag();
        return true;
    }
    return false;
}

Math::Vector3f MiniMapImp::MotionToMap(float dx, float dy) const
{
    Math::Vector3f motion{dx, dy, 0.0f};
    // A point transform would normally add a translation; the basis has none, so it can be used
    // for a motion as well.
    motion.TransformPoint44(MiniMapInverseBasis(m_widget->transform));
    return motion;
}

// Takes the mouse lock and hides the cursor; CancelDrag undoes both, so a drag has to end there
// and not by writing dragState directly.
void MiniMapImp::StartDrag(int32_t state)
{
    MiniMapWidget& w = *m_widget;
    w.dragState = state;
    m_controls.CancelCameraInput();
    w.RequestMouseLock();
    m_controls.HideCursor();
}

void MiniMapImp::KeepCursorInside()
{
    // The limits are those of the whole widget, which can be larger than the map drawn in it.
    const MathPrim::Rect2f& r = m_widget->cursorRect;
    const Plat::CursorPos cursor = Plat::Input::GetCursorPos();
    const float x = std::clamp(cursor.x, r.x0, r.x1);
    const float y = std::clamp(cursor.y, r.y0, r.y1);
    // The cursor is written back only if it really left the rectangle, so ordinary motion is not
    // disturbed.
    if (x != cursor.x || y != cursor.y) Plat::Input::SetCursorPos(x, y);
}

void MiniMapImp::JumpCameraToCursor()
{
    const Plat::CursorPos cursor = Plat::Input::GetCursorPos();
    const Math::Vector3f point = ScreenToWorld(cursor.x, cursor.y);
    m_controls.SetCameraTarget(point);
    // Snapping comes after the new target is set, so that it is this target the view snaps to.
    m_controls.SnapCamera();
    dbTracef("GAME -- Minimap: camera to (%.1f, %.1f, %.1f)", point.x, point.y, point.z);
}

void MiniMapImp::CancelDrag()
{
    MiniMapWidget& w = *m_widget;
    // The check keeps lock and cursor calls in pairs: on an idle map this releases nothing, so
    // callers may use it at any time.
    if (w.dragState == MiniMapWidget::kCameraDrag || w.dragState == MiniMapWidget::kPanDrag) {
        w.ReleaseMouseLock();
        m_controls.ShowCursor();
    }
    w.dragState = MiniMapWidget::kIdle;
}

// ---- drawing

void MiniMapImp::OnRender()
{
    MiniMapWidget& w = *m_widget;
    if (!w.enabled) return;
    // Computed anew for each drawn frame, because the camera, zoom or pan may have changed since
    // the last one.
    UpdateTransform();
    // A window reported with no size counts as one pixel, so the pixel sizes below do not divide
    // by zero.
    const int32_t width = std::max(Plat::Window::GetWidth(), 1);
    const int32_t height = std::max(Plat::Window::GetHeight(), 1);
    MiniMapFrameInputs frame;
    frame.transform = &w.transform;
    frame.resources = &w.resources;
    frame.quad = &w.quad;
    frame.fogTexture = m_controls.GetFogOfWarTexture();
    frame.blips = &w.blips;
    frame.blipVertices = &w.blipVertices;
    // The rules post every blip anew each frame, mostly where it was: only
    // the blips that moved to another pixel or changed colour are written.
    frame.blipCache = &w.blipCache;
    // The blip squares sit in screen-local units: any change of the
    // transform moves them, the camera-locked origin too.
    frame.rebuildBlips = w.blipsDirty || w.rotateEnabled || w.zoomEnabled || w.panEnabled ||
                         w.mode == MiniMapWidget::MMAP_LockedToCamera;
    frame.circles = &w.circles;
    frame.pings = w.pings.get();
    // Passes no camera when the view area is switched off.
    frame.camera = w.showViewArea ? m_controls.GetCamera() : nullptr;
    frame.cameraTarget = m_controls.GetCameraTarget();
    frame.showViewArea = w.showViewArea;
    frame.mapScaleX = w.mapScaleX;
    frame.mapScaleY = w.mapScaleY;
    frame.verticalScale = w.verticalScale;
    frame.pixelX = 1.0f / static_cast<float>(width);
    frame.pixelY = 1.0f / static_cast<float>(height);
    frame.aspect = w.aspect;
    frame.clipRect = w.clipRect;
    // Apply and Restore enclose the drawing, so the map's view does not stay in force for what is
    // drawn next.
    w.view.Apply();
    // If the frame could not be drawn the flag stays set and the rebuild is tried again next time.
    if (DrawMiniMapFrame(frame)) w.blipsDirty = false;
    w.view.Restore();
    // Disabled maps return before this point, so it counts drawn frames; the destructor of the
    // main map reports it against the number of updates.
    ++m_framesDrawn;
    m_lastFrameBlips = w.blips.size();
}

// ---- MiniMap

MiniMap::MiniMap(MiniMapControls& controls) : m_imp(std::make_unique<MiniMapImp>(controls, true))
{
    // If the library cannot be added the map still works, but it is not offered to scripts and
    // does not become Instance().
    m_registered = LuaLibMan::AddLibrary(kLibraryName, this);
    if (!m_registered) return;
    // Before Lua is initialised there is no state to register with, so the library is then only
    // added to the library manager.
    if (GlobalLua::IsInitialized()) GlobalLua::GetState().RegisterLibrary(kLibraryName);
    if (s_processMiniMap == nullptr) s_processMiniMap = this;
}

MiniMap::MiniMap(MiniMap& leader)
    : m_imp(std::make_unique<MiniMapImp>(leader.GetImp().GetControls(), false)), m_leader(&leader)
{
    // A follower shares the leader's controls and registers no library. A map has one follower
    // link, so longer chains are built by following a follower.
    leader.m_follower = this;
}

MiniMap::~MiniMap()
{
    // The report reads its counters from m_imp, so it has to come before the reset at the end.
    if (s_processMiniMap == this) {
        s_processMiniMap = nullptr;
        // A game's account of its minimap: how many of its frames it drew.
        if (m_updates > 0) {
            dbTracef("GAME -- Minimap drew %u of %u frames, the last with %zu blips", m_imp->GetFramesDrawn(),
                     m_updates, m_imp->GetLastFrameBlips());
        }
    }
    if (m_registered) {
        // Undoes the constructor's steps in reverse. The script functions hold pointers into the
        // widget, so this must precede the reset of m_imp.
        if (GlobalLua::IsInitialized()) GlobalLua::GetState().DeRegisterLibrary(kLibraryName);
        LuaLibMan::RemLibrary(kLibraryName, this);
    }
    // Both neighbours drop their links to this map, but are not joined to each other: removing a
    // map from the middle of a chain cuts off those behind it from the leader's blips.
    if (m_leader != nullptr && m_leader->m_follower == this) m_leader->m_follower = nullptr;
    if (m_follower != nullptr) m_follower->m_leader = nullptr;
    m_imp.reset();
}

MiniMap* MiniMap::Instance()
{
    return s_processMiniMap;
}

void MiniMap::Bind(const char* screenName, const char* widgetName)
{
    m_imp->Bind(screenName, widgetName);
}

void MiniMap::Unbind()
{
    GetWidget().Unbind();
}

void MiniMap::ClearBlips()
{
    // Forgets the remembered player colours too, so the next blips ask for them afresh.
    m_colourMemoSize = 0;
    m_imp->ClearBlips();
    if (m_follower != nullptr) m_follower->ClearBlips();
}

// Asks the controls and remembers the answer while the fixed-size memo has room. Once it is full
// the colour is still right, it is just not stored and has to be asked for again.
uint32_t MiniMap::AskPlayerBlipColour(const Player* player)
{
    const uint32_t colour = m_imp->GetControls().GetPlayerColour(player);
    if (m_colourMemoSize < kColourMemo) m_colourMemo[m_colourMemoSize++] = {player, colour};
    return colour;
}

void MiniMap::AddPlayerBlip(float x, float z, const Player* player)
{
    // The followers ask the same controls: the colour is asked once.
    const uint32_t colour = PlayerBlipColour(player);
    for (MiniMap* map = this; map != nullptr; map = map->m_follower) map->m_imp->AddBlip(x, z, colour);
}

void MiniMap::AddColourBlip(float x, float z, const uint32_t* colour)
{
    // No colour, no blip (nothing to read it from).
    if (colour == nullptr) return;
    m_imp->AddBlip(x, z, *colour);
    if (m_follower != nullptr) m_follower->AddColourBlip(x, z, colour);
}

void MiniMap::AddCircle(float x, float z, float radius, const uint32_t* colour)
{
    if (colour == nullptr) return;
    m_imp->AddCircle(x, z, radius, *colour);
    if (m_follower != nullptr) m_follower->AddCircle(x, z, radius, colour);
}

// Returns the new ping's id, or 0 when there is no entity. Unlike blips, pings stay on this map
// and are not handed to its follower.
int32_t MiniMap::AddEntityPing(const Entity* entity, float duration, const char* imageFile)
{
    if (entity == nullptr) return 0;
    return GetPings()->AddEntityPing(*entity, duration, imageFile);
}

int32_t MiniMap::AddPositionPing(float x, float z, float duration, const char* imageFile)
{
    return GetPings()->AddPing(x, z, duration, imageFile);
}

// Pings the entity only if the local player owns it; otherwise it returns 0 and adds nothing.
int32_t MiniMap::AddLocalEntityPing(const Entity* entity, float duration, const char* imageFile)
{
    if (entity == nullptr || entity->GetOwner() != m_imp->GetControls().GetLocalPlayer()) return 0;
    return AddEntityPing(entity, duration, imageFile);
}

void MiniMap::RemovePing(int32_t id)
{
    GetPings()->RemovePing(id);
}

void MiniMap::ClearPings()
{
    GetPings()->Clear();
}

// Posts a blip for each ghost that is shown, choosing the colour in the order own colour, owner's
// colour, grey. A state of 72 (64 + 8) means the ghost appears only after it has been hidden once,
// and then in its own colour.
void MiniMap::AddGhostBlips()
{
    for (const MiniMapControls::Ghost& ghost : m_imp->GetControls().GetGhosts()) {
        if (!ghost.shown) continue;
        if ((ghost.state & kGhostWaitsForHide) != 0 && !ghost.hiddenOnce) continue;
        if ((ghost.state & kGhostOwnColour) != 0) {
            AddColourBlip(ghost.x, ghost.z, &ghost.colour);
        } else if (ghost.owner != nullptr) {
            AddPlayerBlip(ghost.x, ghost.z, ghost.owner);
        } else {
            AddColourBlip(ghost.x, ghost.z, &kGhostGrey);
        }
    }
}

void MiniMap::SetTargetingMode(bool on)
{
    // A drag must end before the mode changes, since OnInput would go on serving it and the mouse
    // would stay locked.
    m_imp->CancelDrag();
    GetWidget().targetingMode = on;
}

void MiniMap::SetRevealAll(bool reveal)
{
    m_imp->GetControls().SetRevealAll(reveal);
}

void MiniMap::RefreshFogOfWar()
{
    // Flipping the flag there and back is what makes the terrain write its
    // fog-of-war texture anew.
    MiniMapControls& controls = m_imp->GetControls();
    // The state is read first so that the second call leaves the flag as it was found.
    const bool reveal = controls.IsRevealAll();
    controls.SetRevealAll(!reveal);
    controls.SetRevealAll(reveal);
}

bool MiniMap::IsRevealAll()
{
    return m_imp->GetControls().IsRevealAll();
}

uint32_t MiniMap::GetRelationColour(int32_t kind)
{
    // Kinds the switch does not know get the world colour. The mapping keeps the callers'
    // numbering independent of the colour table's.
    int32_t relation = kColourWorld;
    switch (kind) {
    case kRelationSelf: relation = kColourSelf; break;
    case kRelationAlly: relation = kColourAlly; break;
    case kRelationEnemy: relation = kColourEnemy; break;
    default: break;
    }
    return m_imp->GetControls().GetRelationColour(relation);
}

bool MiniMap::Register(LuaConfig& config)
{
    config.SetNumber("MiniMapImp::MMAP_FixedPosition", MiniMapWidget::MMAP_FixedPosition);
    config.SetNumber("MiniMapImp::MMAP_LockedToCamera", MiniMapWidget::MMAP_LockedToCamera);
    // The functions below keep this raw pointer, so Unregister has to clear them before the widget
    // is destroyed. They change this map's settings and leave a follower's alone.
    MiniMapWidget* w = &GetWidget();
    // Values other than the two modes are ignored and the current mode stays.
    StoreLuaBindingObj(config, LuaBinding::MakeObj<void(long)>(config, "mm_setmode", [w](long mode) {
                           if (mode == MiniMapWidget::MMAP_FixedPosition ||
                               mode == MiniMapWidget::MMAP_LockedToCamera) {
                               w->mode = static_cast<int32_t>(mode);
                           }
                       }));
    StoreLuaBindingObj(
        config, LuaBinding::MakeObj<void(bool)>(config, "mm_setrotate", [w](bool on) { w->rotateEnabled = on; }));
    StoreLuaBindingObj(config,
                       LuaBinding::MakeObj<void(bool)>(config, "mm_setzoom", [w](bool on) { w->zoomEnabled = on; }));
    StoreLuaBindingObj(config,
                       LuaBinding::MakeObj<void(bool)>(config, "mm_setpan", [w](bool on) { w->panEnabled = on; }));
    StoreLuaBindingObj(config,
                       LuaBinding::MakeObj<void(bool)>(config, "mm_setenable", [w](bool on) { w->enabled = on; }));
    return true;
}

bool MiniMap::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    return true;
}

bool MiniMap::HandleInput(const Plat::InputEvent& event)
{
    return m_imp->OnInput(event);
}

void MiniMap::CancelDrag()
{
    // Walks the whole chain, so no follower is left in a drag either.
    for (MiniMap* map = this; map != nullptr; map = map->m_follower) map->m_imp->CancelDrag();
}

void MiniMap::Update(float dt)
{
    ++m_updates;
    for (MiniMap* map = this; map != nullptr; map = map->m_follower) {
        // Emptying the memo at each update lets a change of player colours show without anyone
        // having to announce it.
        map->m_colourMemoSize = 0;
        if (PingList* pings = map->GetPings()) pings->Update(dt);
    }
}

void MiniMap::SetShowViewArea(bool show)
{
    GetWidget().showViewArea = show;
}

// ---- MiniMapGameControls

namespace {

GameObj* MiniMapRunningGame()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app ? app->GetRunningGameObj() : nullptr;
}

World* MiniMapRunningWorld()
{
    // The game is looked up on each call, not cached, so the answer follows the running game; null
    // means there is none or it has no world.
    GameObj* game = MiniMapRunningGame();
    return game ? game->GetWorld() : nullptr;
}

// The height map behind the world's terrain, when the terrain holder keeps
// it (its reveal-all flag and fog of war live there).
TerrainHM* MiniMapHeldTerrain()
{
    World* world = MiniMapRunningWorld();
    TerrainHolder* holder = TerrainHolder::Instance();
    if (world == nullptr || holder == nullptr || holder->GetTerrain() == nullptr) return nullptr;
    // The holder's terrain counts only if it is the very object the world uses; the cast makes
    // both sides pointers to the same base type before comparing. Any mismatch gives null.
    return static_cast<const SimTerrain*>(holder->GetTerrain()) == world->GetTerrain() ? holder->GetTerrain() : nullptr;
}

// Colours without the team-colour defaults: grey, green, blue, red.
constexpr uint32_t kMiniMapFallbackColours[4] = {0xFFC8C8C8u, 0xFF00FF00u, 0xFF4080FFu, 0xFFFF0000u};

} // namespace

// The world view is kept by reference and must outlive these controls.
MiniMapGameControls::MiniMapGameControls(SimVisWidget& worldView) : m_worldView(worldView) {}

MiniMapGameControls::~MiniMapGameControls() = default;

const SimTerrain* MiniMapGameControls::GetTerrain() const
{
    World* world = MiniMapRunningWorld();
    return world ? world->GetTerrain() : nullptr;
}

bool MiniMapGameControls::IsRevealAll() const
{
    const TerrainHM* terrain = MiniMapHeldTerrain();
    // Without a held terrain the answer is false, and SetRevealAll then does nothing.
    return terrain != nullptr && terrain->IsFogOfWarOff();
}

void MiniMapGameControls::SetRevealAll(bool reveal)
{
    if (TerrainHM* terrain = MiniMapHeldTerrain()) terrain->SetFogOfWarOff(reveal);
}

// The texture is handed out only when the held terrain is also the world's, so fog belonging to
// another terrain is not shown. Null means there is no fog to draw.
vx::Texture* MiniMapGameControls::GetFogOfWarTexture() const
{
    TerrainHolder* holder = TerrainHolder::Instance();
    const Terrain* terrain =
        holder != nullptr && MiniMapHeldTerrain() != nullptr ? holder->GetRenderTerrain() : nullptr;
    const Texture* texture = terrain != nullptr ? terrain->GetFogOfWarTexture() : nullptr;
    return texture != nullptr ? texture->GetDeviceTexture() : nullptr;
}

bool MiniMapGameControls::IsDoubleGrid() const
{
    const SimTerrain* terrain = GetTerrain();
    return terrain != nullptr && terrain->HasBorder();
}

const ScenarioInfo* MiniMapGameControls::GetScenario() const
{
    GameObj* game = MiniMapRunningGame();
    const GameInfo* info = game ? game->GetGameInfo() : nullptr;
    return info ? &info->GetScenarioInfo() : nullptr;
}

const Player* MiniMapGameControls::GetLocalPlayer() const
{
    GameObj* game = MiniMapRunningGame();
    return game ? game->GetLocalPlayer() : nullptr;
}

uint32_t MiniMapGameControls::GetPlayerColour(const Player* player) const
{
    // The call below also writes the relation it found here; only the colour is used.
    int32_t relation = kColourWorld;
    if (const TeamColourUIDefaults* colours = GetTeamColourUIDefaults()) {
        return colours->GetRelationColour(player, GetLocalPlayer(), TeamColourUIDefaults::Bright, relation);
    }
    const Player* local = GetLocalPlayer();
    if (player == nullptr) return kMiniMapFallbackColours[kColourWorld];
    // Without the team-colour defaults alliances are not looked up: the local player is green and
    // all others, allies included, are red. If there is no local player, every player is green.
    return player == local || local == nullptr ? kMiniMapFallbackColours[kColourSelf]
                                               : kMiniMapFallbackColours[kColourEnemy];
}

uint32_t MiniMapGameControls::GetRelationColour(int32_t relation) const
{
    // Values out of range become World before they can index the fallback table.
    if (relation < kColourWorld || relation > kColourEnemy) relation = kColourWorld;
    if (const TeamColourUIDefaults* colours = GetTeamColourUIDefaults()) {
        return colours->GetColour(relation, TeamColourUIDefaults::Bright);
    }
    return kMiniMapFallbackColours[relation];
}

const Entity* MiniMapGameControls::FindEntity(uint32_t id) const
{
    World* world = MiniMapRunningWorld();
    return world ? world->GetEntity(id) : nullptr;
}

// Copies the ghosts into plain records, so the map does not touch the manager's objects while it
// posts blips. Without a manager the list is empty.
std::vector<MiniMapControls::Ghost> MiniMapGameControls::GetGhosts() const
{
    std::vector<Ghost> out;
    GhostManager* ghosts = GhostManager::Instance();
    if (ghosts == nullptr) return out;
    out.reserve(ghosts->GetGhostCount());
    for (GhostManager::Ghost* ghost : ghosts->GetGhosts()) {
        if (ghost == nullptr) continue;
        const Math::Vector3f position = ghost->GetTransform().GetTranslation();
        const GhostInterface::Colour& c = ghost->GetColour();
        Ghost record;
        record.shown = ghost->IsShown();
        record.state = ghost->GetState();
        record.hiddenOnce = ghost->WasHiddenOnce();
        record.x = position.x;
        record.z = position.z;
        // Packs the channels as ARGB, widening each to 32 bits before it is shifted: 255, 200,
        // 200, 200 gives 0xFFC8C8C8.
        record.colour = (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.b};
        record.owner = ghost->GetOwner();
        out.push_back(record);
    }
    return out;
}

void MiniMapGameControls::CancelCameraInput()
{
    if (WorldViewSM* sm = m_worldView.GetStateMachine()) sm->CancelModes(WorldViewSM::kCancelCamera, false);
}

void MiniMapGameControls::TargetAt(const Math::Vector3f& point)
{
    if (WorldViewSM* sm = m_worldView.GetStateMachine()) sm->TargetAt(point);
}

void MiniMapGameControls::CancelTargeting()
{
    if (WorldViewSM* sm = m_worldView.GetStateMachine()) sm->CancelTargeting();
}

Math::Vector3f MiniMapGameControls::GetCameraTarget() const
{
    CameraCL* camera = m_worldView.GetCameraCL();
    const CameraGamePan* pan = camera ? camera->GetGamePan() : nullptr;
    // Without a pan camera the world's origin is returned, so a map locked to the camera is then
    // centred there.
    return pan ? pan->GetTarget() : Math::Vector3f{0.0f, 0.0f, 0.0f};
}

void MiniMapGameControls::SetCameraTarget(const Math::Vector3f& point)
{
    if (CameraCL* camera = m_worldView.GetCameraCL()) camera->SetTarget(point);
}

void MiniMapGameControls::SnapCamera()
{
    if (CameraCL* camera = m_worldView.GetCameraCL()) camera->SnapView();
}

void MiniMapGameControls::StopFollowing()
{
    if (CameraCL* camera = m_worldView.GetCameraCL()) camera->StopFollowing();
}

const CameraDesc* MiniMapGameControls::GetCamera() const
{
    const ra::CameraManager* cameras = ra::CameraManager::Instance();
    // Points at the manager's own camera, so the pointer must not be kept beyond the manager's
    // life.
    return cameras ? &cameras->GetCamera() : nullptr;
}

void MiniMapGameControls::OrderAtPoint(const Math::Vector3f& point)
{
    if (ContextOrder* order = m_worldView.GetContextOrder()) order->AtPoint(point);
}

void MiniMapGameControls::HideCursor()
{
    if (CursorManager* cursors = CursorManager::Instance()) cursors->HideCursor();
}

void MiniMapGameControls::ShowCursor()
{
    if (CursorManager* cursors = CursorManager::Instance()) cursors->ShowCursor();
}

const KeyBindings& MiniMapGameControls::GetKeyBindings() const
{
    ApplicationServices* app = ApplicationServices::Instance();
    if (const KeyBindings* bindings = app ? app->GetKeyBindings() : nullptr) return *bindings;
    // Default bindings are made on first need and kept as a member, because the method returns a
    // reference that has to stay valid. MiniMapImp stores that address when it is built, so a map
    // keeps the bindings it got then.
    if (!m_ownBindings) m_ownBindings = std::make_unique<KeyBindings>();
    return *m_ownBindings;
}
