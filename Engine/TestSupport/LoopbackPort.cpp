/*
 * Binds a datagram socket to port 0 on loopback and reads the port the system picked back through
 * getsockname, which has to happen before the socket is closed.
 */
#include "Engine/TestSupport/LoopbackPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int FreeLoopbackUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        // sin_port is in network byte order; when bind or getsockname fails, port keeps its 0.
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}
