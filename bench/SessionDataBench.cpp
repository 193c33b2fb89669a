// Game data between two sessions on loopback, beside the raw sockets, in
// the same run:
//   direct: 1 MiB in 1 KiB game-data messages on a reliable ordered
//     channel from the host's session to the other's over the UDP
//     transport, 16 between two passes of the sessions, until the
//     receiving session has handed out the last GameDataReceivedEvent,
//     beside the same payloads as datagrams over a plain UDP socket pair,
//     16 per sendmmsg as the transport sends a pass's (vs_raw_udp);
//   relay: the same through the relay server (its own thread) over
//     BattleServerRelay, beside the same payloads as relay frames over one
//     plain TCP connection, 16 per send as the relay writes a pass's
//     (vs_raw_tcp).
// The payloads do not compress (benchraw::NoiseBytes), so both sides carry
// the same bytes; the session still tries to pack each message.
//
// Figures (release, medians of 5 repetitions, on a shared 8-core machine
// under load, so only figures of one run compare): direct 23 ms per MiB,
// vs_raw_udp 0.046; through the relay 23 ms, vs_raw_tcp 0.019 (25-31 and
// 28-33 ms while every message set up and tore down a zlib stream of its
// own; 0.012-0.014 through the relay before it wrote a pass's frames in one
// send). What is left is bound by packing: deflating 1 MiB of bytes that do
// not compress is about 60% of the CPU time (zlib level 1 on noise runs at
// some 50-100 MB/s), and the raw references pack nothing. Game data as the
// game sends it (short commands) compresses, and is far smaller.
// Every iteration runs both sides (alternating which goes first) and
// reports ours as the time; the counter is raw time / our time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/PairedBench.h"
#include "bench/QuietOutput.h"
#include "bench/RawTcpFrames.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/SessionManager.h"
#include "corvex/internal/session/TransportWin.h"
#include "tools/RelayServer/RelayServer.h"

namespace {

constexpr uint32_t kGameMessage = 1024;
constexpr uint32_t kGameCount = 1024; // 1 MiB
// Messages sent between two passes of the sessions (and per write of the
// raw references).
constexpr uint32_t kPerPass = 16;
constexpr int64_t kBenchSession = 0xBE4C;

// One machine: a session manager with the real UDP transport and a session.
struct DataMachine {
    DataMachine()
        : manager(std::make_unique<Corvex::SessionManager>(
              mutex, [](const char*, const char**) { return false; }, &Corvex::CreateTransport)),
          session(std::make_unique<Corvex::Session>(manager.get()))
    {
        if (!session->Initialize(nullptr)) std::abort();
    }
    ~DataMachine()
    {
        session.reset();
        manager.reset();
    }
    void Pass()
    {
        manager->Process();
        manager->Process();
        for (;;) {
            OwningPtr<Corvex::SessionEvent> event = session->GetEvent();
            if (!event) break;
            if (event->type == Corvex::SessionEvent::kGameDataReceived) ++received;
        }
    }
    std::string Address() const
    {
        Corvex::shared_ptr<Corvex::Address> own =
            manager->GetTransport()->GetOwnAddressFor(Corvex::Address(0x7F000001u, 0));
        return std::string(Corvex::AddressText(own.get()).c_str());
    }

    NetworkMutex mutex;
    std::unique_ptr<Corvex::SessionManager> manager;
    std::unique_ptr<Corvex::Session> session;
    uint64_t received = 0;
};

struct SessionPair {
    // With `relayPort` 0 the sessions talk directly, else only through the
    // relay server at that port.
    explicit SessionPair(uint16_t relayPort)
    {
        auto relay = [relayPort]() {
            return relayPort == 0 ? OwningPtr<Corvex::ILobbyRelay>()
                                  : OwningPtr<Corvex::ILobbyRelay>(
                                        new Corvex::BattleServerRelay("127.0.0.1", relayPort, kBenchSession));
        };
        NetworkArray<uint8_t> custom;
        custom.PushBack(1);
        if (!host.session->Host(kBenchSession, "", custom, relay())) std::abort();
        // With a relay, the host's place opens the session on the server.
        Until([&] {
            return host.session->GetState() == Corvex::Session::STATE_CONNECTED &&
                   (relayPort == 0 || host.session->GetRelay()->IsConnected());
        });
        NetworkArray<Corvex::basic_string<char>> none;
        const std::string address = relayPort == 0 ? host.Address() : std::string();
        if (!guest.session->Connect(kBenchSession, address.c_str(), none, custom, relay())) std::abort();
        Until([&] {
            return guest.session->GetState() == Corvex::Session::STATE_CONNECTED && host.session->GetPeerCount() == 2 &&
                   guest.session->GetPeerCount() == 2;
        });
        data = benchraw::NoiseBytes(kGameMessage);
    }
    template <typename Done>
    void Until(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) std::abort();
            host.Pass();
            guest.Pass();
        }
    }
    void Stream()
    {
        const uint64_t target = guest.received + kGameCount;
        for (uint32_t i = 0; i < kGameCount; ++i) {
            if (!host.session->SendData(0, 2, 11, data.data(), kGameMessage)) std::abort();
            if (i % kPerPass == kPerPass - 1) {
                host.Pass();
                guest.Pass();
            }
        }
        Until([&] { return guest.received >= target; });
    }

    DataMachine host;
    DataMachine guest;
    std::vector<uint8_t> data;
};

// A plain UDP socket pair on 127.0.0.1 carrying the same datagrams.
struct RawUdpPair {
    RawUdpPair()
    {
        reader = ::socket(AF_INET, SOCK_DGRAM, 0);
        writer = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        const int buffer = 4 << 20;
        ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        if (::bind(reader, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::getsockname(reader, reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
            ::connect(writer, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            std::abort();
        }
        datagram = benchraw::NoiseBytes(kGameMessage);
    }
    ~RawUdpPair()
    {
        ::close(writer);
        ::close(reader);
    }
    // Batches of datagrams both ways, as the transport moves them.
    void Drain()
    {
        constexpr unsigned kBatch = 64;
        constexpr size_t kSize = 2048;
        drainBuffer.resize(kBatch * kSize);
        iovec parts[kBatch];
        mmsghdr messages[kBatch] = {};
        for (unsigned i = 0; i < kBatch; ++i) {
            parts[i] = {drainBuffer.data() + i * kSize, kSize};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        int got = 0;
        while ((got = ::recvmmsg(reader, messages, kBatch, MSG_DONTWAIT, nullptr)) > 0) received += unsigned(got);
    }
    void Stream()
    {
        const uint64_t target = received + kGameCount;
        iovec parts[kPerPass];
        mmsghdr messages[kPerPass] = {};
        for (uint32_t i = 0; i < kPerPass; ++i) {
            parts[i] = {datagram.data(), datagram.size()};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        for (uint32_t i = 0; i < kGameCount; i += kPerPass) {
            unsigned sent = 0;
            while (sent < kPerPass) {
                const int n = ::sendmmsg(writer, messages + sent, kPerPass - sent, MSG_DONTWAIT);
                if (n > 0) {
                    sent += unsigned(n);
                } else {
                    Drain();
                }
            }
            Drain();
        }
        // Loopback may still drop a datagram: stop waiting after 50 ms
        // without progress (a lost datagram counts as arrived).
        auto last = std::chrono::steady_clock::now();
        while (received < target) {
            const uint64_t before = received;
            Drain();
            if (received != before) {
                last = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(50)) {
                received = target;
            }
        }
    }

    int reader = -1;
    int writer = -1;
    std::vector<uint8_t> datagram;
    std::vector<uint8_t> drainBuffer;
    uint64_t received = 0;
};

struct SessionHeapScope {
    SessionHeapScope()
    {
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
    }
    ~SessionHeapScope() { SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>()); }
};

void BM_SessionGameDataDirect(benchmark::State& state)
{
    benchquiet::QuietOutput quiet;
    SessionHeapScope heap;
    {
        SessionPair sessions(0);
        RawUdpPair raw;
        benchpair::RunPaired(
            state, "vs_raw_udp", int64_t(kGameMessage) * kGameCount, [&] { sessions.Stream(); }, [&] { raw.Stream(); });
    }
}
BENCHMARK(BM_SessionGameDataDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SessionGameDataThroughRelay(benchmark::State& state)
{
    benchquiet::QuietOutput quiet;
    SessionHeapScope heap;
    {
        BattleServer::RelayServer server;
        if (!server.Start()) std::abort();
        {
            SessionPair sessions(server.GetPort());
            benchraw::RawTcpFrames raw(benchraw::NoiseBytes(kGameMessage), kGameCount, kPerPass);
            benchpair::RunPaired(
                state, "vs_raw_tcp", int64_t(kGameMessage) * kGameCount, [&] { sessions.Stream(); },
                [&] { raw.Stream(); });
        }
        server.Stop();
    }
}
BENCHMARK(BM_SessionGameDataThroughRelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
