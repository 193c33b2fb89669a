/*
 * Checks that the network and session heaps count their live blocks, route through an installed
 * accessor and take over its ownership through OwningPtr. Several tests hand a RecordingAccessor
 * to a heap and keep a raw pointer to it, so they can read its counters while the heap uses it.
 * The heap counters outlive a single test, so they are compared with values read at the start of
 * each check.
 */
#include "corvex/internal/core/NetworkMemoryPool.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// An accessor that counts its calls and can be told to refuse.
class RecordingAccessor final : public Corvex::MemoryAccessor {
public:
    // The deletion counter lives in the test, since a member could not be read once the accessor
    // is gone.
    explicit RecordingAccessor(int* deletions = nullptr) : m_deletions(deletions) {}
    ~RecordingAccessor() override
    {
        if (m_deletions) ++*m_deletions;
    }
    void* Allocate(uint32_t size) override
    {
        // Counted before the refusal, so a refused call shows up here too.
        ++allocations;
        return refuse ? nullptr : std::malloc(size);
    }
    void Free(void* pointer) override
    {
        ++frees;
        std::free(pointer);
    }
    int allocations = 0;
    int frees = 0;
    bool refuse = false;

private:
    int* m_deletions;
};

// Removes whatever a test installed.
class CountedHeapTest : public ::testing::Test {
protected:
    // The heaps outlive a test, so an accessor left in place would serve the next one. Installing
    // an empty pointer in each leaves both without an accessor.
    void TearDown() override
    {
        SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    }
};

// The 7 shows that the constructor ran on the block taken from the heap.
struct PooledObject : Corvex::NetworkMemoryPool {
    int value = 7;
};

TEST_F(CountedHeapTest, CountsLiveBlocksAndKeepsThePeak)
{
    const int32_t before = GetNetworkAllocationCount();
    void* blocks[3];
    for (void*& block : blocks) block = NetworkMalloc(16, "test", 1);
    EXPECT_EQ(GetNetworkAllocationCount(), before + 3);
    // An earlier test may have pushed the peak higher, so only a lower bound can be expected.
    EXPECT_GE(GetNetworkAllocationMax(), before + 3);
    for (void* block : blocks) NetworkFree(block);
    EXPECT_EQ(GetNetworkAllocationCount(), before);
    EXPECT_GE(GetNetworkAllocationMax(), before + 3);
}

TEST_F(CountedHeapTest, ZeroBytesAndNullChangeNothing)
{
    const int32_t count = GetNetworkAllocationCount();
    const int32_t max = GetNetworkAllocationMax();
    EXPECT_EQ(NetworkMalloc(0, "test", 1), nullptr);
    NetworkFree(nullptr);
    EXPECT_EQ(SessionMalloc(0), nullptr);
    SessionFree(nullptr);
    EXPECT_EQ(GetNetworkAllocationCount(), count);
    EXPECT_EQ(GetNetworkAllocationMax(), max);
}

TEST_F(CountedHeapTest, RoutesThroughTheInstalledAccessor)
{
    auto* accessor = new RecordingAccessor;
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(accessor));
    auto* object = new PooledObject;
    EXPECT_EQ(object->value, 7);
    delete object;
    EXPECT_EQ(accessor->allocations, 1);
    EXPECT_EQ(accessor->frees, 1);
}

TEST_F(CountedHeapTest, FailedAllocationIsNotCountedAsLive)
{
    auto* accessor = new RecordingAccessor;
    accessor->refuse = true;
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(accessor));
    const int32_t count = GetNetworkAllocationCount();
    EXPECT_EQ(NetworkMalloc(32, "test", 1), nullptr);
    EXPECT_EQ(GetNetworkAllocationCount(), count);
    // The new expression throws before delete is reached, so there is no block to free.
    EXPECT_THROW(delete new PooledObject, std::bad_alloc);
    EXPECT_EQ(GetNetworkAllocationCount(), count);
}

TEST_F(CountedHeapTest, WithoutAccessorTheNetworkHeapUsesTheRuntimeAndTheSessionHeapNothing)
{
    void* block = NetworkMalloc(8, "test", 1);
    ASSERT_NE(block, nullptr);
    NetworkFree(block);
    const int32_t count = GetSessionAllocationCount();
    EXPECT_EQ(SessionMalloc(8), nullptr);
    EXPECT_EQ(GetSessionAllocationCount(), count);
}

TEST_F(CountedHeapTest, SessionHeapCountsApart)
{
    auto* accessor = new RecordingAccessor;
    SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(accessor));
    const int32_t network = GetNetworkAllocationCount();
    const int32_t session = GetSessionAllocationCount();
    void* block = SessionMalloc(24);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetSessionAllocationCount(), session + 1);
    EXPECT_EQ(GetNetworkAllocationCount(), network);
    SessionFree(block);
    EXPECT_EQ(GetSessionAllocationCount(), session);
    EXPECT_EQ(accessor->frees, 1);
}

TEST_F(CountedHeapTest, ReplacingAnOwnedAccessorDeletesItOnce)
{
    int deletions = 0;
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new RecordingAccessor(&deletions)));
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new RecordingAccessor));
    EXPECT_EQ(deletions, 1);
    // The second accessor has no counter, so its removal leaves the 1 from the first.
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    EXPECT_EQ(deletions, 1);
}

TEST_F(CountedHeapTest, AReleasedAccessorStaysWithItsCaller)
{
    int deletions = 0;
    // Lives on the stack, so a heap must not delete it; its own destructor raises the counter only
    // after the last check.
    RecordingAccessor kept(&deletions);
    OwningPtr<Corvex::MemoryAccessor> holder(&kept);
    holder.Release();
    SetNetworkMemoryAccessor(std::move(holder));
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    EXPECT_EQ(deletions, 0);
}

TEST(OwningPtr, MoveTransfersOwnershipAndEmptiesTheSource)
{
    int deletions = 0;
    OwningPtr<RecordingAccessor> first(new RecordingAccessor(&deletions));
    // The move also converts to the base type. Deleting through that base still reaches the
    // derived destructor, as it is virtual.
    OwningPtr<Corvex::MemoryAccessor> second(std::move(first));
    EXPECT_FALSE(first.Owns());
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_TRUE(second.Owns());
    OwningPtr<Corvex::MemoryAccessor> third;
    third = std::move(second);
    EXPECT_EQ(deletions, 0);
    third.Reset();
    EXPECT_EQ(deletions, 1);
    EXPECT_FALSE(OwningPtr<int>(nullptr).Owns());
}

} // namespace
