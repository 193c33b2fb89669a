// Sessions exchanging game data through the relay server program
// (gravetide_relay, started on 127.0.0.1 with a free port): peer data,
// and the sync messages of the relay queue with the server's echo, also
// across a relay connection the server drops in the middle.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

bool TickUntil(Machines& machines, const std::function<bool()>& done, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto& machine : machines) machine->Tick();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

OwningPtr<Corvex::ILobbyRelay> RelayTo(const RelayProgram& program)
{
    return OwningPtr<Corvex::ILobbyRelay>(new Corvex::BattleServerRelay("127.0.0.1", program.Port(), kRelaySession));
}

std::vector<std::string> Texts(const std::string& prefix, int count)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(prefix + std::to_string(i));
    return texts;
}

class SessionRelayTest : public SessionHeapTest {
protected:
    // Three machines joined through the relay only.
    void JoinThroughTheRelay()
    {
        ASSERT_NE(program.Port(), 0);
        for (int i = 0; i < 3; ++i) machines.push_back(std::make_unique<RelayedChannels>(cluster->Add()));
        ASSERT_TRUE(
            machines[0]->machine.session->Host(kRelaySession, "", SessionHarness::Bytes("h"), RelayTo(program)));
        ASSERT_TRUE(TickUntil(machines, [&] { return machines[0]->machine.State() == Session::STATE_CONNECTED; }));
        for (size_t i = 1; i < machines.size(); ++i) {
            NetworkArray<Corvex::basic_string<char>> none;
            ASSERT_TRUE(machines[i]->machine.session->Connect(kRelaySession, "", none, SessionHarness::Bytes("g"),
                                                              RelayTo(program)));
            // The server binds a connection to a peer id only when the
            // client claims it, and a joiner learns its id only from the
            // host's accept, which the server cannot route before: the test
            // claims the id the host will give (they join one at a time).
            Corvex::ILobbyRelay* relay = machines[i]->machine.session->GetRelay().Get();
            ASSERT_TRUE(TickUntil(machines, [&] { return relay->IsConnected(); }));
            const uint8_t claim[] = {Corvex::SessionMessage::kLobbyRelay, 1, static_cast<uint8_t>(i + 1),
                                     Corvex::SessionMessage::kNudge};
            ASSERT_TRUE(relay->Send(claim, sizeof claim));
            ASSERT_TRUE(TickUntil(machines, [&] { return machines[i]->machine.State() == Session::STATE_CONNECTED; }));
        }
        ASSERT_TRUE(TickUntil(machines, [&] {
            for (auto& machine : machines) {
                if (machine->machine.session->GetPeerCount() != machines.size()) return false;
            }
            return true;
        }));
    }

    void TearDown() override
    {
        machines.clear();
        cluster.reset();
        SessionHeapTest::TearDown();
    }

    RelayProgram program;
    std::unique_ptr<SessionCluster> cluster = std::make_unique<SessionCluster>(SessionCluster::Wire::Udp);
    Machines machines;
};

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
