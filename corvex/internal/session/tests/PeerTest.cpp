/*
 * Exercises Corvex::Peer end to end by running up to three Machines in one process and checking
 * what arrives, what is logged and when a peer counts as lost. A Machine plays the session's part:
 * it hands its peers the transport, the relay and the local peer. One Tick runs the transport,
 * then the upkeep of the remote peers and of the local one, then moves proxied traffic on, so a
 * message needs passes on both sides to travel. The memory tests advance a test clock by hand,
 * which lets them check timeouts to the millisecond, while the UDP test runs on sockets and wall
 * time. Received messages stay in a peer's list until ReleaseReceivedMessages, so the tests read
 * first and release afterwards.
 */
#include "corvex/internal/session/Peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/session/ProxyManager.h"
#include "corvex/internal/session/Relay.h"
#include "corvex/internal/session/TransportMemory.h"
#include "corvex/internal/session/TransportWin.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::Address;
using Corvex::MemoryNetwork;
using Corvex::MemoryTransport;
using Corvex::Peer;
using Corvex::ProxyManager;
using Corvex::shared_ptr;
using namespace Corvex::SessionMessage;

// Each Machine reports this same id through GetSessionId, and the join request carries it too, so
// both ends agree on the session.
constexpr int64_t kTestSessionId = 0x1122334455;

// Matches a part of a line, so the caller need not know what the logger puts around the text. An
// empty capture gives false.
bool LoggedSomewhere(const db::CaptureSink& capture, const std::string& part)
{
    for (const std::string& line : capture.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// A relay server in the test: what one side sends, the other's listener
// gets (the listener picks the peer by the relay header).
class LoopRelay : public Corvex::ILobbyRelay {
public:
    bool IsConnected() const override { return connected; }
    bool IsReconnecting() const override { return reconnecting; }
    // Records the bytes and reports success, but delivers nothing: a test that wants the other
    // side to get them must pass them on itself. This is also what lets a relay appear to take
    // messages that are never acknowledged.
    bool Send(const uint8_t* bytes, uint32_t length) override
    {
        sent.emplace_back(bytes, bytes + length);
        return true;
    }
    void Process() override {}
    bool CarriesGameData() const override { return true; }
    // Tests set these two flags directly; the default is a relay that is up.
    bool connected = true;
    bool reconnecting = false;
    std::vector<std::vector<uint8_t>> sent;
};

// One machine: a transport, a session link, its local peer and the remote
// peers it knows.
class Machine : public Corvex::PeerSessionLink {
public:
    Machine(MemoryNetwork& network, const Address& address, uint8_t localId)
        : Machine(std::make_unique<MemoryTransport>(network, address), localId)
    {}
    // The peer is given this Machine while it is still being built: remotes and proxies are
    // declared after local and do not exist yet when the Peer constructor runs. The id and the
    // local flag are set in the body, once all members are there.
    Machine(std::unique_ptr<Corvex::Transport> ownTransport, uint8_t localId)
        : m_transport(std::move(ownTransport)), transport(*m_transport), local(std::make_unique<Peer>(this))
    {
        local->SetId(localId);
        local->SetLocal(true);
    }
    // Peers keep a link to this Machine, so they are destroyed here, where its overrides still
    // answer and the transport is still alive. The remote peers go before the local one.
    ~Machine() override
    {
        remotes.clear();
        local.reset();
    }

    Corvex::Transport* GetPeerTransport() override { return &transport; }
    // Null until a test hooks up a relay. The Machine does not own it, so a test with a relay on
    // its stack must take it away before that relay goes out of scope.
    Corvex::ILobbyRelay* GetPeerRelay() override { return relay; }
    bool UsesRelay() override { return usesRelay; }
    Peer* GetLocalPeer() override { return local.get(); }
    int64_t GetSessionId() override { return kTestSessionId; }
    // Just noted down, so that a test can count how often a peer reported an address as working.
    void CheckAddressSuccess(const Address& address) override { successes.push_back(address); }

    // The returned reference stays good while more peers are added, because the map holds
    // pointers. Adding the same id again destroys the earlier peer and leaves references to it
    // dangling. The new peer has no route; Connect or CreateRoute must give it one.
    Peer& AddRemote(uint8_t id)
    {
        remotes[id] = std::make_unique<Peer>(this);
        remotes[id]->SetId(id);
        remotes[id]->SetPending(false);
        return *remotes[id];
    }
    // A direct route, accepted as the session does once a route check came.
    void Connect(Peer& peer, Machine& other) { Peer::AcceptRoute(&peer, 0, other.transport.GetOwnAddress()); }
    // The order matters: the transport runs first so that upkeep sees what has come in, and
    // PassProxies runs last so that it picks up what the peers queued in proxies during this same
    // pass. The clock is not moved here; callers advance it between passes.
    void Tick()
    {
        transport.Process();
        for (auto& [id, peer] : remotes) peer->Upkeep(&proxies);
        local->Upkeep(&proxies);
        PassProxies();
    }
    // What the session does with proxied traffic: its own batch goes to the
    // host; received proxy messages are delivered (to the source peer's
    // relay path) or, on the host, forwarded one destination at a time.
    void PassProxies()
    {
        // Stays null when no remote peer is marked as host, as on the host's own machine. If
        // several were marked, the one with the highest id would be used, as the map is walked in
        // id order.
        Peer* host = nullptr;
        for (auto& [id, peer] : remotes) {
            if (peer->IsHost()) host = peer.get();
        }
        if (host != nullptr) {
            NetworkArray<shared_ptr<ProxyMessage>> ready;
            // Batches are cut to the largest payload the host peer can take and carry our own id
            // as source, which the final receiver needs to find the right peer.
            proxies.GetProxyMessages(host->GetLargestPayload(), local->GetId(), ready);
            for (auto& proxy : ready) host->SendProxy(*proxy);
        }
        // Runs with or without a host, so proxied traffic that has nowhere to go is dropped in
        // this pass and does not pile up.
        proxies.Clear();
        for (auto& [id, peer] : remotes) {
            // Collects the messages that are not proxies, so that they can be put back for the
            // test to read.
            NetworkArray<shared_ptr<Message>> others;
            for (auto& message : peer->GetReceivedMessages()) {
                if (message->type != kProxy) {
                    others.PushBack(message);
                    continue;
                }
                auto& proxy = static_cast<ProxyMessage&>(*message);
                NetworkArray<ProxyMessage::ProxyInfo> infos;
                Corvex::DefaultPacketAllocator allocator;
                // A proxy message whose contents cannot be read is dropped whole; it is not kept
                // in others either.
                if (!proxy.GetProxyInfos(infos, allocator)) continue;
                for (auto& info : infos) {
                    // Addressed to us: the inner message is written out again as a packet and
                    // queued at the peer it came from, not at the host that handed it over. An
                    // unknown source is skipped. An entry that matches neither branch, such as one
                    // for a third machine arriving at a non-host, is dropped.
                    if (info.peerId == local->GetId() && remotes.count(proxy.sourcePeer) != 0) {
                        shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
                        if (info.message->Write(packet)) remotes[proxy.sourcePeer]->QueueProxiedPacket(packet);
                    } else if (local->IsHost() && remotes.count(info.peerId) != 0) {
                        ProxyMessage forward;
                        // Keeps the original sender and not the host's id. When b (2) writes to c
                        // (3) through a (1), the forwarded message still says 2, so c queues it at
                        // its peer 2.
                        forward.sourcePeer = proxy.sourcePeer;
                        if (forward.AddProxyInfo(info)) remotes[info.peerId]->SendProxy(forward);
                        // Counts attempts: it goes up whether or not the entry could be added and
                        // sent.
                        ++forwarded;
                    }
                }
            }
            // The list is emptied and then refilled with the kept messages in their old order. The
            // shared pointers in others keep these messages alive across the release.
            peer->ReleaseReceivedMessages();
            for (auto& message : others) peer->GetReceivedMessages().PushBack(message);
        }
    }

    // Must stay declared before the reference below, which is bound to what it points to, and
    // before the peers: members are built in this order and destroyed in reverse, so the transport
    // outlives everything that uses it.
    std::unique_ptr<Corvex::Transport> m_transport;
    Corvex::Transport& transport;
    std::unique_ptr<Peer> local;
    std::map<uint8_t, std::unique_ptr<Peer>> remotes;
    ProxyManager proxies;
    LoopRelay* relay = nullptr;
    bool usesRelay = false;
    int forwarded = 0;
    std::vector<Address> successes;
};

// Hosts are written with the highest byte first. The expected log lines and address lists further
// down spell out kMachineB in dotted form, so changing it means changing those texts as well.
const Address kMachineA(0x0A000001, 6112);
const Address kMachineB(0x0A000002, 6112);
const Address kMachineC(0x0A000003, 6112);
// No transport listens here: what is sent to it never arrives.
const Address kNowhere(0x0A000009, 6112);

// Counts lines, not occurrences: a line that contains the part twice adds one. The tests use it to
// show that a message was logged once and not repeated.
size_t CountLoggedParts(const db::CaptureSink& capture, const std::string& part)
{
    size_t count = 0;
    for (const std::string& line : capture.Texts()) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// The payload of a game-data message: its index, then filler.
GameDataMessage Numbered(uint32_t index, uint32_t size, uint8_t channel)
{
    GameDataMessage message;
    message.channel = channel;
    // Never shorter than four bytes, because the index takes up the first four.
    message.payload.Resize(std::max<uint32_t>(size, 4), uint8_t(0));
    // The added 1 keeps index 0 from starting at zero, a value the shifts below could never leave.
    // The sequence depends on the index alone, so a receiver can produce the same bytes again and
    // compare.
    uint32_t noise = index * 2654435761u + 1;
    for (uint32_t i = 0; i < message.payload.Count(); ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        message.payload[i] = static_cast<uint8_t>(noise); // does not compress
    }
    // Writes the index over the first four filler bytes, low byte first: 300 becomes 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) message.payload[i] = static_cast<uint8_t>(index >> (8 * i));
    return message;
}

// Reverses what Numbered wrote: 44, 1, 0, 0 gives 44 + 1 * 256 = 300. The cast is unchecked, so
// the message must be game data with at least four payload bytes.
uint32_t IndexOf(const Message& message)
{
    const auto& data = static_cast<const GameDataMessage&>(message);
    uint32_t index = 0;
    for (int i = 0; i < 4; ++i) index |= uint32_t(data.payload[i]) << (8 * i);
    return index;
}

// Fixture for machines joined by one in-memory network. The clock and the network are declared
// before the machines and so outlive them, and TearDown destroys the machines before the base
// class cleans up.
class PeerOverMemoryTest : public SessionHeapTest {
protected:
    void TearDown() override
    {
        b.reset();
        a.reset();
        c.reset();
        SessionHeapTest::TearDown();
    }
    // Gives both sides an accepted direct route at once, without waiting for route checks: a is
    // peer 1, b is peer 2. When called in a loop, the old machines must be reset first, because a
    // new Machine is built on the same address before the assignment would destroy the old one.
    void Pair()
    {
        a = std::make_unique<Machine>(network, kMachineA, 1);
        b = std::make_unique<Machine>(network, kMachineB, 2);
        a->Connect(a->AddRemote(2), *b);
        b->Connect(b->AddRemote(1), *a);
    }
    // Time stands still unless a test calls Advance, which is why the limits below can be checked
    // exactly.
    Corvex::TestClock clock{5'000'000, 1'700'000'000};
    MemoryNetwork network;
    std::unique_ptr<Machine> a, b, c;
};

// One row of the fault table; the name appears in the failure output through SCOPED_TRACE.
struct FaultCase {
    const char* name;
    MemoryNetwork::Faults faults;
};

// Sends six messages one after another and keeps references to messages 0, 2 and 4 past their
// release. If the receiver reused a message object that is still held, a later arrival would
// overwrite its index and size, and the checks at the end would see it.
TEST_F(PeerOverMemoryTest, AReceivedMessageTheSessionStillHoldsIsNotReusedForTheNext)
{
    Pair();
    Peer& toB = *a->remotes[2];
    Peer& fromA = *b->remotes[1];
    std::vector<shared_ptr<Message>> held; // the session keeps every other message
    std::vector<uint32_t> arrived;
    for (uint32_t i = 0; i < 6; ++i) {
        GameDataMessage message = Numbered(i, 20 + i, 1);
        ASSERT_TRUE(Peer::Send(false, &toB, message, false, false, true, nullptr, 0));
        // Allows up to 50 passes of 10 ms, half a second of test time, for one message to arrive.
        for (int step = 0; step < 50 && fromA.GetReceivedMessages().IsEmpty(); ++step) {
            a->Tick();
            b->Tick();
            clock.Advance(10);
        }
        ASSERT_EQ(fromA.GetReceivedMessages().Count(), 1u);
        arrived.push_back(IndexOf(*fromA.GetReceivedMessages()[0]));
        // The reference has to be taken before the release below, so that the message is still
        // held when the peer lets go of its own.
        if (i % 2 == 0) held.push_back(fromA.GetReceivedMessages()[0]);
        fromA.ReleaseReceivedMessages();
    }
    EXPECT_EQ(arrived, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(held.size(), 3u);
    for (uint32_t k = 0; k < held.size(); ++k) {
        SCOPED_TRACE(k);
        // Even indexes were kept, so held[2] must still be message 4 with 20 + 4 = 24 bytes. The
        // size differs from message to message, so a reused object shows there too.
        EXPECT_EQ(IndexOf(*held[k]), 2 * k);
        EXPECT_EQ(static_cast<const GameDataMessage&>(*held[k]).payload.Count(), 20 + 2 * k);
    }
}

// Sends 150 messages through each kind of network fault and checks three things: each one arrives
// once, the ordered channel keeps its order, and the sender ends with nothing left to be
// acknowledged.
TEST_F(PeerOverMemoryTest, ReliableMessagesArriveExactlyOnceAndOrderedOnesInOrderUnderFaults)
{
    // The first three figures of a row are the loss, duplication and reordering percentages; the
    // checks at the end of the loop read them back to decide which counters must have moved.
    const FaultCase cases[] = {
        {"clean", {0, 0, 0, 0, 1}},          {"loss", {25, 0, 0, 0, 7}},
        {"duplication", {0, 30, 0, 0, 11}},  {"reordering with delay", {0, 0, 40, 15, 13}},
        {"everything", {20, 15, 25, 5, 17}},
    };
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(fault.name);
        Pair();
        // Set after Pair, so the two machines are created and connected while the network has no
        // faults.
        network.SetFaults(fault.faults);
        Peer& toB = *a->remotes[2];
        Peer& fromA = *b->remotes[1];
        // Channel 1 ordered, channel 2 unordered; every 10th message is large
        // enough to travel in fragments.
        constexpr uint32_t kCount = 150;
        for (uint32_t i = 0; i < kCount; ++i) {
            // The two patterns overlap on purpose of coverage: message 10 is large (4010 bytes) on
            // ordered channel 1, message 30 is large (4030 bytes) on unordered channel 2.
            // Fragments are thus tried both with and without ordering.
            GameDataMessage message = Numbered(i, i % 10 == 0 ? 4000 + i : 20 + i % 50, i % 3 == 0 ? 2 : 1);
            ASSERT_TRUE(Peer::Send(false, &toB, message, false, i % 3 == 0, i % 2 == 0, nullptr, 0));
            // A pass after every seventh message mixes sending with receiving, so the queue is
            // neither sent as one block nor drained after each message.
            if (i % 7 == 0) {
                a->Tick();
                b->Tick();
                clock.Advance(10);
            }
        }
        std::map<uint32_t, int> seen;
        std::vector<uint32_t> ordered;
        // Ends as soon as each index was seen, or after 3000 passes of 10 ms, which is 30 s of
        // test time for resends to make up for the losses.
        for (int step = 0; step < 3000 && seen.size() < kCount; ++step) {
            a->Tick();
            b->Tick();
            clock.Advance(10);
            for (const auto& message : fromA.GetReceivedMessages()) {
                ASSERT_EQ(message->type, kGameData);
                const uint32_t index = IndexOf(*message);
                ++seen[index];
                const auto& data = static_cast<const GameDataMessage&>(*message);
                EXPECT_EQ(data.payload.Count(),
                          std::max<uint32_t>(index % 10 == 0 ? 4000 + index : 20 + index % 50, 4));
                // Builds the same payload again and compares the last byte, which lies in the last
                // fragment of a large message. The channel passed here does not matter, since the
                // filler depends only on the index.
                EXPECT_EQ(data.payload[data.payload.Count() - 1],
                          Numbered(index, data.payload.Count(), 0).payload[data.payload.Count() - 1]);
                if (data.channel == 1) ordered.push_back(index);
            }
            fromA.ReleaseReceivedMessages();
        }
        ASSERT_EQ(seen.size(), kCount);
        for (const auto& [index, times] : seen) EXPECT_EQ(times, 1) << "message " << index;
        EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end()));
        // Every third message, starting at 0, went to the unordered channel: (150 + 2) / 3 = 50 of
        // them, which leaves 100 ordered ones.
        EXPECT_EQ(ordered.size(), kCount - (kCount + 2) / 3);
        // Everything acknowledged in the end.
        for (int step = 0; step < 500 && toB.GetReliability().GetUnacknowledgedCount() > 0; ++step) {
            a->Tick();
            b->Tick();
            clock.Advance(10);
        }
        EXPECT_EQ(toB.GetReliability().GetUnacknowledgedCount(), 0u);
        // The faults really happened and were mended.
        if (fault.faults.lossPercent > 0) {
            EXPECT_GT(toB.GetReliability().GetStatistics().resent, 0u);
        }
        if (fault.faults.duplicatePercent > 0) {
            EXPECT_GT(fromA.GetReliability().GetStatistics().duplicates, 0u);
        }
        if (fault.faults.reorderPercent > 0) {
            EXPECT_GT(network.GetDatagramsReordered(), 0u);
        }
        // Faults are switched off before the machines go, so the next case pairs up on a network
        // without them.
        network.SetFaults(MemoryNetwork::Faults());
        b.reset();
        a.reset();
    }
}

// Follows a joiner from its first request to an accepted peer. The same request is sent to a
// machine that is not the host and then to the host, and finally a stranger's game data shows that
// not every first message counts as an introduction.
TEST_F(PeerOverMemoryTest, AJoinRequestIsAnIntroductionOnlyForTheHost)
{
    a = std::make_unique<Machine>(network, kMachineA, 1);
    b = std::make_unique<Machine>(network, kMachineB, 2);
    Peer& hostAsSeenByB = b->AddRemote(1);
    // Just a candidate address, unlike Connect: the route is not established until route checks
    // have passed.
    hostAsSeenByB.CreateRoute(a->transport.GetOwnAddress());
    RequestJoinMessage join;
    join.addresses = "10.0.0.2:6112";
    join.sessionId = kTestSessionId;
    // The transports' handshake first, so that each request arrives in the
    // pass after it was sent (b's route check is an introduction already).
    for (int step = 0; step < 3; ++step) {
        b->Tick();
        a->Tick();
    }
    // Removes the introduction that b's route check caused, so that the check for an empty list
    // below is about the join request alone.
    a->local->ClearIntroductions();

    ASSERT_TRUE(Peer::Send(true, &hostAsSeenByB, join, true, true, true, nullptr, 0));
    b->Tick();
    a->Tick();
    EXPECT_TRUE(a->local->GetIntroductions().IsEmpty()) << "not the host";

    // The host flag is the one thing that changes on the receiving side between the two requests,
    // so it alone decides whether the second one is taken.
    a->local->SetHost(true);
    ASSERT_TRUE(Peer::Send(true, &hostAsSeenByB, join, true, true, false, nullptr, 0));
    b->Tick();
    a->Tick();
    // The joiner's route check is an introduction as well.
    const Peer::NewConnectionMessage* joinIntroduction = nullptr;
    int joins = 0;
    for (const Peer::NewConnectionMessage* candidate : a->local->GetIntroductions()) {
        if (candidate->message->type == kRequestJoin) {
            joinIntroduction = candidate;
            ++joins;
        }
    }
    // The list may hold b's route check as well, so the joins are counted and not the
    // introductions.
    ASSERT_EQ(joins, 1);
    const Peer::NewConnectionMessage& introduction = *joinIntroduction;
    EXPECT_NE(introduction.connectionId, Corvex::Transport::kNoConnection);
    ASSERT_TRUE(introduction.details.address);
    EXPECT_EQ(*introduction.details.address, kMachineB);
    EXPECT_EQ(introduction.message->type, kRequestJoin);

    // The host takes the joiner as a peer on that connection.
    Peer& joiner = a->AddRemote(2);
    // Uses the connection and address the request arrived with, where Connect passes 0 for the
    // connection. The host needs no route check of its own to reach the joiner.
    Peer::AcceptRoute(&joiner, introduction.connectionId, introduction.details.address);
    EXPECT_EQ(joiner.GetRouteCount(), 1u);
    EXPECT_EQ(std::string(joiner.GetAddressListText().c_str()), "10.0.0.2:6112");
    // The accepted address was reported to the session, and this was the first such report on a.
    EXPECT_EQ(a->successes.size(), 1u);
    a->local->ClearIntroductions();

    // A reliable (acknowledging) envelope from an unknown address is not an
    // introduction.
    c = std::make_unique<Machine>(network, kMachineC, 3);
    // c knows a, but a has no peer for c, so what c sends ends up with a's local peer as possible
    // introductions.
    Peer& hostSeenByC = c->AddRemote(1);
    hostSeenByC.CreateRoute(a->transport.GetOwnAddress());
    for (int step = 0; step < 3; ++step) {
        c->Tick();
        a->Tick();
    }
    a->local->ClearIntroductions();
    GameDataMessage data = Numbered(1, 10, 11);
    ASSERT_TRUE(Peer::Send(true, &hostSeenByC, data, false, false, true, nullptr, 0));
    // Starts capturing after the handshake, so the expected line must come from the game data
    // message sent above.
    db::CaptureSink capture;
    c->Tick();
    a->Tick();
    EXPECT_TRUE(a->local->GetIntroductions().IsEmpty());
    EXPECT_TRUE(Logged(capture, "Peer::ProcessNewIncoming ignoring unhandleable introduction message, flagBits = 3"));
}

// Both sides start with bare candidate addresses and reach each other through route checks alone;
// then one side falls silent, and its route and later the peer itself are given up.
TEST_F(PeerOverMemoryTest, RouteChecksEstablishAPendingRouteAndAreAnsweredUpToTheLimit)
{
    a = std::make_unique<Machine>(network, kMachineA, 1);
    b = std::make_unique<Machine>(network, kMachineB, 2);
    Peer& toB = a->AddRemote(2);
    Peer& toA = b->AddRemote(1);
    toB.CreateRoute(b->transport.GetOwnAddress());
    toA.CreateRoute(a->transport.GetOwnAddress());
    // For the remote peers in these tests, 4 means a live direct route, 2 means no direct route
    // but still counted as present, and 0 means lost.
    EXPECT_EQ(toB.GetReachability(), 2) << "a new peer has the silence allowance to be reached";
    EXPECT_TRUE(toB.IsIndirect());
    db::CaptureSink capture;
    for (int step = 0; step < 5; ++step) {
        a->Tick();
        b->Tick();
        clock.Advance(10);
    }
    EXPECT_TRUE(toB.GetRoute(0)->IsEstablished());
    EXPECT_TRUE(toA.GetRoute(0)->IsEstablished());
    EXPECT_EQ(toB.GetReachability(), 4);
    EXPECT_FALSE(toB.IsIndirect());
    EXPECT_TRUE(Logged(capture, "Peer::AcceptRoute - accepted route 1<>1 10.0.0.2:6112 for peerID:2"));

    // Silence kills the route; the peer is lost once it was silent 45 s.
    b.reset();
    // Twelve seconds of silence are enough to kill the route but well within the peer's own
    // allowance, so the two limits can be told apart.
    for (int step = 0; step < 12; ++step) {
        clock.Advance(1000);
        a->Tick();
    }
    EXPECT_TRUE(toB.GetRoute(0)->IsDead());
    EXPECT_EQ(toB.GetReachability(), 2) << "heard from within 45 s";
    // No pass runs after this. GetReachability works from the clock at the moment of the call, so
    // the peer is lost without any upkeep.
    clock.Advance(Peer::kIndirectSilenceMS);
    EXPECT_EQ(toB.GetReachability(), 0);
}

// The ways a remote machine stops: it stalls (a suspended process: its
// transport is there but runs no pass), it vanishes without a trace, or its
// program ends and its port refuses what we send.
TEST_F(PeerOverMemoryTest, AStalledPeerIsKeptAndResumesWhateverWayIsLeft)
{
    // a (1) has a direct route to b (2), which stalls for longer than a
    // route's silence and the unacknowledged-data limit; c (3), when there,
    // is a host that a reaches directly.
    struct Case {
        const char* name;
        bool thirdIsHost;
        bool bIsHost;
        bool aIsHost;
    };
    const Case cases[] = {
        {"no other way", false, false, false},
        {"the host forwards", true, false, false},
        {"the stalled peer is the host", false, true, false},
        {"we are the host", false, false, true},
    };
    constexpr int kStallSeconds = 30;
    // Ties the stall to the limit for unacknowledged data: if that limit grew past 30 s, the test
    // would no longer reach it, and this makes the build fail instead.
    static_assert(kStallSeconds * 1000 > Corvex::PeerReliability::kStallMS);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Pair();
        Peer& toB = *a->remotes[2];
        Peer& fromA = *b->remotes[1];
        if (test.thirdIsHost) {
            c = std::make_unique<Machine>(network, kMachineC, 3);
            a->Connect(a->AddRemote(3), *c);
            a->remotes[3]->SetHost(true);
            c->Connect(c->AddRemote(1), *a);
        }
        toB.SetHost(test.bIsHost);
        a->local->SetHost(test.aIsHost);
        // Leaving b out of these passes is what makes the stall. Its Machine and transport still
        // exist, so a's datagrams meet silence and not a refusal.
        auto tickOthers = [&] {
            a->Tick();
            if (c) c->Tick();
        };
        for (int step = 0; step < 10; ++step) {
            tickOthers();
            b->Tick();
            clock.Advance(10);
        }
        ASSERT_EQ(toB.GetReachability(), 4);

        // b stalls; a sends it game data all the same, which waits.
        GameDataMessage message = Numbered(7, 30, 11);
        // Sent after b's last pass, so it must stay unacknowledged for the whole stall.
        ASSERT_TRUE(Peer::Send(false, &toB, message, false, false, true, nullptr, 0));
        for (int second = 1; second <= kStallSeconds; ++second) {
            clock.Advance(1000);
            tickOthers();
            // Checked every second, so a short dip to lost in the middle of the stall is caught
            // too.
            ASSERT_NE(toB.GetReachability(), 0) << "after " << second << " s";
        }
        EXPECT_TRUE(toB.GetRoute(0)->IsDead()) << "the silent route takes no traffic";
        // The route is dead, yet the peer has neither failed nor gone. These are separate states:
        // failing comes from missing acknowledgements, being gone from a refused port.
        EXPECT_FALSE(toB.HasFailed());
        EXPECT_FALSE(toB.IsGone());

        // It resumes: its route check revives the route, the data arrives.
        for (int step = 0; step < 20 && fromA.GetReceivedMessages().IsEmpty(); ++step) {
            b->Tick();
            tickOthers();
            clock.Advance(10);
        }
        ASSERT_EQ(fromA.GetReceivedMessages().Count(), 1u);
        EXPECT_EQ(IndexOf(*fromA.GetReceivedMessages()[0]), 7u);
        fromA.ReleaseReceivedMessages();
        // The message has arrived, but its acknowledgement still has to travel back to a.
        for (int step = 0; step < 20 && toB.GetReliability().GetUnacknowledgedCount() > 0; ++step) {
            b->Tick();
            tickOthers();
            clock.Advance(10);
        }
        EXPECT_EQ(toB.GetReachability(), 4);
        EXPECT_EQ(toB.GetReliability().GetUnacknowledgedCount(), 0u);

        // c is optional, and tickOthers tests the pointer, so it has to be empty again before a
        // case that runs without it.
        c.reset();
        b.reset();
        a.reset();
    }
}

// Measures how long a keeps a peer that is really gone. A silent one must last for the full
// allowance, one whose port refuses must be dropped by the next route check, and neither a
// connected relay nor a host may change that.
TEST_F(PeerOverMemoryTest, APeerThatVanishesIsLostAfterItsSilenceAndOneWhosePortClosedAtOnce)
{
    struct Case {
        const char* name;
        bool portCloses; // its program ended; else it vanished without a trace
        bool relayConnected;
        bool thirdIsHost;
    };
    const Case cases[] = {
        {"vanished", false, false, false},
        {"vanished, a relay connected", false, true, false},
        {"vanished, the host forwards", false, false, true},
        {"its port closed", true, false, false},
        {"its port closed, a relay connected", true, true, false},
        {"its port closed, the host forwards", true, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Pair();
        Peer& toB = *a->remotes[2];
        LoopRelay relay;
        if (test.relayConnected) {
            a->relay = &relay;
            a->usesRelay = true;
        }
        if (test.thirdIsHost) {
            c = std::make_unique<Machine>(network, kMachineC, 3);
            a->Connect(a->AddRemote(3), *c);
            a->remotes[3]->SetHost(true);
            c->Connect(c->AddRemote(1), *a);
        }
        for (int step = 0; step < 10; ++step) {
            a->Tick();
            b->Tick();
            if (c) c->Tick();
            clock.Advance(10);
        }
        ASSERT_EQ(toB.GetReachability(), 4);

        db::CaptureSink capture;
        // Closing the port makes later sends to b come back as refused. Without it, destroying b
        // just makes them disappear.
        if (test.portCloses) network.ClosePort(kMachineB);
        b.reset();
        const uint64_t gone = GetTimeMS();
        // a's passes 10 ms apart, as the network thread runs them.
        while (toB.GetReachability() != 0 && GetTimeMS() - gone <= Peer::kIndirectSilenceMS + 1000) {
            clock.Advance(10);
            a->Tick();
            if (c) c->Tick();
        }
        const uint64_t lostAfter = GetTimeMS() - gone;
        EXPECT_EQ(toB.GetReachability(), 0);
        EXPECT_EQ(toB.IsGone(), test.portCloses);
        if (test.portCloses) {
            EXPECT_LE(lostAfter, 1100u) << "the next route check at the latest";
            EXPECT_EQ(CountLoggedParts(capture, "to peerID:2 was refused: its port is closed"), 1u);
        } else {
            // The lower bound allows for the passes before b went: ten of 10 ms, so b may have
            // been heard last up to 100 ms before the measurement began.
            EXPECT_GE(lostAfter, Peer::kIndirectSilenceMS - 100);
            EXPECT_LE(lostAfter, Peer::kIndirectSilenceMS + 100);
        }

        // The relay belongs to this round of the loop and the Machine holds a plain pointer to it,
        // so it is unhooked before either of them goes.
        a->relay = nullptr;
        c.reset();
        a.reset();
    }

    // A peer that never had a route has the silence allowance from its making.
    a = std::make_unique<Machine>(network, kMachineA, 1);
    Peer& neverRouted = a->AddRemote(5);
    // The limit is inclusive: at exactly kIndirectSilenceMS the peer still counts as present, and
    // one millisecond more loses it. The clock has not moved since the peer was made, so the
    // allowance runs from there.
    clock.Advance(Peer::kIndirectSilenceMS);
    EXPECT_EQ(neverRouted.GetReachability(), 2);
    clock.Advance(1);
    EXPECT_EQ(neverRouted.GetReachability(), 0);
}

// Reports refusals by hand to show which of them end a peer: it must name a route's exact address
// and port, and the peer must have been heard there before.
TEST_F(PeerOverMemoryTest, OnlyARefusalFromAnAddressThePeerAnsweredAtCounts)
{
    // b's route is established at kMachineB; a second route of its list,
    // at kNowhere, never answered.
    Pair();
    Peer& toB = *a->remotes[2];
    // Becomes route 1, next to the established route 0 that Pair made.
    toB.CreateRoute(Corvex::MakeAddress(kNowhere.GetHost(), kNowhere.GetPort()));
    for (int step = 0; step < 10; ++step) {
        a->Tick();
        b->Tick();
        clock.Advance(10);
    }
    ASSERT_EQ(toB.GetReachability(), 4);
    const Address otherPort(kMachineB.GetHost(), 6113);
    // Refusals about what is no route of b's, or about its silent address.
    network.ReportUnreachable(kMachineA, otherPort);
    network.ReportUnreachable(kMachineA, kNowhere);
    network.ReportUnreachable(kMachineC, kMachineB); // told to another machine
    for (int step = 0; step < 5; ++step) {
        clock.Advance(10);
        a->Tick();
    }
    EXPECT_EQ(toB.GetReachability(), 4);
    EXPECT_FALSE(toB.IsGone());
    EXPECT_FALSE(toB.GetRoute(1)->IsRefused());
    // Two of the three reports were told to a, the third to another machine. Neither of the two
    // was passed on to a peer.
    EXPECT_EQ(a->transport.GetCounters().unreachableReports, 2u);
    EXPECT_EQ(a->transport.GetCounters().unreachableDelivered, 0u);

    // The address it answered at refuses: gone, until it is heard there again
    // (its program came back, or the refusal was wrong).
    network.ReportUnreachable(kMachineA, kMachineB);
    // A single pass is enough: the refusal takes effect as soon as the transport has run.
    a->Tick();
    EXPECT_TRUE(toB.GetRoute(0)->IsRefused());
    EXPECT_TRUE(toB.IsGone());
    EXPECT_EQ(toB.GetReachability(), 0);
    // Up to 1.2 s of test time, enough for a further route check to be exchanged and bring the
    // route back.
    for (int step = 0; step < 120 && toB.GetReachability() != 4; ++step) {
        clock.Advance(10);
        b->Tick();
        a->Tick();
    }
    EXPECT_EQ(toB.GetReachability(), 4);
    EXPECT_FALSE(toB.IsGone());
    EXPECT_FALSE(toB.GetRoute(0)->IsRefused());
}

// An accepted route that has never carried anything must not be preferred to one that is known to
// work. Both orders are tried: the silent route added last, and the silent route first in the list
// but established last.
TEST_F(PeerOverMemoryTest, ANewRouteTakesNoTrafficFromAnEarlierOne)
{
    // a has a route to b and one to an address where nothing answers; the
    // message must take b's, at once (before any resend could try again).
    struct Case {
        const char* name;
        bool measureFirst;
    };
    const Case cases[] = {
        {"an unmeasured route established after a measured one", true},
        {"of two unmeasured routes, the one listed first but established later", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        a = std::make_unique<Machine>(network, kMachineA, 1);
        b = std::make_unique<Machine>(network, kMachineB, 2);
        Peer& toB = a->AddRemote(2);
        Peer& fromA = b->AddRemote(1);
        b->Connect(fromA, *a);
        const shared_ptr<Address> nowhere = Corvex::MakeAddress(kNowhere.GetHost(), kNowhere.GetPort());
        if (!test.measureFirst) {
            // Puts the silent address at index 0, still not established; AcceptRoute below then
            // establishes this same entry, so the count is 2 in both cases.
            ASSERT_NE(toB.CreateRoute(nowhere), nullptr);
        }
        a->Connect(toB, *b);
        // The route added last is the one to b: index 0 when it is alone, index 1 when the silent
        // address was listed before it.
        Peer::Route* toMachineB = toB.GetRoute(toB.GetRouteCount() - 1);
        if (test.measureFirst) {
            // A median ping of 0 means not measured yet, so this runs until the first measurement
            // or for 3 s at most.
            for (int step = 0; step < 300 && toMachineB->GetMedianPingMS() == 0; ++step) {
                a->Tick();
                b->Tick();
                clock.Advance(10);
            }
            ASSERT_GT(toMachineB->GetMedianPingMS(), 0);
        }
        Peer::AcceptRoute(&toB, 0, nowhere);
        ASSERT_EQ(toB.GetRouteCount(), 2u);
        ASSERT_TRUE(toB.GetRoute(0)->IsEstablished() && toB.GetRoute(1)->IsEstablished());

        GameDataMessage message = Numbered(5, 30, 11);
        ASSERT_TRUE(Peer::Send(false, &toB, message, false, false, true, nullptr, 0));
        // Only 150 ms are allowed. Together with the resend count of 0 below, this shows that the
        // first attempt already took the working route.
        for (int step = 0; step < 15 && fromA.GetReceivedMessages().IsEmpty(); ++step) {
            a->Tick();
            b->Tick();
            clock.Advance(10);
        }
        EXPECT_EQ(fromA.GetReceivedMessages().Count(), 1u);
        EXPECT_EQ(toB.GetReliability().GetStatistics().resent, 0u);
        fromA.ReleaseReceivedMessages();
        b.reset();
        a.reset();
    }
}

// The data limit is tested on its own here: the peer is kept fresh by hand, there is no second
// Machine, and the relay swallows what it is given.
TEST_F(PeerOverMemoryTest, APeerThatNeverAcknowledgesFailsAfterTheLimitNotCountingTheRelaysReconnection)
{
    // b is reached through the relay, which takes everything and delivers
    // nothing; b's game data still comes back (its last-heard time is kept
    // fresh), so only the missing acknowledgements can end it.
    struct Case {
        const char* name;
        uint64_t reconnectingMS; // from the send
    };
    const Case cases[] = {
        {"the relay stays connected", 0},
        {"the relay reconnects for the first minute", 60'000},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        a = std::make_unique<Machine>(network, kMachineA, 1);
        LoopRelay relay;
        a->relay = &relay;
        a->usesRelay = true;
        Peer& toB = a->AddRemote(2);
        db::CaptureSink capture;
        relay.reconnecting = test.reconnectingMS > 0;
        relay.connected = !relay.reconnecting;
        toB.Upkeep(nullptr); // the session's passes ran before the message too
        GameDataMessage message = Numbered(1, 30, 11);
        ASSERT_TRUE(Peer::Send(false, &toB, message, false, false, true, nullptr, 0));
        uint64_t failedAt = 0;
        // t counts the milliseconds since the send, so the step at which the peer fails is the
        // time it took. The bound lies well above both expected results.
        for (uint64_t t = 20; t <= 150'000 && failedAt == 0; t += 20) {
            clock.Advance(20);
            // The relay is back at t = 60,000 exactly, so the pause that must not count is the
            // full minute.
            relay.reconnecting = t < test.reconnectingMS;
            relay.connected = !relay.reconnecting;
            // Takes the place of incoming traffic. Without it the silence allowance could end the
            // peer first and hide the limit under test.
            toB.SetLastHeardTime(GetTimeMS());
            ASSERT_EQ(toB.GetReachability(), 2);
            toB.Upkeep(nullptr);
            if (toB.HasFailed()) failedAt = t;
        }
        // The time spent reconnecting is added in full to the limit, to the exact step: the peer's
        // clock for missing acknowledgements stands still meanwhile.
        EXPECT_EQ(failedAt, Corvex::PeerReliability::kStallMS + test.reconnectingMS);
        EXPECT_EQ(toB.GetReachability(), 0);
        // Another hundred passes after the failure, to show that it is logged once and not on each
        // pass.
        for (int step = 0; step < 100; ++step) {
            clock.Advance(20);
            toB.Upkeep(nullptr);
        }
        EXPECT_EQ(CountLoggedParts(capture, "Peer::Upkeep - peerID:2 failed: reliable message 1 unacknowledged for"),
                  1u);
        a->relay = nullptr;
        a.reset();
    }
}

// Fills the queue of a peer that never acknowledges, then keeps sending. Refused messages must
// leave no trace in the queue or in the allocation counts, and the log must not grow with each
// refusal.
TEST_F(PeerOverMemoryTest, AFullSendQueueRefusesMessagesWholeHoldsNoMoreAndLogsOnceASecond)
{
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t fragments;
    };
    const Case cases[] = {
        {"small messages", 40, 1},
        {"messages sent in three fragments", 4000, 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        a = std::make_unique<Machine>(network, kMachineA, 1);
        Peer& toB = a->AddRemote(2);
        // A route to an address that never answers: nothing is acknowledged.
        Peer::AcceptRoute(&toB, 0, Corvex::MakeAddress(kNowhere.GetHost(), kNowhere.GetPort()));
        const Corvex::PeerReliability& reliability = toB.GetReliability();
        db::CaptureSink capture;
        uint32_t accepted = 0;
        // The same message is sent again and again; its content does not matter, since nobody
        // receives it.
        GameDataMessage message = Numbered(0, test.size, 11);
        while (accepted < 10'000 && Peer::Send(false, &toB, message, false, false, true, nullptr, 0)) ++accepted;
        // The loop ends at the first refusal or at 10,000, so a smaller number proves that a send
        // was refused.
        ASSERT_LT(accepted, 10'000u) << "the queue is bounded";
        EXPECT_LE(reliability.GetWaitingCount(), Corvex::PeerReliability::kMaxWaiting);
        EXPECT_LE(reliability.GetWaitingBytes(), Corvex::PeerReliability::kMaxWaitingBytes);
        const uint32_t held = reliability.GetUnacknowledgedCount();
        // A message cut into three fragments adds three entries or none. A message queued in part
        // would leave a count that is not accepted * 3.
        EXPECT_EQ(held, accepted * test.fragments) << "no message is queued in part";

        // Taken after the queue is full, so that the 500 refused sends below can be checked for
        // blocks left behind.
        const int32_t networkBlocks = GetNetworkAllocationCount();
        const int32_t sessionBlocks = GetSessionAllocationCount();
        for (int i = 0; i < 500; ++i) {
            ASSERT_FALSE(Peer::Send(false, &toB, message, false, false, true, nullptr, 0));
        }
        EXPECT_EQ(reliability.GetUnacknowledgedCount(), held);
        EXPECT_EQ(GetNetworkAllocationCount(), networkBlocks);
        EXPECT_EQ(GetSessionAllocationCount(), sessionBlocks);
        // The refusal that ended the filling loop plus the 500 above.
        EXPECT_EQ(reliability.GetStatistics().refusedSends, 501u);
        EXPECT_EQ(CountLoggedParts(capture, "Peer::Send - the queue to peerID:2 is full"), 1u) << "one line a second";
        clock.Advance(Peer::kRefusalLogMS);
        EXPECT_FALSE(Peer::Send(false, &toB, message, false, false, true, nullptr, 0));
        EXPECT_EQ(CountLoggedParts(capture, "Peer::Send - the queue to peerID:2 is full"), 2u);
        // Not the same 501 as above: the first refusal had its own line, so this counts the 500
        // silent ones plus the one that wrote this line.
        EXPECT_EQ(CountLoggedParts(capture, "501 message(s) refused"), 1u) << "the refusals since the last line";
        a.reset();
    }
}

// Sends a fragmented message from b to c with the host in between. b queues the fragments in its
// ProxyManager, PassProxies hands them to a, a forwards them one by one, and c's acknowledgements
// return the same way.
TEST_F(PeerOverMemoryTest, PeersWithoutARouteTalkThroughTheHost)
{
    // a (1) is the host; b (2) and c (3) reach each other only through it.
    a = std::make_unique<Machine>(network, kMachineA, 1);
    b = std::make_unique<Machine>(network, kMachineB, 2);
    c = std::make_unique<Machine>(network, kMachineC, 3);
    // The role is set on both sides: a's local peer must be host to forward, and b and c must mark
    // their peer 1 as host to find where to send.
    a->local->SetHost(true);
    a->Connect(a->AddRemote(2), *b);
    a->Connect(a->AddRemote(3), *c);
    b->Connect(b->AddRemote(1), *a);
    b->remotes[1]->SetHost(true);
    c->Connect(c->AddRemote(1), *a);
    c->remotes[1]->SetHost(true);
    // These two peers get no route, so proxying is the only way between them.
    Peer& cAsSeenByB = b->AddRemote(3);
    Peer& bAsSeenByC = c->AddRemote(2);

    db::CaptureSink capture;
    GameDataMessage viaHost = Numbered(42, 3000, 11);
    // Without a ProxyManager a message for a peer that has no route cannot go anywhere: the send
    // fails and says why in the log.
    EXPECT_FALSE(Peer::Send(false, &cAsSeenByB, viaHost, false, false, false, nullptr, 0));
    EXPECT_TRUE(Logged(capture, "Peer::Send isProxy but proxymanager is null"));
    ASSERT_TRUE(Peer::Send(false, &cAsSeenByB, viaHost, false, false, true, &b->proxies, 0));
    EXPECT_EQ(b->proxies.GetQueuedCount(), 3u) << "three fragments";

    std::vector<uint32_t> received;
    // Waits for the message and its acknowledgement, as both have to cross the host; 200 passes of
    // 10 ms are the limit.
    for (int step = 0; step < 200 && (received.empty() || cAsSeenByB.GetReliability().GetUnacknowledgedCount() > 0);
         ++step) {
        b->Tick();
        a->Tick();
        c->Tick();
        clock.Advance(10);
        for (const auto& message : bAsSeenByC.GetReceivedMessages()) received.push_back(IndexOf(*message));
        bAsSeenByC.ReleaseReceivedMessages();
    }
    EXPECT_EQ(received, std::vector<uint32_t>{42});
    EXPECT_EQ(cAsSeenByB.GetReliability().GetUnacknowledgedCount(), 0u) << "acknowledged through the host too";
    EXPECT_GT(a->forwarded, 0);
    EXPECT_EQ(bAsSeenByC.GetReachability(), 2);
    // PassProxies took the proxy messages out of the received list when it forwarded them.
    EXPECT_TRUE(a->remotes[2]->GetReceivedMessages().IsEmpty()) << "the host keeps nothing of it";
}

// Checks the bytes given to the relay, carries them to the other side by hand, and then lets the
// connection go quiet to see a nudge sent.
TEST_F(PeerOverMemoryTest, OverTheRelayMessagesGoWholeAndNudgesKeepThePeerHeard)
{
    Pair();
    LoopRelay relayOfA;
    a->relay = &relayOfA;
    a->usesRelay = true;
    Peer& toB = *a->remotes[2];
    // Pair made a direct route, but once the relay is in use the peer counts as indirect all the
    // same.
    EXPECT_TRUE(toB.IsIndirect());
    GameDataMessage big = Numbered(7, 6000, 11);
    ASSERT_TRUE(Peer::Send(false, &toB, big, false, false, true, nullptr, 0));
    // The message is already in the relay before any pass has run, so Send hands it over directly.
    ASSERT_EQ(relayOfA.sent.size(), 1u) << "one relay message, no fragments";
    const std::vector<uint8_t>& relayed = relayOfA.sent[0];
    EXPECT_EQ(relayed[0], kLobbyRelay);
    EXPECT_EQ(relayed[1], 2) << "destination";
    EXPECT_EQ(relayed[2], 1) << "source";
    EXPECT_EQ(relayed[3], kPeer);

    // The relay hands it to b's peer for a.
    Corvex::DefaultPacketAllocator allocator;
    shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
    // Skips the three bytes of relay header checked above (type, destination, source), so the
    // packet begins at the peer envelope.
    packet->Write(0, relayed.data() + 3, uint32_t(relayed.size() - 3));
    Peer& fromA = *b->remotes[1];
    fromA.ReceiveFromRelay(packet);
    ASSERT_EQ(fromA.GetReceivedMessages().Count(), 1u);
    EXPECT_EQ(IndexOf(*fromA.GetReceivedMessages()[0]), 7u);
    fromA.ReleaseReceivedMessages();

    // A peer envelope shorter than its header is refused.
    db::CaptureSink capture;
    // Four bytes in total, where the header alone takes 15.
    const uint8_t shortEnvelope[] = {kPeer, 1, 2, 3};
    shared_ptr<Corvex::Packet> cut = allocator.AllocatePacket();
    cut->Write(0, shortEnvelope, sizeof(shortEnvelope));
    fromA.ReceiveFromRelay(cut);
    EXPECT_TRUE(
        Logged(capture, "Dropping a packet that is [4] bytes as we expect all to have [15] byte long peer header"));

    // b's answer comes back as an acknowledgement list (its session's
    // relay traffic is not part of this test).
    const uint32_t delivered[] = {1};
    toB.AcknowledgeMessages(delivered, 1);
    EXPECT_EQ(toB.GetReliability().GetUnacknowledgedCount(), 0u);

    // Quiet for three seconds: a nudge goes out over the relay.
    relayOfA.sent.clear();
    // Forty steps of 100 ms make 4 s, past the three quiet seconds after which a nudge is due.
    // Only upkeep runs, so nothing else restarts the wait.
    for (int step = 0; step < 40; ++step) {
        clock.Advance(100);
        toB.Upkeep(nullptr);
    }
    bool nudged = false;
    for (const auto& bytes : relayOfA.sent) {
        // A nudge is recognised by its total of 20 bytes, three of them relay header, and by its
        // last byte.
        if (bytes.size() == 3 + 16 + 1 && bytes.back() == kNudge) nudged = true;
    }
    EXPECT_TRUE(nudged);
    // For the local peer the value tells how the machine itself is connected: 1 with the relay up,
    // 4 without it.
    EXPECT_EQ(a->local->GetReachability(), 1);
    relayOfA.connected = false;
    EXPECT_EQ(a->local->GetReachability(), 4);
    // relayOfA ends with this function, but a lives on until TearDown, so the pointer must not
    // stay behind.
    a->relay = nullptr;
}

TEST_F(PeerOverMemoryTest, ADyingPeerIsSkippedAndStatusLinesShowEachRoute)
{
    Pair();
    Peer& toB = *a->remotes[2];
    db::CaptureSink capture;
    // Logged before any pass or send, so the counters in the expected line are all still zero.
    toB.LogStatus();
    EXPECT_TRUE(LoggedSomewhere(capture,
                                "PeerID 2 CONN ack=  0 (200ms~0) unack=  0, retry=  0, highwaterOOS=0 @10.0.0.2:6112 "
                                "(ping=0ms) 0.00%, pending=0, dead=0, RS#=0/0"));
    // From here on both ways of sending must refuse and log it, although the route to b is still
    // there.
    toB.SetDying(true);
    GameDataMessage message = Numbered(1, 5, 11);
    EXPECT_FALSE(Peer::Send(false, &toB, message, false, false, false, nullptr, 0));
    EXPECT_TRUE(Logged(capture, "Peer::Send peer 2 is marked for deletion (skipping)"));
    ProxyMessage proxy;
    EXPECT_FALSE(toB.SendProxy(proxy));
    EXPECT_TRUE(Logged(capture, "Peer::SendProxy peer 2 is marked for deletion (skipping)"));
}

// The same peers over real UDP sockets on 127.0.0.1, in real time.
class PeerOverUdpTest : public SessionHeapTest {
protected:
    void TearDown() override
    {
        b.reset();
        a.reset();
        SessionHeapTest::TearDown();
    }
    // Binds to the loopback interface only and sets the broadcast port to 0. The test asks each
    // transport for its own address afterwards and does not assume a port.
    static std::unique_ptr<Corvex::Transport> Loopback()
    {
        Corvex::WinTransport::Options options;
        options.bindHost = 0x7F000001;
        options.broadcastPort = 0;
        return std::make_unique<Corvex::WinTransport>(nullptr, options, "");
    }
    std::unique_ptr<Machine> a, b;
};

// The counterpart of the fault test on real sockets: 300 messages, every 25th large, must come out
// in exactly the order they were sent.
TEST_F(PeerOverUdpTest, EveryReliableMessageArrivesOnceAndInOrder)
{
    a = std::make_unique<Machine>(Loopback(), 1);
    b = std::make_unique<Machine>(Loopback(), 2);
    Peer& toB = a->AddRemote(2);
    Peer& fromA = b->AddRemote(1);
    toB.CreateRoute(b->transport.GetOwnAddress());
    fromA.CreateRoute(a->transport.GetOwnAddress());

    constexpr uint32_t kCount = 300;
    std::vector<uint32_t> received;
    uint32_t sent = 0;
    // A steady clock is not affected by changes to the system time, and the 20 s limit turns a
    // stuck connection into a failed test instead of an endless one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received.size() < kCount && std::chrono::steady_clock::now() < deadline) {
        // Route checks establish the route first; then a burst per pass.
        for (int i = 0; i < 20 && sent < kCount && !toB.IsIndirect(); ++i, ++sent) {
            // sent is both the index and the count, raised by the enclosing loop after each
            // accepted message, so a later pass goes on where the last one stopped.
            GameDataMessage message = Numbered(sent, sent % 25 == 0 ? 5000 : 100, 11);
            ASSERT_TRUE(Peer::Send(false, &toB, message, false, false, false, nullptr, 0));
        }
        a->Tick();
        b->Tick();
        for (const auto& message : fromA.GetReceivedMessages()) received.push_back(IndexOf(*message));
        fromA.ReleaseReceivedMessages();
        // Time is real here, so the pause gives the sockets a moment to deliver and keeps the loop
        // from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(received.size(), kCount);
    // Equal count and received[i] == i together rule out loss, duplicates and reordering in one
    // check.
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(received[i], i);
}

} // namespace
