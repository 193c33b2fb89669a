#include "simvis/SimVisAnimator.h"

#include "Engine/Memory/MemoryPool.h"
#include "simvis/SimVis.h"

namespace {

MemoryPool* AnimatorPool()
{
    static MemoryPool* pool = MemoryPoolObj("SimVisAnimatorMem", 0, 2097152, false);
    return pool;
}

} // namespace

void* SimVisAnimatorAlloc(size_t size)
{
    return MemPoolAlloc(AnimatorPool(), size);
}

void SimVisAnimatorFree(void* memory, size_t size)
{
    (void)size;
    MemPoolFree(AnimatorPool(), memory);
}

SimVisAnimator::SimVisAnimator(Entity& entity, const AnimatorBlueprint* visual)
    : EntityAnimator(entity), m_visual(visual)
{
    SetCreationMark(1);
}

SimVisAnimator::~SimVisAnimator()
{
    // An entity destroyed without the factory (its world went away) leaves
    // no node pointing at a deleted animator.
    if (SimVis* visuals = SimVis::Instance()) visuals->DropAnimator(*this);
}
