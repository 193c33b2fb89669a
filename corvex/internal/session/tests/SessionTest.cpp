// Sessions hosting, joining, leaving and refusing joiners between machines
// in one process, over the in-memory network and over loopback UDP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/tests/SessionHarness.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace Corvex {

// Reaches into a session for the cases the wire cannot set up cheaply.
class SessionTestAccess {
public:
    // Puts an admitted peer straight into m_peers: no join request, no address and no event. The
    // uid is offset by the id, so peers added under different ids never share one; id 9 gets
    // 0xABC00009. The peer stays with the session, and no test deletes it.
    static void AddPeer(Session& session, uint8_t id)
    {
        Peer* peer = new Peer(&session);
        peer->SetId(id);
        peer->SetPending(false);
        peer->SetUid(0xABC00000ull + id);
        session.m_peers.PushBack(peer);
    }
};

} // namespace Corvex

namespace {

using Corvex::Session;
using Corvex::SessionOperationInfo;
using SessionHarness::SessionCluster;
using SessionHarness::SessionMachine;
using Events = std::vector<std::string>;

// Host and joiners must name the same session, so the tests share this id. The challenge test
// departs from it on purpose, with kAnySessionId and a forged value.
constexpr int64_t kSessionId = 0x1234;

class SessionTest : public SessionHeapTest {};

// Hosts on machine 0 and joins every other machine, one at a time.
bool HostAndJoinAll(SessionCluster& cluster)
{
    // Returns false at the first step that fails or times out, so callers wrap it in ASSERT_TRUE.
    // The join events stay queued on the machines, and a test that wants a clean slate drains them
    // afterwards.
    if (!cluster[0].Host(kSessionId)) return false;
    // Host() returns while the session is still connecting, so pump until it is up before the
    // first joiner knocks.
    if (!cluster.PumpUntil([&] { return cluster[0].State() == Session::STATE_CONNECTED; })) return false;
    // Waiting for one joiner to connect before starting the next is what makes ids predictable:
    // machine i becomes peer i + 1. The tests below name peers by that rule.
    for (size_t i = 1; i < cluster.Size(); ++i) {
        if (!cluster[i].Join(kSessionId, cluster[0])) return false;
        if (!cluster.PumpUntil([&] { return cluster[i].State() == Session::STATE_CONNECTED; })) return false;
    }
    // Everyone learns of everyone.
    return cluster.PumpUntil([&] {
        // A connected joiner knows the peers before it, but the earlier clients hear of it later,
        // by message. Without this last wait a test could start with peer lists of different
        // lengths.
        for (size_t i = 0; i < cluster.Size(); ++i) {
            if (cluster[i].session->GetPeerCount() != cluster.Size()) return false;
        }
        return true;
    });
}

TEST_F(SessionTest, AHostGetsIdOneReportsItsOwnPeerThenConnects)
{
    // The capture is set up before the cluster, so it also sees what the sessions log while
    // hosting and joining.
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& host = cluster.Add();
    ASSERT_TRUE(host.initialized);
    EXPECT_EQ(host.State(), Session::STATE_DISCONNECTED);
    ASSERT_TRUE(host.Host(kSessionId));
    EXPECT_EQ(host.session->GetLocalPeerID(), 1);
    EXPECT_TRUE(host.session->IsHost());
    // Id and host role are there as soon as Host() returns, but the session is not connected until
    // its own join has been pumped through.
    EXPECT_EQ(host.State(), Session::STATE_CONNECTING);
    cluster.Pump(3);
    EXPECT_EQ(host.State(), Session::STATE_CONNECTED);
    // The order matters to the session's owner: its own peer is announced before the connection is
    // reported. Code 0 in ConnectionEvent stands for success; the refusal tests see other codes
    // there.
    EXPECT_EQ(host.TakenEvents(), (Events{"NewPeerAcceptedEventEx 1", "ConnectionEvent 0"}));
    // The host's own join goes through the accept callback too, so counts of `asked` in later
    // tests start from one, not zero.
    EXPECT_EQ(host.callback.asked, 1);

    // A second Host or Connect changes nothing.
    EXPECT_FALSE(host.Host(kSessionId));
    // Joining itself would be odd anyway, but the state check is what refuses it, as the log line
    // below shows.
    EXPECT_FALSE(host.Join(kSessionId, host));
    EXPECT_TRUE(Logged(capture, "Session::Host failed, not in a disconnected state"));
    EXPECT_TRUE(Logged(capture, "Session::Connect failed, not in a disconnected state"));
    EXPECT_EQ(host.State(), Session::STATE_CONNECTED);

    // GetState logs a change once.
    EXPECT_EQ(CountLogged(capture, "state changed to [3:STATE_CONNECTED]."), 1u);
}

TEST_F(SessionTest, AHostRefusedByThePlatformFailsWithAnEventInsteadOfConnectingForEver)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& host = cluster.Add();
    // Calls the session directly rather than through the harness's Host(), to pass an address that
    // the in-memory platform turns down. The relay pointer is empty, so there is no other way to
    // host.
    EXPECT_FALSE(
        host.session->Host(kSessionId, "10.1.2.3:5000", SessionHarness::Bytes("x"), OwningPtr<Corvex::ILobbyRelay>()));
    EXPECT_TRUE(Logged(capture, "Host(10.1.2.3:5000) - platform returned failure"));
    // The failure is handled within the call: with no pumping, the state is back to disconnected
    // and the local peer is gone. The owner still gets an event, with code 1, besides the false
    // return.
    EXPECT_EQ(host.State(), Session::STATE_DISCONNECTED);
    EXPECT_EQ(host.session->GetPeerCount(), 0u);
    EXPECT_EQ(host.TakenEvents(), (Events{"ConnectionEvent 1"}));
    // The session can host again afterwards.
    EXPECT_TRUE(host.Host(kSessionId));
}

TEST_F(SessionTest, ConnectWithoutAnAddressOrRelayFails)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& client = cluster.Add();
    // An empty address, an empty list and an empty relay pointer together leave the session
    // nothing to connect to.
    NetworkArray<Corvex::basic_string<char>> none;
    EXPECT_FALSE(
        client.session->Connect(kSessionId, "", none, SessionHarness::Bytes("g"), OwningPtr<Corvex::ILobbyRelay>()));
    // The two spaces are intended: the address is printed between them, and here it is empty.
    EXPECT_TRUE(Logged(capture, "Session::Connect to  failed"));
    EXPECT_EQ(client.State(), Session::STATE_DISCONNECTED);
    EXPECT_EQ(client.session->GetPeerCount(), 0u);
}

TEST_F(SessionTest, TwoThreeAndFourMachinesJoinAndLearnOfEachOtherInOrder)
{
    // Each size gets a fresh cluster, so ids and event lists start over. Four machines are the
    // smallest number that gives a middle joiner peers both before and after it.
    for (size_t machines = 2; machines <= 4; ++machines) {
        SCOPED_TRACE(machines);
        SessionCluster cluster(SessionCluster::Wire::Memory);
        for (size_t i = 0; i < machines; ++i) cluster.Add();
        ASSERT_TRUE(HostAndJoinAll(cluster));

        for (size_t i = 0; i < machines; ++i) {
            SCOPED_TRACE(i);
            // Machine indexes start at 0 and peer ids at 1, hence i + 1.
            EXPECT_EQ(cluster[i].session->GetLocalPeerID(), i + 1);
            EXPECT_EQ(cluster[i].session->GetHostPeerID(), 1);
            EXPECT_EQ(cluster[i].State(), Session::STATE_CONNECTED);
        }
        // The host: its own peer, connected, then each joiner in turn.
        Events hostEvents{"NewPeerAcceptedEventEx 1", "ConnectionEvent 0"};
        for (size_t i = 2; i <= machines; ++i) hostEvents.push_back("NewPeerAcceptedEventEx " + std::to_string(i));
        EXPECT_EQ(cluster[0].TakenEvents(), hostEvents);
        // A joiner: itself, the host, the peers before it, connected, then
        // the peers after it.
        for (size_t i = 1; i < machines; ++i) {
            SCOPED_TRACE(i);
            // With four machines, i = 2 is peer 3, and its list reads 3, 1, 2, connected, 4. The
            // first loop adds peer 2, the second peer 4.
            Events expected{"NewPeerAcceptedEventEx " + std::to_string(i + 1), "NewPeerAcceptedEventEx 1"};
            // Peer 1 is already in the list as the host, so this starts at 2. It stops at i
            // because the joiner itself, peer i + 1, came first. For i = 1 it adds nothing.
            for (size_t j = 2; j <= i; ++j)
                expected.push_back(std::string("NewPeerAcceptedEventEx ").append(std::to_string(j)));
            expected.emplace_back("ConnectionEvent 0");
            // Starts at i + 2, the first peer to join after this one. For the last joiner the loop
            // is empty and the connection event closes the list.
            for (size_t j = i + 2; j <= machines; ++j)
                expected.push_back(std::string("NewPeerAcceptedEventEx ").append(std::to_string(j)));
            EXPECT_EQ(cluster[i].TakenEvents(), expected);
        }
        // Once per admitted peer, the host's own included, so the count equals the number of
        // machines.
        EXPECT_EQ(cluster[0].callback.asked, int(machines));
    }
}

TEST_F(SessionTest, AJoinSurvivesALossyNetwork)
{
    SessionCluster cluster(SessionCluster::Wire::Memory);
    Corvex::MemoryNetwork::Faults faults;
    // The faults are set before anyone hosts or joins, so the handshake itself has to get through
    // them. A quarter of the datagrams vanish, and some arrive twice or out of order.
    faults.lossPercent = 25;
    faults.duplicatePercent = 10;
    faults.reorderPercent = 10;
    // A fixed seed gives the random faults the same starting point in each run.
    faults.seed = 7;
    cluster.Network().SetFaults(faults);
    cluster.Add();
    cluster.Add();
    cluster.Add();
    ASSERT_TRUE(HostAndJoinAll(cluster));
    // Guards the test itself: if no datagram had been lost, the join would have proved nothing
    // about loss.
    EXPECT_GT(cluster.Network().GetDatagramsLost(), 0u);
    // Repeated or duplicated join requests must not use up ids: the third machine is still peer 3.
    EXPECT_EQ(cluster[2].session->GetLocalPeerID(), 3);
}

TEST_F(SessionTest, AClientLeavingIsReportedEverywhereAndEndsItsOwnSession)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    for (int i = 0; i < 3; ++i) cluster.Add();
    ASSERT_TRUE(HostAndJoinAll(cluster));
    // Throws away the events of the joins, so the lists compared below hold just what the
    // departure causes.
    for (size_t i = 0; i < 3; ++i) cluster[i].TakenEvents();

    cluster[1].session->Disconnect(SessionOperationInfo(7, "leaving"));
    // Waits for the two that stay behind, since the news reaches them over the network. The
    // leaver's own teardown is checked afterwards.
    ASSERT_TRUE(cluster.PumpUntil(
        [&] { return cluster[0].session->GetPeerCount() == 2 && cluster[2].session->GetPeerCount() == 2; }));
    // The leaver makes itself host, drops the others, then itself.
    EXPECT_EQ(cluster[1].TakenEvents(), (Events{"PeerHostMigrationEvent 1>2", "PeerDisconnectionEvent 1",
                                                "PeerDisconnectionEvent 3", "PeerDisconnectionEvent 2"}));
    EXPECT_EQ(cluster[1].State(), Session::STATE_DISCONNECTED);
    EXPECT_EQ(cluster[1].session->GetPeerCount(), 0u);
    // The others see a single event for peer 2 and no host migration; the leaver's switch to being
    // its own host stays on its side.
    EXPECT_EQ(cluster[0].TakenEvents(), (Events{"PeerDisconnectionEvent 2"}));
    EXPECT_EQ(cluster[2].TakenEvents(), (Events{"PeerDisconnectionEvent 2"}));
    // The two log lines show the path of the news: the leaver's drop-out reaches the host, and the
    // host then tells the remaining client with a REMOVEPEER. Clients act on the host's word, not
    // on the leaver's.
    EXPECT_TRUE(Logged(capture, "Session::ProcessPeerMessages - Got DROPOUT from peer 2"));
    EXPECT_TRUE(Logged(capture, "Removing peer 2 from session due to REMOVEPEER from host PeerID 1"));
}

TEST_F(SessionTest, AKickedClientIsRemovedEverywhereAndDisconnects)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    for (int i = 0; i < 4; ++i) cluster.Add();
    ASSERT_TRUE(HostAndJoinAll(cluster));
    for (size_t i = 0; i < 4; ++i) cluster[i].TakenEvents();

    // No peer has id 77, so the call must return false and log it, leaving the session as it was.
    EXPECT_FALSE(cluster[0].session->KickOut(SessionOperationInfo(9, "kicked"), 77));
    EXPECT_TRUE(Logged(capture, "Session::KickOut unable to kick nonexistent peer"));
    // Peer 3 is cluster[2], because ids run one ahead of the indexes.
    ASSERT_TRUE(cluster[0].session->KickOut(SessionOperationInfo(9, "kicked"), 3));
    // All four machines are in the condition, because the kicked client tears down and the others
    // drop it at different pumps. Three peers remain for each of those that stay.
    ASSERT_TRUE(cluster.PumpUntil([&] {
        return cluster[2].State() == Session::STATE_DISCONNECTED && cluster[0].session->GetPeerCount() == 3 &&
               cluster[1].session->GetPeerCount() == 3 && cluster[3].session->GetPeerCount() == 3;
    }));
    EXPECT_EQ(cluster[0].TakenEvents(), (Events{"PeerDisconnectionEvent 3"}));
    EXPECT_EQ(cluster[1].TakenEvents(), (Events{"PeerDisconnectionEvent 3"}));
    EXPECT_EQ(cluster[3].TakenEvents(), (Events{"PeerDisconnectionEvent 3"}));
    EXPECT_TRUE(Logged(capture, "Removing local peer 3 from session due to REMOVEPEER from host PeerID 1"));
    const Events kicked = cluster[2].TakenEvents();
    ASSERT_FALSE(kicked.empty());
    // The kicked client leaves the way a voluntary leaver does: it becomes its own host first and
    // removes itself last. Only the two ends are checked, which leaves the events between them
    // open.
    EXPECT_EQ(kicked.front(), "PeerHostMigrationEvent 1>3");
    EXPECT_EQ(kicked.back(), "PeerDisconnectionEvent 3");
}

TEST_F(SessionTest, TheHostLeavingEndsItsSessionAndTheClientsLoseTheirHost)
{
    SessionCluster cluster(SessionCluster::Wire::Memory);
    for (int i = 0; i < 2; ++i) cluster.Add();
    ASSERT_TRUE(HostAndJoinAll(cluster));
    for (size_t i = 0; i < 2; ++i) cluster[i].TakenEvents();
    cluster[0].session->Disconnect(SessionOperationInfo(5, "match over"));
    // One peer left means the client itself; the host is gone from its list.
    ASSERT_TRUE(cluster.PumpUntil([&] { return cluster[1].session->GetPeerCount() == 1; }));
    // The host drops the others first and itself last. No migration event comes before them, since
    // it already was the host.
    EXPECT_EQ(cluster[0].TakenEvents(), (Events{"PeerDisconnectionEvent 2", "PeerDisconnectionEvent 1"}));
    EXPECT_EQ(cluster[0].State(), Session::STATE_DISCONNECTED);
    // The client learns first that its host is gone (what its migration
    // does next is the migration's business).
    const Events client = cluster[1].TakenEvents();
    ASSERT_FALSE(client.empty());
    EXPECT_EQ(client.front(), "PeerDisconnectionEvent 1");
}

// A leaver whose reliable messages to a peer were lost while the pair could
// not talk (a full send window, or one envelope lost ahead of the notice)
// still tells that peer at once, long before the peer could give it up as
// silent: nothing is resent once the leaver has left.
TEST_F(SessionTest, ALeaverWithUnacknowledgedMessagesStillTellsThePeerAtOnce)
{
    // One row is one departure: `leaver` is a cluster index, `queued` the number of messages sent
    // into the dead link. The observer's event and log line differ by role, since a client sends a
    // drop-out and a host a removal.
    struct Case {
        const char* name;
        size_t leaver;
        uint32_t queued;
        const char* observerSees; // the first event of the other machine
        const char* logged;
    };
    const Case cases[] = {
        {"client, full window", 1, 100, "PeerDisconnectionEvent 2",
         "Session::ProcessPeerMessages - Got DROPOUT from peer 2"},
        {"host, full window", 0, 100, "PeerDisconnectionEvent 1",
         "Removing peer 1 from session due to REMOVEPEER from host PeerID 1"},
        {"client, one lost", 1, 1, "PeerDisconnectionEvent 2",
         "Session::ProcessPeerMessages - Got DROPOUT from peer 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        SessionCluster cluster(SessionCluster::Wire::Memory);
        cluster.Add();
        cluster.Add();
        ASSERT_TRUE(HostAndJoinAll(cluster));
        for (size_t i = 0; i < 2; ++i) cluster[i].TakenEvents();
        SessionMachine& leaver = cluster[c.leaver];
        // With two machines, 1 - leaver is the other one: 1 gives 0 and 0 gives 1.
        SessionMachine& observer = cluster[1 - c.leaver];
        const uint8_t observerId = observer.session->GetLocalPeerID();

        // The in-memory addresses of the two machines, in the order they were added. Block and
        // Unblock have to be given the same pair.
        const Corvex::Address hostAddress(SessionHarness::kMemoryHost, 40001);
        const Corvex::Address clientAddress(SessionHarness::kMemoryHost, 40002);
        cluster.Network().Block(hostAddress, clientAddress);
        // The sends succeed although the link is cut: the messages are accepted and wait for
        // acknowledgements that cannot come.
        for (uint32_t i = 0; i < c.queued; ++i) {
            ASSERT_TRUE(leaver.session->SendData(0, observerId, 1, "queued", 6));
        }
        // Gives the session time to put the messages on the blocked wire, where they are lost.
        // Without it they might first go out after the link is restored, and the case would not
        // arise.
        cluster.Pump(2);
        // At least, not exactly: other reliable traffic of the session may be unacknowledged as
        // well.
        ASSERT_GE(leaver.session->GetUnacknowledgedCount(), c.queued);
        // The link is restored before the departure, so the notice can get through while the
        // messages ahead of it are still missing at the observer.
        cluster.Network().Unblock(hostAddress, clientAddress);

        leaver.session->Disconnect(SessionOperationInfo(7, "leaving"));
        // 200 ms: far below any resend back-off or the 10 s silence rule.
        ASSERT_TRUE(cluster.PumpUntil([&] { return !observer.events.empty(); }, 20));
        // The departure must come first, ahead of any event for the queued data.
        EXPECT_EQ(observer.events.front(), c.observerSees);
        EXPECT_TRUE(Logged(capture, c.logged));
        EXPECT_EQ(leaver.State(), Session::STATE_DISCONNECTED);
    }
}

// A leaver's reason text is its own: on the host it is logged escaped, so
// it can neither start a log line of its choosing nor reach the terminal.
TEST_F(SessionTest, APeersReasonTextIsLoggedEscaped)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    for (int i = 0; i < 2; ++i) cluster.Add();
    ASSERT_TRUE(HostAndJoinAll(cluster));
    for (size_t i = 0; i < 2; ++i) cluster[i].TakenEvents();
    // Three kinds of trouble in one text: a newline that would start a log line, an escape
    // sequence that a terminal would obey, and a bell character.
    cluster[1].session->Disconnect(Corvex::SessionOperationInfo(1, "bye\nSession - forged line\x1b[2J\x07"));
    ASSERT_TRUE(cluster.PumpUntil([&] { return !cluster[0].events.empty(); }, 200));
    // In the log the newline becomes a backslash and an n, and the other two control bytes become
    // \x1B and \x07. The printable characters between them, such as [2J, pass unchanged.
    EXPECT_TRUE(Logged(capture, "Session::SchedulePeerRemove - Scheduling peerID: 2 to disconnect, reasonCode:1, "
                                "reason:bye\\nSession - forged line\\x1B[2J\\x07 "));
    // Looks at all captured lines, not just the one above, since the same reason text may be
    // logged in more than one place.
    for (const std::string& line : capture.Texts()) {
        EXPECT_EQ(line.find_first_of("\n\x1b\x07"), std::string::npos) << line;
    }
}

TEST_F(SessionTest, WhenTheWireGoesSilentHostAndClientDropEachOther)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    for (int i = 0; i < 2; ++i) cluster.Add();
    ASSERT_TRUE(HostAndJoinAll(cluster));
    for (size_t i = 0; i < 2; ++i) cluster[i].TakenEvents();
    Corvex::MemoryNetwork::Faults faults;
    // Losing everything cuts the link without either side closing it, so both must notice by
    // silence alone.
    faults.lossPercent = 100;
    cluster.Network().SetFaults(faults);
    // Up to 1000 pumps of 100 ms, or 100 s of pumped time, which leaves ample room above the 10 s
    // silence rule. Both sides have to notice, each by its own clock.
    ASSERT_TRUE(cluster.PumpUntil([&] { return !cluster[0].events.empty() && !cluster[1].events.empty(); }, 1000, 100));
    EXPECT_EQ(cluster[0].TakenEvents(), (Events{"PeerDisconnectionEvent 2"}));
    // Host and client use the same reason code, 2, but different texts, so the log shows which
    // side gave up.
    EXPECT_TRUE(Logged(capture, "Session::SchedulePeerRemove - Scheduling peerID: 2 to disconnect, reasonCode:2, "
                                "reason:No longer connected to host "));
    const Events client = cluster[1].TakenEvents();
    ASSERT_FALSE(client.empty());
    // Only the first event is fixed here; losing the host may set off further events on the
    // client.
    EXPECT_EQ(client.front(), "PeerDisconnectionEvent 1");
    EXPECT_TRUE(Logged(capture, "Session::SchedulePeerRemove - Scheduling peerID: 1 to disconnect, reasonCode:2, "
                                "reason:Lost connection to Host "));
}

TEST_F(SessionTest, RefusedJoinersAreToldWhyAndTheHostsOwnerNeverSeesThem)
{
    // A row sets the host's rules, what the late joiner presents, and the code it should be told.
    // A callbackRefusal of 0 lets the callback accept.
    struct Case {
        const char* name;
        Session::JoinRules rules;
        uint32_t joinerVersion;
        const char* joinerPassword;
        int32_t callbackRefusal;
        int32_t expectedCode; // 0: admitted
    };
    Session::JoinRules full;
    // The limit counts the host too: host and first client make two, so the third machine is
    // turned away.
    full.maxPeers = 2;
    Session::JoinRules password;
    password.password = "secret";
    Session::JoinRules version;
    version.version = 12;
    // The accepted rows matter as much as the refused ones: they show that the rule turns joiners
    // away for a mismatch and not for being set at all.
    const Case cases[] = {
        {"full", full, 0, "", 0, Session::kDenySessionFull},
        {"wrong password", password, 0, "guess", 0, Session::kDenyWrongPassword},
        {"no password", password, 0, "", 0, Session::kDenyWrongPassword},
        {"right password", password, 0, "secret", 0, 0},
        {"wrong version", version, 11, "", 0, Session::kDenyWrongVersion},
        {"right version", version, 12, "", 0, 0},
        {"callback refuses", Session::JoinRules(), 0, "", 42, 42},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SessionCluster cluster(SessionCluster::Wire::Memory);
        SessionMachine& host = cluster.Add();
        SessionMachine& first = cluster.Add();
        SessionMachine& joiner = cluster.Add();
        host.session->SetJoinRules(test.rules);
        // The first client gets credentials that match whatever the rules ask, so it is admitted
        // in each row and the outcome depends on the late joiner.
        first.session->SetJoinCredentials(test.rules.version, test.rules.password.c_str());
        ASSERT_TRUE(host.Host(kSessionId));
        cluster.Pump(3);
        ASSERT_TRUE(first.Join(kSessionId, host));
        ASSERT_TRUE(cluster.PumpUntil([&] { return first.State() == Session::STATE_CONNECTED; }));
        if (test.rules.maxPeers == 2) {
            // Only now is the session full.
        }
        host.TakenEvents();
        // Set after the first client is in, or the callback would have refused that one as well.
        host.callback.refuseCode = test.callbackRefusal;
        joiner.session->SetJoinCredentials(test.joinerVersion, test.joinerPassword);
        ASSERT_TRUE(joiner.Join(kSessionId, host, "joiner data"));
        if (test.expectedCode == 0) {
            ASSERT_TRUE(cluster.PumpUntil([&] { return joiner.State() == Session::STATE_CONNECTED; }));
            EXPECT_EQ(host.TakenEvents(), (Events{"NewPeerAcceptedEventEx 3"}));
            // The callback sees the game's custom data, never the ticket.
            EXPECT_EQ(std::string(host.callback.lastCustomData.begin(), host.callback.lastCustomData.end()),
                      "joiner data");
            continue;
        }
        // The joiner must also have cleared its peer list, so a refusal leaves nothing half joined
        // behind.
        ASSERT_TRUE(cluster.PumpUntil(
            [&] { return joiner.State() == Session::STATE_DISCONNECTED && joiner.session->GetPeerCount() == 0; }));
        // The code arrives unchanged as the connection event's number: the callback's 42 shows up
        // as ConnectionEvent 42. There is no peer event before it.
        EXPECT_EQ(joiner.TakenEvents(), (Events{"ConnectionEvent " + std::to_string(test.expectedCode)}));
        EXPECT_TRUE(host.TakenEvents().empty());
        // Host and first client are still the only two peers on both sides, so the refused joiner
        // left no entry behind.
        EXPECT_EQ(host.session->GetPeerCount(), 2u);
        EXPECT_EQ(first.session->GetPeerCount(), 2u);
    }
}

TEST_F(SessionTest, TheProofOfAPasswordDependsOnPasswordSessionJoinerAndNonce)
{
    // The remaining bytes are zero, so the two nonces differ in the third byte alone.
    const uint8_t nonce[Session::JoinTicket::kNonceSize] = {1, 2, 3};
    const uint8_t otherNonce[Session::JoinTicket::kNonceSize] = {1, 2, 4};
    uint8_t a[Session::JoinTicket::kProofSize];
    uint8_t b[Session::JoinTicket::kProofSize];
    // The same inputs must give the same proof, otherwise a host could not check a joiner's proof
    // by computing its own.
    ASSERT_TRUE(Session::ComputeJoinProof("secret", 1, 2, nonce, a));
    ASSERT_TRUE(Session::ComputeJoinProof("secret", 1, 2, nonce, b));
    EXPECT_EQ(0, std::memcmp(a, b, sizeof(a)));
    // Each row changes exactly one input of the baseline, in order: password (one letter's case),
    // session, uid, nonce. The nonce is held as a reference to an array, which keeps its size in
    // the type.
    const struct {
        const char* password;
        int64_t session;
        uint64_t uid;
        const uint8_t (&nonce)[Session::JoinTicket::kNonceSize];
    } others[] = {
        {"secreT", 1, 2, nonce}, {"secret", 3, 2, nonce}, {"secret", 1, 4, nonce}, {"secret", 1, 2, otherNonce}};
    for (const auto& other : others) {
        ASSERT_TRUE(Session::ComputeJoinProof(other.password, other.session, other.uid, other.nonce, b));
        // `a` keeps the baseline proof throughout, while `b` is overwritten on each turn.
        EXPECT_NE(0, std::memcmp(a, b, sizeof(a)));
    }

    // The ticket rides behind the custom data and comes off whole; data
    // without one is left alone.
    NetworkArray<uint8_t> data = SessionHarness::Bytes("abc");
    Session::JoinTicket ticket;
    EXPECT_FALSE(Session::TakeJoinTicket(data, ticket));
    EXPECT_EQ(data.Count(), 3u);
    // Four different bytes, so a ticket written and read in different byte orders would not
    // compare equal below.
    ticket.version = 0x01020304;
    ticket.hasProof = true;
    std::memcpy(ticket.nonce, nonce, sizeof(nonce));
    std::memcpy(ticket.proof, a, sizeof(a));
    ASSERT_TRUE(Session::AppendJoinTicket(data, ticket));
    EXPECT_EQ(data.Count(), 3u + Session::JoinTicket::kSize);
    // Slides a six-byte window over data and ticket. The length test comes first and keeps the
    // comparison inside the array for the last five positions.
    for (uint32_t i = 0; i < data.Count(); ++i) {
        // The password itself never appears.
        EXPECT_FALSE(i + 6 <= data.Count() && std::memcmp(data.begin() + i, "secret", 6) == 0);
    }
    Session::JoinTicket back;
    ASSERT_TRUE(Session::TakeJoinTicket(data, back));
    // Taking the ticket also cuts it off, leaving the three bytes of custom data that were there
    // before.
    EXPECT_EQ(data.Count(), 3u);
    EXPECT_EQ(back.version, 0x01020304u);
    EXPECT_TRUE(back.hasProof);
    EXPECT_EQ(0, std::memcmp(back.proof, a, sizeof(a)));
    EXPECT_EQ(0, std::memcmp(back.nonce, nonce, sizeof(nonce)));
}

TEST_F(SessionTest, WhenEveryPeerIdIsTakenAJoinerIsDeniedNotGivenIdZero)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& host = cluster.Add();
    SessionMachine& joiner = cluster.Add();
    ASSERT_TRUE(host.Host(kSessionId));
    cluster.Pump(3);
    // Ids 2 to 255 join the host's own 1, which makes 255 peers and uses up the nonzero range of a
    // byte. The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int id = 2; id <= 255; ++id) Corvex::SessionTestAccess::AddPeer(*host.session, uint8_t(id));
    // Drains the events of the host's own join. The peers added above bypass the join path and
    // raise none.
    host.TakenEvents();
    ASSERT_TRUE(joiner.Join(kSessionId, host));
    ASSERT_TRUE(cluster.PumpUntil([&] { return joiner.State() == Session::STATE_DISCONNECTED; }));
    EXPECT_TRUE(Logged(capture, "Session::GetNextPeerID() - out of address space"));
    EXPECT_EQ(joiner.TakenEvents(), (Events{"ConnectionEvent " + std::to_string(Session::kDenyNoPeerId)}));
    EXPECT_TRUE(host.TakenEvents().empty());
    // Still 255: the denied joiner was neither added nor given another peer's place.
    EXPECT_EQ(host.session->GetPeerCount(), 255u);
}

// A join request as the host's local peer keeps it among its introductions
// (no address: as from the relay).
void Introduce(Session& session, uint64_t uid, const std::string& customData)
{
    // Prepares the request without any network, so a test decides exactly which requests are
    // waiting together. Nothing is acted on until ProcessPeerIntroductionMessages runs, and the
    // caller holds the manager's mutex for both.
    auto join = Corvex::NewOnSessionHeap<Corvex::SessionMessage::RequestJoinMessage>();
    join->sessionId = kSessionId;
    join->peerUid = uid;
    join->customData = SessionHarness::Bytes(customData);
    // The memory comes from the session's allocator and the object is built in place, because the
    // introduction is handed over to the session and not freed here.
    void* block = SessionMalloc(sizeof(Corvex::Peer::NewConnectionMessage));
    auto* introduction = ::new (block) Corvex::Peer::NewConnectionMessage();
    introduction->connectionId = 0;
    introduction->message = join;
    session.GetLocalPeer()->GetIntroductions().PushBack(introduction);
}

TEST_F(SessionTest, ADuplicateJoinRequestDropsOnlyItselfAndADestroyedJoinerTakesItsEventAlong)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& host = cluster.Add();
    ASSERT_TRUE(host.Host(kSessionId));
    cluster.Pump(3);
    host.TakenEvents();
    {
        // Held across all three requests and their processing, so they are handled as one batch.
        // That way the second 0xA meets the first while it is still pending.
        NetworkMutex::ScopedLock lock(host.manager->GetMutex());
        Introduce(*host.session, 0xA, "a");
        Introduce(*host.session, 0xA, "a");
        Introduce(*host.session, 0xB, "b");
        host.session->ProcessPeerIntroductionMessages(host.session->GetLocalPeer());
    }
    // The uid is printed in hexadecimal, so 0xA appears as PID=A. With no address to show, the
    // line says noaddr/relay.
    EXPECT_TRUE(Logged(capture, "Session - rcv'd Join request - address noaddr/relay/PID=A in use by pending peer "
                                "(ignoring)"));
    // The host, 0xA and 0xB. The repeated 0xA added neither a peer nor an event.
    EXPECT_EQ(host.session->GetPeerCount(), 3u);
    EXPECT_EQ(host.session->GetQueuedEventCount(), 2u);

    // The joiner vanishes before the owner took its event (as a migration
    // destroys pending peers): its event goes with it.
    {
        NetworkMutex::ScopedLock lock(host.manager->GetMutex());
        // Ids go out in order of processing, so peer 2 is the joiner with uid 0xA.
        host.session->DestroyPeer(host.session->FindPeer(2));
    }
    EXPECT_EQ(host.TakenEvents(), (Events{"NewPeerAcceptedEventEx 3"}));
    // One for the host's own join and one for 0xB. The callback is asked when the owner takes the
    // event, so it never heard of 0xA.
    EXPECT_EQ(host.callback.asked, 2);
}

// A challenge as the joiner's peer layer would deliver it from `sender`.
void DeliverChallenge(Session& session, Corvex::Peer* sender, int64_t sessionId)
{
    // A challenge travels as a join denial with a special reason. Byte 0 of its data is the
    // version, bytes 1 to 8 the session id, and the rest is filler here.
    auto deny = Corvex::NewOnSessionHeap<Corvex::SessionMessage::RequestJoinDeniedMessage>();
    deny->reason = Session::kDenyChallenge;
    deny->customData.Resize(Session::kChallengeSize, 0x5A);
    deny->customData[0] = Session::kChallengeVersion;
    // Writes the id with its lowest byte first: 0x6666 gives 0x66 in bytes 1 and 2 and zero in the
    // next six. The cast to unsigned keeps the shift free of sign bits.
    for (int i = 0; i < 8; ++i) deny->customData[1 + i] = uint8_t(uint64_t(sessionId) >> (8 * i));
    // Queues the message on the sender's peer and processes it in the same call, so the effect can
    // be checked without pumping. The caller holds the manager's mutex.
    sender->GetReceivedMessages().PushBack(deny);
    session.ProcessPeerMessages(sender);
}

TEST_F(SessionTest, AJoinerTakesAChallengeOnlyFromItsHostAndOnlyWhileJoining)
{
    struct Case {
        const char* name;
        bool fromHost;
        bool joined;
        bool taken;
    };
    const Case cases[] = {
        {"the host, while joining", true, false, true},
        {"another peer, while joining", false, false, false},
        {"the host, once joined", true, true, false},
    };
    constexpr int64_t kForged = 0x6666;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SessionCluster cluster(SessionCluster::Wire::Memory);
        SessionMachine& host = cluster.Add();
        SessionMachine& joiner = cluster.Add();
        ASSERT_TRUE(host.Host(kSessionId));
        cluster.Pump(3);
        // The joiner asks for any session, so its id is still open and a challenge from the host
        // can fill it in. A changed id is how the test sees that a challenge was taken.
        ASSERT_TRUE(joiner.Join(Session::kAnySessionId, host));
        // In the other rows nothing is pumped after Join, which keeps the joiner in the middle of
        // joining.
        if (test.joined) {
            ASSERT_TRUE(cluster.PumpUntil([&] { return joiner.State() == Session::STATE_CONNECTED; }));
        }
        const int64_t before = joiner.session->GetSessionID();
        {
            NetworkMutex::ScopedLock lock(joiner.manager->GetMutex());
            // Peer 9 stands for a known peer that is not the host, so the sender's role is the one
            // thing that differs from the first row.
            if (!test.fromHost) Corvex::SessionTestAccess::AddPeer(*joiner.session, 9);
            Corvex::Peer* sender = test.fromHost ? joiner.session->GetHostPeer() : joiner.session->FindPeer(9);
            ASSERT_NE(sender, nullptr);
            DeliverChallenge(*joiner.session, sender, kForged);
        }
        // The forged id differs from the hosted one, so taking the challenge and ignoring it give
        // different results.
        EXPECT_EQ(joiner.session->GetSessionID(), test.taken ? kForged : before);
        // The joiner and its host, plus peer 9 where it was added.
        EXPECT_EQ(joiner.session->GetPeerCount(), test.fromHost ? 2u : 3u) << "a challenge tears nothing down";
    }
}

// Machine 0 hosts (peer 1), machines 1 and 2 are peers 2 and 3.
TEST_F(SessionTest, RemovalAndDropoutNoticesCountOnlyFromTheHostOrAboutTheirSender)
{
    // `sender` and `observer` are cluster indexes, while `target` and `about` are peer ids, one
    // higher for the same machine. `target` receives the notice and `about` is the peer it names.
    struct Case {
        const char* name;
        size_t sender;
        uint8_t target;
        bool removal; // else a drop-out
        uint8_t about;
        size_t observer;
        uint32_t observerPeersAfter;
    };
    // The first three rows name someone other than their sender, who is not the host, so all three
    // peers stay. In the last, peer 2 tells the host about itself, and the host is left with two.
    const Case cases[] = {
        {"a client removes another client", 1, 3, true, 3, 2, 3},
        {"a client removes the host", 1, 3, true, 1, 2, 3},
        {"a client drops another out at the host", 1, 1, false, 3, 0, 3},
        {"a client removes itself", 1, 1, true, 2, 0, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SessionCluster cluster(SessionCluster::Wire::Memory);
        for (int i = 0; i < 3; ++i) cluster.Add();
        ASSERT_TRUE(HostAndJoinAll(cluster));
        for (size_t i = 0; i < 3; ++i) cluster[i].TakenEvents();
        {
            SessionMachine& sender = cluster[test.sender];
            // Covers both the lookup and the send, so the target cannot go away in between.
            NetworkMutex::ScopedLock lock(sender.manager->GetMutex());
            Corvex::Peer* target = sender.session->FindPeer(test.target);
            ASSERT_NE(target, nullptr);
            Corvex::SessionMessage::RemovePeerMessage remove;
            Corvex::SessionMessage::DropoutPeerMessage dropout;
            // Both notices are filled in alike, and the row's flag picks the one that is sent.
            remove.peerId = dropout.peerId = test.about;
            remove.reason = dropout.reason = 2;
            remove.reasonText = dropout.reasonText = "forged";
            // The cast gives both arms the same base type, so the reference binds to the chosen
            // message itself and not to a copy.
            Corvex::SessionMessage::Message& notice =
                test.removal ? static_cast<Corvex::SessionMessage::Message&>(remove) : dropout;
            // Not direct: through the host when the two have no route yet.
            ASSERT_TRUE(
                Corvex::Peer::Send(false, target, notice, false, false, false, sender.session->GetProxyManager(), 0));
        }
        // A fixed number of pumps, because in most rows the right outcome is that nothing happens
        // and there is no condition to wait for.
        cluster.Pump(20);
        SessionMachine& observer = cluster[test.observer];
        EXPECT_EQ(observer.session->GetPeerCount(), test.observerPeersAfter);
        EXPECT_EQ(observer.State(), Session::STATE_CONNECTED);
        // Believing that the host was removed would start a migration, so idle shows that the
        // second row's notice had no such effect.
        EXPECT_EQ(observer.session->GetMigrateState(), Session::MIGRATE_IDLE);
    }
}

TEST_F(SessionTest, AClientWhoseHostNeverAnswersTimesOutAndIsTornDown)
{
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& client = cluster.Add();
    NetworkArray<Corvex::basic_string<char>> none;
    // No machine of the cluster has this address. Connect still succeeds, since it merely starts
    // the attempt.
    ASSERT_TRUE(client.session->Connect(kSessionId, "10.0.0.1:49999", none, SessionHarness::Bytes("g"),
                                        OwningPtr<Corvex::ILobbyRelay>()));
    cluster.Pump(100, 100); // 10 s: not yet
    EXPECT_TRUE(client.TakenEvents().empty());
    // Up to 50 more pumps of 100 ms, so the attempt must end between 10 and 15 s after it began.
    ASSERT_TRUE(cluster.PumpUntil([&] { return client.State() == Session::STATE_DISCONNECTED; }, 50, 100));
    EXPECT_EQ(client.TakenEvents(), (Events{"ConnectionEvent 1"}));
    EXPECT_EQ(client.session->GetPeerCount(), 0u);
}

TEST_F(SessionTest, DisconnectBeforeAnIdWasAssignedReportsTheReason)
{
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& client = cluster.Add();
    NetworkArray<Corvex::basic_string<char>> none;
    ASSERT_TRUE(client.session->Connect(kSessionId, "10.0.0.1:49999", none, SessionHarness::Bytes("g"),
                                        OwningPtr<Corvex::ILobbyRelay>()));
    // Nothing was pumped since Connect, so no host can have answered and the client has no id yet.
    // The teardown is finished when Disconnect returns.
    client.session->Disconnect(SessionOperationInfo(4, "changed my mind"));
    EXPECT_EQ(client.State(), Session::STATE_DISCONNECTED);
    EXPECT_EQ(client.session->GetPeerCount(), 0u);
    // Without an id there is no peer departure to report, so the caller's own code, 4, comes back
    // as the result of the connection attempt.
    EXPECT_EQ(client.TakenEvents(), (Events{"ConnectionEvent 4"}));
}

TEST_F(SessionTest, GameDataReachesTheOtherMachinesAsEvents)
{
    SessionCluster cluster(SessionCluster::Wire::Memory);
    for (int i = 0; i < 3; ++i) cluster.Add();
    ASSERT_TRUE(HostAndJoinAll(cluster));
    for (size_t i = 0; i < 3; ++i) cluster[i].TakenEvents();
    const char payload[] = "move 3 4";
    // A 0 in place of a peer id addresses the other machines together, as both clients receive it.
    // sizeof counts the terminating zero, so nine bytes are sent.
    ASSERT_TRUE(cluster[0].session->SendData(0, 0, 11, payload, sizeof(payload)));
    // Asks for exactly one event on each client at the same moment.
    ASSERT_TRUE(cluster.PumpUntil([&] { return cluster[1].events.size() == 1 && cluster[2].events.size() == 1; }));
    EXPECT_EQ(cluster[1].TakenEvents(), (Events{"GameDataReceivedEvent 1"}));
    EXPECT_EQ(cluster[2].TakenEvents(), (Events{"GameDataReceivedEvent 1"}));
}

// A peer that acknowledges nothing fills its send queue; from then on
// SendData reports the refusal to its caller instead of holding more.
TEST_F(SessionTest, SendDataReportsAPeerWhoseQueueIsFull)
{
    SessionCluster cluster(SessionCluster::Wire::Memory);
    for (int i = 0; i < 2; ++i) cluster.Add();
    ASSERT_TRUE(HostAndJoinAll(cluster));
    Corvex::MemoryNetwork::Faults faults;
    faults.lossPercent = 100;
    cluster.Network().SetFaults(faults);
    const std::vector<uint8_t> payload(200, 7);
    uint32_t accepted = 0;
    // Nothing is pumped in the loop, so no acknowledgement can make room. The limit of 20,000
    // merely ends the loop should the queue never refuse.
    while (accepted < 20'000 && cluster[0].session->SendData(0, 0, 11, payload.data(), uint16_t(payload.size())))
        ++accepted;
    EXPECT_LT(accepted, 20'000u) << "the queue behind the window is bounded";
    EXPECT_GE(accepted, Corvex::PeerReliability::kMaxWaiting / 2) << "a burst well within the bound is taken";
    // The refusal lasts: with nothing acknowledged since, a further send fails as well.
    EXPECT_FALSE(cluster[0].session->SendData(0, 0, 11, payload.data(), uint16_t(payload.size())));
}

// A relay that keeps what the session sends through it.
class RecordingRelay final : public Corvex::ILobbyRelay {
public:
    // Records into a vector that belongs to the test, so the test can read what was sent after
    // handing the relay itself to the session.
    explicit RecordingRelay(std::vector<std::vector<uint8_t>>& sent) : m_sent(sent) {}
    bool IsConnected() const override { return true; }
    bool IsReconnecting() const override { return false; }
    bool Send(const uint8_t* bytes, uint32_t length) override
    {
        // Copies the bytes, so the record does not depend on what the caller does with its buffer
        // after the call.
        m_sent.emplace_back(bytes, bytes + length);
        return true;
    }
    void Process() override { ++processed; }
    bool CarriesGameData() const override { return true; }
    // Plays a dropped and restored relay connection by running the two handlers of the base class,
    // begin before complete. They must have been set, so call it after a session has taken the
    // relay.
    void Reconnect(uint32_t received)
    {
        m_reconnectBegin();
        m_reconnectComplete(received);
    }
    int processed = 0;

private:
    std::vector<std::vector<uint8_t>>& m_sent;
};

TEST_F(SessionTest, AHostWithARelayJoinsThroughItAndKeepsItAcrossAReset)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& host = cluster.Add();
    std::vector<std::vector<uint8_t>> sent;
    // A plain pointer kept for inspection; ownership passes to the session in the Host call below.
    auto* relay = new RecordingRelay(sent);
    // The address may be empty here because the relay takes its place.
    ASSERT_TRUE(host.session->Host(kSessionId, "", SessionHarness::Bytes("h"), OwningPtr<Corvex::ILobbyRelay>(relay)));
    EXPECT_TRUE(host.session->UsesRelay());
    EXPECT_EQ(relay->GetListener(), host.session.get());
    // The host's own join request went to the relay server.
    cluster.Pump(2);
    EXPECT_FALSE(sent.empty());
    EXPECT_GT(relay->processed, 0);
    relay->Reconnect(0);
    EXPECT_TRUE(Logged(capture, "Beginning Reconnect"));
    EXPECT_TRUE(Logged(capture, "Reconnect complete"));

    host.session->Reset("test");
    EXPECT_TRUE(Logged(capture, "Session::Reset with reason test"));
    EXPECT_EQ(host.State(), Session::STATE_DISCONNECTED);
    EXPECT_EQ(host.session->GetPeerCount(), 0u);
    // Reset clears the peers and the state but must keep the very same relay object, so the
    // session could host through it again.
    EXPECT_EQ(host.session->GetRelay().Get(), relay);
}

// Over real UDP on 127.0.0.1: the same join.
TEST_F(SessionTest, TwoMachinesJoinOverLoopbackUdp)
{
    SessionCluster cluster(SessionCluster::Wire::Udp);
    SessionMachine& host = cluster.Add();
    SessionMachine& client = cluster.Add();
    // A null transport would mean that the machine has no UDP socket, and the join below would
    // fail for a reason unrelated to sessions.
    ASSERT_NE(host.manager->GetTransport(), nullptr);
    ASSERT_NE(client.manager->GetTransport(), nullptr);
    ASSERT_TRUE(HostAndJoinAll(cluster));
    EXPECT_EQ(client.session->GetLocalPeerID(), 2);
    // The same events in the same order as over the in-memory network.
    EXPECT_EQ(host.TakenEvents(),
              (Events{"NewPeerAcceptedEventEx 1", "ConnectionEvent 0", "NewPeerAcceptedEventEx 2"}));
    EXPECT_EQ(client.TakenEvents(),
              (Events{"NewPeerAcceptedEventEx 2", "NewPeerAcceptedEventEx 1", "ConnectionEvent 0"}));
}

// The network manager builds its session manager through the hook the
// session library installs; a session finds it without being told.
TEST(SessionManagerHookTest, TheNetworkManagerOwnsTheSessionManagerOnceInstalled)
{
    Corvex::NetworkSettings settings;
    // The first round runs without the hook: a network manager alone brings no session manager
    // with it.
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    EXPECT_EQ(Corvex::SessionManager::GetInstance(), nullptr);
    Corvex::NetworkManager::Destroy();

    // Has to come before Create, because the hook is used while the network manager is being
    // built.
    Corvex::SessionManager::InstallInNetworkManager(nullptr); // no transport: no sockets in this test
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    Corvex::SessionManager* manager = Corvex::SessionManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    {
        // The inner scope ends the session's life while the manager still exists, so the count
        // after it shows that the destructor takes the session off the list.
        Session session;
        ASSERT_TRUE(session.Initialize(nullptr));
        EXPECT_EQ(session.GetSessionManager(), manager);
        // Declared after the session, so it is released first and the session is not destroyed
        // with the mutex held here.
        NetworkMutex::ScopedLock lock(manager->GetMutex());
        ASSERT_EQ(manager->GetSessions().Count(), 1u);
        EXPECT_EQ(manager->GetSessions()[0], &session);
    }
    EXPECT_EQ(manager->GetSessions().Count(), 0u);
    Corvex::NetworkManager::Destroy();
    // The hook is shared by the whole process; left installed, it would change what a later test
    // gets from Create.
    Corvex::SessionManager::UninstallFromNetworkManager();
    EXPECT_EQ(Corvex::SessionManager::GetInstance(), nullptr);
}

} // namespace
