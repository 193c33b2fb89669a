// The peer layer over the relay: two machines' peers talk only through
// BattleServerRelay and the relay server, each hands a relayed envelope to
// the peer the server's stamp names, and a relay connection dropped in the
// middle of a reliable stream loses, doubles and reorders nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/Peer.h"
#include "corvex/internal/session/SessionMessages.h"
#include "tools/RelayServer/RelayServer.h"

namespace {

using Corvex::Peer;
using Corvex::shared_ptr;
using Corvex::SessionMessage::GameDataMessage;
using Corvex::SessionMessage::LobbyRelayMessage;

// Both machines open their relay with this same id and also report it through GetSessionId.
constexpr int64_t kPeerSession = 5150;

// One machine: its local peer, its peer for the other machine and its relay.
class PeerMachine final : public Corvex::PeerSessionLink, public Corvex::ILobbyRelay::Listener {
public:
    // Members are built in declaration order, so the relay exists before either peer receives
    // `this` as its link.
    PeerMachine(uint16_t port, uint8_t localId, uint8_t remoteId)
        : relay(new Corvex::BattleServerRelay("127.0.0.1", port, kPeerSession)), local(std::make_unique<Peer>(this)),
          remote(std::make_unique<Peer>(this))
    {
        relay->SetListener(this);
        local->SetId(localId);
        local->SetLocal(true);
        remote->SetId(remoteId);
        remote->SetPending(false);
    }
    // Both peers point back to this machine, so they go first, while the relay that GetPeerRelay
    // hands out still exists.
    ~PeerMachine() override
    {
        remote.reset();
        local.reset();
    }

    Corvex::Transport* GetPeerTransport() override { return nullptr; }
    Corvex::ILobbyRelay* GetPeerRelay() override { return relay.get(); }
    bool UsesRelay() override { return true; }
    Peer* GetLocalPeer() override { return local.get(); }
    int64_t GetSessionId() override { return kPeerSession; }
    void CheckAddressSuccess(const Corvex::Address&) override {}

    // As the session does: the relay's stamp picks the peer.
    void OnRelayPacket(const shared_ptr<Corvex::Packet>& packet) override
    {
        Corvex::DefaultPacketAllocator allocator;
        LobbyRelayMessage relayed;
        if (!relayed.Read(packet, allocator) || !relayed.m_subPacket) return;
        if (relayed.sourcePeer == remote->GetId()) {
            remote->ReceiveFromRelay(relayed.m_subPacket);
        } else {
            // An envelope stamped with any id but the remote peer's is counted and dropped; the
            // test expects zero of these at the end.
            ++strangers;
        }
    }

    // Messages are read through references into the remote peer's list, so the release has to stay
    // after the loop.
    void Tick()
    {
        relay->Process();
        remote->Upkeep(nullptr);
        local->Upkeep(nullptr);
        for (const auto& message : remote->GetReceivedMessages()) {
            if (message->type != Corvex::SessionMessage::kGameData) continue;
            const auto& data = static_cast<const GameDataMessage&>(*message);
            uint32_t index = 0;
            // Rebuilds the index from four bytes, lowest first, as Send wrote them: 1000 arrives
            // as 0xE8, 0x03, 0, 0, and 232 + 3 * 256 gives 1000. It relies on a payload of at
            // least four bytes.
            for (int i = 0; i < 4; ++i) index |= uint32_t(data.payload[i]) << (8 * i);
            received.push_back(index);
        }
        remote->ReleaseReceivedMessages();
    }

    void Send(uint32_t index)
    {
        GameDataMessage message;
        message.channel = 11;
        // The index overwrites the first four of the 64 bytes; the other 60 stay 0x33.
        message.payload.Resize(64, uint8_t(0x33));
        for (int i = 0; i < 4; ++i) message.payload[i] = static_cast<uint8_t>(index >> (8 * i));
        Peer::Send(false, remote.get(), message, false, false, true, nullptr, 1);
    }

    std::unique_ptr<Corvex::BattleServerRelay> relay;
    std::unique_ptr<Peer> local;
    std::unique_ptr<Peer> remote;
    std::vector<uint32_t> received;
    int strangers = 0;
};

// Drives both machines on the calling thread and tests the condition after each pair of ticks. It
// returns false at the deadline, so a condition that is never true makes it a plain timed run.
bool TickUntil(PeerMachine& a, PeerMachine& b, const std::function<bool()>& done, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        a.Tick();
        b.Tick();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class RelayPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
        // The baseline is taken once the accessor is installed and before the server starts, so
        // blocks the server leaves behind count as leaks too.
        m_blocks = GetSessionAllocationCount();
        ASSERT_TRUE(server.Start());
    }
    // The count is compared after the server has stopped but before the accessor is removed.
    void TearDown() override
    {
        server.Stop();
        EXPECT_EQ(GetSessionAllocationCount(), m_blocks) << "session heap blocks leaked";
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    }

    BattleServer::RelayServer server;

private:
    int32_t m_blocks = 0;
};

TEST_F(RelayPeerTest, AReliableStreamSurvivesADroppedRelayConnectionExactlyOnceInOrder)
{
    constexpr uint32_t kCount = 200;
    std::vector<uint32_t> expected(kCount);
    for (uint32_t i = 0; i < kCount; ++i) expected[i] = i;
    {
        // The ids mirror each other: a is 1 and talks to 2, b is 2 and talks to 1. The enclosing
        // block destroys both machines before TearDown counts the heap blocks.
        PeerMachine a(server.GetPort(), 1, 2), b(server.GetPort(), 2, 1);
        ASSERT_TRUE(TickUntil(a, b, [&] { return a.relay->IsConnected() && b.relay->IsConnected(); }));
        for (uint32_t i = 0; i < kCount / 2; ++i) a.Send(i);
        // B speaks once, so the server binds it and A's envelopes find it.
        b.Send(1000);
        // Twenty arrivals prove the stream is flowing; the rest of the first hundred may still be
        // under way when the connections drop.
        ASSERT_TRUE(TickUntil(a, b, [&] { return b.received.size() >= 20; }));

        server.DropConnections();
        // No tick runs between the drop and these sends, so indices 100 to 199 are handed over
        // before either machine processes its relay again.
        for (uint32_t i = kCount / 2; i < kCount; ++i) a.Send(i);
        // A doubled message could reach this count early, so the size only ends the wait and the
        // full comparison below decides.
        ASSERT_TRUE(TickUntil(a, b, [&] { return b.received.size() >= kCount; }));
        ASSERT_TRUE(TickUntil(a, b, [&] { return a.received.size() == 1; }));
        // A little longer: late resends must not deliver twice.
        TickUntil(
            a, b, [] { return false; }, 1);
        EXPECT_EQ(b.received, expected);
        // The braces make a list holding the single value 1000, not a vector of 1000 zeros.
        EXPECT_EQ(a.received, std::vector<uint32_t>{1000});
        EXPECT_EQ(a.strangers + b.strangers, 0);
        // One resume for each of the two machines; more are allowed, should a connection have to
        // resume again.
        EXPECT_GE(server.GetCounters().resumes, 2u);
    }
}

} // namespace
