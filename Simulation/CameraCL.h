#pragma once
// The client camera: the game's CameraInterface, and the one front door
// through which the rules, the world view's input states and the script
// camera library reach the game camera (CameraGamePan) and the follow
// input (CameraFollowEntity).
//
// Every command passes the input gate: while input is disabled (by a
// script) it does nothing, while the getters still answer. Commands of the
// player's controls note the time of their last use (platform seconds),
// which mission scripts read to learn whether a control was used lately.
// "Following on/off" is the follow input's active flag, which makes the
// camera manager steer the game camera with it each frame.
//
// One per game, made by the game UI after the camera inputs (which it does
// not own and which outlive it). Main thread only.
#include "Engine/Sim/CameraInterface.h"
#include "math/Vector3f.h"

#include <cstdint>

class CameraFollowEntity;
class CameraGamePan;
class World;

class CameraCL final : public CameraInterface {
public:
    CameraCL() = default;
    ~CameraCL() override = default;
    CameraCL(const CameraCL&) = delete;
    CameraCL& operator=(const CameraCL&) = delete;

    void Init(CameraGamePan* gamePan, CameraFollowEntity* follow);
    CameraGamePan* GetGamePan() const { return m_gamePan; }
    CameraFollowEntity* GetFollowEntity() const { return m_follow; }
    // Stores the world (the inputs keep to it too) and resets the view over
    // the point.
    void InitView(const World* world, const Math::Vector3f& point);

    // CameraInterface.
    void FollowEntities(const EntityGroup& group, bool focusFirst) override;
    void FocusOn(const Math::Vector3f& point) override;
    bool IsFollowing(const EntityGroup& group) override;
    void FocusNextEntity() override;
    void FocusPreviousEntity() override;
    void StopFollowing() override;
    void SetTarget(const Math::Vector3f& point) override;
    Math::Vector3f& GetTarget(Math::Vector3f& out) override;
    void SetPosition(const Math::Vector3f& point) override;
    Math::Vector3f& GetPosition(Math::Vector3f& out) override;
    void SetDeclination(float radians) override;
    float GetDeclination() override;
    void SetOrbit(float radians) override;
    float GetOrbit() override;
    void SetDistance(float distance) override;
    float GetDistance() override;
    void SnapView() override;

    virtual void AddOrbit(float amount);
    // Turns the declination the way a mouse drag does (the game camera
    // turns by -amount x DeclRateMouse).
    virtual void AddDeclination(float amount);
    virtual void Zoom(float amount);

    // The world-view input states' commands.
    void DefaultView();
    void SetPanKey(int32_t index, bool held);
    void ClearPanKeys();
    void WheelZoom(float amount);
    // A screen drag (x right, y down) moves the look-at point by y along
    // the screen's forward and by x sideways.
    void MousePan(float x, float y);

    void SetInputEnabled(bool enabled) { m_inputEnabled = enabled; }
    bool IsInputEnabled() const { return m_inputEnabled; }

    // The controls whose last use is noted: the default view (a reset),
    // the distance (zoom), the orbit, the declination and panning.
    enum class Control : uint8_t { DefaultView, Zoom, Orbit, Declination, Pan };
    // Platform seconds of the last use of each control (0: never).
    float GetDefaultViewTime() const { return m_defaultViewTime; }
    float GetZoomTime() const { return m_zoomTime; }
    float GetOrbitTime() const { return m_orbitTime; }
    float GetDeclinationTime() const { return m_declinationTime; }
    float GetPanTime() const { return m_panTime; }
    float GetLastUse(Control control) const;
    // Whether the control was used at most `seconds` before `now` (platform
    // seconds). False for a control never used (its time of 0 would read
    // as a use at the clock's start), and when either value is not a
    // number.
    bool WasUsedWithin(Control control, float seconds, float now) const;

private:
    bool Ready() const { return m_inputEnabled && m_gamePan != nullptr && m_follow != nullptr; }
    void SetFollowing(bool on);
    // Notes the use of the control now.
    void NoteUse(Control control);

    const World* m_world = nullptr;         // not owned
    CameraGamePan* m_gamePan = nullptr;     // not owned
    CameraFollowEntity* m_follow = nullptr; // not owned
    bool m_inputEnabled = true;
    float m_defaultViewTime = 0.0f;
    float m_zoomTime = 0.0f;
    float m_orbitTime = 0.0f;
    float m_declinationTime = 0.0f;
    float m_panTime = 0.0f;
    uint8_t m_usedControls = 0; // a bit per Control once it was used
};
