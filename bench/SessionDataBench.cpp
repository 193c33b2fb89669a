// Game data between two sessions on loopback, beside the raw sockets, in
// the same run:
//   direct/N: 1024 game-data messages of N bytes on a reliable ordered
//     channel from the host's session to the other's over the UDP
//     transport, 16 between two passes of the sessions, until the
//     receiving session has handed out the last GameDataReceivedEvent,
//     beside the same payloads as datagrams over a plain UDP socket pair,
//     16 per sendmmsg as the transport sends a pass's (vs_raw_udp). N is 18
//     (the game's ticks), 78 (its commands; both mostly small numbers and
//     zeros) and 1024 (bytes that do not compress, benchraw::NoiseBytes);
//   relay: 1 MiB of the 1 KiB messages through the relay server (its own
//     thread) over BattleServerRelay, beside the same payloads as relay
//     frames over one plain TCP connection, 16 per send as the relay
//     writes a pass's (vs_raw_tcp);
//   round trip: the game's 18-byte tick from the host's session to the
//     other's and an answer back, kRoundTrips times, with both network
//     threads running (a network manager exists) as in a game: the caller
//     sends, takes the other side's event from its session, answers, and
//     takes the answer's event, beside the same bytes echoed between two
//     plain UDP sockets (vs_raw_udp). A time is kRoundTrips round trips.
//     wait:0 takes events as a game spinning its frames does (yielding in
//     between), wait:1 sleeps in WaitForSessionEvents between them.
//
// Figures (release, medians of 5 repetitions, on a shared 8-core machine
// under load, so only figures of one run compare): vs_raw_udp 0.64 for
// ticks, 0.55 for commands, 0.30 for 1 KiB of noise; vs_raw_tcp 0.066
// through the relay. While every message was deflated they were 0.31,
// 0.24 and 0.057 (a deflate costs a couple of microseconds even for a few
// bytes, 17 for 1 KiB of noise). Short game data now goes as it is and
// noise is recognised before deflating; what is left of the gap is the
// session's own path, not the packing.
// Round trip (release, medians of 5 repetitions of 20 iterations, two
// cores): 1.8 ms for the 16 round trips, about 110 us each, whether the
// caller yields or sleeps in WaitForSessionEvents (which uses a third of
// the processor time); vs_raw_udp 0.07. While the network thread slept
// 10 ms after each pass it was 626 ms (39 ms a round trip): a send waited
// for the next pass to leave (5.6 ms median), the datagram for the next
// receive (3.6 ms more) and the event for the next tick of the sessions,
// every other pass (6.8 ms more), on each side. Now each leg is three
// wake-ups of threads: the sender's network thread, the receiver's, and
// the receiving caller. A caller waiting in WaitForSessionEvents now
// watches the sockets itself and takes the datagram in its own pass: the
// same run gave wait:1 0.049 to 0.054 beside 0.055 to 0.057 without (the
// sends here go straight to the session, so the sender's network thread
// still wakes for each), wait:0 0.05 to 0.063 beside 0.019 to 0.044.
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
#include <thread>
#include <utility>
#include <vector>

#include "bench/PairedBench.h"
#include "bench/QuietOutput.h"
#include "bench/RawTcpFrames.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/SessionManager.h"
#include "corvex/internal/session/TransportWin.h"
#include "tools/RelayServer/RelayServer.h"

namespace {

constexpr uint32_t kGameMessage = 1024;
constexpr uint32_t kGameCount = 1024; // 1 MiB of 1 KiB messages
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

// The payloads of the direct case, by size: the game's 18-byte ticks and
// 78-byte commands (mostly small numbers and zeros, as the game fills them),
// and 1 KiB that does not compress.
std::vector<uint8_t> GamePayload(uint32_t size)
{
    if (size > 128) return benchraw::NoiseBytes(size);
    std::vector<uint8_t> bytes(size, 0);
    for (uint32_t i = 0; i < size; i += 6) {
        bytes[i] = static_cast<uint8_t>(0x10 + i % 7);
        if (i + 1 < size) bytes[i + 1] = static_cast<uint8_t>(i);
    }
    return bytes;
}

struct SessionPair {
    // With `relayPort` 0 the sessions talk directly, else only through the
    // relay server at that port.
    SessionPair(uint16_t relayPort, std::vector<uint8_t> payload) : data(std::move(payload))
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
            if (!host.session->SendData(0, 2, 11, data.data(), uint16_t(data.size()))) std::abort();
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
    explicit RawUdpPair(std::vector<uint8_t> payload) : datagram(std::move(payload))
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

// Round trips between two plain UDP sockets on 127.0.0.1, spinning on
// non-blocking reads: the floor of a round trip on this machine.
struct RawUdpEcho {
    RawUdpEcho()
    {
        for (int& side : sides) {
            side = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(side, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) std::abort();
        }
        sockaddr_in at{};
        socklen_t size = sizeof at;
        if (::getsockname(sides[1], reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
            ::connect(sides[0], reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::getsockname(sides[0], reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
            ::connect(sides[1], reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            std::abort();
        }
    }
    ~RawUdpEcho()
    {
        for (int side : sides) ::close(side);
    }
    void Leg(int from, int to, const std::vector<uint8_t>& bytes)
    {
        uint8_t buffer[2048];
        if (::send(sides[from], bytes.data(), bytes.size(), 0) < 0) std::abort();
        while (::recv(sides[to], buffer, sizeof buffer, 0) < 0) {}
    }

    int sides[2] = {-1, -1};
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
        const std::vector<uint8_t> payload = GamePayload(uint32_t(state.range(0)));
        SessionPair sessions(0, payload);
        RawUdpPair raw(payload);
        benchpair::RunPaired(
            state, "vs_raw_udp", int64_t(payload.size()) * kGameCount, [&] { sessions.Stream(); },
            [&] { raw.Stream(); });
    }
}
BENCHMARK(BM_SessionGameDataDirect)
    ->Arg(18)
    ->Arg(78)
    ->Arg(kGameMessage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_SessionGameDataThroughRelay(benchmark::State& state)
{
    benchquiet::QuietOutput quiet;
    SessionHeapScope heap;
    {
        BattleServer::RelayServer server;
        if (!server.Start()) std::abort();
        {
            SessionPair sessions(server.GetPort(), benchraw::NoiseBytes(kGameMessage));
            benchraw::RawTcpFrames raw(benchraw::NoiseBytes(kGameMessage), kGameCount, kPerPass);
            benchpair::RunPaired(
                state, "vs_raw_tcp", int64_t(kGameMessage) * kGameCount, [&] { sessions.Stream(); },
                [&] { raw.Stream(); });
        }
        server.Stop();
    }
}
BENCHMARK(BM_SessionGameDataThroughRelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// With a network manager, so both machines' network threads run their
// passes on their own; the caller only sends and takes events.
constexpr uint32_t kRoundTrips = 16;

struct NetworkManagerScope {
    NetworkManagerScope()
    {
        Corvex::NetworkSettings settings;
        if (Corvex::NetworkManager::Create(settings, 0, nullptr) == nullptr) std::abort();
    }
    ~NetworkManagerScope() { Corvex::NetworkManager::Destroy(); }
};

// Takes `machine`'s events until one more game-data event has come. In
// between it yields (a game spinning its frames) or, with `sleep`, waits for
// the session layer's next event (WaitForSessionEvents).
void AwaitGameData(DataMachine& machine, bool sleep)
{
    const uint64_t target = machine.received + 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (machine.received < target) {
        if (sleep) machine.manager->OnDispatchEvents();
        OwningPtr<Corvex::SessionEvent> event = machine.session->GetEvent();
        if (event) {
            if (event->type == Corvex::SessionEvent::kGameDataReceived) ++machine.received;
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) std::abort();
        if (sleep) {
            machine.manager->WaitForSessionEvents(100);
        } else {
            std::this_thread::yield();
        }
    }
}

void BM_SessionGameDataRoundTrip(benchmark::State& state)
{
    benchquiet::QuietOutput quiet;
    SessionHeapScope heap;
    {
        const std::vector<uint8_t> payload = GamePayload(18);
        SessionPair sessions(0, payload);
        NetworkManagerScope threads;
        RawUdpEcho raw;
        const bool sleep = state.range(0) != 0;
        const auto send = [&](DataMachine& from, uint8_t to) {
            if (!from.session->SendData(0, to, 11, payload.data(), uint16_t(payload.size()))) std::abort();
        };
        benchpair::RunPaired(
            state, "vs_raw_udp", int64_t(payload.size()) * 2 * kRoundTrips,
            [&] {
                for (uint32_t i = 0; i < kRoundTrips; ++i) {
                    send(sessions.host, 2);
                    AwaitGameData(sessions.guest, sleep);
                    send(sessions.guest, 1);
                    AwaitGameData(sessions.host, sleep);
                }
            },
            [&] {
                for (uint32_t i = 0; i < kRoundTrips; ++i) {
                    raw.Leg(0, 1, payload);
                    raw.Leg(1, 0, payload);
                }
            });
    }
}
BENCHMARK(BM_SessionGameDataRoundTrip)
    ->ArgName("wait")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

} // namespace
