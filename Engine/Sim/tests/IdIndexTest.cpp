// Objects by id (the world's index) and groups filled from many ids at
// once: both must answer exactly as the plain containers they speed up.
#include "Engine/Sim/EntityGroup.h"
#include "Engine/Sim/IdIndex.h"
#include "Engine/Sim/IdOrderedMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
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

// Whether a run of ids is all known and strictly increasing: the answer
// of the plain definition, for runs that cross the vector lanes and the
// blocks of the fast path, with the odd id out at each kind of place.
TEST(IdIndex, AllKnownAnswersAsTheDefinition)
{
    std::vector<uint32_t> run;
    for (uint32_t id = 100; id < 300; ++id) run.push_back(id);
    auto with = [&run](size_t count, size_t at, uint32_t id) {
        std::vector<uint32_t> ids(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(count));
        ids[at] = id;
        return ids;
    };
    auto first = [&run](size_t count) {
        return std::vector<uint32_t>(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(count));
    };
    std::vector<uint32_t> reversed = first(70);
    std::reverse(reversed.begin(), reversed.end());
    const std::pair<const char*, std::vector<uint32_t>> cases[] = {
        {"none", {}},
        {"one", {100}},
        {"three", {100, 101, 102}},
        {"few, the erased id among them", {100, 150}},
        {"few, below the first", {99, 100}},
        {"few, far past the last", {100, 0xFFFFFFFFu}},
        {"few, equal", {101, 101}},
        {"few, decreasing", {102, 101, 103}},
        {"a lane and a tail", first(7)},
        {"the longest short run", first(16)},
        {"one past the short runs", first(17)},
        {"the erased id ending a short run", with(16, 15, 150)},
        {"past the last ending a short run", with(16, 15, 300)},
        {"a step back ending a short run", with(16, 15, 100)},
        {"a step back ending a long run", with(17, 16, 100)},
        {"a whole block", first(64)},
        {"two blocks and a tail", first(133)},
        {"all the run", first(200)},
        {"with gaps", {100, 102, 180, 299}},
        {"the erased id first", with(9, 0, 150)},
        {"the erased id in a lane", with(9, 5, 150)},
        {"the erased id at the end of a block", with(70, 63, 150)},
        {"the erased id in the tail", with(70, 69, 150)},
        {"below the first", with(12, 2, 99)},
        {"just past the last", with(12, 11, 300)},
        {"far past the last", with(12, 4, 0xFFFFFFFFu)},
        {"id 0", with(12, 4, 0)},
        {"the far id", with(12, 4, 5000000)},
        {"equal neighbours", {100, 101, 101, 102}},
        {"equal neighbours across lanes", {100, 101, 102, 103, 103, 104}},
        {"a step back across blocks", with(70, 64, 100)},
        {"decreasing", reversed},
        // Runs of 4 to 16 go by groups of four, the last one overlapping
        // the one before when the count is not a multiple of four.
        {"four", first(4)},
        {"below the first in the first lane", with(6, 0, 99)},
        {"equal across a group's start", with(8, 4, 103)},
        {"a step back in the overlapping group", with(5, 4, 101)},
        {"a step back at a group's first lane", with(9, 8, 100)},
        {"the erased id only in the overlapping group", with(13, 12, 150)},
        {"past the last only in the overlapping group", with(14, 13, 0x80000000u)},
        // The presence pass tests whole groups of four, the lanes past the
        // run standing in for the first id: with the table's first id gone
        // (one variant), a lane left at offset 0 would answer unknown.
        {"five", first(5)},
        {"ten", first(10)},
        {"fifteen", first(15)},
        {"seven after the first id", {101, 102, 103, 104, 105, 106, 107}},
        {"thirteen after the first id", {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113}},
        {"the erased id last of six", with(6, 5, 150)},
    };
    struct Variant {
        const char* name;
        bool far;
        bool firstErased;
    };
    for (const Variant variant : {Variant{"consecutive ids only", false, false}, Variant{"and a far id", true, false},
                                  Variant{"the table's first id erased", false, true}}) {
        SCOPED_TRACE(variant.name);
        std::vector<Thing> things(run.size() + 1);
        IdIndex<Thing> index;
        std::map<uint32_t, bool> reference;
        for (size_t i = 0; i < run.size(); ++i) {
            index.Insert(run[i], &things[i]);
            reference[run[i]] = true;
        }
        index.Erase(150);
        reference.erase(150);
        if (variant.firstErased) {
            index.Erase(100);
            reference.erase(100);
        }
        if (variant.far) {
            index.Insert(5000000, &things.back());
            reference[5000000] = true;
        }
        for (const auto& [name, ids] : cases) {
            SCOPED_TRACE(name);
            bool known = true, increasing = true;
            for (size_t i = 0; i < ids.size(); ++i) {
                known = known && reference.count(ids[i]) != 0;
                increasing = increasing && (i == 0 || ids[i] > ids[i - 1]);
            }
            bool answer = false;
            ASSERT_EQ(index.AllKnown(ids.data(), ids.size(), answer), known);
            if (known) {
                EXPECT_EQ(answer, increasing);
            }
        }
    }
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

// A group replaced by ids copied as they stand, from bytes at any
// alignment: exactly those ids, read from nowhere else, whatever the group
// held before and however the copy is split (one by one, in 16-byte moves
// up to the inline room, one library call beyond it).
TEST(IdGroup, AssignIncreasingCopiesExactlyTheIds)
{
    const size_t counts[] = {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 40};
    const size_t before[] = {0, 2, 12, 30};
    for (size_t count : counts) {
        for (size_t held : before) {
            SCOPED_TRACE(testing::Message() << count << " ids onto " << held);
            std::vector<uint32_t> ids;
            for (size_t i = 0; i < count; ++i) ids.push_back(static_cast<uint32_t>(1000 + 7 * i));
            // One byte in, so that the ids lie off their alignment, and
            // ending with their block: the sanitizer sees any read past it.
            std::vector<unsigned char> bytes(4 * count + 1);
            if (count != 0) std::memcpy(bytes.data() + 1, ids.data(), 4 * count);
            EntityGroup group;
            for (size_t i = 0; i < held; ++i) group.Insert(static_cast<uint32_t>(5 + i));
            group.AssignIncreasing(bytes.data() + 1, count);
            EXPECT_EQ(Ids(group), ids);
        }
    }
}

// The world's id-ordered arrays walk as the std::map they replaced, under
// ids added in and out of order, taken out from the front, middle and back.
TEST(IdOrderedMap, WalksAndFindsAsAnOrderedMap)
{
    std::mt19937 random(7);
    IdOrderedMap<uint32_t> flat;
    std::map<uint32_t, uint32_t> reference;
    for (int step = 0; step < 3000; ++step) {
        // Mostly appends past the highest id, as the factories hand ids out.
        const uint32_t id = step % 4 != 0 ? static_cast<uint32_t>(step + 1000) : random() % 1200 + 1;
        if (step % 3 == 2 && !reference.empty()) {
            auto gone = reference.begin();
            std::advance(gone, static_cast<long>(random() % reference.size()));
            EXPECT_EQ(flat.erase(gone->first), 1u);
            reference.erase(gone);
        }
        const bool added = reference.emplace(id, id * 3).second;
        EXPECT_EQ(flat.emplace(id, id * 3).second, added) << id;
    }
    ASSERT_EQ(flat.size(), reference.size());
    auto expected = reference.begin();
    for (const auto& entry : flat) {
        EXPECT_EQ(entry.first, expected->first);
        EXPECT_EQ(entry.second, expected->second);
        ++expected;
    }
    EXPECT_EQ(flat.back().first, reference.rbegin()->first);
    for (uint32_t id = 0; id < 4200; ++id) EXPECT_EQ(flat.count(id), reference.count(id)) << id;
    EXPECT_EQ(flat.erase(5000u), 0u);
}

// A value's destructor that looks in the map (an entity's animator asking
// the world about it) finds its entry gone and the rest whole.
TEST(IdOrderedMap, ValueIsDestroyedOnceOutOfTheArray)
{
    struct Probe {
        IdOrderedMap<std::unique_ptr<Probe>>* map = nullptr;
        uint32_t id = 0;
        std::vector<uint32_t>* seen = nullptr;
        ~Probe()
        {
            EXPECT_EQ(map->count(id), 0u);
            for (const auto& entry : *map) seen->push_back(entry.first);
        }
    };
    IdOrderedMap<std::unique_ptr<Probe>> map;
    std::vector<uint32_t> seen;
    const auto add = [&](std::initializer_list<uint32_t> ids) {
        for (uint32_t id : ids) {
            auto probe = std::make_unique<Probe>();
            probe->map = &map;
            probe->id = id;
            probe->seen = &seen;
            map.emplace(id, std::move(probe));
        }
    };
    add({1u, 2u, 3u});
    map.erase(2u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 3}));
    seen.clear();
    map.clear();
    EXPECT_EQ(seen, (std::vector<uint32_t>{1}));

    // The same when the entry's place is left as a hole.
    add({4u, 5u, 6u});
    seen.clear();
    EXPECT_EQ(map.EraseLater(5u), 1u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{4, 6}));
    seen.clear();
    map.clear();
}

// Entries taken out as holes (a frame's fallen, closed at the next use)
// answer as if erased at once, through removals of the same id twice,
// re-adding a removed id, erasing by id among holes and walks between.
TEST(IdOrderedMap, HolesAnswerAsErasedEntries)
{
    std::mt19937 random(11);
    IdOrderedMap<std::unique_ptr<uint32_t>> flat;
    std::map<uint32_t, uint32_t> reference;
    const auto check = [&](int step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(flat.size(), reference.size());
        ASSERT_EQ(flat.empty(), reference.empty());
        for (uint32_t id = 0; id < 80; id += 7) ASSERT_EQ(flat.count(id), reference.count(id)) << id;
        auto expected = reference.begin();
        for (const auto& entry : flat) {
            ASSERT_NE(expected, reference.end());
            ASSERT_TRUE(entry.second);
            EXPECT_EQ(entry.first, expected->first);
            EXPECT_EQ(*entry.second, expected->second);
            ++expected;
        }
        EXPECT_EQ(expected, reference.end());
        if (!reference.empty()) {
            EXPECT_EQ(flat.back().first, reference.rbegin()->first);
        }
    };
    for (int step = 0; step < 4000; ++step) {
        const uint32_t id = random() % 80 + 1;
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
            const bool added = reference.emplace(id, id * 5).second;
            EXPECT_EQ(flat.emplace(id, std::make_unique<uint32_t>(id * 5)).second, added) << id;
            break;
        }
        case 3:
        case 4:
        case 5: EXPECT_EQ(flat.EraseLater(id), reference.erase(id)) << id; break;
        case 6: EXPECT_EQ(flat.erase(id), reference.erase(id)) << id; break;
        default: check(step); break;
        }
    }
    check(-1);
    // Removals in a row, as a battle's frame makes them, then one walk.
    for (uint32_t id = 1; id <= 80; id += 2) EXPECT_EQ(flat.EraseLater(id), reference.erase(id));
    EXPECT_EQ(flat.size(), reference.size());
    check(-2);
}

} // namespace
