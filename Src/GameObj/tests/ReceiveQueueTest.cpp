// The receive queue of one peer: ordering, replacement, gap filling,
// consuming into the history, resending, and the send-order numbering that
// keeps two commands of one peer apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/ReceiveQueue.h"
#include "Src/GameObj/tests/FakePeerNetwork.h"

namespace {

struct Add {
    uint32_t sequence;
    uint32_t commandTotal;
};

// The queue takes the sequence from the command's frame number, so the sequence goes in there. The
// command is a local that dies on return, so whatever a test reads from the queue afterwards must
// be the queue's own copy.
void AddTo(ReceiveQueue& queue, Add add, int32_t checksum = 0)
{
    GameMsgSyncCommand command(static_cast<int32_t>(add.sequence), static_cast<int32_t>(add.commandTotal), checksum);
    queue.AddSyncCommand(&command, 0x77);
}

std::vector<uint32_t> Sequences(const std::deque<ReceiveQueue::Packet>& packets)
{
    std::vector<uint32_t> sequences;
    for (const ReceiveQueue::Packet& packet : packets) sequences.push_back(packet.sequence);
    return sequences;
}

TEST(ReceiveQueue, SequencesEndInOrderWithGapsFilledOnlyWhenNoCommandWasMissed)
{
    struct Case {
        const char* what;
        std::vector<Add> before; // added, then everything popped
        std::vector<Add> adds;
        std::vector<uint32_t> packets;
        uint32_t nextSequence;
        uint32_t framesQueued;
    };
    // The command total decides what happens to a gap. After 5 is consumed with total 0, packet 7
    // with total 0 shows that nothing was sent in between, so 6 is made up and three frames are
    // ready. With total 2 the gap stays open and no frame is ready, since 6 is still expected
    // next. The stray sequence also has total 0, but filling up to it would take about two billion
    // packets.
    const Case cases[] = {
        {"out of order", {}, {{5, 0}, {7, 0}, {6, 0}}, {5, 6, 7}, 5, 3},
        {"older than expected", {{4, 0}}, {{4, 0}, {3, 0}}, {}, 5, 0},
        {"gap after a run, nothing missed", {{5, 0}}, {{7, 0}, {8, 0}}, {6, 7, 8}, 6, 3},
        {"gap, commands missed", {{5, 0}}, {{7, 2}, {8, 2}}, {7, 8}, 6, 0},
        {"first packet starts the count", {}, {{9, 4}}, {9}, 9, 1},
        {"stray far sequence is not filled", {{1, 0}}, {{0x7FFFFFF0u, 0}}, {0x7FFFFFF0u}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReceiveQueue queue(0x22);
        // The packets of before are all queued first and then drained, so the expected sequence
        // starts one past the last of them. With an empty before, the first packet added sets it,
        // as 9 does in its row.
        for (const Add& add : c.before) AddTo(queue, add);
        while (queue.CanPop()) ASSERT_TRUE(queue.PopPacket());
        for (const Add& add : c.adds) AddTo(queue, add);
        EXPECT_EQ(Sequences(queue.GetPackets()), c.packets);
        EXPECT_EQ(queue.GetNextSequence(), c.nextSequence);
        // Counts the unbroken run from the next expected sequence, not the packets held: 7 and 8
        // with 6 missing give 0.
        EXPECT_EQ(queue.FramesQueued(), c.framesQueued);
    }
}

TEST(ReceiveQueue, ASecondPacketOfTheSameSequenceReplacesTheFirst)
{
    ReceiveQueue queue(0x22);
    AddTo(queue, {5, 0}, 1);
    AddTo(queue, {6, 0}, 1);
    // Same sequence, new total and checksum: the queue must stay at two packets and show 3 and 2,
    // the values of the later arrival.
    AddTo(queue, {6, 3}, 2);
    ASSERT_EQ(Sequences(queue.GetPackets()), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(queue.GetPackets()[1].commandTotal, 3u);
    EXPECT_EQ(queue.GetPackets()[1].command.GetChecksum(), 2);
}

TEST(ReceiveQueue, PopStepsOverMissingSequencesBeforeConsuming)
{
    ReceiveQueue queue(0x22);
    AddTo(queue, {4, 0});
    ASSERT_TRUE(queue.PopPacket());
    AddTo(queue, {7, 2}); // commands were sent in between: no filling
    ASSERT_EQ(queue.GetNextSequence(), 5u);
    // The next expected sequence is 5 and the packet held is 7. Two pops move the expectation to 6
    // and then 7 and both return true, so true from PopPacket does not mean that a packet was
    // consumed. The third pop takes 7.
    for (uint32_t expected : {6u, 7u}) {
        EXPECT_TRUE(queue.CanPop());
        EXPECT_TRUE(queue.PopPacket());
        EXPECT_EQ(queue.GetNextSequence(), expected);
        EXPECT_EQ(queue.GetPackets().size(), 1u) << "stepped over, nothing consumed";
    }
    EXPECT_TRUE(queue.PopPacket());
    EXPECT_TRUE(queue.GetPackets().empty());
    EXPECT_EQ(Sequences(queue.GetHistory()), (std::vector<uint32_t>{4, 7}));
    EXPECT_FALSE(queue.CanPop());
    EXPECT_FALSE(queue.PopPacket());
}

TEST(ReceiveQueue, TheHistoryKeepsTheLastTwelveConsumed)
{
    struct Case {
        uint32_t first;
        uint32_t count;
        std::vector<uint32_t> history;
    };
    const Case cases[] = {
        {1, 13, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {1, 5, {1, 2, 3, 4, 5}},
        // A queue that starts late keeps its history too.
        {100, 3, {100, 101, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + c.count);
        ReceiveQueue queue(0x22);
        // All packets are queued before the first pop, so the limit of twelve shows on the history
        // alone: 13 can wait in the queue, and consuming the last one drops 1 from the history.
        for (uint32_t s = c.first; s < c.first + c.count; ++s) AddTo(queue, {s, 0});
        for (uint32_t i = 0; i < c.count; ++i) ASSERT_TRUE(queue.PopPacket());
        EXPECT_EQ(Sequences(queue.GetHistory()), c.history);
    }
}

// The command that leaves the history lends its storage to the next copy
// taken in: equal content, the evicted command's bytes storage, and
// nothing of the evicted command left in it.
TEST(ReceiveQueue, ACopyTakenInReusesTheStorageOfTheCommandLeavingTheHistory)
{
    ReceiveQueue queue(0x22);
    const uint8_t* evicted = nullptr;
    // One round more than the history holds: the last pop pushes command 1 out, and its storage
    // becomes free for the next copy.
    for (uint32_t s = 1; s <= ReceiveQueue::kHistoryLength + 1; ++s) {
        GameMsgSyncCommand command(static_cast<int32_t>(s), 0, 0);
        // 64 bytes leave more than enough capacity for the 3 bytes copied in later, so that copy
        // needs no new allocation.
        command.AddEntry(9, std::vector<uint8_t>(64, static_cast<uint8_t>(s)));
        queue.AddSyncCommand(&command, 0x77);
        // Taken while command 1 waits in the queue. The address must survive the way into the
        // history and out of it; it is later compared, not read through.
        if (s == 1) evicted = queue.GetPackets().back().command.GetEntry(0).bytes.data();
        ASSERT_TRUE(queue.PopPacket());
    }
    GameMsgSyncCommand next(ReceiveQueue::kHistoryLength + 2, 0, 5);
    next.AddEntry(4, {1, 2, 3});
    queue.AddSyncCommand(&next, 0x77);
    ASSERT_EQ(queue.GetPackets().size(), 1u);
    const GameMsgSyncCommand& kept = queue.GetPackets().front().command;
    EXPECT_EQ(kept, next);
    EXPECT_EQ(kept.GetEntry(0).bytes.data(), evicted);
}

TEST(ReceiveQueue, SendPacketsAfterResendsHistoryThenQueueAboveTheFrame)
{
    ReceiveQueue queue(0x22);
    for (uint32_t s = 1; s <= 5; ++s) AddTo(queue, {s, 0});
    ASSERT_TRUE(queue.PopPacket());
    ASSERT_TRUE(queue.PopPacket()); // history 1, 2; queue 3, 4, 5
    struct Case {
        uint32_t frame;
        std::vector<int32_t> resent;
    };
    // The bound is exclusive: 2 resends from 3 on. Frame 1 cuts inside the history, 2 falls on the
    // border to the queue, and 5 is the last sequence held, so nothing lies above it.
    const Case cases[] = {{0, {1, 2, 3, 4, 5}}, {2, {3, 4, 5}}, {1, {2, 3, 4, 5}}, {5, {}}, {99, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        FakePeerNetwork network;
        // One queue serves every row, so resending must leave both the queue and the history as
        // they were.
        queue.SendPacketsAfter(c.frame, network);
        std::vector<int32_t> resent;
        for (const auto& message : network.Broadcast<GameMsgConsolidationSyncCmd>()) {
            EXPECT_EQ(message->GetLostPeer(), 0x22);
            resent.push_back(message->GetSyncCommand().GetFrame());
        }
        EXPECT_EQ(resent, c.resent);
        EXPECT_EQ(network.broadcast.size(), c.resent.size());
    }
}

// Peer pacing sends every 0.1 s: two commands may leave while one frame is
// due. Numbered by sending, neither replaces the other in a queue, in the
// history or in what a consolidation resends.
TEST(ReceiveQueue, TwoCommandsSentForOneFrameKeepTheirOwnSequences)
{
    SyncCommandSequence sequence;
    GameMsgSyncCommand first(12, 0, 5);
    first.AddEntry(0, std::vector<uint8_t>(23, 1));
    GameMsgSyncCommand second(12, 1, 5); // the same frame still due
    second.AddEntry(0, std::vector<uint8_t>(23, 2));
    // Both commands were built for frame 12. Stamp puts its own count into them, starting at 1,
    // and the queue below files them under 1 and 2.
    EXPECT_EQ(sequence.Stamp(first), 1u);
    EXPECT_EQ(sequence.Stamp(second), 2u);
    EXPECT_EQ(sequence.GetLastSequence(), 2u);

    ReceiveQueue queue(0x22);
    queue.AddSyncCommand(&first, 0x22);
    queue.AddSyncCommand(&second, 0x22);
    ASSERT_EQ(Sequences(queue.GetPackets()), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(queue.GetPackets()[0].command, first);
    EXPECT_EQ(queue.GetPackets()[1].command, second);
    ASSERT_TRUE(queue.PopPacket());
    ASSERT_TRUE(queue.PopPacket());

    FakePeerNetwork network;
    queue.SendPacketsAfter(0, network);
    const auto resent = network.Broadcast<GameMsgConsolidationSyncCmd>();
    ASSERT_EQ(resent.size(), 2u);
    EXPECT_EQ(resent[0]->GetSyncCommand(), first);
    EXPECT_EQ(resent[1]->GetSyncCommand(), second);
}

TEST(ReceiveQueue, LastSequenceHeldFollowsTheRunAndWhatWasConsumed)
{
    ReceiveQueue queue(0x22);
    EXPECT_EQ(queue.LastSequenceHeld(), 0u);
    AddTo(queue, {1, 0});
    AddTo(queue, {2, 0});
    // Its total of 3 differs from the 0 before it, so 3 is not made up and the run ends at 2.
    AddTo(queue, {4, 3}); // after a gap: not part of the run
    EXPECT_EQ(queue.LastSequenceHeld(), 2u);
    ASSERT_TRUE(queue.PopPacket());
    ASSERT_TRUE(queue.PopPacket());
    EXPECT_EQ(queue.LastSequenceHeld(), 2u) << "consumed, still held in the history";
    // 3 closes the gap, and the run reaches the 4 that was already waiting.
    AddTo(queue, {3, 2});
    EXPECT_EQ(queue.LastSequenceHeld(), 4u);
}

TEST(ReceiveQueue, StatesAndTrace)
{
    ReceiveQueue queue(0xAB);
    EXPECT_EQ(queue.GetState(), ReceiveQueue::State_Active);
    queue.SetConsolidating();
    EXPECT_EQ(queue.GetState(), ReceiveQueue::State_Consolidating);
    AddTo(queue, {3, 0});
    AddTo(queue, {4, 0});
    ASSERT_TRUE(queue.PopPacket());
    queue.SetClosed();
    db::CaptureSink capture;
    queue.DebugTracePackets();
    // The peer id is printed in hexadecimal. 3 was consumed and 4 waits, so one frame is queued
    // and 3 shows as the old packet.
    EXPECT_TRUE(capture.Contains("ReceiveQueue::DebugTracePackets - queue for ab, state = 2, next packet sequence = "
                                 "4, total game commands received = 0"));
    EXPECT_TRUE(capture.Contains("ReceiveQueue::DebugTracePackets - sync command available = 1, frames queued = 1"));
    EXPECT_TRUE(capture.Contains("ReceiveQueue::DebugTracePackets - packet 1: sequence 4, 0 total game commands, "
                                 "sync command is for frame 4"));
    EXPECT_TRUE(capture.Contains("ReceiveQueue::DebugTracePackets - old packet 1: sequence 3, 0 total game "
                                 "commands, sync command is for frame 3"));
}

} // namespace
