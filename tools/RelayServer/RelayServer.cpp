#include "tools/RelayServer/RelayServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    Loop(RelayServer& server) : m_server(server), m_hub(*this, server.m_limits) {}
    ~Loop() override
    {
        for (auto& [id, client] : m_clients) ::close(client.fd);
    }

    void Deliver(ConnectionId id, const uint8_t* bytes, size_t length) override
    {
        DeliverParts(id, bytes, length, nullptr, 0);
    }
    // Frames wait in the client's buffer until its flush at the end of the
    // pass: one send for all a pass gave it.
    void DeliverParts(ConnectionId id, const uint8_t* head, size_t headLength, const uint8_t* body,
                      size_t bodyLength) override
    {
        auto found = m_clients.find(id);
        if (found == m_clients.end() || found->second.closing) return;
        Client& client = found->second;
        if (client.unsent.size() - client.sentUpTo + headLength + bodyLength > kMaxUnsentBytes) {
            client.closing = true;
            return;
        }
        client.unsent.insert(client.unsent.end(), head, head + headLength);
        if (bodyLength > 0) client.unsent.insert(client.unsent.end(), body, body + bodyLength);
    }
    void Close(ConnectionId id) override
    {
        auto found = m_clients.find(id);
        if (found != m_clients.end()) found->second.closing = true;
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
                const short events =
                    static_cast<short>(POLLIN | (client.sentUpTo < client.unsent.size() ? POLLOUT : 0));
                polls.push_back({client.fd, events, 0});
                ids.push_back(id);
            }
            ::poll(polls.data(), polls.size(), 100);
            if (polls[1].revents & POLLIN) {
                char drain[64];
                while (::read(m_server.m_wake[0], drain, sizeof drain) > 0) {}
            }
            const uint32_t now = NowMS();
            {
                std::lock_guard<std::mutex> lock(m_server.m_mutex);
                if (m_server.m_drop.exchange(false)) {
                    for (auto& [id, client] : m_clients) client.closing = true;
                }
                if (polls[0].revents & POLLIN) Accept();
                for (size_t i = 2; i < polls.size(); ++i) Service(ids[i], polls[i].revents, now);
                Reap(now);
                if (now - lastTick >= 1000) {
                    lastTick = now;
                    m_hub.Tick(now);
                }
                m_server.m_counters = m_hub.GetCounters();
                m_server.m_connectionCount = m_clients.size();
            }
        }
    }

private:
    struct Client {
        int fd = -1;
        std::vector<uint8_t> unsent;
        size_t sentUpTo = 0;
        bool closing = false;
    };

    void Accept()
    {
        for (;;) {
            const int fd = ::accept4(m_server.m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (m_clients.size() >= kMaxConnections) {
                ::close(fd);
                continue;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const ConnectionId id = ++m_nextId;
            m_clients[id].fd = fd;
            m_hub.Open(id);
        }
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
                        client.closing = true;
                        return;
                    }
                    // A short read emptied the socket; poll says when more
                    // comes.
                    if (static_cast<size_t>(got) < m_buffer.size()) break;
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
                client.closing = true;
                return;
            }
        }
        Flush(client);
    }

    void Flush(Client& client)
    {
        while (client.sentUpTo < client.unsent.size()) {
            const ssize_t sent = ::send(client.fd, client.unsent.data() + client.sentUpTo,
                                        client.unsent.size() - client.sentUpTo, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                client.sentUpTo += static_cast<size_t>(sent);
                continue;
            }
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            client.closing = true;
            return;
        }
        if (client.sentUpTo == client.unsent.size()) {
            client.unsent.clear();
            client.sentUpTo = 0;
        } else if (client.sentUpTo >= (1u << 20)) {
            client.unsent.erase(client.unsent.begin(),
                                client.unsent.begin() + static_cast<std::ptrdiff_t>(client.sentUpTo));
            client.sentUpTo = 0;
        }
    }

    void Reap(uint32_t now)
    {
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (!it->second.closing) {
                // Frames the hub queued for it during this pass.
                Flush(it->second);
                ++it;
                continue;
            }
            m_hub.Closed(it->first, now);
            ::close(it->second.fd);
            it = m_clients.erase(it);
        }
    }

    // One read: a busy client comes in a few large reads, not many small ones.
    static constexpr size_t kReadSize = 64 * 1024;

    RelayServer& m_server;
    RelayHub m_hub;
    std::vector<uint8_t> m_buffer; // one read's bytes
    std::map<ConnectionId, Client> m_clients;
    ConnectionId m_nextId = 0;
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

size_t RelayServer::ConnectionCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionCount;
}

} // namespace BattleServer
