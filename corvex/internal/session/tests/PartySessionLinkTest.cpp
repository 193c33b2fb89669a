// The party's session link over a real peer session on the in-memory
// network: a host link and a joiner link connect, the party's join check is
// asked with the joiner's data, each sees the other's peer IDs, and a
// channel-253 message reaches the host's message channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/PartySessionLinkImpl.h"
#include "corvex/internal/session/SessionEvents.h"
#include "corvex/internal/session/tests/SessionHarness.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::PartySessionLink;
using SessionHarness::SessionCluster;

struct AdmitAll final : PartySessionLink::ConnectionCallback {
    bool ValidateCustomData(int64_t sessionId, const NetworkArray<uint8_t>& customData,
                            Corvex::PartySessionReason& reason) override
    {
        (void)reason;
        asked.push_back(sessionId);
        data.push_back(std::string(customData.begin(), customData.end()));
        return true;
    }
    std::vector<int64_t> asked;
    std::vector<std::string> data;
};

NetworkArray<uint8_t> Bytes(const std::string& text)
{
    NetworkArray<uint8_t> bytes;
    bytes.Assign(text.begin(), text.end());
    return bytes;
}

// The match messages the channels delivered: body, sender, session.
class PartyLinkHeard final : public Corvex::MessageListener {
public:
    explicit PartyLinkHeard(Corvex::EventDispatcher& dispatcher) : MessageListener(dispatcher) {}
    void OnEvent(const Corvex::Event& event) override
    {
        const auto& message = static_cast<const Corvex::MessageEvent&>(event);
        if (message.channel != 253) return;
        for (const Corvex::MessageInfo& info : message.messages) {
            bodies.emplace_back(info.data.begin(), info.data.end());
            senders.push_back(info.sender);
            sessions.push_back(info.sessionId);
        }
    }
    std::vector<std::string> bodies;
    std::vector<int64_t> senders;
    std::vector<int64_t> sessions;
};

class PartySessionLinkTest : public SessionHeapTest {};

TEST_F(PartySessionLinkTest, AHostAndAJoinerConnectSeeEachOtherAndExchangeAMatchMessage)
{
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionHarness::SessionMachine& hostMachine = cluster.Add();
    SessionHarness::SessionMachine& joinMachine = cluster.Add();
    // The links bring their own sessions; the machines' own stay out of it.
    hostMachine.session.reset();
    joinMachine.session.reset();
    hostMachine.holdEvents = joinMachine.holdEvents = true;
    Corvex::PartySessionLinkImpl host(hostMachine.manager.get(), 900);
    Corvex::PartySessionLinkImpl joiner(joinMachine.manager.get(), 900);
    AdmitAll check;
    host.SetConnectionCallback(&check);
    // The owner takes the links' events every round, as the party's pump does.
    bool drain = true;
    std::vector<int32_t> hostKinds;
    cluster.AddRoundHook([&] {
        while (drain) {
            OwningPtr<Corvex::PartySessionEvent> event = host.GetEvent();
            if (!event) break;
            hostKinds.push_back(event->kind);
        }
        while (drain && joiner.GetEvent()) {}
    });
    ASSERT_TRUE(host.Host(Bytes("host")));
    cluster.Pump(3);
    ASSERT_TRUE(joiner.Connect(Corvex::NarrowString(hostMachine.Address().c_str()), Bytes("joiner")));
    const bool up = cluster.PumpUntil([&] {
        return host.GetState() == PartySessionLink::STATE_CONNECTED &&
               joiner.GetState() == PartySessionLink::STATE_CONNECTED && joiner.GetHostPeerID() != 0;
    });
    ASSERT_TRUE(up);
    // The party's check was asked for the joiner, with the joiner's data.
    EXPECT_FALSE(check.asked.empty());
    for (int64_t id : check.asked) {
        EXPECT_EQ(id, 900);
    }
    ASSERT_FALSE(check.data.empty());
    EXPECT_EQ(check.data.back(), "joiner");
    EXPECT_TRUE(host.IsLocalPeerHost());
    EXPECT_FALSE(joiner.IsLocalPeerHost());
    EXPECT_EQ(joiner.GetHostPeerID(), host.GetLocalPeerID());
    EXPECT_EQ(host.GetHostPeerID(), host.GetLocalPeerID());
    EXPECT_NE(joiner.GetLocalPeerID(), host.GetLocalPeerID());
    cluster.PumpUntil([&] {
        for (int32_t kind : hostKinds) {
            if (kind == Corvex::PartySessionEvent::kNewPeer) return true;
        }
        return false;
    });
    EXPECT_NE(std::find(hostKinds.begin(), hostKinds.end(), int32_t(Corvex::PartySessionEvent::kNewPeer)),
              hostKinds.end());

    // A match message to the host reaches the host's message channels (and
    // so the party's listener) through the link's own events, as the
    // party's pump takes them.
    Corvex::EventDispatcher dispatcher;
    hostMachine.manager->SetMessages(OwningPtr<Corvex::MessageInternal>(new Corvex::MessageInternal(
        dispatcher, [] { return int64_t(-1); }, [](int64_t) { return static_cast<Corvex::Session*>(nullptr); })));
    ASSERT_TRUE(hostMachine.manager->GetMessages()->CreateChannel(253, true, true));
    PartyLinkHeard heard(dispatcher);
    ASSERT_TRUE(joiner.SendToHost(253, Bytes("\x05match")));
    EXPECT_TRUE(cluster.PumpUntil([&] { return !heard.bodies.empty(); }));
    ASSERT_EQ(heard.bodies.size(), 1u);
    EXPECT_EQ(heard.bodies[0], "\x05match");
    EXPECT_EQ(heard.senders[0], int64_t(joiner.GetLocalPeerID()));
    EXPECT_EQ(heard.sessions[0], 900);
    drain = false;
    hostMachine.manager->SetMessages(OwningPtr<Corvex::MessageInternal>());
    EXPECT_FALSE(joiner.SendToStation(253, Bytes("x"), 0)); // peer 0 is everyone, never one station
}

} // namespace
