// Peer-loss consolidation: the vote record, and the rounds of votes and
// resent commands between the remaining peers, with who may take part.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/Consolidation.h"
#include "Src/GameObj/tests/FakePeerNetwork.h"

namespace {

// Plays the rounds in which the remaining peers agree on how far a lost peer's commands go. A
// Consolidation holds the voters and votes for one lost peer and is done when the votes are alike.
// Consolidations ties these records to the receive queues and the network: a voter's vote or
// StartConsolidation begins one, the local peer broadcasts the end of its own run, resent commands
// lengthen that run and bring a new vote, and agreement closes the lost queue and removes the
// record. The fixture hands messages in directly and reads the answers from the fake network.
constexpr uint32_t kLocal = 0x10, kSecond = 0x20, kThird = 0x40, kLost = 0x30;

TEST(Consolidation, IsDoneWhenEveryVoterVotedAlike)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> voters;
        std::vector<std::pair<uint32_t, uint32_t>> votes;
        bool done;
        uint32_t lowest, highest;
        const char* log; // "" for none
    };
    // A voter without a vote stands in the record as kNoVote, printed as -1. It is left out of
    // lowest and highest, so with 3 and nothing both are 3, yet the vote is not done. The
    // placeholders are counted in the log too: with nobody voting it still says 2 votes received,
    // lowest is still kNoVote and highest 0. A vote by 9, who is no voter, is dropped, so its 8
    // does not raise the highest from 4.
    const Case cases[] = {
        {"all alike", {1, 2}, {{1, 3}, {2, 3}}, true, 3, 3, ""},
        {"one missing",
         {1, 2},
         {{1, 3}},
         false,
         3,
         3,
         "Consolidation::IsDone (30) - not done, vote by 2 is for -1, highest 3, 2 votes received"},
        {"different",
         {1, 2},
         {{1, 3}, {2, 5}},
         false,
         3,
         5,
         "Consolidation::IsDone (30) - not done, lowest 3 highest 5, 2 votes received"},
        {"nobody voted",
         {1, 2},
         {},
         false,
         Consolidation::kNoVote,
         0,
         "Consolidation::IsDone (30) - not done, lowest -1 highest 0, 2 votes received"},
        {"not a voter", {1}, {{1, 4}, {9, 8}}, true, 4, 4, ""},
        {"no vote is no vote",
         {1, 2},
         {{1, 4}, {2, Consolidation::kNoVote}},
         false,
         4,
         4,
         "Consolidation::IsDone (30) - not done, vote by 2 is for -1, highest 4, 2 votes received"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Consolidation consolidation(kLost);
        for (uint32_t voter : c.voters) consolidation.AddVoter(voter);
        for (const auto& [voter, vote] : c.votes) consolidation.AddVote(voter, vote);
        db::CaptureSink capture;
        EXPECT_EQ(consolidation.IsDone(), c.done);
        EXPECT_EQ(consolidation.GetLowest(), c.lowest);
        EXPECT_EQ(consolidation.GetHighest(), c.highest);
        EXPECT_EQ(consolidation.GetResult(), c.lowest);
        // An empty string means the log is not looked at; it does not claim that nothing was
        // written.
        if (*c.log) {
            EXPECT_TRUE(capture.Contains(c.log)) << c.log;
        }
    }
}

TEST(Consolidation, FirstVotesAndDestroyedVoters)
{
    Consolidation consolidation(kLost);
    consolidation.AddVoter(1);
    consolidation.AddVoter(2);
    // AddVote returns true only for the first vote of a known voter; a replacement is stored but
    // returns false.
    EXPECT_FALSE(consolidation.AddVote(9, 3)) << "not a voter";
    EXPECT_TRUE(consolidation.AddVote(1, 3));
    EXPECT_FALSE(consolidation.AddVote(1, 4)) << "a second vote replaces the first";
    EXPECT_EQ(consolidation.GetVotes().at(1), 4u);
    db::CaptureSink capture;
    // Takes the peer out as a voter, not just its vote, so the single vote 4 of peer 1 is then
    // unanimous.
    consolidation.OnPeerDestroyed(2);
    EXPECT_TRUE(capture.Contains("Consolidation::OnPeerDestroyed (30) - erasing records of peer 2"));
    EXPECT_TRUE(consolidation.IsDone());
    consolidation.OnPeerDestroyed(1);
    // With no voters left lowest is 0, not kNoVote as it is when voters exist but have not voted,
    // and the consolidation counts as done.
    EXPECT_EQ(consolidation.GetLowest(), 0u);
    EXPECT_EQ(consolidation.GetHighest(), 0u);
    EXPECT_TRUE(consolidation.IsDone());
    consolidation.AddVoter(5);
    consolidation.AddVote(5, 2);
    capture.Clear();
    consolidation.DumpConsolidation();
    EXPECT_TRUE(capture.Contains("Consolidation::DumpConsolidation (30) - 5 voted for 2"));
}

// The local peer (0x10) with the given others, each with a receive queue;
// the lost peer's queue holds its sync commands 1..held.
class Consolidating : public ::testing::Test {
protected:
    // kLost must be among the peers when held is above 0, since its queue is fetched with at().
    // Held 3 puts commands 1, 2 and 3 there, an unbroken run ending at 3, which is what the local
    // peer will vote.
    void Make(std::vector<uint32_t> peers, uint32_t held)
    {
        network.localPeer = kLocal;
        network.localPlayerPeer = kLocal;
        for (uint32_t peer : peers) queues.emplace(peer, ReceiveQueue(peer));
        for (uint32_t s = 1; s <= held; ++s) AddLostCommand(queues.at(kLost), s);
    }
    static void AddLostCommand(ReceiveQueue& queue, uint32_t sequence)
    {
        GameMsgSyncCommand command(static_cast<int32_t>(sequence), 0, 0);
        queue.AddSyncCommand(&command, kLost);
    }
    void Vote(uint32_t sender, uint32_t lost, uint32_t vote)
    {
        consolidations.OnConsolidationVote(
            GameMsgConsolidationVote(static_cast<int32_t>(lost), static_cast<int32_t>(vote)), sender);
    }
    void Resend(uint32_t sender, uint32_t sequence)
    {
        consolidations.OnConsolidationSyncCmd(
            GameMsgConsolidationSyncCmd(kLost, GameMsgSyncCommand(static_cast<int32_t>(sequence), 0, 0)), sender);
    }
    std::vector<int32_t> LocalVotes() const
    {
        std::vector<int32_t> votes;
        for (const auto& message : network.Broadcast<GameMsgConsolidationVote>()) {
            EXPECT_EQ(message->GetLostPeer(), static_cast<int32_t>(kLost));
            votes.push_back(message->GetVote());
        }
        return votes;
    }
    std::vector<int32_t> Resent() const
    {
        std::vector<int32_t> frames;
        for (const auto& message : network.Broadcast<GameMsgConsolidationSyncCmd>()) {
            frames.push_back(message->GetSyncCommand().GetFrame());
        }
        return frames;
    }
    // Drop requests sent to the lost peer.
    size_t DropsSent() const
    {
        size_t drops = 0;
        for (const auto& [peer, bytes] : network.sent) {
            EXPECT_EQ(peer, kLost);
            const auto message = GameNetMessage::StreamMessageIn(bytes);
            EXPECT_NE(message, nullptr);
            // ASSERT_NE cannot be used in a function that returns a value, so the null message is
            // tested again here before it is used.
            if (!message || message->GetType() != GameNetMessage::Type_DropRequest) continue;
            const auto& drop = static_cast<const GameMsgDropRequest&>(*message);
            EXPECT_EQ(drop.GetDropType(), GameMsgDropRequest::Drop_TooMuchLag);
            EXPECT_EQ(drop.GetFrame(), 0);
            ++drops;
        }
        return drops;
    }
    int32_t LostState() const { return queues.at(kLost).GetState(); }

    FakePeerNetwork network;
    PeerQueues queues;
    // Refers to the queues and the network rather than copying them, so it is declared last: built
    // after them and destroyed before them.
    Consolidations consolidations{queues, network};
};

TEST_F(Consolidating, AVoteThatAgreesCompletesAtOnce)
{
    Make({kLocal, kSecond, kLost}, 3);
    db::CaptureSink capture;
    Vote(kSecond, kLost, 3);
    EXPECT_TRUE(capture.Contains("P2PNET -- Received consolidation vote for 00000030 (frame 3)"));
    EXPECT_TRUE(capture.Contains("P2PNET -- Starting consolidation for peer 00000030"));
    EXPECT_TRUE(capture.Contains("P2PNET -- Voting for consolidation of 00000030 (frame 3)"));
    // Written while the consolidation starts: the local vote 3 is in, but the vote that started it
    // is counted only afterwards, so peer 20 still shows -1. Peer ids are printed in hex.
    EXPECT_TRUE(
        capture.Contains("Consolidation::IsDone (30) - not done, vote by 20 is for -1, highest 3, 2 votes received"));
    EXPECT_TRUE(capture.Contains("P2PNET -- Consolidation for 00000030 is completed"));
    EXPECT_EQ(LocalVotes(), std::vector<int32_t>{3});
    EXPECT_TRUE(Resent().empty()) << "the voter holds everything";
    EXPECT_EQ(LostState(), ReceiveQueue::State_Closed);
    EXPECT_TRUE(consolidations.GetConsolidations().empty());
    EXPECT_EQ(DropsSent(), 1u) << "two voters agreed";
    EXPECT_EQ(queues.at(kSecond).GetState(), ReceiveQueue::State_Active);
}

TEST_F(Consolidating, ResentCommandsExtendTheRunUntilTheVotesAgree)
{
    Make({kLocal, kSecond, kLost}, 3);
    db::CaptureSink capture;
    Vote(kSecond, kLost, 5);
    EXPECT_TRUE(capture.Contains("Consolidation::IsDone (30) - not done, lowest 3 highest 5, 2 votes received"));
    ASSERT_NE(consolidations.Find(kLost), nullptr);
    EXPECT_EQ(LostState(), ReceiveQueue::State_Consolidating);
    EXPECT_EQ(DropsSent(), 0u);

    Resend(kSecond, 5); // after a gap: adds nothing to the run
    EXPECT_EQ(LocalVotes(), std::vector<int32_t>{3});
    Resend(kSecond, 4); // closes the gap: the run now ends at 5
    EXPECT_EQ(LocalVotes(), (std::vector<int32_t>{3, 5}));
    // The second peer's vote of 5 was kept from the start, so the local vote of 5 completes it
    // without another vote from there.
    EXPECT_TRUE(consolidations.GetConsolidations().empty());
    EXPECT_EQ(LostState(), ReceiveQueue::State_Closed);
    EXPECT_EQ(DropsSent(), 1u);
}

TEST_F(Consolidating, APeerHoldingMoreResendsItOnTheFirstVoteOnly)
{
    Make({kLocal, kSecond, kLost}, 5);
    Vote(kSecond, kLost, 3);
    EXPECT_EQ(LocalVotes(), std::vector<int32_t>{5});
    // The second peer said its run ends at 3, and the local run ends at 5, so commands 4 and 5 are
    // what it lacks.
    EXPECT_EQ(Resent(), (std::vector<int32_t>{4, 5}));
    Vote(kSecond, kLost, 4); // not its first vote: nothing resent
    EXPECT_EQ(Resent(), (std::vector<int32_t>{4, 5}));
    ASSERT_NE(consolidations.Find(kLost), nullptr);
    Vote(kSecond, kLost, 5);
    EXPECT_TRUE(consolidations.GetConsolidations().empty());
    EXPECT_EQ(DropsSent(), 1u);
}

TEST_F(Consolidating, AVoterThatLeavesIsNotWaitedFor)
{
    Make({kLocal, kSecond, kThird, kLost}, 3);
    Vote(kSecond, kLost, 3);
    ASSERT_NE(consolidations.Find(kLost), nullptr) << "the third peer has not voted";
    EXPECT_TRUE(consolidations.Find(kLost)->IsVoter(kThird));
    // The two remaining votes are both 3, so removing the missing voter finishes the consolidation
    // within this call.
    consolidations.OnPeerDestroyed(kThird);
    EXPECT_TRUE(consolidations.GetConsolidations().empty());
    EXPECT_EQ(LostState(), ReceiveQueue::State_Closed);
    EXPECT_EQ(DropsSent(), 1u);
}

// Only the expected voters take part: a vote or a resent command from
// anyone else changes nothing, and no consolidation starts on it.
TEST_F(Consolidating, OnlyVotersTakePart)
{
    struct Case {
        const char* what;
        uint32_t sender;
        uint32_t lost;
        const char* log;
    };
    // The first three fail on the sender, the last three on the peer voted about: the local peer
    // and a closed or unknown one cannot be consolidated.
    const Case cases[] = {
        {"a stranger", 0x99, kLost, "P2PNET -- Ignoring consolidation vote for 00000030 from 00000099, not a voter"},
        {"the lost peer itself", kLost, kLost,
         "P2PNET -- Ignoring consolidation vote for 00000030 from 00000030, not a voter"},
        {"a closed peer", kThird, kLost,
         "P2PNET -- Ignoring consolidation vote for 00000030 from 00000040, not a voter"},
        {"about this machine", kSecond, kLocal, "P2PNET -- couldn't find or create a consolidation"},
        {"about a closed peer", kSecond, kThird, "P2PNET -- couldn't find or create a consolidation"},
        {"about a stranger", kSecond, 0x99, "P2PNET -- couldn't find or create a consolidation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is built once for the whole test, so each case starts from a new network and
        // queues, replaced in place because consolidations refers to these members.
        network = FakePeerNetwork();
        queues.clear();
        Make({kLocal, kSecond, kThird, kLost}, 3);
        queues.at(kThird).SetClosed();
        db::CaptureSink capture;
        Vote(c.sender, c.lost, 9);
        EXPECT_TRUE(capture.Contains(c.log)) << c.log;
        EXPECT_TRUE(consolidations.GetConsolidations().empty());
        EXPECT_TRUE(network.broadcast.empty());
        EXPECT_TRUE(network.sent.empty());
        EXPECT_EQ(queues.at(kLocal).GetState(), ReceiveQueue::State_Active);
        EXPECT_EQ(LostState(), ReceiveQueue::State_Active);
    }

    // In progress: a peer that is not among its voters neither votes nor
    // resends.
    network = FakePeerNetwork();
    queues.clear();
    Make({kLocal, kSecond, kThird, kLost}, 3);
    queues.at(kThird).SetClosed();
    Vote(kSecond, kLost, 5);
    ASSERT_NE(consolidations.Find(kLost), nullptr);
    // A copy, not a reference, so it still shows the votes as they were before the two calls
    // below.
    const auto votes = consolidations.Find(kLost)->GetVotes();
    Vote(kThird, kLost, 3);
    Vote(0x99, kLost, 3);
    EXPECT_EQ(consolidations.Find(kLost)->GetVotes(), votes);
    EXPECT_TRUE(Resent().empty());
    // 4 is the next command the run needs, so taking it from any of these senders would move the
    // end from 3 to 4.
    Resend(kThird, 4);
    Resend(0x99, 4);
    Resend(kLost, 4);
    EXPECT_EQ(queues.at(kLost).LastSequenceHeld(), 3u) << "no command taken from a non-voter";
    EXPECT_EQ(LocalVotes(), std::vector<int32_t>{3});
    // The same command from a voter is taken, which shows that the sender was the reason before.
    Resend(kSecond, 4);
    EXPECT_EQ(queues.at(kLost).LastSequenceHeld(), 4u);
}

// In a match of two the local peer is the only voter: its consolidation
// completes at once, but its word alone drops nobody.
TEST_F(Consolidating, ALoneVoterSendsNoDropRequest)
{
    Make({kLocal, kLost}, 2);
    EXPECT_EQ(consolidations.StartConsolidation(kLost), nullptr) << "completed at once";
    EXPECT_EQ(LocalVotes(), std::vector<int32_t>{2});
    EXPECT_EQ(LostState(), ReceiveQueue::State_Closed);
    EXPECT_EQ(DropsSent(), 0u);
    EXPECT_EQ(consolidations.StartConsolidation(kLost), nullptr) << "a closed peer is not consolidated again";
    // Still one vote: the second call broadcast nothing.
    EXPECT_EQ(LocalVotes(), std::vector<int32_t>{2});
}

TEST_F(Consolidating, ClearAndDump)
{
    Make({kLocal, kSecond, kLost}, 1);
    // A run ending at 1 here against a vote of 4 leaves the consolidation open, so there is
    // something to dump and clear.
    Vote(kSecond, kLost, 4);
    ASSERT_EQ(consolidations.GetConsolidations().size(), 1u);
    db::CaptureSink capture;
    consolidations.DumpConsolidations();
    EXPECT_TRUE(capture.Contains("Consolidation::DumpConsolidation (30) - 10 voted for 1"));
    EXPECT_TRUE(capture.Contains("Consolidation::DumpConsolidation (30) - 20 voted for 4"));
    consolidations.Clear();
    EXPECT_TRUE(consolidations.GetConsolidations().empty());
}

} // namespace
