/*
 * Checks KeepFirstOfEachId twice: on bare id lists, and through the world command that relies on
 * the same order. The first test runs each list through it and through a plain quadratic search,
 * and wants equal results in equal order. The second builds two worlds from one recipe, scatters
 * one with a command full of repeats and the other with a command naming each entity once, and
 * compares positions and the generator's index. Both depend on fixed seeds, so a failure repeats
 * exactly.
 */
#include "Engine/Sim/UniqueIds.h"

#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the world did before: each id compared with those kept.
std::vector<uint32_t> KeptOneByOne(const std::vector<uint32_t>& ids)
{
    std::vector<uint32_t> kept;
    for (uint32_t id : ids)
        if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
    return kept;
}

// A small linear congruential generator, so the lists are the same on every run; the unsigned
// arithmetic wraps at 32 bits. The low 8 bits are dropped and the result lies in 1 to range, which
// must not be 0. Seed 1 steps to 1015568748, shifts to 3967065, and with range 300 gives 166. With
// range 1 << 30 the modulo changes nothing, since only 24 bits are left.
std::vector<uint32_t> Draws(size_t count, uint32_t range, uint32_t seed)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out.push_back(1 + (seed >> 8) % range);
    }
    return out;
}

TEST(UniqueIds, KeepsEachIdsFirstPlaceInOrderAsComparingEachWithTheKeptDid)
{
    std::vector<uint32_t> army(600);
    for (size_t i = 0; i < army.size(); ++i) army[i] = static_cast<uint32_t>(1000 + i);
    std::vector<uint32_t> armyThenSquads = army;
    // The army holds 1000 to 1599, so 999 and 1600 lie just outside it and are the only two ids
    // added: 602 are kept.
    for (uint32_t id : {1300u, 999u, 1000u, 1599u, 1600u, 1300u}) armyThenSquads.push_back(id);
    std::vector<uint32_t> squadsThenArmy{2500, 2501, 7, 2500};
    squadsThenArmy.insert(squadsThenArmy.end(), army.begin(), army.end());
    // The tail 1000 to 1039 repeats the end of the reversed army, so exactly the 600 reversed ids
    // must remain, in falling order.
    std::vector<uint32_t> descending(army.rbegin(), army.rend());
    descending.insert(descending.end(), army.begin(), army.begin() + 40);
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
    };
    // Lengths 32 and 33 sit on both sides of the short-list bound. The largest-ids case holds both
    // 0 and 0xFFFFFFFF, so neither value can serve as a mark for an empty place.
    const Case cases[] = {
        {"none", {}},
        {"one", {5}},
        {"short with repeats", {4, 9, 4, 4, 1, 9, 2}},
        {"short, all the same", std::vector<uint32_t>(32, 6)},
        {"just over the short list, all the same", std::vector<uint32_t>(33, 6)},
        {"just over the short list, a repeat last", {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                                     18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 1}},
        {"the largest ids",
         {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0, 0, 0xFFFFFFFEu, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
          3,           3,           3,           3, 3, 3,           3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1}},
        {"an army, then squads naming its members and others", armyThenSquads},
        {"squads, then the army", squadsThenArmy},
        {"an army backwards, then part of it forwards", descending},
        {"draws with many repeats", Draws(3000, 300, 1)},
        {"draws with few repeats", Draws(1500, 1u << 30, 2)},
    };
    // Shared by all cases on purpose: what a longer list left in it must not affect the next one.
    std::vector<uint64_t> scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> ids = c.ids;
        KeepFirstOfEachId(ids, scratch);
        EXPECT_EQ(ids, KeptOneByOne(c.ids));
    }
}

// A command to a whole army that names some of it again (directly and
// through a squad) acts once on each, in the order of first mention: the
// scatter's draws land on the same entities as in a command naming each
// once in that order.
TEST(UniqueIds, AnArmyNamedTwiceIsScatteredAsIfNamedOnceInOrderOfFirstMention)
{
    EntityBlueprint blueprint{1, "unit"};
    auto makeWorld = [&blueprint](World& world) {
        world.AddPlayer(std::make_unique<Player>(1));
        for (uint32_t id = 100; id < 180; ++id) {
            world.AddEntity(std::make_unique<Entity>(id, &blueprint));
            world.GetPlayerFromID(1)->AddEntity(*world.GetEntity(id));
        }
        // The members are out of id order, so order of first mention and order of id give
        // different scatters.
        world.AddSquad(std::make_unique<Squad>(9, nullptr));
        for (uint32_t id : {150u, 120u, 170u}) world.GetSquad(9)->AddEntity(*world.GetEntity(id));
        world.SetRandomSeed(5);
    };
    World named, once;
    makeWorld(named);
    makeWorld(once);
    using R = WorldCommandReceiver;
    // Expands to 150, 120, 170 from the squad, then 111, then the player's remaining entities; the
    // last two receivers add nothing new.
    const std::vector<R> repeated{
        {R::Kind_Squad, 9}, {R::Kind_Entity, 111}, {R::Kind_Player, 1}, {R::Kind_Entity, 120}, {R::Kind_Squad, 9}};
    std::vector<R> each{{R::Kind_Entity, 150}, {R::Kind_Entity, 120}, {R::Kind_Entity, 170}, {R::Kind_Entity, 111}};
    for (uint32_t id = 100; id < 180; ++id)
        if (id != 150 && id != 120 && id != 170 && id != 111) each.push_back({R::Kind_Entity, id});
    // A const reference, so that both pairs in the loop below have the same type and the braced
    // list can be deduced.
    const std::vector<R>& eachOnce = each;
    for (auto [world, receivers] : {std::pair{&named, &repeated}, std::pair{&once, &eachOnce}}) {
        world->UnLockRandom();
        world->ExecuteCommand(WorldCommand(WorldCommandType::Scatter, 50, 0, nullptr, *receivers, {}));
        world->LockRandom();
    }
    for (uint32_t id = 100; id < 180; ++id) {
        SCOPED_TRACE(std::to_string(id));
        float ax, ay, az, bx, by, bz;
        named.GetEntity(id)->GetPosition(ax, ay, az);
        once.GetEntity(id)->GetPosition(bx, by, bz);
        // Exact comparison of floats is right here: both worlds do the same arithmetic on the same
        // draws.
        EXPECT_EQ(ax, bx);
        EXPECT_EQ(az, bz);
    }
    // Equal positions alone would not show a surplus draw made after the last entity; the index
    // does.
    EXPECT_EQ(named.GetRandom().GetIndex(), once.GetRandom().GetIndex());
}

} // namespace
