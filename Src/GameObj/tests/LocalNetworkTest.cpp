// The local network: first in, first out, the published checksum rides on
// the next message, and checksum blocks are released as frames pass.
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/World.h"
#include "Src/GameObj/LocalNetwork.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

GameMsgSyncCommand Message(int32_t frame, int32_t checksum)
{
    GameMsgSyncCommand message(frame, 0, checksum);
    message.AddEntry(0, {static_cast<uint8_t>(frame)});
    return message;
}

// A message moved in is handed out with its own storage: the local game's
// one sync command a frame is never copied on its way through the queue.
TEST(DummyNetwork, AMovedMessageKeepsItsStorage)
{
    DummyNetwork network;
    GameMsgSyncCommand message = Message(3, 0);
    const uint8_t* bytes = message.GetEntry(0).bytes.data();
    ASSERT_TRUE(network.SendSyncCommand(std::move(message)));
    GameMsgSyncCommand out;
    ASSERT_TRUE(network.GetNextSyncCommand(out, 3, 8.0f));
    ASSERT_EQ(out.GetEntryCount(), 1u);
    EXPECT_EQ(out.GetEntry(0).bytes.data(), bytes);
    EXPECT_EQ(out.GetEntry(0).bytes, std::vector<uint8_t>{3});
}

TEST(DummyNetwork, HandsOutMessagesInOrderWithThePublishedChecksum)
{
    DummyNetwork network;
    GameMsgSyncCommand out(42, 43, 44);
    EXPECT_FALSE(network.GetNextSyncCommand(out, 1, 8.0f));
    EXPECT_EQ(out, GameMsgSyncCommand(42, 43, 44)); // untouched

    network.SendFrameChecksum(0x1234, 5);
    ASSERT_TRUE(network.SendSyncCommand(Message(5, 7)));
    ASSERT_TRUE(network.GetNextSyncCommand(out, 5, 8.0f));
    EXPECT_EQ(out.GetFrame(), 5);
    EXPECT_EQ(out.GetChecksum(), 0x1234);
    ASSERT_EQ(out.GetEntryCount(), 1u);
    EXPECT_EQ(network.GetStoredChecksum(), 0);
    EXPECT_FALSE(network.GetNextSyncCommand(out, 6, 8.0f));

    // Oldest first; the requested frame is not compared. The checksum is
    // used once: the second message carries 0.
    network.SendFrameChecksum(9, 6);
    network.SendSyncCommand(Message(6, 1));
    network.SendSyncCommand(Message(7, 1));
    EXPECT_EQ(network.GetPendingCount(), 2u);
    ASSERT_TRUE(network.GetNextSyncCommand(out, 100, 8.0f));
    EXPECT_EQ(out.GetFrame(), 6);
    EXPECT_EQ(out.GetChecksum(), 9);
    ASSERT_TRUE(network.GetNextSyncCommand(out, 100, 8.0f));
    EXPECT_EQ(out.GetFrame(), 7);
    EXPECT_EQ(out.GetChecksum(), 0);
    EXPECT_EQ(network.GetPendingCount(), 0u);

    // Sends and takes interleaved, a few queued at a time: still oldest
    // first, each message with its own entry.
    const std::vector<std::pair<int32_t, int32_t>> steps = {{8, 0},  {-1, 8},  {9, 0},   {10, 0},  {11, 0}, {-1, 9},
                                                            {12, 0}, {-1, 10}, {-1, 11}, {-1, 12}, {-1, -1}};
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const auto [send, take] = steps[i];
        if (send >= 0) {
            network.SendSyncCommand(Message(send, 0));
            continue;
        }
        if (take < 0) {
            EXPECT_FALSE(network.GetNextSyncCommand(out, 0, 8.0f));
            continue;
        }
        ASSERT_TRUE(network.GetNextSyncCommand(out, 0, 8.0f));
        EXPECT_EQ(out.GetFrame(), take);
        ASSERT_EQ(out.GetEntryCount(), 1u);
        EXPECT_EQ(out.GetEntry(0).bytes, std::vector<uint8_t>{static_cast<uint8_t>(take)});
    }
    EXPECT_EQ(network.GetPendingCount(), 0u);

    EXPECT_EQ(network.GetPeerCount(), 1);
    EXPECT_TRUE(network.HasQueuedFrames());
    EXPECT_EQ(network.GetQueuedFrameCount(3), 1);
    EXPECT_EQ(network.GetQueuedFrameCount2(), 1);
    EXPECT_EQ(network.ComputeFrameChecksum(), 0);
    std::vector<INetwork::PeerToDestroy> peers;
    EXPECT_FALSE(network.CollectPeersToDestroy(peers, 3, 8.0f));
    EXPECT_TRUE(peers.empty());
}

bool g_sessionActive = false;
bool SessionActive()
{
    return g_sessionActive;
}

TEST(DummyNetwork, ReleasesChecksumBlocksAsFramesPass)
{
    CRCBlockManager::Initialize();
    World world;
    world.SimulatePre();
    CRCBlockManager& blocks = *CRCBlockManager::Instance();
    // Blocks for frames 1 to 4.
    for (int i = 0; i < 4; ++i) {
        blocks.CreateCRCBlock();
        world.Simulate();
    }
    ASSERT_EQ(blocks.GetBlockCount(), 4u);

    DummyNetwork network(&SessionActive);
    network.SendFrameChecksum(1, 3); // releases 2
    EXPECT_EQ(blocks.GetBlock(2), nullptr);
    network.SendSyncCommand(Message(4, 0));
    GameMsgSyncCommand out;
    ASSERT_TRUE(network.GetNextSyncCommand(out, 4, 8.0f)); // releases 3
    EXPECT_EQ(blocks.GetBlock(3), nullptr);
    network.SendSyncCommand(Message(0, 0));
    ASSERT_TRUE(network.GetNextSyncCommand(out, 0, 8.0f)); // frame 0 releases nothing
    EXPECT_EQ(blocks.GetBlockCount(), 2u);

    g_sessionActive = true;
    network.ReleaseChecksums();
    EXPECT_EQ(blocks.GetBlockCount(), 2u);
    g_sessionActive = false;
    network.ReleaseChecksums();
    EXPECT_EQ(blocks.GetBlockCount(), 0u);

    world.SimulatePost();
    CRCBlockManager::Shutdown();
    // Without a manager nothing is released and nothing breaks.
    network.SendFrameChecksum(1, 2);
    network.ReleaseChecksums();
}

} // namespace
