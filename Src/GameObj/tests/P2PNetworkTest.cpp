// The peer-to-peer network: ticks per frame by rate, bundle intake and
// frame assembly, checksum messages and the vote, destruction of a peer by
// frame, and several machines in lockstep over a session in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Src/GameObj/P2PNetwork.h"
#include "Src/GameObj/tests/FakePeerSession.h"

namespace {

// Drives the network in two ways: alone, with hand-made bundles fed to its message handler and a
// port that only records what goes out, and as several machines joined by a fake switch that turns
// their sends into shared bundles. Commands travel from a send through a bundle and the queues to
// the frame that executes them, and checksums go out beside them for comparison. The tests read
// results from the recording helpers, the captured log and the network's own counters. The block
// manager is one shared instance, so tests that start it also shut it down.
class RecordingSyncErrorReport final : public SyncErrorReport {
public:
    void OnSyncError(uint64_t peer, int32_t frame, const char* text) override
    {
        errors.push_back({peer, frame});
        (void)text;
    }
    void DumpSyncErrorBlocks(int32_t frame) override { dumps.push_back(frame); }
    std::vector<std::pair<uint64_t, int32_t>> errors;
    std::vector<int32_t> dumps;
};

// A port that keeps what is broadcast.
class KeepingPort final : public PeerSessionPort {
public:
    explicit KeepingPort(uint64_t local) : m_local(local) {}
    uint64_t GetLocalPeerId() const override { return m_local; }
    void Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes) override { sent.emplace_back(kind, bytes); }
    void SendGameData(uint64_t peer, const std::vector<uint8_t>& bytes) override
    {
        (void)peer;
        // Game data goes into the same list as broadcasts, tagged with its own kind, so a test can
        // check the order and number of everything sent. The receiver is not kept.
        sent.emplace_back(kGameDataMessageKind, bytes);
    }
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> sent;

private:
    uint64_t m_local;
};

// The low 32 bits are what the network uses as a queue key and prints in its log, so kA appears as
// 0x11 or 00000011. The high halves are nonzero, so a test that expects kA back proves that the
// full id was restored from the key.
constexpr uint64_t kA = 0x100000011, kB = 0x200000022, kC = 0x300000033, kD = 0x400000044;

// Serialises a command with a single entry, as a peer would send it. The frame given here is the
// sender's own command number, which orders that peer's commands but does not choose the game
// frame that runs them.
std::vector<uint8_t> CommandBytes(int32_t frame, uint64_t id, std::vector<uint8_t> payload)
{
    GameMsgSyncCommand command(frame, 1, 0);
    command.AddEntry(id, std::move(payload));
    std::vector<uint8_t> bytes(P2PNetwork::kSyncCommandScratch, 0);
    // An EXPECT, since an ASSERT returns without a value and so can't be used in a function that
    // returns the bytes.
    EXPECT_TRUE(GameNetMessage::StreamMessageOut(command, bytes));
    return bytes;
}

// Machine A in a game of two, with B existing only through the bundles a test makes up. The
// members are built in the order they are declared, so the port and the report must stay above the
// network that is constructed from them. The drop callback captures this object, so it must not be
// copied or moved.
struct Single {
    KeepingPort port{kA};
    RecordingSyncErrorReport report;
    std::vector<std::pair<uint64_t, int32_t>> drops;
    P2PNetwork network{{kA, kB},
                       port,
                       report,
                       [this](uint64_t peer, int32_t type, int32_t frame) {
                           (void)frame;
                           drops.emplace_back(peer, type);
                       },
                       kA};

    // Hands over one command bundle directly, as if the session had delivered it. A peer with
    // nothing to say still needs an entry with empty bytes, because a peer without an entry counts
    // as gone.
    void Bundle(std::vector<PeerMessageEvent::Entry> entries)
    {
        PeerMessageEvent event;
        event.kind = kCommandDataMessageKind;
        event.entries = std::move(entries);
        network.OnNetworkMessage(event);
    }
};

// Checks a tick pattern for each rate from frame 12 on. At rate 4 a frame averages 2.5 ticks, so
// the whole numbers alternate 3, 2, 3, 2; at rate 12 some frames take no tick.
TEST(P2PNetwork, TicksPerFrameByRate)
{
    struct Case {
        float rate;
        std::vector<uint32_t> ticks; // frames 12, 13, ... in order
    };
    // 7.95 must give the pattern of 8, so a slightly inexact rate still selects it. Rate 5 gives
    // one tick a frame, not the two that ten ticks a second would suggest: the uneven patterns
    // belong to 4, 6, 8 and 12.
    const Case cases[] = {
        {4.0f, {3, 2, 3, 2}},           {6.0f, {1, 2, 2, 1, 2, 2}}, {8.0f, {2, 1, 1, 1, 2}}, {7.95f, {2, 1, 1, 1, 2}},
        {12.0f, {0, 1, 1, 1, 1, 1, 0}}, {10.0f, {1, 1, 1}},         {5.0f, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            EXPECT_EQ(TicksForFrame(static_cast<uint32_t>(12 + i), c.rate), c.ticks[i]) << "frame " << 12 + i;
        }
        // The ticks of a frame are what FramesToTicks adds for it, and a
        // second holds ten ticks.
        for (uint32_t f = 1; f < 200; ++f) {
            // Ties the running total to the single steps, so that a sum over frames and a direct
            // conversion can't drift apart. Starting at 1 keeps f - 1 from wrapping below zero.
            ASSERT_EQ(FramesToTicks(f, c.rate) - FramesToTicks(f - 1, c.rate), TicksForFrame(f, c.rate)) << f;
        }
        // The cast cuts off the fraction, so the added 0.1 turns 7.95 into 8.05 and then 8.
        // Without it the cast would give 7 and the check below would be skipped for that rate.
        const auto perSecond = static_cast<uint32_t>(c.rate + 0.1f);
        if (perSecond == 4 || perSecond == 6 || perSecond == 8 || perSecond == 12) {
            // Three seconds of frames hold 30 ticks, for instance 12 frames at rate 4 or 36 at
            // rate 12.
            EXPECT_EQ(FramesToTicks(perSecond * 3, c.rate), 30u);
        }
    }
}

TEST(P2PNetwork, AssemblesFramesByBundleThenPeerThenSendOrder)
{
    Single s;
    GameMsgSyncCommand out;
    // Frames 1 to 11 run without commands and take no bundle.
    out.AddEntry(9, {9}); // an earlier frame's, in the reused command
    // Succeeds with nothing queued, and the comparison below shows that the stale entry was
    // cleared and the frame number set. Frame 12 is the first that needs a bundle, so with none
    // queued it fails and the game has to wait.
    EXPECT_TRUE(s.network.GetNextSyncCommand(out, 3, 10.0f));
    EXPECT_EQ(out, GameMsgSyncCommand(3, 0, 0));
    EXPECT_FALSE(s.network.GetNextSyncCommand(out, 12, 10.0f));

    // B's command comes first in the message, A's two after it.
    s.Bundle({{kB, CommandBytes(7, kB, {2})}, {kA, CommandBytes(5, kA, {1})}, {kA, CommandBytes(6, kA, {3})}});
    s.Bundle({{kA, {}}, {kB, CommandBytes(8, kB, {4})}});
    EXPECT_EQ(s.network.GetBundleCount(), 2u);
    // Asking for an early frame again with two bundles waiting must leave both in place. If frame
    // 3 used one up, the later frames would run commands meant for others.
    EXPECT_TRUE(s.network.GetNextSyncCommand(out, 3, 10.0f));
    EXPECT_EQ(s.network.GetBundleCount(), 2u);

    // At rate 10 a frame takes one bundle, so this is the first bundle alone. Peers are ordered A
    // before B whatever their place in the message, and A's commands 5 and 6 keep their send
    // order, which gives the bytes 1, 3, 2.
    ASSERT_TRUE(s.network.GetNextSyncCommand(out, 12, 10.0f));
    EXPECT_EQ(out.GetFrame(), 12); // the frame asked for, not the sender's number
    EXPECT_EQ(out.GetCommandTotal(), 3);
    ASSERT_EQ(out.GetEntryCount(), 3u);
    EXPECT_EQ(out.GetEntry(0).bytes, std::vector<uint8_t>{1});
    EXPECT_EQ(out.GetEntry(1).bytes, std::vector<uint8_t>{3});
    EXPECT_EQ(out.GetEntry(2).bytes, std::vector<uint8_t>{2});
    // Each entry carries who sent it.
    EXPECT_EQ(out.GetEntry(0).id, kA);
    EXPECT_EQ(out.GetEntry(2).id, kB);

    // A's placeholder gives nothing; out holds frame 12's before.
    GameMsgSyncCommand& next = out;
    ASSERT_TRUE(s.network.GetNextSyncCommand(next, 13, 10.0f));
    ASSERT_EQ(next.GetEntryCount(), 1u);
    EXPECT_EQ(next.GetEntry(0).bytes, std::vector<uint8_t>{4});
    // Two bundles went in and frames 12 and 13 took one each, so nothing is left over.
    EXPECT_FALSE(s.network.HasQueuedFrames());
}

// Frames 12, 13, ... as the bundles queued before give them, by the first
// byte of each entry; `out` still holds an earlier frame's entry each time.
TEST(P2PNetwork, FramesAreBuiltFromTheQueuedBundles)
{
    std::vector<std::vector<PeerMessageEvent::Entry>> seven;
    // Seven bundles in which A is a placeholder and B sends its number as the payload, so the
    // bytes found in a frame tell which bundles it took. At rate 8 five frames use up 2 + 1 + 1 +
    // 1 + 2 = 7 of them.
    for (int i = 1; i <= 7; ++i) seven.push_back({{kA, {}}, {kB, CommandBytes(i, kB, {static_cast<uint8_t>(i)})}});
    struct Case {
        const char* what;
        std::vector<std::vector<PeerMessageEvent::Entry>> bundles;
        float rate;
        std::vector<std::vector<uint8_t>> frames;
        int32_t peers; // after the bundles
    };
    const Case cases[] = {
        // Kept for the stranger's command, which is no peer of the game.
        {"only placeholders and a stranger's command",
         {{{kA, {}}, {kB, {}}, {kC, CommandBytes(1, kC, {9})}}},
         10.0f,
         {{}},
         2},
        {"rate 8 takes 2, 1, 1, 1, 2 bundles", seven, 8.0f, {{1, 2}, {3}, {4}, {5}, {6, 7}}, 2},
        // A machine that runs behind still holds the bundle with B's last
        // command when the bundle without B arrives; a machine that ran
        // ahead has executed it already. Both must build the same frame.
        {"a lost peer's commands in bundles already queued still run",
         {{{kA, CommandBytes(1, kA, {1})}, {kB, CommandBytes(1, kB, {2})}}, {{kA, CommandBytes(2, kA, {3})}}},
         10.0f,
         {{1, 2}, {3}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Single s;
        for (const std::vector<PeerMessageEvent::Entry>& bundle : c.bundles) s.Bundle(bundle);
        // Checked before a frame is built: a peer is taken off the list when the bundle that lacks
        // it arrives, while its earlier commands still wait to be run.
        EXPECT_EQ(s.network.GetPeerCount(), c.peers);
        GameMsgSyncCommand out;
        // Leaves an old entry in the reused command. If building a frame only appended, the byte 9
        // would show up in the result.
        out.AddEntry(9, {9});
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const int32_t frame = 12 + static_cast<int32_t>(i);
            SCOPED_TRACE(frame);
            ASSERT_TRUE(s.network.GetNextSyncCommand(out, frame, c.rate));
            std::vector<uint8_t> got;
            // at(0) throws on an entry without bytes, so an empty one ends the test with an error
            // instead of reading past the end.
            for (const GameMsgSyncCommand::Entry& entry : out.GetEntries()) got.push_back(entry.bytes.at(0));
            EXPECT_EQ(got, c.frames[i]);
            EXPECT_EQ(out.GetFrame(), frame);
            EXPECT_EQ(out.GetCommandTotal(), static_cast<int32_t>(got.size()));
            EXPECT_EQ(out.GetChecksum(), 0);
        }
        // The frames listed for a case must use up its bundles exactly, including the bundle that
        // held nothing but a stranger's command.
        EXPECT_EQ(s.network.GetBundleCount(), 0u);
    }
}

// Feeds one bundle to a fresh network and checks three effects: whether it is queued, who is still
// a peer, and whether it used up a number.
TEST(P2PNetwork, BundleIntake)
{
    struct Case {
        const char* what;
        std::vector<PeerMessageEvent::Entry> entries;
        size_t bundles;
        size_t peers;
    };
    // A bundle of placeholders is dropped only while each peer has an entry. With B missing it is
    // queued though it carries no command, since its place in the sequence fixes the frame on
    // which B is destroyed. Bytes that can't be read cost a peer too: the count falls to 1
    // although both had entries.
    const Case cases[] = {
        {"every entry empty: dropped", {{kA, {}}, {kB, {}}}, 0, 2},
        {"a command", {{kA, {}}, {kB, CommandBytes(1, kB, {1})}}, 1, 2},
        {"bytes that are no message still queue the others'",
         {{kA, {0xFF, 0xFF}}, {kB, CommandBytes(1, kB, {1})}},
         1,
         1},
        {"B missing", {{kA, CommandBytes(1, kA, {1})}}, 1, 1},
        {"nobody sent anything, B missing", {{kA, {}}}, 1, 1},
        {"B's last commands with A's placeholder: nobody missing", {{kB, CommandBytes(1, kB, {1})}, {kA, {}}}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Single s;
        s.Bundle(c.entries);
        EXPECT_EQ(s.network.GetBundleCount(), c.bundles);
        EXPECT_EQ(s.network.GetPeerCount(), static_cast<int32_t>(c.peers));
        // Numbers start at 1 and only queued bundles use one up. A dropped bundle leaves the
        // number at 1, so machines that get the same bundles count them alike.
        EXPECT_EQ(s.network.GetNextBundleNumber(), 1 + c.bundles);
    }
}

// Entries are the sender's own: one that names another participant is
// refused (on every machine, which gets the same bundle), and what is kept
// carries its sender's id whatever it named.
TEST(P2PNetwork, AnEntryNamingAnotherParticipantIsRefused)
{
    Single s;
    GameMsgSyncCommand fromB(1, 3, 0);
    // Id 0 names nobody, so this entry is accepted and comes out under B's id below.
    fromB.AddEntry(0, {1});
    fromB.AddEntry(kA, {2}); // speaks for A
    fromB.AddEntry(kB, {3});
    std::vector<uint8_t> bytes(P2PNetwork::kSyncCommandScratch, 0);
    ASSERT_TRUE(GameNetMessage::StreamMessageOut(fromB, bytes));
    db::CaptureSink capture;
    s.Bundle({{kA, {}}, {kB, bytes}});
    GameMsgSyncCommand out;
    ASSERT_TRUE(s.network.GetNextSyncCommand(out, 12, 10.0f));
    // Refusal works entry by entry: of the three, the one naming A is left out, and the two around
    // it stay in order.
    ASSERT_EQ(out.GetEntryCount(), 2u);
    EXPECT_EQ(out.GetEntry(0), (GameMsgSyncCommand::Entry{kB, {1}}));
    EXPECT_EQ(out.GetEntry(1), (GameMsgSyncCommand::Entry{kB, {3}}));
    EXPECT_EQ(s.network.GetRefusedEntryCount(), 1);
    EXPECT_TRUE(capture.Contains("P2PNET -- sync command entry of peer 00000022 naming participant 00000011 refused (1 "
                                 "so far)"));
}

// At rate 10 frame 12 takes bundle 1, so bundle 5 is taken by frame 16, and B is due for
// destruction on the next one, 17. The number follows from the bundle's place alone: no frame is
// built in this test.
TEST(P2PNetwork, PeerMissingFromABundleIsDestroyedOnTheComputedFrame)
{
    Single s;
    for (int i = 0; i < 4; ++i) s.Bundle({{kA, {}}, {kB, CommandBytes(i + 1, kB, {1})}});
    s.Bundle({{kA, CommandBytes(1, kA, {1})}}); // bundle 5 lacks B
    EXPECT_EQ(s.network.GetPeerCount(), 1);
    std::vector<int32_t> due;
    // Asks on every frame to show that exactly one reports the peer. Collecting does not remove
    // it, which is why frame 17 can be asked again below.
    for (int32_t frame = 0; frame < 40; ++frame) {
        std::vector<INetwork::PeerToDestroy> list;
        if (s.network.CollectPeersToDestroy(list, frame, 10.0f)) {
            due.push_back(frame);
            EXPECT_EQ(list, (std::vector<INetwork::PeerToDestroy>{{kB, frame}}));
        }
    }
    EXPECT_EQ(due, std::vector<int32_t>{17});
    // Pruning up to 16 must keep an entry due on 17, and pruning at 17 removes it. A caller
    // therefore collects a frame's peers before it prunes that frame.
    s.network.PrunePeersToDestroy(16, 10.0f);
    std::vector<INetwork::PeerToDestroy> list;
    EXPECT_TRUE(s.network.CollectPeersToDestroy(list, 17, 10.0f));
    s.network.PrunePeersToDestroy(17, 10.0f);
    list.clear();
    EXPECT_FALSE(s.network.CollectPeersToDestroy(list, 17, 10.0f));
}

TEST(P2PNetwork, SendsCommandsNumberedBySendOrderAndChecksums)
{
    Single s;
    GameMsgSyncCommand command(40, 0, 0);
    // The command says frame 40, yet the messages go out numbered 1 and 2. The network counts its
    // own sends, so the same command object can be sent twice and still be told apart.
    EXPECT_TRUE(s.network.SendSyncCommand(command));
    EXPECT_TRUE(s.network.SendSyncCommand(command));
    s.network.SendFrameChecksum(0x1234, 40);
    ASSERT_EQ(s.port.sent.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.port.sent[i].first, kCommandDataMessageKind);
        const std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(s.port.sent[i].second);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(static_cast<const GameMsgSyncCommand&>(*message).GetFrame(), i + 1);
    }
    EXPECT_EQ(s.port.sent[2].first, kChecksumMessageKind);
    EXPECT_EQ(s.port.sent[2].second, P2PNetwork::WriteChecksumMessage(0x1234, 40));
    // One type byte, then the checksum and the frame as four bytes each, lowest byte first: 0x1234
    // becomes 34 12 00 00 and frame 40 becomes 40 00 00 00.
    EXPECT_EQ(s.port.sent[2].second, (std::vector<uint8_t>{0, 0x34, 0x12, 0, 0, 40, 0, 0, 0}));
}

TEST(P2PNetwork, ChecksumBlocksGoOnceEveryPeerHasPassedThemAndNoSooner)
{
    // A controller at rate 8 sends a command every tick (0.1 s) and runs a
    // frame every 0.125 s, so the commands' numbers run ahead of the frames.
    CRCBlockManager::Initialize();
    World world;
    world.SimulatePre();
    CRCBlockManager& blocks = *CRCBlockManager::Instance();
    Single s;
    int32_t frame = 1;
    blocks.CreateCRCBlock();
    s.network.SendFrameChecksum(1, frame);
    uint32_t sent = 0;
    size_t mostKept = 0;
    // 2000 steps are 50 seconds, which makes 500 commands but only 400 chances to run a frame. A
    // command number is thus about 100 ahead of the frame by the end, and using it as a frame
    // number would discard blocks that are still needed.
    for (int t = 1; t <= 2000; ++t) { // steps of 1/40 s
        if (t % 4 == 0) {
            ASSERT_TRUE(s.network.SendSyncCommand(GameMsgSyncCommand(frame, 0, 0)));
            ++sent;
            // Returns A's own command to it together with one from B under the same number, so
            // both peers advance at the same pace.
            s.Bundle({{kA, s.port.sent.back().second}, {kB, CommandBytes(static_cast<int32_t>(sent), kB, {1})}});
        }
        GameMsgSyncCommand out;
        // The step test comes first, so the network is asked for a frame only on every fifth step.
        // A call on other steps could take bundles early and break the rate.
        if (t % 5 != 0 || !s.network.GetNextSyncCommand(out, frame, 8.0f)) continue;
        world.Simulate();
        blocks.CreateCRCBlock();
        ++frame;
        s.network.SendFrameChecksum(1, frame);
        // The loop deletes no blocks itself and creates one for each frame run, so this peak shows
        // whether old ones are let go along the way.
        mostKept = std::max(mostKept, blocks.GetBlockCount());
    }
    EXPECT_GT(frame, 350);
    EXPECT_LE(mostKept, 2u * P2PNetwork::kFirstCommandFrame);
    // The frames a peer may still be computing keep theirs for a dump.
    for (int32_t recent = frame - 4; recent <= frame; ++recent) EXPECT_NE(blocks.GetBlock(recent), nullptr) << recent;
    world.SimulatePost();
    // The manager outlives the test unless it is shut down here, and the next test begins by
    // expecting that there is none.
    CRCBlockManager::Shutdown();
}

// Both situations without a real checksum give -1, so 0 is never sent as a frame's checksum. The
// first check must run before Initialize.
TEST(P2PNetwork, FrameChecksumIsNeverZero)
{
    Single s;
    EXPECT_EQ(s.network.ComputeFrameChecksum(), -1) << "no checksum manager";
    CRCBlockManager::Initialize();
    EXPECT_EQ(s.network.ComputeFrameChecksum(), -1) << "no world: the manager gives 0";
    CRCBlockManager::Shutdown();
}

TEST(P2PNetwork, DumpStateSaysWhatTheGameWaitsOn)
{
    struct Case {
        const char* what;
        std::function<void(P2PNetwork&)> setUp;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    // Queues are searched in key order and the first one without a packet is named. With only A's
    // command in, that is 22, although 33 has none either. A consolidation is reported in place of
    // that line, and B, which has not voted, shows as -1.
    const Case cases[] = {
        {"a queue without a packet, then every queue traced",
         [](P2PNetwork& network) {
             GameMsgSyncCommand command(1, 0, 0);
             network.OnGameMessage(command, kA);
         },
         {"P2PNET -- DumpState, no sync command available for 22",
          "ReceiveQueue::DebugTracePackets - queue for 11, state = 0, next packet sequence = 1, total game commands "
          "received = 0",
          "ReceiveQueue::DebugTracePackets - queue for 22, state = 0, next packet sequence = 0, total game commands "
          "received = 0"},
         {"P2PNET -- DumpState, no sync command available for 11"}},
        {"every queue can give a packet: nothing traced",
         [](P2PNetwork& network) {
             GameMsgSyncCommand command(1, 0, 0);
             for (const uint64_t peer : {kA, kB, kC}) network.OnGameMessage(command, peer);
         },
         {},
         {"ReceiveQueue::DebugTracePackets - queue for 11, state = 0, next packet sequence = 1, total game commands "
          "received = 0"}},
        {"a consolidation in progress",
         [](P2PNetwork& network) { network.OnPeerDestroyed(1, kC, false); },
         {"P2PNET -- DumpState, consolidation in progress", "Consolidation::DumpConsolidation (33) - 11 voted for 0",
          "Consolidation::DumpConsolidation (33) - 22 voted for -1"},
         {"P2PNET -- DumpState, no sync command available for 11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeepingPort port(kA);
        RecordingSyncErrorReport report;
        // The null drop callback is enough here, as these cases never reach a drop.
        P2PNetwork network({kA, kB, kC}, port, report, nullptr, kA);
        c.setUp(network);
        db::CaptureSink capture;
        network.DumpState();
        for (const std::string& line : c.lines) EXPECT_TRUE(capture.Contains(line)) << line;
        for (const std::string& line : c.absent) EXPECT_FALSE(capture.Contains(line)) << line;
    }
}

TEST(P2PNetwork, ChecksumMessages)
{
    P2PNetwork::ChecksumReport report;
    report.frame = 30;
    // Two of the three checksums are 6, so the majority singles out 0x11 with its 5.
    report.checksums = {{0x11, 5}, {0x22, 6}, {0x33, 6}};
    std::vector<uint8_t> seven = P2PNetwork::WriteChecksumFailMessage(report);
    // Byte 0 is the message type, so only the type changes and the rest stays a well-formed
    // report.
    seven[0] = 7;
    std::vector<uint8_t> cut = P2PNetwork::WriteChecksumFailMessage(report);
    cut.pop_back();
    P2PNetwork::ChecksumReport empty;
    empty.frame = 31;
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> entries;
        size_t errors;
        int corruptLines;
        int unknownTypeLines = 0;
    };
    // The first case puts an empty entry and an unknown type beside a good report: the good one
    // must still lead to exactly one error. The cut report gives neither an error nor a corrupt
    // line, which is kept for the empty entry.
    const Case cases[] = {
        {"report, empty entry, report", {P2PNetwork::WriteChecksumFailMessage(report), {}, seven}, 1, 1, 1},
        {"own checksum coming back", {P2PNetwork::WriteChecksumMessage(5, 30)}, 0, 0},
        {"type 7 counts as 2", {seven}, 0, 0, 1},
        {"cut report", {cut}, 0, 0},
        {"empty report still votes", {P2PNetwork::WriteChecksumFailMessage(empty)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeepingPort port(kA);
        RecordingSyncErrorReport errors;
        P2PNetwork network({kA, kB, kC}, port, errors, nullptr, kA);
        PeerMessageEvent event;
        event.kind = kChecksumMessageKind;
        // Every entry is given sender 0, so the outcome can depend only on the bytes of the
        // message.
        for (const std::vector<uint8_t>& bytes : c.entries) event.entries.push_back({0, bytes});
        db::CaptureSink capture;
        network.OnNetworkMessage(event);
        EXPECT_EQ(capture.Count("P2PNetwork::OnChecksumMessage - ignoring corrupt packet"), c.corruptLines);
        // An unknown type is the online client's news: its log's line (time
        // stamp, three spaces, the text), not a bare trace line of the game.
        EXPECT_EQ(capture.Count("Enum changed on the server ChecksumMessageType"), 0);
        int clientLines = 0;
        for (const std::string& line : LinesStarting(capture, "")) {
            const std::string text = "   Enum changed on the server ChecksumMessageType";
            // The size test has to come first, since the subtraction would wrap around for a
            // shorter line. It is strict because a time stamp must stand before the text.
            if (line.size() > text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
                ++clientLines;
        }
        EXPECT_EQ(clientLines, c.unknownTypeLines);
        ASSERT_EQ(errors.errors.size(), c.errors);
        if (c.errors != 0) {
            // The odd one is reported under the id the game gave it.
            EXPECT_EQ(errors.errors[0], (std::pair<uint64_t, int32_t>{kA, 30}));
            EXPECT_TRUE(capture.Contains("Checksum fail on frame 30"));
        }
    }
}

TEST(P2PNetwork, MarksWhoTheGameWaitsOn)
{
    Single s;
    GameMsgSyncCommand out;
    // Stalled with nothing from B: B lags, not this machine.
    EXPECT_FALSE(s.network.GetNextSyncCommand(out, 12, 10.0f));
    EXPECT_EQ(s.network.GetLagTracker().FindRecord(kB)->lagging, 1);
    EXPECT_EQ(s.network.GetLagTracker().FindRecord(kA)->lagging, 0);
    // Far more bundles queued than the start leaves: the others wait here.
    for (int i = 1; i <= 30; ++i) s.Bundle({{kA, CommandBytes(i, kA, {1})}, {kB, CommandBytes(i, kB, {2})}});
    // The frame takes one of the 30 bundles, and the 29 left over move the blame: B's mark is
    // cleared and this machine's is set.
    EXPECT_TRUE(s.network.GetNextSyncCommand(out, 12, 10.0f));
    EXPECT_EQ(s.network.GetLagTracker().FindRecord(kB)->lagging, 0);
    EXPECT_EQ(s.network.GetLagTracker().FindRecord(kA)->lagging, 1);
    // The others' complaints, once the episode is long enough, drop it.
    const GameMsgLagComplaint complaint(static_cast<int32_t>(PeerKey(kA)), true);
    // B is the only other player, so its complaint alone is enough. The complaint names A by its
    // 32-bit key, while the drop callback receives the full id.
    s.network.OnGameMessage(complaint, kB);
    // Moves the clock just past the threshold in a single step, after the complaint is in.
    s.network.Update(LagTracker::kLagThreshold + 0.5f);
    ASSERT_EQ(s.drops.size(), 1u);
    EXPECT_EQ(s.drops[0].first, kA);
}

TEST(P2PNetwork, PeerEventsAndStop)
{
    Single s;
    {
        db::CaptureSink capture;
        // Reason 1 is a lost connection. With two players nobody is left to agree with, so the
        // queue stays active; reason 3, leaving, closes it.
        s.network.OnPeerDestroyed(1, kB, false);
        EXPECT_TRUE(capture.Contains("P2PNET -- Lost connection to peer 00000022"));
        EXPECT_EQ(s.network.GetPeers().at(0x22).GetState(), ReceiveQueue::State_Active);
        s.network.OnPeerDestroyed(3, kB, false);
        EXPECT_TRUE(capture.Contains("P2PNET -- Peer 00000022 left the session"));
        EXPECT_EQ(s.network.GetPeers().at(0x22).GetState(), ReceiveQueue::State_Closed);
        s.network.OnPeerDestroyed(0, kA, true);
        EXPECT_EQ(s.network.GetPeers().at(0x11).GetState(), ReceiveQueue::State_Closed);
    }
    {
        db::CaptureSink capture;
        s.network.DumpState();
        EXPECT_TRUE(capture.Contains("P2PNET -- DumpState, no sync command available for 11"));
    }
    // Queues a bundle with a real command so that Stop has something to discard: frame 12 must
    // fail afterwards instead of running it.
    s.Bundle({{kA, {}}, {kB, CommandBytes(1, kB, {1})}});
    s.network.Stop();
    EXPECT_EQ(s.network.GetPeerCount(), 0);
    EXPECT_TRUE(s.network.GetLagTracker().GetRecords().empty());
    GameMsgSyncCommand out;
    EXPECT_FALSE(s.network.GetNextSyncCommand(out, 12, 10.0f));
    db::CaptureSink capture;
    s.network.DumpState();
    EXPECT_TRUE(capture.Contains("P2PNET -- DumpState, no peers"));
}

TEST(P2PNetwork, StartsTheConsolidationOfALostPeerWhenSomeoneRemainsToAgreeWith)
{
    struct Case {
        const char* what;
        std::vector<uint64_t> peers;
        int32_t reason;
        bool consolidates;
        int32_t state; // of the lost peer's queue after the event
    };
    // The list of peers decides whether a vote starts, and the reason decides the queue's state.
    // Leaving closes the queue, but with three machines the two that remain still have to vote.
    const Case cases[] = {
        {"two machines, connection lost", {kA, kC}, 1, false, ReceiveQueue::State_Active},
        {"three machines, connection lost", {kA, kB, kC}, 1, true, ReceiveQueue::State_Consolidating},
        {"three machines, kicked", {kA, kB, kC}, 2, true, ReceiveQueue::State_Consolidating},
        {"three machines, left", {kA, kB, kC}, 3, true, ReceiveQueue::State_Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeepingPort port(kA);
        RecordingSyncErrorReport report;
        P2PNetwork network(c.peers, port, report, nullptr, kA);
        network.OnPeerDestroyed(c.reason, kC, false);
        EXPECT_EQ(network.GetPeers().at(0x33).GetState(), c.state);
        const auto& consolidations = network.GetConsolidations().GetConsolidations();
        ASSERT_EQ(consolidations.size(), c.consolidates ? 1u : 0u);
        // Only a vote for the lost peer went out, as game data.
        ASSERT_EQ(port.sent.size(), c.consolidates ? 1u : 0u);
        // Without a consolidation the list and the port are empty, so the front and index accesses
        // below need this exit.
        if (!c.consolidates) continue;
        EXPECT_EQ(consolidations.front().GetLostPeer(), 0x33u);
        // One vote slot for each survivor, A and B; the lost peer has none.
        EXPECT_EQ(consolidations.front().GetVotes().size(), 2u);
        EXPECT_EQ(port.sent[0].first, kGameDataMessageKind);
        const std::unique_ptr<GameNetMessage> vote = GameNetMessage::StreamMessageIn(port.sent[0].second);
        ASSERT_NE(vote, nullptr);
        EXPECT_EQ(vote->GetType(), GameNetMessage::Type_ConsolidationVote);

        // A second event about the same peer starts nothing new.
        network.OnPeerDestroyed(1, kC, false);
        EXPECT_EQ(port.sent.size(), 1u);
        // The bundles drop the peer (alike on every machine): nothing is
        // left to agree on, and nobody waits for the missing vote.
        PeerMessageEvent bundle;
        bundle.kind = kCommandDataMessageKind;
        bundle.entries = {{kA, CommandBytes(1, kA, {1})}, {kB, CommandBytes(1, kB, {2})}};
        network.OnNetworkMessage(bundle);
        EXPECT_TRUE(network.GetConsolidations().GetConsolidations().empty());
        EXPECT_EQ(network.GetPeerCount(), 2);
    }
}

// ---- several machines ----------------------------------------------------

// One machine: its network on the shared switch and a world that is the
// hash of every command it executed.
struct Machine {
    // The callbacks given to the network and the switch hold this object's address, so a machine
    // must stay where it was built. Incoming bytes that don't parse as a message are ignored.
    Machine(FakePeerSwitch& hub, uint64_t id, const std::vector<uint64_t>& peers)
        : peer(id), port(hub, id),
          network(
              peers, port, report, [this](uint64_t p, int32_t type, int32_t) { drops.emplace_back(p, type); }, id)
    {
        FakePeerSwitch::Machine wiring;
        wiring.onMessage = [this](const PeerMessageEvent& event) { network.OnNetworkMessage(event); };
        wiring.onGameData = [this](uint64_t sender, const std::vector<uint8_t>& bytes) {
            if (const std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(bytes)) {
                network.OnGameMessage(*message, sender);
            }
        };
        hub.Attach(id, std::move(wiring));
    }

    void Execute(const GameMsgSyncCommand& command)
    {
        for (const GameMsgSyncCommand::Entry& entry : command.GetEntries()) {
            // Mixes id and bytes in order, so that swapped, missing or extra commands change the
            // result. From 1, an entry of kA with the byte 1 gives 31 + 17 = 48, then 48 * 131 + 1
            // = 6289. Unsigned overflow simply wraps, alike on each machine.
            world = world * 31 + static_cast<uint32_t>(entry.id);
            for (const uint8_t byte : entry.bytes) world = world * 131 + byte;
        }
    }

    uint64_t peer;
    FakePeerSessionPort port;
    RecordingSyncErrorReport report;
    std::vector<std::pair<uint64_t, int32_t>> drops;
    P2PNetwork network;
    uint32_t world = 1;
    bool running = true;
    std::vector<GameMsgSyncCommand> frames;
    std::vector<std::pair<uint64_t, int32_t>> destroyed; // peer, frame
};

// Runs `frames` frames at rate 10: each machine sends one command per tick
// and runs the frame when it can. `each(frame)` may disturb the game.
void RunLockstep(FakePeerSwitch& hub, std::vector<std::unique_ptr<Machine>>& machines, int32_t frames,
                 const std::function<void(int32_t)>& each)
{
    constexpr float kRate = 10.0f;
    for (int32_t frame = 1; frame <= frames; ++frame) {
        if (each) each(frame);
        for (auto& m : machines) {
            if (!m->running) continue;
            // The frame number can stay 0, because the network numbers commands as it sends them.
            GameMsgSyncCommand command(0, 1, 0);
            command.AddEntry(m->peer, {static_cast<uint8_t>(frame), static_cast<uint8_t>(m->peer)});
            m->network.SendSyncCommand(command);
        }
        hub.Tick();
        for (auto& m : machines) {
            if (!m->running) continue;
            // Sent before the frame's commands run, so it describes the world at the start of the
            // frame, including what `each` has just changed. Setting the lowest bit keeps the
            // value from being zero.
            m->network.SendFrameChecksum(static_cast<int32_t>(m->world | 1u), frame);
            GameMsgSyncCommand out;
            ASSERT_TRUE(m->network.GetNextSyncCommand(out, frame, kRate)) << "frame " << frame;
            std::vector<INetwork::PeerToDestroy> list;
            // Collect first, prune after: pruning this frame first would remove the peers due on
            // it.
            if (m->network.CollectPeersToDestroy(list, frame, kRate)) {
                for (const INetwork::PeerToDestroy& p : list) m->destroyed.emplace_back(p.peer, p.frame);
            }
            m->network.PrunePeersToDestroy(frame, kRate);
            m->Execute(out);
            m->frames.push_back(out);
        }
    }
}

// Machines are held by pointer, so growing the vector never moves them and the addresses in their
// callbacks stay valid.
std::vector<std::unique_ptr<Machine>> MakeMachines(FakePeerSwitch& hub, const std::vector<uint64_t>& peers)
{
    std::vector<std::unique_ptr<Machine>> machines;
    for (const uint64_t peer : peers) machines.push_back(std::make_unique<Machine>(hub, peer, peers));
    return machines;
}

TEST(P2PNetworkLockstep, MachinesRunTheSameFramesAndAgreeOnEveryChecksum)
{
    for (const std::vector<uint64_t>& peers :
         {std::vector<uint64_t>{kA, kB}, std::vector<uint64_t>{kA, kB, kC}, std::vector<uint64_t>{kA, kB, kC, kD}}) {
        SCOPED_TRACE(peers.size());
        FakePeerSwitch hub;
        std::vector<std::unique_ptr<Machine>> machines = MakeMachines(hub, peers);
        RunLockstep(hub, machines, 300, nullptr);
        // Looked at through the switch as well as each machine's own report, so a mismatch found
        // at either end fails the test.
        EXPECT_TRUE(hub.reportedFrames.empty());
        for (auto& m : machines) {
            EXPECT_EQ(m->frames, machines[0]->frames);
            EXPECT_EQ(m->world, machines[0]->world);
            EXPECT_TRUE(m->report.errors.empty());
            EXPECT_TRUE(m->destroyed.empty());
            // Every player's commands made it into the game.
            size_t entries = 0;
            for (const GameMsgSyncCommand& frame : m->frames) entries += frame.GetEntryCount();
            // Frames 1 to 11 run without commands, and each later one takes one command from each
            // player. For two machines that is 289 * 2 = 578 entries.
            EXPECT_EQ(entries, (300 - 11) * peers.size());
            // The queues are drained as the checksums go out.
            for (const auto& [key, queue] : m->network.GetPeers()) {
                EXPECT_LE(queue.GetPackets().size(), 2u) << std::hex << key;
            }
        }
    }
}

TEST(P2PNetworkLockstep, AlteredWorldIsFoundByTheVote)
{
    FakePeerSwitch hub;
    std::vector<std::unique_ptr<Machine>> machines = MakeMachines(hub, {kA, kB, kC});
    RunLockstep(hub, machines, 150, [&](int32_t frame) {
        // Flips bits in B's world before that frame's checksum is sent, so the mismatch belongs to
        // frame 100 itself. 0x5A5A leaves bit 0 alone, so the change isn't hidden by the bit that
        // is set when sending.
        if (frame == 100) machines[1]->world ^= 0x5A5A;
    });
    ASSERT_FALSE(hub.reportedFrames.empty());
    EXPECT_EQ(hub.reportedFrames.front(), 100);
    for (auto& m : machines) {
        // Reported once, under its full id, with the blocks dumped.
        EXPECT_EQ(m->report.errors, (std::vector<std::pair<uint64_t, int32_t>>{{kB, 100}}));
        // Only the first dump is compared, which leaves room for more of them, whereas the error
        // list must hold exactly one entry even though the worlds stay different afterwards.
        EXPECT_EQ(m->report.dumps.front(), 100);
    }
}

// The machine's traffic stops on frame 120: the bundles lack it, alike on
// every machine, before any session reports it gone, so there is nothing
// to agree on; the departure event a session may bring later (before or
// after the frame the machine is destroyed on) starts nothing.
TEST(P2PNetworkLockstep, VanishedMachineIsDroppedOnTheSameFrameEverywhereWithoutAConsolidation)
{
    struct Case {
        std::vector<uint64_t> peers;
        int32_t toldOn; // frame of the departure event; 0: none
    };
    // If bundle 120 is the first without the machine, the rule that turns bundle 5 into frame 17
    // gives frame 132. Being told on 125 or 150 then falls on either side of it. Frames start at
    // 1, so a 0 never matches.
    const Case cases[] = {{{kA, kB, kC}, 0}, {{kA, kB, kC, kD}, 0}, {{kA, kB, kC}, 125}, {{kA, kB, kC}, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.peers.size() << " machines, told on " << c.toldOn);
        FakePeerSwitch hub;
        std::vector<std::unique_ptr<Machine>> machines = MakeMachines(hub, c.peers);
        const size_t lost = c.peers.size() - 1;
        RunLockstep(hub, machines, 200, [&](int32_t frame) {
            if (frame == 120) {
                hub.Disconnect(c.peers[lost]);
                // Stops the loop from sending and running for this machine. It no longer takes
                // part, and a frame it could not get would fail the assertion in the loop.
                machines[lost]->running = false;
            }
            if (frame == c.toldOn) {
                for (size_t i = 0; i < lost; ++i) machines[i]->network.OnPeerDestroyed(1, c.peers[lost], false);
            }
        });
        ASSERT_EQ(machines[0]->destroyed.size(), 1u);
        EXPECT_EQ(machines[0]->destroyed[0].first, c.peers[lost]);
        EXPECT_GT(machines[0]->destroyed[0].second, 120);
        for (size_t i = 0; i < lost; ++i) {
            SCOPED_TRACE(i);
            // Both the peer and the frame have to match machine 0: a survivor that removed the
            // player one frame earlier or later would have a different game.
            EXPECT_EQ(machines[i]->destroyed, machines[0]->destroyed);
            EXPECT_EQ(machines[i]->frames, machines[0]->frames);
            EXPECT_EQ(machines[i]->network.GetPeerCount(), static_cast<int32_t>(lost));
            EXPECT_TRUE(machines[i]->network.GetConsolidations().GetConsolidations().empty());
            EXPECT_TRUE(machines[i]->report.errors.empty());
        }
        EXPECT_TRUE(hub.reportedFrames.empty());
    }
}

} // namespace
