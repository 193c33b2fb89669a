// What the world offers the program's visuals and terrain: the entity's
// animator, the terrain the world moves on, the impassability edit grid.
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/ImpassEditArray.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Engine/Sim/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes what happens to it into a log the test keeps.
class LoggingAnimator : public EntityAnimator {
public:
    LoggingAnimator(Entity& entity, std::vector<std::string>& log) : EntityAnimator(entity), m_log(log) {}
    ~LoggingAnimator() override { m_log.push_back("deleted " + std::to_string(GetEntity().GetID())); }
    void UpdateTransform() override
    {
        float x, y, z;
        GetEntity().GetPosition(x, y, z);
        m_log.push_back("update " + std::to_string(GetEntity().GetID()) + " " + std::to_string(int(x)) + " " +
                        std::to_string(int(y)));
    }
    void PushAction(const char* name) override { m_log.push_back(std::string("push ") + name); }

private:
    std::vector<std::string>& m_log;
};

class SimHooksTest : public ::testing::Test {
protected:
    Entity* AddEntity(uint32_t id)
    {
        auto entity = std::make_unique<Entity>(id, &m_blueprint);
        Entity* raw = entity.get();
        raw->SetAnimator(std::make_unique<LoggingAnimator>(*raw, m_log));
        EXPECT_TRUE(m_world->AddEntity(std::move(entity)));
        return raw;
    }

    EntityBlueprint m_blueprint{7, "walker"};
    std::vector<std::string> m_log;
    std::unique_ptr<World> m_world = std::make_unique<World>();
};

TEST_F(SimHooksTest, TheEntityOwnsItsAnimator)
{
    Entity* first = AddEntity(1000);
    AddEntity(1001);
    ASSERT_NE(first->GetAnimator(), nullptr);
    EXPECT_EQ(&first->GetAnimator()->GetEntity(), first);

    // Replacing deletes the old one first; destroying the entity deletes
    // the animator while the entity is still whole (its id is readable).
    first->SetAnimator(std::make_unique<LoggingAnimator>(*first, m_log));
    EXPECT_EQ(m_log, (std::vector<std::string>{"deleted 1000"}));
    EXPECT_TRUE(m_world->DestroyEntity(1000));
    EXPECT_EQ(m_log.back(), "deleted 1000");
    EXPECT_EQ(m_log.size(), 2u);

    m_world.reset(); // the world's entities take theirs along
    EXPECT_EQ(m_log.back(), "deleted 1001");
    EXPECT_EQ(m_log.size(), 3u);
}

TEST_F(SimHooksTest, AnimatorsFollowEachTickAfterTheMovesOnTheTerrain)
{
    Entity* walker = AddEntity(1000);
    AddEntity(1001);
    m_blueprint.m_speed = 100.0f;
    walker->SetMoveTarget(10.0f, 0.0f, 0.0f);

    m_world->Simulate(); // no terrain: the target as given
    EXPECT_EQ(m_log, (std::vector<std::string>{"update 1000 10 0", "update 1001 0 0"}));

    FlatTerrain ground(5.0f);
    m_world->SetTerrain(&ground);
    EXPECT_EQ(m_world->GetTerrain(), &ground);
    walker->SetMoveTarget(20.0f, 0.0f, 0.0f);
    m_log.clear();
    m_world->Simulate(); // the move ends on the ground, not under it
    EXPECT_EQ(m_log.front(), "update 1000 20 5");
    walker->SetMoveTarget(30.0f, 9.0f, 0.0f);
    m_world->Simulate(); // above the ground stays above
    float x, y, z;
    walker->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(y, 9.0f);
    m_world->SetTerrain(nullptr);
    EXPECT_EQ(m_world->GetTerrain(), nullptr);
}

TEST_F(SimHooksTest, PushActionNotesItsOrigin)
{
    Entity* entity = AddEntity(1000);
    EntityAnimator* animator = entity->GetAnimator();
    EntityAnimator::PushAction(animator, "Default", "Caller.cpp", 42);
    EXPECT_EQ(m_log.back(), "push Default");
    EXPECT_STREQ(animator->GetLastPushFile(), "Caller.cpp");
    EXPECT_EQ(animator->GetLastPushLine(), 42);
    EntityAnimator::PushAction(nullptr, "Default", "Caller.cpp", 43);
    EntityAnimator::PushAction(animator, nullptr, "Caller.cpp", 44);
    EXPECT_EQ(animator->GetLastPushLine(), 42);
    EXPECT_EQ(animator->GetCreationMark(), 0);
}

TEST(ImpassEditArray, SizesValuesAndRefusedSizes)
{
    ImpassEditArray grid;
    EXPECT_TRUE(grid.IsEmpty());
    EXPECT_EQ(grid.GetValue(0, 0), 0);
    grid.SetValue(0, 0, 1); // nothing to set yet
    EXPECT_TRUE(grid.IsEmpty());

    ASSERT_TRUE(grid.SetSize(3, 2));
    grid.SetValue(2, 1, 9);
    grid.SetValue(0, 1, 4);
    grid.SetValue(3, 0, 7); // outside: ignored
    grid.SetValue(0, 2, 7);
    EXPECT_EQ(grid.GetCells(), (std::vector<uint8_t>{0, 0, 0, 4, 0, 9}));
    EXPECT_EQ(grid.GetValue(2, 1), 9);
    EXPECT_EQ(grid.GetValue(3, 1), 0);

    struct Case {
        uint32_t width, height;
        bool accepted;
    } cases[] = {
        {0, 5, true},              // empty
        {4096, 4096, true},        // the largest square
        {4097, 4096, false},       // one row too many cells
        {0x10000, 0x10000, false}, // would wrap in 32 bits
        {0xFFFFFFFF, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ImpassEditArray sized;
        sized.SetSize(2, 2);
        EXPECT_EQ(sized.SetSize(c.width, c.height), c.accepted);
        const uint64_t expected = c.accepted ? uint64_t(c.width) * c.height : 0;
        EXPECT_EQ(sized.GetCells().size(), expected);
        EXPECT_EQ(uint64_t(sized.GetWidth()) * sized.GetHeight(), expected);
    }
}

} // namespace
