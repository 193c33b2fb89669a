// Joining a hosted session against hostile joiners: the host's challenge,
// replayed answers, the join rate, the joiner's address list and a joiner
// that does not know the session id. Machines that speak the handshake by
// hand (their own transport on the memory network) play the strangers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/session/tests/SessionHarness.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::Session;
using SessionHarness::SessionCluster;
using SessionHarness::SessionMachine;

constexpr int64_t kHostedSessionId = 0x5A5A1234;

// One machine that sends join requests by hand over its own transport to
// the host's address: any uid, address list or proof. It keeps the
// challenges and refusals it gets, and can answer every challenge itself.
class HandJoiner {
public:
    HandJoiner(SessionCluster& cluster, uint16_t port, const std::string& hostAddress)
        : m_transport(std::make_unique<Corvex::MemoryTransport>(cluster.Network(),
                                                                Corvex::Address(SessionHarness::kMemoryHost, port))),
          m_listener(std::make_unique<Listener>(*this))
    {
        m_connection = m_transport->OpenConnection(Corvex::AddressFromText(hostAddress.c_str()), m_listener.get());
        cluster.AddRoundHook([this] { m_transport->Process(); });
    }

    // Sends a join request of `uid` (Build) and returns its bytes.
    std::vector<uint8_t> Request(uint64_t uid, int64_t sessionId = kHostedSessionId, const std::string& addresses = "")
    {
        std::vector<uint8_t> bytes = Build(uid, sessionId, addresses);
        Replay(bytes);
        return bytes;
    }
    // The bytes of a join request of `uid`, with a proof when the host has
    // challenged that uid (as a capture on the wire would hold them).
    std::vector<uint8_t> Build(uint64_t uid, int64_t sessionId = kHostedSessionId, const std::string& addresses = "",
                               const char* password = "")
    {
        Corvex::SessionMessage::RequestJoinMessage join;
        join.sessionId = sessionId;
        join.peerUid = uid;
        join.customData = SessionHarness::Bytes("stranger");
        join.addresses = addresses.c_str();
        Session::JoinTicket ticket;
        const auto challenge = challenges.find(uid);
        if (challenge != challenges.end()) {
            std::memcpy(ticket.nonce, challenge->second.data(), sizeof(ticket.nonce));
            ticket.hasProof = Session::ComputeJoinProof(password, sessionId, uid, ticket.nonce, ticket.proof);
        }
        Session::AppendJoinTicket(join.customData, ticket);
        Corvex::DefaultPacketAllocator allocator;
        Corvex::shared_ptr<Corvex::Packet> body = allocator.AllocatePacket();
        if (!body || !join.Write(body)) return {};
        return std::vector<uint8_t>(body->GetData(0), body->GetData(0) + body->GetSize());
    }
    // Sends captured request bytes again.
    void Replay(const std::vector<uint8_t>& bytes)
    {
        Corvex::DefaultPacketAllocator allocator;
        Corvex::shared_ptr<Corvex::Packet> body = allocator.AllocatePacket();
        ASSERT_TRUE(body && body->Write(0, bytes.data(), uint32_t(bytes.size())));
        SendBody(body);
    }

    // The last nonce the host sent for each uid.
    std::map<uint64_t, std::vector<uint8_t>> challenges;
    std::vector<int32_t> refusals; // codes other than the challenge
    uint32_t challengeCount = 0;
    // Answer each challenge at once with a proof (a flood that does its part).
    bool answerChallenges = false;

private:
    class Listener final : public Corvex::Transport::ConnectionListener {
    public:
        explicit Listener(HandJoiner& owner) : m_owner(owner) {}
        void ProcessIncoming(const Corvex::Transport::IncomingPacket& packet) override { m_owner.Receive(packet); }

    private:
        HandJoiner& m_owner;
    };

    void SendBody(const Corvex::shared_ptr<Corvex::Packet>& body)
    {
        uint8_t prefix[Corvex::Peer::kEnvelopeOverhead] = {};
        prefix[0] = uint8_t(Corvex::SessionMessage::kPeer);
        ASSERT_TRUE(m_transport->Send(m_connection, prefix, sizeof(prefix), body));
    }
    void Receive(const Corvex::Transport::IncomingPacket& packet)
    {
        Corvex::DefaultPacketAllocator allocator;
        Corvex::SessionMessage::PeerMessage envelope;
        if (!envelope.Read(packet.packet, allocator) || !envelope.UncompressSubpacket(allocator.AllocatePacket()) ||
            !envelope.m_subPacket) {
            return;
        }
        auto message = Corvex::SessionMessage::CreateFromPacket(envelope.m_subPacket, allocator);
        if (!message || message->type != Corvex::SessionMessage::kRequestJoinDenied) return;
        const auto& deny = static_cast<const Corvex::SessionMessage::RequestJoinDeniedMessage&>(*message);
        if (deny.reason != Session::kDenyChallenge) {
            refusals.push_back(deny.reason);
            return;
        }
        ++challengeCount;
        if (deny.customData.Count() != Session::kChallengeSize) return;
        challenges[deny.peerUid].assign(deny.customData.begin() + 9, deny.customData.end());
        if (answerChallenges) Request(deny.peerUid);
    }

    std::unique_ptr<Corvex::MemoryTransport> m_transport; // outlives the listener
    std::unique_ptr<Listener> m_listener;
    uint8_t m_connection = 0;
};

class SessionJoinTest : public SessionHeapTest {};

// A host hosting kHostedSessionId, settled.
SessionMachine& StartHost(SessionCluster& cluster)
{
    SessionMachine& host = cluster.Add();
    EXPECT_TRUE(host.Host(kHostedSessionId));
    cluster.Pump(3);
    host.TakenEvents();
    return host;
}

TEST_F(SessionJoinTest, ACapturedAnswerPlayedAgainIsNotAdmitted)
{
    struct Case {
        const char* name;
        bool fromAnotherAddress;
    };
    const Case cases[] = {{"from another address, before the joiner", true}, {"from the same address, later", false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SessionCluster cluster(SessionCluster::Wire::Memory);
        SessionMachine& host = StartHost(cluster);
        HandJoiner joiner(cluster, 41001, host.Address());
        HandJoiner thief(cluster, 41002, host.Address());
        const uint64_t uid = 0x1111;

        joiner.Request(uid);
        ASSERT_TRUE(cluster.PumpUntil([&] { return joiner.challenges.count(uid) == 1; }, 20));
        EXPECT_EQ(host.session->GetPeerCount(), 1u) << "nothing is made for an unproven request";
        const std::vector<uint8_t> answer = joiner.Build(uid); // the capture
        if (test.fromAnotherAddress) {
            thief.Replay(answer);
            ASSERT_TRUE(cluster.PumpUntil([&] { return thief.challengeCount == 1; }, 20));
            EXPECT_EQ(host.callback.asked, 1) << "only the host's own peer was ever offered";
            EXPECT_EQ(host.session->GetPeerCount(), 1u);
            EXPECT_EQ(thief.challengeCount, 1u) << "the thief is challenged at its own address";
            EXPECT_NE(thief.challenges[uid], joiner.challenges[uid]);
            // The real joiner's own copy still gets it in.
            joiner.Replay(answer);
            cluster.Pump(3);
            EXPECT_EQ(host.callback.asked, 2);
            EXPECT_EQ(host.session->GetPeerCount(), 2u);
            continue;
        }
        // The host's owner refuses the first time; the same answer again
        // is not offered a second time.
        host.callback.refuseCode = 42;
        joiner.Replay(answer);
        cluster.Pump(3);
        EXPECT_EQ(host.callback.asked, 2);
        EXPECT_EQ(joiner.refusals, std::vector<int32_t>{42});
        host.callback.refuseCode = 0;
        const uint32_t challenged = joiner.challengeCount;
        joiner.Replay(answer);
        cluster.Pump(3);
        EXPECT_EQ(host.callback.asked, 2);
        EXPECT_EQ(host.session->GetPeerCount(), 1u);
        EXPECT_EQ(joiner.challengeCount, challenged + 1) << "a used nonce is challenged again";
    }
}

// An address is one connection and so the route of one peer: a second uid
// from an address a peer holds could get no route, and would sit in the
// session as a member nobody can reach (holding a seat and the start until
// it is lost). It is not admitted, and the first one stays.
TEST_F(SessionJoinTest, ASecondUidFromAnAddressThatAPeerHoldsIsNotAdmitted)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& host = StartHost(cluster);
    HandJoiner stranger(cluster, 41001, host.Address());
    stranger.answerChallenges = true;
    // All at once, so that every proof arrives while the address is free
    // or held by a pending peer (an admitted peer's connection carries no
    // introductions).
    for (uint64_t uid = 0x2001; uid < 0x2005; ++uid) stranger.Request(uid);
    cluster.Pump(20);
    EXPECT_EQ(host.callback.asked, 2) << "the host's own peer and one stranger are offered to the owner";
    EXPECT_EQ(host.session->GetPeerCount(), 2u);
    EXPECT_FALSE(Logged(capture, "Peer::AcceptRoute - refused route")) << "no peer was made for them";
}

TEST_F(SessionJoinTest, AJoinerThatDoesNotKnowTheSessionIdLearnsItFromTheHost)
{
    struct Case {
        const char* name;
        int64_t joinWith;
        bool joins;
    };
    const Case cases[] = {
        {"the wildcard", Session::kAnySessionId, true},
        {"the right id", kHostedSessionId, true},
        {"another id", kHostedSessionId + 1, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SessionCluster cluster(SessionCluster::Wire::Memory);
        SessionMachine& host = StartHost(cluster);
        SessionMachine& joiner = cluster.Add();
        ASSERT_TRUE(joiner.Join(test.joinWith, host));
        const bool connected = cluster.PumpUntil([&] { return joiner.State() == Session::STATE_CONNECTED; }, 300);
        EXPECT_EQ(connected, test.joins);
        if (!test.joins) {
            EXPECT_EQ(host.session->GetPeerCount(), 1u);
            continue;
        }
        EXPECT_EQ(joiner.session->GetSessionID(), kHostedSessionId);
        EXPECT_EQ(joiner.session->GetLocalPeerID(), 2);
    }
}

TEST_F(SessionJoinTest, TheHostProbesAJoinersListedAddressesOnlyOnceAdmittedAndOnlyValidOnes)
{
    std::string sixty;
    for (int i = 1; i <= 60; ++i)
        sixty.append(i > 1 ? ";" : "").append("11.0.0.").append(std::to_string(i)).append(":5000");
    struct Case {
        const char* name;
        std::string addresses;
        uint32_t probedAfter;
    };
    const Case cases[] = {
        {"sixty addresses", sixty, 0},
        {"four usable", "11.0.0.1:5000;11.0.0.2:5000;11.0.0.3:5000;11.0.0.4:5000", 4},
        {"unusable ones", "11.0.0.1:5000;127.0.0.1:5000;224.0.0.1:5000;0.0.0.0:5000", 1},
        {"broadcast and port 0", "255.255.255.255:5000;11.0.0.1:0", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SessionCluster cluster(SessionCluster::Wire::Memory);
        SessionMachine& host = StartHost(cluster);
        HandJoiner joiner(cluster, 41001, host.Address());
        host.holdEvents = true;
        joiner.Request(0x2222, kHostedSessionId, test.addresses);
        ASSERT_TRUE(cluster.PumpUntil([&] { return joiner.challenges.count(0x2222) == 1; }, 20));
        joiner.Request(0x2222, kHostedSessionId, test.addresses);
        cluster.Pump(20);
        ASSERT_EQ(host.session->GetQueuedEventCount(), 1u) << "the joiner waits for the owner";
        EXPECT_EQ(host.session->GetAddressChecks().Count(), 0u);
        host.holdEvents = false;
        cluster.Pump(1);
        EXPECT_EQ(host.callback.asked, 2);
        EXPECT_EQ(host.session->GetAddressChecks().Count(), test.probedAfter);
    }
}

TEST_F(SessionJoinTest, AddressListsAreReadStrictly)
{
    const Corvex::Address outside(0x0B000001, 5000); // 11.0.0.1
    const Corvex::Address loopback(0x7F000001, 5000);
    struct Case {
        const char* text;
        const Corvex::Address* proven;
        bool read;
        uint32_t kept;
    };
    const Case cases[] = {
        {"", &outside, true, 0},
        {"1.2.3.4:5", &outside, true, 1},
        {"1.2.3.4:5;1.2.3.4:5", &outside, true, 1},
        {"1.2.3.4:5;1.2.3.5:5;1.2.3.6:5;1.2.3.7:5", &outside, true, 4},
        {"1.2.3.4:5;1.2.3.5:5;1.2.3.6:5;1.2.3.7:5;1.2.3.8:5", &outside, false, 0},
        {"1.2.3.4:5;", &outside, false, 0},
        {"1.2.3.4:5;;1.2.3.5:5", &outside, false, 0},
        {"01.2.3.4:5", &outside, false, 0},
        {"1.2.3.4:05", &outside, false, 0},
        {"1.2.3.4:5 ", &outside, false, 0},
        {"1.2.3.4:5;host:5", &outside, false, 0},
        {"127.0.0.1:5", &outside, true, 0},
        {"127.0.0.1:5", nullptr, true, 1}, // through the relay: nothing proven, the server vouches
        {"127.0.0.1:5", &loopback, true, 1},
        {"0.0.0.0:5;0.1.2.3:5;255.255.255.255:5;1.2.3.4:0", &outside, true, 0},
        {"224.0.0.1:5;239.1.1.1:5;240.0.0.1:5;1.2.3.4:5", &outside, true, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        NetworkArray<Corvex::shared_ptr<Corvex::Address>> out;
        EXPECT_EQ(Session::ValidateAddressList(test.text, test.proven, out), test.read);
        EXPECT_EQ(out.Count(), test.kept);
    }
}

TEST_F(SessionJoinTest, AFloodOfJoinRequestsIsAdmittedAtTheBoundedRateAndTheRealJoinerGetsIn)
{
    db::CaptureSink capture;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionMachine& host = StartHost(cluster);
    // The owner refuses the strangers it is offered (they would otherwise
    // hold their address's one connection as admitted peers, and ask no
    // more), and takes the real joiner.
    host.callback.refuseCode = 42;
    host.callback.refuseOnly = "stranger";
    std::vector<std::unique_ptr<HandJoiner>> flood;
    for (uint16_t i = 0; i < 3; ++i) {
        flood.push_back(std::make_unique<HandJoiner>(cluster, uint16_t(41001 + i), host.Address()));
        flood.back()->answerChallenges = true;
    }
    SessionMachine& joiner = cluster.Add();
    ASSERT_TRUE(joiner.Join(Session::kAnySessionId, host));
    const size_t linesBefore = capture.Texts().size();

    // 3 seconds; each stranger asks for 4 new uids every 10 ms (1200 a
    // second) and proves every one it is challenged for.
    constexpr uint32_t kRounds = 300;
    uint64_t uid = 0x100000;
    std::vector<uint32_t> admittedPerSecond(kRounds / 100 + 1, 0);
    for (uint32_t round = 0; round < kRounds; ++round) {
        for (auto& stranger : flood) {
            for (int i = 0; i < 4; ++i) stranger->Request(++uid);
        }
        const size_t before = host.callback.asked;
        cluster.Pump(1);
        admittedPerSecond[round / 100] += uint32_t(host.callback.asked - before);
    }
    EXPECT_EQ(joiner.State(), Session::STATE_CONNECTED);
    EXPECT_NE(joiner.session->GetLocalPeerID(), 0);
    uint32_t offered = 0;
    for (uint32_t count : admittedPerSecond) {
        // Two proofs a second from each of the three addresses, and the
        // real joiner's.
        EXPECT_LE(count, 3 * Session::kJoinProofsPerSourcePerSecond + 1);
        offered += count;
    }
    EXPECT_GE(offered, 3 * 3 * Session::kJoinProofsPerSourcePerSecond - 3) << "strangers that answer are offered too";
    EXPECT_EQ(host.session->GetPeerCount(), 2u);

    size_t joinLines = 0;
    const std::vector<std::string> lines = capture.Texts();
    for (size_t i = linesBefore; i < lines.size(); ++i) {
        if (lines[i].find("oin request") != std::string::npos) ++joinLines;
    }
    // Per second: the lines of the budget, one summary, and one for each
    // request that got through.
    EXPECT_LE(joinLines, 3 * (Session::kJoinLogLinesPerSecond + 1 + Session::kJoinProofsPerSecond) + 2);
    EXPECT_LT(lines.size() - linesBefore, 3000u) << "the log grows with the admissions, not with the requests";
}

} // namespace
