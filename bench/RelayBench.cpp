// The relay on loopback beside raw TCP in the same run:
//   throughput: 1 MiB in 1 KiB relayed packets from one BattleServerRelay
//     to another through the relay server (its own thread, as in
//     production: a second hop), until the last one is handed to the
//     receiving listener, beside the same frames over one plain TCP
//     connection, written in the groups ours writes (BattleServerRelay
//     writes once 64 KiB wait) and cut by the same frame reader.
// The clients spin in this one thread on non-blocking sockets.
//
// Pairing: every iteration runs both (alternating which goes first),
// reports ours as the time (manual time) and vs_raw_tcp = raw time / our
// time: 1.0 is as fast as a direct connection, 0.5 half its speed.
//
// Figures (release, medians of 5 repetitions, on a shared 8-core machine
// under heavy load, so only figures of one run compare): 0.9-1.25 ms per
// MiB, vs_raw_tcp 0.20-0.23, where the relay that wrote each frame in a
// send of its own, copied every forwarded frame and each history entry,
// took 3.2-3.4 ms (0.07-0.075 against the same reference) in the same
// runs. What is left is mostly the kernel's: two hops of loopback TCP and
// the server thread's wake-ups against one hop in one thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/PairedBench.h"
#include "bench/QuietOutput.h"
#include "bench/RawTcpFrames.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/BattleServerRelay.h"
#include "tools/RelayServer/RelayServer.h"

namespace {

constexpr uint32_t kRelayMessage = 1024;
constexpr uint32_t kRelayCount = 1024; // 1 MiB

class CountingListener final : public Corvex::ILobbyRelay::Listener {
public:
    void OnRelayPacket(const Corvex::shared_ptr<Corvex::Packet>&) override { ++received; }
    uint32_t received = 0;
};

struct RelayPair {
    RelayPair()
    {
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
        if (!server.Start()) std::abort();
        a = std::make_unique<Corvex::BattleServerRelay>("127.0.0.1", server.GetPort(), 1);
        b = std::make_unique<Corvex::BattleServerRelay>("127.0.0.1", server.GetPort(), 1);
        a->SetListener(&toA);
        b->SetListener(&toB);
        while (!a->IsConnected() || !b->IsConnected()) Pass();
        // Bind A to peer 1 and B to peer 2: each names the other once.
        const uint8_t bindA[] = {19, 2, 1, 13};
        const uint8_t bindB[] = {19, 1, 2, 13};
        a->Send(bindA, sizeof bindA);
        while (server.GetCounters().unroutable < 1) Pass();
        b->Send(bindB, sizeof bindB);
        while (toA.received < 1) Pass();
        packet = benchraw::NoiseBytes(kRelayMessage);
        packet[0] = 19;
        packet[1] = 2;
        packet[2] = 1;
    }
    ~RelayPair()
    {
        a.reset();
        b.reset();
        server.Stop();
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    }
    void Pass()
    {
        a->Process();
        b->Process();
    }
    void Stream()
    {
        const uint32_t target = toB.received + kRelayCount;
        for (uint32_t i = 0; i < kRelayCount; ++i) {
            while (!a->Send(packet.data(), kRelayMessage)) Pass();
        }
        while (toB.received < target) Pass();
    }

    BattleServer::RelayServer server;
    std::unique_ptr<Corvex::BattleServerRelay> a, b;
    CountingListener toA, toB;
    std::vector<uint8_t> packet;
};

void BM_RelayThroughput1MiB_vs_raw_tcp(benchmark::State& state)
{
    benchquiet::QuietOutput quiet;
    RelayPair relay;
    // Ours writes once kWriteAtBytes wait: that many frames per send.
    constexpr uint32_t kFramesPerWrite =
        uint32_t(Corvex::BattleServerRelay::kWriteAtBytes / (kRelayMessage + Corvex::RelayFrame::kLengthSize)) + 1;
    benchraw::RawTcpFrames raw(relay.packet, kRelayCount, kFramesPerWrite);
    benchpair::RunPaired(
        state, "vs_raw_tcp", int64_t(kRelayMessage) * kRelayCount, [&] { relay.Stream(); }, [&] { raw.Stream(); });
}
BENCHMARK(BM_RelayThroughput1MiB_vs_raw_tcp)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
