// World commands change the world the same way on every machine, the
// random generator is guarded by its lock, and checksums follow the world.
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SimEngineInterface.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Two players; entities 10, 11 (squad 500) and 12 of player 1, entity 20 of
// player 2. Speed 2 units a tick.
struct SmallWorld {
    // Declared before the world, so it is destroyed after the entities that were given its
    // address.
    EntityBlueprint blueprint{1, "unit"};
    World world;

    SmallWorld()
    {
        blueprint.m_speed = 2.0f;
        world.AddPlayer(std::make_unique<Player>(1));
        world.AddPlayer(std::make_unique<Player>(2));
        // Each entity goes into the world first, because the player is handed the one the world
        // looks up by id.
        for (uint32_t id : {10u, 11u, 12u, 20u}) {
            world.AddEntity(std::make_unique<Entity>(id, &blueprint));
            world.GetPlayerFromID(id == 20 ? 2 : 1)->AddEntity(*world.GetEntity(id));
        }
        world.AddSquad(std::make_unique<Squad>(500, nullptr));
        world.GetSquad(500)->AddEntity(*world.GetEntity(10));
        world.GetSquad(500)->AddEntity(*world.GetEntity(11));
        world.GetPlayerFromID(1)->AddSquad(*world.GetSquad(500), false);
        // Every SmallWorld starts from the same seed, which is what lets two of them be compared
        // after the same commands.
        world.SetRandomSeed(77);
    }

    Player* P(int32_t id) { return world.GetPlayerFromID(id); }

    // One lockstep frame.
    void Frame(std::vector<std::unique_ptr<WorldCommand>> commands)
    {
        // Commands come before Simulate, so an order given in a frame already moves its entity in
        // that frame. Both steps stand inside the unlocked bracket, since a command such as
        // Scatter draws random numbers, and the lock is back on when the frame ends. The commands
        // are moved into the world and cannot be used afterwards.
        world.UnLockRandom();
        for (auto& command : commands) world.ExecuteCommand(std::move(command));
        world.Simulate();
        world.LockRandom();
    }
};

// Builds a command the way the world takes it, owned by a unique_ptr. The third constructor
// argument is fixed at 0; a test that needs another value constructs WorldCommand itself.
std::unique_ptr<WorldCommand> Command(uint32_t type, uint32_t param, Player* player,
                                      std::vector<WorldCommandReceiver> receivers,
                                      std::vector<WorldCommandTarget> targets = {})
{
    return std::make_unique<WorldCommand>(type, param, 0, player, std::move(receivers), std::move(targets));
}

// Gives x and z only. The entity must exist, as the lookup's result is used unchecked.
void Position(const World& world, uint32_t id, float& x, float& z)
{
    float y;
    world.GetEntity(id)->GetPosition(x, y, z);
}

// Uses the constructor that takes arrays with their counts, where the other tests hand over
// vectors. Each of the four targets is of a different kind, so reading them back shows that kind
// and value stay together.
TEST(WorldCommand, KeepsWhatItIsGivenAndReadsReservedLittleEndian)
{
    Player player(3);
    const WorldCommandReceiver receivers[] = {{0, 10}, {1, 500}};
    const WorldCommandTarget targets[] = {WorldCommandTarget(WorldPosition(1, 2, 3)), WorldCommandTarget(&player),
                                          WorldCommandTarget(SquadGroup{5, 6}), WorldCommandTarget(EntityGroup{7})};
    WorldCommand command(7, 9, 2, &player, receivers, 2, targets, 4);
    command.SetReserved(0x04030201u);
    // The lowest byte comes first: 0x04030201 is kept as 1, 2, 3, 4 whatever the machine's own
    // byte order.
    EXPECT_EQ(command.GetReservedBytes(), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(command.GetReserved(), 0x04030201u);
    ASSERT_EQ(command.GetReceiverCount(), 2u);
    EXPECT_EQ(command.GetReceiverAt(1), (WorldCommandReceiver{1, 500}));
    ASSERT_EQ(command.GetTargetCount(), 4u);
    EXPECT_EQ(command.GetTargetAt(0).GetPosition(), WorldPosition(1, 2, 3));
    EXPECT_EQ(command.GetTargetAt(1).GetPlayer(), &player);
    EXPECT_EQ(command.GetTargetAt(2).GetSquads(), (SquadGroup{5, 6}));
    EXPECT_EQ(command.GetTargetAt(3).GetKind(), WorldCommandTarget::Kind_Entities);
    // The other kinds' getters are empty.
    EXPECT_EQ(command.GetTargetAt(3).GetPlayer(), nullptr);
    // Asking a target for a kind it does not hold gives null or an empty group instead of failing,
    // so callers can probe without checking the kind first.
    EXPECT_TRUE(command.GetTargetAt(0).GetEntities().empty());
}

// Follows one world through four frames: move and resource orders, two empty frames for the walk
// to finish, and a destruction that decides the game. Each stage starts from what the one before
// left.
TEST(WorldCommand, CommandsChangeTheWorld)
{
    SmallWorld w;
    // Squad 500 (entities 10, 11) moves toward (5, 0, 0) at 2 units a tick.
    std::vector<std::unique_ptr<WorldCommand>> frame;
    frame.push_back(Command(WorldCommandType::Move, 0, w.P(1), {{WorldCommandReceiver::Kind_Squad, 500}},
                            {WorldCommandTarget(WorldPosition(5, 0, 0))}));
    // Without a target the resources go to the issuing player. The next command names player 2 as
    // target, and its -5 travels as an unsigned parameter that is read back as signed; player 1
    // therefore stays at 25.
    frame.push_back(Command(WorldCommandType::GiveResources, 25, w.P(1), {}));
    frame.push_back(
        Command(WorldCommandType::GiveResources, static_cast<uint32_t>(-5), w.P(1), {}, {WorldCommandTarget(w.P(2))}));
    w.Frame(std::move(frame));
    float x, z;
    Position(w.world, 10, x, z);
    // One tick of walking at speed 2, made in the same frame as the order.
    EXPECT_EQ(x, 2.0f);
    Position(w.world, 12, x, z);
    EXPECT_EQ(x, 0.0f); // not a receiver
    EXPECT_EQ(w.P(1)->GetResources(), 25);
    EXPECT_EQ(w.P(2)->GetResources(), -5);
    // From x = 2 the squad goes to 4, then needs only 1 of its 2 units to reach 5, where the last
    // step is cut short and the move target is cleared.
    w.Frame({});
    w.Frame({});
    Position(w.world, 11, x, z);
    EXPECT_EQ(x, 5.0f); // arrived, no overshoot
    EXPECT_FALSE(w.world.GetEntity(11)->HasMoveTarget());

    // Destroying an entity target and a squad receiver (with its members).
    std::vector<std::unique_ptr<WorldCommand>> kill;
    // Entity 999 does not exist and is passed over. The squad takes 10 and 11 with it and the
    // target group takes 12, which leaves entity 20 alone.
    kill.push_back(Command(WorldCommandType::Destroy, 0, w.P(1), {{WorldCommandReceiver::Kind_Squad, 500}},
                           {WorldCommandTarget(EntityGroup{12, 999})}));
    w.Frame(std::move(kill));
    EXPECT_EQ(w.world.GetEntityCount(), 1u);
    EXPECT_EQ(w.world.GetSquadCount(), 0u);
    // Player 1 owns nothing any more: the game is decided.
    EXPECT_TRUE(w.P(1)->IsPlayerDead());
    // Checked after a full frame, so the world has had its Simulate in which to notice that one
    // player is left with nothing.
    EXPECT_TRUE(w.world.IsGameOver());
    EXPECT_EQ(w.world.GetFramesSimulated(), 4);
}

// Commands in a frame run in order and name objects by id, so a later one may name something an
// earlier one removed. The lookup has to happen when the command runs, not when it is built.
TEST(WorldCommand, ObjectsDestroyedEarlierInTheFrameAreSkipped)
{
    SmallWorld w;
    std::vector<std::unique_ptr<WorldCommand>> frame;
    // Sent in the name of player 2 although entity 10 belongs to player 1: executing a command
    // does not compare the sender with the owner.
    frame.push_back(Command(WorldCommandType::Destroy, 0, w.P(2), {{WorldCommandReceiver::Kind_Entity, 10}}));
    // The destroyed entity 10 is named both as a receiver and as the first of the targets, so both
    // lookups have to cope with a missing id.
    frame.push_back(Command(WorldCommandType::Move, 0, w.P(1),
                            {{WorldCommandReceiver::Kind_Entity, 10}, {WorldCommandReceiver::Kind_Entity, 11}},
                            {WorldCommandTarget(EntityGroup{10, 20})}));
    w.Frame(std::move(frame));
    ASSERT_EQ(w.world.GetEntity(10), nullptr);
    // Entity 20 stands at the origin; 11 was already there.
    EXPECT_FALSE(w.world.GetEntity(11)->HasMoveTarget());
}

// When factories are set, the world asks them to destroy entities instead of removing them itself,
// so that whoever made an object can clear up its own side of it.
TEST(WorldCommand, DestructionGoesThroughTheProgramsFactories)
{
    // Records each id and then passes the destruction on to the world. The other methods return
    // null, as destroying a squad needs nothing from them here.
    struct CountingEntities : EntityFactory {
        World* world = nullptr;
        std::vector<uint32_t> destroyed;
        Entity* CreateEntity(const EntityBlueprint*, const Math::Matrix43f&) override { return nullptr; }
        void DestroyEntity(Entity* entity) override
        {
            // The id is noted first, because the entity is gone once the world has destroyed it.
            destroyed.push_back(entity->GetID());
            world->DestroyEntity(entity->GetID());
        }
        const Entity* GetEntityConst(uint32_t) const override { return nullptr; }
        Entity* GetEntity(uint32_t) override { return nullptr; }
    } entities;
    SmallWorld w;
    // The factory is created before the SmallWorld and so outlives the world that keeps its
    // address.
    entities.world = &w.world;
    w.world.SetFactories(&entities, nullptr);
    std::vector<std::unique_ptr<WorldCommand>> frame;
    frame.push_back(Command(WorldCommandType::Destroy, 0, w.P(1), {{WorldCommandReceiver::Kind_Squad, 500}}));
    w.Frame(std::move(frame));
    // The members are destroyed one by one in the order they joined the squad.
    EXPECT_EQ(entities.destroyed, (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(w.world.GetSquadCount(), 0u);
}

// A draw outside a frame's bracket would move the generator on one machine and not on another, so
// it is a fatal error and not a silent number.
TEST(WorldCommand, RandomIsUsableOnlyWhileUnlocked)
{
    SmallWorld w;
    // Locked from the start: setting the seed in the SmallWorld's constructor does not open it.
    EXPECT_TRUE(w.world.IsRandomLocked());
    EXPECT_THROW(w.world.RandomUInt32(), db::FatalError);
    EXPECT_THROW(w.world.RandomMax(10), db::FatalError);
    // A command that draws, executed outside the bracket, is caught too.
    EXPECT_THROW(w.world.ExecuteCommand(
                     Command(WorldCommandType::Scatter, 30, w.P(1), {{WorldCommandReceiver::Kind_Entity, 12}})),
                 db::FatalError);
    // The failed draws leave the lock usable; opening and closing it works as before.
    w.world.UnLockRandom();
    EXPECT_NO_THROW(w.world.RandomMax(10));
    w.world.LockRandom();
    EXPECT_THROW(w.world.RandomUInt32(), db::FatalError);
}

// The type of order need not match: a Stop counts as a duplicate of a Move when player and
// receivers agree. Changing either the receiver or the player makes it a separate order.
TEST(WorldCommand, DuplicatesAreOrdersOfOnePlayerToTheSameReceivers)
{
    SmallWorld w;
    const auto move = Command(WorldCommandType::Move, 0, w.P(1), {{0, 10}}, {WorldCommandTarget(WorldPosition())});
    const auto stop = Command(WorldCommandType::Stop, 0, w.P(1), {{0, 10}});
    const auto otherReceiver = Command(WorldCommandType::Move, 0, w.P(1), {{0, 11}});
    const auto otherPlayer = Command(WorldCommandType::Stop, 0, w.P(2), {{0, 10}});
    const auto give = Command(WorldCommandType::GiveResources, 1, w.P(1), {{0, 10}});
    EXPECT_TRUE(w.world.CommandIsADuplicate(*stop, *move));
    EXPECT_TRUE(w.world.CommandIsADuplicate(*move, *move));
    EXPECT_FALSE(w.world.CommandIsADuplicate(*otherReceiver, *move));
    EXPECT_FALSE(w.world.CommandIsADuplicate(*otherPlayer, *stop));
    // Giving resources is not a duplicate even of itself, since two such commands add up while two
    // moves only replace one another.
    EXPECT_FALSE(w.world.CommandIsADuplicate(*give, *give));

    // Cancelling is local bookkeeping: the checksummed state does not move.
    CRCBlock before, after;
    // Taken right before and after the cancel with nothing else in between, so a difference could
    // come only from CancelCommand.
    before.AddWorld(w.world, 1);
    w.world.CancelCommand(*move);
    after.AddWorld(w.world, 1);
    EXPECT_EQ(w.world.GetCancelledCommandCount(), 1u);
    EXPECT_EQ(before.GetCRC(), after.GetCRC());
}

// Two machines with the same world and commands reach the same state; a
// different command gives a different checksum.
TEST(WorldCommand, SameCommandsGiveSameChecksums)
{
    // Plays the same two frames in a fresh world and returns its checksum block. Only the
    // scatter's parameter and the checking level vary, so calls with equal arguments must agree to
    // the last digit.
    auto play = [](uint32_t scatter, int syncLevel) {
        SmallWorld w;
        w.world.SetSyncCheckingLevel(syncLevel);
        std::vector<std::unique_ptr<WorldCommand>> frame;
        frame.push_back(Command(WorldCommandType::Scatter, scatter, w.P(1), {{WorldCommandReceiver::Kind_Player, 1}}));
        frame.push_back(
            Command(WorldCommandType::Move, 0, w.P(2), {{0, 20}}, {WorldCommandTarget(WorldPosition(-7.5f, 1, 3))}));
        // The second, empty frame gives standing move orders another tick, so state carried from
        // frame to frame is compared as well.
        w.Frame(std::move(frame));
        w.Frame({});
        CRCBlock block;
        block.AddWorld(w.world, syncLevel);
        return block;
    };
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        const CRCBlock a = play(30, level), b = play(30, level), c = play(31, level);
        // An empty block has checksum 0, so this shows that something was added at both levels
        // before the equal values below are trusted to mean anything.
        EXPECT_NE(a.GetCRC(), 0u);
        EXPECT_EQ(a.GetCRC(), b.GetCRC());
        // The text is compared too, because it names the values and shows which one differs when
        // the checksums part.
        EXPECT_EQ(a.GetText(), b.GetText());
        EXPECT_NE(a.GetCRC(), c.GetCRC());
    }
}

// A saved game resumes the lockstep state: the random generator where it
// was, resources, move orders, the game-over flag; older chunks still read.
TEST(WorldCommand, SavedStateResumesTheSameGame)
{
    SmallWorld a;
    std::vector<std::unique_ptr<WorldCommand>> frame;
    // The scatter draws, so the generator to be saved has left its seed position; a fresh world's
    // generator would not match it.
    frame.push_back(Command(WorldCommandType::Scatter, 40, a.P(1), {{WorldCommandReceiver::Kind_Entity, 12}}));
    // The goal is about 12.7 units away and a tick covers 2, so the order is still open when the
    // game is saved.
    frame.push_back(
        Command(WorldCommandType::Move, 0, a.P(1), {{0, 10}}, {WorldCommandTarget(WorldPosition(9, 0, 9))}));
    frame.push_back(Command(WorldCommandType::GiveResources, 30, a.P(2), {}));
    a.Frame(std::move(frame));

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    // The chunks are read back below in this same order: world, player 2, entity 10, then the old
    // player chunk. Changing one side means changing the other.
    a.world.Save(writer);
    a.P(2)->SaveFull(writer);
    a.world.GetEntity(10)->SaveFull(writer);
    // Version 1 of the player chunk: no resources.
    writer.WriteDataChunk(Chunky::MakeID("PLST"), 1);
    // The fields are written by hand with their types spelled out, because the type decides how
    // many bytes go into the chunk. The 4 comes back as the team.
    adapter.Write(int32_t{4});
    adapter.Write(true);
    adapter.Write(false);
    writer.PopChunk();

    SmallWorld b;
    // Entities 10 and 12 took orders in the first world, so their transforms are carried over by
    // hand; 11 and 20 stand where both worlds put them.
    b.world.GetEntity(12)->SetTransform(a.world.GetEntity(12)->GetTransform());
    b.world.GetEntity(10)->SetTransform(a.world.GetEntity(10)->GetTransform());
    // Writing left the stream at its end; the same stream and adapter now serve for reading.
    stream.Seek(0);
    Chunky reader(adapter);
    b.world.Load(reader);
    b.P(2)->LoadFull(reader);
    b.world.GetEntity(10)->LoadFull(reader);
    // An old chunk has no resources to read, so the value stays at 0 and the load still succeeds.
    Player old(9);
    old.LoadFull(reader);
    EXPECT_EQ(old.GetTeam(), 4);
    EXPECT_EQ(old.GetResources(), 0);

    // Both go on alike.
    for (SmallWorld* w : {&a, &b}) {
        // This scatter draws again. Had the generator not been restored, entity 11 would land
        // elsewhere in the second world and the texts below would differ.
        std::vector<std::unique_ptr<WorldCommand>> next;
        next.push_back(Command(WorldCommandType::Scatter, 40, w->P(1), {{WorldCommandReceiver::Kind_Entity, 11}}));
        w->Frame(std::move(next));
    }
    CRCBlock ca, cb;
    ca.AddWorld(a.world, 1);
    cb.AddWorld(b.world, 1);
    EXPECT_EQ(ca.GetText(), cb.GetText());
    // The second world never ran the GiveResources command, so its 30 can come only from the
    // loaded chunk.
    EXPECT_EQ(b.P(2)->GetResources(), 30);
}

// Pins the checksum to the standard CRC-32, so it can be compared across machines and checked with
// other tools. Only the bytes of the values count; names and types show up in the text alone.
TEST(CRCBlock, ChecksumIsCrc32OfTheValuesLittleEndianAndIgnoresLabels)
{
    CRCBlock empty;
    EXPECT_EQ(empty.GetCRC(), 0u);
    CRCBlock digits;
    digits.AddUInt32("a", 0x34333231u); // "1234"
    digits.AddInt32("b", 0x38373635);   // "5678"
    EXPECT_EQ(digits.GetByteCount(), 8u);
    EXPECT_EQ(digits.GetCRC(), 0x9AE0DAAFu); // CRC-32 of "12345678"

    CRCBlock relabelled, asFloat;
    relabelled.AddUInt32("x", 0x34333231u);
    relabelled.AddUInt32("y", 0x38373635u);
    EXPECT_EQ(relabelled.GetCRC(), digits.GetCRC());
    // The bits are copied with memcpy, since a conversion would change them. As floats they have
    // the same four bytes as the integers above and must give the same checksum.
    float f1, f2;
    const uint32_t b1 = 0x34333231u, b2 = 0x38373635u;
    std::memcpy(&f1, &b1, 4);
    std::memcpy(&f2, &b2, 4);
    asFloat.AddFloat("a", f1);
    asFloat.AddFloat("b", f2);
    EXPECT_EQ(asFloat.GetCRC(), digits.GetCRC());
    // The labels are the same as in digits, so the texts differ through the way floats are written
    // out.
    EXPECT_NE(asFloat.GetText(), digits.GetText());
}

// The manager is a single shared instance, so it is set up and shut down around each test and no
// block or world is carried over to the next.
class CRCBlockManagerTest : public ::testing::Test {
protected:
    void SetUp() override { CRCBlockManager::Initialize(); }
    void TearDown() override { CRCBlockManager::Shutdown(); }
    // A file that cannot be opened reads as an empty string, so comparing with a non-empty text
    // also proves that the file was written.
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Must stay ahead of m_dir, which takes its path from it when the members are initialised in
    // order.
    TempFolder m_folder{"crc_blocks"};
    const std::filesystem::path m_dir = m_folder.Path();
};

// Walks one manager through its life: without a world, with blocks for two frames, after releasing
// one, after releasing all, and after the world has signed off.
TEST_F(CRCBlockManagerTest, KeepsBlocksByTheFrameTheyStartAndDumpsThem)
{
    CRCBlockManager& manager = *CRCBlockManager::Instance();
    // Installed before the call below, so that its log line is caught.
    db::CaptureSink sink;
    EXPECT_EQ(manager.CreateCRCBlock(), 0u); // no world yet
    EXPECT_TRUE(sink.Contains("SIM -- CRCBlockManager::CreateCRCBlock - no world to capture"));

    SmallWorld w;
    // SimulatePre makes the world known to the manager; until then there is nothing to capture and
    // the checksum is 0.
    w.world.SimulatePre();
    EXPECT_EQ(manager.GetWorld(), &w.world);
    const uint32_t frame1 = manager.CreateCRCBlock(); // state frame 1 starts from
    EXPECT_EQ(frame1, manager.CreateCRCBlock());      // same world, same value
    // The frame moves the count on, so the next block is kept under 2 and the first is not
    // replaced. Moving entity 12 makes sure that the state itself differs as well.
    w.Frame({});
    w.world.GetEntity(12)->SetPosition(1, 0, 0);
    const uint32_t frame2 = manager.CreateCRCBlock();
    EXPECT_NE(frame1, frame2);
    ASSERT_NE(manager.GetBlock(1), nullptr);
    ASSERT_NE(manager.GetBlock(2), nullptr);
    EXPECT_EQ(manager.GetBlock(2)->GetCRC(), frame2);

    // The path is given without an extension; the dump adds .txt.
    ASSERT_TRUE(manager.DumpCRCBlock(2, (m_dir / "SyncError_2").string()));
    EXPECT_EQ(Read(m_dir / "SyncError_2.txt"), manager.GetBlock(2)->GetText());
    EXPECT_NE(Read(m_dir / "SyncError_2.txt").find("[Entity 12]"), std::string::npos);

    manager.ReleaseCRCBlock(1);
    EXPECT_EQ(manager.GetBlock(1), nullptr);
    // Dumping a frame that is no longer kept still succeeds and writes a line saying so, which
    // keeps it apart from a failure to write the file.
    ASSERT_TRUE(manager.DumpCRCBlock(1, (m_dir / "gone").string()));
    EXPECT_EQ(Read(m_dir / "gone.txt"), "No checksum block kept for frame 1\n");
    manager.ReleaseAllCRCBlock();
    EXPECT_EQ(manager.GetBlockCount(), 0u);
    // The last block outlives its release.
    ASSERT_TRUE(manager.DumpLastCRCBlock((m_dir / "last").string()));
    EXPECT_EQ(Read(m_dir / "last.txt"), Read(m_dir / "SyncError_2.txt"));
    // The folder does not exist and is not created, so here the dump reports failure.
    EXPECT_FALSE(manager.DumpLastCRCBlock((m_dir / "no_such_dir" / "x").string()));

    // The counterpart of SimulatePre: the manager lets go of the world, so it does not hold a
    // pointer to one that is about to be destroyed.
    w.world.SimulatePost();
    EXPECT_EQ(manager.GetWorld(), nullptr);
}

} // namespace
