/*
 * Checks a pool's counts through allocation and release, and the fatal error on a block returned
 * to the wrong pool. Pools live in a process-wide registry and outlast a test, so the tests use
 * names of their own to start their counts from zero.
 */
#include "Engine/Memory/MemoryPool.h"

#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(MemoryPool, CountsLiveBytesAndPeak)
{
    MemoryPool* pool = MemoryPoolObj("TestPoolCounts", 1, 32768, false);
    // The type, hint and flag of the second call are ignored; the pool keeps those it was created
    // with.
    EXPECT_EQ(pool, MemoryPoolObj("TestPoolCounts", 0, 0, true)); // same name, same pool
    EXPECT_EQ(pool->GetType(), 1);

    void* a = MemPoolAlloc(pool, 100);
    void* b = MemPoolAlloc(pool, 28);
    void* empty = MemPoolAlloc(pool, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
    std::memset(a, 0xAB, 100);

    MemoryPoolStats s = pool->GetStats();
    EXPECT_EQ(s.liveAllocations, 3u);
    // 100 + 28 + 0: the empty block adds to the allocations but not to the bytes.
    EXPECT_EQ(s.liveBytes, 128u);
    MemPoolFree(pool, a);
    MemPoolFree(pool, nullptr);
    s = pool->GetStats();
    EXPECT_EQ(s.liveBytes, 28u);
    EXPECT_EQ(s.peakBytes, 128u);
    MemPoolFree(pool, b);
    MemPoolFree(pool, empty);
    EXPECT_EQ(pool->GetStats().liveAllocations, 0u);
}

TEST(MemoryPool, FreeingToTheWrongPoolIsFatal)
{
    void* block = MemPoolAlloc(MemPoolDefault(), 8);
    MemoryPool* other = MemoryPoolObj("TestPoolOther", 0, 0, false);
    EXPECT_THROW(MemPoolFree(other, block), db::FatalError);
    // The pool is checked before any count or header changes, so after the throw the block is
    // still whole and its own pool can take it back.
    MemPoolFree(MemPoolDefault(), block);
}

} // namespace
