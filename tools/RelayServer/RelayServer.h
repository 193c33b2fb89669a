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
    struct Limits {
        RelayHub::Limits hub;
        // Open connections. A newcomer beyond it takes the place of the
        // oldest connection without a place (no hello yet, or refused);
        // when every connection has one, the newcomer is closed.
        size_t connections = 256;
        // Bytes waiting for a client that reads too slowly. One beyond its
        // own bound is dropped (its place is kept as after any break); a
        // resume's replay of what the place kept does not count against
        // it, since the client asked for it. When the waiting bytes of all
        // clients together pass the total, the clients with most waiting
        // are dropped first until they no longer do. 1 MiB is many seconds
        // of a game's data at once; 64 MiB is what the whole server may
        // hold.
        size_t unsentPerClient = 1u << 20;
        size_t unsentTotal = 64u << 20;
    };
    // What the sockets side did (the hub counts the rest).
    struct ServerCounters {
        uint64_t madeRoom = 0;           // connections without a place closed for a newcomer
        uint64_t refusedConnections = 0; // newcomers closed: every connection had a place
        uint64_t slowReaders = 0;        // clients dropped beyond their own bound
        uint64_t overTotal = 0;          // clients dropped while the total was over
        size_t unsentBytes = 0;          // waiting now, all clients
        size_t mostUnsentBytes = 0;      // the most that ever waited at once
    };

    RelayServer() = default;
    explicit RelayServer(const Limits& limits) : m_limits(limits) {}
    explicit RelayServer(const RelayHub::Limits& hub) { m_limits.hub = hub; }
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
    ServerCounters GetServerCounters();
    size_t ConnectionCount();

private:
    class Loop;
    void Run();

    Limits m_limits;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    std::mutex m_mutex; // guards the counters copy below
    RelayHub::Counters m_counters;
    ServerCounters m_serverCounters;
    size_t m_connectionCount = 0;
};

} // namespace BattleServer
