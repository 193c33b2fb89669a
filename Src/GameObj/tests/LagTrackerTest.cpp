// Lag complaints: lag times by step, complaints and their broadcast, when
// the local player drops himself, and when the lag-vote screen asks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Src/GameObj/LagTracker.h"
#include "Src/GameObj/tests/FakePeerNetwork.h"

namespace {

constexpr uint64_t kClientHigh = 0x0000000300000000ull; // the client's ids carry a high half
// This is also the first id that Peers() makes, so every tracker built from Peers() holds a record
// for the local player.
constexpr uint64_t kMe = kClientHigh | 0x10;

// Ids step by 0x10 below the shared high half: Peers(3) ends in 0x10, 0x20 and 0x30. The tests
// often pass just that low half, which must find the same record as the full id.
std::vector<uint64_t> Peers(size_t count)
{
    std::vector<uint64_t> peers;
    for (size_t i = 0; i < count; ++i) peers.push_back(kClientHigh | (0x10 * (i + 1)));
    return peers;
}

// The fake network names kMe both as the local peer and as the local player's peer, so complaints
// about 0x10 are about this machine. Tests that need a machine without a player clear
// hasLocalPlayer.
class Lag : public ::testing::Test {
protected:
    Lag()
    {
        network.localPeer = kMe;
        network.localPlayerPeer = kMe;
    }
    FakePeerNetwork network;
};

TEST_F(Lag, LagTimeCountsAWholeEpisodeOnceItReachesTheThreshold)
{
    LagTracker tracker(Peers(2), network);
    const uint64_t them = kClientHigh | 0x20;
    tracker.SetLagging(0x20, true); // the high half is not needed
    struct Step {
        float current;
        float total;
    };
    // Each step adds 0.5 s. The current lag shows at once, but the total stays 0 until the episode
    // reaches 2 s; the fourth step then books all 2.0 s, not just the last 0.5, and later steps
    // add to it as they come.
    const Step steps[] = {{0.5f, 0.0f}, {1.0f, 0.0f}, {1.5f, 0.0f}, {2.0f, 2.0f}, {2.5f, 2.5f}, {3.0f, 3.0f}};
    int number = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(++number);
        tracker.Update(0.5f);
        EXPECT_FLOAT_EQ(tracker.FindRecord(them)->currentLag, step.current);
        EXPECT_FLOAT_EQ(tracker.FindRecord(them)->totalLag, step.total);
    }
    tracker.SetLagging(them, false);
    // The current lag is read after an update with the flag off: it falls to 0, while the 3.0 s
    // already booked stay in the total.
    tracker.Update(0.5f);
    EXPECT_FLOAT_EQ(tracker.FindRecord(them)->currentLag, 0.0f);
    EXPECT_FLOAT_EQ(tracker.FindRecord(them)->totalLag, 3.0f);
    EXPECT_FLOAT_EQ(tracker.FindRecord(kMe)->totalLag, 0.0f) << "not lagging";
    tracker.SetLagging(0x99, true); // nobody's record
    tracker.Update(0.5f);
}

TEST(LagTracker, ComplaintsNeededByPlayers)
{
    // Indexed by records - 2, starting at two players. The values are half the records rounded up:
    // 3 records need 2 complaints, 8 need 4.
    const int32_t needed[] = {1, 2, 2, 3, 3, 4, 4};
    for (size_t records = 2; records <= 8; ++records) {
        SCOPED_TRACE(records);
        EXPECT_EQ(LagTracker::ComplaintsNeeded(records), needed[records - 2]);
    }
}

// The local player drops himself when enough others complain while they
// really wait on him.
TEST_F(Lag, SelfDropNeedsEnoughComplaintsWhileTheOthersWait)
{
    struct Complaint {
        uint32_t complainer;
        uint8_t vote;
    };
    struct Case {
        const char* what;
        size_t players;
        std::vector<Complaint> complaints; // about the local player (0x10)
        float waitedOn;                    // seconds the others have waited on us
        bool drops;
    };
    // The rows vary one condition at a time around a drop: distinct complainers with a non-zero
    // vote, known to the tracker and not the local player, and a wait of 2 s. With four players
    // two such complaints are needed, with two players one.
    const Case cases[] = {
        {"four, two complaints", 4, {{0x20, 1}, {0x30, 1}}, 2.0f, true},
        {"four, one complaint", 4, {{0x20, 1}}, 2.0f, false},
        {"four, a passing hitch", 4, {{0x20, 1}, {0x30, 1}}, 1.5f, false},
        {"four, a complaint repeated", 4, {{0x20, 1}, {0x20, 1}}, 2.0f, false},
        {"four, one withdrawn", 4, {{0x20, 1}, {0x30, 1}, {0x30, 0}}, 2.0f, false},
        {"four, vote 0 does not count", 4, {{0x20, 1}, {0x30, 0}}, 2.0f, false},
        {"four, nobody waits", 4, {{0x20, 1}, {0x30, 1}, {0x40, 1}}, 0.0f, false},
        {"two, the other complains while waiting", 2, {{0x20, 1}}, 2.0f, true},
        {"two, one peer alone", 2, {{0x20, 1}}, 0.0f, false},
        {"two, a stranger complains", 2, {{0x99, 1}}, 2.0f, false},
        {"two, complaining about oneself", 2, {{0x10, 1}}, 2.0f, false},
        {"eight, four complaints", 8, {{0x20, 1}, {0x30, 1}, {0x40, 1}, {0x50, 1}}, 2.0f, true},
        {"eight, three complaints", 8, {{0x20, 1}, {0x30, 1}, {0x40, 1}}, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake network belongs to the fixture and outlives each row, while the tracker is new,
        // so old drops must go before the next row counts its own.
        network.drops.clear();
        LagTracker tracker(Peers(c.players), network);
        for (const Complaint& complaint : c.complaints)
            tracker.AddComplaint(complaint.complainer, 0x10, complaint.vote);
        tracker.SetLagging(kMe, c.waitedOn > 0.0f);
        // The whole wait arrives in one update. The further 0.1 s shows that a request is not
        // repeated, and it is small enough that the 1.5 s row ends at 1.6 s, still short of the
        // threshold.
        tracker.Update(c.waitedOn);
        tracker.Update(0.1f);
        if (c.drops) {
            EXPECT_EQ(network.drops,
                      (std::vector<FakePeerNetwork::Drop>{{kMe, GameMsgDropRequest::Drop_TooMuchLag, 0}}))
                << "asked once";
        } else {
            EXPECT_TRUE(network.drops.empty());
        }
        EXPECT_EQ(tracker.HasRequestedDrop(), c.drops);
    }
}

TEST_F(Lag, AfterAPeerLeavesNewComplaintsAreNeeded)
{
    LagTracker tracker(Peers(4), network);
    tracker.AddComplaint(0x20, 0x10, 1);
    tracker.AddComplaint(0x30, 0x10, 1);
    // Removing any peer also clears the complaints held against those who stay, although the two
    // complainers here, 0x20 and 0x30, are still in the match.
    tracker.RemovePeer(0x40);
    ASSERT_EQ(tracker.GetRecords().size(), 3u);
    EXPECT_TRUE(tracker.FindRecord(kMe)->complaints.empty());
    tracker.SetLagging(kMe, true);
    // The wait alone is now long enough, so from here on just the missing complaints hold the drop
    // back.
    tracker.Update(2.0f);
    EXPECT_TRUE(network.drops.empty());
    tracker.AddComplaint(0x40, 0x10, 1); // gone: not counted
    tracker.AddComplaint(0x20, 0x10, 1);
    tracker.Update(0.1f);
    EXPECT_TRUE(network.drops.empty());
    // This is the second valid complaint, and three records need two; the next update sends the
    // request.
    tracker.AddComplaint(0x30, 0x10, 1);
    tracker.Update(0.1f);
    EXPECT_EQ(network.drops.size(), 1u);
    tracker.Clear();
    EXPECT_TRUE(tracker.GetRecords().empty());
}

TEST_F(Lag, ComplainingBroadcastsOncePerPeer)
{
    LagTracker tracker(Peers(3), network);
    EXPECT_FALSE(tracker.HasComplained(0x20));
    tracker.Complain(0x20, 1);
    // A second call for the same peer neither sends again nor changes the stored vote, which stays
    // 1. AddComplaint differs: there a later vote replaces the earlier one.
    tracker.Complain(0x20, 0);
    ASSERT_EQ(network.broadcast.size(), 1u);
    // The peer goes out as its low 32 bits, low byte first: 0x20, 0, 0, 0. The last byte matches
    // the first call's vote of 1.
    EXPECT_EQ(network.broadcast[0], (std::vector<uint8_t>{0x70, 0x20, 0, 0, 0, 0x01}));
    EXPECT_TRUE(tracker.HasComplained(0x20));
    EXPECT_TRUE(tracker.HasComplained(kClientHigh | 0x20));
    const LagRecord& them = *tracker.FindRecord(0x20);
    ASSERT_EQ(them.complaints.size(), 1u);
    // The complainer is stored by its low half too, although kMe carries the high one.
    EXPECT_EQ(them.complaints[0].complainer, 0x10u);
    EXPECT_EQ(them.complaints[0].vote, 1);

    tracker.Complain(kMe, 1);  // not about oneself
    tracker.Complain(0x99, 1); // nor about a stranger
    EXPECT_EQ(network.broadcast.size(), 1u);
    network.hasLocalPlayer = false;
    tracker.Complain(0x30, 1);
    EXPECT_EQ(network.broadcast.size(), 1u) << "no local player, nobody to complain";
    // The question is asked for the local player, so without one the answer is false even though a
    // complaint about 0x20 was made before.
    EXPECT_FALSE(tracker.HasComplained(0x20));
}

TEST_F(Lag, ComplaintsAreKeptByComplainerInOrder)
{
    LagTracker tracker(Peers(5), network);
    // Four calls with 0x20 twice leave three entries, sorted by complainer and not by arrival.
    for (uint32_t complainer : {0x40u, 0x20u, 0x50u, 0x20u}) tracker.AddComplaint(complainer, 0x30, 1);
    // The later vote overwrites the entry of 0x40 in place, so the middle vote becomes 0 and no
    // entry is added.
    tracker.AddComplaint(0x40, 0x30, 0);
    std::vector<uint64_t> complainers;
    std::vector<uint8_t> votes;
    for (const LagComplaint& complaint : tracker.FindRecord(0x30)->complaints) {
        complainers.push_back(complaint.complainer);
        votes.push_back(complaint.vote);
    }
    EXPECT_EQ(complainers, (std::vector<uint64_t>{0x20, 0x40, 0x50}));
    EXPECT_EQ(votes, (std::vector<uint8_t>{1, 0, 1}));
}

TEST_F(Lag, TheDialogAsksAboutLaggingPeersAndUnansweredLongLaggers)
{
    LagTracker tracker(Peers(3), network);
    EXPECT_FALSE(tracker.ShouldShowLagDialog(false));
    tracker.SetLagging(kMe, true); // the others wait on us: nothing to ask
    tracker.Update(3.0f);
    EXPECT_FALSE(tracker.ShouldShowLagDialog(false));

    tracker.SetLagging(0x20, true);
    tracker.Update(1.0f);
    EXPECT_FALSE(tracker.ShouldShowLagDialog(false)) << "1 s: not yet";
    tracker.Update(1.0f);
    EXPECT_TRUE(tracker.ShouldShowLagDialog(false));
    // With true, the current lag of 2 s is not enough; that form looks for a peer with a long
    // total that the local player has not answered yet.
    EXPECT_FALSE(tracker.ShouldShowLagDialog(true)) << "2 s in total";
    // 2 s are booked already, and 43 more updates of 1 s make 45.
    for (int i = 0; i < 43; ++i) tracker.Update(1.0f);
    EXPECT_TRUE(tracker.ShouldShowLagDialog(true)) << "45 s in total";
    // A vote of 0 is an answer as well: it ends the question about the long total, but not the one
    // about a peer lagging right now.
    tracker.Complain(0x20, 0);
    EXPECT_FALSE(tracker.ShouldShowLagDialog(true)) << "answered";
    EXPECT_TRUE(tracker.ShouldShowLagDialog(false)) << "still lagging";
    tracker.SetLagging(0x20, false);
    tracker.Update(0.1f);
    EXPECT_FALSE(tracker.ShouldShowLagDialog(false));

    tracker.SetLagging(0x30, true);
    tracker.Update(2.0f);
    EXPECT_TRUE(tracker.ShouldShowLagDialog(false));
    // Peer 0x30 still lags here, so the missing local player alone turns the answer to false.
    network.hasLocalPlayer = false;
    EXPECT_FALSE(tracker.ShouldShowLagDialog(false));
}

} // namespace
