// Fighting in the stand-in world: the Attack command picks a target, each
// frame attackers close in and strike, the dead are destroyed, the game
// ends once one team is left, and a saved game keeps the targets.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Reach 2, damage 0.25: four strikes kill.
class ArenaWorld final : public World {
public:
    // Only reach and damage are given here; the rest keeps its default. The health checks below
    // rely on every strike landing.
    AttackStats GetAttackStats(const Entity&) const override { return {2.0f, 0.25f}; }
};

// Player 1 (team 1): walkers 10 and 11 (squad 500) at x = 0, 1, and a
// tower 12 (speed 0) at x = 0, z = 5. Player 2 (team 2): walkers 20, 21 at
// x = 10, 20. Player 3 (team 1, player 1's ally): walker 30 at x = 40.
// Walkers go 2 units a frame.
struct Arena {
    // Entities are built with the address of these blueprints, so both stand before the world:
    // members are destroyed in reverse order, and the world goes first, taking the entities it
    // owns with it.
    EntityBlueprint walker{1, "walker"};
    EntityBlueprint tower{2, "tower"};
    ArenaWorld world;

    // The order matters: Add looks up the owning player, and the squad looks up walkers 10 and 11,
    // so players come first, then entities, then the squad.
    Arena()
    {
        walker.m_speed = 2.0f;
        for (int32_t id : {1, 2, 3}) {
            world.AddPlayer(std::make_unique<Player>(id));
            world.GetPlayerFromID(id)->SetTeam(id == 2 ? 2 : 1);
        }
        Add(10, 1, 0, 0, walker);
        Add(11, 1, 1, 0, walker);
        Add(12, 1, 0, 5, tower);
        Add(20, 2, 10, 0, walker);
        Add(21, 2, 20, 0, walker);
        Add(30, 3, 40, 0, walker);
        world.AddSquad(std::make_unique<Squad>(500, nullptr));
        world.GetSquad(500)->AddEntity(*world.GetEntity(10));
        world.GetSquad(500)->AddEntity(*world.GetEntity(11));
        world.GetPlayerFromID(1)->AddSquad(*world.GetSquad(500), false);
    }

    // The owner must already be in the world, since the lookup result is dereferenced unchecked.
    void Add(uint32_t id, int32_t owner, float x, float z, const EntityBlueprint& blueprint)
    {
        auto entity = std::make_unique<Entity>(id, &blueprint);
        entity->SetPosition(x, 0.0f, z);
        // The player is linked while the local pointer still holds the entity; after the move on
        // the next line it would be empty.
        world.GetPlayerFromID(owner)->AddEntity(*entity);
        world.AddEntity(std::move(entity));
    }

    // Runs a whole Attack command through the world instead of setting targets by hand, so the
    // choice of target is tested too. The player must exist, but need not own the receivers: one
    // case below has player 1 order player 2's walkers.
    void Attack(int32_t player, std::vector<WorldCommandReceiver> receivers, std::vector<WorldCommandTarget> targets)
    {
        world.ExecuteCommand(std::make_unique<WorldCommand>(
            WorldCommandType::Attack, 0, 0, world.GetPlayerFromID(player), std::move(receivers), std::move(targets)));
    }

    // Call this only for an entity that is still alive, as the lookup is not checked; for one that
    // may have fallen, compare GetEntity with nullptr first. A result of 0 means no target.
    uint32_t TargetOf(uint32_t id) const { return world.GetEntity(id)->GetAttackTarget(); }
    float X(uint32_t id) const
    {
        float x, y, z;
        world.GetEntity(id)->GetPosition(x, y, z);
        return x;
    }
};

// Each case gets its own arena, so a target set by one case cannot carry over into the next.
TEST(Combat, AttackGivesEveryReceiverTheFirstExistingTarget)
{
    using R = WorldCommandReceiver;
    struct Case {
        const char* name;
        std::vector<R> receivers;
        std::vector<WorldCommandTarget> targets;
        // Only the entities listed here are checked.
        std::vector<std::pair<uint32_t, uint32_t>> expected; // entity, its target
    };
    // Targets are tried in the order given, not by id: in {99, 21, 20} the missing 99 is skipped
    // and 21 wins over 20. Squads work alike: 7 does not exist, so squad 500 is used and its first
    // member, 10, becomes the target.
    const Case cases[] = {
        {"entity target: the first that exists",
         {{R::Kind_Entity, 10}},
         {WorldCommandTarget(EntityGroup{99, 21, 20})},
         {{10, 21}}},
        {"positions are passed over",
         {{R::Kind_Entity, 10}},
         {WorldCommandTarget(WorldPosition(1, 2, 3)), WorldCommandTarget(EntityGroup{20})},
         {{10, 20}}},
        {"squad target: its first member",
         {{R::Kind_Player, 2}},
         {WorldCommandTarget(SquadGroup{7, 500})},
         {{20, 10}, {21, 10}}},
        {"squad receiver: every member",
         {{R::Kind_Squad, 500}},
         {WorldCommandTarget(EntityGroup{20})},
         {{10, 20}, {11, 20}}},
        {"a receiver never fights itself",
         {{R::Kind_Entity, 10}, {R::Kind_Entity, 11}},
         {WorldCommandTarget(EntityGroup{10})},
         {{10, 0}, {11, 10}}},
        {"no existing target: nothing changes",
         {{R::Kind_Entity, 10}},
         {WorldCommandTarget(EntityGroup{99})},
         {{10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena arena;
        arena.Attack(1, c.receivers, c.targets);
        for (const auto& [entity, target] : c.expected) EXPECT_EQ(arena.TargetOf(entity), target) << entity;
    }
}

// Checks two rules: a Move or Stop clears the attack target of its receiver, and Attack and Move
// count as the same kind of order when duplicates are looked for.
TEST(Combat, OrdersEndAnAttackAndAttacksAreOrders)
{
    Arena arena;
    // The whole squad attacks first, so that 10 and 11 both have a target to lose; without this
    // the zeros checked below would prove nothing.
    arena.Attack(1, {{WorldCommandReceiver::Kind_Squad, 500}}, {WorldCommandTarget(EntityGroup{20})});
    arena.world.ExecuteCommand(
        std::make_unique<WorldCommand>(WorldCommandType::Move, 0, 0, arena.world.GetPlayerFromID(1),
                                       std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Entity, 10}},
                                       std::vector<WorldCommandTarget>{WorldCommandTarget(WorldPosition(-5, 0, 0))}));
    arena.world.ExecuteCommand(
        std::make_unique<WorldCommand>(WorldCommandType::Stop, 0, 0, arena.world.GetPlayerFromID(1),
                                       std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Entity, 11}}));
    EXPECT_EQ(arena.TargetOf(10), 0u);
    EXPECT_TRUE(arena.world.GetEntity(10)->HasMoveTarget());
    EXPECT_EQ(arena.TargetOf(11), 0u);

    // These two commands are only compared, not executed. They share player and receiver but
    // differ in type, and only the attack carries a target.
    const WorldCommand attack(WorldCommandType::Attack, 0, 0, arena.world.GetPlayerFromID(1), {{0, 10}},
                              {WorldCommandTarget(EntityGroup{20})});
    const WorldCommand move(WorldCommandType::Move, 0, 0, arena.world.GetPlayerFromID(1), {{0, 10}});
    // Asked both ways round, because the answer must not depend on which of the two commands came
    // first.
    EXPECT_TRUE(arena.world.CommandIsADuplicate(attack, move));
    EXPECT_TRUE(arena.world.CommandIsADuplicate(move, attack));
}

TEST(Combat, AttackersCloseInStrikeAndDestroy)
{
    Arena arena;
    // Walker 11 (x = 1) goes for 20 (x = 10); the tower (speed 0) aims at
    // 20 too but cannot move.
    arena.Attack(1, {{WorldCommandReceiver::Kind_Entity, 11}, {WorldCommandReceiver::Kind_Entity, 12}},
                 {WorldCommandTarget(EntityGroup{20})});
    std::vector<float> xs;
    for (int frame = 0; frame < 4; ++frame) {
        // The gap from 11 to 20 shrinks from 9 to 7, 5, 3 and 1, so only the fourth step ends
        // within the reach of 2.
        arena.world.Simulate();
        xs.push_back(arena.X(11));
    }
    // 9 units apart, reach 2: four steps of 2 bring it within reach.
    EXPECT_EQ(xs, (std::vector<float>{3, 5, 7, 9}));
    // The fourth frame ends 1 unit from the target and still does no damage: in one frame a walker
    // either steps or strikes.
    EXPECT_EQ(arena.world.GetEntity(20)->GetHealth(), 1.0f); // no strike from outside reach
    // From (0, 5) to (10, 0) is about 11.2 units, far outside the reach of 2, so the tower can
    // neither strike nor come closer.
    EXPECT_EQ(arena.X(12), 0.0f);                            // the tower waits

    // From now on one strike a frame; the fourth kills.
    for (float health : {0.75f, 0.5f, 0.25f}) {
        arena.world.Simulate();
        EXPECT_EQ(arena.X(11), 9.0f); // stands while striking
        EXPECT_EQ(arena.world.GetEntity(20)->GetHealth(), health);
    }
    // Takes the last 0.25 of health. The entity is removed within this same frame, so the lookup
    // must already give nullptr.
    arena.world.Simulate();
    EXPECT_EQ(arena.world.GetEntity(20), nullptr);
    EXPECT_EQ(arena.TargetOf(11), 0u);
    // The chase must leave no move target behind, or the walker would go on towards a foe that is
    // gone.
    EXPECT_FALSE(arena.world.GetEntity(11)->HasMoveTarget());
    // The tower's turn came after the kill: it forgot its target too.
    EXPECT_EQ(arena.TargetOf(12), 0u);
    EXPECT_FALSE(arena.world.IsGameOver()); // player 2 still has 21
}

TEST(Combat, AnAttackerKilledEarlierInTheFrameDoesNotStrike)
{
    // 10 and 20 stand within reach of each other; 10 has the lower id and
    // strikes first each frame, so 20 dies before its fourth strike.
    Arena arena;
    // The distance is now exactly 2, equal to the reach, so this also pins that a foe right at the
    // limit can be struck.
    arena.world.GetEntity(20)->SetPosition(2, 0, 0);
    arena.Attack(1, {{WorldCommandReceiver::Kind_Entity, 10}}, {WorldCommandTarget(EntityGroup{20})});
    arena.Attack(2, {{WorldCommandReceiver::Kind_Entity, 20}}, {WorldCommandTarget(EntityGroup{10})});
    // 10 lands four strikes and 20 only three, which leaves 10 with 1 - 3 * 0.25 = 0.25. A fourth
    // strike from 20 would have killed it.
    for (int frame = 0; frame < 4; ++frame) arena.world.Simulate();
    EXPECT_EQ(arena.world.GetEntity(20), nullptr);
    // An assertion that stops the test, since the next line dereferences the entity.
    ASSERT_NE(arena.world.GetEntity(10), nullptr);
    EXPECT_EQ(arena.world.GetEntity(10)->GetHealth(), 0.25f);
}

// Staggers the two deaths, so the squad is seen both surviving the loss of one member and going
// with the other.
TEST(Combat, ASquadFallsWithItsLastMember)
{
    Arena arena;
    arena.world.GetEntity(20)->SetPosition(0, 0, 1);
    arena.world.GetEntity(21)->SetPosition(1, 0, 1);
    arena.Attack(2, {{WorldCommandReceiver::Kind_Entity, 20}}, {WorldCommandTarget(EntityGroup{10})});
    arena.Attack(2, {{WorldCommandReceiver::Kind_Entity, 21}}, {WorldCommandTarget(EntityGroup{11})});
    // Half health makes 11 fall after two strikes, while 10 at full health needs four.
    arena.world.GetEntity(11)->SetHealth(0.5f);
    for (int frame = 0; frame < 2; ++frame) arena.world.Simulate();
    EXPECT_EQ(arena.world.GetEntity(11), nullptr);
    ASSERT_NE(arena.world.GetSquad(500), nullptr); // 10 still stands
    for (int frame = 0; frame < 2; ++frame) arena.world.Simulate();
    EXPECT_EQ(arena.world.GetEntity(10), nullptr);
    EXPECT_EQ(arena.world.GetSquad(500), nullptr);
    // The player's own list of squads must drop the id as well, not just the world.
    EXPECT_TRUE(arena.world.GetPlayerFromID(1)->GetSquadIDs().empty());
    EXPECT_FALSE(arena.world.GetPlayerFromID(1)->IsPlayerDead()); // the tower holds on
}

TEST(Combat, GameEndsWhenOneTeamIsLeft)
{
    Arena arena;
    // Player 2's walkers stand beside player 1's, which strike them.
    arena.world.GetEntity(20)->SetPosition(0, 0, 1);
    arena.world.GetEntity(21)->SetPosition(1, 0, 1);
    arena.Attack(1, {{WorldCommandReceiver::Kind_Entity, 10}}, {WorldCommandTarget(EntityGroup{20})});
    arena.Attack(1, {{WorldCommandReceiver::Kind_Entity, 11}}, {WorldCommandTarget(EntityGroup{21})});
    // Three strikes bring both targets down to 0.25, one strike from death.
    for (int frame = 0; frame < 3; ++frame) arena.world.Simulate();
    arena.world.GetEntity(21)->SetHealth(1.0f); // 21 outlives 20 by three frames
    // This frame kills 20 and takes 21 from 1.0 to 0.75; the two frames after it leave 21 at 0.25.
    arena.world.Simulate();
    EXPECT_EQ(arena.world.GetEntity(20), nullptr);
    for (int frame = 0; frame < 2; ++frame) arena.world.Simulate();
    // A single living entity is enough to keep its player, and with it the game, going.
    EXPECT_FALSE(arena.world.GetPlayerFromID(2)->IsPlayerDead());
    EXPECT_FALSE(arena.world.IsGameOver());
    // One frame has to do it all: remove the last entity, mark its owner dead and end the game.
    arena.world.Simulate();
    // Player 2 owns nothing; players 1 and 3 are allies: the game is decided.
    EXPECT_EQ(arena.world.GetEntity(21), nullptr);
    EXPECT_TRUE(arena.world.GetPlayerFromID(2)->IsPlayerDead());
    EXPECT_TRUE(arena.world.IsGameOver());
}

// Calls the check directly on players marked dead, so the rule is tested apart from fighting and
// from the frame loop.
TEST(Combat, TheGameOverCheckCountsTeams)
{
    struct Case {
        const char* name;
        std::vector<int32_t> killed;
        bool over;
    };
    // The game is over when at most one team has a living player. With player 3 dead, teams 1 and
    // 2 both remain; with player 2 dead, players 1 and 3 are both of team 1. No team left at all
    // also counts as over.
    const Case cases[] = {
        {"two teams alive", {}, false},
        {"allies left", {2}, true},
        {"one player of each team", {3}, false},
        {"nobody left", {1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena arena;
        for (int32_t id : c.killed) arena.world.GetPlayerFromID(id)->Kill();
        arena.world.CheckForGameOver();
        EXPECT_EQ(arena.world.IsGameOver(), c.over);
    }
}

// Saves a fight part-way, loads it into a fresh arena and runs both on side by side. If anything
// that steers the fight were lost in the save, the two would drift apart.
TEST(Combat, SavedTargetsResumeTheSameFight)
{
    Arena a;
    a.Attack(1, {{WorldCommandReceiver::Kind_Squad, 500}}, {WorldCommandTarget(EntityGroup{20})});
    a.Attack(2, {{WorldCommandReceiver::Kind_Player, 2}}, {WorldCommandTarget(EntityGroup{11})});
    for (int frame = 0; frame < 3; ++frame) a.world.Simulate();

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    // The stream is read back in the order it is written: the world, then each entity, then the
    // old chunk. Any change here must be matched in the loading below.
    a.world.Save(writer);
    a.world.ForEachEntity([&](const Entity& entity) { entity.SaveFull(writer); });
    // Version 2 of the entity chunk: no attack target.
    writer.WriteDataChunk(Chunky::MakeID("ESFU"), 2);
    adapter.Write(0.5f);
    adapter.Write(uint32_t{7});
    adapter.Write(uint8_t{0});
    const float point[3] = {0, 0, 0};
    adapter.WriteArray(point, 3);
    writer.PopChunk();

    // The fresh arena already holds the same entities, and loading fills them in rather than
    // creating them. It is given no attack commands, so its targets can only come from the save.
    Arena b;
    // Writer and reader share one stream, which stands at its end after the writing.
    stream.Seek(0);
    Chunky reader(adapter);
    b.world.Load(reader);
    // Walks the entities of a, not b, so that the chunks are read in the order in which they were
    // written.
    a.world.ForEachEntity([&](const Entity& entity) {
        Entity& copy = *b.world.GetEntity(entity.GetID());
        // Positions are copied straight across, since both fights must go on from the same places.
        copy.SetTransform(entity.GetTransform());
        copy.LoadFull(reader);
    });
    Entity old(99, nullptr);
    // A target is set beforehand, so the 0 expected after loading shows that the old chunk clears
    // it rather than leaving it untouched.
    old.SetAttackTarget(5);
    old.LoadFull(reader);
    EXPECT_EQ(old.GetAttackTarget(), 0u);
    EXPECT_EQ(old.GetHealth(), 0.5f);
    EXPECT_EQ(b.TargetOf(10), 20u);
    EXPECT_EQ(b.TargetOf(21), 11u);

    // Kept to show later that the fight moved on; two worlds standing still would match just as
    // well.
    CRCBlock atSave;
    atSave.AddWorld(a.world, 1);
    for (int frame = 0; frame < 6; ++frame) {
        a.world.Simulate();
        b.world.Simulate();
    }
    CRCBlock ca, cb;
    ca.AddWorld(a.world, 1);
    cb.AddWorld(b.world, 1);
    // Compares the text rather than the checksum, so a failure shows which field differs.
    EXPECT_EQ(ca.GetText(), cb.GetText());
    EXPECT_NE(ca.GetText(), atSave.GetText());
    EXPECT_LT(a.world.GetEntityCount(), 6u); // the fight went on to a kill
}

// Two mirrored lines of four walkers (ids 1-4 for player 1, 11-14 for
// player 2) within reach of each other, each striking its mirror image;
// half the strikes land and the order of strikes is drawn each frame.
class DiceWorld final : public World {
public:
    // The third value is the chance to hit, in percent.
    AttackStats GetAttackStats(const Entity&) const override { return {2.0f, 0.25f, 50}; }
    bool StrikesInRandomOrder() const override { return true; }
};

struct Duel {
    int frames = 0;
    int32_t winner = 0;
    std::string finalState;
};

// Plays one whole fight from a seed. Everything else is set up alike on each call, so the seed
// alone makes one fight differ from another.
Duel FightDuel(uint32_t seed)
{
    EntityBlueprint walker{1, "walker"};
    walker.m_speed = 1.0f;
    DiceWorld world;
    world.SetRandomSeed(seed);
    for (int32_t id : {1, 2}) {
        world.AddPlayer(std::make_unique<Player>(id));
        world.GetPlayerFromID(id)->SetTeam(id);
    }
    for (uint32_t i = 1; i <= 4; ++i) {
        for (int32_t owner : {1, 2}) {
            auto entity = std::make_unique<Entity>(owner == 1 ? i : 10 + i, &walker);
            // Neighbours in a line stand 3 apart and mirror images 1 apart, so with a reach of 2
            // only the mirror image can be struck from the start. For i = 2 these are 2 at (6, 0)
            // and 12 at (6, 1).
            entity->SetPosition(static_cast<float>(i) * 3.0f, 0.0f, owner == 1 ? 0.0f : 1.0f);
            // The target is stored as an id, so it may name an entity that is added only later, as
            // 1 does with 11.
            entity->SetAttackTarget(owner == 1 ? 10 + i : i);
            world.GetPlayerFromID(owner)->AddEntity(*entity);
            world.AddEntity(std::move(entity));
        }
    }
    Duel duel;
    // The limit keeps a fight that is never decided from hanging the test.
    while (!world.IsGameOver() && duel.frames < 1000) {
        // The generator is unlocked just for the frame, which draws the strike order and the hits,
        // and locked again right after.
        world.UnLockRandom();
        world.Simulate();
        world.LockRandom();
        ++duel.frames;
        // A survivor whose foe fell goes for the first foe left.
        world.ForEachEntity([&](const Entity& entity) {
            // Returns from the lambda only, so the walk goes on with the next entity.
            if (entity.GetAttackTarget() != Entity::Invalid_Entity) return;
            const Player& foe = *world.GetPlayerFromID(entity.GetOwner()->GetID() == 1 ? 2 : 1);
            // After the last kill the other side has no entities, and begin() of an empty set must
            // not be dereferenced.
            if (!foe.GetEntityIDs().empty())
                world.GetEntity(entity.GetID())->SetAttackTarget(*foe.GetEntityIDs().begin());
        });
    }
    for (int32_t id : {1, 2})
        if (!world.GetPlayerFromID(id)->IsPlayerDead()) duel.winner = id;
    CRCBlock block;
    block.AddWorld(world, 1);
    duel.finalState = block.GetText();
    return duel;
}

TEST(Combat, TheRandomGeneratorDecidesAMirroredFightAndTheSeedRepeatsIt)
{
    std::set<int32_t> winners;
    std::set<std::string> games;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const Duel duel = FightDuel(seed);
        ASSERT_NE(duel.winner, 0) << "seed " << seed << ": undecided after " << duel.frames << " frames";
        winners.insert(duel.winner);
        games.insert(duel.finalState);
        // The same seed is fought a second time and must give the same length and the same final
        // dump, which fails if anything but the seeded generator affects the outcome.
        const Duel again = FightDuel(seed);
        EXPECT_EQ(again.frames, duel.frames) << seed;
        EXPECT_EQ(again.finalState, duel.finalState) << seed;
    }
    // Striking in id order with every strike landing, player 1 would win
    // every one of these fights.
    EXPECT_EQ(winners, (std::set<int32_t>{1, 2}));
    EXPECT_GE(games.size(), 6u);
}

// Uses level 0, so the target must count even there. No frame is run, so the arenas differ in
// nothing but the target: a against its earlier self shows that having one counts, a against b
// that its id does.
TEST(Combat, TheChecksumCoversAttackTargets)
{
    Arena a, b;
    CRCBlock before;
    before.AddWorld(a.world, 0);
    a.Attack(1, {{WorldCommandReceiver::Kind_Entity, 10}}, {WorldCommandTarget(EntityGroup{20})});
    b.Attack(1, {{WorldCommandReceiver::Kind_Entity, 10}}, {WorldCommandTarget(EntityGroup{21})});
    CRCBlock ca, cb;
    ca.AddWorld(a.world, 0);
    cb.AddWorld(b.world, 0);
    EXPECT_NE(ca.GetCRC(), before.GetCRC());
    EXPECT_NE(ca.GetCRC(), cb.GetCRC());
}

} // namespace
