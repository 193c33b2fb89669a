/*
 * Turns input events into camera commands, selection commands and target picks. Camera and
 * selection input each keep a mode that a press or drag opens and a release closes; their Update
 * functions refresh what must go on without new events, and Cancel abandons the mode. The two pick
 * states hold the callbacks given to Begin and report clicks through them, while the picker object
 * tracks the target. HandleInput returns true when an event was used, and some paths act on an
 * event yet return false so that others can see it too.
 */
#include "Src/GameObj/GUI/WorldViewInputStates.h"

#include "Engine/Plat/Input.h"
#include "Simulation/KeyBindings.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GUI/WorldViewControls.h"

namespace {

// The hotkey groups "Group1" to "Group10".
constexpr uint32_t kWorldViewHotkeyGroups = 10;

// The camera's pan keys of the arrow-key actions and of the screen-edge
// actions, in the order left, right, up, down.
struct CameraPanKey {
    int32_t action;
    int32_t panKey;
};
// The arrow actions use pan keys 0 to 3 and the edge actions 4 to 7. Keeping them apart lets an
// edge be released without letting go of an arrow key for the same direction.
constexpr CameraPanKey kCameraPanKeys[] = {{KBA_PanLeft, 2}, {KBA_PanRight, 3}, {KBA_PanUp, 0}, {KBA_PanDown, 1}};
struct CameraScreenPanKey {
    int32_t action;
    int32_t panKey;
    // Set in m_screenPanBits while this edge holds its pan key.
    int32_t bit;
};
constexpr CameraScreenPanKey kCameraScreenPanKeys[] = {{KBA_ScreenPanLeft, 6, CameraInputState::kLeft},
                                                       {KBA_ScreenPanRight, 7, CameraInputState::kRight},
                                                       {KBA_ScreenPanUp, 4, CameraInputState::kUp},
                                                       {KBA_ScreenPanDown, 5, CameraInputState::kDown}};

// Undoes freezing and hiding only; callers that locked or clipped the cursor undo that themselves.
void FreeWorldViewCursor()
{
    Plat::Input::UnFreezeCursor();
    ShowWorldViewCursor();
}

} // namespace

// Uses the platform's cursor only while no cursor manager exists. Each call is meant to be matched
// by ShowWorldViewCursor.
void HideWorldViewCursor()
{
    if (CursorManager::IsCreated()) {
        CursorManager::Instance()->HideCursor();
    } else {
        Plat::Input::HideCursor();
    }
}

void ShowWorldViewCursor()
{
    if (CursorManager::IsCreated()) {
        CursorManager::Instance()->ShowCursor();
    } else {
        Plat::Input::ShowCursor();
    }
}

// ---------------------------------------------------------------- camera

bool CameraInputState::TakeScreenPanPress(const Plat::InputEvent& event)
{
    for (const CameraScreenPanKey& pan : kCameraScreenPanKeys) {
        if (!m_bindings.Matches(pan.action, event)) continue;
        m_mode = kScreenPan;
        m_camera.SetPanKey(pan.panKey, true);
        // Bits add up, so a second edge pressed in a corner pans along both axes and each edge can
        // be released separately.
        m_screenPanBits |= pan.bit;
        return true;
    }
    if (m_bindings.Matches(KBA_Pan, event)) {
        StartPanDrag();
        return true;
    }
    return false;
}

void CameraInputState::StartPanDrag()
{
    // Drops arrow keys as well as edge keys, so that held keys do not add to the movement of the
    // drag.
    m_camera.ClearPanKeys();
    m_screenPanBits = 0;
    m_mode = kPanDrag;
    Plat::Input::FreezeCursor();
    Plat::Input::LockCursor();
    Plat::Input::ClipCursor(0.0f, 0.0f, 1.0f, 1.0f);
    HideWorldViewCursor();
}

bool CameraInputState::HandleInput(const Plat::InputEvent& event)
{
    // Arrow keys are handled before the mode is looked at, so they work in every mode, and press
    // and release share one path.
    if (event.kind == Plat::InputEventKind::Press || event.kind == Plat::InputEventKind::Release) {
        for (const CameraPanKey& pan : kCameraPanKeys) {
            if (m_bindings.Matches(pan.action, event)) {
                m_camera.SetPanKey(pan.panKey, event.kind == Plat::InputEventKind::Press);
                return true;
            }
        }
    }
    if (event.kind == Plat::InputEventKind::Press) {
        if (m_mode == kNone) {
            if (m_bindings.Matches(KBA_MouseCamera, event)) {
                m_mode = kMouseCamera;
                Plat::Input::FreezeCursor();
                Plat::Input::LockCursor();
                HideWorldViewCursor();
                return true;
            }
            if (TakeScreenPanPress(event)) return true;
        } else if (m_mode == kMouseCamera) {
            // The cursor is already frozen, locked and hidden by the mouse camera, so only the
            // mode changes. The press is not reported as used here and goes on to the checks at
            // the end.
            if (m_bindings.Matches(KBA_Pan, event)) m_mode = kPanDrag;
        } else if (m_mode == kScreenPan) {
            if (TakeScreenPanPress(event)) return true;
        }
    } else if (event.kind == Plat::InputEventKind::Release) {
        if (m_mode == kMouseCamera) {
            if (m_bindings.Matches(KBA_MouseCamera, event)) {
                // With both inputs held, letting go of one hands over to the other's mode and the
                // cursor stays hidden; only when neither is held is it given back.
                if (m_bindings.IsHeld(KBA_Pan)) {
                    m_mode = kPanDrag;
                } else {
                    m_mode = kNone;
                    Plat::Input::UnLockCursor();
                    FreeWorldViewCursor();
                }
                return true;
            }
        } else if (m_mode == kPanDrag) {
            // Asks whether the pan input is still held instead of matching the event, so any
            // release that arrives after it was let go ends the drag.
            if (!m_bindings.IsHeld(KBA_Pan)) {
                if (m_bindings.IsHeld(KBA_MouseCamera)) {
                    m_mode = kMouseCamera;
                } else {
                    m_mode = kNone;
                    Plat::Input::UnclipCursor();
                    Plat::Input::UnLockCursor();
                    FreeWorldViewCursor();
                }
                return true;
            }
        } else if (m_mode == kScreenPan) {
            for (const CameraScreenPanKey& pan : kCameraScreenPanKeys) {
                if (!m_bindings.Matches(pan.action, event)) continue;
                m_camera.SetPanKey(pan.panKey, false);
                m_screenPanBits &= ~pan.bit;
                // With left and up both active, releasing left clears only its bit and the mode
                // goes on until up is released too.
                if (m_screenPanBits == 0) m_mode = kNone;
                return true;
            }
        }
    } else if (event.kind == Plat::InputEventKind::PointerMove) {
        if (m_mode == kMouseCamera) {
            // A held zoom key turns vertical movement into zoom; horizontal movement is then
            // ignored.
            if (m_bindings.IsHeld(KBA_ZoomPrimary) || m_bindings.IsHeld(KBA_ZoomSecondary)) {
                m_camera.Zoom(event.dy);
            } else {
                m_camera.AddOrbit(event.dx);
                m_camera.AddDeclination(event.dy);
            }
            return true;
        }
        if (m_mode == kPanDrag) {
            m_camera.MousePan(event.dx, event.dy);
            return true;
        }
    } else if (event.kind == Plat::InputEventKind::Wheel) {
        // The sign is turned round: a wheel step of 1 reaches the camera as -1.
        m_camera.WheelZoom(-event.wheel);
        return true;
    }
    if (event.kind == Plat::InputEventKind::Press && m_bindings.Matches(KBA_DefaultCam, event)) {
        m_camera.DefaultView();
        return true;
    }
    // In mouse-camera mode an action event that got this far is reported as used, so a caller that
    // stops at true passes it no further.
    return m_mode == kMouseCamera && m_bindings.Matches(KBA_DoAction, event);
}

void CameraInputState::Update()
{
    if (m_mode != kScreenPan || m_screenPanBits == 0) return;
    // One edge action still held keeps the pan as it is; the keys are dropped only when none is
    // held.
    for (const CameraScreenPanKey& pan : kCameraScreenPanKeys) {
        if (m_bindings.IsHeld(pan.action)) return;
    }
    // The pointer left the edge without a release reaching us.
    m_screenPanBits = 0;
    for (const CameraScreenPanKey& pan : kCameraScreenPanKeys) m_camera.SetPanKey(pan.panKey, false);
}

// Gives up whichever mode is on without waiting for its release. Arrow pan keys are cleared as
// well, so a key still held down has to be pressed again to pan.
void CameraInputState::Cancel()
{
    if (m_mode == kMouseCamera || m_mode == kPanDrag) {
        FreeWorldViewCursor();
    } else if (m_mode == kScreenPan) {
        m_screenPanBits = 0;
    }
    m_camera.ClearPanKeys();
    m_mode = kNone;
}

// ------------------------------------------------------------- selection

bool SelectionInputState::Replaces() const
{
    // Read when picks are applied, so what counts is the modifier's state at the release or double
    // click, not at the first press.
    return !m_bindings.IsHeld(KBA_SelectModifier);
}

// Does nothing unless CaptureCursor came first. Picks are committed only when something was
// picked, so a miss does not commit.
void SelectionInputState::ClickPick()
{
    if (!m_selection.IsCursorCaptured()) return;
    m_selection.UpdateCapturedCursor();
    if (m_selection.PickUnderCursor(true)) m_selection.CommitPicks();
}

bool SelectionInputState::HandleInput(const Plat::InputEvent& event)
{
    switch (event.kind) {
    case Plat::InputEventKind::PointerMove:
        // Any movement starts the click cycle afresh, during a box drag as well.
        m_selection.ResetClickCycle();
        if (m_mode == kBoxDrag) {
            m_selection.UpdateBox();
            m_selection.BoxSelect();
        } else {
            m_selection.PickUnderCursor(true);
        }
        m_selection.CommitPicks();
        // Never consumed, so other handlers can follow the pointer too.
        return false;
    case Plat::InputEventKind::DragStart: {
        if (m_mode == kBoxDrag || !m_bindings.IsHeld(KBA_Select)) return false;
        // The press that led to this drag already captured the cursor and made a pick; both are
        // undone so that the click's pick does not end up in the box's result.
        if (m_mode == kClickPending) {
            m_selection.ReleaseCursor();
            m_selection.ClearPendingPicks();
        }
        m_mode = kBoxDrag;
        // The event's position is only the starting value; the box begins at whatever GetDragStart
        // leaves in it.
        Plat::CursorPos start{event.x, event.y};
        Plat::Input::GetDragStart(event.key, start);
        m_selection.BeginBox(Math::Vector2f(start.x, start.y));
        m_selection.UpdateBox();
        m_selection.BoxSelect();
        m_selection.CommitPicks();
        return true;
    }
    case Plat::InputEventKind::Press:
        // While a click or box is under way no new press is taken, hotkey groups included.
        if (m_mode != kIdle) return false;
        if (m_bindings.Matches(KBA_Select, event)) {
            // Left unconsumed on purpose: later handlers see the press too.
            m_mode = kClickPending;
            m_selection.CaptureCursor();
            ClickPick();
            return false;
        }
        for (uint32_t i = 0; i < kWorldViewHotkeyGroups; ++i) {
            // Relies on the ten group actions having consecutive values: the action for group 3 is
            // KBA_Group1 + 2 and selects index 2. If both modifiers are held, assigning wins over
            // adding.
            if (!m_bindings.Matches(KBA_Group1 + static_cast<int32_t>(i), event)) continue;
            if (m_bindings.IsHeld(KBA_AssignGroup)) {
                m_selection.AssignHotkeyGroup(i);
            } else if (m_bindings.IsHeld(KBA_AddGroupToSelection)) {
                m_selection.AddHotkeyGroupToSelection(i);
            } else {
                m_selection.SelectHotkeyGroup(i);
            }
            return true;
        }
        return false;
    case Plat::InputEventKind::Release:
        // The double click has already applied its selection, so the next release, of whichever
        // key, is swallowed here and cannot count as a click.
        if (m_doubleClickDone) {
            m_doubleClickDone = false;
            m_mode = kIdle;
            return true;
        }
        if (m_mode == kClickPending) {
            if (m_bindings.Matches(KBA_Select, event)) {
                // Picks once more so that the result matches the cursor at the release. Escape
                // skips this and the apply, and goes straight to the clean-up.
                ClickPick();
                m_selection.ApplyPendingPicks(false, Replaces());
            } else if (!m_bindings.Matches(KBA_Escape, event)) {
                return false;
            }
            m_selection.ReleaseCursor();
            m_selection.ClearPendingPicks();
            m_mode = kIdle;
            return true;
        }
        if (m_mode == kBoxDrag) {
            if (m_bindings.Matches(KBA_Select, event)) {
                m_selection.UpdateBox();
                m_selection.BoxSelect();
                m_selection.CommitPicks();
                // The box is brought up to date before it is applied, and applied before the
                // pending picks are cleared below. It passes true for the variant where a single
                // click passes false.
                m_selection.ApplyPendingPicks(true, Replaces());
            } else if (!m_bindings.Matches(KBA_Escape, event)) {
                return false;
            }
            m_selection.EndBox();
            m_selection.ClearPendingPicks();
            m_mode = kIdle;
            return true;
        }
        return false;
    case Plat::InputEventKind::DoubleClick:
        if (m_mode == kBoxDrag || !m_bindings.Matches(KBA_Select, event)) return false;
        // With no click pending, the capture and pick of a normal press are made up for here, so
        // that the companions are picked after an ordinary pick in both cases.
        if (m_mode == kIdle) {
            m_mode = kClickPending;
            m_selection.CaptureCursor();
            ClickPick();
        }
        m_doubleClickDone = true;
        m_selection.PickWithCompanions();
        m_selection.CommitPicks();
        // Must come before ClearPendingPicks, which would leave nothing to apply.
        m_selection.ApplyPendingPicks(true, Replaces());
        m_mode = kIdle;
        m_selection.ReleaseCursor();
        m_selection.ClearPendingPicks();
        return true;
    default: return false;
    }
}

void SelectionInputState::Update()
{
    // Pruning comes first, then an open click or box is picked again, so the result stays current
    // when the scene moves under a still pointer.
    m_selection.PruneSelection();
    if (m_mode == kClickPending) {
        ClickPick();
    } else if (m_mode == kBoxDrag) {
        m_selection.UpdateBox();
        m_selection.BoxSelect();
        m_selection.CommitPicks();
    }
}

void SelectionInputState::Cancel()
{
    if (m_mode == kClickPending) {
        m_selection.ReleaseCursor();
        // Unlike a normal end, the picked set is cleared too, and nothing is applied to the
        // selection.
        m_selection.ClearPicked();
        m_selection.ClearPendingPicks();
    } else if (m_mode == kBoxDrag) {
        m_selection.EndBox();
        m_selection.ClearPicked();
        m_selection.ClearPendingPicks();
        Plat::Input::UnLockCursor();
    }
    m_mode = kIdle;
}

// ---------------------------------------------------------- position pick

void PositionPickState::Begin(const EntityBlueprint* placement, const PickCancelCallback& cancel,
                              const PickConfirmCallback& confirm, const PositionPickUpdateCallback& update)
{
    m_cancel = cancel;
    m_confirm = confirm;
    m_picker.SetUpdateCallback(update);
    m_picker.SetPlacement(placement);
    m_active = 1;
    // Switched on last, when callback and placement are in place. A hidden state set earlier still
    // holds: the pick is then active but its picker stays off until SetHidden(false).
    m_picker.SetActive(!m_hidden);
}

// Neither button ends the pick here; that is left to the callbacks, which may call End. An event
// counts as used even when its callback is empty.
bool PositionPickState::HandleInput(const Plat::InputEvent& event)
{
    if (event.kind == Plat::InputEventKind::Press) {
        // Copies: the rules may end the pick from inside their callback.
        if (m_bindings.Matches(KBA_DoAction, event)) {
            const PickCancelCallback cancel = m_cancel;
            if (cancel) cancel.function(cancel.user);
            return true;
        }
        if (m_bindings.Matches(KBA_Select, event)) {
            const PickConfirmCallback confirm = m_confirm;
            // Called for an invalid point too; the last argument tells the receiver whether the
            // point may be used.
            if (confirm) confirm.function(confirm.user, m_picker.GetPoint(), nullptr, m_picker.IsValid());
            return true;
        }
    }
    return event.kind == Plat::InputEventKind::PointerMove;
}

bool PositionPickState::Cancel()
{
    const PickCancelCallback cancel = m_cancel;
    if (cancel) {
        cancel.function(cancel.user);
        // The callback decides: the result is true only if it ended the pick. Without a callback
        // the pick is ended directly.
        return !IsActive();
    }
    End();
    return true;
}

// May be called from inside a cancel or confirm callback, since the callers run a copy and not the
// members cleared here.
void PositionPickState::End()
{
    m_picker.SetActive(false);
    m_picker.SetPlacement(nullptr);
    m_picker.SetUpdateCallback({});
    m_active = 0;
    m_cancel = {};
    m_confirm = {};
}

void PositionPickState::SetHidden(bool hidden)
{
    // Remembered even when no pick is active, so that the next Begin and MouseEntered respect it.
    m_hidden = hidden;
    if (IsActive()) m_picker.SetActive(!hidden);
}

void PositionPickState::MouseEntered()
{
    if (IsActive() && !m_hidden) m_picker.SetActive(true);
}

void PositionPickState::MouseLeft()
{
    // Only the picker is switched off; the pick itself stays active and resumes when the mouse
    // comes back.
    if (IsActive()) m_picker.SetActive(false);
}

// ------------------------------------------------------------ entity pick

void EntityPickState::Begin(int32_t kind, const PickCancelCallback& cancel, const PickConfirmCallback& confirm,
                            const EntityPickUpdateCallback& update)
{
    m_cancel = cancel;
    m_confirm = confirm;
    m_followCursor = kind == kFollowCursorKind;
    m_picker.SetUpdateCallback(update);
    m_active = 1;
    // On at once: this pick has no hidden state to respect.
    m_picker.SetActive(true);
}

bool EntityPickState::HandleInput(const Plat::InputEvent& event)
{
    if (event.kind == Plat::InputEventKind::Press) {
        if (m_bindings.Matches(KBA_DoAction, event)) {
            CancelTargeting();
            return true;
        }
        if (m_bindings.Matches(KBA_Select, event)) {
            const PickConfirmCallback confirm = m_confirm;
            if (confirm) confirm.function(confirm.user, m_picker.GetPoint(), m_picker.GetEntity(), m_picker.GetFlag());
            return true;
        }
        return false;
    }
    if (event.kind == Plat::InputEventKind::PointerMove) {
        // Movement updates the pick under the cursor through the ordinary selection commands, so
        // the selection's own input need not see the event.
        m_selection.PickUnderCursor(true);
        m_selection.CommitPicks();
        return true;
    }
    return false;
}

void EntityPickState::End()
{
    // The stored callbacks stay in place until the next Begin replaces them.
    m_picker.SetActive(false);
    m_active = 0;
}

// Confirms a given point as if it had been clicked, with no entity. The picker gets the point
// first, so that it agrees with what the callback receives.
void EntityPickState::TargetAt(const Math::Vector3f& point)
{
    if (!IsActive()) return;
    const PickConfirmCallback confirm = m_confirm;
    m_picker.SetPoint(point);
    if (confirm) confirm.function(confirm.user, point, nullptr, m_picker.GetFlag());
}

void EntityPickState::CancelTargeting()
{
    // Only tells the owner; the pick goes on unless the callback calls End. The copy keeps the
    // call valid if the callback starts another pick.
    const PickCancelCallback cancel = m_cancel;
    if (cancel) cancel.function(cancel.user);
}

void EntityPickState::MouseEntered()
{
    if (IsActive()) m_picker.SetActive(true);
}

void EntityPickState::MouseLeft()
{
    if (IsActive()) m_picker.SetActive(false);
}
