// Address checks, route checks and proxying between whole sessions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/session/tests/SessionMigrationHarness.h"

namespace {

using Corvex::Peer;
using Corvex::Session;
using MigrationHarness::MigrationMachine;
namespace Messages = Corvex::SessionMessage;

class SessionRoutesTest : public MigrationHarness::Fixture {
protected:
    // False also covers a peer that is not there yet, so a wait on this can start before the
    // introductions are done. The lock is held until the peer has been read, not just found.
    bool Direct(MigrationMachine& machine, uint8_t peerId)
    {
        NetworkMutex::ScopedLock lock(mutex);
        Peer* peer = machine.session.FindPeer(peerId);
        return peer != nullptr && !peer->IsIndirect();
    }
};

// Matches part of a line, which suits messages whose ending varies, such as the address after
// "10.0.0.".
bool RouteLogHas(const db::CaptureSink& capture, const std::string& part)
{
    for (const std::string& line : capture.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST_F(SessionRoutesTest, ClientsFindDirectRoutesToEachOther)
{
    db::CaptureSink capture;
    for (int i = 0; i < 3; ++i) AddMachine();
    HostAndJoin();
    // Both sides are checked because each session holds its own routes: peer 2 may already reach
    // peer 3 directly while peer 3 still goes through the host. Machine i is peer i + 1, with the
    // host as peer 1.
    ASSERT_TRUE(RunUntil([&] { return Direct(*machines[1], 3) && Direct(*machines[2], 2); }, 5000));
    EXPECT_TRUE(RouteLogHas(capture, "Session::CheckAddress - initiating address check for 10.0.0."));
    EXPECT_TRUE(RouteLogHas(capture, "Session::PeerIntroduction - Got routecheck for existing Peer"));

    ASSERT_TRUE(machines[1]->session.SendData(0, 3, 1, "direct", 6));
    ASSERT_TRUE(RunUntil([&] { return !machines[2]->data.empty(); }, 2000));
    // The harness records data as the sender's peer ID, a colon and the payload.
    EXPECT_EQ(machines[2]->data.back(), "2:direct");
}

TEST_F(SessionRoutesTest, ClientsThatCannotReachEachOtherTalkThroughTheHost)
{
    db::CaptureSink capture;
    for (int i = 0; i < 3; ++i) AddMachine();
    {
        // Blocked before anyone joins, so that no address check between the two clients can get
        // through first.
        NetworkMutex::ScopedLock lock(mutex);
        network.Block(machines[1]->Address(), machines[2]->Address());
    }
    HostAndJoin();
    // A check is dropped once it is more than 10 s old, so 12 s covers the whole wait with some
    // room for the join.
    RunFor(12000); // every address check gives up
    EXPECT_FALSE(Direct(*machines[1], 3));
    EXPECT_FALSE(Direct(*machines[2], 2));
    EXPECT_TRUE(RouteLogHas(capture, "Session::ProcessCheckAddressList - address 10.0.0.3:6112 timed out"));

    // Three messages each way, so that the comparison below can also catch a changed order.
    for (int i = 0; i < 3; ++i) {
        const std::string text = "via host " + std::to_string(i);
        ASSERT_TRUE(machines[1]->session.SendData(0, 3, 1, text.data(), uint16_t(text.size())));
        ASSERT_TRUE(machines[2]->session.SendData(0, 2, 1, text.data(), uint16_t(text.size())));
    }
    ASSERT_TRUE(RunUntil([&] { return machines[1]->data.size() == 3 && machines[2]->data.size() == 3; }, 3000));
    // Data that went through the host must still carry the ID of the client that sent it, 2 or 3,
    // and not the host's 1.
    const std::vector<std::string> fromTwo{"2:via host 0", "2:via host 1", "2:via host 2"};
    const std::vector<std::string> fromThree{"3:via host 0", "3:via host 1", "3:via host 2"};
    EXPECT_EQ(machines[2]->data, fromTwo);
    EXPECT_EQ(machines[1]->data, fromThree);
    EXPECT_FALSE(RouteLogHas(capture, "dropping PROXY message"));
}

// A proxy message from `source` to `destinations`, `bytes` of payload.
Messages::ProxyMessage MakeProxy(uint8_t source, std::vector<uint8_t> destinations, uint32_t bytes)
{
    Messages::ProxyMessage message;
    message.sourcePeer = source;
    // Duplicates are kept: {3, 3} makes two destinations, which the malformed row below needs.
    for (uint8_t id : destinations) message.destinationPeers.PushBack(id);
    for (uint32_t i = 0; i < bytes; ++i) message.payload.PushBack(0);
    return message;
}

TEST_F(SessionRoutesTest, ProxiedMessagesThatNoPeerMaySendAreDroppedAndLogged)
{
    for (int i = 0; i < 3; ++i) AddMachine();
    HostAndJoin();
    struct Case {
        const char* name;
        // An index and not a peer ID: machine 0 is peer 1, the host, and machine 2 is peer 3.
        size_t machine; // whose session receives it
        // The peer the message arrives from. It is separate from the sourcePeer inside the
        // message, and most rows turn on whether the two agree.
        uint8_t sender;
        Messages::ProxyMessage message;
        std::string logged;
    };
    // Each row reaches a different drop, or the same one in a different role: a forged source is
    // refused both by the host when forwarding and by a client when receiving. The last row's 29
    // bytes are one short of two payloads of 15, the size the other rows use for one destination.
    const std::vector<Case> cases{
        {"the host refuses to forward a forged source", 0, 2, MakeProxy(3, {3}, 15),
         "Session::ProcessPeerMessages dropping PROXY message (claimed source is not the sender) from peerID 3 via "
         "peerID 2 for peerID 3"},
        {"a client does not forward", 2, 1, MakeProxy(1, {2}, 15),
         "Session::ProcessPeerMessages dropping PROXY message from peerID 1 via peerID 1 for peer 2 (we're not host)"},
        {"unknown source", 0, 2, MakeProxy(9, {3}, 15),
         "Session::ProcessPeerMessages dropping PROXY message from unknown peerID 9 via peerID 2 for peerID 3"},
        {"unknown destination", 0, 2, MakeProxy(2, {9}, 15),
         "Session::ProcessPeerMessages dropping PROXY message from peerID 2 via peerID 2 for peerID 9 (unknown dst)"},
        {"a client proxies to us itself", 2, 2, MakeProxy(2, {3}, 15),
         "Session::ProcessPeerMessages dropping PROXY message (self proxy attempt) from peerID 2 via peerID 2 for "
         "peerID 3"},
        {"a client claims the host as source", 2, 2, MakeProxy(1, {3}, 15),
         "Session::ProcessPeerMessages dropping PROXY message (claimed source is host) from peerID 1 via peerID 2 for "
         "peerID 3"},
        {"a client speaks for another", 1, 3, MakeProxy(2, {2}, 15),
         "Session::ProcessPeerMessages dropping PROXY message (claimed source is not the sender) from peerID 2 via "
         "peerID 3 for peerID 2"},
        {"29 bytes for two destinations", 0, 2, MakeProxy(2, {3, 3}, 29),
         "ProxyMessage::GetProxyInfos dropping PROXY message (malformed payload) from peerID 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, so that a line logged by an earlier row cannot satisfy this
        // one.
        db::CaptureSink capture;
        Session& session = machines[c.machine]->session;
        NetworkMutex::ScopedLock lock(mutex);
        const uint64_t sent = network.GetDatagramsSent();
        session.ProcessProxyMessage(session.FindPeer(c.sender), c.message);
        EXPECT_TRUE(Logged(capture, c.logged));
        // Runs the machine once before the counter is read, so that a datagram sent only at this
        // point is counted as well.
        machines[c.machine]->manager.Process();
        // Nothing forwarded (acknowledgements and route checks may still go).
        EXPECT_LE(network.GetDatagramsSent() - sent, 3u);
    }
}

TEST_F(SessionRoutesTest, RouteChecksAreAnsweredUpToTheRelayLimitForThisSessionOnly)
{
    for (int i = 0; i < 2; ++i) AddMachine();
    HostAndJoin();
    Session& host = machines[0]->session;
    const std::string joined = machines[1]->AddressText(); // where peer 2's join came from
    struct Case {
        const char* name;
        int64_t sessionId;
        uint8_t peerId;
        // The count the incoming check carries. An answer would be numbered one higher, and that
        // number is held against the limit.
        uint16_t relayCount;
        std::string from;
        std::string logged;
        // Whether the address is taken for the peer, which is not the same as being answered: at
        // the relay limit the check is accepted but no response goes out.
        bool accepted;
    };
    // The host answers 2 with #3, but for 3 the response would be #4 and is held back. For 65535
    // the logged number wraps to #0, yet the limit must still hold, or the check would be answered
    // as if it were new. Session IDs are logged in hexadecimal, so 0x77 shows as 77.
    const std::vector<Case> cases{
        {"another session", 0x77, 2, 0, joined,
         "Session::ProcessPeerIntroductionMessages - ignoring RouteCheck for SID=77, my SID=5E55104", false},
        {"no such peer", kSessionId, 9, 0, "10.0.0.9:6112",
         "Session::ProcessPeerIntroductionMessages ignoring RouteCheck for non-existent Peer 9 @ 10.0.0.9:6112", false},
        {"an address the peer is not known at", kSessionId, 2, 0, "10.0.0.9:6112",
         "Session::ProcessPeerIntroductionMessages ignoring RouteCheck for Peer 2 from unknown address 10.0.0.9:6112",
         false},
        {"answered", kSessionId, 2, 2, joined,
         "Session::ProcessPeerIntroductionMessages sending RouteCheck response #3 to Peer 2 @ " + joined, true},
        {"relay limit", kSessionId, 2, 3, joined,
         "Session::ProcessPeerIntroductionMessages ignoring RouteCheck response #4 to Peer 2 @ " + joined +
             " (relay limit reached)",
         true},
        {"a hostile count does not wrap round", kSessionId, 2, 65535, joined,
         "Session::ProcessPeerIntroductionMessages ignoring RouteCheck response #0 to Peer 2 @ " + joined +
             " (relay limit reached)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second apart: ignored checks are logged within a budget a second.
        clock.Advance(1000);
        db::CaptureSink capture;
        NetworkMutex::ScopedLock lock(mutex);
        // The check is handed straight to the host's session without a transport, which lets each
        // row choose any source address, including one where no machine exists.
        Corvex::shared_ptr<Messages::RouteCheckMessage> check(new Messages::RouteCheckMessage);
        check->sessionId = c.sessionId;
        check->peerId = c.peerId;
        check->relayCount = c.relayCount;
        Peer::NewConnectionMessage introduction;
        introduction.connectionId = 0;
        introduction.details.address = Corvex::AddressFromText(c.from.c_str());
        introduction.message = check;
        // Null for peer 9, which does not exist; the route comparison below is then left out.
        Peer* peer = host.FindPeer(c.peerId);
        const uint32_t routes = peer != nullptr ? peer->GetRouteCount() : 0;
        host.ProcessRouteCheckIntroduction(introduction, c.from.c_str());
        EXPECT_TRUE(Logged(capture, c.logged));
        EXPECT_EQ(RouteLogHas(capture, "Session::PeerIntroduction - Got routecheck for existing Peer 2, from address"),
                  c.accepted);
        // A refused check must leave no trace on the peer: neither a response nor a new route.
        if (!c.accepted) {
            EXPECT_FALSE(RouteLogHas(capture, "sending RouteCheck response")) << "no answer";
            if (peer != nullptr) {
                EXPECT_EQ(peer->GetRouteCount(), routes) << "no route";
            }
        }
    }
}

// A machine outside the session, at an address of its own, names peer 2 in
// a route check to the host and then sends game data on that connection:
// were the connection taken as peer 2's route, its data would pass as peer
// 2's.
class SessionRouteOutsiderTest : public SessionRoutesTest {
protected:
    // Sends the check first and waits until the host has refused it, then sends game data from the
    // same address and looks for it under peer 2's name. It returns void because the ASSERT macros
    // leave the function with a plain return.
    void ForgeFromOutside(bool udp)
    {
        for (int i = 0; i < 2; ++i) AddMachine(udp);
        HostAndJoin(udp);
        // MakeTransport gets no settings through its arguments here; the network and address set
        // on Next are what place the outsider. A null network goes with the UDP run.
        MigrationHarness::Next().network = udp ? nullptr : &network;
        MigrationHarness::Next().address = Corvex::Address(0x0A000009, 6112);
        std::unique_ptr<Corvex::Transport> outsider(MigrationHarness::MakeTransport(nullptr, 0, nullptr));
        ASSERT_NE(outsider, nullptr);
        // Over UDP, the host's port on loopback: no datagram leaves the machine.
        const Corvex::Address host =
            udp ? Corvex::Address(0x7F000001, machines[0]->Address().GetPort()) : machines[0]->Address();
        // Read back from the transport itself, since the search through peer 2's routes at the end
        // needs the port actually in use.
        const uint16_t outsiderPort = outsider->GetOwnAddress()->GetPort();
        // The outsider belongs to no machine, so this hook is what gets it processed while the
        // harness runs.
        beforePasses = [&] { outsider->Process(); };

        db::CaptureSink capture;
        Messages::RouteCheckMessage check;
        check.sessionId = kSessionId;
        check.peerId = 2;
        Messages::GameDataMessage data;
        data.channel = 1;
        ASSERT_TRUE(Messages::PackGameData("forged", 6, data.payload));
        const std::vector<uint8_t> checkBytes = Enveloped(check);
        const std::vector<uint8_t> dataBytes = Enveloped(data);
        {
            NetworkMutex::ScopedLock lock(mutex);
            outsider->SendToAddress(host, checkBytes.data(), uint32_t(checkBytes.size()));
        }
        // Waiting for the refusal proves that the check arrived. Without this, a lost datagram
        // would let the checks for missing log lines below pass for nothing.
        ASSERT_TRUE(RunUntil(
            [&] { return RouteLogHas(capture, "ignoring RouteCheck for Peer 2 from unknown address"); }, 3000, udp));
        for (int i = 0; i < 5; ++i) {
            {
                NetworkMutex::ScopedLock lock(mutex);
                outsider->SendToAddress(host, dataBytes.data(), uint32_t(dataBytes.size()));
            }
            // The condition is never met, so this simply runs the sessions for the full 100 ms and
            // gives the data time to arrive.
            RunUntil([] { return false; }, 100, udp);
        }
        // The hook refers to a local variable, so it must not be called again once the outsider
        // has been destroyed.
        beforePasses = nullptr;

        EXPECT_FALSE(RouteLogHas(capture, "Got routecheck for existing Peer 2"));
        EXPECT_FALSE(RouteLogHas(capture, "sending RouteCheck response"));
        for (const std::string& got : machines[0]->data) EXPECT_NE(got, "2:forged");
        NetworkMutex::ScopedLock lock(mutex);
        Peer* two = machines[0]->session.FindPeer(2);
        ASSERT_NE(two, nullptr);
        for (uint32_t i = 0; i < two->GetRouteCount(); ++i) {
            const Corvex::shared_ptr<Corvex::Address>& at = two->GetRoute(i)->GetAddress();
            // In memory the machines share port 6112, so the port alone would also match peer 2's
            // real route and the host has to be compared too. Over UDP the port alone identifies
            // the outsider. A route without an address is passed over.
            EXPECT_FALSE(at && at->GetPort() == outsiderPort && (udp || at->GetHost() == 0x0A000009))
                << "a route of peer 2 at the outsider's address";
        }
        // Destroyed here while the lock is still held. Left to the end of the function, it would
        // go after the lock, because locals are destroyed in reverse order of declaration.
        outsider.reset();
    }

    // A session message inside an unreliable, unordered peer envelope, as
    // a probe goes.
    static std::vector<uint8_t> Enveloped(Messages::Message& message)
    {
        Corvex::DefaultPacketAllocator allocator;
        Corvex::shared_ptr<Corvex::Packet> body = allocator.AllocatePacket();
        Corvex::shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
        Messages::PeerMessage envelope;
        envelope.m_subPacket = body;
        // The order matters: the envelope carries the body as its sub-packet, so the body must be
        // written before the envelope is. If either write fails, the result is empty.
        if (!message.Write(body) || !envelope.Write(packet)) return {};
        // Copies the bytes out, so that they outlive the packets and can be sent several times.
        return std::vector<uint8_t>(packet->GetData(0), packet->GetData(0) + packet->GetSize());
    }
};

// A stranger can send route checks as fast as it likes: the ones ignored
// are logged within the budget, and the rest once a second as a count.
TEST_F(SessionRoutesTest, IgnoredRouteChecksAreLoggedWithinABudgetAndCounted)
{
    for (int i = 0; i < 2; ++i) AddMachine();
    HostAndJoin();
    Session& host = machines[0]->session;
    // Moves on to a new second, so that lines logged during the join do not use up this test's
    // budget.
    clock.Advance(1000);
    db::CaptureSink capture;
    {
        NetworkMutex::ScopedLock lock(mutex);
        // The clock stands still during the loop, so all 50 checks fall in the same second. The
        // number must stay above kJoinLogLinesPerSecond, or nothing would be left to count.
        for (int i = 0; i < 50; ++i) {
            Corvex::shared_ptr<Messages::RouteCheckMessage> check(new Messages::RouteCheckMessage);
            check->sessionId = kSessionId;
            check->peerId = 9;
            Peer::NewConnectionMessage introduction;
            introduction.details.address = Corvex::AddressFromText("10.0.0.9:6112");
            introduction.message = check;
            host.ProcessRouteCheckIntroduction(introduction, "10.0.0.9:6112");
        }
    }
    EXPECT_EQ(CountLogged(capture, "Session::ProcessPeerIntroductionMessages ignoring RouteCheck for non-existent Peer "
                                   "9 @ 10.0.0.9:6112"),
              size_t(Session::kJoinLogLinesPerSecond));
    // The count is written only after the second has passed. With a budget of 10, for example, it
    // would report 40 more checks.
    Step(1000);
    EXPECT_EQ(CountLogged(capture, "Session - " + std::to_string(50 - Session::kJoinLogLinesPerSecond) +
                                       " more route checks ignored in the last second"),
              1u);
}
TEST_F(SessionRouteOutsiderTest, ARouteCheckFromAnUnrelatedAddressOpensNoRouteInMemory)
{
    ForgeFromOutside(false);
}

TEST_F(SessionRouteOutsiderTest, ARouteCheckFromAnUnrelatedAddressOpensNoRouteOverLoopbackUdp)
{
    // Runs the same steps over real sockets, where the host sees the sender's address as the
    // system reports it and not as a memory network assigns it.
    ForgeFromOutside(true);
}

} // namespace
