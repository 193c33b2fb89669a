/*
 * Forwards allocations and frees alike to one pool, so blocks pair up.
 */
#include "math/MemoryHelpers.h"

#include "Engine/Memory/MemoryPool.h"

void* MemPoolAllocDefault(size_t size)
{
    return MemPoolAlloc(MemPoolDefault(), size);
}

void MemPoolFreeDefault(void* block)
{
    MemPoolFree(MemPoolDefault(), block);
}
