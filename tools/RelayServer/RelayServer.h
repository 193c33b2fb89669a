#pragma once
// BattleServer::RelayServer: the relay hub on TCP sockets, run by a thread
// of its own. Tests start one in their process on 127.0.0.1 with an
// ephemeral port; the gravetide_relay program runs one until stopped.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tools/RelayServer/RelayHub.h"

namespace BattleServer {

class RelayServer {
public:
    // Connections beyond it are closed on arrival.
    static constexpr size_t kMaxConnections = 256;
    // Frames waiting for a slow reader; beyond it the connection is closed.
    static constexpr size_t kMaxUnsentBytes = 8u << 20;

    RelayServer() = default;
    explicit RelayServer(RelayHub::Limits limits) : m_limits(limits) {}
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Listens on the IPv4 address and port (0: any free port) and starts
    // the thread. False when the socket cannot be opened.
    bool Start(const char* address = "127.0.0.1", uint16_t port = 0);
    void Stop();
    uint16_t GetPort() const { return m_port; }

    // Closes every client connection as a network failure would; their
    // slots wait for a resume (tests).
    void DropConnections();
    RelayHub::Counters GetCounters();
    size_t ConnectionCount();

private:
    class Loop;
    void Run();

    RelayHub::Limits m_limits;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    std::mutex m_mutex; // guards the counters copy below
    RelayHub::Counters m_counters;
    size_t m_connectionCount = 0;
};

} // namespace BattleServer
