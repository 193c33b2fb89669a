#pragma once
// The visual animator of one entity: what the simulation visuals draw and
// animate for it. Its memory comes from the animators' pool
// "SimVisAnimatorMem"; `new` and `delete` of the class go through
// SimVisAnimatorAlloc and SimVisAnimatorFree, so a unique_ptr releases it
// to the pool and a constructor that throws returns the memory at once.
#include <cstddef>

class AnimatorBlueprint;
class Entity;

// Memory of the animators' pool.
void* SimVisAnimatorAlloc(size_t size);
void SimVisAnimatorFree(void* memory, size_t size);

class SimVisAnimator {
public:
    static void* operator new(size_t size) { return SimVisAnimatorAlloc(size); }
    static void operator delete(void* memory, size_t size) { SimVisAnimatorFree(memory, size); }

    // `visual` is the entity blueprint's animator blueprint, or null for an
    // entity without a visual. The entity must outlive the animator.
    SimVisAnimator(Entity& entity, const AnimatorBlueprint* visual);
    virtual ~SimVisAnimator();
    SimVisAnimator(const SimVisAnimator&) = delete;
    SimVisAnimator& operator=(const SimVisAnimator&) = delete;

    Entity& GetEntity() const { return m_entity; }
    const AnimatorBlueprint* GetVisual() const { return m_visual; }

    // A static animator does not move: it is filed once and not updated.
    void SetStatic(bool isStatic) { m_static = isStatic; }
    bool IsStatic() const { return m_static; }

private:
    Entity& m_entity;
    const AnimatorBlueprint* m_visual;
    bool m_static = false;
};
