// Corvex::BattleServerRelay against the real relay server on 127.0.0.1:
// connecting, forwarding, echoes, pings, reconnection with the counts
// exchanged, hostile streams, floods of idle connections, abandoned places
// and clients that never read, and the gravetide_relay program itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/SessionMessages.h"
#include "tools/RelayServer/RelayServer.h"
#include "tools/RelayServer/tests/RelayTestSupport.h"

namespace {

using Corvex::BattleServerRelay;
using relaytest::Bytes;
using relaytest::Data;
using relaytest::Relayed;

// Shared by the clients of a test, so they meet in one session on the server.
constexpr int64_t kLoopSession = 4242;

// Records what the relay hands over and answers the received count.
class Client final : public Corvex::ILobbyRelay::Listener {
public:
    // With ownCount the count callback is left unset and the relay has to keep the received count
    // itself. The resume test runs one client of each kind to cover both ways.
    Client(uint16_t port, bool ownCount = false) : relay(new BattleServerRelay("127.0.0.1", port, kLoopSession))
    {
        relay->SetListener(this);
        relay->SetReconnectBeginCallback(Corvex::ILobbyRelay::Callback<>(this, &Client::Begin));
        relay->SetReconnectCompleteCallback(Corvex::ILobbyRelay::Callback<uint32_t>(this, &Client::Complete));
        if (!ownCount) relay->SetReceivedCountCallback(Corvex::ILobbyRelay::CountQuery(this, &Client::ReceivedCount));
    }
    void OnRelayPacket(const Corvex::shared_ptr<Corvex::Packet>& packet) override
    {
        // Copies the bytes out, so the records stay valid whatever becomes of the packet. The
        // welcome and the ping answers do not arrive here; the relay deals with them itself.
        packets.emplace_back(packet->GetData(0), packet->GetData(0) + packet->GetSize());
        // Only game data is counted, because the count given at a resume is measured against the
        // server's history of game messages. Counting relayed packets too would make the client
        // skip messages it never got.
        if (packets.back()[0] == Corvex::SessionMessage::kMultiGameData) ++games;
    }
    void Begin() { ++begins; }
    void Complete(uint32_t count) { completes.push_back(count); }
    int32_t ReceivedCount() { return games; }
    bool Send(const Bytes& packet) { return relay->Send(packet.data(), static_cast<uint32_t>(packet.size())); }

    // The game data received, decoded: sender and first data byte.
    std::vector<std::pair<uint8_t, uint8_t>> GameData() const
    {
        std::vector<std::pair<uint8_t, uint8_t>> out;
        // Decodes with the library's own message class instead of fixed offsets, so these tests
        // also show that the server's bytes are readable by a real session.
        Corvex::DefaultPacketAllocator allocator;
        for (const Bytes& bytes : packets) {
            if (bytes[0] != Corvex::SessionMessage::kMultiGameData) continue;
            Corvex::shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
            packet->Write(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
            Corvex::SessionMessage::MultiGameDataMessage message;
            EXPECT_TRUE(message.Read(packet, allocator));
            NetworkArray<Corvex::SessionMessage::MultiGameDataMessage::MessageData> data;
            EXPECT_TRUE(message.GetMessages(data));
            for (uint32_t i = 0; i < data.Count(); ++i) {
                // An empty message is listed as 0, so the entry still appears with its sender and
                // the number of messages stays right.
                out.emplace_back(data[i].senderId, data[i].data.Count() > 0 ? data[i].data[0] : 0);
            }
        }
        return out;
    }

    // Held by pointer so that a test can destroy the relay alone and watch what becomes of its
    // queued frames.
    std::unique_ptr<BattleServerRelay> relay;
    std::vector<Bytes> packets;
    int32_t games = 0;
    int begins = 0;
    std::vector<uint32_t> completes;
};

// Runs the clients' Process until `done` or 5 s of real time.
bool Pump(std::initializer_list<Client*> clients, const std::function<bool()>& done)
{
    // Measured on the real steady clock, so the limit also holds in tests that put the relay on a
    // TestClock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each client gets a pass before the condition is checked. A client left out of the list
        // makes no progress at all, which the resume tests use to keep one away.
        for (Client* client : clients) client->relay->Process();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class RelayLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The accessor goes in first and the count is taken next, before the server starts, so
        // that whatever server and clients allocate from the session heap lies above the baseline.
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
        m_blocks = GetSessionAllocationCount();
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override
    {
        // The order matters: the test's own clients are already gone when TearDown runs, then the
        // server and the manager go, and only then is the count compared. The accessor is removed
        // last because the earlier steps may still free through it.
        server.Stop();
        Corvex::NetworkManager::Destroy();
        EXPECT_EQ(GetSessionAllocationCount(), m_blocks) << "session heap blocks leaked";
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    }
    void SetClientSetting(const char* key, const char* value)
    {
        // The manager is created on first use, so tests that change no setting run without one.
        // TearDown destroys it, which keeps a setting from reaching the next test. Callers set
        // theirs before they construct a client.
        if (Corvex::NetworkManager::Instance() == nullptr) {
            Corvex::NetworkSettings settings;
            ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        }
        static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance())->SetClientSetting(key, value);
    }
    // Connects and binds each client to peer ids 1, 2, ... in order.
    void Join(std::initializer_list<Client*> clients, BattleServer::RelayServer* on = nullptr)
    {
        BattleServer::RelayServer& at = on != nullptr ? *on : server;
        // One client at a time: the first to be welcomed opens the session and is the one that
        // destination 0 reaches, so the order of the list decides who is host.
        for (Client* client : clients) ASSERT_TRUE(Pump({client}, [&] { return client->relay->IsConnected(); }));
        uint8_t id = 0;
        // Nobody holds id 100, so the packet binds its sender and then counts as unroutable
        // without disturbing another client.
        for (Client* client : clients) ASSERT_TRUE(client->Send(Relayed(100, ++id, {13})));
        // The counter is the only sign that the claims were handled, since no answer comes back.
        // After three clients it must be at least 3; without this wait a test could address a peer
        // the server has not bound yet.
        ASSERT_TRUE(Pump(clients, [&] { return at.GetCounters().unroutable >= id; }));
    }

    BattleServer::RelayServer server;

private:
    // Session heap blocks in use before the server started; TearDown expects to return to it.
    int32_t m_blocks = 0;
};

TEST_F(RelayLoopbackTest, PacketsGoToThePeerTheyNameStampedWithTheSendersId)
{
    Client a(server.GetPort()), b(server.GetPort()), c(server.GetPort());
    Join({&a, &b, &c});
    ASSERT_TRUE(b.Send(Relayed(0, 2, {2, 1})));  // to the host, before B knows its id
    ASSERT_TRUE(c.Send(Relayed(2, 1, {13, 5}))); // C claims to be A
    // The clients run in one thread but the server does not wait for them, so the test pumps until
    // both packets are there instead of expecting them after one pass.
    ASSERT_TRUE(Pump({&a, &b, &c}, [&] { return a.packets.size() == 1 && b.packets.size() == 1; }));
    EXPECT_EQ(a.packets[0], (Bytes{19, 0, 2, 2, 1}));
    // C sent 19, 2, 1, 13, 5 and B receives 19, 2, 3, 13, 5: C joined third and is bound to 3.
    EXPECT_EQ(b.packets[0], (Bytes{19, 2, 3, 13, 5})) << "the server's stamp, not the claim";
    EXPECT_TRUE(c.packets.empty());
}

TEST_F(RelayLoopbackTest, GameDataIsEchoedToItsSenderAndReachesEveryoneInOrder)
{
    Client a(server.GetPort()), b(server.GetPort());
    Join({&a, &b});
    for (uint8_t i = 1; i <= 3; ++i) ASSERT_TRUE(a.Send(Data(254, {i})));
    ASSERT_TRUE(b.Send(Data(254, {9})));
    // Three from A and one from B, echoes included, so both clients must reach four. The two
    // senders use separate connections, so where B's message lands among A's is left open.
    ASSERT_TRUE(Pump({&a, &b}, [&] { return a.games == 4 && b.games == 4; }));
    for (Client* client : {&a, &b}) {
        const auto got = client->GameData();
        ASSERT_EQ(got.size(), 4u);
        // A's three in order; B's somewhere among them.
        std::vector<uint8_t> fromA;
        for (const auto& [sender, first] : got) {
            if (sender == 1) fromA.push_back(first);
            if (sender == 2) {
                EXPECT_EQ(first, 9);
            }
        }
        EXPECT_EQ(fromA, (std::vector<uint8_t>{1, 2, 3}));
    }
}

TEST_F(RelayLoopbackTest, SendFailsHonestlyWhenTheRelayCannotTakeIt)
{
    Client a(server.GetPort());
    // No Process call has run yet, so the relay cannot have been welcomed.
    EXPECT_FALSE(a.Send({19, 0, 0})) << "not connected yet";
    ASSERT_TRUE(Pump({&a}, [&] { return a.relay->IsConnected(); }));
    EXPECT_FALSE(a.relay->Send(nullptr, 0)) << "empty";
    // One byte more than a frame may hold. The successful send that follows shows that a refused
    // packet leaves the connection usable.
    const Bytes tooLong(Corvex::RelayFrame::kMaxFrame + 1, 19);
    EXPECT_FALSE(a.Send(tooLong));
    EXPECT_TRUE(a.Send({19, 0, 0}));

    Client nowhere(1); // nothing listens on port 1
    // The failed connect is only noticed inside Process, hence the pump. The relay ends as
    // disconnected and not as waiting to reconnect, because there was never a place to resume.
    EXPECT_TRUE(Pump({&nowhere}, [&] { return nowhere.relay->GetState() == BattleServerRelay::kDisconnected; }));
    EXPECT_FALSE(nowhere.Send({19, 0, 0}));
    EXPECT_EQ(nowhere.begins, 0) << "a first connection that fails is no reconnection";
}

// Send only queues; what waits must still leave: at the next pass, on a
// flush, when a burst grows large, and when the relay goes away.
TEST_F(RelayLoopbackTest, QueuedFramesLeaveWithoutBeingLost)
{
    // What happens after the frames are queued; each value exercises a different way for them to
    // leave.
    enum class Then { kProcess, kFlush, kNothing, kDestroy };
    struct Case {
        const char* name;
        uint32_t frames;
        Then then;
        uint64_t arrive; // game messages the server must take
    };
    constexpr uint32_t kFrameBytes = 1000;
    // A burst writes itself each time kWriteAtBytes wait: at least two
    // writes' worth of this one leaves, whatever the socket takes each time.
    constexpr uint32_t kPerWrite =
        uint32_t(BattleServerRelay::kWriteAtBytes / (kFrameBytes + Corvex::RelayFrame::kLengthSize)) + 1;
    // The burst row sends ten frames beyond two writes' worth and asks for the two writes only.
    // The rest may still be queued when the test looks, since nothing runs after the last Send.
    const Case kCases[] = {
        {"the next pass", 3, Then::kProcess, 3},
        {"a flush", 3, Then::kFlush, 3},
        {"a burst, no pass", 2 * kPerWrite + 10, Then::kNothing, 2 * kPerWrite},
        {"the relay's end", 3, Then::kDestroy, 3},
    };
    // The 5 allows for what Data puts around its payload, so that the packet comes to kFrameBytes;
    // kPerWrite is worked out from that size.
    const Bytes frame = Data(254, Bytes(kFrameBytes - 5, 7));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Client a(server.GetPort());
        ASSERT_TRUE(Pump({&a}, [&] { return a.relay->IsConnected(); }));
        // The server and its counter are shared by the cases, so each one measures from its own
        // start.
        const uint64_t before = server.GetCounters().gameMessages;
        for (uint32_t i = 0; i < c.frames; ++i) ASSERT_TRUE(a.Send(frame));
        switch (c.then) {
        case Then::kProcess: a.relay->Process(); break;
        case Then::kFlush: a.relay->Flush(); break;
        case Then::kNothing: break;
        case Then::kDestroy: a.relay.reset(); break;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits without Pump on purpose: a further pass of the relay would send whatever is queued
        // and hide a path that does not work.
        while (server.GetCounters().gameMessages < before + c.arrive && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const uint64_t taken = server.GetCounters().gameMessages - before;
        EXPECT_GE(taken, c.arrive);
        // The upper bound catches a frame written twice, for example after a partial write that is
        // resumed from the wrong place.
        EXPECT_LE(taken, c.frames) << "nothing doubled";
    }
}

TEST_F(RelayLoopbackTest, PingsKeepAQuietConnectionAlive)
{
    SetClientSetting("CX_ClientReconnectMS", "1500");
    // Takes over the relay's time, so ten ping intervals pass without a real wait.
    Corvex::TestClock clock;
    Client a(server.GetPort());
    ASSERT_TRUE(Pump({&a}, [&] { return a.relay->IsConnected(); }));
    const uint64_t framesBefore = server.GetCounters().frames;
    for (int second = 0; second < 10; ++second) {
        clock.Advance(BattleServerRelay::kPingIntervalMS);
        a.relay->Process();
        // Pings are the only frames this client sends, so the server's frame counter rises by one
        // in each round: framesBefore + 1 in round 0, + 10 in round 9.
        const uint64_t expected = framesBefore + uint64_t(second) + 1;
        // The answer refreshes the silence timer.
        ASSERT_TRUE(Pump({&a}, [&] { return server.GetCounters().frames >= expected; }));
        // The answer must be in before the clock moves again. Otherwise several intervals could
        // add up to silence on the test clock though the server did answer.
        ASSERT_TRUE(Pump({&a}, [&] { return a.relay->GetPingAnswers() == uint32_t(second) + 1; }));
        ASSERT_TRUE(a.relay->IsConnected()) << "second " << second;
    }
    EXPECT_EQ(a.begins, 0);
}

// A server played by the test: it accepts one client and sends what the
// test says.
class ScriptedServer {
public:
    ScriptedServer()
    {
        // Bound to port 0, which lets the system choose a free port; getsockname then reads the
        // choice back into `at`. Tests running side by side cannot collide this way.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        EXPECT_EQ(::listen(m_listener, 4), 0);
        EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
        port = ntohs(at.sin_port);
    }
    ~ScriptedServer()
    {
        if (m_accepted >= 0) ::close(m_accepted);
        ::close(m_listener);
    }
    bool Accept()
    {
        // Blocks until a client connects, so a test must call the relay's Process first to start
        // the connect. The descriptor is kept for Send and closed by the destructor; one Accept
        // per object.
        m_accepted = ::accept(m_listener, nullptr, nullptr);
        return m_accepted >= 0;
    }
    bool Send(const Bytes& bytes)
    {
        // MSG_NOSIGNAL turns a send to a client that has gone into a failed return. Without it
        // SIGPIPE would end the whole test program.
        return ::send(m_accepted, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    static Bytes Welcome(uint8_t result = 0, size_t size = Corvex::RelayFrame::kWelcomeSize)
    {
        // The size checks let a test cut the welcome short: size 5 gives type, version, result and
        // two bytes of the token, framed correctly. The frame is then valid and only its content
        // is too small.
        Bytes welcome(size, 0);
        welcome[0] = 21;
        if (size > 1) welcome[1] = 1;
        if (size > 2) welcome[2] = result;
        if (size > 3) welcome[3] = 5; // token 5
        return relaytest::Framed(welcome);
    }

    uint16_t port = 0;

private:
    int m_listener = -1;
    int m_accepted = -1;
};

TEST_F(RelayLoopbackTest, ASilentServerIsLeftAfterTheReconnectTime)
{
    SetClientSetting("CX_ClientReconnectMS", "2000");
    Corvex::TestClock clock;
    // It welcomes and then says nothing, not even to pings.
    ScriptedServer silent;
    Client a(silent.port);
    // Starts the connect, so that the blocking Accept below has something to take.
    a.relay->Process();
    ASSERT_TRUE(silent.Accept());
    ASSERT_TRUE(silent.Send(ScriptedServer::Welcome()));
    ASSERT_TRUE(Pump({&a}, [&] { return a.relay->IsConnected(); }));

    // One millisecond short of the 2000 set above, then the last one: the relay must hold on at
    // 1999 and let go at 2000.
    clock.Advance(1999);
    a.relay->Process();
    EXPECT_TRUE(a.relay->IsConnected());
    clock.Advance(1);
    a.relay->Process();
    EXPECT_TRUE(a.relay->IsReconnecting());
    EXPECT_EQ(a.begins, 1);
}

TEST_F(RelayLoopbackTest, AServerBreakingTheFramingLosesTheClient)
{
    struct Case {
        const char* name;
        Bytes stream;
        bool welcomed; // reached state 1 first, so it reconnects
    };
    // These streams put the welcome and the violation into one send. The client may meet both in a
    // single pass, so the test never relies on seeing it connected in between.
    Bytes welcomedThenZero = ScriptedServer::Welcome();
    welcomedThenZero.insert(welcomedThenZero.end(), {0, 0});
    Bytes welcomedTwice = ScriptedServer::Welcome();
    const Bytes again = ScriptedServer::Welcome();
    welcomedTwice.insert(welcomedTwice.end(), again.begin(), again.end());
    // A ping is six bytes, as in 20, 0, 1, 2, 3, 4; this one has three.
    Bytes badPing = ScriptedServer::Welcome();
    const Bytes ping = relaytest::Framed({20, 1, 0});
    badPing.insert(badPing.end(), ping.begin(), ping.end());
    const Case cases[] = {
        {"zero-length frame", welcomedThenZero, true},
        {"second welcome", welcomedTwice, true},
        {"ping of the wrong size", badPing, true},
        {"data before the welcome", relaytest::Framed(Data(1, {1})), false},
        {"short welcome", ScriptedServer::Welcome(0, 5), false},
        {"refusal", ScriptedServer::Welcome(1), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer hostile;
        Client a(hostile.port);
        a.relay->Process();
        ASSERT_TRUE(hostile.Accept());
        ASSERT_TRUE(hostile.Send(test.stream));
        // Connecting has to be excluded as well, since a client that is still connecting is not
        // connected either and the wait would end before the stream was read.
        ASSERT_TRUE(Pump(
            {&a}, [&] { return !a.relay->IsConnected() && a.relay->GetState() != BattleServerRelay::kConnecting; }));
        // Having been welcomed once makes the difference: such a client has a place and a token to
        // come back with, so it waits to reconnect. One that was never accepted gives up.
        EXPECT_EQ(a.relay->GetState(),
                  test.welcomed ? BattleServerRelay::kReconnectWaiting : BattleServerRelay::kDisconnected);
        EXPECT_TRUE(a.packets.empty()) << "nothing reaches the session";
    }
}

TEST_F(RelayLoopbackTest, WithReconnectionsOffABrokenStreamDisconnects)
{
    SetClientSetting("CX_EnableReconnections", "0");
    Client a(server.GetPort());
    ASSERT_TRUE(Pump({&a}, [&] { return a.relay->IsConnected(); }));
    // Ends the connection from the server's side, which with reconnections on would make the
    // client resume, as the next test shows.
    server.DropConnections();
    ASSERT_TRUE(Pump({&a}, [&] { return a.relay->GetState() == BattleServerRelay::kDisconnected; }));
    EXPECT_EQ(a.begins, 0);
}

TEST_F(RelayLoopbackTest, ADroppedConnectionResumesWithNothingLostOrDoubled)
{
    // A answers the count through its callback and B's relay counts for itself; both must resume
    // at the right message.
    Client a(server.GetPort()), b(server.GetPort(), /*ownCount=*/true);
    Join({&a, &b});
    for (uint8_t i = 1; i <= 3; ++i) ASSERT_TRUE(a.Send(Data(254, {i})));
    ASSERT_TRUE(Pump({&a, &b}, [&] { return a.games == 3 && b.games == 3; }));

    server.DropConnections();
    // A comes back first and goes on while B is away.
    ASSERT_TRUE(Pump({&a}, [&] { return a.begins == 1 && a.relay->IsConnected(); }));
    EXPECT_EQ(a.completes, std::vector<uint32_t>{3}) << "the server took A's three";
    for (uint8_t i = 4; i <= 5; ++i) ASSERT_TRUE(a.Send(Data(254, {i})));
    // A's own echoes show that the server has taken messages 4 and 5, so they are in the history
    // before B asks for them.
    ASSERT_TRUE(Pump({&a}, [&] { return a.games == 5; }));

    // B returns having received three and is sent the two it missed. Seeing exactly five, each
    // once and in order, rules out both a gap and a repeat.
    ASSERT_TRUE(Pump({&b}, [&] { return b.relay->IsConnected() && b.games == 5; }));
    EXPECT_EQ(b.begins, 1);
    // The count is what the server took from B, which sent no game data; the packet that bound it
    // does not count.
    EXPECT_EQ(b.completes, std::vector<uint32_t>{0});
    for (Client* client : {&a, &b}) {
        const std::vector<std::pair<uint8_t, uint8_t>> expected = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};
        EXPECT_EQ(client->GameData(), expected);
    }
    // Still the same peers: B's packets reach A as peer 2.
    ASSERT_TRUE(b.Send(Relayed(1, 0, {13})));
    // A's latest packet up to here is game data, of another type than 19, so the condition turns
    // true with B's packet and not before.
    ASSERT_TRUE(Pump({&a, &b}, [&] { return a.packets.back()[0] == 19; }));
    EXPECT_EQ(a.packets.back(), (Bytes{19, 1, 2, 13}));
}

// A raw connection to the server, closed with the object. A small receive
// buffer makes a client that never reads fill up soon.
struct RawSocket {
    explicit RawSocket(uint16_t port, int receiveBuffer = 0) : fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // Set before the connect because TCP settles its window scaling during the handshake; a
        // later change would not hold the window down as reliably.
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(port);
        // A constructor cannot return a failure, so callers that care look at this flag.
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~RawSocket() { ::close(fd); }
    // The destructor closes the descriptor, so a copy would close it twice, and the second close
    // could hit a descriptor that has been reused since.
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Send(const Bytes& bytes)
    {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Exactly `count` bytes, waiting 5 s at most.
    bool Read(uint8_t* into, size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (count > 0 && std::chrono::steady_clock::now() < deadline) {
            // Polls in slices of 50 ms so that the overall deadline is checked even when nothing
            // arrives; a plain recv could block for good.
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(fd, into, count, 0);
            if (got <= 0) return false;
            // TCP may hand over fewer bytes than asked for, so the loop moves on and asks for the
            // rest. A result of 0 or less means that the connection ended before the count was
            // reached.
            into += got;
            count -= size_t(got);
        }
        return count == 0;
    }
    // One frame's packet; empty when none came.
    Bytes ReadPacket()
    {
        // The prefix is read first, low byte first, and tells how much to read next: 15 and 0 mean
        // fifteen more bytes. The prefix itself is not returned.
        uint8_t prefix[2];
        if (!Read(prefix, 2)) return {};
        Bytes packet(size_t(prefix[0]) | (size_t(prefix[1]) << 8));
        return Read(packet.data(), packet.size()) ? packet : Bytes();
    }
    // Reads and drops what comes until the server closes the connection
    // (5 s at most).
    bool ClosedByServer()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            uint8_t sink[4096];
            // 0 is an orderly close and a negative result a reset. Both count, because a server
            // that closes with unread input pending typically causes a reset.
            if (::recv(fd, sink, sizeof sink, 0) <= 0) return true;
        }
        return false;
    }

    int fd = -1;
    bool connected = false;
};

// Waits (5 s at most) until the server has `count` connections.
bool ServerHolds(BattleServer::RelayServer& server, size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for the exact number. A client's connect can succeed before the server has accepted
    // it, so a test that depends on the server's view has to ask the server.
    while (server.ConnectionCount() != count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A raw connection that sends `stream` and reports whether the server
// closed it.
bool ServerClosesAfter(uint16_t port, const Bytes& stream)
{
    RawSocket raw(port);
    if (!raw.connected) return false;
    (void)raw.Send(stream);
    // The result of the send is left aside: a server that closes early may cut it off halfway, and
    // being closed is what is looked for.
    return raw.ClosedByServer();
}

TEST_F(RelayLoopbackTest, HostileStreamsLoseTheirConnectionAndTheServerGoesOn)
{
    Bytes joined = relaytest::Framed(relaytest::Hello(kLoopSession));
    struct Case {
        const char* name;
        Bytes stream;
    };
    Bytes afterHello = joined;
    afterHello.insert(afterHello.end(), {0, 0});
    Bytes garbage(70000);
    // A fixed pattern, so a failure repeats. Its first two bytes are 7 and 138, a length of 7 +
    // 138 * 256 = 35335, which the 70000 bytes do fill. The server thus gets a whole frame, of
    // type 13, before any hello.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    const Case cases[] = {
        {"zero-length frame after the hello", afterHello},
        {"data before any hello", relaytest::Framed(Data(1, {1}))},
        {"noise", garbage},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(ServerClosesAfter(server.GetPort(), test.stream));
    }
    EXPECT_GE(server.GetCounters().protocolErrors, 3u);
    // After the bad streams an ordinary client must still be able to join and get its echo, in the
    // same session that the first stream said hello to.
    Client a(server.GetPort());
    Join({&a});
    ASSERT_TRUE(a.Send(Data(1, {1})));
    EXPECT_TRUE(Pump({&a}, [&] { return a.games == 1; }));
}

// Floods, each against a server of its own with small limits.

TEST_F(RelayLoopbackTest, IdleConnectionsCannotKeepAClientOut)
{
    struct Case {
        const char* name;
        size_t connections;
        uint32_t helloDeadlineMS;
        size_t closedIdle; // idle connections the server must close
    };
    // Each row leaves one rule to act. With a cap of 4 and a deadline of a minute only the cap can
    // close a connection; with a cap of 64 and 500 ms only the deadline can.
    const Case cases[] = {
        {"at the cap the oldest idle one makes room", 4, 60000, 1},
        {"past the hello deadline every idle one is closed", 64, 500, 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BattleServer::RelayServer::Limits limits;
        limits.connections = test.connections;
        limits.hub.helloDeadlineMS = test.helloDeadlineMS;
        BattleServer::RelayServer small(limits);
        ASSERT_TRUE(small.Start());
        std::vector<std::unique_ptr<RawSocket>> idle;
        for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<RawSocket>(small.GetPort()));
        // The idle connections must be counted by the server before the client comes, or in the
        // first row it might find a free place and nobody would have to go.
        ASSERT_TRUE(ServerHolds(small, 4));

        Client a(small.GetPort());
        Join({&a}, &small);
        // The sockets were opened in index order, so the oldest come first: the first row expects
        // idle[0] to be closed, the second all four.
        for (size_t i = 0; i < test.closedIdle; ++i) EXPECT_TRUE(idle[i]->ClosedByServer()) << "idle " << i;
        ASSERT_TRUE(a.Send(Data(1, {1})));
        EXPECT_TRUE(Pump({&a}, [&] { return a.games == 1; })) << "the client keeps its place";
        EXPECT_EQ(a.begins, 0);
        // The sum covers both rows: one connection that made room in the first, four late hellos
        // in the second. A larger sum would mean that more was closed than the rule asks for.
        EXPECT_EQ(small.GetServerCounters().madeRoom + small.GetCounters().lateHellos, test.closedIdle);
    }
}

TEST_F(RelayLoopbackTest, HelloAndCloseCyclesCannotUseUpThePlaces)
{
    struct Case {
        const char* name;
        bool claim; // claims a peer id, so its place waits for a resume
        uint64_t forgotten;
        uint64_t reclaimed;
    };
    // Twelve cycles beyond a cap of four places, then a real client.
    const Case cases[] = {
        {"hello only: the places that proved nothing give way", false, 9, 9},
        {"a claimed peer id: the longest waiting gives way", true, 0, 9},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BattleServer::RelayServer::Limits limits;
        limits.hub.slots = 4;
        BattleServer::RelayServer small(limits);
        ASSERT_TRUE(small.Start());
        for (int cycle = 0; cycle < 12; ++cycle) {
            SCOPED_TRACE(cycle);
            RawSocket raw(small.GetPort());
            // Each cycle opens a session of its own, so the places add up against the cap in all
            // and never against a session's.
            ASSERT_TRUE(raw.Send(relaytest::Framed(relaytest::Hello(kLoopSession + 1 + cycle))));
            const Bytes welcome = raw.ReadPacket();
            ASSERT_EQ(welcome.size(), Corvex::RelayFrame::kWelcomeSize);
            EXPECT_EQ(welcome[2], Corvex::RelayFrame::kWelcomeAccepted);
            if (test.claim) {
                ASSERT_TRUE(raw.Send(relaytest::Framed(Relayed(9, 1, {13}))));
            }
            ::shutdown(raw.fd, SHUT_WR);
            // Waiting for the server's close makes sure that the place has gone over to waiting
            // before the next cycle. A place that still counted as connected could not give way.
            ASSERT_TRUE(raw.ClosedByServer());
        }
        Client a(small.GetPort());
        Join({&a}, &small);
        EXPECT_EQ(small.GetCounters().forgottenPlaces, test.forgotten);
        EXPECT_EQ(small.GetCounters().reclaimedPlaces, test.reclaimed);
    }
}

// Three clients take a place in A's session and never read what it sends;
// A goes on sending and must get every echo while the server lets go of
// them, at each one's bound or at the total, without holding more.
TEST_F(RelayLoopbackTest, ClientsThatNeverReadAreDroppedAndTheBytesHeldStayBounded)
{
    using Counters = BattleServer::RelayServer::ServerCounters;
    struct Case {
        const char* name;
        size_t perClient;
        size_t total;
        // Points at the counter that this row's rule raises, so one loop can serve both rules.
        uint64_t Counters::*drops;
        size_t mostHeld; // what may wait at once, all clients
    };
    // In each row the other bound is 64 MiB and out of reach. Held bytes may come to 4 * 65536 =
    // 262144 in the first row, for three sleepers and A, and to 163840 in the second.
    const Case cases[] = {
        {"each at its own bound", 64 << 10, 64 << 20, &Counters::slowReaders, 4 * (64 << 10)},
        {"the most waiting first, at the total", 64 << 20, 160 << 10, &Counters::overTotal, 160 << 10},
    };
    constexpr int kSleepers = 3;
    // 16 frames of about 2000 bytes are some 32 kB, less than either small bound. A reads all its
    // echoes before the next batch, so it never has enough waiting to be dropped itself.
    constexpr int kBatch = 16;         // frames A sends before it reads their echoes
    constexpr int kMostFrames = 40000; // 80 MB: far beyond any socket buffers
    const Bytes frame = Data(254, Bytes(2000, 7));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BattleServer::RelayServer::Limits limits;
        limits.unsentPerClient = test.perClient;
        limits.unsentTotal = test.total;
        BattleServer::RelayServer small(limits);
        ASSERT_TRUE(small.Start());
        std::vector<std::unique_ptr<RawSocket>> sleepers;
        for (int i = 0; i < kSleepers; ++i) {
            // The small receive buffer makes unread bytes pile up in the server sooner instead of
            // in the system's buffers.
            sleepers.push_back(std::make_unique<RawSocket>(small.GetPort(), 4096));
            ASSERT_TRUE(sleepers.back()->Send(relaytest::Framed(relaytest::Hello(kLoopSession))));
            // Reading the welcome confirms that the place is taken; after this the sleeper reads
            // nothing until the final check.
            ASSERT_EQ(sleepers.back()->ReadPacket().size(), Corvex::RelayFrame::kWelcomeSize);
        }
        Client a(small.GetPort());
        ASSERT_TRUE(Pump({&a}, [&] { return a.relay->IsConnected(); }));
        int sent = 0;
        // The frame limit ends the loop if the server never drops anyone, and the counter check
        // below then reports it.
        while (small.GetServerCounters().*test.drops < kSleepers && sent < kMostFrames) {
            for (int i = 0; i < kBatch; ++i) ASSERT_TRUE(a.Send(frame));
            sent += kBatch;
            ASSERT_TRUE(Pump({&a}, [&] { return a.games == sent; })) << "after " << sent;
        }
        const Counters counters = small.GetServerCounters();
        EXPECT_EQ(counters.*test.drops, uint64_t(kSleepers));
        // Adding both counters shows that the other rule stayed at zero and that nobody besides
        // the three sleepers was dropped.
        EXPECT_EQ(counters.slowReaders + counters.overTotal, uint64_t(kSleepers)) << "A was never dropped";
        EXPECT_LE(counters.mostUnsentBytes, test.mostHeld);
        EXPECT_EQ(a.begins, 0);
        // Reads off what was still in the socket buffers and then expects the end of the
        // connection, so the drop is seen from the client's side too.
        for (auto& sleeper : sleepers) EXPECT_TRUE(sleeper->ClosedByServer());
    }
}

// A resume replays what the place kept, which may be more than the client
// may leave unread at once: it asked for it, so it is not dropped for it.
TEST_F(RelayLoopbackTest, AResumeLargerThanAClientsBoundIsStillServed)
{
    BattleServer::RelayServer::Limits limits;
    limits.unsentPerClient = 16 << 10;
    BattleServer::RelayServer small(limits);
    ASSERT_TRUE(small.Start());
    Client a(small.GetPort()), b(small.GetPort());
    Join({&a, &b}, &small);
    small.DropConnections();
    // Only A is pumped. B's place waits, and what A sends next collects in the history instead of
    // in B's socket.
    ASSERT_TRUE(Pump({&a}, [&] { return a.begins == 1 && a.relay->IsConnected(); }));
    const Bytes frame = Data(254, Bytes(1000, 3));
    // About three times the bound of 16384 bytes, so the replay cannot fit under it.
    constexpr int kFrames = 48; // 48 kB kept for B while it is away
    for (int sent = 0; sent < kFrames;) {
        // Batches of eight are about 8 kB, half of the bound, and A reads their echoes before it
        // goes on. Sending all 48 at once could get A dropped as a slow reader.
        for (int i = 0; i < 8; ++i, ++sent) ASSERT_TRUE(a.Send(frame));
        ASSERT_TRUE(Pump({&a}, [&] { return a.games == sent; }));
    }
    ASSERT_TRUE(Pump({&b}, [&] { return b.relay->IsConnected() && b.games == kFrames; }));
    // If the replay counted against the bound, B would be dropped in the middle of it, resume and
    // be dropped again, which would show here as more than one begin.
    EXPECT_EQ(b.begins, 1) << "one reconnection, not a loop of them";
    EXPECT_EQ(small.GetServerCounters().slowReaders, 0u);
}

TEST_F(RelayLoopbackTest, TheProgramServesClientsAndDropsThemOnSignal)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child's standard output becomes the pipe, so the parent can read the line with the port.
    // Only the calling thread survives a fork, so nothing but async-signal-safe calls may stand
    // before the exec. If the exec fails, _exit leaves without running the parent's cleanup a
    // second time.
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(GRAVETIDE_RELAY_PROGRAM, GRAVETIDE_RELAY_PROGRAM, "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[128] = {};
    unsigned port = 0;
    // Blocks until the program reports that it is listening, so the client needs no retry. The
    // parent has closed its own write end, so if the child dies early this returns null instead of
    // hanging.
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    ASSERT_EQ(std::sscanf(line, "gravetide_relay listening on 127.0.0.1:%u", &port), 1) << line;

    Client a(static_cast<uint16_t>(port));
    ASSERT_TRUE(Pump({&a}, [&] { return a.relay->IsConnected(); }));
    ASSERT_TRUE(a.Send(Data(1, {7})));
    ASSERT_TRUE(Pump({&a}, [&] { return a.games == 1; }));
    ::kill(child, SIGUSR1);
    // SIGUSR1 makes the program drop its connections and go on running. The client must come back
    // by itself, in the same process and with its place intact.
    ASSERT_TRUE(Pump({&a}, [&] { return a.begins == 1 && a.relay->IsConnected(); }));
    // The server took one game message before the drop, and the count survived it.
    EXPECT_EQ(a.completes, std::vector<uint32_t>{1});

    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by the signal itself would fail WIFEXITED, so this demands that the program
    // handles SIGTERM and exits with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(lines);
}

} // namespace
