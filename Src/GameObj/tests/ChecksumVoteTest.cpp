// The majority vote over checksums: who is reported, with what text, when
// the blocks are dumped, and that a machine whose world was altered is
// found and reported to the running game under its own peer id.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Plat/Options.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameObj/ChecksumVote.h"
#include "Src/GameObj/tests/RunningGameRig.h"

namespace {

// Runs peers' checksums through ChecksumVote and checks what reaches a SyncErrorReport. Checksums
// are added per peer; Vote then takes the preferred peer and the frame, reports the peers that
// differ from the winning value and empties the checksums, while the set of reported peers stays
// in the vote object. The recording report keeps errors and dumps as lists to compare; the last
// test uses GameSyncErrorReport over a running game instead and looks at the messages sent and the
// files written.
class RecordingReport final : public SyncErrorReport {
public:
    struct Error {
        uint64_t peer;
        int32_t frame;
        std::string text;
        friend bool operator==(const Error&, const Error&) = default;
    };
    void OnSyncError(uint64_t peer, int32_t frame, const char* text) override { errors.push_back({peer, frame, text}); }
    void DumpSyncErrorBlocks(int32_t frame) override { dumps.push_back(frame); }

    std::vector<Error> errors;
    std::vector<int32_t> dumps;
};

struct Held {
    uint64_t peer;
    int32_t checksum;
};

TEST(ChecksumVote, TheMajorityWinsAndTheOthersAreReportedOnce)
{
    struct Case {
        const char* what;
        std::vector<Held> checksums;
        uint64_t preferred;
        std::vector<RecordingReport::Error> errors;
    };
    // Each text gives the peer's own value first, then the winner, in hex: -1 shows as FFFFFFFF.
    // The preferred peer decides only when every value is held once: with 5 and 9 and peer 2
    // preferred, 9 wins and peer 1 is reported. With 9 and 5 held twice each, 5 wins although the
    // preferred peer 1 holds 9.
    const Case cases[] = {
        {"one differs", {{1, 5}, {2, 5}, {3, 9}}, 1, {{3, 7, "Checksum: 9 != 5"}}},
        {"each once: the preferred wins", {{1, 5}, {2, 9}}, 2, {{1, 7, "Checksum: 5 != 9"}}},
        {"equal counts: the lowest wins",
         {{1, 9}, {2, 9}, {3, 5}, {4, 5}},
         1,
         {{1, 7, "Checksum: 9 != 5"}, {2, 7, "Checksum: 9 != 5"}}},
        {"the preferred is outvoted", {{1, 7}, {2, 3}, {3, 3}}, 1, {{1, 7, "Checksum: 7 != 3"}}},
        {"no preferred entry: the lowest of single values", {{1, 8}, {2, 6}}, 9, {{1, 7, "Checksum: 8 != 6"}}},
        {"negative checksums compare unsigned", {{1, -1}, {2, 4}, {3, -1}}, 2, {{2, 7, "Checksum: 4 != FFFFFFFF"}}},
        {"all agree", {{1, 5}, {2, 5}}, 1, {}},
        {"nobody", {}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The vote remembers whom it has reported, so each case needs its own; a peer reported in
        // an earlier case would otherwise be passed over.
        RecordingReport report;
        ChecksumVote vote(report);
        for (const Held& held : c.checksums) vote.AddChecksum(held.peer, held.checksum);
        vote.Vote(c.preferred, 7);
        EXPECT_EQ(report.errors, c.errors);
        // One dump for the whole vote, not one per error: the equal-counts case reports peers 1
        // and 2 but dumps frame 7 once.
        EXPECT_EQ(report.dumps, c.errors.empty() ? std::vector<int32_t>{} : std::vector<int32_t>{7});
        EXPECT_TRUE(vote.GetChecksums().empty());
    }
}

TEST(ChecksumVote, APeerIsReportedOnlyOnceAndALaterChecksumReplacesAnEarlier)
{
    RecordingReport report;
    ChecksumVote vote(report);
    vote.AddChecksum(1, 5);
    vote.AddChecksum(2, 5);
    vote.AddChecksum(3, 5);
    vote.AddChecksum(3, 9); // replaces 5
    EXPECT_EQ(vote.GetChecksums().at(3), 9);
    vote.Vote(1, 10);
    ASSERT_EQ(report.errors.size(), 1u);

    for (uint64_t peer : {1, 2}) vote.AddChecksum(peer, 5);
    vote.AddChecksum(3, 11);
    vote.Vote(1, 20);
    EXPECT_EQ(report.errors.size(), 1u) << "peer 3 again: nothing new";
    EXPECT_EQ(report.dumps, std::vector<int32_t>{10}) << "and no files";
    EXPECT_EQ(vote.GetReported(), (std::set<uint32_t>{3}));
}

TEST(ChecksumVote, WithoutChecksEveryPeerAgrees)
{
    // With -NoCRC, AddChecksum stores 1 whatever it is given, so 5 and 9 become equal and the vote
    // finds no one to report.
    const char* argv[] = {"gravetide", "-NoCRC"};
    Plat::Options::SetCommandLine(2, argv);
    ASSERT_TRUE(Plat::Options::Setup());
    RecordingReport report;
    ChecksumVote vote(report);
    vote.AddChecksum(1, 5);
    vote.AddChecksum(2, 9);
    EXPECT_EQ(vote.GetChecksums().at(2), 1);
    vote.Vote(1, 3);
    // The options are static and would carry -NoCRC into later tests of the same process, so they
    // are reset before the checks.
    Plat::Options::SetCommandLine(0, nullptr);
    ASSERT_TRUE(Plat::Options::Setup());
    EXPECT_TRUE(report.errors.empty());
    EXPECT_TRUE(report.dumps.empty());
}

// Peers are the online client's 64-bit ids. The vote compares their low 32
// bits but reports a peer under the id it was given, and takes the
// preferred peer the same way, so the game finds the peer's player.
TEST(ChecksumVote, PeersAreReportedUnderTheIdsTheyWereGiven)
{
    constexpr uint64_t kHigh = 0x0000000500000000ull;
    RecordingReport report;
    ChecksumVote vote(report);
    vote.AddChecksum(kHigh | 0x11, 5);
    vote.AddChecksum(kHigh | 0x22, 9);
    // Both values are held once, so 9 wins only if the preferred peer is matched by its low 32
    // bits; without a match the lowest value, 5, would win and 0x22 be reported.
    vote.Vote(kHigh | 0x22, 4);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].peer, kHigh | 0x11);
    EXPECT_EQ(report.errors[0].text, "Checksum: 5 != 9");
    EXPECT_EQ(vote.GetReported(), (std::set<uint32_t>{0x11}));
}

// Three machines of one match checksum their worlds; the third one's world
// was altered. The vote finds it, the game sends it a drop request for a
// synchronisation error, and the blocks around the frame are written.
TEST(ChecksumVote, AnAlteredWorldIsFoundAndItsBlocksAreDumped)
{
    constexpr uint64_t kHigh = 0x0000000700000000ull;
    constexpr uint64_t kLocal = kHigh | 0x11, kSecond = kHigh | 0x22, kAltered = kHigh | 0x33;
    TempWorkingFolder folder("syncvote");
    // Brackets the inner scope together with Shutdown: the world, the rig and the session are
    // destroyed while the manager still exists.
    CRCBlockManager::Initialize();
    {
        runninggame::MatchSession session;
        session.localPeer = session.hostPeer = kLocal;
        runninggame::Rig rig;
        rig.info.SetGameType(GameType::Multi);
        rig.info.SetLocalUserId(500);
        rig.AddPlayer(1, 0);
        rig.AddPlayer(2, 1);
        rig.AddPlayer(3, 2);
        rig.AddSlot(PlayerType::Human, 1, kLocal, 500);
        rig.AddSlot(PlayerType::Remote, 2, kSecond, 600);
        rig.AddSlot(PlayerType::Remote, 3, kAltered, 700);
        rig.Start();
        // Drops what was sent up to here, so the count of one below is the drop request alone.
        session.sent.clear();

        // Each machine's world at the start of frame 1.
        const auto makeWorld = [](int32_t resources) {
            auto world = std::make_unique<World>();
            // Seed and players are the same in each world, leaving player 2's resources, 100 or
            // 101, as the only difference the checksum can pick up.
            world->SetRandomSeed(99);
            for (int32_t id : {1, 2, 3}) world->AddPlayer(std::make_unique<Player>(id));
            world->GetPlayerFromID(2)->SetResources(resources);
            return world;
        };
        std::unique_ptr<World> local = makeWorld(100);
        CRCBlockManager::Instance()->SetWorld(local.get());
        // The local checksum comes from the manager, which also keeps the block for the dump; the
        // other two come from a bare CRCBlock. They can match only if both cover the same parts of
        // the world.
        const int32_t localCrc = static_cast<int32_t>(CRCBlockManager::Instance()->CreateCRCBlock());
        const auto checksum = [](const World& world) {
            CRCBlock block;
            block.AddWorld(world, world.GetSyncCheckingLevel());
            return static_cast<int32_t>(block.GetCRC());
        };
        const int32_t secondCrc = checksum(*makeWorld(100));
        const int32_t alteredCrc = checksum(*makeWorld(101));
        ASSERT_EQ(localCrc, secondCrc);
        ASSERT_NE(localCrc, alteredCrc);

        GameSyncErrorReport report(rig.game);
        ChecksumVote vote(report);
        vote.AddChecksum(kLocal, localCrc);
        vote.AddChecksum(kSecond, secondCrc);
        vote.AddChecksum(kAltered, alteredCrc);
        vote.Vote(kLocal, 1);

        EXPECT_TRUE(rig.game.HasSyncError());
        EXPECT_FALSE(rig.game.IsSimulationHalted()) << "the local world agrees with the majority";
        ASSERT_EQ(session.sent.size(), 1u);
        EXPECT_EQ(session.sent[0].first, kAltered);
        const auto message = GameNetMessage::StreamMessageIn(session.sent[0].second);
        ASSERT_NE(message, nullptr);
        ASSERT_EQ(message->GetType(), GameNetMessage::Type_DropRequest);
        EXPECT_EQ(static_cast<const GameMsgDropRequest&>(*message).GetDropType(), GameMsgDropRequest::Drop_SyncError);
        EXPECT_TRUE(folder.Exists("SyncError_PreviousFrame_0.txt"));
        EXPECT_TRUE(folder.Exists("SyncError_1.txt"));
        EXPECT_TRUE(folder.Exists("SyncError_LastFrame.txt"));
        EXPECT_NE(folder.Read("SyncError_1.txt"), folder.Read("SyncError_PreviousFrame_0.txt"))
            << "frame 1's block is kept and dumped";
        // The manager was given a raw pointer, so it lets go of the world before local is
        // destroyed at the end of the scope.
        CRCBlockManager::Instance()->SetWorld(nullptr);
        rig.game.EndGame(true);
    }
    CRCBlockManager::Shutdown();
}

} // namespace
