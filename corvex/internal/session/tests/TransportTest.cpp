/*
 * Drives a Transport over an in-memory network and a hand-moved clock, and checks its handshake,
 * message batching, pings, limits and drop counters. Two MemoryTransports talk through one
 * MemoryNetwork in most tests; in others a FarSide plays one end by hand, injecting raw datagrams
 * and reading the recorded ones to learn the token pair. A hello carries the opener's token, the
 * challenge answers with a cookie, and the two then stand at the head of message and ping
 * datagrams. Nothing moves by itself: a test queues with SendText or SendFrom, then runs Process,
 * ReceivePackets or Flush in the order the exchange needs. Listeners copy what reaches them, and
 * must be alive for as long as their connection is wanted.
 */
#include "corvex/internal/session/Transport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/session/TransportMemory.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"
#include "corvex/internal/session/tests/TransportDatagrams.h"

namespace {

using Corvex::Address;
using Corvex::MemoryNetwork;
using Corvex::MemoryTransport;
using Corvex::Transport;
using namespace transportdatagrams;

// A is the lower of the two addresses, which the simultaneous-open and restart tests rely on:
// there the lower side's pair is the one that remains.
const Address kHostA(0x0A000001, 7000);
const Address kHostB(0x0A000002, 7000);
const Address kStranger(0x0A000009, 9999);

// Copies the bytes by length, so zero bytes survive and the text stays valid after the packet is
// released or used again.
std::string Text(const Corvex::Packet& packet)
{
    return std::string(reinterpret_cast<const char*>(packet.GetData(0)), packet.GetSize());
}

// The size is compared first, so the indexed reads never run on a shorter datagram. The layout is
// type, version, kind, sender's token at 3 and receiver's token at 11: 3 + 8 + 8 = 19 bytes. The
// version byte is not compared.
bool IsHandshake(const MemoryNetwork::SentDatagram& sent, uint8_t kind)
{
    return sent.bytes.size() == Transport::kHandshakeSize && sent.bytes[0] == Transport::kHandshakeType &&
           sent.bytes[2] == kind;
}

// Keeps what reaches it; takes introductions when asked to.
class RecordingListener : public Transport::ConnectionListener {
public:
    void ProcessIncoming(const Transport::IncomingPacket& packet) override
    {
        received.push_back(Text(*packet.packet));
        connections.push_back(packet.connectionId);
    }
    // Receives messages from an address that no route holds yet. The answer decides the
    // connection's fate: with true the transport keeps it for a route to claim, with false it
    // counts the message as unclaimed and keeps no connection.
    bool ProcessNewIncoming(const Transport::IncomingPacket& packet) override
    {
        introductions.push_back(Text(*packet.packet));
        return takeIntroductions;
    }

    bool takeIntroductions = true;
    // Messages for a claimed connection land here and those before a claim in introductions, so a
    // test can tell which way a message came.
    std::vector<std::string> received;
    std::vector<std::string> introductions;
    std::vector<uint8_t> connections;
};

// Keeps the packet of every other message, as a decoder's view into a
// datagram would; the others it only reads.
class KeepingListener : public Transport::ConnectionListener {
public:
    void ProcessIncoming(const Transport::IncomingPacket& packet) override
    {
        received.push_back(Text(*packet.packet));
        // The size is read after the push, so the first, third and fifth packets are held (sizes
        // 1, 3, 5) and the second and fourth are let go. Both a held and a released packet thus
        // precede a later message.
        if (received.size() % 2 == 1) kept.push_back(packet.packet);
    }
    std::vector<std::string> received;
    std::vector<Corvex::shared_ptr<Corvex::Packet>> kept;
};

// Counts the transport's events and touches none of the pointers it is handed.
class CountingHandler : public Transport::EventHandler {
public:
    void OnConnectionOpened(Transport::Connection*) override { ++opened; }
    void OnConnectionUpkeep(Transport::Connection*) override { ++upkeeps; }
    void OnUnclaimedPacket(Transport::IncomingPacket*) override { ++unclaimed; }
    int opened = 0;
    int upkeeps = 0;
    int unclaimed = 0;
};

// Matches anywhere in a line, unlike Logged, which compares the end. It suits lines whose figures
// depend on the traffic, where just a fixed piece can be named.
bool LoggedPart(const db::CaptureSink& capture, const std::string& part)
{
    for (const std::string& line : capture.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// Passes the transport's answer on: false for an empty or too long text, an unknown connection or
// a full handshake queue. No terminating zero is sent, so the payload length is the text length.
bool SendText(Transport& transport, uint8_t connection, const std::string& text)
{
    return transport.Send(connection, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

// The fixture behind these tests. The transports and listeners are locals of the test bodies, so
// they are gone before the base class's TearDown compares the session heap's block count.
class MemoryTransportTest : public SessionHeapTest {
protected:
    void SetUp() override
    {
        // Comes first, because it installs the session allocator and takes the block count that
        // TearDown compares with.
        SessionHeapTest::SetUp();
        // SentTo, and with it OpenFrom and AnswerHello, reads recorded datagrams; without
        // recording they would find no hello and no challenge.
        network.Record(true);
    }

    // Passes of every transport in turn: enough for a handshake and the
    // messages that waited for it.
    static void Pump(std::initializer_list<Transport*> transports, int passes = 4)
    {
        // Transports run in the order listed, so on a network without delay the second reads what
        // the first sent in the same pass. With {a, b}: pass 1 carries a's hello and b's
        // challenge, pass 2 carries a's waiting messages to b. The clock does not move here.
        for (int i = 0; i < passes; ++i) {
            for (Transport* transport : transports) transport->Process();
        }
    }

    // What was sent to `to` since the last look (other addresses' datagrams
    // stay for their own look).
    std::vector<MemoryNetwork::SentDatagram> SentTo(const Address& to)
    {
        // TakeRecorded empties the network's record, so datagrams for other addresses must be put
        // aside in m_sent or a later look for them would miss them.
        for (auto& sent : network.TakeRecorded()) m_sent.push_back(std::move(sent));
        std::vector<MemoryNetwork::SentDatagram> found;
        std::vector<MemoryNetwork::SentDatagram> rest;
        // Both lists keep the sending order, which callers use when they take the last hello or
        // the last datagram.
        for (auto& sent : m_sent) (sent.to == to ? found : rest).push_back(std::move(sent));
        m_sent = std::move(rest);
        return found;
    }

    // A machine at `self` that is no transport of ours but receives there
    // (reads what is sent to it) and sends raw datagrams: a far side played
    // by hand, or an attacker on its own address.
    struct FarSide {
        Address self;
        uint64_t ownToken = 0;    // what it puts as sender's token
        uint64_t remoteToken = 0; // what it puts as receiver's token
    };

    // `far` opens: hello with `token`, and the cookie of `transport`'s
    // challenge becomes its pair. False when no challenge came.
    bool OpenFrom(FarSide& far, MemoryTransport& transport, uint64_t token)
    {
        // A hello has no receiver's token to name yet, so the second token is 0; a hello with
        // anything else there is dropped as malformed.
        network.Inject(far.self, *transport.GetOwnAddress(), Handshake(Transport::kHello, token, 0));
        transport.ReceivePackets();
        transport.Flush();
        for (const auto& sent : SentTo(far.self)) {
            // The challenge echoes the hello's token at 11, which ties it to this hello and not to
            // an earlier one still in the record. The cookie is the challenger's own token and
            // stands at 3.
            if (IsHandshake(sent, Transport::kChallenge) && GetU64(sent.bytes, 11) == token) {
                far.ownToken = token;
                far.remoteToken = GetU64(sent.bytes, 3);
                return true;
            }
        }
        return false;
    }

    // `transport` opened a connection to `far`: `far` answers its last hello
    // with `cookie`. False when no hello came.
    bool AnswerHello(FarSide& far, MemoryTransport& transport, uint64_t cookie)
    {
        // Sends the hello that OpenConnection left due, so that SentTo can find it.
        transport.Flush();
        uint64_t token = 0;
        for (const auto& sent : SentTo(far.self)) {
            // Later hellos overwrite earlier ones. Zero can serve as "none found" because a hello
            // with token 0 is not valid.
            if (IsHandshake(sent, Transport::kHello)) token = GetU64(sent.bytes, 3);
        }
        if (token == 0) return false;
        far.ownToken = cookie;
        far.remoteToken = token;
        // A handshake puts the sender's token first: here the far side's cookie, then the echo of
        // the transport's token. The receive pass that follows completes the transport's
        // handshake.
        network.Inject(far.self, *transport.GetOwnAddress(), Handshake(Transport::kChallenge, cookie, token));
        transport.ReceivePackets();
        return true;
    }

    // Only injects; the caller runs the receive pass. A message datagram names the receiver's
    // token first and the sender's second, the reverse of a handshake, so remoteToken leads.
    void SendFrom(const FarSide& far, MemoryTransport& transport, const std::vector<std::string>& records)
    {
        network.Inject(far.self, *transport.GetOwnAddress(), MessageDatagram(far.remoteToken, far.ownToken, records));
    }

    // Declared before the network and outside the test bodies, so it is in place before any
    // transport exists and outlives them. Time passes only through Advance, which lets tests
    // expect exact milliseconds.
    Corvex::TestClock clock{1'000'000, 1'700'000'000};
    MemoryNetwork network;

private:
    // Datagrams already taken from the network but addressed to someone SentTo has not been asked
    // about yet, in sending order.
    std::vector<MemoryNetwork::SentDatagram> m_sent;
};

// --- connections and their messages --------------------------------------------

TEST_F(MemoryTransportTest, AnIntroductionIsTakenAndTheConnectionThenCarriesBothWays)
{
    CountingHandler handlerA;
    MemoryTransport a(network, kHostA, &handlerA);
    MemoryTransport b(network, kHostB);
    RecordingListener routeToB;
    RecordingListener localPeerOfB;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &routeToB);
    ASSERT_NE(toB, Transport::kNoConnection);
    EXPECT_EQ(handlerA.opened, 1);
    b.SetTakesIntroductions(&localPeerOfB, true);

    // Sent before any handshake, so the message is queued and must come out by itself once the
    // challenge arrives.
    ASSERT_TRUE(SendText(a, toB, "join"));
    Pump({&a, &b}, 2); // hello, challenge, then the message
    EXPECT_EQ(localPeerOfB.introductions, std::vector<std::string>{"join"});

    // The session answers by opening a route to the address it came from:
    // the kept connection, proven already, is handed over.
    RecordingListener routeToA;
    // The address already has a connection with no listener, so it is claimed together with its
    // pair. That is why it counts as established at once, with no second handshake.
    const uint8_t toA = b.OpenConnection(a.GetOwnAddress(), &routeToA);
    ASSERT_NE(toA, Transport::kNoConnection);
    EXPECT_TRUE(b.GetConnectionDetails(toA).established);
    ASSERT_TRUE(SendText(b, toA, "welcome"));
    ASSERT_TRUE(SendText(a, toB, "thanks"));
    // The order matters: b puts "welcome" on the wire, a reads it and sends "thanks", and b needs
    // another pass to read that.
    b.Process();
    a.Process();
    b.Process();
    EXPECT_EQ(routeToB.received, std::vector<std::string>{"welcome"});
    EXPECT_EQ(routeToA.received, std::vector<std::string>{"thanks"});
    EXPECT_EQ(routeToA.connections, std::vector<uint8_t>{toA});
    EXPECT_GT(handlerA.upkeeps, 0);
}

// Follows the queue from empty to full and then through the handshake: kMaxHandshakeQueue messages
// are taken, the next is refused with false, and room returns once the connection is established.
TEST_F(MemoryTransportTest, MessagesWaitForTheHandshakeBoundedAndThenArriveInOrder)
{
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener routeToB, localOfB;
    b.SetTakesIntroductions(&localOfB, true);
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &routeToB);
    EXPECT_FALSE(a.GetConnectionDetails(toB).established);
    std::vector<std::string> sent;
    for (uint32_t i = 0; i < Transport::kMaxHandshakeQueue; ++i) {
        sent.push_back(std::string("m").append(std::to_string(i)));
        ASSERT_TRUE(SendText(a, toB, sent.back()));
    }
    EXPECT_FALSE(SendText(a, toB, "one too many")) << "a handshaking connection holds a bounded queue";
    a.Flush();
    for (const auto& datagram : SentTo(kHostB)) {
        EXPECT_TRUE(IsHandshake(datagram, Transport::kHello)) << "only the hello goes before the challenge";
    }
    // b answers the hello with a challenge and stores nothing for a. What b must know later comes
    // back inside the cookie, so FindConnection still returns null.
    b.Process();
    EXPECT_TRUE(localOfB.introductions.empty());
    EXPECT_EQ(b.FindConnection(kHostA), nullptr) << "a hello holds nothing";
    a.Process();
    EXPECT_TRUE(a.GetConnectionDetails(toB).established);
    // The opener completes its handshake on the challenge. The answering side counts a connection
    // as proven later, when the first message with a valid cookie arrives, hence the two different
    // counters.
    EXPECT_EQ(a.GetCounters().handshakesCompleted, 1u);
    EXPECT_TRUE(SendText(a, toB, "after")) << "an established connection takes more";
    sent.push_back("after");
    a.Flush();
    b.Process();
    // No route was opened on b, so all the messages arrive as introductions, the queued ones first
    // and "after" last.
    EXPECT_EQ(localOfB.introductions, sent);
    EXPECT_EQ(b.GetCounters().connectionsProven, 1u);
    EXPECT_EQ(b.GetCounters().droppedBadTokens, 0u);
}

TEST_F(MemoryTransportTest, HellosRepeatQuicklyThenOnceASecondAndNoPingGoesBeforeTheChallenge)
{
    MemoryTransport a(network, kHostA);
    RecordingListener route;
    a.OpenConnection(Corvex::MakeAddress(kHostB.GetHost(), kHostB.GetPort()), &route); // nobody there
    // Times are taken relative to this moment, so the clock's starting value does not enter the
    // expected list.
    const uint64_t start = ::GetTimeMS();
    std::vector<uint64_t> helloTimes;
    // 61 passes, 50 ms apart, cover 0 to 3000 ms. Process runs before Advance, so the first hello
    // is seen at 0.
    for (int step = 0; step <= 60; ++step) {
        a.Process();
        for (const auto& sent : SentTo(kHostB)) {
            ASSERT_TRUE(IsHandshake(sent, Transport::kHello)) << "no ping or message before the challenge";
            helloTimes.push_back(::GetTimeMS() - start);
        }
        clock.Advance(50);
    }
    // Three gaps of 250 ms, then gaps of 1000 ms: 750 + 1000 = 1750 and 1750 + 1000 = 2750. The
    // next would be due at 3750, after the loop has ended.
    EXPECT_EQ(helloTimes, (std::vector<uint64_t>{0, 250, 500, 750, 1750, 2750}));
}

TEST_F(MemoryTransportTest, SendToAddressShakesHandsOverAConnectionWithoutListener)
{
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener localOfB;
    b.SetTakesIntroductions(&localOfB, true);
    const std::string probe = "probe";
    // No route was opened, so this call itself makes the connection, one without a listener, and
    // the payload waits there for the challenge.
    ASSERT_TRUE(a.SendToAddress(kHostB, reinterpret_cast<const uint8_t*>(probe.data()), uint32_t(probe.size())));
    const Transport::Connection* connection = a.FindConnection(kHostB);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetListener(), nullptr);
    Pump({&a, &b}, 2);
    EXPECT_EQ(localOfB.introductions, std::vector<std::string>{"probe"});
    EXPECT_EQ(SentTo(kHostB).size(), 2u) << "the hello and the probe: a connection without listener pings nothing";

    // Unclaimed, it goes after 10 s without traffic; a route opened before
    // then takes it over with its pair.
    clock.Advance(Transport::kUnclaimedConnectionMS + 1);
    // An idle connection is closed by a pass, not by the clock moving, so Process has to run
    // before the look-up.
    a.Process();
    EXPECT_EQ(a.FindConnection(kHostB), nullptr);
}

TEST_F(MemoryTransportTest, APacketAListenerKeptIsNotReusedForTheNextMessage)
{
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener routeToB;
    KeepingListener routeToA;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &routeToB);
    // b holds a route too, so messages go to routeToA's ProcessIncoming and not to an introduction
    // listener.
    b.OpenConnection(a.GetOwnAddress(), &routeToA);
    Pump({&a, &b});
    const std::vector<std::string> texts = {"one", "two", "three", "four", "five"};
    // A pass between two messages lets the transport take up a released packet again. Were a held
    // one taken, its text would change under the listener.
    for (const std::string& text : texts) {
        ASSERT_TRUE(SendText(a, toB, text));
        a.Process();
        b.Process(); // one message per receive pass
    }
    EXPECT_EQ(routeToA.received, texts);
    std::vector<std::string> kept;
    for (const auto& packet : routeToA.kept) kept.push_back(Text(*packet));
    // Read only after all five messages came: a kept packet that had been filled again would show
    // a later text in place of "one" or "three".
    EXPECT_EQ(kept, (std::vector<std::string>{"one", "three", "five"}));
}

TEST_F(MemoryTransportTest, AConnectionKeptForAnIntroductionIsClosedWhenNoRouteTakesIt)
{
    MemoryTransport b(network, kHostB);
    RecordingListener localPeer;
    b.SetTakesIntroductions(&localPeer, true);
    FarSide stranger{kStranger};
    ASSERT_TRUE(OpenFrom(stranger, b, 77));
    // This first message with the cookie makes b create the connection. localPeer accepts it, so b
    // keeps it, although no route has claimed it.
    SendFrom(stranger, b, {"join"});
    b.Process();
    ASSERT_EQ(localPeer.introductions, std::vector<std::string>{"join"});
    ASSERT_NE(b.FindConnection(kStranger), nullptr);
    // The limit itself still counts as alive: at kUnclaimedConnectionMS the connection stays, and
    // one millisecond more closes it.
    clock.Advance(Transport::kUnclaimedConnectionMS);
    b.Process();
    EXPECT_NE(b.FindConnection(kStranger), nullptr) << "not yet";
    clock.Advance(1);
    b.Process();
    EXPECT_EQ(b.FindConnection(kStranger), nullptr);
}

TEST_F(MemoryTransportTest, SmallMessagesOfOnePassShareADatagram)
{
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener ab, ba;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &ab);
    b.OpenConnection(a.GetOwnAddress(), &ba);
    // Gets the handshakes and first pings out of the way, so the figures taken below cover just
    // the messages.
    Pump({&a, &b});
    for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(SendText(a, toB, text));
    const std::string big(Transport::kLargestPayload, 'x');
    // A message datagram spends 18 bytes on type, version and tokens and 2 on each record's
    // length, so a payload of this size leaves no room for a neighbour.
    ASSERT_TRUE(SendText(a, toB, big));
    EXPECT_FALSE(SendText(a, toB, big + "y")) << "longer than the largest payload";
    EXPECT_FALSE(SendText(a, toB, "")) << "empty";
    EXPECT_FALSE(SendText(a, 77, "nobody")) << "unknown connection";
    const uint64_t sentBefore = network.GetDatagramsSent();
    const uint32_t mergesBefore = a.GetCounters().merges;
    a.Flush();
    EXPECT_EQ(network.GetDatagramsSent() - sentBefore, 2u) << "a flush sends at once";
    // "two" and "three" join the datagram that "one" began, which makes two merges; the big
    // message travels alone. The shared datagram is 18 + 5 + 5 + 7 = 35 bytes.
    EXPECT_EQ(a.GetCounters().merges - mergesBefore, 2u);
    const std::vector<MemoryNetwork::SentDatagram> datagrams = SentTo(kHostB);
    ASSERT_FALSE(datagrams.empty());
    EXPECT_EQ(datagrams.back().bytes.size(), Transport::kLargestDatagram) << "the largest payload fills a datagram";
    b.ReceivePackets();
    EXPECT_EQ(ba.received, (std::vector<std::string>{"one", "two", "three", big}));
}

// One datagram and the counter it must raise. The counter is a pointer to a member, so one loop
// can check different fields; null means that no drop counter is checked, as for version 1, where
// versionErrors rises instead.
struct HostileDatagram {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t Transport::Counters::*counter;
    uint32_t versionErrors;
};

TEST_F(MemoryTransportTest, MalformedDatagramsAreDroppedAndCounted)
{
    MemoryTransport b(network, kHostB);
    RecordingListener route, introductions;
    b.OpenConnection(Corvex::MakeAddress(kHostA.GetHost(), kHostA.GetPort()), &route);
    b.SetTakesIntroductions(&introductions, true);
    FarSide a{kHostA};
    // Gives the route an established pair. Cases built with r and s carry valid tokens, so it is
    // their form that gets them dropped and not a token mismatch.
    ASSERT_TRUE(AnswerHello(a, b, 0xC00C1E));
    const uint64_t r = a.remoteToken;
    const uint64_t s = a.ownToken;

    // The largest payload already fills a datagram to kLargestDatagram, so the byte appended next
    // makes it exactly one too long.
    std::vector<uint8_t> oversize = MessageDatagram(r, s, {std::string(Transport::kLargestPayload, 'o')});
    oversize.push_back('!');
    // Puts raw bytes behind a valid message header, so a case can write record lengths by hand.
    // Lengths are two bytes, low byte first: {2, 0, 'o', 'k'} is a whole record, {5, 0, 'a', 'b'}
    // promises five bytes and holds two.
    auto tail = [&](std::vector<uint8_t> bytes) {
        std::vector<uint8_t> datagram = MessageDatagram(r, s, {});
        datagram.insert(datagram.end(), bytes.begin(), bytes.end());
        return datagram;
    };
    std::vector<uint8_t> longPing = PingDatagram(r, s, 0, 1);
    longPing.push_back(0);
    const std::vector<HostileDatagram> cases = {
        {"longer than the largest datagram", oversize, &Transport::Counters::droppedOversize, 0},
        {"one byte", {14}, &Transport::Counters::droppedUnknownType, 0},
        {"unknown type", {99, 2, 1, 0, 'x'}, &Transport::Counters::droppedUnknownType, 0},
        {"version 1", {14, 1, 1, 0, 'x'}, nullptr, 1},
        {"version 1 ping", {17, 1, 0, 1, 2, 3, 4}, nullptr, 1},
        {"cut tokens", {14, 2, 1, 2, 3}, &Transport::Counters::droppedMalformed, 0},
        {"tokens without message", tail({}), &Transport::Counters::droppedMalformed, 0},
        {"cut record length", tail({1}), &Transport::Counters::droppedMalformed, 0},
        {"record of length 0", tail({0, 0}), &Transport::Counters::droppedMalformed, 0},
        {"record past the end", tail({5, 0, 'a', 'b'}), &Transport::Counters::droppedMalformed, 0},
        {"huge record length", tail({0xFF, 0xFF, 'a'}), &Transport::Counters::droppedMalformed, 0},
        {"a good record before a broken one", tail({2, 0, 'o', 'k', 9, 0, 'x'}), &Transport::Counters::droppedMalformed,
         0},
        {"short ping", {17, 2, 0, 1, 2}, &Transport::Counters::droppedMalformed, 0},
        {"long ping", longPing, &Transport::Counters::droppedMalformed, 0},
        {"ping of unknown kind", PingDatagram(r, s, 7, 1), &Transport::Counters::droppedMalformed, 0},
        {"short handshake", {15, 2, 0, 1}, &Transport::Counters::droppedMalformed, 0},
        {"handshake of unknown kind", Handshake(2, 1, 0), &Transport::Counters::droppedMalformed, 0},
        {"hello without token", Handshake(Transport::kHello, 0, 0), &Transport::Counters::droppedMalformed, 0},
        {"hello echoing a token", Handshake(Transport::kHello, 5, 6), &Transport::Counters::droppedMalformed, 0},
    };
    for (const HostileDatagram& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the counters move on with the receive pass and the old figures are
        // needed for comparison.
        const Transport::Counters before = b.GetCounters();
        network.Inject(kHostA, kHostB, c.bytes);
        b.ReceivePackets();
        const Transport::Counters& after = b.GetCounters();
        if (c.counter != nullptr) {
            EXPECT_EQ(after.*(c.counter), before.*(c.counter) + 1);
        }
        EXPECT_EQ(after.versionErrors, before.versionErrors + c.versionErrors);
        // Also covers the case with a good record before a broken one: the datagram is dropped as
        // a whole, so "ok" is neither counted nor delivered.
        EXPECT_EQ(after.messagesReceived, before.messagesReceived);
        EXPECT_EQ(after.pingsAnswered, before.pingsAnswered);
        EXPECT_EQ(after.hellosAnswered, before.hellosAnswered);
    }
    EXPECT_TRUE(route.received.empty());
    EXPECT_TRUE(introductions.introductions.empty());

    // The same pair with whole records arrives.
    SendFrom(a, b, {"ok", "fine"});
    // Delivery here shows that none of the dropped datagrams closed the connection or changed its
    // pair.
    b.ReceivePackets();
    EXPECT_EQ(route.received, (std::vector<std::string>{"ok", "fine"}));
}

TEST_F(MemoryTransportTest, AProvenMessageNobodyTakesIsDroppedCountedAndReported)
{
    CountingHandler handler;
    MemoryTransport b(network, kHostB, &handler);
    RecordingListener picky;
    // The stranger has proven its address, so the message does reach ProcessNewIncoming; it is the
    // listener's refusal that leads to the drop.
    picky.takeIntroductions = false;
    b.SetTakesIntroductions(&picky, true);
    FarSide stranger{kStranger};
    ASSERT_TRUE(OpenFrom(stranger, b, 5));
    SendFrom(stranger, b, {"hi"});
    b.Process();
    EXPECT_EQ(picky.introductions, std::vector<std::string>{"hi"});
    EXPECT_EQ(b.GetCounters().droppedUnknownAddress, 1u);
    // The handler is told only after the listener has declined, once for this one message.
    EXPECT_EQ(handler.unclaimed, 1);
    EXPECT_EQ(b.FindConnection(kStranger), nullptr) << "no connection is kept for an address nobody took";
}

TEST_F(MemoryTransportTest, PingsGiveTheMedianPingAsHalfSampleHalfPrevious)
{
    MemoryNetwork::Faults faults;
    // The delay is one way, so a round trip takes 60 ms.
    faults.delayMS = 30;
    network.SetFaults(faults);
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener ab, ba;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &ab);
    b.OpenConnection(a.GetOwnAddress(), &ba);
    EXPECT_EQ(ab.GetLargestPayload(), Transport::kLargestPayload);
    EXPECT_EQ(ab.GetMedianPingMS(), 0);
    // Hellos and challenges cross (60 ms), then the first ping goes and
    // comes back (60 ms more).
    for (int i = 0; i < 4; ++i) {
        // Passes at 0, 30, 60 and 90 ms: hellos cross, challenges cross, a pings at 60 and b
        // answers at 90. The pass after the loop reads the answer at 120.
        a.Process();
        b.Process();
        clock.Advance(30);
    }
    a.Process();
    ASSERT_TRUE(a.GetConnectionDetails(toB).established);
    // The first sample is taken whole; averaging it with the initial 0 would give 30.
    EXPECT_EQ(ab.GetMedianPingMS(), 60);
    EXPECT_EQ(a.GetConnectionDetails(toB).pingTime, Corvex::GetWallSeconds());
    faults.delayMS = 50;
    network.SetFaults(faults);
    // Makes the next ping due. It leaves in the following pass and meets the new delay of 50 ms
    // each way.
    clock.Advance(Transport::kPingIntervalSeconds * 1000);
    a.Process();
    clock.Advance(50);
    b.Process();
    clock.Advance(50);
    a.Process();
    // The new round trip is 100 ms and the previous value 60, so the result is 80.
    EXPECT_EQ(ab.GetMedianPingMS(), (100 + 60) / 2);
    EXPECT_EQ(a.GetConnectionDetails(200).medianPingMS, 0) << "unknown connection";
    EXPECT_FALSE(a.GetConnectionDetails(200).address);
}

TEST_F(MemoryTransportTest, TheReceivePassStopsAt500Datagrams)
{
    MemoryTransport b(network, kHostB);
    RecordingListener route;
    b.OpenConnection(Corvex::MakeAddress(kHostA.GetHost(), kHostA.GetPort()), &route);
    FarSide a{kHostA};
    ASSERT_TRUE(AnswerHello(a, b, 99));
    // Each call injects one datagram with one record, so the number of messages received equals
    // the number of datagrams read.
    for (int i = 0; i < 600; ++i) SendFrom(a, b, {"m"});
    b.ReceivePackets();
    EXPECT_EQ(route.received.size(), 500u);
    b.ReceivePackets();
    // The 100 datagrams beyond the limit stayed on the network and are read by the next pass; none
    // is lost.
    EXPECT_EQ(route.received.size(), 600u);
}

TEST_F(MemoryTransportTest, TrafficIsSummedUpEveryMinuteAndTheLargestDatagramLogged)
{
    // Created before the transports, so that it catches the lines they log from the start.
    db::CaptureSink capture;
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener ab, ba;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &ab);
    b.OpenConnection(a.GetOwnAddress(), &ba);
    SendText(a, toB, "hello");
    Pump({&a, &b});
    EXPECT_TRUE(Logged(capture, "Transport - Largest received is now 19")) << "a handshake";
    // A ping has the 18 bytes of type, version and two tokens, then 5 of its own: 23. The message
    // has the same 18, 2 for the length and 5 for "hello": 25.
    EXPECT_TRUE(Logged(capture, "Transport - Largest received is now 23")) << "a ping";
    EXPECT_TRUE(Logged(capture, "Transport - Largest received is now 25")) << "the message";
    // 59 seconds pass without a summary, and the next second completes the minute. Process runs
    // every second, because the summary is written by a pass.
    for (int second = 0; second < 59; ++second) {
        clock.Advance(1000);
        a.Process();
    }
    EXPECT_FALSE(LoggedPart(capture, "Transport - median kBPS"));
    clock.Advance(1000);
    a.Process();
    EXPECT_TRUE(LoggedPart(capture, "Transport - median kBPS [hi/cur] sent = "));
    EXPECT_TRUE(LoggedPart(capture, ", version err 0, merge 0"));
}

// A transport whose socket never takes anything; it keeps the last
// datagram offered, and can be handed datagrams.
class StuckTransport final : public Transport {
public:
    StuckTransport() : Transport(nullptr, "") {}
    Corvex::shared_ptr<Address> GetOwnAddress() const override { return Corvex::MakeAddress(1, 1); }
    void Receive(const std::vector<uint8_t>& datagram, const Address& from)
    {
        // Goes straight to the datagram handler, past the receive pass, which finds nothing here
        // because ReceiveDatagram reports -1.
        HandleDatagram(datagram.data(), uint32_t(datagram.size()), from.GetHost(), from.GetPort());
    }
    std::vector<uint8_t> lastOffered;

protected:
    SendResult SendDatagram(const Address&, const uint8_t* data, uint32_t length) override
    {
        // Copied because the buffer belongs to the caller. The test reads the hello's token from
        // this copy, since no network records it.
        lastOffered.assign(data, data + length);
        // Tells the transport that the datagram was not taken, so it stays unsent and is counted
        // at shutdown.
        return SendResult::Blocked;
    }
    int32_t ReceiveDatagram(uint8_t*, uint32_t, uint32_t&, uint16_t&) override { return -1; }
};

TEST_F(MemoryTransportTest, ShutdownReportsWhatCouldNotBeSent)
{
    db::CaptureSink capture;
    {
        StuckTransport stuck;
        RecordingListener route;
        const Address far(kHostA.GetHost(), 1);
        const uint8_t id = stuck.OpenConnection(Corvex::MakeAddress(far.GetHost(), far.GetPort()), &route);
        // Offers the hello, which is blocked but recorded, so its token at 3 is known for the
        // challenge below.
        stuck.Flush();
        ASSERT_EQ(stuck.lastOffered.size(), Transport::kHandshakeSize);
        // Establishes the connection with cookie 42, so the two messages can be packed into a
        // message datagram and do not wait in the handshake queue.
        stuck.Receive(Handshake(Transport::kChallenge, 42, GetU64(stuck.lastOffered, 3)), far);
        SendText(stuck, id, "abc");
        SendText(stuck, id, "de");
        stuck.Shutdown();
        EXPECT_EQ(stuck.GetUnsentCount(), 2u) << "the hello, and both messages in one datagram";
    }
    EXPECT_TRUE(Logged(capture, "Transport::~Transport - shutting down transport"));
    // The hello is 19 bytes. The shared datagram is 18 + (2 + 3) + (2 + 2) = 27 bytes, and 19 + 27
    // = 46. The lines are looked up after the block, when the transport has been destroyed.
    EXPECT_TRUE(Logged(capture, "Transport::~Transport was shutdown with 2 unsent packets (46 bytes)"));
}

TEST_F(MemoryTransportTest, AListenerThatDiesClosesItsConnection)
{
    MemoryTransport a(network, kHostA);
    // Declared outside the block, so the id can still be asked about after the listener that it
    // stood for is gone.
    uint8_t id = 0;
    {
        RecordingListener route;
        id = a.OpenConnection(Corvex::MakeAddress(kHostB.GetHost(), kHostB.GetPort()), &route);
        RecordingListener other;
        // The address is already held by a live listener, so a second one is refused and does not
        // replace it.
        EXPECT_EQ(a.OpenConnection(Corvex::MakeAddress(kHostB.GetHost(), kHostB.GetPort()), &other),
                  Transport::kNoConnection)
            << "one listener per connection";
    }
    // The listener's destruction alone closed the connection: no pass has run since, yet neither
    // the id nor the address finds it.
    EXPECT_FALSE(a.GetConnectionDetails(id).address);
    EXPECT_EQ(a.FindConnection(kHostB), nullptr);
}

// --- who is at the far end ---------------------------------------------------------

TEST_F(MemoryTransportTest, SpoofedDatagramsFromAnEstablishedAddressReachNoListener)
{
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener routeToB, routeToA, localOfB;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &routeToB);
    b.OpenConnection(a.GetOwnAddress(), &routeToA);
    b.SetTakesIntroductions(&localOfB, true);
    SendText(a, toB, "real");
    Pump({&a, &b});
    ASSERT_EQ(routeToA.received, std::vector<std::string>{"real"});
    // The pair on the wire, as a machine on the path would see it; the
    // attacker below is off the path and only guesses near it.
    uint64_t r = 0, s = 0;
    for (const auto& sent : SentTo(kHostB)) {
        // In a message datagram the receiver's token is at 2 and the sender's at 10. Read from a
        // datagram to b, r is therefore b's token and s is a's.
        if (sent.bytes[0] == Transport::kMessageType) r = GetU64(sent.bytes, 2), s = GetU64(sent.bytes, 10);
    }
    ASSERT_NE(r, 0u);
    // An acknowledgement-like peer envelope: flags E, and Sack 1000.
    const std::string acknowledgement("\x0F\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xE8\x03\x00\x00", 16);
    struct Spoof {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each case claims to come from A's address, and the tokens or the version give it away. The
    // altered tokens miss by one or a few bits, or the right values stand in the wrong places.
    const std::vector<Spoof> cases = {
        {"message without tokens", MessageDatagram(0, 0, {"evil"})},
        {"message with a guessed receiver's token", MessageDatagram(r + 1, s, {"evil"})},
        {"message with a guessed sender's token", MessageDatagram(r, s ^ 0x100, {"evil"})},
        {"message with the pair swapped", MessageDatagram(s, r, {"evil"})},
        {"forged acknowledgement", MessageDatagram(r ^ 0xFFFF, s, {acknowledgement})},
        {"ping asking for an answer", PingDatagram(r ^ 1, s, 0, 7)},
        {"ping answer", PingDatagram(0, 0, 1, 7)},
        {"challenge to no hello", Handshake(Transport::kChallenge, 1234, 5678)},
        {"old version", {14, 1, 4, 0, 'e', 'v', 'i', 'l'}},
    };
    for (const Spoof& c : cases) {
        SCOPED_TRACE(c.name);
        const Transport::Counters before = b.GetCounters();
        network.Inject(kHostA, kHostB, c.bytes);
        b.Process();
        const Transport::Counters& after = b.GetCounters();
        EXPECT_EQ(after.messagesReceived, before.messagesReceived);
        EXPECT_EQ(after.pingsAnswered, before.pingsAnswered);
        // The two counters are added so that one check fits every case: the old version raises
        // versionErrors, the others droppedBadTokens, and the sum must rise by exactly one.
        EXPECT_EQ(after.droppedBadTokens + after.versionErrors, before.droppedBadTokens + before.versionErrors + 1);
    }
    EXPECT_EQ(routeToA.received, std::vector<std::string>{"real"});
    EXPECT_TRUE(localOfB.introductions.empty());
    // The real pair still works.
    SendText(a, toB, "still real");
    Pump({&a, &b}, 1);
    EXPECT_EQ(routeToA.received, (std::vector<std::string>{"real", "still real"}));
}

TEST_F(MemoryTransportTest, AHelloFloodHoldsNoConnectionAndCookiesProveOneAddressOnly)
{
    MemoryTransport b(network, kHostB);
    RecordingListener localOfB;
    b.SetTakesIntroductions(&localOfB, true);
    // Two datagrams from each of 1000 addresses: a hello, and a message with an invented cookie,
    // as from a sender that cannot read the challenge.
    for (uint32_t i = 0; i < 1000; ++i) {
        const Address spoofed(0x0B000000 + i, 1000);
        network.Inject(spoofed, kHostB, Handshake(Transport::kHello, 1 + i, 0));
        network.Inject(spoofed, kHostB, MessageDatagram(0x5EED + i, 1 + i, {"join"}));
    }
    // A receive pass stops at 500 datagrams, so the 2000 injected ones need four passes.
    for (int pass = 0; pass < 4; ++pass) b.Process();
    EXPECT_EQ(b.GetCounters().hellosAnswered, 1000u);
    EXPECT_EQ(b.GetCounters().droppedBadTokens, 1000u);
    EXPECT_EQ(b.GetCounters().connectionsProven, 0u);
    // Looks at ten of the addresses: 0, 111 and so on up to 999.
    for (uint32_t i = 0; i < 1000; i += 111) EXPECT_EQ(b.FindConnection(Address(0x0B000000 + i, 1000)), nullptr);
    EXPECT_TRUE(localOfB.introductions.empty());

    // A cookie the attacker earned at its own address proves nothing for
    // another address, nor for another token.
    FarSide attacker{kStranger};
    ASSERT_TRUE(OpenFrom(attacker, b, 9));
    // The cookie and token are right but the address is another one; the next line keeps the
    // address and changes the token from 9 to 10. Both fail, so a cookie is bound to both.
    network.Inject(kHostA, kHostB, MessageDatagram(attacker.remoteToken, 9, {"as A"}));
    network.Inject(kStranger, kHostB, MessageDatagram(attacker.remoteToken, 10, {"other token"}));
    b.ReceivePackets();
    EXPECT_TRUE(localOfB.introductions.empty());
    // The 1000 invented cookies and the two borrowed ones.
    EXPECT_EQ(b.GetCounters().droppedBadTokens, 1002u);
}

TEST_F(MemoryTransportTest, ACookieIsGoodForTheSecretItWasMadeWithAndTheNextOne)
{
    // How old the cookie is when it is used, and whether it must still be accepted.
    struct Case {
        uint64_t ageMS;
        bool accepted;
    };
    // The secret is made for the first hello, so here cookie and secret have the same age. After
    // one life a new secret takes over and the old one still verifies; at two lives the old one is
    // gone, which is why 2 * life - 1 passes and 2 * life does not.
    for (const Case& c :
         {Case{0, true}, Case{Transport::kSecretLifeMS - 1, true}, Case{Transport::kSecretLifeMS + 1, true},
          Case{2 * Transport::kSecretLifeMS - 1, true}, Case{2 * Transport::kSecretLifeMS, false}}) {
        SCOPED_TRACE(c.ageMS);
        MemoryTransport b(network, kHostB);
        RecordingListener localOfB;
        b.SetTakesIntroductions(&localOfB, true);
        b.Process();
        FarSide stranger{kStranger};
        ASSERT_TRUE(OpenFrom(stranger, b, 3));
        // The transport runs meanwhile (its secret changes on time).
        for (uint64_t passed = 0; passed + 1000 <= c.ageMS; passed += 1000) {
            // Whole seconds are stepped with a pass each, and the rest is added after the loop: an
            // age of 2500 ms would be two steps and then 500. One jump would skip the passes that
            // change the secret.
            clock.Advance(1000);
            b.Process();
        }
        clock.Advance(c.ageMS % 1000);
        SendFrom(stranger, b, {"late"});
        b.Process();
        EXPECT_EQ(!localOfB.introductions.empty(), c.accepted);
    }
}

TEST_F(MemoryTransportTest, ATransportThatNoOneCallsDrawsNoRandomBytes)
{
    // A local game runs the transport without a peer: its secret, and the
    // random source behind it, wait for the first hello.
    MemoryTransport b(network, kHostB);
    RecordingListener localOfB;
    b.SetTakesIntroductions(&localOfB, true);
    for (int pass = 0; pass < 3; ++pass) {
        // A whole secret life per pass: a transport that renewed its secret on time alone would
        // draw random bytes here.
        clock.Advance(Transport::kSecretLifeMS);
        b.Process();
    }
    EXPECT_EQ(b.GetRandomDraws(), 0u);
    FarSide stranger{kStranger};
    ASSERT_TRUE(OpenFrom(stranger, b, 3));
    // b opens nothing itself, so it needs no token of its own choosing, and the cookie is computed
    // from the secret.
    EXPECT_EQ(b.GetRandomDraws(), 1u) << "the secret, made for the first hello";
    SendFrom(stranger, b, {"hello"});
    b.Process();
    EXPECT_FALSE(localOfB.introductions.empty());
}

TEST_F(MemoryTransportTest, AFloodOfProvenConnectionsCannotKeepARouteFromOpening)
{
    MemoryTransport b(network, kHostB);
    RecordingListener localOfB; // takes everything, as a host takes join requests
    b.SetTakesIntroductions(&localOfB, true);
    // An attacker that owns 300 addresses: each proves itself and knocks.
    for (uint32_t i = 0; i < 300; ++i) {
        FarSide owned{Address(0x0C000000 + i, 2000)};
        ASSERT_TRUE(OpenFrom(owned, b, 100 + i));
        SendFrom(owned, b, {"join"});
        b.ReceivePackets();
        // Gives each connection a different time of last traffic, so that which one is oldest is
        // unambiguous.
        clock.Advance(1);
    }
    EXPECT_EQ(localOfB.introductions.size(), 300u);
    // Ids are one byte and one value is kNoConnection, which leaves 255 connections. The 45 oldest
    // make room, so address 0 is gone and address 299 is still there.
    EXPECT_EQ(b.GetCounters().connectionsReclaimed, 300u - 255u) << "the oldest made room";
    EXPECT_EQ(b.FindConnection(Address(0x0C000000, 2000)), nullptr);
    EXPECT_NE(b.FindConnection(Address(0x0C000000 + 299, 2000)), nullptr);

    // A route still opens, and the ones opened fill up to 255.
    std::vector<std::unique_ptr<RecordingListener>> routes;
    // Unclaimed connections still fill the table, so opening a route has to displace one of them
    // each time.
    for (uint32_t i = 0; i < 255; ++i) {
        // The listeners are held until the test ends: one that died would close its connection and
        // free the very slot that must stay taken.
        routes.push_back(std::make_unique<RecordingListener>());
        ASSERT_NE(b.OpenConnection(Corvex::MakeAddress(0x0D000000 + i, 3000), routes.back().get()),
                  Transport::kNoConnection)
            << i;
    }
    // Connections that routes hold are never taken: nothing is left for one
    // more route, nor for one more proven stranger.
    RecordingListener oneMore;
    EXPECT_EQ(b.OpenConnection(Corvex::MakeAddress(0x0E000000, 1), &oneMore), Transport::kNoConnection);
    FarSide late{kStranger};
    // Works even with a full table, since answering a hello takes no connection. The lack of room
    // shows only when the message proves the address.
    ASSERT_TRUE(OpenFrom(late, b, 7));
    SendFrom(late, b, {"join"});
    b.ReceivePackets();
    EXPECT_EQ(b.GetCounters().droppedNoConnection, 1u);
    EXPECT_EQ(localOfB.introductions.size(), 300u);
}

// --- both sides opening, and a side that restarts -----------------------------------

TEST_F(MemoryTransportTest, ASimultaneousOpenSettlesOnOnePairAndLosesNothing)
{
    // Runs both orders, because which side reads the other's hello first must not decide the
    // outcome.
    for (const bool lowerPassesFirst : {true, false}) {
        SCOPED_TRACE(lowerPassesFirst);
        MemoryTransport a(network, kHostA); // the lower address
        MemoryTransport b(network, kHostB);
        RecordingListener ab, ba;
        const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &ab);
        const uint8_t toA = b.OpenConnection(a.GetOwnAddress(), &ba);
        std::vector<std::string> fromA, fromB;
        // One message each way per pass, so messages are sent before, during and after the moment
        // the two handshakes cross.
        for (int i = 0; i < 6; ++i) {
            fromA.push_back("a" + std::to_string(i));
            fromB.push_back("b" + std::to_string(i));
            ASSERT_TRUE(SendText(a, toB, fromA.back()));
            ASSERT_TRUE(SendText(b, toA, fromB.back()));
            if (lowerPassesFirst) {
                a.Process();
                b.Process();
            } else {
                b.Process();
                a.Process();
            }
        }
        Pump({&a, &b});
        EXPECT_EQ(ba.received, fromA);
        EXPECT_EQ(ab.received, fromB);
        // While settling, messages may travel with either pair. A zero here means that both sides
        // accepted them, so order and completeness do not rest on resending.
        EXPECT_EQ(a.GetCounters().droppedBadTokens + b.GetCounters().droppedBadTokens, 0u);
        // Settled: the messages now go both ways with the lower side's pair.
        SentTo(kHostA);
        // The results are dropped on purpose: this clears the earlier datagrams, so the counts
        // below cover only "x" and "y".
        SentTo(kHostB);
        SendText(a, toB, "x");
        SendText(b, toA, "y");
        a.Flush();
        b.Flush();
        const auto toBNow = SentTo(kHostB);
        const auto toANow = SentTo(kHostA);
        ASSERT_EQ(toBNow.size(), 1u);
        ASSERT_EQ(toANow.size(), 1u);
        // The token that a names as receiver's is the one b names as sender's, and the next line
        // checks the reverse: both directions use one pair.
        EXPECT_EQ(GetU64(toBNow[0].bytes, 2), GetU64(toANow[0].bytes, 10));
        EXPECT_EQ(GetU64(toBNow[0].bytes, 10), GetU64(toANow[0].bytes, 2));
        Pump({&a, &b}, 1);
    }
}

TEST_F(MemoryTransportTest, AFarSideThatRestartsIsReachedAgain)
{
    struct Case {
        const char* name;
        bool lowerOpened;   // the lower address (A) opened the first connection
        bool lowerRestarts; // A restarts (else B)
    };
    for (const Case& c : {Case{"responder B restarts", true, false}, Case{"initiator A restarts", true, true},
                          Case{"initiator B restarts", false, false}, Case{"responder A restarts", false, true}}) {
        SCOPED_TRACE(c.name);
        // Held by pointer so that one side can be destroyed and built again in the middle of the
        // test.
        auto a = std::make_unique<MemoryTransport>(network, kHostA);
        auto b = std::make_unique<MemoryTransport>(network, kHostB);
        auto ab = std::make_unique<RecordingListener>();
        auto ba = std::make_unique<RecordingListener>();
        // These references map the opener's and the other's role onto A and B. The restart
        // destroys one transport and its route, so nothing after it goes through them.
        MemoryTransport& opener = c.lowerOpened ? *a : *b;
        MemoryTransport& other = c.lowerOpened ? *b : *a;
        RecordingListener& openerRoute = c.lowerOpened ? *ab : *ba;
        RecordingListener& otherRoute = c.lowerOpened ? *ba : *ab;
        RecordingListener introductions;
        other.SetTakesIntroductions(&introductions, true);
        const uint8_t first = opener.OpenConnection(other.GetOwnAddress(), &openerRoute);
        SendText(opener, first, "hi");
        Pump({a.get(), b.get()});
        ASSERT_EQ(introductions.introductions, std::vector<std::string>{"hi"});
        // Claims the connection kept from the introduction, so that both sides hold a route before
        // one of them goes.
        ASSERT_NE(other.OpenConnection(opener.GetOwnAddress(), &otherRoute), Transport::kNoConnection);
        Pump({a.get(), b.get()});
        // From here on messages must reach the routes; with introductions still taken, the
        // restarted side's message could end up there.
        other.SetTakesIntroductions(&introductions, false);

        // One side goes and comes back at its address, with nothing of
        // before, and opens its route again; the other keeps its route.
        std::unique_ptr<MemoryTransport>& restarted = c.lowerRestarts ? a : b;
        MemoryTransport& survivor = c.lowerRestarts ? *b : *a;
        RecordingListener& survivorRoute = c.lowerRestarts ? *ba : *ab;
        // A copy, since the transport that owns the address is destroyed before its successor is
        // built.
        const Address at = *restarted->GetOwnAddress();
        (c.lowerRestarts ? ab : ba).reset();
        // The route went first, while its transport still existed, and the transport goes before a
        // new one takes the same address.
        restarted.reset();
        restarted = std::make_unique<MemoryTransport>(network, at);
        RecordingListener freshRoute;
        const uint8_t fresh = restarted->OpenConnection(survivor.GetOwnAddress(), &freshRoute);
        survivorRoute.received.clear();
        // Until the pairs settle, a datagram may go with a pair the other
        // side no longer knows (lost, as the peer layer's resends expect):
        // each side repeats until it gets through, within a few passes.
        for (int i = 0; i < 8 && (survivorRoute.received.empty() || freshRoute.received.empty()); ++i) {
            if (survivorRoute.received.empty()) SendText(*restarted, fresh, "back");
            if (freshRoute.received.empty()) SendText(survivor, survivorRoute.GetConnectionId(), "welcome back");
            clock.Advance(250);
            Pump({a.get(), b.get()}, 1);
        }
        ASSERT_FALSE(survivorRoute.received.empty());
        ASSERT_FALSE(freshRoute.received.empty());
        // Settled: every message arrives.
        survivorRoute.received.clear();
        freshRoute.received.clear();
        SendText(*restarted, fresh, "again");
        SendText(survivor, survivorRoute.GetConnectionId(), "and again");
        Pump({a.get(), b.get()}, 2);
        ASSERT_FALSE(survivorRoute.received.empty());
        ASSERT_FALSE(freshRoute.received.empty());
        // Looks at the last message only, because a repeated "back" may arrive ahead of it.
        EXPECT_EQ(survivorRoute.received.back(), "again"); // after any repeat still on its way
        EXPECT_EQ(freshRoute.received.back(), "and again");
    }
}

TEST_F(MemoryTransportTest, AnInitiatorWhoseFarSideForgotItShakesHandsAgain)
{
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener routeToB, localOfB;
    b.SetTakesIntroductions(&localOfB, true);
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &routeToB);
    SendText(a, toB, "first");
    Pump({&a, &b}, 2);
    ASSERT_EQ(localOfB.introductions, std::vector<std::string>{"first"});
    // B closes the kept connection, and its cookie secrets expire.
    for (int second = 0; second < 70; ++second) {
        clock.Advance(1000);
        b.Process();
    }
    ASSERT_EQ(b.FindConnection(kHostA), nullptr);
    // Goes out with the old pair. b has no connection for the address, and the cookie's secret is
    // gone, so the message cannot prove it anew.
    SendText(a, toB, "lost");
    a.Process();
    b.Process();
    EXPECT_EQ(localOfB.introductions.size(), 1u) << "an expired pair is refused";
    // A hears nothing with its pair, says hello again, and gets through.
    for (int i = 0; i < 12 && localOfB.introductions.size() < 2; ++i) {
        clock.Advance(1000);
        // Sent again in each round, because a message that went out with the refused pair is lost
        // and nothing at this layer resends it.
        SendText(a, toB, "retry");
        Pump({&a, &b}, 2);
    }
    // Several retries can arrive together once the new handshake completes, so the count may pass
    // 2 and the last entry is the one compared.
    ASSERT_GE(localOfB.introductions.size(), 2u);
    EXPECT_EQ(localOfB.introductions.back(), "retry");
}

} // namespace
