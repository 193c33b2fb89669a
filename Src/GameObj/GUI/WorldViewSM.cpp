/*
 * Turns input events and frames into camera movement, selection and picks, with m_state telling
 * which input state is in charge. An event goes through HandleInput to Dispatch, and one that no
 * state takes becomes an order at the cursor or is offered to the game UI. Update does the same
 * states' work per frame while the mouse is inside. The camera is asked before selection or a
 * running pick, so it can move in the middle of a pick. Beginning, ending and cancelling modes
 * also set m_state, which must stay in step with the modes the input states hold themselves.
 */
#include "Src/GameObj/GUI/WorldViewSM.h"

#include "Engine/Plat/Input.h"
#include "Simulation/KeyBindings.h"
#include "Src/GameObj/GUI/WorldViewControls.h"
#include "Src/GameObj/GUI/WorldViewInputStates.h"

#include <algorithm>
#include <cmath>

namespace {

// Screen-edge panning is left out: the cursor still moves and points at things during it, so
// picking can go on.
bool IsCameraCursorDrag(int32_t cameraMode)
{
    return cameraMode == CameraInputState::kMouseCamera || cameraMode == CameraInputState::kPanDrag;
}

// Window fractions inside the window; a coordinate that is not a number
// takes the cursor's.
float HoldInsideWindow(float value, float cursor)
{
    // Tested first because std::clamp hands NaN back unchanged, every comparison with it being
    // false.
    if (std::isnan(value)) return cursor;
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

// The input states hold references to the bindings, camera, selection and pickers, so all of these
// must outlive the state machine.
WorldViewSM::WorldViewSM(const KeyBindings& bindings, WorldViewCamera& camera, WorldViewSelection& selection,
                         WorldViewHost& host, PositionPicker& positionPicker, EntityPicker& entityPicker)
    : m_bindings(bindings), m_selection(selection), m_host(host), m_positionPicker(positionPicker),
      m_entityPicker(entityPicker), m_cameraState(std::make_unique<CameraInputState>(bindings, camera)),
      m_selectionState(std::make_unique<SelectionInputState>(bindings, selection)),
      m_positionPickState(std::make_unique<PositionPickState>(bindings, positionPicker)),
      m_entityPickState(std::make_unique<EntityPickState>(bindings, entityPicker, selection))
{}

WorldViewSM::~WorldViewSM()
{
    // The input states go in the reverse order of their making.
    m_entityPickState.reset();
    m_positionPickState.reset();
    m_selectionState.reset();
    m_cameraState.reset();
}

bool WorldViewSM::WantsMouse() const
{
    return m_state == kSelectionDrag || (m_state == kCamera && IsCameraCursorDrag(m_cameraState->GetMode()));
}

bool WorldViewSM::HandleInput(const Plat::InputEvent& raw)
{
    Plat::InputEvent event = raw;
    // Written as a negated range test so that NaN, which fails each comparison, is corrected too.
    // An event at (1.2, 0.5) goes on as (1.0, 0.5).
    if (!(event.x >= 0.0f && event.x <= 1.0f && event.y >= 0.0f && event.y <= 1.0f)) {
        const Plat::CursorPos cursor = Plat::Input::GetCursorPos();
        event.x = HoldInsideWindow(event.x, cursor.x);
        event.y = HoldInsideWindow(event.y, cursor.y);
    }
    // While input is off, just Escape and the always-passed key get through to the states and the
    // game UI.
    if (m_inputMode != kInputEnabled && !m_bindings.Matches(KBA_Escape, event) && event.key != kKeyAlwaysPassed) {
        return false;
    }
    if (Dispatch(event)) return true;
    // Comes after Dispatch, so a press that a state or a running pick consumed does not also give
    // an order.
    if (event.kind == Plat::InputEventKind::Press && m_bindings.Matches(KBA_DoAction, event)) {
        m_host.OrderAtCursor();
        return true;
    }
    return m_host.OfferToGameUI(event);
}

bool WorldViewSM::Dispatch(const Plat::InputEvent& event)
{
    switch (m_state) {
    case kIdle:
    case kCamera:
        if (m_cameraState->HandleInput(event)) {
            // The mode after the event decides: a camera event that starts no lasting mode, or
            // ends one, leaves the state idle.
            m_state = m_cameraState->GetMode() != CameraInputState::kNone ? kCamera : kIdle;
            return true;
        }
        if (m_selectionState->HandleInput(event)) {
            // A pending click counts as well as an open band box, so kSelectionDrag begins before
            // any box is drawn. Cancelling the camera here leaves one owner of the mouse.
            if (m_selectionState->GetMode() != SelectionInputState::kIdle) {
                m_cameraState->Cancel();
                m_state = kSelectionDrag;
            }
            return true;
        }
        return false;
    case kSelectionDrag:
        if (m_selectionState->HandleInput(event)) {
            if (m_selectionState->GetMode() == SelectionInputState::kIdle) m_state = kIdle;
            return true;
        }
        return false;
    case kPositionPick:
    case kEntityPick: return HandlePick(event, m_state);
    case kPositionPickCamera:
    case kEntityPickCamera: {
        // Read before HandleInput, which may end the mode; afterwards it could no longer be told
        // whether the cursor had been frozen.
        const int32_t before = m_cameraState->GetMode();
        if (!m_cameraState->HandleInput(event)) return false;
        if (m_cameraState->GetMode() == CameraInputState::kNone) {
            const bool position = m_state == kPositionPickCamera;
            m_state = position ? kPositionPick : kEntityPick;
            // The cursor stood frozen during the drag: show it again over
            // what the pick now points at.
            if (IsCameraCursorDrag(before)) {
                if (position) {
                    MoveCursorOnto(m_positionPicker.GetPoint());
                } else if (m_entityPickState->FollowsCursor()) {
                    MoveCursorOnto(m_entityPicker.GetPoint());
                }
            }
        }
        return true;
    }
    default: return false;
    }
}

// Gives the camera first refusal, then the pick. The pick's activity is read after its handler,
// since the event may have ended it.
bool WorldViewSM::HandlePick(const Plat::InputEvent& event, int32_t pickState)
{
    if (m_cameraState->HandleInput(event)) {
        // Relies on each pick state's camera variant having the next number: kPositionPickCamera
        // must follow kPositionPick, and kEntityPickCamera must follow kEntityPick.
        if (m_cameraState->GetMode() != CameraInputState::kNone) m_state = pickState + 1;
        return true;
    }
    if (pickState == kPositionPick) {
        if (!m_positionPickState->HandleInput(event)) return false;
        if (!m_positionPickState->IsActive()) m_state = kIdle;
        return true;
    }
    if (!m_entityPickState->HandleInput(event)) return false;
    if (!m_entityPickState->IsActive()) m_state = kIdle;
    return true;
}

void WorldViewSM::MoveCursorOnto(const Math::Vector3f& point)
{
    float nx = 0.0f;
    float ny = 0.0f;
    if (!m_host.Project(point, nx, ny)) return;
    // Projected coordinates run from -1 to 1 with y up, window fractions from 0 to 1 with y down.
    // So nx 0.5 and ny 1 become u 0.75 and v 0, the top edge.
    const float u = (nx + 1.0f) * 0.5f;
    const float v = (1.0f - ny) * 0.5f;
    // The viewport need not cover the window (a letterbox): the point lies
    // at u and v across the viewport, from its own left and top edges.
    const MathPrim::Rect2f viewport = m_host.GetViewport();
    // With a viewport from x0 0.1 to x1 0.9, u 0.75 lands at 0.1 + 0.75 * 0.8 = 0.7 of the window.
    Plat::Input::SetCursorPos(viewport.x0 + u * (viewport.x1 - viewport.x0),
                              viewport.y0 + v * (viewport.y1 - viewport.y0));
}

void WorldViewSM::HoverUpdate()
{
    if (m_host.MayHover()) m_selection.UpdateHover();
}

void WorldViewSM::Update()
{
    if (!m_mouseInside) return;
    // Taken before the camera updates, so a drag that ends during this frame still counts as a
    // drag in the tests below.
    const int32_t cameraMode = m_cameraState->GetMode();
    // A camera mode can be on while the state is idle, for instance after EndPick in the middle of
    // a drag. The camera then takes the state here.
    if (m_state == kIdle && cameraMode != CameraInputState::kNone) m_state = kCamera;
    m_selection.PickUnderCursor(true);
    m_selection.CommitPicks();
    switch (m_state) {
    case kIdle:
        HoverUpdate();
        m_selectionState->Update();
        m_cameraState->Update();
        break;
    case kCamera: m_cameraState->Update(); break;
    case kSelectionDrag:
        m_selectionState->Update();
        m_cameraState->Update();
        break;
    case kPositionPick:
        m_positionPicker.Update();
        m_cameraState->Update();
        break;
    case kPositionPickCamera:
        m_cameraState->Update();
        // During a cursor drag the picked point stays where it was, and Dispatch puts the cursor
        // back onto it when the drag ends. In other camera modes the pick is renewed after the
        // camera has moved.
        if (!IsCameraCursorDrag(cameraMode)) m_positionPicker.Update();
        break;
    case kEntityPick:
    case kEntityPickCamera:
        // The picker rests in one case: a camera drag during a pick for which FollowsCursor is
        // true. Its point must hold still then, because Dispatch moves the cursor back onto it.
        // Other kinds go on picking through the drag.
        if (m_state == kEntityPick || !m_entityPickState->FollowsCursor() || !IsCameraCursorDrag(cameraMode)) {
            m_entityPicker.Update();
            HoverUpdate();
        }
        m_cameraState->Update();
        break;
    default: break;
    }
}

void WorldViewSM::MouseEntered()
{
    m_mouseInside = true;
    m_positionPickState->MouseEntered();
    m_entityPickState->MouseEntered();
}

void WorldViewSM::MouseLeft()
{
    m_mouseInside = false;
    m_positionPickState->MouseLeft();
    m_entityPickState->MouseLeft();
    // Update does nothing while the mouse is outside, so picks left here would go stale until it
    // returned.
    m_selection.ClearPicks();
}

// Cancels the parts named in flags. The state goes idle if one of them owned it or forceIdle is
// set; cancelling the selection during a position pick, for example, leaves the pick's state
// alone.
void WorldViewSM::CancelModes(uint32_t flags, bool forceIdle)
{
    bool ownerCancelled = false;
    if ((flags & kCancelCamera) != 0) {
        m_cameraState->Cancel();
        ownerCancelled |= m_state == kCamera;
    }
    if ((flags & kCancelSelection) != 0) {
        m_selectionState->Cancel();
        ownerCancelled |= m_state == kSelectionDrag;
    }
    if ((flags & kCancelPositionPick) != 0) {
        // Read before Cancel, because the rules' callback may call EndPick, which already sets the
        // state to idle.
        const bool owned = m_state == kPositionPick || m_state == kPositionPickCamera;
        if (m_positionPickState->IsActive()) {
            // The rules' cancel ends the pick through EndPick; without one
            // the pick ends here.
            if (m_positionPickState->Cancel() && m_pickKind == kPositionPickKind) m_pickKind = 0;
        }
        ownerCancelled |= owned;
    }
    if ((flags & kCancelEntityPick) != 0) {
        const bool owned = m_state == kEntityPick || m_state == kEntityPickCamera;
        if (m_entityPickState->IsActive()) {
            m_entityPickState->End();
            if (m_pickKind != kPositionPickKind) m_pickKind = 0;
        }
        ownerCancelled |= owned;
    }
    if (forceIdle || ownerCancelled) m_state = kIdle;
}

void WorldViewSM::SetInputMode(int32_t mode)
{
    // A mode of no meaning would block input with the cursor shown.
    if (mode == m_inputMode || mode < kInputEnabled || mode > kInputDisabledKeepSelection) return;
    const int32_t before = m_inputMode;
    m_inputMode = mode;
    if (mode == kInputDisabled) {
        CancelModes(kCancelCamera | kCancelSelection | kCancelPositionPick | kCancelEntityPick, true);
    } else if (mode == kInputDisabledKeepSelection) {
        // A position pick and a selection in progress survive this mode. The pick is hidden rather
        // than ended, and enabling input shows it again.
        CancelModes(kCancelCamera | kCancelEntityPick, false);
        m_positionPickState->SetHidden(true);
    } else {
        // Reached from a disabled mode alone, since an unchanged mode returned above, so there is
        // a hide for this show to balance.
        ShowWorldViewCursor();
        m_positionPickState->SetHidden(false);
        return;
    }
    // One hide for the whole time input is off, so the show on enabling
    // balances it whichever disabled modes came between.
    if (before == kInputEnabled) HideWorldViewCursor();
}

void WorldViewSM::BeginPositionPick(const EntityBlueprint* placement, const PickCancelCallback& cancel,
                                    const PickConfirmCallback& confirm, const PositionPickUpdateCallback& update)
{
    // One pick at a time: an entity pick still running ends unheard; a
    // band box would otherwise stay open (and the cursor clipped) while
    // its events go to the pick.
    CancelModes(kCancelSelection | kCancelEntityPick, false);
    // State and kind are set before Begin, so an EndPick called from within it would not be
    // overwritten.
    m_state = kPositionPick;
    m_pickKind = kPositionPickKind;
    m_positionPickState->Begin(placement, cancel, confirm, update);
}

void WorldViewSM::BeginEntityPick(int32_t kind, const PickCancelCallback& cancel, const PickConfirmCallback& confirm,
                                  const EntityPickUpdateCallback& update)
{
    // A running position pick hears its cancel callback if it gave one, while a running entity
    // pick is replaced without a word to the rules.
    CancelModes(kCancelSelection | kCancelPositionPick | kCancelEntityPick, false);
    m_state = kEntityPick;
    m_pickKind = kind;
    m_entityPickState->Begin(kind, cancel, confirm, update);
}

// Ends both picks without asking which one runs, and calls no cancel itself. A camera mode that is
// on stays on, and the next Update with the mouse inside gives it the state.
void WorldViewSM::EndPick()
{
    m_positionPickState->End();
    m_entityPickState->End();
    m_pickKind = 0;
    m_state = kIdle;
}

void WorldViewSM::TargetAt(const Math::Vector3f& point)
{
    m_entityPickState->TargetAt(point);
}

void WorldViewSM::CancelTargeting()
{
    // Leaves the state and the pick kind alone: the rules hear the cancel and end the pick through
    // EndPick.
    if (m_entityPickState->IsActive()) m_entityPickState->CancelTargeting();
}
