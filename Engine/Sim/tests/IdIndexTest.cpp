// Objects by id (the world's index) and groups filled from many ids at
// once: both must answer exactly as the plain containers they speed up.
#include "Engine/Sim/EntityGroup.h"
#include "Engine/Sim/IdIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

struct Thing {
    uint32_t id = 0;
};

// Inserts, finds and erases against a std::map kept alongside; every id
// of `probe` must be found exactly when the map has it.
template <typename Index>
void CheckAgainstMap(const std::vector<uint32_t>& ids, const std::vector<uint32_t>& erased,
                     const std::vector<uint32_t>& probe)
{
    std::vector<Thing> things(ids.size());
    Index index;
    std::map<uint32_t, Thing*> reference;
    auto check = [&] {
        ASSERT_EQ(index.size(), reference.size());
        for (uint32_t id : probe) {
            auto it = reference.find(id);
            EXPECT_EQ(index.Find(id), it == reference.end() ? nullptr : it->second) << "id " << id;
        }
        // All the probe's ids at once: the known ones, in order, into
        // another array and in place.
        if constexpr (requires { index.FilterKnown(probe.data(), probe.size(), nullptr); }) {
            std::vector<uint32_t> expected;
            for (uint32_t id : probe)
                if (reference.count(id) != 0) expected.push_back(id);
            std::vector<uint32_t> known(probe.size());
            known.resize(index.FilterKnown(probe.data(), probe.size(), known.data()));
            EXPECT_EQ(known, expected);
            std::vector<uint32_t> inPlace = probe;
            inPlace.resize(index.FilterKnown(inPlace.data(), inPlace.size(), inPlace.data()));
            EXPECT_EQ(inPlace, expected);
        }
    };
    for (size_t i = 0; i < ids.size(); ++i) {
        things[i].id = ids[i];
        index.Insert(ids[i], &things[i]);
        reference[ids[i]] = &things[i];
    }
    check();
    for (uint32_t id : erased) {
        index.Erase(id);
        reference.erase(id);
    }
    check();
    // Erased ids come back (the factories may reuse a loaded game's ids).
    for (size_t i = 0; i < erased.size(); i += 2) {
        Thing* thing = &things[0];
        index.Insert(erased[i], thing);
        reference[erased[i]] = thing;
    }
    check();
    index.Clear();
    reference.clear();
    check();
}

TEST(IdIndex, FindsExactlyWhatWasInsertedAndNotErased)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
        std::vector<uint32_t> erased;
    };
    std::vector<uint32_t> sequential, scattered, mixed;
    for (uint32_t i = 0; i < 500; ++i) sequential.push_back(1000 + i);
    std::mt19937 random(7);
    std::map<uint32_t, bool> seen;
    while (scattered.size() < 500) {
        const uint32_t id = random() | 1u;
        if (!seen[id]) scattered.push_back(id);
        seen[id] = true;
    }
    // Ids from a factory, then some far away and some below the first.
    mixed = sequential;
    for (uint32_t id : {0xFFFFFFFFu, 5000000u, 999u, 1u, 2000u, 2001u}) mixed.push_back(id);
    std::vector<uint32_t> everyThird;
    for (size_t i = 0; i < mixed.size(); i += 3) everyThird.push_back(mixed[i]);
    std::vector<uint32_t> scatteredHalf(scattered.begin(), scattered.begin() + 250);
    const Case cases[] = {
        {"empty", {}, {}},
        {"one", {42}, {42}},
        {"sequential", sequential, {1000, 1499, 1250}},
        {"scattered", scattered, scatteredHalf},
        {"mixed", mixed, everyThird},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> probe = c.ids;
        for (uint32_t id : {0u, 1u, 998u, 1500u, 1501u, 4999999u, 0xFFFFFFFEu}) probe.push_back(id);
        CheckAgainstMap<IdIndex<Thing>>(c.ids, c.erased, probe);
        CheckAgainstMap<IdHashIndex<Thing>>(c.ids, c.erased, probe);
    }
}

// Erasing from the middle of a run of colliding entries keeps the later
// ones reachable (the hash table moves them back instead of leaving holes):
// every id left is found after every single erase.
TEST(IdIndex, EveryEraseKeepsTheRestReachable)
{
    std::mt19937 random(11);
    std::map<uint32_t, Thing> things;
    while (things.size() < 400) things[random() | 1u];
    IdHashIndex<Thing> index;
    for (auto& [id, thing] : things) index.Insert(id, &thing);
    std::vector<uint32_t> order;
    for (const auto& entry : things) order.push_back(entry.first);
    std::shuffle(order.begin(), order.end(), random);
    for (size_t erased = 0; erased < order.size(); ++erased) {
        index.Erase(order[erased]);
        ASSERT_EQ(index.Find(order[erased]), nullptr);
        for (size_t k = erased + 1; k < order.size(); ++k)
            ASSERT_EQ(index.Find(order[k]), &things[order[k]]) << "after erasing " << erased + 1;
    }
    EXPECT_EQ(index.size(), 0u);
}

template <typename Tag>
std::vector<uint32_t> Ids(const IdGroup<Tag>& group)
{
    return std::vector<uint32_t>(group.begin(), group.end());
}

TEST(IdGroup, InsertAllIsInsertOfEachId)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> before;
        std::vector<uint32_t> ids;
    };
    std::vector<uint32_t> manyWithRepeats, increasing;
    for (uint32_t i = 0; i < 300; ++i) manyWithRepeats.push_back((i * 37) % 101);
    for (uint32_t i = 0; i < 250; ++i) increasing.push_back(10 + 3 * i);
    std::vector<uint32_t> increasingThenRepeat = increasing;
    increasingThenRepeat.push_back(10);
    std::vector<uint32_t> huge;
    for (uint32_t i = 0; i < 3000; ++i) huge.push_back(i % 1700);
    const Case cases[] = {
        {"nothing", {1, 2}, {}},
        {"into empty, increasing", {}, increasing},
        {"into empty, a repeat after an increasing run", {}, increasingThenRepeat},
        {"equal neighbours", {}, {4, 4, 5}},
        {"few, some already there", {9, 3}, {3, 1, 9, 2, 1}},
        {"zero among them", {}, {0, 5, 0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0}},
        {"many with repeats onto a group", {50, 0, 7}, manyWithRepeats},
        {"more than the stack table holds", {}, huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityGroup expected, group;
        for (uint32_t id : c.before) {
            expected.Insert(id);
            group.Insert(id);
        }
        for (uint32_t id : c.ids) expected.Insert(id);
        group.InsertAll(c.ids.data(), c.ids.size());
        EXPECT_EQ(Ids(group), Ids(expected));
    }
}

} // namespace
