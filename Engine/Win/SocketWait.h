#pragma once
// A thread's wait for network input: until one of its sockets has a
// datagram to read, another thread wakes it, or a time-out passes (poll over
// the sockets and an eventfd).
#include <cstdint>

namespace Win {

class SocketWait {
public:
    // What ended a Wait: bits, 0 when the time ran out (or a signal ended it).
    static constexpr uint32_t kReadable = 1; // a socket has something to read
    static constexpr uint32_t kWoken = 2;    // Wake was called
    // The most sockets one Wait watches; more are left out.
    static constexpr uint32_t kMaxSockets = 8;

    // Without the system's event object (CanWake false), Wake does nothing
    // and a Wait ends only by its sockets or its time.
    SocketWait();
    ~SocketWait();
    SocketWait(const SocketWait&) = delete;
    SocketWait& operator=(const SocketWait&) = delete;

    bool CanWake() const { return m_event >= 0; }
    // Any thread, never blocks: ends the Wait in progress, or the next one
    // at once when none is. Several wakes before a Wait count as one.
    void Wake();
    // Waits at most `timeoutMs` for one of `sockets` (native handles; a
    // negative entry is skipped) to become readable or for a Wake. A wake is
    // used up by the Wait that reports it; readiness is not (the caller
    // reads the socket). `ready`, when given, gets bit i set for each
    // sockets[i] found readable (0 when none was), so the caller reads only
    // those.
    uint32_t Wait(const int* sockets, uint32_t count, uint32_t timeoutMs, uint32_t* ready = nullptr);
    // Without waiting: bit i set for each sockets[i] readable now (an error
    // or hang-up counts, as in Wait).
    static uint32_t ReadableNow(const int* sockets, uint32_t count);

private:
    int m_event = -1;
};

} // namespace Win
