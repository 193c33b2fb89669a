/*
 * Passes camera commands on to the game camera and keeps the follow input's active flag in step
 * with them. A command first asks Ready(), notes the use where it belongs to a player's control,
 * forwards the call, and last switches following on or off if it changes who steers the target.
 * Panning, focusing on a point and snapping switch following off; orbit, declination and zoom
 * leave it alone, so a followed group can be viewed from another side.
 */
#include "Simulation/CameraCL.h"

#include "Engine/Plat/Time.h"
#include "Simulation/CameraFollowEntity.h"
#include "Simulation/CameraGamePan.h"

#include <algorithm>

void CameraCL::Init(CameraGamePan* gamePan, CameraFollowEntity* follow)
{
    m_gamePan = gamePan;
    m_follow = follow;
}

// Not gated by Ready(): the view is set up even while input is disabled, and with only one of the
// two inputs present. The game camera gets its world before the reset, so ResetView runs with the
// new world in place.
void CameraCL::InitView(const World* world, const Math::Vector3f& point)
{
    m_world = world;
    if (m_gamePan) {
        m_gamePan->SetWorld(world);
        m_gamePan->ResetView(point);
    }
    if (m_follow) m_follow->SetWorld(world);
}

float CameraCL::GetLastUse(Control control) const
{
    switch (control) {
    case Control::DefaultView: return m_defaultViewTime;
    case Control::Zoom: return m_zoomTime;
    case Control::Orbit: return m_orbitTime;
    case Control::Declination: return m_declinationTime;
    case Control::Pan: return m_panTime;
    }
    return 0.0f;
}

// The used bit is tested first because a time of 0 is ambiguous: at now = 3 with seconds = 5, an
// unused control would otherwise pass as 3 - 0 <= 5.
bool CameraCL::WasUsedWithin(Control control, float seconds, float now) const
{
    if ((m_usedControls & (1u << static_cast<unsigned>(control))) == 0) return false;
    return now - GetLastUse(control) <= seconds;
}

void CameraCL::NoteUse(Control control)
{
    const float now = Plat::Time::GetSeconds();
    switch (control) {
    case Control::DefaultView: m_defaultViewTime = now; break;
    case Control::Zoom: m_zoomTime = now; break;
    case Control::Orbit: m_orbitTime = now; break;
    case Control::Declination: m_declinationTime = now; break;
    case Control::Pan: m_panTime = now; break;
    }
    // Bit n stands for the control with value n, so Pan (4) sets 16; uint8_t has room for eight
    // controls.
    m_usedControls = static_cast<uint8_t>(m_usedControls | (1u << static_cast<unsigned>(control)));
}

// Uses m_follow without a test, so callers must have passed Ready() first.
void CameraCL::SetFollowing(bool on)
{
    m_follow->SetActive(on);
}

void CameraCL::FollowEntities(const EntityGroup& group, bool focusFirst)
{
    if (!Ready() || group.empty()) return;
    // The group is stored before the flag goes on, so the follow input has something to steer by
    // when it is activated.
    m_follow->Follow(group, focusFirst);
    SetFollowing(true);
    m_gamePan->ClearPanKeys();
}

void CameraCL::FocusOn(const Math::Vector3f& point)
{
    if (!Ready()) return;
    m_gamePan->SetTarget(point);
    m_gamePan->Snap();
    // Only the flag goes off; the group stays current, so FocusNextEntity can pick it up again.
    // StopFollowing, by contrast, makes an empty group current.
    SetFollowing(false);
}

// Compares members, not the active flag, so a group still counts after a pan has switched
// following off. With distinct ids, equal size plus containment means equal sets in whatever
// order: {3, 7} matches {7, 3}. Two empty groups match as well.
bool CameraCL::IsFollowing(const EntityGroup& group)
{
    if (!Ready()) return false;
    const EntityGroup& current = m_follow->GetCurrentGroup();
    if (current.size() != group.size()) return false;
    return std::all_of(group.begin(), group.end(), [&](uint32_t id) { return current.Contains(id); });
}

void CameraCL::FocusNextEntity()
{
    if (!Ready()) return;
    m_follow->FocusNext();
    // Switched on even if the current group is empty; the follow input then turns itself off when
    // it is next blended.
    SetFollowing(true);
}

void CameraCL::FocusPreviousEntity()
{
    if (!Ready()) return;
    m_follow->FocusPrevious();
    SetFollowing(true);
}

void CameraCL::StopFollowing()
{
    if (!Ready()) return;
    m_follow->StopFollowing();
    SetFollowing(false);
}

void CameraCL::SetTarget(const Math::Vector3f& point)
{
    if (!Ready()) return;
    m_gamePan->SetTarget(point);
}

Math::Vector3f& CameraCL::GetTarget(Math::Vector3f& out)
{
    if (m_gamePan) out = m_gamePan->GetTarget();
    return out;
}

void CameraCL::SetPosition(const Math::Vector3f& point)
{
    if (!Ready()) return;
    m_gamePan->SetPosition(point);
}

Math::Vector3f& CameraCL::GetPosition(Math::Vector3f& out)
{
    if (m_gamePan) out = m_gamePan->GetPosition();
    return out;
}

void CameraCL::SetDeclination(float radians)
{
    if (!Ready()) return;
    NoteUse(Control::Declination);
    m_gamePan->SetDeclination(radians);
}

float CameraCL::GetDeclination()
{
    return m_gamePan ? m_gamePan->GetDeclination() : 0.0f;
}

void CameraCL::SetOrbit(float radians)
{
    if (!Ready()) return;
    NoteUse(Control::Orbit);
    m_gamePan->SetOrbit(radians);
}

float CameraCL::GetOrbit()
{
    return m_gamePan ? m_gamePan->GetOrbit() : 0.0f;
}

void CameraCL::SetDistance(float distance)
{
    if (!Ready()) return;
    NoteUse(Control::Zoom);
    m_gamePan->SetDistance(distance);
}

float CameraCL::GetDistance()
{
    return m_gamePan ? m_gamePan->GetDistance() : 0.0f;
}

void CameraCL::SnapView()
{
    if (!Ready()) return;
    m_gamePan->Snap();
    SetFollowing(false);
}

void CameraCL::AddOrbit(float amount)
{
    if (!Ready()) return;
    NoteUse(Control::Orbit);
    m_gamePan->AddOrbit(amount);
}

void CameraCL::AddDeclination(float amount)
{
    if (!Ready()) return;
    NoteUse(Control::Declination);
    m_gamePan->AddDeclination(-amount);
}

void CameraCL::Zoom(float amount)
{
    if (!Ready()) return;
    NoteUse(Control::Zoom);
    m_gamePan->Zoom(amount);
}

void CameraCL::DefaultView()
{
    if (!Ready()) return;
    NoteUse(Control::DefaultView);
    m_gamePan->DefaultOrientation();
    // Also makes an empty group current, so the reset view is not pulled back to the old one.
    StopFollowing();
}

void CameraCL::SetPanKey(int32_t index, bool held)
{
    if (!Ready()) return;
    // A key release (held false) counts as a use and stops following just as a press does.
    NoteUse(Control::Pan);
    m_gamePan->SetPanKey(index, held);
    SetFollowing(false);
}

void CameraCL::ClearPanKeys()
{
    if (!Ready()) return;
    m_gamePan->ClearPanKeys();
}

void CameraCL::WheelZoom(float amount)
{
    if (!Ready()) return;
    NoteUse(Control::Zoom);
    m_gamePan->WheelZoom(amount);
}

void CameraCL::MousePan(float x, float y)
{
    if (!Ready()) return;
    NoteUse(Control::Pan);
    // Screen y runs downwards, so it is negated into the z part: a drag of (5, 2) is passed on as
    // (5, 0, -2).
    m_gamePan->MousePan({x, 0.0f, -y});
    SetFollowing(false);
}
