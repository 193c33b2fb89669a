/*
 * Checks the order in which an entity holder reports changes of membership, its flags, and the
 * helpers that intersect and compare groups. An observer logs each call as text, so one list
 * comparison covers both the order and the number of calls.
 */
#include "Engine/Sim/EntityHolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Sim/EntityFilter.h"

namespace {

// Writes "+id" and "-id" in the order it is told.
class HolderLog final : public EntityHolderBase::Observer {
public:
    void OnEntityAdded(uint32_t id) override { log.push_back(std::string("+").append(std::to_string(id))); }
    void OnEntityRemoved(uint32_t id) override { log.push_back(std::string("-").append(std::to_string(id))); }
    std::vector<std::string> log;
};

TEST(EntityHolder, ObserversHearWhoLeavesThenWhoJoins)
{
    EntityHolderBase holder;
    HolderLog first;
    HolderLog second;
    holder.ObserverAdd(&first);
    holder.ObserverAdd(&first); // once only
    holder.ObserverAdd(&second);
    holder.Assign(EntityGroup{1, 2, 3});
    // Only differences are reported: 2 leaves, 4 joins, while 1 and 3 stay unmentioned. The new
    // order is kept, which is why Clear later reports 4 before 1.
    holder.Assign(EntityGroup{3, 4, 1});
    EXPECT_FALSE(holder.Insert(4)); // already in: nobody is told
    EXPECT_TRUE(holder.Remove(3));
    // From here on only the first log grows, so the second lacks the entries made by Clear.
    holder.ObserverRmv(&second);
    holder.Clear();
    EXPECT_EQ(first.log, (std::vector<std::string>{"+1", "+2", "+3", "-2", "+4", "-3", "-4", "-1"}));
    EXPECT_EQ(second.log, (std::vector<std::string>{"+1", "+2", "+3", "-2", "+4", "-3"}));

    holder.SetFlag(ENTITY_FLAGS::Selectable);
    holder.SetFlag(ENTITY_FLAGS::Weak);
    holder.ClearFlag(ENTITY_FLAGS::Weak);
    EXPECT_TRUE(holder.HasFlag(ENTITY_FLAGS::Selectable));
    EXPECT_FALSE(holder.HasFlag(ENTITY_FLAGS::Weak));
}

TEST(EntityHolder, GroupIntersectAndSubset)
{
    EntityGroup group{5, 1, 7, 3};
    EntityGroupFilterIntersect(group, EntityGroup{3, 5, 9});
    EXPECT_EQ(group, (EntityGroup{5, 3})); // the group's own order
    // The empty group is a subset of any group.
    EXPECT_TRUE(EntityGroupIsSubset(EntityGroup{}, group));
    EXPECT_TRUE(EntityGroupIsSubset(EntityGroup{3}, group));
    EXPECT_FALSE(EntityGroupIsSubset(EntityGroup{3, 4}, group));
}

} // namespace
