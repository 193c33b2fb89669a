#include "simvis/SimVisAnimator.h"

#include "Engine/Memory/MemoryPool.h"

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

SimVisAnimator::SimVisAnimator(Entity& entity, const AnimatorBlueprint* visual) : m_entity(entity), m_visual(visual)
{
}

SimVisAnimator::~SimVisAnimator() = default;
