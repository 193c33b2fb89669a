#include "tools/RelayServer/RelayServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <vector>

namespace BattleServer {

namespace {

uint32_t NowMS()
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

// The server thread's sockets and the hub they feed.
class RelayServer::Loop final : public RelayHub::Output {
public:
    Loop(RelayServer& server) : m_server(server), m_limits(server.m_limits), m_hub(*this, server.m_limits.hub) {}
    ~Loop() override
    {
        for (auto& [id, client] : m_clients) ::close(client.fd);
    }

    void Deliver(ConnectionId id, const uint8_t* bytes, size_t length) override
    {
        Queue(id, bytes, length, nullptr, 0, false);
    }
    // Frames wait in the client's buffer until its flush at the end of the
    // pass: one send for all a pass gave it.
    void DeliverParts(ConnectionId id, const uint8_t* head, size_t headLength, const uint8_t* body,
                      size_t bodyLength) override
    {
        Queue(id, head, headLength, body, bodyLength, false);
    }
    void DeliverReplay(ConnectionId id, const uint8_t* bytes, size_t length) override
    {
        Queue(id, bytes, length, nullptr, 0, true);
    }
    void Close(ConnectionId id) override
    {
        auto found = m_clients.find(id);
        if (found != m_clients.end()) Drop(found->second);
    }

    void Run()
    {
        std::vector<pollfd> polls;
        std::vector<ConnectionId> ids;
        uint32_t lastTick = NowMS();
        while (!m_server.m_stop.load()) {
            polls.assign({{m_server.m_listener, POLLIN, 0}, {m_server.m_wake[0], POLLIN, 0}});
            ids.assign(2, 0);
            for (auto& [id, client] : m_clients) {
                const short events = static_cast<short>(POLLIN | (client.Waiting() > 0 ? POLLOUT : 0));
                polls.push_back({client.fd, events, 0});
                ids.push_back(id);
            }
            ::poll(polls.data(), polls.size(), static_cast<int>(kTickMS));
            if (polls[1].revents & POLLIN) {
                char drain[64];
                while (::read(m_server.m_wake[0], drain, sizeof drain) > 0) {}
            }
            const uint32_t now = NowMS();
            {
                std::lock_guard<std::mutex> lock(m_server.m_mutex);
                if (m_server.m_drop.exchange(false)) {
                    for (auto& [id, client] : m_clients) Drop(client);
                }
                for (size_t i = 2; i < polls.size(); ++i) Service(ids[i], polls[i].revents, now);
                Reap(now);
                // After the reaping, so the connections counted are the
                // ones that stay.
                if (polls[0].revents & POLLIN) Accept(now);
                if (now - lastTick >= kTickMS) {
                    lastTick = now;
                    m_hub.Tick(now);
                }
                m_server.m_counters = m_hub.GetCounters();
                m_server.m_serverCounters = m_counters;
                m_server.m_serverCounters.unsentBytes = m_unsent;
                m_server.m_connectionCount = m_clients.size();
            }
        }
    }

private:
    struct Client {
        int fd = -1;
        std::vector<uint8_t> unsent;
        size_t sentUpTo = 0;
        // Of the waiting bytes, those of a resume's replay still to go.
        size_t replay = 0;
        bool closing = false;
        // Its end of the stream came or it broke off (not our dropping it).
        bool endedByClient = false;

        size_t Waiting() const { return unsent.size() - sentUpTo; }
    };
    using ClientMap = std::map<ConnectionId, Client>;

    void Queue(ConnectionId id, const uint8_t* head, size_t headLength, const uint8_t* body, size_t bodyLength,
               bool replay)
    {
        auto found = m_clients.find(id);
        if (found == m_clients.end() || found->second.closing) return;
        Client& client = found->second;
        const size_t length = headLength + bodyLength;
        if (!replay && client.Waiting() - client.replay + length > m_limits.unsentPerClient) {
            ++m_counters.slowReaders;
            Drop(client);
            return;
        }
        client.unsent.insert(client.unsent.end(), head, head + headLength);
        if (bodyLength > 0) client.unsent.insert(client.unsent.end(), body, body + bodyLength);
        if (replay) client.replay += length;
        m_unsent += length;
        while (m_unsent > m_limits.unsentTotal) {
            Client* most = nullptr;
            for (auto& [other, candidate] : m_clients) {
                if (!candidate.closing && (most == nullptr || candidate.Waiting() > most->Waiting())) {
                    most = &candidate;
                }
            }
            if (most == nullptr) break;
            ++m_counters.overTotal;
            Drop(*most);
        }
        m_counters.mostUnsentBytes = std::max(m_counters.mostUnsentBytes, m_unsent);
    }

    // The client is closed at the end of the pass; what waited for it is
    // let go at once, so the total counts only clients that stay.
    void Drop(Client& client)
    {
        if (client.closing) return;
        client.closing = true;
        m_unsent -= client.Waiting();
        std::vector<uint8_t>().swap(client.unsent);
        client.sentUpTo = 0;
        client.replay = 0;
    }

    ClientMap::iterator Remove(ClientMap::iterator it, uint32_t now)
    {
        Drop(it->second);
        m_hub.Closed(it->first, now,
                     it->second.endedByClient ? RelayHub::Ending::kByClient : RelayHub::Ending::kByServer);
        ::close(it->second.fd);
        return m_clients.erase(it);
    }

    void Accept(uint32_t now)
    {
        for (;;) {
            const int fd = ::accept4(m_server.m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (m_clients.size() >= m_limits.connections && !MakeRoom(now)) {
                ++m_counters.refusedConnections;
                ::close(fd);
                continue;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const ConnectionId id = ++m_nextId;
            m_clients[id].fd = fd;
            m_hub.Open(id, now);
        }
    }

    // Idle sockets must not keep real clients out: the oldest connection
    // that has no place yet goes. False when every connection has one.
    bool MakeRoom(uint32_t now)
    {
        const ConnectionId oldest = m_hub.OldestWithoutPlace(now);
        auto found = m_clients.find(oldest);
        if (oldest == 0 || found == m_clients.end()) return false;
        ++m_counters.madeRoom;
        Remove(found, now);
        return true;
    }

    void Service(ConnectionId id, short revents, uint32_t now)
    {
        auto found = m_clients.find(id);
        if (found == m_clients.end() || found->second.closing) return;
        Client& client = found->second;
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            m_buffer.resize(kReadSize);
            // A bounded amount per pass, so one flooding client cannot
            // starve the others.
            for (int reads = 0; reads < 4; ++reads) {
                const ssize_t got = ::recv(client.fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
                if (got > 0) {
                    if (!m_hub.Receive(id, m_buffer.data(), static_cast<size_t>(got), now)) {
                        Drop(client);
                        return;
                    }
                    // Dropped by what it made others wait for, or by a
                    // resume of its place elsewhere.
                    if (client.closing) return;
                    // A short read emptied the socket; poll says when more
                    // comes.
                    if (static_cast<size_t>(got) < m_buffer.size()) break;
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
                client.endedByClient = true; // end of stream, or a reset
                Drop(client);
                return;
            }
        }
        Flush(client);
    }

    void Flush(Client& client)
    {
        while (client.sentUpTo < client.unsent.size()) {
            const ssize_t sent = ::send(client.fd, client.unsent.data() + client.sentUpTo, client.Waiting(),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                const size_t count = static_cast<size_t>(sent);
                client.sentUpTo += count;
                client.replay -= std::min(client.replay, count);
                m_unsent -= count;
                continue;
            }
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            if (!client.closing) client.endedByClient = true; // the far end reset it
            Drop(client);
            return;
        }
        // What was sent leaves the buffer before it outgrows what waits, so
        // a client's memory stays near its waiting bytes.
        if (client.Waiting() == 0) {
            client.unsent.clear();
            client.sentUpTo = 0;
            if (client.unsent.capacity() > kKeptCapacity) std::vector<uint8_t>().swap(client.unsent);
        } else if (client.sentUpTo >= kKeptCapacity && client.sentUpTo >= client.Waiting()) {
            client.unsent.erase(client.unsent.begin(),
                                client.unsent.begin() + static_cast<std::ptrdiff_t>(client.sentUpTo));
            client.sentUpTo = 0;
        }
    }

    void Reap(uint32_t now)
    {
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (it->second.closing) {
                it = Remove(it, now);
                continue;
            }
            // Frames the hub queued for it during this pass.
            Flush(it->second);
            ++it;
        }
    }

    // One read: a busy client comes in a few large reads, not many small ones.
    static constexpr size_t kReadSize = 64 * 1024;
    // A client's buffer keeps this much room between bursts.
    static constexpr size_t kKeptCapacity = 64 * 1024;
    // The hub's clock: resume windows and hello deadlines are checked this
    // often (and poll waits no longer).
    static constexpr uint32_t kTickMS = 100;

    RelayServer& m_server;
    const Limits m_limits;
    RelayHub m_hub;
    std::vector<uint8_t> m_buffer; // one read's bytes
    ClientMap m_clients;
    ConnectionId m_nextId = 0;
    size_t m_unsent = 0; // waiting bytes of every client that stays
    ServerCounters m_counters;
};

RelayServer::~RelayServer()
{
    Stop();
}

bool RelayServer::Start(const char* address, uint16_t port)
{
    if (m_thread.joinable()) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (inet_pton(AF_INET, address, &at.sin_addr) != 1) return false;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listener < 0) return false;
    const int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t size = sizeof at;
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
        ::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        Stop();
        return false;
    }
    m_port = ntohs(at.sin_port);
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void RelayServer::Run()
{
    Loop loop(*this);
    loop.Run();
}

void RelayServer::Stop()
{
    m_stop = true;
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "s", 1);
    if (m_thread.joinable()) m_thread.join();
    for (int* fd : {&m_listener, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void RelayServer::DropConnections()
{
    m_drop = true;
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "d", 1);
}

RelayHub::Counters RelayServer::GetCounters()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counters;
}

RelayServer::ServerCounters RelayServer::GetServerCounters()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverCounters;
}

size_t RelayServer::ConnectionCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionCount;
}

} // namespace BattleServer
