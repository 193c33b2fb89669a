#pragma once
// The visual animator of one entity: what the simulation visuals draw and
// animate for it, and what the simulation drives through EntityAnimator.
// The entity carries it (Entity::SetAnimator) and deletes it; the visuals'
// scene-graph node only refers to it, and an animator that is deleted
// takes its node out of the visuals first.
//
// Its memory comes from the animators' pool "SimVisAnimatorMem"; `new` and
// `delete` of the class go through SimVisAnimatorAlloc and
// SimVisAnimatorFree, so deleting it through EntityAnimator releases it to
// the pool and a constructor that throws returns the memory at once.
//
// Model: an animator whose visual has a render model embeds an instance of
// it. A model without actions plays its only motion (or else its only
// anim); the simulation's action calls reach the instance's action stack
// by action name, and every tick (UpdateTransform) advances the instance by
// one tick, firing the motions' events.
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Engine/Sim/EntityAnimator.h"

#include <cstddef>
#include <cstdint>

class ActionSlot;
class AnimatorBlueprint;
class Entity;

// Memory of the animators' pool.
void* SimVisAnimatorAlloc(size_t size);
void SimVisAnimatorFree(void* memory, size_t size);

class SimVisAnimator : public EntityAnimator {
public:
    static void* operator new(size_t size) { return SimVisAnimatorAlloc(size); }
    static void operator delete(void* memory, size_t size) { SimVisAnimatorFree(memory, size); }

    // `visual` is the entity blueprint's animator blueprint, or null for an
    // entity without a visual. Sets the creation mark.
    SimVisAnimator(Entity& entity, const AnimatorBlueprint* visual);
    ~SimVisAnimator() override;

    const AnimatorBlueprint* GetVisual() const { return m_visual; }

    // The simulation's tick, the time one UpdateTransform advances by.
    static constexpr float kTickSeconds = 0.125f;
    void UpdateTransform() override;
    void AddAction(const char* name) override;
    void PushAction(const char* name) override;
    void PopAction(const char* name) override;
    void SetMotion(const char* name) override;
    void ClearMotion(const char* name) override;
    // The instance of the visual's model; no model before Init (none for an
    // animator without a visual model).
    RenderModelInstance& GetModelInstance() { return m_instance; }

    // A static animator does not move: it is filed once and not updated.
    void SetStatic(bool isStatic) { m_static = isStatic; }
    bool IsStatic() const { return m_static; }

    // The animator this one's entity fights hand to hand, null when not
    // fighting (SimVisEntityMelee sets it). Not owned: the simulation ends
    // the fight before either entity goes.
    SimVisAnimator* GetMeleeOpponent() const { return m_meleeOpponent; }
    void SetMeleeOpponent(SimVisAnimator* opponent) { m_meleeOpponent = opponent; }
    // Exchanges this entity won since it last lost one (reset when a fight
    // begins).
    int GetMeleeWinsInARow() const { return m_meleeWinsInARow; }
    void SetMeleeWinsInARow(int wins) { m_meleeWinsInARow = wins; }

    // The visual's flag word (VisualFlags of Simulation/EntityPicking.h:
    // selected, hovered, dropped from the selection).
    uint32_t GetVisualFlags() const { return m_visualFlags; }
    void ChangeVisualFlags(uint32_t set, uint32_t clear) { m_visualFlags = (m_visualFlags | set) & ~clear; }

private:
    // The model's action of that name; null when none (or no model).
    const ActionSlot* FindAction(const char* name) const;

    const AnimatorBlueprint* m_visual;
    RenderModelInstance m_instance;
    uint32_t m_visualFlags = 0;
    bool m_static = false;
    SimVisAnimator* m_meleeOpponent = nullptr;
    int m_meleeWinsInARow = 0;
};
