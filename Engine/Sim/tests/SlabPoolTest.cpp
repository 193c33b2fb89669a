#include "Engine/Sim/SlabPool.h"

#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLAB_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(SLAB_TEST_ASAN)
#define SLAB_TEST_ASAN 1
#endif
#if defined(SLAB_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

uintptr_t SlabOf(const void* slot)
{
    return reinterpret_cast<uintptr_t>(slot) & ~(uintptr_t{SlabPool::kSlabBytes} - 1);
}

// Fills every slot with its own byte and checks none was overwritten by
// another: slots never overlap.
void Stamp(void* slot, size_t bytes, unsigned char mark)
{
    std::memset(slot, mark, bytes);
}
bool Stamped(const void* slot, size_t bytes, unsigned char mark)
{
    const auto* at = static_cast<const unsigned char*>(slot);
    return std::all_of(at, at + bytes, [mark](unsigned char b) { return b == mark; });
}

TEST(SlabPool, SlotsOfASlabGoInAddressOrderAndTheLowestFreeOneIsTakenFirst)
{
    SlabPool pool(192, 64);
    const size_t perSlab = pool.GetSlotsPerSlab();
    ASSERT_GT(perSlab, 8u);
    std::vector<void*> slots;
    for (size_t i = 0; i < perSlab; ++i) slots.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetSlabCount(), 1u);
    for (size_t i = 1; i < perSlab; ++i) {
        ASSERT_EQ(static_cast<char*>(slots[i]) - static_cast<char*>(slots[i - 1]), 192) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[i]) % 64, 0u);
    }
    // Freed places are taken again lowest first, before a new slab.
    SlabPool::Free(slots[7]);
    SlabPool::Free(slots[3]);
    EXPECT_EQ(pool.Allocate(), slots[3]);
    EXPECT_EQ(pool.Allocate(), slots[7]);
    EXPECT_EQ(pool.GetSlabCount(), 1u);
    void* next = pool.Allocate();
    EXPECT_EQ(pool.GetSlabCount(), 2u);
    EXPECT_NE(SlabOf(next), SlabOf(slots[0]));
    // A place freed in the first slab while the second has room is taken
    // when the second fills.
    SlabPool::Free(slots[5]);
    std::vector<void*> second{next};
    for (size_t i = 1; i < perSlab; ++i) second.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetSlabCount(), 2u);
    EXPECT_EQ(pool.Allocate(), slots[5]);
    EXPECT_EQ(pool.GetLiveCount(), 2 * perSlab);
    for (void* slot : slots) SlabPool::Free(slot);
    for (void* slot : second) SlabPool::Free(slot);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
}

TEST(SlabPool, ASlabGoesOnlyWhenEmptyAndTheCurrentOneStays)
{
    SlabPool pool(100, 16);
    EXPECT_EQ(pool.GetSlotSize(), 112u);
    const size_t perSlab = pool.GetSlotsPerSlab();
    std::vector<void*> first, second;
    for (size_t i = 0; i < perSlab; ++i) first.push_back(pool.Allocate());
    second.push_back(pool.Allocate()); // the second slab is the current one
    ASSERT_EQ(pool.GetSlabCount(), 2u);
    for (size_t i = 1; i < perSlab; ++i) {
        SlabPool::Free(first[i]);
        ASSERT_EQ(pool.GetSlabCount(), 2u) << i;
    }
    SlabPool::Free(first[0]);
    EXPECT_EQ(pool.GetSlabCount(), 1u);
    // The current slab left empty is kept and used again.
    SlabPool::Free(second[0]);
    EXPECT_EQ(pool.GetSlabCount(), 1u);
    EXPECT_EQ(pool.Allocate(), second[0]);
    SlabPool::Free(second[0]);
}

TEST(SlabPool, ManySlabsFreedInAnyOrderKeepEverySlotApartAndGoWhenEmpty)
{
    SlabPool pool(192, 64);
    const size_t count = 5 * pool.GetSlotsPerSlab() + 17;
    std::vector<void*> slots;
    for (size_t i = 0; i < count; ++i) {
        slots.push_back(pool.Allocate());
        Stamp(slots.back(), 192, static_cast<unsigned char>(i));
    }
    EXPECT_EQ(pool.GetSlabCount(), 6u);
    EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), count);
    // A fixed shuffle (a small generator of our own: the same on every
    // machine).
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    uint32_t state = 12345;
    for (size_t i = count - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(order[i], order[(state >> 8) % (i + 1)]);
    }
    std::set<uintptr_t> emptied;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = order[k];
        ASSERT_TRUE(Stamped(slots[i], 192, static_cast<unsigned char>(i))) << i;
        SlabPool::Free(slots[i]);
        ASSERT_EQ(pool.GetLiveCount(), count - k - 1);
        // Refill half of what goes, and free it at once: freed places are
        // handed out again without disturbing the rest.
        if (k % 2 == 0) {
            void* again = pool.Allocate();
            Stamp(again, 192, 0xEE);
            SlabPool::Free(again);
        }
    }
    EXPECT_LE(pool.GetSlabCount(), 1u);
}

TEST(SlabPool, ASlotGoesBackToTheSlabAndPoolThatMadeItWhicheverCopyFreesIt)
{
    // Two pools stand for the program's and a rules module's copies of the
    // same pool: the free names no pool.
    SlabPool program(192, 64), rules(192, 64);
    void* fromRules = rules.Allocate();
    void* fromProgram = program.Allocate();
    SlabPool::Free(fromRules);
    EXPECT_EQ(rules.GetLiveCount(), 0u);
    EXPECT_EQ(program.GetLiveCount(), 1u);
    EXPECT_EQ(rules.Allocate(), fromRules);
    SlabPool::Free(fromRules);
    SlabPool::Free(fromProgram);
}

TEST(SlabPool, SlotsOutliveTheirPoolAndTheirSlabGoesWithTheLast)
{
    std::vector<void*> slots;
    {
        SlabPool pool(64, 64);
        for (int i = 0; i < 3; ++i) slots.push_back(pool.Allocate());
        SlabPool::Free(slots[1]);
    }
    // The pool went with two slots out: freeing them touches only their
    // slab (the address sanitizer would see the pool read after it went,
    // and the leak checker a slab never freed).
    Stamp(slots[0], 64, 1);
    SlabPool::Free(slots[0]);
    SlabPool::Free(slots[2]);
}

TEST(SlabPoolDeathTest, ASlotFreedTwiceOrAnAddressInsideASlotIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SlabPool pool(192, 64);
    void* slot = pool.Allocate();
    void* kept = pool.Allocate();
    SlabPool::Free(slot);
    EXPECT_DEATH(SlabPool::Free(slot), "freed twice");
    EXPECT_DEATH(SlabPool::Free(static_cast<char*>(kept) + 8), "no slot");
    SlabPool::Free(kept);
}

#if defined(SLAB_TEST_ASAN)
TEST(SlabPool, FreeSlotsArePoisonedForTheAddressSanitizer)
{
    SlabPool pool(192, 64);
    void* slot = pool.Allocate();
    void* never = static_cast<char*>(slot) + 192; // not handed out yet
    EXPECT_FALSE(__asan_region_is_poisoned(slot, 192));
    EXPECT_TRUE(__asan_address_is_poisoned(never));
    SlabPool::Free(slot);
    EXPECT_TRUE(__asan_address_is_poisoned(slot));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(slot) + 191));
    EXPECT_EQ(pool.Allocate(), slot);
    EXPECT_FALSE(__asan_region_is_poisoned(slot, 192));
    SlabPool::Free(slot);
}
#endif

// Entities and controllers of any size through their owning pointers:
// those that fit a slot come from the pool, the rest from the heap, and
// each goes back where it came from (a heap block handed to the pool, or a
// slot to the heap, would be fatal or a sanitizer report).
struct LargerEntity final : Entity {
    LargerEntity() : Entity(7, nullptr) { std::memset(extra, 0x5A, sizeof(extra)); }
    char extra[300];
};
struct SmallController final : EntityController {
    int GetKind() const override { return Kind_Unit; }
    char body[EntityController::kPooledBytes - sizeof(void*)];
};
struct LargeController final : EntityController {
    int GetKind() const override { return Kind_Static; }
    char body[200];
};
struct AlignedController final : EntityController {
    int GetKind() const override { return Kind_Static; }
    alignas(128) char body[16];
};

TEST(SlabPool, EntitiesAndControllersOfEverySizeGoBackWhereTheyCameFrom)
{
    std::vector<std::unique_ptr<Entity>> entities;
    for (uint32_t id = 1; id <= 64; ++id) entities.push_back(std::make_unique<Entity>(id, nullptr));
    entities.push_back(std::make_unique<LargerEntity>());
    // Made in a row, they lie in a row (a slab's end, or a place freed by
    // an earlier test and still taken by one of its entities, may break
    // the row once or twice).
    int inARow = 0;
    for (size_t i = 1; i < 64; ++i)
        if (reinterpret_cast<char*>(entities[i].get()) - reinterpret_cast<char*>(entities[i - 1].get()) ==
            static_cast<std::ptrdiff_t>(sizeof(Entity)))
            ++inARow;
    EXPECT_GE(inARow, 60);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(entities.back().get()) % alignof(Entity), 0u);

    std::vector<std::unique_ptr<EntityController>> controllers;
    for (int i = 0; i < 8; ++i) {
        auto small = std::make_unique<SmallController>();
        std::memset(small->body, 1, sizeof(small->body));
        controllers.push_back(std::move(small));
        auto large = std::make_unique<LargeController>();
        std::memset(large->body, 2, sizeof(large->body));
        controllers.push_back(std::move(large));
        auto aligned = std::make_unique<AlignedController>();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned->body) % 128, 0u);
        controllers.push_back(std::move(aligned));
    }
    // Gone in another order than made.
    std::reverse(controllers.begin(), controllers.end());
    controllers.clear();
    for (size_t i = 0; i < entities.size(); i += 2) entities[i].reset();
    entities.clear();
}

} // namespace
