// Whom a command acts for, judged against the machines that hold players:
// what it names, what it orders and what it acts on as on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Src/GameObj/CommandHolders.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"

namespace {

using replaytest::StandInWorld;

// Judges commands against a table of which machine holds which player. HeldWorld joins a small
// world with that table; each command is built from the world's players and ids and passed to
// Judge with the sender's machine and the world, in which receivers and targets are looked up to
// find their owners. Judge returns nullptr for a command the sender may give and something else
// for a refusal. The holders must be set before judging, as a player held by nobody is refused.
constexpr uint32_t kMine = 0x22;   // holds player 2
constexpr uint32_t kTheirs = 0x11; // holds player 1

// Players 1 and 2 with four units each; a squad of each player (the
// first squad with a member of player 1); a unit nobody owns.
struct HeldWorld {
    static constexpr uint32_t kSquadOf1 = 501, kSquadOf2 = 502, kMixedSquad = 503, kStray = 777;

    HeldWorld()
    {
        World& world = *sim.world;
        // Adding moves the squad into the world, so it is fetched again by id to get its owner and
        // members. Owner and members are set apart, which lets a squad of player 2 hold a unit of
        // player 1.
        auto squad = [&](uint32_t id, int32_t owner, std::vector<uint32_t> members) {
            world.AddSquad(std::make_unique<Squad>(id, nullptr));
            Squad* made = world.GetSquad(id);
            made->SetOwner(world.GetPlayerFromID(owner));
            for (const uint32_t member : members) made->AddEntity(*world.GetEntity(member));
        };
        // Units 2 and 3 of a player go into squads; unit 0, which the test orders directly, is in
        // none, so no squad affects those cases.
        squad(kSquadOf1, 1, {StandInWorld::EntityId(1, 2)});
        squad(kSquadOf2, 2, {StandInWorld::EntityId(2, 2)});
        squad(kMixedSquad, 2, {StandInWorld::EntityId(2, 3), StandInWorld::EntityId(1, 3)});
        world.AddEntity(std::make_unique<Entity>(kStray, nullptr));
        holders.SetHolder(1, kTheirs);
        holders.SetHolder(2, kMine);
    }

    Player* P(int32_t id) const { return sim.world->GetPlayerFromID(id); }

    StandInWorld sim;
    CommandHolders holders;
};

TEST(CommandHolders, ACommandActsOnlyForThePlayersItsSenderHolds)
{
    using R = WorldCommandReceiver;
    using T = WorldCommandTarget;
    const uint32_t mine = StandInWorld::EntityId(2, 0);
    const uint32_t theirs = StandInWorld::EntityId(1, 0);
    HeldWorld w;
    struct Case {
        const char* what;
        WorldCommand command;
        bool refused;
    };
    // A target counts only where the command acts on it: attacking their unit passes, destroying
    // it is refused. An id the world does not know, such as 99999, is passed over, but kStray
    // exists without an owner and is refused. The mixed squad belongs to player 2 yet is refused
    // for its one member of player 1. As a signed 32-bit number 0xFFFFFF00 is -256, so that gift
    // would take from player 1.
    const Case cases[] = {
        {"own player, own unit, attacks theirs",
         WorldCommand(WorldCommandType::Attack, 0, 0, w.P(2), {R{R::Kind_Entity, mine}}, {T(EntityGroup{theirs})}),
         false},
        {"own player moves own squad",
         WorldCommand(WorldCommandType::Move, 0, 0, w.P(2), {R{R::Kind_Squad, HeldWorld::kSquadOf2}},
                      {T(WorldPosition(1, 0, 1))}),
         false},
        {"own player as receiver", WorldCommand(WorldCommandType::Stop, 0, 0, w.P(2), {R{R::Kind_Player, 2}}), false},
        {"gives to itself", WorldCommand(WorldCommandType::GiveResources, 5, 0, w.P(2), {}, {T(w.P(2))}), false},
        {"no player, own unit", WorldCommand(WorldCommandType::Stop, 0, 0, nullptr, {R{R::Kind_Entity, mine}}), false},
        {"unknown receivers are no one's business",
         WorldCommand(WorldCommandType::Stop, 0, 0, w.P(2), {R{R::Kind_Entity, 99999}, R{R::Kind_Squad, 99999}}),
         false},
        {"destroys own unit", WorldCommand(WorldCommandType::Destroy, 0, 0, w.P(2), {}, {T(EntityGroup{mine})}), false},

        {"names their player", WorldCommand(WorldCommandType::Surrender, 0, 0, w.P(1)), true},
        {"own player, their unit",
         WorldCommand(WorldCommandType::Move, 0, 0, w.P(2), {R{R::Kind_Entity, theirs}}, {T(WorldPosition(1, 0, 1))}),
         true},
        {"no player, their unit", WorldCommand(WorldCommandType::Stop, 0, 0, nullptr, {R{R::Kind_Entity, theirs}}),
         true},
        {"their squad", WorldCommand(WorldCommandType::Stop, 0, 0, w.P(2), {R{R::Kind_Squad, HeldWorld::kSquadOf1}}),
         true},
        {"own squad holding their unit",
         WorldCommand(WorldCommandType::Stop, 0, 0, w.P(2), {R{R::Kind_Squad, HeldWorld::kMixedSquad}}), true},
        {"their player as receiver", WorldCommand(WorldCommandType::Scatter, 9, 0, w.P(2), {R{R::Kind_Player, 1}}),
         true},
        {"a unit nobody owns",
         WorldCommand(WorldCommandType::Stop, 0, 0, w.P(2), {R{R::Kind_Entity, HeldWorld::kStray}}), true},
        {"gives to (takes from) their player",
         WorldCommand(WorldCommandType::GiveResources, 0xFFFFFF00u, 0, w.P(2), {}, {T(w.P(1))}), true},
        {"destroys their unit", WorldCommand(WorldCommandType::Destroy, 0, 0, w.P(2), {}, {T(EntityGroup{theirs})}),
         true},
        {"destroys their squad",
         WorldCommand(WorldCommandType::Destroy, 0, 0, w.P(2), {}, {T(SquadGroup{HeldWorld::kSquadOf1})}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(w.holders.Judge(c.command, kMine, *w.sim.world) != nullptr, c.refused);
    }
    // Nobody (and a machine that holds nothing) speaks for anyone.
    const WorldCommand own(WorldCommandType::Stop, 0, 0, w.P(2), {R{R::Kind_Entity, mine}});
    // Player and unit are both player 2's, so only the sender can be the ground for refusal; 0x33
    // was never set as a holder.
    EXPECT_NE(w.holders.Judge(own, CommandHolders::kNobody, *w.sim.world), nullptr);
    EXPECT_NE(w.holders.Judge(own, 0x33, *w.sim.world), nullptr);
}

TEST(CommandHolders, AHolderChangesAndAReleasedPlayerIsHeldByNobody)
{
    HeldWorld w;
    // No receivers and no targets: the player the command names decides alone.
    const WorldCommand order(WorldCommandType::Stop, 0, 0, w.P(1));
    EXPECT_NE(w.holders.Judge(order, kMine, *w.sim.world), nullptr);
    w.holders.SetHolder(1, kMine); // taken over
    EXPECT_EQ(w.holders.Judge(order, kMine, *w.sim.world), nullptr);
    EXPECT_NE(w.holders.Judge(order, kTheirs, *w.sim.world), nullptr);
    // Setting kNobody takes the player out of the table, which leaves player 2 as the one counted
    // at the end.
    w.holders.SetHolder(1, CommandHolders::kNobody);
    EXPECT_EQ(w.holders.GetHolder(1), CommandHolders::kNobody);
    EXPECT_NE(w.holders.Judge(order, kMine, *w.sim.world), nullptr);
    EXPECT_EQ(w.holders.GetCount(), 1u);
}

} // namespace
