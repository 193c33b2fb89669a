/*
 * Serves controllers of up to kPooledBytes from a slab pool and larger ones from the heap.
 */
#include "Engine/Sim/Controller.h"

#include "Engine/Sim/SlabPool.h"

namespace {

// This copy of the library's controllers (see Entity.cpp's pool).
SlabPool& ControllerPool()
{
    static SlabPool pool(EntityController::kPooledBytes, alignof(std::max_align_t));
    return pool;
}

} // namespace

void* EntityController::operator new(std::size_t size)
{
    return size <= kPooledBytes ? ControllerPool().Allocate() : ::operator new(size);
}

void EntityController::operator delete(void* memory, std::size_t size) noexcept
{
    // The virtual destructor passes the deleted class's own size, so this picks the side new took.
    if (size <= kPooledBytes)
        SlabPool::Free(memory);
    else
        ::operator delete(memory);
}
