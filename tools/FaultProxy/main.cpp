// gravetide_faultproxy: a UDP proxy on 127.0.0.1 between the two games of
// a by-address network game, for the fault bench (faultbench/run). The
// joiner is given the proxy's port as the host's; the proxy forwards each
// client address's datagrams to the host from an upstream socket of its
// own and the answers back, and on the way loses, duplicates, holds back
// (reorders) and delays them by a seeded schedule (FaultModel.h), one per
// direction of each client.
//
// With --hostile it also plays a third machine: from sockets of its own it
// sends the host replays of the traffic it carried, mutated copies, route
// checks, handshakes and random datagrams at the rate given, and answers
// the host's challenges to its handshakes.
//
// Network namespaces: with --listen-netns the listening socket is opened in
// that namespace (the joiner's), with --host-netns the upstream and hostile
// sockets in that one (the host's). Each upstream socket then takes the
// port of its client, and the bench gives the listening socket the host's
// port, so that each game sees the other at the address the other knows
// itself by, and every address one game tells the other leads through the
// proxy: no direct path goes around it.
//
// It only ever binds and sends to 127.0.0.1. On SIGINT or SIGTERM it stops
// and writes its counts (to --stats, else to the standard error).
//
//   gravetide_faultproxy --listen PORT --host PORT [--seed N] [--loss %]
//       [--dup %] [--reorder %] [--delay MS] [--jitter MS] [--hold MS]
//       [--hostile PER_SECOND] [--hostile-sockets N] [--listen-netns PATH]
//       [--host-netns PATH] [--stats FILE]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/FaultProxy/FaultModel.h"

namespace {

using FaultBench::Bytes;

volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int)
{
    g_stop = 1;
}

struct Options {
    int listenPort = -1;
    int hostPort = -1;
    uint64_t seed = 1;
    FaultBench::FaultSettings faults;
    double hostilePerSecond = 0;
    int hostileSockets = 4;
    std::string listenNetns;
    std::string hostNetns;
    std::string statsFile;
};

bool ParseNumber(const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= low && value <= high;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const char* text = argv[++i];
        double number = 0;
        auto whole = [&](double low, double high) { return ParseNumber(text, low, high, number); };
        if (name == "--listen-netns") {
            options.listenNetns = text;
        } else if (name == "--host-netns") {
            options.hostNetns = text;
        } else if (name == "--stats") {
            options.statsFile = text;
        } else if (name == "--seed") {
            char* end = nullptr;
            options.seed = std::strtoull(text, &end, 10);
            if (end == text || *end != '\0') return false;
        } else if (!whole(0, 1e6)) {
            return false;
        } else if (name == "--listen") {
            options.listenPort = static_cast<int>(number);
        } else if (name == "--host") {
            options.hostPort = static_cast<int>(number);
        } else if (name == "--loss") {
            options.faults.lossPercent = static_cast<uint32_t>(number);
        } else if (name == "--dup") {
            options.faults.duplicatePercent = static_cast<uint32_t>(number);
        } else if (name == "--reorder") {
            options.faults.reorderPercent = static_cast<uint32_t>(number);
        } else if (name == "--delay") {
            options.faults.delayMS = static_cast<uint32_t>(number);
        } else if (name == "--jitter") {
            options.faults.jitterMS = static_cast<uint32_t>(number);
        } else if (name == "--hold") {
            options.faults.holdMS = static_cast<uint32_t>(number);
        } else if (name == "--hostile") {
            options.hostilePerSecond = number;
        } else if (name == "--hostile-sockets") {
            options.hostileSockets = static_cast<int>(number);
        } else {
            return false;
        }
    }
    return options.listenPort > 0 && options.listenPort < 65536 && options.hostPort > 0 && options.hostPort < 65536 &&
           options.hostileSockets >= 1 && options.hostileSockets <= 64;
}

uint64_t NowMS()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A non-blocking UDP socket bound to 127.0.0.1:port (0: any free port);
// -1 when the port is taken.
int OpenSocket(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in address = Loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int BoundPort(int fd)
{
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

bool EnterNetns(const std::string& path)
{
    if (path.empty()) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
}

struct DirectionCounts {
    uint64_t seen = 0, lost = 0, duplicated = 0, reordered = 0, sent = 0, overflow = 0;
};

// One client address and its upstream socket.
struct Flow {
    sockaddr_in client{};
    int upstream = -1;
    bool mirrored = false; // the upstream socket has the client's port
    FaultBench::FaultSchedule toHost;
    FaultBench::FaultSchedule toClient;
};

class Proxy {
public:
    explicit Proxy(const Options& options) : m_options(options), m_hostile(options.seed ^ 0x686F7374696C65ull) {}

    bool Open()
    {
        if (!EnterNetns(m_options.listenNetns)) return Fail("cannot enter " + m_options.listenNetns);
        m_listen = OpenSocket(m_options.listenPort);
        if (m_listen < 0) return Fail("cannot listen on 127.0.0.1:" + std::to_string(m_options.listenPort));
        if (!EnterNetns(m_options.hostNetns)) return Fail("cannot enter " + m_options.hostNetns);
        if (m_options.hostilePerSecond > 0) {
            for (int i = 0; i < m_options.hostileSockets; ++i) {
                const int fd = OpenSocket(0);
                if (fd < 0) return Fail("cannot open a hostile socket");
                m_hostileSockets.push_back(fd);
                // Tokens: any non-zero number of the socket's own.
                FaultBench::SeededRandom tokens(m_options.seed + 1000 + static_cast<uint64_t>(i));
                m_hostileTokens.push_back(tokens.Next() | 1);
            }
        }
        return true;
    }

    void Run()
    {
        uint64_t nextHostileMS = NowMS();
        const double hostileStepMS = m_options.hostilePerSecond > 0 ? 1000.0 / m_options.hostilePerSecond : 0;
        double hostileDebtMS = 0;
        while (g_stop == 0) {
            const uint64_t now = NowMS();
            SendDue(now);
            if (hostileStepMS > 0 && now >= nextHostileMS) {
                // Catch up after a slow pass, at most a second's worth.
                hostileDebtMS =
                    std::min(hostileDebtMS + static_cast<double>(now - nextHostileMS) + hostileStepMS, 1000.0);
                while (hostileDebtMS >= hostileStepMS) {
                    SendHostile();
                    hostileDebtMS -= hostileStepMS;
                }
                nextHostileMS = now + static_cast<uint64_t>(hostileStepMS > 1 ? hostileStepMS : 1);
            }
            uint64_t wakeMS = std::min(m_line.NextDue(), hostileStepMS > 0 ? nextHostileMS : UINT64_MAX);
            const int timeout = wakeMS <= now ? 0 : static_cast<int>(std::min<uint64_t>(wakeMS - now, 100));
            std::vector<pollfd> fds;
            fds.push_back({m_listen, POLLIN, 0});
            for (const Flow& flow : m_flows) fds.push_back({flow.upstream, POLLIN, 0});
            for (int fd : m_hostileSockets) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
            // Reading from the clients may add flows: the indexes are the poll's.
            const size_t flows = m_flows.size();
            for (size_t i = 0; i < flows; ++i) {
                if (fds[1 + i].revents & POLLIN) ReadFromHost(i);
            }
            for (size_t i = 0; i < m_hostileSockets.size(); ++i) {
                if (fds[1 + flows + i].revents & POLLIN) ReadHostileAnswers(i);
            }
            if (fds[0].revents & POLLIN) ReadFromClients();
        }
    }

    std::string Counts() const
    {
        std::string text;
        char line[256];
        const std::pair<const char*, const DirectionCounts*> directions[] = {{"to-host", &m_toHost},
                                                                             {"to-client", &m_toClient}};
        for (const auto& [name, counts] : directions) {
            std::snprintf(
                line, sizeof(line), "%s seen %llu lost %llu duplicated %llu reordered %llu sent %llu overflow %llu\n",
                name, static_cast<unsigned long long>(counts->seen), static_cast<unsigned long long>(counts->lost),
                static_cast<unsigned long long>(counts->duplicated), static_cast<unsigned long long>(counts->reordered),
                static_cast<unsigned long long>(counts->sent), static_cast<unsigned long long>(counts->overflow));
            text += line;
        }
        size_t mirrored = 0;
        for (const Flow& flow : m_flows) mirrored += flow.mirrored ? 1 : 0;
        std::snprintf(line, sizeof(line), "flows %zu mirrored %zu\n", m_flows.size(), mirrored);
        text += line;
        text += "hostile";
        for (size_t kind = 0; kind < m_hostileSent.size(); ++kind) {
            text += std::string(" ") + FaultBench::HostileKindName(static_cast<FaultBench::HostileKind>(kind)) + " " +
                    std::to_string(m_hostileSent[kind]);
        }
        text += " answers-received " + std::to_string(m_hostileReceived) + " proofs-sent " +
                std::to_string(m_hostileProofs) + " captures " + std::to_string(m_hostile.CaptureCount()) +
                (m_hostile.HasRouteCheck() ? " routecheck-template yes\n" : " routecheck-template no\n");
        return text;
    }

private:
    static constexpr size_t kMaxFlows = 16;
    static constexpr size_t kLargestDatagram = 65536;

    bool Fail(const std::string& why)
    {
        std::fprintf(stderr, "gravetide_faultproxy: %s: %s\n", why.c_str(), std::strerror(errno));
        return false;
    }

    // Route tags of the delay line: flow * 2, + 1 for the way to the client.
    void Schedule(FaultBench::FaultSchedule& schedule, DirectionCounts& counts, uint32_t route, const uint8_t* bytes,
                  size_t size)
    {
        ++counts.seen;
        const FaultBench::Fate fate = schedule.Next();
        if (fate.copies == 0) {
            ++counts.lost;
            return;
        }
        if (fate.copies > 1) ++counts.duplicated;
        if (fate.reordered) ++counts.reordered;
        const uint64_t now = NowMS();
        for (uint32_t copy = 0; copy < fate.copies; ++copy) {
            if (!m_line.Push(now + fate.waitMS[copy], route, Bytes(bytes, bytes + size))) ++counts.overflow;
        }
        if (m_options.hostilePerSecond > 0) m_hostile.Capture(bytes, size);
    }

    void SendDue(uint64_t now)
    {
        uint32_t route = 0;
        Bytes bytes;
        while (m_line.PopDue(now, route, bytes)) {
            Flow& flow = m_flows[route / 2];
            if (route % 2 == 0) {
                ::send(flow.upstream, bytes.data(), bytes.size(), 0);
                ++m_toHost.sent;
            } else {
                ::sendto(m_listen, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&flow.client),
                         sizeof(flow.client));
                ++m_toClient.sent;
            }
        }
    }

    Flow* FlowOf(const sockaddr_in& client)
    {
        for (Flow& flow : m_flows) {
            if (flow.client.sin_port == client.sin_port && flow.client.sin_addr.s_addr == client.sin_addr.s_addr) {
                return &flow;
            }
        }
        if (m_flows.size() >= kMaxFlows) return nullptr;
        // The upstream socket takes the client's port where it is free (in
        // the host's namespace it is), so the host sees the client at the
        // address the client lists for itself.
        const int clientPort = ntohs(client.sin_port);
        int fd = OpenSocket(clientPort);
        const bool mirrored = fd >= 0;
        if (fd < 0) fd = OpenSocket(0);
        if (fd < 0) return nullptr;
        const sockaddr_in host = Loopback(m_options.hostPort);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&host), sizeof(host)) != 0) {
            ::close(fd);
            return nullptr;
        }
        const uint64_t flowSeed = m_options.seed * 1000003ull + m_flows.size() * 2;
        m_flows.push_back(Flow{client, fd, mirrored, FaultBench::FaultSchedule(m_options.faults, flowSeed),
                               FaultBench::FaultSchedule(m_options.faults, flowSeed + 1)});
        std::fprintf(stderr, "gravetide_faultproxy: client 127.0.0.1:%d goes to the host from 127.0.0.1:%d\n",
                     clientPort, BoundPort(fd));
        return &m_flows.back();
    }

    void ReadFromClients()
    {
        for (int n = 0; n < 256; ++n) {
            sockaddr_in from{};
            socklen_t size = sizeof(from);
            const ssize_t got =
                ::recvfrom(m_listen, m_buffer, sizeof(m_buffer), 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (got < 0) return;
            Flow* flow = FlowOf(from);
            if (flow == nullptr) continue;
            const uint32_t index = static_cast<uint32_t>(flow - m_flows.data());
            Schedule(flow->toHost, m_toHost, index * 2, m_buffer, static_cast<size_t>(got));
        }
    }

    void ReadFromHost(size_t index)
    {
        for (int n = 0; n < 256; ++n) {
            const ssize_t got = ::recv(m_flows[index].upstream, m_buffer, sizeof(m_buffer), 0);
            if (got < 0) return;
            Schedule(m_flows[index].toClient, m_toClient, static_cast<uint32_t>(index * 2 + 1), m_buffer,
                     static_cast<size_t>(got));
        }
    }

    void SendHostile()
    {
        const size_t socket = m_hostileTurn % m_hostileSockets.size();
        const auto kind =
            static_cast<FaultBench::HostileKind>(m_hostileTurn % static_cast<size_t>(FaultBench::HostileKind::Count));
        ++m_hostileTurn;
        const Bytes bytes = m_hostile.Make(kind, m_hostileTokens[socket]);
        const sockaddr_in host = Loopback(m_options.hostPort);
        ::sendto(m_hostileSockets[socket], bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&host),
                 sizeof(host));
        ++m_hostileSent[static_cast<size_t>(kind)];
    }

    void ReadHostileAnswers(size_t index)
    {
        for (int n = 0; n < 256; ++n) {
            const ssize_t got = ::recv(m_hostileSockets[index], m_buffer, sizeof(m_buffer), 0);
            if (got < 0) return;
            ++m_hostileReceived;
            const Bytes answer = m_hostile.Answer(m_buffer, static_cast<size_t>(got));
            if (answer.empty()) continue;
            const sockaddr_in host = Loopback(m_options.hostPort);
            ::sendto(m_hostileSockets[index], answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&host),
                     sizeof(host));
            ++m_hostileProofs;
        }
    }

    Options m_options;
    int m_listen = -1;
    std::vector<Flow> m_flows;
    FaultBench::DelayLine m_line;
    DirectionCounts m_toHost;
    DirectionCounts m_toClient;
    FaultBench::HostileMaker m_hostile;
    std::vector<int> m_hostileSockets;
    std::vector<uint64_t> m_hostileTokens;
    size_t m_hostileTurn = 0;
    std::vector<uint64_t> m_hostileSent = std::vector<uint64_t>(static_cast<size_t>(FaultBench::HostileKind::Count));
    uint64_t m_hostileReceived = 0;
    uint64_t m_hostileProofs = 0;
    uint8_t m_buffer[kLargestDatagram];
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: gravetide_faultproxy --listen PORT --host PORT [--seed N] [--loss %%] [--dup %%]\n"
                     "         [--reorder %%] [--delay MS] [--jitter MS] [--hold MS] [--hostile PER_SECOND]\n"
                     "         [--hostile-sockets N] [--listen-netns PATH] [--host-netns PATH] [--stats FILE]\n");
        return 2;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    static Proxy proxy(options);
    if (!proxy.Open()) return 1;
    std::printf("gravetide_faultproxy listening on 127.0.0.1:%d for the host at 127.0.0.1:%d\n", options.listenPort,
                options.hostPort);
    std::fflush(stdout);
    proxy.Run();
    const std::string counts = proxy.Counts();
    if (FILE* file = options.statsFile.empty() ? nullptr : std::fopen(options.statsFile.c_str(), "w")) {
        std::fputs(counts.c_str(), file);
        std::fclose(file);
    } else {
        std::fputs(counts.c_str(), stderr);
    }
    return 0;
}
