#include "corvex/internal/session/TransportWin.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Win/SocketWait.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"
#include "corvex/internal/session/tests/TransportDatagrams.h"

namespace {

using transportdatagrams::MessageDatagram;
using transportdatagrams::PutU64;

using Corvex::Transport;
using Corvex::WinTransport;

constexpr uint32_t kLoopback = 0x7F000001;

class UdpListener : public Transport::ConnectionListener {
public:
    void ProcessIncoming(const Transport::IncomingPacket& packet) override
    {
        received.emplace_back(reinterpret_cast<const char*>(packet.packet->GetData(0)), packet.packet->GetSize());
    }
    bool ProcessNewIncoming(const Transport::IncomingPacket& packet) override
    {
        introductions.emplace_back(reinterpret_cast<const char*>(packet.packet->GetData(0)), packet.packet->GetSize());
        return true;
    }
    void ProcessUnreachable() override { ++refusals; }
    std::vector<std::string> received;
    std::vector<std::string> introductions;
    int refusals = 0;
};

// Runs both transports until `done` or five seconds have passed.
template <typename Done>
bool PumpUntil(Transport& a, Transport& b, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        a.Process();
        b.Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

WinTransport::Options LoopbackOptions(uint16_t broadcastPort)
{
    WinTransport::Options options;
    options.bindHost = kLoopback;
    options.broadcastPort = broadcastPort;
    return options;
}

// A plain UDP socket on loopback that `transport` opens a connection of
// `route` to: an outside sender, bound by no rule of ours. It can answer
// the transport's hello as any far side would.
class RawSender {
public:
    RawSender(WinTransport& transport, UdpListener& route) : m_transport(transport)
    {
        raw.open(boost::asio::ip::udp::v4());
        raw.bind(boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4(kLoopback), 0));
        raw.non_blocking(true);
        transport.OpenConnection(Corvex::MakeAddress(kLoopback, raw.local_endpoint().port()), &route);
        to = boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4(kLoopback), transport.GetGamePort());
    }
    void Send(const std::vector<uint8_t>& datagram) { raw.send_to(boost::asio::buffer(datagram), to); }
    // Answers the transport's hello with the cookie `cookie`; false when no
    // hello came within a second, or the transport took no challenge.
    bool Handshake(uint64_t cookie)
    {
        for (int i = 0; i < 1000; ++i) {
            m_transport.Flush();
            uint8_t bytes[64];
            boost::asio::ip::udp::endpoint from;
            boost::system::error_code error;
            const size_t length = raw.receive_from(boost::asio::buffer(bytes), from, 0, error);
            if (!error && length == Transport::kHandshakeSize && bytes[0] == Transport::kHandshakeType &&
                bytes[2] == Transport::kHello) {
                std::vector<uint8_t> challenge = {Transport::kHandshakeType, Transport::kVersion,
                                                  Transport::kChallenge};
                PutU64(challenge, cookie);
                challenge.insert(challenge.end(), bytes + 3, bytes + 11);
                Send(challenge);
                remoteToken = 0;
                for (int b = 7; b >= 0; --b) remoteToken = (remoteToken << 8) | bytes[3 + b];
                ownToken = cookie;
                const uint64_t before = m_transport.GetCounters().handshakesCompleted;
                for (int j = 0; j < 1000 && m_transport.GetCounters().handshakesCompleted == before; ++j) {
                    m_transport.ReceivePackets();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return m_transport.GetCounters().handshakesCompleted > before;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void SendMessages(const std::vector<std::string>& records)
    {
        Send(MessageDatagram(remoteToken, ownToken, records));
    }
    // The program at the far end ends: its port is closed.
    void Close() { raw.close(); }

    uint64_t ownToken = 0;
    uint64_t remoteToken = 0;

private:
    WinTransport& m_transport;
    boost::asio::io_context context;
    boost::asio::ip::udp::socket raw{context};
    boost::asio::ip::udp::endpoint to;
};

// One read pass of `transport` a millisecond until `done`, a thousand at
// the most.
template <typename Done>
void ReceiveUntil(WinTransport& transport, Done done)
{
    for (int i = 0; i < 1000 && !done(); ++i) {
        transport.ReceivePackets();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A transport on loopback, an outside sender that proved its pair to it,
// and the transport's sockets for a wait.
struct ProvenSender {
    explicit ProvenSender(uint64_t cookie)
    {
        handshaken = sender.Handshake(cookie);
        count = transport.GetReceiveHandles(handles, Win::SocketWait::kMaxSockets);
    }
    WinTransport transport{nullptr, LoopbackOptions(0), ""};
    UdpListener route;
    RawSender sender{transport, route};
    bool handshaken = false;
    int handles[Win::SocketWait::kMaxSockets] = {};
    uint32_t count = 0;
};

class UdpTransportTest : public SessionHeapTest {};

TEST_F(UdpTransportTest, TwoTransportsTalkOverLoopback)
{
    // The real broadcast rule: whichever of the two (or neither, when some
    // other program holds 6112) gets the port, both reach each other.
    WinTransport a(nullptr, LoopbackOptions(WinTransport::kBroadcastPort), "");
    WinTransport b(nullptr, LoopbackOptions(WinTransport::kBroadcastPort), "");
    ASSERT_NE(a.GetGamePort(), 0);
    ASSERT_NE(b.GetGamePort(), 0);
    ASSERT_NE(a.GetGamePort(), b.GetGamePort());

    UdpListener routeToB, localOfB;
    const uint8_t toB = a.OpenConnection(b.GetOwnAddress(), &routeToB);
    ASSERT_NE(toB, Transport::kNoConnection);
    b.SetTakesIntroductions(&localOfB, true);
    const std::string hello = "hello over udp";
    ASSERT_TRUE(a.Send(toB, reinterpret_cast<const uint8_t*>(hello.data()), uint32_t(hello.size())));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return !localOfB.introductions.empty(); }));
    EXPECT_EQ(localOfB.introductions[0], hello);
    EXPECT_TRUE(a.GetConnectionDetails(toB).established);
    EXPECT_EQ(a.GetCounters().handshakesCompleted, 1u);
    EXPECT_EQ(b.GetCounters().connectionsProven, 1u);

    UdpListener routeToA;
    const uint8_t toA = b.OpenConnection(a.GetOwnAddress(), &routeToA);
    ASSERT_NE(toA, Transport::kNoConnection);
    const std::string big(Transport::kLargestPayload, 'z');
    ASSERT_TRUE(b.Send(toA, reinterpret_cast<const uint8_t*>(big.data()), uint32_t(big.size())));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return !routeToB.received.empty() && routeToB.GetMedianPingMS() > 0; }));
    EXPECT_EQ(routeToB.received[0], big);
}

TEST_F(UdpTransportTest, ATakenBroadcastPortIsSharedOrDoneWithout)
{
    // A port that is free now: the game port of a short-lived transport.
    uint16_t port = 0;
    {
        WinTransport probe(nullptr, LoopbackOptions(0), "");
        port = probe.GetGamePort();
    }
    ASSERT_NE(port, 0);
    db::CaptureSink capture;
    WinTransport holder(nullptr, LoopbackOptions(port), "");
    ASSERT_TRUE(holder.HasBroadcastSocket());
    EXPECT_FALSE(holder.SharesBroadcastPort());
    EXPECT_EQ(holder.GetGamePort(), port) << "game traffic runs over the exclusive broadcast socket";

    WinTransport second(nullptr, LoopbackOptions(port), "");
    EXPECT_TRUE(
        Logged(capture, "WinTransport - CreateSocket broadcast port previously in use, trying for a shared port"));
    EXPECT_FALSE(second.HasBroadcastSocket()) << "the holder did not share";
    ASSERT_NE(second.GetGamePort(), 0);
    EXPECT_NE(second.GetGamePort(), port);
    EXPECT_TRUE(Logged(capture,
                       "WinTransport - running game traffic over random port " + std::to_string(second.GetGamePort())));

    // Both still talk.
    UdpListener route, local;
    const uint8_t id = second.OpenConnection(holder.GetOwnAddress(), &route);
    holder.SetTakesIntroductions(&local, true);
    const std::string text = "still here";
    ASSERT_TRUE(second.Send(id, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())));
    ASSERT_TRUE(PumpUntil(second, holder, [&] { return !local.introductions.empty(); }));
}

TEST_F(UdpTransportTest, AGivenGamePortIsUsedOrARandomOneWhenTaken)
{
    db::CaptureSink capture;
    WinTransport first(nullptr, LoopbackOptions(0), "");
    const uint16_t taken = first.GetGamePort();
    WinTransport::Options options = LoopbackOptions(0);
    options.gamePort = taken;
    WinTransport second(nullptr, options, "");
    EXPECT_TRUE(Logged(capture, "WinTransport - unable to run game traffic over " + std::to_string(taken) +
                                    ", defaulting to random port"));
    EXPECT_NE(second.GetGamePort(), 0);
    EXPECT_NE(second.GetGamePort(), taken);
}

TEST_F(UdpTransportTest, TheFactoryMakesATransportWhateverHolds6112)
{
    Transport* transport = Corvex::CreateTransport(nullptr, 0, "");
    ASSERT_NE(transport, nullptr);
    EXPECT_NE(static_cast<WinTransport*>(transport)->GetGamePort(), 0);
    // Bound to every interface: a loopback remote sees it at loopback.
    const Corvex::shared_ptr<Corvex::Address> forLoopback =
        transport->GetOwnAddressFor(Corvex::Address(kLoopback, 4000));
    ASSERT_TRUE(forLoopback);
    EXPECT_EQ(forLoopback->GetHost(), kLoopback);
    EXPECT_EQ(forLoopback->GetPort(), static_cast<WinTransport*>(transport)->GetGamePort());
    transport->Shutdown();
    delete transport;
}

TEST_F(UdpTransportTest, ABurstIsReadWholeAndInOrderByOnePass)
{
    WinTransport transport(nullptr, LoopbackOptions(0), "");
    UdpListener route;
    RawSender sender(transport, route);

    ASSERT_TRUE(sender.Handshake(0xC00C1E));
    const uint64_t before = transport.GetCounters().datagramsReceived;

    // More than the first reads of a pass and several batches after them.
    std::vector<std::string> sent;
    for (int i = 0; i < 100; ++i) {
        sent.push_back(std::string("m").append(std::to_string(i)));
        sender.SendMessages({sent.back()});
    }
    ReceiveUntil(transport, [&] { return route.received.size() >= sent.size(); });
    EXPECT_EQ(route.received, sent);
    EXPECT_EQ(transport.GetCounters().datagramsReceived - before, sent.size());
}

// Bursts of changing sizes and lengths, each drained by one pass: the
// batch reads that start a drain hand every datagram over whole, with its
// own length, whatever the batch before held (a lone one, a full batch and
// one more, a few).
TEST_F(UdpTransportTest, EachDrainTakesItsBurstWholeWithEveryDatagramsOwnLength)
{
    WinTransport transport(nullptr, LoopbackOptions(0), "");
    UdpListener route;
    RawSender sender(transport, route);
    ASSERT_TRUE(sender.Handshake(0xB0B5));

    int serial = 0;
    for (const int burst : {1, 33, 2, 70, 1, 32, 3}) {
        SCOPED_TRACE(burst);
        route.received.clear();
        std::vector<std::string> sent;
        for (int i = 0; i < burst; ++i, ++serial) {
            // Lengths that differ from datagram to datagram and pass to pass.
            sent.push_back(std::string(1 + (serial * 37) % 300, static_cast<char>('a' + serial % 26)));
            sender.SendMessages({sent.back()});
        }
        // Loopback delivers inside the send: all of it waits now.
        transport.ReceivePackets();
        EXPECT_EQ(route.received, sent);
    }
}

// A pass reads only the sockets the caller found readable: a waiting
// datagram stays on a socket left out, and the next pass that names it
// takes it.
TEST_F(UdpTransportTest, APassReadsOnlyTheSocketsFoundReady)
{
    ProvenSender proven(0x5EED);
    ASSERT_TRUE(proven.handshaken);
    WinTransport& transport = proven.transport;
    const UdpListener& route = proven.route;
    RawSender& sender = proven.sender;
    const int* handles = proven.handles;
    const uint32_t count = proven.count;
    ASSERT_GE(count, 1u);

    sender.SendMessages({"waits"});
    Win::SocketWait wait;
    uint32_t ready = 0;
    ASSERT_EQ(wait.Wait(handles, count, 5000, &ready), Win::SocketWait::kReadable);
    ASSERT_EQ(ready, 1u) << "the game socket";
    const uint64_t before = transport.GetCounters().datagramsReceived;
    transport.ReceivePackets(0);
    transport.ReceivePackets(~1u);
    EXPECT_EQ(transport.GetCounters().datagramsReceived, before);
    EXPECT_TRUE(route.received.empty());
    transport.ReceivePackets(ready);
    EXPECT_EQ(route.received, std::vector<std::string>{"waits"});
    // Outside a pass with its readiness every socket is read again.
    sender.SendMessages({"then"});
    ReceiveUntil(transport, [&] { return route.received.size() == 2; });
    EXPECT_EQ(route.received.back(), "then");
}

// Passes driven by a readiness wait read one datagram a socket and leave
// the rest to the next wait, which reports the socket at once: every
// datagram of a burst is delivered, in order, within as many wakes, and a
// burst past a few wakes is drained by one pass. Nothing is left while the
// wait would block.
TEST_F(UdpTransportTest, PassesAfterAWaitTakeABurstAWakeAtATimeThenDrainIt)
{
    constexpr uint32_t kDrainWake = Transport::kSingleDatagramPassesBeforeDrain + 1;
    struct Case {
        uint32_t datagrams;
        uint32_t wakes;
    };
    const Case cases[] = {{1, 1}, {3, 3}, {kDrainWake, kDrainWake}, {100, kDrainWake}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datagrams);
        ProvenSender proven(0xB0B);
        ASSERT_TRUE(proven.handshaken);
        WinTransport& transport = proven.transport;
        const UdpListener& route = proven.route;
        const int* handles = proven.handles;
        const uint32_t count = proven.count;
        std::vector<std::string> sent;
        for (uint32_t i = 0; i < c.datagrams; ++i) {
            sent.push_back(std::string("b").append(std::to_string(i)));
            proven.sender.SendMessages({sent.back()});
        }
        Win::SocketWait wait;
        uint32_t ready = 0;
        // Loopback queues a datagram by the time its send returns; the
        // first wait may still block briefly, the later ones never do.
        ASSERT_EQ(wait.Wait(handles, count, 5000, &ready), Win::SocketWait::kReadable);
        uint32_t wakes = 0;
        do {
            const size_t before = route.received.size();
            transport.ReceivePackets(ready, Transport::ReceiveMode::OnePerSocket);
            ++wakes;
            if (wakes < kDrainWake) {
                EXPECT_EQ(route.received.size(), before + 1) << "wake " << wakes;
            }
        } while (wakes <= c.datagrams && wait.Wait(handles, count, 0, &ready) == Win::SocketWait::kReadable);
        EXPECT_EQ(route.received, sent);
        EXPECT_EQ(wakes, c.wakes);
        EXPECT_EQ(Win::SocketWait::ReadableNow(handles, count), 0u) << "nothing left behind";
    }
}

TEST_F(UdpTransportTest, HostileDatagramsFromTheNetworkAreDroppedAndCounted)
{
    WinTransport transport(nullptr, LoopbackOptions(0), "");
    UdpListener route;
    RawSender sender(transport, route);

    ASSERT_TRUE(sender.Handshake(77));

    const std::vector<uint8_t> oversize(3000, 14); // longer than any datagram the transport sends
    const std::vector<uint8_t> unknown = {99, 2, 1, 0, 'x'};
    const std::vector<uint8_t> good = MessageDatagram(sender.remoteToken, sender.ownToken, {"ok"});
    for (const auto* datagram : {&oversize, &unknown, &good}) sender.Send(*datagram);
    ReceiveUntil(transport, [&] { return !route.received.empty(); });
    EXPECT_EQ(route.received, std::vector<std::string>{"ok"});
    EXPECT_EQ(transport.GetCounters().droppedOversize, 1u);
    EXPECT_EQ(transport.GetCounters().droppedUnknownType, 1u);
    EXPECT_EQ(transport.GetCounters().largestReceived, 3000u) << "the real length of the cut datagram";
}

TEST_F(UdpTransportTest, AnOutsideSocketWithoutThePairReachesNobody)
{
    WinTransport transport(nullptr, LoopbackOptions(0), "");
    UdpListener route, local;
    transport.SetTakesIntroductions(&local, true);
    RawSender sender(transport, route); // the transport's route to it is open, its hello unanswered
    // The pair a sender would need, guessed; and the layouts before it.
    const std::vector<std::vector<uint8_t>> datagrams = {
        {14, 1, 4, 0, 'o', 'l', 'd', '!'},
        {17, 1, 0, 1, 2, 3, 4},
        MessageDatagram(0, 0, {"no tokens"}),
        MessageDatagram(0x1234, 0x5678, {"guessed tokens"}),
        MessageDatagram(0, 0x5678, {"a sender's token only"}),
    };
    for (const auto& datagram : datagrams) sender.Send(datagram);
    ReceiveUntil(transport, [&] { return transport.GetCounters().datagramsReceived >= datagrams.size(); });
    EXPECT_EQ(transport.GetCounters().datagramsReceived, datagrams.size());
    EXPECT_EQ(transport.GetCounters().versionErrors, 2u);
    EXPECT_EQ(transport.GetCounters().droppedBadTokens, 3u);
    EXPECT_EQ(transport.GetCounters().messagesReceived, 0u);
    EXPECT_TRUE(route.received.empty());
    EXPECT_TRUE(local.introductions.empty());
}

TEST_F(UdpTransportTest, AClosedPortIsToldToTheListenerOfItsEstablishedConnectionOnly)
{
    ProvenSender proven(41);
    ASSERT_TRUE(proven.handshaken);
    WinTransport& transport = proven.transport;
    // A second connection, to a port that was closed before its hello could
    // be answered: it never reached a program.
    UdpListener unanswered;
    uint16_t closedPort = 0;
    {
        boost::asio::io_context context;
        boost::asio::ip::udp::socket socket(context,
                                            boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4(kLoopback), 0));
        closedPort = socket.local_endpoint().port();
    }
    ASSERT_NE(transport.OpenConnection(Corvex::MakeAddress(kLoopback, closedPort), &unanswered),
              Transport::kNoConnection);
    const uint8_t toSender = proven.route.GetConnectionId();
    ASSERT_NE(toSender, Transport::kNoConnection);
    const std::string text = "are you there";
    auto send = [&] {
        ASSERT_TRUE(transport.Send(toSender, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())));
        transport.Flush();
    };

    // While the sender's socket is open nothing is refused.
    send();
    ReceiveUntil(transport, [&] { return transport.GetCounters().unreachableReports > 0; });
    EXPECT_EQ(proven.route.refusals, 0);

    proven.sender.Close();
    send();
    ReceiveUntil(transport, [&] { return proven.route.refusals > 0; });
    EXPECT_EQ(proven.route.refusals, 1);
    EXPECT_EQ(unanswered.refusals, 0) << "its hellos were refused too, but nobody was ever there";
    EXPECT_GE(transport.GetCounters().unreachableReports, 1u);
    EXPECT_EQ(transport.GetCounters().unreachableDelivered, 1u);
    // The errors were taken off the socket: a wait does not wake for them
    // again and again.
    transport.ReceivePackets();
    EXPECT_EQ(Win::SocketWait::ReadableNow(proven.handles, proven.count), 0u);
}

} // namespace
