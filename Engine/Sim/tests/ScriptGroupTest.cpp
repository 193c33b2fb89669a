/*
 * Fills a squad group once, then queries it before and after an entity changes squad: the answers
 * must follow the world at the time of each call.
 */
#include "Engine/Sim/Zarv.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"

namespace {

// Keeps the order of the squads, so the comparisons below check order as well as membership.
std::vector<uint32_t> Ids(const std::vector<Squad*>& squads)
{
    std::vector<uint32_t> ids;
    for (const Squad* squad : squads) ids.push_back(squad->GetID());
    return ids;
}

// A squad group names squads with entities on the map, squads whose
// entities all left it, and a squad the world no longer has.
TEST(SGroup, DespawnedMembersAreTheWorldsSquadsWithoutEntities)
{
    World world;
    EntityBlueprint blueprint(1, "unit");
    ASSERT_TRUE(world.AddEntity(std::make_unique<Entity>(10, &blueprint)));
    ASSERT_TRUE(world.AddEntity(std::make_unique<Entity>(11, &blueprint)));
    for (uint32_t id : {100u, 101u, 102u, 103u}) ASSERT_TRUE(world.AddSquad(std::make_unique<Squad>(id, nullptr)));
    world.GetSquad(100)->AddEntity(*world.GetEntity(10));
    world.GetSquad(102)->AddEntity(*world.GetEntity(11));
    ASSERT_TRUE(world.DestroyEntity(11)); // 102's last entity leaves
    // The ids are unsorted on purpose: an answer in id order would fail. No squad 999 was added,
    // so both lists must skip it.
    world.GetZarv().GetSGroupManager().SetGroup("g", {103, 102, 999, 100, 101});
    const SGroup* group = world.GetZarv().GetSGroupManager().Find("g");
    ASSERT_NE(group, nullptr);

    EXPECT_EQ(Ids(group->GetDeSpawned(world)), (std::vector<uint32_t>{103, 102, 101}));
    // Squads without entities are expected here too; only 999 drops out.
    EXPECT_EQ(Ids(group->GetSpawned(world)), (std::vector<uint32_t>{103, 102, 100, 101}));
    // Entity 10 leaves squad 100 by joining 103, so the two trade places in the despawned list.
    world.GetSquad(103)->AddEntity(*world.GetEntity(10));
    EXPECT_EQ(Ids(group->GetDeSpawned(world)), (std::vector<uint32_t>{102, 100, 101}))
        << "an entity moved from 100 to 103";
    EXPECT_TRUE(SGroup("empty").GetDeSpawned(world).empty());
}

} // namespace
