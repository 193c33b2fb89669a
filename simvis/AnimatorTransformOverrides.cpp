/*
 * Computes the transforms that take the place of an animator's normal placement while it is
 * thrown, pinned to a spot, slid by an offset or attached to another animator's marker. Each
 * override holds its own m_transform, sets it up in its constructor and brings it up to date in
 * Step. The thrown body is a point integrated from its last two positions, with gravity, bounce
 * and step length read from the tunables, and it also switches the animator's death actions. The
 * other overrides keep no motion history: they rebuild the matrix from the entity or markers, or
 * add a constant rate.
 */
#include "simvis/AnimatorTransformOverrides.h"

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/SimTerrain.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisParticleTunables.h"

#include <cmath>

namespace {

// A marker's transform in the world: its model-space frame under the
// animator's render transform (-1: the render transform itself).
Math::Matrix43f MarkerInWorld(SimVisAnimator& animator, int32_t marker)
{
    Math::Matrix43f world = animator.GetRenderTransform();
    if (marker < 0) return world;
    Math::Matrix43f local;
    animator.GetModelInstance().TransformByBone(marker, local);
    // Row-vector order: the marker's local frame applies first, then the animator's placement in
    // the world.
    return local.Multiply(world);
}

} // namespace

// --- ParticleOverride ---

ParticleOverride::ParticleOverride(const Math::Matrix43f& transform, const Math::Vector3f& velocity,
                                   SimVisAnimator& animator, const SimTerrain* terrain)
    : m_transform(transform), m_animator(animator), m_terrain(terrain)
{
    // The body faces against its flight and stands upright.
    const float hx = -velocity.x, hz = -velocity.z;
    const float length = std::sqrt(hx * hx + hz * hz);
    // A purely vertical throw has no horizontal direction, so the threshold avoids a division by
    // nearly zero and the body faces +z.
    const Math::Vector3f forward =
        length > 1e-6f ? Math::Vector3f(hx / length, 0.0f, hz / length) : Math::Vector3f(0.0f, 0.0f, 1.0f);
    // The side axis is up cross forward, already of unit length because forward is horizontal and
    // normalised.
    m_transform.SetRow(0, {forward.z, 0.0f, -forward.x});
    m_transform.SetRow(1, {0.0f, 1.0f, 0.0f});
    m_transform.SetRow(2, forward);
    m_previous = m_transform.GetTranslation();
    // Velocity is not stored; it lives on as the distance between m_previous and m_position, one
    // tunables step apart.
    m_position = m_previous + velocity * SimVisParticleTunables::GetUpdateStep();
    m_transform.SetTranslation(m_position);
    // A body whose first step already ends below the ground never flies: Step then only plays the
    // landing.
    m_grounded = m_position.y < GroundHeight(m_position.x, m_position.z);
    EntityAnimator::PushAction(&m_animator, "thrown_death_flying", __FILE__, __LINE__);
}

float ParticleOverride::GroundHeight(float x, float z) const
{
    return m_terrain ? m_terrain->GetHeight(x, z) : 0.0f;
}

void ParticleOverride::Land()
{
    // Integrate calls this at every bounce, so the flag keeps the actions from being switched more
    // than once.
    if (m_landingDone) return;
    m_animator.PopAction("thrown_death_flying");
    EntityAnimator::PushAction(&m_animator, "thrown_death_landing", __FILE__, __LINE__);
    m_landingDone = true;
}

void ParticleOverride::Integrate()
{
    const float s = SimVisParticleTunables::GetUpdateStep();
    m_acceleration = Math::Vector3f(0.0f, -SimVisParticleTunables::GetGravity(), 0.0f);
    // Position Verlet: the last displacement is repeated and acceleration times the step squared
    // is added.
    const Math::Vector3f next = m_position + (m_position - m_previous) + m_acceleration * (s * s);
    m_previous = m_position;
    m_position = next;
    const float h = GroundHeight(m_position.x, m_position.z);
    if (!(m_position.y < h)) return;
    Land();
    Math::Vector3f n(0.0f, 1.0f, 0.0f);
    if (m_terrain) m_terrain->GetNormal(n, m_position.x, m_position.z);
    // Taken before the height is clamped, so the bounce uses the full fall speed.
    Math::Vector3f v = m_position - m_previous;
    m_position.y = h;
    // Reflected about the ground and damped.
    v = (v - n * (2.0f * n.Dot(v))) * SimVisParticleTunables::GetBounce();
    // Moving the previous point back is what gives the next step its new velocity. With an upright
    // normal, v = (1, -2, 0) reflects to (1, 2, 0) before damping.
    m_previous = m_position - v;
}

void ParticleOverride::Step(float seconds)
{
    (void)seconds; // the tunables' own step
    if (m_grounded) {
        Land();
        return;
    }
    Integrate();
    m_transform.SetTranslation(m_position);
}

void ParticleOverride::Begin(const Math::Matrix43f& current)
{
    // The flight goes on from the new place with the same velocity.
    const Math::Vector3f moved = m_position - m_previous;
    m_previous = current.GetTranslation();
    m_position = m_previous + moved;
    m_transform.SetTranslation(m_position);
    m_grounded = m_position.y < GroundHeight(m_position.x, m_position.z);
}

// --- MeleePositionOverride ---

MeleePositionOverride::MeleePositionOverride(SimVisAnimator& animator, const Math::Vector3f& position)
    : m_transform(SimVisAnimator::EntityTransform(animator.GetEntity())), m_position(position), m_animator(animator)
{}

void MeleePositionOverride::Step(float seconds)
{
    (void)seconds;
    // Fetched again at each step so that the rotation follows the entity while the position stays
    // pinned.
    m_transform = SimVisAnimator::EntityTransform(m_animator.GetEntity());
    m_transform.SetTranslation(m_position);
}

// --- TimedOffsetOverride ---

TimedOffsetOverride::TimedOffsetOverride(const Math::Matrix43f& transform, const Math::Vector3f& offset, float seconds)
    : m_transform(transform)
{
    if (seconds > 0.0f) {
        // An offset of 6 over 2 seconds gives a rate of 3, so a step of 0.5 seconds moves 1.5.
        m_rate = offset * (1.0f / seconds);
    } else {
        // No time to move in: the end at once, then no drift.
        m_transform.SetTranslation(m_transform.GetTranslation() + offset);
    }
}

void TimedOffsetOverride::Step(float seconds)
{
    m_transform.SetTranslation(m_transform.GetTranslation() + m_rate * seconds);
}

// --- EntityMarkerOverride ---

EntityMarkerOverride::EntityMarkerOverride(SimVisAnimator& carrier, int32_t carrierMarker, SimVisAnimator& carried,
                                           int32_t carriedMarker, bool keepVertical, bool smooth)
    : m_keepVertical(keepVertical), m_smooth(smooth), m_carrier(carrier), m_carrierMarker(carrierMarker),
      m_carried(carried), m_carriedMarker(carriedMarker), m_transform(carried.GetRenderTransform())
{}

void EntityMarkerOverride::Step(float seconds)
{
    (void)seconds;
    Math::Matrix43f m = MarkerInWorld(m_carrier, m_carrierMarker);
    // The carried entity is not scaled with its carrier.
    if (m_carrier.GetVisScale() != 1.0f) m = Math::Matrix43f(m_carrier.GetInverseScale()).Multiply(m);
    const Math::Matrix43f r = m_carried.GetRenderTransform();
    if (m_keepVertical) {
        const Math::Matrix43f c = MarkerInWorld(m_carried, m_carriedMarker);
        m_transform = r;
        // Shifts by the gap between the markers and keeps the carried rotation. With the body at x
        // 10, its marker at 12 and the carrier's at 20, the body goes to 18.
        m_transform.SetTranslation(r.GetTranslation() + (m.GetTranslation() - c.GetTranslation()));
        return;
    }
    // The carried marker's frame in its own model space, undone under the
    // carrier's marker frame.
    Math::Matrix43f local;
    if (m_carriedMarker >= 0) m_carried.GetModelInstance().TransformByBone(m_carriedMarker, local);
    // Putting the carried marker's local frame through this result cancels the inverse and leaves
    // exactly m, so the two markers coincide in position and rotation.
    m_transform = local.InvertAffine().Multiply(m);
}
