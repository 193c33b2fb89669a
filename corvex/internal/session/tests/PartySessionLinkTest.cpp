// The party's session link over a real peer session on the in-memory
// network: a host link and a joiner link connect, the party's join check is
// asked with the joiner's data, each sees the other's peer IDs, and a
// channel-253 message reaches the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

    // A match message to the host, read as the message channels read it.
    drain = false;
    ASSERT_TRUE(joiner.SendToHost(253, Bytes("\x05match")));
    std::string heard;
    EXPECT_TRUE(cluster.PumpUntil([&] {
        while (OwningPtr<Corvex::SessionEvent> event = host.GetSession().GetEvent()) {
            if (event->type != Corvex::SessionEvent::kGameDataReceived) continue;
            const auto& data = static_cast<const Corvex::GameDataReceivedEvent&>(*event);
            if (data.channel == 253) heard.assign(data.data.begin(), data.data.end());
        }
        return !heard.empty();
    }));
    EXPECT_EQ(heard, "\x05match");
    EXPECT_FALSE(joiner.SendToStation(253, Bytes("x"), 0)); // peer 0 is everyone, never one station
}

} // namespace
