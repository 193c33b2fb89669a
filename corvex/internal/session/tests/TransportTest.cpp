#include "corvex/internal/session/Transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/session/TransportMemory.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::Address;
using Corvex::MemoryNetwork;
using Corvex::MemoryTransport;
using Corvex::Transport;

const Address kHostA(0x0A000001, 7000);
const Address kHostB(0x0A000002, 7000);
const Address kStranger(0x0A000009, 9999);

std::string Text(const Corvex::Packet& packet)
{
    return std::string(reinterpret_cast<const char*>(packet.GetData(0)), packet.GetSize());
}

// Keeps what reaches it; takes introductions when asked to.
class RecordingListener : public Transport::ConnectionListener {
public:
    void ProcessIncoming(const Transport::IncomingPacket& packet) override
    {
        received.push_back(Text(*packet.packet));
        connections.push_back(packet.connectionId);
    }
    bool ProcessNewIncoming(const Transport::IncomingPacket& packet) override
    {
        introductions.push_back(Text(*packet.packet));
        return takeIntroductions;
    }

    bool takeIntroductions = true;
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
        if (received.size() % 2 == 1) kept.push_back(packet.packet);
    }
    std::vector<std::string> received;
    std::vector<Corvex::shared_ptr<Corvex::Packet>> kept;
};

class CountingHandler : public Transport::EventHandler {
public:
    void OnConnectionOpened(Transport::Connection*) override { ++opened; }
    void OnConnectionUpkeep(Transport::Connection*) override { ++upkeeps; }
    void OnUnclaimedPacket(Transport::IncomingPacket*) override { ++unclaimed; }
    int opened = 0;
    int upkeeps = 0;
    int unclaimed = 0;
};

bool LoggedPart(const db::CaptureSink& capture, const std::string& part)
{
    for (const std::string& line : capture.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

bool SendText(Transport& transport, uint8_t connection, const std::string& text)
{
    return transport.Send(connection, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

class MemoryTransportTest : public SessionHeapTest {
protected:
    Corvex::TestClock clock{1'000'000, 1'700'000'000};
    MemoryNetwork network;
};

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

    ASSERT_TRUE(SendText(a, toB, "join"));
    a.Process();
    b.Process();
    EXPECT_EQ(localPeerOfB.introductions, std::vector<std::string>{"join"});

    // The session answers by opening a route to the address it came from:
    // the kept connection is handed over.
    RecordingListener routeToA;
    const uint8_t toA = b.OpenConnection(a.GetOwnAddress(), &routeToA);
    ASSERT_NE(toA, Transport::kNoConnection);
    ASSERT_TRUE(SendText(b, toA, "welcome"));
    ASSERT_TRUE(SendText(a, toB, "thanks"));
    b.Process();
    a.Process();
    b.Process();
    EXPECT_EQ(routeToB.received, std::vector<std::string>{"welcome"});
    EXPECT_EQ(routeToA.received, std::vector<std::string>{"thanks"});
    EXPECT_EQ(routeToA.connections, std::vector<uint8_t>{toA});
    EXPECT_GT(handlerA.upkeeps, 0);
}

TEST_F(MemoryTransportTest, APacketAListenerKeptIsNotReusedForTheNextMessage)
{
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener routeToB;
    KeepingListener routeToA;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &routeToB);
    b.OpenConnection(a.GetOwnAddress(), &routeToA);
    const std::vector<std::string> texts = {"one", "two", "three", "four", "five"};
    for (const std::string& text : texts) {
        ASSERT_TRUE(SendText(a, toB, text));
        a.Process();
        b.Process(); // one message per receive pass
    }
    EXPECT_EQ(routeToA.received, texts);
    std::vector<std::string> kept;
    for (const auto& packet : routeToA.kept) kept.push_back(Text(*packet));
    EXPECT_EQ(kept, (std::vector<std::string>{"one", "three", "five"}));
}

TEST_F(MemoryTransportTest, AConnectionKeptForAnIntroductionIsClosedWhenNoRouteTakesIt)
{
    MemoryTransport b(network, kHostB);
    RecordingListener localPeer;
    b.SetTakesIntroductions(&localPeer, true);
    const std::vector<uint8_t> datagram = {14, 1, 4, 0, 'j', 'o', 'i', 'n'};
    network.Inject(kStranger, kHostB, datagram.data(), uint32_t(datagram.size()));
    b.Process();
    ASSERT_NE(b.FindConnection(kStranger), nullptr);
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
    for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(SendText(a, toB, text));
    const std::string big(Transport::kLargestPayload, 'x');
    ASSERT_TRUE(SendText(a, toB, big));
    EXPECT_FALSE(SendText(a, toB, big + "y")) << "longer than the largest payload";
    EXPECT_FALSE(SendText(a, toB, "")) << "empty";
    EXPECT_FALSE(SendText(a, 77, "nobody")) << "unknown connection";
    const uint64_t sentBefore = network.GetDatagramsSent();
    a.Flush();
    EXPECT_EQ(network.GetDatagramsSent() - sentBefore, 2u) << "a flush sends at once, no ping";
    a.Process();
    // Then the pass adds its ping to b.
    EXPECT_EQ(network.GetDatagramsSent() - sentBefore, 3u);
    EXPECT_EQ(a.GetCounters().merges, 2u);
    b.ReceivePackets();
    EXPECT_EQ(ba.received, (std::vector<std::string>{"one", "two", "three", big}));
}

struct HostileDatagram {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t Transport::Counters::*counter;
    uint32_t versionErrors;
};

TEST_F(MemoryTransportTest, HostileDatagramsAreDroppedAndCounted)
{
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener route, introductions;
    b.OpenConnection(a.GetOwnAddress(), &route);
    b.SetTakesIntroductions(&introductions, true);

    std::vector<uint8_t> oversize(Transport::kLargestDatagram + 1, 0);
    oversize[0] = 14;
    oversize[1] = 1;
    oversize[2] = 0x01;
    oversize[3] = 0x05;
    const std::vector<HostileDatagram> cases = {
        {"longer than the largest datagram", oversize, &Transport::Counters::droppedOversize, 0},
        {"one byte", {14}, &Transport::Counters::droppedUnknownType, 0},
        {"unknown type", {99, 1, 1, 0, 'x'}, &Transport::Counters::droppedUnknownType, 0},
        {"other version", {14, 2, 1, 0, 'x'}, nullptr, 1},
        {"header without message", {14, 1}, &Transport::Counters::droppedMalformed, 0},
        {"cut record length", {14, 1, 1}, &Transport::Counters::droppedMalformed, 0},
        {"record of length 0", {14, 1, 0, 0}, &Transport::Counters::droppedMalformed, 0},
        {"record past the end", {14, 1, 5, 0, 'a', 'b'}, &Transport::Counters::droppedMalformed, 0},
        {"huge record length", {14, 1, 0xFF, 0xFF, 'a'}, &Transport::Counters::droppedMalformed, 0},
        {"short ping", {17, 1, 0, 1, 2}, &Transport::Counters::droppedMalformed, 0},
        {"ping of unknown kind", {17, 1, 7, 1, 2, 3, 4}, &Transport::Counters::droppedMalformed, 0},
    };
    for (const HostileDatagram& c : cases) {
        SCOPED_TRACE(c.name);
        const Transport::Counters before = b.GetCounters();
        network.Inject(kHostA, kHostB, c.bytes.data(), uint32_t(c.bytes.size()));
        b.ReceivePackets();
        const Transport::Counters& after = b.GetCounters();
        if (c.counter != nullptr) {
            EXPECT_EQ(after.*(c.counter), before.*(c.counter) + 1);
        }
        EXPECT_EQ(after.versionErrors, before.versionErrors + c.versionErrors);
        EXPECT_EQ(after.messagesReceived, before.messagesReceived);
    }
    EXPECT_TRUE(route.received.empty());
    EXPECT_TRUE(introductions.introductions.empty());

    // A good record before a broken one still arrives.
    const std::vector<uint8_t> half = {14, 1, 2, 0, 'o', 'k', 9, 0, 'x'};
    network.Inject(kHostA, kHostB, half.data(), uint32_t(half.size()));
    b.ReceivePackets();
    EXPECT_EQ(route.received, std::vector<std::string>{"ok"});
}

TEST_F(MemoryTransportTest, AMessageNobodyTakesIsDroppedCountedAndReported)
{
    CountingHandler handler;
    MemoryTransport b(network, kHostB, &handler);
    RecordingListener picky;
    picky.takeIntroductions = false;
    b.SetTakesIntroductions(&picky, true);
    const std::vector<uint8_t> datagram = {14, 1, 2, 0, 'h', 'i'};
    network.Inject(kStranger, kHostB, datagram.data(), uint32_t(datagram.size()));
    const std::vector<uint8_t> ping = {17, 1, 0, 1, 2, 3, 4};
    network.Inject(kStranger, kHostB, ping.data(), uint32_t(ping.size()));
    b.Process();
    EXPECT_EQ(picky.introductions, std::vector<std::string>{"hi"});
    EXPECT_EQ(b.GetCounters().droppedUnknownAddress, 2u);
    EXPECT_EQ(handler.unclaimed, 1);
    EXPECT_EQ(b.FindConnection(kStranger), nullptr) << "no connection is kept for an address nobody took";
    EXPECT_EQ(b.GetCounters().pingsAnswered, 0u);
}

TEST_F(MemoryTransportTest, PingsGiveTheMedianPingAsHalfSampleHalfPrevious)
{
    MemoryNetwork::Faults faults;
    faults.delayMS = 30;
    network.SetFaults(faults);
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener ab, ba;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &ab);
    b.OpenConnection(a.GetOwnAddress(), &ba);
    EXPECT_EQ(ab.GetMedianPingMS(), 0);
    EXPECT_EQ(ab.GetLargestPayload(), Transport::kLargestPayload);

    auto pingOnce = [&] {
        a.Process(); // the ping leaves
        clock.Advance(30);
        b.Process(); // the answer leaves
        clock.Advance(30);
        a.Process(); // the answer arrives
    };
    pingOnce();
    EXPECT_EQ(ab.GetMedianPingMS(), 60);
    EXPECT_EQ(a.GetConnectionDetails(toB).pingTime, Corvex::GetWallSeconds());
    faults.delayMS = 50;
    network.SetFaults(faults);
    clock.Advance(Transport::kPingIntervalSeconds * 1000);
    a.Process();
    clock.Advance(50);
    b.Process();
    clock.Advance(50);
    a.Process();
    EXPECT_EQ(ab.GetMedianPingMS(), (100 + 60) / 2);
    EXPECT_EQ(a.GetConnectionDetails(200).medianPingMS, 0) << "unknown connection";
    EXPECT_FALSE(a.GetConnectionDetails(200).address);
}

TEST_F(MemoryTransportTest, TheReceivePassStopsAt500Datagrams)
{
    MemoryTransport b(network, kHostB);
    RecordingListener route;
    b.OpenConnection(Corvex::MakeAddress(kHostA.GetHost(), kHostA.GetPort()), &route);
    const std::vector<uint8_t> datagram = {14, 1, 1, 0, 'm'};
    for (int i = 0; i < 600; ++i) network.Inject(kHostA, kHostB, datagram.data(), uint32_t(datagram.size()));
    b.ReceivePackets();
    EXPECT_EQ(route.received.size(), 500u);
    b.ReceivePackets();
    EXPECT_EQ(route.received.size(), 600u);
}

TEST_F(MemoryTransportTest, TrafficIsSummedUpEveryMinuteAndTheLargestDatagramLogged)
{
    db::CaptureSink capture;
    MemoryTransport a(network, kHostA);
    MemoryTransport b(network, kHostB);
    RecordingListener ab, ba;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &ab);
    b.OpenConnection(a.GetOwnAddress(), &ba);
    SendText(a, toB, "hello");
    a.Process();
    b.Process();
    EXPECT_TRUE(Logged(capture, "Transport - Largest received is now 7")) << "the ping";
    EXPECT_TRUE(Logged(capture, "Transport - Largest received is now 9")) << "the message";
    for (int second = 0; second < 59; ++second) {
        clock.Advance(1000);
        a.Process();
    }
    EXPECT_FALSE(LoggedPart(capture, "Transport - median kBPS"));
    clock.Advance(1000);
    a.Process();
    EXPECT_TRUE(LoggedPart(capture, "Transport - median kBPS [hi/cur] sent = "));
    EXPECT_TRUE(LoggedPart(capture, "max unsent 2, version err 0, merge 0"));
}

// A transport whose socket never takes anything.
class StuckTransport final : public Transport {
public:
    StuckTransport() : Transport(nullptr, "") {}
    Corvex::shared_ptr<Address> GetOwnAddress() const override { return Corvex::MakeAddress(1, 1); }

protected:
    SendResult SendDatagram(const Address&, const uint8_t*, uint32_t) override { return SendResult::Blocked; }
    int32_t ReceiveDatagram(uint8_t*, uint32_t, uint32_t&, uint16_t&) override { return -1; }
};

TEST_F(MemoryTransportTest, ShutdownReportsWhatCouldNotBeSent)
{
    db::CaptureSink capture;
    {
        StuckTransport stuck;
        RecordingListener route;
        const uint8_t id = stuck.OpenConnection(Corvex::MakeAddress(kHostA.GetHost(), 1), &route);
        SendText(stuck, id, "abc");
        SendText(stuck, id, "de");
        stuck.Shutdown();
        EXPECT_EQ(stuck.GetUnsentCount(), 1u) << "both messages in one datagram";
    }
    EXPECT_TRUE(Logged(capture, "Transport::~Transport - shutting down transport"));
    EXPECT_TRUE(Logged(capture, "Transport::~Transport was shutdown with 1 unsent packets (11 bytes)"));
}

TEST_F(MemoryTransportTest, AListenerThatDiesClosesItsConnection)
{
    MemoryTransport a(network, kHostA);
    uint8_t id = 0;
    {
        RecordingListener route;
        id = a.OpenConnection(Corvex::MakeAddress(kHostB.GetHost(), kHostB.GetPort()), &route);
        RecordingListener other;
        EXPECT_EQ(a.OpenConnection(Corvex::MakeAddress(kHostB.GetHost(), kHostB.GetPort()), &other),
                  Transport::kNoConnection)
            << "one listener per connection";
    }
    EXPECT_FALSE(a.GetConnectionDetails(id).address);
    EXPECT_EQ(a.FindConnection(kHostB), nullptr);
}

} // namespace
