// The address-ordered walk list: whatever the order of additions and
// removals, a walk after Mend visits every object still in the list once,
// in ascending address order; a walk under way passes over the ones struck
// since. The objects are never read, so made-up aligned addresses stand in.
#include "simvis/AddressOrderedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

const void* At(uintptr_t address)
{
    return reinterpret_cast<const void*>(address);
}

std::vector<uintptr_t> Walk(const AddressOrderedList& list)
{
    std::vector<uintptr_t> out;
    for (size_t k = 0; k < list.Size(); ++k) {
        if (const void* object = list.At(k)) out.push_back(reinterpret_cast<uintptr_t>(object));
    }
    return out;
}

TEST(AddressOrderedList, AWalkVisitsTheLivingOnceInAddressOrder)
{
    // Ops: a positive number adds that address, a negative one strikes it,
    // 0 begins a walk, 1 ends it.
    struct Case {
        const char* why;
        std::vector<int64_t> ops;
        std::vector<uintptr_t> walk;
    };
    const Case cases[] = {
        {"ascending additions", {64, 128, 192}, {64, 128, 192}},
        {"the first, a middle and the last struck", {64, 128, 192, 256, 320, -64, -192, -320}, {128, 256}},
        {"an addition below the last goes in at its place", {128, 256, 64}, {64, 128, 256}},
        {"added out of order during a walk, struck after it", {256, 0, 128, 320, 64, 1, -128, -320}, {64, 256}},
        {"added and struck during a walk", {256, 128, 0, 320, 64, -128, -320, 1}, {64, 256}},
        {"an address freed and used again", {64, 128, 192, -128, 128}, {64, 128, 192}},
        {"freed and used again during a walk, then struck again", {64, 128, 0, -128, 128, -128, 192, 1}, {64, 192}},
        {"struck twice, or never added: nothing more", {64, 128, -128, -128, -512}, {64}},
        {"everything struck", {192, 64, 128, -64, -192, -128}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AddressOrderedList list;
        for (int64_t op : c.ops) {
            if (op > 1)
                list.Add(At(static_cast<uintptr_t>(op)));
            else if (op < 0)
                list.Strike(At(static_cast<uintptr_t>(-op)));
            else if (op == 0)
                list.BeginWalk();
            else
                list.EndWalk();
        }
        list.BeginWalk();
        EXPECT_EQ(Walk(list), c.walk);
        EXPECT_EQ(list.Size(), c.walk.size()); // no hole is left
        // Striking during a walk keeps the others' places.
        if (c.walk.size() >= 2) {
            list.Strike(At(c.walk.front()));
            EXPECT_EQ(list.Size(), c.walk.size());
            EXPECT_EQ(list.At(0), nullptr);
            EXPECT_EQ(list.At(1), At(c.walk[1]));
        }
        list.EndWalk();
    }
}

// Without walks (visuals never updated) objects that come and go, at any
// addresses, leave a list no longer than twice the living and in order.
TEST(AddressOrderedList, ComingAndGoingWithoutWalksKeepsTheListShortAndInOrder)
{
    AddressOrderedList list;
    std::vector<uintptr_t> living;
    for (uintptr_t i = 0; i < 2000; ++i) {
        const uintptr_t address = 64 * (1 + (i * 7919) % 509); // scattered, reused
        if (std::find(living.begin(), living.end(), address) != living.end()) {
            list.Strike(At(address));
            std::erase(living, address);
        } else {
            list.Add(At(address));
            living.push_back(address);
        }
        ASSERT_LE(list.Size(), 2 * living.size() + 1);
    }
    std::sort(living.begin(), living.end());
    EXPECT_EQ(Walk(list), living); // in order without a walk's mend
}

} // namespace
