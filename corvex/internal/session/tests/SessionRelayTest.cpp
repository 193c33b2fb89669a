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
                RelayedMessage(11, "d" + std::to_string(i + 1) + "-" + std::to_string(n))));
        }
    }
    ASSERT_TRUE(
        TickUntil(machines, [&] { return machines[0]->got.size() >= kCount && machines[1]->got.size() >= kCount; }));
    EXPECT_EQ(machines[0]->From(11, 2), Texts("d2-", kCount));
    EXPECT_EQ(machines[1]->From(11, 1), Texts("d1-", kCount));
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
                    RelayedMessage(254, "s" + std::to_string(i + 1) + "-" + std::to_string(n)));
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

} // namespace
