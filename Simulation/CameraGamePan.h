#pragma once
// The player's game camera: an orbit camera that looks at a point on the
// ground from a distance, an orbit angle (about the vertical) and a
// declination (radians inside, degrees in its attribute file), each
// gliding towards a goal set by the player's input, by scripts and by the
// simulation (CameraSlide.h). Setters change goals and keep them legal:
// the look-at point on the map at ground height (plus DistGroundHeight),
// the distance in [DistMin, DistMax], the declination in [DeclMin,
// DeclMax] and, with terrain clip on, high enough that the eye stays above
// the ground. Update pans by the held keys, slides, clips the current view
// against the terrain and rebuilds the camera record.
//
// Pan keys, by index: 0-3 keyboard forward, back, left, right; 4-7 the
// screen edges in the same order. A held key's speed grows with its hold
// time (PanAccelerate, from PanStartSpeedScalar up to PanMaxSpeedScalar)
// and with the distance (from the MinZ scale at DistMin to the DefZ scale
// at DefaultDistance), times the player's scroll rate.
//
// Without a terrain (before the scenario installed one in the world) the
// map clamps and the terrain clip are skipped and the far distance keeps
// its value; the far distance comes from the terrain's far-view length,
// here the map's diagonal.
//
// An absolute input, id "CameraGamePan", active from creation, priority
// 100; the game UI makes it per game and gives it its weights. Main thread
// only.
#include "Simulation/CameraAttributes.h"
#include "Simulation/CameraManager.h"
#include "Simulation/CameraOrbit.h"

class SimTerrain;
class World;

class CameraGamePan final : public ra::CameraManager::CameraInput {
public:
    static constexpr int32_t kPriority = 100;
    static constexpr int kPanKeys = 8;

    // Loads the attribute file (an empty path keeps the defaults) and
    // requires its ordered pairs.
    explicit CameraGamePan(const char* attributePath);

    // The world whose terrain the camera keeps to (not owned; may be null,
    // and may get its terrain later).
    void SetWorld(const World* world) { m_world = world; }
    const World* GetWorld() const { return m_world; }

    void SetTarget(const Math::Vector3f& point);
    const Math::Vector3f& GetTarget() const { return m_state.goalTarget; }
    float GetOrbit() const { return m_state.goalOrbit; }
    float GetDeclination() const { return m_state.goalDecl; }
    float GetDistance() const { return m_state.goalDist; }
    const Math::Vector3f& GetPosition() const { return m_goalPosition; }
    float GetSlideTargetRate() const { return Attr(CamAttr_SlideTargetRate); }

    void SetOrbit(float radians);
    void AddOrbit(float amount);
    void SetDeclination(float radians);
    void AddDeclination(float amount);
    void SetDistance(float value);
    void Zoom(float amount);
    void WheelZoom(float amount);
    // A screen drag as (x, 0, -y), moving the goal look-at point.
    void MousePan(const Math::Vector3f& delta);
    // Indices outside 0-7 are ignored.
    void SetPanKey(int32_t index, bool held);
    void ClearPanKeys();
    bool IsPanKeyHeld(int32_t index) const { return index >= 0 && index < kPanKeys && m_panHeld[index]; }
    void SetPosition(const Math::Vector3f& point);
    // The default view over the point, at once.
    void ResetView(const Math::Vector3f& point);
    // Glides back to the default distance, declination and heading (the
    // nearest turn of the default orbit to the current one).
    void DefaultOrientation();

    // The ground point under a view from a position (cinematic blend-out):
    // the terrain hit along the view when it lies within maxDistance
    // (found), else a point at the surface (not found); the distance from
    // the position to the point either way.
    struct GroundPoint {
        Math::Vector3f point{0.0f, 0.0f, 0.0f};
        float distance = 0.0f;
        bool found = false;
    };
    static GroundPoint GroundPointUnderView(const Math::Vector3f& position, float declination, float orbit,
                                            float maxDistance, const SimTerrain* terrain);

    void SetScrollRate(float rate) { m_scrollRate = rate; }
    float GetScrollRate() const { return m_scrollRate; }
    void SetInvertPan(bool on) { m_invertPan = on; }
    bool GetInvertPan() const { return m_invertPan; }
    void SetInvertDeclination(bool on) { m_invertDecl = on; }
    bool GetInvertDeclination() const { return m_invertDecl; }
    void SetTargetSlideScale(float scale) { m_targetSlideScale = scale; }
    float GetTargetSlideScale() const { return m_targetSlideScale; }
    bool IsOrbitEnabled() const { return m_orbitEnabled; }
    bool IsDeclinationEnabled() const { return m_declEnabled; }
    bool IsTerrainClipEnabled() const { return m_terrainClip; }
    const CameraAttributes& GetAttributes() const { return m_attributes; }
    // The current (smoothed) values.
    const Math::Vector3f& GetCurrentTarget() const { return m_state.target; }
    float GetCurrentDistance() const { return m_state.dist; }
    float GetCurrentDeclination() const { return m_state.decl; }
    float GetCurrentOrbit() const { return m_state.orbit; }

    void Update(float dt) override;
    void Snap() override;
    void UpdateView() override;

    // The declination at which the eye sits exactly at the ground (plus
    // DistGroundHeight) when the given one would put it below; unchanged
    // without terrain or terrain clip.
    float TerrainClipDeclination(const Math::Vector3f& target, float orbit, float declination, float distance) const;
    // x and z onto the map, y at the surface plus DistGroundHeight.
    void ClampToMap(Math::Vector3f& point) const;
    // x and z onto the map; with terrain clip, y raised to the surface plus
    // DistGroundHeight.
    void ClampPositionToMap(Math::Vector3f& point) const;

private:
    float Attr(int32_t id) const { return m_attributes.Get(id); }
    const SimTerrain* Terrain() const;
    // The view's forward direction on the ground, unit length.
    void GroundForward(float& fx, float& fz) const;
    void PanKeys(float dt);
    // x and z onto the map; false without a terrain.
    bool ClampXZToMap(Math::Vector3f& point) const;
    void SyncPositionAndProjection();

    CameraAttributes m_attributes;
    const World* m_world = nullptr; // not owned
    bool m_declEnabled;
    bool m_orbitEnabled;
    bool m_terrainClip;
    float m_scrollRate = 1.0f;
    bool m_invertPan = true;
    bool m_invertDecl = false;
    float m_targetSlideScale = 1.0f;

    ra::CameraOrbitState m_state;
    // Mirrors the eye (GetPosition / SetPosition).
    Math::Vector3f m_position{0.0f, 0.0f, 0.0f};
    Math::Vector3f m_goalPosition{0.0f, 0.0f, 0.0f};
    float m_positionVelocity = 0.0f;

    bool m_panHeld[kPanKeys] = {};
    float m_panHoldTime[kPanKeys] = {};
};
