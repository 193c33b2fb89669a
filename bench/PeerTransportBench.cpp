// The peer layer over loopback UDP, each beside a reference in the same run:
//   round trip: a small reliable message from one peer to another and a
//     reliable answer back (two WinTransports on 127.0.0.1; the sender
//     flushes at once, the receiver runs receive passes of one datagram a
//     socket, as its network thread does after a readiness wait, until the
//     message is delivered, then its peer's upkeep) beside a raw UDP echo
//     of the same bytes between two plain sockets;
//   throughput: 1 MiB in 1 KiB reliable, ordered messages from one peer to
//     the other, until the last one is delivered, beside ENet's reliable
//     channel carrying the same messages between two ENet hosts.
// Both sides spin on non-blocking sockets in this one thread, so the
// numbers are the cost of the code paths, not of scheduling.
//
// Figures (release build, loopback, on a machine shared with other builds:
// medians of 5 repetitions, ratios taken within one run, three runs; the
// absolute times move with the load, the ratios by a percent or two):
//   round trip: 3.7 to 4.2 us, vs_raw_udp 0.68 (1.47x the raw echo; it was
//     0.50, 2.0x). Goal 1.2x, not met.
//   Later, on a virtual machine whose system calls cost about 0.4 us each
//   (12 to 13 us a round trip, six runs of 5 repetitions taken in turn
//   with the earlier build, pinned to one core): vs_raw_udp 0.80 to 0.81
//   before, 0.81 to 0.825 (median 0.82) after routes took their envelopes
//   as record bytes, game data was written and read in one go and the
//   transport's queue of a connection became a kept vector; callgrind
//   counts 2,600 instructions a leg in our code (3,140 before). What is
//   left then: each leg's receive pass ended with a recvfrom that found the
//   socket empty, about 0.4 us a leg here, 6% of the round trip. Passes
//   after a readiness wait now read one datagram a socket (the wait
//   reports a socket that holds more at once; every eighth such pass
//   drains all the same, so a burst goes by the batch reads): six runs of
//   5 repetitions taken in turn with the earlier build, pinned: vs_raw_udp
//   0.80 to 0.82 before, 0.86 to 0.88 (median 0.87, 1.15x the raw echo)
//   after. Goal 1.2x, met. The rest is spread over the send, the receive
//   and the upkeep (the clock read by each of them, about ten atomic count
//   changes, the first touch of their data after each system call). No
//   heap block is taken per message once the pair has warmed up.
//   throughput: 1 MiB in 1 KiB messages, vs_enet 0.94 (it was 0.81). Goal
//     0.8x, met. On the virtual machine: 1.15 before, 1.16 to 1.20 after;
//     1.15 to 1.19 both before and after the one-datagram passes (this
//     benchmark's passes drain).
//
// Pairing: every iteration runs ours and the reference once each
// (alternating which goes first), reports ours as the time (manual time)
// and vs_raw_udp / vs_enet = reference time / our time: 1.0 is as fast as
// the reference, 0.5 half its speed. Messages are sent without compression:
// ENet does not compress, and the payload is incompressible anyway.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/PairedBench.h"
#include "bench/QuietOutput.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/Peer.h"
#include "corvex/internal/session/TransportWin.h"

#include <enet/enet.h>

namespace {

using Corvex::Peer;

constexpr uint32_t kLoopbackHost = 0x7F000001;
constexpr uint32_t kSmallMessage = 32;
constexpr uint32_t kThroughputMessage = 1024;
constexpr uint32_t kThroughputCount = 1024; // 1 MiB

class BenchSession final : public Corvex::PeerSessionLink {
public:
    explicit BenchSession(uint8_t localId) : id(localId)
    {
        Corvex::WinTransport::Options options;
        options.bindHost = kLoopbackHost;
        options.broadcastPort = 0;
        transport = std::make_unique<Corvex::WinTransport>(nullptr, options, "");
        local = std::make_unique<Peer>(this);
        local->SetId(id);
        local->SetLocal(true);
    }
    ~BenchSession() override
    {
        remote.reset();
        local.reset();
    }
    Corvex::Transport* GetPeerTransport() override { return transport.get(); }
    Corvex::ILobbyRelay* GetPeerRelay() override { return nullptr; }
    bool UsesRelay() override { return false; }
    Peer* GetLocalPeer() override { return local.get(); }
    int64_t GetSessionId() override { return 1; }
    void CheckAddressSuccess(const Corvex::Address&) override {}
    void Pass()
    {
        transport->Process();
        remote->Upkeep(nullptr);
    }

    uint8_t id = 0;
    std::unique_ptr<Corvex::WinTransport> transport;
    std::unique_ptr<Peer> local;
    std::unique_ptr<Peer> remote;
};

// Two machines with an established route between them.
struct PeerPair {
    PeerPair()
    {
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
        a = std::make_unique<BenchSession>(1);
        b = std::make_unique<BenchSession>(2);
        a->remote = std::make_unique<Peer>(a.get());
        a->remote->SetId(2);
        b->remote = std::make_unique<Peer>(b.get());
        b->remote->SetId(1);
        a->remote->CreateRoute(b->transport->GetOwnAddressFor(Corvex::Address(0x7F000001u, 0)));
        b->remote->CreateRoute(a->transport->GetOwnAddressFor(Corvex::Address(0x7F000001u, 0)));
        for (int i = 0; i < 100000 && (a->remote->IsIndirect() || b->remote->IsIndirect()); ++i) {
            a->Pass();
            b->Pass();
        }
        if (a->remote->IsIndirect() || b->remote->IsIndirect()) std::abort();
    }
    ~PeerPair()
    {
        a.reset();
        b.reset();
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    }
    // Runs both until `peer` has `count` messages, which it drops.
    void PumpUntil(Peer& peer, uint32_t count)
    {
        uint32_t received = 0;
        while (received < count) {
            a->Pass();
            b->Pass();
            received += peer.GetReceivedMessages().Count();
            peer.ReleaseReceivedMessages();
        }
    }
    // One way of a round trip as two machines run it: the sender sends and
    // flushes at once; the receiver's network thread receives until the
    // message is there (the passes a readiness wait drives: one datagram a
    // socket), then runs the peer's upkeep.
    static void Leg(BenchSession& from, BenchSession& to, Corvex::SessionMessage::Message& message)
    {
        Peer::Send(false, from.remote.get(), message, false, false, false, nullptr, 0);
        from.transport->Flush();
        while (to.remote->GetReceivedMessages().IsEmpty()) {
            to.transport->ReceivePackets(Corvex::Transport::kEverySocket, Corvex::Transport::ReceiveMode::OnePerSocket);
        }
        to.remote->ReleaseReceivedMessages();
        to.remote->Upkeep(nullptr);
    }
    std::unique_ptr<BenchSession> a, b;
};

Corvex::SessionMessage::GameDataMessage MakeGameData(uint32_t size)
{
    Corvex::SessionMessage::GameDataMessage message;
    message.channel = 11;
    message.payload.Resize(size, uint8_t(0));
    uint32_t noise = 12345;
    for (uint8_t& byte : message.payload) {
        noise = noise * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(noise >> 16);
    }
    return message;
}

namespace asio = boost::asio;
using asio::ip::udp;

// Two plain non-blocking UDP sockets on 127.0.0.1.
struct RawEcho {
    RawEcho()
    {
        for (udp::socket* socket : {&x, &y}) {
            socket->open(udp::v4());
            socket->bind(udp::endpoint(asio::ip::address_v4(kLoopbackHost), 0));
            socket->non_blocking(true);
        }
        xAddress = x.local_endpoint();
        yAddress = y.local_endpoint();
    }
    void RoundTrip(const std::vector<uint8_t>& bytes)
    {
        uint8_t buffer[2048];
        udp::endpoint from;
        boost::system::error_code error;
        x.send_to(asio::buffer(bytes), yAddress, 0, error);
        while (y.receive_from(asio::buffer(buffer), from, 0, error) == 0 && error) {}
        y.send_to(asio::buffer(bytes), xAddress, 0, error);
        while (x.receive_from(asio::buffer(buffer), from, 0, error) == 0 && error) {}
    }
    asio::io_context context;
    udp::socket x{context};
    udp::socket y{context};
    udp::endpoint xAddress, yAddress;
};

void BM_PeerRoundTrip_vs_raw_udp(benchmark::State& state)
{
    benchquiet::QuietOutput quiet;
    PeerPair pair;
    RawEcho echo;
    auto message = MakeGameData(kSmallMessage);
    const std::vector<uint8_t> raw(message.GetSize(), 7);
    benchpair::RunPaired(
        state, "vs_raw_udp", 2 * int64_t(raw.size()),
        [&] {
            pair.Leg(*pair.a, *pair.b, message);
            pair.Leg(*pair.b, *pair.a, message);
        },
        [&] { echo.RoundTrip(raw); });
}
BENCHMARK(BM_PeerRoundTrip_vs_raw_udp)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Two ENet hosts on 127.0.0.1, connected.
struct EnetPair {
    EnetPair()
    {
        if (enet_initialize() != 0) std::abort();
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        server = enet_host_create(&address, 1, 1, 0, 0);
        if (server == nullptr) std::abort();
        ENetAddress bound{};
        enet_socket_get_address(server->socket, &bound);
        bound.host = address.host;
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        toServer = enet_host_connect(client, &bound, 1, 0);
        ENetEvent event;
        bool connected = false;
        for (int i = 0; i < 1000000 && (!connected || toClient == nullptr); ++i) {
            while (enet_host_service(client, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            }
            while (enet_host_service(server, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) toClient = event.peer;
            }
        }
        if (!connected || toClient == nullptr) std::abort();
    }
    ~EnetPair()
    {
        enet_host_destroy(client);
        enet_host_destroy(server);
        enet_deinitialize();
    }
    void Send(const std::vector<uint8_t>& bytes, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            enet_peer_send(toServer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        }
        uint32_t received = 0;
        ENetEvent event;
        while (received < count) {
            while (enet_host_service(client, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            }
            while (enet_host_service(server, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    ++received;
                    enet_packet_destroy(event.packet);
                }
            }
        }
    }
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    ENetPeer* toClient = nullptr;
};

void BM_PeerThroughput1MiB_vs_enet(benchmark::State& state)
{
    benchquiet::QuietOutput quiet;
    PeerPair pair;
    EnetPair enet;
    auto message = MakeGameData(kThroughputMessage - 4); // 1 KiB encoded
    const std::vector<uint8_t> bytes(kThroughputMessage, 7);
    benchpair::RunPaired(
        state, "vs_enet", int64_t(kThroughputMessage) * kThroughputCount,
        [&] {
            for (uint32_t i = 0; i < kThroughputCount; ++i) {
                Peer::Send(false, pair.a->remote.get(), message, false, false, true, nullptr, 0);
            }
            pair.PumpUntil(*pair.b->remote, kThroughputCount);
        },
        [&] { enet.Send(bytes, kThroughputCount); });
}
BENCHMARK(BM_PeerThroughput1MiB_vs_enet)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
