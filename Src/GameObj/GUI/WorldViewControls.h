#pragma once
// What the world view's input states drive and ask: the camera and
// selection commands they give (seams over CameraCL and SelectionCL, so the
// state machine can be driven alone), and what they need of the widget
// that owns them (the camera's viewport and projection, the hover rule,
// the context order and the rules' last-chance input handler).
//
// Main thread only.
#include "math/MathPrim.h"
#include "math/Vector2f.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <functional>
#include <utility>

class CameraCL;
class ContextOrder;
class SelectionCL;
struct CameraDesc;

namespace Plat {
struct InputEvent;
}

// The camera commands of the world view's camera input.
class WorldViewCamera {
public:
    virtual ~WorldViewCamera() = default;
    virtual void SetPanKey(int32_t index, bool held) = 0;
    virtual void ClearPanKeys() = 0;
    virtual void AddOrbit(float amount) = 0;
    virtual void AddDeclination(float amount) = 0;
    virtual void Zoom(float amount) = 0;
    virtual void MousePan(float x, float y) = 0;
    virtual void WheelZoom(float amount) = 0;
    virtual void DefaultView() = 0;
};

// The selection commands of the world view's selection and pick inputs.
class WorldViewSelection {
public:
    virtual ~WorldViewSelection() = default;
    virtual void ResetClickCycle() = 0;
    virtual bool PickUnderCursor(bool expand) = 0;
    virtual bool PickWithCompanions() = 0;
    virtual void CommitPicks() = 0;
    virtual void ApplyPendingPicks(bool variant, bool replace) = 0;
    virtual void BeginBox(const Math::Vector2f& point) = 0;
    virtual void UpdateBox() = 0;
    virtual bool BoxSelect() = 0;
    virtual void EndBox() = 0;
    virtual void CaptureCursor() = 0;
    virtual void ReleaseCursor() = 0;
    virtual bool IsCursorCaptured() const = 0;
    virtual void UpdateCapturedCursor() = 0;
    virtual void ClearPicked() = 0;
    virtual void ClearPendingPicks() = 0;
    virtual void ClearPicks() = 0;
    virtual void SelectHotkeyGroup(uint32_t index) = 0;
    virtual void AssignHotkeyGroup(uint32_t index) = 0;
    virtual void AddHotkeyGroupToSelection(uint32_t index) = 0;
    virtual void PruneSelection() = 0;
    virtual bool UpdateHover() = 0;
};

// What the state machine asks of the widget and the game screen.
class WorldViewHost {
public:
    virtual ~WorldViewHost() = default;
    // The current camera's viewport in window fractions (x0 left, x1 right,
    // y0 top, y1 bottom).
    virtual MathPrim::Rect2f GetViewport() const = 0;
    // The world point through the current camera, in normalised device
    // coordinates (-1..1, y up); false when it cannot be projected.
    virtual bool Project(const Math::Vector3f& point, float& nx, float& ny) const = 0;
    // Whether hovering may run: the widget library has exactly one active
    // screen, or none of activation type 0.
    virtual bool MayHover() const = 0;
    // The selection's context order at the cursor.
    virtual void OrderAtCursor() = 0;
    // The rules' last chance at an event nothing here used; true when they
    // used it.
    virtual bool OfferToGameUI(const Plat::InputEvent& event) = 0;
};

// The seams over the game's controllers.
class CameraCLControls final : public WorldViewCamera {
public:
    explicit CameraCLControls(CameraCL& camera) : m_camera(camera) {}
    void SetPanKey(int32_t index, bool held) override;
    void ClearPanKeys() override;
    void AddOrbit(float amount) override;
    void AddDeclination(float amount) override;
    void Zoom(float amount) override;
    void MousePan(float x, float y) override;
    void WheelZoom(float amount) override;
    void DefaultView() override;

private:
    CameraCL& m_camera;
};

class SelectionCLControls final : public WorldViewSelection {
public:
    explicit SelectionCLControls(SelectionCL& selection) : m_selection(selection) {}
    void ResetClickCycle() override;
    bool PickUnderCursor(bool expand) override;
    bool PickWithCompanions() override;
    void CommitPicks() override;
    void ApplyPendingPicks(bool variant, bool replace) override;
    void BeginBox(const Math::Vector2f& point) override;
    void UpdateBox() override;
    bool BoxSelect() override;
    void EndBox() override;
    void CaptureCursor() override;
    void ReleaseCursor() override;
    bool IsCursorCaptured() const override;
    void UpdateCapturedCursor() override;
    void ClearPicked() override;
    void ClearPendingPicks() override;
    void ClearPicks() override;
    void SelectHotkeyGroup(uint32_t index) override;
    void AssignHotkeyGroup(uint32_t index) override;
    void AddHotkeyGroupToSelection(uint32_t index) override;
    void PruneSelection() override;
    bool UpdateHover() override;

private:
    SelectionCL& m_selection;
};

// The host over the game's objects: the camera manager's camera (or the one
// set), the widget library's screens, the game's context order. The rules'
// game-UI interface has no input operation yet: the widget that owns the
// state machine sets the handler that reaches it (none: nothing is taken).
class WorldViewHostImp final : public WorldViewHost {
public:
    using InputHandler = std::function<bool(const Plat::InputEvent&)>;

    // Not owned; may be null (no context orders).
    explicit WorldViewHostImp(ContextOrder* contextOrder) : m_contextOrder(contextOrder) {}
    void SetCamera(const CameraDesc* camera) { m_camera = camera; }
    void SetGameUIInputHandler(InputHandler handler) { m_gameUIInput = std::move(handler); }

    MathPrim::Rect2f GetViewport() const override;
    bool Project(const Math::Vector3f& point, float& nx, float& ny) const override;
    bool MayHover() const override;
    void OrderAtCursor() override;
    bool OfferToGameUI(const Plat::InputEvent& event) override;

private:
    const CameraDesc* Camera() const;

    ContextOrder* m_contextOrder;
    const CameraDesc* m_camera = nullptr; // not owned; null: the camera manager's
    InputHandler m_gameUIInput;
};
