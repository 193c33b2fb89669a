#pragma once
// The world view's four input states, each a small state machine that
// WorldViewSM feeds events and frames:
// - CameraInputState: pan keys, the mouse camera (orbit, declination and
//   zoom by mouse movement), the pan drag, screen-edge panning, the wheel
//   and the default view.
// - SelectionInputState: click, double click and band-box selection, and
//   the hotkey groups (recall, assign, add).
// - PositionPickState and EntityPickState: the rules' position and entity
//   picks, which the rules end themselves (the state machine's EndPick).
// Every handler returns whether it consumed the event. Actions are the key
// bindings' (an event matches an action when it completes one of its
// combinations; an action is held while all keys of one are down).
//
// Main thread only.
#include "Src/GameObj/GUI/WorldViewPickers.h"

#include <cstdint>

class KeyBindings;
class WorldViewCamera;
class WorldViewSelection;

namespace Plat {
struct InputEvent;
}

// Hides and shows the cursor through the cursor manager when it exists,
// else through the platform.
void HideWorldViewCursor();
void ShowWorldViewCursor();

class CameraInputState {
public:
    enum Mode : int32_t { kNone = 0, kMouseCamera = 1, kPanDrag = 2, kScreenPan = 3 };
    // The screen-pan bits.
    static constexpr int32_t kLeft = 1;
    static constexpr int32_t kRight = 2;
    static constexpr int32_t kUp = 4;
    static constexpr int32_t kDown = 8;

    CameraInputState(const KeyBindings& bindings, WorldViewCamera& camera) : m_bindings(bindings), m_camera(camera) {}
    bool HandleInput(const Plat::InputEvent& event);
    void Update();
    void Cancel();
    int32_t GetMode() const { return m_mode; }
    int32_t GetScreenPanBits() const { return m_screenPanBits; }

private:
    bool TakeScreenPanPress(const Plat::InputEvent& event);
    void StartPanDrag();

    const KeyBindings& m_bindings;
    WorldViewCamera& m_camera;
    int32_t m_mode = kNone;
    int32_t m_screenPanBits = 0;
};

class SelectionInputState {
public:
    enum Mode : int32_t { kIdle = 0, kClickPending = 1, kBoxDrag = 2 };

    SelectionInputState(const KeyBindings& bindings, WorldViewSelection& selection)
        : m_bindings(bindings), m_selection(selection)
    {}
    bool HandleInput(const Plat::InputEvent& event);
    void Update();
    void Cancel();
    int32_t GetMode() const { return m_mode; }
    bool IsDoubleClickDone() const { return m_doubleClickDone; }

private:
    void ClickPick();
    bool Replaces() const;

    const KeyBindings& m_bindings;
    WorldViewSelection& m_selection;
    int32_t m_mode = kIdle;
    bool m_doubleClickDone = false;
};

class PositionPickState {
public:
    PositionPickState(const KeyBindings& bindings, PositionPicker& picker) : m_bindings(bindings), m_picker(picker) {}
    void Begin(const EntityBlueprint* placement, const PickCancelCallback& cancel, const PickConfirmCallback& confirm,
               const PositionPickUpdateCallback& update);
    bool HandleInput(const Plat::InputEvent& event);
    // The rules' cancel when they gave one (they end the pick), else the
    // end itself. Returns whether the pick ended.
    bool Cancel();
    void End();
    // While hidden the picker rests (its marker is not shown).
    void SetHidden(bool hidden);
    bool IsHidden() const { return m_hidden; }
    bool IsActive() const { return m_active != 0; }
    void MouseEntered();
    void MouseLeft();

private:
    const KeyBindings& m_bindings;
    PositionPicker& m_picker;
    int32_t m_active = 0;
    PickCancelCallback m_cancel;
    PickConfirmCallback m_confirm;
    bool m_hidden = false;
};

class EntityPickState {
public:
    // The pick kind whose picker keeps following the cursor during a
    // camera drag.
    static constexpr int32_t kFollowCursorKind = 2;

    EntityPickState(const KeyBindings& bindings, EntityPicker& picker, WorldViewSelection& selection)
        : m_bindings(bindings), m_picker(picker), m_selection(selection)
    {}
    void Begin(int32_t kind, const PickCancelCallback& cancel, const PickConfirmCallback& confirm,
               const EntityPickUpdateCallback& update);
    bool HandleInput(const Plat::InputEvent& event);
    // Ends the pick (the rules hear nothing).
    void End();
    // A world point chosen elsewhere confirms the pick.
    void TargetAt(const Math::Vector3f& point);
    // The rules' cancel.
    void CancelTargeting();
    bool IsActive() const { return m_active != 0; }
    bool FollowsCursor() const { return m_followCursor; }
    void MouseEntered();
    void MouseLeft();

private:
    const KeyBindings& m_bindings;
    EntityPicker& m_picker;
    WorldViewSelection& m_selection;
    int32_t m_active = 0;
    PickCancelCallback m_cancel;
    PickConfirmCallback m_confirm;
    bool m_followCursor = false;
};
