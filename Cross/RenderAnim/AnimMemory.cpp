/*
 * Each pool is a function-local static, created by the first call that needs it, so even an
 * allocation during static initialization finds its pool; AnimStaticObject's operators send both
 * allocation and release to the same one.
 */
#include "Cross/RenderAnim/AnimMemory.h"

MemoryPool* AnimStaticPool()
{
    static MemoryPool* const s_pool = MemoryPoolObj("AnimStatic", 0, 0, false);
    return s_pool;
}

MemoryPool* AnimDynamicPool()
{
    static MemoryPool* const s_pool = MemoryPoolObj("AnimDynamic", 0, 0, false);
    return s_pool;
}

MemoryPool* AnimPlayStatesPool()
{
    static MemoryPool* const s_pool = MemoryPoolObj("AnimPlayStates", 1, 0, false);
    return s_pool;
}

void* AnimStaticObject::operator new(size_t bytes)
{
    return MemPoolAlloc(AnimStaticPool(), bytes);
}

void AnimStaticObject::operator delete(void* block) noexcept
{
    MemPoolFree(AnimStaticPool(), block);
}
