// The byte form of world commands: fixed bytes for every field and target
// kind, rebuilding against a world that has lost some of what a command
// names, refusal of what the format cannot hold, and malformed bytes.
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Src/GameObj/EncodedWorldCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void AppendU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The 23-byte fixed part with send time 0x0A0B0C0D and no receivers or
// targets: type 7, parameter 0, flags 2, player 3, reserved 1 2 3 4.
Bytes FixedPart()
{
    return {0x17, 0x00, 0x0D, 0x0C, 0x0B, 0x0A, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x02, 0x03, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00};
}

// Players 3 and 4, squads 100..199, entities 1000..1299.
struct DecodeWorld {
    World world;
    DecodeWorld()
    {
        world.AddPlayer(std::make_unique<Player>(3));
        world.AddPlayer(std::make_unique<Player>(4));
        for (uint32_t id = 100; id < 200; ++id) world.AddSquad(std::make_unique<Squad>(id, nullptr));
        for (uint32_t id = 1000; id < 1300; ++id) world.AddEntity(std::make_unique<Entity>(id, nullptr));
    }
    Player* P(int32_t id) { return world.GetPlayerFromID(id); }
};

SquadGroup Squads(uint32_t first, uint32_t count)
{
    SquadGroup group;
    for (uint32_t i = 0; i < count; ++i) group.Insert(first + i);
    return group;
}

// A player class that answers GetID its own way: the encoder must ask it
// rather than read the id the base class keeps.
class OwnIdPlayer : public Player {
public:
    OwnIdPlayer() : Player(3) {}
    int32_t GetID() const override { return 0x12345; }
};

// The encoding into an empty vector (which grows to it) and into one kept
// from a longer command, its bytes of no use (the usual command is written
// over them, the vector trimmed to it): the same bytes, returned once.
Bytes Encode(const WorldCommand& command)
{
    Bytes buffer;
    EXPECT_TRUE(EncodeWorldCommand(buffer, command, 0x0A0B0C0Du));
    Bytes kept(kEncodedWorldCommandMaxSize, 0xEE);
    EXPECT_TRUE(EncodeWorldCommand(kept, command, 0x0A0B0C0Du));
    EXPECT_EQ(kept, buffer) << "into a vector kept from a longer command";
    return buffer;
}

TEST(EncodedWorldCommand, FixedPartIsTwentyThreeBytes)
{
    DecodeWorld w;
    WorldCommand command(7, 0, 2, w.P(3));
    command.SetReserved(0x04030201u);
    const Bytes bytes = Encode(command);
    EXPECT_EQ(bytes, FixedPart());
    EXPECT_EQ(EncodedWorldCommandLength(bytes.data(), bytes.size()), 23);

    // No player: the low 16 bits of the invalid id.
    const Bytes none = Encode(WorldCommand(7, 0xA1B2C3D4u, 0xFF, nullptr));
    EXPECT_EQ(none[15], 0xFF);
    EXPECT_EQ(none[16], 0xFF);
    EXPECT_EQ(Bytes(none.begin() + 10, none.begin() + 15), (Bytes{0xD4, 0xC3, 0xB2, 0xA1, 0xFF}));

    // A player of a derived class: the low 16 bits of the id it gives.
    OwnIdPlayer own;
    const Bytes derived = Encode(WorldCommand(7, 0, 2, &own));
    EXPECT_EQ(derived[15], 0x45);
    EXPECT_EQ(derived[16], 0x23);
}

TEST(EncodedWorldCommand, ReceiversAndEachTargetKindHaveFixedBytes)
{
    DecodeWorld w;
    struct Case {
        const char* name;
        std::vector<WorldCommandReceiver> receivers;
        std::vector<WorldCommandTarget> targets;
        Bytes tail; // after the reserved bytes
    };
    // Runs of ids up to a group's inline room go in 16-byte moves: one
    // exactly, two overlapping, three with the last overlapping.
    auto squadBytes = [](uint32_t count) {
        Bytes tail = {0x00, 0x01, static_cast<uint8_t>(count << 2 | 2)};
        for (uint32_t i = 0; i < count; ++i) AppendU32(tail, 100 + i);
        return tail;
    };
    Bytes squads62 = {0x00, 0x01, 0xFA};
    for (uint32_t i = 0; i < 62; ++i) AppendU32(squads62, 100 + i);
    Bytes squads63 = {0x00, 0x01, 0xFE, 0x3F};
    for (uint32_t i = 0; i < 63; ++i) AppendU32(squads63, 100 + i);
    // 200 entities: the most that fit would be 243.
    Bytes entities200 = {0x00, 0x01, 0xFF, 0xC8};
    EntityGroup many;
    for (uint32_t i = 0; i < 200; ++i) {
        many.Insert(1000 + i);
        AppendU32(entities200, 1000 + i);
    }
    // Receivers and targets around the counts a usual command has (up to
    // 31 receivers, 15 targets, 12 ids a target): each case has one more.
    auto receiversOf = [](size_t count) {
        std::vector<WorldCommandReceiver> receivers;
        for (size_t i = 0; i < count; ++i)
            receivers.push_back({static_cast<uint8_t>(i % 3), static_cast<uint32_t>(0x01020300 + i)});
        return receivers;
    };
    auto receiverBytes = [](size_t count) {
        Bytes tail = {static_cast<uint8_t>(count)};
        for (size_t i = 0; i < count; ++i) {
            tail.push_back(static_cast<uint8_t>(i % 3));
            AppendU32(tail, static_cast<uint32_t>(0x01020300 + i));
        }
        tail.push_back(0x00);
        return tail;
    };
    // Alternately a position and one entity.
    auto targetsOf = [](size_t count) {
        std::vector<WorldCommandTarget> targets;
        for (size_t i = 0; i < count; ++i)
            targets.push_back(i % 2 == 0 ? WorldCommandTarget(WorldPosition(1.0f, -2.0f, 0.5f))
                                         : WorldCommandTarget(EntityGroup{static_cast<uint32_t>(1000 + i)}));
        return targets;
    };
    auto targetBytes = [](size_t count) {
        Bytes tail = {0x00, static_cast<uint8_t>(count)};
        for (size_t i = 0; i < count; ++i) {
            if (i % 2 == 0) {
                tail.insert(tail.end(), {0x00, 0x0A, 0x00, 0xEC, 0xFF, 0x05, 0x00});
            } else {
                tail.push_back(0x07);
                AppendU32(tail, static_cast<uint32_t>(1000 + i));
            }
        }
        return tail;
    };
    OwnIdPlayer own;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"receivers",
         {{0, 1000}, {1, 0x11223344}},
         {},
         {0x02, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x01, 0x44, 0x33, 0x22, 0x11, 0x00}},
        {"position",
         {},
         {WorldCommandTarget(WorldPosition(10.5f, -0.05f, 3276.75f))},
         {0x00, 0x01, 0x00, 0x69, 0x00, 0x00, 0x00, 0xFF, 0x7F}},
        {"negative position",
         {},
         {WorldCommandTarget(WorldPosition(-1.25f, -3276.8f, 3276.7f))},
         // -12 (truncated toward zero), -32768, 32766 (3276.7f is a hair below)
         {0x00, 0x01, 0x00, 0xF4, 0xFF, 0x00, 0x80, 0xFE, 0x7F}},
        {"position beyond the range is held at its end",
         {},
         {WorldCommandTarget(WorldPosition(5000.0f, -5000.0f, 0.0f))},
         {0x00, 0x01, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}},
        {"NaN and infinities",
         {},
         {WorldCommandTarget(WorldPosition(std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity()))},
         {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80}},
        {"player", {}, {WorldCommandTarget(w.P(4))}, {0x00, 0x01, 0x01, 0x04, 0x00}},
        {"no player", {}, {WorldCommandTarget(static_cast<Player*>(nullptr))}, {0x00, 0x01, 0x01, 0xFF, 0xFF}},
        {"one entity", {}, {WorldCommandTarget(EntityGroup{0x01020304})}, {0x00, 0x01, 0x07, 0x04, 0x03, 0x02, 0x01}},
        {"empty squads", {}, {WorldCommandTarget(SquadGroup{})}, {0x00, 0x01, 0x02}},
        {"3 squads", {}, {WorldCommandTarget(Squads(100, 3))}, squadBytes(3)},
        {"4 squads", {}, {WorldCommandTarget(Squads(100, 4))}, squadBytes(4)},
        {"7 squads", {}, {WorldCommandTarget(Squads(100, 7))}, squadBytes(7)},
        {"9 squads", {}, {WorldCommandTarget(Squads(100, 9))}, squadBytes(9)},
        {"12 squads", {}, {WorldCommandTarget(Squads(100, 12))}, squadBytes(12)},
        {"13 squads", {}, {WorldCommandTarget(Squads(100, 13))}, squadBytes(13)},
        {"62 squads", {}, {WorldCommandTarget(Squads(100, 62))}, squads62},
        {"63 squads", {}, {WorldCommandTarget(Squads(100, 63))}, squads63},
        {"200 entities", {}, {WorldCommandTarget(many)}, entities200},
        {"31 receivers", receiversOf(31), {}, receiverBytes(31)},
        {"32 receivers", receiversOf(32), {}, receiverBytes(32)},
        {"15 targets", {}, targetsOf(15), targetBytes(15)},
        {"16 targets", {}, targetsOf(16), targetBytes(16)},
        // 214748352 and -214748352 times 10 fit 32 bits, 214748368 and
        // -214748368 times 10 do not.
        {"tenths at the ends of 32 bits",
         {},
         {WorldCommandTarget(WorldPosition(214748352.0f, -214748352.0f, -0.0f)),
          WorldCommandTarget(WorldPosition(214748368.0f, -214748368.0f, 0.09f))},
         {0x00, 0x02, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}},
        // A target out of the usual after a usual one, and a usual one after.
        {"NaN position between usual targets",
         {{1, 150}},
         {WorldCommandTarget(EntityGroup{1000, 1001}), WorldCommandTarget(WorldPosition(nan, 1.0f, 2.0f)),
          WorldCommandTarget(SquadGroup{100})},
         {0x01, 0x01, 0x96, 0x00, 0x00, 0x00, 0x03, 0x0B, 0xE8, 0x03, 0x00, 0x00, 0xE9, 0x03,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x14, 0x00, 0x06, 0x64, 0x00, 0x00, 0x00}},
        {"13 squads between usual targets",
         {},
         {WorldCommandTarget(WorldPosition(0.5f, 0.5f, 0.5f)), WorldCommandTarget(Squads(100, 13)),
          WorldCommandTarget(EntityGroup{1000})},
         [] {
             Bytes tail = {0x00, 0x03, 0x00, 0x05, 0x00, 0x05, 0x00, 0x05, 0x00, 0x36};
             for (uint32_t i = 0; i < 13; ++i) AppendU32(tail, 100 + i);
             tail.insert(tail.end(), {0x07, 0xE8, 0x03, 0x00, 0x00});
             return tail;
         }()},
        {"player of a derived class between usual targets",
         {},
         {WorldCommandTarget(EntityGroup{1000}), WorldCommandTarget(&own), WorldCommandTarget(w.P(4))},
         {0x00, 0x03, 0x07, 0xE8, 0x03, 0x00, 0x00, 0x01, 0x45, 0x23, 0x01, 0x04, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldCommand command(7, 0, 2, w.P(3), c.receivers, c.targets);
        command.SetReserved(0x04030201u);
        const Bytes bytes = Encode(command);
        Bytes expected = FixedPart();
        expected.resize(21);
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expected[0] = static_cast<uint8_t>(expected.size());
        expected[1] = static_cast<uint8_t>(expected.size() >> 8);
        EXPECT_EQ(bytes, expected);
    }

    // A group whose ids went to a heap block and shrank back to two keeps
    // the block; its ids are read from there.
    EntityGroup shrunk;
    for (uint32_t i = 0; i < 20; ++i) shrunk.Insert(1000 + i);
    for (uint32_t i = 2; i < 20; ++i) shrunk.Remove(1000 + i);
    WorldCommand command(7, 0, 2, w.P(3));
    command.SetReserved(0x04030201u);
    command.AddTarget(std::move(shrunk));
    ASSERT_GT(command.GetTargetAt(0).GetEntities().GetIDs().capacity(), EntityGroup::kInlineIds);
    Bytes expected = FixedPart();
    expected.resize(21);
    expected.insert(expected.end(), {0x00, 0x01, 0x0B, 0xE8, 0x03, 0x00, 0x00, 0xE9, 0x03, 0x00, 0x00});
    expected[0] = static_cast<uint8_t>(expected.size());
    EXPECT_EQ(Encode(command), expected);

    // A group moved from gives its heap block away and grows again from
    // nothing, with less room than a group has inline.
    EntityGroup given;
    for (uint32_t i = 0; i < 20; ++i) given.Insert(1000 + i);
    const EntityGroup taker(std::move(given));
    given.Insert(1000);
    given.Insert(1001);
    WorldCommand regrown(7, 0, 2, w.P(3));
    regrown.SetReserved(0x04030201u);
    regrown.AddTarget(std::move(given));
    ASSERT_LT(regrown.GetTargetAt(0).GetEntities().GetIDs().capacity(), EntityGroup::kInlineIds);
    EXPECT_EQ(Encode(regrown), expected);

    // A command moved from has no receivers and no targets, not even room.
    WorldCommand moved(7, 0, 2, w.P(3), receiversOf(5), {WorldCommandTarget(w.P(4))});
    moved.SetReserved(0x04030201u);
    const WorldCommand keeper(std::move(moved));
    ASSERT_EQ(keeper.GetReceiverCount(), 5u);
    EXPECT_EQ(Encode(moved), FixedPart());
}

TEST(EncodedWorldCommand, DecodesWhatTheWorldStillKnows)
{
    DecodeWorld sender;
    WorldCommand command(1, 9, 2, sender.P(4),
                         {{WorldCommandReceiver::Kind_Entity, 1000},
                          {WorldCommandReceiver::Kind_Squad, 150},
                          {WorldCommandReceiver::Kind_Player, 3}},
                         {WorldCommandTarget(WorldPosition(10.5f, -0.05f, 3276.75f)), WorldCommandTarget(sender.P(3)),
                          WorldCommandTarget(SquadGroup{100, 101}), WorldCommandTarget(EntityGroup{1001, 1002})});
    command.SetReserved(0xDEADBEEFu);
    const Bytes bytes = Encode(command);

    // The same world: everything comes back, the position to a tenth.
    uint32_t sendTime = 0;
    auto same = DecodeWorldCommand(bytes, sender.world, &sendTime);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(sendTime, 0x0A0B0C0Du);
    EXPECT_EQ(same->GetType(), 1u);
    EXPECT_EQ(same->GetParam(), 9u);
    EXPECT_EQ(same->GetFlags(), 2);
    EXPECT_EQ(same->GetPlayer(), sender.P(4));
    EXPECT_EQ(same->GetReserved(), 0xDEADBEEFu);
    EXPECT_EQ(same->GetReceivers(), command.GetReceivers());
    ASSERT_EQ(same->GetTargetCount(), 4u);
    EXPECT_EQ(same->GetTargetAt(0).GetPosition(), WorldPosition(10.5f, 0.0f, 3276.7f));
    EXPECT_EQ(same->GetTargetAt(1).GetPlayer(), sender.P(3));
    EXPECT_EQ(same->GetTargetAt(2).GetSquads(), (SquadGroup{100, 101}));
    // Encoding the decoded command again gives the same bytes, except that
    // 3276.7 (a float a hair below) now stores 32766.
    Bytes again = Encode(*same);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(again[43], 0xFE);
    again[43] = 0xFF;
    EXPECT_EQ(again, bytes);

    // A world where player 3, squad 100 and both target entities are gone:
    // the player target is dropped, the group targets stay (one empty).
    World other;
    other.AddPlayer(std::make_unique<Player>(4));
    other.AddSquad(std::make_unique<Squad>(101, nullptr));
    other.AddEntity(std::make_unique<Entity>(1000, nullptr));
    CRCBlock before;
    before.AddWorld(other, 1);
    auto lost = DecodeWorldCommand(bytes, other);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->GetPlayer(), other.GetPlayerFromID(4));
    EXPECT_EQ(lost->GetReceivers(), (WorldCommandReceivers{{WorldCommandReceiver::Kind_Entity, 1000}}));
    ASSERT_EQ(lost->GetTargetCount(), 3u);
    EXPECT_EQ(lost->GetTargetAt(1).GetSquads(), (SquadGroup{101}));
    EXPECT_EQ(lost->GetTargetAt(2).GetKind(), WorldCommandTarget::Kind_Entities);
    EXPECT_TRUE(lost->GetTargetAt(2).GetEntities().empty());
    // Decoding never changes the world.
    CRCBlock after;
    after.AddWorld(other, 1);
    EXPECT_EQ(before.GetText(), after.GetText());

    // Without the issuing player the command has none.
    World empty;
    auto orphan = DecodeWorldCommand(bytes, empty);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->GetPlayer(), nullptr);
    EXPECT_EQ(orphan->GetReceiverCount(), 0u);
}

// Receivers are kept exactly when the world knows them, in their order,
// however many there are (more than a command holds inline take another
// path): every kind, unknown kinds, ids below, inside and past the world's
// table of consecutive ids, and ids the world keeps apart from that table.
TEST(EncodedWorldCommand, KeepsTheReceiversTheWorldKnowsInTheirOrder)
{
    DecodeWorld w;
    // Far from the others: kept apart from the table of consecutive ids.
    w.world.AddEntity(std::make_unique<Entity>(900000, nullptr));
    w.world.AddSquad(std::make_unique<Squad>(7, nullptr));
    w.world.DestroyEntity(1005);
    const std::vector<WorldCommandReceiver> pool = {
        {0, 1000}, {0, 999},    {0, 1299}, {0, 1300}, {0, 1005}, {0, 900000}, {0, 900001}, {1, 100},
        {1, 7},    {1, 99},     {1, 200},  {2, 3},    {2, 5},    {3, 1000},   {0, 0},      {0, 1000},
        {1, 150},  {0, 0x8000}, {2, 4},    {0, 1001}, {1, 8},    {0, 1200},   {5, 7},      {0, 1002},
    };
    for (size_t count : {size_t{1}, size_t{4}, size_t{5}, size_t{11}, pool.size()}) {
        for (size_t start = 0; start + count <= pool.size(); start += (count < 8 ? 3 : pool.size())) {
            SCOPED_TRACE(testing::Message() << count << " receivers from " << start);
            const std::vector<WorldCommandReceiver> sent(pool.begin() + static_cast<std::ptrdiff_t>(start),
                                                         pool.begin() + static_cast<std::ptrdiff_t>(start + count));
            WorldCommandReceivers expected;
            for (const WorldCommandReceiver& r : sent)
                if (w.world.GetReceiverFromID(r.kind, r.id) != nullptr) expected.push_back(r);
            const Bytes bytes = Encode(WorldCommand(1, 0, 0, w.P(3), sent, {}));
            auto fresh = DecodeWorldCommand(bytes, w.world);
            ASSERT_NE(fresh, nullptr);
            EXPECT_EQ(fresh->GetReceivers(), expected);
            WorldCommand reused(2, 0, 0, nullptr, pool, {});
            ASSERT_TRUE(DecodeWorldCommand(bytes.data(), bytes.size(), w.world, reused));
            EXPECT_EQ(reused.GetReceivers(), expected);
        }
    }
    // A world without entities or squads knows none of them.
    World empty;
    auto none = DecodeWorldCommand(Encode(WorldCommand(1, 0, 0, nullptr, pool, {})), empty);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetReceiverCount(), 0u);
}

// The controller decodes every command into one command it keeps: each
// decode gives exactly what decoding into a new command gives, whatever
// the command held before, and a malformed one is refused.
TEST(EncodedWorldCommand, DecodingIntoAReusedCommandGivesWhatAFreshDecodeGives)
{
    DecodeWorld w;
    EntityGroup many;
    for (uint32_t id = 1000; id < 1200; ++id) many.Insert(id);
    WorldCommand big(1, 9, 2, w.P(4),
                     {{WorldCommandReceiver::Kind_Entity, 1000},
                      {WorldCommandReceiver::Kind_Squad, 150},
                      {WorldCommandReceiver::Kind_Player, 3}},
                     {WorldCommandTarget(WorldPosition(1.5f, 2.0f, -3.0f)), WorldCommandTarget(w.P(3)),
                      WorldCommandTarget(SquadGroup{100, 101}), WorldCommandTarget(many)});
    big.SetReserved(0x01020304u);
    const WorldCommand small(7, 0, 0, nullptr, {}, {WorldCommandTarget(EntityGroup{1299, 1000, 5000})});
    const WorldCommand bare(2, 1, 0, w.P(3));
    // More receivers than a command holds inline, two the world lacks.
    std::vector<WorldCommandReceiver> units;
    for (uint32_t id = 1000; id < 1012; ++id) units.push_back({WorldCommandReceiver::Kind_Entity, id});
    units[3].id = 5000;
    units[8].kind = WorldCommandReceiver::Kind_Squad;
    const WorldCommand wave(1, 0, 0, w.P(3), units, {WorldCommandTarget(WorldPosition(4.0f, 0.0f, 4.0f))});
    // And as many that all exist, the last at the table's end, no target.
    std::vector<WorldCommandReceiver> army;
    for (uint32_t id = 1288; id < 1300; ++id) army.push_back({WorldCommandReceiver::Kind_Entity, id});
    const WorldCommand order(1, 0, 0, w.P(3), army, {});
    WorldCommand reused(0, 0, 0, nullptr);
    for (const WorldCommand* command : std::vector<const WorldCommand*>{&big, &wave, &order, &small, &big, &order,
                                                                        &wave, &wave, &bare, &order, &small}) {
        SCOPED_TRACE(command->GetType());
        const Bytes bytes = Encode(*command);
        uint32_t sendTime = 0;
        ASSERT_TRUE(DecodeWorldCommand(bytes.data(), bytes.size(), w.world, reused, &sendTime));
        EXPECT_EQ(sendTime, 0x0A0B0C0Du);
        const auto fresh = DecodeWorldCommand(bytes, w.world);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(reused, *fresh);
        // Every receiver of the order exists: all kept, in their order.
        if (command == &order) {
            EXPECT_EQ(fresh->GetReceivers(), order.GetReceivers());
        }
    }
    Bytes cut = Encode(small);
    cut.resize(25);
    EXPECT_FALSE(DecodeWorldCommand(cut.data(), cut.size(), w.world, reused));
}

// Bytes from a peer may name an id twice: the group keeps its first place,
// as inserting the ids one by one would.
TEST(EncodedWorldCommand, RepeatedIdsOnTheWireAreKeptOnce)
{
    DecodeWorld w;
    struct Case {
        const char* name;
        uint8_t kind; // 2 squads, 3 entities
        std::vector<uint32_t> wire;
        std::vector<uint32_t> kept;
    };
    std::vector<uint32_t> manySquads, manySquadsKept;
    for (uint32_t i = 0; i < 80; ++i) manySquads.push_back(100 + (i * 7) % 40); // each id twice
    for (uint32_t i = 0; i < 40; ++i) manySquadsKept.push_back(100 + (i * 7) % 40);
    const Case cases[] = {
        {"entities", 3, {1001, 1000, 1001, 5, 0, 1000, 1299}, {1001, 1000, 1299}},
        {"increasing, then a repeat", 3, {1000, 1001, 1002, 1000}, {1000, 1001, 1002}},
        {"80 squads, each twice", 2, manySquads, manySquadsKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = FixedPart();
        bytes[22] = 1;
        const size_t count = c.wire.size();
        if (count >= 63) {
            bytes.push_back(static_cast<uint8_t>(0xFC | c.kind));
            bytes.push_back(static_cast<uint8_t>(count));
        } else {
            bytes.push_back(static_cast<uint8_t>(count << 2 | c.kind));
        }
        for (uint32_t id : c.wire) AppendU32(bytes, id);
        bytes[0] = static_cast<uint8_t>(bytes.size());
        bytes[1] = static_cast<uint8_t>(bytes.size() >> 8);
        auto command = DecodeWorldCommand(bytes, w.world);
        ASSERT_NE(command, nullptr);
        ASSERT_EQ(command->GetTargetCount(), 1u);
        const WorldCommandTarget& target = command->GetTargetAt(0);
        const auto& ids = c.kind == 2 ? target.GetSquads().GetIDs() : target.GetEntities().GetIDs();
        EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), c.kept);
    }
}

TEST(EncodedWorldCommand, RefusesWhatTheFormatCannotHold)
{
    DecodeWorld w;
    std::vector<WorldCommandReceiver> receivers194(194, WorldCommandReceiver{0, 1000});
    std::vector<WorldCommandReceiver> receivers195(195, WorldCommandReceiver{0, 1000});
    std::vector<WorldCommandReceiver> receivers256(256, WorldCommandReceiver{0, 1000});
    const WorldCommandTarget position(WorldPosition(1, 2, 3));
    EntityGroup entities256;
    for (uint32_t i = 0; i < 256; ++i) entities256.Insert(i + 1);
    struct Case {
        const char* name;
        WorldCommand command;
        bool ok;
        const char* reason;
    };
    const Case cases[] = {
        // 23 + 194 x 5 + 7 = 1000 bytes: the largest that fits.
        {"exactly 1000 bytes", WorldCommand(1, 0, 0, nullptr, receivers194, {position}), true, nullptr},
        {"1001 bytes", WorldCommand(1, 0, 0, nullptr, receivers195, {WorldCommandTarget(w.P(3))}), false,
         "longer than 1000 bytes"},
        {"256 receivers", WorldCommand(1, 0, 0, nullptr, receivers256), false, "more than 255 receivers"},
        {"256 targets",
         WorldCommand(1, 0, 0, nullptr, {}, std::vector<WorldCommandTarget>(256, WorldCommandTarget(w.P(3)))), false,
         "more than 255 targets"},
        {"256 entities", WorldCommand(1, 0, 0, nullptr, {}, {WorldCommandTarget(entities256)}), false,
         "more than 255 items in a target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink sink;
        Bytes buffer(5, 0xAA);
        EXPECT_EQ(EncodeWorldCommand(buffer, c.command, 0), c.ok);
        if (c.ok) {
            EXPECT_EQ(buffer.size(), 1000u);
            EXPECT_EQ(EncodedWorldCommandLength(buffer.data(), buffer.size()), 1000);
            EXPECT_NE(DecodeWorldCommand(buffer, w.world), nullptr);
        } else {
            EXPECT_TRUE(buffer.empty());
            EXPECT_TRUE(
                sink.Contains(std::string("EncodeWorldCommand - command type 1 cannot be encoded - ") + c.reason));
        }
    }
}

TEST(EncodedWorldCommand, MalformedBytesAreRefusedWithoutReadingPastThem)
{
    DecodeWorld w;
    const Bytes whole =
        Encode(WorldCommand(1, 0, 0, w.P(3), {{0, 1000}}, {WorldCommandTarget(EntityGroup{1000, 1001})}));
    auto withLength = [](Bytes bytes, uint16_t length) {
        bytes[0] = static_cast<uint8_t>(length);
        bytes[1] = static_cast<uint8_t>(length >> 8);
        return bytes;
    };
    Bytes receiversPastLength = FixedPart();
    receiversPastLength[21] = 1; // one receiver announced, none written
    Bytes escapedCountMissing = FixedPart();
    escapedCountMissing[22] = 1;
    escapedCountMissing.push_back(0xFF); // entities, count byte missing
    escapedCountMissing[0] = 24;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x17}},
        {"length below the fixed part", withLength(FixedPart(), 22)},
        {"length past the bytes", withLength(FixedPart(), 24)},
        {"cut inside the target", Bytes(whole.begin(), whole.end() - 1)},
        {"length cuts the target", withLength(whole, static_cast<uint16_t>(whole.size() - 4))},
        {"receivers past the length", receiversPastLength},
        {"escaped count byte missing", escapedCountMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly sized copies: the sanitizer sees any read past the end.
        auto copy = std::make_unique<uint8_t[]>(c.bytes.size() + 1);
        std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
        db::CaptureSink sink;
        EXPECT_EQ(DecodeWorldCommand(c.bytes.empty() ? nullptr : copy.get(), c.bytes.size(), w.world), nullptr);
        ASSERT_EQ(sink.Lines().size(), 1u);
        EXPECT_EQ(sink.Lines()[0].text.rfind("DecodeWorldCommand - malformed command - ", 0), 0u);
    }
    // Bytes after the encoding are not read: a run of commands decodes one
    // at a time.
    Bytes run = whole;
    run.insert(run.end(), whole.begin(), whole.end());
    EXPECT_NE(DecodeWorldCommand(run, w.world), nullptr);
    EXPECT_EQ(EncodedWorldCommandLength(run.data(), 1), 0);
}

// The encoder into a kept fixed buffer and the one into a vector are one
// encoder: the same bytes, the same refusals with the same reason (also
// when an early target overflows and a later one has too many items).
TEST(EncodedWorldCommand, FixedBufferEncodingIsTheVectorEncoding)
{
    DecodeWorld w;
    std::vector<WorldCommandReceiver> receivers194(194, WorldCommandReceiver{0, 1000});
    EntityGroup entities256, entities62, entities63;
    for (uint32_t i = 0; i < 256; ++i) entities256.Insert(i + 1);
    for (uint32_t i = 0; i < 62; ++i) entities62.Insert(i + 1000);
    for (uint32_t i = 0; i < 63; ++i) entities63.Insert(i + 1000);
    const WorldCommandTarget position(WorldPosition(1e9f, -2.25f, -1e9f));
    struct Case {
        const char* name;
        WorldCommand command;
        const char* reason; // null: encodes
    };
    const Case cases[] = {
        {"every kind",
         WorldCommand(1, 2, 3, w.P(4), {{0, 1000}, {1, 150}, {2, 3}},
                      {position, WorldCommandTarget(w.P(3)), WorldCommandTarget(nullptr),
                       WorldCommandTarget(SquadGroup{100, 101}), WorldCommandTarget(entities62),
                       WorldCommandTarget(entities63), WorldCommandTarget(EntityGroup{})}),
         nullptr},
        {"exactly 1000 bytes", WorldCommand(1, 0, 0, nullptr, receivers194, {position}), nullptr},
        {"ids past 1000 bytes",
         WorldCommand(1, 0, 0, nullptr, receivers194, {WorldCommandTarget(EntityGroup{1000, 1001})}),
         "longer than 1000 bytes"},
        {"too long, then too many items",
         WorldCommand(1, 0, 0, nullptr, receivers194, {position, position, WorldCommandTarget(entities256)}),
         "more than 255 items in a target"},
        {"no room for a target header",
         WorldCommand(1, 0, 0, nullptr, receivers194, std::vector<WorldCommandTarget>(8, position)),
         "longer than 1000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink sink;
        Bytes vector;
        EncodedWorldCommandBuffer fixed;
        const bool encoded = EncodeWorldCommand(vector, c.command, 0x0A0B0C0Du);
        const size_t size = EncodeWorldCommand(fixed, c.command, 0x0A0B0C0Du);
        EXPECT_EQ(encoded, c.reason == nullptr);
        EXPECT_EQ(Bytes(fixed.data(), fixed.data() + size), vector);
        if (c.reason != nullptr) {
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(sink.Count(std::string("EncodeWorldCommand - command type 1 cannot be encoded - ") + c.reason),
                      2u);
        } else {
            EXPECT_EQ(EncodedWorldCommandLength(vector.data(), vector.size()), vector.size());
        }
    }
}

// A vector kept from command to command holds the last encoding: the
// usual command is written into its bytes, each target checked against
// their end, and anything that does not fit starts again on the general
// path. Every room around the encoding's size gives the fixed buffer's
// bytes, among them room one byte short of each kind of last target.
TEST(EncodedWorldCommand, AKeptVectorOfAnySizeHoldsTheSameEncoding)
{
    DecodeWorld w;
    std::vector<WorldCommandReceiver> wave;
    for (uint32_t i = 0; i < 64; ++i) wave.push_back({WorldCommandReceiver::Kind_Entity, 1000 + i});
    EntityGroup twelve, thirteen;
    for (uint32_t i = 0; i < 12; ++i) twelve.Insert(1000 + i);
    for (uint32_t i = 0; i < 13; ++i) thirteen.Insert(1000 + i);
    const WorldCommandTarget position(WorldPosition(12.5f, 0.0f, -40.25f));
    const WorldCommandTarget squads(SquadGroup{100, 101});
    const WorldCommandTarget player(w.P(3));
    struct Case {
        const char* name;
        WorldCommand command;
    };
    const Case cases[] = {
        {"nothing but the fixed part", WorldCommand(1, 2, 3, w.P(4))},
        {"ending in a position", WorldCommand(1, 0, 0, w.P(3), {{1, 150}}, {WorldCommandTarget(twelve), position})},
        {"ending in ids", WorldCommand(1, 0, 0, w.P(3), {{1, 150}}, {position, WorldCommandTarget(twelve)})},
        {"ending in squads", WorldCommand(1, 0, 0, w.P(3), {{0, 1000}, {1, 150}}, {position, squads})},
        {"ending in a player", WorldCommand(4, 9, 0, w.P(3), {}, {squads, player})},
        {"a wave of 64", WorldCommand(7, 0, 0, w.P(3), wave, {WorldCommandTarget(EntityGroup{1200})})},
        {"a wave of 64 to 13 targets",
         WorldCommand(1, 0, 0, w.P(3), wave, std::vector<WorldCommandTarget>(13, WorldCommandTarget(twelve)))},
        {"more ids than a group's inline room",
         WorldCommand(1, 0, 0, w.P(3), {{1, 150}}, {position, WorldCommandTarget(thirteen)})},
        {"14 targets", WorldCommand(1, 0, 0, w.P(3), {}, std::vector<WorldCommandTarget>(14, position))},
        {"65 receivers", WorldCommand(1, 0, 0, nullptr, std::vector<WorldCommandReceiver>(65, {0, 1000}), {position})},
        {"a target of no player", WorldCommand(1, 0, 0, nullptr, {}, {WorldCommandTarget(nullptr)})},
    };
    OwnIdPlayer own;
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({"an issuer of another class", WorldCommand(1, 0, 0, &own, {{1, 150}}, {position})});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        EncodedWorldCommandBuffer fixed;
        const size_t size = EncodeWorldCommand(fixed, c.command, 0x0A0B0C0Du);
        ASSERT_NE(size, 0u);
        const Bytes expected(fixed.data(), fixed.data() + size);
        for (size_t room : {size_t{0}, size - 1, size, size + 1, kEncodedWorldCommandMaxSize}) {
            SCOPED_TRACE(room);
            Bytes kept(room, 0xEE); // room for exactly these bytes
            EXPECT_TRUE(EncodeWorldCommand(kept, c.command, 0x0A0B0C0Du));
            EXPECT_EQ(kept, expected);
        }
    }
}

// Receivers go out as kind and id whatever lies in the three bytes between
// them in memory, at every count around the ones written a few at a time,
// and whatever follows them: nothing, a target of one byte, a position.
// Each encoding is checked into a new vector, a longer kept one, one kept
// at exactly its size and the fixed buffer.
TEST(EncodedWorldCommand, ReceiversGoOutAsKindAndIdAtEveryCount)
{
    DecodeWorld w;
    struct Tail {
        const char* name;
        std::vector<WorldCommandTarget> targets;
        Bytes bytes; // the target count and the targets
    };
    const Tail tails[] = {
        {"no targets", {}, {0x00}},
        {"an empty squad target", {WorldCommandTarget(SquadGroup{})}, {0x01, 0x02}},
        {"a position",
         {WorldCommandTarget(WorldPosition(1.0f, -2.0f, 0.5f))},
         {0x01, 0x00, 0x0A, 0x00, 0xEC, 0xFF, 0x05, 0x00}},
    };
    for (size_t count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 31, 62, 63, 64, 65}) {
        for (const Tail& tail : tails) {
            SCOPED_TRACE(std::string(tail.name) + ", receivers: " + std::to_string(count));
            WorldCommand command(7, 0, 2, w.P(3), {}, tail.targets);
            command.SetReserved(0x04030201u);
            Bytes expected = FixedPart();
            expected.resize(21);
            expected.push_back(static_cast<uint8_t>(count));
            WorldCommandReceiver* slots = command.ReceiverSlots(count);
            for (size_t i = 0; i < count; ++i) {
                const auto kind = static_cast<uint8_t>(i % 3);
                const auto id = static_cast<uint32_t>(0xA1B2C300u + 7 * i);
                // The bytes between kind and id hold something else.
                uint8_t record[8] = {kind, 0xEE, 0xDD, 0xCC};
                std::memcpy(record + 4, &id, 4);
                std::memcpy(static_cast<void*>(slots + i), record, 8);
                expected.push_back(kind);
                AppendU32(expected, id);
            }
            expected.insert(expected.end(), tail.bytes.begin(), tail.bytes.end());
            expected[0] = static_cast<uint8_t>(expected.size());
            expected[1] = static_cast<uint8_t>(expected.size() >> 8);

            EXPECT_EQ(Encode(command), expected);
            Bytes exact(expected.size(), 0xEE);
            EXPECT_TRUE(EncodeWorldCommand(exact, command, 0x0A0B0C0Du));
            EXPECT_EQ(exact, expected);
            EncodedWorldCommandBuffer fixed;
            fixed.fill(0xEE);
            const size_t size = EncodeWorldCommand(fixed, command, 0x0A0B0C0Du);
            EXPECT_EQ(Bytes(fixed.data(), fixed.data() + size), expected);
        }
    }
}

TEST(EncodedWorldCommand, EncodingIsStableApartFromTheSendTime)
{
    DecodeWorld w;
    const WorldCommand command(4, 2, 0, w.P(3), {{2, 3}}, {WorldCommandTarget(WorldPosition(1, 2, 3))});
    Bytes a, b;
    ASSERT_TRUE(EncodeWorldCommand(a, command));
    ASSERT_TRUE(EncodeWorldCommand(b, command, 12345));
    ASSERT_EQ(a.size(), b.size());
    std::fill(a.begin() + 2, a.begin() + 6, 0);
    std::fill(b.begin() + 2, b.begin() + 6, 0);
    EXPECT_EQ(a, b);
}

} // namespace
