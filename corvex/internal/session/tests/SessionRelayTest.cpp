// Sessions joining and exchanging game data through the relay server
// program (gravetide_relay, started on 127.0.0.1 with a free port) and no
// other way: the join itself, peer data, and the sync messages of the
// relay queue with the server's echo, also across relay connections the
// server drops during the join or in the middle of the data.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/BattleServerRelayMaker.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/tests/SessionHarness.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::Session;
using SessionHarness::SessionCluster;
using SessionHarness::SessionMachine;

constexpr int64_t kRelaySession = 0x7E1A;

// The relay server as a child process.
class RelayProgram {
public:
    RelayProgram()
    {
        int out[2];
        if (::pipe(out) != 0) return;
        m_child = ::fork();
        if (m_child == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execl(GRAVETIDE_RELAY_PROGRAM, GRAVETIDE_RELAY_PROGRAM, "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        m_lines = ::fdopen(out[0], "r");
        char line[128] = {};
        unsigned port = 0;
        if (m_lines != nullptr && std::fgets(line, sizeof line, m_lines) != nullptr &&
            std::sscanf(line, "gravetide_relay listening on 127.0.0.1:%u", &port) == 1) {
            m_port = static_cast<uint16_t>(port);
        }
    }
    ~RelayProgram()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGTERM);
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
        if (m_lines != nullptr) std::fclose(m_lines);
    }
    RelayProgram(const RelayProgram&) = delete;
    RelayProgram& operator=(const RelayProgram&) = delete;

    uint16_t Port() const { return m_port; }
    // Every client connection closes, as a network failure would.
    void DropConnections() const { ::kill(m_child, SIGUSR1); }

private:
    pid_t m_child = -1;
    FILE* m_lines = nullptr;
    uint16_t m_port = 0;
};

class RelayedMessage final : public Corvex::NetworkMessage {
public:
    RelayedMessage(uint8_t channel, const std::string& text) : m_channel(channel)
    {
        data.Assign(text.begin(), text.end());
    }
    uint8_t GetChannel() const override { return m_channel; }

private:
    uint8_t m_channel;
};

// One machine's channels and what its listeners got, per channel and sender.
struct RelayedChannels {
    explicit RelayedChannels(SessionMachine& owner)
        : machine(owner),
          messages(
              dispatcher, [] { return int64_t(-1); }, [&owner](int64_t id) { return owner.manager->FindSession(id); })
    {
        dispatcher.AddListener(Corvex::EC_Message, nullptr, &RelayedChannels::OnEvent, this);
        messages.CreateChannel(11, true, true);
    }
    static void OnEvent(void* target, const Corvex::Event& event)
    {
        auto* self = static_cast<RelayedChannels*>(target);
        const auto& message = static_cast<const Corvex::MessageEvent&>(event);
        for (const Corvex::MessageInfo& info : message.messages) {
            self->got.push_back({message.channel, info.sender, std::string(info.data.begin(), info.data.end())});
        }
    }
    std::vector<std::string> From(uint8_t channel, int64_t sender) const
    {
        std::vector<std::string> texts;
        for (const Got& g : got) {
            if (g.channel == channel && g.sender == sender) texts.push_back(g.text);
        }
        return texts;
    }
    void Tick()
    {
        machine.Pass();
        for (;;) {
            OwningPtr<Corvex::SessionEvent> event = machine.session->GetEvent();
            if (!event) break;
            messages.OnSessionEvent(*event);
        }
    }

    struct Got {
        uint8_t channel;
        int64_t sender;
        std::string text;
    };
    SessionMachine& machine;
    Corvex::EventDispatcher dispatcher;
    Corvex::MessageInternal messages;
    std::vector<Got> got;
};

using Machines = std::vector<std::unique_ptr<RelayedChannels>>;

// The machines are on the in-memory network with every pair blocked: the
// relay server is the only way between them. The test clock moves on as
// real time does, so the relay's sockets and the sessions' timers agree.
Corvex::TestClock*& TickClock()
{
    static Corvex::TestClock* clock = nullptr;
    return clock;
}

bool TickUntil(Machines& machines, const std::function<bool()>& done, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto& machine : machines) machine->Tick();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto now = std::chrono::steady_clock::now();
        const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        if (Corvex::TestClock* clock = TickClock(); clock != nullptr && step > 0) {
            clock->Advance(uint64_t(step));
            last = now;
        }
    }
    return false;
}

OwningPtr<Corvex::ILobbyRelay> RelayTo(uint16_t port)
{
    return OwningPtr<Corvex::ILobbyRelay>(new Corvex::BattleServerRelay("127.0.0.1", port, kRelaySession));
}

OwningPtr<Corvex::ILobbyRelay> RelayTo(const RelayProgram& program)
{
    return RelayTo(program.Port());
}

std::vector<std::string> Texts(const std::string& prefix, int count)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(prefix + std::to_string(i));
    return texts;
}

class SessionRelayTest : public SessionHeapTest {
protected:
    // `count` machines that cannot reach each other but through the relay.
    void AddMachines(size_t count)
    {
        for (size_t i = 0; i < count; ++i) machines.push_back(std::make_unique<RelayedChannels>(cluster->Add()));
        for (size_t a = 0; a < count; ++a) {
            for (size_t b = a + 1; b < count; ++b) {
                cluster->Network().Block(Corvex::Address(SessionHarness::kMemoryHost, uint16_t(40001 + a)),
                                         Corvex::Address(SessionHarness::kMemoryHost, uint16_t(40001 + b)));
            }
        }
    }
    // The host with its relay connected (its place opens the session on
    // the server); then every other machine joins at once.
    void HostThroughTheRelay()
    {
        ASSERT_TRUE(
            machines[0]->machine.session->Host(kRelaySession, "", SessionHarness::Bytes("h"), RelayTo(program)));
        ASSERT_TRUE(TickUntil(machines, [&] {
            return machines[0]->machine.State() == Session::STATE_CONNECTED &&
                   machines[0]->machine.session->GetRelay()->IsConnected();
        }));
    }
    void ConnectThroughTheRelay()
    {
        for (size_t i = 1; i < machines.size(); ++i) {
            NetworkArray<Corvex::basic_string<char>> none;
            ASSERT_TRUE(machines[i]->machine.session->Connect(kRelaySession, "", none, SessionHarness::Bytes("g"),
                                                              RelayTo(program)));
        }
    }
    bool AllJoined()
    {
        for (auto& machine : machines) {
            if (machine->machine.State() != Session::STATE_CONNECTED ||
                machine->machine.session->GetPeerCount() != machines.size()) {
                return false;
            }
        }
        return true;
    }
    // Machines joined through the relay only: every id given once.
    void JoinThroughTheRelay(size_t count = 3)
    {
        ASSERT_NE(program.Port(), 0);
        AddMachines(count);
        ASSERT_NO_FATAL_FAILURE(HostThroughTheRelay());
        ASSERT_NO_FATAL_FAILURE(ConnectThroughTheRelay());
        ASSERT_TRUE(TickUntil(machines, [&] { return AllJoined(); }));
        std::vector<int> ids;
        for (auto& machine : machines) ids.push_back(machine->machine.session->GetLocalPeerID());
        std::sort(ids.begin(), ids.end());
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], int(i + 1));
    }

    void SetUp() override
    {
        SessionHeapTest::SetUp();
        TickClock() = cluster->Clock();
    }
    void DropDuringTheJoin(const std::function<bool()>& moment);

    void TearDown() override
    {
        TickClock() = nullptr;
        machines.clear();
        cluster.reset();
        SessionHeapTest::TearDown();
    }

    RelayProgram program;
    std::unique_ptr<SessionCluster> cluster = std::make_unique<SessionCluster>(SessionCluster::Wire::Memory);
    Machines machines;
};

TEST_F(SessionRelayTest, TwoSessionsJoinAndExchangeGameDataThroughTheRelayServerOnly)
{
    ASSERT_NO_FATAL_FAILURE(JoinThroughTheRelay(2));
    EXPECT_EQ(machines[1]->machine.session->GetLocalPeerID(), 2);
    EXPECT_EQ(machines[1]->machine.session->GetHostPeerID(), 1);
    constexpr int kCount = 20;
    for (int n = 0; n < kCount; ++n) {
        for (size_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(machines[i]->messages.SendMessageToAllOnSession(
                *machines[i]->machine.session,
                RelayedMessage(11,
                               std::string("d").append(std::to_string(i + 1)).append("-").append(std::to_string(n)))));
        }
    }
    ASSERT_TRUE(
        TickUntil(machines, [&] { return machines[0]->got.size() >= kCount && machines[1]->got.size() >= kCount; }));
    EXPECT_EQ(machines[0]->From(11, 2), Texts("d2-", kCount));
    EXPECT_EQ(machines[1]->From(11, 1), Texts("d1-", kCount));
}

// Machines that wait for their sessions' events use their relays
// themselves, as a lockstep game's frames wait: the sender's wait writes
// the message its peer handed the relay, and the receiver's wait reads the
// relay's frame that ends it, with no tick of either's network thread
// (which these machines never run) some passes later.
TEST_F(SessionRelayTest, WaitingMachinesExchangeThroughTheRelayWithoutATick)
{
    ASSERT_NO_FATAL_FAILURE(JoinThroughTheRelay(2));
    RelayedChannels& waiter = *machines[0];
    Corvex::SessionManager& manager = *waiter.machine.manager;
    waiter.Tick();
    machines[1]->Tick();
    ASSERT_TRUE(
        machines[1]->messages.SendMessageToAllOnSession(*machines[1]->machine.session, RelayedMessage(11, "wake")));
    machines[1]->machine.manager->WaitForSessionEvents(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waiter.got.empty() && std::chrono::steady_clock::now() < deadline) {
        manager.OnDispatchEvents();
        if (!manager.WaitForSessionEvents(2000)) break;
        for (;;) {
            OwningPtr<Corvex::SessionEvent> event = waiter.machine.session->GetEvent();
            if (!event) break;
            waiter.messages.OnSessionEvent(*event);
        }
    }
    EXPECT_EQ(waiter.From(11, 2), std::vector<std::string>{"wake"});
}

// Joiners on the server, the server drops every connection at `moment`,
// and still every machine joins once and hears the others.
void SessionRelayTest::DropDuringTheJoin(const std::function<bool()>& moment)
{
    ASSERT_NE(program.Port(), 0);
    AddMachines(3);
    ASSERT_NO_FATAL_FAILURE(HostThroughTheRelay());
    ASSERT_NO_FATAL_FAILURE(ConnectThroughTheRelay());
    ASSERT_TRUE(TickUntil(machines, moment));
    program.DropConnections();
    ASSERT_TRUE(TickUntil(
        machines, [&] { return AllJoined(); }, 30));
    const uint8_t last = machines[2]->machine.session->GetLocalPeerID();
    EXPECT_NE(last, machines[1]->machine.session->GetLocalPeerID());
    ASSERT_TRUE(
        machines[2]->messages.SendMessageToAllOnSession(*machines[2]->machine.session, RelayedMessage(11, "after")));
    ASSERT_TRUE(TickUntil(machines, [&] { return machines[0]->got.size() == 1 && machines[1]->got.size() == 1; }));
    EXPECT_EQ(machines[0]->From(11, last), std::vector<std::string>{"after"});
    EXPECT_EQ(machines[1]->From(11, last), std::vector<std::string>{"after"});
}

TEST_F(SessionRelayTest, JoinersOnTheServerSurviveADroppedConnectionBeforeTheHostAnswers)
{
    DropDuringTheJoin([&] {
        return machines[1]->machine.session->GetRelay()->IsConnected() &&
               machines[2]->machine.session->GetRelay()->IsConnected();
    });
}

TEST_F(SessionRelayTest, JoinersSurviveADroppedConnectionWhileTheHostsAnswersAreUnderWay)
{
    // The host has accepted both; its answers are on their way.
    DropDuringTheJoin([&] { return machines[0]->machine.session->GetPeerCount() == 3; });
}

// The advertisement jobs open their relays through the maker and see them
// only as links: one made that way must come up by Process alone.
TEST_F(SessionRelayTest, AMatchJobsRelayLinkComesUpByProcessing)
{
    ASSERT_NE(program.Port(), 0);
    OwningPtr<Corvex::MatchRelayLink> link =
        Corvex::MakeBattleServerRelayMaker()(Corvex::NarrowString("127.0.0.1"), program.Port(), kRelaySession);
    ASSERT_TRUE(link);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!link->IsConnected() && std::chrono::steady_clock::now() < deadline) {
        link->Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(link->IsConnected());
}

TEST_F(SessionRelayTest, AHostConnectsWithoutWaitingForItsRelay)
{
    // Nobody listens on the port: the host's own peer is accepted when its
    // owner takes the event, relay or not.
    AddMachines(1);
    const uint16_t closed = [] {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        ::bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&at), &size);
        ::close(probe);
        return ntohs(at.sin_port);
    }();
    ASSERT_TRUE(machines[0]->machine.session->Host(kRelaySession, "", SessionHarness::Bytes("h"), RelayTo(closed)));
    EXPECT_TRUE(TickUntil(
        machines, [&] { return machines[0]->machine.State() == Session::STATE_CONNECTED; }, 5));
}

TEST_F(SessionRelayTest, AMachineWhoseRelayConnectionEndsIsDroppedAtOnceOneThatReconnectsIsKept)
{
    // The server tells the others when a client ends its connection; a
    // program that ended never resumes its place, one that reconnects does.
    ASSERT_NO_FATAL_FAILURE(JoinThroughTheRelay(3));
    Session& host = *machines[0]->machine.session;

    // The third breaks its connection off and reconnects: nobody lets it go.
    static_cast<Corvex::BattleServerRelay*>(machines[2]->machine.session->GetRelay().Get())->BreakConnection();
    const uint64_t broke = GetTimeMS();
    TickUntil(
        machines, [&] { return host.GetPeerCount() != 3 || GetTimeMS() - broke > 2 * Corvex::Peer::kRelayResumeMS; },
        10);
    EXPECT_EQ(host.GetPeerCount(), 3u);
    ASSERT_TRUE(
        machines[2]->messages.SendMessageToAllOnSession(*machines[2]->machine.session, RelayedMessage(11, "back")));
    ASSERT_TRUE(TickUntil(machines, [&] { return machines[0]->got.size() == 1 && machines[1]->got.size() == 1; }));

    // Its program ends: the session and its relay go, with no word of leaving.
    SessionMachine& gone = machines[2]->machine;
    machines.pop_back();
    gone.session.reset();
    const uint64_t ended = GetTimeMS();
    ASSERT_TRUE(TickUntil(
        machines, [&] { return host.GetPeerCount() == 2 && machines[1]->machine.session->GetPeerCount() == 2; }, 10));
    const uint64_t droppedAfter = GetTimeMS() - ended;
    EXPECT_GE(droppedAfter, Corvex::Peer::kRelayResumeMS);
    EXPECT_LT(droppedAfter, 2000u) << "not the silence allowance";
}

TEST_F(SessionRelayTest, ThreeSessionsExchangeGameDataThroughTheRelayServer)
{
    ASSERT_NO_FATAL_FAILURE(JoinThroughTheRelay());
    constexpr int kCount = 30;
    for (int n = 0; n < kCount; ++n) {
        for (size_t i = 0; i < machines.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            Session& session = *machines[i]->machine.session;
            // Peer data to every other peer, and a sync message for the echo.
            ASSERT_TRUE(machines[i]->messages.SendMessageToAllOnSession(
                session, RelayedMessage(11, "d" + id + "-" + std::to_string(n))));
            ASSERT_TRUE(machines[i]->messages.SendMessageToAllOnSession(
                session, RelayedMessage(254, "s" + id + "-" + std::to_string(n))));
        }
    }
    auto complete = [&] {
        for (auto& machine : machines) {
            if (machine->got.size() < size_t(kCount) * (2 + 3)) return false;
        }
        return true;
    };
    ASSERT_TRUE(TickUntil(machines, complete));
    TickUntil(
        machines, [] { return false; }, 1); // nothing arrives twice
    for (size_t receiver = 0; receiver < machines.size(); ++receiver) {
        for (size_t sender = 0; sender < machines.size(); ++sender) {
            const std::string id = std::to_string(sender + 1);
            SCOPED_TRACE(id + " to " + std::to_string(receiver + 1));
            // Sync messages come back to everyone, the sender included.
            EXPECT_EQ(machines[receiver]->From(254, int64_t(sender + 1)), Texts("s" + id + "-", kCount));
            if (sender != receiver) {
                EXPECT_EQ(machines[receiver]->From(11, int64_t(sender + 1)), Texts("d" + id + "-", kCount));
            }
        }
    }
}

TEST_F(SessionRelayTest, ADroppedRelayConnectionLosesDoublesAndReordersNothing)
{
    ASSERT_NO_FATAL_FAILURE(JoinThroughTheRelay());
    constexpr int kCount = 120;
    auto queue = [&](int from, int to) {
        for (int n = from; n < to; ++n) {
            for (size_t i = 0; i < machines.size(); ++i) {
                machines[i]->messages.SendMessageToAllOnSession(
                    *machines[i]->machine.session,
                    RelayedMessage(
                        254, std::string("s").append(std::to_string(i + 1)).append("-").append(std::to_string(n))));
            }
        }
    };
    queue(0, kCount / 2);
    ASSERT_TRUE(TickUntil(machines, [&] { return machines[1]->got.size() >= 20; }));
    program.DropConnections();
    queue(kCount / 2, kCount);
    auto complete = [&] {
        for (auto& machine : machines) {
            if (machine->got.size() < size_t(kCount) * machines.size()) return false;
        }
        return true;
    };
    ASSERT_TRUE(TickUntil(machines, complete, 40));
    TickUntil(
        machines, [] { return false; }, 1);
    for (size_t receiver = 0; receiver < machines.size(); ++receiver) {
        for (size_t sender = 0; sender < machines.size(); ++sender) {
            const std::string id = std::to_string(sender + 1);
            SCOPED_TRACE(id + " to " + std::to_string(receiver + 1));
            EXPECT_EQ(machines[receiver]->From(254, int64_t(sender + 1)), Texts("s" + id + "-", kCount));
        }
        EXPECT_EQ(machines[receiver]->machine.session->GetRelayMessagesReceived() > 0, true);
    }
}

// --- frames a place writes itself -------------------------------------------------

namespace Messages = Corvex::SessionMessage;

Corvex::shared_ptr<Corvex::Packet> WrittenPacket(Messages::Message& message)
{
    Corvex::DefaultPacketAllocator allocator;
    Corvex::shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
    if (!packet || !message.Write(packet)) return Corvex::shared_ptr<Corvex::Packet>();
    return packet;
}

// `message` in a peer envelope with message number `number` (M#).
Corvex::shared_ptr<Corvex::Packet> Enveloped(Messages::Message& message, uint32_t number = 0)
{
    Messages::PeerMessage envelope;
    for (int i = 0; i < 4; ++i) envelope.header[1 + i] = uint8_t(number >> (8 * i));
    envelope.m_subPacket = WrittenPacket(message);
    return WrittenPacket(envelope);
}

Corvex::shared_ptr<Corvex::Packet> Rely(uint8_t destination, uint8_t claimedSource,
                                        const Corvex::shared_ptr<Corvex::Packet>& inner)
{
    Messages::LobbyRelayMessage relayed;
    relayed.destinationPeer = destination;
    relayed.sourcePeer = claimedSource;
    relayed.m_subPacket = inner;
    return WrittenPacket(relayed);
}

Messages::GameDataMessage GameData(uint8_t channel, const std::string& text)
{
    Messages::GameDataMessage data;
    data.channel = channel;
    Messages::PackGameData(text.data(), uint32_t(text.size()), data.payload);
    return data;
}

// A proxied message from `source` for `destination`, carrying game data.
Corvex::shared_ptr<Corvex::Packet> ProxiedGameData(uint8_t source, uint8_t destination, const std::string& text)
{
    Messages::GameDataMessage data = GameData(11, text);
    Corvex::shared_ptr<Corvex::Packet> body = WrittenPacket(data);
    Messages::ProxyMessage proxy;
    proxy.sourcePeer = source;
    proxy.destinationPeers.PushBack(destination);
    for (uint32_t i = 0; i < Messages::PeerMessage::kHeaderSize; ++i) proxy.payload.PushBack(0);
    proxy.payload.Append(body->GetData(0), body->GetSize());
    return WrittenPacket(proxy);
}

// A bundle as the server writes them, but naming `sender` for `text`.
void FillBundle(Messages::MultiGameDataMessage& bundle, uint8_t sender, const std::string& text)
{
    bundle.channel = 11;
    Messages::MultiGameDataMessage::Entry entry;
    entry.senderId = sender;
    Messages::PackGameData(text.data(), uint32_t(text.size()), entry.payload);
    bundle.entries.PushBack(entry);
}

Corvex::shared_ptr<Corvex::Packet> Bundle(uint8_t sender, const std::string& text)
{
    Messages::MultiGameDataMessage bundle;
    FillBundle(bundle, sender, text);
    return WrittenPacket(bundle);
}

Corvex::shared_ptr<Corvex::Packet> Refusal(const std::string& customData, int32_t reason)
{
    Messages::RequestJoinDeniedMessage deny;
    deny.customData = SessionHarness::Bytes(customData);
    deny.reason = reason;
    deny.debugText = "refused";
    return Enveloped(deny);
}

// Peer 3 writes frames of its own to the server, for peer 2, and claims in
// each that the host (peer 1) sent it; the server stamps every one with 3.
// Returns once peer 3's own data sent after them reached peer 2 (one stream,
// in order), a second later, for what the session hands on at its next tick.
class SessionRelayForgeryTest : public SessionRelayTest {
protected:
    void Forge(const std::vector<Corvex::shared_ptr<Corvex::Packet>>& inners)
    {
        ASSERT_NO_FATAL_FAILURE(JoinThroughTheRelay());
        RelayedChannels& forger = *machines[2];
        ASSERT_EQ(machines[1]->machine.session->GetLocalPeerID(), 2);
        ASSERT_EQ(forger.machine.session->GetLocalPeerID(), 3);
        {
            NetworkMutex::ScopedLock lock(forger.machine.mutex);
            for (const Corvex::shared_ptr<Corvex::Packet>& inner : inners) {
                Corvex::shared_ptr<Corvex::Packet> frame = Rely(2, 1, inner);
                ASSERT_TRUE(frame);
                ASSERT_TRUE(forger.machine.session->GetRelay()->Send(frame->GetData(0), frame->GetSize()));
            }
        }
        ASSERT_TRUE(forger.messages.SendMessageToAllOnSession(*forger.machine.session, RelayedMessage(11, "after")));
        ASSERT_TRUE(TickUntil(machines, [&] { return !machines[1]->From(11, 3).empty(); }));
        TickUntil(
            machines, [] { return false; }, 1);
        EXPECT_EQ(machines[1]->machine.State(), Session::STATE_CONNECTED);
        EXPECT_EQ(machines[1]->machine.session->GetPeerCount(), 3u);
    }
};

TEST_F(SessionRelayForgeryTest, AMembersDataThroughTheServerNeverPassesAsTheHosts)
{
    db::CaptureSink capture;
    Messages::GameDataMessage data = GameData(11, "enveloped");
    Messages::LobbyRelayMessage nested;
    nested.destinationPeer = 2;
    nested.sourcePeer = 1;
    nested.m_subPacket = Enveloped(data);
    Messages::GameDataMessage bare = GameData(11, "bare");
    Messages::MultiGameDataMessage bundled;
    FillBundle(bundled, 1, "bundle in an envelope");
    Messages::ProxyMessage proxyInEnvelope;
    {
        Corvex::DefaultPacketAllocator allocator;
        ASSERT_TRUE(proxyInEnvelope.Read(ProxiedGameData(1, 2, "proxy in an envelope"), allocator));
    }
    ASSERT_NO_FATAL_FAILURE(Forge({
        ProxiedGameData(1, 2, "proxy"), // a proxy message naming the host as its source
        Enveloped(proxyInEnvelope),     // the same in a peer envelope
        Bundle(1, "bundle"),            // a bundle naming the host as sender
        Enveloped(bundled),             // the same in a peer envelope
        WrittenPacket(nested),          // a relay frame inside, with the host's id as its source
        WrittenPacket(bare),            // game data without an envelope
    }));
    EXPECT_EQ(machines[1]->From(11, 3), std::vector<std::string>{"after"});
    EXPECT_EQ(machines[1]->From(11, 1), std::vector<std::string>{}) << "data passed as the host's";
    EXPECT_TRUE(Logged(capture, "Session::ProcessPeerMessages dropping PROXY message (claimed source is not the "
                                "sender) from peerID 1 via peerID 3 for peerID 2"));
}

TEST_F(SessionRelayForgeryTest, AMembersRefusalOfAnotherThroughTheServerIsIgnored)
{
    db::CaptureSink capture;
    // Peer 2's custom data is no secret: every peer has it from the host.
    ASSERT_NO_FATAL_FAILURE(Forge({Refusal("g", Session::kDenyWrongPassword)}));
    EXPECT_TRUE(Logged(capture, "Session::OnRelayPacket ignoring a join refusal relayed from peer 3: only the host "
                                "refuses"));
}

// A relay that takes every frame and hands nothing on by itself: the test
// gives the session the server's frames.
class SilentRelay final : public Corvex::ILobbyRelay {
public:
    bool IsConnected() const override { return true; }
    bool IsReconnecting() const override { return false; }
    bool Send(const uint8_t*, uint32_t) override { return true; }
    void Process() override {}
    bool CarriesGameData() const override { return true; }
};

// A relay that counts what the session hands it.
class CountingRelay final : public Corvex::ILobbyRelay {
public:
    bool IsConnected() const override { return true; }
    bool IsReconnecting() const override { return false; }
    bool Send(const uint8_t*, uint32_t) override { return ++sends, true; }
    void Process() override {}
    void Flush() override { ++flushes; }
    bool CarriesGameData() const override { return true; }
    int sends = 0;
    int flushes = 0;
};

// A lockstep message queued for the relay leaves before the machine waits
// for the others' (whose ticks wait for its echo), not at the network
// thread's next tick of the session, two of its periods away at worst.
TEST_F(SessionRelayTest, ASyncMessageQueuedForTheRelayLeavesBeforeAWaitForEvents)
{
    AddMachines(1);
    SessionMachine& host = machines[0]->machine;
    auto* relay = new CountingRelay;
    ASSERT_TRUE(
        host.session->Host(kRelaySession, "", SessionHarness::Bytes("h"), OwningPtr<Corvex::ILobbyRelay>(relay)));
    const int sends = relay->sends;
    ASSERT_TRUE(host.session->QueueSyncMessageToRelay(RelayedMessage(Corvex::MessageInternal::kSyncChannel, "tick")));
    const int flushes = relay->flushes;
    host.manager->WaitForSessionEvents(0);
    EXPECT_EQ(relay->sends, sends + 1);
    EXPECT_GT(relay->flushes, flushes);
    // Sent once: the next wait has nothing more to send.
    host.manager->WaitForSessionEvents(0);
    EXPECT_EQ(relay->sends, sends + 1);
}

// A joiner hears its host's id only from the host's answers; until then it
// takes the host to be peer 1, the id a host gives itself, and only that
// stamp may refuse it. A join request another place relays acknowledges
// none of the joiner's messages.
TEST_F(SessionRelayTest, AJoinerTakesItsRefusalOnlyFromTheHostsStamp)
{
    struct Case {
        const char* name;
        uint8_t stamp;
        bool refused;
    };
    const std::vector<Case> cases{
        {"a place without an id", 0, false},
        {"another member", 3, false},
        {"the joiner's own id to be", 2, false},
        {"the host", Session::kOpeningHostPeerId, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionMachine& joiner = cluster->Add();
        NetworkArray<Corvex::basic_string<char>> none;
        ASSERT_TRUE(joiner.session->Connect(kRelaySession, "", none, SessionHarness::Bytes("g"),
                                            OwningPtr<Corvex::ILobbyRelay>(new SilentRelay)));
        ASSERT_EQ(joiner.session->GetHostPeerID(), 0);
        {
            // One reliable message of ours to the host, still unacknowledged.
            NetworkMutex::ScopedLock lock(joiner.mutex);
            Messages::GameDataMessage data = GameData(11, "waiting");
            ASSERT_TRUE(Corvex::Peer::Send(true, joiner.session->GetHostPeer(), data, false, false, true, nullptr, 0));
        }
        ASSERT_EQ(joiner.session->GetUnacknowledgedCount(), 1u);
        Messages::RequestJoinMessage join;
        join.sessionId = kRelaySession;
        join.peerUid = 77;
        joiner.session->OnRelayPacket(Rely(2, c.stamp, Enveloped(join, 1)));
        EXPECT_EQ(joiner.session->GetUnacknowledgedCount(), 1u);

        joiner.session->OnRelayPacket(Rely(2, c.stamp, Refusal("g", Corvex::Session::kDenyWrongPassword)));
        cluster->Pump(3);
        const std::vector<std::string> events = joiner.TakenEvents();
        const bool refused = std::find(events.begin(), events.end(), "ConnectionEvent 6") != events.end();
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(joiner.State() == Session::STATE_CONNECTING, !c.refused);
    }
}

// Only the server writes bundles and observe answers bare; a peer envelope
// or a proxy message without the server's relay frame has nobody's stamp.
TEST_F(SessionRelayTest, TheServersOwnFramesAreTakenAndBarePeerTrafficIsNot)
{
    AddMachines(1);
    SessionMachine& host = machines[0]->machine;
    ASSERT_TRUE(host.session->Host(kRelaySession, "", SessionHarness::Bytes("h"),
                                   OwningPtr<Corvex::ILobbyRelay>(new SilentRelay)));
    Messages::GameDataMessage data = GameData(11, "x");
    Messages::StartObserveResponseMessage answer;
    struct Case {
        const char* name;
        Corvex::shared_ptr<Corvex::Packet> packet;
        bool taken;
    };
    const std::vector<Case> cases{
        {"a bundle", Bundle(1, "echo"), true},       {"an observe answer", WrittenPacket(answer), true},
        {"a peer envelope", Enveloped(data), false}, {"a proxy message", ProxiedGameData(1, 1, "x"), false},
        {"game data", WrittenPacket(data), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.session->HandleRelayPacket(c.packet), c.taken);
    }
}

} // namespace
