#pragma once
// The world view's state machine: what every mouse and key event over the
// world view means. It owns the four input states (camera, selection,
// position pick, entity pick), made in that order and deleted in the
// reverse; the widget feeds it its input events, its per-frame update and
// the mouse enter and exit notices, and the game screen starts and ends
// picks and sets the input mode. An event none of the states takes is a
// context order when it presses "DoAction", else the rules' to use.
//
// The camera, the selection and what it needs of the widget come through
// the seams of WorldViewControls.h, the pickers are the widget's. None is
// owned; all outlive the state machine. Main thread only.
#include "Src/GameObj/GUI/WorldViewPickers.h"

#include <cstdint>
#include <memory>

class CameraInputState;
class EntityPickState;
class KeyBindings;
class PositionPickState;
class SelectionInputState;
class WorldViewCamera;
class WorldViewHost;
class WorldViewSelection;

namespace Plat {
struct InputEvent;
}

class WorldViewSM {
public:
    enum State : int32_t {
        kIdle = 0,
        kCamera = 1,
        kSelectionDrag = 2,
        kPositionPick = 3,
        kPositionPickCamera = 4,
        kEntityPick = 5,
        kEntityPickCamera = 6,
    };
    enum InputMode : int32_t { kInputEnabled = 0, kInputDisabled = 1, kInputDisabledKeepSelection = 2 };
    // CancelModes flags.
    static constexpr uint32_t kCancelCamera = 1;
    static constexpr uint32_t kCancelSelection = 2;
    static constexpr uint32_t kCancelPositionPick = 4;
    static constexpr uint32_t kCancelEntityPick = 8;
    static constexpr uint32_t kCancelAll = 255;
    // The pick kind of a position pick.
    static constexpr int32_t kPositionPickKind = 3;
    // The key that still reaches the input states while input is disabled.
    static constexpr int32_t kKeyAlwaysPassed = 153;

    WorldViewSM(const KeyBindings& bindings, WorldViewCamera& camera, WorldViewSelection& selection,
                WorldViewHost& host, PositionPicker& positionPicker, EntityPicker& entityPicker);
    virtual ~WorldViewSM();
    WorldViewSM(const WorldViewSM&) = delete;
    WorldViewSM& operator=(const WorldViewSM&) = delete;

    // Whether the event was consumed. Positions outside the window are
    // taken as on its edge.
    bool HandleInput(const Plat::InputEvent& event);
    // The widget holds the mouse while a band box or a mouse-camera or pan
    // drag runs.
    bool WantsMouse() const;
    // Once a rendered frame; only while the mouse is over the world view.
    void Update();
    void MouseEntered();
    void MouseLeft();
    void CancelModes(uint32_t flags, bool forceIdle);
    void SetInputMode(int32_t mode);

    // The rules' picks; they end them with EndPick.
    void BeginPositionPick(const EntityBlueprint* placement, const PickCancelCallback& cancel,
                           const PickConfirmCallback& confirm, const PositionPickUpdateCallback& update);
    void BeginEntityPick(int32_t kind, const PickCancelCallback& cancel, const PickConfirmCallback& confirm,
                         const EntityPickUpdateCallback& update);
    void EndPick();
    int32_t GetPickKind() const { return m_pickKind; }
    // The minimap's clicks during an entity pick.
    void TargetAt(const Math::Vector3f& point);
    void CancelTargeting();

    int32_t GetState() const { return m_state; }
    int32_t GetInputMode() const { return m_inputMode; }
    bool IsMouseInside() const { return m_mouseInside; }
    const CameraInputState& GetCameraState() const { return *m_cameraState; }
    const SelectionInputState& GetSelectionState() const { return *m_selectionState; }
    const PositionPickState& GetPositionPickState() const { return *m_positionPickState; }
    const EntityPickState& GetEntityPickState() const { return *m_entityPickState; }

private:
    bool Dispatch(const Plat::InputEvent& event);
    bool HandlePick(const Plat::InputEvent& event, int32_t pickState);
    void HoverUpdate();
    // Puts the cursor where the point shows in the camera's viewport.
    void MoveCursorOnto(const Math::Vector3f& point);

    int32_t m_state = kIdle;
    bool m_mouseInside = false;
    int32_t m_inputMode = kInputEnabled;
    int32_t m_pickKind = 0;
    const KeyBindings& m_bindings;
    WorldViewSelection& m_selection;
    WorldViewHost& m_host;
    PositionPicker& m_positionPicker;
    EntityPicker& m_entityPicker;
    std::unique_ptr<CameraInputState> m_cameraState;
    std::unique_ptr<SelectionInputState> m_selectionState;
    std::unique_ptr<PositionPickState> m_positionPickState;
    std::unique_ptr<EntityPickState> m_entityPickState;
};
