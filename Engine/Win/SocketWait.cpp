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

uint32_t SocketWait::Wait(const int* sockets, uint32_t count, uint32_t timeoutMs)
{
    pollfd watched[kMaxSockets + 1];
    nfds_t used = 0;
    if (m_event >= 0) watched[used++] = pollfd{m_event, POLLIN, 0};
    for (uint32_t i = 0; i < count && used < kMaxSockets + 1; ++i) {
        if (sockets[i] >= 0) watched[used++] = pollfd{sockets[i], POLLIN, 0};
    }
    const int timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
    if (::poll(watched, used, timeout) <= 0) return 0; // time-out, or a signal: the caller waits again
    uint32_t result = 0;
    for (nfds_t i = 0; i < used; ++i) {
        if (watched[i].revents == 0) continue;
        if (watched[i].fd == m_event) {
            uint64_t taken = 0;
            while (::read(m_event, &taken, sizeof taken) < 0 && errno == EINTR) {}
            result |= kWoken;
        } else {
            // An error or hang-up is reported as readable too: the read
            // that follows takes the error off the socket.
            result |= kReadable;
        }
    }
    return result;
}

} // namespace Win
