// What the stand-in world tells the entities' animators: the transform every
// tick, the actions for what each entity does (move, attack, die), popped
// and pushed so that the shown action is always on top, and movers turned
// to face their way.
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/EntityMeleeInterface.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

// Notes every call and keeps the stack the calls build; a pop of anything
// but the top is what the real animator refuses.
class RecordingAnimator final : public EntityAnimator {
public:
    RecordingAnimator(Entity& entity, std::vector<std::string>& log) : EntityAnimator(entity), m_log(log) {}
    ~RecordingAnimator() override
    {
        if (storedAtEnd) *storedAtEnd = stored;
    }
    void UpdateTransform() override { ++ticks; }
    void PushAction(const char* name) override
    {
        m_log.push_back(std::to_string(GetEntity().GetID()) + " push " + name);
        stack.push_back(name);
    }
    void PopAction(const char* name) override
    {
        m_log.push_back(std::to_string(GetEntity().GetID()) + " pop " + name);
        if (stack.empty() || stack.back() != name) mismatched = true;
        if (!stack.empty()) stack.pop_back();
    }
    int32_t GetTargetIndex(const char* name) override { return std::string(name) == World::kStrikeTarget ? 3 : -1; }
    void SetTargetEntity(int32_t index, const Entity* entity) override
    {
        m_log.push_back(std::to_string(GetEntity().GetID()) + " target " + std::to_string(index) + " " +
                        (entity ? std::to_string(entity->GetID()) : std::string("none")));
    }
    void SetStoredInt(int32_t value) override { stored = value; }
    int32_t GetStoredInt() override { return stored; }
    std::vector<std::string> stack;
    int ticks = 0;
    bool mismatched = false;
    int32_t stored = 0;
    int32_t* storedAtEnd = nullptr; // told the stored int as the animator goes

private:
    std::vector<std::string>& m_log;
};

// Reach 2, damage 0.5: two strikes kill (entity 30 only scratches); hand
// to hand when `melee`.
class AnimatedDuelWorld final : public World {
public:
    AttackStats GetAttackStats(const Entity& attacker) const override
    {
        return {2.0f, attacker.GetID() == 30 ? 0.01f : 0.5f, 100, melee};
    }
    bool melee = false;
};

// Notes the fights the world pairs, by entity id.
class RecordingMelee final : public EntityMeleeInterface {
public:
    explicit RecordingMelee(std::vector<std::string>& log) : m_log(log) {}
    void BeginMelee(EntityAnimator* animator, EntityAnimator* opponent) override
    {
        m_log.push_back("begin " + std::to_string(animator->GetEntity().GetID()) + " " +
                        std::to_string(opponent->GetEntity().GetID()));
    }
    void EndMelee(EntityAnimator* animator) override
    {
        m_log.push_back("end " + std::to_string(animator->GetEntity().GetID()));
    }

private:
    std::vector<std::string>& m_log;
};

struct AnimatedDuel {
    EntityBlueprint walker{1, "walker"};
    AnimatedDuelWorld world;
    std::vector<std::string> log;

    AnimatedDuel()
    {
        walker.m_speed = 1.0f;
        for (int32_t id : {1, 2}) {
            world.AddPlayer(std::make_unique<Player>(id));
            world.GetPlayerFromID(id)->SetTeam(id);
        }
    }
    RecordingAnimator& Add(uint32_t id, int32_t owner, float x, float z)
    {
        auto entity = std::make_unique<Entity>(id, &walker);
        entity->SetPosition(x, 0.0f, z);
        auto animator = std::make_unique<RecordingAnimator>(*entity, log);
        RecordingAnimator& made = *animator;
        entity->SetAnimator(std::move(animator));
        world.GetPlayerFromID(owner)->AddEntity(*entity);
        world.AddEntity(std::move(entity));
        return made;
    }
};

// The animator's stored int is the owner's player id, the key the drawing
// finds the owner's team colour by: told when the animator comes, whichever
// comes first, and again at every change of owner; an entity destroyed
// keeps its owner's until its animator goes (its body shows the colours).
TEST(WorldAnimators, TheStoredIntFollowsTheOwnersId)
{
    AnimatedDuel duel;
    RecordingAnimator& owned = duel.Add(10, 2, 0.0f, 0.0f); // animator before owner
    EXPECT_EQ(owned.stored, 2);
    Entity& entity = *duel.world.GetEntity(10);
    duel.world.GetPlayerFromID(1)->AddEntity(entity);
    EXPECT_EQ(owned.stored, 1);

    std::vector<std::string> log;
    auto replaced = std::make_unique<RecordingAnimator>(entity, log); // owner before a new animator
    RecordingAnimator& fresh = *replaced;
    entity.SetAnimator(std::move(replaced));
    EXPECT_EQ(fresh.stored, 1);

    auto loose = std::make_unique<Entity>(11, &duel.walker);
    auto unowned = std::make_unique<RecordingAnimator>(*loose, log);
    RecordingAnimator& neutral = *unowned;
    loose->SetAnimator(std::move(unowned));
    EXPECT_EQ(neutral.stored, Player::InvalidID); // never owned: no player's colours

    int32_t storedAtEnd = 0;
    fresh.storedAtEnd = &storedAtEnd;
    ASSERT_TRUE(duel.world.DestroyEntity(10));
    duel.world.Simulate(); // the frame's walk lets the fallen go
    EXPECT_EQ(duel.world.GetEntity(10), nullptr);
    EXPECT_EQ(storedAtEnd, 1);
}

TEST(WorldAnimators, AMoveShowsWhileItLastsAndTurnsTheMover)
{
    AnimatedDuel duel;
    RecordingAnimator& walker = duel.Add(10, 1, 0.0f, 0.0f);
    Entity& entity = *duel.world.GetEntity(10);
    entity.SetMoveTarget(-3.0f, 0.0f, 0.0f); // three frames west
    for (int i = 0; i < 5; ++i) duel.world.Simulate();
    EXPECT_EQ(walker.ticks, 5);
    EXPECT_EQ(duel.log, (std::vector<std::string>{"10 push move", "10 pop move"}));
    EXPECT_TRUE(walker.stack.empty());
    // Facing -x: the third row forward, upright, the first row to its right.
    const Entity::Transform& t = entity.GetTransform();
    const Entity::Transform west = {0, 0, 1, 0, 1, 0, -1, 0, 0, -3, 0, 0};
    EXPECT_EQ(t, west);
    EXPECT_EQ(duel.world.GetShownActionCounts().move, 1u);
}

TEST(WorldAnimators, AFightShowsTheChaseTheStrikesAndTheFall)
{
    AnimatedDuel duel;
    RecordingAnimator& hunter = duel.Add(10, 1, 0.0f, 0.0f);
    duel.Add(20, 2, 0.0f, 4.0f);
    duel.world.GetEntity(10)->SetAttackTarget(20);
    for (int i = 0; i < 8 && duel.world.GetEntity(20); ++i) {
        duel.world.Simulate();
        if (duel.world.GetEntity(20) == nullptr) break;
    }
    ASSERT_EQ(duel.world.GetEntity(20), nullptr);
    // The hunter walks up (2 frames), stands and strikes, and stands idle
    // once its target fell; the target is shown falling before it goes.
    // While it strikes, its animator aims at the target.
    EXPECT_EQ(duel.log, (std::vector<std::string>{"10 push move", "10 pop move", "10 push attack", "10 target 3 20",
                                                  "20 push die", "10 pop attack", "10 target 3 none"}));
    EXPECT_FALSE(hunter.mismatched);
    const World::ShownActionCounts& counts = duel.world.GetShownActionCounts();
    EXPECT_EQ(counts.move, 1u);
    EXPECT_EQ(counts.attack, 1u);
    EXPECT_EQ(counts.die, 1u);
}

TEST(WorldAnimators, HandToHandFightersArePairedWhileTheyStrikeAndReleasedWhenOneFalls)
{
    AnimatedDuel duel;
    RecordingMelee melee(duel.log);
    duel.world.melee = true;
    duel.world.SetEntityMelee(&melee);
    duel.Add(10, 1, 0.0f, 0.0f);
    duel.Add(20, 2, 0.0f, 4.0f);
    duel.Add(30, 2, 0.0f, 1.5f);
    duel.world.GetEntity(10)->SetAttackTarget(20);
    duel.world.GetEntity(30)->SetAttackTarget(10);
    for (int i = 0; i < 8 && duel.world.GetEntity(20); ++i) duel.world.Simulate();
    ASSERT_EQ(duel.world.GetEntity(20), nullptr);
    EXPECT_EQ(duel.world.GetMeleeTarget(10), Entity::Invalid_Entity);
    EXPECT_EQ(duel.world.GetMeleeTarget(30), 10u);
    std::vector<std::string> fights;
    for (const std::string& line : duel.log)
        if (line.rfind("begin", 0) == 0 || line.rfind("end", 0) == 0) fights.push_back(line);
    // 30 strikes 10 from the start; 10 walks up to 20 and fights it until
    // it falls.
    EXPECT_EQ(fights, (std::vector<std::string>{"begin 30 10", "begin 10 20", "end 10"}));
    // An attacker given other orders leaves its fight.
    duel.world.GetEntity(30)->SetAttackTarget(Entity::Invalid_Entity);
    const size_t before = duel.log.size();
    duel.world.Simulate();
    EXPECT_NE(std::find(duel.log.begin() + static_cast<std::ptrdiff_t>(before), duel.log.end(), "end 30"),
              duel.log.end());
    EXPECT_EQ(duel.world.GetMeleeTarget(30), Entity::Invalid_Entity);
    // Without melee visuals the pairing is kept all the same.
    duel.world.SetEntityMelee(nullptr);
    duel.world.GetEntity(30)->SetAttackTarget(10);
    duel.world.Simulate();
    EXPECT_EQ(duel.world.GetMeleeTarget(30), 10u);
}

TEST(WorldAnimators, WhatAnEntityDoesPicksItsAction)
{
    EntityBlueprint blueprint{1, "unit"};
    Entity entity{1, &blueprint};
    EXPECT_EQ(World::ActionFor(entity), nullptr);
    entity.SetAttackTarget(7);
    EXPECT_STREQ(World::ActionFor(entity), World::kAttackAction);
    entity.SetMoveTarget(1.0f, 0.0f, 0.0f); // chasing
    EXPECT_STREQ(World::ActionFor(entity), World::kMoveAction);
}

} // namespace
