#pragma once
// Something that moves an entity's drawn model in place of the simulation
// (a thrown body, a body sinking into the ground, an entity carried on
// another's marker, a melee opponent held at its distance). The program
// implements the kinds; the simulation hands one to the entity's animator
// (EntityAnimator::SetTransformOverride), which owns it from then on and
// takes the entity's drawn transform from it. Visual only: nothing it
// computes flows back into the simulation.
//
// The order of the operations is part of the interface.
namespace Math {
struct Matrix43f;
}

class EntityTransformOverride {
public:
    virtual ~EntityTransformOverride() = default;
    // Advances by the seconds given (0 for an override that steps once per
    // simulation tick: it keeps its own time step).
    virtual void Step(float seconds) = 0;
    // Where the entity is drawn now.
    virtual const Math::Matrix43f& GetTransform() const = 0;
    // Called once when installed, with the animator's current tick
    // transform.
    virtual void Begin(const Math::Matrix43f& current) { (void)current; }
    // True: the animator keeps interpolating between its tick transforms
    // rather than drawing this override's transform every frame.
    virtual bool AllowsControl() const { return true; }
    // Asked only of overrides that step per tick: true ends (deletes) it.
    virtual bool IsFinished() const { return false; }
};
