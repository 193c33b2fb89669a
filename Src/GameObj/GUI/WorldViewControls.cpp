/*
 * Connects the world view's input states to the game's objects. The camera and selection classes
 * pass each command straight on to the controller they hold by reference and hand its result back
 * unchanged, so that controller must outlive them. The host class answers questions instead: it
 * finds the current camera for viewport and projection, asks the screen manager about hovering,
 * and passes on orders and leftover input where a receiver is set.
 */
#include "Src/GameObj/GUI/WorldViewControls.h"

#include "Engine/UI/ScreenManager.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraManager.h"
#include "Simulation/SelectionCL.h"
#include "Src/GameObj/GUI/ContextOrder.h"
#include "math/CameraDesc.h"

void CameraCLControls::SetPanKey(int32_t index, bool held)
{
    m_camera.SetPanKey(index, held);
}
void CameraCLControls::ClearPanKeys()
{
    m_camera.ClearPanKeys();
}
void CameraCLControls::AddOrbit(float amount)
{
    m_camera.AddOrbit(amount);
}
void CameraCLControls::AddDeclination(float amount)
{
    m_camera.AddDeclination(amount);
}
void CameraCLControls::Zoom(float amount)
{
    m_camera.Zoom(amount);
}
void CameraCLControls::MousePan(float x, float y)
{
    m_camera.MousePan(x, y);
}
void CameraCLControls::WheelZoom(float amount)
{
    m_camera.WheelZoom(amount);
}
void CameraCLControls::DefaultView()
{
    m_camera.DefaultView();
}

void SelectionCLControls::ResetClickCycle()
{
    m_selection.ResetClickCycle();
}
bool SelectionCLControls::PickUnderCursor(bool expand)
{
    return m_selection.PickUnderCursor(expand);
}
bool SelectionCLControls::PickWithCompanions()
{
    return m_selection.PickWithCompanions();
}
void SelectionCLControls::CommitPicks()
{
    m_selection.CommitPicks();
}
void SelectionCLControls::ApplyPendingPicks(bool variant, bool replace)
{
    m_selection.ApplyPendingPicks(variant, replace);
}
void SelectionCLControls::BeginBox(const Math::Vector2f& point)
{
    m_selection.BeginBox(point);
}
void SelectionCLControls::UpdateBox()
{
    m_selection.UpdateBox();
}
bool SelectionCLControls::BoxSelect()
{
    return m_selection.BoxSelect();
}
void SelectionCLControls::EndBox()
{
    m_selection.EndBox();
}
void SelectionCLControls::CaptureCursor()
{
    m_selection.CaptureCursor();
}
void SelectionCLControls::ReleaseCursor()
{
    m_selection.ReleaseCursor();
}
bool SelectionCLControls::IsCursorCaptured() const
{
    return m_selection.IsCursorCaptured();
}
void SelectionCLControls::UpdateCapturedCursor()
{
    m_selection.UpdateCapturedCursor();
}
void SelectionCLControls::ClearPicked()
{
    m_selection.ClearPicked();
}
void SelectionCLControls::ClearPendingPicks()
{
    m_selection.ClearPendingPicks();
}
void SelectionCLControls::ClearPicks()
{
    m_selection.ClearPicks();
}
void SelectionCLControls::SelectHotkeyGroup(uint32_t index)
{
    m_selection.SelectHotkeyGroup(index);
}
void SelectionCLControls::AssignHotkeyGroup(uint32_t index)
{
    m_selection.AssignHotkeyGroup(index);
}
void SelectionCLControls::AddHotkeyGroupToSelection(uint32_t index)
{
    m_selection.AddHotkeyGroupToSelection(index);
}
void SelectionCLControls::PruneSelection()
{
    m_selection.PruneSelection();
}
bool SelectionCLControls::UpdateHover()
{
    return m_selection.UpdateHover();
}

// Looked up on each call and not cached, so a change of camera takes effect at once. A camera
// given through SetCamera wins over the manager's and must stay alive until it is replaced; null
// means that there is none at all.
const CameraDesc* WorldViewHostImp::Camera() const
{
    if (m_camera != nullptr) return m_camera;
    ra::CameraManager* manager = ra::CameraManager::Instance();
    return manager != nullptr ? &manager->GetCamera() : nullptr;
}

MathPrim::Rect2f WorldViewHostImp::GetViewport() const
{
    const CameraDesc* camera = Camera();
    // Without a camera the view counts as the whole window, 0 to 1 on both axes.
    return camera != nullptr ? camera->viewport : MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f);
}

bool WorldViewHostImp::Project(const Math::Vector3f& point, float& nx, float& ny) const
{
    const CameraDesc* camera = Camera();
    // nx and ny keep their old values on this path, so callers must check the result first.
    if (camera == nullptr) return false;
    Math::Vector3f projected;
    CameraDesc::ProjectPoint(projected, *camera, point);
    nx = projected.x;
    ny = projected.y;
    // True means that a camera was there, not that the point is in view: the coordinates are not
    // tested against -1 to 1.
    return true;
}

bool WorldViewHostImp::MayHover() const
{
    const UI::ScreenManager& screens = UI::ScreenManager::i();
    // Two active screens still allow hovering if neither is of type 0; with one of type 0 among
    // them it is off.
    return screens.CountActiveScreens() == 1 || screens.CountActiveScreens(0) == 0;
}

void WorldViewHostImp::OrderAtCursor()
{
    if (m_contextOrder != nullptr) m_contextOrder->AtCursor();
}

bool WorldViewHostImp::OfferToGameUI(const Plat::InputEvent& event)
{
    // Calling an empty std::function throws, so an unset handler is answered with false.
    return m_gameUIInput ? m_gameUIInput(event) : false;
}
