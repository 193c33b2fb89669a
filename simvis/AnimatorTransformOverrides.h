#pragma once
// The kinds of transform override an entity animator can hold
// (EntityTransformOverride of the simulation library):
//   ParticleOverride              a thrown body: flies under the thrown-body
//                                 tunables (SimVisParticleTunables), faces
//                                 against its flight, lands on the terrain
//                                 and switches from "thrown_death_flying"
//                                 to "thrown_death_landing"; per tick.
//   MeleePositionOverride         the entity at a fixed fighting position.
//   TimedOffsetOverride           a steady drift (sinking into the ground);
//                                 per frame.
//   EntityMarkerOverride          carried on another entity's marker; per
//                                 frame.
//   EntityForceTransformOverride  a fixed transform.
// Animators (not owned) must outlive the overrides that name them: the
// animator that holds an override deletes it first. Main thread only.
#include "Engine/Sim/EntityTransformOverride.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <cstdint>

class SimTerrain;
class SimVisAnimator;

class ParticleOverride final : public EntityTransformOverride {
public:
    // Thrown from `transform` with `velocity` (units per second); the
    // terrain (not owned, may be null: the ground at height 0) stops it.
    // Pushes "thrown_death_flying" on the animator.
    ParticleOverride(const Math::Matrix43f& transform, const Math::Vector3f& velocity, SimVisAnimator& animator,
                     const SimTerrain* terrain);
    void Step(float seconds) override;
    const Math::Matrix43f& GetTransform() const override { return m_transform; }
    void Begin(const Math::Matrix43f& current) override;
    bool AllowsControl() const override { return false; }

    bool IsGrounded() const { return m_grounded; }
    bool IsLandingDone() const { return m_landingDone; }
    const Math::Vector3f& GetPosition() const { return m_position; }
    const Math::Vector3f& GetPreviousPosition() const { return m_previous; }

private:
    float GroundHeight(float x, float z) const;
    void Land();
    void Integrate();

    Math::Vector3f m_position;
    Math::Vector3f m_previous;
    Math::Vector3f m_acceleration;
    Math::Matrix43f m_transform;
    SimVisAnimator& m_animator;
    const SimTerrain* m_terrain;
    bool m_landingDone = false;
    bool m_grounded = false;
};

class MeleePositionOverride final : public EntityTransformOverride {
public:
    MeleePositionOverride(SimVisAnimator& animator, const Math::Vector3f& position);
    // The entity's current transform moved to the fixed position.
    void Step(float seconds) override;
    const Math::Matrix43f& GetTransform() const override { return m_transform; }

private:
    Math::Matrix43f m_transform;
    Math::Vector3f m_position;
    SimVisAnimator& m_animator;
};

class TimedOffsetOverride final : public EntityTransformOverride {
public:
    // Moves by `offset` over `seconds`, then keeps going at that rate. A
    // duration of 0 or less (or not a number) moves the whole offset at
    // once and then stands: no rate is infinite.
    TimedOffsetOverride(const Math::Matrix43f& transform, const Math::Vector3f& offset, float seconds);
    void Step(float seconds) override;
    const Math::Matrix43f& GetTransform() const override { return m_transform; }
    bool AllowsControl() const override { return false; }
    const Math::Vector3f& GetRate() const { return m_rate; }

private:
    Math::Matrix43f m_transform;
    Math::Vector3f m_rate;
};

class EntityMarkerOverride final : public EntityTransformOverride {
public:
    // Marker index -1: the animator's origin.
    EntityMarkerOverride(SimVisAnimator& carrier, int32_t carrierMarker, SimVisAnimator& carried, int32_t carriedMarker,
                         bool keepVertical, bool smooth);
    void Step(float seconds) override;
    const Math::Matrix43f& GetTransform() const override { return m_transform; }
    bool AllowsControl() const override { return m_smooth; }

private:
    bool m_keepVertical;
    bool m_smooth;
    SimVisAnimator& m_carrier;
    int32_t m_carrierMarker;
    SimVisAnimator& m_carried;
    int32_t m_carriedMarker;
    Math::Matrix43f m_transform;
};

class EntityForceTransformOverride final : public EntityTransformOverride {
public:
    explicit EntityForceTransformOverride(const Math::Matrix43f& transform) : m_transform(transform) {}
    void Step(float seconds) override { (void)seconds; }
    const Math::Matrix43f& GetTransform() const override { return m_transform; }
    bool AllowsControl() const override { return false; }

private:
    Math::Matrix43f m_transform;
};
