/*
 * Turns drags, held keys, zoom steps and scripted moves into goals for an orbit view, then slides
 * the current values to them and writes the view and clip distances into the camera record.
 * Setters that change the target, orbit or distance end in SetDeclination, because each of these
 * moves the eye and with it the lowest tilt that clears the ground. Update pans first, then
 * slides, clips the current tilt, builds the view and reads the eye back from it; each step uses
 * the one before.
 */
#include "Simulation/CameraGamePan.h"

#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/World.h"
#include "Simulation/TerrainHM.h"
#include "math/MathFunc.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Direction (x, z) of each pan key in view terms: forward is +z, right +x.
constexpr float kPanDirection[CameraGamePan::kPanKeys][2] = {
    {0.0f, 1.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f},
};

// The view maps a point p to p * R + t, so the eye, which maps to zero, is -t times the transpose
// of R: one dot product per row. This holds only while R is a pure rotation without scale.
Math::Vector3f EyeOfView(const Math::Matrix43f& view)
{
    const Math::Vector3f t = view.GetTranslation();
    return {-view.Row(0).Dot(t), -view.Row(1).Dot(t), -view.Row(2).Dot(t)};
}

// The length the far clip is built from: the map's diagonal.
float FarViewLength(const SimTerrain& terrain)
{
    const float w = terrain.GetWidth();
    const float d = terrain.GetDepth();
    return std::sqrt(w * w + d * d);
}

} // namespace

CameraGamePan::CameraGamePan(const char* attributePath)
    : CameraInput("CameraGamePan", ra::CameraManager::Absolute, true),
      m_attributes(kCameraGameAttributes, std::size(kCameraGameAttributes))
{
    // The load comes first, so that the gap checks see the file's values and the reads below see
    // checked pairs.
    m_attributes.Load(attributePath);
    m_attributes.RequireGap(CamAttr_DistMax, CamAttr_DistMin, 1.0f);
    m_attributes.RequireGap(CamAttr_ClipFar, CamAttr_ClipNear, 1.0f);
    // PanKeys divides by the span from DistMin to DefaultDistance, so the two must differ.
    m_attributes.RequireGap(CamAttr_DefaultDistance, CamAttr_DistMin, 0.000001f);
    m_attributes.RequireGap(CamAttr_PanScaleKeyboardDefZ, CamAttr_PanScaleKeyboardMinZ, 0.000001f);
    m_attributes.RequireGap(CamAttr_PanScaleScreenDefZ, CamAttr_PanScaleScreenMinZ, 0.000001f);
    m_declEnabled = m_attributes.IsOn(CamAttr_DeclinationEnabled);
    m_orbitEnabled = m_attributes.IsOn(CamAttr_OrbitEnabled);
    m_terrainClip = m_attributes.IsOn(CamAttr_TerrainClip);
    CameraDesc& camera = GetCamera();
    camera.SetFov(Attr(CamAttr_FieldOfView) * Math::kRadiansPerDegree);
    camera.near = Attr(CamAttr_ClipNear);
}

const SimTerrain* CameraGamePan::Terrain() const
{
    return m_world ? m_world->GetTerrain() : nullptr;
}

void CameraGamePan::SetTarget(const Math::Vector3f& point)
{
    m_state.goalTarget = point;
    ClampToMap(m_state.goalTarget);
    // Same angle, new place: the ground under the eye may be higher here. A raised goal is stored,
    // so moving back over low ground does not lower it again.
    SetDeclination(m_state.goalDecl);
}

void CameraGamePan::SetOrbit(float radians)
{
    m_state.goalOrbit = radians;
    SetDeclination(m_state.goalDecl);
}

// The switch stops this relative input only; SetOrbit still turns the camera when orbiting is off.
// The goal is not wrapped to one turn, which DefaultOrientation allows for.
void CameraGamePan::AddOrbit(float amount)
{
    if (!m_orbitEnabled) return;
    m_state.goalOrbit += Attr(CamAttr_OrbitRateMouse) * amount;
    SetDeclination(m_state.goalDecl);
}

void CameraGamePan::SetDeclination(float radians)
{
    // The terrain clip runs first and the attribute limits last, so DeclMax wins where steep
    // ground asks for a larger angle.
    m_state.goalDecl = ra::ClampDeclination(
        m_attributes, TerrainClipDeclination(m_state.goalTarget, m_state.goalOrbit, radians, m_state.goalDist));
}

void CameraGamePan::AddDeclination(float amount)
{
    if (!m_declEnabled) return;
    if (m_invertDecl) amount = -amount;
    SetDeclination(m_state.goalDecl + Attr(CamAttr_DeclRateMouse) * amount);
}

void CameraGamePan::SetDistance(float value)
{
    // The pair check keeps DistMax at least DistMin + 1.
    m_state.goalDist = std::clamp(value, Attr(CamAttr_DistMin), Attr(CamAttr_DistMax));
    SetDeclination(m_state.goalDecl);
}

void CameraGamePan::Zoom(float amount)
{
    // Steps from the goal, not the smoothed distance, so that inputs given while the view still
    // glides add up.
    SetDistance(ra::MouseZoomDistance(m_attributes, m_state.goalDist, amount));
}

void CameraGamePan::WheelZoom(float amount)
{
    SetDistance(ra::WheelZoomDistance(m_attributes, m_state.goalDist, amount));
}

// Reads the camera record as last built, so panning follows the smoothed view and not a goal orbit
// it may still be turning to.
void CameraGamePan::GroundForward(float& fx, float& fz) const
{
    // Looking straight down the forward vector has no ground direction:
    // the screen's up then is the way forward on the ground.
    const CameraDesc& camera = GetCamera();
    for (const Math::Vector3f& v : {camera.GetForward(), camera.GetUp()}) {
        const float len = std::sqrt(v.x * v.x + v.z * v.z);
        if (len > 1e-6f) {
            fx = v.x / len;
            fz = v.z / len;
            return;
        }
    }
    fx = 0.0f;
    fz = 1.0f;
}

void CameraGamePan::MousePan(const Math::Vector3f& delta)
{
    const Math::Vector3f d = m_invertPan ? -delta : delta;
    float fx = 0.0f;
    float fz = 1.0f;
    GroundForward(fx, fz);
    const float s = m_scrollRate * Attr(CamAttr_PanScaleMouseDefZ);
    // Right on the ground is (fz, -fx). Facing +x (fx 1, fz 0), a d.x of 1 moves the target by -s
    // in z and leaves x alone.
    m_state.goalTarget.x += s * (fx * d.z + fz * d.x);
    // Counts only without a terrain; otherwise ClampToMap below replaces the height.
    m_state.goalTarget.y += s * d.y;
    m_state.goalTarget.z += s * (fz * d.z - fx * d.x);
    ClampToMap(m_state.goalTarget);
    SetDeclination(m_state.goalDecl);
}

void CameraGamePan::SetPanKey(int32_t index, bool held)
{
    if (index < 0 || index >= kPanKeys) return;
    m_panHeld[index] = held;
    // A released key starts again from its start speed.
    if (!held) m_panHoldTime[index] = 0.0f;
}

void CameraGamePan::ClearPanKeys()
{
    for (int i = 0; i < kPanKeys; ++i) SetPanKey(i, false);
}

void CameraGamePan::SetPosition(const Math::Vector3f& point)
{
    m_goalPosition = point;
    ClampPositionToMap(m_goalPosition);
}

void CameraGamePan::ResetView(const Math::Vector3f& point)
{
    m_state.goalTarget = point;
    ClampToMap(m_state.goalTarget);
    SetDistance(Attr(CamAttr_DefaultDistance));
    m_state.goalOrbit = Attr(CamAttr_DefaultOrbit) * Math::kRadiansPerDegree;
    SetDeclination(m_state.goalDecl);
    // The clip depends on target, distance and orbit, so the default tilt is applied once these
    // are final.
    SetDeclination(Attr(CamAttr_DefaultDeclination) * Math::kRadiansPerDegree);
    Snap();
}

void CameraGamePan::DefaultOrientation()
{
    SetDistance(Attr(CamAttr_DefaultDistance));
    // The whole turn k >= 0 of the default heading nearest to the current
    // goal, counted in the goal's own sense; computed, not counted up, so
    // that a goal wound up over many turns costs no long loop.
    const double d = static_cast<double>(Attr(CamAttr_DefaultOrbit) * Math::kRadiansPerDegree);
    const double f = static_cast<double>(m_state.goalOrbit);
    const double g = f < 0.0 ? -1.0 : 1.0;
    const double turn = static_cast<double>(Math::kTwoPi);
    // In degrees, with default 45 and goal 700: 655 / 360 floors to k = 1, heading 405; the next
    // turn, 765, is nearer, so k becomes 2 below. With goal -700 the sense is -1, k = 2 and the
    // heading -675.
    double k = std::max(0.0, std::floor((f - d) * g / turn));
    // An infinite goal gives an infinite k; zero then falls back to the plain default heading.
    if (!std::isfinite(k)) k = 0.0;
    auto candidate = [&](double n) { return d + n * turn * g; };
    if (std::fabs(candidate(k + 1.0) - f) < std::fabs(candidate(k) - f)) k += 1.0;
    m_state.goalOrbit = static_cast<float>(candidate(k));
    SetDeclination(m_state.goalDecl);
    SetDeclination(Attr(CamAttr_DefaultDeclination) * Math::kRadiansPerDegree);
}

float CameraGamePan::TerrainClipDeclination(const Math::Vector3f& target, float orbit, float declination,
                                            float distance) const
{
    const SimTerrain* terrain = Terrain();
    if (terrain == nullptr || !m_terrainClip) return declination;
    // The ground is sampled once, under the eye as the requested angle would place it, and that
    // height is the one to reach.
    const Math::Vector3f eye = EyeOfView(ra::MakeOrbitView(target, orbit, declination, distance));
    const float h = terrain->GetSurfaceHeight(eye.x, eye.z) + Attr(CamAttr_DistGroundHeight);
    // Written as a negated test so that a NaN height also leaves the angle alone.
    if (!(h > eye.y)) return declination;
    // At distance 0 the eye is the look-at point: straight down.
    if (!(distance > 0.0f)) return Math::kHalfPi;
    // The eye stands distance * sin(angle) above the target. With target height 10, distance 100
    // and h 60 the sine is 0.5, so 30 degrees. Ground higher than the distance can reach is
    // clamped to 1, straight down.
    return std::asin(std::clamp((h - target.y) / distance, -1.0f, 1.0f));
}

bool CameraGamePan::ClampXZToMap(Math::Vector3f& point) const
{
    const SimTerrain* terrain = Terrain();
    if (terrain == nullptr) return false;
    // The map is centred on the origin: a width of 400 allows x from -200 to 200.
    const float hw = terrain->GetWidth() * 0.5f;
    const float hd = terrain->GetDepth() * 0.5f;
    point.x = std::clamp(point.x, -hw, hw);
    point.z = std::clamp(point.z, -hd, hd);
    return true;
}

void CameraGamePan::ClampToMap(Math::Vector3f& point) const
{
    // A true result also means that there is a terrain, so the next line can use it unchecked. The
    // height is read after x and z are on the map.
    if (!ClampXZToMap(point)) return;
    point.y = Terrain()->GetSurfaceHeight(point.x, point.z) + Attr(CamAttr_DistGroundHeight);
}

void CameraGamePan::ClampPositionToMap(Math::Vector3f& point) const
{
    // The x and z clamp is evaluated first, so it applies even with terrain clip off; only the
    // height is then left alone.
    if (!ClampXZToMap(point) || !m_terrainClip) return;
    const float ground = Terrain()->GetSurfaceHeight(point.x, point.z) + Attr(CamAttr_DistGroundHeight);
    point.y = std::max(point.y, ground);
}

void CameraGamePan::PanKeys(float dt)
{
    float vx = 0.0f;
    float vz = 0.0f;
    bool any = false;
    const float distMin = Attr(CamAttr_DistMin);
    // The pair check keeps DefaultDistance above DistMin.
    const float zoom = (m_state.goalDist - distMin) / (Attr(CamAttr_DefaultDistance) - distMin);
    for (int i = 0; i < kPanKeys; ++i) {
        if (!m_panHeld[i]) continue;
        any = true;
        const bool keyboard = i < 4;
        const float minZ = Attr(keyboard ? CamAttr_PanScaleKeyboardMinZ : CamAttr_PanScaleScreenMinZ);
        const float defZ = Attr(keyboard ? CamAttr_PanScaleKeyboardDefZ : CamAttr_PanScaleScreenDefZ);
        // Not capped at the default distance: with DistMin 10, default 60 and goal 110, zoom is 2,
        // so scales 20 and 50 give 80.
        const float zoomScale = minZ + (defZ - minZ) * zoom;
        // With start scalar 0.5 and acceleration 2, a key held for 1 second gives (2 * 1 + 1) *
        // 0.5 = 1.5, unless the maximum is lower.
        const float accel =
            std::min(Attr(CamAttr_PanMaxSpeedScalar),
                     (Attr(CamAttr_PanAccelerate) * m_panHoldTime[i] + 1.0f) * Attr(CamAttr_PanStartSpeedScalar));
        const float speed = accel * zoomScale * m_scrollRate;
        // Speeds add up: a key and the screen edge of the same direction pan faster together, and
        // diagonals are not normalised.
        vx += kPanDirection[i][0] * speed;
        vz += kPanDirection[i][1] * speed;
    }
    if (!any) return;
    float fx = 0.0f;
    float fz = 1.0f;
    GroundForward(fx, fz);
    m_state.goalTarget.x += dt * (fx * vz + fz * vx);
    m_state.goalTarget.z += dt * (fz * vz - fx * vx);
    ClampToMap(m_state.goalTarget);
}

void CameraGamePan::Update(float dt)
{
    for (int i = 0; i < kPanKeys; ++i) m_panHoldTime[i] = m_panHeld[i] ? m_panHoldTime[i] + dt : 0.0f;
    PanKeys(dt);
    m_state.Slide(m_attributes, dt, m_targetSlideScale);
    // A legal goal is not enough: on its way there the smoothed eye can pass through a hill. The
    // clipped angle is stored, so the next slide starts from it.
    m_state.decl = TerrainClipDeclination(m_state.target, m_state.orbit, m_state.decl, m_state.dist);
    UpdateView();
    SyncPositionAndProjection();
}

void CameraGamePan::Snap()
{
    m_state.SnapToGoals();
    m_position = m_goalPosition;
    m_positionVelocity = 0.0f;
    UpdateView();
    SyncPositionAndProjection();
}

void CameraGamePan::UpdateView()
{
    GetCamera().SetViewMatrix(m_state.CurrentView());
}

void CameraGamePan::SyncPositionAndProjection()
{
    // Needs the view matrix already rebuilt. The goal position is overwritten too, so a point
    // given to SetPosition lasts until the next Update or Snap.
    m_position = GetCamera().GetPosition();
    ClampPositionToMap(m_position);
    m_goalPosition = m_position;
    m_positionVelocity = 0.0f;
    CameraDesc& camera = GetCamera();
    camera.near = Attr(CamAttr_ClipNear);
    if (const SimTerrain* terrain = Terrain()) {
        const float l = FarViewLength(*terrain);
        // Uses the default distance, not the current one, so zooming leaves the far clip alone. A
        // 300 by 400 map has l = 500; with d = 120 the far clip is about 514.
        const float d = std::min(Attr(CamAttr_DefaultDistance), l * 0.5f);
        camera.far = std::sqrt(d * d + l * l);
    }
}

CameraGamePan::GroundPoint CameraGamePan::GroundPointUnderView(const Math::Vector3f& position, float declination,
                                                               float orbit, float maxDistance,
                                                               const SimTerrain* terrain)
{
    GroundPoint out;
    Math::Matrix43f view = Math::Matrix43f::MakeTranslation(-position);
    view.PostRotateY(orbit);
    view.PostRotateX(-declination);
    view.PostRotateZ(0.0f);
    // Column 2 of the rotation is the view's z axis in world terms, the direction of the ray
    // below.
    const Math::Vector3f forward = Math::Vector3f{view.m[0][2], view.m[1][2], view.m[2][2]}.Normalised();
    if (terrain == nullptr) {
        out.point = position;
        return out;
    }
    TerrainRayResult hit;
    terrain->RayCast(hit, position, forward, true, false, 0.0f);
    if (hit.kind != SimTerrain::Surface_None) {
        out.point = hit.point;
        out.distance = (hit.point - position).Length();
        out.found = out.distance <= maxDistance;
        if (out.found) return out;
        const float reach = maxDistance * std::sin(declination);
        out.point.x = position.x + forward.x * reach;
        out.point.z = position.z + forward.z * reach;
    } else {
        // The ray met nothing: take the ground straight below the position.
        out.point.x = position.x;
        out.point.z = position.z;
    }
    // Both fallbacks, a hit too far away and a miss, end on the surface at the chosen x and z,
    // with the distance measured anew to that point.
    out.point.y = terrain->GetSurfaceHeight(out.point.x, out.point.z);
    out.found = false;
    out.distance = (out.point - position).Length();
    return out;
}
