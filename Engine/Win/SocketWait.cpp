#include "Engine/Win/SocketWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace Win {

SocketWait::SocketWait() : m_event(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SocketWait::~SocketWait()
{
    if (m_event >= 0) ::close(m_event);
}

void SocketWait::Wake()
{
    if (m_event < 0) return;
    // The counter only saturates after 2^64 - 2 wakes nobody took; a full
    // counter (EAGAIN) still wakes the waiter.
    const uint64_t one = 1;
    while (::write(m_event, &one, sizeof one) < 0 && errno == EINTR) {}
}

namespace {

// The poll over `event` (when not negative) and the first kMaxSockets
// entries of `sockets`; whether the event fired, and the readable sockets
// as bits of their index in `sockets`.
struct PollResult {
    bool event = false;
    uint32_t sockets = 0;
};

PollResult PollSockets(int event, const int* sockets, uint32_t count, int timeout)
{
    pollfd watched[SocketWait::kMaxSockets + 1];
    uint32_t index[SocketWait::kMaxSockets + 1] = {};
    nfds_t used = 0;
    if (event >= 0) watched[used++] = pollfd{event, POLLIN, 0};
    for (uint32_t i = 0; i < count && used < SocketWait::kMaxSockets + 1; ++i) {
        if (sockets[i] < 0) continue;
        index[used] = i;
        watched[used++] = pollfd{sockets[i], POLLIN, 0};
    }
    PollResult result;
    if (::poll(watched, used, timeout) <= 0) return result; // time-out, or a signal: the caller waits again
    for (nfds_t i = 0; i < used; ++i) {
        if (watched[i].revents == 0) continue;
        if (event >= 0 && i == 0) {
            result.event = true;
        } else {
            // An error or hang-up is reported as readable too: the read
            // that follows takes the error off the socket.
            result.sockets |= 1u << index[i];
        }
    }
    return result;
}

} // namespace

uint32_t SocketWait::Wait(const int* sockets, uint32_t count, uint32_t timeoutMs, uint32_t* ready)
{
    const int timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
    const PollResult polled = PollSockets(m_event, sockets, count, timeout);
    if (ready != nullptr) *ready = polled.sockets;
    uint32_t result = polled.sockets != 0 ? kReadable : 0;
    if (polled.event) {
        uint64_t taken = 0;
        while (::read(m_event, &taken, sizeof taken) < 0 && errno == EINTR) {}
        result |= kWoken;
    }
    return result;
}

uint32_t SocketWait::ReadableNow(const int* sockets, uint32_t count)
{
    return PollSockets(-1, sockets, count, 0).sockets;
}

} // namespace Win
