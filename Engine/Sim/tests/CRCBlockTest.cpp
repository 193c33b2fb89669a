// The checksum blocks' values and text dumps are what peers and dump files
// compare, so they are pinned here byte for byte on a known world, and the
// manager's kept blocks must keep the state of their own frame while later
// frames are captured.
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Two players (one dead, one with negative resources); entity 7 of player 1
// moving and attacking, entities 8 and 9 of player 2 in squad 300, entity 5
// without owner or blueprint. Everything set directly, so the pinned values
// depend on nothing but the checksum.
struct KnownWorld {
    EntityBlueprint blueprint{4, "pinned"};
    World world;

    KnownWorld()
    {
        world.SetRandomSeed(1234);
        world.AddPlayer(std::make_unique<Player>(1));
        world.AddPlayer(std::make_unique<Player>(2));
        world.GetPlayerFromID(1)->SetTeam(0);
        world.GetPlayerFromID(1)->SetResources(-25);
        world.GetPlayerFromID(2)->SetTeam(3);
        world.GetPlayerFromID(2)->SetResources(1000);
        world.GetPlayerFromID(2)->Kill();
        world.SetGameOver(true);
        for (uint32_t id : {9u, 7u, 8u}) {
            world.AddEntity(std::make_unique<Entity>(id, &blueprint));
            world.GetPlayerFromID(id == 7 ? 1 : 2)->AddEntity(*world.GetEntity(id));
        }
        world.AddEntity(std::make_unique<Entity>(5, nullptr));
        Entity& mover = *world.GetEntity(7);
        mover.SetTransform({0.5f, -0.25f, 0.0f, 1e-7f, 1.0f, 2.5f, -0.0f, 3.0f, 0.125f, 10.75f, -4.0f, 1e20f});
        mover.SetHealth(0.333333343f);
        mover.SetState(6);
        mover.SetMoveTarget(-1.5f, 0.0f, 99.25f);
        mover.SetAttackTarget(8);
        world.GetEntity(8)->SetPosition(std::numeric_limits<float>::infinity(), 0.1f, -7.0f);
        world.GetEntity(9)->SetHealth(std::nanf(""));
        world.AddSquad(std::make_unique<Squad>(300, nullptr));
        world.GetSquad(300)->AddEntity(*world.GetEntity(8));
        world.GetSquad(300)->AddEntity(*world.GetEntity(9));
        world.GetSquad(300)->SetState(2);
        world.GetPlayerFromID(2)->AddSquad(*world.GetSquad(300), false);
    }
};

constexpr const char* kKnownWorldText = R"([World]
ticks = 0
gameOver = 1
randomSeed = 1234
randomIndex = 0
playerCount = 2
[Player 1]
id = 1
team = 0
resources = -25
dead = 0
entities = 1
squads = 0
[Player 2]
id = 2
team = 3
resources = 1000
dead = 1
entities = 2
squads = 1
entityCount = 4
[Entity 5]
id = 5
blueprint = 0
owner = -1
squad = 0
x = 0 (0x00000000)
y = 0 (0x00000000)
z = 0 (0x00000000)
health = 1 (0x3F800000)
r0x = 1 (0x3F800000)
r0y = 0 (0x00000000)
r0z = 0 (0x00000000)
r1x = 0 (0x00000000)
r1y = 1 (0x3F800000)
r1z = 0 (0x00000000)
r2x = 0 (0x00000000)
r2y = 0 (0x00000000)
r2z = 1 (0x3F800000)
state = 0
moving = 0
[Entity 7]
id = 7
blueprint = 4
owner = 1
squad = 0
x = 10.75 (0x412C0000)
y = -4 (0xC0800000)
z = 1.00000002e+20 (0x60AD78EC)
health = 0.333333343 (0x3EAAAAAB)
attackTarget = 8
r0x = 0.5 (0x3F000000)
r0y = -0.25 (0xBE800000)
r0z = 0 (0x00000000)
r1x = 1.00000001e-07 (0x33D6BF95)
r1y = 1 (0x3F800000)
r1z = 2.5 (0x40200000)
r2x = -0 (0x80000000)
r2y = 3 (0x40400000)
r2z = 0.125 (0x3E000000)
state = 6
moving = 1
targetX = -1.5 (0xBFC00000)
targetY = 0 (0x00000000)
targetZ = 99.25 (0x42C68000)
[Entity 8]
id = 8
blueprint = 4
owner = 2
squad = 300
x = inf (0x7F800000)
y = 0.100000001 (0x3DCCCCCD)
z = -7 (0xC0E00000)
health = 1 (0x3F800000)
r0x = 1 (0x3F800000)
r0y = 0 (0x00000000)
r0z = 0 (0x00000000)
r1x = 0 (0x00000000)
r1y = 1 (0x3F800000)
r1z = 0 (0x00000000)
r2x = 0 (0x00000000)
r2y = 0 (0x00000000)
r2z = 1 (0x3F800000)
state = 0
moving = 0
[Entity 9]
id = 9
blueprint = 4
owner = 2
squad = 300
x = 0 (0x00000000)
y = 0 (0x00000000)
z = 0 (0x00000000)
health = nan (0x7FC00000)
r0x = 1 (0x3F800000)
r0y = 0 (0x00000000)
r0z = 0 (0x00000000)
r1x = 0 (0x00000000)
r1y = 1 (0x3F800000)
r1z = 0 (0x00000000)
r2x = 0 (0x00000000)
r2y = 0 (0x00000000)
r2z = 1 (0x3F800000)
state = 0
moving = 0
squadCount = 1
[Squad 300]
id = 300
owner = 2
members = 2
member = 8
member = 9
state = 2
)";

TEST(CRCBlockPinned, AKnownWorldKeepsItsChecksumAndDump)
{
    KnownWorld w;
    struct Case {
        int syncLevel;
        uint32_t crc;
        size_t bytes;
    };
    for (const Case& c : {Case{0, 0xCEB136E8u, 228u}, Case{1, 0x4C8FD83Eu, 420u}}) {
        SCOPED_TRACE(c.syncLevel);
        CRCBlock block;
        block.AddWorld(w.world, c.syncLevel);
        EXPECT_EQ(block.GetCRC(), c.crc);
        EXPECT_EQ(block.GetByteCount(), c.bytes);
        if (c.syncLevel == 1) {
            EXPECT_EQ(block.GetText(), kKnownWorldText);
        }
    }
}

// Every kind of value, in the text and the checksum.
TEST(CRCBlockPinned, EveryKindOfValueKeepsItsChecksumAndText)
{
    CRCBlock block;
    block.AddHeading("Rules");
    block.AddUInt32("big", 0xFFFFFFFFu);
    block.AddInt32("negative", -2147483647 - 1);
    block.AddFloat("third", 1.0f / 3.0f);
    block.AddFloat("negZero", -0.0f);
    const uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF, 0x0A};
    block.AddBytes("bytes", bytes, sizeof(bytes));
    block.AddBytes("none", bytes, 0);
    block.AddString("name", std::string("with \"quotes\"\nand a\0nul", 24));
    block.AddString("empty", "");
    block.AddHeading("");
    std::string label = "a long label that is not a literal, made at run time";
    block.AddUInt32(label.c_str(), 42);
    label.assign(label.size(), 'x'); // the block keeps its own copy of labels
    EXPECT_EQ(block.GetCRC(), 0x26BA69E2u);
    EXPECT_EQ(block.GetByteCount(), 65u);
    static constexpr char kText[] = "[Rules]\n"
                                    "big = 4294967295\n"
                                    "negative = -2147483648\n"
                                    "third = 0.333333343 (0x3EAAAAAB)\n"
                                    "negZero = -0 (0x80000000)\n"
                                    "bytes = 00 7F 80 FF 0A\n"
                                    "none =\n"
                                    "name = \"with \"quotes\"\n"
                                    "and a\0nul\0\"\n"
                                    "empty = \"\"\n"
                                    "[]\n"
                                    "a long label that is not a literal, made at run time = 42\n"
                                    "";
    EXPECT_EQ(block.GetText(), std::string(kText, sizeof(kText) - 1));
}

// The fast CRC (folded and sliced) over runs of every length around its
// block sizes gives the byte-at-a-time CRC-32.
TEST(CRCBlock, ABlueprintCountsWithEveryValueTheSimulationReads)
{
    auto crc = [](const EntityBlueprint& blueprint) {
        CRCBlock block;
        block.AddBlueprint(blueprint);
        return block.GetCRC();
    };
    EntityBlueprint base(3, "warrior");
    base.m_speed = 0.25f;
    const uint32_t shipped = crc(base);
    struct Case {
        const char* what;
        void (*change)(EntityBlueprint&);
        bool counts;
    };
    const Case cases[] = {
        {"speed", [](EntityBlueprint& b) { b.m_speed = 0.5f; }, true},
        {"bounds (spawn positions)", [](EntityBlueprint& b) { b.m_boundsRadius = 2.0f; }, true},
        {"scale", [](EntityBlueprint& b) { b.m_scale[1] = 2.0f; }, true},
        {"floats", [](EntityBlueprint& b) { b.m_floats = true; }, true},
        {"float height", [](EntityBlueprint& b) { b.m_floatHeight = 1.0f; }, true},
        {"extents (visuals only)", [](EntityBlueprint& b) { b.m_extents[0] = 3.0f; }, false},
        {"ground shape (visuals only)",
         [](EntityBlueprint& b) { b.m_groundShape = EntityBlueprint::GroundShape_Rectangle; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntityBlueprint changed = base;
        c.change(changed);
        EXPECT_EQ(crc(changed) != shipped, c.counts);
    }
    EXPECT_NE(crc(EntityBlueprint(4, "warrior")), crc(EntityBlueprint(3, "warrior")));
}

TEST(CRCBlockPinned, LongRunsGiveTheByteAtATimeCrc)
{
    auto reference = [](const std::vector<uint8_t>& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (uint8_t byte : bytes) {
            c ^= byte;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    std::vector<uint8_t> data(1100);
    uint32_t state = 12345;
    for (uint8_t& byte : data) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    for (size_t size : {0u, 1u, 12u, 15u, 16u, 17u, 59u, 60u, 61u, 76u, 127u, 128u, 129u, 1000u, 1096u}) {
        SCOPED_TRACE(size);
        CRCBlock block;
        block.AddBytes("run", data.data(), size);
        std::vector<uint8_t> covered = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0, 0};
        covered.insert(covered.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(block.GetCRC(), reference(covered));
        // Asked for part-way, the CRC goes on from there.
        block.AddUInt32("more", 0xA5A5A5A5u);
        covered.insert(covered.end(), 4, 0xA5);
        EXPECT_EQ(block.GetCRC(), reference(covered));
    }
}

// Asking for the checksum or the text part-way does not change what the
// finished block gives, and a block that is added to after its text was made
// makes the text again.
TEST(CRCBlockPinned, ReadingPartWayChangesNothing)
{
    KnownWorld w;
    CRCBlock whole;
    whole.AddWorld(w.world, 1);
    CRCBlock partWay;
    partWay.AddUInt32("ticks", w.world.GetGameTicks());
    EXPECT_EQ(partWay.GetText(), "ticks = 0\n");
    EXPECT_NE(partWay.GetCRC(), 0u);
    CRCBlock both;
    both.AddUInt32("ticks", w.world.GetGameTicks());
    both.AddWorld(w.world, 1);
    partWay.AddWorld(w.world, 1);
    EXPECT_EQ(partWay.GetCRC(), both.GetCRC());
    EXPECT_EQ(partWay.GetByteCount(), whole.GetByteCount() + 4);
    EXPECT_EQ(partWay.GetText(), "ticks = 0\n" + whole.GetText());
    const CRCBlock copy = partWay;
    EXPECT_EQ(copy.GetText(), partWay.GetText());
    EXPECT_EQ(copy.GetCRC(), partWay.GetCRC());
}

class CRCBlockManagerFrames : public ::testing::Test {
protected:
    void SetUp() override { CRCBlockManager::Initialize(); }
    void TearDown() override
    {
        w.world.SimulatePost();
        CRCBlockManager::Shutdown();
    }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Moves a unit so that every frame's state differs, and captures it
    // both ways: through the manager and in a block of its own.
    uint32_t Capture(CRCBlock& expected)
    {
        Entity* unit = w.world.GetEntity(7);
        unit->SetPosition(static_cast<float>(w.world.GetFramesSimulated()), 1.0f, 2.0f);
        expected.AddWorld(w.world, w.world.GetSyncCheckingLevel());
        return CRCBlockManager::Instance()->CreateCRCBlock();
    }
    void Step()
    {
        w.world.UnLockRandom();
        w.world.Simulate();
        w.world.LockRandom();
    }
    KnownWorld w;
    TempFolder m_folder{"crc_frames"};
};

// Blocks are recycled from frame to frame: a kept block must still hold its
// own frame's state, values and text, while later frames are captured, and
// the last block must still dump after its release.
TEST_F(CRCBlockManagerFrames, KeptBlocksHoldTheirOwnFrameWhileLaterFramesAreCaptured)
{
    CRCBlockManager& manager = *CRCBlockManager::Instance();
    w.world.SetSyncCheckingLevel(1);
    w.world.SimulatePre();
    std::vector<CRCBlock> expected(12);
    for (int32_t frame = 1; frame <= 11; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(w.world.GetFramesSimulated() + 1, frame);
        const uint32_t crc = Capture(expected[frame]);
        EXPECT_EQ(crc, expected[frame].GetCRC());
        if (frame == 6) {
            // Captured again for the same frame: the newer block replaces it.
            w.world.GetEntity(7)->SetHealth(0.5f);
            expected[frame] = CRCBlock();
            const uint32_t again = Capture(expected[frame]);
            EXPECT_EQ(again, expected[frame].GetCRC());
        }
        // As a network releases them, except frames 3 and 6, kept to the end.
        if (frame > 1 && frame - 1 != 3 && frame - 1 != 6) manager.ReleaseCRCBlock(frame - 1);
        Step();
    }
    EXPECT_EQ(manager.GetBlockCount(), 3u);
    for (int32_t frame : {3, 6, 11}) {
        SCOPED_TRACE(frame);
        ASSERT_NE(manager.GetBlock(frame), nullptr);
        EXPECT_EQ(manager.GetBlock(frame)->GetCRC(), expected[frame].GetCRC());
        EXPECT_EQ(manager.GetBlock(frame)->GetText(), expected[frame].GetText());
        const std::string name = (m_folder.Path() / ("frame" + std::to_string(frame))).string();
        ASSERT_TRUE(manager.DumpCRCBlock(frame, name));
        EXPECT_EQ(Read(name + ".txt"), expected[frame].GetText());
    }
    EXPECT_NE(expected[3].GetText(), expected[6].GetText());

    manager.ReleaseAllCRCBlock();
    EXPECT_EQ(manager.GetBlockCount(), 0u);
    const std::string last = (m_folder.Path() / "last").string();
    ASSERT_TRUE(manager.DumpLastCRCBlock(last));
    EXPECT_EQ(Read(last + ".txt"), expected[11].GetText());

    // After a release, new frames reuse the blocks and the last one follows.
    CRCBlock twelve;
    const uint32_t crc12 = Capture(twelve);
    EXPECT_EQ(crc12, twelve.GetCRC());
    ASSERT_TRUE(manager.DumpLastCRCBlock(last));
    EXPECT_EQ(Read(last + ".txt"), twelve.GetText());
    ASSERT_TRUE(manager.DumpCRCBlock(12, last));
    EXPECT_EQ(Read(last + ".txt"), twelve.GetText());
}

} // namespace
