// Host migration and integrity checks between whole sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/session/tests/SessionMigrationHarness.h"

namespace {

using Corvex::Peer;
using Corvex::Session;
using MigrationHarness::MigrationMachine;

// The fixture and its tests take whole sessions through the loss of a host and check what each
// survivor reports. Most tests remove the host, run until a machine's event list shows the
// migration, then compare session state, event order and captured log lines. Others skip the
// network and hand integrity checks straight to a session under the shared mutex, to look at the
// vote table step by step.
class SessionMigrationTest : public MigrationHarness::Fixture {
protected:
    // Cuts machine `index` off from every other one, as when it vanishes.
    void Isolate(size_t index)
    {
        // One lock covers the whole loop, so nobody else who takes this mutex finds the machine
        // only half cut off.
        NetworkMutex::ScopedLock lock(mutex);
        for (size_t i = 0; i < machines.size(); ++i) {
            // Only pairs that include `index` are blocked. With three machines and index 0 these
            // are 0-1 and 0-2; 1-2 stays open, which the survivors need to agree on a host.
            if (i != index) network.Block(machines[index]->Address(), machines[i]->Address());
        }
    }

    // The whole text must match: "PeerHostMigrationEvent 1>2" is a move from host 1 to host 2, and
    // a move to another host does not count.
    bool Migrated(MigrationMachine& machine, const std::string& event)
    {
        return std::find(machine.events.begin(), machine.events.end(), event) != machine.events.end();
    }

    uint8_t HostId(MigrationMachine& machine) { return machine.session.GetHostPeerID(); }
};

bool MigrationLogHas(const db::CaptureSink& capture, const std::string& part)
{
    // A part of a line is enough, so callers need not spell out what stands before or after it.
    for (const std::string& line : capture.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// `expected` appears in `events` in this order (other events may come between).
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& expected)
{
    auto at = events.begin();
    for (const std::string& want : expected) {
        at = std::find(at, events.end(), want);
        if (at == events.end()) return false;
        // Step past the match, so that one event cannot serve two expected entries: {"A", "A"}
        // needs two of them. After a match on the last event the next search covers an empty range
        // and fails as it should.
        ++at;
    }
    return true;
}

TEST_F(SessionMigrationTest, WhenTheHostVanishesTheOthersElectTheLowestIdAndCarryOn)
{
    for (int i = 0; i < 3; ++i) AddMachine();
    HostAndJoin();
    MigrationMachine& two = *machines[1];
    MigrationMachine& three = *machines[2];
    // The event texts and log lines below name peers by number, so the ids are pinned down first.
    ASSERT_EQ(two.session.GetLocalPeerID(), 2);
    ASSERT_EQ(three.session.GetLocalPeerID(), 3);

    // The capture has to exist before the host is cut off, or the first lines of the migration
    // would be missed.
    db::CaptureSink capture;
    Isolate(0);
    ASSERT_TRUE(RunUntil(
        [&] { return Migrated(two, "PeerHostMigrationEvent 1>2") && Migrated(three, "PeerHostMigrationEvent 1>2"); },
        120000));
    EXPECT_TRUE(two.session.IsHost());
    EXPECT_FALSE(three.session.IsHost());
    EXPECT_EQ(HostId(three), 2);
    EXPECT_EQ(two.session.GetMigrateState(), Session::MIGRATE_IDLE);
    EXPECT_EQ(three.session.GetMigrateState(), Session::MIGRATE_IDLE);
    for (MigrationMachine* machine : {&two, &three}) {
        SCOPED_TRACE(machine->session.GetLocalPeerID());
        // Each survivor must hear that the old host is gone before it hears of the new one.
        EXPECT_TRUE(InOrder(machine->events, {"PeerDisconnectionEvent 1", "PeerHostMigrationEvent 1>2"}));
    }
    EXPECT_TRUE(Logged(capture, "Session::BeginMigration - my PeerID 2"));
    EXPECT_TRUE(Logged(capture, "Session::BeginMigration - my PeerID 3"));
    EXPECT_TRUE(
        Logged(capture, "Session::EndMigrationStage - my PeerID 3 not host, send final IntegrityCheck to host 2"));
    EXPECT_TRUE(Logged(capture, "Session::EndMigrationStage - my PeerID 2 I am the host"));
    // The vote has to end by agreement here; a time-out could also leave 2 as host and hide a
    // broken vote.
    EXPECT_FALSE(Logged(capture, "Local Peer 2 Migration Timed Out"));

    // The session carries on under its new host.
    ASSERT_TRUE(three.session.SendData(0, 2, 1, "after", 5));
    ASSERT_TRUE(RunUntil([&] { return !two.data.empty(); }, 2000));
    // An entry in `data` is the sender's id, a colon and the text, so five bytes from peer 3 read
    // "3:after".
    EXPECT_EQ(two.data.back(), "3:after");
}

TEST_F(SessionMigrationTest, AHostThatLeavesIsReplacedAtOnce)
{
    for (int i = 0; i < 3; ++i) AddMachine();
    HostAndJoin();
    MigrationMachine& two = *machines[1];
    MigrationMachine& three = *machines[2];
    // The old host says goodbye and stays reachable, so the wait below allows 5000 ms against the
    // 120000 ms given to a host that vanishes.
    machines[0]->session.Disconnect(Corvex::SessionOperationInfo(0, "leaving"));
    // No route has to go silent: the host's own removal starts the vote.
    ASSERT_TRUE(RunUntil(
        [&] { return Migrated(two, "PeerHostMigrationEvent 1>2") && Migrated(three, "PeerHostMigrationEvent 1>2"); },
        5000));
    EXPECT_TRUE(two.session.IsHost());
    EXPECT_EQ(HostId(three), 2);
}

TEST_F(SessionMigrationTest, AMigrationWithoutAgreementEndsByTimeOutAndDropsTheVoterThatDisagrees)
{
    // The host vanishes and 2 and 3 cannot reach each other either; what
    // 2 holds as 3's vote stays "3, still migrating", so 2 never sees
    // agreement nor 3 finishing, and both of its stages end by time-out.
    for (int i = 0; i < 3; ++i) AddMachine();
    HostAndJoin();
    MigrationMachine& two = *machines[1];
    db::CaptureSink capture;
    Isolate(0);
    {
        NetworkMutex::ScopedLock lock(mutex);
        // Isolating machine 0 left this link as the last one open between the survivors.
        network.Block(two.Address(), machines[2]->Address());
    }
    // The made-up votes may start only once 2 is migrating, since an idle peer answers such a
    // check instead of recording it.
    ASSERT_TRUE(RunUntil([&] { return two.session.GetMigrateState() == Session::MIGRATE_MIGRATING; }, 60000));
    beforePasses = [&] {
        Peer* three = two.session.FindPeer(3);
        // Stop once 3 has been dropped or the migration is over; there is no peer to speak for, or
        // no vote to disturb.
        if (three == nullptr || two.session.GetMigrateState() == Session::MIGRATE_IDLE) return;
        Corvex::SessionMessage::IntegrityCheckMessage check;
        check.proposedHost = 3;
        check.migrateState = Session::MIGRATE_MIGRATING;
        // The list names both survivors, so the two differ only over who becomes host.
        check.peerIds.PushBack(2);
        check.peerIds.PushBack(3);
        two.session.OnIntegrityCheck(three, check);
    };
    // The host's removal waits in the queue: the owner gets nothing while
    // the migration runs.
    EXPECT_GE(two.session.GetQueuedEventCount(), 1u);
    EXPECT_TRUE(EventsOf(two, "PeerDisconnectionEvent").empty());

    // Peer 2 also sends its vote to itself, so each such line marks one round of voting. The last
    // number is MIGRATE_MIGRATING printed as a value.
    const std::string ownVote = "Session::OnIntegrityCheck - we peer 2 (we're not host) migrateState MIGRATING  Got "
                                "INTEGRITYCHECK from peer 2 proposing peer 2 migrateState 1";
    // Rounds before the window are subtracted, so only those of the next 10000 ms count.
    const size_t votesBefore = CountLogged(capture, ownVote);
    RunFor(10000);
    const size_t votesIn10s = CountLogged(capture, ownVote) - votesBefore;
    // Nine is allowed because the gap may run slightly over a second: at 1010 ms, a window opening
    // just after a vote sees the ninth at 9090 and misses the tenth at 10100.
    EXPECT_GE(votesIn10s, 9u) << "a vote about every second";
    EXPECT_LE(votesIn10s, 10u) << "at most one vote a second";
    EXPECT_TRUE(EventsOf(two, "PeerDisconnectionEvent").empty());

    ASSERT_TRUE(RunUntil([&] { return two.session.GetMigrateState() == Session::MIGRATE_HOST_WAITING; }, 40000));
    EXPECT_TRUE(Logged(capture, "Local Peer 2 Migration Timed Out"));
    // The first time-out only moves 2 on to waiting for the others; it becomes host when the
    // second stage runs out as well.
    EXPECT_FALSE(two.session.IsHost());
    ASSERT_TRUE(RunUntil([&] { return two.session.IsHost(); }, 6000));
    EXPECT_TRUE(Logged(capture, "Local Peer 2 HOST_WAITING_MIGRATION_COMPLETE Timed Out"));
    EXPECT_TRUE(Logged(capture, "Session::EndMigrationStage - my PeerID 2 I am the host"));
    // Without this check an agreement reached by mistake could pass for the time-out path.
    EXPECT_FALSE(Logged(capture, "Session::AllVotesAgree - my peerID: 2 everyone agreed this is rare"));
    // A little more running time lets the removal of 3 reach the owner's event list.
    RunFor(200);
    // 3 voted for itself: the new host removes it from the session.
    EXPECT_TRUE(
        InOrder(two.events, {"PeerDisconnectionEvent 1", "PeerHostMigrationEvent 1>2", "PeerDisconnectionEvent 3"}));
    EXPECT_TRUE(MigrationLogHas(capture, "Session - EndMigrationStage - Drop Peer don't think I am the host (they've "
                                         "chosen 3)"));
}

TEST_F(SessionMigrationTest, ACheckToItselfRecordsOneVotePerSenderWithoutTraffic)
{
    AddMachine();
    HostAndJoin();
    Session& session = machines[0]->session;
    NetworkMutex::ScopedLock lock(mutex);
    const uint64_t sent = network.GetDatagramsSent();
    Peer* local = session.GetLocalPeer();
    session.SendIntegrityCheck(1, local, false, Session::MIGRATE_MIGRATING);
    // The second check comes from the same sender, peer 1, so it replaces the first vote: proposed
    // host 1 becomes 7 and the state changes with it. The count stays at one.
    session.SendIntegrityCheck(7, local, false, Session::MIGRATE_HOST_WAITING);
    ASSERT_EQ(session.GetVotes().Count(), 1u);
    Session::MigrationVote vote;
    ASSERT_TRUE(session.FindMigrationVote(1, vote));
    EXPECT_EQ(vote.proposedHost, 7);
    EXPECT_EQ(vote.migrateState, Session::MIGRATE_HOST_WAITING);
    ASSERT_EQ(vote.peerIds.Count(), 1u);
    EXPECT_EQ(vote.peerIds[0], 1);
    EXPECT_FALSE(session.FindMigrationVote(2, vote));
    // A pass of the manager gives anything left waiting the chance to go out before the datagram
    // count is compared.
    machines[0]->manager.Process();
    EXPECT_EQ(network.GetDatagramsSent(), sent);
    session.ResetMigration();
}

TEST_F(SessionMigrationTest, AnIdlePeerAnswersAMigratingCheckWithItsHostAndDoesNotMigrate)
{
    AddMachine();
    AddMachine();
    HostAndJoin();
    Session& host = machines[0]->session;
    Session& client = machines[1]->session;
    db::CaptureSink capture;
    {
        NetworkMutex::ScopedLock lock(mutex);
        Corvex::SessionMessage::IntegrityCheckMessage check;
        check.proposedHost = 2;
        check.migrateState = Session::MIGRATE_MIGRATING;
        check.peerIds.PushBack(2);
        host.OnIntegrityCheck(host.FindPeer(2), check);
        EXPECT_EQ(host.GetMigrateState(), Session::MIGRATE_IDLE);
        // An idle host does not even store the vote, so a stray check leaves nothing behind for a
        // later migration.
        EXPECT_EQ(host.GetVotes().Count(), 0u);
    }
    EXPECT_TRUE(Logged(capture, "Session::OnIntegrityCheck - we peer 1 (we're host) migrateState IDLE  Got "
                                "INTEGRITYCHECK from peer 2 proposing peer 2 migrateState 1"));
    // The answer reaches the client, which records it as a vote for the host.
    ASSERT_TRUE(RunUntil(
        [&] {
            // The lock is taken for each look only, not across the wait.
            NetworkMutex::ScopedLock lock(mutex);
            return client.GetVotes().Count() == 1;
        },
        2000));
    NetworkMutex::ScopedLock lock(mutex);
    Session::MigrationVote vote;
    ASSERT_TRUE(client.FindMigrationVote(1, vote));
    EXPECT_EQ(vote.proposedHost, 1);
    EXPECT_EQ(vote.migrateState, Session::MIGRATE_IDLE);
    // Recording the host's idle vote must not push the client into a migration either.
    EXPECT_EQ(client.GetMigrateState(), Session::MIGRATE_IDLE);
    client.ResetMigration();
}

TEST_F(SessionMigrationTest, AMigrationDestroysPendingPeersAndTheirQueuedAcceptEvents)
{
    AddMachine();
    HostAndJoin();
    MigrationMachine& host = *machines[0];
    // This machine is added after HostAndJoin so that it is still outside the session and can be
    // caught halfway through joining.
    AddMachine();
    takeEvents = false; // the owner has not looked at the joiner yet
    NetworkArray<uint8_t> custom;
    NetworkArray<Corvex::basic_string<char>> services;
    ASSERT_TRUE(machines[1]->session.Connect(kSessionId, host.AddressText().c_str(), services, custom,
                                             OwningPtr<Corvex::ILobbyRelay>()));
    ASSERT_TRUE(RunUntil([&] { return host.session.GetQueuedEventCount() == 1; }, 2000));
    db::CaptureSink capture;
    {
        NetworkMutex::ScopedLock lock(mutex);
        // The pending joiner already counts as a peer, which is why the count falls from 2 to 1
        // below.
        ASSERT_EQ(host.session.GetPeerCount(), 2u);
        // A check from the joiner itself changes nothing: it has no say yet.
        Corvex::SessionMessage::IntegrityCheckMessage fromJoiner;
        fromJoiner.proposedHost = 2;
        fromJoiner.migrateState = Session::MIGRATE_MIGRATING;
        host.session.OnIntegrityCheck(host.session.FindPeer(2), fromJoiner);
        EXPECT_EQ(host.session.GetPeerCount(), 2u);
        EXPECT_EQ(host.session.GetVotes().Count(), 0u);
        EXPECT_TRUE(Logged(capture, "Session::OnIntegrityCheck - ignoring INTEGRITYCHECK from pending peer 2"));
        // The host's own migrating vote is what clears out pending peers. The queued event must go
        // with the peer, or the owner would later be asked about one that no longer exists.
        host.session.SendIntegrityCheck(1, host.session.GetLocalPeer(), false, Session::MIGRATE_MIGRATING);
        EXPECT_EQ(host.session.GetPeerCount(), 1u);
        EXPECT_EQ(host.session.GetQueuedEventCount(), 0u);
        Session::MigrationVote vote;
        ASSERT_TRUE(host.session.FindMigrationVote(1, vote));
        EXPECT_EQ(vote.peerIds.Count(), 1u) << "the pending peer is not counted";
        host.session.ResetMigration();
    }
    EXPECT_TRUE(Logged(capture, "Session::DestroyPeer - deallocating peer 2"));
    // The owner finds nothing to accept or refuse.
    EXPECT_FALSE(host.session.GetEvent());
    // This line would show that an event outlived its peer and GetEvent looked for it in vain.
    EXPECT_FALSE(Logged(capture, "Session::GetEvent could not find Peer 2 in pending peer list, why?"));
}

// A suite name of its own lets a test filter pick or leave out the runs over real sockets.
class SessionMigrationUdpTest : public SessionMigrationTest {};

TEST_F(SessionMigrationUdpTest, ThreeSessionsJoinAndMigrateOverLoopback)
{
    // The `true` here goes with the one given to HostAndJoin and to both RunUntil calls; keep them
    // together.
    for (int i = 0; i < 3; ++i) AddMachine(true);
    HostAndJoin(true);
    MigrationMachine& two = *machines[1];
    MigrationMachine& three = *machines[2];
    machines[0]->session.Disconnect(Corvex::SessionOperationInfo(0, "leaving"));
    ASSERT_TRUE(RunUntil(
        [&] { return Migrated(two, "PeerHostMigrationEvent 1>2") && Migrated(three, "PeerHostMigrationEvent 1>2"); },
        10000, true));
    EXPECT_TRUE(two.session.IsHost());
    EXPECT_EQ(HostId(three), 2);
    ASSERT_TRUE(three.session.SendData(0, 2, 1, "udp", 3));
    ASSERT_TRUE(RunUntil([&] { return !two.data.empty(); }, 2000, true));
    EXPECT_EQ(two.data.back(), "3:udp");
}

} // namespace
