/*
 * Checks host election, timeout and reconciliation rules as plain calculations, with no session,
 * transport or clock behind them. Each test builds peer standings and ballots by hand, passes them
 * to Electorate, Elapsed or PlanReconciliation, and compares the outcome with values worked out in
 * advance. The election tests run over tables whose row name is put into the failure trace, while
 * the reconciliation tests compare whole step lists, so the order of steps counts as well as their
 * content.
 */
#include "corvex/internal/session/SessionMigrationRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using namespace Corvex::Migration;
using Kind = ReconcileStep::Kind;

// The default reachability of 4 makes a peer one whose vote is waited for; the agreement test
// passes 0, 2 and 3 to cover the other outcomes.
PeerStanding Live(uint8_t id, int32_t reachability = 4)
{
    PeerStanding peer;
    peer.id = id;
    peer.reachability = reachability;
    return peer;
}

// Built from Live, like the two helpers below, so that a single flag differs and a changed result
// can only come from that flag.
PeerStanding Pending(uint8_t id)
{
    PeerStanding peer = Live(id);
    peer.pending = true;
    return peer;
}

PeerStanding Dying(uint8_t id)
{
    PeerStanding peer = Live(id);
    peer.dying = true;
    return peer;
}

// Sets droppedOut alone. A test that needs a peer both dropped out and dying sets the second flag
// itself.
PeerStanding DroppedOut(uint8_t id)
{
    PeerStanding peer = Live(id);
    peer.droppedOut = true;
    return peer;
}

// Ballots hold spans: the id lists live here, so take the ballots from the
// object that stays.
struct Votes {
    struct Entry {
        uint8_t sender;
        uint8_t proposed;
        std::vector<uint8_t> ids;
        int32_t state;
    };
    std::vector<Entry> entries;
    // Returns the object so that votes can be chained in one statement, in the order the ballots
    // will have.
    Votes& Add(uint8_t sender, uint8_t proposed, std::vector<uint8_t> ids, int32_t state = kMigrating)
    {
        entries.push_back({sender, proposed, std::move(ids), state});
        return *this;
    }
    std::vector<Ballot> Ballots() const
    {
        std::vector<Ballot> out;
        // The loop must go by reference: the span in each ballot then points into entries, whereas
        // a copied Entry would be gone at the end of its turn.
        for (const Entry& e : entries) out.push_back({e.sender, e.proposed, e.ids, e.state});
        return out;
    }
};

TEST(SessionMigrationRulesTest, PreferredHostIsTheLowestUsableId)
{
    struct Case {
        const char* name;
        uint8_t localId;
        std::vector<PeerStanding> peers;
        Votes votes;
        uint8_t preferred;
    };
    std::vector<Case> cases;
    // Peer 2 is live and lower, yet without a ballot the local id 3 wins.
    cases.push_back({"no votes: the local peer", 3, {Live(2), Live(3)}, {}, 3});
    {
        Votes v;
        v.Add(2, 2, {2, 3}).Add(3, 2, {2, 3});
        cases.push_back({"both propose 2", 3, {Dying(1), Live(2), Live(3)}, v, 2});
    }
    {
        // 2's proposal of itself counts only while 2 is a candidate.
        Votes v;
        v.Add(2, 2, {2, 3}).Add(3, 3, {2, 3});
        cases.push_back({"a dropped-out proposer", 3, {Dying(1), DroppedOut(2), Live(3)}, v, 3});
    }
    {
        // Proposal 1 has no vote of its own: the voter's list is used instead.
        Votes v;
        // The list is 1, 2, 3: peer 1 is dying here, so 2 is taken, although the local id is 4.
        v.Add(3, 1, {1, 2, 3});
        cases.push_back({"proposal without a vote uses the list", 4, {Dying(1), Live(2), Live(3), Live(4)}, v, 2});
    }
    {
        Votes v;
        // The same vote as above, but now 1 is live and 2 pending. The expected host is the local
        // id 4, not the listed live peers 1 or 3.
        v.Add(3, 1, {1, 2, 3});
        cases.push_back({"a pending id in the list is skipped", 4, {Live(1), Pending(2), Live(3), Live(4)}, v, 4});
    }
    {
        // A voter that is pending here does not count at all.
        Votes v;
        v.Add(2, 2, {2}).Add(1, 1, {1, 2});
        cases.push_back({"votes from non-candidates are ignored", 3, {Pending(1), Live(2), Live(3)}, v, 2});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a variable because electorate is used in a later statement; a temporary vector
        // would already be destroyed by then.
        const std::vector<Ballot> ballots = c.votes.Ballots();
        const Electorate electorate(c.localId, c.peers, ballots);
        EXPECT_EQ(electorate.GetPreferredHostID(), c.preferred);
    }
}

TEST(SessionMigrationRulesTest, ListFallbackIsLogged)
{
    // Has to exist before the election runs, since the message is logged during that call.
    db::CaptureSink capture;
    Votes v;
    v.Add(3, 1, {1, 2, 3});
    const std::vector<PeerStanding> peers{Dying(1), Live(2), Live(3), Live(4)};
    EXPECT_EQ(Electorate(4, peers, v.Ballots()).GetPreferredHostID(), 2);
    EXPECT_TRUE(Logged(capture, "Session::GetPreferredHostID - my PeerID 4 using peerlist and found peerID 2, instead "
                                "of using proposedHostID 1 by Peer:3"));
}

TEST(SessionMigrationRulesTest, AllVotesAgreeNeedsAVoteFromEveryLivePeerForThePreferredHost)
{
    struct Case {
        const char* name;
        std::vector<PeerStanding> peers;
        Votes votes;
        bool agree;
    };
    std::vector<Case> cases;
    cases.push_back({"no votes", {Live(2), Live(3)}, {}, false});
    {
        Votes v;
        v.Add(2, 2, {2, 3});
        cases.push_back({"one vote for two live peers", {Dying(1), Live(2), Live(3)}, v, false});
    }
    {
        Votes v;
        v.Add(2, 2, {2, 3}).Add(3, 2, {2, 3});
        cases.push_back({"both agree", {Dying(1), Live(2), Live(3)}, v, true});
    }
    {
        Votes v;
        // Whichever of 2 and 3 is preferred, one ballot names the other, so agreement is
        // impossible.
        v.Add(2, 2, {2, 3}).Add(3, 3, {2, 3});
        cases.push_back({"one proposes another", {Dying(1), Live(2), Live(3)}, v, false});
    }
    {
        // Unreachable (0) and relay-only-but-unused (3) peers need no vote.
        Votes v;
        v.Add(2, 2, {2});
        cases.push_back({"unreachable peers are not waited for", {Live(2), Live(3, 0), Live(4, 3)}, v, true});
    }
    {
        Votes v;
        // Reachability 2 still counts as a peer to wait for, so the missing ballot of 3 blocks
        // agreement.
        v.Add(2, 2, {2});
        cases.push_back({"indirect peers are waited for", {Live(2), Live(3, 2)}, v, false});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Electorate(2, c.peers, c.votes.Ballots()).AllVotesAgree(), c.agree);
    }
}

TEST(SessionMigrationRulesTest, OthersReportIdleIgnoresTheLocalVote)
{
    const std::vector<PeerStanding> peers{Live(2), Live(3)};
    Votes none;
    // With no ballots at all, nobody contradicts idleness and the answer is true.
    EXPECT_TRUE(Electorate(2, peers, none.Ballots()).OthersReportIdle());
    Votes waiting;
    waiting.Add(2, 2, {2, 3}, kHostWaiting).Add(3, 2, {2, 3}, kMigrating);
    EXPECT_FALSE(Electorate(2, peers, waiting.Ballots()).OthersReportIdle());
    Votes done;
    // The local peer 2 is still migrating, but only the ballot of 3 decides, and it says idle.
    done.Add(2, 2, {2, 3}, kMigrating).Add(3, 2, {2, 3}, kIdle);
    EXPECT_TRUE(Electorate(2, peers, done.Ballots()).OthersReportIdle());
}

TEST(SessionMigrationRulesTest, TimeoutsCountAcrossTheWrapOfTheMillisecondStamp)
{
    // The limit itself is not enough: 1000 ms have not elapsed, 1001 ms have.
    EXPECT_FALSE(Elapsed(1000, 0, kVoteIntervalMS));
    EXPECT_TRUE(Elapsed(1001, 0, kVoteIntervalMS));
    // 16 ms pass from 0xFFFFFFF0 to 0.
    EXPECT_FALSE(Elapsed(48000u - 16u, 0xFFFFFFF0u, kMigratingTimeoutMS));
    // 47985 ms after the wrap plus the 16 before it make 48001, one past the limit; the line above
    // gives exactly 48000.
    EXPECT_TRUE(Elapsed(48000u - 15u, 0xFFFFFFF0u, kMigratingTimeoutMS));
    EXPECT_STREQ(StateName(kIdle), "IDLE");
    EXPECT_STREQ(StateName(kMigrating), "MIGRATING");
    EXPECT_STREQ(StateName(kHostWaiting), "HOST_WAITING");
}

TEST(SessionMigrationRulesTest, ReconciliationAddsWhatEachVoterMissesAndRemovesWhatItShouldNotHave)
{
    // New host 2; peer 5 pending here, 6 dying here, 7 gone here.
    const std::vector<PeerStanding> peers{Live(2), Live(3), Live(4), Pending(5), Dying(6)};
    Votes v;
    v.Add(3, 2, {2, 3, 7});    // lacks 4, lists 7 which is gone
    v.Add(4, 2, {2, 3, 4, 5}); // lists pending 5
    const std::vector<ReconcileStep> steps = PlanReconciliation(2, peers, v.Ballots());

    ReconcileStep remove7{Kind::RemoveFromVoter, 3, 7};
    ReconcileStep hide5for3{Kind::HidePending, 3, 5};
    ReconcileStep remove5{Kind::RemoveFromVoter, 4, 5};
    // Peer 5 still exists here as pending, unlike 7, which is gone, so only this removal carries
    // the flag.
    remove5.pendingHere = true;
    ReconcileStep hide5for4{Kind::HidePending, 4, 5};
    // Voter 4 listed 5 and so already knows it; voter 3 did not, and its step leaves the flag
    // unset.
    hide5for4.known = true;
    // Steps are grouped by voter, and within a voter removals come first, then additions, then
    // hidden peers. The new host 2 gets no step for itself.
    const std::vector<ReconcileStep> expected{
        remove7,   {Kind::AddToVoter, 3, 4}, hide5for3, {Kind::HideDying, 3, 6}, remove5,
        hide5for4, {Kind::HideDying, 4, 6},
    };
    EXPECT_EQ(steps, expected);
}

TEST(SessionMigrationRulesTest, AVoterForAnotherHostIsDroppedAndLaterVotersAreToldSo)
{
    // Both flags matter below: droppedOut is carried into the removal step, and the peer is also
    // hidden as dying.
    PeerStanding leaving = DroppedOut(5);
    leaving.dying = true;
    const std::vector<PeerStanding> peers{Live(2), Live(3), Live(4), leaving};
    Votes v;
    v.Add(3, 3, {2, 3, 4}); // chose itself
    v.Add(4, 2, {2, 3, 4, 5});
    const std::vector<ReconcileStep> steps = PlanReconciliation(2, peers, v.Ballots());
    ReconcileStep remove3{Kind::RemoveFromVoter, 4, 3};
    ReconcileStep remove5{Kind::RemoveFromVoter, 4, 5};
    remove5.droppedOut = true;
    // Voter 3 gets nothing but its drop. Voter 4, handled after it, listed 3 and must remove it,
    // and 3 is then hidden as dying just like 5.
    const std::vector<ReconcileStep> expected{
        {Kind::DropVoter, 3, 3}, remove3, remove5, {Kind::HideDying, 4, 3}, {Kind::HideDying, 4, 5},
    };
    EXPECT_EQ(steps, expected);
}

TEST(SessionMigrationRulesTest, AVoterWithoutAVoteIsDropped)
{
    const std::vector<PeerStanding> peers{Live(2), Live(3)};
    const std::vector<ReconcileStep> steps = PlanReconciliation(2, peers, {});
    // The last field is 0 as there is no ballot; in the test above it is 3, where the voter
    // proposed itself. Host 2 has no ballot either, but is not dropped.
    const std::vector<ReconcileStep> expected{{Kind::DropVoter, 3, 0}};
    EXPECT_EQ(steps, expected);
}

} // namespace
